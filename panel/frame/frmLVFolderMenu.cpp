// The folder menu of a panel (the report header's popup): "Sort by" with one entry per visible
// column, "New" with the new-item types, "Paste", "Display" (the owner's view-mode actions),
// "Refresh" and "Properties"; and the column settings of the report view.
#include "foundation/lang/DKLang.h"
#include "models/list/clsColumnHeaders.h"
#include "models/shellcmds/libShellNew.h"
#include "panel/frame/frmLV.h"
#include "platform/rtl/Scopes.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/ui/Menus.h"
#include "platform/vtree/VirtualTrees.h"

namespace {
// Name may be null for unnamed entries, and Click may be empty, as for submenu parents and
// separators. The item belongs to Owner.
TMenuItem* NewItem(TComponent* Owner, const wchar_t* Name, const std::wstring& Caption, TNotifyEvent Click) {
  auto* Item = new TMenuItem(Owner);
  if (Name) Item->SetName(Name);
  Item->SetCaption(Caption);
  Item->OnClick = std::move(Click);
  return Item;
}
}  // namespace

void TFrame2::CreateFolderMenu() {
  PopupFolder = new TPopupMenu(this);
  PopupFolder->SetName(L"PopupFolder");
  TMenuItem* Root = PopupFolder->Items();
  Trier1 = NewItem(PopupFolder, L"Trier1", L"Sort by", nullptr);
  Root->Add(Trier1);
  Affichage1 = NewItem(PopupFolder, L"Affichage1", L"Display", nullptr);
  Root->Add(Affichage1);
  // Nouveau1 is the separator above "New". It has a name so that PopupFolderPopup can hide it
  // together with Nouveau2.
  Nouveau1 = NewItem(PopupFolder, L"Nouveau1", L"-", nullptr);
  Root->Add(Nouveau1);
  Nouveau2 = NewItem(PopupFolder, L"Nouveau2", L"New", nullptr);
  Root->Add(Nouveau2);
  PasteL1 = NewItem(PopupFolder, L"PasteL1", L"Paste", [this](TObject* S) { tbClipPasteFileClick(S); });
  Root->Add(PasteL1);
  // The separator above "Refresh" has no field and is never hidden.
  Root->Add(NewItem(PopupFolder, nullptr, L"-", nullptr));
  Actualiser1 = NewItem(PopupFolder, L"Actualiser1", L"Refresh", [this](TObject*) { tbToolRefreshClick(this, true); });
  Root->Add(Actualiser1);
  Proprietes1 = NewItem(PopupFolder, L"Proprietes1", L"Properties", [this](TObject* S) { ShowDirProperties(S); });
  Root->Add(Proprietes1);
  // Sort entries, new-item types and enabled states are rebuilt each time the menu opens.
  PopupFolder->OnPopup = [this](TObject*) { PopupFolderPopup(); };
}

void TFrame2::PopupFolderPopup() {
  // Rebuilding the entries can take a while, so the hourglass shows until this method returns.
  TCursorScope Busy(Screen, crHourGlass, crDefault);
  // 1. One entry per visible report column.
  Trier1->Clear();
  // Only visible columns are listed, in their on-screen order. Each entry's Tag is the column's
  // Tag, which MenuSort passes on, and the entry is checked when it matches the current sort
  // column.
  if (TQZColumnHeader* H = frmLVSyncsManager1->QZColumnHeaders(); H && H->myLV) {
    TVTHeader& Header = H->myLV->Header();
    for (TColumnIndex C : Header.PositionOrder(true)) {
      TVirtualTreeColumn* Col = Header.Columns(C);
      if (!Col) continue;
      const int Tag = static_cast<int>(Col->Tag);
      TMenuItem* Item = NewItem(Trier1, nullptr, Col->Text(), [this](TObject* S) { MenuSort(S); });
      Item->Tag = Tag;
      Item->SetChecked(Tag == columntosort);
      Trier1->Add(Item);
    }
  }
  // 2. "New": not in a virtual folder (an archive shown as a folder is a file and takes items).
  const bool Virtual = ReturnIsPathVirtual() && !FileExists(MyFrmLVControler ? MyFrmLVControler->Path() : FPath);
  // The separator and "New" are hidden together for a virtual folder; an existing file, such as an
  // archive, still gets them.
  Nouveau1->SetVisible(!Virtual);
  Nouveau2->SetVisible(!Virtual);
  if (!Virtual) AddNewFiles(Nouveau2);
  // 3.
  PasteL1->SetEnabled(TDropComboTarget::CanPasteFromClipboard() && !SearchModeSearching());
  // While a search runs, only "Sort by" stays enabled, and "Paste" is disabled too.
  for (TMenuItem* Item : {Affichage1, Nouveau2, Actualiser1, Proprietes1}) Item->SetEnabled(!SearchModeSearching());
}

void TFrame2::MenuSort(TObject* Sender) {
  auto* Item = dynamic_cast<TMenuItem*>(Sender);
  if (!Item) return;
  // Sorting acts as a left click on that column's header; without a header-click handler, nothing
  // happens.
  if (frmLVSyncsManager1->OnLVQueryHeaderClick)
    frmLVSyncsManager1->OnLVQueryHeaderClick(static_cast<int>(Item->Tag), mbLeft, 0, 0, 0);
}

void TFrame2::AddNewFiles(TMenuItem* MenuItem) {
  // The templates are loaded once, on first use; the submenu is refilled on every call.
  if (!ShellNewTemplatesLoaded) LoadShellNewTemplates();
  MenuItem->Clear();
  auto Click = [this](TObject* S) {
    auto* Item = dynamic_cast<TMenuItem*>(S);
    if (Item && OnQueryShellNew) OnQueryShellNew(this, static_cast<int>(Item->Tag));
  };
  auto Add = [&](const std::wstring& Caption, int Tag) {
    TMenuItem* Item = NewItem(MenuItem, nullptr, Caption, Click);
    Item->Tag = Tag;
    MenuItem->Add(Item);
  };
  Add(GetLangConstant(L"QZCommSimpleFile"), ShellNewTagFile);
  Add(GetLangConstant(L"QZCommFolder"), ShellNewTagFolder);
  Add(GetLangConstant(L"QZCommShortcut"), ShellNewTagShortcut);
  // The separator is added only when there are templates after the three fixed entries.
  if (!ShellNewTemplates.empty()) Add(L"-", ShellNewTagSeparator);
  for (size_t i = 0; i < ShellNewTemplates.size(); ++i)
    Add(ShellNewTemplates[i].FileType.empty() ? ShellNewTemplates[i].Extension : ShellNewTemplates[i].FileType,
        static_cast<int>(i));
}

void TFrame2::SetDefaultColumnSize(int ColumnIndex, int Size) {
  TQZColumnHeader* H = frmLVSyncsManager1->QZColumnHeaders();
  // Ignored when there is no column header or the index is outside 0..DefaultColumnCount-1.
  if (H && ColumnIndex >= 0 && ColumnIndex < DefaultColumnCount) H->ColDefaultTitleSizes[ColumnIndex] = Size;
}

int TFrame2::GetDefaultColumnSize(int ColumnIndex) {
  TQZColumnHeader* H = frmLVSyncsManager1->QZColumnHeaders();
  // Returns 0 when there is no header or the index is out of range.
  return H && ColumnIndex >= 0 && ColumnIndex < DefaultColumnCount ? H->ColDefaultTitleSizes[ColumnIndex] : 0;
}

void TFrame2::SetColumnOrdering(int ColumnIndex, int Order) {
  TQZColumnHeader* H = frmLVSyncsManager1->QZColumnHeaders();
  if (H && ColumnIndex >= 0 && ColumnIndex < DefaultColumnCount) H->ColOrdering[ColumnIndex] = Order;
}

std::wstring TFrame2::GetColumnOrderAsString() {
  TQZColumnHeader* H = frmLVSyncsManager1->QZColumnHeaders();
  // Returns an empty string when there is no column header.
  return H ? H->GetColumnsArrayAsString() : std::wstring();
}
