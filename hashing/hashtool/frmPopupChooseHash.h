#pragma once
// The chooser of "Save to files": one check box per algorithm of the run (in result order, all
// unticked each time it opens) and a confirmation button. With nothing ticked it says so and
// stays open; otherwise OnConfirmSelection runs and the window writes one checksum file per
// ticked algorithm.
#include <string>
#include <vector>

#include "platform/ui/Forms.h"

class TButton;
class TCheckBox;
class TLabel;
class TPanel;

class TfrmPopupChooseHash : public TForm {
 public:
  explicit TfrmPopupChooseHash(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TfrmPopupChooseHash"; }

  // Clears the list and fills it with Names, all unticked, in two columns.
  void SetHashNames(const std::vector<std::wstring>& Names);
  std::vector<std::wstring> CheckedNames() const;
  int CheckedCount() const { return FCheckedCount; }
  TNotifyEvent OnConfirmSelection;

  void btnConfirmSaveToFilesClick();
  // The rows and columns of the list follow the window's font size (base 9 points).
  void ScaleForFontSize(int OldSize, int NewSize);

  TLabel* lblSelect;
  TPanel* chklbHashesToSave;
  TButton* btnConfirmSaveToFiles;

 private:
  std::vector<TCheckBox*> FBoxes;
  int FCheckedCount = 0;
  int FColumnWidth, FRowHeight;
};
