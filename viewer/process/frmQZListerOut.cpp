#include "viewer/process/frmQZListerOut.h"

#include <shellapi.h>

#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "viewer/frame/frmViewer.h"
#include "viewer/hosts/HostDisplays.h"
#include "viewer/player/PlayerDisplay.h"
#include "viewer/scintilla/SciLexer.h"
#include "viewer/sourceview/SourceViewDisplay.h"

std::function<void(const std::wstring& Instruction, const std::wstring& Text)> ReportViewerStartError =
    [](const std::wstring& Instruction, const std::wstring& Text) {
      MessageBoxW(nullptr, Text.c_str(), Instruction.c_str(), MB_OK | MB_ICONERROR);
    };

namespace {

constexpr UINT_PTR RestoreFocusTimer = 1;

std::vector<std::wstring> OwnArguments() {
  std::vector<std::wstring> Params;
  int N = 0;
  if (LPWSTR* A = CommandLineToArgvW(GetCommandLineW(), &N)) {
    for (int i = 1; i < N; ++i) Params.emplace_back(A[i]);
    LocalFree(A);
  }
  return Params;
}

std::wstring HandleText(HWND W) { return std::to_wstring(reinterpret_cast<std::uintptr_t>(W)); }

// Under Wine a child window whose parent belongs to another process draws its own child windows
// at offsets of the screen inside the host's top-level window (over its top left corner once the
// host's window is not at the screen's origin): there the embedded viewer is a borderless window
// over the host control instead (the host keeps it there).
bool ChildOfAnotherProcessShows() {
  static const bool Wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return !Wine;
}

// An item of the frame a viewer of this kind offers (shown and enabled) or not (hidden and disabled).
void Offer(TTBCustomItem* Item, bool On) {
  Item->SetVisible(On);
  Item->SetEnabled(On);
}

HWND HandleOf(const std::wstring& Text) {
  return reinterpret_cast<HWND>(static_cast<std::intptr_t>(StrToInt64Def(Text, 0)));
}

}  // namespace

TQZQuickViewer::TQZQuickViewer(TComponent* AOwner) : TQZQuickViewer(AOwner, OwnArguments()) {}

TQZQuickViewer::TQZQuickViewer(TComponent* AOwner, const std::vector<std::wstring>& Params) : TForm(AOwner) {
  SetName(L"QZViewer");
  SetCaption(L"Quazelbrook Viewer");
  SetKeyPreview(true);
  SetShowHint(true);
  FormCreate(Params);
}

void TQZQuickViewer::Fail(const std::wstring& Instruction, const std::wstring& Text) {
  FStartFailed = true;
  if (ReportViewerStartError) ReportViewerStartError(Instruction, Text);
}

void TQZQuickViewer::FormCreate(const std::vector<std::wstring>& Params) {
  if (!SettingsFileName.empty()) LoadSettings(SettingsFileName);
  Font().SetName(GUIFontName.empty() ? L"Segoe UI" : GUIFontName);
  if (GUIFontSize > 0) Font().SetSize(GUIFontSize);

  FrmViewerOut = new TFrmViewer(this);
  FrmViewerOut->SetName(L"FrmViewerOut");
  FrmViewerOut->SetParent(this);
  FrmViewerOut->SetAlign(alClient);
  FrmViewerOut->SetDisplayFactory(vdkSourceView, SourceViewDisplayFactory());
  FrmViewerOut->SetDisplayFactory(vdkPreviewHost, PreviewHostDisplayFactory());
  TFrmViewer* Viewer = FrmViewerOut;
  FrmViewerOut->SetDisplayFactory(
      vdkPlayer, PlayerDisplayFactory([] { return BeatDropPath(); }, [Viewer] { return Viewer->JobHandle(); }));
  FrmViewerOut->SetDisplayFactory(vdkSumatraHost, SumatraHostDisplayFactory([] { return SumatraPDFPath(); },
                                                                            [Viewer] { return Viewer->JobHandle(); }));
  FrmViewerOut->OnFileOpened = [this](TObject* S) { ViewerFileOpened(S); };
  FrmViewerOut->OnDetachQuery = [this](TObject* S) { DetachFromHost(S); };
  FrmViewerOut->OnCloseQuery = [this](TObject* S) { FrmViewerOutCloseQuery(S); };
  if (!SettingsFileName.empty()) FrmViewerOut->LoadFromIni(SettingsFileName, L"QuickView");
  FrmViewerOut->Font().Assign(Font());
  FrmViewerOut->ForceFocusInTextMode = true;

  LoadSkinFiles();
  FStartTheme = GlobalSettings::General::LastTheme;
  ApplySkin(GlobalSettings::General::LastTheme);

  OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
    if (Key != VK_ESCAPE) return;
    Key = 0;
    FrmViewerOutCloseQuery(this);
  };
  OnActivate = [this](TObject*) { Activated(); };
  OnShow = [this](TObject*) { FormShow(); };
  OnClose = [this](TObject*, TCloseAction&) {
    if (FrmViewerOut) FrmViewerOut->Clear();
  };

  FArgs = ParseViewerArgs(Params);
  const std::wstring Title = Application.Title().empty() ? std::wstring(L"Quazelbrook") : Application.Title();
  if (FArgs.Kind == vsStandalone) {
    if (!FileExists(FArgs.Path) && !DirectoryExists(FArgs.Path)) return Fail(Title, L"Invalid parameters");
    FMultiInstancePosNum = FArgs.Position;
    Offer(FrmViewerOut->DetachItem(), false);
    Offer(FrmViewerOut->ExitItem(), false);
    Filelist = std::make_unique<TStringList>();
    Filelist->Add(FArgs.Path);
    return;
  }
  if (FArgs.Kind != vsIPC) return Fail(Title, L"Invalid parameters");

  const std::wstring IPCTitle = GetLangConstant(L"QZIPCViewErrTitle");
  if (FArgs.ServerName.size() > 3) FParentAppHandle = HandleOf(FArgs.ServerName.substr(3));
  DeleteFilesOnDestroy = FArgs.DeleteFilesOnExit;
  IPCClient = std::make_unique<TIPCClient>(FArgs.ServerName);
  TIPCData Answer;
  if (!Ask(L"myhandle", HandleText(Handle()), Answer))
    return Fail(IPCTitle, GetLangConstant(L"QZIPCViewErrEmbedCaption"));
  if (FArgs.Embedded) {
    FEmbedded = true;
    FrmViewerOut->ForceFocusInTextMode = false;
    // In a pane of the main window the handlers take little room: one drop-down, unless the
    // setting asks for the full toolbar.
    if (FrmViewerOut->OpenWithModeIni == owmAuto) FrmViewerOut->OpenWithModeOverride = owmCompact;
    if (!Ask(L"embedded", L"True", Answer)) return Fail(IPCTitle, GetLangConstant(L"QZIPCViewErrPositionCaption"));
    HWND Host = HandleOf(Answer.ReadString(L"parenthandle"));
    if (Host && IsWindow(Host)) EmbedInto(Host);
  } else {
    Offer(FrmViewerOut->DetachItem(), false);
    Offer(FrmViewerOut->ExitItem(), false);
  }
  if (Ask(L"searchparams", L"ready", Answer)) {
    // The main window's last search: what F3 in the viewer looks for first.
    const TViewerSearchParams P = ParseViewerSearchParams(Answer.ReadString(L"searchparams"));
    if (P.Valid) {
      FrmViewerOut->LastSearchContent = P.Content;
      FrmViewerOut->LastSearchCaseSensitive = P.CaseSensitive;
      FrmViewerOut->LastSearchWholeWord = P.WholeWord;
      FrmViewerOut->LastSearchHexa = P.Hexa;
    }
  }
  if (!Ask(L"list", L"ready", Answer)) return Fail(IPCTitle, GetLangConstant(L"QZIPCViewErrListFilesCaption"));
  Filelist = std::make_unique<TStringList>();
  for (int i = 0;; ++i) {
    std::wstring F = Answer.ReadString(L"list_" + std::to_wstring(i));
    if (F.empty()) break;
    Filelist->Add(F);
  }
}

TQZQuickViewer::~TQZQuickViewer() {
  KillTimer(HandleAllocated() ? Handle() : nullptr, RestoreFocusTimer);
  if (FrmViewerOut) {
    try {
      FrmViewerOut->Clear();
      if (!FStartFailed && !SettingsFileName.empty()) FrmViewerOut->SaveToIni(L"QuickView");
    } catch (const std::exception&) {
      // A settings file that cannot be written keeps the last settings.
    }
  }
  IPCClient.reset();
}

bool TQZQuickViewer::Ask(const std::wstring& Key, const std::wstring& Value, TIPCData& Answer) {
  if (!IPCClient) return false;
  TIPCData Request;
  Request.ID = FArgs.ID;
  Request.WriteString(Key, Value);
  // The host may be busy a moment: the first connection waits up to 5 s, then ten more tries.
  for (int Try = 0; Try <= 10; ++Try) {
    if (Try > 0) Sleep(100);
    Answer.Clear();
    if (!IPCClient->ConnectClient(Try == 0 ? 5000 : 100)) continue;
    const bool Ok = IPCClient->ExecuteRequest(Request, Answer);
    IPCClient->Disconnect();
    if (Ok && !Answer.ID.empty()) return true;
    if (IPCClient->TimedOut()) break;  // a host that took the request and never answered: no retry
  }
  Answer.Clear();
  return false;
}

void TQZQuickViewer::EmbedInto(HWND Host) {
  Offer(FrmViewerOut->DetachItem(), true);
  Offer(FrmViewerOut->ExitItem(), true);
  Offer(FrmViewerOut->PrevItem(), false);
  Offer(FrmViewerOut->NextItem(), false);
  SetBorderStyle(bsNone);
  HWND W = Handle();
  FHostWindow = GetAncestor(Host, GA_ROOT);
  LONG_PTR Style = GetWindowLongPtrW(W, GWL_STYLE);
  RECT R{};
  GetClientRect(Host, &R);
  if (ChildOfAnotherProcessShows()) {
    Style = (Style | WS_CHILD) & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME);
    SetWindowLongPtrW(W, GWL_STYLE, Style);
    ::SetParent(W, Host);
    SetWindowPos(W, HWND_TOP, 0, 0, R.right - R.left, R.bottom - R.top, SWP_NOACTIVATE);
  } else {
    // A borderless window owned by the host's window, kept over the host control by the host.
    Style = (Style | WS_POPUP) & ~(WS_CHILD | WS_CAPTION | WS_THICKFRAME);
    SetWindowLongPtrW(W, GWL_STYLE, Style);
    FOverHost = Host;
    PlaceOverHost();
  }
  HWND App = Application.Handle();
  SetWindowLongPtrW(App, GWL_EXSTYLE, GetWindowLongPtrW(App, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  // The host keeps the keyboard after a quick view: its window holding the host control (its
  // application window is hidden, and the foreground given to it would take the keyboard from
  // the main window).
  GiveForegroundTo(FHostWindow);
}

void TQZQuickViewer::GiveForegroundTo(HWND Window) {
  // Under Wine, the foreground given to a window of another process is lost to both: there the
  // host takes it back itself (TQZListerManager).
  if (!Window || !IsWindow(Window) || !ChildOfAnotherProcessShows()) return;
  const DWORD Mine = GetCurrentThreadId();
  const DWORD Theirs = GetWindowThreadProcessId(Window, nullptr);
  if (Theirs && AttachThreadInput(Mine, Theirs, TRUE)) {
    SetForegroundWindow(Window);
    AttachThreadInput(Mine, Theirs, FALSE);
  } else {
    SetForegroundWindow(Window);
  }
}

void TQZQuickViewer::PlaceOverHost() {
  if (!FOverHost || !IsWindow(FOverHost)) return;
  HWND W = Handle();
  SetWindowLongPtrW(W, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(FHostWindow));
  RECT R{};
  GetClientRect(FOverHost, &R);
  MapWindowPoints(FOverHost, nullptr, reinterpret_cast<POINT*>(&R), 2);
  SetWindowPos(W, HWND_TOP, R.left, R.top, R.right - R.left, R.bottom - R.top, SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TQZQuickViewer::FormShow() {
  if (!FEmbedded) {
    int W = GetSystemMetrics(SM_CXSCREEN) / 4 * 3, H = GetSystemMetrics(SM_CYSCREEN) / 4 * 3;
    SetBounds(Left(), Top(), W, H);
    if (!FMultiInstancePosNum.empty()) {
      MONITORINFO MI{};
      MI.cbSize = sizeof MI;
      if (GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &MI)) {
        TTileRect Area{MI.rcWork.left, MI.rcWork.top, MI.rcWork.right, MI.rcWork.bottom}, Cell;
        if (GetTileRect(FMultiInstancePosNum, Area, Cell))
          SetBounds(Cell.Left, Cell.Top, Cell.Right - Cell.Left, Cell.Bottom - Cell.Top);
      }
    }
    FrmViewerOut->StartMMPaused = true;
  }
  if (Filelist) FrmViewerOut->OpenFileList(Filelist.get(), DeleteFilesOnDestroy, false);
  HwndToRestituteFocus = FHostWindow ? FHostWindow : FParentAppHandle;
  RestoreHostFocus();
}

void TQZQuickViewer::RestoreHostFocus() {
  if (FEmbedded && HwndToRestituteFocus) SetTimer(Handle(), RestoreFocusTimer, 500, nullptr);
}

void TQZQuickViewer::ViewerFileOpened(TObject*) {
  const std::wstring Name = ExtractFileName(FrmViewerOut->FilePlaying());
  SetCaption(Name);
  Application.SetTitle(Name);
}

void TQZQuickViewer::WMFileChanged() {
  if (!FEmbedded || FArgs.Kind != vsIPC) return;
  HwndToRestituteFocus = GetForegroundWindow();
  TIPCData Answer;
  if (!Ask(L"filename", L"ready", Answer)) return;
  const std::wstring Name = Answer.ReadString(L"filename");
  if (Name == FrmViewerOut->FilePlaying()) return;
  if (Name.empty()) {
    FrmViewerOut->Clear();
    return;
  }
  HCURSOR Old = ::SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  auto* One = new TStringList();
  One->Add(Name);
  FrmViewerOut->OpenFileList(One, false, true);
  ::SetCursor(Old);
  RestoreHostFocus();
}

void TQZQuickViewer::Activated() {
  if (FOnFileChangedMessageShowing || !FrmViewerOut) return;
  FOnFileChangedMessageShowing = true;
  try {
    FrmViewerOut->ReloadIfNeeded();
  } catch (...) {
    FOnFileChangedMessageShowing = false;
    throw;
  }
  FOnFileChangedMessageShowing = false;
}

void TQZQuickViewer::ApplySkin(const std::wstring& SkinName) {
  ReadImmersiveSkinSetting();
  if (!SkinName.empty() && !SameText(SkinName, SkinManager().CurrentSkinName())) SkinManager().SetSkin(SkinName);
  ApplyThemeToControls(this);
  if (!FrmViewerOut) return;
  TFrmViewer& F = *FrmViewerOut;
  F.ColorBackGround = GetThemeColor(1, false);
  F.ColorForeGround = GetThemeColor(0, false);
  F.ColorBackGroundSel = GetThemeColor(3, false);
  F.ColorForeGroundSel = GetThemeColor(2, false);
  F.ColorBackGroundFoc = GetThemeColor(5, false);
  F.ColorForeGroundFoc = GetThemeColor(4, false);
  F.ColorPanelBackGround = SkinColor(skncPanel, sknsNormal, skeBody);
  F.ColorPanelForeGround = SkinTextColor(skncButton, sknsNormal);
  F.ColorAccent = 0xC0C0C0;
  F.CommitColorChanges(FStartTheme == L"Dark");
}

void TQZQuickViewer::FrmViewerOutCloseQuery(TObject*) {
  if (FEmbedded) {
    TIPCData Answer;
    // The host decides (it shows its exploration sheet and tells this viewer to show nothing).
    if (Ask(L"closequery", L"ready", Answer)) return;
  }
  Close();
}

void TQZQuickViewer::DetachFromHost(TObject*) {
  if (!FEmbedded || FArgs.Kind != vsIPC) return;
  TIPCData Answer;
  Ask(L"detachingembeddedwindow", L"ready", Answer);
  FEmbedded = false;
  FrmViewerOut->ForceFocusInTextMode = true;
  HWND W = Handle();
  ShowWindow(W, SW_HIDE);
  LONG_PTR Style = GetWindowLongPtrW(W, GWL_STYLE);
  Style = (Style & ~WS_CHILD) | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  SetWindowLongPtrW(W, GWL_STYLE, Style);
  if (GetAncestor(W, GA_PARENT) != GetDesktopWindow()) ::SetParent(W, nullptr);
  SetWindowLongPtrW(W, GWLP_HWNDPARENT, 0);
  FParentAppHandle = nullptr;
  FHostWindow = nullptr;
  FOverHost = nullptr;
  HWND App = Application.Handle();
  SetWindowLongPtrW(App, GWL_EXSTYLE, GetWindowLongPtrW(App, GWL_EXSTYLE) & ~WS_EX_TOOLWINDOW);
  Offer(FrmViewerOut->DetachItem(), false);
  Offer(FrmViewerOut->ExitItem(), false);
  Offer(FrmViewerOut->PrevItem(), true);
  Offer(FrmViewerOut->NextItem(), true);
  SetBorderStyle(bsSizeable);
  SetBounds(Left(), Top(), GetSystemMetrics(SM_CXSCREEN) / 4 * 3, GetSystemMetrics(SM_CYSCREEN) / 4 * 3);
  ShowWindow(W, SW_SHOW);
  SetForegroundWindow(W);
}

bool TQZQuickViewer::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  switch (Msg) {
    case WM_VIEWERSKIN: {
      TIPCData Answer;
      if (FArgs.Kind == vsIPC && Ask(L"skin", L"ready", Answer)) {
        std::wstring Skin = Answer.ReadString(L"skin");
        if (!Skin.empty()) ApplySkin(Skin);
      }
      Result = 0;
      return true;
    }
    case WM_FILECHANGED:
      WMFileChanged();
      Result = 0;
      return true;
    case WM_VIEWERACTIVATE:
      Activated();
      Result = 0;
      return true;
    case WM_VIEWERLANGUAGE: try { SetCurrentLangID(static_cast<LANGID_t>(W));
      } catch (const std::exception&) {
        // A language file that does not load leaves the language as it was.
      }
      Result = 0;
      return true;
    case WM_APPCOMMAND:
      // A key the frame does not take comes back up from it (the system passes an unanswered
      // command to the parent): that copy goes on to the system, not round again.
      if (FrmViewerOut && FrmViewerOut->HandleAllocated() && !FForwardingAppCommand) {
        FForwardingAppCommand = true;
        Result = SendMessageW(FrmViewerOut->Handle(), Msg, W, L);
        FForwardingAppCommand = false;
        return true;
      }
      break;
    case WM_ACTIVATE:
      // The host reads this to tell the user's click from the viewer's own activations.
      if (LOWORD(W) == WA_CLICKACTIVE)
        SetPropW(Handle(), kViewerUserActivatedProp, reinterpret_cast<HANDLE>(1));
      else if (LOWORD(W) == WA_INACTIVE)
        RemovePropW(Handle(), kViewerUserActivatedProp);
      break;
    case WM_DESTROY: RemovePropW(Handle(), kViewerUserActivatedProp); break;
    case WM_TIMER:
      if (W != RestoreFocusTimer) break;
      KillTimer(Handle(), RestoreFocusTimer);
      GiveForegroundTo(HwndToRestituteFocus);
      Result = 0;
      return true;
    default: break;
  }
  return TForm::WndProc(Msg, W, L, Result);
}

int RunViewerProcess(int ExitCodeOnFailedStart) {
  // The viewer takes the editor libraries of its own resources folder.
  ReplaceScintillaLibraries(ProgramFolder + L"Resources\\Scintilla\\scintilla.dll",
                            ProgramFolder + L"Resources\\Scintilla\\Lexilla.dll");
  auto* Form = Application.CreateForm<TQZQuickViewer>();
  if (Form->StartFailed()) {
    Application.SetMainForm(nullptr);
    delete Form;
    return ExitCodeOnFailedStart;
  }
  Application.Run();
  return 0;
}
