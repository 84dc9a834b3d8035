#pragma once
// A pane frame (TFrame2) as the global actions see it: each command and question of TActionPane
// goes to the frame or its list controller.
//
//   TFrame2ActionPane Left(Frame21);     // lives as long as the frame
//   Host.Left() -> &Left
#include <functional>

#include "app/commands/frmMainActions.h"

class TFrame2;

class TFrame2ActionPane : public TActionPane {
 public:
  explicit TFrame2ActionPane(TFrame2* Frame) : FFrame(Frame) {}
  TFrame2* Frame() const { return FFrame; }
  // The history menu of the pane (made by the window's commands).
  std::function<void(TFrame2* Frame)> OnHistoryMenu;

  void Run(TPaneCommand Command) override;
  bool SearchMode() const override;
  bool Visible() const override;
  PCIDLIST_ABSOLUTE FullPIDL() const override;
  void BrowseTo(PCIDLIST_ABSOLUTE Folder, PCIDLIST_ABSOLUTE Preselect) override;
  bool FocusedItem(TPaneFocusedItem& Item) override;
  bool HasItems() const override;
  std::wstring FocusedText(TPaneTextKind Kind, bool Short) override;
  std::vector<std::wstring> SelectedTexts(TPaneTextKind Kind, bool Short) override;
  bool ListHasFocus() const override;
  bool TreeHasFocus() const override;
  void FocusList() override;
  bool TabSetVisible() const override;
  void FileOpOnItself(TOperationBetweenFrames Operation, bool SrcIsParentFolder) override;
  TLVViewMode ViewMode() const override;
  void SetViewMode(TLVViewMode Mode) override;
  void SetShowSystemAndHidden(bool Value) override;
  void SetSortFolders(bool Value) override;
  void SetSortWithLogicalOrder(bool Value) override;
  void SetTabFolderPositionBottom(bool Bottom) override;
  void SetWatchCanRefresh(bool Value) override;
  std::wstring CrumbPath() const override;
  std::wstring DisplayPath() const override;
  std::wstring FocusedDisplayName() override;
  bool PathIsVirtual() const override;
  bool TreeOpen() const override;
  bool DrivesPaneOpen() const override;
  TItemCapabilities FocusedItemCapabilities() override;
  bool FocusedItemIsExistingFile() override;
  int SortColumn() const override;
  bool SortAscending() const override;
  void SortByColumn(int Column) override;
  void EnumTroughShell(bool UseShell, bool Refresh) override;
  bool Offers(TPaneCommand Command) const override;

 private:
  // A name, folder or path of the item at Index, in short (8.3) form when asked.
  std::wstring ItemText(int Index, TPaneTextKind Kind, bool Short);
  TFrame2* FFrame;
};
