// The archive model's columns in the panel's header (kept apart: the control layer's alignment
// names are also the archive layer's).
#include "fileops/archive/frmLVNonFSParts.h"

#include "models/list/clsColumnHeaders.h"

void ApplyArchiveColumns(TListModelView* View, const std::vector<TArchiveColumn>& Columns) {
  TQZColumnHeader* H = View ? View->GetQZColumnHeaders() : nullptr;
  if (!H) return;
  H->ClearList();
  for (size_t i = 0; i < Columns.size(); ++i) {
    const TAlignment A = Columns[i].Alignment == 1   ? taRightJustify
                         : Columns[i].Alignment == 2 ? taCenter
                                                     : taLeftJustify;
    H->AddColumn(Columns[i].Caption, Columns[i].Width, A, static_cast<int>(i), 0);
  }
  H->ApplyColumnTitles(true);
}
