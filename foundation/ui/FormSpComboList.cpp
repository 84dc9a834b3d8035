/*
 * A borderless drop-down form holding one owner-drawn, skinned list box. Callers fill it with
 * AddItem, which also keeps a parallel list of image indexes. A click stores the index and then
 * fires OnSelectItem, and DrawLine paints each line's image and text.
 */
#include "foundation/ui/FormSpComboList.h"

#include <algorithm>

#include "foundation/ui/SpTBXSkinsHelper.h"

TMyFormSpComboList::TMyFormSpComboList(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"FormSpComboList");
  SetBorderStyle(bsNone);
  SetConstraints(TSizeConstraints{200, 100, 0, 0});
  SetBounds(0, 0, 250, 160);
  if (auto* M = Application.MainForm()) Font().Assign(M->Font());
  SpTBXListBox = new TSpTBXListBox(this);
  SpTBXListBox->SetName(L"SpTBXListBox");
  SpTBXListBox->SetParent(this);
  SpTBXListBox->SetAlign(alClient);
  SpTBXListBox->HotTrack = true;
  SpTBXListBox->SetStyle(lbOwnerDrawFixed);
  // Item height scales with the font relative to 9 points: at 12 points a height of 18 becomes 24;
  // a non-positive size counts as 9.
  const int Size = Font().Size() > 0 ? Font().Size() : 9;
  SpTBXListBox->SetItemHeight(MulDiv(SpTBXListBox->ItemHeight(), Size, 9));
  SpTBXListBox->OnDrawItem = [this](TWinControl*, int Index, RECT R, UINT) { DrawLine(Index, R); };
  SpTBXListBox->OnClick = [this](TObject*) {
    FItemIndex = SpTBXListBox->ItemIndex();
    if (OnSelectItem) OnSelectItem(this);
  };
}

void TMyFormSpComboList::DoShow() {
  TForm::DoShow();
  ApplyThemeToControls(this);
}

void TMyFormSpComboList::AddItem(const std::wstring& ItemToAdd, int ImageIndex, void* AObject) {
  SpTBXListBox->Items().AddObject(ItemToAdd, AObject);
  // ImagesIndex runs parallel to Items, so Clear empties both.
  ImagesIndex.push_back(ImageIndex);
}

void TMyFormSpComboList::Clear() {
  SpTBXListBox->Clear();
  ImagesIndex.clear();
  FItemIndex = -1;
}

void TMyFormSpComboList::SetImages(TCustomImageList* Value) {
  FImages = Value;
  // Lines are made at least as tall as an image plus 2 pixels, scaled, and are never shrunk here.
  if (Value) SpTBXListBox->SetItemHeight(std::max(SpTBXListBox->ItemHeight(), ScaledPixel(Value->Height() + 2)));
  SpTBXListBox->Invalidate();
}

void TMyFormSpComboList::SetItemIndex(int Value) {
  FItemIndex = Value;
  SpTBXListBox->SetItemIndex(Value);
}

void TMyFormSpComboList::DrawLine(int Index, RECT R) {
  // The canvas comes with the skin's colours for the line's state.
  TCanvas& C = SpTBXListBox->Canvas();
  C.FillRect(R);
  RECT T = R;
  T.left += ScaledPixel(4);
  // A line without a stored image index draws no image.
  const int Image = Index < static_cast<int>(ImagesIndex.size()) ? ImagesIndex[static_cast<size_t>(Index)] : -1;
  if (FImages) {
    if (Image >= 0 && Image < FImages->Count())
      FImages->Draw(C, R.left + ScaledPixel(4), R.top + (R.bottom - R.top - FImages->Height()) / 2, Image);
    // The text leaves room for an image even on lines without one, so all texts line up.
    T.left = R.left + FImages->Width() + ScaledPixel(8);
  }
  if (Index < 0 || Index >= SpTBXListBox->Count()) return;
  // A clear brush keeps the text from painting a background over the fill.
  C.Brush().SetStyle(bsClear);
  C.DrawText(SpTBXListBox->Items()[Index], T, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}
