/*
 * Hashes files and folders, or checks them against a checksum file, in one form with two pages: a
 * settings page with the input list and algorithm check boxes, and a results page with a virtual
 * tree. Compute hashes saves the settings, lists any folders and fills FRunColumns; a verify run
 * instead fills FExpected and a single column from a parsed checksum file. Both paths reach
 * StartRun, which fills HashList and starts a THashThread that writes results into those items
 * while the tree reads them. OnTerminate leads to HashThreadTerminated, which builds the copy menu
 * and may start a VirusTotal lookup. HashList, FExpected and the tree's root nodes share one
 * index, so ClearResults must stop the worker before the items go, and the thread object is freed
 * through a posted WM_QZHASH_FREETHREAD message.
 */
#include "hashing/hashtool/frmHashes.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/QZCommonsUI.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/clsQZImageList.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "hashing/hashtool/frmPopupChooseHash.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ControlMakers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/vtree/VirtualTrees.h"

namespace {

// INI section that LoadHashToolSettings and SaveHashToolSettings use for every key of this tool.
const wchar_t* const Section = L"HashTool";
// Algorithm columns start after these three, so CellText subtracts this value: column 3 shows
// FRunColumns[0].
constexpr int FixedColumns = 3;  // Name, Path, VirusTotal
// FolderListingProgress repaints and pumps messages at most once per this many milliseconds; the
// calls in between only copy Cancel into Abort.
constexpr DWORD ListingProgressMs = 300;

// Each name must equal an algorithm's Family string exactly for that algorithm's check boxes to
// appear under it; a name that matches nothing still gets its label.
const wchar_t* const LeftFamilies[] = {L"CRC", L"Haval", L"MD", L"Panama", L"Ripe MD", L"Sapphire"};
const wchar_t* const RightFamilies[] = {L"SHA-1", L"SHA-2", L"SHA-3", L"Snefru", L"Square", L"Tiger", L"Whirlpool"};

// fmCreate creates or truncates the file, so empty Bytes leaves an empty file; stream errors
// propagate to callers, which catch Exception.
void WriteBytes(const std::wstring& FileName, const std::string& Bytes) {
  TFileStream S(FileName, fmCreate);
  if (!Bytes.empty()) S.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
}

// Does nothing if the clipboard cannot be opened. Once SetClipboardData succeeds the clipboard
// owns Mem, so it is freed here only when that call fails.
void SetClipboardText(HWND Owner, const std::wstring& Text) {
  if (!OpenClipboard(Owner)) return;
  EmptyClipboard();
  // Includes the terminating null: "ab" needs 3 * 2 = 6 bytes.
  const std::size_t Bytes = (Text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL Mem = GlobalAlloc(GMEM_MOVEABLE, Bytes)) {
    std::memcpy(GlobalLock(Mem), Text.c_str(), Bytes);
    GlobalUnlock(Mem);
    if (!SetClipboardData(CF_UNICODETEXT, Mem)) GlobalFree(Mem);
  }
  CloseClipboard();
}

// Element 0 is the program path as CommandLineToArgvW splits it; the vector is empty if parsing
// fails, and the argument array must be released with LocalFree.
std::vector<std::wstring> CommandLineArgs() {
  std::vector<std::wstring> Args;
  int N = 0;
  if (LPWSTR* A = CommandLineToArgvW(GetCommandLineW(), &N)) {
    for (int I = 0; I < N; ++I) Args.push_back(A[I]);
    LocalFree(A);
  }
  return Args;
}

// Text for the Check column of a verification run; csUnreadable and any other value give
// UNREADABLE.
const wchar_t* StatusText(TChecksumStatus S) {
  switch (S) {
    case csGood: return L"OK";
    case csBad: return L"FAILED";
    case csMissing: return L"MISSING";
    default: return L"UNREADABLE";
  }
}

}  // namespace

// Returns Dir + Name when it is free, then a PathMakeUniqueName result only if it lies in the same
// folder and does not exist, then "Stem (N)Ext" for N from 1 to 9999. Example: with "C:\out\a.md5"
// taken, "C:\out\a (1).md5" is tried. An empty result means no free name, which WriteChecksumFiles
// turns into EFCreateError.
std::wstring MakeUniqueFileName(const std::wstring& Folder, const std::wstring& Name) {
  std::wstring Dir = IncludeTrailingPathDelimiter(Folder);
  if (!FileExists(Dir + Name)) return Dir + Name;
  wchar_t Buffer[MAX_PATH] = {};
  if (PathMakeUniqueName(Buffer, MAX_PATH, nullptr, Name.c_str(), Dir.c_str()) && Buffer[0] &&
      SameText(ExtractFilePath(Buffer), Dir) && !FileExists(Buffer))
    return Buffer;
  // The shell gave no free name: try the same form ourselves, never the existing file.
  const std::wstring Ext = ExtractFileExt(Name), Stem = Name.substr(0, Name.size() - Ext.size());
  for (int I = 1; I < 10000; ++I) {
    std::wstring Candidate = Dir + Stem + L" (" + std::to_wstring(I) + L")" + Ext;
    // Larger numbers only make the name longer, so once one reaches MAX_PATH no later candidate
    // can fit.
    if (Candidate.size() >= MAX_PATH) break;
    if (!FileExists(Candidate)) return Candidate;
  }
  return L"";
}

// Writes one file per chosen hash name, Base + "." + its extension. On a collision Ask's IDCANCEL
// stops and returns false, leaving files already written in place; IDNO switches to a unique name;
// any other answer overwrites. Without Ask, a collision counts as cancel.
bool WriteChecksumFiles(const THashList& List, const std::wstring& Base, const std::vector<std::wstring>& Names,
                        const std::function<int(const std::wstring& Target)>& Ask) {
  for (const std::wstring& Name : Names) {
    std::wstring Target = Base + L"." + ChecksumFileExtension(Name);
    if (FileExists(Target)) {
      int Answer = Ask ? Ask(Target) : IDCANCEL;
      if (Answer == IDCANCEL) return false;
      if (Answer == IDNO) {
        Target = MakeUniqueFileName(ExtractFilePath(Target), ExtractFileName(Target));
        if (Target.empty())
          throw EFCreateError(L"No free name for \"" + Base + L"." + ChecksumFileExtension(Name) + L"\"");
      }
    }
    // The folder passed is that of the final target, which MakeUniqueFileName keeps the same as
    // Base's.
    WriteBytes(Target, BuildChecksumFile(List, Name, ExtractFilePath(Target)));
  }
  return true;
}

// Settings load before the interface font is applied, and both pages and the popup exist before
// LoadHashToolSettings ticks their check boxes and before ScaleForFontSize, which also scales the
// popup.
TformHashes::TformHashes(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"formHashes");
  SetCaption(L"Quazelbrook Hashes");
  SetPosition(poScreenCenter);
  SetClientSize(980, 600);
  LoadSettings(SettingsFileName);
  ApplyInterfaceFont(this, GlobalSettings::General::GUIFontUseSystem, GUIFontName, GUIFontSize);
  // One shared image list of system icons serves both lvInput and VTV.
  FSysImages = NewSharedImageList(SysImageListSmall().Handle());
  BuildSettingsPage();
  BuildResultsPage();
  frmChooseHash = new TfrmPopupChooseHash(this);
  // Confirming in the popup closes it and writes the checksum files.
  frmChooseHash->OnConfirmSelection = [this](TObject*) { ChooseHashConfirmed(); };
  LoadHashToolSettings();
  // Scaling runs only at 96 dpi. Example: font size 12 scales by 12/9, so the 980-pixel client
  // width becomes MulDiv(980, 12, 9) = 1307.
  if (GUIFontSize > 0 && GUIFontSize != 9 && Screen.PixelsPerInch() == 96) ScaleForFontSize(9, GUIFontSize);
  // Opens on the settings page.
  ShowPage(false);
  // When the first argument is -QZHash, the saved skin is applied and the optional second argument
  // is loaded as a file, folder or QZHash.lst list.
  OnShow = [this](TObject*) {
    std::vector<std::wstring> Args = CommandLineArgs();
    if (Args.size() >= 2 && SameText(Args[1], L"-QZHash")) {
      LoadSkinFiles();
      SkinManager().SetSkin(GlobalSettings::General::LastTheme);
      ApplyThemeToControls(this);
      if (Args.size() >= 3) LoadInput(Args[2]);
    }
  };
  // Does not wait for the worker: it flags cancel and terminates, and the posted message lets
  // WndProc free the thread later, once it has finished.
  OnClose = [this](TObject*, TCloseAction&) {
    Cancel = true;
    if (HashThread) {
      HashThread->Cancel = true;
      HashThread->Terminate();
      PostMessageW(Handle(), WM_QZHASH_FREETHREAD, 0, 0);
    }
  };
}

// OnTerminate is cleared before the reset so HashThreadTerminated cannot run on a form being
// destroyed.
TformHashes::~TformHashes() {
  Cancel = true;
  if (HashThread) {
    HashThread->Cancel = true;
    HashThread->OnTerminate = nullptr;
    HashThread.reset();  // waits for the worker
  }
}

void TformHashes::BuildSettingsPage() {
  tsSettings = NewPanel(this, L"tsSettings", alClient);
  auto* Top = NewPanel(tsSettings, nullptr, alTop, 36);
  btnAddFile = NewButton(Top, L"btnAddFile", L"Add files", 8, 5, 110);
  btnAddFolder = NewButton(Top, L"btnAddFolder", L"Add folder", 124, 5, 110);
  btnRemoveItems = NewButton(Top, L"btnRemoveItems", L"Remove selected items", 240, 5, 160);
  btnVerifyFile = NewButton(Top, L"btnVerifyFile", L"Verify checksum file", 406, 5, 150);
  auto* Bottom = NewPanel(tsSettings, nullptr, alBottom, 40);
  btnHelp = NewButton(Bottom, L"btnHelp", L"&Help", 8, 7, 90);
  // Placed from the client width and anchored right, so these buttons stay at the right edge when
  // the form is resized.
  btnComputeHashes = NewButton(Bottom, L"btnComputeHashes", L"Compute hashes", ClientWidth() - 250, 7, 140);
  btnComputeHashes->SetAnchors(akRight | akTop);
  btnComputeHashes->SetDefault(true);
  btnCancel = NewButton(Bottom, L"btnCancel", L"&Cancel", ClientWidth() - 102, 7, 94);
  btnCancel->SetAnchors(akRight | akTop);

  auto* Options = NewPanel(tsSettings, nullptr, alRight, 440);
  gbAlgorithms = new TGroupBox(Options);
  gbAlgorithms->SetName(L"gbAlgorithms");
  gbAlgorithms->SetParent(Options);
  gbAlgorithms->SetCaption(L"Algorithms");
  gbAlgorithms->SetBounds(6, 4, 428, 400);
  lblSelectAlgorithms = new TLabel(gbAlgorithms);
  lblSelectAlgorithms->SetParent(gbAlgorithms);
  lblSelectAlgorithms->SetCaption(L"Select the algorithms to compute");
  lblSelectAlgorithms->SetBounds(10, 20, 400, 18);
  // Each family: its label, then its check boxes three to a row, each wide enough for a caption
  // such as "5 - 128" in a substitute font a little wider than the usual one.
  auto Column = [&](const auto& Families, int X) {
    // Family labels start under the "Select the algorithms" label.
    int Y = 44;
    for (const wchar_t* Family : Families) {
      auto* L = new TLabel(gbAlgorithms);
      L->SetParent(gbAlgorithms);
      L->SetCaption(Family);
      L->SetBounds(X, Y, 200, 16);
      Y += 18;
      int N = 0;
      for (const THashAlgorithmInfo& A : HashAlgorithms()) {
        // Exact, case-sensitive match between the algorithm's family and this label.
        if (std::wstring(A.Family) != Family) continue;
        // Three per row at 68-pixel steps: the fifth box (N = 4) lands in column 1 of row 1, at X
        // + 70 and Y + 20.
        chkAlgorithms[static_cast<std::size_t>(A.Index)] =
            NewCheckBox(gbAlgorithms, A.CheckBoxName, A.CheckCaption, X + 2 + (N % 3) * 68, Y + (N / 3) * 20, 68, 18);
        ++N;
      }
      // Rows are rounded up: N = 4 gives 2 rows, so Y grows by 44; a family with no boxes adds
      // only the 4-pixel gap.
      Y += ((N + 2) / 3) * 20 + 4;
    }
  };
  Column(LeftFamilies, 10);
  Column(RightFamilies, 222);
  chkRecursiveInFolders =
      NewCheckBox(Options, L"chkRecursiveInFolders", L"Recursive (when input item is a folder)", 12, 412, 400, 18);
  chkVirusTotal = NewCheckBox(Options, L"chkVirusTotal", L"Check with VirusTotal", 12, 436, 400, 18);
  // VirusTotal forces MD5 and SHA1 on; see chkVirusTotalClick.
  chkVirusTotal->OnClick = [this](TObject*) { chkVirusTotalClick(); };

  lvInput = new TListView(tsSettings);
  lvInput->SetName(L"lvInput");
  lvInput->SetParent(tsSettings);
  lvInput->SetViewStyle(vsReport);
  lvInput->SetMultiSelect(true);
  lvInput->SetRowSelect(true);
  lvInput->AddColumn(L"Name", 180);
  lvInput->AddColumn(L"Full Path", 400);
  lvInput->SetSmallImages(FSysImages.get());
  lvInput->SetAlign(alClient);
  // Clicking the sorted column flips the direction; another column starts ascending. Column 0
  // sorts by caption and any other column by the folder sub-item, with AnsiCompareText.
  lvInput->OnColumnClick = [this](TListView*, int Column) {
    if (Column == SortedColumn)
      SortDescending = !SortDescending;
    else
      SortedColumn = Column, SortDescending = false;
    lvInput->SortItems([this](const TListItem& A, const TListItem& B) {
      const std::wstring& X = SortedColumn == 0 ? A.Caption : A.SubItems.at(0);
      const std::wstring& Y = SortedColumn == 0 ? B.Caption : B.SubItems.at(0);
      int C = AnsiCompareText(X, Y);
      return SortDescending ? C > 0 : C < 0;
    });
    // The sort arrow on the sorted column's header item.
    HWND Header = ListView_GetHeader(lvInput->Handle());
    // Both arrow flags are cleared on every header item first, so only the sorted column shows an
    // arrow.
    for (int I = 0; I < lvInput->ColumnCount(); ++I) {
      HDITEMW Item{};
      Item.mask = HDI_FORMAT;
      Header_GetItem(Header, I, &Item);
      Item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
      if (I == SortedColumn) Item.fmt |= SortDescending ? HDF_SORTDOWN : HDF_SORTUP;
      Header_SetItem(Header, I, &Item);
    }
  };

  // Only paths that still exist after the dialog are added; AddInputRow does not filter
  // duplicates.
  btnAddFile->OnClick = [this](TObject*) {
    TOpenDialog D(nullptr);
    D.Options = ofAllowMultiSelect | ofFileMustExist | ofPathMustExist | ofEnableSizing |
                (GlobalSettings::Files::ShowHiddenSystem ? TOpenOptions(ofForceShowHidden) : TOpenOptions(0));
    if (D.Execute(Handle()))
      for (const std::wstring& F : D.Files)
        if (FileExists(F)) AddFile(F);
  };
  // The folder browser starts at the process's current directory.
  btnAddFolder->OnClick = [this](TObject*) {
    wchar_t Current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, Current);
    std::wstring Folder = Current;
    if (BrowseForFolder(L"", Folder, false) && DirectoryExists(Folder)) AddFolder(Folder);
  };
  btnRemoveItems->OnClick = [this](TObject*) { btnRemoveItemsClick(); };
  // The chosen file is handed to VerifyChecksumFile whatever its extension.
  btnVerifyFile->OnClick = [this](TObject*) {
    TOpenDialog D(nullptr);
    D.Filter =
        L"Checksum files|*.md5;*.sha;*.sha1;*.sha256;*.sha384;*.sha512;*.sfv;*.sha-2256;*.sha-2384;*.sha-2512|All "
        L"files|*.*";
    D.Options = ofFileMustExist | ofPathMustExist | ofEnableSizing;
    if (D.Execute(Handle())) VerifyChecksumFile(D.FileName);
  };
  btnComputeHashes->OnClick = [this](TObject*) { btnComputeHashesClick(); };
  // Closing the form runs OnClose, which cancels a running worker.
  btnCancel->OnClick = [this](TObject*) { Close(); };
  btnHelp->OnClick = [](TObject*) {
    ShellExecuteW(nullptr, L"open", GetLangConstant(L"QZWebSiteDocHash").c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  };
  // Starts disabled because the input list is still empty.
  UpdateComputeEnabled();
}

void TformHashes::BuildResultsPage() {
  tsResults = NewPanel(this, L"tsResults", alClient);
  pnlResultButtons = NewPanel(tsResults, L"pnlResultButtons", alBottom, 40);
  auto Button = [this](const wchar_t* Name, const wchar_t* Caption, int X, int W) {
    return NewButton(pnlResultButtons, Name, Caption, X, 7, W);
  };
  btnHelp2 = Button(L"btnHelp2", L"&Help", 8, 90);
  btnCancelBack = Button(L"btnCancelBack", L"Cancel and back to settings", 104, 200);
  btnVTChangeAPIKey = Button(L"btnVTChangeAPIKey", L"Change VirusTotal API Key", 310, 190);
  btnVTChangeAPIKey->SetVisible(false);
  btnVTChangeAPIKey->OnClick = [this](TObject*) { btnVTChangeAPIKeyClick(); };
  btnSaveCSV = Button(L"btnSaveCSV", L"Save to CSV", ClientWidth() - 270, 120);
  btnSaveCSV->SetAnchors(akRight | akTop);
  btnSaveFiles = Button(L"btnSaveFiles", L"Save to files", ClientWidth() - 144, 136);
  btnSaveFiles->SetAnchors(akRight | akTop);
  btnHelp2->OnClick = [this](TObject*) { btnHelp->Click(); };
  btnCancelBack->OnClick = [this](TObject*) { btnCancelBackClick(); };
  btnSaveCSV->OnClick = [this](TObject*) { btnSaveCSVClick(); };
  // Does nothing when no hash names came out of the run. Otherwise the popup opens under the
  // button with its right edge on the button's, clamped to x >= 0: a button at screen x 800 and
  // 136 wide with a 300-wide popup gives left 636.
  btnSaveFiles->OnClick = [this](TObject*) {
    if (RunHashNames(HashList).empty()) return;
    frmChooseHash->SetHashNames(RunHashNames(HashList));
    POINT P{0, btnSaveFiles->Height()};
    ::ClientToScreen(btnSaveFiles->Handle(), &P);
    frmChooseHash->SetBounds(std::max(0L, P.x + btnSaveFiles->Width() - frmChooseHash->Width()), P.y,
                             frmChooseHash->Width(), frmChooseHash->Height());
    frmChooseHash->SetPosition(poDesigned);
    frmChooseHash->ShowModal();
  };

  pnlFolderListingProgress = NewPanel(tsResults, L"pnlFolderListingProgress", alTop, 44);
  pnlFolderListingProgress->SetVisible(false);
  lblFolderListing = new TLabel(pnlFolderListingProgress);
  lblFolderListing->SetParent(pnlFolderListingProgress);
  lblFolderListing->SetAutoSize(false);
  lblFolderListing->SetShowAccelChar(false);
  lblFolderListing->SetBounds(8, 4, 900, 36);

  BuildVirusTotalPanel();
  VTV = new TVirtualStringTree(tsResults);
  VTV->SetName(L"VTV");
  VTV->SetParent(tsResults);
  VTV->SetAlign(alClient);
  VTV->TreeOptions().SelectionOptions |= toFullRowSelect | toMultiSelect | toRightClickSelect;
  VTV->TreeOptions().AutoOptions |= toAutoSpanColumns;
  VTV->Header().SetOptions(VTV->Header().Options() | hoVisible | hoShowSortGlyphs | hoShowImages);
  VTV->SetHint(L"Right click on an item for the copy menu");
  VTV->SetImages(FSysImages.get());
  AddFixedColumns();
  // The VirusTotal column stays hidden until StartRun decides whether a run needs it.
  VTV->Header().Columns(2)->SetVisible(false);
  // Level-0 nodes are HashList items by index; level-1 nodes are one result each under their
  // parent item. The bounds checks cover nodes whose item is gone or has fewer results than the
  // node index.
  VTV->OnGetText = [this](TBaseVirtualTree* Tree, PVirtualNode Node, TColumnIndex Column, TVSTTextType,
                          std::wstring& Text) {
    Text.clear();
    if (Tree->GetNodeLevel(Node) == 0) {
      if (Node->Index < HashList.size()) Text = CellText(*HashList[Node->Index], Column);
      return;
    }
    const unsigned Item = Node->Parent->Index;
    if (Item >= HashList.size() || Node->Index >= HashList[Item]->Hashes.size()) return;
    const THashResult& R = HashList[Item]->Hashes[Node->Index];
    if (Column == 0) Text = R.HashName;
    if (Column == 1) Text = R.HashValue;
  };
  // Column 2 shows the VirusTotal icon only after a fetch and with a nonzero response code. Column
  // 0's system icon is looked up once and cached in IconIndex, where a negative value means not
  // yet looked up.
  VTV->OnGetImageIndex = [this](TBaseVirtualTree* Tree, PVirtualNode Node, TVTImageKind Kind, TColumnIndex Column,
                                bool&, int& ImageIndex) {
    if (Kind != ikNormal && Kind != ikSelected) return;
    if (Tree->GetNodeLevel(Node) != 0 || Node->Index >= HashList.size()) return;
    if (Column == 2 && bVirusTotalFetched && HashList[Node->Index]->VTResponseCode != 0) {
      ImageIndex = HashList[Node->Index]->VTColIcon;
      return;
    }
    if (Column != 0) return;
    THashInput& Item = *HashList[Node->Index];
    if (Item.IconIndex < 0) Item.IconIndex = SysImageListSmall().GetSystemIconIndex(Item.FileToHash);
    ImageIndex = Item.IconIndex;
  };
  // Lays the progress bar over the Path cell of the item the worker is on, inset one pixel on each
  // side.
  VTV->OnAfterCellPaint = [this](TBaseVirtualTree* Tree, TCanvas&, PVirtualNode Node, TColumnIndex Column,
                                 const RECT& CellRect) {
    if (!pbComputing || !HashThread || Column != 1 || Tree->GetNodeLevel(Node) != 0) return;
    if (static_cast<int>(Node->Index) != HashThread->CurrentItemIdx) return;
    pbComputing->SetBounds(CellRect.left + 1, CellRect.top + 1, CellRect.right - CellRect.left - 2,
                           CellRect.bottom - CellRect.top - 2);
  };
  // Sorting is refused with a beep while a run is active, because the worker is still writing into
  // the items; clicking the sorted column again flips the direction.
  VTV->OnHeaderClick = [this](TBaseVirtualTree*, const TVTHeaderHitInfo& Hit) {
    if (Hit.Button != mbLeft || Hit.Column < 0) return;
    if (!FRunTerminated) {
      MessageBeep(0);
      return;
    }
    bool Descending = Hit.Column == FGridSortColumn ? !FGridSortDescending : false;
    SortResults(Hit.Column, Descending);
  };
  // Each selection change refreshes the VirusTotal report panel.
  VTV->OnChange = [this](TBaseVirtualTree*, PVirtualNode) { ShowVTReportForSelection(); };
  popupCopyToClipboard = new TPopupMenu(this);
  popupCopyToClipboard->OnPopup = [this](TObject*) { CopyMenuPopup(); };
  VTV->SetPopupMenu(popupCopyToClipboard);
}

namespace {

// Edges, not sizes, so that neighbours keep their gaps.
void ScaleChildren(TWinControl* Parent, int M, int D) {
  // Recurses into windowed children so nested panels scale as well. Scaling both edges keeps a
  // control that ended where its neighbour began still touching it after rounding.
  for (int I = 0; I < Parent->ControlCount(); ++I) {
    TControl* C = Parent->Controls(I);
    const int L = MulDiv(C->Left(), M, D), T = MulDiv(C->Top(), M, D);
    C->SetBounds(L, T, MulDiv(C->Left() + C->Width(), M, D) - L, MulDiv(C->Top() + C->Height(), M, D) - T);
    if (auto* W = dynamic_cast<TWinControl*>(C)) ScaleChildren(W, M, D);
  }
}

}  // namespace

// The layout is made for a 9-point font; another interface font size scales it along (at 96 dpi;
// other densities scale the whole form).
void TformHashes::ScaleForFontSize(int OldSize, int NewSize) {
  // The client size is scaled from the size taken before the children moved.
  const int W = ClientWidth(), H = ClientHeight();
  ScaleChildren(this, NewSize, OldSize);
  SetClientSize(MulDiv(W, NewSize, OldSize), MulDiv(H, NewSize, OldSize));
  // The options pane takes at most half the window.
  if (TControl* Options = gbAlgorithms->Parent()) Options->SetWidth(std::min(Options->Width(), ClientWidth() / 2));
  for (int I = 0; I < lvInput->ColumnCount(); ++I)
    lvInput->SetColumnWidth(I, MulDiv(lvInput->ColumnWidth(I), NewSize, OldSize));
  VTV->SetDefaultNodeHeight(MulDiv(VTV->DefaultNodeHeight(), NewSize, OldSize));
  VTV->Header().SetHeight(MulDiv(VTV->Header().Height(), NewSize, OldSize));
  for (int I = 0; I < VTV->Header().Count(); ++I)
    VTV->Header().Columns(I)->SetWidth(MulDiv(VTV->Header().Columns(I)->Width(), NewSize, OldSize));
  // Columns created later (AddFixedColumns, StartRun) read this ratio, since this method only
  // rescales columns that already exist.
  FColumnScale = {NewSize, OldSize};
  frmChooseHash->ScaleForFontSize(OldSize, NewSize);
}

// Widths follow FColumnScale: 200 at 12/9 becomes MulDiv(200, 12, 9) = 267.
void TformHashes::AddFixedColumns() {
  const std::pair<const wchar_t*, int> Fixed[] = {{L"Name", 200}, {L"Path", 200}, {L"VirusTotal", 100}};
  for (const auto& F : Fixed) {
    TVirtualTreeColumn* C = VTV->Header().Add();
    C->SetText(F.first);
    C->SetWidth(MulDiv(F.second, FColumnScale.first, FColumnScale.second));
  }
}

void TformHashes::ShowPage(bool Results) {
  tsSettings->SetVisible(!Results);
  tsResults->SetVisible(Results);
}

// Missing keys fall back to each algorithm's DefaultOn, or false for the two options. When
// VirusTotal comes back on, the click handler runs so MD5 and SHA1 are ticked and locked.
void TformHashes::LoadHashToolSettings() {
  TMemIniFile Ini(SettingsFileName);
  for (const THashAlgorithmInfo& A : HashAlgorithms())
    chkAlgorithms[static_cast<std::size_t>(A.Index)]->SetChecked(Ini.ReadBool(Section, A.SettingsKey, A.DefaultOn));
  chkRecursiveInFolders->SetChecked(Ini.ReadBool(Section, L"RecursiveInFolders", false));
  chkVirusTotal->SetChecked(Ini.ReadBool(Section, L"VirusTotal", false));
  VTAPIKey = Ini.ReadString(Section, L"VirusTotalAPIKey", L"");
  if (chkVirusTotal->Checked()) chkVirusTotalClick();
}

// Nothing is saved when OpenIniFileRetrying returns no file.
void TformHashes::SaveHashToolSettings() {
  std::unique_ptr<TMemIniFile> Ini = OpenIniFileRetrying(SettingsFileName, 5000);
  if (!Ini) return;
  Ini->WriteBool(Section, L"RecursiveInFolders", chkRecursiveInFolders->Checked());
  Ini->WriteBool(Section, L"VirusTotal", chkVirusTotal->Checked());
  // An empty key removes the entry rather than storing an empty value.
  if (VTAPIKey.empty())
    Ini->DeleteKey(Section, L"VirusTotalAPIKey");
  else
    Ini->WriteString(Section, L"VirusTotalAPIKey", VTAPIKey);
  for (const THashAlgorithmInfo& A : HashAlgorithms())
    Ini->WriteBool(Section, A.SettingsKey, chkAlgorithms[static_cast<std::size_t>(A.Index)]->Checked());
  try {
    Ini->UpdateFile();
  } catch (const Exception&) {
    // The settings stay unsaved; the run goes on.
  }
}

// While VirusTotal is on, MD5 and SHA1 are ticked and disabled; turning it off enables them again
// but leaves them ticked.
void TformHashes::chkVirusTotalClick() {
  const bool On = chkVirusTotal->Checked();
  for (const char* N : {"MD5", "SHA1"}) {
    TCheckBox* C = chkAlgorithms[static_cast<std::size_t>(FindHashAlgorithm(N)->Index)];
    if (On) C->SetChecked(true);
    C->SetEnabled(!On);
  }
}

void TformHashes::AddFile(const std::wstring& Path) { AddInputRow(Path); }

// A folder stays one row; it is listed when a run starts.
void TformHashes::AddFolder(const std::wstring& Path) { AddInputRow(ExcludeTrailingPathDelimiter(Path)); }

// Caption holds the name and the sub-item the folder with its trailing delimiter, so ComputeHashes
// rebuilds the path as SubItems[0] + Caption: "C:\data\a.txt" becomes "a.txt" and "C:\data\".
// AddFolder strips the delimiter first, so "C:\data\" becomes "data" under "C:\" and not an empty
// caption.
void TformHashes::AddInputRow(const std::wstring& Path) {
  TListItem Item;
  Item.Caption = ExtractFileName(Path);
  Item.SubItems.push_back(ExtractFilePath(Path));
  Item.ImageIndex = SysImageListSmall().GetSystemIconIndex(Path);
  lvInput->AddItem(Item);
  UpdateComputeEnabled();
}

// A file named exactly QZHash.lst is read as one path per line and then deleted; empty lines and
// paths that no longer exist are skipped. Any other path is added directly as a file or folder.
void TformHashes::LoadInput(const std::wstring& Path) {
  const std::wstring Input = GetLongFileName(Path);
  if (FileExists(Input) && ExtractFileName(Input) == L"QZHash.lst") {
    TStringList Lines;
    try {
      Lines.LoadFromFile(Input);
    } catch (const Exception&) {
      // an unreadable list hands over no files; it is removed all the same
    }
    DeleteFileW(Input.c_str());
    for (int I = 0; I < Lines.Count(); ++I) {
      const std::wstring Line = Lines[I];
      if (Line.empty()) continue;
      if (FileExists(Line))
        AddFile(Line);
      else if (DirectoryExists(Line))
        AddFolder(Line);
    }
    return;
  }
  if (FileExists(Input))
    AddFile(Input);
  else if (DirectoryExists(Input))
    AddFolder(Input);
}

void TformHashes::UpdateComputeEnabled() { btnComputeHashes->SetEnabled(lvInput->ItemsCount() > 0); }

// Runs backwards so that deleting a row does not shift rows not yet visited.
void TformHashes::btnRemoveItemsClick() {
  for (int I = lvInput->ItemsCount() - 1; I >= 0; --I)
    if (lvInput->Selected(I)) lvInput->DeleteItem(I);
  UpdateComputeEnabled();
}

// Clearing FExpected makes this a plain hashing run, so StartRun adds no Check column. Asks for
// the API key first when VirusTotal is on and no key is stored.
void TformHashes::btnComputeHashesClick() {
  Cancel = false;
  bVirusTotalFetched = false;
  if (chkVirusTotal->Checked() && VTAPIKey.empty()) btnVTChangeAPIKeyClick();
  btnVTChangeAPIKey->SetVisible(chkVirusTotal->Checked());
  FExpected.clear();
  ComputeHashes();
}

// Abort mirrors Cancel on every call. The DWORD subtraction stays correct when GetTickCount wraps.
// Abort is read again after ProcessMessages, since a click handled there may have set Cancel.
void TformHashes::FolderListingProgress(const std::wstring& Folder, bool& Abort) {
  Abort = Cancel;
  const DWORD Now = GetTickCount();
  if (Now - LastTickProgress < ListingProgressMs) return;
  LastTickProgress = Now;
  pnlFolderListingProgress->SetVisible(true);
  lblFolderListing->SetCaption(GetLangConstant(L"QZListFindWait") + L"\r\n" + Folder);
  Application.ProcessMessages();
  Abort = Cancel;
}

// Settings are saved before anything else. The results page is shown before folders are listed, so
// the listing progress panel is visible. A row that is neither a file nor a folder is warned about
// and skipped.
void TformHashes::ComputeHashes() {
  SaveHashToolSettings();
  std::array<bool, HashAlgorithmCount> Ticked{};
  for (const THashAlgorithmInfo& A : HashAlgorithms())
    Ticked[static_cast<std::size_t>(A.Index)] = chkAlgorithms[static_cast<std::size_t>(A.Index)]->Checked();
  if (std::none_of(Ticked.begin(), Ticked.end(), [](bool B) { return B; })) {
    ShowTaskMessageBox(GetLangConstant(L"QZHashErrNoAlgo"), MB_OK | MB_ICONERROR);
    return;
  }
  std::vector<std::wstring> Files;
  ShowPage(true);
  const auto Listing = [this](void*, const std::wstring& Folder, int, bool& Abort, int) {
    FolderListingProgress(Folder, Abort);
  };
  for (int I = 0; I < lvInput->ItemsCount() && !Cancel; ++I) {
    const TListItem Row = lvInput->GetItem(I);
    const std::wstring Path = Row.SubItems.at(0) + Row.Caption;
    if (FileExists(Path)) {
      Files.push_back(Path);
    } else if (DirectoryExists(Path)) {
      // The recursive option chooses between a full tree listing and a single-level listing of the
      // folder.
      std::unique_ptr<TStringList> Found =
          chkRecursiveInFolders->Checked()
              ? ListFilesRecursive(Path, L"*.*", false, Listing, this, GlobalSettings::Files::ShowHiddenSystem, true)
              : ListFolder(Path, L"*.*", 0, Listing, this, GlobalSettings::Files::ShowHiddenSystem, true, true);
      // A cancelled listing is dropped, along with the files gathered so far.
      if (Cancel) break;
      for (int K = 0; Found && K < Found->Count(); ++K) Files.push_back((*Found)[K]);
    } else {
      ShowTaskMessageBox(GetLangConstantFmt(L"QZErrIgnoreUnreadFile", {Path}), MB_OK | MB_ICONWARNING);
    }
  }
  pnlFolderListingProgress->SetVisible(false);
  if (Cancel) return;
  // The algorithm columns, in table order.
  FRunColumns.clear();
  // Columns follow HashAlgorithms order, not the order of the boxes on screen.
  for (const THashAlgorithmInfo& A : HashAlgorithms())
    if (Ticked[static_cast<std::size_t>(A.Index)]) FRunColumns.push_back(A.ColumnName);
  // The previous run's thread is freed before a new one is made; the new thread starts only in
  // StartRun.
  HashThread.reset();
  HashThread = std::make_unique<THashThread>(true);
  HashThread->SetAlgorithms(Ticked);
  StartRun(Files);
}

// Column layout: Name, Path and VirusTotal, then one column per FRunColumns entry, then Check in a
// verification run. Example: verifying with MD5 gives columns 0 to 4, with Check at FixedColumns +
// 1 = 4. The VirusTotal column and panel show only in a plain run with VirusTotal ticked.
void TformHashes::StartRun(const std::vector<std::wstring>& Files) {
  ClearResults();
  VTV->Header().ClearColumns();
  AddFixedColumns();
  VTV->Header().Columns(2)->SetVisible(chkVirusTotal->Checked() && FExpected.empty());
  pnlVirusTotal->SetVisible(chkVirusTotal->Checked() && FExpected.empty());
  splVirusTotal->SetVisible(pnlVirusTotal->Visible());
  VTCounters = TVTCounters();
  bVirusTotalFetched = false;
  for (const std::wstring& Name : FRunColumns) {
    TVirtualTreeColumn* C = VTV->Header().Add();
    C->SetText(Name);
    C->SetWidth(MulDiv(200, FColumnScale.first, FColumnScale.second));
  }
  if (!FExpected.empty()) {
    TVirtualTreeColumn* C = VTV->Header().Add();
    C->SetText(L"Check");
    C->SetWidth(MulDiv(110, FColumnScale.first, FColumnScale.second));
  }
  VTV->Header().SetSortColumn(NoColumn);
  FGridSortColumn = -1;
  // Made once and owned by the tree; OnAfterCellPaint moves it onto the current item's cell.
  if (!pbComputing) {
    pbComputing = new TProgressBar(VTV);
    pbComputing->SetParent(VTV);
    pbComputing->SetVisible(false);
  }
  ShowPage(true);
  // The worker holds pointers to HashList, the tree and the bar, so these must outlive it;
  // ClearResults waits for it before clearing the list.
  HashThread->HashList = &HashList;
  HashThread->aVTV = VTV;
  HashThread->aPB = pbComputing;
  HashThread->OnTerminate = [this](TThread*) { HashThreadTerminated(); };
  // HashList, the worker's Files and the tree's root nodes share indices, so node index i is
  // HashList[i].
  for (const std::wstring& F : Files) {
    HashList.push_back(std::make_unique<THashInput>());
    HashList.back()->FileToHash = F;
    HashThread->Files.push_back(F);
  }
  VTV->SetRootNodeCount(static_cast<unsigned>(HashList.size()));
  // Header sorting stays blocked until HashThreadTerminated sets this back.
  FRunTerminated = false;
  HashThread->Start();
}

// After a cancel it only queues freeing the thread. Otherwise it builds the copy menu, resets the
// VirusTotal labels and, in a plain VirusTotal run, starts the lookup and selects the first row.
void TformHashes::HashThreadTerminated() {
  FRunTerminated = true;
  if (pbComputing) pbComputing->SetVisible(false);
  if (Cancel) {
    PostMessageW(Handle(), WM_QZHASH_FREETHREAD, 0, 0);
    return;
  }
  BuildCopyMenu();
  ResetVTLabels();
  if (chkVirusTotal->Checked() && FExpected.empty()) {
    VirusTotalLookup();
    if (PVirtualNode First = VTV->GetFirst()) {
      VTV->ClearSelection();
      VTV->SetSelected(First, true);
      VTV->SetFocusedNode(First);
      if (ControlCanFocus(VTV)) VTV->SetFocus();
    }
  }
  VTV->Invalidate();
}

// After the wait, CheckSynchronize runs calls the worker queued for the main thread, such as its
// OnTerminate handler.
void TformHashes::WaitForRun() {
  if (HashThread && HashThread->Started()) HashThread->WaitFor();
  TThread::CheckSynchronize();
}

// The thread is freed only when it has finished or never started; while it still runs, the message
// is swallowed and the thread kept.
bool TformHashes::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  if (Msg == WM_QZHASH_FREETHREAD) {
    if (HashThread && (HashThread->Finished() || !HashThread->Started())) HashThread.reset();
    Result = 0;
    return true;
  }
  return TForm::WndProc(Msg, W, L, Result);
}

// The tree is cleared before the items, so it no longer asks CellText about freed entries.
void TformHashes::ClearResults() {
  // The worker writes into the items: it stops before they go.
  if (HashThread && HashThread->Started() && !HashThread->Finished()) {
    HashThread->Cancel = true;
    HashThread->WaitFor();
  }
  VTV->Clear();
  HashList.clear();
}

// Only flags the cancel here; ClearResults is the step that waits for the worker.
void TformHashes::btnCancelBackClick() {
  Cancel = true;
  if (HashThread) HashThread->Cancel = true;
  ShowPage(false);
  ClearResults();
  FExpected.clear();
}

// Empty outside a verification run or before the item is done. A missing file reads MISSING;
// otherwise the first digest, the run's only algorithm, is compared with the expected one as exact
// text (OK or FAILED). An item with only an error reads UNREADABLE.
std::wstring TformHashes::CheckText(int Index) const {
  if (FExpected.empty() || Index < 0 || static_cast<std::size_t>(Index) >= HashList.size()) return L"";
  const THashInput& Item = *HashList[static_cast<std::size_t>(Index)];
  if (Item.Hashes.empty() && Item.ErrorMsg.empty()) return L"";  // not done yet
  TChecksumStatus S = csUnreadable;
  if (!FileExists(Item.FileToHash))
    S = csMissing;
  else if (!Item.Hashes.empty())
    S = Item.Hashes[0].HashValue == FExpected[static_cast<std::size_t>(Index)] ? csGood : csBad;
  return StatusText(S);
}

// Column 0 is the name, 1 the folder, 2 the VirusTotal text, then the results by FRunColumns name.
// In a verification run the column after those is Check: with one algorithm, column 4 gives Alg 1,
// which equals FRunColumns.size().
std::wstring TformHashes::CellText(const THashInput& Item, int Column) const {
  if (Column == 0) return ExtractFileName(Item.FileToHash);
  if (Column == 1) return ExtractFilePath(Item.FileToHash);
  if (Column == 2) return Item.VTColText;
  const int Alg = Column - FixedColumns;
  if (Alg >= 0 && static_cast<std::size_t>(Alg) < FRunColumns.size()) {
    for (const THashResult& R : Item.Hashes)
      if (R.HashName == FRunColumns[static_cast<std::size_t>(Alg)]) return R.HashValue;
    return L"";
  }
  if (!FExpected.empty() && static_cast<std::size_t>(Alg) == FRunColumns.size()) {
    // Finds the item's index by a linear search, since CheckText works by index.
    for (std::size_t I = 0; I < HashList.size(); ++I)
      if (HashList[I].get() == &Item) return CheckText(static_cast<int>(I));
  }
  return L"";
}

// Name and Path break ties with each other; every other column compares CellText.
int TformHashes::CompareHashItems(const THashInput& A, const THashInput& B, int Column) const {
  const std::wstring NA = ExtractFileName(A.FileToHash), NB = ExtractFileName(B.FileToHash);
  const std::wstring FA = ExtractFilePath(A.FileToHash), FB = ExtractFilePath(B.FileToHash);
  if (Column == 0) {
    int C = CompareStr(NA, NB);
    return C ? C : AnsiCompareStr(FA, FB);
  }
  if (Column == 1) {
    int C = CompareStr(FA, FB);
    return C ? C : CompareStr(NA, NB);
  }
  return CompareStr(CellText(A, Column), CellText(B, Column));
}

// Each item is paired with its expected digest so FExpected stays parallel to HashList. The sort
// is stable, so equal keys keep their order.
void TformHashes::SortResults(int Column, bool Descending) {
  // In a verification run the expected digests follow their items.
  std::vector<std::pair<std::unique_ptr<THashInput>, std::wstring>> Rows;
  std::vector<std::wstring> Checks;
  for (std::size_t I = 0; I < HashList.size(); ++I)
    Rows.emplace_back(std::move(HashList[I]), FExpected.empty() ? L"" : FExpected[I]);
  HashList.clear();
  std::stable_sort(Rows.begin(), Rows.end(), [&](const auto& X, const auto& Y) {
    int C;
    if (!FExpected.empty() && Column == FixedColumns + static_cast<int>(FRunColumns.size())) {
      auto Status = [](const THashInput& I, const std::wstring& E) {
        // Unhashed items get "~", which sorts after "FAILED" and "OK" in ordinal order, placing
        // them last when ascending.
        return I.Hashes.empty() ? std::wstring(L"~") : I.Hashes[0].HashValue == E ? L"OK" : L"FAILED";
      };
      C = CompareStr(Status(*X.first, X.second), Status(*Y.first, Y.second));
    } else {
      C = CompareHashItems(*X.first, *Y.first, Column);
    }
    return Descending ? C > 0 : C < 0;
  });
  for (auto& R : Rows) {
    HashList.push_back(std::move(R.first));
    if (!FExpected.empty()) Checks.push_back(R.second);
  }
  if (!FExpected.empty()) FExpected = Checks;
  FGridSortColumn = Column;
  FGridSortDescending = Descending;
  VTV->Header().SetSortColumn(Column);
  VTV->Header().SetSortDirection(Descending ? sdDescending : sdAscending);
  // Child rows follow their items.
  VTV->BeginUpdate();
  for (std::size_t I = 0; I < HashList.size(); ++I)
    VTV->SetChildCount(VTV->GetNodeByIndex(VTV->RootNode(), static_cast<unsigned>(I)),
                       static_cast<unsigned>(HashList[I]->Hashes.size()));
  VTV->EndUpdate();
  VTV->Invalidate();
}

// One entry per hash name of the run. The value to copy is kept in the item's Hint, which
// CopyMenuPopup fills just before the menu opens.
void TformHashes::BuildCopyMenu() {
  popupCopyToClipboard->Items()->Clear();
  for (const std::wstring& Name : RunHashNames(HashList)) {
    auto* M = new TMenuItem(popupCopyToClipboard);
    M->SetCaption(GetLangConstantFmt(L"QZHashCopyValueToClipboard", {Name}));
    M->OnClick = [this, M](TObject*) { SetClipboardText(Handle(), M->Hint()); };
    popupCopyToClipboard->Items()->Add(M);
  }
}

// Returns the item index when every selected node is that item's row or one of its children, else
// -1 (also with nothing selected).
int TformHashes::SelectedFile() {
  int File = -1;
  for (PVirtualNode N : VTV->GetSelectedNodes()) {
    const int F = static_cast<int>(VTV->GetNodeLevel(N) == 0 ? N->Index : N->Parent->Index);
    if (File >= 0 && F != File) return -1;
    File = F;
  }
  return File >= 0 && static_cast<std::size_t>(File) < HashList.size() ? File : -1;
}

void TformHashes::CopyMenuPopup() {
  const int File = SelectedFile();
  if (File < 0) return;
  const THashInput& Item = *HashList[static_cast<std::size_t>(File)];
  const std::vector<std::wstring> Names = RunHashNames(HashList);
  for (int I = 0; I < popupCopyToClipboard->Items()->Count() && static_cast<std::size_t>(I) < Names.size(); ++I) {
    std::wstring Value;
    for (const THashResult& R : Item.Hashes)
      if (R.HashName == Names[static_cast<std::size_t>(I)]) Value = R.HashValue;
    popupCopyToClipboard->Items()->Items(I)->SetHint(Value);
  }
}

// OnAskSaveTable, when set, replaces the dialog. Filter index 2 writes tab-separated text; any
// other index writes commas.
void TformHashes::btnSaveCSVClick() {
  if (HashList.empty()) return;
  std::wstring FileName;
  int FilterIndex = 1;
  if (OnAskSaveTable) {
    if (!OnAskSaveTable(FileName, FilterIndex)) return;
  } else {
    TSaveDialog D(nullptr);
    D.Filter = L"Comma Separated (*.csv)|*.csv|TAB separated (*.tsv)|*.tsv";
    D.Options |= ofOverwritePrompt |
                 (GlobalSettings::Files::ShowHiddenSystem ? TOpenOptions(ofForceShowHidden) : TOpenOptions(0));
    if (!D.Execute(Handle())) return;
    FileName = D.FileName;
    FilterIndex = D.FilterIndex;
  }
  try {
    WriteBytes(FileName, BuildHashTable(HashList, FilterIndex == 2 ? L'\t' : L','));
  } catch (const Exception& E) {
    ShowTaskMessageBox(E.Message(), MB_OK | MB_ICONERROR);
  }
}

void TformHashes::ChooseHashConfirmed() {
  frmChooseHash->SetModalResult(mrOk);
  frmChooseHash->Close();
  btnSaveFilesClick();
}

// With a single item the proposed base name is its file name without extension: "setup.exe" gives
// "setup". The dialog's overwrite prompt is turned off because WriteChecksumFiles asks per target
// after appending each extension.
void TformHashes::btnSaveFilesClick() {
  if (HashList.empty()) return;
  std::wstring FileName;
  if (HashList.size() == 1) {
    const std::wstring Name = ExtractFileName(HashList[0]->FileToHash);
    FileName = Name.substr(0, Name.size() - ExtractFileExt(Name).size());
  }
  if (OnAskSaveFiles) {
    if (!OnAskSaveFiles(FileName)) return;
  } else {
    TSaveDialog D(nullptr);
    D.Options &= ~static_cast<TOpenOptions>(ofOverwritePrompt);
    if (GlobalSettings::Files::ShowHiddenSystem) D.Options |= ofForceShowHidden;
    D.FileName = FileName;
    if (!D.Execute(Handle())) return;
    FileName = D.FileName;
  }
  try {
    const bool Done =
        WriteChecksumFiles(HashList, FileName, frmChooseHash->CheckedNames(), [](const std::wstring& Target) {
          return ShowTaskMessageBox(GetLangConstantFmt(L"QZHashSaveCollision", {ExtractFileName(Target)}),
                                    MB_YESNOCANCEL | MB_ICONQUESTION);
        });
    if (Done)
      ShowTaskMessageBox(GetLangConstant(L"QZOpsEndSuccess"), MB_OK | MB_ICONINFORMATION);
    else
      ShowTaskMessageBox(GetLangConstant(L"QZArcErrEAborted"), MB_OK | MB_ICONERROR);
  } catch (const Exception& E) {
    ShowTaskMessageBox(E.Message(), MB_OK | MB_ICONERROR);
  }
}

// The whole file is read as bytes, with .sfv parsed in its own mode. The algorithm comes from the
// extension and the first digest's length; with no entries or no match the file is rejected.
bool TformHashes::VerifyChecksumFile(const std::wstring& FileName) {
  std::string Bytes;
  try {
    TFileStream S(FileName, fmOpenRead | fmShareDenyWrite);
    Bytes.resize(static_cast<std::size_t>(S.GetSize()));
    if (!Bytes.empty()) S.ReadBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
  } catch (const Exception& E) {
    ShowTaskMessageBox(E.Message(), MB_OK | MB_ICONERROR);
    return false;
  }
  const std::wstring Ext = ExtractFileExt(FileName);
  TChecksumFile Parsed = ParseChecksumFile(Bytes, SameText(Ext, L".sfv"));
  const THashAlgorithmInfo* Algorithm =
      Parsed.Entries.empty() ? nullptr : ChecksumFileAlgorithm(Ext, Parsed.Entries[0].Digest.size());
  if (!Algorithm) {
    ShowTaskMessageBox(L"No checksums found in \"" + FileName + L"\".", MB_OK | MB_ICONERROR);
    return false;
  }
  Cancel = false;
  std::vector<std::wstring> Files;
  FExpected.clear();
  const std::wstring Folder = ExtractFilePath(FileName);
  for (const TChecksumEntry& E : Parsed.Entries) {
    std::wstring Name = E.FileName;
    // Entries with '/' separators are turned into Windows paths before the absolute-path test.
    std::replace(Name.begin(), Name.end(), L'/', L'\\');
    // "C:\x" (drive letter) and "\\srv\x" (UNC) count as absolute; anything else, including a
    // single leading backslash, is taken relative to the checksum file's folder: "sub/a.txt" in
    // "C:\d\x.md5" gives "C:\d\sub\a.txt".
    const bool Absolute = Name.size() > 1 && (Name[1] == L':' || (Name[0] == L'\\' && Name[1] == L'\\'));
    Files.push_back(Absolute ? Name : Folder + Name);
    FExpected.push_back(E.Digest);
  }
  // Only the detected algorithm is hashed, so each item's first result is the one CheckText
  // compares.
  std::array<bool, HashAlgorithmCount> Ticked{};
  Ticked[static_cast<std::size_t>(Algorithm->Index)] = true;
  FRunColumns = {Algorithm->ColumnName};
  HashThread.reset();
  HashThread = std::make_unique<THashThread>(true);
  HashThread->SetAlgorithms(Ticked);
  StartRun(Files);
  return true;
}
