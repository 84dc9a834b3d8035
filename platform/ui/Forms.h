#pragma once
// Forms and the application: TCustomForm/TForm (top-level windows with modal results, closing
// rules, key preview, default and cancel buttons, per-monitor scaling), TFrame (a designed group
// of controls placed on a form), TScrollBox, THintWindow, and the two singletons Application
// (the hidden application window, the message loop, idle work, hints, exceptions) and Screen
// (forms, active form, cursor, density).
//
// The message loop: Application.Run() pumps until Terminate. Each message is first offered to
// OnMessage, then to the shortcut and dialog-key handling (menus, action lists, Tab, Return,
// Escape), then dispatched. When the queue is empty the idle work runs: hints, OnIdle, the
// OnUpdate of every action, pending synchronized calls of worker threads. ShowModal and
// ProcessMessages run the same loop, so worker threads' Synchronize/Queue keep working inside
// them.
//
// A worker thread never touches a window: it hands its result over with the runtime layer's
//   TThread::Queue(this, [Label, Text] { Label->SetCaption(Text); });    // or Synchronize
// and the call runs on the main thread the next time the loop pumps (or inside ShowModal).
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

class TMainMenu;
class TCustomActionList;
class THintWindow;
class TButton;

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = IDOK, mrCancel = IDCANCEL, mrAbort = IDABORT, mrRetry = IDRETRY,
                       mrIgnore = IDIGNORE, mrYes = IDYES, mrNo = IDNO, mrClose = 8, mrHelp = 9, mrTryAgain = 10,
                       mrContinue = 11, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = unsigned;
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsStayOnTop };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TShortCutEvent = std::function<void(MSG& Msg, bool& Handled)>;

// Posted to a form by Release: the form deletes itself when the message arrives.
constexpr UINT CM_RELEASE = 0xB021;

// A top-level window. Its window exists from the constructor on (hidden until Show), so sizes,
// anchors and alignment are right while a derived form builds its controls; styles set later
// (SetBorderStyle ...) apply to the live window. Release (and OnClose with caFree) deletes the
// form itself: use them for forms nobody else holds (owned by Application, or made with new).
class TCustomForm : public TWinControl {
 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;
  // For a form whose window needs its own CreateParams (a class name of its own): the base
  // constructor cannot call the override, so such a form makes its window itself (CreateWnd first
  // thing in its constructor) instead of having it made and then made again.
  enum TWindowLater { WindowLater };
  TCustomForm(TComponent* AOwner, TWindowLater);
  std::wstring ClassName() const override { return L"TCustomForm"; }

  void SetVisible(bool Value) override;
  // Shows the form modally; returns its ModalResult (mrCancel when closed otherwise). When
  // OnClose answers caFree the form is released (deleted once the queued messages are handled):
  // only the result may be used after the call.
  virtual TModalResult ShowModal();
  // Asks OnCloseQuery, then OnClose decides: hide (default), free, minimize or nothing. Closing
  // the main form ends the application. A modal form just gets ModalResult = mrCancel.
  void Close();
  virtual bool CloseQuery();
  // Deletes the form once the messages already queued for it are handled.
  void Release();
  bool Modal() const { return FModal; }

  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }

  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Value);
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool Value) { FKeyPreview = Value; }

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState Value);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  TMainMenu* Menu() const { return FMenu; }
  void SetMenu(TMainMenu* Value);
  // The window this form stays above (null: the main form, or the application window).
  TCustomForm* PopupParent() const { return FPopupParent; }
  void SetPopupParent(TCustomForm* Value);
  TIcon& Icon() { return FIcon; }
  // Design density of the form's sizes (96 unless the form was laid out at another).
  int PixelsPerInch() const { return FDesignPPI; }
  void SetPixelsPerInch(int Value) {
    FDesignPPI = Value;
    if (!FScaledOnce) FCurrentPPI = Value;
  }
  bool Scaled() const { return FScaled; }
  void SetScaled(bool Value) { FScaled = Value; }
  bool Active() const { return FActive; }
  // The canvas, valid inside OnPaint.
  TCanvas& Canvas() { return FCanvas; }

  // Shortcuts of the form: OnShortCut, the main menu, then the form's action lists.
  virtual bool IsShortCut(WORD Key, TShiftState Shift);
  // Tab, arrows, Return (default button) and Escape (cancel button); true when used.
  virtual bool DialogKey(WORD Key, TShiftState Shift);
  // Alt + the underlined letter of a caption ("&Name"): clicks the button, toggles the check
  // box, checks the radio button, or focuses the label's FocusControl. True when one matched.
  virtual bool DialogChar(wchar_t Ch);
  TButton* DefaultButton();
  TButton* CancelButton();

  void AddActionList(TCustomActionList* List);
  void RemoveActionList(TCustomActionList* List);
  const std::vector<TCustomActionList*>& ActionLists() const { return FActionLists; }

  // Kept up to date by the controls (focus changes and removal).
  void FocusChanged(TWinControl* Control);
  void ControlRemoving(TControl* Control);

  void GetStringProps(TStringProps& Props) override;
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnPaint;
  TShortCutEvent OnShortCut;
  // After the form rescaled itself for another density (old, new).
  std::function<void(TObject* Sender, int OldPPI, int NewPPI)> OnAfterMonitorDpiChanged;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void InitWnd() override;
  void ChangeScale(int M, int D) override;
  void Notification(TComponent* AComponent) override;
  void DoClose(TCloseAction& Action);
  virtual void DoShow();
  virtual void DoHide();
  void ApplyPosition();
  void UpdateOwnerWindow();
  void ScaleToMonitorOnce();
  void SetFocusOnActivate();
  HWND OwnerWindow();

  TModalResult FModalResult = mrNone;
  TWinControl* FActiveControl = nullptr;
  bool FKeyPreview = false;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = wsNormal;
  TFormStyle FFormStyle = fsNormal;
  TMainMenu* FMenu = nullptr;
  TCustomForm* FPopupParent = nullptr;
  TIcon FIcon;
  int FDesignPPI = 96;
  bool FScaled = true;
  bool FScaledOnce = false;
  bool FPositioned = false;
  bool FModal = false;
  bool FActive = false;
  bool FReleased = false;
  std::vector<TCustomActionList*> FActionLists;
  TCanvas FCanvas;
};

class TForm : public TCustomForm {
 public:
  explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
  TForm(TComponent* AOwner, TWindowLater Later) : TCustomForm(AOwner, Later) {}
  std::wstring ClassName() const override { return L"TForm"; }
};

// A group of controls laid out in code at 96 dpi and placed into a form (or another container);
// it scales to the density of the container it is put in.
class TFrame : public TCustomControl {
 public:
  explicit TFrame(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TFrame"; }
};

// A container with scroll bars for children that do not fit.
class TScrollBox : public TWinControl {
  friend class TControl;

 public:
  explicit TScrollBox(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TScrollBox"; }
  int HorzPosition() const { return FPos.x; }
  int VertPosition() const { return FPos.y; }
  void ScrollTo(int X, int Y);
  void ScrollInView(TControl* Control);
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void AlignControls(RECT& R) override;
  void ChildBoundsChanged(TControl* Child) override;
  void UpdateScrollBars();
  SIZE FRange{0, 0};
  POINT FPos{0, 0};
  bool FUpdatingBars = false;
  bool FScrolling = false;
};

// The window hints are shown in. Application.HintWindowClass makes it; replace that factory to
// draw hints another way (CalcHintRect and Paint are the points to override).
class THintWindow : public TCustomControl {
 public:
  explicit THintWindow(TComponent* AOwner);
  std::wstring ClassName() const override { return L"THintWindow"; }
  // The size the hint needs, as a rectangle from (0, 0).
  virtual RECT CalcHintRect(int MaxWidth, const std::wstring& AHint, void* AData);
  // Shows the hint in Rect (screen coordinates).
  virtual void ActivateHint(const RECT& Rect, const std::wstring& AHint);
  virtual void ActivateHintData(const RECT& Rect, const std::wstring& AHint, void* AData) {
    (void)AData;
    ActivateHint(Rect, AHint);
  }
  void ReleaseHandle() { DestroyHandle(); }
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
};

struct THintInfo {
  TControl* HintControl = nullptr;
  POINT CursorPos{0, 0};
  int HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  RECT CursorRect{0, 0, 0, 0};
  int HideTimeout = 0;
  std::wstring HintStr;
};

using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;
using TMessageEvent = std::function<void(MSG& Msg, bool& Handled)>;
using TShowHintEvent = std::function<void(std::wstring& HintStr, bool& CanShow, THintInfo& HintInfo)>;

class TApplication;

// The application's events for one form (or any component): several can exist, and each gets
// the events after Application's own handlers, the last created first. CancelDispatch inside a
// handler keeps the event from the ones after it.
class TApplicationEvents : public TComponent {
 public:
  explicit TApplicationEvents(TComponent* AOwner);
  ~TApplicationEvents() override;
  std::wstring ClassName() const override { return L"TApplicationEvents"; }
  void CancelDispatch();
  TIdleEvent OnIdle;
  TExceptionEvent OnException;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnHint;
  TShowHintEvent OnShowHint;
  TMessageEvent OnMessage;
  TShortCutEvent OnShortCut;
};

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;
  std::wstring ClassName() const override { return L"TApplication"; }

  // The hidden application window: exists from the first use of Application.
  HWND Handle();
  std::wstring Title() const { return FTitle; }
  void SetTitle(const std::wstring& Value);
  std::wstring ExeName() const;

  // Makes the form owned by the application; the first one becomes the main form.
  template <class T>
  T* CreateForm() {
    T* F = new T(this);
    if (!FMainForm) FMainForm = F;
    return F;
  }
  TCustomForm* MainForm() const { return FMainForm; }
  void SetMainForm(TCustomForm* Value) { FMainForm = Value; }
  bool ShowMainForm = true;
  // The main form has the taskbar button (and owns the other forms) instead of the hidden
  // application window.
  bool MainFormOnTaskBar = true;

  // Shows the main form (ShowMainForm), pumps until Terminate (closing the main form calls it),
  // then deletes the forms the application owns.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Handles every message waiting (then returns; no idle work).
  void ProcessMessages();
  // Handles one message, or runs the idle work and waits when there is none.
  void HandleMessage();
  // Runs one idle cycle now (OnIdle and action updates) without waiting.
  void DoIdle();

  // Reports the exception being handled (call from a catch block): OnException, or a message
  // box when nobody listens. The program goes on.
  void HandleException(TObject* Sender);
  void ShowException(const std::exception& E);

  // Hints
  std::wstring Hint() const { return FHint; }
  void SetHint(const std::wstring& Value);
  bool ShowHint = true;
  int HintPause = 500;
  int HintHidePause = 2500;
  TColor HintColor = clInfoBk;
  std::function<THintWindow*(TComponent* Owner)> HintWindowClass;
  void CancelHint();
  THintWindow* HintWindow() const { return FHintWindow; }
  void ActivateHint(POINT CursorPos);

  bool Active() const { return FActive; }
  // Keeps an action list updated at idle time (action lists register themselves).
  void RegisterActionList(TCustomActionList* List);
  void UnregisterActionList(TCustomActionList* List);

  TIdleEvent OnIdle;
  TExceptionEvent OnException;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnHint;
  TShowHintEvent OnShowHint;
  TMessageEvent OnMessage;
  TShortCutEvent OnShortCut;

  // Internal: activation from the forms.
  void SetActiveState(bool Value);
  bool IsKeyMsg(MSG& Msg);

 protected:
  void Notification(TComponent* AComponent) override;

 private:
  bool ProcessMessage(MSG& Msg);
  void Idle();
  bool RunIdle();
  void UpdateActions();
  void DoMouseIdle();
  void HintTimerExpired();
  static LRESULT CALLBACK AppWndProc(HWND, UINT, WPARAM, LPARAM);
  friend class TApplicationEvents;
  template <class Fn>
  void ForEachEvents(Fn&& F);
  void FireIdle(bool& Done);
  bool FireException(TObject* Sender, const std::exception& E);
  void FireMessage(MSG& Msg, bool& Handled);
  bool FireShortCut(MSG& Msg);
  void FireShowHint(std::wstring& HintStr, bool& CanShow, THintInfo& Info);
  void FireNotify(TNotifyEvent TApplicationEvents::*Member, const TNotifyEvent& Own);
  std::vector<TApplicationEvents*> FEventComponents;
  bool FCancelDispatch = false;
  HWND FHandle = nullptr;
  std::wstring FTitle;
  TCustomForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FActive = false;
  std::wstring FHint;
  THintWindow* FHintWindow = nullptr;
  TControl* FMouseControl = nullptr;
  TControl* FHintControl = nullptr;
  bool FHintActive = false;
  std::vector<TCustomActionList*> FActionLists;
  int FHandlingException = 0;
  bool FQueuedHandlerSet = false;
};

class TScreen : public TComponent {
 public:
  TScreen() : TComponent(nullptr) {}
  std::wstring ClassName() const override { return L"TScreen"; }
  TCustomForm* ActiveForm() const { return FActiveForm; }
  TWinControl* ActiveControl() const;
  int FormCount() const { return static_cast<int>(FForms.size()); }
  TCustomForm* Forms(int Index) const { return FForms[Index]; }
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  int PixelsPerInch() const { return SystemPPI(); }
  int Width() const { return GetSystemMetrics(SM_CXSCREEN); }
  int Height() const { return GetSystemMetrics(SM_CYSCREEN); }
  RECT WorkAreaRect() const;
  TFont& HintFont();

  // Internal bookkeeping of the forms.
  void AddForm(TCustomForm* F);
  void RemoveForm(TCustomForm* F);
  void SetActiveForm(TCustomForm* F) { FActiveForm = F; }

 private:
  std::vector<TCustomForm*> FForms;
  TCustomForm* FActiveForm = nullptr;
  TCursor FCursor = crDefault;
  std::unique_ptr<TFont> FHintFont;
};

extern TApplication& Application;
extern TScreen& Screen;
