#pragma once
// Controls: TControl (a window with bounds, alignment, anchors, font, colour, events) and
// TWinControl (a control that holds child controls, tab order and focus), the one window
// procedure they all share, and the layout rules.
//
// How a control works:
// - Every control here is a real window. Our own classes (forms, panels, frames, paint boxes)
//   are registered by this layer and find their object in WM_NCCREATE; standard controls
//   (buttons, edits, combo boxes, common controls) are subclassed by replacing their window
//   procedure. Both routes end in the virtual TControl::WndProc, so a control class overrides
//   that one method. A window's control is kept in a table of this process, not in a window
//   property nor through SetWindowSubclass: under Wine both ask the window server on every
//   message, which made each message to a standard control cost a hundred times its handling.
// - Notifications a child sends to its parent (WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR*, scroll and
//   owner-draw messages) are reflected to the child object: CNCommand, CNNotify, CNCtlColor ...
// - No exception leaves a window procedure: it goes to Application.HandleException (the
//   OnException event) and the program goes on.
// - A control is created with an owner and given a parent (which shows it). It is deleted by its
//   owner or by its parent, whichever goes first (a parent takes its children with it):
//     auto* Ok = new TButton(Form); Ok->SetParent(Panel); Ok->SetCaption(L"OK");
//     Ok->OnClick = [](TObject*) { ... };
//   A form without owner is held by its creator (std::unique_ptr<TForm>), or owned by Application
//   (Application.CreateForm), which deletes it when Run ends.
// - Sizes are pixels at the control's CurrentPPI. Forms and frames are laid out at 96 dpi in code
//   and scale themselves to their monitor when first shown and when they move to another monitor
//   (WM_DPICHANGED); controls added later to a shown form take its density as they are (scale
//   them with ScaleValue).
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Component.h"
#include "platform/ui/Graphics.h"

class TWinControl;
class TCustomForm;
class TPopupMenu;
class TBasicAction;
class TControl;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

enum TShiftStateFlag : unsigned {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
  ssDouble = 64
};
using TShiftState = unsigned;
// The modifier keys held now (ssShift, ssCtrl, ssAlt).
TShiftState KeyboardStateToShiftState();
TShiftState KeysToShiftState(WPARAM MouseKeys);

enum TMouseButton { mbLeft, mbRight, mbMiddle };

using TCursor = int;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6, crSizeNS = -7,
                  crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crNo = -12, crHSplit = -14,
                  crVSplit = -15, crAppStart = -19, crHandPoint = -21, crSizeAll = -22;
HCURSOR CursorHandle(TCursor Cursor);

struct TSizeConstraints {
  int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;  // 0 = no limit
};

using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, wchar_t& Key)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, POINT MousePos, bool& Handled)>;
using TContextPopupEvent = std::function<void(TObject* Sender, POINT MousePos, bool& Handled)>;

// Window class, styles and parent of a control's window, filled by CreateParams.
struct TCreateParams {
  std::wstring WinClassName;  // own class: empty for the layer's shared class, or a name of its own
  DWORD Style = 0;
  DWORD ExStyle = 0;
  HWND WndParent = nullptr;
  bool OwnClass = true;  // false: a standard class, subclassed
  UINT ClassStyle = CS_DBLCLKS;
};

// Finds the control object of a window (or of its nearest ancestor that has one).
TControl* FindControl(HWND Wnd);
TControl* FindControlAncestor(HWND Wnd);
// The control under a screen position (the deepest one), or null.
TControl* FindControlAtPos(POINT ScreenPos);
// The form a control lies on (its top-level TCustomForm), or null.
TCustomForm* GetParentForm(const TControl* Control);
// "Short|Long" hints.
std::wstring GetShortHint(const std::wstring& Hint);
std::wstring GetLongHint(const std::wstring& Hint);
// The per-window density, or the system's where the system has no per-window value.
int GetWindowPPI(HWND Wnd);
int SystemPPI();
// Hook for tests: when set, GetWindowPPI answers with it (a monitor of another density than the
// test display's, as a form meets it when it is first shown there).
extern std::function<int(HWND Wnd)> WindowPPIHook;
// A bitmap to paint a window's picture into before it is copied to the window: a 32-bit DIB
// section, which the system draws into inside the process (under Wine a bitmap compatible with a
// window's DC is drawn through the display server, several times slower for the same pixels), or
// a compatible bitmap where no DIB section can be made.
HBITMAP CreatePaintBuffer(HDC DC, int Width, int Height);
// A 32-bit top-down DIB section of Width x Height and its pixels (Bits); null when it cannot be
// made.
HBITMAP CreateDIB32(HDC DC, int Width, int Height, void** Bits);
// Diagnostics (the start-up's paint trace): when set, told of every message one of our windows
// handled, with the performance counter before and after and how deep it was sent inside other
// messages. Costs one test per message when not set.
using TMessageTraceHook = void (*)(TControl* C, UINT Msg, long long Before, long long After, int Depth);
extern TMessageTraceHook MessageTraceHook;

// Receives the changes of a linked action (menu items, buttons, check boxes).
class TActionClient {
 public:
  virtual ~TActionClient() = default;
  virtual void ActionChanged(TBasicAction* Sender) = 0;
  virtual void ActionFreed(TBasicAction* Sender) = 0;

 protected:
  // Links this client to Value in place of the action held in Field (either may be null):
  // unregisters from the old one, registers with the new one and takes its state at once.
  void LinkAction(TBasicAction*& Field, TBasicAction* Value);
};

class TControl : public TComponent, public TActionClient {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;
  std::wstring ClassName() const override { return L"TControl"; }

  // Parent and window
  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);
  HWND Handle();  // creates the window (and those of its parents) when needed
  HWND HandleValue() const { return FHandle; }
  bool HandleAllocated() const { return FHandle != nullptr; }
  void HandleNeeded() { Handle(); }
  // Recreates the window (for styles that cannot change on a live window).
  void RecreateWnd();
  LRESULT Perform(UINT Msg, WPARAM W = 0, LPARAM L = 0);

  // Bounds, in the parent's client coordinates (screen coordinates for forms)
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int V) { SetBounds(V, FTop, FWidth, FHeight); }
  void SetTop(int V) { SetBounds(FLeft, V, FWidth, FHeight); }
  void SetWidth(int V) { SetBounds(FLeft, FTop, V, FHeight); }
  void SetHeight(int V) { SetBounds(FLeft, FTop, FWidth, V); }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  RECT BoundsRect() const { return RECT{FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  void SetBoundsRect(const RECT& R) { SetBounds(R.left, R.top, R.right - R.left, R.bottom - R.top); }
  virtual RECT ClientRect() const;
  int ClientWidth() const {
    RECT R = ClientRect();
    return R.right - R.left;
  }
  int ClientHeight() const {
    RECT R = ClientRect();
    return R.bottom - R.top;
  }
  void SetClientWidth(int V) { SetClientSize(V, ClientHeight()); }
  void SetClientHeight(int V) { SetClientSize(ClientWidth(), V); }
  virtual void SetClientSize(int W, int H);
  POINT ClientToScreen(POINT P);
  POINT ScreenToClient(POINT P);

  TAlign Align() const { return FAlign; }
  virtual void SetAlign(TAlign Value);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors Value);
  const TSizeConstraints& Constraints() const { return FConstraints; }
  void SetConstraints(const TSizeConstraints& Value);

  // State
  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible with every parent up to a visible form.
  bool Showing() const;
  // A control hidden when its parent's window is made gets its own window (and its children's)
  // only when it is first shown or its handle is asked for: hidden parts that may never show
  // cost nothing at the start. Set before the parent's window is made.
  void SetHandleWhenShown(bool Value) { FHandleWhenShown = Value; }
  bool HandleWhenShown() const { return FHandleWhenShown; }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);
  // Enabled with every parent.
  bool IsEnabledChain() const;

  // Texts
  virtual std::wstring Text() const;
  virtual void SetText(const std::wstring& Value);
  std::wstring Caption() const { return Text(); }
  void SetCaption(const std::wstring& Value) { SetText(Value); }
  const std::wstring& Hint() const { return FHint; }
  void SetHint(const std::wstring& Value) { FHint = Value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value) {
    FShowHint = Value;
    FParentShowHint = false;
  }
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);

  // Appearance
  TFont& Font() { return FFont; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value) { FCursor = Value; }
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value);

  void Invalidate();
  void Update();
  void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();

  // Density
  int CurrentPPI() const { return FCurrentPPI ? FCurrentPPI : 96; }
  // Scales this control (and its children) from its density to NewPPI.
  void ScaleForPPI(int NewPPI);
  // Scales this control (and its children: bounds and fonts) by M / D while it stays at its
  // density, as a window does whose text is larger than the dialog was laid out for.
  void ScaleBy(int M, int D);
  // A 96-dpi value at this control's density.
  int ScaleValue(int Value) const { return MulDiv(Value, CurrentPPI(), 96); }

  // Action link
  TBasicAction* Action() const { return FAction; }
  void SetAction(TBasicAction* Value);
  void ActionChanged(TBasicAction* Sender) override;
  void ActionFreed(TBasicAction* Sender) override;

  // Runs the click: the linked action's Execute, else OnClick.
  virtual void Click();

  void GetStringProps(TStringProps& Props) override;

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnResize;
  TContextPopupEvent OnContextPopup;

  // The window procedure of this control. Returns true when the message was handled (Result
  // set); otherwise the default handling runs. Overrides call the base for what they skip.
  virtual bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result);
  // The default handling of a message (DefWindowProc, or the standard control's own).
  LRESULT DefaultHandler(UINT Msg, WPARAM W, LPARAM L);
  // Sets the bounds as a layout computed them (no anchor bookkeeping, no realign request).
  void SetAlignedBounds(int L, int T, int W, int H);

 protected:
  friend class TWinControl;
  friend class TCustomForm;
  friend class TApplication;
  friend LRESULT CALLBACK QZWindowProc(HWND, UINT, WPARAM, LPARAM);
  friend LRESULT CALLBACK QZSubclassProc(HWND, UINT, WPARAM, LPARAM);

  void Notification(TComponent* AComponent) override;
  virtual void CreateParams(TCreateParams& Params);
  virtual void CreateWnd();
  // Called once the window exists: send it fonts, texts and states kept while it did not.
  virtual void InitWnd();
  virtual void DestroyWnd();
  void DestroyHandle();

  // Reflected notifications
  virtual void CNCommand(WORD Code) { (void)Code; }
  virtual bool CNNotify(NMHDR* Header, LRESULT& Result) {
    (void)Header;
    (void)Result;
    return false;
  }
  virtual HBRUSH CNCtlColor(HDC DC);
  virtual void CNScroll(UINT Msg, WORD Code, int Pos) {
    (void)Msg;
    (void)Code;
    (void)Pos;
  }
  virtual bool CNDrawItem(DRAWITEMSTRUCT* DIS) {
    (void)DIS;
    return false;
  }
  virtual bool CNMeasureItem(MEASUREITEMSTRUCT* MIS) {
    (void)MIS;
    return false;
  }

  virtual void FontChanged();
  virtual void ColorChanged();
  virtual void TextChanged() {}
  virtual void EnabledChanged() {}
  virtual void VisibleChanged();
  virtual void Resize();
  virtual void ChangeScale(int M, int D);
  // Whether this control's Click comes from its own mouse handling (our own windows) rather
  // than from a notification (standard buttons).
  virtual bool ClicksOnMouseUp() const { return FOwnClass; }
  virtual void DoContextPopup(POINT ScreenPos, bool& Handled);
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual bool DoKeyDown(WORD& Key, TShiftState Shift);  // true: swallowed
  virtual bool DoKeyPress(wchar_t& Key);
  virtual bool DoKeyUp(WORD& Key, TShiftState Shift);
  // The brush for the window background (own classes) and reflected WM_CTLCOLOR.
  HBRUSH BackgroundBrush();
  // Applies the min/max size to a proposed size.
  void ApplyConstraints(int& W, int& H) const;
  // Moves the live window (combo boxes pass their drop-down height instead).
  virtual void ApplyWindowBounds(int L, int T, int W, int H);
  void UpdateAnchorRules();
  void ParentFontChanged();
  void ParentColorChanged();
  bool IsOwnClass() const { return FOwnClass; }
  void RequestAlign();

  HWND FHandle = nullptr;
  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = alNone;
  TAnchors FAnchors = akLeft | akTop;
  TSizeConstraints FConstraints;
  bool FVisible = true;
  bool FHandleWhenShown = false;
  bool FEnabled = true;
  std::wstring FText;
  std::wstring FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TFont FFont;
  bool FParentFont = true;
  TColor FColor = clBtnFace;
  bool FParentColor = false;
  TCursor FCursor = crDefault;
  TPopupMenu* FPopupMenu = nullptr;
  TBasicAction* FAction = nullptr;
  int FCurrentPPI = 0;  // 0: takes the parent's density as it is
  bool FOwnClass = true;
  WNDPROC FPrevWndProc = nullptr;  // a standard control's own procedure, under the layer's
  bool FMouseInControl = false;
  bool FClickPending = false;
  bool FSettingFont = false;
  bool FSettingColor = false;
  TBrush FBackBrush;
  // Anchor rules: the bounds and the parent's client size when the bounds were last set by code.
  RECT FAnchorRect{0, 0, 0, 0};
  SIZE FAnchorParentSize{-1, -1};
  WORD FControlId = 0;
};

enum TTabOrderDirection { tdForward, tdBackward };

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;
  std::wstring ClassName() const override { return L"TWinControl"; }

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int Index) const { return FControls[Index]; }
  bool ContainsControl(const TControl* Control) const;

  // Tab order
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value);
  int TabOrder() const;
  void SetTabOrder(int Value);
  // The focusable descendants in tab order (depth first).
  void GetTabOrderList(std::vector<TWinControl*>& List);
  // Moves the focus to the next (or previous) focusable control after Current, wrapping.
  TWinControl* FindNextControl(TWinControl* Current, bool GoForward, bool CheckTabStop);
  void SelectNext(TWinControl* Current, bool GoForward, bool CheckTabStop);

  // Focus
  virtual bool CanFocus() const;
  virtual void SetFocus();
  virtual bool Focused() const;

  // Layout
  void DisableAlign() { ++FAlignDisabled; }
  void EnableAlign();
  void Realign();
  bool AlignDisabled() const { return FAlignDisabled > 0; }
  // While on, controls put into this one get no windows: a big window's parts are built and laid
  // out as plain data, and each gets its window once, at the bounds its layout gave it, when this
  // is switched off (or sooner, when its handle is asked for). Spares the moves of every layout
  // pass (under Wine each move of a window costs a round trip to the server and its messages).
  void SetChildWindowsLater(bool Value);
  // The area that aligned children share (the client area minus borders and padding).
  virtual RECT AlignRect();
  RECT Padding{0, 0, 0, 0};
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int Value);

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

  // Focus notifications (the form keeps its active control from them).
  virtual void DoEnter();
  virtual void DoExit();
  // Runs the key events of a WM_KEYDOWN/KEYUP/CHAR (the form's first with KeyPreview); true when
  // the key was swallowed. W may come back changed (a handler replaced the key).
  bool RunKeyEvents(UINT Msg, WPARAM& W);
  // Whether a key is one this control handles itself (arrows, Tab, Return, Escape) rather than
  // leaving it to dialog navigation.
  virtual bool WantsKey(WORD Key);

 protected:
  friend class TControl;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void ChangeScale(int M, int D) override;
  void FontChanged() override;
  void ColorChanged() override;
  void VisibleChanged() override;
  virtual void AlignControls(RECT& R);
  // A child's bounds changed (scroll boxes update their range).
  virtual void ChildBoundsChanged(TControl* Child) { (void)Child; }
  void InsertControl(TControl* C);
  void RemoveControl(TControl* C);

  std::vector<TControl*> FControls;    // in creation order (z-order of creation)
  std::vector<TWinControl*> FTabList;  // tab order
  bool FTabStop = false;
  int FAlignDisabled = 0;
  bool FChildWindowsLater = false;
  bool FAligning = false;
  bool FRealignPending = false;
  int FBorderWidth = 0;
};

// A windowed control that paints itself on a canvas (OnPaint, or Paint in a subclass).
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TCustomControl"; }
  // Valid only while painting.
  TCanvas& Canvas() { return FCanvas; }
  TNotifyEvent OnPaint;
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  virtual void Paint();
  bool FDoubleBuffered = true;

 private:
  TCanvas FCanvas;
};

// The layer's own window classes are registered once per process.
namespace qzui_detail {
const wchar_t* OwnWindowClass();
// The same window procedure under a class name of the window's own (a main window that other
// processes find by its class name); the empty name is the layer's shared class.
const wchar_t* OwnWindowClass(const std::wstring& Name);
HINSTANCE Instance();
// The program's own icon (icon resource 1) at the large or small icon size; null when the program
// carries none. Shared: never destroyed.
HICON ProgramIcon(bool Small);
void EnsureCommonControls();
WORD NextControlId();
// For tests: the number of control objects alive and windows this layer created and not yet
// destroyed.
int ControlsAlive();
int WindowsAlive();
}  // namespace qzui_detail

// A new control of class T owned by Owner, named Name, placed on Parent at the given bounds (the
// way forms built in code make their controls).
template <class T>
T* NewControl(TWinControl* Parent, TComponent* Owner, const wchar_t* Name, int X, int Y, int W, int H) {
  auto* C = new T(Owner);
  C->SetName(Name);
  C->SetParent(Parent);
  C->SetBounds(X, Y, W, H);
  return C;
}
