/*
 * Frees an owned item's PIDL, folder reference and record, then nulls the caller's pointer.
 */
#include "models/clsQZShellItem.h"

#include "foundation/libQZPIDLFcts.h"

void DisposeFSItem(PFSItem& Item) {
  if (!Item || Item->SelfManaged) return;
  FreePIDL(Item->FullID);
  Item->ID = nullptr;
  if (Item->ShellFolder) Item->ShellFolder->Release();
  delete Item;
  Item = nullptr;
}
