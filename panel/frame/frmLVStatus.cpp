// Around the panel's list: the folder-tree and drive side panes, the status bars (folder
// statistics, free space with the used-space gauge, selection summary), the breadcrumb bar's
// hint, the item info tips and the folder-size calculation.
#include <algorithm>
#include <cmath>

#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/requests/uOnlineStorageStatus.h"
#include "foundation/ui/QZHintWindow.h"
#include "foundation/ui/uQZImages.h"
#include "models/shellfolder/frmLVShellModel.h"
#include "panel/navigation/QZCrumbBar.h"
#include "panel/frame/frmLV.h"
#include "panel/frame/frmLVSearch.h"
#include "panel/navigation/frmShellTree.h"
#include "panel/navigation/uFramePanelDrives.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vtree/VirtualTrees.h"
#include "platform/ui/TextExtent.h"

// Total 0 counts as a full disk (100). Free is capped at Total, so the subtraction never wraps.
// The used share is rounded to the nearest whole percent: Total 1000 and free 250 give 75; Total 3
// and free 1 give 66.67, shown as 67.
int DiskUsedPercent(std::uint64_t Total, std::uint64_t FreeToCaller) {
  if (Total == 0) return 100;
  const double Used = static_cast<double>(Total - std::min(FreeToCaller, Total));
  return static_cast<int>(std::lround(Used / static_cast<double>(Total) * 100.0));
}

// The percent is clamped to 0..100 before it picks the gauge colour, so out-of-range values get
// the colour of the nearest end.
COLORREF GaugeColorForPercent(int Percent) { return qzdrives::GaugeColor(std::clamp(Percent, 0, 100)); }

// ---------------------------------------------------------------------------------------------
// Disk gauge

int TDiskGauge::Percent() const {
  // Position is clamped into [Min, Max], and any position at or below Min gives 0. With Min 0, Max
  // 100 and Position 75 the result is 75. Integer division truncates, and Min not below Max also
  // gives 0.
  const int P = std::clamp(Position, Min, Max);
  return (Min < Max && P > Min) ? P * 100 / (Max - Min) : 0;
}

// The raw value is kept, while the caption uses the clamped percent. Invalidate makes Paint draw
// the new fill and text.
void TDiskGauge::SetPosition(int Value) {
  Position = Value;
  SetCaption(std::to_wstring(Percent()) + L"%");
  Invalidate();
}

// The client area is filled white inside a black frame. A bar in the colour of the percent then
// fills the inner width, and the caption is centred on top with a transparent background. Each
// paint creates its own brushes and deletes them; the stock frame brush is not deleted.
void TDiskGauge::Paint() {
  TCanvas& C = Canvas();
  RECT R = ClientRect();
  HDC DC = C.Handle();
  HBRUSH White = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(DC, &R, White);
  DeleteObject(White);
  FrameRect(DC, &R, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const int P = Percent();
  // The inner width excludes the one-pixel frame on each side. For a client width of 102 and 40
  // percent, the fill is 100 * 40 / 100 = 40 pixels from left + 1.
  RECT Fill{R.left + 1, R.top + 1, R.left + 1 + (R.right - R.left - 2) * P / 100, R.bottom - 1};
  HBRUSH B = CreateSolidBrush(GaugeColorForPercent(P));
  FillRect(DC, &Fill, B);
  DeleteObject(B);
  SetBkMode(DC, TRANSPARENT);
  std::wstring T = Caption();
  DrawTextW(DC, T.c_str(), static_cast<int>(T.size()), &R, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// ---------------------------------------------------------------------------------------------
// Side panes

void TFrame2::spShellTreeClick(TObject*) {
  FrameEnter();
  svTree->SetOpened(!svTree->Opened());
}

// The shell tree is initialised once, on the first opening. An exception there is swallowed, so
// the pane still opens.
void TFrame2::TreePaneOpened() {
  if (!frmShellTree1->Initialised()) {
    try {
      frmShellTree1->InitShellTree();
    } catch (...) {
    }
  }
  frmShellTree1->SetVisible(true);
  // The flag is raised only while the tree selects the panel's current folder. It is lowered again
  // whether or not a PIDL was there to select.
  frmShellTree1->SkipNextChange = true;
  if (PItemIDList P = FullPIDL()) frmShellTree1->SelectNodeByPIDL(P);
  frmShellTree1->SkipNextChange = false;
  splTree->SetVisible(true);
  // The splitter sits at the tree pane's right edge.
  splTree->SetLeft(svTree->Left() + svTree->Width());
  if (frmShellTree1->TreeView()->CanFocus()) frmShellTree1->TreeView()->SetFocus();
}

void TFrame2::spShellDrivesClick(TObject*) { svDrives->SetOpened(!svDrives->Opened()); }

void TFrame2::ShowDrivesPane() { svDrives->SetOpened(true); }

// Closing is asked for only when the pane is open.
void TFrame2::HideDrivesPane() {
  if (svDrives->Opened()) svDrives->SetOpened(false);
}

// The drive bar is refilled on every opening, and a failure there still lets the pane show. The
// list then takes focus, and the button of the current folder's drive is focused and checked.
void TFrame2::DrivesPaneOpened() {
  try {
    FrmPanelDrive1->Populate(false);  // first opening, or drives changed while it was closed
  } catch (...) {
  }
  FrmPanelDrive1->SetVisible(true);
  FocusList();
  if (PItemIDList P = FullPIDL()) FrmPanelDrive1->FocusAndCheckBtn(P);
}

void TFrame2::PanelPlusClick() {
  if (OnQueryFavoritesShow) OnQueryFavoritesShow(this);
}

// ---------------------------------------------------------------------------------------------
// Status bars

void TFrame2::UpdateDiskGauge() {
  // Without a controller nothing changes, not even the status bar height.
  if (!MyFrmLVControler) return;
  std::wstring Root = MyFrmLVControler->Path();
  // A trailing backslash is added: C:\Data becomes C:\Data\.
  if (!Root.empty() && Root.back() != L'\\') Root += L'\\';
  std::uint64_t Free = 0, Total = 0;
  // Virtual folders and an empty path get no space query and end in the cleared, gauge-hidden
  // state.
  bool Ok = !ReturnIsPathVirtual() && !Root.empty();
  if (Ok) {
    // A DiskSpace function, when set, replaces the Win32 query.
    if (DiskSpace) {
      Ok = DiskSpace(Root, Free, Total);
    } else {
      // F and T are read even after a failed call, but then Ok is false and the values go unused.
      ULARGE_INTEGER F, T;
      Ok = GetDiskFreeSpaceExW(Root.c_str(), &F, &T, nullptr);
      Free = F.QuadPart;
      Total = T.QuadPart;
    }
  }
  if (!Ok) {
    FFreeSpaceText.clear();
    FFreeSpaceShortText.clear();
    stbLbl1->SetCaption(std::wstring());
    stbLbl1->SetHint(std::wstring());
    pbDiskGauge->SetVisible(false);
  } else {
    // The long text is the caption and the start of the hint. The short text, with fewer figures,
    // is what FitStatusTexts shows when the long one does not fit.
    FFreeSpaceText =
        Format(GetLangConstant(L"QZDiskFreeSpaceByteUnit"),
               {FormatFileSize(5, static_cast<double>(Free)), FormatFileSize(0, static_cast<double>(Free)),
                FormatFileSize(5, static_cast<double>(Total)), FormatFileSize(0, static_cast<double>(Total))});
    FFreeSpaceShortText =
        Format(GetLangConstant(L"QZDiskFreeSpaceDynUnit"),
               {FormatFileSize(5, static_cast<double>(Free)), FormatFileSize(5, static_cast<double>(Total))});
    stbLbl1->SetCaption(FFreeSpaceText);
    // With Max 100 the used percent passes straight through as the position, so a Min of 0 makes
    // the gauge show exactly that number.
    pbDiskGauge->Max = 100;
    pbDiskGauge->SetPosition(DiskUsedPercent(Total, Free));
    stbLbl1->SetHint(FFreeSpaceText + L"\r\n" + GetLangConstant(L"QZDiskFreeSpaceByteUnitHint"));
    pbDiskGauge->SetHint(stbLbl1->Hint());
    pbDiskGauge->SetVisible(true);
  }
  // This runs on both branches, and the texts are refit for the new state.
  UpdateStatusBarsHeight();
}

void TFrame2::UpdateFolderStats() {
  TFrmLVControler* C = MyFrmLVControler;
  if (!C) return;
  int64 Count = C->Count();
  // A ".." row at index 0 is not counted. Eleven rows with ".." first give 10.
  if (Count > 0 && C->ItemIsUpDirDotDot(0)) --Count;
  // The listing note, when present, follows the figures after "; ".
  stbLbl0->SetCaption(
      Format(GetLangConstant(L"QZListStats"),
             {std::to_wstring(Count), std::to_wstring(C->NbrOfFolders()), std::to_wstring(C->NbrOfFiles()),
              FormatFileSize(5, static_cast<double>(C->TotFileSize()))}) +
      (C->ListingNote().empty() ? std::wstring() : L"; " + C->ListingNote()));
  stbLbl0->SetHint(stbLbl0->Caption() + L"\r\n" + GetLangConstant(L"QZListStatsHint"));
  UpdateStatusBarsHeight();
}

namespace {
// Every figure starts at zero, so any that ReturnSelectionStats leaves unset reads as 0.
struct TSelStats {
  int64 Items = 0, Files = 0, Folders = 0, Virtuals = 0, SizeFiles = 0, SizeFolders = 0;
};
TSelStats SelectionStats(TFrmLVControler& C) {
  TSelStats S;
  C.ReturnSelectionStats(S.Items, S.Files, S.Folders, S.Virtuals, S.SizeFiles, S.SizeFolders);
  return S;
}
std::wstring FormatSelection(const wchar_t* Constant, const TSelStats& S) {
  // The size shown is files plus folders together, formatted in two forms.
  const double Size = static_cast<double>(S.SizeFiles + S.SizeFolders);
  return Format(GetLangConstant(Constant),
                {std::to_wstring(S.Items), std::to_wstring(S.Files), std::to_wstring(S.Folders),
                 std::to_wstring(S.Virtuals), FormatFileSize(5, Size), FormatFileSize(0, Size)});
}
}  // namespace

// The selection bar's hint repeats its caption, so a cut-off caption can still be read in full.
void TFrame2::SetAppHintToSelectionState() {
  if (!MyFrmLVControler) return;
  stbLbl2->SetCaption(FormatSelection(L"QZListStatsSelection", SelectionStats(*MyFrmLVControler)));
  stbLbl2->SetHint(stbLbl2->Caption());
  UpdateStatusBarsHeight();
}

void TFrame2::UpdateStatusBarsHeight() {
  // The status panel is as tall as its two bars stacked; the texts are then refit to the width.
  pnlStatusBars->SetHeight(SpTBXStatusBar1->Height() + SpTBXStatusBar2->Height());
  FitStatusTexts();
}

namespace {
int TextWidthOf(TControl* C, const std::wstring& Text) { return ScreenTextExtent(C->Font(), Text).cx; }
}  // namespace

void TFrame2::FitStatusTexts() {
  // The folder figures take what their text needs (at most half the bar), the free space the
  // rest; a free space that does not fit there drops its byte counts, which stay in its hint.
  const int Padding = 12;
  // The width left for the two labels excludes the gauge, but only while the gauge is visible.
  const int Bar = SpTBXStatusBar1->ClientWidth() - (pbDiskGauge->Visible() ? pbDiskGauge->Width() : 0);
  // A bar not yet laid out (zero width or less) leaves the labels as they are.
  if (Bar <= 0) return;
  // For example, with Bar 400 and a stats text of 150 pixels, the stats label gets min(162, 200) =
  // 162, leaving 238 for the free space.
  const int Stats = std::min(TextWidthOf(stbLbl0, stbLbl0->Caption()) + Padding, Bar / 2);
  if (Stats != stbLbl0->Width()) stbLbl0->SetWidth(Stats);
  // Without free-space text only the stats label is sized.
  if (FFreeSpaceText.empty()) return;
  const int Room = Bar - Stats;
  // Continuing the example, a long text of 260 pixels needs 272 > 238, so the short text is shown.
  const std::wstring& Shown =
      TextWidthOf(stbLbl1, FFreeSpaceText) + Padding <= Room ? FFreeSpaceText : FFreeSpaceShortText;
  if (stbLbl1->Caption() != Shown) stbLbl1->SetCaption(Shown);
}

void TFrame2::ApplyTextScale(int OldScalePercent, int NewScalePercent) {
  // No change, or a non-positive percent, leaves everything alone.
  if (OldScalePercent == NewScalePercent || OldScalePercent <= 0 || NewScalePercent <= 0) return;
  // The image lists scale from the screen's own percent, not from the old text scale. A screen at
  // 150 and a text scale of 125 give MulDiv(150, 125, 100) = 188.
  for (TCustomImageList* L : {virtImgLstTools, virtImgLstOnlineIcons})
    if (auto* Images = dynamic_cast<TQZProgramImages*>(L))
      Images->SetScalePercent(MulDiv(QZImageScreenPercent(), NewScalePercent, 100));
  QZCrumbBar1->ApplyTextScale(OldScalePercent, NewScalePercent);
  // The drive buttons' height comes from their default height times the new percent, so repeated
  // changes do not pile up rounding.
  FrmPanelDrive1->SetButtonHeight(MulDiv(FrmPanelDrive1->DefaultButtonHeight(), NewScalePercent, 100));
  // A drive bar not made yet fills itself, at the new height, when its pane first opens: made
  // here it would cost every start the windows of a pane that no one has opened.
  if (svDrives->Content()->HandleAllocated()) FrmPanelDrive1->Populate(false);
  // Widths scale by the ratio of new to old: 40 at 100 going to 125 becomes 50.
  auto Scaled = [&](int V) { return MulDiv(V, NewScalePercent, OldScalePercent); };
  svDrives->CompactWidth = Scaled(svDrives->CompactWidth);
  svDrives->OpenedWidth = Scaled(svDrives->OpenedWidth);
  svTree->CompactWidth = Scaled(svTree->CompactWidth);
  // A closed pane takes its compact width. An open drive pane takes its opened width. An open tree
  // keeps its current width, since the tree has no opened width here.
  for (TPanelSplitView* V : {svTree, svDrives}) {
    V->Button()->SetWidth(Scaled(V->Button()->Width()));
    if (!V->Opened())
      V->SetWidth(V->CompactWidth);
    else if (V == svDrives)
      V->SetWidth(V->OpenedWidth);
  }
  // The search sheet exists only once made, hence the null check. FrameResize then lays the frame
  // out again at the new sizes.
  if (pnlSearch) pnlSearch->ApplyTextScale(OldScalePercent, NewScalePercent);
  FrameResize();
}

// Texts built from language constants are rebuilt. Folder statistics and the breadcrumb hint are
// left alone in search mode.
void TFrame2::DKLCLanguageChanged() {
  if (MyFrmLVControler) {
    MyFrmLVControler->LanguageHasChanged();
    UpdateDiskGauge();
    SetAppHintToSelectionState();
    if (!FSearchMode) {
      UpdateFolderStats();
      UpdateCrumbBarHint();
    }
  }
  QZCrumbBar1->SetFilteredButtonHint(GetLangConstant(L"frmLVCrumbFilterHint"));
  // The hint is set on each mask combo that exists.
  if (pnlSearch)
    for (TControl* Mask :
         {static_cast<TControl*>(pnlSearch->cboFileMasksLite), static_cast<TControl*>(pnlSearch->cboFileMasks)})
      if (Mask) Mask->SetHint(GetLangConstant(L"QZCommMaskHint"));
}

void TFrame2::UpdateCrumbBarHint() {
  TFrmLVControler* C = MyFrmLVControler;
  if (!C) return;
  std::wstring H = GetLangConstant(L"QZListCurPath") + L"\r\n";
  // The address comes before the bracketed path only when the model in use is this file system's
  // model and the path is a virtual folder.
  if (C->ModelInUse() == C->ModelInUseForThisFS() && C->PathIsVirtualFolder()) H += C->Address();
  H += L"[" + C->Path() + L"]";
  QZCrumbBar1->SetBarHint(H);
}

// ---------------------------------------------------------------------------------------------
// Info tips

namespace {
// One tip serves the whole application. GInfoTipPanel tells which panel last showed it, so one
// panel's calls do not mistake another panel's tip for their own.
TQZHintWindow* GInfoTip = nullptr;
const TFrame2* GInfoTipPanel = nullptr;  // the panel whose item the tip shows

// Owned by the application, so that closing the panel that made it leaves it to the others. The
// application frees it with its other components at the end of its run, before the main window
// (made earlier) closes its panels, which hide the tip: it forgets itself when it goes.
class TPanelInfoTip : public TQZHintWindow {
 public:
  using TQZHintWindow::TQZHintWindow;
  // Clearing the global lets InfoTip() and the other methods see null after the tip is freed,
  // rather than a freed object.
  ~TPanelInfoTip() override {
    if (GInfoTip == this) GInfoTip = nullptr;
  }
};
}  // namespace

TQZHintWindow* TFrame2::InfoTip() { return GInfoTip; }

void TFrame2::HideInfoTip() {
  if (GInfoTip && GInfoTip->Visible()) GInfoTip->HideHint();
}

void TFrame2::DisplayItemInfoTip(int ItemIndex, bool AtCursorPos) {
  TFrmLVControler* C = MyFrmLVControler;
  // Nothing is shown while the list scrolls.
  if (!C || ListviewIsScrolling) return;
  // A visible tip already showing this item for this panel is left as it is, so repeated hover
  // calls do not flicker.
  if (GInfoTip && GInfoTip->Visible() && GInfoTip->Tag == ItemIndex && GInfoTipPanel == this) return;
  if (!C->ItemExist(ItemIndex)) {
    HideInfoTip();
    return;
  }
  const TSelStats S = SelectionStats(*C);
  // A thumbnail beside the text where the list shows none; one not made yet is asked for and
  // joins the tip when it arrives (InfoTipThumbnailArrived).
  PFSItem FSItem = C->GetItemFSItem(ItemIndex);
  // A thumbnail is considered only when the setting is on and the list itself is not in a
  // thumbnail view.
  const bool ListThumbs = frmLVSyncsManager1->IsViewModeWithThumbs();
  bool ThumbWanted = false;
  if (GlobalSettings::Files::ThumbnailInInfotip && FSItem && !ListThumbs) {
    const bool HasThumb = FSItem->ThumbRqstFrmt && FSItem->ThumbRqstFrmt->HasBitmap();
    // For a file without a bitmap, the model's thumbnail callback is pointed at this panel, and
    // ThumbWanted is whatever GenerateThumbnails returns. Otherwise a thumbnail is wanted only if
    // one exists and is not marked for view only, so a folder without one gets none.
    if (!FSItem->IsFolder && !HasThumb) {
      if (auto* M = dynamic_cast<TCommonFrmLVModel*>(C->ModelInUse()))
        M->OnThumbnailResult = [this](PFSItem Arrived) { InfoTipThumbnailArrived(Arrived); };
      ThumbWanted = C->GenerateThumbnails(static_cast<unsigned>(ItemIndex), false);
    } else {
      ThumbWanted = HasThumb && !FSItem->ThumbIsForViewOnly;
    }
  }
  std::wstring Text;
  C->GetNodeHintText(ItemIndex, Text);
  // With a selection, an item with no hint text and no thumbnail shows a fixed "no info" text
  // instead of hiding.
  if (Text.empty() && !ThumbWanted && S.Items > 0) Text = GetLangConstant(L"QZListNoInfoTip");
  // An empty text still shows the tip when a thumbnail is wanted for a file; it then carries only
  // the picture.
  if (Text.empty() && !(ThumbWanted && FSItem && !FSItem->IsFolder)) {
    HideInfoTip();
    return;
  }
  // The tip is made once, on first use, and owned by the application. FollowMouse is set only
  // then, so later calls with another AtCursorPos do not change it.
  if (!GInfoTip) {
    GInfoTip = new TPanelInfoTip(&Application);
    GInfoTip->SetColor(Application.HintColor);
    GInfoTip->FollowMouse = AtCursorPos;
  }
  GInfoTip->Header = S.Items > 0 ? FormatSelection(L"QZListStatsSelectionHint", S) : std::wstring();
  // The tip's size is measured for the text with a 500-pixel width limit.
  RECT R = GInfoTip->CalcHintRect(500, Text, nullptr);
  const int W = R.right - R.left, H = R.bottom - R.top;
  // Below the item (or the pointer), kept inside the list and the desktop.
  RECT Item = frmLVSyncsManager1->GetDisplayRect(ItemIndex);
  POINT Pos{Item.left, Item.bottom};
  // At the pointer, the tip goes 15 pixels to the right of it. In report view it stays just below
  // the item's row; in other views it goes 15 pixels below the pointer.
  if (AtCursorPos) {
    POINT Cur;
    GetCursorPos(&Cur);
    Pos = frmLVSyncsManager1->ListScreenToClient(Cur);
    Pos.x += 15;
    Pos.y = frmLVSyncsManager1->ViewMode() == vmReport ? Item.bottom : Pos.y + 15;
  }
  Pos = frmLVSyncsManager1->ListClientToScreen(Pos);
  TWinControl* L = frmLVSyncsManager1->CurrentListView();
  RECT LR{0, 0, L->ClientWidth(), L->ClientHeight()};
  POINT LTL = L->ClientToScreen(POINT{0, 0});
  // Only the horizontal position is kept in bounds. The tip is first pulled left to end at the
  // list's right edge. A list narrower than the tip aligns the tip to the list's left edge. Last,
  // the tip is pulled left to end at the virtual desktop's right edge.
  if (Pos.x + W > LTL.x + LR.right) Pos.x = LTL.x + LR.right - W;
  if (LR.right < W) Pos.x = LTL.x;
  const int DesktopRight = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  if (Pos.x + W > DesktopRight) Pos.x = DesktopRight - W;
  // Item index and panel are recorded before showing, so the same-item check and
  // InfoTipThumbnailArrived can match later calls against them.
  GInfoTip->Tag = ItemIndex;
  GInfoTipPanel = this;
  GInfoTip->ActivateHint(RECT{Pos.x, Pos.y, Pos.x + W, Pos.y + H}, Text);
  // Passing nullptr clears any thumbnail left from the previous item.
  ShowInfoTipThumbnail(ThumbWanted ? FSItem : nullptr);
}

void TFrame2::ShowInfoTipThumbnail(PFSItem Item) {
  if (!GInfoTip) return;
  // No item, no bitmap, or a view-only thumbnail clears the picture rather than keeping an old
  // one.
  if (!Item || !Item->ThumbRqstFrmt || !Item->ThumbRqstFrmt->HasBitmap() || Item->ThumbIsForViewOnly) {
    GInfoTip->UpdateBitmap(nullptr);
    return;
  }
  TBitmap Copy;
  Copy.AssignHandle(Item->ThumbRqstFrmt->Bitmap());  // a copy: the item keeps its own
  GInfoTip->UpdateBitmap(&Copy);
}

void TFrame2::InfoTipThumbnailArrived(PFSItem Item) {
  // Only for the item the tip still shows, from this panel.
  TFrmLVControler* C = MyFrmLVControler;
  if (!C || !GInfoTip || !GInfoTip->Visible() || GInfoTipPanel != this) return;
  // The list may have changed since the request, so the item now at the tip's index must be the
  // very item that arrived.
  if (C->GetItemFSItem(GInfoTip->Tag) != Item) return;
  ShowInfoTipThumbnail(Item);
}

// ---------------------------------------------------------------------------------------------
// Folder sizes

void TFrame2::CalcDirSize(bool AllFolders) {
  TFrmLVControler* C = MyFrmLVControler;
  // A size box already showing blocks a second run.
  if (!C || FSizeBoxShowing) return;
  TfrmLVSyncsManager* V = frmLVSyncsManager1;
  const int Focused = C->GetFocusedItemIndex();
  // Outside report view, or in single mode when the focused item is not a folder or is already
  // selected, the key instead toggles the focused item's selection and repaints it. In report
  // view, all-folders mode always goes on.
  if (V->ViewMode() != vmReport || (!AllFolders && (!C->ItemFolder(Focused) || C->GetItemSelected(Focused)))) {
    if (C->ItemExist(Focused)) {
      C->SetItemSelected(Focused, !C->GetItemSelected(Focused));
      V->RepaintItem(Focused);
      SetAppHintToSelectionState();
    }
    return;
  }
  // In single mode, a negative focus or the ".." row computes nothing.
  if (!AllFolders && (Focused < 0 || C->ItemIsUpDirDotDot(Focused))) return;
  FSizeBoxShowing = true;
  // The progress box is centred over the list area.
  PanelInfoSizeDir->SetBounds((pnlListViews->Width() - PanelInfoSizeDir->Width()) / 2,
                              (pnlListViews->Height() - PanelInfoSizeDir->Height()) / 2, PanelInfoSizeDir->Width(),
                              PanelInfoSizeDir->Height());
  PanelInfoSizeDir->SetVisible(true);
  PanelInfoSizeDir->BringToFront();
  // All folders with Count 20 walks indices 0 to 19; single mode walks only the focused index.
  const int First = AllFolders ? 0 : Focused, Last = AllFolders ? static_cast<int>(C->Count()) - 1 : Focused;
  int LastDone = -1;
  // The walk stops when the box is closed (PanelInfoSizeDirExit clears the flag) or the controller
  // goes away. Non-folders, "..", and items not on the Windows file system are skipped.
  for (int I = First; I <= Last && FSizeBoxShowing && MyFrmLVControler; ++I) {
    if (!C->ItemFolder(I) || C->ItemIsUpDirDotDot(I) || !C->ItemIsWinFS(I)) continue;
    V->MakeVisible(I, false);
    // A failed DirSize ends the walk, as does a close during the computation.
    if (!C->DirSize(I) || !FSizeBoxShowing) break;
    V->RepaintItem(I);
    LastDone = I;
  }
  if (!MyFrmLVControler) return;  // the panel closed while sizes were computed
  // A single folder whose size was computed becomes selected.
  if (!AllFolders && LastDone == Focused) C->SetItemSelected(Focused, true);
  if (LastDone >= 0) {
    // Focus moves to the last folder sized, with the flag raised only during that move.
    IgnoreKeyboardPressWhenFocusChanges = true;
    C->SetFocusedItem(LastDone);
    IgnoreKeyboardPressWhenFocusChanges = false;
    V->MakeVisible(LastDone, false);
  }
  V->RepaintAll();
  FocusList();
  // Closing the box aborts any calculation still running and clears the flag.
  PanelInfoSizeDirExit();
  // A list sorted by a size column is re-sorted so the new folder sizes take their places.
  if (C->ColumnIsSize(C->SortColumn())) C->SortList(C->SortColumn());
  SetAppHintToSelectionState();
}

void TFrame2::PanelInfoSizeDirExit() {
  // Aborting and clearing the flag together end the loop in CalcDirSize at its next check.
  if (MyFrmLVControler) MyFrmLVControler->AbortCalcDirSize();
  FSizeBoxShowing = false;
  PanelInfoSizeDir->SetVisible(false);
}

// ---------------------------------------------------------------------------------------------
// Cloud-storage states

namespace {
// The picture of a state (index in virtImgLstOnlineIcons), -1 for none.
int CloudStateImage(std::uint8_t State) {
  // The four sync states share one picture. Unlisted values draw nothing.
  switch (State) {
    case ossiAvailOnline: return 1;
    case ossiAvailOnDevice: return 0;
    case ossiAvailOnDeviceAlways: return 3;
    case ossiSyncPendingUpload:
    case ossiSyncPeindingDownload:
    case ossiSyncing:
    case ossiSynPending: return 4;
    case ossiError: return 2;
    case ossiWarning: return 5;
    default: return -1;  // nothing, excluded, not asked yet
  }
}
}  // namespace

void TFrame2::PaintCloudState(int ItemIndex, TCanvas& Canvas, RECT CellRect, int ColumnIndex) {
  TFrmLVControler* C = MyFrmLVControler;
  // Cloud states are drawn only when the file system's own model is in use and its folder is
  // marked as online storage.
  if (!C || !virtImgLstOnlineIcons || C->ModelInUse() != C->ModelInUseForThisFS()) return;
  TIShellFolderList* Shell = C->ModelInUseForThisFS();
  if (!Shell || !Shell->OnlineStorageFolder) return;
  const TLVViewMode Mode = ViewMode();
  // Report view draws in column 1 and large report view in column 0. Other view modes make no
  // column check.
  if ((Mode == vmReport && ColumnIndex != 1) || (Mode == vmReportLarge && ColumnIndex != 0)) return;
  // The first report column 1 without a header image gets the cloud picture.
  if (Mode == vmReport)
    if (TVTHeader* H = frmLVSyncsManager1->ReportHeader(); H && H->Count() > 1 && H->Columns(1)->ImageIndex() < 0)
      H->Columns(1)->SetImageIndex(ptiCloud);
  PFSItem Item = C->GetItemFSItem(ItemIndex);
  const int Image = Item ? CloudStateImage(Item->OnlineStorageStatus) : -1;
  if (Image < 0) return;
  const int S = virtImgLstOnlineIcons->Width();
  int X, Y;
  if (Mode == vmReport) {
    // In report view the icon is centred in the cell. A cell from 100 to 120 with a 16-pixel icon
    // gives X = (100 + 120 - 16) / 2 = 102.
    X = (CellRect.left + CellRect.right - S) / 2;
    Y = (CellRect.top + CellRect.bottom - S) / 2;
  } else {
    // Elsewhere a 4-pixel margin is scaled by DPI from the top-left corner: at 144 DPI the margin
    // is 6.
    const int Margin = MulDiv(4, Screen.PixelsPerInch(), 96);
    X = CellRect.left + Margin;
    Y = CellRect.top + Margin;
  }
  virtImgLstOnlineIcons->Draw(Canvas, X, Y, Image);
}
