/*
 * Builds the "Save to files" chooser: a caption, a borderless panel that SetHashNames fills with
 * check boxes in two columns, and a default confirm button placed under them. ScaleForFontSize
 * changes the column and row sizes that later SetHashNames calls use. The confirm button hands the
 * choice to OnConfirmSelection, which can read it through CheckedNames.
 */
#include "hashing/hashtool/frmPopupChooseHash.h"

#include "foundation/lang/DKLang.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

namespace {
constexpr int ColumnWidth = 150, RowHeight = 22;
}

// Column and row sizes start at the base size and change only through ScaleForFontSize.
TfrmPopupChooseHash::TfrmPopupChooseHash(TComponent* AOwner)
    : TForm(AOwner), FColumnWidth(ColumnWidth), FRowHeight(RowHeight) {
  SetName(L"frmPopupChooseHash");
  SetCaption(L"Save to files");
  SetBorderStyle(bsToolWindow);
  SetClientSize(2 * ColumnWidth + 20, 120);
  lblSelect = new TLabel(this);
  lblSelect->SetName(L"lblSelect");
  lblSelect->SetParent(this);
  lblSelect->SetCaption(L"Select the algorithms to save");
  lblSelect->SetBounds(10, 8, 2 * ColumnWidth, 18);
  chklbHashesToSave = new TPanel(this);
  chklbHashesToSave->SetName(L"chklbHashesToSave");
  chklbHashesToSave->SetParent(this);
  chklbHashesToSave->SetBevelOuter(bvNone);
  chklbHashesToSave->SetCaption(std::wstring());
  chklbHashesToSave->SetBounds(10, 30, 2 * ColumnWidth, RowHeight);
  btnConfirmSaveToFiles = new TButton(this);
  btnConfirmSaveToFiles->SetName(L"btnConfirmSaveToFiles");
  btnConfirmSaveToFiles->SetParent(this);
  btnConfirmSaveToFiles->SetCaption(L"Save to files");
  btnConfirmSaveToFiles->SetDefault(true);
  btnConfirmSaveToFiles->OnClick = [this](TObject*) { btnConfirmSaveToFilesClick(); };
}

void TfrmPopupChooseHash::SetHashNames(const std::vector<std::wstring>& Names) {
  // The boxes from an earlier call are deleted, so each filling starts with every box unticked.
  for (TCheckBox* B : FBoxes) delete B;
  FBoxes.clear();
  // Rows is half the count rounded up, and boxes fill column by column: 5 names give 3 rows, and
  // name 3 goes to row 0 of column 1. With no names, max(Rows, 1) keeps the division away from
  // zero and keeps the panel one row tall.
  const int Rows = static_cast<int>((Names.size() + 1) / 2);
  for (std::size_t I = 0; I < Names.size(); ++I) {
    auto* B = new TCheckBox(chklbHashesToSave);
    B->SetParent(chklbHashesToSave);
    B->SetCaption(Names[I]);
    const int Row = static_cast<int>(I) % std::max(Rows, 1), Col = static_cast<int>(I) / std::max(Rows, 1);
    B->SetBounds(Col * FColumnWidth, Row * FRowHeight, FColumnWidth - 4, FRowHeight - 2);
    FBoxes.push_back(B);
  }
  chklbHashesToSave->SetHeight(std::max(Rows, 1) * FRowHeight);
  const int ButtonTop = chklbHashesToSave->Top() + chklbHashesToSave->Height() + 8;
  // The button's size scales with FRowHeight against the base 22: at the base it is 120 × 26, with
  // its left edge 130 from the window's right edge.
  btnConfirmSaveToFiles->SetBounds(ClientWidth() - MulDiv(130, FRowHeight, RowHeight), ButtonTop,
                                   MulDiv(120, FRowHeight, RowHeight), MulDiv(26, FRowHeight, RowHeight));
  // The window's height follows the list: the button's bottom plus 10.
  SetClientSize(ClientWidth(), ButtonTop + btnConfirmSaveToFiles->Height() + 10);
}

void TfrmPopupChooseHash::ScaleForFontSize(int OldSize, int NewSize) {
  // MulDiv rounds to the nearest value: going from 9 to 12 points turns 150 into 200 and 22 into
  // 29.
  FColumnWidth = MulDiv(FColumnWidth, NewSize, OldSize);
  FRowHeight = MulDiv(FRowHeight, NewSize, OldSize);
  lblSelect->SetBounds(MulDiv(lblSelect->Left(), NewSize, OldSize), MulDiv(lblSelect->Top(), NewSize, OldSize),
                       2 * FColumnWidth, MulDiv(lblSelect->Height(), NewSize, OldSize));
  chklbHashesToSave->SetBounds(lblSelect->Left(), lblSelect->Top() + lblSelect->Height() + 4, 2 * FColumnWidth,
                               FRowHeight);
  // Boxes already made keep their old bounds; the new sizes apply from the next SetHashNames.
  SetClientSize(2 * FColumnWidth + 2 * lblSelect->Left(), ClientHeight());
}

std::vector<std::wstring> TfrmPopupChooseHash::CheckedNames() const {
  std::vector<std::wstring> Names;
  for (TCheckBox* B : FBoxes)
    if (B->Checked()) Names.push_back(B->Caption());
  return Names;
}

void TfrmPopupChooseHash::btnConfirmSaveToFilesClick() {
  // The count is stored before the handler runs, so the handler can read CheckedCount. With
  // nothing ticked, or with no handler set, the error box shows instead.
  FCheckedCount = static_cast<int>(CheckedNames().size());
  if (FCheckedCount > 0 && OnConfirmSelection)
    OnConfirmSelection(this);
  else
    ShowTaskMessageBox(GetLangConstant(L"QZErrNoItemSelected"), MB_OK | MB_ICONERROR);
}
