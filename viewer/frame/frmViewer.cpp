/*
 * Hosts the viewer frame: builds its toolbar and views, keeps the file list, and shows each file
 * the list, the toolbar or the host asks for. ShowFile tests the lock, recognises playlists,
 * gathers the facts for ChooseViewerMode and runs the chosen mode's handler; the handlers share
 * CloseViews, which hides every other display, and the saved place (FSavPos and the selection)
 * that carries the position between text modes. Displays other than the text and picture views
 * come from factories on first use. Media lists are played on by PlayOnStep in time slices, and
 * the settings live in one process-wide TFrmViewerIni.
 */
#include "viewer/frame/frmViewer.h"

#include <algorithm>
#include <mutex>

#include "fileops/progress/uLockingProcess.h"
#include "foundation/lang/DKLang.h"
#include "foundation/ui/DKLangController.h"
#include "foundation/thumbs/ImageExtract.h"
#include "foundation/common/QZCommons.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/textview/ATEncodings.h"
#include "platform/ui/Menus.h"
#include "platform/vtree/VirtualTrees.h"
#include "platform/toolbars/SpTBXControls.h"
#include "viewer/frame/QZImageView.h"
#include "viewer/frame/QZViewerSearch.h"
#include "viewer/playlist/PlaylistFormats.h"
#include "viewer/playlist/QZPlayListsMngr.h"
#include "viewer/textview/QZATViewer.h"

namespace {

// Shared by every frame of the process and replaced whole by LoadFromIni; until then it is null
// and each reader falls back to its defaults (OpenFileList loads a placeholder first).
std::unique_ptr<TFrmViewerIni> GViewerIni;

// How much of a file's start the playlist detection reads.
constexpr std::size_t kHeadBytes = 64 * 1024;
constexpr int kWatchIntervalMs = 250;

std::wstring ExeFolder() {
  wchar_t Buf[MAX_PATH * 2];
  const DWORD N = GetModuleFileNameW(nullptr, Buf, MAX_PATH * 2);
  return IncludeTrailingPathDelimiter(ExtractFileDir(std::wstring(Buf, N)));
}

// The key's default value (no value name) when it is a string; empty when absent, of another type
// or longer than the 512-character buffer.
std::wstring RegDefaultValue(HKEY Root, const std::wstring& Key) {
  wchar_t Buf[512];
  DWORD Size = sizeof(Buf);
  if (RegGetValueW(Root, Key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, Buf, &Size) != ERROR_SUCCESS) return {};
  return Buf;
}

// A path whose attributes cannot be read is neither folder nor file, so a missing path fails both
// tests.
bool IsFolder(const std::wstring& Path) {
  const DWORD A = GetFileAttributesW(Path.c_str());
  return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY);
}
bool IsFile(const std::wstring& Path) {
  const DWORD A = GetFileAttributesW(Path.c_str());
  return A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY);
}

// An empty result makes DeleteTempFiles delete nothing.
std::wstring TempFolder() {
  wchar_t Buf[MAX_PATH + 1];
  const DWORD N = GetTempPathW(MAX_PATH + 1, Buf);
  return N ? IncludeTrailingPathDelimiter(std::wstring(Buf, N)) : std::wstring();
}

// Opened with every sharing allowed, so only a holder that shares nothing, or a lack of access,
// makes it fail.
bool FileReadable(const std::wstring& Path) {
  HANDLE H = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (H == INVALID_HANDLE_VALUE) return false;
  CloseHandle(H);
  return true;
}

// The first Count bytes of a file (fewer when it is shorter or cannot be read).
std::string ReadHead(const std::wstring& Path, std::size_t Count) {
  // The buffer shrinks to what was read, so a missing or unreadable file gives an empty text.
  std::string B(Count, '\0');
  HANDLE H = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD Got = 0;
  if (H == INVALID_HANDLE_VALUE || !ReadFile(H, B.data(), static_cast<DWORD>(Count), &Got, nullptr)) Got = 0;
  if (H != INVALID_HANDLE_VALUE) CloseHandle(H);
  B.resize(Got);
  return B;
}

// Whether the text is UTF-8: a mark, or the whole file valid UTF-8 with characters beyond ASCII
// (the one judgement of the source view, the compare and the line reader, so that a file whose
// first such character comes late is not shown in the code page).
bool FileIsUTF8(const std::wstring& Path) {
  try {
    // A detection that throws counts as not UTF-8, so the file is shown in the code page.
    return DetectFileEncoding(Path) == TEncoding::UTF8();
  } catch (const Exception&) {
    return false;
  }
}

// Size and last write of a file; false when it is not there.
bool FileStamp(const std::wstring& Path, std::int64_t& Size, std::int64_t& Written) {
  WIN32_FILE_ATTRIBUTE_DATA D{};
  if (!GetFileAttributesExW(Path.c_str(), GetFileExInfoStandard, &D)) return false;
  // Both values arrive as two 32-bit halves, joined high part first.
  Size = (std::int64_t(D.nFileSizeHigh) << 32) | D.nFileSizeLow;
  Written = (std::int64_t(D.ftLastWriteTime.dwHighDateTime) << 32) | D.ftLastWriteTime.dwLowDateTime;
  return true;
}

}  // namespace

// Watches one file: a change notification on its folder, looked at from a timer; the file counts
// as changed when its size or last write differs from what it was when watching began, or when
// it is gone.
class TViewerFileWatch {
 public:
  // The timer belongs to Owner and stays off until Start; each tick runs Check.
  TViewerFileWatch(TComponent* Owner, std::function<void()> OnChange) : FOnChange(std::move(OnChange)) {
    FTimer = new TTimer(Owner);
    FTimer->SetEnabled(false);
    FTimer->SetInterval(kWatchIntervalMs);
    FTimer->OnTimer = [this](TObject*) { Check(); };
  }
  ~TViewerFileWatch() { Stop(); }
  // Stop comes first, so one file is watched at a time. The stamp read here is what Check compares
  // with, and a file without one starts nothing. The notification covers only the file's own
  // folder, not its subfolders; when it cannot be had, Check reads the stamp on every tick.
  void Start(const std::wstring& Path) {
    Stop();
    FPath = Path;
    if (!FileStamp(Path, FSize, FWritten)) return;
    FNotify = FindFirstChangeNotificationW(
        ExtractFileDir(Path).c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    FTimer->SetEnabled(true);
  }
  // May be called again: the handle is marked closed and the path cleared, so a pending Check
  // returns at once.
  void Stop() {
    if (FTimer) FTimer->SetEnabled(false);
    if (FNotify != INVALID_HANDLE_VALUE) FindCloseChangeNotification(FNotify);
    FNotify = INVALID_HANDLE_VALUE;
    FPath.clear();
  }

 private:
  void Check() {
    if (FPath.empty()) return;
    // Without a notification handle (a folder that cannot be watched) the stamp is read each time.
    if (FNotify != INVALID_HANDLE_VALUE) {
      // A zero wait only polls. The notification is re-armed before the stamp is compared so that
      // a later change signals again; a change to any other file of the folder signals too, which
      // is why the stamp decides.
      if (WaitForSingleObject(FNotify, 0) != WAIT_OBJECT_0) return;
      FindNextChangeNotification(FNotify);
    }
    std::int64_t S = 0, W = 0;
    if (FileStamp(FPath, S, W) && S == FSize && W == FWritten) return;
    // A missing file (no stamp) counts as changed. The timer stops so that the callback runs once
    // until the next Start.
    FTimer->SetEnabled(false);
    FOnChange();
  }
  std::function<void()> FOnChange;
  TTimer* FTimer = nullptr;
  HANDLE FNotify = INVALID_HANDLE_VALUE;
  std::wstring FPath;
  std::int64_t FSize = 0, FWritten = 0;
};

TFrmViewerIni* ViewerIni() { return GViewerIni.get(); }

// A first caller that arrives during the constructor's build waits for it to end; every caller
// then shares the one list.
const TQZExtensionList& ImageExtensions() {
  static const TQZExtensionList L = BuildImageExtensions(WICExtensions());  // thread-safe start
  return L;
}

// Every subkey of the player's extension key whose Runtime value is 6 or 7, named with its dot
// (ShowFile tests FExtensionDot); a missing key leaves the list empty.
const TQZExtensionList& WMPExtensions() {
  static TQZExtensionList L;
  static std::once_flag Once;
  std::call_once(Once, [] {
    HKEY K = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Multimedia\\WMPlayer\\Extensions", 0, KEY_READ, &K) !=
        ERROR_SUCCESS)
      return;
    wchar_t Name[256];
    for (DWORD i = 0;; ++i) {
      DWORD Len = 256;
      if (RegEnumKeyExW(K, i, Name, &Len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      DWORD Runtime = 0, Size = sizeof(Runtime);
      if (RegGetValueW(K, Name, L"Runtime", RRF_RT_REG_DWORD, nullptr, &Runtime, &Size) == ERROR_SUCCESS &&
          (Runtime == 6 || Runtime == 7))
        L.Add(Name);
    }
    RegCloseKey(K);
  });
  return L;
}

// Not constant: UpdateViewerSettings replaces it with the setting's list, and SaveToIni writes it
// back joined by commas.
TQZExtensionList& PEExtensions() {
  static TQZExtensionList L = TQZExtensionList::FromText(DefaultPEExtensions, L",");
  return L;
}

// The handler key is looked up under the extension, under SystemFileAssociations for it, then
// under the extension's ProgId; a non-empty default value anywhere counts. A name without an
// extension, or with only the dot, has none.
bool PreviewHandlerRegistered(const std::wstring& FileName) {
  static const std::wstring Handler = L"\\shellex\\{8895b1c6-b41f-4c1c-a562-0d564250836f}";
  const std::wstring Ext = ExtractFileExt(FileName);
  if (Ext.size() < 2) return false;
  if (!RegDefaultValue(HKEY_CLASSES_ROOT, Ext + Handler).empty()) return true;
  if (!RegDefaultValue(HKEY_CLASSES_ROOT, L"SystemFileAssociations\\" + Ext + Handler).empty()) return true;
  const std::wstring ProgId = RegDefaultValue(HKEY_CLASSES_ROOT, Ext);
  return !ProgId.empty() && !RegDefaultValue(HKEY_CLASSES_ROOT, ProgId + Handler).empty();
}

// Both programs are looked for in the Resources folder beside the executable.
std::wstring SumatraPDFPath() { return ExeFolder() + L"Resources\\SumatraPDF\\SumatraPDF.exe"; }
std::wstring BeatDropPath() { return ExeFolder() + L"Resources\\BeatDrop\\BeatDrop.exe"; }

// ---------------------------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------------------------

TFrmViewer::TFrmViewer(TComponent* AOwner) : TFrame(AOwner) {
  SetName(L"FrmViewer");
  FList = GetPlaylistManager();
  BuildToolbar();
  CreateShell();
  CreatePlaylistPane();
  CreateMetadataPane();
  // The caption shows through when no display is visible.
  FViewersPanel = new TPanel(this);
  FViewersPanel->SetName(L"PanelViewers");
  FViewersPanel->SetParent(this);
  FViewersPanel->SetAlign(alClient);
  FViewersPanel->SetBevelOuter(bvNone);
  FViewersPanel->SetCaption(L"Nothing to preview");
  FATViewer = new TQZATViewer(this);
  FATViewer->SetParent(FViewersPanel);
  FATViewer->SetAlign(alClient);
  FATViewer->SetVisible(false);
  // The frame chooses the mode itself, so the text view's own detection stays off.
  FATViewer->ModeDetect = false;
  FImgView = new TQZImageView(this);
  FImgView->SetParent(FViewersPanel);
  FImgView->SetAlign(alClient);
  FImgView->SetVisible(false);
  // A second picture view serves as the page that says a display is missing (ShowUnavailable).
  FUnavailable = new TQZImageView(this);
  FUnavailable->SetParent(FViewersPanel);
  FUnavailable->SetAlign(alClient);
  FUnavailable->SetVisible(false);
  // The watch only raises FFileHasChanged; ReloadIfNeeded asks the user and reloads.
  FWatch = std::make_unique<TViewerFileWatch>(this, [this] { FileWatchFired(); });
  FTextPopup = new TSpTBXPopupMenu(this);
  FTextPopup->SetName(L"SpTBXPopupMenuTexts");
  FMenuSaveAs = new TSpTBXItem(this);
  FMenuSaveAs->SetName(L"SpTBXMenuSaveAs");
  FMenuSaveAs->SetCaption(L"Save as...");
  FMenuExportHTML = new TSpTBXItem(this);
  FMenuExportHTML->SetName(L"SpTBXMenuExportHTML");
  FMenuExportHTML->SetCaption(L"Export to HTML...");
  FTextPopup->Items()->Add(FMenuSaveAs);
  FTextPopup->Items()->Add(FMenuExportHTML);
  CreateTextTools();
  // By default the lock dialog's own answer; replacing it changes how ShowFile treats a locked
  // file.
  OnLockedFileDialog = [](TLockingProcess& Lock) { return Lock.ShowDialog(); };
  // The lists the first file's mode needs (the installed decoders, the registry's media types)
  // are built while the frame waits for it; the first use waits for what is not done yet.
  FListsBuilder = std::thread([] {
    ImageExtensions();
    WMPExtensions();
  });
  // The captions as built, then in the language in use; a switch later comes back here.
  FLangController->Loaded();
}

TFrmViewer::~TFrmViewer() {
  // Joined first: a std::thread destroyed while still joinable ends the process.
  if (FListsBuilder.joinable()) FListsBuilder.join();
  if (FDropTarget) FDropTarget->Unregister();
  FDropTarget.reset();
  DestroyShell();
  FWatch.reset();
  // Each display built so far is closed before the frame goes.
  for (auto& D : FDisplays)
    if (D) D->Close();
  // The list's temporary copies are deleted only when it was opened with DeleteFilesOnDestroy.
  if (FList && FList->Count() > 0 && FKillFilesOnDestroy) {
    auto Paths = FList->FilePathsAsStrings();
    std::vector<std::wstring> V;
    for (int i = 0; i < Paths->Count(); ++i) V.push_back(Paths->Strings(i));
    DeleteTempFiles(V);
  }
}

void TFrmViewer::BuildToolbar() {
  FDock = new TSpTBXDock(this);
  FDock->SetName(L"TBXDockViewer");
  FDock->SetParent(this);
  FDock->SetPosition(dpTop);
  FTbMain = new TSpTBXToolbar(this);
  FTbMain->SetName(L"TBXTbVwMain");
  FTbMain->SetCaption(L"Viewer");
  FTbMain->SetShowCaptions(true);
  FTbMain->SetParent(FDock);
  struct TModeItem {
    TQZViewerMode Mode;
    const wchar_t* Name;
    const wchar_t* Shortcut;
    const wchar_t* Hint;
    void (TFrmViewer::*Click)(TObject*);
  };
  // In the order of the toolbar; the image mode has no item of its own (the "MM" item shows it).
  static const TModeItem Items[] = {
      {vQZmodeText, L"TBXItModeText", L"Alt+T", L"Display the file in text mode", &TFrmViewer::TBXItModeTextClick},
      {vQZmodeBinary, L"TBXItModeBinaire", L"Alt+B", L"Display the file in binary mode",
       &TFrmViewer::TBXItModeBinaireClick},
      {vQZmodeHex, L"TBXItModeHexa", L"Alt+H", L"Display the file in hexadecimal mode",
       &TFrmViewer::TBXItModeHexaClick},
      {vQZmodeUnicode, L"TBXItModeUnicode", L"Alt+U", L"Display the file in unicode mode",
       &TFrmViewer::TBXItModeUnicodeClick},
      {vQZmodeUHex, L"TBXItModeUHex", L"Shift+Alt+U", L"Display the file in unicode hexadecimal mode",
       &TFrmViewer::TBXItModeUHexClick},
      {vQZmodeRTF, L"TBXItModeRtf", L"Alt+R", L"Display the file in Rich Text File mode",
       &TFrmViewer::TBXItModeRtfClick},
      {vQZmodeVideo, L"TBXItModeMM", L"Alt+M", L"Display the file in multimedia mode", &TFrmViewer::TBXItModeMMClick},
      {vQZmodeOLE, L"TBXItModeOLE", L"Alt+O", L"Display a rendering done by Windows", &TFrmViewer::TBXItModeOLEClick},
      {vQZmodeWeb, L"TBXItModeWeb", L"Alt+E", L"Display the file in web mode", &TFrmViewer::TBXItModeWebClick},
      {vQZmodeSumatra, L"TBXItModeSumatraPDF", nullptr, L"Display the file using SumatraPDF",
       &TFrmViewer::TBXItModeSumatraPDFClick},
      {vQZmodeWLX, L"TBXItModeWLX", L"Alt+A", L"Display the file using WLX plugins", &TFrmViewer::TBXItModeWLXClick},
  };
  // One loop wires every mode item: the click goes through its row's member pointer, radio group 1
  // leaves one item checked, and FModeItems keeps each item under its mode for CheckModeItem. The
  // WLX item gets a separator before it.
  for (const TModeItem& M : Items) {
    if (M.Mode == vQZmodeWLX) FTbMain->Items()->Add(new TSpTBXSeparatorItem(this));
    auto* It = new TSpTBXItem(this);
    It->SetName(M.Name);
    It->SetCaption(ViewerModeCaption(M.Mode));
    It->SetHint(M.Hint);
    if (M.Shortcut) It->SetShortCut(TextToShortCut(M.Shortcut));
    It->SetRadioItem(true);
    It->SetGroupIndex(1);
    auto Click = M.Click;
    It->OnClick = [this, Click](TObject* Sender) { (this->*Click)(Sender); };
    FTbMain->Items()->Add(It);
    FModeItems[M.Mode] = It;
  }
  // So that CheckModeItem for a picture checks the MM item.
  FModeItems[vQZmodeImage] = FModeItems[vQZmodeVideo];
  // The WLX item is hidden, and the SumatraPDF item shows only when its program is found beside
  // the executable.
  FModeItems[vQZmodeWLX]->SetVisible(false);
  FModeItems[vQZmodeSumatra]->SetVisible(FileExists(SumatraPDFPath()));
  FTbMain->Items()->Add(new TSpTBXSeparatorItem(this));
  FItPrev = new TSpTBXItem(this);
  FItPrev->SetName(L"TBXItPrev");
  FItPrev->SetCaption(L"Prev");
  FItPrev->SetHint(L"Previous file");
  FItPrev->SetShortCut(TextToShortCut(L"Alt+P"));
  FItPrev->OnClick = [this](TObject* S) { TBXItPrevClick(S); };
  FItNext = new TSpTBXItem(this);
  FItNext->SetName(L"TBXItNext");
  FItNext->SetCaption(L"Next");
  FItNext->SetHint(L"Next file");
  FItNext->SetShortCut(TextToShortCut(L"Alt+N"));
  FItNext->OnClick = [this](TObject* S) { TBXItNextClick(S); };
  FItPrev->SetEnabled(false);
  FItNext->SetEnabled(false);
  FTbMain->Items()->Add(FItPrev);
  FTbMain->Items()->Add(FItNext);
  FTbMain->Items()->Add(new TSpTBXSeparatorItem(this));
  FItDetach = new TSpTBXItem(this);
  FItDetach->SetName(L"TBXItDetach");
  FItDetach->SetCaption(L"Detach window");
  FItDetach->SetHint(L"Detach window");
  FItDetach->OnClick = [this](TObject* S) { TBXItDetachClick(S); };
  FItExit = new TSpTBXItem(this);
  FItExit->SetName(L"TBXItExit");
  FItExit->SetCaption(L"Close window");
  FItExit->SetHint(L"Quit viewer");
  FItExit->OnClick = [this](TObject* S) { TBXItExitClick(S); };
  FTbMain->Items()->Add(FItDetach);
  FTbMain->Items()->Add(FItExit);
}

// A click during full-screen playback only leaves full screen. Otherwise a close query is posted,
// and only when the frame sits directly on the main form and has a window; under any other parent
// the item does nothing.
void TFrmViewer::TBXItExitClick(TObject*) {
  // A medium playing full screen first goes back to the window; the next "Close window" closes.
  if (IViewerDisplay* D = Display(vdkPlayer);
      D && D->Player() && D->Control()->Visible() && D->Player()->PlayingFullScreen()) {
    D->Player()->LeaveFullScreen();
    return;
  }
  // Posted: the host's answer may end this process, which must not happen inside the click.
  if (Parent() && Parent() == Application.MainForm() && HandleAllocated())
    PostMessageW(Handle(), WM_VIEWERCLOSEQUERY, 0, 0);
}

void TFrmViewer::TBXItDetachClick(TObject*) {
  if (OnDetachQuery) OnDetachQuery(this);
}

// A new factory drops the display the old one made, so the next EnsureDisplay builds from the new
// one.
void TFrmViewer::SetDisplayFactory(TViewerDisplayKind Kind, TViewerDisplayFactory Factory) {
  FDisplays[Kind].reset();
  FFactories[Kind] = std::move(Factory);
}

// Built on first use and hidden at once, so only the handler that shows it makes it visible. A
// missing factory, or one that returns null, gives null, and callers then show the unavailable
// page.
IViewerDisplay* TFrmViewer::EnsureDisplay(TViewerDisplayKind Kind) {
  if (!FDisplays[Kind] && FFactories[Kind]) {
    FDisplays[Kind] = FFactories[Kind](FViewersPanel);
    if (FDisplays[Kind] && FDisplays[Kind]->Control()) FDisplays[Kind]->Control()->SetVisible(false);
  }
  return FDisplays[Kind].get();
}

// ---------------------------------------------------------------------------------------------
// File list
// ---------------------------------------------------------------------------------------------

bool TFrmViewer::OpenFileList(TStrings* FileList, bool DeleteFilesOnDestroy, bool FreePassedListObject) {
  // A host that never called LoadFromIni gets settings from a placeholder name, so every later
  // reader finds GViewerIni.
  if (!GViewerIni) LoadFromIni(L"DummyFile", L"DummySection");
  // The old list goes first, with its temporary copies deleted when it was opened to delete them.
  if (FList->Count() > 0) {
    if (FKillFilesOnDestroy) {
      auto Paths = FList->FilePathsAsStrings();
      std::vector<std::wstring> V;
      for (int i = 0; i < Paths->Count(); ++i) V.push_back(Paths->Strings(i));
      DeleteTempFiles(V);
    }
    FList->ClearPlaylist();
  }
  // A null list has still cleared the old one; the views stay as they were.
  if (!FileList) return false;
  // Copied before the caller's list may be freed.
  std::vector<std::wstring> Copy;
  for (int i = 0; i < FileList->Count(); ++i) Copy.push_back(FileList->Strings(i));
  if (FreePassedListObject) delete FileList;
  FKillFilesOnDestroy = DeleteFilesOnDestroy;
  if (Copy.empty()) {
    FLongFilePath.clear();
    FLongFileName.clear();
    CloseViews(nullptr);
    return false;
  }
  // The new list starts at its first entry, with no previous one.
  FPreviousCurrentIdxFromList = -1;
  FCurrentIdxFromList = 0;
  FPlayOn.Generation = FPlayOn.Generation >= 0x7FFFFFFF ? 1 : FPlayOn.Generation + 1;  // a search of the old list ends
  FList->AssignList(Copy);
  RefreshPlaylistView();
  // One file keeps its own messages (not found, cannot be played); several media files are
  // played as a list, past entries that are missing or cannot be played. A list of other files
  // keeps the messages of each file.
  if (FList->Count() > 1 && ListIsMedia()) return PlayListFromStart();
  // A null first entry takes the empty-name path, which clears the views and returns false.
  const TQZPlayListItem* First = FList->PlayListItem(0);
  return ShowFile(First ? First->FilePath : std::wstring());
}

// Each listed path inside the temporary folder is deleted, failures ignored; paths elsewhere stay.
// Then the first path's folder is removed, which the system does only when it is empty.
void TFrmViewer::DeleteTempFiles(const std::vector<std::wstring>& Paths) {
  const std::wstring T = TempFolder();
  if (T.empty() || Paths.empty()) return;
  for (const std::wstring& P : Paths)
    if (IsInTempFolder(P, T)) DeleteFileW(P.c_str());
  const std::wstring Folder = TempFolderToRemove(Paths.front(), T);
  if (!Folder.empty()) RemoveDirectoryW(Folder.c_str());  // only when empty
}

void TFrmViewer::Clear() { ShowFile(std::wstring()); }

// The index is set before ShowFile because the media handlers mark FCurrentIdxFromList when a
// medium fails. A failed show restores both indices, so the list still points at what is shown; an
// out-of-range index, such as -1 at the list's end, does nothing.
void TFrmViewer::MoveToIndex(int Index, bool KeepPrevious) {
  if (Index < 0 || Index >= FList->Count()) return;
  const int Former = FCurrentIdxFromList, FormerPrevious = FPreviousCurrentIdxFromList;
  FCurrentIdxFromList = Index;
  if (ShowFile(FList->PlayListItem(Index)->FilePath)) {
    if (KeepPrevious) FPreviousCurrentIdxFromList = Former;
  } else {
    FCurrentIdxFromList = Former;
    FPreviousCurrentIdxFromList = FormerPrevious;
  }
  FLvPlaylist->Invalidate();  // the mark of the entry shown
}

// Without settings the list does not wrap.
void TFrmViewer::TBXItNextClick(TObject*) {
  MoveToIndex(NextListIndex(FCurrentIdxFromList, FList->Count(), GViewerIni && GViewerIni->ViMMRepeat), true);
}

void TFrmViewer::TBXItPrevClick(TObject*) {
  MoveToIndex(PrevListIndex(FCurrentIdxFromList, FList->Count(), GViewerIni && GViewerIni->ViMMRepeat), true);
}

void TFrmViewer::ListRowChosen(int Index) {
  const TQZPlayListItem* Item = FList->PlayListItem(Index);
  // The entry already shown (same file name) and a list of one are ignored; a chosen row does not
  // become the previous entry.
  if (!Item || Item->Filename == FLongFileName || FList->Count() < 2) return;
  MoveToIndex(Index, false);
}

// ---------------------------------------------------------------------------------------------
// Opening a file
// ---------------------------------------------------------------------------------------------

bool TFrmViewer::ShowFile(const std::wstring& FileName) {
  // A file opened without a list becomes a list of one, so Prev, Next and the list's mark have an
  // entry.
  if (FList->Count() == 0 && !FileName.empty()) {
    FList->AddPlaylistItemPath(FileName);
    FPreviousCurrentIdxFromList = -1;
    FCurrentIdxFromList = 0;
  }
  // Media failures are announced while this open runs; the flag drops at its end, so a later
  // toolbar attempt that fails goes to the binary view without a message.
  FShowMMError = true;
  // The media-key hook stays off unless ShowMedia plays a medium.
  SetShellHookActive(false);
  // An empty name clears the shown file, the metadata and the views, and returns false.
  if (FileName.empty()) {
    FLongFilePath.clear();
    FLongFileName.clear();
    ClearMetadata();
    CloseViews(nullptr);
    AfterFileShown();
    return false;
  }

  // Lock test: every sharing allowed, so that only a holder that shares nothing stops us.
  if (IsFile(FileName)) {
    HANDLE H = CreateFileW(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (H == INVALID_HANDLE_VALUE) {
      const DWORD Err = GetLastError();
      std::wstring M = Trim(SysErrorMessage(Err));
      if (M.empty()) M = L"The file cannot be read (error " + IntToStr(Err) + L").";
      TLockingProcess Lock(FileName, this);
      // Retry and OK test the file again and open it when it is free; OK then stops even when it
      // is still held, Retry asks again who holds it and shows the dialog again, and any other
      // answer stops at once.
      while (Lock.IsLocked()) {
        const int Answer = OnLockedFileDialog ? OnLockedFileDialog(Lock) : mrCancel;
        if (Answer != mrRetry && Answer != mrOk) break;
        // Free now? Then it is opened again, and that open's own result is the answer.
        if (FileReadable(FileName)) return ShowFile(FileName);
        if (Answer == mrOk) break;
        Lock.QueryLockers();
      }
      // The holders found by the lock query are added to the system's message as "name (process
      // id)", joined by commas.
      std::wstring Holders;
      for (auto& P : Lock.LockingProcesses())
        Holders += (Holders.empty() ? L"" : L", ") + P->ProcessName() + L" (process " + IntToStr(P->ProcessId()) + L")";
      if (!Holders.empty()) M += L"\r\nThe file is held by " + Holders + L".";
      // Unlike a missing file, an unreadable one clears the shown path and closes the views before
      // the message.
      FLongFilePath.clear();
      FLongFileName.clear();
      CloseViews(nullptr);
      ShowTaskMessageBox(M + L"\r\n" + FileName, MB_ICONERROR);
      return false;
    }
    CloseHandle(H);
  }

  // The hourglass is put back on every way out, returns and exceptions alike.
  struct TBusyCursor {
    TCursor Saved = Screen.Cursor();
    TBusyCursor() { Screen.SetCursor(crHourGlass); }
    ~TBusyCursor() { Screen.SetCursor(Saved); }
  } Busy;
  ClearMetadata();
  // Kept to be put back when the name turns out to be neither file, folder nor stream.
  const std::wstring PrevPath = FLongFilePath, PrevName = FLongFileName, PrevExt = FExtension,
                     PrevExtDot = FExtensionDot;
  FLongFilePath = FileName;
  FLongFileName = ExtractFileName(FileName);
  FFileIsUTF8 = false;
  FExtensionDot = ExtractFileExt(FileName);
  FExtension = StringReplace(FExtensionDot, L".", L"", rfReplaceAll);
  // The host hears of the open after the path, name and extension are set.
  if (OnFileOpened) OnFileOpened(this);
  FRealPlayListPlaying = false;

  bool Result = true;
  // The first line (or the extension) tells a playlist: most ".txt" and ".xml" files are not, and
  // are never read whole for that.
  if (IsFile(FileName) && GViewerIni && GViewerIni->ViDetectMode && PlaylistMasks().Contains(L"*." + FExtension) &&
      DetectPlaylistContent(ReadHead(FileName, kHeadBytes), FileName) != ptUnk && TryLoadPlaylist(FLongFilePath)) {
    // A list file that loads is shown as its entries; FRealPlayListPlaying makes the text handlers
    // reopen the list file itself in the mode chosen (BeginTextHandler).
    FRealPlayListPlaying = true;
    return true;
  }
  if (IsFile(FileName)) {
    // A size that cannot be read (negative) counts as 0.
    FFileSize = std::max<std::int64_t>(0, GetFileSizeByName(FileName, true));
    TModeFacts F;
    F.ForcedMode = GetForcedViewModeForFile(FLongFileName);
    F.ModeDetect = !GViewerIni || GViewerIni->ViDetectMode;
    F.ModeToUse = FModeToUse;
    F.Size = FFileSize;
    F.Extension = FExtension;
    // Facts are gathered only with no forced mode, detection on and a non-empty file; otherwise
    // ChooseViewerMode decides from ForcedMode, ModeToUse and the defaults.
    if (F.ForcedMode < 0 && F.ModeDetect && F.Size > 0) {
      F.Detected = TATViewer::DetectMode(FLongFilePath);
      F.IsImage = ImageExtensions().Contains(FExtension);
      F.IsWMPMedia = WMPExtensions().Contains(FExtensionDot);
      F.IsMedia = MediaExtensions().Contains(FExtension);
      if ((F.IsMedia || F.IsWMPMedia) && MediaExtensionMayBeText(FExtension)) {
        // A TypeScript source is no video: its content decides.
        const std::string Head = ReadHead(FLongFilePath, 4096);
        // Not a transport stream: neither media list applies, and the mode is detected again from
        // the first 4096 bytes.
        if (!IsMpegTransportStream(reinterpret_cast<const std::uint8_t*>(Head.data()), Head.size())) {
          F.IsMedia = F.IsWMPMedia = false;
          F.Detected = ATDetectContentMode(Head);
        }
      }
      F.IsPE = PEExtensions().Contains(LowerCase(FExtension));
      F.HasPreviewHandler = PreviewHandlerRegistered(FLongFilePath);
      F.SumatraInstalled = FileExists(SumatraPDFPath());
      F.IsSumatraExt = SumatraExtensions().Contains(FExtension);
    }
    const TModeChoice C = ChooseViewerMode(F);
    FModeToUse = C.Mode;
    FPreview = C.Preview;
    // The new file starts at its top: the handlers restore FSavPos and the selection after they
    // open it.
    FATViewer->SetSelection(0, 0, false);
    FATViewer->SetPosOffset(0);
    FSavSelStart = FSavSelLength = FSavPos = 0;
    // Unicode, RTF and Web are offered to the source view first and fall to HandlerModeFor's
    // handler when it declines. The multimedia mode starts from the first back-end of the order.
    switch (FModeToUse) {
      case vQZmodeUnicode:
      case vQZmodeRTF:
      case vQZmodeWeb:
        if (TryOpenInSourceView()) break;
        RunHandler(HandlerModeFor(FModeToUse, FPreview, FExtension));
        break;
      case vQZmodeVideo:
        FMMFrmwrkUsed = 0;
        TBXItModeMMClick(nullptr);
        break;
      default: RunHandler(HandlerModeFor(FModeToUse, FPreview, FExtension)); break;
    }
    // Pausing at the start holds for one file only.
    StartMMPaused = false;
  } else if (IsFolder(FileName)) {
    // A folder only closes the views and counts as shown.
    CloseViews(nullptr);
  } else if (IsMediaStreamURL(FileName)) {
    FMMFrmwrkUsed = 0;
    TBXItModeMMClick(nullptr);
  } else {
    // The file shown before stays, and so does its path: what acts on the shown file must not act
    // on the missing one.
    FLongFilePath = PrevPath;
    FLongFileName = PrevName;
    FExtension = PrevExt;
    FExtensionDot = PrevExtDot;
    ShowTaskMessageBox(GetLangConstant(L"QZErrItemNotFound") + L"\r\n" + FileName, MB_ICONERROR);
    return false;
  }
  Realign();
  FShowMMError = false;
  AfterFileShown();
  return Result;
}

void TFrmViewer::AfterFileShown() {
  UpdateCurFileLabel();
  ShowOpenWithToolbar();
  RefreshViewerState();
  if (FLvPlaylist) FLvPlaylist->Invalidate();
}

// Video and Image go to the same handler, which tells a picture from a medium by the image list.
void TFrmViewer::RunHandler(TQZViewerMode Mode) {
  switch (Mode) {
    case vQZmodeText: TBXItModeTextClick(nullptr); break;
    case vQZmodeBinary: TBXItModeBinaireClick(nullptr); break;
    case vQZmodeHex: TBXItModeHexaClick(nullptr); break;
    case vQZmodeUnicode: TBXItModeUnicodeClick(nullptr); break;
    case vQZmodeUHex: TBXItModeUHexClick(nullptr); break;
    case vQZmodeRTF: TBXItModeRtfClick(nullptr); break;
    case vQZmodeVideo:
    case vQZmodeImage: TBXItModeMMClick(nullptr); break;
    case vQZmodeOLE: TBXItModeOLEClick(nullptr); break;
    case vQZmodeWeb: TBXItModeWebClick(nullptr); break;
    case vQZmodeSumatra: TBXItModeSumatraPDFClick(nullptr); break;
    case vQZmodeWLX: TBXItModeWLXClick(nullptr); break;
  }
}

// Every display but Keep is hidden and emptied; the plugged ones are closed only when visible. The
// watch stops and the change flags drop so the next WatchFile starts clean, and the save and
// export items come back, which ReloadIfNeeded disables for a missing file kept on screen.
void TFrmViewer::CloseViews(TControl* Keep) {
  // The search bar belongs to the display it was opened on.
  btnFindDoneClick(nullptr);
  ViewerSearch().ClearViewerObject();
  FWatch->Stop();
  FFileHasChanged = false;
  FFileDoesntExistButKeepIt = false;
  if (Keep != FATViewer) {
    FATViewer->OpenNothing();
    FATViewer->SetVisible(false);
  }
  if (Keep != FImgView) {
    FImgView->SetVisible(false);
    FImgView->Clear();
  }
  if (Keep != FUnavailable) {
    FUnavailable->SetVisible(false);
    FUnavailable->Clear();
  }
  for (auto& D : FDisplays) {
    if (!D || (D->Control() && D->Control() == Keep)) continue;
    if (D->Control() && D->Control()->Visible()) {
      D->Control()->SetVisible(false);
      D->Close();
    }
  }
  FMenuSaveAs->SetEnabled(true);
  FMenuExportHTML->SetEnabled(true);
}

// False sends the caller to the text view: highlighting switched off, a file above
// SourceViewSizeLimit, no source-view factory, or an open that fails.
bool TFrmViewer::TryOpenInSourceView() {
  // "No syntax highlighting" chosen: the plain text view.
  if (FForceLexer && (FForceLexerName == L"null" || FForceLexerName.empty())) return false;
  if (FFileSize > SourceViewSizeLimit) {
    // Too large to highlight: the other text modes show it. Said only when the user asked for a
    // lexer, who would otherwise see plain text without knowing why.
    if (FForceLexer)
      ShowTaskMessageBox(
          GetLangConstantFmt(L"QZViewErrSynFileTooBig", {FormatFileSize(5, static_cast<double>(SourceViewSizeLimit)),
                                                         FormatFileSize(5, static_cast<double>(FFileSize))}),
          MB_ICONERROR);
    // With a forced language, the next call then declines at once without the message.
    FForceLexerName = L"null";
    return false;
  }
  IViewerDisplay* Src = EnsureDisplay(vdkSourceView);
  if (!Src) return false;
  // The place in the file kept from the mode shown before (the start for a file just opened): the
  // load itself moves the caret and would report it.
  const std::int64_t Pos = FSavPos, SelStart = FSavSelStart, SelLength = FSavSelLength;
  if (FForceLexer) {
    IViewerSourceText* S = Src->SourceText();
    if (!S || !S->OpenWithLanguage(FLongFilePath, FForceLexerName)) return false;
  } else if (!Src->Open(FLongFilePath)) {
    return false;
  }
  // The other displays close only after the open succeeded, so a declined file leaves them as they
  // were.
  CloseViews(Src->Control());
  Src->Control()->SetVisible(true);
  // Shown as Unicode for a UTF-8 file or when Unicode was chosen, else as Text.
  FCurrentMode = FFileIsUTF8 || FModeToUse == vQZmodeUnicode ? vQZmodeUnicode : vQZmodeText;
  CheckModeItem(FCurrentMode);
  if (IViewerSourceText* S = Src->SourceText()) {
    S->SetMinimapVisible(ViewerIni() ? ViewerIni()->ViShowMinimapOnCodeView : true);
    const std::int64_t Length = S->Send(scimsg::GetLength);
    // Places beyond the loaded text are clamped to its length: Pos 250 in a text of 100 goes to
    // 100.
    auto At = [Length](std::int64_t V) { return static_cast<std::uintptr_t>(std::clamp<std::int64_t>(V, 0, Length)); };
    S->Send(scimsg::GotoPos, At(Pos));
    if (SelLength > 0) S->Send(scimsg::SetSel, At(SelStart), static_cast<std::intptr_t>(At(SelStart + SelLength)));
    if (ForceFocusInTextMode && IsWindowVisible(S->EditorWindow())) ::SetFocus(S->EditorWindow());
  }
  RefreshTextTools();
  return true;
}

void TFrmViewer::CheckModeItem(TQZViewerMode Mode) {
  if (FModeItems[Mode]) FModeItems[Mode]->SetChecked(true);
}

// False tells the handler to stop: no file (views closed), or the shown list file reopened in
// Mode.
bool TFrmViewer::BeginTextHandler(TControl* Keep, TQZViewerMode Mode) {
  if (FLongFilePath.empty()) {
    CloseViews(nullptr);
    return false;
  }
  // The place in the file goes over to the next mode.
  if (FATViewer->Visible() && !FATViewer->FileName().empty()) {
    // Read before CloseViews, which empties the text view unless it is kept; when the text view
    // shows nothing, the place saved before stays.
    FSavSelStart = FATViewer->SelStart();
    FSavSelLength = FATViewer->SelLength();
    FSavPos = FATViewer->PosOffset();
  }
  CloseViews(Keep);
  // The list file shown as its entries is reopened as a file in this mode, with detection off.
  if (FRealPlayListPlaying && FileExists(FList->PlaylistPath)) {
    ReopenPlaylistFileInMode(Mode);
    return false;
  }
  return true;
}

void TFrmViewer::FinishTextHandler(TQZViewerMode Mode, bool Watch) {
  // The place is put back after the open, which starts at the top.
  FATViewer->SetPosOffset(FSavPos);
  if (FSavSelLength > 0) FATViewer->SetSelection(FSavSelStart, FSavSelLength, false);
  FATViewer->SetVisible(true);
  if (ForceFocusInTextMode && FATViewer->BinHex()->CanFocus()) FATViewer->BinHex()->SetFocus();
  CheckModeItem(Mode);
  FCurrentMode = Mode;
  ApplyTextColors();
  if (Watch) WatchFile(FLongFilePath);
  RefreshTextTools();
}

void TFrmViewer::TBXItModeTextClick(TObject* Sender) {
  // A toolbar click from Unicode on a UTF-8 file skips the source view, so the text view shows it;
  // every other call offers the source view first.
  const bool FromUnicodeUTF8 = Sender && FCurrentMode == vQZmodeUnicode && FFileIsUTF8;
  if (!FromUnicodeUTF8 && !FLongFilePath.empty() && TryOpenInSourceView()) {
    WatchFile(FLongFilePath);
    return;
  }
  if (!BeginTextHandler(FATViewer, vQZmodeText)) return;
  // UTF-8 is judged on the whole file before the open, so the encoding can be set right after it.
  FFileIsUTF8 = FileIsUTF8(FLongFilePath);
  FATViewer->SetMode(vmodeText);
  FATViewer->Open(FLongFilePath);
  // The encoding list's index for UTF-8, -1 when it has none, in which case the encoding is left
  // alone.
  const int Utf8 = ATEncodingIndexOf(65001);
  if (FFileIsUTF8) {
    if (Utf8 >= 0) FATViewer->SetTextEncoding(Utf8);
  } else if (Utf8 >= 0 && FATViewer->TextEncoding() == Utf8) {
    // UTF-8 chosen for the file shown before is not this one's: back to the ANSI code page.
    FATViewer->SetTextEncoding(0);
  }
  FinishTextHandler(vQZmodeText, true);
}

// The common body of the modes that only set the text view's mode and open the file.
bool TFrmViewer::ShowInTextView(TATViewerMode ViewMode, TQZViewerMode Mode, bool Watch) {
  if (!BeginTextHandler(FATViewer, Mode)) return false;
  FATViewer->SetMode(ViewMode);
  FATViewer->Open(FLongFilePath);
  FinishTextHandler(Mode, Watch);
  return true;
}

void TFrmViewer::TBXItModeBinaireClick(TObject*) {
  if (ShowInTextView(vmodeBinary, vQZmodeBinary, true)) FATViewer->Invalidate();
}

void TFrmViewer::TBXItModeHexaClick(TObject*) {
  // Back to the first column.
  if (ShowInTextView(vmodeHex, vQZmodeHex, true)) FATViewer->BinHex()->ScrollHorzBy(-FATViewer->BinHex()->ScrollX());
}

void TFrmViewer::TBXItModeUnicodeClick(TObject*) {
  // The place is saved before the source view reads it.
  if (!BeginTextHandler(FATViewer, vQZmodeUnicode)) return;
  if (TryOpenInSourceView()) {
    WatchFile(FLongFilePath);
    return;
  }
  // Text first: setting Unicode on a view already in Unicode shows Unicode hexadecimal, as the
  // UHex handler below relies on.
  FATViewer->SetMode(vmodeText);
  FATViewer->SetMode(vmodeUnicode);
  FATViewer->Open(FLongFilePath);
  FinishTextHandler(vQZmodeUnicode, true);
}

void TFrmViewer::TBXItModeUHexClick(TObject*) {
  if (!BeginTextHandler(FATViewer, vQZmodeUHex)) return;
  FATViewer->SetMode(vmodeText);
  FATViewer->SetMode(vmodeUnicode);
  FATViewer->Open(FLongFilePath);
  // Unicode set again on the open file shows it as Unicode hexadecimal.
  FATViewer->SetMode(vmodeUnicode);
  FinishTextHandler(vQZmodeUHex, true);
  FATViewer->BinHex()->ScrollHorzBy(-FATViewer->BinHex()->ScrollX());
}

void TFrmViewer::TBXItModeRtfClick(TObject*) { ShowInTextView(vmodeRTF, vQZmodeRTF, true); }

void TFrmViewer::TBXItModeWebClick(TObject*) {
  // This build has no web display: a picture goes to the picture display, a page or script
  // (text) to the source or text view, anything else to the binary view.
  if (FLongFilePath.empty()) {
    CloseViews(nullptr);
    return;
  }
  // The content is judged from the first 4096 bytes.
  RunHandler(
      WebFallbackMode(ImageExtensions().Contains(FExtension), ATDetectContentMode(ReadHead(FLongFilePath, 4096))));
}

void TFrmViewer::TBXItModeWLXClick(TObject*) { ShowInTextView(vmodeWLX, vQZmodeWLX, false); }

void TFrmViewer::ShowUnavailable(TQZViewerMode Mode) {
  // Indexed by the mode's value, one name for each of the twelve modes.
  static const wchar_t* const Names[] = {
      L"text",      L"binary",     L"hexadecimal",     L"Unicode", L"Unicode hexadecimal",
      L"rich text", L"multimedia", L"Windows preview", L"web",     L"PDF",
      L"image",     L"plug-in"};
  CloseViews(FUnavailable);
  FUnavailable->SetMessage(FLongFilePath + L"\r\n\r\nThe " + Names[Mode] +
                           L" display is not available in this build: choose another mode.");
  FUnavailable->SetVisible(true);
  FCurrentMode = Mode;
  CheckModeItem(Mode);
}

// A kind with no display, or one without a control, shows the unavailable page for Mode instead.
void TFrmViewer::ShowPluggedDisplay(TViewerDisplayKind Kind, TQZViewerMode Mode) {
  IViewerDisplay* D = EnsureDisplay(Kind);
  if (!D || !D->Control()) {
    ShowUnavailable(Mode);
    return;
  }
  CloseViews(D->Control());
  D->Control()->SetVisible(true);
  D->Open(FLongFilePath);
  FCurrentMode = Mode;
  CheckModeItem(Mode);
}

void TFrmViewer::TBXItModeOLEClick(TObject*) {
  // Keep null: the text view's place is saved and every display closes before the plugged one
  // opens.
  if (!BeginTextHandler(nullptr, vQZmodeOLE)) return;
  ShowPluggedDisplay(vdkPreviewHost, vQZmodeOLE);
}

void TFrmViewer::TBXItModeSumatraPDFClick(TObject*) {
  if (!BeginTextHandler(nullptr, vQZmodeSumatra)) return;
  ShowPluggedDisplay(vdkSumatraHost, vQZmodeSumatra);
}

void TFrmViewer::TBXItModeMMClick(TObject*) {
  // The image list decides between picture and medium; either way the MM item is checked.
  if (ImageExtensions().Contains(FExtension))
    ShowImage();
  else
    ShowMedia();
  CheckModeItem(vQZmodeVideo);
}

void TFrmViewer::ShowImage() {
  CloseViews(FImgView);
  FImgView->SetVisible(true);
  FImgView->SetNote(L"");
  // The screen's size is the size asked of each decoder.
  const int SW = GetSystemMetrics(SM_CXSCREEN), SH = GetSystemMetrics(SM_CYSCREEN);
  FCurrentMode = vQZmodeImage;
  if (SameText(FExtension, L"gif")) {  // an animation plays; a still GIF takes the path below
    std::vector<HBITMAP> Frames;
    std::vector<int> Delays;
    if (DecodeGifAnimation(FLongFilePath, Frames, Delays)) {
      FImgView->SetAnimation(std::move(Frames), std::move(Delays));
      return;
    }
  }
  // The shell's own extraction comes first, with an icon not accepted as the answer; our decoders
  // run only when it fails.
  TThumbRequestFormats Shell;
  Shell.Width = SW;
  Shell.Height = SH;
  Shell.AllowIcon = false;
  if (ExtractThumbnailOfPath(FLongFilePath, Shell)) {
    FImgView->SetBitmap(Shell.TakeBitmap());
    return;
  }
  TThumbRequestFormats Own;
  Own.Width = SW;
  Own.Height = SH;
  std::wstring Dimensions, Refusal;
  // The decoder's refusal text wins; then an empty file; then the general cause, with the
  // dimensions when known.
  if (!GetImageFileThumbnail(FLongFilePath, Dimensions, Own, &Refusal)) {
    // Say why in the view; the other modes stay a click away.
    FImgView->SetMessage(FLongFilePath + L"\r\n\r\n" +
                         (!Refusal.empty() ? Refusal
                          : FFileSize == 0 ? std::wstring(L"The picture file is empty.")
                                           : L"The picture cannot be shown: the file is damaged or truncated, or "
                                             L"in a format none of the installed decoders reads." +
                                                 (Dimensions.empty() ? std::wstring() : L" (" + Dimensions + L")")));
    return;
  }
  FImgView->SetBitmap(Own.TakeBitmap());
  if (Own.Damaged)
    FImgView->SetNote(L"The picture file is damaged or truncated: the part that could not be read is grey.");
  // The camera's orientation, which WIC does not apply (and Wine's does not even report): as
  // ExifTool reads it, else (no ExifTool) as our own reader of JPEG headers does.
  RefreshMetadata(false);
  // A negative value means ExifTool gave none; the file's first 64 KiB then go to the JPEG reader,
  // and a read that throws leaves nothing, so orientation 0 and no rotation.
  int Orientation = MetadataOrientation();
  if (Orientation < 0) {
    std::string Head(65536, '\0');
    try {
      TFileStream S(FLongFilePath, fmOpenRead | fmShareDenyNone);
      Head.resize(static_cast<std::size_t>(S.Read(Head.data(), static_cast<std::int64_t>(Head.size()))));
    } catch (const Exception&) {
      Head.clear();
    }
    Orientation = ReadJpegExifOrientation(reinterpret_cast<const std::uint8_t*>(Head.data()), Head.size());
  }
  const int Rotation = RotationOfOrientation(Orientation);
  if (Rotation) FImgView->Rotate(Rotation);
}

void TFrmViewer::ShowMedia() {
  FLastMediaFailed = false;
  IViewerDisplay* D = EnsureDisplay(vdkPlayer);
  if (!D || !D->Control()) {
    ShowUnavailable(vQZmodeVideo);
    return;
  }
  CloseViews(D->Control());
  IViewerPlayer* P = D->Player();
  if (P) {
    // Posted: the back-end's event returns before the player opens another medium.
    P->OnMediaError = [this] {
      if (FOpeningMedia)
        FMediaErrorWhileOpening = true;
      else
        HandleMediaError();
    };
    // wParam 1 plays on forward and 0 backward; lParam 0 starts a search of its own.
    P->OnMediaEnded = P->OnNeedNextFile = [this] {
      if (HandleAllocated()) PostMessageW(Handle(), WM_VIEWERPLAYON, 1, 0);
    };
    P->OnNeedPrevFile = [this] {
      if (HandleAllocated()) PostMessageW(Handle(), WM_VIEWERPLAYON, 0, 0);
    };
    // What the user sets in the player holds for the next tracks, drives the list's wrap and is
    // saved with the settings.
    P->OnAudioOptionsChanged = [this, P] {
      if (GViewerIni)
        P->AudioOptions(GViewerIni->ViMMAudioVisualizer, GViewerIni->ViMMAudioVisShowPresetName,
                        GViewerIni->ViMMRepeat);
    };
    if (GViewerIni)
      P->SetAudioOptions(GViewerIni->ViMMAudioVisualizer, GViewerIni->ViMMAudioVisShowPresetName,
                         GViewerIni->ViMMRepeat);
  }
  // The last back-end's index; with an empty order it is -1, and the loop opens once with no order
  // set.
  const int Last = static_cast<int>(FMMFrmwrkOrder.size()) - 1;
  // The back-ends in their order from the one in use, until one opens the file and raises no
  // error while opening.
  bool Ok = false;
  for (;;) {
    // The player tries the back-ends from the one in use on and names every one's reason when
    // none opens the file.
    if (P && FMMFrmwrkUsed <= Last) P->SetMMFrameworkOrder(FMMFrmwrkOrder, FMMFrmwrkUsed);
    FOpeningMedia = true;
    FMediaErrorWhileOpening = false;
    Ok = D->Open(FLongFilePath);
    FOpeningMedia = false;
    // The player's report moves the index forward only and never past the last: order of three,
    // index 0, report 2 gives 2, and a failure then ends the loop.
    if (P && FMMFrmwrkUsed <= Last) FMMFrmwrkUsed = std::clamp(P->MMFrameworkUsed(), FMMFrmwrkUsed, Last);
    if (Ok && FMediaErrorWhileOpening) Ok = false;
    if (Ok || FMMFrmwrkUsed >= Last) break;
    ++FMMFrmwrkUsed;
  }
  D->SetWaveColors(FWaveColors);
  if (!Ok) {
    // Quiet while PlayOnStep searches a list, which marks the entry and goes on. The message shows
    // only during ShowFile's own open, and the file then goes to the binary view.
    D->Close();
    FLastMediaFailed = true;
    if (FQuietMediaErrors) return;
    if (FShowMMError)
      ShowTaskMessageDlg(GetLangConstantFmt(L"QZViewMMErrPlayingCaption", {FLongFileName, D->LastError()}),
                         GetLangConstant(L"QZViewMMErrPlayingTitle"), cbOK, tiError);
    TBXItModeBinaireClick(nullptr);
    return;
  }
  if (StartMMPaused && P) P->PausePlayback();
  D->Control()->SetVisible(true);
  FCurrentMode = vQZmodeVideo;
  // Media keys reach a playing viewer in the background too, until the next file opens.
  SetShellHookActive(true);
}

// With back-ends left, the player is closed and a retry posted. A stream only gets a message; a
// list marks the entry and plays on; a single file goes to the binary view.
void TFrmViewer::HandleMediaError() {
  IViewerDisplay* D = Display(vdkPlayer);
  if (FMMFrmwrkUsed + 1 < static_cast<int>(FMMFrmwrkOrder.size())) {
    // The frame's message handler moves to the next back-end.
    if (D) D->Close();
    if (HandleAllocated()) PostMessageW(Handle(), WM_VIEWERRETRYMEDIA, 0, 0);
    return;
  }
  if (IsMediaStreamURL(FLongFilePath)) {
    ShowTaskMessageDlg(GetLangConstantFmt(L"QZViewMMFileErrorCaption", {FLongFileName}),
                       GetLangConstant(L"QZViewMMFileErrorTitle"), cbOK, tiError);
    return;
  }
  if (FList->Count() > 1) {
    // A playlist plays on past an entry that cannot be played.
    if (D) D->Close();
    MarkUnplayable(FCurrentIdxFromList);
    if (HandleAllocated()) PostMessageW(Handle(), WM_VIEWERPLAYON, 1, 0);
    return;
  }
  TBXItModeBinaireClick(nullptr);
}

void TFrmViewer::MarkUnplayable(int Index) {
  if (PQZPlaylistItem It = FList->PlayListItem(Index)) It->Unplayable = true;
  if (FLvPlaylist) FLvPlaylist->Invalidate();
}

// True when every entry is a stream or has a media extension; an empty list passes.
bool TFrmViewer::ListIsMedia() const {
  for (int I = 0; I < FList->Count(); ++I) {
    const TQZPlayListItem* It = FList->PlayListItem(I);
    if (!It->IsMMProtocol &&
        !MediaExtensions().Contains(StringReplace(ExtractFileExt(It->FilePath), L".", L"", rfReplaceAll)))
      return false;
  }
  return true;
}

// Index -1: no entry is current when the search starts.
bool TFrmViewer::PlayListFromStart() {
  FPreviousCurrentIdxFromList = -1;
  FCurrentIdxFromList = -1;
  return PlayOnInList(true);
}

// The search's state lives in FPlayOn; Count is fixed here, and a new generation marks this search
// so that a posted slice of an older one can be told apart.
bool TFrmViewer::PlayOnInList(bool Forward) {
  FPlayOn.Forward = Forward;
  FPlayOn.Idx = FCurrentIdxFromList;
  FPlayOn.Tried = 0;
  FPlayOn.Count = FList->Count();
  // Never 0: a posted slice carries it, and 0 there means a search of its own.
  FPlayOn.Generation = FPlayOn.Generation >= 0x7FFFFFFF ? 1 : FPlayOn.Generation + 1;
  return PlayOnStep();
}

bool TFrmViewer::PlayOnStep() {
  const bool Repeat = GViewerIni && GViewerIni->ViMMRepeat;
  const int Count = FPlayOn.Count;
  // A missing entry costs a query of the file system: a list of a million of them is searched
  // in slices of about 40 ms, so that the window answers between them.
  const ULONGLONG SliceEnd = GetTickCount64() + 40;
  int Idx = FPlayOn.Idx;
  // Tried bounds the search at Count entries, so a repeating list of failures still ends.
  for (; FPlayOn.Tried < Count; ++FPlayOn.Tried) {
    // The clock is read every 64 entries. When the slice is spent, the position goes into FPlayOn
    // and the rest is posted with this search's generation; true means the search goes on.
    if ((FPlayOn.Tried & 63) == 63 && GetTickCount64() >= SliceEnd && HandleAllocated()) {
      FPlayOn.Idx = Idx;
      FPlayOn.From = FCurrentIdxFromList;
      PostMessageW(Handle(), WM_VIEWERPLAYON, FPlayOn.Forward ? 1 : 0, FPlayOn.Generation);
      return true;  // still searching
    }
    Idx = FPlayOn.Forward ? NextListIndex(Idx, Count, Repeat) : PrevListIndex(Idx, Count, Repeat);
    // -1 is the end of a list without repeat, which ends the search.
    if (Idx < 0) break;
    PQZPlaylistItem It = FList->PlayListItem(Idx);
    // Missing files are marked without being opened; streams are always tried.
    if (!It->IsMMProtocol && !IsFile(It->FilePath)) {
      MarkUnplayable(Idx);
      continue;
    }
    // Quiet errors: a failing entry is marked and passed over, not announced; the flag drops again
    // even when MoveToIndex throws.
    FQuietMediaErrors = true;
    FLastMediaFailed = false;
    try {
      MoveToIndex(Idx, true);
    } catch (...) {
      FQuietMediaErrors = false;
      throw;
    }
    FQuietMediaErrors = false;
    // Played when MoveToIndex kept the index and no medium failed; the entry loses any earlier
    // mark.
    if (FCurrentIdxFromList == Idx && !FLastMediaFailed) {
      It->Unplayable = false;
      return true;
    }
    MarkUnplayable(Idx);
  }
  FPlayOn.Generation = FPlayOn.Generation >= 0x7FFFFFFF ? 1 : FPlayOn.Generation + 1;  // ended
  // The end of the list is no failure; a list none of whose entries plays is (the last of them
  // may have failed only after it had opened), and it is said once, not per entry.
  if (Count == 0) return false;
  for (int I = 0; I < Count; ++I)
    if (!FList->PlayListItem(I)->Unplayable) return false;
  ShowFile(std::wstring());
  FCurrentIdxFromList = -1;
  ShowTaskMessageBox(L"No entry of the list can be played: each one is missing or cannot be played.", MB_ICONERROR);
  return false;
}

// Detection off makes ShowFile skip the list detection and open the file in FModeToUse; the
// setting comes back afterwards, even on an exception.
void TFrmViewer::ReopenPlaylistFileInMode(TQZViewerMode Mode) {
  CloseViews(nullptr);
  const bool Saved = GViewerIni ? GViewerIni->ViDetectMode : true;
  if (GViewerIni) GViewerIni->ViDetectMode = false;
  FModeToUse = Mode;
  try {
    ShowFile(FList->PlaylistPath);
  } catch (...) {
    if (GViewerIni) GViewerIni->ViDetectMode = Saved;
    throw;
  }
  if (GViewerIni) GViewerIni->ViDetectMode = Saved;
}

// A new watch starts with cleared flags; the file's stamp at this moment is the baseline.
void TFrmViewer::WatchFile(const std::wstring& FileName) {
  FWatch->Stop();
  FFileHasChanged = false;
  FFileDoesntExistButKeepIt = false;
  FWatch->Start(FileName);
}

// Only a flag: ReloadIfNeeded asks and reloads.
void TFrmViewer::FileWatchFired() { FFileHasChanged = true; }

void TFrmViewer::ReloadIfNeeded() {
  // A second call while this one's message box is open returns at once.
  if (FCheckingReload) return;
  FCheckingReload = true;
  try {
    // A vanished file (not a stream, not already kept): No clears the view, Yes keeps it shown
    // with saving and export disabled, and the choice can be remembered.
    if (!FLongFilePath.empty() && !IsFile(FLongFilePath) && !IsFolder(FLongFilePath) && !FFileDoesntExistButKeepIt &&
        !IsMediaStreamURL(FLongFilePath)) {
      const int Answer =
          ShowTaskMessageRemembered(L"Viewer_FileDeletedWarning", GetLangConstant(L"QZViewConfirmFileRemoved"),
                                    GetLangConstant(L"QZMsgRememberChoice"), cbYes | cbNo, tiInformation);
      if (Answer == tdrNo)
        ShowFile(std::wstring());
      else
        FFileDoesntExistButKeepIt = true;
    } else if (FFileHasChanged && !FFileDoesntExistButKeepIt) {
      if (ShowTaskMessageBox(GetLangConstant(L"QZViewConfirmFileChanged"), MB_YESNO | MB_ICONINFORMATION) == IDYES) {
        // Only the text-view modes are reloaded, by running their handler again; other displays
        // are left as they are.
        switch (FCurrentMode) {
          case vQZmodeText:
          case vQZmodeBinary:
          case vQZmodeHex:
          case vQZmodeUnicode:
          case vQZmodeUHex:
          case vQZmodeRTF: RunHandler(FCurrentMode); break;
          default: break;
        }
      }
    }
    if (FFileDoesntExistButKeepIt) {
      FMenuSaveAs->SetEnabled(false);
      FMenuExportHTML->SetEnabled(false);
    }
  } catch (...) {
    FCheckingReload = false;
    throw;
  }
  FCheckingReload = false;
}

// ---------------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------------

namespace {

int ScreenDPI() {
  HDC DC = GetDC(nullptr);
  const int D = GetDeviceCaps(DC, LOGPIXELSY);
  ReleaseDC(nullptr, DC);
  return D;
}

// Without an ini folder, toolbar positions are neither loaded nor saved.
std::wstring ToolbarsIni() { return IniFolder.empty() ? std::wstring() : IniFolder + L"QZToolBars.ini"; }

}  // namespace

void TFrmViewer::LoadFromIni(const std::wstring& IniFile, const std::wstring& IniSection) {
  // The old settings go first; toolbar positions come from their own file, then the settings from
  // IniFile.
  GViewerIni.reset();
  if (!ToolbarsIni().empty()) SpTBIniLoadPositions(this, ToolbarsIni(), std::wstring());
  FIniFile = IniFile;
  GViewerIni = std::make_unique<TFrmViewerIni>(IniFile);
  const TDateTime NowTime = Now();
  // A true answer starts a TDeleteOldFilesThread on the MapTilesCache folder's .png files, then
  // records the cleanup in the section.
  if (GViewerIni->ReadValues(IniSection, GUIFontSize, ScreenDPI(), FPlaylistPane->Width(), NowTime) &&
      !UserDataFolder.empty()) {
    new TDeleteOldFilesThread(IncludeTrailingPathDelimiter(UserDataFolder) + L"MapTilesCache", L".png", 30, true,
                              false);
    GViewerIni->TilesCleanedUp(IniSection, NowTime);
  }
  // The find bar's defaults follow the saved ones.
  LastSearchWholeWord = GViewerIni->ViFindWholeWord;
  LastSearchCaseSensitive = GViewerIni->ViFindCaseSensitive;
  LastSearchHexa = GViewerIni->ViFindHexa;
  LastSearchHighlightAll = GViewerIni->ViFindHighlightAll;
  UpdateViewerSettings();
}

void TFrmViewer::UpdateViewerSettings() {
  TFrmViewerIni* I = GViewerIni.get();
  if (!I) return;
  // With detection off, the saved mode is used for each file.
  if (!I->ViDetectMode) FModeToUse = I->ViModeToUse;
  FATViewer->SetTextWrap(I->ViTextWrap);
  FATViewer->SetTextWidth(I->ViTextWidth);
  FATViewer->BinHex()->SetTextNonPrintable(I->ViTextPrintNonVisible);
  FATViewer->BinHex()->SetTextWidthFit(I->ViTextWidthFit);
  FATViewer->BinHex()->SetTextWidthFitHex(I->ViTextWidthFitHex);
  ApplyTextColors();
  FATViewer->SetTextMaxLineLength(I->ViTextMaxLineLength);
  std::vector<std::uint8_t> Order;
  // The back-end order changes only when the text parses.
  if (ParseMMFrameworkOrder(I->ViMMFrameworkOrder, Order)) FMMFrmwrkOrder = Order;
  TATViewerOptions& O = ATViewerOptions();
  // Empty settings keep the text view's own extension lists.
  if (!I->ViATViewerOptionsExtText.empty()) O.ExtText = I->ViATViewerOptionsExtText;
  if (!I->ViATViewerOptionsExtRTF.empty()) O.ExtRTF = I->ViATViewerOptionsExtRTF;
  if (!I->ViATViewerOptionsExtWeb.empty()) O.ExtWeb = I->ViATViewerOptionsExtWeb;
  PEExtensions() = TQZExtensionList::FromText(I->ViPEExtensions, L",");
  OpenWithModeIni = I->ViOpenWithMode;
  if (I->PlaylistPanelWidth > 0) FPlaylistPane->SetWidth(I->PlaylistPanelWidth);
  ShowMetadataPane(I->ViMMShowMetadataPane);
  // A player built before the settings changed takes the new audio options.
  if (IViewerDisplay* D = Display(vdkPlayer))
    if (IViewerPlayer* P = D->Player())
      P->SetAudioOptions(I->ViMMAudioVisualizer, I->ViMMAudioVisShowPresetName, I->ViMMRepeat);
  // Only when the text tools' items exist.
  if (FItWordWrap) {
    FItWordWrap->SetChecked(I->ViTextWrap);
    FItNonVisible->SetChecked(I->ViTextPrintNonVisible);
    FItMinimap->SetChecked(I->ViShowMinimapOnCodeView);
  }
}

void TFrmViewer::ApplyTextColors() {
  TFrmViewerIni* I = GViewerIni.get();
  if (!I) return;
  TATBinHex* B = FATViewer->BinHex();
  TFont& F = B->Font();
  F.SetCharset(I->ViANSIFontCharSet);
  F.SetName(I->ViANSIFontName);
  F.SetSize(I->ViANSIFontSize);
  F.SetStyle(I->ViANSIFontStyle);
  // The OEM code pages are drawn in a font of their own, in the view's text colour.
  TFont& O = B->FontOEM();
  O.SetCharset(I->ViOEMFontCharSet);
  O.SetName(I->ViOEMFontName);
  O.SetSize(I->ViOEMFontSize);
  O.SetStyle(I->ViOEMFontStyle);
  O.SetColor(F.Color());
  B->TextColorHex1 = I->ViTextColorHex;
  B->TextColorHex2 = I->ViTextColorHex2;
  // The default (the window colour) follows the skin's background like the rest of the view.
  B->TextColorHexBack = I->ViTextColorHexBack == clWindow ? B->Color() : I->ViTextColorHexBack;
  B->Invalidate();
}

void TFrmViewer::SaveToIni(const std::wstring& IniSection) {
  // The live state goes back into the settings before they are written: text wrap and width,
  // extension lists, back-end order, pane width and the player's audio options.
  TFrmViewerIni* I = GViewerIni.get();
  if (!I) return;
  try {
    if (!ToolbarsIni().empty()) SpTBIniSavePositions(this, ToolbarsIni(), std::wstring());
    I->ViTextWrap = FATViewer->TextWrap();
    I->ViTextWidth = FATViewer->TextWidth();
    I->ViATViewerOptionsExtWeb = ATViewerOptions().ExtWeb;
    I->ViATViewerOptionsExtRTF = ATViewerOptions().ExtRTF;
    I->ViPEExtensions = PEExtensions().Join(L",");
    I->ViMMFrameworkOrder = MMFrameworkOrderText(FMMFrmwrkOrder);
    I->ViOpenWithMode = OpenWithModeIni;
    I->PlaylistPanelWidth = FPlaylistPane->Width();
    I->ViMMShowMetadataPane = FItShowInfo->Checked();
    if (IViewerDisplay* D = Display(vdkPlayer))
      if (IViewerPlayer* P = D->Player())
        P->AudioOptions(I->ViMMAudioVisualizer, I->ViMMAudioVisShowPresetName, I->ViMMRepeat);
    I->WriteValues(IniSection, GUIFontSize, ScreenDPI());
  } catch (...) {
    // Saving on the way out: what was written stays, nothing is lost by stopping here.
  }
}
