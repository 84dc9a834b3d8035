// The viewer's file list in a side pane: one row per entry of the list (the files handed over by
// the host, or the entries of a playlist file), with the file type's icon, ghosted when the entry
// is no existing file, and a mark on the entry shown. The pane opens, saves, extends and prunes
// the list; files dropped on the frame join it (one playlist file replaces it).
//
// A list file that is partly unreadable loads what could be read and says how much was left
// out; saving over a file asks first, and a save that fails leaves the former file as it was.
#include <algorithm>

#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/clsQZImageList.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/rtl/SysUtils.h"
#include "platform/textview/ATEncodings.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/Dialogs.h"
#include "platform/vtree/VirtualTrees.h"
#include "viewer/frame/ViewerShellRules.h"
#include "viewer/frame/frmViewer.h"
#include "viewer/playlist/PlaylistFormats.h"
#include "viewer/playlist/QZPlayListsMngr.h"

namespace {

// Compared with FileSizeOf in TryLoadPlaylist: a larger list file is refused with an error box
// before anything of it is read.
constexpr std::int64_t kMaxPlaylistSize = 52428800;  // 50 MB
constexpr int kDefaultPaneWidth = 220;

// Size in bytes from the two 32-bit halves, or -1 when the attributes cannot be read; -1 never
// exceeds kMaxPlaylistSize, so a path that cannot be read is left to the loader.
std::int64_t FileSizeOf(const std::wstring& Path) {
  WIN32_FILE_ATTRIBUTE_DATA D{};
  if (!GetFileAttributesExW(Path.c_str(), GetFileExInfoStandard, &D)) return -1;
  return (std::int64_t(D.nFileSizeHigh) << 32) | D.nFileSizeLow;
}

// True only for an existing path that is not a folder; the icon handler ghosts every row for which
// this is false.
bool IsExistingFile(const std::wstring& Path) {
  const DWORD A = GetFileAttributesW(Path.c_str());
  return A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY);
}

// The mark of the entry shown: a small triangle at index PlaylistCurrentStateImage of an image
// list of that many blank images before it.
HIMAGELIST MakeStateImages(int Size) {
  // Room for PlaylistUnplayableStateImage + 1 images with no growth step; the blanks, the triangle
  // and the cross are added in that order, so the triangle lands at PlaylistCurrentStateImage and
  // the cross right after it.
  HIMAGELIST L = ImageList_Create(Size, Size, ILC_COLOR32, PlaylistUnplayableStateImage + 1, 0);
  BITMAPINFO BI{};
  BI.bmiHeader.biSize = sizeof(BI.bmiHeader);
  BI.bmiHeader.biWidth = Size;
  // A negative height makes the bitmap top-down, so Px[y * Size + x] is pixel x of row y counted
  // from the top.
  BI.bmiHeader.biHeight = -Size;
  BI.bmiHeader.biPlanes = 1;
  BI.bmiHeader.biBitCount = 32;
  void* Bits = nullptr;
  HBITMAP Blank = CreateDIBSection(nullptr, &BI, DIB_RGB_COLORS, &Bits, nullptr, 0);
  for (int i = 0; i < PlaylistCurrentStateImage; ++i) ImageList_Add(L, Blank, nullptr);
  HBITMAP Mark = CreateDIBSection(nullptr, &BI, DIB_RGB_COLORS, &Bits, nullptr, 0);
  auto* Px = static_cast<std::uint32_t*>(Bits);
  // A right-pointing triangle, opaque green on transparent.
  const int Top = Size / 4, Bottom = Size - Size / 4, Left = Size / 4;
  // Each row grows up to the middle row and shrinks after it. With Size 16: Top 4, Bottom 12, Half
  // 4; row 4 gets Reach 0 (one pixel at x 4), row 8 gets Reach 4 (x 4 to 12), row 11 gets Reach 1
  // (x 4 to 6), so the tip is at x 12 on row 8.
  for (int y = Top; y < Bottom; ++y) {
    const int Half = (Bottom - Top) / 2;
    const int Reach = Half - std::abs(y - Top - Half);
    for (int x = Left; x <= Left + Reach * 2 && x < Size; ++x) Px[y * Size + x] = 0xFF1E9E3Cu;
  }
  ImageList_Add(L, Mark, nullptr);
  // An entry the player could not play: a red cross.
  HBITMAP Cross = CreateDIBSection(nullptr, &BI, DIB_RGB_COLORS, &Bits, nullptr, 0);
  Px = static_cast<std::uint32_t*>(Bits);
  // Two diagonals, each two pixels thick: with Size 16, rows 4 to 11 set x = i, i+1, 15-i and
  // 14-i, and the bounds test keeps every x inside the row.
  for (int i = Size / 4; i < Size - Size / 4; ++i)
    for (int x : {i, i + 1, Size - 1 - i, Size - 2 - i})
      if (x >= 0 && x < Size) Px[i * Size + x] = 0xFFD03030u;
  ImageList_Add(L, Cross, nullptr);
  // ImageList_Add keeps its own copy of each bitmap, so the three bitmaps are freed here while the
  // list lives on.
  DeleteObject(Blank);
  DeleteObject(Mark);
  DeleteObject(Cross);
  return L;
}

// The text of the framework's own Exception when it is one, otherwise what() read as UTF-8.
std::wstring ErrorText(const std::exception& E) {
  if (const auto* Own = dynamic_cast<const Exception*>(&E)) return Own->Message();
  return UTF8ToString(E.what());
}

}  // namespace

void TFrmViewer::CreatePlaylistPane() {
  FPlaylistPane = new TSpTBXDockablePanel(this);
  FPlaylistPane->SetName(L"SpDockPnlPlaylist");
  FPlaylistPane->SetCaption(L"Playlist");
  FPlaylistPane->SetParent(this);
  FPlaylistPane->SetAlign(alRight);
  FPlaylistPane->SetWidth(kDefaultPaneWidth);
  FPlaylistPane->SetVisible(false);
  // Closing the pane by its own button unchecks the show/hide item, so the item stays in step with
  // the pane.
  FPlaylistPane->OnClose = [this](TObject*) { FItShowPlaylist->SetChecked(false); };
  // Pane and splitter both align right; the splitter is placed just left of the pane each time it
  // is shown, so it sizes the pane.
  FPlaylistSplitter = new TSplitter(this);
  FPlaylistSplitter->SetParent(this);
  FPlaylistSplitter->SetAlign(alRight);
  FPlaylistSplitter->SetVisible(false);

  auto* Dock = new TSpTBXDock(this);
  Dock->SetName(L"SpTBXDockPlaylist");
  Dock->SetParent(FPlaylistPane);
  Dock->SetPosition(dpTop);
  FTbPlaylist = new TSpTBXToolbar(this);
  FTbPlaylist->SetName(L"SpTBXTbPlaylist");
  FTbPlaylist->SetCaption(L"Playlist");
  FTbPlaylist->SetShowCaptions(true);
  FTbPlaylist->SetParent(Dock);
  struct TTool {
    const wchar_t* Name;
    const wchar_t* Caption;
    void (TFrmViewer::*Click)(TObject*);
  };
  // Each command names its handler by member pointer; the loop below picks the toolbar row from
  // that pointer, so Add and Remove go to the entries row, Open and Save to the list-file row.
  static const TTool Tools[] = {
      {L"SpItPlaylistOpen", L"Open Playlist", &TFrmViewer::SpItPlaylistOpenClick},
      {L"SpItPlaylistSave", L"Save Playlist", &TFrmViewer::SpItPlaylistSaveClick},
      {L"SpItPlaylistAdd", L"Add to Playlist", &TFrmViewer::SpItPlaylistAddClick},
      {L"SpItPlaylistRemove", L"Remove from Playlist", &TFrmViewer::SpItPlaylistRemoveClick},
  };
  // Two rows, so that the four commands show in a narrow pane: the list file, then its entries.
  auto* EntriesBar = new TSpTBXToolbar(this);
  EntriesBar->SetName(L"SpTBXTbPlaylistEntries");
  EntriesBar->SetCaption(L"Playlist entries");
  EntriesBar->SetShowCaptions(true);
  EntriesBar->SetParent(Dock);
  EntriesBar->SetDockRow(1);
  for (const TTool& T : Tools) {
    TSpTBXToolbar* Bar = T.Click == &TFrmViewer::SpItPlaylistAddClick || T.Click == &TFrmViewer::SpItPlaylistRemoveClick
                             ? EntriesBar
                             : FTbPlaylist;
    auto* It = new TSpTBXItem(this);
    It->SetName(T.Name);
    It->SetCaption(T.Caption);
    It->SetHint(T.Caption);
    // The member pointer is copied into the lambda and called on this frame at click time.
    auto Click = T.Click;
    It->OnClick = [this, Click](TObject* S) { (this->*Click)(S); };
    Bar->Items()->Add(It);
  }

  FLvPlaylist = new TVirtualStringTree(this);
  FLvPlaylist->SetName(L"lvPlaylist");
  FLvPlaylist->SetParent(FPlaylistPane);
  FLvPlaylist->SetAlign(alClient);
  // One column, widened to fill the tree; rows are virtual, one per list entry by Node->Index,
  // with text and icons asked for on demand.
  FLvPlaylist->Header().Add()->SetText(L"Name");
  FLvPlaylist->Header().SetOptions(hoVisible | hoAutoResize);
  FLvPlaylist->Header().AutoSizeIndex = 0;
  FLvPlaylist->SetPaintOptions(0);  // a flat list: no buttons, no lines
  FLvPlaylist->SetSelectionOptions(toFullRowSelect | toMultiSelect | toRubberBand);
  // The row icons are the system's small file icons: this list wraps the system handle with
  // ShareImages set, so indexes from GetSysIconIndexOfName are used as they are.
  FPlaylistImages = std::make_unique<TCustomImageList>(nullptr);
  FPlaylistImages->ShareImages = true;
  FPlaylistImages->SetHandle(SysImageListSmall().Handle());
  FLvPlaylist->SetImages(FPlaylistImages.get());
  FLvPlaylist->ImagesAreStable = true;
  FPlaylistStateImages = std::make_unique<TCustomImageList>(nullptr);
  FPlaylistStateImages->SetHandle(MakeStateImages(16));
  FLvPlaylist->SetStateImages(FPlaylistStateImages.get());
  FLvPlaylist->OnGetText = [this](TBaseVirtualTree*, PVirtualNode Node, TColumnIndex, TVSTTextType,
                                  std::wstring& CellText) {
    // A node's Index is its list position; an index with no entry leaves the cell empty.
    const TQZPlayListItem* It = FList->PlayListItem(static_cast<int>(Node->Index));
    if (It) CellText = It->Filename;
  };
  FLvPlaylist->OnGetImageIndex = [this](TBaseVirtualTree*, PVirtualNode Node, TVTImageKind Kind, TColumnIndex Column,
                                        bool& Ghosted, int& ImageIndex) {
    const int Row = static_cast<int>(Node->Index);
    const TQZPlayListItem* It = FList->PlayListItem(Row);
    // Icons go only to column 0 (or to no column); other columns and missing entries keep the
    // defaults.
    if (!It || Column > 0) return;
    if (Kind == ikNormal || Kind == ikSelected) {
      ImageIndex = GetSysIconIndexOfName(It->Filename, false, FILE_ATTRIBUTE_NORMAL);
      Ghosted = It->Unplayable || !IsExistingFile(It->FilePath);
    } else if (Kind == ikState) {
      // The current-entry mark wins over the unplayable cross, so the entry shown that also failed
      // to play gets the triangle; -1 draws no state image.
      ImageIndex = Row == FCurrentIdxFromList ? PlaylistCurrentStateImage
                   : It->Unplayable           ? PlaylistUnplayableStateImage
                                              : -1;
    }
  };
  // Each change in the tree's selection is copied into the entries' Selected flags;
  // RefreshPlaylistView copies the other way.
  FLvPlaylist->OnChange = [this](TBaseVirtualTree*, PVirtualNode) { SyncPlaylistSelection(); };
  FLvPlaylist->OnNodeDblClick = [this](TBaseVirtualTree*, const THitInfo& Hit) {
    if (Hit.HitNode) ListRowChosen(static_cast<int>(Hit.HitNode->Index));
  };
  FLvPlaylist->OnKeyUp = [this](TObject*, WORD& Key, TShiftState) { lvPlaylistKeyUp(Key); };

  FItShowPlaylist = new TSpTBXItem(this);
  FItShowPlaylist->SetName(L"TBXItShowPlaylist");
  FItShowPlaylist->SetCaption(L"Show/hide playlist");
  FItShowPlaylist->SetHint(L"Show or hide the playlist pane");
  FItShowPlaylist->AutoCheck = true;
  FItShowPlaylist->OnClick = [this](TObject*) {
    const bool Show = FItShowPlaylist->Checked();
    FPlaylistPane->SetVisible(Show);
    FPlaylistSplitter->SetVisible(Show);
    // One pixel left of the pane keeps the splitter on the pane's left side among the
    // right-aligned controls.
    if (Show) FPlaylistSplitter->SetLeft(FPlaylistPane->Left() - 1);
  };
  FTbMain->Items()->Add(FItShowPlaylist);
}

void TFrmViewer::InitWnd() {
  TFrame::InitWnd();
  // Files dropped anywhere on the frame join its list.
  if (!FDropTarget) {
    FDropTarget = std::make_unique<TDropComboTarget>();
    FDropTarget->DragTypes = DROPEFFECT_COPY | DROPEFFECT_LINK;
    // Files only (what a folder window or the desktop drags); the files stay where they are.
    FDropTarget->OnDragOver = [](TDropComboTarget* T, TShiftState, POINT, int& Effect) {
      if (T->Files().empty())
        Effect = DROPEFFECT_NONE;
      else
        Effect = (Effect & DROPEFFECT_COPY) ? DROPEFFECT_COPY : (Effect & DROPEFFECT_LINK);
    };
    FDropTarget->OnDrop = [this](TDropComboTarget* T, TShiftState, POINT, int&) {
      // The paths are handed on; the drop handler decides between loading a playlist and adding
      // entries.
      DropFileTargetPlayListDrop(T->Files());
    };
  }
  // Registered on every InitWnd, while the target itself is made only on the first.
  FDropTarget->Register(Handle());
}

void TFrmViewer::ShowPlaylistPane() {
  FPlaylistPane->SetVisible(true);
  FPlaylistSplitter->SetVisible(true);
  // The same steps as checking the show/hide item, then the item is checked so that the two agree.
  FPlaylistSplitter->SetLeft(FPlaylistPane->Left() - 1);
  FItShowPlaylist->SetChecked(true);
}

void TFrmViewer::RefreshPlaylistView() {
  FLvPlaylist->BeginUpdate();
  // The row count follows the list; selection flags are then applied row by row between
  // BeginUpdate and EndUpdate, so the tree repaints once.
  FLvPlaylist->SetRootNodeCount(static_cast<unsigned>(FList->Count()));
  // The rows' selection is the entries'.
  for (PVirtualNode N = FLvPlaylist->GetFirst(); N; N = FLvPlaylist->GetNext(N)) {
    const TQZPlayListItem* It = FList->PlayListItem(static_cast<int>(N->Index));
    FLvPlaylist->SetSelected(N, It && It->Selected);
  }
  FLvPlaylist->EndUpdate();
  FLvPlaylist->Invalidate();
  // Previous and next need at least two entries: with one or none both are disabled.
  FItPrev->SetEnabled(FList->Count() > 1);
  FItNext->SetEnabled(FList->Count() > 1);
}

void TFrmViewer::SyncPlaylistSelection() {
  for (PVirtualNode N = FLvPlaylist->GetFirst(); N; N = FLvPlaylist->GetNext(N))
    if (TQZPlayListItem* It = FList->PlayListItem(static_cast<int>(N->Index))) It->Selected = FLvPlaylist->Selected(N);
}

void TFrmViewer::lvPlaylistKeyUp(WORD Key) {
  if (Key == VK_RETURN) {
    if (PVirtualNode N = FLvPlaylist->FocusedNode()) ListRowChosen(static_cast<int>(N->Index));
  } else if (Key == VK_DELETE) {
    // Delete removes the selected entries just as the toolbar's Remove does.
    SpItPlaylistRemoveClick(nullptr);
  }
}

bool TFrmViewer::TryLoadPlaylist(const std::wstring& FileName) {
  // A playlist's entries are shown as files: one that names a playlist (itself, or one naming
  // this one back) is not loaded in turn, which would never end.
  static int Depth = 0;
  // Depth is static, so a load running anywhere in the process refuses this call; the TDepth
  // object raises it for the whole call and its destructor lowers it on every return and on any
  // exception.
  if (Depth > 0) return false;
  struct TDepth {
    TDepth() { ++Depth; }
    ~TDepth() { --Depth; }
  } InPlaylist;
  // A size of -1 (attributes unreadable) is not refused here; the loader then decides.
  if (FileSizeOf(FileName) > kMaxPlaylistSize) {
    ShowTaskMessageBox(GetLangConstant(L"QZViewMMErrPlaylistTooBig"), MB_ICONERROR);
    return false;
  }
  try {
    // Loaded once, aside: one that does not load (or lists nothing) leaves the list as it is.
    auto Loaded = std::make_unique<TQZPlaylistManager>();
    // A load that fails or yields no entries returns false with the current list, current index
    // and pane untouched.
    if (!Loaded->LoadFromAnyFile(FileName) || Loaded->Count() == 0) return false;
    // Only now are the loaded entries handed to the frame's list; the aside manager is then freed.
    FList->TakeFrom(*Loaded);
    Loaded.reset();
    // The new list starts at its first entry with no previous one, so the mark is drawn on row 0
    // when the view refreshes.
    FPreviousCurrentIdxFromList = -1;
    FCurrentIdxFromList = 0;
    RefreshPlaylistView();
    const int Skipped = FList->LastLoadSkipped();
    if (FList->Count() > 0) {
      PlayListFromStart();
      ShowPlaylistPane();
    }
    const int Beyond = FList->LastLoadBeyond();
    // The report comes after the list is shown and playing has started, so the warning appears
    // over the loaded list.
    if (Skipped > 0 || Beyond > 0 || FList->LastLoadDamaged()) {
      std::wstring M;
      // Each part is set only when it applies, and later parts start a new line only if an earlier
      // one was written. E.g. Skipped 2, Beyond 0, not damaged: "2 entries of the playlist could
      // not be read and were left out." then a line with the file name.
      if (Skipped > 0)
        M = IntToStr(Skipped) + (Skipped == 1 ? L" entry" : L" entries") + L" of the playlist could not be read and " +
            (Skipped == 1 ? L"was" : L"were") + L" left out.";
      if (Beyond > 0)
        M += std::wstring(M.empty() ? L"" : L"\r\n") + L"The playlist lists more than " +
             IntToStr(static_cast<int>(MaxPlaylistEntries)) + L" entries: only the first " +
             IntToStr(static_cast<int>(MaxPlaylistEntries)) + L" were loaded, " + IntToStr(Beyond) +
             (Beyond == 1 ? L" entry was" : L" entries were") + L" left out.";
      if (FList->LastLoadDamaged())
        M += std::wstring(M.empty() ? L"" : L"\r\n") + L"The file is damaged: what follows the damage is lost.";
      ShowTaskMessageBox(M + L"\r\n" + FileName, MB_ICONWARNING);
    }
    return true;
  } catch (const std::exception& E) {
    ShowTaskMessageDlg(ErrorText(E), GetLangConstant(L"QZUnexpectedError"), cbOK, tiError);
    return false;
  }
}

void TFrmViewer::DropFileTargetPlayListDrop(const std::vector<std::wstring>& Files) {
  // Only a single dropped file of a known playlist type replaces the list; among several files,
  // playlists are added as plain entries.
  if (Files.size() == 1 && FList->DetectPlaylistType(Files.front()) != ptUnk) {
    TryLoadPlaylist(Files.front());
  } else {
    // Entries are appended in drop order; the view is refreshed in both branches.
    for (const std::wstring& F : Files) FList->AddPlaylistItemPath(F);
  }
  RefreshPlaylistView();
}

void TFrmViewer::SpItPlaylistAddClick(TObject*) {
  std::vector<std::wstring> Files;
  // A host callback, when set, replaces the built-in dialog; its false return means cancel and
  // nothing is added.
  if (OnAddFilesDialog) {
    if (!OnAddFilesDialog(Files)) return;
  } else {
    TOpenDialog D(nullptr);
    // The dialog starts in the folder of the file shown and takes several files at once.
    D.InitialDir = ExtractFileDir(FLongFilePath);
    D.Filter = GetLangConstant(L"QZDialogFiltersAllFiles") + L"|*.*";
    D.Options |= ofAllowMultiSelect;
    if (GlobalSettings::Files::ShowHiddenSystem) D.Options |= ofForceShowHidden;
    if (!D.Execute(HandleAllocated() ? Handle() : nullptr)) return;
    Files = D.Files;
  }
  for (const std::wstring& F : Files) FList->AddPlaylistItemPath(F);
  RefreshPlaylistView();
}

void TFrmViewer::SpItPlaylistOpenClick(TObject*) {
  std::wstring FileName;
  if (OnOpenPlaylistDialog) {
    if (!OnOpenPlaylistDialog(FileName)) return;
  } else {
    TOpenDialog D(nullptr);
    D.Filter = PlaylistOpenFilter(GetLangConstant(L"QZDialogFiltersPlaylists"), L"All Files");
    if (GlobalSettings::Files::ShowHiddenSystem) D.Options |= ofForceShowHidden;
    if (!D.Execute(HandleAllocated() ? Handle() : nullptr)) return;
    FileName = D.FileName;
  }
  TryLoadPlaylist(FileName);
}

void TFrmViewer::SpItPlaylistSaveClick(TObject*) {
  std::wstring FileName;
  // 1 stays when a host callback does not set a filter index.
  int FilterIndex = 1;
  if (OnSavePlaylistDialog) {
    if (!OnSavePlaylistDialog(FileName, FilterIndex)) return;
  } else {
    TSaveDialog D(nullptr);
    // The writer may add an extension: the question about an existing file is asked on the name
    // it will really write (SavePlaylist), not by the dialog.
    D.Options &= ~static_cast<TOpenOptions>(ofOverwritePrompt);
    D.Filter = PlaylistSaveFilter(GetLangConstant(L"QZDialogFiltersSimplePL"));
    if (GlobalSettings::Files::ShowHiddenSystem) D.Options |= ofForceShowHidden;
    if (!D.Execute(HandleAllocated() ? Handle() : nullptr)) return;
    FileName = D.FileName;
    FilterIndex = D.FilterIndex;
  }
  // Both the callback and the dialog end here; SavePlaylist asks about overwriting.
  SavePlaylist(FileName, FilterIndex);
}

bool TFrmViewer::SavePlaylist(const std::wstring& FileName, int FilterIndex) {
  // The filter index picks the format; an unknown index or an empty name returns false without any
  // message.
  const TPlaylistSaveKind Kind = PlaylistSaveKindOf(FilterIndex);
  if (Kind == pskNone || FileName.empty()) return false;
  const std::wstring Target = PlaylistSaveTarget(Kind, FileName);
  // Only Yes goes on; No returns false and writes nothing.
  if (FileExists(Target) && ShowTaskMessageBox(Target + L"\r\nThis file already exists. Do you want to replace it?",
                                               MB_YESNO | MB_ICONWARNING) != IDYES)
    return false;
  // Stays false for pskNone and for a writer that reports failure, which leads to the error box
  // below.
  bool Ok = false;
  try {
    // Each writer gets the name as chosen, while the question and the error box use Target.
    switch (Kind) {
      case pskM3U8: Ok = FList->SaveToM3U(FileName, true, false, true, true); break;
      case pskM3U8BOM: Ok = FList->SaveToM3U(FileName, true, true, true, true); break;
      case pskM3U: Ok = FList->SaveToM3U(FileName, false, false, true, true); break;
      case pskXSPF: Ok = FList->SaveToXSPF(FileName, true); break;
      case pskSimpleANSI: Ok = FList->SaveToFile(FileName, TEncoding::ANSI()); break;
      case pskSimpleUTF8: Ok = FList->SaveToFile(FileName, TEncoding::UTF8()); break;
      case pskSimpleUTF16LE: Ok = FList->SaveToFile(FileName, TEncoding::Unicode()); break;
      case pskSimpleUTF16BE: Ok = FList->SaveToFile(FileName, TEncoding::BigEndianUnicode()); break;
      case pskNone: break;
    }
  } catch (const std::exception& E) {
    ShowTaskMessageDlg(ErrorText(E), GetLangConstant(L"QZUnexpectedError"), cbOK, tiError);
    return false;
  }
  if (!Ok)
    ShowTaskMessageDlg(L"The playlist could not be written:\r\n" + Target, GetLangConstant(L"QZUnexpectedError"), cbOK,
                       tiError);
  return Ok;
}

void TFrmViewer::SpItPlaylistRemoveClick(TObject*) {
  // The tree's selection is copied into the flags first, so a removal from the Delete key or the
  // toolbar sees the rows as they are selected now.
  SyncPlaylistSelection();
  std::vector<bool> Selected;
  bool Any = false;
  // The flags are copied before anything is removed, so their indexes match the list as it was.
  for (int i = 0; i < FList->Count(); ++i) {
    Selected.push_back(FList->PlayListItem(i)->Selected);
    Any = Any || Selected.back();
  }
  if (!Any) return;
  // Whether an entry was shown at all, judged against the list before removal.
  const bool WasShowing = FCurrentIdxFromList >= 0 && FCurrentIdxFromList < FList->Count();
  const TRemovalPlan Plan = PlanRemoval(Selected, FCurrentIdxFromList);
  // Removed from the end backwards so that lower indexes still name the same entries: with 1 and 3
  // of 5 selected, entry 3 goes first, then entry 1; the other order would shift entry 3 to 2.
  for (int i = FList->Count() - 1; i >= 0; --i)
    if (Selected[static_cast<size_t>(i)]) FList->RemovePlaylistItem(i);
  RefreshPlaylistView();
  if (!WasShowing) {
    FCurrentIdxFromList = -1;
  } else if (Plan.CurrentAfter >= 0) {
    FCurrentIdxFromList = Plan.CurrentAfter;
  } else {
    bool Shown = false;
    // Otherwise NextToShow, when it lies inside the shortened list, becomes the current entry and
    // is shown, the old index becoming the previous one.
    if (Plan.NextToShow >= 0 && Plan.NextToShow < FList->Count()) {
      FPreviousCurrentIdxFromList = FCurrentIdxFromList;
      FCurrentIdxFromList = Plan.NextToShow;
      Shown = ShowFile(FList->PlayListItem(Plan.NextToShow)->FilePath);
    }
    // Nothing left to show, or showing failed: the frame is emptied, and with the path cleared
    // ShowOpenWithToolbar hides both open-with toolbars.
    if (!Shown) {
      FCurrentIdxFromList = -1;
      FPreviousCurrentIdxFromList = -1;
      FLongFilePath.clear();
      FLongFileName.clear();
      CloseViews(nullptr);
      UpdateCurFileLabel();
      ShowOpenWithToolbar();
    }
  }
  // Repaints the state marks for the new current index, which was set after RefreshPlaylistView
  // ran.
  FLvPlaylist->Invalidate();
}
