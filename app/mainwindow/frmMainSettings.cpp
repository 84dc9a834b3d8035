// The main window's settings: what it applies from the settings globals to itself and its panes
// (GetUserSettings) and what it takes back before they are written (SetUserSettings).
#include <algorithm>

#include "app/mainwindow/frmMain.h"
#include "app/mainwindow/rules/frmMainRules.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/thumbs/clsQZXPluginManagment.h"
#include "models/list/clsColumnHeaders.h"
#include "models/views/frmLVSyncs.h"
#include "platform/toolbars/SpTBXTabs.h"
#include "platform/vtree/VirtualTrees.h"

namespace {

// Where a top-level window shows when maximized on the monitor of Normal: the work area with the
// sizing frame outside it, as the system places it.
RECT MaximizedRectOf(HWND Wnd, const RECT& Normal) {
  MONITORINFO MI{};
  MI.cbSize = sizeof(MI);
  GetMonitorInfoW(MonitorFromRect(&Normal, MONITOR_DEFAULTTOPRIMARY), &MI);
  // The frame without the caption: a full caption (border and dialog frame) loses its border.
  DWORD Style = static_cast<DWORD>(GetWindowLongW(Wnd, GWL_STYLE));
  if ((Style & WS_CAPTION) == WS_CAPTION) Style &= ~WS_BORDER;
  RECT Frame{0, 0, 0, 0};
  AdjustWindowRectEx(&Frame, Style, FALSE, static_cast<DWORD>(GetWindowLongW(Wnd, GWL_EXSTYLE)));
  RECT R = MI.rcWork;
  InflateRect(&R, -Frame.left, -Frame.top);
  return R;
}

// The column order of a pane as its settings keep it: character i is the display position of
// column i.
std::wstring ColumnOrderAsString(TQZColumnHeader& H) {
  H.GetColumnsArrayAsString();  // reads the order the user dragged into the header
  int PosOf[MainPaneColumnCount];
  for (int Pos = 0; Pos < MainPaneColumnCount; ++Pos) PosOf[H.ColOrdering[Pos]] = Pos;
  std::wstring R;
  for (int V : PosOf) R += static_cast<wchar_t>(L'0' + V);
  return R;
}

// Puts each listed column at its position; the other columns fill the free positions in their
// current order. A list that names a position twice or one out of range changes nothing.
void SetColumnOrdering(TQZColumnHeader& H, const std::vector<std::pair<int, int>>& Positions) {
  int Order[MainPaneColumnCount];
  bool PosTaken[MainPaneColumnCount] = {}, ColPlaced[MainPaneColumnCount] = {};
  for (auto [Col, Pos] : Positions) {
    if (Pos < 0 || Pos >= MainPaneColumnCount || PosTaken[Pos]) return;
    PosTaken[Pos] = true;
    ColPlaced[Col] = true;
    Order[Pos] = Col;
  }
  int Next = 0;
  for (int Pos = 0; Pos < MainPaneColumnCount; ++Pos) {
    int Col = H.ColOrdering[Pos];
    if (ColPlaced[Col]) continue;
    while (PosTaken[Next]) ++Next;
    Order[Next] = Col;
    PosTaken[Next] = true;
  }
  std::wstring Text;
  for (int C : Order) Text += static_cast<wchar_t>(L'0' + C);
  H.SetColumnsArrayFromString(Text);
}

void SetDefaultColumnSize(TQZColumnHeader& H, int Column, int Size) {
  if (Column < 0 || Column >= MainPaneColumnCount || Size <= 0) return;
  H.ColDefaultTitleSizes[Column] = Size;
  TVTHeader& VH = H.myLV->Header();
  if (H.IsDefaultColumns && Column < VH.Count()) VH.Columns(Column)->SetWidth(Size);
}

int GetDefaultColumnSize(TQZColumnHeader& H, int Column) {
  TVTHeader& VH = H.myLV->Header();
  if (H.IsDefaultColumns && Column < VH.Count()) return VH.Columns(Column)->Width();
  return H.ColDefaultTitleSizes[Column];
}

}  // namespace

void TfrmMainGui::ApplyPaneSettings(TFrame2* Pane, TPaneSettings& P, bool bUpdate) {
  if (bUpdate) {
    // The thumb flow is the commands' (their GetUserSettings runs after this).
    Pane->SetViewMode(static_cast<TLVViewMode>(ClampViewStyle(P.Style)));
  } else {
    if (TQZColumnHeader* H = Pane->frmLVSyncsManager1->QZColumnHeaders()) {
      SetColumnOrdering(*H, ColumnPositionsFromOrder(P.ColOrder));
      for (int i = 0; i < MainPaneColumnCount && i < static_cast<int>(P.ColumnsWidth.size()); ++i)
        SetDefaultColumnSize(*H, i, P.ColumnsWidth[static_cast<size_t>(i)]);
    }
    // Both sides are clamped: a style out of range would otherwise reach the right pane.
    P.Style = ClampViewStyle(P.Style);
    Pane->SetViewMode(static_cast<TLVViewMode>(P.Style));
    Pane->svTree->OpenedWidth = std::max(P.TreeWidth, Pane->splTree->MinSize);
    Pane->splTree->SetVisible(P.TreeVisible);
    Pane->svTree->SetOpened(P.TreeVisible);
  }
  Pane->FormatSizeSetting = static_cast<std::uint8_t>(GlobalSettings::General::FormatSize);
}

void TfrmMainGui::StorePaneSettings(TFrame2* Pane, TPaneSettings& P) {
  P.Style = static_cast<int>(Pane->ViewMode()) & 0x7F;
  if (TQZColumnHeader* H = Pane->frmLVSyncsManager1->QZColumnHeaders()) {
    P.ColumnsWidth.resize(MainPaneColumnCount);
    for (int i = 0; i < MainPaneColumnCount; ++i) P.ColumnsWidth[static_cast<size_t>(i)] = GetDefaultColumnSize(*H, i);
    P.ColOrder = ColumnOrderAsString(*H);
  }
  if (Pane->MyFrmLVControler) {
    P.SortOn = Pane->MyFrmLVControler->SortColumn();
    P.SortOrder = Pane->MyFrmLVControler->SortOrderAsc();
  }
  P.TreeVisible = Pane->svTree->Opened();
  P.TreeWidth = Pane->svTree->Opened() ? Pane->svTree->Width() : Pane->svTree->OpenedWidth;
}

void TfrmMainGui::GetUserSettings(bool bUpdate) {
  using namespace GlobalSettings;
  for (TFrame2* Pane : {Frame21, Frame22}) Pane->EnumTroughShell(General::BrowseTroughShell, false);
  ApplyPaneSettings(Frame21, LeftPane, bUpdate);
  ApplyPaneSettings(Frame22, RightPane, bUpdate);
  for (TFrame2* Pane : {Frame21, Frame22})
    if (Pane->ShowSystemAndHidden() != Files::ShowHiddenSystem) Pane->SetShowSystemAndHidden(Files::ShowHiddenSystem);
  if (!bUpdate) {
    // The placement itself was applied before the panes were built (ApplyStartPlacement).
    int Both = PCLeft->Width() + PcRight->Width();
    PCLeft->SetWidth(Both * General::SplitterPercent / 100);
  }
  CloseToTray = General::PutInSysTrayOnClose;
  for (TFrame2* Pane : {Frame21, Frame22}) Pane->SetShowGridLines(General::GridLine);
  ApplyGUIFont();
  if (!bUpdate) {
    // Thumbnail plug-ins listed in the settings ([PluginsQZX]) give thumbnails from now on.
    PluginManager = std::make_unique<TQZPluginManagment>();
    PluginManager->RegisterFromSettings(ProgramFolder);
  }
  ForEachExtension([bUpdate](TMainWindowExtension& E) { E.GetUserSettings(bUpdate); });
}

void TfrmMainGui::ApplyStartPlacement() {
  using namespace GlobalSettings;
  int Width = General::WinWidth, Height = General::WinHeight;
  RECT Work{0, 0, 1024, 768};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0);
  // A window never stored (or stored while too small to use) gets three quarters of the screen.
  if (Width < 200 || Height < 150) {
    Width = (Work.right - Work.left) * 3 / 4;
    Height = (Work.bottom - Work.top) * 3 / 4;
  }
  WINDOWPLACEMENT WP{};
  WP.length = sizeof(WP);
  GetWindowPlacement(Handle(), &WP);
  WP.rcNormalPosition = {General::WinLeft, General::WinTop, General::WinLeft + Width, General::WinTop + Height};
  WP.showCmd = SW_HIDE;
  SetWindowPlacement(Handle(), &WP);
  SetWindowState(General::WinMaximized ? wsMaximized : wsNormal);
  if (!General::WinMaximized || IsWindowVisible(Handle())) return;
  // A window that shows maximized is built maximized, at its maximized size: maximizing it when
  // it shows would lay out and paint every pane again. Maximized (the style), the window keeps
  // the stored rectangle as its normal one.
  SetWindowLongW(Handle(), GWL_STYLE, GetWindowLongW(Handle(), GWL_STYLE) | WS_MAXIMIZE);
  RECT Max = MaximizedRectOf(Handle(), WP.rcNormalPosition);
  SetWindowPos(Handle(), nullptr, Max.left, Max.top, Max.right - Max.left, Max.bottom - Max.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TfrmMainGui::SetUserSettings() {
  using namespace GlobalSettings;
  StorePaneSettings(Frame21, LeftPane);
  StorePaneSettings(Frame22, RightPane);
  if (HandleAllocated()) {
    WINDOWPLACEMENT WP{};
    WP.length = sizeof(WP);
    if (GetWindowPlacement(Handle(), &WP)) {
      const RECT& R = WP.rcNormalPosition;
      General::WinLeft = R.left;
      General::WinTop = R.top;
      General::WinWidth = R.right - R.left;
      General::WinHeight = R.bottom - R.top;
      General::WinMaximized = IsZoomed(Handle()) || WP.showCmd == SW_SHOWMAXIMIZED ||
                              (IsIconic(Handle()) && (WP.flags & WPF_RESTORETOMAXIMIZED));
    }
  }
  General::SplitterPercent = SplitterPercentOf(PCLeft->Width(), PcRight->Width(), General::SplitterPercent);
  ForEachExtension([](TMainWindowExtension& E) { E.SetUserSettings(); });
}
