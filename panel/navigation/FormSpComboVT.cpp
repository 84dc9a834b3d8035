/*
 * Shows a borderless popup list of shell folders or plain strings that behaves as a cascading
 * menu. TPopupComboVT owns the rows (TShellNode), while TComboVT draws them, scrolls, and turns
 * mouse and keys into calls back on the list. Rows are filled from a root PIDL or path through
 * ModelInUse, or added one at a time; icons for PIDL rows arrive later from the global thread
 * manager as WM_QZTHREADCALLBACK messages. Opening a row's arrow creates a child popup of the same
 * class whose OnNeedToClose feeds the parent's SubListClosing, so selection, cancel and loss of
 * focus travel up the chain to the top list's owner.
 */
#include "panel/navigation/FormSpComboVT.h"

#include <algorithm>
#include <utility>

#include "foundation/lang/DKLang.h"
#include "foundation/requests/MPThreadManagerQZ.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/shell/libWindowsOSFunctions.h"
#include "foundation/ui/QZCommonsUI.h"
#include "foundation/ui/clsQZImageList.h"
#include "models/list/uBaseFrmLVModel.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/TextExtent.h"

using qzcombo::TComboVT;
using qzcombo::TShellNode;

namespace {

// Every icon request carries this ID, so CleanAllItems can flush the list's pending replies by it.
constexpr std::uint32_t kIconRequestID = 9990;
constexpr TCommonThreadPriority kIconPriority = 100;

// Rows of these two roots keep their enumeration order; every other folder is sorted by name in
// SetRootPIDL.
bool IsDesktopOrDrives(PItemIDList P) {
  return P && ((DesktopPIDL && ILIsEqual(P, DesktopPIDL)) || (DrivesPIDL && ILIsEqual(P, DrivesPIDL)));
}

}  // namespace

// ---- the rows' control ----------------------------------------------------------------------

TComboVT::TComboVT(TPopupComboVT* AOwner) : TCustomControl(AOwner), FList(AOwner) {
  SetTabStop(true);
  SetColor(clWindow);
}

void TComboVT::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // The vertical scroll bar is part of the window style; UpdateScrollBar sets its range.
  Params.Style |= WS_VSCROLL;
}

int TComboVT::RowCount() const { return FList->ItemCount(); }

bool TComboVT::WantsKey(WORD Key) {
  return Key == VK_UP || Key == VK_DOWN || Key == VK_LEFT || Key == VK_RIGHT || Key == VK_RETURN || Key == VK_ESCAPE ||
         Key == VK_PRIOR || Key == VK_NEXT || Key == VK_HOME || Key == VK_END;
}

// Maps a client Y to a row from the scrolled top row. For example, with RowHeight 20 and FTop 5, Y
// 45 gives row 7. Points above the client area or below the last row give -1.
int TComboVT::RowAt(int Y) const {
  if (Y < 0) return -1;
  int R = FTop + Y / RowHeight;
  return R < RowCount() ? R : -1;
}

// The arrow column is the rightmost ArrowColumnWidth pixels, and only while ArrowColumnVisible,
// which SetIsPIDLEnum sets.
bool TComboVT::InArrowColumn(int X) const { return ArrowColumnVisible && X >= ClientWidth() - ArrowColumnWidth; }

RECT TComboVT::RowRect(int Row) const {
  int Y = (Row - FTop) * RowHeight;
  return RECT{0, Y, ClientWidth(), Y + RowHeight};
}

// Range 0..RowCount-1, page equal to the whole rows that fit, position FTop. Nothing happens
// before the window exists.
void TComboVT::UpdateScrollBar() {
  if (!HandleAllocated()) return;
  SCROLLINFO SI{sizeof(SI), SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, 0, 0, 0, 0};
  int Visible = std::max(1, ClientHeight() / RowHeight);
  SI.nMax = RowCount() - 1;
  SI.nPage = static_cast<UINT>(Visible);
  SI.nPos = FTop;
  SI.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  SetScrollInfo(FHandle, SB_VERT, &SI, TRUE);
}

// Moves FTop the least amount that makes Row visible, then clamps so the last page stays full. For
// example, with 30 rows, 10 visible and FTop 0, Row 14 gives FTop 5 and Row 29 gives 20.
void TComboVT::ScrollIntoView(int Row) {
  if (Row < 0) return;
  int Visible = std::max(1, ClientHeight() / RowHeight);
  if (Row < FTop)
    FTop = Row;
  else if (Row >= FTop + Visible)
    FTop = Row - Visible + 1;
  FTop = std::max(0, std::min(FTop, std::max(0, RowCount() - Visible)));
  UpdateScrollBar();
  Invalidate();
}

// A row past the end becomes the last row. -1 clears the focus, since ScrollIntoView ignores
// negatives.
void TComboVT::SetFocusedRow(int Row) {
  if (Row >= RowCount()) Row = RowCount() - 1;
  FFocused = Row;
  ScrollIntoView(Row);
  Invalidate();
}

bool TComboVT::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  if (Msg == WM_VSCROLL) {
    int Visible = std::max(1, ClientHeight() / RowHeight);
    int Top = FTop;
    switch (LOWORD(W)) {
      case SB_LINEUP: --Top; break;
      case SB_LINEDOWN: ++Top; break;
      case SB_PAGEUP: Top -= Visible; break;
      case SB_PAGEDOWN: Top += Visible; break;
      case SB_THUMBTRACK:
      // The thumb position comes from the 16-bit high word of wParam.
      case SB_THUMBPOSITION: Top = HIWORD(W); break;
      default: break;
    }
    // Every scroll path clamps FTop to 0..RowCount-Visible, so the list never scrolls past its
    // last full page.
    FTop = std::max(0, std::min(Top, std::max(0, RowCount() - Visible)));
    UpdateScrollBar();
    Invalidate();
    Result = 0;
    return true;
  }
  if (Msg == WM_MOUSEWHEEL) {
    // One wheel notch (120) moves three rows, and a positive delta scrolls up. Integer division
    // drops partial notches, so a delta of 60 moves nothing.
    int Delta = GET_WHEEL_DELTA_WPARAM(W) / WHEEL_DELTA * 3;
    int Visible = std::max(1, ClientHeight() / RowHeight);
    FTop = std::max(0, std::min(FTop - Delta, std::max(0, RowCount() - Visible)));
    UpdateScrollBar();
    Invalidate();
    Result = 0;
    return true;
  }
  // When the mouse leaves, all hover marks are cleared and the message still goes on to the base
  // handler.
  if (Msg == WM_MOUSELEAVE) {
    for (int i = 0; i < RowCount(); ++i) {
      // Rows are handed out as const, so the hover flags are changed through const_cast.
      auto& R = const_cast<TShellNode&>(FList->Row(i));
      R.HotTracked = false;
    }
    Invalidate();
  }
  return TCustomControl::WndProc(Msg, W, L, Result);
}

// Fills the background (menu colours when IsLikeMenu) and draws rows from FTop until one starts
// below the client area. Separators become a line past the icon gutter; other rows get a
// highlight, a small system icon, the name and, for PIDL rows with subfolders, a triangle in the
// arrow column.
void TComboVT::Paint() {
  TCanvas& C = Canvas();
  RECT Client = ClientRect();
  const int PPI = CurrentPPI();
  // Icon gutter: a 16-pixel icon plus one and a half margins; for example, Margin 4 gives 22.
  const int Gutter = Margin * 3 / 2 + 16;
  C.Brush().SetColor(FList->IsLikeMenu ? clMenu : clWindow);
  C.FillRect(Client);
  HIMAGELIST Images = SysImageListSmall().Handle();
  for (int i = FTop; i < RowCount(); ++i) {
    RECT R = RowRect(i);
    if (R.top >= Client.bottom) break;
    const TShellNode& Row = FList->Row(i);
    if (Row.IsSeparator) {
      C.Pen().SetColor(clBtnShadow);
      int Y = (R.top + R.bottom) / 2;
      C.MoveTo(Gutter + 1, Y);
      C.LineTo(R.right - 1, Y);
      continue;
    }
    // In menu style only hover highlights. Otherwise an expanded row, whose sub-list is open, and
    // the focused row highlight too.
    const bool Hot = FList->IsLikeMenu ? Row.HotTracked : (Row.Expanded || Row.HotTracked || i == FFocused);
    const bool Selected = Hot || i == FFocused;
    if (Selected) {
      C.Brush().SetColor(clHighlight);
      C.FillRect(RECT{R.left + 1, R.top, R.right - 1, R.bottom});
    }
    if (Images) {
      // An expanded row shows its open icon once one is known (index 0 or above).
      int Img = Row.Expanded && Row.OpenedImageIndex >= 0 ? Row.OpenedImageIndex : Row.ClosedImageIndex;
      if (Img >= 0) {
        UINT Style = ILD_TRANSPARENT;
        // The overlay index kept on the row is zero-based while the image-list overlay mask is
        // one-based, hence the +1.
        if (Row.OverlayIndex >= 0) Style |= INDEXTOOVERLAYMASK(Row.OverlayIndex + 1);
        if (Row.IsGhosted) Style |= ILD_BLEND50;
        ImageList_Draw(Images, Img, C.Handle(), Margin, R.top + (RowHeight - 16) / 2, Style);
      }
    }
    C.Font().Assign(Font());
    C.Font().SetStyle(Row.Bolded ? TFontStyles(fsBold) : 0u);
    C.Font().SetColor(Selected ? clHighlightText : (FList->IsLikeMenu ? clMenuText : clWindowText));
    C.Brush().SetStyle(bsClear);
    // The text area stops before the arrow column when that column is shown.
    RECT TR{Gutter + Margin, R.top, R.right - (ArrowColumnVisible ? ArrowColumnWidth : 0) - Margin, R.bottom};
    C.DrawText(Row.DisplayName, TR, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    C.Brush().SetStyle(bsSolid);
    if (Row.HasSubFolder && FList->IsPIDLEnum()) {
      // Arrow sizes scale from 96 DPI; at 144 PPI the button is 24 pixels wide and S is 4.
      int W = MulDiv(16, PPI, 96);
      RECT A{R.right - W + 1, R.top + 1, R.right - 1, R.bottom - 1};
      if (Row.HotTrackedButton) {
        C.Brush().SetColor(clBtnShadow);
        C.FrameRect(A);
      }
      int S = MulDiv(3, PPI, 96);
      int CX = (A.left + A.right) / 2, CY = (A.top + A.bottom) / 2;
      C.Brush().SetColor(C.Font().Color());
      C.Pen().SetColor(C.Font().Color());
      C.Polygon({POINT{CX - S / 2, CY - S}, POINT{CX - S / 2, CY + S}, POINT{CX + S / 2 + 1, CY}});
    }
  }
}

// Requests WM_MOUSELEAVE on each move and marks only the row under the cursor as hot. Over a row's
// arrow column it marks just that row's button and restarts the 500 ms hover timer, which opens
// the sub-list if the pointer stays. It repaints only when some flag changed.
void TComboVT::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  TRACKMOUSEEVENT T{sizeof(T), TME_LEAVE, FHandle, 0};
  TrackMouseEvent(&T);
  int Row = RowAt(Y);
  bool Changed = false;
  for (int i = 0; i < RowCount(); ++i) {
    auto& R = const_cast<TShellNode&>(FList->Row(i));
    if (R.HotTracked != (i == Row)) {
      R.HotTracked = i == Row;
      Changed = true;
    }
  }
  if (Row >= 0 && InArrowColumn(X)) {
    auto& R = const_cast<TShellNode&>(FList->Row(Row));
    if (!R.HotTrackedButton) {
      FList->FHoverTimer->SetEnabled(false);
      for (int i = 0; i < RowCount(); ++i) const_cast<TShellNode&>(FList->Row(i)).HotTrackedButton = false;
      R.HotTrackedButton = true;
      FList->FHoverTimer->SetInterval(500);
      FList->FHoverTimer->SetEnabled(true);
      Changed = true;
    }
  } else {
    for (int i = 0; i < RowCount(); ++i) {
      auto& R = const_cast<TShellNode&>(FList->Row(i));
      if (R.HotTrackedButton) Changed = true;
      R.HotTrackedButton = false;
    }
  }
  if (Changed) Invalidate();
}

// Any button focuses the row, but only a left click acts. On the arrow, or in the arrow column of
// a row with subfolders, it opens the sub-list; elsewhere it selects the row.
void TComboVT::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  int Row = RowAt(Y);
  if (Row < 0) return;
  SetFocusedRow(Row);
  if (Button != mbLeft) return;
  if (FList->Row(Row).HotTrackedButton || (InArrowColumn(X) && FList->Row(Row).HasSubFolder))
    FList->ShowSubMenu(Row);
  else
    FList->SelectRow(Row);
}

bool TComboVT::DoKeyDown(WORD& Key, TShiftState Shift) {
  if (TCustomControl::DoKeyDown(Key, Shift)) return true;
  const int N = RowCount();
  // Step walks in Dir from From, skipping separators, and returns From unchanged at either end.
  // For example, with rows [A, -, B] and focus 0, Down gives 2. Starting from -1 or N lets Home
  // and End find the first or last non-separator.
  auto Step = [&](int From, int Dir) {
    int R = From;
    for (int k = 0; k < N; ++k) {
      R += Dir;
      if (R < 0 || R >= N) return From;
      if (!FList->Row(R).IsSeparator) return R;
    }
    return From;
  };
  switch (Key) {
    case VK_DOWN: SetFocusedRow(Step(FFocused < 0 ? -1 : FFocused, 1)); return true;
    case VK_UP: SetFocusedRow(Step(FFocused < 0 ? N : FFocused, -1)); return true;
    case VK_HOME: SetFocusedRow(Step(-1, 1)); return true;
    case VK_END: SetFocusedRow(Step(N, -1)); return true;
    // Page keys move by one page of rows without skipping separators; with no focus (-1), PageUp
    // gives 0.
    case VK_NEXT: SetFocusedRow(std::min(N - 1, FFocused + ClientHeight() / RowHeight)); return true;
    case VK_PRIOR: SetFocusedRow(std::max(0, FFocused - ClientHeight() / RowHeight)); return true;
    case VK_RETURN:
      if (FFocused >= 0) FList->SelectRow(FFocused);
      return true;
    // Escape and Left both cancel this list; in a sub-list, that reaches the parent through
    // SubListClosing.
    case VK_ESCAPE:
    case VK_LEFT: FList->CancelList(); return true;
    // Opens the focused row's sub-list; ShowSubMenu ignores -1 and rows without subfolders.
    case VK_RIGHT: FList->ShowSubMenu(FFocused); return true;
    default: return false;
  }
}

// ---- the list form ---------------------------------------------------------------------------

TPopupComboVT::TPopupComboVT(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsNone);
  // Starting size only; FitToContent resizes the form as rows arrive.
  SetClientSize(370, 330);
  SetShowHint(true);
  SetColor(clBtnFace);
  SetBorderWidth(1);
  FVT = new TComboVT(this);
  FVT->SetParent(this);
  FVT->SetAlign(alClient);
  FHoverTimer = new TTimer(this);
  FHoverTimer->SetEnabled(false);
  FHoverTimer->SetInterval(500);
  FHoverTimer->OnTimer = [this](TObject* S) { HoverTimer(S); };
}

TPopupComboVT::~TPopupComboVT() {
  // The callback is cleared first, so tearing down rows and the sub-list reports nothing. Pending
  // icon replies are flushed, and the window is unregistered only if it had registered.
  OnNeedToClose = nullptr;
  CleanAllItems();
  if (FRegistered && HandleAllocated()) GlobalThreadManager().UnRegisterControl(HandleValue());
  FClosing = true;
  delete FVT;
  FVT = nullptr;
}

void TPopupComboVT::CreateParams(TCreateParams& Params) {
  TForm::CreateParams(Params);
  // The style is replaced, not extended. The result is a bare popup that takes no activation,
  // stays topmost, has no taskbar entry and drops a shadow.
  Params.Style = WS_POPUP | WS_CLIPCHILDREN;
  Params.ExStyle |= WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  Params.ClassStyle |= CS_SAVEBITS | CS_DROPSHADOW;
}

int TPopupComboVT::RowHeight() const { return FVT->RowHeight; }
// Row height is at least 1, since the row and scroll code divides by it.
void TPopupComboVT::SetRowHeight(int Value) { FVT->RowHeight = std::max(1, Value); }

void TPopupComboVT::SetIsPIDLEnum(bool Value) {
  FIsPIDLEnum = Value;
  FVT->ArrowColumnVisible = Value;
  FVT->Invalidate();
}

void TPopupComboVT::SetItems(const TStrings& Value) {
  for (int i = 0; i < Value.Count(); ++i) AddItem(Value.Strings(i), std::wstring(), -1, -1);
}

// The stored index is kept even when out of range; focus moves only to an existing row.
void TPopupComboVT::SetItemIndex(unsigned Value) {
  FItemIndex = Value;
  if (Value < FShellList.size()) FVT->SetFocusedRow(static_cast<int>(Value));
}

int TPopupComboVT::TextWidth(const std::wstring& Text, bool Bold) {
  TFont F;
  F.Assign(FVT->Font());
  // Measured bold when the row is bold, so FLongestText fits bold names too.
  F.SetStyle(Bold ? TFontStyles(fsBold) : 0u);
  return ScreenTextExtent(F, Text).cx;
}

void TPopupComboVT::InsertRow(std::unique_ptr<TShellNode> Row, int PosInList) {
  // Widens FLongestText by the name plus three margins. The row goes in at PosInList, or at the
  // end when PosInList is out of range (for example -1). The scroll bar and the form size then
  // follow.
  FLongestText = std::max(FLongestText, TextWidth(Row->DisplayName, Row->Bolded) + 3 * FVT->Margin);
  if (PosInList >= 0 && PosInList < ItemCount())
    FShellList.insert(FShellList.begin() + PosInList, std::move(Row));
  else
    FShellList.push_back(std::move(Row));
  FVT->UpdateScrollBar();
  FVT->Invalidate();
  FitToContent();
}

// Registers the window with the thread manager once, then queues two requests per row, one for the
// closed icon and one for the open icon. The reply names the row by raw pointer, so ThreadCallback
// checks that the row still exists.
void TPopupComboVT::RequestIcons(TShellNode* Row) {
  HWND Wnd = Handle();
  if (!FRegistered) {
    GlobalThreadManager().RegisterControl(Wnd);
    FRegistered = true;
  }
  for (bool Open : {false, true}) {
    auto* Q = new TShellIconThreadRequest;
    Q->Window = Wnd;
    Q->ID = kIconRequestID;
    Q->Priority = kIconPriority;
    Q->Item = Row;
    // Each request gets its own PIDL copy.
    Q->SetPIDL(ILClone(Row->FullPIDL.get()));
    Q->Large = false;
    Q->Open = Open;
    GlobalThreadManager().AddRequest(Q, true);
  }
}

// Takes ownership of FullItemToAdd. It binds to the parent folder to read the shared, subfolder
// and ghosted flags and the in-folder name; when binding fails, only the display name is read from
// the full PIDL. The row shows a generic folder icon until the real icons arrive.
void TPopupComboVT::AddPIDLItem(PItemIDList FullItemToAdd, int PosInList) {
  auto Row = std::make_unique<TShellNode>();
  Row->FullPIDL.reset(FullItemToAdd);
  PItemIDList Last = nullptr;
  TComPtr<IShellFolder> Parent;
  if (SUCCEEDED(BindToParentFolder(FullItemToAdd, nullptr, Parent, Last)) && Parent)
    Row->ShellFolder = std::move(Parent);
  Row->SimplePIDL = Last ? Last : ILFindLastID(FullItemToAdd);
  Row->ClosedImageIndex = Row->OpenedImageIndex = GetSysIconIndexOfName(std::wstring(), true, FILE_ATTRIBUTE_DIRECTORY);
  Row->OverlayIndex = -1;
  if (Row->ShellFolder) {
    Row->IsShared = IsChildShared(Row->ShellFolder.get(), Row->SimplePIDL);
    Row->HasSubFolder = HasChildSubFolders(Row->ShellFolder.get(), Row->SimplePIDL);
    Row->IsGhosted = IsChildGhosted(Row->ShellFolder.get(), Row->SimplePIDL);
    GetDisplayNameOfChild(Row->ShellFolder.get(), Row->SimplePIDL, SHGDN_INFOLDER, Row->DisplayName);
  } else {
    GetPIDLDisplayName(FullItemToAdd, Row->DisplayName);
  }
  // On WoW64 the Control Panel row gets no sub-list arrow.
  if (IsWow64 && ControlPanelPIDL && ILIsEqual(FullItemToAdd, ControlPanelPIDL)) Row->HasSubFolder = false;
  // A row is bold when it lies on the path to PIDLPathToHighlight.
  Row->Bolded = PIDLPathToHighlight && ILIsParent(FullItemToAdd, PIDLPathToHighlight, FALSE);
  TShellNode* Raw = Row.get();
  InsertRow(std::move(Row), PosInList);
  RequestIcons(Raw);
}

// String rows have no PIDL, and their name is the last path segment with '/' read as '\'; for
// example, "C:/a/b" shows "b". The subfolder flag comes from ModelInUse and is false without one.
void TPopupComboVT::AddStringItem(const std::wstring& aFullPath, int PosInList) {
  auto Row = std::make_unique<TShellNode>();
  Row->FullPath = aFullPath;
  Row->ClosedImageIndex = GetSysIconIndexOfName(std::wstring(), false, FILE_ATTRIBUTE_DIRECTORY);
  Row->OpenedImageIndex = GetSysIconIndexOfName(std::wstring(), true, FILE_ATTRIBUTE_DIRECTORY);
  Row->HasSubFolder = ModelInUse && ModelInUse->HasSubFolder(aFullPath);
  std::wstring P = aFullPath;
  std::replace(P.begin(), P.end(), L'/', L'\\');
  size_t Slash = P.find_last_of(L'\\');
  Row->DisplayName = Slash == std::wstring::npos ? P : P.substr(Slash + 1);
  InsertRow(std::move(Row), PosInList);
}

void TPopupComboVT::AddItem(const std::wstring& ItemToAdd, const std::wstring& KeyWStr, int ImageIndex, int PosInList) {
  auto Row = std::make_unique<TShellNode>();
  Row->ClosedImageIndex = Row->OpenedImageIndex = ImageIndex;
  Row->DisplayName = ItemToAdd;
  // A caption of exactly "-" becomes a separator row.
  Row->IsSeparator = ItemToAdd == L"-";
  Row->Tag = KeyWStr;
  InsertRow(std::move(Row), PosInList);
}

void TPopupComboVT::FreeSubForm() {
  if (FSubForm) {
    // The child's callback is cleared and FClosing set before hiding, so its deactivation reports
    // nothing. Release defers the deletion.
    FSubForm->OnNeedToClose = nullptr;
    FSubForm->FClosing = true;
    FSubForm->Hide();
    FSubForm->Release();
    FSubForm = nullptr;
  }
  FIsShowingSubMenu = false;
}

void TPopupComboVT::CleanAllItems() {
  // Pending icon replies are dropped first, since they point at rows about to be freed.
  if (HandleAllocated()) GlobalThreadManager().FlushMessageCache(HandleValue(), kIconRequestID, nullptr);
  FShellList.clear();
  FRootPIDL.reset();
  FRootPath.clear();
  FBoldedRow = -1;
  FLongestText = 0;
  FVT->SetFocusedRow(-1);
  FVT->UpdateScrollBar();
  FVT->Invalidate();
  FreeSubForm();
}

// Takes ownership of Value and ignores null. The wait cursor is restored on every path, including
// exceptions. It throws EListError when the folder yields no rows, which ShowSubMenu catches.
void TPopupComboVT::SetRootPIDL(PItemIDList Value) {
  if (!Value) return;
  CleanAllItems();
  FRootPIDL.reset(Value);
  FRootPath.clear();
  FLongestText = 0;
  HCURSOR Old = ::SetCursor(LoadCursor(nullptr, IDC_WAIT));
  TPIDLList Items;
  try {
    if (ModelInUse) ModelInUse->EnumeratePIDL(FRootPIDL.get(), true, ShowHidden, Items.List);
  } catch (...) {
    ::SetCursor(Old);
    throw;
  }
  // Each row takes its PIDL over.
  for (PItemIDList& P : Items.List) AddPIDLItem(std::exchange(P, nullptr), -1);
  ::SetCursor(Old);
  if (FShellList.empty()) throw EListError(GetLangConstant(L"QZFolderEmpty"));
  if (!IsDesktopOrDrives(FRootPIDL.get())) {
    std::stable_sort(FShellList.begin(), FShellList.end(), [](const auto& A, const auto& B) {
      return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, A->DisplayName.c_str(), -1, B->DisplayName.c_str(),
                            -1) == CSTR_LESS_THAN;
    });
  }
  // The first bold row after sorting is remembered, so DoShow can scroll it into view.
  FBoldedRow = -1;
  for (int i = 0; i < ItemCount(); ++i)
    if (FShellList[static_cast<size_t>(i)]->Bolded) {
      FBoldedRow = i;
      break;
    }
  FVT->Invalidate();
}

// The string counterpart of SetRootPIDL: rows keep their enumeration order and none is bold.
void TPopupComboVT::SetRootPath(const std::wstring& Value) {
  if (Value.empty()) return;
  CleanAllItems();
  FRootPath = Value;
  FLongestText = 0;
  HCURSOR Old = ::SetCursor(LoadCursor(nullptr, IDC_WAIT));
  TStringList Items;
  try {
    if (ModelInUse) ModelInUse->EnumeratePath(FRootPath, true, true, ShowHidden, Items);
  } catch (...) {
    ::SetCursor(Old);
    throw;
  }
  for (int i = 0; i < Items.Count(); ++i) AddStringItem(Items.Strings(i), -1);
  ::SetCursor(Old);
  if (FShellList.empty()) throw EListError(GetLangConstant(L"QZFolderEmpty"));
}

// Height fits all rows; width fits the longest name, the icon column, margins, the frame and a
// scroll bar. The Max limits apply first and the Min limits last, so Min wins. For example, 10
// rows of 20 pixels with a 2-pixel frame give 202. Before the inner control is laid out, the frame
// is taken as twice BorderWidth.
void TPopupComboVT::FitToContent() {
  const int FrameW = Width() - FVT->Width() > 0 ? Width() - FVT->Width() : 2 * BorderWidth();
  const int FrameH = Height() - FVT->Height() > 0 ? Height() - FVT->Height() : 2 * BorderWidth();
  int H = ItemCount() * FVT->RowHeight + FrameH;
  int W = FLongestText + 2 * FVT->Margin + 16 + 2 * FVT->Margin + FrameW + GetSystemMetrics(SM_CXVSCROLL);
  if (FIsPIDLEnum) W += FVT->ArrowColumnWidth + 2 * FVT->Margin;
  if (MaxHeight > 0) H = std::min(H, MaxHeight);
  if (MaxWidth > 0) W = std::min(W, MaxWidth);
  H = std::max(H, MinHeight);
  W = std::max(W, MinWidth);
  SetBounds(Left(), Top(), W, H);
}

void TPopupComboVT::Resize() {
  TForm::Resize();
  FormResize();
}

void TPopupComboVT::FormResize() {
  if (!FVT) return;
  FVT->UpdateScrollBar();
  FVT->Invalidate();
}

// Keeps the popup on the monitor of its top-left corner. It moves up when past the bottom, flips
// to end at LeftEdgeOfCaller when past the right edge, then clamps to the top and left edges.
void TPopupComboVT::CorrectFormPosition(int LeftEdgeOfCaller) {
  POINT TL{Left(), Top()};
  MONITORINFO MI{sizeof(MI), {}, {}, 0};
  GetMonitorInfoW(MonitorFromPoint(TL, MONITOR_DEFAULTTONEAREST), &MI);
  const RECT& M = MI.rcMonitor;
  int L = Left(), T = Top();
  if (T + Height() > M.bottom) T = M.bottom - Height();
  if (L + Width() > M.right) L = LeftEdgeOfCaller - Width();
  if (T < M.top) T = M.top;
  if (L < M.left) L = M.left;
  SetBounds(L, T, Width(), Height());
}

void TPopupComboVT::DoShow() {
  TForm::DoShow();
  if (FBoldedRow >= 0) FVT->ScrollIntoView(FBoldedRow);
}

// Only one sub-list exists at a time. It opens beside this form at the row's top, overlapping by 4
// pixels, with this list's settings copied. An EListError from filling it clears the row's
// HasSubFolder, so the arrow disappears and nothing opens.
void TPopupComboVT::ShowSubMenu(int RowIndex) {
  if (RowIndex < 0 || RowIndex >= ItemCount() || FIsShowingSubMenu) return;
  TShellNode& Row = *FShellList[static_cast<size_t>(RowIndex)];
  if (!Row.HasSubFolder) return;
  FVT->SetFocusedRow(RowIndex);
  RECT RR = FVT->RowRect(RowIndex);
  POINT P = FVT->ClientToScreen(POINT{0, RR.top});
  FreeSubForm();
  // Held by unique_ptr so a form whose fill fails is freed; it is released only once filled.
  auto Sub = std::make_unique<TPopupComboVT>(nullptr);
  Sub->SetRowHeight(RowHeight());
  Sub->IsLikeMenu = IsLikeMenu;
  Sub->SetIsPIDLEnum(FIsPIDLEnum);
  Sub->ModelInUse = ModelInUse;
  Sub->PIDLPathToHighlight = PIDLPathToHighlight;
  Sub->ShowHidden = ShowHidden;
  Sub->MaxHeight = MaxHeight;
  Sub->MaxWidth = MaxWidth;
  Sub->MinHeight = MinHeight;
  Sub->MinWidth = MinWidth;
  try {
    if (Row.FullPIDL)
      Sub->SetRootPIDL(ILClone(Row.FullPIDL.get()));
    else
      Sub->SetRootPath(Row.FullPath);
  } catch (const EListError&) {
    Row.HasSubFolder = false;
    FVT->Invalidate();
    return;
  }
  FSubForm = Sub.release();
  FIsShowingSubMenu = true;
  FSubForm->SetBounds(Left() + Width() - 4, P.y, FSubForm->Width(), FSubForm->Height());
  // Tag counts depth in the cascade: each sub-list gets its parent's Tag plus one.
  FSubForm->Tag = Tag + 1;
  FSubForm->OnNeedToClose = [this](TPopupComboVT* S, bool Lost, bool Sel, bool FocusParent, PItemIDList PIDL,
                                   const std::wstring& Path) { SubListClosing(S, Lost, Sel, FocusParent, PIDL, Path); };
  FSubForm->FormResize();
  FSubForm->CorrectFormPosition(Left());
  FSubForm->Show();
  if (ControlCanFocus(FSubForm->FVT)) FSubForm->FVT->SetFocus();
  if (FSubForm->ItemCount() > 0 && FSubForm->FVT->FocusedRow() < 0) FSubForm->FVT->SetFocusedRow(0);
  for (auto& R : FShellList) R->HotTrackedButton = false;
  Row.Expanded = true;
  FVT->Invalidate();
}

// Hands a copy of the row's PIDL (null for string rows) and its path to OnNeedToClose as a
// selection; the copy goes to the callback. Separators, or no handler, do nothing.
void TPopupComboVT::SelectRow(int RowIndex) {
  if (RowIndex < 0 || RowIndex >= ItemCount() || !OnNeedToClose) return;
  const TShellNode& Row = *FShellList[static_cast<size_t>(RowIndex)];
  if (Row.IsSeparator) return;
  PItemIDList P = Row.FullPIDL ? ILClone(Row.FullPIDL.get()) : nullptr;
  std::wstring Path = Row.FullPath;
  OnNeedToClose(this, false, true, true, P, Path);
}

void TPopupComboVT::CloseList() {
  FClosing = true;
  FreeSubForm();
  Hide();
}

void TPopupComboVT::CancelList() {
  // Reports a close with no selection and no loss of focus.
  if (OnNeedToClose) OnNeedToClose(this, false, false, true, nullptr, std::wstring());
}

// Called by the child list. Without loss of focus, the child is closed, focus returns here and
// only a selection is passed up. With loss of focus, the close is passed up unless nothing was
// selected and focus sits on this list's rows, in which case this list is reactivated.
void TPopupComboVT::SubListClosing(TPopupComboVT* Sender, bool SenderLostFocus, bool Selected, bool FocusParentForm,
                                   PItemIDList SelectedFullPIDL, const std::wstring& StringPath) {
  (void)Sender;
  TAbsolutePIDL Owned(SelectedFullPIDL);  // handed on to OnNeedToClose, else freed here
  FIsShowingSubMenu = false;
  for (auto& R : FShellList) R->Expanded = false;
  if (!SenderLostFocus) {
    // Hidden before the focus comes back here, so that its deactivation is no loss of focus.
    if (FSubForm) {
      FSubForm->OnNeedToClose = nullptr;
      FSubForm->CloseList();
    }
    if (ControlCanFocus(FVT)) FVT->SetFocus();
    if (Selected && OnNeedToClose)
      OnNeedToClose(this, SenderLostFocus, Selected, FocusParentForm, Owned.release(), StringPath);
  } else {
    HWND Focus = GetFocus();
    bool TreeFocused = FVT->HandleAllocated() && Focus == FVT->HandleValue();
    if (Selected || !TreeFocused) {
      if (OnNeedToClose) OnNeedToClose(this, true, Selected, FocusParentForm, Owned.release(), StringPath);
    } else {
      SetActiveWindow(Handle());
      FVT->Invalidate();
    }
  }
  FVT->Invalidate();
}

// Fires once; if the pointer still rests on a row, that row's sub-list opens.
void TPopupComboVT::HoverTimer(TObject*) {
  FHoverTimer->SetEnabled(false);
  if (!FVT->HandleAllocated()) return;
  POINT P;
  GetCursorPos(&P);
  P = FVT->ScreenToClient(P);
  int Row = FVT->RowAt(P.y);
  if (Row < 0) return;
  if (ControlCanFocus(FVT)) FVT->SetFocus();
  ShowSubMenu(Row);
}

// Applies an icon only when the request points at a row still in this list with the same PIDL,
// because rows may have been cleared or replaced since it was queued. Every non-null request is
// released.
void TPopupComboVT::ThreadCallback(LPARAM L) {
  auto* Request = reinterpret_cast<TCommonThreadRequest*>(L);
  if (!Request) return;
  if (auto* Icon = dynamic_cast<TShellIconThreadRequest*>(Request)) {
    auto* Row = static_cast<TShellNode*>(Icon->Item);
    auto It = std::find_if(FShellList.begin(), FShellList.end(), [Row](const auto& R) { return R.get() == Row; });
    if (It != FShellList.end() && Row->FullPIDL && Icon->PIDL() && ILIsEqual(Row->FullPIDL.get(), Icon->PIDL())) {
      Row->OverlayIndex =
          GetOverlayIndexOfPIDL(Row->FullPIDL.get(), Row->IsShared && GlobalSettings::General::ForceSharedOverlay);
      // The worker's copy keeps Open, so an expanded row gets its own open icon.
      if (Icon->Open)
        Row->OpenedImageIndex = Icon->ImageIndex();
      else
        Row->ClosedImageIndex = Icon->ImageIndex();
      FVT->Invalidate();
    }
  }
  Request->Release();
}

bool TPopupComboVT::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  switch (Msg) {
    case WM_QZTHREADCALLBACK:
      ThreadCallback(L);
      Result = 0;
      return true;
    case WM_ACTIVATE:
      if (LOWORD(W) == WA_INACTIVE && Visible() && !FClosing && !FIsShowingSubMenu && OnNeedToClose) {
        // Deactivation by a window of this cascade (a sub-list) is not a loss of focus.
        OnNeedToClose(this, true, false, true, nullptr, std::wstring());
      }
      break;
    case WM_SHOWWINDOW:
      // Showing the window again resets FClosing, so a reused list reports loss of focus again.
      if (W) FClosing = false;
      break;
    default: break;
  }
  return TForm::WndProc(Msg, W, L, Result);
}
