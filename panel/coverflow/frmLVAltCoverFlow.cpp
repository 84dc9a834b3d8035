/*
 * Builds the cover-flow view's controls and ties them to a TFlyingCow renderer, which is created
 * only in SetParentLV, so nearly every operation first checks fc. The list model's calls (Clear,
 * AddItem, SetFocusedItem, BeginUpdate, EndUpdate) pass straight to the renderer. Input over the
 * covers area becomes OnFocusedItemChanged requests rather than direct focus changes. Previews
 * flow the other way: the render thread sends WM_COVER_PREVIEW_WANTED to this form's window, and
 * WMPreviewRequest shows a default icon at once and asks the panel for a thumbnail. ThumbGenerated
 * later replaces the icon with the thumbnail's pixels, read through CoverPreviewBits.
 */
#include "panel/coverflow/frmLVAltCoverFlow.h"

#include <shellapi.h>

#include <algorithm>

#include "foundation/thumbs/ImageExtract.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/clsQZImageList.h"
#include "foundation/ui/uNotificationPopupForm.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace {

// The one background shared by the form, the name bar and the covers area.
constexpr TColor kGrey = static_cast<TColor>(RGB(128, 128, 128));

// The folder or default file icon of the jumbo system list, drawn into a 32-bit bitmap of the
// thumbnail size. Its place in the list is asked of the shell by attributes: places 3 and 0 hold
// these icons on Windows, but not in every system list (under Wine place 3 is a drive), so they
// are only the fallback. Where no icon comes at all, a plain white cover of that size stands in,
// so that every cover the renderer asks for gets a preview (it would ask for the same one forever).
HBITMAP MakeDefaultIconBitmap(bool Folder) {
  // A thumbnail size of zero or less in the settings falls back to 100 pixels square.
  const int Size = GlobalSettings::Thumbnails::Size > 0 ? GlobalSettings::Thumbnails::Size : 100;
  SHFILEINFOW Info{};
  std::unique_ptr<TBitmap> Bmp;
  // With SHGFI_USEFILEATTRIBUTES the name is not looked up on disk; only the attribute chooses the
  // icon, so the index is that of a generic folder or file.
  if (SHGetFileInfoW(Folder ? L"folder" : L"file", Folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL, &Info,
                     sizeof Info, SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX))
    Bmp = GetSysImageListBitmap(Info.iIcon, Size, Size, ilsJumbo);
  if (!Bmp) Bmp = GetSysImageListBitmap(Folder ? 3 : 0, Size, Size, ilsJumbo);
  if (!Bmp) {
    Bmp = std::make_unique<TBitmap>(Size, Size, pf32bit);
    RECT R{0, 0, Size, Size};
    Bmp->Canvas().Brush().SetColor(clWhite);
    Bmp->Canvas().FillRect(R);
  }
  // A copy the view owns, independent of the layer's bitmap object.
  return static_cast<HBITMAP>(CopyImage(Bmp->Handle(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

}  // namespace

// Asks GetDIBits for a bottom-up copy at the bitmap's own width and absolute height, so a top-down
// DIB comes out in the same row order as any other. Width, Height and Alpha are written once the
// bitmap is known to be readable; after a failed read they stay set, but the empty result tells
// the caller to ignore them.
std::vector<std::uint8_t> CoverPreviewBits(HBITMAP Bitmap, int& Width, int& Height, bool& Alpha) {
  BITMAP Info{};
  // GetObjectW fails for a handle that is not a GDI bitmap; a zero height or a non-positive width
  // would give an empty buffer.
  if (!Bitmap || !GetObjectW(Bitmap, sizeof Info, &Info) || Info.bmWidth <= 0 || Info.bmHeight == 0) return {};
  Width = Info.bmWidth;
  Height = std::abs(Info.bmHeight);
  Alpha = Info.bmBitsPixel == 32;
  BITMAPINFO Bi{};
  Bi.bmiHeader.biSize = sizeof Bi.bmiHeader;
  Bi.bmiHeader.biWidth = Width;
  Bi.bmiHeader.biHeight = Height;  // bottom-up
  Bi.bmiHeader.biPlanes = 1;
  Bi.bmiHeader.biBitCount = static_cast<WORD>(Alpha ? 32 : 24);
  Bi.bmiHeader.biCompression = BI_RGB;
  // Each row is rounded up to a multiple of 4 bytes, as GetDIBits writes it: a 101-pixel 24-bit
  // row is 303 bytes, padded to 304, while 32-bit rows are already aligned.
  const size_t Stride = (static_cast<size_t>(Width) * (Alpha ? 4 : 3) + 3) & ~size_t{3};
  std::vector<std::uint8_t> Bits(Stride * Height);
  HDC DC = GetDC(nullptr);
  const int Lines = GetDIBits(DC, Bitmap, 0, static_cast<UINT>(Height), Bits.data(), &Bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, DC);
  // Fewer scan lines than asked means a partial copy, which is dropped rather than shown
  // half-filled.
  if (Lines != Height) return {};
  return Bits;
}

// --- TCoverFlowArea ---

TCoverFlowArea::TCoverFlowArea(TComponent* AOwner) : TCustomControl(AOwner) {
  FDoubleBuffered = false;  // a frame covers the whole area in one copy
}

void TCoverFlowArea::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // Keeps Paint's full-area copy from drawing over controls placed on or beside the area.
  Params.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
}

bool TCoverFlowArea::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // With the renderer on, every paint covers the whole area with a frame or a fill, so skipping
  // the erase avoids a flash between them; without OpenGL the default erase is kept.
  if (Msg == WM_ERASEBKGND && !NoGL) {
    Result = 1;
    return true;
  }
  // Claims the arrow keys so that Left and Right reach OnKeyDown instead of moving focus to
  // another control.
  if (Msg == WM_GETDLGCODE) {
    Result = DLGC_WANTARROWS;
    return true;
  }
  return TCustomControl::WndProc(Msg, W, L, Result);
}

void TCoverFlowArea::Paint() {
  TCanvas& C = Canvas();
  RECT R{0, 0, Width(), Height()};
  // PaintFrame returns false until the render thread has published a first frame; until then, or
  // with no renderer, the area is filled with its colour.
  if (!NoGL && Cow && Cow->Thread().PaintFrame(C.Handle(), R, ColorToRGB(Color()))) return;
  C.Brush().SetColor(Color());
  C.FillRect(R);
  if (!NoGL) return;  // the first frame is on its way
  C.Font().Assign(Font());
  C.Brush().SetStyle(bsClear);
  C.DrawText(L"The covers cannot be drawn: OpenGL is not available.", R, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  C.Brush().SetStyle(bsSolid);
}

// --- TfrmLVAlterCoverFlow ---

TfrmLVAlterCoverFlow::TfrmLVAlterCoverFlow(TComponent* AOwner) : TfrmLVAlterBase(AOwner) {
  // Builds the controls in code: the name bar on top with the close button at its right end, and
  // the covers area filling the rest. The renderer is made later, in SetParentLV.
  SetName(L"frmLVAlterCoverFlow");
  SetBounds(0, 0, 570, 269);
  SetColor(kGrey);
  Font().SetColor(clWhite);

  lblItemName = new TPanel(this);
  lblItemName->SetName(L"lblItemName");
  lblItemName->SetParent(this);
  lblItemName->SetAlign(alTop);
  lblItemName->SetHeight(25);
  lblItemName->SetBevelOuter(bvNone);
  lblItemName->SetColor(kGrey);
  // An empty GUI font name falls back to Arial.
  const std::wstring LabelFont = GUIFontName.empty() ? std::wstring(L"Arial") : GUIFontName;
  lblItemName->Font().SetName(LabelFont);
  lblItemName->Font().SetSize(8);
  lblItemName->Font().SetStyle(fsBold);
  lblItemName->Font().SetColor(clWhite);
  lblItemName->SetCaption(L" ");

  pnlCoverFlow = new TCoverFlowArea(this);
  pnlCoverFlow->SetName(L"pnlCoverFlow");
  pnlCoverFlow->SetParent(this);
  pnlCoverFlow->SetAlign(alClient);
  pnlCoverFlow->SetColor(kGrey);
  pnlCoverFlow->Font().SetColor(clWhite);
  pnlCoverFlow->SetTabStop(true);
  // A click first takes focus, so that later arrow keys reach the covers area's OnKeyDown.
  pnlCoverFlow->OnMouseDown = [this](TObject*, TMouseButton B, TShiftState, int X, int Y) {
    pnlCoverFlow->SetFocus();
    pnlCoverFlowMouseDown(B, X, Y);
  };
  pnlCoverFlow->OnMouseMove = [this](TObject*, TShiftState, int X, int Y) { pnlCoverFlowMouseMove(X, Y); };
  // Each wheel event moves exactly one cover, whatever its delta: a positive delta moves to the
  // previous item, a negative one to the next.
  pnlCoverFlow->OnMouseWheel = [this](TObject*, TShiftState, int Delta, POINT, bool& Handled) {
    Scroll(Delta > 0 ? -1 : 1);
    Handled = true;
  };
  pnlCoverFlow->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
    if (Key == VK_LEFT || Key == VK_RIGHT) {
      Scroll(Key == VK_LEFT ? -1 : 1);
      // Zeroing the key stops it from being handled again further up.
      Key = 0;
    }
  };

  btnClose = new TSpTBXSpeedButton(this);
  btnClose->SetName(L"btnClose");
  btnClose->SetParent(lblItemName);
  btnClose->Font().SetName(CaptionButtonFont());
  // Marlett's glyphs sit at symbol code points: without its charset the font mapper takes another font.
  btnClose->Font().SetCharset(CaptionButtonFont() == L"Marlett" ? SYMBOL_CHARSET : DEFAULT_CHARSET);
  btnClose->Font().SetSize(8);
  btnClose->SetCaption(CaptionButtonGlyph(cgClose));
  // Placed 20 pixels from the bar's right edge at its current width; the right anchor keeps that
  // distance as the bar resizes.
  btnClose->SetBounds(lblItemName->Width() - 20, 4, 16, 16);
  btnClose->SetAnchors(akTop | akRight);
  btnClose->OnClick = [this](TObject*) {
    if (OnCloseRequest) OnCloseRequest(this);
  };

  ThumbnailSourceOrder = static_cast<std::uint8_t>(GlobalSettings::Thumbnails::IExtractPrior);
  // Both default icons are made once and reused for every cover that lacks a thumbnail; the
  // destructor deletes them.
  FolderIcon = MakeDefaultIconBitmap(true);
  FileIcon = MakeDefaultIconBitmap(false);
}

// The covers are cleared and the area's Cow pointer is dropped before the renderer is destroyed,
// so a paint arriving in between finds no renderer to read frames from.
TfrmLVAlterCoverFlow::~TfrmLVAlterCoverFlow() {
  if (fc) {
    Clear();
    pnlCoverFlow->Cow = nullptr;
    fc.reset();
  }
  if (FolderIcon) DeleteObject(FolderIcon);
  if (FileIcon) DeleteObject(FileIcon);
}

// An explicitly set panel wins; otherwise ParentLV is used if it implements ICoverFlowPanel, else
// the result is nullptr.
ICoverFlowPanel* TfrmLVAlterCoverFlow::Panel() const {
  return FPanel ? FPanel : dynamic_cast<ICoverFlowPanel*>(FParentLV);
}

// Only the first call creates the renderer, drawing into the covers area and reporting to this
// form. Later calls just change the owner and refresh the back colour. NoGL is decided here, and
// the area is repainted to show either frames or the notice.
void TfrmLVAlterCoverFlow::SetParentLV(TObject* Value) {
  FParentLV = Value;
  if (!fc) {
    fc = std::make_unique<TFlyingCow>(pnlCoverFlow->Handle(), Handle());
    pnlCoverFlow->Cow = fc.get();
    pnlCoverFlow->NoGL = !fc->GLAvailable();
    pnlCoverFlow->Invalidate();
  }
  // The renderer clears with the name bar's colour, so the covers and the bar share one
  // background.
  fc->SetBackColor(ColorToRGB(lblItemName->Color()));
}

bool TfrmLVAlterCoverFlow::GLAvailable() { return fc && fc->GLAvailable(); }

void TfrmLVAlterCoverFlow::SetFocusedItem(int ItemIndex) {
  // An out-of-range index is ignored, leaving both the front cover and the caption as they were.
  if (!fc || ItemIndex < 0 || ItemIndex >= fc->Count()) return;
  fc->SetCurrentItem(ItemIndex);
  if (TFlyingCowItem* I = fc->getItem(ItemIndex)) lblItemName->SetCaption(I->Name);
}

void TfrmLVAlterCoverFlow::Clear() {
  if (fc) fc->Clear();
}

// Each item becomes a cover holding only its display name; its picture comes later through the
// preview requests.
void TfrmLVAlterCoverFlow::AddItem(PFSItem FSItem) {
  if (!fc || !FSItem) return;
  TFlyingCowItem Item;
  Item.Name = FSItem->DisplayName;
  fc->Add(Item);
}

// The renderer's BeginUpdate pauses drawing until EndUpdate, so a batch of adds or clears is not
// drawn half done.
void TfrmLVAlterCoverFlow::BeginUpdate() {
  if (fc) fc->BeginUpdate();
  FIsUpdating = true;
}

void TfrmLVAlterCoverFlow::EndUpdate() {
  if (fc) fc->EndUpdate();
  FIsUpdating = false;
}

void TfrmLVAlterCoverFlow::SetPreviewFromBitmap(int Index, HBITMAP Bitmap) {
  int W = 0, H = 0;
  bool Alpha = false;
  const std::vector<std::uint8_t> Bits = CoverPreviewBits(Bitmap, W, H, Alpha);
  TFlyingCowItem* Item = fc->getItem(Index);
  if (Bits.empty() || !Item) return;
  // The kind must be set before SetPreview: TFlyingCow::SetPreview reads "2" as 32-bit pixels with
  // alpha when it converts them into a texture.
  Item->Kind = Alpha ? L"2" : L"1";
  fc->SetPreview(Index, W, H, Bits.data());
}

// Accepts only a finished extraction that has a bitmap; any other state leaves the cover's current
// preview, often the default icon, in place. IndexInList is range-checked because the list may
// have changed since the request.
void TfrmLVAlterCoverFlow::ThumbGenerated(PFSItem FSItem) {
  if (!fc || !FSItem) return;
  const int Index = FSItem->IndexInList;
  if (Index < 0 || Index >= fc->Count()) return;
  if (FSItem->ThumbExtractionStatus != tesExtractedIfAny || !FSItem->ThumbRqstFrmt ||
      !FSItem->ThumbRqstFrmt->HasBitmap())
    return;
  SetPreviewFromBitmap(Index, FSItem->ThumbRqstFrmt->Bitmap());
}

void TfrmLVAlterCoverFlow::ShowDefaultPreview(int Index, bool IsFolder) {
  if (!fc) return;
  SetPreviewFromBitmap(Index, IsFolder ? FolderIcon : FileIcon);
}

// Answers the renderer's request for one cover that has no texture. An item never asked for gets
// the default icon at once plus a thumbnail request, and a finished item gets its thumbnail or
// keeps the icon.
void TfrmLVAlterCoverFlow::WMPreviewRequest(int Index) {
  if (!fc || Index < 0 || Index >= fc->Count()) return;
  ICoverFlowPanel* P = Panel();
  PFSItem Item = P ? P->CoverFlowItem(Index) : nullptr;
  if (!Item) return;
  switch (Item->ThumbExtractionStatus) {
    case tesNothing:
      ShowDefaultPreview(Index, Item->IsFolder);
      // The default is set first, so the renderer stops asking for this cover while its thumbnail
      // is being made.
      P->CoverFlowGenerateThumbnail(Index);
      break;
    case tesExtractedIfAny:
      // An item without a picture of its own (its thumbnail could not be made, or ".." without
      // one) keeps the default icon; left without a preview, the renderer would ask for this
      // cover again and again and never for the others.
      if (Item->ThumbRqstFrmt && Item->ThumbRqstFrmt->HasBitmap())
        ThumbGenerated(Item);
      else
        ShowDefaultPreview(Index, Item->IsFolder);
      break;
    // With nothing set here, the renderer can ask for this cover again until the thumbnail lands.
    case tesExtracting: break;  // the thumbnail arrives through ThumbGenerated
  }
}

bool TfrmLVAlterCoverFlow::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  if (Msg == WM_COVER_PREVIEW_WANTED) {
    // WParam carries the cover's index as sent by the render thread.
    WMPreviewRequest(static_cast<int>(W));
    Result = 0;
    return true;
  }
  return TfrmLVAlterBase::WndProc(Msg, W, L, Result);
}

// Hands the click point to the renderer, then takes the index it reports as under the mouse; a
// click on the empty floor gives a negative index and raises nothing.
void TfrmLVAlterCoverFlow::pnlCoverFlowMouseDown(TMouseButton Button, int X, int Y) {
  if (Button != mbLeft || !fc) return;
  fc->SetMousePos(POINT{X, Y});
  const int Under = fc->ItemUnderMouse();
  if (Under >= 0 && Under < fc->Count() && OnFocusedItemChanged) OnFocusedItemChanged(this, Under);
}

void TfrmLVAlterCoverFlow::pnlCoverFlowMouseMove(int X, int Y) {
  if (!fc) return;
  fc->SetMousePos(POINT{X, Y});
  // Shows a hand cursor over any cover and the default cursor elsewhere.
  pnlCoverFlow->SetCursor(fc->ItemUnderMouse() >= 0 ? crHandPoint : crDefault);
  Application.ProcessMessages();
}

// Moves relative to the current front cover, clamped to the list: at item 0, Scroll(-1) stays at 0
// and raises nothing. The view does not move itself; the panel's handler calls SetFocusedItem
// back.
void TfrmLVAlterCoverFlow::Scroll(int By) {
  if (!fc || fc->Count() == 0) return;
  const int Next = std::clamp(fc->CurrentItem() + By, 0, fc->Count() - 1);
  if (Next != fc->CurrentItem() && OnFocusedItemChanged) OnFocusedItemChanged(this, Next);
}
