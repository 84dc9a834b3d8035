#pragma once
// TFrmViewer: the universal viewer. It shows one file at a time out of a list of files, in one of
// twelve modes (TQZViewerMode), and owns one display per kind, showing exactly one of them: the
// text and hexadecimal view (TQZATViewer), our image view, and the displays other parts of the
// viewer plug in (source view, player, preview-handler host, PDF host; ViewerDisplays.h). The
// viewer process's main form creates one frame, loads its settings (LoadFromIni), hands it file
// lists (OpenFileList) and calls ReloadIfNeeded when its window is activated.
//
// How it is shaped:
// - The decisions are pure functions (ViewerModes.h): the frame gathers the facts of a file, asks
//   ChooseViewerMode and runs the handler HandlerModeFor names. The handlers are the mode items'
//   click handlers, so that a click and the frame's own choice go one way.
// - A file that cannot be opened leaves the frame as it was: a missing one keeps the file shown
//   before (and its path: Save As, Open with and the reload question act on what is shown); a
//   locked or unreadable one says why, naming the holder when one is found.
// - The shown file is watched (size and write time, after a change in its folder); the host's
//   ReloadIfNeeded asks whether to reload it, or whether to keep a removed file shown.
#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/OptionsRequest.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXItem.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Forms.h"
#include "viewer/frame/ViewerDisplays.h"
#include "viewer/frame/ViewerModes.h"
#include "viewer/frame/frmViewerIni.h"

class TQZATViewer;
class TQZImageView;
class TAssocHandlerSpTBXHelper;
class TBaseVirtualTree;
class TDKLanguageController;
class TDropComboTarget;
class TButton;
class TEdit;
class TLabel;
struct TMetadataMapPlan;
class TSpTBXDockablePanel;
class TSplitter;
class TVirtualImageList;
class TVirtualStringTree;
class TImageCollection;
class TQZPlaylistManager;
class TLockingProcess;
class TViewerFileWatch;
class TComboBox;
class TActionList;
class TAction;
class IViewerSourceText;

// The settings object of the process (null before the first LoadFromIni).
TFrmViewerIni* ViewerIni();

// The process-wide lists the mode decision tests, built once.
const TQZExtensionList& ImageExtensions();
// Extensions (with their dot) that Windows Media Player plays: the subkeys of its extension key
// whose "Runtime" value is 6 or 7.
const TQZExtensionList& WMPExtensions();
// Executables shown in binary mode (the setting "ExtPE").
TQZExtensionList& PEExtensions();
// Whether a preview handler (not a thumbnail provider) is registered for the file's type.
bool PreviewHandlerRegistered(const std::wstring& FileName);
// The PDF program next to the executable ("Resources\SumatraPDF\SumatraPDF.exe").
std::wstring SumatraPDFPath();
// The audio visualiser next to the executable ("Resources\BeatDrop\BeatDrop.exe").
std::wstring BeatDropPath();

// Posted to the frame by "Close window": the frame raises OnCloseQuery when it gets it.
constexpr UINT WM_VIEWERCLOSEQUERY = WM_USER + 2;
// Posted by the player to its frame: open the file again with the next media back-end.
constexpr UINT WM_VIEWERRETRYMEDIA = WM_USER + 1;
// Posted by the player's events to its frame: play on in the list (wParam 1 forward, 0 back),
// once the back-end's event has returned.
constexpr UINT WM_VIEWERPLAYON = WM_USER + 3;

// Puts Unicode text on the clipboard; false when it could not.
bool PutClipboardText(HWND Owner, const std::wstring& Text);

// The row image of the list entry at the frame's position.
constexpr int PlaylistCurrentStateImage = 17;
// ... and of an entry the player could not play.
constexpr int PlaylistUnplayableStateImage = 18;

class TFrmViewer : public TFrame {
 public:
  explicit TFrmViewer(TComponent* AOwner);
  ~TFrmViewer() override;
  std::wstring ClassName() const override { return L"TFrmViewer"; }

  // Replaces the file list and shows its first entry. FileList is freed when FreePassedListObject.
  bool OpenFileList(TStrings* FileList, bool DeleteFilesOnDestroy, bool FreePassedListObject);
  // Closes every display.
  void Clear();
  // The host's window was activated: asks whether to reload a changed file or to keep showing a
  // removed one.
  void ReloadIfNeeded();

  TQZViewerMode CurrentMode() const { return FCurrentMode; }
  const std::wstring& FilePlaying() const { return FLongFilePath; }
  bool ForceFocusInTextMode = false;
  bool StartMMPaused = false;
  TNotifyEvent OnFileOpened;
  TNotifyEvent OnDetachQuery;
  TNotifyEvent OnCloseQuery;

  // The settings: read from a file and section, applied, written back.
  void LoadFromIni(const std::wstring& IniFile, const std::wstring& IniSection);
  void SaveToIni(const std::wstring& IniSection);
  void UpdateViewerSettings();

  // Mode items and list moves (Sender null when the frame calls them).
  void TBXItModeTextClick(TObject* Sender);
  void TBXItModeBinaireClick(TObject* Sender);
  void TBXItModeHexaClick(TObject* Sender);
  void TBXItModeUnicodeClick(TObject* Sender);
  void TBXItModeUHexClick(TObject* Sender);
  void TBXItModeRtfClick(TObject* Sender);
  void TBXItModeMMClick(TObject* Sender);
  void TBXItModeOLEClick(TObject* Sender);
  void TBXItModeWebClick(TObject* Sender);
  void TBXItModeSumatraPDFClick(TObject* Sender);
  void TBXItModeWLXClick(TObject* Sender);
  void TBXItPrevClick(TObject* Sender);
  void TBXItNextClick(TObject* Sender);
  // A row of the list pane chosen (double click, Enter).
  void ListRowChosen(int Index);
  // "Close window": asks the host (OnCloseQuery, through the frame's own message queue) when the
  // frame is the main form's. "Detach window": OnDetachQuery.
  void TBXItExitClick(TObject* Sender);
  void TBXItDetachClick(TObject* Sender);
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  void InitWnd() override;
  void Resize() override;

 public:
  // Plugs in a display of another part of the viewer.
  void SetDisplayFactory(TViewerDisplayKind Kind, TViewerDisplayFactory Factory);
  // The locked-file dialog (default: TLockingProcess's own); returns its modal result.
  std::function<int(TLockingProcess& Lock)> OnLockedFileDialog;

  // What tests and the host look at.
  TQZATViewer* TextView() const { return FATViewer; }
  TQZImageView* ImageView() const { return FImgView; }
  TQZImageView* UnavailableView() const { return FUnavailable; }
  IViewerDisplay* Display(TViewerDisplayKind Kind) const { return FDisplays[Kind].get(); }
  TSpTBXToolbar* MainToolbar() const { return FTbMain; }
  TTBCustomItem* ModeItem(TQZViewerMode Mode) const { return FModeItems[Mode]; }
  TTBCustomItem* PrevItem() const { return FItPrev; }
  TTBCustomItem* NextItem() const { return FItNext; }
  TTBCustomItem* DetachItem() const { return FItDetach; }
  TTBCustomItem* ExitItem() const { return FItExit; }
  TTBCustomItem* SpTBXMenuSaveAs() const { return FMenuSaveAs; }
  TTBCustomItem* SpTBXMenuExportHTML() const { return FMenuExportHTML; }
  int CurrentIndex() const { return FCurrentIdxFromList; }
  int PreviousIndex() const { return FPreviousCurrentIdxFromList; }
  TQZPlaylistManager& FileList() const { return *FList; }
  bool FileHasChanged() const { return FFileHasChanged; }
  bool FileDoesntExistButKeepIt() const { return FFileDoesntExistButKeepIt; }
  std::vector<std::uint8_t> MMFrameworkOrder() const { return FMMFrmwrkOrder; }
  TQZOpenWithMode OpenWithModeIni = owmAuto;
  // Set once by the host: Compact for an embedded viewer whose setting is Auto.
  TQZOpenWithMode OpenWithModeOverride = owmAuto;
  TQZOpenWithMode GetOpenWithMode() const;

  // --- The shell: life cycle, keys, language, colours, the current file and open-with ---------
  // The job object of the programs the viewer starts (the PDF program, ExifTool, the visualiser):
  // it ends them when it closes, so a viewer that ends in any way leaves none of them running.
  HANDLE JobHandle() const { return FJobHandle; }
  // Puts a started program into the job; false when the system refuses.
  bool AssignToJob(HANDLE Process);
  // The theme colours, set by the host before CommitColorChanges.
  TColor ColorForeGround = clWindowText, ColorBackGround = clWindow, ColorForeGroundSel = clHighlightText,
         ColorBackGroundSel = clHighlight, ColorForeGroundFoc = clHighlightText, ColorBackGroundFoc = clHighlight,
         ColorPanelBackGround = clBtnFace, ColorPanelForeGround = clBtnText, ColorAccent = clHighlight;
  void CommitColorChanges(bool IsDarkerTheme);
  // Background, right, left and middle channel, peaks 2 and 3, channel difference.
  void SetWaveFFTRendererColors(TColor Back, TColor Right, TColor Left, TColor Middle, TColor Peaks, TColor Diff,
                                bool AllowClNone);
  const std::array<TColor, 6>& WaveFFTColors() const { return FWaveColors; }
  void ReloadScintillaStyles();
  // Captions in the current language, the language handed to the hosted programs.
  void RefreshViewerState();
  void DKLCLanguageChanged();
  // The language ExifTool is to answer in (the metadata pane plugs in here).
  std::function<void(const std::wstring& Language)> OnExifToolLanguage;
  // The metadata list filled again (clearing it first when Clear).
  std::function<void(bool Clear)> OnRefreshMetadata;
  // The SumatraPDF settings written by the refresh and the colours (seam for tests).
  std::function<void(const std::wstring& Key, const std::wstring& Value)> SumatraSetting;
  // A media key (WM_APPCOMMAND's command): true when handled.
  bool MediaKey(int AppCommand);
  // The shell hook that brings media keys while another program is in front.
  void SetShellHookActive(bool Active);
  bool ShellHookActive() const { return FShellHookActive; }
  // The scaling of the frame's pictures (percent of the 96-dpi sizes).
  int ScalePercent() const { return FScalePercent; }
  void ScaleImageLists(int NewPercent);
  int ImageSize16() const { return FImgSize16; }
  int ImageSize32() const { return FImgSize32; }
  int MapImageSize() const { return FMapImgSize; }
  // Preferences: the program's options dialog on the viewers' page, modal (through OnShowOptions
  // when set, else the dialog the program plugged in).
  void TBXItOptionsClick(TObject* Sender);
  std::function<void(const TOptionsRequest& Request)> OnShowOptions;
  TTBCustomItem* OptionsItem() const { return FItOptions; }
  const std::wstring& VersionInfo() const { return FVersionInfo; }
  // The current file's line and the edit it turns into.
  TPanel* PnlCurFile() const { return FPnlCurFile; }
  TLabel* LblCurFile() const { return FLblCurFile; }
  TEdit* EdCurFile() const { return FEdCurFile; }
  void lblCurFileClick(TObject* Sender);
  // The open-with toolbars (full and compact) and what they were filled for.
  TSpTBXToolbar* TbAssocHandlers() const { return FTbAssocHandlers; }
  TSpTBXToolbar* TbAssocHandlersCompact() const { return FTbAssocHandlersCompact; }
  TSpTBXSubmenuItem* OpenWithCompactItem() const { return FItOpenWithCompact; }
  void OpenWithCompactInitPopup();
  // An "Open with" submenu (the compact toolbar's or the File menu's) emptied and filled with the
  // shown file's programs, waiting for them.
  void FillOpenWithMenu(TSpTBXSubmenuItem* Item, bool LargeImages);
  void PopulateHandlersToolbar(const std::wstring& Extension);

  // --- The file list pane -----------------------------------------------------------------------
  TSpTBXDockablePanel* PlaylistPane() const { return FPlaylistPane; }
  TVirtualStringTree* PlaylistView() const { return FLvPlaylist; }
  TTBCustomItem* ShowPlaylistItem() const { return FItShowPlaylist; }
  // The frame's file drop target (registered with its window).
  TDropComboTarget* DropTarget() const { return FDropTarget.get(); }
  void RefreshPlaylistView();
  bool TryLoadPlaylist(const std::wstring& FileName);
  void DropFileTargetPlayListDrop(const std::vector<std::wstring>& Files);
  void SpItPlaylistOpenClick(TObject* Sender);
  void SpItPlaylistSaveClick(TObject* Sender);
  void SpItPlaylistAddClick(TObject* Sender);
  void SpItPlaylistRemoveClick(TObject* Sender);
  // Saves the list with the writer of a save filter (1 to 8); false when not saved (refused
  // overwrite, failure: the message is shown and a former file is left whole).
  bool SavePlaylist(const std::wstring& FileName, int FilterIndex);
  // The file dialogs of the pane (seams for tests): true with the chosen files / filter.
  std::function<bool(std::vector<std::wstring>& Files)> OnAddFilesDialog;
  std::function<bool(std::wstring& FileName)> OnOpenPlaylistDialog;
  std::function<bool(std::wstring& FileName, int& FilterIndex)> OnSavePlaylistDialog;
  // True while a file list's files are temporary copies deleted with the list.
  bool KillFilesOnDestroy() const { return FKillFilesOnDestroy; }

  // --- The metadata pane and the map -----------------------------------------------------------
  TSpTBXDockablePanel* MetadataPane() const { return FMetadataPane; }
  TVirtualStringTree* MetadataView() const { return FVSTMetadata; }
  TTBCustomItem* ShowInfoItem() const { return FItShowInfo; }
  // The "¶" toggle of the text tools.
  TTBCustomItem* NonVisibleItem() const { return FItNonVisible; }
  TSpTBXPopupMenu* MetadataPopup() const { return FMetadataPopup; }
  // The pane's lines: "name=value", group headers "name=-".
  const std::vector<std::wstring>& MetadataList() const { return FMetadataList; }
  TPanel* MapPanel() const { return FPnlMap; }
  TQZImageView* MapImage() const { return FImgMap; }
  TLabel* MapAttribution() const { return FLblOSMCopyright; }
  TButton* MapProviderButton() const { return FBtnMapProvider; }
  // How many maps arrived for the file shown (drawn, or said to be missing).
  int MapsShown() const { return FMapsShown; }
  // Fills the list for the shown file when it is empty (emptied first when ClearFirst), then the
  // map of its GPS position; the tree shows the list.
  void RefreshMetadata(bool ClearFirst);
  void ShowMetadataPane(bool Show);
  void itCopyMetaLineClick(TObject* Sender);
  void itCopyMetaAllClick(TObject* Sender);
  void ImgMapClick(TObject* Sender);
  void btnMapProviderClick(TObject* Sender);
  // Seams for tests: the maps settings dialog (default: the process's, modal) and the browser.
  std::function<void()> OnMapProviderDialog;
  std::function<void(const std::wstring& Url)> OnOpenMapLink;

  // --- The text tools and the search bar -----------------------------------------------------
  // The status bar: row, column, offset, selection length and file size (Index 0 to 4), then the
  // lexer menu, the code-page menu and the code-page label.
  TPanel* StatusBarPanel() const { return FPnlStatusBars; }
  std::wstring StatusText(int Index) const;
  TSpTBXSubmenuItem* LexersMenu() const { return FSpTBXLexers; }
  TSpTBXSubmenuItem* CodepageMenu() const { return FSpTBXCodepage; }
  TLabel* CodePageLabel() const { return FStb1lbCodePage; }
  // An item of the "&Edit" menu ("&File" too) by its name (e.g. "SpTBXpopCopy").
  TTBCustomItem* MenuItem(const std::wstring& Name) const;
  // The source view's text when the source view is showing, else null.
  IViewerSourceText* ShownSourceText() const;
  bool TextViewShowing() const;
  void UpdateStatusBar();
  void UpdateMenuStates();
  // Visibility and state of the edit commands for the control the menu is opened on (null: the
  // "&Edit" menu's target).
  void UpdateEditMenu(TControl* Target = nullptr);
  void SpTBXpopCopyClick(TObject* Sender);
  void SpTBXpopCopyHexValClick(TObject* Sender);
  void SpTBXpopCopyHexaViewClick(TObject* Sender);
  void SpTBXpopSelectAllClick(TObject* Sender);
  void SpTBXPopSelectLineClick(TObject* Sender);
  void SpTBXpopGotoClick(TObject* Sender);
  // The go-to dialog's OK (Mode 0 to 3: line, percent, offset, hexadecimal offset): false, with
  // the message shown and nothing moved, for a value that is no number or leads nowhere.
  bool GotoValue(int Mode, const std::wstring& Text);
  // The go-to dialog (seam for tests): opens with Mode and Text; Accept is the OK, the dialog
  // stays while it says false. False when cancelled.
  std::function<bool(int& Mode, std::wstring& Text, const std::function<bool(int, const std::wstring&)>& Accept)>
      OnGotoDialog;
  // The code-page menu: -1 and -2 the UTF-16 byte orders, else an index of the encoding table.
  void SpTBXCodepageChosen(int Tag);
  void SpTBXCodepagePopup();
  void ForceLexer(const std::wstring& Name);
  void BuildFileLexersMenu();
  void SpTBXMenuOpenClick(TObject* Sender);
  void SpTBXMenuSaveAsClick(TObject* Sender);
  void SpTBXMenuSaveSelectionAsClick(TObject* Sender);
  void SpTBXMenuExportHTMLClick(TObject* Sender);
  // The writes behind them: false when nothing was written (an existing file the user keeps, a
  // failure: the message is shown and a former file is left whole).
  bool SaveFileAs(std::wstring FileName);
  bool SaveSelectionTo(const std::wstring& FileName);
  bool ExportHTMLTo(const std::wstring& FileName);
  // The file dialogs (seams for tests): the proposed name in, the chosen one out.
  std::function<bool(std::wstring& FileName, bool Html)> OnSaveDialog;
  std::function<bool(std::vector<std::wstring>& Files)> OnOpenDialog;
  // Toolbar toggles: non-printable characters, word wrap, the minimap.
  void TBXItNonVisibleCharClick(TObject* Sender);
  void TBXItWordWrapClick(TObject* Sender);
  void TBXItShowMinimapOnCodeClick(TObject* Sender);

  // The search bar.
  TPanel* SearchBar() const { return FPnlSearch; }
  TSpTBXDock* SearchDock() const { return FSearchDock; }
  TComboBox* FindBox() const { return FCbFindValue; }
  TTBCustomItem* FindOptionButton(int Which) const { return FFindOptions[Which]; }  // hexa, all, case, word
  void SpTBXpopFindClick(TObject* Sender);
  void SpTBXpopFindNextClick(TObject* Sender);
  void SpTBXpopFindPrevClick(TObject* Sender);
  void btnFindDoneClick(TObject* Sender);
  // An option button toggled (0 hexadecimal, 1 highlight all, 2 match case, 3 whole word).
  void FindOptionClick(int Which);
  // Enter (true) or Esc in the find box.
  void FindBoxKey(bool Enter);
  void FindResultFeedback(bool Found, bool Wrapped);
  std::wstring LastSearchContent;
  bool LastSearchWholeWord = false, LastSearchCaseSensitive = false, LastSearchHexa = false,
       LastSearchHighlightAll = false;
  // The caption flash of a failed or wrapped search (seam for tests).
  std::function<void()> OnFlashCaption;

 private:
  void CreateTextTools();
  void CreateSearchBar();
  void BuildEditItems(TTBCustomItem* Parent, bool Popup);
  void BuildCodepageMenu();
  void BuildAllLexersMenu();
  void RefreshTextTools();
  void SourceTextChanged();
  void SaveHexPosition();
  void BuildToolbar();
  bool ShowFile(const std::wstring& FileName);
  void CloseViews(TControl* Keep);
  bool TryOpenInSourceView();
  void ShowImage();
  void ShowMedia();
  // The player failed while playing: the next back-end, else the next entry of a playlist.
  void HandleMediaError();
  // The next (or previous) entry of the list that plays; missing and unplayable entries are
  // marked and passed over, each at most once. False when none was shown; when no entry of the
  // list can be played at all, that is said once and nothing is left showing.
  // A long list is searched a slice at a time, between the window's messages: the rest of the
  // search is posted back to the window and goes on from where it stopped.
  bool PlayOnInList(bool Forward);
  bool PlayOnStep();
  // Every entry of the list is a media file or stream.
  bool ListIsMedia() const;
  // A list just opened starts as playing on does: at its first entry that plays.
  bool PlayListFromStart();
  void MarkUnplayable(int Index);
  void ShowPluggedDisplay(TViewerDisplayKind Kind, TQZViewerMode Mode);
  void ShowUnavailable(TQZViewerMode Mode);
  void ReopenPlaylistFileInMode(TQZViewerMode Mode);
  void WatchFile(const std::wstring& FileName);
  void DeleteTempFiles(const std::vector<std::wstring>& Paths);
  void CreateShell();
  void CreatePlaylistPane();
  void CreateMetadataPane();
  void ClearMetadata();
  void RequestMap();
  void ShowMap(const TMetadataMapPlan& Plan, const std::string& Image);
  void OpenMapLink(const std::wstring& Url);
  std::wstring MetadataCell(unsigned Row, int Column) const;
  // The shown picture's orientation from ExifTool's answer (0 none); -1 when ExifTool gave none.
  int MetadataOrientation() const;
  void DestroyShell();
  void UpdateCurFileLabel();
  void ShowCurFileLabel();
  void ShowOpenWithToolbar();
  void HandlersCacheCleared(const std::wstring& Extension, bool Reload);
  void lvPlaylistKeyUp(WORD Key);
  void SyncPlaylistSelection();
  void ShowPlaylistPane();
  // The current file's line, the open-with toolbar, the captions and the list's mark again.
  void AfterFileShown();
  void RunHandler(TQZViewerMode Mode);
  // Steps 1 to 3 of every handler of the text view family: false when the handler stops there.
  bool BeginTextHandler(TControl* Keep, TQZViewerMode Mode);
  void FinishTextHandler(TQZViewerMode Mode, bool Watch);
  // The whole handler of a mode the text view shows by itself: false when it stopped early.
  bool ShowInTextView(TATViewerMode ViewMode, TQZViewerMode Mode, bool Watch);
  void CheckModeItem(TQZViewerMode Mode);
  void MoveToIndex(int Index, bool KeepPrevious);
  IViewerDisplay* EnsureDisplay(TViewerDisplayKind Kind);
  void FileWatchFired();
  void ApplyTextColors();

  TSpTBXDock* FDock = nullptr;
  TSpTBXToolbar* FTbMain = nullptr;
  std::array<TTBCustomItem*, vQZmodeWLX + 1> FModeItems{};
  TTBCustomItem* FItPrev = nullptr;
  TTBCustomItem* FItNext = nullptr;
  TTBCustomItem* FItDetach = nullptr;
  TTBCustomItem* FItExit = nullptr;
  TSpTBXPopupMenu* FTextPopup = nullptr;
  TTBCustomItem* FMenuSaveAs = nullptr;
  TTBCustomItem* FMenuExportHTML = nullptr;
  TPanel* FViewersPanel = nullptr;
  TQZATViewer* FATViewer = nullptr;
  TQZImageView* FImgView = nullptr;
  TQZImageView* FUnavailable = nullptr;
  std::array<TViewerDisplayFactory, vdkCount> FFactories{};
  std::array<std::unique_ptr<IViewerDisplay>, vdkCount> FDisplays{};
  std::unique_ptr<TViewerFileWatch> FWatch;
  TQZPlaylistManager* FList = nullptr;

  TQZViewerMode FModeToUse = vQZmodeText;
  TQZViewerMode FCurrentMode = vQZmodeText;
  std::wstring FLongFilePath;
  std::wstring FLongFileName;
  std::int64_t FFileSize = 0;
  std::wstring FExtension;
  std::wstring FExtensionDot;
  int FCurrentIdxFromList = -1;
  // The search for the next entry that plays, while it goes on in slices: its direction, the
  // entry it reached, the entries tried, and a number that a newer search or list makes stale.
  struct TPlayOnSearch {
    bool Forward = true;
    int Idx = -1;
    int Tried = 0;
    int Count = 0;
    int From = -1;  // the entry shown when the slice was posted: another one shown ends the search
    LPARAM Generation = 0;
  } FPlayOn;
  int FPreviousCurrentIdxFromList = -1;
  bool FKillFilesOnDestroy = false;
  bool FShowMMError = false;
  // While the player moves on through its list: failures mark the entry instead of a message.
  bool FQuietMediaErrors = false;
  bool FLastMediaFailed = false;
  bool FOpeningMedia = false;
  bool FMediaErrorWhileOpening = false;
  bool FForceLexer = false;
  std::wstring FForceLexerName;
  bool FFileIsUTF8 = false;
  std::wstring FLastLexerUsed;
  std::int64_t FSavSelStart = 0;
  std::int64_t FSavSelLength = 0;
  std::int64_t FSavPos = 0;
  std::vector<std::uint8_t> FMMFrmwrkOrder{0, 1, 2};
  int FMMFrmwrkUsed = 0;
  bool FFileHasChanged = false;
  bool FFileDoesntExistButKeepIt = false;
  bool FRealPlayListPlaying = false;
  bool FCheckingReload = false;
  bool FPreview = false;
  std::wstring FIniFile;
  std::thread FListsBuilder;

  // The shell.
  HANDLE FJobHandle = nullptr;
  bool FOleInitialized = false;
  UINT FShellHookMsg = 0;
  bool FShellHookActive = false;
  bool FShellHookAvailable = false;
  std::array<TColor, 6> FWaveColors{};
  int FScalePercent = 100;
  int FImgSize16 = 16, FImgSize32 = 32, FMapImgSize = 23;
  int FCurFilePanelBaseHeight = 22;
  std::wstring FVersionInfo;
  std::wstring FSumatraLanguage;  // the "UiLanguage" last written
  TTBCustomItem* FItOptions = nullptr;
  TPanel* FPnlCurFile = nullptr;
  TLabel* FLblCurFile = nullptr;
  TEdit* FEdCurFile = nullptr;
  TSpTBXDock* FDockAssoc = nullptr;
  TSpTBXToolbar* FTbAssocHandlers = nullptr;
  TSpTBXToolbar* FTbAssocHandlersCompact = nullptr;
  TSpTBXSubmenuItem* FItOpenWithCompact = nullptr;
  TAssocHandlerSpTBXHelper* FAssocHandlersHelper = nullptr;
  TVirtualImageList* FOpenWithImages32 = nullptr;
  TVirtualImageList* FOpenWithImages16 = nullptr;
  std::wstring FHandlersShownFor;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  TDKLanguageController* FLangController = nullptr;

  // The file list pane.
  TSpTBXDockablePanel* FPlaylistPane = nullptr;
  TSplitter* FPlaylistSplitter = nullptr;
  TSpTBXToolbar* FTbPlaylist = nullptr;
  TVirtualStringTree* FLvPlaylist = nullptr;
  TTBCustomItem* FItShowPlaylist = nullptr;
  std::unique_ptr<TDropComboTarget> FDropTarget;
  std::unique_ptr<TCustomImageList> FPlaylistImages;
  std::unique_ptr<TCustomImageList> FPlaylistStateImages;

  // The metadata pane and the map.
  TSpTBXDockablePanel* FMetadataPane = nullptr;
  TSplitter* FMetadataSplitter = nullptr;
  TVirtualStringTree* FVSTMetadata = nullptr;
  TSpTBXPopupMenu* FMetadataPopup = nullptr;
  TTBCustomItem* FItCopyMetaLine = nullptr;
  TTBCustomItem* FItCopyMetaAll = nullptr;
  TTBCustomItem* FItShowInfo = nullptr;
  std::vector<std::wstring> FMetadataList;
  TPanel* FPnlMap = nullptr;
  TQZImageView* FImgMap = nullptr;
  TButton* FBtnMapProvider = nullptr;
  TLabel* FLblOSMCopyright = nullptr;
  std::wstring FAttributionLink;
  int FMapRequest = 0;  // the map asked for last: an older one that arrives is dropped
  int FMapsShown = 0;
  int FMapViewW = 0, FMapViewH = 0;  // the map view in 96-dpi pixels

  // The text tools and the search bar.
  TPanel* FPnlStatusBars = nullptr;
  std::array<TLabel*, 5> FStatusLabels{};
  TSpTBXDock* FStatusDock = nullptr;
  TSpTBXSubmenuItem* FSpTBXLexers = nullptr;
  TSpTBXSubmenuItem* FSpTBXCodepage = nullptr;
  TSpTBXSubmenuItem* FLexersForFile = nullptr;
  TSpTBXSubmenuItem* FAllLexers = nullptr;
  TLabel* FStb1lbCodePage = nullptr;
  TSpTBXToolbar* FTbMenu = nullptr;
  TSpTBXSubmenuItem* FMenuFile = nullptr;
  TSpTBXSubmenuItem* FMenuEdit = nullptr;
  TTBCustomItem* FItNonVisible = nullptr;
  TTBCustomItem* FItWordWrap = nullptr;
  TTBCustomItem* FItMinimap = nullptr;
  TActionList* FTextActions = nullptr;
  bool FAllLexersBuilt = false;
  std::map<TTBCustomItem*, int> FCodepageTags;  // the code page items' tags
  TPanel* FPnlSearch = nullptr;
  TSpTBXDock* FSearchDock = nullptr;
  TComboBox* FCbFindValue = nullptr;
  std::array<TTBCustomItem*, 4> FFindOptions{};
  bool FSettingFindBox = false;
};
