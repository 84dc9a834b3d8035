/*
 * Shows a folder as a breadcrumb bar: a main strip holds the filter button, the folder icon and
 * the root arrow, and a scroller on it holds a second strip of crumbs, each followed by its own
 * arrow. SetPIDL and SetPath rebuild three parallel lists (PIDL, path, model) and the crumb strip
 * from them. Crumb i is item 2i and its arrow is item 2i+1, and both carry Tag i. A click on a
 * crumb reports its folder through OnNewPath. A click on an arrow opens the lazily made
 * TPopupComboVT, whose choice comes back through PopupClose. A click on the folder icon or on free
 * space swaps the strips for an edit box and a Go button. Each rebuild must be followed by Resize
 * to lay out and scroll the strips.
 */
#include "panel/navigation/QZCrumbBar.h"

#include <algorithm>

#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/QZCommonsUI.h"
#include "foundation/ui/clsQZImageList.h"
#include "models/list/uBaseFrmLVModel.h"
#include "panel/navigation/QZCrumbPaths.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "platform/ui/ImgList.h"

using qzcrumb::TCrumbItem;
using qzcrumb::TCrumbToolbar;

namespace {

// Widths in unscaled pixels, passed through ScaleValue at layout: the padding on each side of a
// caption, a whole arrow item, and an icon or captionless item.
constexpr int kCrumbPadding = 6;
constexpr int kArrowWidth = 14;
constexpr int kIconItemWidth = 24;

// False when either side is null, so two null PIDLs do not count as the same.
bool SamePIDL(PItemIDList A, PItemIDList B) { return A && B && ILIsEqual(A, B); }

// None whenever the attributes cannot be read, which covers a missing path and any path inside a
// container that the file system does not see.
qzcrumb::TPathKind KindOfPath(const std::wstring& P) {
  DWORD A = GetFileAttributesW(P.c_str());
  if (A == INVALID_FILE_ATTRIBUTES) return qzcrumb::TPathKind::None;
  return (A & FILE_ATTRIBUTE_DIRECTORY) ? qzcrumb::TPathKind::Folder : qzcrumb::TPathKind::File;
}

// The icon of the folder shown. A plain file-system folder (not a drive root, neither read-only
// nor system, which is what lets a desktop.ini give it an icon of its own) has the generic folder
// icon: it is found by attributes alone. Asking the shell for it looks into the folder, which
// under Wine means reading the whole directory for a case-insensitive "desktop.ini".
int FolderIconOf(PItemIDList PIDL, const std::wstring& ParsingName) {
  const std::wstring& N = ParsingName;
  // Only a drive-letter path below the root without a trailing backslash takes the fast test.
  // "C:\Data" passes, while "C:\", "C:\Data\" and UNC paths go straight to the shell.
  if (N.size() > 3 && N[1] == L':' && N[2] == L'\\' && N.back() != L'\\') {
    const DWORD A = GetFileAttributesW(N.c_str());
    constexpr DWORD Customisable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT;
    if (A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY) && !(A & Customisable)) {
      // The system's generic folder icon keeps its place in the system's list.
      static const int Generic = GetSysIconIndexOfName(std::wstring(), false, FILE_ATTRIBUTE_DIRECTORY);
      return Generic;
    }
  }
  // Drive roots, customisable folders, files and anything unreadable get whatever icon the shell
  // gives the PIDL.
  return GetIconIndexOfPIDL(PIDL);
}

// A scroller whose free part (where no crumb lies) enters edit mode.
class TCrumbScroller : public TCustomControl {
 public:
  explicit TCrumbScroller(TComponent* AOwner) : TCustomControl(AOwner) {}
  std::wstring ClassName() const override { return L"TCrumbScroller"; }
  TNotifyEvent OnFreeClick;

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    // The base handler runs first, and then only a left click is passed on as a free click. Clicks
    // that land on the crumb strip go to that child and never reach here.
    if (Button == mbLeft && OnFreeClick) OnFreeClick(this);
  }
};

}  // namespace

// ---- item strips ----------------------------------------------------------------------------

TCrumbToolbar::TCrumbToolbar(TComponent* AOwner, TCustomQZCrumbBar* Bar) : TCustomControl(AOwner), FBar(Bar) {
  // Without this, the per-item hints that MouseMove sets would never show.
  SetShowHint(true);
}

// Lays the items out left to right, measuring each caption with the strip's font selected into a
// screen DC. A caption 40 px wide at 100 % scale gets 40 + 2×6 = 52 px. A hidden item keeps its
// Left but gets width 0, so it takes no room.
void TCrumbToolbar::Relayout() {
  HDC DC = GetDC(nullptr);
  HGDIOBJ Old = SelectObject(DC, Font().Handle());
  int X = 0;
  for (size_t i = 0; i < Items.size(); ++i) {
    TCrumbItem& It = Items[i];
    It.Left = X;
    if (!It.Visible) {
      It.Width = 0;
      continue;
    }
    // IconOfItem lists the indices drawn as icons. An icon item gets a fixed width whatever its
    // caption.
    bool Icon = std::find(IconOfItem.begin(), IconOfItem.end(), static_cast<int>(i)) != IconOfItem.end();
    if (It.IsArrow) {
      It.Width = ScaleValue(kArrowWidth);
    } else if (Icon || It.Caption.empty()) {
      It.Width = ScaleValue(kIconItemWidth);
    } else {
      RECT R{0, 0, 0, 0};
      DrawTextW(DC, It.Caption.c_str(), static_cast<int>(It.Caption.size()), &R, DT_SINGLELINE | DT_CALCRECT);
      It.Width = R.right + 2 * ScaleValue(kCrumbPadding);
    }
    X += It.Width;
  }
  SelectObject(DC, Old);
  ReleaseDC(nullptr, DC);
  // Only a strip that sizes to its items changes width, and never below one pixel. The main strip
  // turns this off because it is client-aligned.
  if (AutoSizeToItems) SetWidth(std::max(1, X));
  Invalidate();
}

// Scans every item, so if two items overlap the last one wins. Zero-width items are skipped, and
// the point must also lie within the strip's height. The result is -1 when nothing is hit.
int TCrumbToolbar::ItemAtPos(POINT P) const {
  int Hit = -1;
  for (size_t i = 0; i < Items.size(); ++i) {
    const TCrumbItem& It = Items[i];
    if (It.Visible && It.Width > 0 && P.x >= It.Left && P.x < It.Left + It.Width && P.y >= 0 && P.y < Height())
      Hit = static_cast<int>(i);
  }
  return Hit;
}

void TCrumbToolbar::Paint() {
  TCanvas& C = Canvas();
  RECT Client = ClientRect();
  C.Brush().SetColor(Color());
  C.FillRect(Client);
  const int H = Height();
  for (size_t i = 0; i < Items.size(); ++i) {
    const TCrumbItem& It = Items[i];
    if (!It.Visible || It.Width <= 0) continue;
    RECT R = It.BoundsRect(H);
    const bool Hot = static_cast<int>(i) == FHot;
    // A checked item (an open drop-down or a drag target) takes the selection colour. A hot item
    // takes the button highlight. Both get a frame inset by one pixel across and two pixels down.
    if (It.Checked || Hot) {
      C.Brush().SetColor(It.Checked ? clHighlight : clBtnHighlight);
      RECT F{R.left + 1, R.top + 2, R.right - 1, R.bottom - 2};
      C.FillRect(F);
      C.Brush().SetColor(clBtnShadow);
      C.FrameRect(F);
    }
    // GetBarColor gives the skin's hot-track text colour only for hot or checked items under a
    // non-default skin.
    const TColor Text = FBar->GetBarColor(Hot || It.Checked, false);
    bool Icon = std::find(IconOfItem.begin(), IconOfItem.end(), static_cast<int>(i)) != IconOfItem.end();
    if (It.IsArrow) {
      // A small down-pointing triangle around the centre. With S = 3 and centre (50,12), the
      // points are (47,11), (53,11) and (50,14), because S/2 is the integer 1.
      int S = ScaleValue(3);
      int CX = (R.left + R.right) / 2, CY = (R.top + R.bottom) / 2;
      C.Brush().SetColor(Text);
      C.Pen().SetColor(Text);
      C.Polygon({POINT{CX - S, CY - S / 2}, POINT{CX + S, CY - S / 2}, POINT{CX, CY + S / 2 + 1}});
    } else if (Icon) {
      // Only the folder-icon item draws from the system list. The filter item draws from the bar's
      // own list when one is set. Any other icon item draws nothing.
      int Img = static_cast<int>(i) == TCustomQZCrumbBar::kFolderIconItem ? FBar->FolderIconIndex() : -1;
      TCustomImageList* Own = FBar->FilteredImages();
      if (static_cast<int>(i) == TCustomQZCrumbBar::kFilteredItem && Own)
        Own->Draw(C, R.left + (It.Width - Own->Width()) / 2, (H - Own->Height()) / 2, FBar->FilteredImageIndex());
      else if (Img >= 0 && SysImageListSmall().Handle())
        ImageList_Draw(SysImageListSmall().Handle(), Img, C.Handle(), R.left + (It.Width - 16) / 2, (H - 16) / 2,
                       ILD_TRANSPARENT);
    } else {
      // The brush is made clear so the caption does not erase the highlight behind it. It is
      // restored to solid so the next item's fills still paint.
      C.Font().Assign(Font());
      C.Font().SetColor(It.Checked ? clHighlightText : Text);
      C.Brush().SetStyle(bsClear);
      RECT TR = R;
      C.DrawText(It.Caption, TR, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
      C.Brush().SetStyle(bsSolid);
    }
  }
}

void TCrumbToolbar::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  // Tracking is re-armed on every move so that WM_MOUSELEAVE arrives and WndProc can clear the hot
  // item.
  TRACKMOUSEEVENT T{sizeof(T), TME_LEAVE, FHandle, 0};
  TrackMouseEvent(&T);
  int Hit = ItemAtPos(POINT{X, Y});
  // Only a change of hot item updates the hint and repaints. An item without a hint of its own
  // falls back to BaseHint.
  if (Hit != FHot) {
    FHot = Hit;
    // The hint is read when it shows: the item under the mouse then gives it.
    const std::wstring& Own = Hit >= 0 ? Items[static_cast<size_t>(Hit)].Hint : BaseHint;
    SetHint(Own.empty() ? BaseHint : Own);
    Invalidate();
  }
}

// Left button only. A hit passes the raw item index, crumb or arrow, to OnItemClick. A miss counts
// as a free click.
void TCrumbToolbar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  int Hit = ItemAtPos(POINT{X, Y});
  if (Hit >= 0) {
    if (OnItemClick) OnItemClick(Hit);
  } else if (OnFreeClick) {
    OnFreeClick(this);
  }
}

bool TCrumbToolbar::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // Clears the hot item when the mouse leaves. The message still goes on to the base handler.
  if (Msg == WM_MOUSELEAVE && FHot >= 0) {
    FHot = -1;
    SetHint(BaseHint);
    Invalidate();
  }
  return TCustomControl::WndProc(Msg, W, L, Result);
}

// ---- the bar ---------------------------------------------------------------------------------

TCustomQZCrumbBar::TCustomQZCrumbBar(TComponent* AOwner) : TCustomControl(AOwner) {
  // The colours start from the system caption colours, and the bar is 24 px high at 100 % scale.
  SetName(L"QZCrumbBar");
  ColorActiveCaption = clActiveCaption;
  ColorInactiveCaption = clInactiveCaption;
  ColorActiveCaptionText = clCaptionText;
  ColorInactiveCaptionText = clInactiveCaptionText;
  SetHeight(ScaleValue(24));

  FMainToolbar = new TCrumbToolbar(this, this);
  FMainToolbar->SetParent(this);
  FMainToolbar->SetAlign(alClient);
  FMainToolbar->AutoSizeToItems = false;
  // The main strip has three fixed items at the bar's constant indices. The filter item stays
  // hidden until SetFilteredButtonVisible, and Tag -1 marks items that are not crumbs.
  FMainToolbar->Items.resize(3);
  FMainToolbar->Items[kFilteredItem].Visible = false;
  FMainToolbar->Items[kFolderIconItem].Tag = -1;
  FMainToolbar->Items[kRootArrowItem].IsArrow = true;
  FMainToolbar->Items[kRootArrowItem].Tag = -1;
  FMainToolbar->IconOfItem = {kFilteredItem, kFolderIconItem};
  // A click on the folder icon starts editing, a click on the filter item goes to OnFilteredClick,
  // and a click on the root arrow drops down the desktop list.
  FMainToolbar->OnItemClick = [this](int Index) {
    if (Index == kFolderIconItem)
      SetEditing(true);
    else if (Index == kFilteredItem && OnFilteredClick)
      OnFilteredClick(this);
    else if (Index == kRootArrowItem)
      RootArrowClick();
  };
  FMainToolbar->OnFreeClick = [this](TObject*) { SetEditing(true); };
  // The bar height at this point sizes the crumb strip until Resize matches it to the scroller's
  // client height.
  SavItemsHeight = Height();

  auto* Scroller = new TCrumbScroller(this);
  Scroller->SetName(L"QZCrumb_ScrollWindow");
  // The scroller sits on the main strip and is placed by LayoutMain just right of the root arrow.
  Scroller->SetParent(FMainToolbar);
  Scroller->OnFreeClick = [this](TObject*) { SetEditing(true); };
  FScrollWindow = Scroller;

  FDynamicToolBar = new TCrumbToolbar(this, this);
  FDynamicToolBar->SetName(L"QZCrumb_DynamicToolBar");
  FDynamicToolBar->SetParent(FScrollWindow);
  // One pixel wide until the first Relayout gives it the crumbs' total width.
  FDynamicToolBar->SetBounds(0, 0, 1, SavItemsHeight);
  FDynamicToolBar->OnItemClick = [this](int Index) { CrumbClick(Index); };
  FDynamicToolBar->OnFreeClick = [this](TObject*) { SetEditing(true); };
  // The crumb menu is asked with the point in screen coordinates, from the crumbs and from the
  // free part of the scroller alike.
  FDynamicToolBar->OnContextPopup = [this](TObject* Sender, POINT MousePos, bool& Handled) {
    if (OnCrumbContextPopup) OnCrumbContextPopup(Sender, FDynamicToolBar->ClientToScreen(MousePos), Handled);
  };
  FScrollWindow->OnContextPopup = [this](TObject* Sender, POINT MousePos, bool& Handled) {
    if (OnCrumbContextPopup) OnCrumbContextPopup(Sender, FScrollWindow->ClientToScreen(MousePos), Handled);
  };

  // The drop-down list is made when first shown (PopupComboVT): a bar may never drop one down,
  // and making it costs the start of every pane.

  FEditCrumb = new TEdit(this);
  FEditCrumb->SetVisible(false);
  FEditCrumb->SetHandleWhenShown(true);  // the edit and its button are made when editing starts
  FEditCrumb->SetParent(this);
  FEditCrumb->SetAlign(alClient);
  // Completion is set up on each entry, so it starts from the path the bar holds at that moment.
  FEditCrumb->OnEnter = [this](TObject*) {
    try {
      SetPathAutoComplete(FEditCrumb->Handle(), true, FPath);
    } catch (const Exception&) {
      // Completion is a convenience: typing works without it.
    }
  };
  // Leaving the edit ends editing without navigating. Escape does the same, and Enter goes to the
  // typed path.
  FEditCrumb->OnExit = [this](TObject*) { SetEditing(false); };
  FEditCrumb->OnKeyUp = [this](TObject*, WORD& Key, TShiftState) {
    if (Key == VK_ESCAPE)
      SetEditing(false);
    else if (Key == VK_RETURN)
      Go();
  };

  FGoButton = new TSpTBXButton(this);
  FGoButton->SetVisible(false);
  FGoButton->SetHandleWhenShown(true);
  FGoButton->SetParent(this);
  FGoButton->SetAlign(alRight);
  // The button is right-aligned beside the client-aligned edit. It is not a tab stop, so Tab does
  // not leave the edit for it.
  FGoButton->SetWidth(ScaleValue(22));
  FGoButton->SetTabStop(false);
  FGoButton->SetCaption(GetLangConstant(L"QZOK"));
  FGoButton->OnClick = [this](TObject*) { Go(); };

  FActive = true;
  SetActive(true);
  // The bar starts on the desktop. SetPIDL always rebuilds for the desktop, and a null DesktopPIDL
  // leaves the bar empty.
  SetPIDL(DesktopPIDL);
}

TCustomQZCrumbBar::~TCustomQZCrumbBar() {
  // Set first so that Resize, which can be called while child windows are destroyed, returns at
  // once.
  FDestroying = true;
  if (FPopupComboVT) {
    // The list's handler is removed before the list is emptied and destroyed, so it cannot call
    // PopupClose on a bar that is going away.
    FPopupComboVT->OnNeedToClose = nullptr;
    FPopupComboVT->CleanAllItems();
  }
  ClearCrumbs();
  FPopupComboVT.reset();
  // The parts call back into the bar while their windows go: take them down while it is whole.
  FEditCrumb->OnEnter = nullptr;
  FEditCrumb->OnExit = nullptr;
  FEditCrumb->OnKeyUp = nullptr;
  FGoButton->OnClick = nullptr;
  delete FEditCrumb;
  FEditCrumb = nullptr;
  delete FGoButton;
  FGoButton = nullptr;
  TControl* Main = FMainToolbar;
  FMainToolbar = nullptr;
  FScrollWindow = nullptr;
  FDynamicToolBar = nullptr;
  delete Main;  // with the scroller and the crumb toolbar on it
}

TPopupComboVT* TCustomQZCrumbBar::PopupComboVT() const {
  // The list is made on the first call and owned by the bar's unique_ptr, since it has no
  // component owner.
  if (!FPopupComboVT) FPopupComboVT = std::make_unique<TPopupComboVT>(nullptr);
  return FPopupComboVT.get();
}

std::wstring TCustomQZCrumbBar::CrumbCaption(int i) const {
  // Crumb i sits at item 2i, because AddCrumb always pushes a crumb followed by its arrow.
  return FDynamicToolBar->Items[static_cast<size_t>(2 * i)].Caption;
}

TCrumbItem* TCustomQZCrumbBar::PopupedItem() const {
  // -2 means the root arrow's list is open, and -1 means no list is open. Any other value is an
  // index into the crumb strip.
  if (FPopupedItem == -2) return &FMainToolbar->Items[kRootArrowItem];
  if (FPopupedItem >= 0 && FPopupedItem < static_cast<int>(FDynamicToolBar->Items.size()))
    return &FDynamicToolBar->Items[static_cast<size_t>(FPopupedItem)];
  return nullptr;
}

// All three lists are emptied together so that a Tag always indexes every list. FPopupedItem is
// reset because its index no longer holds.
void TCustomQZCrumbBar::ClearCrumbs() {
  FDynamicToolBar->Items.clear();
  FSubPIDLList.clear();
  FSubDirList.clear();
  FSubModelToEnum.clear();
  FPopupedItem = -1;
}

void TCustomQZCrumbBar::AddCrumb(PItemIDList APIDL, const std::wstring& APath, TBaseFrmLVModel* Model,
                                 const std::wstring& DisplayText) {
  // The crumb's index is the count so far. The bar keeps its own clone of the PIDL, and text
  // crumbs store null.
  const int Index = static_cast<int>(FSubDirList.size());
  FSubPIDLList.emplace_back(APIDL ? ILClone(APIDL) : nullptr);
  FSubDirList.push_back(APath);
  FSubModelToEnum.push_back(Model);
  TCrumbItem Crumb;
  Crumb.Tag = Index;
  Crumb.Caption = qzcrumb::CrumbCaption(DisplayText, APath);
  TCrumbItem Arrow;
  Arrow.Tag = Index;
  Arrow.IsArrow = true;
  FDynamicToolBar->Items.push_back(Crumb);
  FDynamicToolBar->Items.push_back(Arrow);
}

// Collects the chain of ancestors by removing one id at a time and inserting each shorter PIDL at
// the front. It stops when removal fails on an empty PIDL or when the parent is the desktop. For
// [Computer][C:][Data] this gives three crumbs: Computer, C: and Data. The desktop itself becomes
// a crumb only when it is the folder shown.
void TCustomQZCrumbBar::ShowPIDLCrumbs(PItemIDList Value) {
  FPIDL.reset(ILClone(Value));
  GetPIDLParsingName(FPIDL.get(), FPath);
  ClearCrumbs();
  // Crumbs use the shell model unless the caller set one.
  if (!ModelToUseToEnum) ModelToUseToEnum = ShellModel;
  std::vector<TAbsolutePIDL> Chain;
  Chain.emplace_back(ILClone(Value));
  for (;;) {
    TAbsolutePIDL Shorter(ILClone(Chain.front().get()));
    if (!ILRemoveLastID(Shorter.get()) || (DesktopPIDL && ILIsEqual(Shorter.get(), DesktopPIDL))) break;
    Chain.insert(Chain.begin(), std::move(Shorter));
  }
  for (TAbsolutePIDL& Owned : Chain) {
    const PItemIDList P = Owned.get();
    std::wstring Parsing, Display;
    GetPIDLParsingName(P, Parsing);
    GetPIDLDisplayName(P, Display);
    AddCrumb(P, Parsing, ModelToUseToEnum, Display);
    // AddCrumb keeps its own clone, so each link of the chain is freed here.
    Owned.reset();
  }
  FFolderIcon = FolderIconOf(FPIDL.get(), FPath);
  FMainToolbar->Invalidate();
}

void TCustomQZCrumbBar::SetPIDL(PItemIDList Value) {
  // Null is ignored. The same folder is skipped unless it is the desktop, which is always rebuilt.
  if (!Value) return;
  if (SamePIDL(Value, FPIDL.get()) && !(DesktopPIDL && ILIsEqual(Value, DesktopPIDL))) return;
  ShowPIDLCrumbs(Value);
  // SetActive recolours the new strip, and Resize lays it out and scrolls it.
  SetActive(FActive);
  Resize();
}

void TCustomQZCrumbBar::SetPath(const std::wstring& AValue) {
  std::wstring Value = AValue;
  // One trailing backslash is removed, so "C:\Data\" compares equal to "C:\Data". A blank or
  // unchanged path does nothing.
  if (!Value.empty() && Value.back() == L'\\') Value.pop_back();
  if (Value == FPath || Trim(Value).empty()) return;
  // A path the file system sees goes through its PIDL. FPath then takes the given text over the
  // parsing name that ShowPIDLCrumbs stored, even when no PIDL could be made and the crumbs stay
  // as they were.
  if (KindOfPath(Value) != qzcrumb::TPathKind::None) {
    TAbsolutePIDL P(PathToPIDL(Application.Handle(), Value));
    if (P) {
      ShowPIDLCrumbs(P.get());
      P.reset();
      SetActive(FActive);
      Resize();
    }
    FPath = Value;
    return;
  }
  TPIDL IconPIDL;
  if (qzcrumb::IsFTPUrl(Value)) {
    // FTP crumbs are text-only. FPIDL is emptied, and the URL's PIDL is used only to pick the
    // icon.
    ClearCrumbs();
    FPIDL.reset();
    std::wstring BarPath;
    std::vector<qzcrumb::TTextCrumb> Crumbs = qzcrumb::FTPCrumbs(Value, BarPath);
    FPath = BarPath;
    IconPIDL.reset(PathToPIDL(nullptr, Value));
    for (const auto& C : Crumbs) AddCrumb(nullptr, C.Path, ModelToUseToEnum, C.DisplayText);
  } else {
    qzcrumb::TContainerSplit Split;
    // A path that cannot be split into an existing base and an inner part leaves the bar
    // unchanged.
    if (!qzcrumb::SplitContainerPath(Value, KindOfPath, Split)) return;
    // The base is tried with a trailing backslash first and then without.
    IconPIDL.reset(PathToPIDL(Application.Handle(), IncludeTrailingBackslash(Split.Base)));
    if (!IconPIDL) IconPIDL.reset(PathToPIDL(Application.Handle(), Split.Base));
    TBaseFrmLVModel* Saved = ModelToUseToEnum;
    // The base's crumbs are built with the shell model. The saved model is restored before the
    // inner crumbs are added, so those inner crumbs use the caller's model.
    ModelToUseToEnum = ShellModel;
    if (IconPIDL) ShowPIDLCrumbs(IconPIDL.get());
    ModelToUseToEnum = Saved;
    FPath = Value;
    for (const auto& C : qzcrumb::ContainerCrumbs(Split.Rest))
      AddCrumb(nullptr, C.Path, ModelToUseToEnum, C.DisplayText);
  }
  // When no PIDL for the icon could be made, the previous folder icon stays.
  if (IconPIDL) FFolderIcon = GetIconIndexOfPIDL(IconPIDL.get());
  IconPIDL.reset();
  SetActive(FActive);
  Resize();
}

TColor TCustomQZCrumbBar::GetBarColor(bool Hot, bool Background) const {
  // The background follows the caption colours. Text takes the skin's hot colour only when hot
  // under a non-default skin, and the caption text colour otherwise.
  if (Background) return FActive ? ColorActiveCaption : ColorInactiveCaption;
  if (Hot && !SkinManager().IsDefaultSkin()) return SkinColor(skncToolbarItem, sknsHotTrack, skeText);
  return FActive ? ColorActiveCaptionText : ColorInactiveCaptionText;
}

void TCustomQZCrumbBar::SetActive(bool Value) {
  FActive = Value;
  // Without a skin an active bar keeps the toolbar's own text colour.
  if (!(Value && SkinManager().IsDefaultSkin())) FMainToolbar->Font().SetColor(GetBarColor(false, false));
  FMainToolbar->SetColor(GetBarColor(false, true));
  // The scroller and the crumb strip copy the main strip's colours, so the three always match.
  for (TCustomControl* C : {FScrollWindow, static_cast<TCustomControl*>(FDynamicToolBar)}) {
    C->SetColor(FMainToolbar->Color());
    C->Font().SetColor(FMainToolbar->Font().Color());
    C->Invalidate();
  }
  FMainToolbar->Invalidate();
}

void TCustomQZCrumbBar::RepaintBar() {
  Repaint();
  SetActive(FActive);
  // The edit box gets the inactive caption background with the active caption text colour.
  FEditCrumb->SetColor(ColorInactiveCaption);
  FEditCrumb->Font().SetColor(ColorActiveCaptionText);
}

void TCustomQZCrumbBar::LayoutMain() {
  FMainToolbar->Relayout();
  const TCrumbItem& Root = FMainToolbar->Items[kRootArrowItem];
  // The scroller starts at the root arrow's right edge and takes the remaining width, or 0 when
  // none remains.
  int Left = Root.Left + Root.Width;
  int W = std::max(0, FMainToolbar->ClientWidth() - Left);
  FScrollWindow->SetBounds(Left, 0, W, FMainToolbar->ClientHeight());
}

void TCustomQZCrumbBar::Resize() {
  TCustomControl::Resize();
  // Returns early during construction, before the strips exist, and during destruction.
  if (FDestroying || !FMainToolbar || !FDynamicToolBar) return;
  FMainToolbar->Invalidate();
  // A main strip without width yet cannot place the scroller, so layout waits for a later resize.
  if (FMainToolbar->Width() == 0) return;
  LayoutMain();
  FDynamicToolBar->Relayout();
  FDynamicToolBar->SetHeight(FScrollWindow->ClientHeight());
  // The strip is shifted left by FScrollPos inside the scroller, so that part of a strip wider
  // than the scroller is hidden on the left.
  FScrollPos = qzcrumb::CrumbScrollPosition(FDynamicToolBar->Width(), FScrollWindow->Width());
  FDynamicToolBar->SetLeft(-FScrollPos);
  FDynamicToolBar->Invalidate();
}

void TCustomQZCrumbBar::SetEditing(bool Value) {
  if (Value) {
    // OnBeginEdit runs before the edit is filled with FPath and shown.
    FEditing = true;
    if (OnBeginEdit) OnBeginEdit(this);
    FEditCrumb->SetText(FPath);
    FEditCrumb->SetAlign(alClient);
    FMainToolbar->Hide();
    FEditCrumb->Show();
    FGoButton->Show();
    if (ControlCanFocus(FEditCrumb)) FEditCrumb->SetFocus();
  } else {
    FEditing = false;
    // Only a visible edit is hidden and reported through OnEndEdit. A second call, such as OnExit
    // after Escape, finds it hidden and only clears FEditing.
    if (FEditCrumb->Visible()) {
      FEditCrumb->Hide();
      FGoButton->Hide();
      FMainToolbar->Show();
      if (OnEndEdit) OnEndEdit(this);
    }
  }
}

void TCustomQZCrumbBar::ReportPIDL(PItemIDList P) {
  if (!OnNewPath) return;
  std::wstring Name;
  GetPIDLParsingName(P, Name);
  // Handlers get a fresh clone only when ReturnPIDLInNewPathEvent is set, and null otherwise.
  OnNewPath(Name, ReturnPIDLInNewPathEvent ? ILClone(P) : nullptr);
}

void TCustomQZCrumbBar::ReportText(const std::wstring& Text) {
  if (OnNewPath) OnNewPath(Text, nullptr);
}

void TCustomQZCrumbBar::Go() {
  // The typed text is normalised and its environment variables are expanded before it is tested.
  std::wstring Text = ExpandEnvironmentPath(qzcrumb::NormaliseTypedPath(FEditCrumb->Text()));
  bool Reported = false;
  if (!Text.empty() && DirectoryExists(Text)) {
    wchar_t Buf[MAX_PATH * 4];
    // An existing directory is made absolute, so "C:\Data\..\X" becomes "C:\X". A result of 0 or
    // one that does not fit the buffer keeps the text as typed.
    DWORD N = GetFullPathNameW(Text.c_str(), MAX_PATH * 4, Buf, nullptr);
    std::wstring Full = N > 0 && N < MAX_PATH * 4 ? std::wstring(Buf, N) : Text;
    if (TAbsolutePIDL P(PathToPIDL(nullptr, Full)); P) {
      ReportPIDL(P.get());
      P.reset();
      Reported = true;
    }
  }
  // Anything not reported as a PIDL, such as an FTP URL, an archive path or a missing folder, goes
  // out as plain text.
  if (!Reported) ReportText(Text);
  SetEditing(false);
}

// Clears every check mark, then marks the crumb under the cursor together with its arrow and
// returns that crumb's path, a fresh clone of its PIDL and its item. A hit on an arrow maps to the
// crumb on its left. Off any crumb, the bar's own path and PIDL are returned with DynItem null. If
// the cursor cannot be read, everything stays empty and the marks are not cleared.
void TCustomQZCrumbBar::GetHitInfo(PItemIDList& aPIDL, std::wstring& aPath, TCrumbItem*& DynItem) {
  aPIDL = nullptr;
  aPath.clear();
  DynItem = nullptr;
  POINT P;
  if (!GetCursorPos(&P)) return;
  P = FDynamicToolBar->ScreenToClient(P);
  auto& Items = FDynamicToolBar->Items;
  for (auto& It : Items) It.Checked = false;
  int Hit = FDynamicToolBar->ItemAtPos(P);
  int Crumb = -1, Partner = -1;
  if (Hit >= 0) {
    if (Items[static_cast<size_t>(Hit)].IsArrow) {
      Crumb = Hit - 1;
      Partner = Hit;
    } else {
      Crumb = Hit;
      Partner = Hit + 1 < static_cast<int>(Items.size()) ? Hit + 1 : -1;
    }
  }
  if (Crumb >= 0) {
    TCrumbItem& C = Items[static_cast<size_t>(Crumb)];
    if (C.Tag >= 0 && C.Tag < CrumbCount()) {
      aPath = FSubDirList[static_cast<size_t>(C.Tag)];
      PItemIDList CP = FSubPIDLList[static_cast<size_t>(C.Tag)].get();
      aPIDL = CP ? ILClone(CP) : nullptr;
      DynItem = &C;
      C.Checked = true;
      if (Partner >= 0) Items[static_cast<size_t>(Partner)].Checked = true;
      FDynamicToolBar->Invalidate();
      return;
    }
  }
  aPath = FPath;
  aPIDL = FPIDL ? ILClone(FPIDL.get()) : nullptr;
  FDynamicToolBar->Invalidate();
}

void TCustomQZCrumbBar::DragLeave() {
  // Removes the marks that GetHitInfo left and repaints at once.
  for (auto& It : FDynamicToolBar->Items) It.Checked = false;
  FDynamicToolBar->Repaint();
}

void TCustomQZCrumbBar::SetFilteredButtonImage(TCustomImageList* ImagesList, int ImageIndex) {
  // A negative index drops the image list, and Paint then draws nothing for the filter item.
  FFilteredImages = ImageIndex >= 0 ? ImagesList : nullptr;
  FFilteredImageIndex = ImageIndex;
  FMainToolbar->Invalidate();
}

void TCustomQZCrumbBar::SetFilteredButtonHint(const std::wstring& Value) {
  FMainToolbar->Items[kFilteredItem].Hint = Value;
}

void TCustomQZCrumbBar::SetFilteredButtonVisible(bool Value) {
  FFilteredVisible = Value;
  FMainToolbar->Items[kFilteredItem].Visible = Value;
  // Resize re-lays the main strip, so the scroller moves as the filter item appears or goes.
  Resize();
}

void TCustomQZCrumbBar::ApplyTextScale(int OldScalePercent, int NewScalePercent) {
  // Scales the parent height, the Go button width and the list's row height by New/Old. Going from
  // 100 to 125 turns 24 into 30. An old scale of zero or less changes nothing.
  if (OldScalePercent <= 0) return;
  if (Parent()) Parent()->SetHeight(MulDiv(Parent()->Height(), NewScalePercent, OldScalePercent));
  FGoButton->SetWidth(MulDiv(FGoButton->Width(), NewScalePercent, OldScalePercent));
  PopupComboVT()->SetRowHeight(MulDiv(PopupComboVT()->RowHeight(), NewScalePercent, OldScalePercent));
  Resize();
}

void TCustomQZCrumbBar::SetBarHint(const std::wstring& Value) {
  SetHint(Value);
  FDynamicToolBar->BaseHint = Value;
  FDynamicToolBar->SetHint(Value);
}

void TCustomQZCrumbBar::ApplySizeLimits(int DefaultMaxWidth) {
  TPopupComboVT& L = *PopupComboVT();
  // A limit that is not set defaults to 400 px high, and to DefaultMaxWidth wide (300 under a
  // crumb, 200 under the root arrow), both scaled.
  L.MaxHeight = PopupMaxHeight > 0 ? PopupMaxHeight : ScaleValue(400);
  L.MaxWidth = PopupMaxWidth > 0 ? PopupMaxWidth : ScaleValue(DefaultMaxWidth);
  // The form's width beyond its row control plus one row. A form 200 wide, a control 180 wide and
  // rows 17 high give 37.
  L.MinHeight = L.Width() - L.VT()->Width() + L.RowHeight();
  L.MinWidth = ScaleValue(120);
}

void TCustomQZCrumbBar::CrumbClick(int ItemIndex) {
  // Takes any item index from the strip. Out-of-range indices and items whose Tag is not a crumb
  // are ignored.
  if (ItemIndex < 0 || ItemIndex >= static_cast<int>(FDynamicToolBar->Items.size())) return;
  const TCrumbItem& Item = FDynamicToolBar->Items[static_cast<size_t>(ItemIndex)];
  const int i = Item.Tag;
  if (i < 0 || i >= CrumbCount()) return;
  PItemIDList CP = FSubPIDLList[static_cast<size_t>(i)].get();
  // A click on the crumb itself reports its PIDL, or its text path when it has none.
  if (!Item.IsArrow) {
    if (CP)
      ReportPIDL(CP);
    else
      ReportText(FSubDirList[static_cast<size_t>(i)]);
    return;
  }
  TBaseFrmLVModel* Model = FSubModelToEnum[static_cast<size_t>(i)];
  bool HasSub = false;
  // Before opening anything, sub-folders are checked: shell crumbs through their parent folder,
  // text crumbs through their model. Without sub-folders the arrow only beeps.
  if (CP) {
    TComPtr<IShellFolder> Folder;
    PItemIDList Last = nullptr;
    const HRESULT Hr = BindToParentFolder(CP, nullptr, Folder, Last);
    if (SUCCEEDED(Hr) && Folder) HasSub = HasChildSubFolders(Folder.get(), Last);
  } else {
    HasSub = Model && Model->HasSubFolder(FSubDirList[static_cast<size_t>(i)]);
  }
  if (!HasSub) {
    MessageBeep(MB_OK);
    return;
  }
  TPopupComboVT& L = *PopupComboVT();
  L.CloseList();
  L.IsLikeMenu = PopupIsLikeMenu;
  L.SetIsPIDLEnum(PopupIsPIDLEnum);
  // The list only borrows the PIDL to highlight, so the bar keeps a clone of its current folder
  // alive until PopupClose.
  FHighlightPIDL.reset(FPIDL ? ILClone(FPIDL.get()) : nullptr);
  L.PIDLPathToHighlight = FHighlightPIDL.get();
  L.ModelInUse = Model;
  try {
    // SetRootPIDL takes ownership of its own clone. An empty folder raises EListError, which
    // undoes the highlight and empties the list.
    if (CP)
      L.SetRootPIDL(ILClone(CP));
    else
      L.SetRootPath(FSubDirList[static_cast<size_t>(i)]);
  } catch (const EListError&) {
    // An empty folder is not an error the user has to read: the arrow just beeps.
    L.PIDLPathToHighlight = nullptr;
    FHighlightPIDL.reset();
    L.CleanAllItems();
    MessageBeep(MB_OK);
    return;
  }
  RECT R = Item.BoundsRect(FDynamicToolBar->Height());
  // The list opens under the arrow, 60 scaled pixels left of its right edge, after the crumb's
  // strip position is corrected for the scroll offset and the scroller's place.
  POINT P = ClientToScreen(POINT{R.right - ScaleValue(60) - FScrollPos + FScrollWindow->Left(), R.bottom});
  L.SetBounds(P.x, P.y, L.Width(), L.Height());
  ApplySizeLimits(300);
  L.FitToContent();
  L.FormResize();
  // The list is sized to its content before it is placed. A list passing the screen's right edge
  // goes to the left of the bar's right edge.
  L.CorrectFormPosition(ClientToScreen(POINT{0, 0}).x + Width());
  L.OnNeedToClose = [this](TPopupComboVT* S, bool Lost, bool Sel, bool FocusParent, PItemIDList PIDL,
                           const std::wstring& Path) { PopupClose(S, Lost, Sel, FocusParent, PIDL, Path); };
  L.Show();
  if (ControlCanFocus(L.VT())) L.VT()->SetFocus();
  // Recording the arrow lets PopupClose uncheck it. The check mark shows which arrow is open.
  FPopupedItem = ItemIndex;
  FDynamicToolBar->Items[static_cast<size_t>(ItemIndex)].Checked = true;
  FDynamicToolBar->Invalidate();
}

void TCustomQZCrumbBar::RootArrowClick() {
  TPopupComboVT& L = *PopupComboVT();
  L.CloseList();
  L.IsLikeMenu = PopupIsLikeMenu;
  L.SetIsPIDLEnum(PopupIsPIDLEnum);
  L.ModelInUse = ShellModel;
  FHighlightPIDL.reset(FPIDL ? ILClone(FPIDL.get()) : nullptr);
  L.PIDLPathToHighlight = FHighlightPIDL.get();
  try {
    // Lists the desktop's children, then adds the desktop itself as the first row and a "-" text
    // row after it.
    L.SetRootPIDL(ILClone(DesktopPIDL));
  } catch (const EListError&) {
    L.PIDLPathToHighlight = nullptr;
    FHighlightPIDL.reset();
    MessageBeep(MB_OK);
    return;
  }
  L.AddPIDLItem(ILClone(DesktopPIDL), 0);
  L.AddItem(std::wstring(1, L'-'), std::wstring(), -1, 1);
  const TCrumbItem& Root = FMainToolbar->Items[kRootArrowItem];
  // The list opens under the root arrow's left edge, and that same x is the edge it moves left of.
  POINT P = FMainToolbar->ClientToScreen(POINT{Root.Left, FMainToolbar->Height()});
  L.SetBounds(P.x, P.y, L.Width(), L.Height());
  ApplySizeLimits(200);
  L.FitToContent();
  L.CorrectFormPosition(P.x);
  L.FormResize();
  L.OnNeedToClose = [this](TPopupComboVT* S, bool Lost, bool Sel, bool FocusParent, PItemIDList PIDL,
                           const std::wstring& Path) { PopupClose(S, Lost, Sel, FocusParent, PIDL, Path); };
  L.Show();
  if (ControlCanFocus(L.VT())) L.VT()->SetFocus();
  FMainToolbar->Items[kRootArrowItem].Checked = true;
  // -2 tells PopupedItem that the root arrow, not a crumb, is open.
  FPopupedItem = -2;
  FMainToolbar->Invalidate();
}

void TCustomQZCrumbBar::PopupClose(TPopupComboVT* Sender, bool SenderLostFocus, bool Selected, bool FocusParentForm,
                                   PItemIDList SelectedFullPIDL, const std::wstring& StringPath) {
  (void)Sender;
  (void)FocusParentForm;
  TPopupComboVT& L = *PopupComboVT();
  // The handler is cleared before the list is closed and emptied, so no call made during that work
  // reaches the bar again.
  L.OnNeedToClose = nullptr;
  L.CloseList();
  L.CleanAllItems();
  L.PIDLPathToHighlight = nullptr;
  FHighlightPIDL.reset();
  if (TCrumbItem* Open = PopupedItem()) Open->Checked = false;
  FPopupedItem = -1;
  FMainToolbar->Invalidate();
  FDynamicToolBar->Invalidate();
  // Wrapping the PIDL frees it on every path, including cancel and loss of focus.
  TAbsolutePIDL Selection(SelectedFullPIDL);  // handed over by the list
  // Only a real choice in a list that kept focus is reported, as a PIDL when there is one and as
  // the text path otherwise.
  if (!SenderLostFocus && Selected) {
    if (Selection) {
      ReportPIDL(Selection.get());
      Selection.reset();
    } else {
      ReportText(StringPath);
    }
  }
}
