// The view manager, its adapters, the type-ahead buffer and the long-press tracker (see
// frmLVSyncs.h). Painting is in frmLVSyncsPaint.cpp.
#include "models/views/frmLVSyncs.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/QZCommonsUI.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/clsQZImageList.h"
#include "models/list/clsColumnHeaders.h"
#include "models/views/formSelRect.h"
#include "platform/rtl/Handles.h"
#include "platform/toolbars/SpTBXControls.h"

namespace {

// A rectangle with zero or negative width or height counts as empty, wherever it sits.
bool IsEmptyRect(const RECT& R) { return R.right <= R.left || R.bottom <= R.top; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rules without a window

TItemPaint ResolveItemPaint(const TItemPaintInput& In) {
  // Later rules override earlier ones. With custom colours a focused item's background wins over a
  // selected one, and a selected one wins over odd-row striping.
  TItemPaint P;
  P.Style = In.BaseStyle;
  // Background.
  P.Background = In.Window;
  if (In.CustomColors) {
    if (In.OddLines && In.OddRow) P.Background = In.Odd;
    if (In.Selected) P.Background = In.BackSelection;
    // Focus is applied last, so a row that is both selected and focused gets CurrBack, not
    // BackSelection.
    if (In.Focused) P.Background = In.CurrBack;
  } else if (In.Selected || In.Focused) {
    // Without custom colours, selection and focus both use the system highlight.
    P.Background = clHighlight;
  }
  // Text colour: the item's own, else compressed, else the list's.
  if (!In.HasColorEvent)
    P.TextColor = clWindowText;
  else if (In.CustomColor != NoTextColor)
    P.TextColor = In.CustomColor;
  else
    P.TextColor = In.Compressed ? In.Compressed_ : In.Text;
  // The state colours replace the text colour chosen above. For text, selection takes precedence
  // over focus.
  if (In.CustomColors) {
    if (In.Selected) {
      P.TextColor = In.Selection;
      // This is XOR rather than OR, so a base style that is already bold turns normal when
      // selected.
      if (In.SelectedBold) P.Style ^= fsBold;
    } else if (In.Focused) {
      P.TextColor = In.CurrText;
    }
  } else if (In.Selected || In.Focused) {
    P.TextColor = clHighlightText;
  }
  // Bolded also toggles. A bolded, selected item with SelectedBold set has the bit flipped twice
  // and ends at its base style.
  if (In.Bolded) P.Style ^= fsBold;
  if (In.Folder && In.UnderlineFolders) P.Style |= fsUnderline;
  return P;
}

// With a one-character buffer the search starts after the focused item, so pressing the same
// letter again steps through the matches. A longer buffer starts on the focused item, so focus
// stays there while it still matches. Example: Focused 4, Count 5, length 1 gives (4+1)%5 = 0,
// wrapping to the top. An invalid focus starts at 0, and an empty list gives -1.
int TypeAheadStart(int Focused, int Count, size_t BufferLength) {
  if (Count <= 0) return -1;
  if (Focused < 0 || Focused >= Count) return 0;
  return BufferLength == 1 ? (Focused + 1) % Count : Focused;
}

int TypeAheadFind(int Count, int Start, const std::wstring& Buffer, const std::function<std::wstring(int)>& TextOf) {
  // An empty list, an empty buffer or a negative start finds nothing; -1 is also what
  // TypeAheadStart returns for an empty list.
  if (Count <= 0 || Buffer.empty() || Start < 0) return -1;
  for (int K = 0; K < Count; ++K) {
    // Wrapping modulo Count tries every item exactly once, beginning at Start.
    int I = (Start + K) % Count;
    std::wstring T = TextOf(I);
    // A text shorter than the buffer cannot start with it. Skipping it also keeps the compare
    // length within T.
    if (T.size() < Buffer.size()) continue;
    // Only the first Buffer.size() characters of each string are compared, which gives a
    // case-insensitive prefix match in the user's locale.
    if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, T.c_str(), static_cast<int>(Buffer.size()), Buffer.c_str(),
                       static_cast<int>(Buffer.size())) == CSTR_EQUAL)
      return I;
  }
  return -1;
}

RECT FitRenameBox(RECT R, TLVViewMode Mode, POINT ControlOrigin, int FrameClientWidth, int MinIconWidth) {
  // Icon and thumbnail labels narrower than MinIconWidth are widened around their centre. Example:
  // label 40..100 with MinIconWidth 180 gives centre 70, left -20, right 160.
  if ((Mode == vmIcon || Mode == vmThumbs) && R.right - R.left < MinIconWidth) {
    int Centre = (R.left + R.right) / 2;
    R.left = Centre - MinIconWidth / 2;
    R.right = R.left + MinIconWidth;
  }
  // The box is never wider than the frame's client area.
  if (R.right - R.left > FrameClientWidth) R.right = R.left + FrameClientWidth;
  // The control's origin is added to move from the list control's client coordinates to the
  // frame's.
  OffsetRect(&R, ControlOrigin.x, ControlOrigin.y);
  // The box is shifted right if it starts left of 0, then left if it runs past the right edge.
  // Because the width was capped first, the second shift cannot push the left edge below 0.
  if (R.left < 0) OffsetRect(&R, -R.left, 0);
  if (R.right > FrameClientWidth) OffsetRect(&R, FrameClientWidth - R.right, 0);
  return R;
}

int EditLabelSelectionStep(const std::wstring& Text, bool IsFolder, int Tag, int& SelStart, int& SelLength) {
  // The default selection is the whole text, which folders, names starting with a dot and step 0
  // keep.
  SelStart = 0;
  SelLength = static_cast<int>(Text.size());
  if (IsFolder) return 0;
  size_t Dot = Text.rfind(L'.');
  size_t Base = Dot == std::wstring::npos ? Text.size() : Dot;
  if (Base == 0) return 0;
  // Tag is the previous step, and the step after it is 1 for the base name, 2 for the extension
  // and 0 for the whole text. Example "report.txt" (dot at 6): step 1 selects "report" (0, length
  // 6), step 2 selects "txt" (start 7, length 3).
  int Next = (Tag + 1) % 3;
  if (Next == 1) {
    SelLength = static_cast<int>(Base);
  } else if (Next == 2) {
    // Without a dot, Base is the length, so min keeps SelStart at the end and step 2 selects
    // nothing: only the caret after the text.
    SelStart = static_cast<int>(std::min(Base + 1, Text.size()));
    SelLength = static_cast<int>(Text.size()) - SelStart;
  }
  // The step is returned for the caller to store as the next Tag.
  return Next;
}

void UpdateSelRectItems(const std::vector<int>& Previous, const std::vector<int>& Now,
                        const std::vector<bool>& SnapShot, const std::function<void(int, bool)>& Set) {
  // Indices outside the snapshot count as unselected before the drag.
  auto Snap = [&](int I) {
    return I >= 0 && static_cast<size_t>(I) < SnapShot.size() && SnapShot[static_cast<size_t>(I)];
  };
  // A sorted copy allows binary_search, while Now keeps the caller's order for the calls below.
  std::vector<int> N = Now;
  std::sort(N.begin(), N.end());
  // Items the band has left get back the selection state they had when the drag began. Example:
  // Previous {2,3,4}, Now {3,4,5}, with 2 in the snapshot, calls Set(2,true) and then
  // Set(3/4/5,true).
  for (int I : Previous)
    if (!std::binary_search(N.begin(), N.end(), I)) Set(I, Snap(I));
  // Every item still under the band is set again on each move, not only newly covered ones.
  for (int I : Now) Set(I, true);
}

std::wstring LargeReportLines(const std::vector<std::wstring>& Titles, const std::vector<std::wstring>& Texts) {
  std::wstring R;
  for (size_t I = 0; I < Texts.size(); ++I) {
    // Empty texts are skipped entirely, so they add no blank lines.
    if (Texts[I].empty()) continue;
    if (!R.empty()) R += L"\r\n";
    // A missing title leaves just ": text".
    R += (I < Titles.size() ? Titles[I] : std::wstring()) + L": " + Texts[I];
  }
  return R;
}

// ---------------------------------------------------------------------------------------------
// Report tree adapter

PVirtualNode TfrmLVVTVSync::FindNodeByIndex(int ItemIndex) {
  // Root nodes are found by index directly (the tree makes a node only when asked).
  if (ItemIndex < 0 || ItemIndex >= GetItemsCount()) return nullptr;
  return FVTV->GetNodeByIndex(nullptr, static_cast<unsigned>(ItemIndex));
}

int TfrmLVVTVSync::GetFocusedItemIndex() {
  PVirtualNode N = FVTV->FocusedNode();
  // The root node's Index is the item index; -1 means no node has the focus.
  return N ? static_cast<int>(N->Index) : -1;
}

void TfrmLVVTVSync::SetFocusedItemIndex(int Value) {
  if (PVirtualNode N = FindNodeByIndex(Value)) FVTV->SetFocusedNode(N);
}

void TfrmLVVTVSync::RepaintItem(int ItemIndex) {
  if (PVirtualNode N = FindNodeByIndex(ItemIndex)) FVTV->InvalidateNode(N);
}

RECT TfrmLVVTVSync::GetDisplayRect(unsigned ItemIndex) {
  PVirtualNode N = FindNodeByIndex(static_cast<int>(ItemIndex));
  if (!N) return RECT{0, 0, 0, 0};
  RECT R = FVTV->GetDisplayRect(N, NoColumn, false);
  // A row the tree reports as empty gives an all-zero rect.
  if (IsEmptyRect(R)) return RECT{0, 0, 0, 0};
  // The rect is widened to the header's total width plus OffsetX, so it covers the whole row
  // across all columns.
  R.right = FVTV->Header().TotalWidth() + FVTV->OffsetX();
  return R;
}

int TfrmLVVTVSync::GetItemAt(int X, int Y) {
  // Points above 0 or right of the last column, after removing OffsetX, hit no item. A press there
  // can therefore start a rubber band instead of selecting a row.
  if (Y < 0 || X - FVTV->OffsetX() >= FVTV->Header().TotalWidth()) return -1;
  PVirtualNode N = FVTV->GetNodeAt(X, Y);
  return N ? static_cast<int>(N->Index) : -1;
}

// This adapter does not use the Partial flag.
void TfrmLVVTVSync::MakeVisible(int ItemIndex, bool) {
  if (PVirtualNode N = FindNodeByIndex(ItemIndex)) FVTV->ScrollIntoView(N, false);
}

int TfrmLVVTVSync::ComputeRowHeight() {
  // The row height is the larger of the small icon plus 2 and the text height plus 4. Example:
  // icon 16 and text 16 give max(18,20) = 20. At a tree PPI of 144 against a screen at 96, MulDiv
  // gives 30.
  int Icon = SysImageListSmall().Height();
  TWindowDC DC(nullptr);
  int TextH = 0;
  const int ScreenPPI = GetDeviceCaps(DC.get(), LOGPIXELSY);
  {
    TCanvas C(DC.get());
    C.Font().Assign(FVTV->Font());
    // The height is measured with the tree's font on a fixed sample string.
    TextH = C.TextHeight(L"\u00C9{_j");
    // The canvas lets go of the DC handle before its scope ends, and DC.reset() then releases the
    // screen DC.
    C.SetHandle(nullptr);
  }
  DC.reset();
  // Measured on the screen; given at the tree's density, which its form scales from when it
  // has not reached the screen's yet.
  return MulDiv(std::max(Icon + 2, TextH + 4), FVTV->CurrentPPI(), ScreenPPI > 0 ? ScreenPPI : 96);
}

void TfrmLVVTVSync::ApplyViewMode(TLVViewMode Mode) {
  // Only the two report modes concern the tree; any other mode leaves it unchanged.
  if (Mode != vmReport && Mode != vmReportLarge) return;
  FMode = Mode;
  TVTHeader& H = FVTV->Header();
  H.BeginUpdate();
  // The large report shows one full-width column with thumbnail-height rows and no header.
  if (Mode == vmReportLarge) {
    FVTV->SetDefaultNodeHeight(ScaledPixel(GlobalSettings::Thumbnails::Size));
    if (H.Count() > 0) H.Columns(0)->SetWidth(FVTV->ClientWidth());
    FVTV->SetScrollBarOptions(false, true);
    // Columns from 1 on are hidden, leaving column 0 alone.
    for (int I = 1; I < H.Count(); ++I) H.Columns(I)->SetVisible(false);
    H.SetOptions(H.Options() & ~hoVisible);
  } else {
    FVTV->SetDefaultNodeHeight(ComputeRowHeight());
    // The header gets the same height as a row.
    H.SetHeight(FVTV->DefaultNodeHeight());
    // Column 0's width comes from the default sizes when default columns are in use, otherwise
    // from the first saved column header. Without column headers it keeps its width.
    if (QZColumnHeaders && QZColumnHeaders->IsDefaultColumns) {
      if (H.Count() > 0) H.Columns(0)->SetWidth(QZColumnHeaders->ColDefaultTitleSizes[0]);
    } else if (QZColumnHeaders && QZColumnHeaders->Count() > 0 && H.Count() > 0) {
      H.Columns(0)->SetWidth(QZColumnHeaders->ColumnItem(0)->Width);
    }
    FVTV->SetScrollBarOptions(true, true);
    // With default columns, the column headers object sets the titles and inserts the columns.
    // Otherwise columns 1 and up are simply shown again.
    if (QZColumnHeaders && QZColumnHeaders->IsDefaultColumns) {
      QZColumnHeaders->SetDefaultColumnsTitles();
      QZColumnHeaders->InsertDefaultColumnHeaders();
    } else {
      for (int I = 1; I < H.Count(); ++I) H.Columns(I)->SetVisible(true);
    }
    H.SetOptions(H.Options() | hoVisible);
  }
  H.EndUpdate();
  // Every node is made again with the new height.
  unsigned Count = FVTV->RootNodeCount();
  // The focused index is read before the nodes are dropped, so it can be set again on the rebuilt
  // nodes.
  PVirtualNode Focus = FVTV->FocusedNode();
  int Focused = Focus ? static_cast<int>(Focus->Index) : -1;
  FVTV->SetRootNodeCount(0);
  FVTV->SetRootNodeCount(Count);
  if (Focused >= 0) SetFocusedItemIndex(Focused);
}

RECT TfrmLVVTVSync::GetLabelRect(int ItemIndex) {
  PVirtualNode N = FindNodeByIndex(ItemIndex);
  if (!N) return RECT{0, 0, 0, 0};
  RECT R = FVTV->GetDisplayRect(N, 0, true);
  // The tree gives client coordinates (below the header already).
  if (!(FVTV->Header().Options() & hoVisible)) {
    R.bottom = R.top + ComputeRowHeight();
    OffsetRect(&R, ScaledPixel(GlobalSettings::Thumbnails::Size), 0);
  }
  // The minimum width of 300 scaled pixels comes first, then the client width caps it, so a narrow
  // view wins.
  if (R.right - R.left < ScaledPixel(300)) R.right = R.left + ScaledPixel(300);
  if (R.right > FVTV->ClientWidth()) R.right = FVTV->ClientWidth();
  return R;
}

// ---------------------------------------------------------------------------------------------
// List view adapter

TfrmLVListViewSync::TfrmLVListViewSync(TListView* LV) : FLV(LV) {
  // A null list view is refused here, which lets the other methods use FLV without checks.
  if (!LV) throw Exception(L"TfrmLVListViewSync needs a list view");
}

void TfrmLVListViewSync::SetFocusedItemIndex(int Value) {
  // Indices past the end are ignored.
  if (Value < FLV->ItemsCount()) FLV->SetItemFocused(Value);
}

POINT TfrmLVListViewSync::GetOffsetXY() {
  // The offset is read from the window's scroll bars; without a handle it is 0,0.
  if (!FLV->HandleAllocated()) return POINT{0, 0};
  return POINT{GetScrollPos(FLV->HandleValue(), SB_HORZ), GetScrollPos(FLV->HandleValue(), SB_VERT)};
}

void TfrmLVListViewSync::SetOffsetXY(POINT Value) {
  // The content is scrolled, not only the bars: a bar moved alone would show rows that are not
  // where the bar says.
  POINT Now = GetOffsetXY();
  // Scroll takes a delta, so the target becomes the difference from the current position, vertical
  // first, then horizontal.
  if (Value.y != Now.y) FLV->Scroll(0, Value.y - Now.y);
  if (Value.x != Now.x) FLV->Scroll(Value.x - Now.x, 0);
}

void TfrmLVListViewSync::SetVertOffset(int Y) {
  POINT Now = GetOffsetXY();
  if (Y != Now.y) FLV->Scroll(0, Y - Now.y);
}

void TfrmLVListViewSync::ApplyViewMode(TLVViewMode Mode) {
  // Only icon and list modes change the style; any other mode leaves the control as it is.
  if (Mode == vmIcon)
    FLV->SetViewStyle(vsIcon);
  else if (Mode == vmList)
    FLV->SetViewStyle(vsList);
}

void TfrmLVListViewSync::RepaintItem(int ItemIndex) {
  // Passing the same first and last index to UpdateItems redraws just that item.
  if (ItemIndex >= 0 && ItemIndex < FLV->ItemsCount()) FLV->UpdateItems(ItemIndex, ItemIndex);
}

RECT TfrmLVListViewSync::GetDisplayRect(unsigned ItemIndex) {
  // An index at or past the count gives an empty rect.
  if (static_cast<int>(ItemIndex) >= FLV->ItemsCount()) return RECT{0, 0, 0, 0};
  return FLV->DisplayRect(static_cast<int>(ItemIndex), drBounds);
}

RECT TfrmLVListViewSync::GetLabelRect(int ItemIndex) {
  RECT R = FLV->DisplayRect(ItemIndex, drLabel);
  // In icon view, the label's horizontal extent is widened to the item's selection bounds.
  if (FLV->ViewStyle() == vsIcon) {
    RECT S = FLV->DisplayRect(ItemIndex, drSelectBounds);
    R.left = S.left;
    R.right = S.right;
  } else if (FLV->ViewStyle() == vsSmallIcon || FLV->ViewStyle() == vsList) {
    // In small-icon and list views, the label is widened to 300 scaled pixels for a single item.
    // With more items it takes the gap from item 0's label to item 1's selection bounds, at least
    // 100 scaled pixels, and is never narrowed.
    if (FLV->ItemsCount() == 1) {
      R.right = R.left + ScaledPixel(300);
    } else if (FLV->ItemsCount() > 1) {
      RECT L0 = FLV->DisplayRect(0, drLabel), S1 = FLV->DisplayRect(1, drSelectBounds);
      int W = std::max<int>(ScaledPixel(100), S1.left - L0.left);
      R.right = std::max<LONG>(R.right, R.left + W);
    }
  }
  return R;
}

// ---------------------------------------------------------------------------------------------
// Thumbnail view adapter

void TfrmSmartViewSync::SetOffsetXY(POINT Value) {
  FSV->SetVScrollPos(Value.y);
  FSV->SetHScrollPos(Value.x);
}

void TfrmSmartViewSync::ApplyViewMode(TLVViewMode Mode) {
  if (Mode != vmIcon && Mode != vmThumbs) return;
  // The cell edge is the thumbnail size in thumbs mode and 75 in icon mode, scaled. Each cell adds
  // 4 around it and 20 more in height. Example, unscaled with 75: 79 by 99.
  int E = ScaledPixel(Mode == vmThumbs ? GlobalSettings::Thumbnails::Size : 75);
  FSV->SetCellSize(E + ScaledPixel(4), E + ScaledPixel(4) + ScaledPixel(20));
}

RECT TfrmSmartViewSync::GetLabelRect(int ItemIndex) {
  RECT R = FSV->DisplayRect(ItemIndex);
  // The label is the bottom 25 scaled pixels of the cell.
  R.top = R.bottom - ScaledPixel(25);
  return R;
}

// ---------------------------------------------------------------------------------------------
// Type-ahead buffer

bool TIncrementalSearch::IsPrintable(wchar_t Key) {
  // Codes below 32 are C0 controls and never printable. Otherwise the Windows character type
  // decides, and if that call fails, iswcntrl decides.
  if (Key < 32) return false;
  WORD Type = 0;
  if (!GetStringTypeW(CT_CTYPE1, &Key, 1, &Type)) return !std::iswcntrl(Key);
  return !(Type & C1_CNTRL);
}

bool TIncrementalSearch::IsModifierKey(const BYTE (&KeyState)[256]) {
  // The high bit of a key state byte is set while the key is down. Alt, Shift or Ctrl each count.
  return (KeyState[VK_MENU] & 0x80) || (KeyState[VK_SHIFT] & 0x80) || (KeyState[VK_CONTROL] & 0x80);
}

std::wstring TIncrementalSearch::UpdateBuffer(wchar_t Key, const BYTE (&KeyState)[256]) {
  // Every key restarts the timeout, even one that is not added to the buffer.
  StartTimer();
  // A non-printable key leaves the buffer alone while a modifier is down, and clears it otherwise.
  if (IsPrintable(Key))
    FBuffer += Key;
  else if (!IsModifierKey(KeyState))
    FBuffer.clear();
  return FBuffer;
}

void TIncrementalSearch::StartTimer() {
  // With no owner or handle, no timer is set, so the buffer then resets only on a non-printable
  // key.
  if (!FOwnerCtrl || !FOwnerCtrl->HandleAllocated()) return;
  KillTimer(FOwnerCtrl->HandleValue(), TypeAheadTimerId);
  // Killing the timer first restarts the countdown. The id reaches the owner's window, where the
  // manager's WMTimer resets the buffer.
  SetTimer(FOwnerCtrl->HandleValue(), TypeAheadTimerId, FTimeout, nullptr);
}

void TIncrementalSearch::StopTimer() {
  if (FOwnerCtrl && FOwnerCtrl->HandleAllocated()) KillTimer(FOwnerCtrl->HandleValue(), TypeAheadTimerId);
}

// ---------------------------------------------------------------------------------------------
// Long press

namespace {

LRESULT CALLBACK LongPressSubclass(HWND W, UINT Msg, WPARAM WP, LPARAM LP, UINT_PTR, DWORD_PTR Ref) {
  // The tracker's address is the reference data. It sees every message of the hooked window, and
  // DefSubclassProc still gets each one, so nothing is consumed.
  reinterpret_cast<TLongPressTracker*>(Ref)->FormMessage(Msg, WP);
  return DefSubclassProc(W, Msg, WP, LP);
}

}  // namespace

TControl* FindControlAtPoint(TWinControl* Parent, POINT ScreenPos) {
  // Children are scanned from the last to the first; the first one containing the point is taken.
  for (int I = Parent->ControlCount() - 1; I >= 0; --I) {
    TControl* C = Parent->Controls(I);
    if (!C->Visible() || !C->HandleAllocated()) continue;
    POINT P = C->ScreenToClient(ScreenPos);
    RECT R = C->ClientRect();
    if (!PtInRect(&R, P)) continue;
    // A hit on a windowed control recurses into its children. If none of those contains the point,
    // that control itself is returned.
    if (auto* W = dynamic_cast<TWinControl*>(C)) return FindControlAtPoint(W, ScreenPos);
    return C;
  }
  return Parent;
}

TLongPressTracker::TLongPressTracker(TComponent* AOwner) : TComponent(AOwner) {
  FTimer = new TTimer(this);
  FTimer->SetEnabled(false);
  // The long-press delay is one and a half double-click times, e.g. 750 ms for a 500 ms setting.
  FTimer->SetInterval(static_cast<unsigned>(std::lrint(1.5 * GetDoubleClickTime())));
  FTimer->OnTimer = [this](TObject*) { TimerFired(); };
  // An owner that is a windowed control is watched at once.
  if (auto* W = dynamic_cast<TWinControl*>(AOwner)) SetForm(W);
}

TLongPressTracker::~TLongPressTracker() {
  // A press still being timed has replaced the child's OnMouseUp, so it is put back before the
  // tracker goes.
  if (FTimer->Enabled()) {
    FTimer->SetEnabled(false);
    RestoreChild();
  }
  UnhookForm();
}

void TLongPressTracker::SetForm(TWinControl* Value) {
  // Any previous subclass is removed first, so at most one window is hooked per tracker.
  UnhookForm();
  FForm = Value;
  if (FForm) {
    // FreeNotification makes Notification clear FForm if the control is destroyed.
    FForm->FreeNotification(this);
    HookForm();
  }
}

void TLongPressTracker::HookForm() {
  if (!FForm) return;
  HWND W = FForm->Handle();
  // FHookedWnd is set only when subclassing succeeds. The tracker's address serves both as the
  // subclass id and as the reference data.
  if (W && SetWindowSubclass(W, LongPressSubclass, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this)))
    FHookedWnd = W;
}

void TLongPressTracker::UnhookForm() {
  // IsWindow skips a window already destroyed; FHookedWnd is cleared either way.
  if (FHookedWnd && IsWindow(FHookedWnd))
    RemoveWindowSubclass(FHookedWnd, LongPressSubclass, reinterpret_cast<UINT_PTR>(this));
  FHookedWnd = nullptr;
}

void TLongPressTracker::Notification(TComponent* AComponent) {
  TComponent::Notification(AComponent);
  if (AComponent == FForm) {
    UnhookForm();
    FForm = nullptr;
  }
  // A destroyed child has its timer stopped and its references dropped. Its OnMouseUp is not
  // written back, since the child is going away.
  if (AComponent == FChild) {
    FTimer->SetEnabled(false);
    FChild = nullptr;
    FOldChildOnMouseUp = nullptr;
  }
}

void TLongPressTracker::FormMessage(UINT Msg, WPARAM W) {
  // WM_PARENTNOTIFY reports a left press on a child window, so presses anywhere in the form start
  // tracking, not only those on the form's own client area.
  if (Msg == WM_LBUTTONDOWN || (Msg == WM_PARENTNOTIFY && LOWORD(W) == WM_LBUTTONDOWN)) StartTracking();
}

void TLongPressTracker::StartTracking() {
  // A new press while one is still being timed first restores the earlier child, so only one
  // OnMouseUp is replaced at a time.
  if (FTimer->Enabled()) {
    FTimer->SetEnabled(false);
    RestoreChild();
  }
  // The press position is taken from the cursor in screen coordinates, and so is the control under
  // it.
  GetCursorPos(&FClickPos);
  FChild = FForm ? FindControlAtPoint(FForm, FClickPos) : nullptr;
  if (!FChild) return;
  FChild->FreeNotification(this);
  // The child's own handler is saved and replaced, so a release before the delay stops the timer.
  // ChildMouseUp then calls the saved handler.
  FOldChildOnMouseUp = FChild->OnMouseUp;
  FChild->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
    ChildMouseUp(S, B, Sh, X, Y);
  };
  FTimer->SetEnabled(true);
}

void TLongPressTracker::RestoreChild() {
  if (FChild) FChild->OnMouseUp = FOldChildOnMouseUp;
  FOldChildOnMouseUp = nullptr;
}

void TLongPressTracker::ChildMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
  FTimer->SetEnabled(false);
  // The saved handler is copied before RestoreChild clears it, then called with the original
  // arguments.
  TMouseEvent Old = FOldChildOnMouseUp;
  RestoreChild();
  if (Old) Old(Sender, Button, Shift, X, Y);
}

void TLongPressTracker::TimerFired() {
  // The timer is one-shot, disabled as soon as it fires.
  FTimer->SetEnabled(false);
  POINT P;
  GetCursorPos(&P);
  TControl* Child = FChild;
  // The press is long only if the cursor moved strictly less than the drag threshold on both axes.
  // With SM_CXDRAG 4, a 3-pixel move counts and a 4-pixel move does not.
  bool Near = std::abs(P.x - FClickPos.x) < GetSystemMetrics(SM_CXDRAG) &&
              std::abs(P.y - FClickPos.y) < GetSystemMetrics(SM_CYDRAG);
  RestoreChild();
  auto* W = dynamic_cast<TWinControl*>(Child);
  // It is reported only for a windowed child with a handle that has the focus or the capture or is
  // disabled, and only when a handler is set.
  if (Near && W && W->HandleAllocated() &&
      (GetFocus() == W->HandleValue() || GetCapture() == W->HandleValue() || !W->Enabled()) && OnLongPress)
    OnLongPress(Child);
}

// ---------------------------------------------------------------------------------------------
// The manager

TfrmLVSyncsManager::TfrmLVSyncsManager(TComponent* AOwner) : TFrame(AOwner) {
  // -1 means no item waits for hover selection.
  FHotTrackToSelect = -1;
  UINT Hover = 400;
  // If the system hover time cannot be read, FListViewHoverTime keeps its initial value.
  if (SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &Hover, 0)) FListViewHoverTime = Hover;

  VirtualTree = new TVirtualDrawTree(this);
  VirtualTree->SetName(L"VirtualTree");
  VirtualTree->SetParent(this);
  VirtualTree->SetAlign(alClient);
  VirtualTree->Header().SetOptions(hoVisible | hoColumnResize | hoDblClickResize | hoHotTrack | hoOwnerDraw |
                                   hoShowImages | hoDrag);
  VirtualTree->SetPaintOptions(toHideFocusRect);
  VirtualTree->SetSelectionOptions(toFullRowSelect | toExtendedFocus | toRightClickSelect | toDisableDrawSelection);
  VirtualTree->SetMiscOptions(toWheelPanning);
  VirtualTree->SetShowHint(true);
  VirtualTree->SetTabStop(true);

  SmartView = new TrkView(this);
  SmartView->SetName(L"SmartView");
  SmartView->SetParent(this);
  SmartView->SetAlign(alClient);
  SmartView->HotTracking = true;
  SmartView->CellSelect = false;
  SmartView->MultiSelect = false;
  SmartView->RubberBand = false;
  SmartView->SetAutoAdjustCells(true);
  // The thumbnail view and the list view start hidden; SetViewMode shows whichever control a mode
  // needs.
  SmartView->SetVisible(false);
  SmartView->SetTabStop(true);

  WinListView = new TListView(this);
  WinListView->SetName(L"WinListView");
  WinListView->SetParent(this);
  WinListView->SetAlign(alClient);
  WinListView->SetViewStyle(vsList);
  WinListView->SetRowSelect(true);
  WinListView->SetShowColumnHeaders(false);
  WinListView->SetMultiSelect(false);
  WinListView->SetVisible(false);
  WinListView->SetTabStop(true);
  // The manager's type-ahead is the only one: the control's own would ask for every caption.
  WinListView->OnDataFind = [](TListView*, const std::wstring&, int, int& Index) { Index = -1; };

  edLabelEdit = new TSpTBXButtonEdit(this);
  edLabelEdit->SetName(L"edLabelEdit");
  edLabelEdit->SetParent(this);
  edLabelEdit->SetVisible(false);

  // One adapter per control gives the manager the same interface over each, and FSyncBase points
  // at the active one.
  FLVSync = std::make_unique<TfrmLVListViewSync>(WinListView);
  FVTVSync = std::make_unique<TfrmLVVTVSync>(VirtualTree);
  FSVSync = std::make_unique<TfrmSmartViewSync>(SmartView);
  SelRectForm = std::make_unique<TSelRectForm>();
  FSyncBase = FVTVSync.get();
  FCurrentListView = VirtualTree;
  FReportHeader = &VirtualTree->Header();
  FQZColumnHeaders = std::make_unique<TQZColumnHeader>(*VirtualTree);
  // The tree adapter borrows the column headers; the destructor clears this pointer before freeing
  // them.
  FVTVSync->QZColumnHeaders = FQZColumnHeaders.get();

  // Image lists: the system's small and extra-large lists, shared, never copied.
  FSmallImages = std::make_unique<TCustomImageList>(nullptr);
  FSmallImages->ShareImages = true;
  FSmallImages->SetHandle(SysImageListSmall().Handle());
  FLargeImages = std::make_unique<TCustomImageList>(nullptr);
  FLargeImages->ShareImages = true;
  FLargeImages->SetHandle(SysImageListExtraLarge().Handle());
  FStateImages = std::make_unique<TCustomImageList>(nullptr);
  VirtualTree->SetImages(FSmallImages.get());
  VirtualTree->ImagesAreStable = true;
  WinListView->SetSmallImages(FSmallImages.get());
  WinListView->SetLargeImages(FLargeImages.get());
  // This also attaches the state image list to the list view, sized for an indentation of 2.
  SetListModeIndentation(2);
  WinListView->SetDoubleBuffered(true);

  // The check boxes: 0 empty, 1 ticked, 2 the rename box's tick.
  VirtImgListCheckState = new TCustomImageList(this);
  VirtImgListCheckState->SetName(L"VirtImgListCheckState");
  // The check images follow the scale. Fuchsia fills each background and is the mask colour for
  // AddMasked.
  int S = ScaledPixel(16);
  VirtImgListCheckState->SetSize(S, S);
  for (int K = 0; K < 3; ++K) {
    TBitmap B(S, S, pf24bit);
    RECT R{0, 0, S, S};
    B.Canvas().Brush().SetColor(clFuchsia);
    B.Canvas().FillRect(R);
    // The box is inset by one pixel on each side.
    RECT Box{1, 1, S - 1, S - 1};
    if (K < 2) {
      DrawFrameControl(B.Canvas().Handle(), &Box, DFC_BUTTON,
                       DFCS_BUTTONCHECK | DFCS_FLAT | (K == 1 ? DFCS_CHECKED : 0));
    } else {
      // The rename box's tick, in the highlight colour so that it shows on light and dark skins.
      B.Canvas().Pen().SetColor(clHighlight);
      B.Canvas().Pen().SetWidth(std::max(1, S / 8));
      // The tick is drawn as two strokes. With S = 16 it runs from (3,8) to (6,12) to (12,4).
      B.Canvas().MoveTo(S / 5, S / 2);
      B.Canvas().LineTo(S * 2 / 5, S * 3 / 4);
      B.Canvas().LineTo(S * 4 / 5, S / 4);
    }
    VirtImgListCheckState->AddMasked(B, clFuchsia);
  }

  edLabelEdit->EditButton()->SetCaption(std::wstring());
  edLabelEdit->EditButton()->Images = VirtImgListCheckState;
  // The rename box button shows image 2, the tick, and no caption.
  edLabelEdit->EditButton()->ImageIndex = 2;

  // The type-ahead timeout is 1000 ms. The manager owns it, so its timer messages arrive in
  // WndProc.
  FIncrementalSearch = std::make_unique<TIncrementalSearch>(this, 1000);

  HookPainting();
  // All three controls get the same input handlers, so input behaves alike whichever one is shown.
  for (TWinControl* C : {static_cast<TWinControl*>(VirtualTree), static_cast<TWinControl*>(SmartView),
                         static_cast<TWinControl*>(WinListView)})
    HookInput(C);

  // The rename box.
  edLabelEdit->Edit()->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) { EditKeyDown(Key); };
  edLabelEdit->Edit()->OnKeyUp = [this](TObject*, WORD& Key, TShiftState) { EditKeyUp(Key); };
  edLabelEdit->Edit()->OnExit = [this](TObject*) { EditExit(); };
  // Clicking the tick button commits the edit the same way as Enter.
  edLabelEdit->EditButton()->OnClick = [this](TObject*) {
    WORD K = VK_RETURN;
    EditKeyDown(K);
  };
  VirtualTree->OnColumnResize = [this](TBaseVirtualTree*, TColumnIndex Column) {
    // The large report stretches its one column over the view: that width is not the user's.
    if (Column < 0 || Column >= VirtualTree->Header().Count() || FViewMode == vmReportLarge) return;
    // With default columns, the user's width is kept in ColDefaultTitleSizes, which ApplyViewMode
    // reads back for column 0.
    if (FQZColumnHeaders->IsDefaultColumns && Column < DefaultColumnCount)
      FQZColumnHeaders->ColDefaultTitleSizes[Column] = VirtualTree->Header().Columns(Column)->Width();
    // A rename box open during editing follows column 0's width, less two tree margins and 16
    // scaled pixels.
    if (Column == 0 && FIsEditing)
      edLabelEdit->SetWidth(VirtualTree->Header().Columns(0)->Width() - 2 * VirtualTree->Margin() - ScaledPixel(16));
  };
}

TfrmLVSyncsManager::~TfrmLVSyncsManager() {
  // The type-ahead buffer and the tracker go first, then every adapter is emptied. The column
  // headers are freed only after the tree adapter drops its pointer.
  FIncrementalSearch.reset();
  delete LongPressTacker;
  LongPressTacker = nullptr;
  for (TfrmLVSyncBase* A : {static_cast<TfrmLVSyncBase*>(FLVSync.get()), static_cast<TfrmLVSyncBase*>(FVTVSync.get()),
                            static_cast<TfrmLVSyncBase*>(FSVSync.get())})
    A->SetItemsCount(0);
  FVTVSync->QZColumnHeaders = nullptr;
  FQZColumnHeaders.reset();
}

void TfrmLVSyncsManager::SetItemsCountValue(int Value) {
  // A new count resets the remembered focus and the type-ahead buffer, and drops a hot item that
  // no longer exists. Only the active adapter gets the count; SetViewMode carries it over on a
  // mode change.
  FPreviousIndexFocused = -1;
  FSyncBase->SetItemsCount(Value);
  FIncrementalSearch->ResetAndStop();
  if (FHotItem >= Value) FHotItem = -1;
}

RECT TfrmLVSyncsManager::GetDisplayRect(int ItemIndex) {
  // The manager checks the range, so the adapters get only valid indices.
  if (ItemIndex < 0 || ItemIndex >= ItemsCount()) return RECT{0, 0, 0, 0};
  return FSyncBase->GetDisplayRect(static_cast<unsigned>(ItemIndex));
}

RECT TfrmLVSyncsManager::GetLabelRect(int ItemIndex) {
  if (ItemIndex < 0 || ItemIndex >= ItemsCount()) return RECT{0, 0, 0, 0};
  return FSyncBase->GetLabelRect(ItemIndex);
}

void TfrmLVSyncsManager::RepaintItem(int Index) {
  if (Index >= 0 && Index < ItemsCount()) FSyncBase->RepaintItem(Index);
}

void TfrmLVSyncsManager::MakeVisible(int Index, bool Partial) {
  if (Index >= 0 && Index < ItemsCount()) FSyncBase->MakeVisible(Index, Partial);
}

int TfrmLVSyncsManager::HeaderHeight() const {
  // Only the normal report shows a header; the large report hides it, and the other controls have
  // none.
  if (FSyncBase == FVTVSync.get() && FViewMode == vmReport) return VirtualTree->Header().Height();
  return 0;
}

bool TfrmLVSyncsManager::SelRectShown() const { return SelRectForm->Visible(); }

void TfrmLVSyncsManager::SetListCursor(TCursor Value) {
  FListCursor = Value;
  FCurrentListView->SetCursor(Value);
}

void TfrmLVSyncsManager::SetListModeIndentation(int Value) {
  // The value is at least 1. The state images are 16 pixels wide per unit, e.g. 2 gives 32 by 16.
  FListModeIndentation = std::max(1, Value);
  FStateImages->SetSize(16 * FListModeIndentation, 16);
  WinListView->SetStateImages(FStateImages.get());
}

void TfrmLVSyncsManager::SetShowGridLineInReport(bool Value) {
  unsigned P = VirtualTree->TreeOptions().PaintOptions;
  // Horizontal and vertical grid lines are set or cleared together; other paint options are kept.
  P = Value ? (P | toShowHorzGridLines | toShowVertGridLines) : (P & ~(toShowHorzGridLines | toShowVertGridLines));
  VirtualTree->SetPaintOptions(P);
}

void TfrmLVSyncsManager::SetColorWindowBackground(TColor Value) {
  FColorWindowBackground = Value;
  VirtualTree->SetColor(Value);
  SmartView->SetColor(Value);
  WinListView->SetColor(Value);
}

void TfrmLVSyncsManager::SetColorTexte(TColor Value) {
  ColorTexte = Value;
  VirtualTree->Font().SetColor(Value);
  SmartView->Font().SetColor(Value);
  WinListView->Font().SetColor(Value);
}

void TfrmLVSyncsManager::SetSortingHeaderIcon(int ColumnIndex, int aImageIndex) {
  TVTHeader& H = VirtualTree->Header();
  // Every column's image is cleared, then set on one column if the index is valid. -1 or an
  // out-of-range index just clears all.
  for (int I = 0; I < H.Count(); ++I) H.Columns(I)->SetImageIndex(-1);
  if (ColumnIndex >= 0 && ColumnIndex < H.Count()) H.Columns(ColumnIndex)->SetImageIndex(aImageIndex);
}

void TfrmLVSyncsManager::ApplyInterfaceFont(TFont& Font) {
  // An empty name or a non-positive size leaves that part of the font unchanged.
  if (!GUIFontName.empty()) Font.SetName(GUIFontName);
  if (GUIFontSize > 0) Font.SetSize(GUIFontSize);
}

void TfrmLVSyncsManager::SetViewMode(TLVViewMode Value) {
  HWND Focus = GetFocus();
  // Focus is checked before any control is hidden, so the new control takes it only if the manager
  // held it.
  bool HadFocus = HandleAllocated() && Focus && (Focus == HandleValue() || IsChild(HandleValue(), Focus));
  // This makes sure the tracker exists and drops any long press pending from the old control.
  WatchLongPresses();
  FLongPressed = false;

  FViewMode = Value;
  // The count and the focused item come from the old adapter and are handed to the new one.
  int Count = FSyncBase->GetItemsCount();
  int Focused = FSyncBase->GetFocusedItemIndex();
  TfrmLVSyncBase* NewSync = FVTVSync.get();
  // Icon and thumbnail modes use the thumbnail view, list mode uses the system list view, and
  // every other mode uses the report tree.
  if (Value == vmIcon || Value == vmThumbs)
    NewSync = FSVSync.get();
  else if (Value == vmList)
    NewSync = FLVSync.get();
  TWinControl* C = NewSync->Control();
  C->SetAlign(alClient);
  ApplyInterfaceFont(C->Font());
  // The mode is applied before the count is set.
  NewSync->ApplyViewMode(Value);
  NewSync->SetItemsCount(Count);
  C->SetVisible(true);
  C->BringToFront();
  C->SetCursor(FListCursor);
  FSyncBase = NewSync;
  FCurrentListView = C;
  // Every other child of the frame is hidden, the rename box included, and editing is marked over
  // below.
  for (int I = 0; I < ControlCount(); ++I)
    if (Controls(I) != C) Controls(I)->SetVisible(false);
  FIsEditing = false;
  FHotItem = -1;
  if (HadFocus && ControlCanFocus(C)) C->SetFocus();
  // Focus and scroll are restored only when the old index is valid for the count.
  if (Focused >= 0 && Focused < Count) {
    NewSync->SetFocusedItemIndex(Focused);
    NewSync->MakeVisible(Focused, false);
  }
}

void TfrmLVSyncsManager::CreateWnd() {
  TFrame::CreateWnd();
  // Once the frame has its window, the tracker can hook it.
  WatchLongPresses();
}

void TfrmLVSyncsManager::WatchLongPresses() {
  // The tracker watches this window: asking for it sooner would make the windows of a whole
  // window still being built, each at a size its layout then changes.
  if (LongPressTacker || !HandleAllocated()) return;
  // The tracker has no owner; the manager's destructor deletes it.
  LongPressTacker = new TLongPressTracker(nullptr);
  LongPressTacker->SetForm(this);
  // A long press only raises a flag, which LongPressMouseUp reports on release.
  LongPressTacker->OnLongPress = [this](TControl*) { FLongPressed = true; };
}

void TfrmLVSyncsManager::DoEnter() {
  TFrame::DoEnter();
  // Entering the frame passes focus on to the visible list control.
  if (ControlCanFocus(FCurrentListView)) FCurrentListView->SetFocus();
}

bool TfrmLVSyncsManager::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  if (Msg == WM_QZ_NEWITEMSCOUNT) {
    // The new item count arrives in WPARAM.
    SetItemsCountValue(static_cast<int>(W));
    Result = 0;
    return true;
  }
  // Only the manager's three timer ids are handled here; other timers go to the frame.
  if (Msg == WM_TIMER && (W == HoverSelectTimerId || W == TypeAheadTimerId || W == ThumbHintTimerId)) {
    WMTimer(W);
    Result = 0;
    return true;
  }
  return TFrame::WndProc(Msg, W, L, Result);
}

void TfrmLVSyncsManager::WMTimer(UINT_PTR Id) {
  if (Id == TypeAheadTimerId) {
    FIncrementalSearch->ResetAndStop();
    return;
  }
  if (Id == ThumbHintTimerId) {
    // The thumbnail view has no tips of its own: resting on a cell asks the panel for its tip.
    KillTimer(Handle(), ThumbHintTimerId);
    POINT P;
    GetCursorPos(&P);
    P = FSyncBase->ScreenToClient(P);
    if (FSyncBase == FSVSync.get() && FThumbHintItem >= 0 && FSyncBase->GetItemAt(P.x, P.y) == FThumbHintItem &&
        OnLVQueryDisplayInfotip)
      OnLVQueryDisplayInfotip(FThumbHintItem);
    return;
  }
  // The hover timer is one-shot too. The item under the cursor is focused only if the timer was
  // started for it and the main form, or this frame's form, is active.
  KillTimer(Handle(), HoverSelectTimerId);
  POINT P;
  GetCursorPos(&P);
  P = FSyncBase->ScreenToClient(P);
  int Item = FSyncBase->GetItemAt(P.x, P.y);
  TCustomForm* Main = Application.MainForm() ? Application.MainForm() : GetParentForm(this);
  bool Active = Main && Main->HandleAllocated() && GetActiveWindow() == Main->HandleValue();
  if (Item >= 0 && Item == FHotTrackToSelect && Active) {
    if (ControlCanFocus(FCurrentListView)) FCurrentListView->SetFocus();
    int Old = FocusedItemIndex();
    FSyncBase->SetFocusedItemIndex(Item);
    // FocusChanged is raised from here only for the list and thumbnail views.
    if (Old != Item && FSyncBase != FVTVSync.get()) FocusChanged(Old, Item);
    RepaintItem(Item);
  }
}

void TfrmLVSyncsManager::StartHoverSelectTimer(int Item) {
  // Restarting replaces any pending hover; the timer fires after the hover time.
  KillTimer(Handle(), HoverSelectTimerId);
  FHotTrackToSelect = Item;
  SetTimer(Handle(), HoverSelectTimerId, FListViewHoverTime, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Input

void TfrmLVSyncsManager::HookInput(TWinControl* C) {
  // Each handler captures its control, so the shared methods know which control sent the event.
  C->OnMouseDown = [this, C](TObject*, TMouseButton B, TShiftState S, int X, int Y) { ListMouseDown(C, B, S, X, Y); };
  C->OnMouseMove = [this, C](TObject*, TShiftState S, int X, int Y) { ListMouseMove(C, S, X, Y); };
  C->OnMouseUp = [this, C](TObject*, TMouseButton B, TShiftState S, int X, int Y) { ListMouseUp(C, B, S, X, Y); };
  C->OnMouseLeave = [this, C](TObject*) {
    // Some controls track the mouse for themselves and report a leave while it is still there.
    POINT P;
    GetCursorPos(&P);
    RECT R;
    if (C->HandleAllocated() && GetWindowRect(C->HandleValue(), &R) && PtInRect(&R, P)) return;
    // The old hot item is cleared and repainted without its hover look.
    if (FHotItem >= 0) {
      int Old = FHotItem;
      FHotItem = -1;
      RepaintItem(Old);
    }
  };
  C->OnClick = [this](TObject*) { ListClick(); };
  C->OnDblClick = [this](TObject*) { ListDblClick(); };
  C->OnContextPopup = [this](TObject*, POINT P, bool& Handled) { ListContextPopup(P, Handled); };
  C->OnKeyDown = [this, C](TObject*, WORD& Key, TShiftState S) { ListKeyDown(C, Key, S); };
  C->OnKeyPress = [this](TObject*, wchar_t& Key) { ListKeyPress(Key); };
  C->OnEnter = [this, C](TObject*) { ListEnter(C); };
  C->OnExit = [this, C](TObject*) { ListExit(C); };
}

void TfrmLVSyncsManager::ListMouseDown(TWinControl* C, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnLVQueryMouseDown) OnLVQueryMouseDown(Button, Shift, X, Y);
  // The system list view keeps the mouse in a loop of its own from the press on and sends no
  // click: its check boxes answer the press.
  if (C == WinListView && Button == mbLeft && !(Shift & ssDouble) && !GlobalSettings::Files::HotTrackAndSingleClick &&
      HandleCheckBoxClick())
    return;
  // A left press can start a rubber band when it lands on no item.
  if (Button == mbLeft) HandleSelRect(C, Shift, X, Y, true);
}

void TfrmLVSyncsManager::ListMouseMove(TWinControl* C, TShiftState Shift, int X, int Y) {
  // The list cursor is set again on every move, and hot tracking may switch it to the hand below.
  C->SetCursor(FListCursor);
  // While the band is visible, moves go to it with the live left-button state added to Shift. If
  // the band takes the move, hot tracking and the move event are skipped.
  if (SelRectForm->Visible() &&
      HandleSelRect(C, Shift | ((GetKeyState(VK_LBUTTON) & 0x8000) ? ssLeft : 0u), X, Y, false))
    return;
  if (C == SmartView) {
    int Under = FSyncBase->GetItemAt(X, Y);
    // The hint timer restarts only when the item under the cursor changes, so resting on one cell
    // fires it once.
    if (Under != FThumbHintItem) {
      FThumbHintItem = Under;
      KillTimer(Handle(), ThumbHintTimerId);
      if (Under >= 0) SetTimer(Handle(), ThumbHintTimerId, FListViewHoverTime, nullptr);
    }
  }
  using namespace GlobalSettings::Files;
  // Hot tracking runs in single-click mode or when check boxes are shown.
  if (HotTrackAndSingleClick || ShowCheckBoxes) {
    int Old = FHotItem;
    FHotItem = FSyncBase->GetItemAt(X, Y);
    if (HotTrackAndSingleClick && FHotItem >= 0) {
      C->SetCursor(crHandPoint);
      // The hover timer restarts when the hot item changes or differs from the item already
      // waiting.
      if (FHotItem != FHotTrackToSelect || Old != FHotItem) StartHoverSelectTimer(FHotItem);
    }
    if (Old != FHotItem) {
      // Both the old and the new hot item are repainted; RepaintItem ignores -1.
      RepaintItem(Old);
      RepaintItem(FHotItem);
    }
  }
  if (OnLVQueryMouseMove) OnLVQueryMouseMove(Shift, X, Y);
}

void TfrmLVSyncsManager::ListMouseUp(TWinControl* C, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnLVQueryMouseUp) OnLVQueryMouseUp(Button, Shift, X, Y);
  // The long press is checked before the band ends.
  LongPressMouseUp(Button, X, Y);
  if (SelRectForm->Visible()) HandleSelRect(C, Shift, X, Y, false);
}

void TfrmLVSyncsManager::LongPressMouseUp(TMouseButton Button, int X, int Y) {
  // Any release clears the flag. Only a left release on an item reports the long press, and it
  // reports the focused item.
  if (!FLongPressed) return;
  FLongPressed = false;
  if (Button == mbLeft && FSyncBase->GetItemAt(X, Y) >= 0 && OnLVQueryItemLongPress)
    OnLVQueryItemLongPress(FocusedItemIndex());
}

void TfrmLVSyncsManager::ListClick() {
  // In single-click mode a click acts as a double click.
  if (GlobalSettings::Files::HotTrackAndSingleClick)
    ListDblClick();
  else
    HandleCheckBoxClick();
}

void TfrmLVSyncsManager::ListDblClick() {
  // A click on a check box is consumed and does not open the item.
  if (HandleCheckBoxClick()) return;
  POINT P;
  GetCursorPos(&P);
  P = FSyncBase->ScreenToClient(P);
  if (OnLVItemDblClick) OnLVItemDblClick(FSyncBase->GetItemAt(P.x, P.y));
}

void TfrmLVSyncsManager::ListContextPopup(POINT MousePos, bool& Handled) {
  // A right click on a check box takes the place of the normal context menu.
  if (HandleCheckBoxPopup()) {
    Handled = true;
    return;
  }
  POINT P = FSyncBase->ScreenToClient(MousePos);
  if (OnLVContextPopup) {
    OnLVContextPopup(FSyncBase->GetItemAt(P.x, P.y), MousePos);
    Handled = true;
  }
}

bool TfrmLVSyncsManager::HandleCheckBoxClick() {
  TShiftState S = KeyboardStateToShiftState();
  // Check box clicks are ignored while a band is shown, with Ctrl or Shift down, or when check
  // boxes are off.
  if (SelRectForm->Visible() || (S & (ssCtrl | ssShift)) || !GlobalSettings::Files::ShowCheckBoxes) return false;
  POINT P;
  GetCursorPos(&P);
  P = FSyncBase->ScreenToClient(P);
  int Hit = CheckBoxHitTest(P.x, P.y);
  // In the system list view, focus is moved to the clicked row here and both rows are repainted.
  if (FSyncBase == FLVSync.get() && Hit >= 0) {
    int Old = FocusedItemIndex();
    FSyncBase->SetFocusedItemIndex(Hit);
    RepaintItem(Old);
    RepaintItem(Hit);
  }
  // The ".." row that was hit has no check box (whatever row has the focus).
  if (Hit >= 0 && OnLVItemCheckClicked && !ItemIsUpDir(Hit)) {
    OnLVItemCheckClicked(Hit);
    return true;
  }
  return false;
}

bool TfrmLVSyncsManager::HandleCheckBoxPopup() {
  TShiftState S = KeyboardStateToShiftState();
  if (SelRectForm->Visible() || (S & (ssCtrl | ssShift)) || !GlobalSettings::Files::ShowCheckBoxes ||
      !CheckBoxPopupMenu)
    return false;
  POINT Screen;
  GetCursorPos(&Screen);
  POINT P = FSyncBase->ScreenToClient(Screen);
  int Hit = CheckBoxHitTest(P.x, P.y);
  if (Hit < 0) return false;
  // The menu pops up only on the hot item's box, but any box hit counts as handled, so the normal
  // menu stays closed.
  if (Hit == FHotItem) CheckBoxPopupMenu->Popup(Screen.x, Screen.y);
  return true;
}

bool TfrmLVSyncsManager::HandleSelRect(TWinControl* C, TShiftState Shift, int X, int Y, bool Down) {
  // Without the marquee setting or a selection handler, a band never starts.
  if (!GlobalSettings::Files::ShowRectangleMarquee || !OnLVItemSelChngdByList) return false;
  // The left button counts as down on the press itself, through ssLeft in Shift, or by its live
  // state.
  bool Left = Down || (Shift & ssLeft) || (GetKeyState(VK_LBUTTON) & 0x8000);
  if (!Down && Left && SelRectForm->Visible() && SelRectForm->Control() == C) {
    // The band grows only once the drag passes the system threshold on both axes; smaller moves
    // keep it and return true. With SM_CXDRAG 4, a 10 by 3 move is not enough.
    if (std::abs(X - FSelRectOriginPt.x) > GetSystemMetrics(SM_CXDRAG) &&
        std::abs(Y - FSelRectOriginPt.y) > GetSystemMetrics(SM_CYDRAG)) {
      // The moving corner is clamped to the control's client area.
      X = std::clamp(X, 0, C->ClientWidth());
      Y = std::clamp(Y, 0, C->ClientHeight());
      // The rect is normalised, so it is valid whichever way the user drags.
      RECT R{std::min<LONG>(X, FSelRectOriginPt.x), std::min<LONG>(Y, FSelRectOriginPt.y),
             std::max<LONG>(X, FSelRectOriginPt.x), std::max<LONG>(Y, FSelRectOriginPt.y)};
      SelRectForm->ShowAt(C, R);
      UpdateItemsUnderSelRect(R);
    }
    return true;
  }
  // A left press on empty space starts the band as a point rect, which ShowAt records but does not
  // show. The current selection is snapshotted so that items the band leaves can be restored.
  if (Down && !SelRectForm->Visible() && FSyncBase->GetItemAt(X, Y) < 0) {
    FSelRectOriginPt = POINT{X, Y};
    SelRectForm->ShowAt(C, RECT{X, Y, X, Y});
    FItemsUnderSelRect.clear();
    FSelectionSnapShot.clear();
    if (OnQuerySelectionSnapShot) OnQuerySelectionSnapShot(FSelectionSnapShot);
    return true;
  }
  // Every other case ends the band: a release, a different control, or a press on an item.
  SelRectForm->Hide();
  FItemsUnderSelRect.clear();
  return false;
}

void TfrmLVSyncsManager::UpdateItemsUnderSelRect(const RECT& R) {
  std::vector<int> Now;
  int Count = ItemsCount();
  // Every item's rectangle is tested on each band move.
  for (int I = 0; I < Count; ++I) {
    RECT D = FSyncBase->GetDisplayRect(static_cast<unsigned>(I)), X;
    if (IntersectRect(&X, &D, &R)) Now.push_back(I);
  }
  UpdateSelRectItems(FItemsUnderSelRect, Now, FSelectionSnapShot, [this](int I, bool State) {
    bool S = State;
    OnLVItemSelChngdByList(I, S);
  });
  // The covered items are kept for the next move's delta.
  FItemsUnderSelRect = std::move(Now);
}

void TfrmLVSyncsManager::ListKeyDown(TWinControl* C, WORD& Key, TShiftState Shift) {
  if (OnLVQueryKeyDown) OnLVQueryKeyDown(Key, Shift);
  // Only Ctrl combinations whose key survived the handler are handled here.
  if (!Key || !(Shift & ssCtrl)) return;
  // Ctrl+arrow scrolls by 32 scaled pixels without moving the focus, and the key is consumed.
  const int Step = ScaledPixel(32);
  if (C == WinListView) {
    int DX = Key == VK_LEFT ? -Step : Key == VK_RIGHT ? Step : 0;
    int DY = Key == VK_UP ? -Step : Key == VK_DOWN ? Step : 0;
    if (DX || DY) {
      WinListView->Scroll(DX, DY);
      Key = 0;
    }
  } else if (C == SmartView && (Key == VK_UP || Key == VK_DOWN)) {
    // The scroll position stays between 0 and content height minus client height, or at 0 when the
    // content fits.
    int Max = std::max(0, SmartView->ContentHeight() - SmartView->ClientHeight());
    int Y = SmartView->VScrollPos() + (Key == VK_UP ? -Step : Step);
    SmartView->SetVScrollPos(std::clamp(Y, 0, Max));
    SmartView->Invalidate();
    Key = 0;
  }
}

void TfrmLVSyncsManager::ListKeyPress(wchar_t& Key) {
  // Without a text source there is no type-ahead.
  if (!OnLVQueryGetText) return;
  BYTE State[256] = {};
  GetKeyboardState(State);
  std::wstring Buffer = FIncrementalSearch->UpdateBuffer(Key, State);
  // A non-printable key only updates the buffer and searches nothing.
  if (!TIncrementalSearch::IsPrintable(Key)) return;
  int Count = ItemsCount();
  int Old = FocusedItemIndex();
  int Start = TypeAheadStart(Old, Count, Buffer.size());
  // Matches are made against column 0's text.
  int Hit = TypeAheadFind(Count, Start, Buffer, [this](int I) { return CellText(I, 0); });
  if (Hit < 0) return;
  FSyncBase->SetFocusedItemIndex(Hit);
  if (FSyncBase != FVTVSync.get() && Old != Hit) FocusChanged(Old, Hit);
  RepaintItem(Old);
  MakeVisible(Hit, false);
  // The key is consumed so the control runs no search of its own.
  Key = 0;
}

void TfrmLVSyncsManager::FocusChanged(int OldIndex, int NewIndex) {
  if (OnLVFocusChanged) OnLVFocusChanged(FCurrentListView, OldIndex, NewIndex);
}

void TfrmLVSyncsManager::ListEnter(TWinControl* C) {
  if (C == VirtualTree || C == WinListView) {
    // Entering the tree or the list view with no focused item focuses the first one.
    if (ItemsCount() > 0 && FocusedItemIndex() < 0) FSyncBase->SetFocusedItemIndex(0);
    RepaintItem(FocusedItemIndex());
  }
  if (OnLVEnter) OnLVEnter(this);
}

void TfrmLVSyncsManager::ListExit(TWinControl*) {
  if (OnLVExit) OnLVExit(this);
  // The focused item is repainted so its look follows the loss of focus.
  RepaintItem(FocusedItemIndex());
}

// ---------------------------------------------------------------------------------------------
// Rename box

void TfrmLVSyncsManager::EditBegin(int ItemIndex, const std::wstring& LabelValue) {
  // Out-of-range indices start no edit.
  if (ItemIndex < 0 || ItemIndex >= ItemsCount()) return;
  FEditLabelOnItemIndex = ItemIndex;
  RECT R = FSyncBase->GetLabelRect(ItemIndex);
  // The label rect is in the list control's coordinates; the control's position moves it into the
  // frame's, where the rename box lives.
  POINT Origin{FCurrentListView->Left(), FCurrentListView->Top()};
  R = FitRenameBox(R, FViewMode, Origin, ClientWidth(), ScaledPixel(180));
  // A negative font Height is the character height in pixels, plus 10 scaled pixels. A positive
  // one falls back to 22 scaled pixels.
  int MinH = edLabelEdit->Edit()->Font().Height() < 0 ? -edLabelEdit->Edit()->Font().Height() + ScaledPixel(10)
                                                      : ScaledPixel(22);
  if (R.bottom - R.top < MinH) R.bottom = R.top + MinH;
  edLabelEdit->SetBoundsRect(R);
  edLabelEdit->Edit()->SetAlignment((FViewMode == vmIcon || FViewMode == vmThumbs) ? taCenter : taLeftJustify);
  ApplyInterfaceFont(edLabelEdit->Edit()->Font());
  edLabelEdit->SetVisible(true);
  edLabelEdit->BringToFront();
  // Step 0 makes the first cycle select the base name.
  FEditTag = 0;
  edLabelEdit->SetText(LabelValue);
  FIsEditing = true;
  if (ControlCanFocus(edLabelEdit->Edit())) edLabelEdit->Edit()->SetFocus();
  // The selection is set after the box has the focus and the text.
  EditLabelCycleSelection(ItemIndex);
}

void TfrmLVSyncsManager::EditLabelCycleSelection(int ItemIndex) {
  if (!edLabelEdit->Visible()) return;
  int Start = 0, Length = 0;
  // FEditTag keeps the returned step, so each F2 moves to the next selection.
  FEditTag = EditLabelSelectionStep(edLabelEdit->Text(), ItemIsFolder(ItemIndex), FEditTag, Start, Length);
  // EM_SETSEL takes a start and an end, so the end is Start + Length.
  if (edLabelEdit->Edit()->HandleAllocated())
    SendMessageW(edLabelEdit->Edit()->HandleValue(), EM_SETSEL, static_cast<WPARAM>(Start),
                 static_cast<LPARAM>(Start + Length));
}

void TfrmLVSyncsManager::EditStop() {
  // While FEditClosing is set, EditExit ignores the exit that hiding the box can raise.
  FEditClosing = true;
  bool HadFocus = edLabelEdit->Edit()->HandleAllocated() && GetFocus() == edLabelEdit->Edit()->HandleValue();
  edLabelEdit->SetVisible(false);
  edLabelEdit->SetText(std::wstring());
  FIsEditing = false;
  // Focus returns to the list only if the box had it.
  if (HadFocus && ControlCanFocus(FCurrentListView)) FCurrentListView->SetFocus();
  FEditClosing = false;
}

void TfrmLVSyncsManager::EditKeyDown(WORD& Key) {
  if (Key == VK_RETURN) {
    Key = 0;
    std::wstring Text = edLabelEdit->Text();
    // Enter hands the text to OnQueryEdited but does not close the box itself.
    if (OnQueryEdited) OnQueryEdited(FEditLabelOnItemIndex, Text);
  } else if (Key == VK_F2) {
    Key = 0;
    // F2 cycles the selection, judging folder status by the focused item.
    EditLabelCycleSelection(FocusedItemIndex());
  }
}

void TfrmLVSyncsManager::EditKeyUp(WORD& Key) {
  // Escape is handled on key up, and only while editing.
  if (Key != VK_ESCAPE || !FIsEditing) return;
  Key = 0;
  EditStop();
  if (OnEditionAborted) OnEditionAborted(this);
}

void TfrmLVSyncsManager::EditExit() {
  // Leaving the box any way other than through EditStop aborts the edit.
  if (FEditClosing || !FIsEditing) return;
  EditStop();
  if (OnEditionAborted) OnEditionAborted(this);
}
