/*
 * The duplicate finder window builds its controls in code and drives a TDuplicateFinder engine:
 * first a scan of the typed folders, then one of four listings whose groups fill a checkbox tree.
 * A thumbnail column shows the focused group. Engine progress arrives through
 * OnFindDuplicateProgressRecEvent, and thumbnail answers arrive as thread messages in WndProc.
 * Each item's Selected flag is the state shared by the tree ticks, the thumbnail check squares,
 * FSelectedItems and TDuplicateManager's auto-selection. The ticked paths go to the manage dialog,
 * whose run first calls CheckDupRemoval through CheckBeforeRemoval. OpenEngine must succeed
 * (through btnScanClick) before any view or auto-selection has a result to work on.
 */
#include "hashing/dupwindow/frmDupFinder.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cmath>

#include "foundation/lang/DKLang.h"
#include "foundation/thumbs/ImageExtract.h"
#include "foundation/requests/MPThreadManagerQZ.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/clsQZImageList.h"
#include "foundation/ui/uFileCategoryManager.h"
#include "foundation/ui/DKLangController.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "hashing/dupwindow/frmDupOps.h"
#include "hashing/dupwindow/uDupFinderMode.h"
#include "models/shellcmds/uAssocHandlerHelperSpTBX.h"
#include "models/shellcmds/uAssocHandlerManager.h"
#include "models/shellcmds/uAssocImageCollection.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Masks.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sqlite/SQLite3_QMR.h"
#include "platform/thumbview/rkView.h"
#include "platform/toolbars/SpTBXItem.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ControlMakers.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/vtree/VirtualTrees.h"
#include "foundation/common/ViewerIPCRules.h"

namespace {

// Every value the window itself stores in the settings file goes under this section.
const wchar_t* const Section = L"DuplicateFinder";
const wchar_t* const DateFormat = L"yyyy-mm-dd hh:nn:ss";
// MenuColumn is the seventh, captionless column. BuildResults moves it to the first display
// position. It draws a vertical ellipsis on the hot or selected row, and a click on it opens the
// item menu.
constexpr int MenuColumn = 6;
// Asks a queued reset to run once the progress call that found the error has returned.
constexpr UINT WM_QZDUP_RESET = WM_APP + 781;

// An Exception of the program's own kind gives its Message. Any other std::exception has its
// narrow what() widened byte by byte, each byte taken as the code point of the same value (0x00 to
// 0xFF).
std::wstring ExceptionText(const std::exception& E) {
  if (auto* Own = dynamic_cast<const Exception*>(&E)) return Own->Message();
  std::wstring W;
  for (const char* P = E.what(); *P; ++P) W += static_cast<wchar_t>(static_cast<unsigned char>(*P));
  return W;
}

// The number is formatted with grouping, so 1234567 shows as 1,234,567 with the locale's
// separator. Every count in labels and messages goes through it.
std::wstring Count(std::uint64_t N) { return FormatFloat(L"#,##0", static_cast<double>(N)); }

// A ticked box of the options column.
TCheckBox* NewCheck(TWinControl* Parent, const wchar_t* Name, const wchar_t* Caption, int Y) {
  // Every option box starts ticked. LoadDupFinderSettings sets the stored values afterwards.
  auto* C = NewCheckBox(Parent, Name, Caption, 8, Y, 184);
  C->SetChecked(true);
  return C;
}

// Every mask box shares this place and size inside its panel. Callers move it when needed.
TComboBox* NewMaskBox(TWinControl* Parent, const wchar_t* Name, int Y) {
  return NewComboBox(Parent, Name, 8, Y, 184, 24);
}

}  // namespace

TColor DupOddRowColor(TColor Window) {
  const int R = Window & 0xFF, G = (Window >> 8) & 0xFF, B = (Window >> 16) & 0xFF;
  const int Lum = static_cast<int>(std::lround(0.299 * R + 0.587 * G + 0.114 * B));
  const int D = Lum <= 128 ? 25 : -25;
  auto C = [D](int V) { return std::clamp(V + D, 0, 255); };
  return static_cast<TColor>(C(R) | (C(G) << 8) | (C(B) << 16));
}

// A zero total gives 0 rather than a division by zero. The result is rounded, so 1 of 3 gives 33
// and 2 of 3 gives 67.
int DupPercent(std::uint64_t A, std::uint64_t B) {
  if (B == 0) return 0;
  return static_cast<int>(std::lround(static_cast<double>(A) / static_cast<double>(B) * 100.0));
}

// Splits on ';' and drops entries that are blank once trimmed. Kept entries keep their original
// spacing. Example: "C:\A; ;D:\B;" gives "C:\A" and "D:\B", and the empty piece after the final
// ';' is dropped.
std::vector<std::wstring> SplitDupFolders(const std::wstring& Text) {
  std::vector<std::wstring> R;
  size_t Start = 0;
  while (true) {
    const size_t End = Text.find(L';', Start);
    // Without a further ';' the rest of the text is the last entry. Otherwise the entry runs up to
    // the separator.
    std::wstring Entry = Text.substr(Start, End == std::wstring::npos ? std::wstring::npos : End - Start);
    if (!Trim(Entry).empty()) R.push_back(Entry);
    // The loop ends only after the piece past the last separator has been looked at.
    if (End == std::wstring::npos) break;
    Start = End + 1;
  }
  return R;
}

// ---------------------------------------------------------------------------------------------
// TFormFoldersCheck

TFormFoldersCheck::TFormFoldersCheck(TComponent* AOwner) : TForm(AOwner) {
  // The drop-down folder chooser: a top panel with select-all, deselect-all and a mask box, a
  // bottom panel with the count and Close, and a check tree filling the rest. Ticks live only in
  // the tree nodes, indexed by FItemList.
  SetName(L"FormFoldersCheck");
  SetCaption(L"Folder selection");
  SetBorderStyle(bsSizeToolWin);
  SetClientSize(420, 360);
  auto* Top = NewPanel(this, nullptr, alTop, 60);
  NewLabel(Top, L"Select the folders below that contain one or more duplicate files.", 8, 6, 404, 18, true);
  auto* All = NewButton(Top, L"btnSelectAll", L"Select all", 8, 28, 90);
  All->OnClick = [this](TObject*) { SelectAll(true); };
  auto* None = NewButton(Top, L"btnDeselectAll", L"Deselect all", 104, 28, 90);
  None->OnClick = [this](TObject*) { SelectAll(false); };
  NewLabel(Top, L"Select by mask:", 202, 33, 90, 18, true);
  edMask = NewEdit(Top, nullptr, 292, 29, 120);
  edMask->SetTextHint(GetLangConstant(L"QZCommMaskHint"));
  // Enter in the mask box replaces the ticks with the matching folders. Setting Key to 0 consumes
  // the key so it goes no further.
  edMask->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
    if (Key == VK_RETURN) {
      SelectByMask(edMask->Text());
      Key = 0;
    }
  };
  auto* Bottom = NewPanel(this, nullptr, alBottom, 36);
  lblCount = NewLabel(Bottom, L"", 8, 10, 300, 18, true);
  auto* CloseButton = NewButton(Bottom, L"btnClose", L"Close", 330, 5, 82);
  CloseButton->OnClick = [this](TObject*) { Close(); };
  // A drop-down: it closes up as soon as another window takes the focus, and the folder button
  // then counts what it holds ticked.
  OnDeactivate = [this](TObject*) {
    // The Visible test keeps a second deactivation from hiding again and reporting the count
    // twice.
    if (!Visible()) return;
    Hide();
    if (OnChecksChanged) OnChecksChanged(this);
  };
  VST = new TVirtualStringTree(this);
  VST->SetParent(this);
  VST->SetAlign(alClient);
  VST->TreeOptions().MiscOptions |= toCheckSupport;
  VST->TreeOptions().SelectionOptions |= toFullRowSelect;
  // Each node gets a plain two-state check box as the tree first initialises it.
  VST->OnInitNode = [](TBaseVirtualTree* T, PVirtualNode, PVirtualNode Node, TVirtualNodeInitStates&) {
    T->SetCheckType(Node, ctCheckBox);
  };
  VST->OnGetText = [this](TBaseVirtualTree*, PVirtualNode Node, TColumnIndex, TVSTTextType, std::wstring& Text) {
    // A node beyond FItemList shows empty text instead of reading past the list.
    Text = Node->Index < FItemList.size() ? FItemList[Node->Index] : L"";
  };
  VST->OnGetHint = [this](TBaseVirtualTree*, PVirtualNode Node, TColumnIndex, std::wstring& Hint) {
    Hint = Node->Index < FItemList.size() ? FItemList[Node->Index] : L"";
  };
  VST->OnChecked = [this](TBaseVirtualTree*, PVirtualNode) { UpdateCount(); };
}

// The whole tree is rebuilt with one root node per folder, and the count label and button caption
// are renewed to match.
void TFormFoldersCheck::SetItemsList(const std::vector<std::wstring>& Value) {
  FItemList = Value;
  VST->Clear();
  VST->SetRootNodeCount(static_cast<unsigned>(FItemList.size()));
  UpdateCount();
}

// The list is rebuilt on every call from the top-level nodes, and only fully checked nodes are
// added. The reference points at a member that the next call overwrites. btnAutoSelApplyClick
// passes it to SetFolders, which keeps its own sorted copy.
TStringList& TFormFoldersCheck::CheckedItemsList() {
  FCheckedItemsList.Clear();
  for (PVirtualNode N = VST->GetFirst(); N; N = VST->GetNextSibling(N))
    if (VST->CheckState(N) == csCheckedNormal && N->Index < FItemList.size())
      FCheckedItemsList.Add(FItemList[N->Index]);
  return FCheckedItemsList;
}

// Each call rebuilds the whole checked list, so it costs one pass over the nodes.
int TFormFoldersCheck::CheckedCount() { return CheckedItemsList().Count(); }

void TFormFoldersCheck::SelectAll(bool Value) {
  for (PVirtualNode N = VST->GetFirst(); N; N = VST->GetNextSibling(N))
    VST->SetCheckState(N, Value ? csCheckedNormal : csUncheckedNormal);
  UpdateCount();
}

// Ticks are replaced, not added to: matching folders are ticked and every other one is unticked.
void TFormFoldersCheck::SelectByMask(const std::wstring& Mask) {
  for (PVirtualNode N = VST->GetFirst(); N; N = VST->GetNextSibling(N)) {
    const bool Match = N->Index < FItemList.size() && MatchesMask(FItemList[N->Index], Mask);
    VST->SetCheckState(N, Match ? csCheckedNormal : csUncheckedNormal);
  }
  UpdateCount();
}

// Besides its own label, it tells OnChecksChanged, so the folder button's caption follows every
// tick.
void TFormFoldersCheck::UpdateCount() {
  lblCount->SetCaption(GetLangConstantFmt(L"QZDupAutoSelCount", {Count(static_cast<std::uint64_t>(CheckedCount()))}));
  if (OnChecksChanged) OnChecksChanged(this);
}

// ---------------------------------------------------------------------------------------------
// TformDupFinder: creation and layout

TformDupFinder::TformDupFinder(TComponent* AOwner) : TForm(AOwner) {
  // Builds the whole window in code, loads its settings, picks the first folder to scan and sets
  // the idle state. Controls are made before the calls that read or caption them.
  SetName(L"formDupFinder");
  SetCaption(L"Quazelbrook - Duplicate Finder");
  SetPosition(poScreenCenter);
  SetClientSize(1100, 680);
  LoadSettings(SettingsFileName);
  ApplyInterfaceFont(this, GlobalSettings::General::GUIFontUseSystem, GUIFontName, GUIFontSize);
  FSysImages = NewSharedImageList(SysImageListSmall().Handle());
  DKLanguageController1 = new TDKLanguageController(this);
  DKLanguageController1->OnLanguageChanged = [this](TObject*) { DKLCLanguageChanged(); };
  // The folder chooser must exist before BuildAutoSelect, which hooks its OnChecksChanged, and
  // before DKLCLanguageChanged, which sets its mask hint.
  FormFoldersCheck = new TFormFoldersCheck(this);
  BuildTopRow();
  BuildReport();
  // Top and bottom rows come first, then the left dock, then the result area, which is built last
  // and fills what remains.
  pnlDock = NewPanel(this, nullptr, alLeft, 200);
  BuildOptions(pnlDock);
  BuildAutoSelect(pnlDock);
  BuildResults();
  // Laid out for a 9-point interface font; another size scales the fixed parts at 96 pixels per
  // inch (other densities scale the whole window already).
  if (GUIFontSize != 9 && GUIFontSize > 0 && Screen.PixelsPerInch() == 96) ScaleDupControls(GUIFontSize);
  // Each mask box is set up from the settings file and then emptied, so the window opens with no
  // mask typed.
  for (TComboBox* C : {cbFileMask, cbFileMaskExclude, cbAutoSelFileMask}) {
    InitMaskComboBox(C, SettingsFileName, false);
    C->SetText(std::wstring());
  }
  // Runs after BuildOptions because it writes the option boxes, and it also places the window from
  // the saved bounds.
  LoadDupFinderSettings();
  // The odd-group colour is worked out once, from the theme colour current at construction.
  FOddBackgroundColor = DupOddRowColor(ColorToRGB(GetThemeColor(1, false)));

  // The folder to scan: the command line's when it is an existing folder, else Documents.
  int Argc = 0;
  std::wstring Folder;
  // Argv[0] is the program, so "-QZDupFinder <folder>" needs at least three entries. For example,
  // with the program name, the switch and a folder, Argc is 3. The array is freed with LocalFree
  // whether or not it was used.
  if (LPWSTR* Argv = CommandLineToArgvW(GetCommandLineW(), &Argc)) {
    if (Argc >= 3 && SameText(Argv[1], L"-QZDupFinder") && DirectoryExists(Argv[2])) Folder = Argv[2];
    LocalFree(Argv);
  }
  if (Folder.empty()) GetKnownFolderPath(FOLDERID_Documents, Folder);
  btnedFolderList->SetText(Folder);

  // Captions come from the current language first. ResetDupUI then sets the scan and pause buttons
  // to their idle captions and states.
  DKLCLanguageChanged();
  ResetDupUI();
  OnShow = [this](TObject*) {
    LoadSkinFiles();
    SkinManager().SetSkin(GlobalSettings::General::LastTheme);
    ApplyThemeToControls(this);
    // The theme gives the selection its background; its text takes the same theme's text colour
    // of that state, else a light selection would hide the focused row's text.
    VTV->Colors().SelectionTextColor = GetThemeColor(2, false);
  };
  // Closing during a scan asks to abort. Answering No keeps the window open and the scan running.
  OnCloseQuery = [this](TObject*, bool& CanClose) { CanClose = ConfirmDupAbort(); };
  // Registration lets the thread manager post thumbnail answers to this window. The destructor
  // unregisters it.
  GlobalThreadManager().RegisterControl(Handle());
}

// Pending thread messages are flushed before the window unregisters. The tree is cleared first
// because its nodes point into the engine's result groups. The manager, which keeps a pointer to
// those groups, goes before the engine, and the store file is deleted only after both.
TformDupFinder::~TformDupFinder() {
  if (FAutoCompleteWnd) RemovePathAutoComplete(FAutoCompleteWnd);
  GlobalThreadManager().FlushAllMessageCache(Handle(), nullptr);
  GlobalThreadManager().UnRegisterControl(Handle());
  if (VTV) VTV->Clear();
  FDuplicateManager.reset();
  FDupFinder.reset();
  DeleteDupDBFile();
  try {
    SaveDupFinderSettings();
  } catch (...) {
    // A settings file that cannot be written must not keep the window from closing.
  }
}

void TformDupFinder::BuildTopRow() {
  auto* Top = NewPanel(this, nullptr, alTop, 38);
  NewLabel(Top, L"Folders to scan", 8, 11, 100, 18, true);
  btnedFolderList = NewEdit(Top, L"btnedFolderList", 110, 8, 700);
  btnedFolderList->SetAnchors(akLeft | akTop | akRight);
  // Path completion is attached when the box takes the focus, using the process's current
  // directory.
  btnedFolderList->OnEnter = [this](TObject*) {
    if (!btnedFolderList->HandleAllocated()) return;
    wchar_t Cur[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, Cur);
    // A box whose window was made again (a skin change) leaves its old completion behind.
    if (FAutoCompleteWnd && FAutoCompleteWnd != btnedFolderList->Handle()) RemovePathAutoComplete(FAutoCompleteWnd);
    FAutoCompleteWnd = btnedFolderList->Handle();
    try {
      SetPathAutoComplete(FAutoCompleteWnd, true, Cur);
    } catch (const std::exception&) {
      // No completion object on this system: the box still takes typed paths.
    }
  };
  // A click in the folder box opens the same folder picker as the button beside it.
  btnedFolderList->OnClick = [this](TObject*) { AddFolderClick(); };
  btnAddFolder = NewButton(Top, L"btnAddFolder", L"...", 814, 6, 30);
  btnAddFolder->SetAnchors(akTop | akRight);
  btnAddFolder->OnClick = [this](TObject*) { AddFolderClick(); };
  // The same button starts a scan and, while one runs, offers to abort it (btnScanClick).
  btnScan = NewButton(Top, L"btnScan", L"Scan", 852, 6, 120);
  btnScan->SetAnchors(akTop | akRight);
  btnScan->OnClick = [this](TObject*) { btnScanClick(); };
  btnPauseResume = NewButton(Top, L"btnPauseResume", L"Pause", 976, 6, 116);
  btnPauseResume->SetAnchors(akTop | akRight);
  btnPauseResume->OnClick = [this](TObject*) { btnPauseResumeClick(); };
}

void TformDupFinder::BuildOptions(TWinControl* Dock) {
  auto* Box = new TGroupBox(Dock);
  Box->SetParent(Dock);
  Box->SetCaption(L"Scan options");
  Box->SetHeight(232);
  Box->SetAlign(alTop);
  NewLabel(Box, L"Include mask:", 8, 20, 184, 18, true);
  cbFileMask = NewMaskBox(Box, L"cbFileMask", 38);
  NewLabel(Box, L"Exclude mask:", 8, 66, 184, 18, true);
  cbFileMaskExclude = NewMaskBox(Box, L"cbFileMaskExclude", 84);
  chkIgnoreHardLinks = NewCheck(Box, L"chkIgnoreHardLinks", L"Ignore Hard Links", 114);
  chkIgnoreOnlineOnly =
      NewCheck(Box, L"chkIgnoreOnlineOnly", L"Ignore online-only files (OneDrive, iCloud, \u2026)", 136);
  chkIgnoreReparsePoints = NewCheck(Box, L"chkIgnoreReparsePoints", L"Ignore Reparse Points", 158);
  chkInMemDB = NewCheck(Box, L"chkInMemDB", L"Use in-memory database (faster)", 180);
  chkRecursive = NewCheck(Box, L"chkRecursive", L"Include subfolders", 202);
  chkRecursive->SetHint(L"Check this box to include subfolders when scanning.");
  // Recorded so the caption-line buttons can fold and unfold this box.
  gbSidePanels[0] = Box;
  // A changed option is compared with the engine's settings and may offer a reset of the result.
  for (TCheckBox* C : {chkIgnoreHardLinks, chkIgnoreOnlineOnly, chkIgnoreReparsePoints, chkInMemDB, chkRecursive})
    C->OnClick = [this](TObject*) { CheckDupSettingsChanged(); };
  for (TComboBox* C : {cbFileMask, cbFileMaskExclude})
    C->OnKeyUp = [this](TObject*, WORD& Key, TShiftState) {
      if (Key == VK_RETURN || Key == VK_TAB) {
        RememberDupMasks();
        CheckDupSettingsChanged();
      }
    };
}

void TformDupFinder::BuildAutoSelect(TWinControl* Dock) {
  pnlAutoSelect = new TPanel(Dock);
  pnlAutoSelect->SetParent(Dock);
  pnlAutoSelect->SetBevelOuter(bvNone);
  pnlAutoSelect->SetCaption(std::wstring());
  pnlAutoSelect->SetAlign(alClient);
  auto* Box = new TGroupBox(pnlAutoSelect);
  Box->SetParent(pnlAutoSelect);
  Box->SetCaption(L"Auto-Select and Manage");
  Box->SetAlign(alClient);
  gbSidePanels[1] = Box;
  // Each panel of the dock folds to its caption with a button on its caption line.
  for (int I = 0; I < 2; ++I) {
    TGroupBox* G = gbSidePanels[static_cast<size_t>(I)];
    // The fold button sits at the right end of the box's caption line and is anchored right, so it
    // follows width changes.
    TButton* B =
        NewButton(G, I == 0 ? L"btnMinimiseOptions" : L"btnMinimiseAutoSel", L"\u2212", G->Width() - 24, 0, 20);
    B->SetHeight(18);
    B->SetAnchors(akTop | akRight);
    B->OnClick = [this, I](TObject*) { SetSidePanelMinimised(I, !SidePanelMinimised(I)); };
    btnMinimise[static_cast<size_t>(I)] = B;
  }
  btnAutoSelMode = NewButton(Box, L"btnAutoSelMode", L"Choose a rule...", 8, 20, 184);
  popAutoSelMode = new TPopupMenu(this);
  // Rows with tag 0 are disabled headings. Tags 1 to 6 are the rule numbers that
  // TDuplicateManager::AutoSelect takes.
  struct TRuleRow {
    const wchar_t* Caption;
    int Tag;
  } Rules[] = {{L"[By Date]", 0},
               {L"Keep oldest", 1},
               {L"Keep most recent", 2},
               {L"[By Sort Order]", 0},
               {L"Keep first", 3},
               {L"Keep last", 4},
               {L"[Other Modes]", 0},
               {L"Select by filename mask", 5},
               {L"Select by folder location", 6}};
  for (const TRuleRow& R : Rules) {
    TMenuItem* It = popAutoSelMode->Items()->AddItem(R.Caption);
    It->Tag = R.Tag;
    if (R.Tag == 0)
      It->SetEnabled(false);
    else
      It->OnClick = [this, Tag = R.Tag](TObject*) { ChooseRule(Tag); };
  }
  // The menu opens at the button's bottom-left corner in screen coordinates.
  btnAutoSelMode->OnClick = [this](TObject*) {
    RECT R{};
    GetWindowRect(btnAutoSelMode->Handle(), &R);
    popAutoSelMode->Popup(R.left, R.bottom);
  };
  // Parameter pages: date, mask, folder.
  for (auto& Page : tcAutoSelParams) {
    // The three pages share one place and size. ChooseRule shows at most one of them.
    Page = new TPanel(Box);
    Page->SetParent(Box);
    Page->SetBevelOuter(bvNone);
    Page->SetCaption(std::wstring());
    Page->SetBounds(4, 50, 192, 96);
    Page->SetVisible(false);
  }
  NewLabel(tcAutoSelParams[0],
           L"Select the date to use as reference. If multiple items remain, the topmost one will be kept.", 4, 0, 184,
           48, true);
  btnAutoSelDateMode = NewButton(tcAutoSelParams[0], L"btnAutoSelDateMode", L"", 4, 52, 184);
  popAutoSelDate = new TPopupMenu(this);
  // Tags 1 to 3 follow SetDateToUse's numbering (modified, accessed, created). Captions are filled
  // later from header columns 2 to 4.
  for (int Tag = 1; Tag <= 3; ++Tag) {
    TMenuItem* It = popAutoSelDate->Items()->AddItem(L"");
    It->Tag = Tag;
    It->OnClick = [this, Tag](TObject*) { ChooseDate(Tag); };
  }
  btnAutoSelDateMode->OnClick = [this](TObject*) {
    RECT R{};
    GetWindowRect(btnAutoSelDateMode->Handle(), &R);
    popAutoSelDate->Popup(R.left, R.bottom);
  };
  NewLabel(tcAutoSelParams[1], L"Enter a file mask to match files to select", 4, 0, 184, 34, true);
  cbAutoSelFileMask = NewMaskBox(tcAutoSelParams[1], L"cbAutoSelFileMask", 38);
  cbAutoSelFileMask->SetLeft(4);
  cbAutoSelFileMask->OnKeyUp = [this](TObject*, WORD& Key, TShiftState) {
    if (Key == VK_RETURN || Key == VK_TAB) RememberDupMasks();
  };
  NewLabel(tcAutoSelParams[2], L"Click the button below to choose folders", 4, 0, 184, 34, true);
  btnAutoSelFolders = NewButton(tcAutoSelParams[2], L"btnAutoSelFolders", L"", 4, 38, 184);
  // With no result it only beeps. The first drop-down fills the list from the result's folders.
  // Later drop-downs keep the earlier ticks until ResetAutoSelectPanel empties the list.
  btnAutoSelFolders->OnClick = [this](TObject*) {
    if (!FDupFinder || !FDupFinder->ResultList()) {
      MessageBeep(0);
      return;
    }
    if (FormFoldersCheck->Visible()) {  // already dropped down: it takes the focus
      FormFoldersCheck->SetFocus();
      return;
    }
    if (FormFoldersCheck->ItemsList().empty())
      FormFoldersCheck->SetItemsList(DupItemFolders(*FDupFinder->ResultList()));
    RECT R{};
    GetWindowRect(btnAutoSelFolders->Handle(), &R);
    // The chooser drops down right under the button and keeps its own size.
    FormFoldersCheck->SetBounds(R.left, R.bottom, FormFoldersCheck->Width(), FormFoldersCheck->Height());
    FormFoldersCheck->Show();
  };
  // The folder button shows how many folders are ticked, so the rule's input stays visible while
  // the chooser is closed.
  FormFoldersCheck->OnChecksChanged = [this](TObject*) {
    btnAutoSelFolders->SetCaption(GetLangConstantFmt(
        L"QZDupAutoSelCount", {Count(static_cast<std::uint64_t>(FormFoldersCheck->CheckedCount()))}));
  };
  btnAutoSelApply = NewButton(Box, L"btnAutoSelApply", L"Apply auto-selection", 8, 152, 184);
  btnAutoSelApply->OnClick = [this](TObject*) { btnAutoSelApplyClick(); };
  btnDeselectAll = NewButton(Box, L"btnDeselectAll", L"Deselect all", 8, 184, 184);
  btnDeselectAll->OnClick = [this](TObject*) { btnDeselectAllClick(); };
  // Manage is shown only while at least one item is ticked (UpdateDupStats).
  gbManageDups = new TGroupBox(Box);
  gbManageDups->SetParent(Box);
  gbManageDups->SetCaption(L"Manage Duplicates");
  gbManageDups->SetBounds(8, 218, 184, 60);
  btnManageDups = NewButton(gbManageDups, L"btnManageDups", L"Manage\u2026", 8, 22, 168);
  btnManageDups->OnClick = [this](TObject*) { btnManageDupsClick(); };
}

void TformDupFinder::BuildResults() {
  auto* Area = NewPanel(this, nullptr, alClient, 0);
  auto* Bar = NewPanel(Area, nullptr, alTop, 30);
  const wchar_t* ViewNames[] = {L"itShowDupsNameSize", L"itShowDupsContent", L"itShowEmptyDirs", L"itShowEmptyFiles"};
  const wchar_t* ViewCaptions[] = {L"Show duplicate name and size", L"Show duplicate content", L"Show empty folders",
                                   L"Show empty files"};
  const TFindDuplicateContentTaskType Tasks[] = {ttName, ttContent, ttEmptyFolders, ttEmptyFiles};
  for (int I = 0; I < 4; ++I) {
    auto* R = NewRadioButton(Bar, ViewNames[I], ViewCaptions[I], 8 + I * 210, 5, 205);
    // Only a button that is now checked starts its listing, so unchecking one (ClearDupReport)
    // runs nothing.
    R->OnClick = [this, Task = Tasks[I], R](TObject*) {
      if (R->Checked()) ShowView(Task);
    };
    itViews[static_cast<size_t>(I)] = R;
  }
  SmartView = new TrkView(Area);
  SmartView->SetName(L"SmartView");
  SmartView->SetParent(Area);
  SmartView->SetWidth(240);
  SmartView->SetAlign(alRight);
  SmartView->MultiSelect = false;
  SmartView->CaptionHeight = 20;
  auto* Split = new TSplitter(Area);
  Split->SetParent(Area);
  Split->SetAlign(alRight);
  Split->MinSize = 100;
  VTV = new TVirtualStringTree(Area);
  VTV->SetName(L"VTV");
  VTV->SetParent(Area);
  VTV->SetAlign(alClient);
  // Every node carries a TNodeDupData: group index, group, item (null for a group row) and whether
  // it is a group row.
  VTV->NodeDataSize = sizeof(TNodeDupData);
  VTV->TreeOptions().MiscOptions |= toCheckSupport;
  VTV->TreeOptions().SelectionOptions |= toFullRowSelect | toRightClickSelect;
  VTV->Header().SetOptions(VTV->Header().Options() | hoVisible);
  VTV->SetImages(FSysImages.get());
  // Six captioned columns, indexes 0 to 5 as CellText reads them, and a captionless one at index 6
  // for the menu mark.
  struct TCol {
    const wchar_t* Constant;
    int Width;
  } Cols[] = {{L"QZListColName", 250},
              {L"QZListColSize", 100},
              {L"QZListColModifDT", 150},
              {L"QZListColLastDT", 150},
              {L"QZListColCreatDT", 150},
              {L"QZCommFullpath", 300},
              {nullptr, 20}};
  for (const TCol& C : Cols) {
    TVirtualTreeColumn* Col = VTV->Header().Add();
    Col->SetText(C.Constant ? GetLangConstant(C.Constant) : L"");
    Col->SetWidth(C.Width);
  }
  VTV->Header().Columns(1)->SetAlignment(taRightJustify);
  // The header takes the skin's header look and text colours; the default skin draws it as the
  // system does.
  VTV->OnHeaderDrawQueryElements = [](TBaseVirtualTree*, TColumnIndex, THeaderPaintElements& E) {
    // Returning 0 under the default skin leaves the whole header to the system. Otherwise only the
    // background comes to OnAdvancedHeaderDraw.
    E = SkinManager().IsDefaultSkin() ? 0u : static_cast<unsigned>(hpeBackground);
  };
  VTV->OnAdvancedHeaderDraw = [this](TBaseVirtualTree*, TCanvas& C, TColumnIndex, const RECT& R, bool Hot, bool Pressed,
                                     THeaderPaintElements) {
    const TSpTBXSkinStatesType S = Pressed ? sknsPushed : Hot ? sknsHotTrack : sknsNormal;
    // When the skin draws no header background, the cell is filled with the skin's body colour for
    // that state, or the button face colour by default.
    if (!SpDrawSkinBackground(C, R, skncHeader, S)) {
      C.Brush().SetStyle(bsSolid);
      C.Brush().SetColor(SkinBodyColor(skncHeader, S, clBtnFace));
      C.FillRect(R);
    }
    VTV->Colors().HeaderFontColor = SkinTextColor(skncHeader, sknsNormal);
    VTV->Colors().HeaderHotColor = SkinTextColor(skncHeader, sknsHotTrack);
  };
  // Only the display order changes: the column keeps index 6, so CellText and the click test still
  // find it as MenuColumn.
  VTV->Header().Columns(MenuColumn)->SetPosition(0);
  VTV->OnGetText = [this](TBaseVirtualTree*, PVirtualNode Node, TColumnIndex Column, TVSTTextType, std::wstring& Text) {
    Text = CellText(Node, Column);
  };
  VTV->OnGetImageIndex = [this](TBaseVirtualTree*, PVirtualNode Node, TVTImageKind Kind, TColumnIndex Column, bool&,
                                int& ImageIndex) {
    TNodeDupData* D = NodeData(Node);
    // System icons go only on item rows, in column 0, for the normal and selected image kinds.
    if (Column != 0 || !D || D->IsGroup || !D->Item || (Kind != ikNormal && Kind != ikSelected)) return;
    ImageIndex = SysImageListSmall().GetSystemIconIndex(D->Item->FullPath);
  };
  VTV->OnBeforeItemErase = [this](TBaseVirtualTree*, TCanvas&, PVirtualNode Node, const RECT&, TColor& Color,
                                  TItemEraseAction& Action) {
    TNodeDupData* D = NodeData(Node);
    // Bands follow the group's index in the result list. The group row and all its items share one
    // colour, so neighbouring groups stand apart.
    if (D && D->GroupIndex % 2 == 1) {
      Color = FOddBackgroundColor;
      Action = eaColor;
    }
  };
  VTV->OnGetHint = [this](TBaseVirtualTree*, PVirtualNode Node, TColumnIndex, std::wstring& Hint) {
    TNodeDupData* D = NodeData(Node);
    if (!D || D->IsGroup) return;
    // The hint starts with the group caption from the parent row, then one "header: value" line
    // for each of columns 0 to 5.
    Hint = CellText(Node->Parent, 0);
    for (int C = 0; C <= 5; ++C) Hint += L"\r\n" + VTV->Header().Columns(C)->Text() + L": " + CellText(Node, C);
  };
  VTV->OnChecked = [this](TBaseVirtualTree*, PVirtualNode Node) {
    TNodeDupData* D = NodeData(Node);
    if (!D || D->IsGroup || !D->Item) return;
    // The flag follows the box. The count changes only when the flag actually flips, so setting
    // the same state twice counts once, and the count never goes below 0.
    const bool Now = VTV->CheckState(Node) == csCheckedNormal;
    if (Now != D->Item->Selected) {
      D->Item->Selected = Now;
      if (Now)
        ++FSelectedItems;
      else if (FSelectedItems > 0)
        --FSelectedItems;
    }
    SmartView->Invalidate();
    // Statistics are renewed per tick only once a task has finished, and not during the bulk
    // changes that set FStatsSuspended and count afterwards.
    if (!FStatsSuspended && FLastProgressStage == fcsThreadTerminated) UpdateDupStats();
  };
  VTV->OnFocusChanged = [this](TBaseVirtualTree*, PVirtualNode Node, TColumnIndex) { ShowGroupThumbnails(Node); };
  VTV->OnNodeClick = [this](TBaseVirtualTree*, const THitInfo& Hit) {
    if (Hit.HitColumn == MenuColumn && Hit.HitNode) PopupItemMenu(Hit.HitNode);
  };
  popDupItem = new TSpTBXPopupMenu(this);
  itViewWithQZ = new TSpTBXItem(this);
  itViewWithQZ->SetCaption(L"View with Quazelbrook");
  itViewWithQZ->OnClick = [this](TObject*) { ViewWithQZ(VTV->FocusedNode()); };
  popDupItem->Items()->Add(itViewWithQZ);
  itOpenWith = new TSpTBXSubmenuItem(this);
  itOpenWith->SetCaption(L"Open with");
  itOpenWith->OnPopup = [this](TTBCustomItem*, bool) { FillOpenWith(); };
  popDupItem->Items()->Add(itOpenWith);
  VTV->SetPopupMenu(popDupItem);
  // Open-with is offered only for an item row. The viewer entry is offered for any row, because a
  // group row views its items.
  popDupItem->OnPopup = [this](TObject*) {
    TNodeDupData* D = NodeData(VTV->FocusedNode());
    itOpenWith->SetEnabled(D && !D->IsGroup);
    FillOpenWith();
    itViewWithQZ->SetEnabled(D != nullptr);
  };

  // Thumbnails of the focused group: one column of square cells with a caption band.
  SmartView->OnCellPaint = [this](TrkView*, TCanvas& C, const RECT& R, int Index, TsvItemState State, bool&) {
    PaintThumbCell(C, R, Index, State);
  };
  // A cell is the view's client width minus a scaled 20 pixels, at least 40, and as tall plus an
  // 18-pixel caption band. At 96 DPI a client width of 236 gives 216 by 234.
  SmartView->OnResize = [this](TObject*) {
    const int W = std::max(SmartView->ClientWidth() - MulDiv(20, Screen.PixelsPerInch(), 96), 40);
    SmartView->SetCellSize(W, W + MulDiv(18, Screen.PixelsPerInch(), 96));
  };
  // A right click opens the tree's menu for the focused row. A plain left click inside the check
  // square (inset 4 and 16 scaled pixels wide, as PaintThumbCell draws it) toggles the item
  // through the tree, so OnChecked keeps the flag and the count.
  SmartView->OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
    const int Index = SmartView->ItemAtXY(X, Y);
    if (Index < 0 || !FThumbGroup || Index >= FThumbGroup->Count()) return;
    if (Button == mbRight) {
      if (VTV->FocusedNode()) PopupItemMenu(VTV->FocusedNode());
      return;
    }
    if (Button != mbLeft || (Shift & (ssShift | ssCtrl))) return;
    const RECT Cell = SmartView->DisplayRect(Index);
    const int Box = MulDiv(16, Screen.PixelsPerInch(), 96);
    const POINT P{X, Y};
    const RECT Check{Cell.left + 4, Cell.top + 4, Cell.left + 4 + Box, Cell.top + 4 + Box};
    if (!PtInRect(&Check, P)) return;
    TDuplicateItem* Item = TDuplicateGroups::Item(FThumbGroup, Index);
    SetItemChecked(Item, !Item->Selected);
    SmartView->Invalidate();
  };
  // The thumbnail focus moves the tree focus to the group's child of the same index. The test
  // against the focused node keeps the two views from refocusing each other.
  SmartView->OnFocusChanged = [this](TrkView*, int, int NewIndex) {
    if (NewIndex < 0 || !FThumbGroup) return;
    PVirtualNode Group = VTV->FocusedNode();
    // A focused item row stands for its parent group.
    if (Group && VTV->GetNodeLevel(Group) == 1) Group = Group->Parent;
    if (!Group) return;
    PVirtualNode N = VTV->GetFirstChild(Group);
    for (int I = 0; N && I < NewIndex; ++I) N = VTV->GetNextSibling(N);
    if (N && N != VTV->FocusedNode()) {
      VTV->ClearSelection();
      VTV->SetSelected(N, true);
      VTV->SetFocusedNode(N);
    }
  };
}

void TformDupFinder::BuildReport() {
  auto* Bottom = NewPanel(this, nullptr, alBottom, 40);
  btnHelp = NewButton(Bottom, L"btnHelp", L"&Help", 8, 7, 90);
  btnHelp->OnClick = [this](TObject*) {
    ShellExecuteW(Handle(), L"open", GetLangConstant(L"QZWebSiteDocDupFinder").c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
  };
  // Cancel asks only during a scan. Once aborted, or when idle, it closes, and OnCloseQuery then
  // passes because FScanning is already false.
  btnCancel = NewButton(Bottom, L"btnCancel", L"&Cancel", ClientWidth() - 98, 7, 90);
  btnCancel->SetAnchors(akTop | akRight);
  btnCancel->OnClick = [this](TObject*) {
    if (ConfirmDupAbort()) Close();
  };
  auto* Report = NewPanel(this, nullptr, alBottom, 66);
  // pbGeneral shows the whole task and pbFile the current file. CheckBeforeRemoval and the
  // auto-selection reuse pbGeneral.
  pbGeneral = new TProgressBar(Report);
  pbGeneral->SetParent(Report);
  pbGeneral->SetBounds(8, 4, ClientWidth() - 16, 14);
  pbGeneral->SetAnchors(akLeft | akTop | akRight);
  pbFile = new TProgressBar(Report);
  pbFile->SetParent(Report);
  pbFile->SetBounds(8, 22, ClientWidth() - 16, 10);
  pbFile->SetAnchors(akLeft | akTop | akRight);
  lblStage = NewLabel(Report, L"", 8, 40, 200, 18, true);
  lblFilesFound = NewLabel(Report, L"", 212, 40, 170, 18, true);
  lblDupsFound = NewLabel(Report, L"", 386, 40, 190, 18, true);
  lblPath = NewLabel(Report, L"", 580, 40, ClientWidth() - 588, 18, true);
  lblPath->SetAnchors(akLeft | akTop | akRight);
}

// ---------------------------------------------------------------------------------------------
// Settings

void TformDupFinder::LoadDupFinderSettings() {
  TMemIniFile Ini(SettingsFileName);
  int Left = 0, Top = 0, Height = 0, Width = 0;
  bool Maximized = false;
  // The saved placement is read from the same settings file and section as the options.
  LoadFormPlacement(Section, Left, Top, &Ini, Maximized, Height, Width);
  const RECT Desk{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                  GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                  GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  // No saved size means three quarters of the primary screen, centred. A 1920 by 1080 screen gives
  // 1440 by 810 at 240, 135.
  if (Width <= 0 || Height <= 0) {
    Width = GetSystemMetrics(SM_CXSCREEN) * 3 / 4;
    Height = GetSystemMetrics(SM_CYSCREEN) * 3 / 4;
    SetBounds((GetSystemMetrics(SM_CXSCREEN) - Width) / 2, (GetSystemMetrics(SM_CYSCREEN) - Height) / 2, Width, Height);
  } else {
    // A saved edge that leaves the virtual desktop moves the window to the desktop's top or left.
    // With a desktop of 0 to 1920, Left 1800 and Width 400, the right edge 2200 is outside, so
    // Left becomes 0.
    if (Top < Desk.top || Top + Height > Desk.bottom) Top = Desk.top;
    if (Left < Desk.left || Left + Width > Desk.right) Left = Desk.left;
    // poDesigned keeps the constructor's centring from overriding the saved bounds.
    SetPosition(poDesigned);
    SetBounds(Left, Top, Width, Height);
  }
  if (Maximized) SetWindowState(wsMaximized);
  chkInMemDB->SetChecked(Ini.ReadBool(Section, L"InMemDB", true));
  chkRecursive->SetChecked(Ini.ReadBool(Section, L"Recursive", true));
  chkIgnoreReparsePoints->SetChecked(Ini.ReadBool(Section, L"IgnoreReparsePoints", true));
  chkIgnoreHardLinks->SetChecked(Ini.ReadBool(Section, L"IgnoreHardLinks", true));
  chkIgnoreOnlineOnly->SetChecked(Ini.ReadBool(Section, L"IgnoreOnlineOnlyFiles", true));
  // At least one item is ever passed to the viewer, and 6 is used when nothing is stored.
  FMaxViewedItems = std::max(1, Ini.ReadInteger(Section, L"MaxViewedItems", 6));
}

void TformDupFinder::SaveDupFinderSettings() {
  TMemIniFile Ini(SettingsFileName);
  // Placement needs the window handle, so it is skipped when no window was ever made. UpdateFile
  // writes the in-memory ini to disk.
  if (HandleAllocated()) SaveFormPlacement(Section, Handle(), &Ini);
  Ini.WriteBool(Section, L"InMemDB", chkInMemDB->Checked());
  Ini.WriteBool(Section, L"Recursive", chkRecursive->Checked());
  Ini.WriteBool(Section, L"IgnoreReparsePoints", chkIgnoreReparsePoints->Checked());
  Ini.WriteBool(Section, L"IgnoreHardLinks", chkIgnoreHardLinks->Checked());
  Ini.WriteBool(Section, L"IgnoreOnlineOnlyFiles", chkIgnoreOnlineOnly->Checked());
  Ini.UpdateFile();
}

// ---------------------------------------------------------------------------------------------
// Reset, scan, pause

int TformDupFinder::Message(const std::wstring& Text, UINT Flags) {
  // When OnMessage is set, every question and notice of this window goes to it, and its answer is
  // taken as the pressed button.
  if (OnMessage) return OnMessage(Text, Flags);
  return ShowTaskMessageBox(Text, Flags);
}

void TformDupFinder::SetViewsEnabled(bool Value) {
  for (TRadioButton* R : itViews) R->SetEnabled(Value);
}

void TformDupFinder::ClearDupReport() {
  for (TLabel* L : {lblStage, lblFilesFound, lblDupsFound, lblPath}) L->SetCaption(std::wstring());
  // Unchecked view buttons let the next click on any view fire again.
  for (TRadioButton* R : itViews) R->SetChecked(false);
}

void TformDupFinder::ClearDupResults() {
  // Pending thumbnail answers are flushed before the group they belong to is forgotten.
  GlobalThreadManager().FlushAllMessageCache(Handle(), nullptr);
  FThumbGroup = nullptr;
  FThumbs.clear();
  SmartView->SetItemCount(0);
  VTV->Clear();
  FSelectedItems = 0;
}

// Puts the window back to its idle state: views disabled, panel hidden, report and results
// cleared, scan button as default, pause disabled and unpaused, bars at 0.
void TformDupFinder::ResetDupUI() {
  SetViewsEnabled(false);
  ResetAutoSelectPanel();
  ClearDupReport();
  ClearDupResults();
  FScanning = false;
  btnScan->SetCaption(GetLangConstant(L"QZDupScan"));
  btnScan->SetDefault(true);
  btnScan->SetCancel(false);
  FPaused = false;
  btnPauseResume->SetCaption(GetLangConstant(L"QZDupScanPause"));
  btnPauseResume->SetEnabled(false);
  pbGeneral->SetPosition(0);
  pbFile->SetPosition(0);
}

void TformDupFinder::DeleteDupDBFile() {
  // The in-memory store has no file, and an empty path means no store was ever opened.
  if (!FDBPath.empty() && FDBPath != L":memory:" && FileExists(FDBPath)) DeleteFileW(FDBPath.c_str());
}

// Stops and drops the engine, deletes its store file, marks the task ended so WaitForTask returns,
// and resets the window.
void TformDupFinder::CancelAndResetDup() {
  FCancelOperation = true;
  if (FDupFinder) {
    FDupFinder->Stop();
    FDupFinder.reset();
  }
  DeleteDupDBFile();
  FTaskEnded = true;
  ResetDupUI();
}

bool TformDupFinder::ConfirmDupAbort() {
  if (!FScanning) return true;
  // The engine is paused while the question is open. No resumes it unless the user had paused it
  // before. Yes cancels everything.
  if (FDupFinder) FDupFinder->Pause();
  if (Message(GetLangConstant(L"QZOpsConfirmAbort"), MB_YESNO | MB_ICONQUESTION) != IDYES) {
    if (FDupFinder && !FPaused) FDupFinder->Resume();
    return false;
  }
  CancelAndResetDup();
  return true;
}

bool TformDupFinder::OpenEngine() {
  // Any previous manager and engine go first, the manager before the engine whose groups it points
  // into. Their store file is deleted before a new one is made.
  FDuplicateManager.reset();
  FDupFinder.reset();
  DeleteDupDBFile();
  LoadSQLiteLibrary(ProgramFolder + L"Resources\\SQLite3\\SQLite3.dll");
  FDBPath = L":memory:";
  if (!chkInMemDB->Checked()) {
    // A file store lives in a DupFinderDB folder under the user data folder. CreateDirectoryW's
    // result is not checked, so an existing folder is simply used.
    const std::wstring Folder = IncludeTrailingPathDelimiter(UserDataFolder) + L"DupFinderDB";
    CreateDirectoryW(Folder.c_str(), nullptr);
    FDBPath = Folder + L"\\duplicate_files.db";
  }
  try {
    FDupFinder = std::make_unique<TDuplicateFinder>(FDBPath);
  } catch (const std::exception& E) {
    // The in-memory store has no fallback left, so its failure goes to btnScanClick, which shows
    // it and resets.
    if (FDBPath == L":memory:") throw;
    // A store file that cannot be opened (damaged, locked, a folder in its place): the scan
    // goes on in memory, so the user still gets a fresh result.
    Message(L"The duplicates database \"" + FDBPath + L"\" could not be opened:\r\n" + ExceptionText(E) +
                L"\r\nThe scan uses an in-memory database instead.",
            MB_OK | MB_ICONWARNING);
    FDBPath = L":memory:";
    FDupFinder = std::make_unique<TDuplicateFinder>(FDBPath);
  }
  // FInMemDB records the store actually in use, which after the fallback is memory even if the box
  // is unticked.
  FInMemDB = FDBPath == L":memory:";
  return true;
}

void TformDupFinder::btnScanClick() {
  // During a scan the same button acts as abort, then gives the focus back to the tree.
  if (FScanning) {
    ConfirmDupAbort();
    if (VTV->CanFocus()) VTV->SetFocus();
    return;
  }
  FCancelOperation = false;
  FScanning = true;
  // Until reset, the button carries the reset caption and answers Escape instead of Enter.
  btnScan->SetCaption(GetLangConstant(L"QZDupResetDB"));
  btnScan->SetDefault(false);
  btnScan->SetCancel(true);
  ClearDupReport();
  try {
    OpenEngine();
  } catch (const std::exception& E) {
    Message(ExceptionText(E), MB_OK | MB_ICONERROR);
    CancelAndResetDup();
    return;
  }
  FDupFinder->OnFindDuplicateProgressRecEvent = [this](PDupScanInfo Info) { OnFindDuplicateProgressRecEvent(Info); };
  ApplyDupOptions();
  FDupFinder->MaskToInclude = cbFileMask->Text();
  FDupFinder->MaskToExclude = cbFileMaskExclude->Text();
  RememberDupMasks();
  std::vector<std::wstring> Entries = SplitDupFolders(btnedFolderList->Text());
  std::vector<std::wstring> Valid;
  // Entries are checked from last to first and each valid one is inserted at the front, so Valid
  // keeps the typed order. Each entry that is not an existing folder asks: OK skips it, Cancel
  // stops. For "C:\A;X:\none;D:\B" with one OK, the scan gets C:\A and D:\B.
  for (auto It = Entries.rbegin(); It != Entries.rend(); ++It) {
    const DWORD A = GetFileAttributesW(It->c_str());
    if (A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY)) {
      Valid.insert(Valid.begin(), *It);
      continue;
    }
    if (Message(GetLangConstantFmt(L"QZDupBadFolder", {*It}), MB_OKCANCEL | MB_ICONWARNING) != IDOK) {
      CancelAndResetDup();
      if (btnedFolderList->CanFocus()) btnedFolderList->SetFocus();
      return;
    }
  }
  if (Valid.empty()) {
    Message(GetLangConstant(L"QZDupNoValidFolder"), MB_OK | MB_ICONERROR);
    CancelAndResetDup();
    if (btnedFolderList->CanFocus()) btnedFolderList->SetFocus();
    return;
  }
  TStringList Dirs;
  for (const std::wstring& D : Valid) Dirs.Add(D);
  // Starting the timer now means a progress call of the same stage within the next second is
  // skipped.
  FTimerLastUpdateUI = GetTickCount();
  FTaskEnded = false;
  // Only the scan is started here. Its end and every listing's end come back through
  // OnFindDuplicateProgressRecEvent.
  FDupFinder->ScanDirectory(Dirs);
  btnPauseResume->SetEnabled(true);
  if (VTV->CanFocus()) VTV->SetFocus();
}

void TformDupFinder::btnPauseResumeClick() {
  if (!FDupFinder) return;
  // The flag and caption change first, then the engine is paused or resumed to match.
  FPaused = !FPaused;
  btnPauseResume->SetCaption(GetLangConstant(FPaused ? L"QZDupScanResume" : L"QZDupScanPause"));
  if (FPaused)
    FDupFinder->Pause();
  else
    FDupFinder->Resume();
}

void TformDupFinder::WaitForTask(unsigned TimeoutMs) {
  const DWORD Start = GetTickCount();
  // The unsigned difference stays right across a tick-count wrap. Both window messages and
  // synchronised thread calls are processed in steps of at most 20 ms.
  while (!FTaskEnded && GetTickCount() - Start < TimeoutMs) {
    Application.ProcessMessages();
    TThread::CheckSynchronize(20);
  }
}

void TformDupFinder::RememberDupMasks() {
  // A blank box leaves the stored mask as it was. Only a typed mask replaces it and enters the
  // box's history.
  if (!Trim(cbFileMask->Text()).empty()) {
    FMask = cbFileMask->Text();
    RefreshMaskComboBox(cbFileMask, FMask);
  }
  if (!Trim(cbFileMaskExclude->Text()).empty()) {
    FMaskExclude = cbFileMaskExclude->Text();
    RefreshMaskComboBox(cbFileMaskExclude, FMaskExclude);
  }
  if (!Trim(cbAutoSelFileMask->Text()).empty()) RefreshMaskComboBox(cbAutoSelFileMask, cbAutoSelFileMask->Text());
}

void TformDupFinder::CheckDupSettingsChanged() {
  if (!FDupFinder) return;
  TDuplicateFinder& E = *FDupFinder;
  // Before an engine exists nothing is compared. When every box still matches the engine and the
  // stored masks match the engine's, nothing is asked.
  if (chkInMemDB->Checked() == FInMemDB && chkIgnoreReparsePoints->Checked() == E.IgnoreReparsePoints() &&
      chkIgnoreHardLinks->Checked() == E.IgnoreHardLinks() &&
      chkIgnoreOnlineOnly->Checked() == E.IgnoreOnlineOnlyFiles() && chkRecursive->Checked() == E.RecursiveScan() &&
      E.MaskToInclude == FMask && E.MaskToExclude == FMaskExclude)
    return;
  // No keeps the result, and the boxes then differ from what produced it.
  if (Message(GetLangConstant(L"QZDupResetConfirm"), MB_YESNO | MB_ICONQUESTION) == IDYES) ResetDupUI();
}

// Only the four switches go to the engine here. btnScanClick sets the masks. ShowView calls this
// too, so switches changed since the scan take part in the listing.
void TformDupFinder::ApplyDupOptions() {
  if (!FDupFinder) return;
  FDupFinder->SetIgnoreReparsePoints(chkIgnoreReparsePoints->Checked());
  FDupFinder->SetIgnoreHardLinks(chkIgnoreHardLinks->Checked());
  FDupFinder->SetIgnoreOnlineOnlyFiles(chkIgnoreOnlineOnly->Checked());
  FDupFinder->SetRecursiveScan(chkRecursive->Checked());
}

void TformDupFinder::ShowView(TFindDuplicateContentTaskType Task) {
  // A listing is refused while the engine still runs a task, and without an engine there is
  // nothing to list.
  if (!FDupFinder || FDupFinder->TaskRunning()) return;
  SetViewsEnabled(false);
  ResetAutoSelectPanel();
  ApplyDupOptions();
  ClearDupResults();
  FTaskEnded = false;
  // The listing only starts here. Its groups arrive at the fcsThreadTerminated progress call. On
  // an error the views come back and the task counts as ended.
  try {
    switch (Task) {
      case ttName: FDupFinder->ListDuplicatesByName(); break;
      case ttContent: FDupFinder->ListDuplicatesByContent(); break;
      case ttEmptyFolders: FDupFinder->ListEmptyFolders(); break;
      case ttEmptyFiles: FDupFinder->ListEmptyFiles(); break;
      default: break;
    }
    btnPauseResume->SetEnabled(true);
  } catch (const std::exception& E) {
    FTaskEnded = true;
    SetViewsEnabled(true);
    Message(ExceptionText(E), MB_OK | MB_ICONERROR);
  }
}

// ---------------------------------------------------------------------------------------------
// Progress

void TformDupFinder::OnFindDuplicateProgressRecEvent(PDupScanInfo Info) {
  const DWORD Now = GetTickCount();
  // Updates are thinned to one per second within a stage, but a new stage is always shown. For
  // example, the same stage 400 ms after the last update is skipped.
  if (Now - FTimerLastUpdateUI < 1000 && Info->Stage == FLastProgressStage) return;
  FCurrentTaskType = Info->Task;
  FLastProgressStage = Info->Stage;
  pbGeneral->SetPosition(DupPercent(Info->ItemsProcessed, Info->ItemsToProcess));
  pbFile->SetPosition(DupPercent(Info->CurrentPathAnalyzedSize, Info->CurrentPathSize));
  lblPath->SetCaption(Info->CurrentPathAnalyzed);
  // Stage values index StagesNames, the eight texts set in DKLCLanguageChanged.
  lblStage->SetCaption(StagesNames[static_cast<size_t>(Info->Stage)]);
  if (Info->Stage == fcsTaskError) {
    lblStage->SetCaption(lblStage->Caption() + Info->CurrentPathAnalyzed);
    // The reset is posted so that it runs after this progress call has returned.
    PostMessageW(Handle(), WM_QZDUP_RESET, 0, 0);
  } else {
    btnPauseResume->SetEnabled(true);
  }
  lblFilesFound->SetCaption(GetLangConstantFmt(L"QZDupScanFoundStats", {Count(Info->TotalFilesFound)}));
  switch (Info->Task) {
    case ttScanDir: lblDupsFound->SetCaption(std::wstring()); break;
    case ttContent:
      lblDupsFound->SetCaption(GetLangConstantFmt(L"QZDupScanDupsFoundStats", {Count(Info->FoundDupByContent)}));
      break;
    case ttName:
      lblDupsFound->SetCaption(GetLangConstantFmt(L"QZDupScanDupsFoundStats", {Count(Info->FoundDupNameAndSize)}));
      break;
    case ttEmptyFiles:
      lblDupsFound->SetCaption(GetLangConstantFmt(L"QZDupScanEmptyFilesFoundStats", {Count(Info->FoundEmptyFiles)}));
      break;
    case ttEmptyFolders:
      lblDupsFound->SetCaption(GetLangConstantFmt(L"QZDupScanEmptyFolderFoundStats", {Count(Info->FoundEmptyFolders)}));
      break;
  }
  // At the end of a listing the groups fill the tree, unless the task was stopped. No groups gives
  // a notice instead. A scan's end only renews the statistics and frees the views.
  if (Info->Stage == fcsThreadTerminated && FDupFinder && FDupFinder->ResultList()) {
    if (Info->Task != ttScanDir && !FDupFinder->StopRequested()) {
      if (FDupFinder->ResultList()->GetGroupCount() > 0)
        LoadDuplicatesToTree(FDupFinder->ResultList());
      else
        Message(GetLangConstant(L"QZDupScanNoDupsFound"), MB_OK | MB_ICONINFORMATION);
    }
    UpdateDupStats();
    SetViewsEnabled(true);
    FPaused = false;
    btnPauseResume->SetCaption(GetLangConstant(L"QZDupScanPause"));
    btnPauseResume->SetEnabled(false);
    FTaskEnded = true;
  }
  // The timer restarts after all the label work, so the next second is counted from here.
  FTimerLastUpdateUI = GetTickCount();
}

void TformDupFinder::UpdateDupStats() {
  if (!FDupFinder || !FDupFinder->ResultList()) return;
  // Once a task has ended, the path label carries the statistics: group count and ticked items.
  lblPath->SetCaption(GetLangConstantFmt(
      L"QZDupStats",
      {Count(static_cast<std::uint64_t>(FDupFinder->ResultList()->GetGroupCount())), Count(FSelectedItems)}));
  // Manage shows only while something is ticked.
  gbManageDups->SetVisible(FSelectedItems != 0);
}

bool TformDupFinder::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  if (Msg == WM_QZDUP_RESET) {
    CancelAndResetDup();
    Result = 0;
    return true;
  }
  // Thumbnail answers from the worker threads come in as this message. The request is wrapped at
  // once, so it is released on every path, including when it is not a thumbnail or the handler
  // throws.
  if (Msg == WM_QZTHREADCALLBACK) {
    TWMThreadRequest M = TWMThreadRequest::From(Msg, W, L);
    // The receiver releases the request exactly once, whatever it does with it.
    if (TComPtr<TCommonThreadRequest> Request{M.Request}) {
      try {
        ThumbnailArrived(Request.get());
      } catch (...) {
        // A picture that cannot be shown is left out; the request is still released.
      }
    }
    Result = 0;
    return true;
  }
  return TForm::WndProc(Msg, W, L, Result);
}

// ---------------------------------------------------------------------------------------------
// The tree

TNodeDupData* TformDupFinder::NodeData(PVirtualNode Node) {
  if (!Node) return nullptr;
  auto* D = VTV->GetNodeData<TNodeDupData>(Node);
  // A node whose data has no group was never filled by LoadDuplicatesToTree, and every caller
  // treats it like no node.
  return D && D->Group ? D : nullptr;
}

std::wstring TformDupFinder::CellText(PVirtualNode Node, int Column) {
  TNodeDupData* D = NodeData(Node);
  if (!D) return L"";
  // The menu mark appears only on the hot or selected row, so only one or a few rows carry it.
  if (Column == MenuColumn) return (Node == VTV->HotNode() || VTV->Selected(Node)) ? L"\u22EE" : L"";
  if (D->IsGroup) {
    // A group row shows its caption in column 0 only. The other columns stay blank.
    return Column == 0 ? GroupCaption(D->GroupIndex) : L"";
  }
  const TDuplicateItem& I = *D->Item;
  switch (Column) {
    case 0: return I.FileName;
    case 1: return FormatFileSize(0, static_cast<double>(I.FileSize));
    case 2: return FormatDateTime(DateFormat, I.LastModified);
    case 3: return FormatDateTime(DateFormat, I.LastAccessed);
    case 4: return FormatDateTime(DateFormat, I.Created);
    case 5: return I.FullPath;
    default: return L"";
  }
}

// Rebuilds the tree from the result: one tri-state group row per non-empty group, then a check row
// per item. Every item's flag is cleared to match the unticked boxes, and ClearDupResults already
// set the count to 0.
void TformDupFinder::LoadDuplicatesToTree(TDuplicateGroups* Dups) {
  VTV->BeginUpdate();
  // The folder list belongs to the previous result, so it is emptied here and refilled on the next
  // drop-down.
  ResetAutoSelectPanel();
  ClearDupResults();
  for (int G = 0; G < Dups->GetGroupCount(); ++G) {
    TStringList* Group = Dups->GetGroup(G);
    if (Group->Count() == 0) continue;
    PVirtualNode GN = VTV->AddChild(nullptr);
    *VTV->GetNodeData<TNodeDupData>(GN) = {G, Group, nullptr, true};
    VTV->SetCheckType(GN, ctTriStateCheckBox);
    for (int I = 0; I < Group->Count(); ++I) {
      PVirtualNode Child = VTV->AddChild(GN);
      TDuplicateItem* Item = TDuplicateGroups::Item(Group, I);
      *VTV->GetNodeData<TNodeDupData>(Child) = {G, Group, Item, false};
      VTV->SetCheckType(Child, ctCheckBox);
      Item->Selected = false;
    }
  }
  VTV->FullExpand();
  VTV->EndUpdate();
  VTV->Invalidate();
  // Focusing the first row fires OnFocusChanged, which loads that group's thumbnails. The panel
  // appears only when there is a row.
  if (PVirtualNode First = VTV->GetFirst()) {
    ShowAutoSelectPanel();
    VTV->SetSelected(First, true);
    VTV->SetFocusedNode(First);
    if (VTV->CanFocus()) VTV->SetFocus();
  }
}

void TformDupFinder::SetItemChecked(TDuplicateItem* Item, bool Checked) {
  // A linear search over all rows. The state is set through the tree, whose OnChecked updates the
  // item's flag and the count.
  for (PVirtualNode N = VTV->GetFirst(); N; N = VTV->GetNext(N)) {
    TNodeDupData* D = NodeData(N);
    if (D && D->Item == Item) {
      VTV->SetCheckState(N, Checked ? csCheckedNormal : csUncheckedNormal);
      return;
    }
  }
}

void TformDupFinder::PopupItemMenu(PVirtualNode Node) {
  VTV->ClearSelection();
  VTV->SetSelected(Node, true);
  VTV->SetFocusedNode(Node);
  POINT P{};
  GetCursorPos(&P);
  // The row under the cursor becomes the only selected and focused row first, because the menu's
  // handlers all read the focused node.
  popDupItem->Popup(P.x, P.y);  // its OnPopup runs first
}

std::vector<std::wstring> TformDupFinder::ViewerParams(const std::vector<std::wstring>& Files) const {
  std::vector<std::wstring> R;
  // At most FMaxViewedItems files, and never fewer than one allowed. Two or more get a position:
  // for 8 files with a limit of 6, the arguments carry "1/6" to "6/6".
  const size_t N = std::min(Files.size(), static_cast<size_t>(std::max(FMaxViewedItems, 1)));
  for (size_t I = 0; I < N; ++I) {
    std::wstring Position;
    if (N >= 2) Position = std::to_wstring(I + 1) + L"/" + std::to_wstring(N);
    R.push_back(ViewerArguments(Files[I], Position));
  }
  return R;
}

void TformDupFinder::ViewWithQZ(PVirtualNode Node) {
  TNodeDupData* D = NodeData(Node);
  if (!D) return;
  std::vector<std::wstring> Files;
  if (!D->IsGroup) {
    Files.push_back(D->Item->FullPath);
  } else {
    // A whole group is viewed only after confirmation. Above the limit the question says how many
    // will really open.
    const int N = D->Group->Count();
    const std::wstring Text =
        N > FMaxViewedItems
            ? GetLangConstantFmt(L"QZDupViewGroupRqstdLimited", {Count(static_cast<std::uint64_t>(N)),
                                                                 Count(static_cast<std::uint64_t>(FMaxViewedItems))})
            : GetLangConstantFmt(L"QZDupViewGroupRqstd", {Count(static_cast<std::uint64_t>(N))});
    if (Message(Text, MB_OKCANCEL | MB_ICONWARNING) != IDOK) return;
    for (int I = 0; I < N; ++I) Files.push_back(TDuplicateGroups::Item(D->Group, I)->FullPath);
  }
  const std::vector<std::wstring> Params = ViewerParams(Files);
  // Params can be shorter than Files, and its index picks the file whose folder becomes the
  // working folder. With OnStartProgram set, it starts each viewer. Otherwise this same executable
  // is launched with the arguments.
  for (size_t I = 0; I < Params.size(); ++I) {
    const std::wstring Folder = ExtractFilePath(Files[I]);
    if (OnStartProgram) {
      OnStartProgram(Params[I], Folder);
      continue;
    }
    wchar_t Exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, Exe, MAX_PATH);
    ShellExecuteW(Handle(), L"open", Exe, Params[I].c_str(), Folder.c_str(), SW_SHOWNORMAL);
  }
}

void TformDupFinder::AddFolderClick() {
  const std::wstring Text = Trim(btnedFolderList->Text());
  btnedFolderList->SetText(Text);
  std::vector<std::wstring> Entries = SplitDupFolders(Text);
  // The picker starts at the first folder already listed.
  std::wstring Folder = Entries.empty() ? L"" : Trim(Entries[0]);
  const bool Chosen =
      FolderPicker ? FolderPicker(Folder) : BrowseForFolder(GetLangConstant(L"QZListFindAddSrcFolder"), Folder, false);
  if (!Chosen || Folder.empty()) return;
  // An empty box simply takes the chosen folder. Otherwise the user chooses add, replace or
  // cancel.
  if (Text.empty()) {
    btnedFolderList->SetText(Folder);
  } else {
    int Answer = 0;
    if (FolderUseQuestion) {
      Answer = FolderUseQuestion(Folder);
    } else {
      TTaskDialog D;
      D.WindowTitle = Caption();
      D.MainInstruction = GetLangConstant(L"QZListFindAddSrcFolderConfirmTitle");
      D.Content = Folder;
      // One custom button per line in the order add, replace, cancel. The answer is tdrFirstCustom
      // for add and tdrFirstCustom + 1 for replace.
      D.CustomButtons = GetLangConstant(L"QZListFindAddSrcFolderConfirmAddTitle") + L"\\n" +
                        GetLangConstant(L"QZListFindAddSrcFolderConfirmAddCaption") + L"\n" +
                        GetLangConstant(L"QZListFindAddSrcFolderConfirmReplaceTitle") + L"\\n" +
                        GetLangConstant(L"QZListFindAddSrcFolderConfirmReplaceCaption") + L"\n" +
                        GetLangConstant(L"QZListFindAddSrcFolderConfirmCancelTitle");
      Answer = D.Execute(0, tdrFirstCustom, TaskFlag(tfUseCommandLinks), tiQuestion);
    }
    if (Answer == tdrFirstCustom)
      btnedFolderList->SetText(Text + (Text.back() == L';' ? L"" : L";") + Folder);
    else if (Answer == tdrFirstCustom + 1)
      btnedFolderList->SetText(Folder);
    else
      return;  // cancel, or the dialog closed
  }
  // A changed folder list during a scan offers to abort it. When idle this does nothing.
  ConfirmDupAbort();
}

void TformDupFinder::FillOpenWith() {
  // The submenu is rebuilt for the focused row each time, and an item whose file is gone gets no
  // entries.
  itOpenWith->Clear();
  TNodeDupData* D = NodeData(VTV->FocusedNode());
  if (!D || D->IsGroup || !D->Item || !FileExists(D->Item->FullPath)) return;
  const std::wstring Ext = ExtractFileExt(D->Item->FullPath);
  // The image lists and the helper are made once, on the first popup, and then reused.
  if (!FAssocHandlersHelper) {
    FAssocImages = new TImageCollection(this);
    FAssocImages16 = new TVirtualImageList(this);
    FAssocImages16->SetSize(ScaleValue(16), ScaleValue(16));
    FAssocImages16->ImageCollection = FAssocImages;
    // Asks for the file each time a program is chosen: the focused row's, while it is there.
    FAssocHandlersHelper =
        std::make_unique<TAssocHandlerSpTBXHelper>([this](TObject*, std::wstring& FilePath, bool& Abort) {
          TNodeDupData* N = NodeData(VTV->FocusedNode());
          Abort = !N || N->IsGroup || !N->Item || !FileExists(N->Item->FullPath);
          if (!Abort) FilePath = N->Item->FullPath;
        });
    FAssocHandlersHelper->MoreLabel = GetLangConstant(L"QZDriveMoreFav");
    FAssocHandlersHelper->OpenWithLabel = GetLangConstant(L"QZOpenWithMenu");
  }
  TAssocHandlerManager::Instance().LoadHandlersAsync(Ext, nullptr, FAssocImages, true);
  FAssocHandlersHelper->PopulateSubMenuItem(itOpenWith, Ext, FAssocImages16, true, true);
}

void TformDupFinder::DKLCLanguageChanged() {
  // The order follows the stage values. Two stages share the finished text.
  StagesNames = {GetLangConstant(L"QZDupStageScan"),           GetLangConstant(L"QZDupStageDupSize"),
                 GetLangConstant(L"QZDupStageDupNameAndSize"), GetLangConstant(L"QZDupStageCalcHash1K"),
                 GetLangConstant(L"QZDupStageCalcHashFull"),   GetLangConstant(L"QZDupTaskFinished"),
                 GetLangConstant(L"QZDupTaskFinished"),        GetLangConstant(L"QZDupTaskError")};
  const wchar_t* const Cols[] = {L"QZListColName",   L"QZListColSize",    L"QZListColModifDT",
                                 L"QZListColLastDT", L"QZListColCreatDT", L"QZCommFullpath"};
  for (int I = 0; I < 6; ++I) VTV->Header().Columns(I)->SetText(GetLangConstant(Cols[I]));
  // The date menu borrows the header texts of columns 2 to 4, so its three entries follow the
  // language.
  for (int I = 0; I < 3; ++I) popAutoSelDate->Items()->Items(I)->SetCaption(VTV->Header().Columns(2 + I)->Text());
  if (FAutoSelDate >= 1 && FAutoSelDate <= 3)
    btnAutoSelDateMode->SetCaption(VTV->Header().Columns(1 + FAutoSelDate)->Text());
  for (TComboBox* C : {cbFileMask, cbFileMaskExclude, cbAutoSelFileMask})
    C->SetHint(GetLangConstant(L"QZCommMaskHint"));
  FormFoldersCheck->edMask->SetTextHint(GetLangConstant(L"QZCommMaskHint"));
  itViewWithQZ->SetCaption(GetLangConstant(L"QZViewWithQZ"));
  itOpenWith->SetCaption(GetLangConstant(L"QZOpenWithMenu"));
  if (FAssocHandlersHelper) {
    FAssocHandlersHelper->MoreLabel = GetLangConstant(L"QZDriveMoreFav");
    FAssocHandlersHelper->OpenWithLabel = GetLangConstant(L"QZOpenWithMenu");
  }
  btnScan->SetCaption(GetLangConstant(FScanning ? L"QZDupResetDB" : L"QZDupScan"));
  btnPauseResume->SetCaption(GetLangConstant(FPaused ? L"QZDupScanResume" : L"QZDupScanPause"));
  // Group rows and the statistics line are made from the language when they are drawn or renewed.
  if (FDupFinder && FDupFinder->ResultList() && FLastProgressStage == fcsThreadTerminated && FTaskEnded)
    UpdateDupStats();
  VTV->Invalidate();
}

void TformDupFinder::ScaleDupControls(int Size) {
  // FLayoutFontSize is kept so SetSidePanelMinimised scales the folded height the same way.
  FLayoutFontSize = Size;
  // Every fixed part keeps its place beside its neighbours: the whole layout grows by size / 9,
  // then the fonts go back to the interface font (the window's own text size already follows it).
  const int W = ClientWidth(), H = ClientHeight();
  ScaleBy(Size, 9);
  // The client area grows by the same ratio as the controls. At 12 points, 1100 by 680 becomes
  // 1467 by 907.
  SetClientSize(MulDiv(W, Size, 9), MulDiv(H, Size, 9));
  ApplyInterfaceFont(this, GlobalSettings::General::GUIFontUseSystem, GUIFontName, GUIFontSize);
  FormFoldersCheck->ScaleBy(Size, 9);
  ApplyInterfaceFont(FormFoldersCheck, GlobalSettings::General::GUIFontUseSystem, GUIFontName, GUIFontSize);
}

// ---------------------------------------------------------------------------------------------
// Thumbnails

void TformDupFinder::ShowGroupThumbnails(PVirtualNode Node) {
  TNodeDupData* D = NodeData(Node);
  // Without a row the view is emptied, and pending answers for the old group are flushed.
  if (!D) {
    GlobalThreadManager().FlushAllMessageCache(Handle(), nullptr);
    FThumbGroup = nullptr;
    FThumbs.clear();
    SmartView->SetItemCount(0);
    return;
  }
  // Staying within one group keeps its thumbnails. A new group flushes the old answers, gets one
  // empty slot per item and asks for every picture.
  if (D->Group != FThumbGroup) {
    GlobalThreadManager().FlushAllMessageCache(Handle(), nullptr);
    FThumbGroup = D->Group;
    FThumbs.assign(static_cast<size_t>(D->Group->Count()), nullptr);
    SmartView->SetItemCount(D->Group->Count());
    for (int I = 0; I < D->Group->Count(); ++I) {
      TDuplicateItem* Item = TDuplicateGroups::Item(D->Group, I);
      // A group met again asks again for what it did not keep.
      if (Item->ThumbExtractionStatus != tesExtracting) Item->ThumbExtractionStatus = tesNothing;
      RequestDupThumbnail(Item);
    }
  }
  if (!D->IsGroup) {
    // An item row selects its own cell and scrolls it into view. A group row selects no cell.
    const int Index = D->Group->IndexOfObject(D->Item);
    SmartView->SetViewIdx(Index);
    SmartView->MakeVisible(Index);
  } else {
    SmartView->SetViewIdx(-1);
  }
  SmartView->Invalidate();
}

void TformDupFinder::RequestDupThumbnail(TDuplicateItem* Item) {
  // Only items not yet asked for and files still on disk are requested. The status becomes
  // extracting before the request goes out, so a second call asks nothing.
  if (Item->ThumbExtractionStatus != tesNothing || !FileExists(Item->FullPath)) return;
  PItemIDList PIDL = PathToPIDL(nullptr, Item->FullPath);
  if (!PIDL) return;
  Item->ThumbExtractionStatus = tesExtracting;
  auto* Q = new TThumbnailPIDLThreadRequest;
  // The picture is asked at least 255 pixels square, or the cell width when that is larger.
  Q->Formats.Width = Q->Formats.Height = std::max(SmartView->CellWidth(), 255);
  Q->Formats.AllowIcon = true;
  Q->ID = QZRequestThumbnail;
  Q->Priority = 50;
  // The answer comes back to this window as a thread callback (WndProc).
  Q->Window = Handle();
  Q->Item = Item;
  Q->SetPIDL(PIDL);
  GlobalThreadManager().AddRequest(Q, true);
}

void TformDupFinder::ThumbnailArrived(TCommonThreadRequest* Request) {
  if (Request->ID != QZRequestThumbnail || !FThumbGroup) return;
  auto* T = dynamic_cast<TThumbnailThreadRequest*>(Request);
  if (!T) return;
  // The item is looked up in the group now shown, so an answer for an earlier group is dropped
  // here.
  const int Index = FThumbGroup->IndexOfObject(Request->Item);
  if (Index < 0) return;  // a group no longer shown
  auto* Item = static_cast<TDuplicateItem*>(Request->Item);
  // The status is marked done even without a bitmap, so the item is not asked again until its
  // group is shown anew.
  Item->ThumbExtractionStatus = tesExtractedIfAny;
  if (T->Formats.HasBitmap()) {
    auto Holder = std::make_shared<TThumbRequestFormats>();
    // The holder takes the bitmap out of the request, so the picture outlives the request's
    // release in WndProc.
    Holder->TakeFrom(T->Formats);
    FThumbs[static_cast<size_t>(Index)] = Holder;
  }
  SmartView->InvalidateItem(Index);
}

void TformDupFinder::PaintThumbCell(TCanvas& C, const RECT& R, int Index, unsigned State) {
  if (!FThumbGroup || Index < 0 || Index >= FThumbGroup->Count()) return;
  TDuplicateItem* Item = TDuplicateGroups::Item(FThumbGroup, Index);
  // A cell is highlighted when its item is ticked or the cell has the focus.
  const bool Highlight = Item->Selected || (State & svFocused);
  const int Band = MulDiv(20, Screen.PixelsPerInch(), 96), Box = MulDiv(16, Screen.PixelsPerInch(), 96);
  HDC DC = C.Handle();
  HBRUSH Back = GetSysColorBrush(Highlight ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  FillRect(DC, &R, Back);
  // The picture area is inset 4 pixels and ends above the scaled caption band.
  RECT Pic{R.left + 4, R.top + 4, R.right - 4, R.bottom - Band - 2};
  if (auto& Thumb = FThumbs[static_cast<size_t>(Index)]; Thumb && Thumb->HasBitmap()) {
    int W = 0, H = 0;
    // The thumbnail is scaled to fit the area and centred in it.
    FitSizeInBox(Thumb->Width, Thumb->Height, Pic.right - Pic.left, Pic.bottom - Pic.top, W, H);
    Thumb->DrawWithTransparency(DC, Pic.left + (Pic.right - Pic.left - W) / 2, Pic.top + (Pic.bottom - Pic.top - H) / 2,
                                W, H, false);
  } else {
    const int Icon = SysImageListSmall().GetSystemIconIndex(Item->FullPath);
    // Without a picture, the 16-pixel system icon is centred: its half size, 8, is taken off the
    // centre.
    ImageList_Draw(SysImageListSmall().Handle(), Icon, DC, (Pic.left + Pic.right) / 2 - 8,
                   (Pic.top + Pic.bottom) / 2 - 8, ILD_TRANSPARENT);
  }
  RECT Caption{R.left + 2, R.bottom - Band, R.right - 2, R.bottom};
  SetBkMode(DC, TRANSPARENT);
  SetTextColor(DC, GetSysColor(Highlight ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  HGDIOBJ OldFont = SelectObject(DC, Font().Handle());
  DrawTextW(DC, Item->FileName.c_str(), -1, &Caption, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  SelectObject(DC, OldFont);
  // The check square is drawn where OnMouseDown tests the click.
  RECT Check{R.left + 4, R.top + 4, R.left + 4 + Box, R.top + 4 + Box};
  DrawFrameControl(DC, &Check, DFC_BUTTON, DFCS_BUTTONCHECK | (Item->Selected ? DFCS_CHECKED : 0));
  RECT Frame = R;
  FrameRect(DC, &Frame, GetSysColorBrush(COLOR_BTNSHADOW));
  InflateRect(&Frame, -1, -1);
  FrameRect(DC, &Frame, GetSysColorBrush(COLOR_BTNSHADOW));
  if ((State & svFocused) && SmartView->Focused()) DrawFocusRect(DC, &Frame);
}

// ---------------------------------------------------------------------------------------------
// The auto-selection panel

void TformDupFinder::ResetAutoSelectPanel() {
  // Hides the panel and its chooser. The folder list is emptied so the next drop-down reads the
  // new result's folders.
  pnlAutoSelect->SetVisible(false);
  FormFoldersCheck->Hide();
  FormFoldersCheck->SetItemsList({});
  for (TPanel* P : tcAutoSelParams) P->SetVisible(false);
}

void TformDupFinder::SetSidePanelMinimised(int Index, bool Value) {
  // Only index 0 (options) and 1 (auto-selection) exist, and a request for the current state does
  // nothing.
  if (Index < 0 || Index > 1 || FSideMinimised[static_cast<size_t>(Index)] == Value) return;
  FSideMinimised[static_cast<size_t>(Index)] = Value;
  // Folded height is 22 pixels scaled by the layout font: at 12 points it is 29.
  const int Folded = MulDiv(22, FLayoutFontSize, 9);
  btnMinimise[static_cast<size_t>(Index)]->SetCaption(Value ? L"+" : L"\u2212");
  if (Index == 0) {
    if (Value) {
      // The options box remembers its height before folding so unfolding restores it exactly.
      FOptionsFullHeight = gbSidePanels[0]->Height();
      gbSidePanels[0]->SetHeight(Folded);
    } else {
      gbSidePanels[0]->SetHeight(FOptionsFullHeight);
    }
    return;
  }
  // The auto-selection panel fills what is left below the options: folded, it keeps its caption.
  if (Value) {
    pnlAutoSelect->SetAlign(alTop);
    pnlAutoSelect->SetHeight(Folded);
  } else {
    pnlAutoSelect->SetAlign(alClient);
  }
}

void TformDupFinder::ShowAutoSelectPanel() {
  pnlAutoSelect->SetVisible(true);
  // The last chosen rule is shown again with its page. With none chosen, Apply stays disabled and
  // no page shows.
  btnAutoSelApply->SetEnabled(FAutoSelRule != 0);
  if (FAutoSelRule != 0)
    ChooseRule(FAutoSelRule);
  else
    for (TPanel* P : tcAutoSelParams) P->SetVisible(false);
  UpdateDupStats();
}

void TformDupFinder::ChooseRule(int Tag) {
  // The rule button takes the caption of the menu entry with this tag.
  for (int I = 0; I < popAutoSelMode->Items()->Count(); ++I)
    if (popAutoSelMode->Items()->Items(I)->Tag == Tag)
      btnAutoSelMode->SetCaption(popAutoSelMode->Items()->Items(I)->Caption());
  FAutoSelRule = Tag;
  btnAutoSelApply->SetEnabled(true);
  btnAutoSelApply->SetVisible(true);
  // Rules 1 and 2 use the date page, 5 the mask page and 6 the folder page. Rules 3 and 4 need no
  // parameter, so no page shows.
  const int Page = (Tag == 1 || Tag == 2) ? 0 : Tag == 5 ? 1 : Tag == 6 ? 2 : -1;
  for (int I = 0; I < 3; ++I) tcAutoSelParams[static_cast<size_t>(I)]->SetVisible(I == Page);
  // A date is always chosen before a date rule runs, and the first default is modified.
  if (FAutoSelDate == 0) ChooseDate(1);
  // On the folder page the button's caption is renewed to the current count of ticked folders.
  if (Page == 2 && FormFoldersCheck->OnChecksChanged) FormFoldersCheck->OnChecksChanged(FormFoldersCheck);
}

void TformDupFinder::ChooseDate(int Tag) {
  FAutoSelDate = Tag;
  btnAutoSelDateMode->SetCaption(VTV->Header().Columns(1 + Tag)->Text());
  for (int I = 0; I < 3; ++I) popAutoSelDate->Items()->Items(I)->SetCaption(VTV->Header().Columns(2 + I)->Text());
}

void TformDupFinder::ApplyDupSelectionToTree() {
  pbGeneral->SetPosition(0);
  Application.ProcessMessages();
  int Row = 0, Rows = 0;
  // Rows are counted first so the bar can show a share of them.
  for (PVirtualNode N = VTV->GetFirst(); N; N = VTV->GetNext(N)) ++Rows;
  VTV->BeginUpdate();
  for (PVirtualNode N = VTV->GetFirst(); N; N = VTV->GetNext(N)) {
    TNodeDupData* D = NodeData(N);
    if (D && !D->IsGroup) VTV->SetCheckState(N, D->Item->Selected ? csCheckedNormal : csUncheckedNormal);
    // Every 500 rows the bar moves and messages are processed. With 1200 rows that happens at 500
    // (42%) and 1000 (83%), then the bar ends at 100.
    if (++Row % 500 == 0) {
      pbGeneral->SetPosition(DupPercent(static_cast<std::uint64_t>(Row), static_cast<std::uint64_t>(Rows)));
      Application.ProcessMessages();
    }
  }
  VTV->EndUpdate();
  pbGeneral->SetPosition(100);
}

void TformDupFinder::btnAutoSelApplyClick() {
  // Suspending statistics keeps OnChecked from renewing the labels for each of the many ticks that
  // follow.
  FStatsSuspended = true;
  if (FAutoSelRule < 1 || FAutoSelRule > 6 || !FDupFinder || !FDupFinder->ResultList()) {
    FStatsSuspended = false;
    MessageBeep(0);
    return;
  }
  // A new manager is made for each apply, with the current mask, the folders ticked in the chooser
  // and a date from 1 to 3.
  FDuplicateManager = std::make_unique<TDuplicateManager>(FDupFinder->ResultList());
  FDuplicateManager->SetMask(cbAutoSelFileMask->Text());
  FDuplicateManager->SetFolders(&FormFoldersCheck->CheckedItemsList());
  FDuplicateManager->SetDateToUse(static_cast<std::uint8_t>(FAutoSelDate >= 1 && FAutoSelDate <= 3 ? FAutoSelDate : 1));
  FDuplicateManager->AutoSelect(FAutoSelRule);
  // The tree's ticks follow the flags; the count is taken afresh rather than row by row.
  ApplyDupSelectionToTree();
  FSelectedItems = 0;
  for (PVirtualNode N = VTV->GetFirst(); N; N = VTV->GetNext(N))
    if (TNodeDupData* D = NodeData(N); D && !D->IsGroup && D->Item->Selected) ++FSelectedItems;
  FStatsSuspended = false;
  // Marking the stage as finished lets later single ticks renew the statistics.
  FLastProgressStage = fcsThreadTerminated;
  SmartView->Invalidate();
  UpdateDupStats();
}

void TformDupFinder::btnDeselectAllClick() {
  FStatsSuspended = true;
  // Both the tree and the items' flags are cleared, so the count can be set to 0 directly.
  for (PVirtualNode N = VTV->GetFirst(); N; N = VTV->GetNext(N)) {
    VTV->SetCheckState(N, csUncheckedNormal);
    if (TNodeDupData* D = NodeData(N); D && D->Item) D->Item->Selected = false;
  }
  FSelectedItems = 0;
  FStatsSuspended = false;
  SmartView->Invalidate();
  UpdateDupStats();
}

void TformDupFinder::btnManageDupsClick() {
  if (!FDupFinder || !FDupFinder->ResultList()) {
    MessageBeep(0);
    return;
  }
  std::vector<const TDuplicateItem*> Items;
  // The ticked items are collected in tree order, and that order is the dialog's list.
  for (PVirtualNode N = VTV->GetFirst(); N; N = VTV->GetNext(N))
    if (TNodeDupData* D = NodeData(N); D && !D->IsGroup && D->Item->Selected) Items.push_back(D->Item);
  if (Items.empty()) {
    MessageBeep(0);
    return;
  }
  // Every copy of a group ticked: removing them all would lose the content itself. Empty files
  // and folders are no copies of one another, so their one group may go whole.
  const bool Copies = FCurrentTaskType == ttContent || FCurrentTaskType == ttName;
  if (Copies) {
    const std::vector<int> Full = GroupsFullySelected(*FDupFinder->ResultList());
    if (!Full.empty()) {
      std::wstring Names;
      // The warning names at most five groups and ends with an ellipsis when there are more.
      for (size_t I = 0; I < Full.size() && I < 5; ++I) Names += L"\r\n" + GroupCaption(Full[I]);
      if (Full.size() > 5) Names += L"\r\n\u2026";
      Message(GetLangConstantFmt(L"QZDupAllCopiesTicked", {Count(Full.size())}) + Names, MB_OK | MB_ICONWARNING);
      return;
    }
  }
  auto Dialog = std::make_unique<TfrmDupOps>(this);
  for (const TDuplicateItem* Item : Items) Dialog->lstDups.push_back(Item->FullPath);
  // The disk is looked at again when the operation starts, not now: the user may take a while
  // in the dialog, and the copies can change meanwhile.
  Dialog->OnCheckBeforeRun = [this, Copies] { return CheckBeforeRemoval(Copies); };
  if (NewProgress) Dialog->NewProgress = NewProgress;
  const std::wstring Folders = btnedFolderList->Text();
  const size_t Semi = Folders.find(L';');
  // The destination defaults to the first folder of the list: the whole text, untrimmed, without a
  // ';', else the first entry trimmed.
  Dialog->edDestFolder->SetText(Semi == std::wstring::npos ? Folders : Trim(Folders.substr(0, Semi)));
  // OnShowManageDialog can replace the modal run and gives the result code.
  const int Result = OnShowManageDialog ? OnShowManageDialog(*Dialog) : Dialog->ShowModal();
  Dialog.reset();
  if (Result != mrOk) return;
  // After a finished operation the result no longer matches the disk, so a fresh scan is offered:
  // the old one is reset and btnScanClick starts again.
  if (Message(GetLangConstant(L"QZDupRefreshConfirm"), MB_YESNO | MB_ICONQUESTION) == IDYES) {
    CancelAndResetDup();
    btnScanClick();
  }
}

std::wstring TformDupFinder::GroupCaption(int GroupIndex) const {
  const TDuplicateGroups* Groups = FDupFinder ? FDupFinder->ResultList() : nullptr;
  // An index outside the current result gives an empty caption.
  if (!Groups || GroupIndex < 0 || GroupIndex >= Groups->GetGroupCount()) return L"";
  std::wstring Name;
  // Empty-file and empty-folder listings have no group name of their own, so a fixed language text
  // is used. The copy listings use the group's string.
  switch (FCurrentTaskType) {
    case ttEmptyFiles: Name = GetLangConstant(L"QZDupScanGrpEmptyFiles"); break;
    case ttEmptyFolders: Name = GetLangConstant(L"QZDupScanGrpEmptyFolders"); break;
    default: Name = Groups->Strings(GroupIndex); break;
  }
  return GetLangConstantFmt(L"QZDupScanGrpNameAndCnt",
                            {Name, Count(static_cast<std::uint64_t>(Groups->GetGroup(GroupIndex)->Count()))});
}

std::wstring DupSkipText(const TDupSkip& Skip) {
  // Reasons that involve two paths name both the unticked copy and the ticked one.
  switch (Skip.Reason) {
    case dsrGone: return GetLangConstantFmt(L"QZDupSkipGone", {Skip.Path});
    case dsrChanged: return GetLangConstantFmt(L"QZDupSkipChanged", {Skip.Path});
    case dsrNotEmpty: return GetLangConstantFmt(L"QZDupSkipNotEmpty", {Skip.Path});
    case dsrUnreadable: return GetLangConstantFmt(L"QZDupSkipUnreadable", {Skip.Path});
    case dsrSameFile: return GetLangConstantFmt(L"QZDupSkipSameFile", {Skip.Path, Skip.Other});
    case dsrContentDiffers: return GetLangConstantFmt(L"QZDupSkipContentDiffers", {Skip.Path, Skip.Other});
    case dsrNoCopyStays: return GetLangConstant(L"QZDupSkipNoCopyStays");
  }
  // A value outside the enum falls back to the bare path.
  return Skip.Path;
}

std::unique_ptr<TDupRemovalCheck> TformDupFinder::CheckBeforeRemoval(bool Copies) {
  // Without a result it returns null, so the dialog has nothing checked to run.
  if (!FDupFinder || !FDupFinder->ResultList()) return nullptr;
  // Comparing copies reads them whole: the general bar shows how far it got.
  DWORD Last = GetTickCount();
  pbGeneral->SetPosition(0);
  std::unique_ptr<TDupRemovalCheck> Check =
      CheckDupRemoval(*FDupFinder->ResultList(), Copies, [&](std::uint64_t Done, std::uint64_t Total) {
        // The bar moves and messages are pumped at most every 200 ms while copies are read.
        if (GetTickCount() - Last < 200) return;
        Last = GetTickCount();
        pbGeneral->SetPosition(DupPercent(Done, Total));
        Application.ProcessMessages();
      });
  pbGeneral->SetPosition(100);
  // When nothing was left out, the check goes back without any message. Otherwise the summary is
  // shown first, and the same check still goes back.
  if (Check->LeftOut.empty()) return Check;
  // The summary names each group left out (as the tree shows it) with what was found; at most
  // ten groups and ten lines a group, the rest as an ellipsis.
  std::wstring Text;
  size_t Lines = 0;
  for (const TDupLeftOut& L : Check->LeftOut) Lines += L.Reasons.size();
  // Copies count groups left out, while the empty listings count the single items left out.
  Text = Copies ? GetLangConstantFmt(L"QZDupLeftOutGroups", {Count(Check->LeftOut.size())})
                : GetLangConstantFmt(L"QZDupLeftOutItems", {Count(Lines)});
  for (size_t G = 0; G < Check->LeftOut.size(); ++G) {
    if (G == 10) {
      Text += L"\r\n\u2026";
      break;
    }
    const TDupLeftOut& L = Check->LeftOut[G];
    // For copies each reason is indented under its group's caption. Items of the empty listings
    // are listed flat.
    const std::wstring Indent = Copies ? L"    " : L"";
    if (Copies) Text += L"\r\n" + GroupCaption(L.GroupIndex);
    for (size_t I = 0; I < L.Reasons.size(); ++I) {
      if (I == 10) {
        Text += L"\r\n" + Indent + L"\u2026";
        break;
      }
      Text += L"\r\n" + Indent + DupSkipText(L.Reasons[I]);
    }
  }
  Message(Text, MB_OK | MB_ICONWARNING);
  return Check;
}

int RunDupFinderWindow() {
  // The window is created as the application's main form, and Run returns only when it closes.
  Application.CreateForm<TformDupFinder>();
  Application.Run();
  return 0;
}
