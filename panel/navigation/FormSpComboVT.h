#pragma once
// The list that drops down from a breadcrumb arrow: the sub-folders of one folder, one row each
// with icon and name, the folders on the way to the panel's folder in bold. A row with
// sub-folders has an arrow at its right; hovering over it for 500 ms, clicking it or pressing
// Right opens the same kind of list beside the row, so the lists cascade like a menu. Choosing a
// row closes the whole cascade and hands the folder back through OnNeedToClose of the first list.
//
// Rows come from a shell PIDL (enumerated by the panel's model; icons asked of the background
// request thread and delivered to this form as messages), from a model path (archives, FTP
// sites), or are plain text rows. The list never frees itself: its opener empties and hides it.
#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/shell/libQZPIDLFcts.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TBaseFrmLVModel;
class TPopupComboVT;

namespace qzcombo {

// One row of the list (the folder tree has its own, unrelated node record).
struct TShellNode {
  TPIDL FullPIDL;                    // empty for path and text rows
  PItemIDList SimplePIDL = nullptr;  // last id inside FullPIDL
  TComPtr<IShellFolder> ShellFolder;
  std::wstring DisplayName;
  std::wstring FullPath;
  int ClosedImageIndex = -1;
  int OpenedImageIndex = -1;
  int OverlayIndex = -1;
  bool Expanded = false;
  bool HotTracked = false;
  bool HotTrackedButton = false;
  bool Bolded = false;
  bool IsShared = false;
  bool HasSubFolder = false;
  bool IsSeparator = false;
  bool IsGhosted = false;
  std::wstring Tag;
};

// The rows' control: painted rows, a vertical scroll bar, hot tracking and keys.
class TComboVT : public TCustomControl {
 public:
  explicit TComboVT(TPopupComboVT* AOwner);
  std::wstring ClassName() const override { return L"TComboVT"; }
  int RowHeight = 17;
  int Margin = 4;
  int ArrowColumnWidth = 24;
  bool ArrowColumnVisible = false;
  int RowCount() const;
  int FocusedRow() const { return FFocused; }
  void SetFocusedRow(int Row);
  int TopRow() const { return FTop; }
  void ScrollIntoView(int Row);
  int RowAt(int Y) const;
  bool InArrowColumn(int X) const;
  RECT RowRect(int Row) const;
  void UpdateScrollBar();
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
  bool WantsKey(WORD Key) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool DoKeyDown(WORD& Key, TShiftState Shift) override;

 private:
  TPopupComboVT* FList;
  int FFocused = -1;
  int FTop = 0;
};

}  // namespace qzcombo

using TOnNeedToClose =
    std::function<void(TPopupComboVT* Sender, bool SenderLostFocus, bool Selected, bool FocusParentForm,
                       PItemIDList SelectedFullPIDL, const std::wstring& StringPath)>;

class TPopupComboVT : public TForm {
 public:
  explicit TPopupComboVT(TComponent* AOwner);
  ~TPopupComboVT() override;
  std::wstring ClassName() const override { return L"TPopupComboVT"; }

  void AddPIDLItem(PItemIDList FullItemToAdd, int PosInList);
  void AddStringItem(const std::wstring& aFullPath, int PosInList);
  void AddItem(const std::wstring& ItemToAdd, const std::wstring& KeyWStr, int ImageIndex, int PosInList);
  // Both raise EListError "Folder is empty" when nothing is listed. SetRootPIDL takes the PIDL.
  void SetRootPIDL(PItemIDList Value);
  PItemIDList RootPIDL() const { return FRootPIDL.get(); }
  void SetRootPath(const std::wstring& Value);
  const std::wstring& RootPath() const { return FRootPath; }
  bool IsPIDLEnum() const { return FIsPIDLEnum; }
  void SetIsPIDLEnum(bool Value);
  bool IsLikeMenu = true;
  bool IsShowingSubMenu() const { return FIsShowingSubMenu; }
  int ItemCount() const { return static_cast<int>(FShellList.size()); }
  const qzcombo::TShellNode& Row(int Index) const { return *FShellList[static_cast<size_t>(Index)]; }
  // Adds every string as a text row (no image, appended).
  void SetItems(const TStrings& Value);
  unsigned ItemIndex() const { return FItemIndex; }
  void SetItemIndex(unsigned Value);
  void CleanAllItems();
  // Keeps the form on the monitor nearest to its top-left corner; a form passing the right edge
  // goes to the left of LeftEdgeOfCaller.
  void CorrectFormPosition(int LeftEdgeOfCaller);
  // Sets the form to the size of its content (within the size limits) and re-fits the column.
  void FitToContent();
  void FormResize();
  TPopupComboVT* SubForm() const { return FSubForm; }
  qzcombo::TComboVT* VT() const { return FVT; }
  int RowHeight() const;
  void SetRowHeight(int Value);

  // Opens the sub-list of a row (Right, a click on a hot arrow, the hover timer).
  void ShowSubMenu(int Row);
  // The row's choice (Enter, a click away from the arrow).
  void SelectRow(int Row);
  // Escape or Left.
  void CancelList();
  // Hides the list (and its sub-list) without reporting a loss of focus.
  void CloseList();

  bool ShowHidden = true;
  PItemIDList PIDLPathToHighlight = nullptr;  // lent by the opener, which owns and frees it
  TBaseFrmLVModel* ModelInUse = nullptr;
  TOnNeedToClose OnNeedToClose;
  // Size limits of the form and of its sub-lists (0: none).
  int MaxHeight = 0, MaxWidth = 0, MinHeight = 0, MinWidth = 0;

  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  friend class qzcombo::TComboVT;
  void CreateParams(TCreateParams& Params) override;
  void DoShow() override;
  void Resize() override;
  void HoverTimer(TObject* Sender);
  void SubListClosing(TPopupComboVT* Sender, bool SenderLostFocus, bool Selected, bool FocusParentForm,
                      PItemIDList SelectedFullPIDL, const std::wstring& StringPath);
  void InsertRow(std::unique_ptr<qzcombo::TShellNode> Row, int PosInList);
  void RequestIcons(qzcombo::TShellNode* Row);
  void ThreadCallback(LPARAM L);
  int TextWidth(const std::wstring& Text, bool Bold);
  void FreeSubForm();

 private:
  qzcombo::TComboVT* FVT = nullptr;
  TTimer* FHoverTimer = nullptr;
  std::vector<std::unique_ptr<qzcombo::TShellNode>> FShellList;
  TPIDL FRootPIDL;
  std::wstring FRootPath;
  bool FIsPIDLEnum = false;
  int FLongestText = 0;
  bool FIsShowingSubMenu = false;
  // Owned; released (deleted once its queued messages are handled), since it goes while its own
  // key or click handler may still be running.
  TPopupComboVT* FSubForm = nullptr;
  int FBoldedRow = -1;
  unsigned FItemIndex = 0;
  bool FRegistered = false;
  bool FClosing = false;
};
