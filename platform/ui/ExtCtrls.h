/*
 * Declares a panel, a splitter, a paint box, an image, a timer and a tray icon. The first four
 * derive from TCustomControl; their property setters repaint through Invalidate. TSplitter keeps
 * its drag state between MouseDown, MouseMove and MouseUp. It looks up the control it resizes
 * afresh on each drag and reports through OnCanResize and OnMoved. TTimer and TTrayIcon are
 * non-visual components. Each gives a window procedure friend access to its private state:
 * TimerWndProc for the timer and TrayWndProc for the tray icon's FWindow.
 */
#pragma once
// More controls: TPanel, TSplitter, TImage, TPaintBox, and the non-visual TTimer and TTrayIcon.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/StdCtrls.h"

// Only pointers to popup menus are held here, so a forward declaration is enough.
class TPopupMenu;

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TPanelBorderStyle { pbsNone, pbsSingle };

class TPanel : public TCustomControl {
 public:
  explicit TPanel(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TPanel"; }
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int Value);
  TPanelBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TPanelBorderStyle Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool Value);
  RECT AlignRect() override;

 protected:
  void Paint() override;
  // Without this the caption would stay stale until something else repainted the panel.
  void TextChanged() override { Invalidate(); }
  void Resize() override;
  int BorderSize() const;

 private:
  // Defaults: a one-pixel raised outer bevel, no inner bevel and no border, with the caption
  // centred and shown.
  TBevelCut FBevelOuter = bvRaised;
  TBevelCut FBevelInner = bvNone;
  int FBevelWidth = 1;
  TPanelBorderStyle FBorderStyle = pbsNone;
  TAlignment FAlignment = taCenter;
  bool FShowCaption = true;
};

using TCanResizeEvent = std::function<void(TObject* Sender, int& NewSize, bool& Accept)>;

// Drag it to resize the aligned control next to it (the one before it in the alignment order).
class TSplitter : public TCustomControl {
 public:
  explicit TSplitter(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TSplitter"; }
  // The smallest size, 30 by default, that a drag may give the resized control.
  int MinSize = 30;
  // A handler may change NewSize or clear Accept to refuse the size a drag proposes.
  TCanResizeEvent OnCanResize;
  TNotifyEvent OnMoved;
  // The control this splitter resizes (found at each drag).
  TControl* FindResizeControl() const;
  void SetAlign(TAlign Value) override;

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Paint() override;

 private:
  // Drag state: the control being resized, where the press happened, and that control's size when
  // the drag began.
  TControl* FControl = nullptr;
  POINT FDownPos{0, 0};
  int FStartSize = 0;
  bool FDragging = false;
};

class TPaintBox : public TCustomControl {
 public:
  explicit TPaintBox(TComponent* AOwner) : TCustomControl(AOwner) {
    // Takes the parent's colour and starts at 105 by 105.
    FParentColor = true;
    FWidth = 105;
    FHeight = 105;
  }
  std::wstring ClassName() const override { return L"TPaintBox"; }
};

class TImage : public TCustomControl {
 public:
  explicit TImage(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TImage"; }
  TPicture& Picture() { return FPicture; }
  bool Stretch() const { return FStretch; }
  // The three setters store the value and repaint without comparing it to the old one.
  void SetStretch(bool V) {
    FStretch = V;
    Invalidate();
  }
  bool Proportional() const { return FProportional; }
  void SetProportional(bool V) {
    FProportional = V;
    Invalidate();
  }
  bool Center() const { return FCenter; }
  void SetCenter(bool V) {
    FCenter = V;
    Invalidate();
  }
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool V);
  // The rectangle the picture is drawn in.
  RECT DestRect();

 protected:
  void Paint() override;

 private:
  TPicture FPicture;
  bool FStretch = false;
  bool FProportional = false;
  bool FCenter = false;
  bool FAutoSize = false;
};

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  std::wstring ClassName() const override { return L"TTimer"; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  unsigned Interval() const { return FInterval; }
  void SetInterval(unsigned Value);
  // Runs on the main thread every Interval ms while Enabled (and OnTimer is set).
  TNotifyEvent OnTimer;
  // Restarts the timer (after changing OnTimer).
  void Restart() { UpdateTimer(); }

 private:
  friend LRESULT CALLBACK TimerWndProc(HWND, UINT, WPARAM, LPARAM);
  void UpdateTimer();
  // Starts enabled with a 1000 ms interval; FId and FRunning track whether a system timer is
  // currently set.
  bool FEnabled = true;
  unsigned FInterval = 1000;
  UINT_PTR FId = 0;
  bool FRunning = false;
};

enum TBalloonFlags { bfNone, bfInfo, bfWarning, bfError };

class TTrayIcon : public TComponent {
 public:
  explicit TTrayIcon(TComponent* AOwner);
  ~TTrayIcon() override;
  std::wstring ClassName() const override { return L"TTrayIcon"; }
  bool Visible() const { return FVisible; }
  // False when the system has no notification area (the icon is then kept for later).
  bool SetVisible(bool Value);
  const std::wstring& Hint() const { return FHint; }
  void SetHint(const std::wstring& Value);
  TIcon& Icon() { return FIcon; }
  TPopupMenu* PopupMenu = nullptr;
  std::wstring BalloonTitle;
  std::wstring BalloonHint;
  TBalloonFlags BalloonFlags = bfNone;
  // Defaults to 10000 and is read by ShowBalloonHint.
  unsigned BalloonTimeout = 10000;
  void ShowBalloonHint();
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnBalloonClick;
  HWND Handle();
  void GetStringProps(TStringProps& Props) override;

 private:
  friend LRESULT CALLBACK TrayWndProc(HWND, UINT, WPARAM, LPARAM);
  bool Notify(DWORD Message, UINT Flags);
  void HandleCallback(LPARAM L);
  // FVisible holds what was asked for, and FAdded whether the icon actually went in; they differ
  // when there is no notification area.
  bool FVisible = false;
  bool FAdded = false;
  std::wstring FHint;
  TIcon FIcon;
  HWND FWindow = nullptr;
  UINT FId;
};
