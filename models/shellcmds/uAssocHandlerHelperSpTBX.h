#pragma once
// Turns the cached open-with handlers of an extension (TAssocHandlerManager) into items of a
// toolbar, a popup menu or a sub-menu: a label on top, the extension's default program first
// (then a separator), the other programs by name with their icons, and an entry for the
// system's Open With dialog. A click asks the owner, through OnBeforeExecute, which file to run
// the program on; the owner must clear Abort for anything to happen.
#include <string>

#include "platform/toolbars/SpTBXItem.h"

class TSpTBXToolbar;
class TVirtualImageList;
class TBitmap;

// Sender is the clicked item.
using TBeforeExecuteEvent = std::function<void(TObject* Sender, std::wstring& FilePath, bool& Abort)>;

// The label on top of the list (not clickable).
class TSpTBXLabelItem : public TSpTBXItem {
 public:
  explicit TSpTBXLabelItem(TComponent* AOwner) : TSpTBXItem(AOwner) { SetEnabled(false); }
  std::wstring ClassName() const override { return L"TSpTBXLabelItem"; }
};

// A handler's item (and the Open With dialog's): the image it shows by name, and whether it is
// the extension's default program (drawn as the default item).
class TAssocHandlerItem : public TSpTBXItem {
 public:
  explicit TAssocHandlerItem(TComponent* AOwner) : TSpTBXItem(AOwner) {}
  std::wstring ClassName() const override { return L"TAssocHandlerItem"; }
  std::wstring ImageName;
  bool DefaultItem = false;
};

class TAssocHandlerSpTBXHelper : public TObject {
 public:
  explicit TAssocHandlerSpTBXHelper(const TBeforeExecuteEvent& AOnBeforeExecute);
  std::wstring ClassName() const override { return L"TAssocHandlerSpTBXHelper"; }

  std::wstring MoreLabel = L"Choose\u2026";
  std::wstring OpenWithLabel = L"Open with\u2026";
  TBitmap* MoreLabelImage16 = nullptr;  // the owner's
  TBitmap* MoreLabelImage32 = nullptr;

  void PopulateToolbar(TSpTBXToolbar* AToolbar, const std::wstring& FileExt, TVirtualImageList* VirtImgLst,
                       bool IncludeOpenWithButton, bool IncludeDefaultAppButton);
  void PopulatePopupMenu(TSpTBXPopupMenu* APopup, const std::wstring& FileExt, TVirtualImageList* VirtImgLst,
                         bool IncludeOpenWithButton, bool IncludeDefaultAppButton);
  void PopulateSubMenuItem(TSpTBXSubmenuItem* ASubMenuItem, const std::wstring& FileExt, TVirtualImageList* VirtImgLst,
                           bool IncludeOpenWithButton, bool IncludeDefaultAppButton);
  void BuildItems(TTBCustomItem* Parent, const std::wstring& FileExt, bool IncludeDefaultAppButton,
                  bool IncludeOpenWithButton, TVirtualImageList* Images);
  void ItemClick(TObject* Sender);

  // The friendly name of the extension's associated program (seam for tests).
  std::function<std::wstring(const std::wstring& FileExt)> DefaultAppName;

 private:
  TBeforeExecuteEvent FOnBeforeExecute;
};
