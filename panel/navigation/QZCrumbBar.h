#pragma once
// The breadcrumb bar above every panel's list: one button per ancestor folder, each followed by
// a drop-down arrow that lists that folder's sub-folders (TPopupComboVT). A click on a crumb
// opens that folder, on an arrow its list; a click on the folder icon or on the free part of
// the bar turns the bar into a text box for a typed path. Three kinds of location are shown:
// shell folders (an absolute PIDL), FTP sites (an FTP URL) and folders inside a container file
// (a text path that runs through the file). The bar never opens anything itself: every choice
// leaves it through OnNewPath, and the panel decides.
//
// Shape: the bar holds the main toolbar (filtered-folder button, folder icon, root arrow,
// scroller); the scroller holds the crumb toolbar, which is wider than the scroller when the
// crumbs do not fit and is then scrolled so that the innermost crumb shows. Crumb i is entry i
// of three parallel lists (PIDL or nil, path text, model) and two items of the crumb toolbar
// with Tag i: the crumb and its arrow.
#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/shell/libQZPIDLFcts.h"
#include "panel/navigation/FormSpComboVT.h"
#include "platform/ui/Controls.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/StdCtrls.h"

class TBaseFrmLVModel;
class TCustomQZCrumbBar;
class TCustomImageList;

using TOnNewPathSelectedEvent = std::function<void(const std::wstring& NewPath, PItemIDList NewPIDL)>;

namespace qzcrumb {

// One item of a crumb toolbar: a crumb (caption) or the drop-down arrow after it.
struct TCrumbItem {
  int Tag = 0;
  bool IsArrow = false;
  bool Checked = false;
  bool Visible = true;
  std::wstring Caption;
  std::wstring Hint;  // the item's own hint (else the strip's)
  int Left = 0, Width = 0;
  RECT BoundsRect(int Height) const { return RECT{Left, 0, Left + Width, Height}; }
};

// The strip of items that paints itself: the crumb toolbar, and the fixed items of the main
// toolbar (folder icon, root arrow, filtered-folder button).
class TCrumbToolbar : public TCustomControl {
 public:
  explicit TCrumbToolbar(TComponent* AOwner, TCustomQZCrumbBar* Bar);
  std::wstring ClassName() const override { return L"TCrumbToolbar"; }
  std::vector<TCrumbItem> Items;
  int ImageIndexOfItem = -1;  // for icon items (-1 none)
  // Lays the items out left to right and sizes the strip to them (AutoSize strips only).
  void Relayout();
  bool AutoSizeToItems = true;
  int ItemAtPos(POINT P) const;
  int HotItem() const { return FHot; }
  // The hint the strip shows over items without one of their own.
  std::wstring BaseHint;
  std::function<void(int Index)> OnItemClick;
  TNotifyEvent OnFreeClick;
  // Items that show an icon of the small system image list (by index in Items) and the index.
  std::vector<int> IconOfItem;

 protected:
  void Paint() override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 private:
  TCustomQZCrumbBar* FBar;
  int FHot = -1;
};

}  // namespace qzcrumb

class TCustomQZCrumbBar : public TCustomControl {
 public:
  explicit TCustomQZCrumbBar(TComponent* AOwner);
  ~TCustomQZCrumbBar() override;
  std::wstring ClassName() const override { return L"TCustomQZCrumbBar"; }

  PItemIDList PIDL() const { return FPIDL.get(); }
  void SetPIDL(PItemIDList Value);
  const std::wstring& Path() const { return FPath; }
  void SetPath(const std::wstring& Value);
  bool Active() const { return FActive; }
  void SetActive(bool Value);
  bool Editing() const { return FEditing; }
  void SetEditing(bool Value);
  void GetHitInfo(PItemIDList& aPIDL, std::wstring& aPath, qzcrumb::TCrumbItem*& DynItem);
  void DragLeave();
  void RepaintBar();
  void SetFilteredButtonImage(TCustomImageList* ImagesList, int ImageIndex);
  void SetFilteredButtonVisible(bool Value);
  bool FilteredButtonVisible() const { return FFilteredVisible; }
  void SetFilteredButtonHint(const std::wstring& Value);
  void ApplyTextScale(int OldScalePercent, int NewScalePercent);
  void SetBarHint(const std::wstring& Value);
  TColor GetBarColor(bool Hot, bool Background) const;

  // The crumbs (for the panel and tests): count, path, PIDL (not a copy) and caption of crumb i.
  int CrumbCount() const { return static_cast<int>(FSubDirList.size()); }
  const std::wstring& CrumbPath(int i) const { return FSubDirList[static_cast<size_t>(i)]; }
  PItemIDList CrumbPIDL(int i) const { return FSubPIDLList[static_cast<size_t>(i)].get(); }
  std::wstring CrumbCaption(int i) const;
  int FolderIconIndex() const { return FFolderIcon; }
  // The filtered-folder button's picture (SetFilteredButtonImage).
  TCustomImageList* FilteredImages() const { return FFilteredImages; }
  int FilteredImageIndex() const { return FFilteredImageIndex; }

  // Clicks as the mouse gives them (the panel's commands and tests use them too).
  void CrumbClick(int ItemIndex);
  void RootArrowClick();
  void Go();

  qzcrumb::TCrumbToolbar* MainToolbar() const { return FMainToolbar; }
  qzcrumb::TCrumbToolbar* DynamicToolBar() const { return FDynamicToolBar; }
  TCustomControl* ScrollWindow() const { return FScrollWindow; }
  int ScrollPosition() const { return FScrollPos; }
  TEdit* EditCrumb() const { return FEditCrumb; }
  TSpTBXButton* GoButton() const { return FGoButton; }
  TPopupComboVT* PopupComboVT() const;  // made on first use
  qzcrumb::TCrumbItem* PopupedItem() const;

  bool PopupIsLikeMenu = true;
  bool PopupIsPIDLEnum = true;
  int PopupMaxHeight = 0, PopupMaxWidth = 0;
  bool ReturnPIDLInNewPathEvent = true;
  TBaseFrmLVModel* ShellModel = nullptr;
  TBaseFrmLVModel* ModelToUseToEnum = nullptr;
  TColor ColorActiveCaption, ColorInactiveCaption, ColorActiveCaptionText, ColorInactiveCaptionText;

  TOnNewPathSelectedEvent OnNewPath;
  TNotifyEvent OnBeginEdit;
  TNotifyEvent OnEndEdit;
  TContextPopupEvent OnCrumbContextPopup;
  // A click on the filtered-folder button.
  TNotifyEvent OnFilteredClick;

  // Indexes of the fixed items of the main toolbar.
  static constexpr int kFilteredItem = 0, kFolderIconItem = 1, kRootArrowItem = 2;

 protected:
  void Resize() override;
  void ClearCrumbs();
  void AddCrumb(PItemIDList APIDL, const std::wstring& APath, TBaseFrmLVModel* Model, const std::wstring& DisplayText);
  void ShowPIDLCrumbs(PItemIDList Value);
  void ReportPIDL(PItemIDList P);
  void ReportText(const std::wstring& Text);
  void PopupClose(TPopupComboVT* Sender, bool SenderLostFocus, bool Selected, bool FocusParentForm,
                  PItemIDList SelectedFullPIDL, const std::wstring& StringPath);
  void ApplySizeLimits(int DefaultMaxWidth);
  void LayoutMain();

 private:
  qzcrumb::TCrumbToolbar* FMainToolbar = nullptr;
  TCustomControl* FScrollWindow = nullptr;
  qzcrumb::TCrumbToolbar* FDynamicToolBar = nullptr;
  TEdit* FEditCrumb = nullptr;
  TSpTBXButton* FGoButton = nullptr;
  mutable std::unique_ptr<TPopupComboVT> FPopupComboVT;
  std::vector<TPIDL> FSubPIDLList;
  std::vector<std::wstring> FSubDirList;
  std::vector<TBaseFrmLVModel*> FSubModelToEnum;
  TPIDL FPIDL;
  // The folder the open drop-down shows in bold: lent to the list (and its sub-lists) while it shows.
  TPIDL FHighlightPIDL;
  std::wstring FPath;
  bool FActive = true;
  bool FEditing = false;
  int FPopupedItem = -1;  // index in the crumb toolbar, or -2 for the root arrow
  int FFolderIcon = 3;
  int FScrollPos = 0;
  int SavItemsHeight = 22;
  bool FFilteredVisible = false;
  TCustomImageList* FFilteredImages = nullptr;
  int FFilteredImageIndex = -1;
  bool FDestroying = false;
};

class TQZCrumbBar : public TCustomQZCrumbBar {
 public:
  explicit TQZCrumbBar(TComponent* AOwner) : TCustomQZCrumbBar(AOwner) {}
  std::wstring ClassName() const override { return L"TQZCrumbBar"; }
};
