/*
 * A side-by-side text comparison view. Each pane pairs a line-number tree with a text tree, and
 * the right pane also has a summary bar of difference strokes with a marker for the visible rows.
 * Files are loaded by OpenFile, handed to FModel through InstallLines, and compared by DoCompare,
 * after which AfterRecompare and ShowResult refresh rows, counts and the summary bitmap. The trees
 * keep no row data: their handlers read text, numbers and change kinds from FModel by row index.
 * In-line markup is computed on the first paint of a row and cached. FComparing blocks re-entry
 * while the model works, and FChanging stops selection and scroll mirroring from feeding back on
 * itself.
 */
#include "compare/windows/frmDiffText.h"

#include <shellapi.h>

#include <algorithm>
#include <cwctype>

#include "compare/windows/DiffControls.h"
#include "compare/engine/DiffReport.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FixedPitchFont.h"
#include "platform/ui/StdCtrls.h"
#include "platform/vtree/VirtualTrees.h"

namespace {

// Width of each line-number tree and of its single column; ApplyTextScale rescales both together.
constexpr int kNumberWidth = 60;
// Client width of the summary bar beside the right number tree.
constexpr int kSummaryWidth = 15;
// RowsChanged gives each number tree this many rows more than its text tree.
constexpr int kExtraNumberRows = 5;

// Lower-cases each character with towlower; PathEdited uses it to compare paths without regard to
// case.
std::wstring Lower(std::wstring S) {
  for (wchar_t& c : S) c = static_cast<wchar_t>(std::towlower(c));
  return S;
}

// Reads size and last write time in one call. It returns false when the attributes cannot be read,
// and the outputs are then left untouched. The size joins the two 32-bit halves, so a high part of
// 1 and a low part of 0 gives 4294967296.
bool FileStamp(const std::wstring& Path, std::int64_t& Size, FILETIME& Time) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!GetFileAttributesExW(Path.c_str(), GetFileExInfoStandard, &d)) return false;
  Size = (static_cast<std::int64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  Time = d.ftLastWriteTime;
  return true;
}

}  // namespace

// --- summary bar ---------------------------------------------------------------------------------

TDiffSummaryBar::TDiffSummaryBar(TFrameDiffTxt& Frame, TComponent* AOwner) : TCustomControl(AOwner), FFrame(Frame) {}

// Draws the summary bitmap stretched to the bar once a comparison exists and the bitmap has a
// size. Otherwise it fills the bar with the theme background. The frame and then the marker are
// always drawn over it.
void TDiffSummaryBar::Paint() {
  TCanvas& C = Canvas();
  const RECT R = ClientRect();
  if (FFrame.FModel.Compared() && FFrame.FDiffSumBMP->Width() > 0) {
    C.StretchDraw(R, *FFrame.FDiffSumBMP);
  } else {
    C.Brush().SetStyle(bsSolid);
    C.Brush().SetColor(FFrame.FClrThemeBackGround);
    C.FillRect(R);
  }
  C.Brush().SetStyle(bsClear);
  C.Pen().SetWidth(1);
  C.Pen().SetColor(FrameColor);
  C.Rectangle(R);
  if (Marker.Visible) {
    // The marker is drawn thicker and in red while the pointer is over it.
    const int pen = FHot ? 3 : MarkerPenWidth;
    C.Pen().SetWidth(pen);
    C.Pen().SetColor(FHot ? TColor(RGB(255, 0, 0)) : MarkerColor);
    // The rectangle is inset by half the pen so a wide pen stays inside the bar. A pen of 3 insets
    // the left and top edges by 1 and the right edge by 1. Its height is at least the pen width,
    // so a very short viewport still shows.
    C.Rectangle(R.left + pen / 2, Marker.Top + pen / 2, R.right - (pen - 1) / 2,
                Marker.Top + std::max(Marker.Height, pen));
  }
  C.Pen().SetWidth(1);
  C.Brush().SetStyle(bsSolid);
}

// Capturing the mouse keeps move messages coming while a drag leaves the bar. The click jumps
// straight to the row that DiffSummaryRowAt maps from Y.
void TDiffSummaryBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !FFrame.FModel.Compared()) return;
  SetCapture(Handle());
  FFrame.ScrollToRow(DiffSummaryRowAt(Y, FFrame.FModel.Diff().Count(), ClientHeight()));
}

void TDiffSummaryBar::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  // The hover zone reaches 2 pixels above and below the marker so a thin marker is easy to hit.
  const bool overMarker = Marker.Visible && Y >= Marker.Top - 2 && Y <= Marker.Top + Marker.Height + 2;
  if (overMarker != FHot) {
    FHot = overMarker;
    Invalidate();
    if (FHot) {
      // The leave notice is requested only when the marker turns hot, so WndProc can clear the hot
      // state once the pointer leaves the bar.
      TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, Handle(), 0};
      TrackMouseEvent(&t);
    }
  }
  // This branch runs only while this bar holds the capture with the left button down. Clamping
  // means dragging past either end scrolls to the first or last row.
  if (GetCapture() == Handle() && (Shift & ssLeft) && FFrame.FModel.Compared()) {
    // Dragging: the marker follows within the bar.
    const int y = std::clamp(Y, 0, std::max(0, ClientHeight() - 1));
    FFrame.ScrollToRow(DiffSummaryRowAt(y, FFrame.FModel.Diff().Count(), ClientHeight()));
  }
  // A stroke under the pointer can be clicked; the background cannot lead anywhere new.
  TCursor cursor = crArrow;
  if (FFrame.FModel.Compared() && FFrame.FDiffSumBMP->Height() > 0 && ClientHeight() > 0) {
    // The bitmap is drawn at screen height and then stretched, so Y is scaled to bitmap rows. With
    // a 1080-row bitmap and a 540-pixel bar, Y 100 reads row 200. X is not scaled because the
    // bitmap width is the bar's client width when it is drawn.
    const int by = MulDiv(Y, FFrame.FDiffSumBMP->Height(), ClientHeight());
    const COLORREF px = GetPixel(FFrame.FDiffSumBMP->Canvas().Handle(), std::max(0, X), by);
    if (px != ColorToRGB(FFrame.FClrThemeBackGround)) cursor = crHandPoint;
  }
  SetCursor(cursor);
}

// Releases the capture only if this bar holds it.
void TDiffSummaryBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (GetCapture() == Handle()) ReleaseCapture();
}

// Clears the hot state on mouse leave and then always passes the message on.
bool TDiffSummaryBar::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  if (Msg == WM_MOUSELEAVE && FHot) {
    FHot = false;
    Invalidate();
  }
  return TCustomControl::WndProc(Msg, W, L, Result);
}

// --- frame ---------------------------------------------------------------------------------------

TFrameDiffTxt::TFrameDiffTxt(TComponent* AOwner) : TFrame(AOwner) {
  // The controls are created in alignment order: the main status bar at the bottom, then the lists
  // panel filling the rest. In that panel come the left pane, the splitter and the right pane
  // filling what is left.
  SetName(L"FrameDiffTxt");
  FDiffSumBMP = std::make_unique<TBitmap>();
  StbMainDiffTxt = NewPanel(this, L"StbMainDiffTxt", alBottom, 22);
  stbLblDel = NewLabel(StbMainDiffTxt, L"stbLblDel", alLeft, 140);
  stbLblMod = NewLabel(StbMainDiffTxt, L"stbLblMod", alLeft, 140);
  stbLblAdd = NewLabel(StbMainDiffTxt, L"stbLblAdd", alLeft, 140);
  pnlLists = NewPanel(this, L"pnlLists", alClient, 0);
  pnlVT1 = NewPanel(pnlLists, L"pnlVT1", alLeft, 300);
  SpTBXSplitter1 = new TSplitter(pnlLists);
  SpTBXSplitter1->SetName(L"SpTBXSplitter1");
  SpTBXSplitter1->SetParent(pnlLists);
  SpTBXSplitter1->SetWidth(5);
  SpTBXSplitter1->SetAlign(alLeft);
  // Stores the left pane width as a percentage of the lists panel so Resize can keep the
  // proportion. 300 of 1000 pixels gives 30, with integer division truncating.
  SpTBXSplitter1->OnMoved = [this](TObject*) {
    if (pnlLists->ClientWidth() > 0) FSplitterRatioPerc = pnlVT1->Width() * 100 / pnlLists->ClientWidth();
    Resize();
  };
  pnlVT2 = NewPanel(pnlLists, L"pnlVT2", alClient, 0);
  BuildSide(true);
  BuildSide(false);
  // Lets the message loop run while the engine compares, so repaints and Cancel can happen
  // mid-compare; this is why FComparing guards re-entry.
  FModel.Diff().SetOnProcessMessages([] { Application.ProcessMessages(); });
  UpdateVTFont();
  // Both sides start empty, with the no-file label shown in place of the trees.
  ResetSides(true, true);
  ShowSideMessage(true, GetLangConstant(L"QZDiffNoFileLoaded"));
  ShowSideMessage(false, GetLangConstant(L"QZDiffNoFileLoaded"));
}

// Drag-and-drop can be registered only once the window handle exists; dropped files arrive in
// WndProc as WM_DROPFILES.
void TFrameDiffTxt::InitWnd() {
  TFrame::InitWnd();
  DragAcceptFiles(Handle(), TRUE);
}

// A compare still running is cancelled, and autocomplete is removed only from edits whose handles
// were created.
TFrameDiffTxt::~TFrameDiffTxt() {
  if (FComparing) FModel.Diff().Cancel();
  if (edPathA->HandleAllocated()) RemovePathAutoComplete(edPathA->Handle());
  if (edPathB->HandleAllocated()) RemovePathAutoComplete(edPathB->Handle());
}

// Builds a one-column virtual tree. A number tree is right-aligned, disabled and has no scroll
// bars, while a text tree is full-row and multi-select and fills its pane. Its handlers look up
// every cell in FModel by node index, so the node count set by RowsChanged is all the tree holds.
TVirtualStringTree* TFrameDiffTxt::NewTree(TWinControl* Parent, bool Numbers) {
  auto* T = new TVirtualStringTree(Parent);
  T->SetParent(Parent);
  T->Header().Columns(T->Header().Add()->Index());
  T->Header().Columns(0)->SetWidth(Numbers ? kNumberWidth : 200);
  if (Numbers) T->Header().Columns(0)->SetAlignment(taRightJustify);
  T->SetDefaultNodeHeight(kCompareRowHeight);
  T->SetPaintOptions(toHideFocusRect);
  T->SetMiscOptions(0);
  T->SetAutoOptions(0);
  // The frame keeps no row objects: rows painted long ago are dropped again.
  T->TrimThreshold = 4096;
  if (Numbers) {
    T->SetWidth(kNumberWidth);
    T->SetAlign(alLeft);
    T->SetScrollBarOptions(false, false);
    // Disabled so it takes no clicks; its vertical offset is set only by SyncScroll.
    T->SetEnabled(false);
  } else {
    T->SetSelectionOptions(toFullRowSelect | toMultiSelect | toExtendedFocus);
    T->SetAlign(alClient);
  }
  // The side is taken from the parent panel, so pnlVT1 must already be assigned when the left
  // trees are built.
  const bool left = Parent == pnlVT1;
  T->OnGetText = [this, left, Numbers](TBaseVirtualTree*, PVirtualNode Node, TColumnIndex, TVSTTextType TextType,
                                       std::wstring& Text) {
    Text.clear();
    if (TextType != ttNormal || !Node) return;
    const int row = static_cast<int>(Node->Index);
    if (Numbers) {
      // A row number of zero or less leaves the cell blank.
      const int n = FModel.RowNumber(left, row);
      if (n > 0) Text = std::to_wstring(n);
    } else {
      Text = FModel.RowText(left, row);
    }
  };
  T->OnBeforeItemErase = [this, Numbers](TBaseVirtualTree*, TCanvas&, PVirtualNode, const RECT&, TColor& ItemColor,
                                         TItemEraseAction& EraseAction) {
    // Number trees are erased in the focused background and text trees in the plain one;
    // BeforeCellPaint then paints over compared rows.
    ItemColor = Numbers ? FClrThemeFocusedBackGround : FClrThemeBackGround;
    EraseAction = eaColor;
  };
  T->OnBeforeCellPaint = [this](TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node, TColumnIndex,
                                TVTCellPaintMode Mode, const RECT& CellRect, RECT& ContentRect) {
    // Only the real paint pass draws colours and markup, not other cell-paint modes.
    if (Mode == cpmPaint) BeforeCellPaint(Sender, Canvas, Node, CellRect, ContentRect);
  };
  T->OnPaintText = [this](TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node, TColumnIndex, TVSTTextType) {
    PaintText(Sender, Canvas, Node);
  };
  return T;
}

// Builds one pane, and creation order sets its layout. The path bar comes first, then the status
// line at the bottom, then the summary bar on the right pane only, then the number tree, the text
// tree and a hidden label filling the pane. The new controls are stored in the side's fields only
// at the end, so edPathB is unset until the second call has finished.
void TFrameDiffTxt::BuildSide(bool Left) {
  TPanel* side = Left ? pnlVT1 : pnlVT2;
  side->SetBorderWidth(5);
  const TPathBar bar =
      NewPathBar(side, Left ? L"pnlPath1" : L"pnlPath2", 28, Left, [this, Left](TObject*) { PickFile(Left); });
  TPanel* path = bar.Panel;
  TButton* button = bar.Button;
  TEdit* edit = bar.Edit;
  edit->OnChange = [this, Left](TObject*) { PathEdited(Left); };
  // On entering either edit, both edits get path autocomplete based on the current directory.
  edit->OnEnter = [this](TObject*) {
    wchar_t dir[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, dir);
    const std::wstring cur = dir;
    SetPathAutoComplete(edPathA->Handle(), false, cur);
    SetPathAutoComplete(edPathB->Handle(), false, cur);
  };
  TPanel* status = NewPanel(side, Left ? L"stb1" : L"stb2", alBottom, 20);
  TLabel* cp = NewLabel(status, Left ? L"stb1lblCP" : L"stb2lblCP", alLeft, 210);
  TLabel* eol = NewLabel(status, Left ? L"stb1lbEOL" : L"stb2lblEOL", alClient, 200);
  if (!Left) {
    // Only the right pane gets the summary bar. It is created before the number tree so it comes
    // ahead of it among the left-aligned controls.
    pbDiffSummary = new TDiffSummaryBar(*this, side);
    pbDiffSummary->SetName(L"pbDiffSummary");
    pbDiffSummary->SetParent(side);
    pbDiffSummary->SetWidth(kSummaryWidth);
    pbDiffSummary->SetAlign(alLeft);
  }
  TVirtualStringTree* numbers = NewTree(side, true);
  numbers->SetName(Left ? L"VT1Index" : L"VT2Index");
  TVirtualStringTree* text = NewTree(side, false);
  text->SetName(Left ? L"VT1" : L"VT2");
  auto* label = new TLabel(side);
  label->SetName(Left ? L"lblNoFileA" : L"lblNoFileB");
  label->SetParent(side);
  label->SetAutoSize(false);
  label->SetWordWrap(true);
  label->SetAlignment(taCenter);
  label->SetLayout(tlCenter);
  label->Font().SetName(L"Arial");
  label->Font().SetSize(11);
  label->SetCursor(crHandPoint);
  label->SetAlign(alClient);
  // Clicking the no-file or error message opens the file picker for that side.
  label->OnClick = [this, Left](TObject*) { PickFile(Left); };
  label->SetVisible(false);
  // Every selection change in a text tree is mirrored to the other side without scrolling.
  text->OnChange = [this](TBaseVirtualTree* Sender, PVirtualNode Node) {
    SyncSelection(static_cast<TVirtualStringTree*>(Sender), Node, false);
  };
  // Repeats the mirroring after keyboard moves, using the focused node.
  text->OnKeyUp = [this, text](TObject*, WORD&, TShiftState) {
    if (text->FocusedNode()) SyncSelection(text, text->FocusedNode(), false);
  };
  // The path panel is highlighted while its text tree has focus; ShowResult sets both panels back
  // to the theme background.
  text->OnEnter = [this, path](TObject*) { path->SetColor(FClrThemeFocusedBackGround); };
  text->OnExit = [this, path](TObject*) { path->SetColor(FClrThemeBackGround); };
  // Each text tree's scrolling is carried to the other trees through SyncScroll.
  text->OnScroll = [this, Left](TBaseVirtualTree*, int DX, int DY) { SyncScroll(Left, DX, DY); };
  (Left ? pnlPath1 : pnlPath2) = path;
  (Left ? edPathA : edPathB) = edit;
  (Left ? btnPathA : btnPathB) = button;
  (Left ? stb1 : stb2) = status;
  (Left ? stb1lblCP : stb2lblCP) = cp;
  (Left ? stb1lbEOL : stb2lblEOL) = eol;
  (Left ? VT1Index : VT2Index) = numbers;
  (Left ? VT1 : VT2) = text;
  (Left ? lblNoFileA : lblNoFileB) = label;
}

// Reapplies the stored splitter percentage and realigns scroll offsets. The pointer checks guard
// against calls made before the panels exist, and a width of 0 is never applied.
void TFrameDiffTxt::Resize() {
  TFrame::Resize();
  if (pnlLists && pnlVT1) {
    const int w = pnlLists->ClientWidth() * FSplitterRatioPerc / 100;
    if (w > 0 && w != pnlVT1->Width()) pnlVT1->SetWidth(w);
    SyncScroll(true, 0, 0);
  }
}

bool TFrameDiffTxt::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // Only the first dropped file is taken, and the drop handle is released before the file is
  // opened. The drop point is converted from frame client coordinates to the lists panel through
  // screen coordinates. A point left of the right pane's left edge loads the left side, and a name
  // that is not an existing file is ignored.
  if (Msg == WM_DROPFILES) {
    HDROP drop = reinterpret_cast<HDROP>(W);
    POINT pt{};
    DragQueryPoint(drop, &pt);  // client coordinates of the window that accepted the drop
    // The buffer holds 32768 wide characters, the extended Windows path limit.
    wchar_t name[32768];
    const bool got = DragQueryFileW(drop, 0, name, 32768) > 0;
    DragFinish(drop);
    if (got && FileExists(name)) {
      const POINT inLists = pnlLists->ScreenToClient(ClientToScreen(pt));
      const bool left = inLists.x < pnlVT2->Left();
      OpenFile(left, name);
    }
    Result = 0;
    return true;
  }
  return TFrame::WndProc(Msg, W, L, Result);
}

// --- loading -------------------------------------------------------------------------------------

void TFrameDiffTxt::OpenFile1(const std::wstring& FileName) { OpenFile(true, FileName); }
void TFrameDiffTxt::OpenFile2(const std::wstring& FileName) { OpenFile(false, FileName); }

// Does nothing while a compare runs. An empty name clears just this side: its file record, path,
// edit text and the no-file message. A name that is not an existing file is ignored silently.
void TFrameDiffTxt::OpenFile(bool Left, const std::wstring& FileName) {
  if (FComparing) return;
  if (FileName.empty()) {
    ResetSides(Left, !Left);
    (Left ? FSide1 : FSide2) = TSideFile{};
    (Left ? FFile1 : FFile2).clear();
    // FLoadingPath makes PathEdited ignore this text change, so setting the edit does not reopen
    // the file.
    FLoadingPath = true;
    (Left ? edPathA : edPathB)->SetText(L"");
    FLoadingPath = false;
    (Left ? lblNoFileA : lblNoFileB)->SetCaption(GetLangConstant(L"QZDiffNoFileLoaded"));
    (Left ? lblNoFileA : lblNoFileB)->SetVisible(true);
    return;
  }
  if (!FileExists(FileName)) return;
  TSideFile& side = Left ? FSide1 : FSide2;
  // The path is stored and shown before loading, so it stays visible even when reading fails.
  FLoadingPath = true;
  (Left ? FFile1 : FFile2) = FileName;
  TEdit* edit = Left ? edPathA : edPathB;
  edit->SetText(FileName);
  edit->SetHint(FileName);
  FLoadingPath = false;
  TDiffTextFile file;
  try {
    file = LoadDiffTextFile(FileName);
  } catch (const std::exception& E) {
    // The side is left empty with the reason where its text would be.
    ResetSides(Left, !Left);
    side = TSideFile{};
    (Left ? stb1lblCP : stb2lblCP)->SetCaption(L"");
    (Left ? stb1lbEOL : stb2lblEOL)->SetCaption(L"");
    // The engine's own Exception supplies its Message; any other std::exception has its what()
    // text converted from UTF-8.
    const Exception* own = dynamic_cast<const Exception*>(&E);
    ShowSideMessage(Left, L"Cannot read \"" + FileName + L"\":\r\n" + (own ? own->Message() : UTF8ToString(E.what())));
    Changed();
    return;
  }
  (Left ? stb1lbEOL : stb2lblEOL)->SetCaption(EOLStyleCaption(file.EOLStyle));
  (Left ? stb1lblCP : stb2lblCP)->SetCaption(CodePageCaption(file.CharSet, !Left));
  // The lines are moved out before the format record is kept in side.Format, so the side keeps
  // encoding and line-ending details without a second copy of the text.
  std::vector<std::wstring> lines = std::move(file.Lines);
  file.Lines.clear();
  InstallLines(Left, std::move(lines));
  side.Format = std::move(file);
  // Records size and write time so FileChangedOnDisk can later spot edits made outside the view.
  StampFile(Left);
  Changed();
}

void TFrameDiffTxt::OpenStringList1(std::vector<std::wstring> Lines) { InstallLines(true, std::move(Lines)); }
void TFrameDiffTxt::OpenStringList2(std::vector<std::wstring> Lines) { InstallLines(false, std::move(Lines)); }

// Ignored while a compare runs. It clears this side and the diff, gives the lines to the model,
// sizes the text column to the longest line, and shows the trees.
void TFrameDiffTxt::InstallLines(bool Left, std::vector<std::wstring> Lines) {
  if (FComparing) return;
  ResetSides(Left, !Left);
  // The longest line sets the width of the text column (the first of equal ones).
  std::size_t longest = 0;
  for (std::size_t i = 0; i < Lines.size(); ++i)
    if (Lines[i].size() > Lines[longest].size()) longest = i;
  // At most 4096 characters of the longest line are measured; an empty list measures an empty
  // string.
  const std::wstring sample = Lines.empty() ? std::wstring() : Lines[longest].substr(0, 4096);
  (Left ? FModel.OpenStringList1(std::move(Lines)) : FModel.OpenStringList2(std::move(Lines)));
  TVirtualStringTree* tree = Left ? VT1 : VT2;
  // The text is measured with the tree's own font, and the old font is selected back before the DC
  // is released.
  HDC dc = GetDC(tree->Handle());
  HGDIOBJ old = SelectObject(dc, tree->Font().Handle());
  SIZE sz{};
  GetTextExtentPoint32W(dc, sample.c_str(), static_cast<int>(sample.size()), &sz);
  SelectObject(dc, old);
  ReleaseDC(tree->Handle(), dc);
  // 100 pixels of slack at 96 dpi are added, scaled by the screen's dpi, so 144 dpi adds 150. The
  // column is never narrower than the tree's client area.
  const int width = sz.cx + MulDiv(100, Screen.PixelsPerInch(), 96);
  tree->Header().Columns(0)->SetWidth(std::max(width, tree->ClientWidth()));
  (Left ? lblNoFileA : lblNoFileB)->SetVisible(false);
  (Left ? VT1 : VT2)->SetVisible(true);
  (Left ? VT1Index : VT2Index)->SetVisible(true);
  RowsChanged();
  // ResetSides has already cleared the diff, so Compared() is false here and the markup arrays end
  // up empty.
  Left ? ResetMarkup1() : ResetMarkup2();
}

// Shows the side's message label in place of both its trees.
void TFrameDiffTxt::ShowSideMessage(bool Left, const std::wstring& Text) {
  TLabel* label = Left ? lblNoFileA : lblNoFileB;
  label->SetCaption(Text);
  label->SetVisible(true);
  (Left ? VT1 : VT2)->SetVisible(false);
  (Left ? VT1Index : VT2Index)->SetVisible(false);
}

// Always clears the whole diff, even when only one side is reset. For each side named, it clears
// the model's lines and sets the no-file caption. It then hides the label again and shows the
// trees, so the caption waits until ShowSideMessage is called. The summary bitmap is emptied so
// the bar paints plain background.
void TFrameDiffTxt::ResetSides(bool Left, bool Right) {
  FModel.Diff().Clear();
  if (Left) {
    FModel.ClearSide(true);
    ShowSideMessage(true, GetLangConstant(L"QZDiffNoFileLoaded"));
    lblNoFileA->SetVisible(false);
    VT1->SetVisible(true);
    VT1Index->SetVisible(true);
  }
  if (Right) {
    FModel.ClearSide(false);
    ShowSideMessage(false, GetLangConstant(L"QZDiffNoFileLoaded"));
    lblNoFileB->SetVisible(false);
    VT2->SetVisible(true);
    VT2Index->SetVisible(true);
  }
  ResetMarkup1();
  ResetMarkup2();
  stbLblDel->SetCaption(L"");
  stbLblMod->SetCaption(L"");
  stbLblAdd->SetCaption(L"");
  pbDiffSummary->Marker.Visible = false;
  FDiffSumBMP->SetSize(0, 0);
  pbDiffSummary->Invalidate();
  RowsChanged();
}

void TFrameDiffTxt::ResetMarkup1() {
  // One flag and one span list per compare row once a comparison exists, otherwise none. A flag of
  // 0 means the row's markup has not been computed yet.
  bTextMarkedUp1.assign(FModel.Compared() ? static_cast<std::size_t>(FModel.Diff().Count()) : 0, 0);
  wsMarkUp1.assign(bTextMarkedUp1.size(), {});
}

void TFrameDiffTxt::ResetMarkup2() {
  bTextMarkedUp2.assign(FModel.Compared() ? static_cast<std::size_t>(FModel.Diff().Count()) : 0, 0);
  wsMarkUp2.assign(bTextMarkedUp2.size(), {});
}

// Rows outside the cached range get a shared empty list, so callers need no bounds check.
const TLeftRightRecArray& TFrameDiffTxt::MarkUp(bool Left, int Row) const {
  static const TLeftRightRecArray none;
  const auto& v = Left ? wsMarkUp1 : wsMarkUp2;
  return Row >= 0 && static_cast<std::size_t>(Row) < v.size() ? v[static_cast<std::size_t>(Row)] : none;
}

// Only the left flags are read; BeforeCellPaint sets the left and right flags together.
bool TFrameDiffTxt::MarkedUp(int Row) const {
  return Row >= 0 && static_cast<std::size_t>(Row) < bTextMarkedUp1.size() &&
         bTextMarkedUp1[static_cast<std::size_t>(Row)];
}

// Sets each tree's node count from the model and repaints all four trees; the trees then fetch
// rows on demand.
void TFrameDiffTxt::RowsChanged() {
  VT1->SetRootNodeCount(static_cast<unsigned>(FModel.RowCount(true)));
  VT2->SetRootNodeCount(static_cast<unsigned>(FModel.RowCount(false)));
  VT1Index->SetRootNodeCount(VT1->RootNodeCount() + kExtraNumberRows);
  VT2Index->SetRootNodeCount(VT2->RootNodeCount() + kExtraNumberRows);
  VT1->Invalidate();
  VT2->Invalidate();
  VT1Index->Invalidate();
  VT2Index->Invalidate();
}

// Fits the text columns to their contents; DoCompare uses this when a side is not loaded yet.
void TFrameDiffTxt::FitColumns() {
  VT1->AutoFitColumn(0);
  VT2->AutoFitColumn(0);
}

// --- comparing -----------------------------------------------------------------------------------

void TFrameDiffTxt::DoCompare() {
  // Paths are compared exactly, so two lists opened without files, which both have empty paths,
  // also get the same-path warning.
  if (FComparing) return;
  if (FFile1 == FFile2) {
    ShowTaskMessageBox(GetLangConstant(L"QZDiffSamePath"), MB_ICONWARNING);
    return;
  }
  // With a side not loaded there is nothing to compare, so only the columns are fitted.
  if (!FModel.Loaded(true) || !FModel.Loaded(false)) {
    FitColumns();
    return;
  }
  const TCursor saved = Screen.Cursor();
  Screen.SetCursor(crHourGlass);
  FComparing = true;
  Changed();
  // On any exception the busy flag and cursor are restored before the exception is rethrown.
  try {
    FModel.DoCompare();  // false when cancelled: the raw lines stay on view
  } catch (...) {
    FComparing = false;
    Screen.SetCursor(saved);
    throw;
  }
  FComparing = false;
  Screen.SetCursor(saved);
  AfterRecompare();
}

// The node counts must be right before the markup arrays are resized and the first difference is
// focused. The status counts, the summary bitmap and the aligned scroll offsets then follow.
void TFrameDiffTxt::ShowResult() {
  RowsChanged();
  ResetMarkup1();
  ResetMarkup2();
  FocusFirstDiff();
  const TDiffStats& s = FModel.Stats();
  stbLblMod->SetCaption(L" " + GetLangConstant(L"QZDiffModified") + L" " + std::to_wstring(s.modifies));
  stbLblAdd->SetCaption(L" " + GetLangConstant(L"QZDiffRightOnly") + L" " + std::to_wstring(s.adds));
  stbLblDel->SetCaption(L" " + GetLangConstant(L"QZDiffLeftOnly") + L" " + std::to_wstring(s.deletes));
  pnlPath1->SetColor(FClrThemeBackGround);
  pnlPath2->SetColor(FClrThemeBackGround);
  DrawDiffSummary();
  SyncScroll(true, 0, 0);
  Changed();
}

void TFrameDiffTxt::Cancel() { FModel.Diff().Cancel(); }

// --- selection, navigation, scrolling ------------------------------------------------------------

void TFrameDiffTxt::SyncSelection(TVirtualStringTree* Tree, PVirtualNode Node, bool ScrollIntoView) {
  // FChanging stops recursion, because selecting nodes in the other tree fires its OnChange. Only
  // the two text trees take part. An empty tree with no focus returns at once, and otherwise focus
  // falls back to the first node.
  if (FChanging || (Tree != VT1 && Tree != VT2)) return;
  FChanging = true;
  if (!Tree->FocusedNode()) {
    if (Tree->RootNodeCount() == 0) {
      FChanging = false;
      return;
    }
    Tree->SetFocusedNode(Tree->GetFirst());
  }
  if (Node) {
    Tree->SetFocusedNode(Node);
    Tree->SetSelected(Node, true);
  }
  TVirtualStringTree* other = Tree == VT1 ? VT2 : VT1;
  // Rows are mirrored only after a compare, since only then do equal indexes on both sides mean
  // the same row. Every selected row is selected on the other side too.
  if (FModel.Compared()) {
    other->ClearSelection();
    if (Node)
      if (PVirtualNode n = other->GetNodeByIndex(nullptr, Node->Index)) {
        other->SetFocusedNode(n);
        other->SetSelected(n, true);
      }
    for (PVirtualNode s : Tree->GetSelectedNodes())
      if (PVirtualNode n = other->GetNodeByIndex(nullptr, s->Index)) other->SetSelected(n, true);
  }
  FChanging = false;
  // Runs after FChanging is cleared, so the scroll it causes is mirrored as usual.
  if (ScrollIntoView && Tree->FocusedNode()) Tree->ScrollIntoView(Tree->FocusedNode(), true, false);
}

// The right text tree decides the current row; -1 means no row has focus.
int TFrameDiffTxt::FocusedRow() const {
  PVirtualNode n = VT2->FocusedNode();
  return n ? static_cast<int>(n->Index) : -1;
}

std::vector<int> TFrameDiffTxt::SelectedRows(bool Left) const {
  std::vector<int> rows;
  for (PVirtualNode n : (Left ? VT1 : VT2)->GetSelectedNodes()) rows.push_back(static_cast<int>(n->Index));
  return rows;
}

// A negative row, or one with no node in the right tree, only beeps. Otherwise the selection is
// replaced by that row on both sides and scrolled into view.
void TFrameDiffTxt::FocusRow(int Row) {
  PVirtualNode n = Row >= 0 ? VT2->GetNodeByIndex(nullptr, static_cast<unsigned>(Row)) : nullptr;
  if (!n) {
    MessageBeep(0);
    return;
  }
  VT2->ClearSelection();
  SyncSelection(VT2, n, true);
}

void TFrameDiffTxt::FocusFirstDiff() { FocusRow(FModel.FirstDiff()); }
void TFrameDiffTxt::FocusLastDiff() { FocusRow(FModel.LastDiff()); }
// Next and previous are counted from the right tree's focused row, passing -1 when nothing has
// focus.
void TFrameDiffTxt::FocusNextDiff() { FocusRow(FModel.NextDiff(FocusedRow())); }
void TFrameDiffTxt::FocusPrevDiff() { FocusRow(FModel.PrevDiff(FocusedRow())); }

// The source's own number tree always follows its vertical offset. The other text tree, its number
// tree and the summary marker follow only after a compare. FChanging stops the other tree's
// OnScroll from echoing back. OnScrolledView is called after the flag is cleared and receives the
// source tree.
void TFrameDiffTxt::SyncScroll(bool FromLeft, int DeltaX, int DeltaY) {
  if (FChanging) return;
  FChanging = true;
  TVirtualStringTree* from = FromLeft ? VT1 : VT2;
  TVirtualStringTree* to = FromLeft ? VT2 : VT1;
  (FromLeft ? VT1Index : VT2Index)->SetOffsetY(from->OffsetY());
  if (FModel.Compared()) {
    to->SetOffsetXY(from->OffsetXY());
    (FromLeft ? VT2Index : VT1Index)->SetOffsetY(from->OffsetY());
    UpdateMarker();
  }
  FChanging = false;
  if (OnScrolledView) OnScrolledView(from, DeltaX, DeltaY);
}

void TFrameDiffTxt::UpdateMarker() {
  const int count = FModel.Compared() ? FModel.Diff().Count() : 0;
  // The visible range is taken from the left text tree: the node at the top and the node 5 pixels
  // above the bottom. A short list with nothing at the bottom uses the last node, and -1 stands
  // for a missing end.
  PVirtualNode first = VT1->GetNodeAt(1, 1);
  PVirtualNode last = VT1->GetNodeAt(1, VT1->ClientHeight() - 5);
  if (!last && first) last = VT1->GetLast();
  pbDiffSummary->Marker =
      DiffViewportMarker(first ? static_cast<int>(first->Index) : -1, last ? static_cast<int>(last->Index) : -1, count,
                         pbDiffSummary->ClientHeight(), pbDiffSummary->MarkerPenWidth);
  pbDiffSummary->Invalidate();
}

// Negative rows are ignored. Only VT1 is scrolled, and SyncScroll, run from its scroll handler,
// carries the other trees along.
void TFrameDiffTxt::ScrollToRow(int Row) {
  if (Row < 0) return;
  if (PVirtualNode n = VT1->GetNodeByIndex(nullptr, static_cast<unsigned>(Row))) VT1->ScrollIntoView(n, true, false);
}

// --- copying, undo, saving -----------------------------------------------------------------------

void TFrameDiffTxt::CopyDiffLTR(bool OnlySelectedDiff) { CopyDiff(true, OnlySelectedDiff); }
void TFrameDiffTxt::CopyDiffRTL(bool OnlySelectedDiff) { CopyDiff(false, OnlySelectedDiff); }

// Needs a finished comparison. The rows are those selected on the source side, and an empty
// selection with OnlySelectedDiff does nothing. The source tree's vertical offset is saved and
// restored around the recompare, because ShowResult focuses the first difference.
void TFrameDiffTxt::CopyDiff(bool LeftToRight, bool OnlySelectedDiff) {
  if (FComparing || !FModel.Compared()) return;
  const std::vector<int> rows = OnlySelectedDiff ? SelectedRows(LeftToRight) : std::vector<int>{};
  if (OnlySelectedDiff && rows.empty()) return;
  TVirtualStringTree* from = LeftToRight ? VT1 : VT2;
  const int offset = from->OffsetY();
  FComparing = true;
  LeftToRight ? FModel.CopyDiffLTR(rows) : FModel.CopyDiffRTL(rows);
  FComparing = false;
  AfterRecompare();
  from->SetOffsetY(offset);
}

// A comparison that was cancelled leaves the raw lines on view. Otherwise the result is shown, and
// a message box reports when there are no differences at all.
void TFrameDiffTxt::AfterRecompare() {
  if (!FModel.Compared()) {
    RowsChanged();  // cancelled: the raw lines
    Changed();
    return;
  }
  ShowResult();
  const TDiffStats& s = FModel.Stats();
  if (s.modifies == 0 && s.adds == 0 && s.deletes == 0)
    ShowTaskMessageBox(GetLangConstant(L"QZDiffNoDiffInFiles"), MB_ICONINFORMATION);
}

// Returns false while busy or with nothing to undo. The left tree's vertical offset is kept across
// the undo so the view does not jump.
bool TFrameDiffTxt::Undo() {
  if (FComparing || !FModel.CanUndo()) return false;
  const int offset = VT1->OffsetY();
  FComparing = true;
  FModel.Undo();
  FComparing = false;
  if (FModel.Compared())
    ShowResult();
  else
    RowsChanged();
  Changed();
  VT1->SetOffsetY(offset);
  return true;
}

// Saves only a side that has a path, is loaded and is modified. A file whose long lines were split
// on loading is refused. Only the engine's Exception is caught and reported. Afterwards the
// modified flag is cleared and the file is stamped again, so this save is not later taken for a
// change on disk.
bool TFrameDiffTxt::SaveSide(bool Left) {
  const std::wstring& path = Left ? FFile1 : FFile2;
  if (FComparing || path.empty() || !FModel.Loaded(Left) || !FModel.Modified(Left)) return false;
  TSideFile& side = Left ? FSide1 : FSide2;
  if (side.Format.HasSplitLines) {
    ShowTaskMessageBox(L"\"" + path +
                           L"\" has lines longer than 2,047 characters, which are shown in pieces. "
                           L"Saving would break them; the file was not saved.",
                       MB_ICONERROR);
    return false;
  }
  try {
    SaveDiffTextFile(path, Left ? FModel.source1 : FModel.source2, side.Format);
  } catch (const Exception& E) {
    ShowTaskMessageBox(E.Message(), MB_ICONERROR);
    return false;
  }
  FModel.SetModified(Left, false);
  StampFile(Left);
  Changed();
  return true;
}

// Saves the left side only when the left text tree has focus; in every other case it saves the
// right side.
bool TFrameDiffTxt::SaveCurrent() { return SaveSide(VT1->Focused()); }

bool TFrameDiffTxt::SaveBoth() {
  // Both saves are tried even if the first fails; the result is true if either one saved.
  const bool l = SaveSide(true);
  const bool r = SaveSide(false);
  return l || r;
}

void TFrameDiffTxt::SaveDiffReport(const std::wstring& Path) {
  // Without a comparison the report gets an empty compare list but still both sides' lines.
  static const std::vector<TCompareRec> none;
  TDiffReportSide left{FFile1, 0, &FModel.source1, FSide1.Format.EndsWithLineBreak};
  TDiffReportSide right{FFile2, 0, &FModel.source2, FSide2.Format.EndsWithLineBreak};
  ::SaveDiffReport(Path, FModel.Compared() ? FModel.Diff().CompareList() : none, left, right);
}

// --- files changed on disk -----------------------------------------------------------------------

void TFrameDiffTxt::StampFile(bool Left) {
  TSideFile& side = Left ? FSide1 : FSide2;
  // A file that cannot be read is stamped with size -1, which turns off change detection for that
  // side.
  if (!FileStamp(Left ? FFile1 : FFile2, side.Size, side.WriteTime)) side.Size = -1;
  side.Changed = false;
}

bool TFrameDiffTxt::FileChangedOnDisk(bool Left) {
  const std::wstring& path = Left ? FFile1 : FFile2;
  TSideFile& side = Left ? FSide1 : FSide2;
  // Returns false for an unnamed or unstamped side and for a file that can no longer be read. Any
  // difference in size or write time counts as a change.
  if (path.empty() || side.Size < 0) return false;
  std::int64_t size = 0;
  FILETIME time{};
  if (!FileStamp(path, size, time)) return false;  // gone: nothing to reload
  return size != side.Size || CompareFileTime(&time, &side.WriteTime) != 0;
}

void TFrameDiffTxt::CheckWatchedFiles() {
  // The flags stay set until StampFile clears them, so a change seen once is remembered.
  if (FileChangedOnDisk(true)) FSide1.Changed = true;
  if (FileChangedOnDisk(false)) FSide2.Changed = true;
}

void TFrameDiffTxt::OnActivateInternal() {
  // FAsking stops a second prompt if activation happens again while the box is open. If the answer
  // is no, the flags stay set and the question returns at the next activation.
  if (FAsking || FComparing) return;
  CheckWatchedFiles();
  if (!FSide1.Changed && !FSide2.Changed) return;
  FAsking = true;
  const int answer = ShowTaskMessageBox(GetLangConstant(L"QZViewConfirmFileChanged"), MB_YESNO | MB_ICONINFORMATION);
  FAsking = false;
  if (answer != IDYES) return;
  // One side per answer: the other is asked about at the next activation.
  const bool left = FSide1.Changed;
  OpenFile(left, left ? FFile1 : FFile2);
  // After reloading, the comparison is rerun once both sides are loaded.
  if (FModel.Loaded(true) && FModel.Loaded(false)) DoCompare();
}

// --- choosing files ------------------------------------------------------------------------------

void TFrameDiffTxt::PickFile(bool Left) {
  // Starts in the folder of the side's current file and shows hidden and system files when the
  // global setting asks for it.
  TOpenDialog dialog(nullptr);
  dialog.Title = GetLangConstant(Left ? L"QZDiffSelectLeftFile" : L"QZDiffSelectRightFile");
  const std::wstring& cur = Left ? FFile1 : FFile2;
  if (!cur.empty()) dialog.InitialDir = ExtractFilePath(cur);
  dialog.Options = ofPathMustExist | ofFileMustExist | ofEnableSizing | ofHideReadOnly;
  if (GlobalSettings::Files::ShowHiddenSystem) dialog.Options |= ofForceShowHidden;
  if (dialog.Execute(Handle())) OpenFile(Left, dialog.FileName);
}

void TFrameDiffTxt::PathEdited(bool Left) {
  // Edits made by the code are ignored. Trimmed text that differs from the current path other than
  // by case is opened at once. A path that does not exist is skipped by OpenFile, and an empty one
  // clears the side.
  if (FLoadingPath) return;
  const std::wstring text = Trimmed((Left ? edPathA : edPathB)->Text());
  if (Lower(text) != Lower(Trimmed(Left ? FFile1 : FFile2))) OpenFile(Left, text);
}

// --- painting ------------------------------------------------------------------------------------

void TFrameDiffTxt::BeforeCellPaint(TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node, const RECT& CellRect,
                                    const RECT& ContentRect) {
  // Paints only rows inside the compare list. The font is copied from VT1 so the widths MarkUpLine
  // measures match the drawn text.
  if (!FModel.Compared() || !Node || static_cast<int>(Node->Index) >= FModel.Diff().Count()) return;
  const int row = static_cast<int>(Node->Index);
  const TCompareRec& rec = FModel.Diff().CompareList()[static_cast<std::size_t>(row)];
  const bool text = Sender == VT1 || Sender == VT2;
  const bool left = Sender == VT1 || Sender == VT1Index;
  Canvas.Font().Assign(VT1->Font());
  TColor colour = FClrThemeFocusedBackGround;
  bool hatch = false;
  // A row present on one side only is hatched on the side where it is missing: left for ckAdd,
  // right for ckDelete. The side that has the line gets the solid add or delete colour, and
  // changed rows get the modify colour on both sides.
  switch (rec.Kind) {
    case ckNone: colour = text ? FClrThemeBackGround : FClrThemeFocusedBackGround; break;
    case ckAdd:
      if (left) {
        hatch = true;
        colour = text ? clGrayText : clBtnShadow;
      } else {
        colour = FClrAdd;
      }
      break;
    case ckDelete:
      if (left) {
        colour = FClrDel;
      } else {
        hatch = true;
        colour = text ? FClrThemeText : TColor(RGB(255, 0, 0));
      }
      break;
    case ckModify: colour = FClrModif; break;
  }
  RECT r = CellRect;
  // Inflating by 2 puts the outline outside the cell, so stacked rows show no gaps.
  InflateRect(&r, 2, 2);
  Canvas.Pen().SetColor(colour);
  if (hatch) {
    // The gap keeps the row's background behind its lines.
    Canvas.Brush().SetStyle(bsSolid);
    Canvas.Brush().SetColor(text ? FClrThemeBackGround : FClrThemeFocusedBackGround);
    Canvas.FillRect(CellRect);
    SetBkMode(Canvas.Handle(), TRANSPARENT);
    Canvas.Brush().SetStyle(bsBDiagonal);
  } else {
    Canvas.Brush().SetStyle(bsSolid);
  }
  Canvas.Brush().SetColor(colour);
  Canvas.Rectangle(r);
  Canvas.Brush().SetStyle(bsSolid);
  if (!text) return;
  const std::size_t i = static_cast<std::size_t>(row);
  // Markup is computed on the first paint of a text cell on either side, and the row's left and
  // right flags are set together. Only ckModify rows get spans; other rows are just flagged as
  // done.
  if (i < bTextMarkedUp1.size() && !bTextMarkedUp1[i]) {
    if (rec.Kind == ckModify) {
      TMarkUpOptions options;
      options.IgnoreWhiteSpace = IgnoreWhiteSpace;
      options.IgnoreCase = IgnoreCase;
      // Spans start where the cell's text starts.
      options.TextMargin = static_cast<int>(ContentRect.left - CellRect.left) + VT1->TextMargin() - 3;
      const auto width = [&Canvas](const std::wstring& S) { return Canvas.TextWidth(S); };
      MarkUpLine(FModel.RowText(true, row), FModel.RowText(false, row), options, width, wsMarkUp1[i], wsMarkUp2[i]);
    }
    bTextMarkedUp1[i] = 1;
    if (i < bTextMarkedUp2.size()) bTextMarkedUp2[i] = 1;
  }
  const TLeftRightRecArray& spans = MarkUp(left, row);
  if (spans.empty()) return;
  // The spans are offsets from the cell's left edge and are filled in the delete colour.
  Canvas.Brush().SetColor(FClrDel);
  for (const TLeftRightRec& s : spans)
    Canvas.FillRect(RECT{CellRect.left + s.Left, CellRect.top, CellRect.left + s.Right, CellRect.bottom});
}

void TFrameDiffTxt::PaintText(TBaseVirtualTree* Sender, TCanvas& Canvas, PVirtualNode Node) {
  if (!FModel.Compared() || !Node || static_cast<int>(Node->Index) >= FModel.Diff().Count()) return;
  // Text on other compared rows gets a colour that contrasts with its row's fill; hatched cells
  // and unchanged rows keep the theme text colour.
  if (Sender->Selected(Node) && (Sender == VT1 || Sender == VT2)) return;  // the selection's own colour
  const TChangeKind kind = FModel.RowKind(static_cast<int>(Node->Index));
  const bool left = Sender == VT1 || Sender == VT1Index;
  TColor colour = FClrThemeText;
  if (kind == ckAdd && !left)
    colour = static_cast<TColor>(ContrastTextColor(ColorToRGB(FClrAdd)));
  else if (kind == ckDelete && left)
    colour = static_cast<TColor>(ContrastTextColor(ColorToRGB(FClrDel)));
  else if (kind == ckModify)
    colour = static_cast<TColor>(ContrastTextColor(ColorToRGB(FClrModif)));
  Canvas.Font().SetColor(colour);
}

void TFrameDiffTxt::DrawDiffSummary() {
  // With no comparison or no rows, the bitmap is left as it is; ResetSides is what empties it.
  if (!FModel.Compared() || FModel.Diff().Count() == 0) return;
  // The bitmap is as tall as the screen so stretching it to any bar height only shrinks it, and it
  // is at least one pixel wide.
  const int h = Screen.Height(), w = std::max(1, pbDiffSummary->ClientWidth());
  FDiffSumBMP->SetSize(w, h);
  TCanvas& c = FDiffSumBMP->Canvas();
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(FClrThemeBackGround);
  c.FillRect(RECT{0, 0, w, h});
  c.Pen().SetWidth(DiffSummaryPenWidth(h, FModel.Diff().Count()));
  for (const TDiffSummaryStroke& s : DiffSummaryStrokes(FModel.Diff().CompareList(), h)) {
    c.Pen().SetColor(s.Kind == ckAdd ? FClrAdd : s.Kind == ckDelete ? FClrDel : FClrModif);
    c.MoveTo(0, s.Y);
    c.LineTo(w, s.Y);
  }
  c.Pen().SetWidth(1);
  pbDiffSummary->Invalidate();
}

// --- fonts, colours ------------------------------------------------------------------------------

void TFrameDiffTxt::UpdateVTFont() {
  // The lines are compared column by column: a fixed-pitch face, Courier New where the system has it.
  VT1->Font().SetName(FixedPitchFontName(L"Courier New"));
  // The trees take the frame's font size, and the other three copy VT1's font and row height so
  // rows line up across the trees.
  VT1->Font().SetSize(Font().Size());
  for (TVirtualStringTree* t : {VT2, VT1Index, VT2Index}) {
    t->Font().Assign(VT1->Font());
    t->SetDefaultNodeHeight(VT1->DefaultNodeHeight());
  }
  edPathA->Font().SetName(L"Arial");
  edPathB->Font().SetName(L"Arial");
}

void TFrameDiffTxt::ApplyTextScale(int OldScalePercent, int NewScalePercent) {
  // Equal or non-positive old scales are ignored. At 100 to 125 percent, a 60-pixel number tree
  // becomes 75, and the right number tree and both columns copy that width.
  if (OldScalePercent == NewScalePercent || OldScalePercent <= 0) return;
  VT1Index->SetWidth(MulDiv(VT1Index->Width(), NewScalePercent, OldScalePercent));
  VT2Index->SetWidth(VT1Index->Width());
  VT1Index->Header().Columns(0)->SetWidth(VT1Index->Width());
  VT2Index->Header().Columns(0)->SetWidth(VT1Index->Width());
  for (TPanel* p : {pnlPath1, pnlPath2}) p->SetHeight(MulDiv(p->Height(), NewScalePercent, OldScalePercent));
  for (TEdit* e : {edPathA, edPathB}) e->Font().SetSize(MulDiv(e->Font().Size(), NewScalePercent, OldScalePercent));
  for (TButton* b : {btnPathA, btnPathB}) b->SetWidth(MulDiv(b->Width(), NewScalePercent, OldScalePercent));
}

void TFrameDiffTxt::SetColorAdded(TColor Value) {
  // New colours show at the next repaint; the summary bitmap keeps its strokes until
  // DrawDiffSummary runs again.
  FClrAdd = Value;
  Invalidate();
}
void TFrameDiffTxt::SetColorModified(TColor Value) {
  FClrModif = Value;
  Invalidate();
}
void TFrameDiffTxt::SetColorDeleted(TColor Value) {
  FClrDel = Value;
  Invalidate();
}

void TFrameDiffTxt::SetFClrThemeHotColor(TColor Value) {
  FFClrThemeHotColor = Value;
  // The theme hot colour also serves as the summary marker's normal colour.
  pbDiffSummary->MarkerColor = Value;
  pbDiffSummary->Invalidate();
}

void TFrameDiffTxt::ApplyThemeColors() {
  for (TVirtualStringTree* t : {VT1, VT2}) {
    t->SetColor(FClrThemeBackGround);
    t->Font().SetColor(FClrThemeText);
    t->Colors().FocusedSelectionColor = FClrThemeSelectedBackground;
    t->Colors().FocusedSelectionBorderColor = FClrThemeSelectedBackground;
    t->Colors().SelectionTextColor = FClrThemeSelectedText;
  }
  for (TVirtualStringTree* t : {VT1Index, VT2Index}) {
    t->SetColor(FClrThemeFocusedBackGround);
    t->Font().SetColor(FClrThemeFocusedText);
  }
  // The status bars and path panels in the theme's colours, so their labels read on any skin.
  for (TPanel* p : {StbMainDiffTxt, stb1, stb2, pnlPath1, pnlPath2}) p->SetColor(FClrThemeBackGround);
  for (TLabel* l :
       {stbLblDel, stbLblMod, stbLblAdd, stb1lblCP, stb2lblCP, stb1lbEOL, stb2lblEOL, lblNoFileA, lblNoFileB})
    l->Font().SetColor(FClrThemeText);
  pbDiffSummary->FrameColor = FClrThemeText;
  // The summary bitmap is redrawn so its background matches the new theme.
  DrawDiffSummary();
  Invalidate();
}

void TFrameDiffTxt::Changed() {
  // Notifies the owner, if one is set, after loading, comparing, saving or undoing changes the
  // view's state.
  if (OnStateChange) OnStateChange(this);
}
