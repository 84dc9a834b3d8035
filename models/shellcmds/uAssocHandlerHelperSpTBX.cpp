// Open-with items from the handler cache, and running the chosen one.
#include "models/shellcmds/uAssocHandlerHelperSpTBX.h"

#include "foundation/shell/libFileFolderFcts.h"
#include "models/shellcmds/uAssocHandlerManager.h"
#include "models/shellcmds/uAssocImageCollection.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/ui/Forms.h"

namespace {

std::wstring AssociatedAppName(const std::wstring& FileExt) {
  TAssociatedExececutable Info;
  Info.GetFriendlyAppName = true;
  // The association is asked of a made-up name, so ".txt" is looked up as "x.txt"; only the
  // friendly application name is used.
  GetAssociatedExecutable(L"x" + FileExt, Info);
  return Info.FriendlyAppName;
}

}  // namespace

// DefaultAppName starts as AssociatedAppName and decides which handler BuildItems puts first.
TAssocHandlerSpTBXHelper::TAssocHandlerSpTBXHelper(const TBeforeExecuteEvent& AOnBeforeExecute)
    : DefaultAppName(AssociatedAppName), FOnBeforeExecute(AOnBeforeExecute) {}

void TAssocHandlerSpTBXHelper::PopulateToolbar(TSpTBXToolbar* AToolbar, const std::wstring& FileExt,
                                               TVirtualImageList* VirtImgLst, bool IncludeOpenWithButton,
                                               bool IncludeDefaultAppButton) {
  if (!AToolbar) return;
  AToolbar->SetImages(VirtImgLst);
  // BuildItems takes the two flags in the opposite order to this method's parameters.
  BuildItems(AToolbar->Items(), FileExt, IncludeDefaultAppButton, IncludeOpenWithButton, VirtImgLst);
}

void TAssocHandlerSpTBXHelper::PopulatePopupMenu(TSpTBXPopupMenu* APopup, const std::wstring& FileExt,
                                                 TVirtualImageList* VirtImgLst, bool IncludeOpenWithButton,
                                                 bool IncludeDefaultAppButton) {
  if (!APopup) return;
  APopup->SetImages(VirtImgLst);
  BuildItems(APopup->Items(), FileExt, IncludeDefaultAppButton, IncludeOpenWithButton, VirtImgLst);
}

void TAssocHandlerSpTBXHelper::PopulateSubMenuItem(TSpTBXSubmenuItem* ASubMenuItem, const std::wstring& FileExt,
                                                   TVirtualImageList* VirtImgLst, bool IncludeOpenWithButton,
                                                   bool IncludeDefaultAppButton) {
  if (!ASubMenuItem) return;
  ASubMenuItem->SubMenuImages = VirtImgLst;
  BuildItems(ASubMenuItem, FileExt, IncludeDefaultAppButton, IncludeOpenWithButton, VirtImgLst);
}

void TAssocHandlerSpTBXHelper::BuildItems(TTBCustomItem* Parent, const std::wstring& FileExt,
                                          bool IncludeDefaultAppButton, bool IncludeOpenWithButton,
                                          TVirtualImageList* Images) {
  if (!Parent) return;
  // Every existing child of Parent is removed before the items are rebuilt.
  Parent->Clear();
  // New items belong to the parent's owner, else to the parent itself.
  TComponent* Owner = Parent->Owner() ? Parent->Owner() : Parent;
  // A list at least 32 pixels high takes the 32-pixel image names, else the 16-pixel ones.
  const bool Large = Images && Images->Height() >= 32;
  auto ImageOf = [Images](TAssocHandlerItem* Item, const std::wstring& Name) {
    Item->ImageName = Name;
    // Without an image list the index is -1.
    Item->SetImageIndex(Images ? Images->GetIndexByName(Name) : -1);
  };
  const std::wstring DefaultName = IncludeDefaultAppButton && DefaultAppName ? DefaultAppName(FileExt) : std::wstring();
  // No cached list for the extension gives no handler items, only the label and the optional More
  // entry.
  if (THandlerList* List = TAssocHandlerManager::Instance().GetCachedHandlers(FileExt)) {
    for (size_t i = 0; i < List->size(); ++i) {
      const TAssocHandler& H = *(*List)[i];
      auto* Item = new TAssocHandlerItem(Owner);
      // The tag is the handler's position in the cached list, which ItemClick passes to
      // InvokeHandlerByIndex.
      Item->Tag = static_cast<intptr_t>(i);
      Item->SetCaption(H.sName);
      Item->SetHint(H.sPath);
      ImageOf(Item, Large ? H.sImage32NameInColl : H.sImage16NameInColl);
      Item->OnClick = [this](TObject* S) { ItemClick(S); };
      // The handler named like the default application goes to the top, followed by a separator.
      if (IncludeDefaultAppButton && !DefaultName.empty() && H.sName == DefaultName) {
        Item->DefaultItem = true;
        Parent->Insert(0, Item);
        Parent->Insert(1, new TSpTBXSeparatorItem(Owner));
      } else {
        Parent->Add(Item);
      }
    }
  }
  if (IncludeOpenWithButton) {
    Parent->Add(new TSpTBXSeparatorItem(Owner));
    TImageCollection* Coll = TAssocHandlerManager::Instance().HandlerImageCollection;
    // The image list's own collection is preferred to the manager's; the More images are added to
    // it only when their names are missing.
    if (Images && Images->ImageCollection) Coll = Images->ImageCollection;
    if (Coll) {
      if (MoreLabelImage16 && Coll->IndexOf(L"QZ_More_16") < 0) Coll->Add(L"QZ_More_16", *MoreLabelImage16);
      if (MoreLabelImage32 && Coll->IndexOf(L"QZ_More_32") < 0) Coll->Add(L"QZ_More_32", *MoreLabelImage32);
    }
    auto* More = new TAssocHandlerItem(Owner);
    // Tag -1 marks the More entry, which ItemClick answers with the open-with dialog.
    More->Tag = -1;
    More->SetCaption(MoreLabel);
    More->SetDisplayMode(nbdmImageAndText);
    ImageOf(More, Large ? L"QZ_More_32" : L"QZ_More_16");
    More->OnClick = [this](TObject* S) { ItemClick(S); };
    Parent->Add(More);
  }
  auto* Label = new TSpTBXLabelItem(Owner);
  Label->SetCaption(OpenWithLabel);
  // Inserted last at index 0, the label heads the list, above any default handler.
  Parent->Insert(0, Label);
}

void TAssocHandlerSpTBXHelper::ItemClick(TObject* Sender) {
  auto* Item = dynamic_cast<TSpTBXItem*>(Sender);
  if (!Item) return;
  std::wstring FilePath;
  // Abort starts true, so nothing runs unless FOnBeforeExecute exists, clears Abort and supplies
  // FilePath.
  bool Abort = true;
  if (FOnBeforeExecute) FOnBeforeExecute(Item, FilePath, Abort);
  if (Abort) return;
  if (Item->Tag == -1) {
    TCustomForm* Main = Application.MainForm();
    TAssocHandlerManager::Instance().ShowOpenWithDialog(FilePath, Main ? Main->Handle() : nullptr);
  } else {
    // The handler is looked up by FilePath's extension and the item's tag.
    TAssocHandlerManager::Instance().InvokeHandlerByIndex(ExtractFileExt(FilePath), static_cast<int>(Item->Tag),
                                                          FilePath);
  }
}
