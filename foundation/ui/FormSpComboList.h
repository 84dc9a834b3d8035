#pragma once
// A borderless drop-down form with a hot-tracking list, an image before each line: the lists of
// recent entries of the operation, archive and launcher-bar dialogs.
#include <string>
#include <vector>

#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"

class TMyFormSpComboList : public TForm {
 public:
  explicit TMyFormSpComboList(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TMyFormSpComboList"; }

  // Appends a line with its object and the image shown before it (-1: none).
  void AddItem(const std::wstring& ItemToAdd, int ImageIndex, void* AObject);
  void Clear();
  int ItemCount() const { return SpTBXListBox->Count(); }
  TStrings& Items() { return SpTBXListBox->Items(); }
  TCustomImageList* Images() const { return FImages; }
  // Lines become at least as tall as an image and a pixel above and below it.
  void SetImages(TCustomImageList* Value);
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int Value);
  // A line was clicked (ItemIndex tells which).
  TNotifyEvent OnSelectItem;

  TSpTBXListBox* SpTBXListBox;
  std::vector<int> ImagesIndex;

 protected:
  void DoShow() override;
  void DrawLine(int Index, RECT R);

 private:
  TCustomImageList* FImages = nullptr;
  int FItemIndex = -1;
};
