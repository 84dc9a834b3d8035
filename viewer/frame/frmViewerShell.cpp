// The viewer frame around the display of a file: the job object of the programs it starts, the
// media keys (also from the background, through a shell hook while media plays), the captions
// and the language handed to the hosted programs, the theme colours, the current file's line
// and the open-with toolbar in its full and compact forms, the preferences and the scaling.
#include <algorithm>

#include "foundation/shell/CEVersionInfo.h"
#include "foundation/lang/DKLang.h"
#include "foundation/common/QZCommons.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/DKLangController.h"
#include "foundation/ui/OptionsRequest.h"
#include "foundation/ui/uTextScaleMonitor.h"
#include "models/shellcmds/uAssocHandlerHelperSpTBX.h"
#include "models/shellcmds/uAssocHandlerManager.h"
#include "models/shellcmds/uAssocImageCollection.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/StdCtrls.h"
#include "viewer/frame/QZImageView.h"
#include "viewer/frame/ViewerShellRules.h"
#include "viewer/frame/frmViewer.h"
#include "viewer/textview/QZATViewer.h"

namespace {

// The wParam of a shell-hook message that carries a media key; its lParam is read with
// GetAppCommandFromLParam like that of WM_APPCOMMAND.
constexpr int kShellAppCommand = 12;  // HSHELL_APPCOMMAND
constexpr int kCurFilePanelHeight = 22;

// The open-with pictures live as long as the handler manager's cache, which outlives a frame.
TImageCollection* SharedOpenWithImages() {
  // Made once on first use and never freed; every frame's 16 and 32 pixel lists draw from it.
  static TImageCollection* const C = new TImageCollection(nullptr);
  return C;
}

using TShellHookFn = BOOL(WINAPI*)(HWND);
// Looked up by name in the loaded user32 at run time; nullptr when the module or the function is
// missing.
TShellHookFn ShellHookFn(const char* Name) {
  HMODULE User = GetModuleHandleW(L"user32.dll");
  return User ? reinterpret_cast<TShellHookFn>(reinterpret_cast<void*>(GetProcAddress(User, Name))) : nullptr;
}

}  // namespace

void TFrmViewer::CreateShell() {
  // Drops on the frame come through OLE.
  FOleInitialized = SUCCEEDED(OleInitialize(nullptr));
  // The programs the viewer starts end with it, however it ends: the job is closed with the
  // process, and the job kills what it holds when it closes.
  const std::wstring JobName = L"QZViewer" + std::to_wstring(reinterpret_cast<std::uintptr_t>(Application.Handle()));
  FJobHandle = CreateJobObjectW(nullptr, JobName.c_str());
  // Without a job the frame still works; AssignToJob then returns false.
  if (FJobHandle) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION Info{};
    Info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(FJobHandle, JobObjectExtendedLimitInformation, &Info, sizeof(Info));
  }
  // Both functions must be found; FShellHookMsg is set only then, and WndProc matches it only when
  // it is non-zero.
  FShellHookAvailable = ShellHookFn("RegisterShellHookWindow") && ShellHookFn("DeregisterShellHookWindow");
  // The id of the message the shell sends to a registered hook window.
  if (FShellHookAvailable) FShellHookMsg = RegisterWindowMessageW(L"SHELLHOOK");
  {
    wchar_t Exe[MAX_PATH * 2];
    // N is the count of characters written, so the string takes just the path; on failure N is 0
    // and the path is empty.
    const DWORD N = GetModuleFileNameW(nullptr, Exe, MAX_PATH * 2);
    FVersionInfo = TCEVersionInfo(std::wstring(Exe, N)).ProductVersion;
  }
  // Order: background, right, left, middle, peaks, difference, as SetWaveFFTRendererColors takes
  // them.
  FWaveColors = {clBlack, clLime, clLime, clLime, clRed, clYellow};

  // The current file's line, under the toolbars.
  FPnlCurFile = new TPanel(this);
  FPnlCurFile->SetName(L"PnlCurFile");
  FPnlCurFile->SetParent(this);
  FPnlCurFile->SetAlign(alTop);
  FPnlCurFile->SetBevelOuter(bvNone);
  FPnlCurFile->SetCaption(L"");
  FPnlCurFile->SetHeight(kCurFilePanelHeight);
  FLblCurFile = new TLabel(this);
  FLblCurFile->SetName(L"lblCurFile");
  FLblCurFile->SetParent(FPnlCurFile);
  FLblCurFile->SetAutoSize(false);
  FLblCurFile->SetAlign(alClient);
  FLblCurFile->SetLayout(tlCenter);
  FLblCurFile->SetCaption(L"");
  FLblCurFile->SetHint(L"Click to select the path");
  FLblCurFile->OnClick = [this](TObject* S) { lblCurFileClick(S); };
  // A right click opens the edit with the path selected and sends it WM_CONTEXTMENU at the click
  // point, turned into screen coordinates as that message expects, so the edit's own menu appears
  // there.
  FLblCurFile->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    if (Button != mbRight) return;
    lblCurFileClick(FLblCurFile);
    POINT P{X, Y};
    if (FLblCurFile->HandleAllocated()) ::ClientToScreen(FLblCurFile->Handle(), &P);
    if (FEdCurFile->HandleAllocated())
      SendMessageW(FEdCurFile->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(FEdCurFile->Handle()),
                   MAKELPARAM(P.x, P.y));
  };
  FEdCurFile = new TEdit(this);
  FEdCurFile->SetName(L"edCurFile");
  FEdCurFile->SetParent(FPnlCurFile);
  FEdCurFile->SetAlign(alClient);
  FEdCurFile->SetReadOnly(true);
  FEdCurFile->SetVisible(false);
  // Leaving the edit, or Escape below, puts the label back.
  FEdCurFile->OnExit = [this](TObject*) { ShowCurFileLabel(); };
  FEdCurFile->OnKeyUp = [this](TObject*, WORD& Key, TShiftState) {
    if (Key == VK_ESCAPE) ShowCurFileLabel();
  };

  // The open-with toolbars beside the main one: the handlers as buttons, or one drop-down.
  FTbAssocHandlers = new TSpTBXToolbar(this);
  FTbAssocHandlers->SetName(L"tbAssocHandlers");
  FTbAssocHandlers->SetCaption(L"Open with");
  FTbAssocHandlers->SetShowCaptions(true);
  FTbAssocHandlers->SetParent(FDock);
  FTbAssocHandlers->SetDockRow(1);  // a row of its own: the handlers can be many
  FTbAssocHandlers->SetVisible(false);
  FTbAssocHandlersCompact = new TSpTBXToolbar(this);
  FTbAssocHandlersCompact->SetName(L"tbAssocHandlersCompact");
  FTbAssocHandlersCompact->SetCaption(L"Open with");
  FTbAssocHandlersCompact->SetShowCaptions(true);
  FTbAssocHandlersCompact->SetParent(FDock);
  // The same row as the full toolbar; ShowOpenWithToolbar keeps at most one of the two visible.
  FTbAssocHandlersCompact->SetDockRow(1);
  FTbAssocHandlersCompact->SetVisible(false);
  FItOpenWithCompact = new TSpTBXSubmenuItem(this);
  FItOpenWithCompact->SetName(L"SpTBXSubmenuOpenWithCompact");
  FItOpenWithCompact->SetCaption(L"Open with");
  // The compact menu is filled anew each time it opens, from the current file.
  FItOpenWithCompact->OnPopup = [this](TTBCustomItem*, bool) { OpenWithCompactInitPopup(); };
  FTbAssocHandlersCompact->Items()->Add(FItOpenWithCompact);
  FOpenWithImages16 = new TVirtualImageList(this);
  FOpenWithImages16->ImageCollection = SharedOpenWithImages();
  FOpenWithImages32 = new TVirtualImageList(this);
  FOpenWithImages32->ImageCollection = SharedOpenWithImages();
  // The helper asks for the file to act on: it gets the path shown, and aborts when no file is
  // shown.
  FAssocHandlersHelper = new TAssocHandlerSpTBXHelper([this](TObject*, std::wstring& FilePath, bool& Abort) {
    FilePath = FLongFilePath;
    Abort = FilePath.empty();
  });
  // The manager is one instance for all frames; the weak pointer to FAlive lets a late call reach
  // this frame only while that flag object exists, and DestroyShell also clears the handler.
  TAssocHandlerManager::Instance().OnCacheClearForExt = [Alive = std::weak_ptr<bool>(FAlive), this](
                                                            TObject*, const std::wstring& Ext, bool ClearingDone) {
    if (Alive.lock()) HandlersCacheCleared(Ext, ClearingDone);
  };

  FItOptions = new TSpTBXItem(this);
  FItOptions->SetName(L"TBXItOptions");
  FItOptions->SetCaption(L"Preferences");
  FItOptions->SetHint(L"Open preferences");
  FItOptions->OnClick = [this](TObject* S) { TBXItOptionsClick(S); };
  FTbMain->Items()->Add(FItOptions);

  FLangController = new TDKLanguageController(this);
  FLangController->SectionName = L"TFrmViewer";
  FLangController->OnLanguageChanged = [this](TObject*) { DKLCLanguageChanged(); };

  // Last, because it resizes the image lists and the file line made above.
  ScaleImageLists(ViewerScalePercent(TTextScaleMonitor::ReadTextScale(), GUIFontSize));
}

void TFrmViewer::DestroyShell() {
  *FAlive = false;
  SetShellHookActive(false);
  TAssocHandlerManager& M = TAssocHandlerManager::Instance();
  // Cleared before the helper is deleted.
  M.OnCacheClearForExt = nullptr;
  delete FAssocHandlersHelper;
  FAssocHandlersHelper = nullptr;
  // Ends every program still in the job.
  if (FJobHandle) CloseHandle(FJobHandle);
  FJobHandle = nullptr;
  // Paired with the OleInitialize of CreateShell, only when that succeeded.
  if (FOleInitialized) OleUninitialize();
  FOleInitialized = false;
}

bool TFrmViewer::AssignToJob(HANDLE Process) {
  // False when there is no job, no process, or the assignment fails.
  return FJobHandle && Process && AssignProcessToJobObject(FJobHandle, Process);
}

TQZOpenWithMode TFrmViewer::GetOpenWithMode() const { return ::GetOpenWithMode(OpenWithModeOverride, OpenWithModeIni); }

// ---------------------------------------------------------------------------------------------
// Scaling
// ---------------------------------------------------------------------------------------------

void TFrmViewer::ScaleImageLists(int NewPercent) {
  // A zero or negative percent leaves every size as it was.
  if (NewPercent <= 0) return;
  const int Old = FScalePercent;
  FScalePercent = NewPercent;
  // Sizes are derived from their 100% values each time, not from the last ones.
  FImgSize16 = ScaleByPercent(16, NewPercent);
  FImgSize32 = ScaleByPercent(32, NewPercent);
  FMapImgSize = ScaleByPercent(23, NewPercent);
  FOpenWithImages16->SetSize(FImgSize16, FImgSize16);
  FOpenWithImages32->SetSize(FImgSize32, FImgSize32);
  // The panel scales relative to the previous percent: from 100 to 150, a height of 22 becomes
  // MulDiv(22, 150, 100) = 33.
  FPnlCurFile->SetHeight(MulDiv(FPnlCurFile->Height(), NewPercent, Old));
}

// ---------------------------------------------------------------------------------------------
// Window messages and media keys
// ---------------------------------------------------------------------------------------------

bool TFrmViewer::MediaKey(int AppCommand) {
  // Whether a key means a player command depends on whether video mode is active.
  const TViewerKeyAction A = ViewerKeyActionFor(AppCommand, FCurrentMode == vQZmodeVideo);
  switch (A) {
    case vkaNone: return false;
    // Previous and next run the same handlers as the toolbar buttons.
    case vkaPrev: TBXItPrevClick(nullptr); return true;
    case vkaNext: TBXItNextClick(nullptr); return true;
    default:
      // A player command counts as handled even when no player display exists.
      if (IViewerDisplay* P = Display(vdkPlayer)) P->MediaCommand(A);
      return true;
  }
}

void TFrmViewer::SetShellHookActive(bool Active) {
  // Nothing happens when the hook is unavailable or already in the asked state; registering needs
  // a window handle, and without one FShellHookActive stays false so a later call tries again.
  if (!FShellHookAvailable || Active == FShellHookActive) return;
  if (Active && !HandleAllocated()) return;
  if (Active)
    FShellHookActive = ShellHookFn("RegisterShellHookWindow")(Handle()) != FALSE;
  else {
    // Unregistering is skipped without a handle, but the state is marked inactive either way.
    if (HandleAllocated()) ShellHookFn("DeregisterShellHookWindow")(Handle());
    FShellHookActive = false;
  }
}

bool TFrmViewer::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  if (Msg == WM_VIEWERCLOSEQUERY) {
    // The host decides on closing; the message is always reported handled.
    if (OnCloseQuery) OnCloseQuery(this);
    Result = 0;
    return true;
  }
  if (Msg == WM_VIEWERPLAYON) {
    // L names the search whose next slice this is (0: a new search). A slice of a search that a
    // newer one replaced, or whose list changed or whose entry the user left, is dropped.
    if (L == 0)
      PlayOnInList(W != 0);
    else if (L == FPlayOn.Generation && FPlayOn.Count == FList->Count() && FPlayOn.From == FCurrentIdxFromList)
      PlayOnStep();
    Result = 0;
    return true;
  }
  if (Msg == WM_VIEWERRETRYMEDIA) {
    // The player gave up on its back-end: the next one in the order, while there is one.
    if (FCurrentMode == vQZmodeVideo && FMMFrmwrkUsed + 1 < static_cast<int>(FMMFrmwrkOrder.size())) {
      ++FMMFrmwrkUsed;
      ShowMedia();
    }
    Result = 0;
    return true;
  }
  if (Msg == WM_APPCOMMAND) {
    if (MediaKey(GetAppCommandFromLParam(L))) {
      // 1 tells Windows the app command was handled; a key with no action falls through to
      // TFrame::WndProc.
      Result = 1;
      return true;
    }
  } else if (FShellHookMsg && Msg == FShellHookMsg) {
    // Media keys reach the viewer in the background too, while it plays.
    TCustomForm* Main = Application.MainForm();
    const HWND Front = GetForegroundWindow();
    // When the main form is in front the key also arrives as WM_APPCOMMAND, so the hook acts only
    // when it is not, and a key is not acted on twice.
    const bool InFront = Main && Main->HandleAllocated() && Front == Main->Handle();
    if (static_cast<int>(W) == kShellAppCommand && !InFront) MediaKey(GetAppCommandFromLParam(L));
    Result = 0;
    return true;
  }
  return TFrame::WndProc(Msg, W, L, Result);
}

// ---------------------------------------------------------------------------------------------
// Language and colours
// ---------------------------------------------------------------------------------------------

void TFrmViewer::RefreshViewerState() {
  const std::wstring OpenWith = GetLangConstant(L"QZOpenWithMenu");
  // The helper's labels and the compact menu's caption follow the current language.
  if (FAssocHandlersHelper) {
    FAssocHandlersHelper->MoreLabel = GetLangConstant(L"QZDriveMoreFav");
    FAssocHandlersHelper->OpenWithLabel = OpenWith;
  }
  FItOpenWithCompact->SetCaption(OpenWith);
  const TViewerLanguage L = ViewerLanguageFor(GetCurrentLangID());
  // ExifTool's language is passed only when the mapping asks for it and a host callback exists.
  if (L.SetExifTool && OnExifToolLanguage) OnExifToolLanguage(L.ExifTool);
  // Written only when the language changes; a host SumatraSetting callback replaces the built-in
  // writer.
  if (L.Sumatra != FSumatraLanguage) {
    FSumatraLanguage = L.Sumatra;
    if (SumatraSetting)
      SumatraSetting(L"UiLanguage", L.Sumatra);
    else
      SetSumatraPDFSetting(L"UiLanguage", L.Sumatra);
  }
  if (OnRefreshMetadata) OnRefreshMetadata(false);
  RefreshTextTools();
}

void TFrmViewer::DKLCLanguageChanged() {
  FSumatraLanguage.clear();  // written again, whatever it was
  RefreshViewerState();
  // A second metadata refresh, with true, after the one with false that RefreshViewerState made.
  if (OnRefreshMetadata) OnRefreshMetadata(true);
}

void TFrmViewer::SetWaveFFTRendererColors(TColor Back, TColor Right, TColor Left, TColor Middle, TColor Peaks,
                                          TColor Diff, bool AllowClNone) {
  const std::array<TColor, 6> New{Back, Right, Left, Middle, Peaks, Diff};
  // clNone means keep the current colour unless AllowClNone: clNone for Peaks with AllowClNone
  // false leaves FWaveColors[4] as it was. The result goes to the player, if one exists.
  for (size_t i = 0; i < New.size(); ++i)
    if (AllowClNone || New[i] != clNone) FWaveColors[i] = New[i];
  if (IViewerDisplay* P = Display(vdkPlayer)) P->SetWaveColors(FWaveColors);
}

void TFrmViewer::CommitColorChanges(bool IsDarkerTheme) {
  FImgView->SetColor(ColorBackGround);
  FUnavailable->SetColor(ColorBackGround);
  FATViewer->BinHex()->SetColor(ColorBackGround);
  FATViewer->BinHex()->Font().SetColor(ColorForeGround);
  ApplyTextColors();
  // Left, right, middle and difference take the panel foreground, peaks the accent; with
  // AllowClNone false a theme colour of clNone keeps the old one.
  SetWaveFFTRendererColors(ColorBackGround, ColorPanelForeGround, ColorPanelForeGround, ColorPanelForeGround,
                           ColorAccent, ColorPanelForeGround, false);
  const wchar_t* Theme = IsDarkerTheme ? L"Dark" : L"Light";
  // Sumatra's theme is written on every colour change, whether or not it differs.
  if (SumatraSetting)
    SumatraSetting(L"Theme", Theme);
  else
    SetSumatraPDFSetting(L"Theme", Theme);
  if (FATViewer->Visible()) FATViewer->BinHex()->Invalidate();
  FATViewer->BinHex()->HighlightColor = ColorAccent;
  ReloadScintillaStyles();
}

void TFrmViewer::ReloadScintillaStyles() {
  if (IViewerDisplay* Src = Display(vdkSourceView)) Src->ReloadStyles();
}

// ---------------------------------------------------------------------------------------------
// Preferences
// ---------------------------------------------------------------------------------------------

void TFrmViewer::TBXItOptionsClick(TObject*) {
  TOptionsRequest R;
  R.Owner = this;
  for (int i = 0; i < FTbMain->Items()->Count(); ++i) {
    TTBCustomItem* It = FTbMain->Items()->Items(i);
    // Mode names are the captions of the visible main-toolbar items that are mode items, in
    // toolbar order.
    if (It->Visible() && std::find(FModeItems.begin(), FModeItems.end(), It) != FModeItems.end())
      R.ListViewerModes.push_back(It->Caption());
  }
  R.RequestedPage = L"tiViewers";
  // A host callback replaces the built-in preferences dialog.
  if (OnShowOptions)
    OnShowOptions(R);
  else
    ShowOptionsDialog(R);
  int Mode = GlobalSettings::QuickView::OpenWithMode;
  // A stored mode outside 0 to 2 falls back to 0.
  if (Mode > 2 || Mode < 0) Mode = 0;
  OpenWithModeIni = static_cast<TQZOpenWithMode>(Mode);
  // The open-with toolbar is rebuilt for the mode just read.
  ShowOpenWithToolbar();
  if (OnRefreshMetadata) OnRefreshMetadata(true);
}

// ---------------------------------------------------------------------------------------------
// The current file's line
// ---------------------------------------------------------------------------------------------

void TFrmViewer::Resize() {
  TFrame::Resize();
  UpdateCurFileLabel();
}

void TFrmViewer::UpdateCurFileLabel() {
  if (!FLblCurFile) return;
  // Ampersands are doubled so the label shows them rather than taking them as accelerator marks.
  const std::wstring Text = StringReplace(FLongFilePath, L"&", L"&&", rfReplaceAll);
  std::wstring Shown = Text;
  const int Width = FLblCurFile->Width();
  // Shortened to fit only when the label has a width and there is a path, measured with the
  // label's font on a screen device context that is restored and released after.
  if (Width > 0 && !Text.empty()) {
    HDC DC = GetDC(nullptr);
    HGDIOBJ Old = SelectObject(DC, FLblCurFile->Font().Handle());
    MinimizeTextToWidth(DC, Text, Width, Shown, false);
    SelectObject(DC, Old);
    ReleaseDC(nullptr, DC);
  }
  FLblCurFile->SetCaption(Shown);
}

void TFrmViewer::lblCurFileClick(TObject*) {
  // The edit holds the whole path (the line may show it shortened), ready to be copied.
  FEdCurFile->SetText(Trim(FLongFilePath));
  FLblCurFile->SetVisible(false);
  FEdCurFile->SetVisible(true);
  // SetFocus is asked only when the edit can take focus; the path is selected either way.
  if (FEdCurFile->CanFocus()) FEdCurFile->SetFocus();
  FEdCurFile->SelectAll();
}

void TFrmViewer::ShowCurFileLabel() {
  FEdCurFile->SetVisible(false);
  FLblCurFile->SetVisible(true);
}

// ---------------------------------------------------------------------------------------------
// Open with
// ---------------------------------------------------------------------------------------------

void TFrmViewer::ShowOpenWithToolbar() {
  if (FLongFilePath.empty()) {
    FTbAssocHandlers->SetVisible(false);
    FTbAssocHandlersCompact->SetVisible(false);
    return;
  }
  if (GetOpenWithMode() == owmCompact) {
    FTbAssocHandlers->SetVisible(false);
    // The full toolbar's buttons and its record of the extension are dropped, so a return to full
    // mode builds it anew.
    FTbAssocHandlers->Items()->Clear();
    FHandlersShownFor.clear();
    FTbAssocHandlersCompact->SetVisible(true);
    return;
  }
  FTbAssocHandlersCompact->SetVisible(false);
  FTbAssocHandlers->SetVisible(true);
  const std::wstring Ext = FExtensionDot;
  // The callback fills the toolbar only while the frame's flag object exists;
  // PopulateHandlersToolbar then checks the extension against the file shown.
  TAssocHandlerManager::Instance().LoadHandlersAsync(
      Ext,
      [Alive = std::weak_ptr<bool>(FAlive), this](TObject*, const std::wstring& AExt, THandlerList*) {
        if (Alive.lock()) PopulateHandlersToolbar(AExt);
      },
      SharedOpenWithImages(), false);
}

void TFrmViewer::PopulateHandlersToolbar(const std::wstring& Extension) {
  // Handlers of a file shown before arrive late: they are not this file's.
  if (!SameText(Extension, FExtensionDot) || GetOpenWithMode() == owmCompact) return;
  FTbAssocHandlers->Items()->Clear();
  FAssocHandlersHelper->PopulateToolbar(FTbAssocHandlers, Extension, FOpenWithImages32, true, true);
  // Records which extension's handlers the toolbar holds.
  FHandlersShownFor = Extension;
}

void TFrmViewer::HandlersCacheCleared(const std::wstring& Extension, bool Reload) {
  // After a reload the full toolbar is rebuilt only for the current extension and only while it is
  // visible; a clearing for that extension empties both image lists instead.
  if (Reload) {
    if (SameText(Extension, FExtensionDot) && FTbAssocHandlers->Visible()) ShowOpenWithToolbar();
  } else if (SameText(Extension, FExtensionDot)) {
    FOpenWithImages16->Clear();
    FOpenWithImages32->Clear();
  }
}

void TFrmViewer::OpenWithCompactInitPopup() { FillOpenWithMenu(FItOpenWithCompact, true); }

void TFrmViewer::FillOpenWithMenu(TSpTBXSubmenuItem* Item, bool LargeImages) {
  // Emptied first, so a menu opened with no file shown stays empty.
  Item->Clear();
  if (FLongFilePath.empty()) return;
  // Asked with no callback; the submenu is then filled from the helper straight away, with 32 or
  // 16 pixel pictures.
  TAssocHandlerManager::Instance().LoadHandlersAsync(FExtensionDot, nullptr, SharedOpenWithImages(), true);
  FAssocHandlersHelper->PopulateSubMenuItem(Item, FExtensionDot, LargeImages ? FOpenWithImages32 : FOpenWithImages16,
                                            true, true);
}
