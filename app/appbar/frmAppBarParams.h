#pragma once
// The launcher bar's editor ("Applications parameters"): every entry of the bar as a large-icon
// button of its own toolbar, to select, move, add and remove entries and to edit the selected
// entry's command (path, parameters, Run As, start folder, window mode) and display (icon file,
// icon, info tip). It works on a deep copy of the bar's entries: the bar changes only on Apply,
// on OK or when a close question is answered Yes, and never with a half-edited entry (a path or
// icon file that does not exist is refused with a message and the bar keeps what it had).
//
// Made when it is first opened (the bar's context menu "Properties", with the entry under the
// mouse preselected) and kept for the rest of the run. It also opens the application chooser
// ("Add Programs").
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/appbar/clsAppBar.h"
#include "platform/ui/Forms.h"

class TBasicAction;
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TImageList;
class TLabel;
class TMemo;
class TMyFormSpComboList;
class TPanel;
class TfrmChooseApp;

class TformAppBarParams : public TForm {
 public:
  // BigIcons: the main window's action that switches the bar's icon size (may be null).
  TformAppBarParams(TComponent* AOwner, TBasicAction* BigIcons);
  ~TformAppBarParams() override;
  std::wstring ClassName() const override { return L"TformAppBarParams"; }

  TAppBar* AppBarMngr = nullptr;
  int PreSelectedItem = 0;
  PRecAppBar TmpPRecAppBar = nullptr;
  bool bSuspendPRecUpdate = false;
  std::vector<std::unique_ptr<TRecAppBar>> ClonedAppBarList;
  TMyFormSpComboList* FormEditPathList = nullptr;
  bool CancelChangesDone = false;
  TPIDL CurrentItemPIDL;

  TPanel* pnlToolbar;
  TSpTBXToolbar* tbAppToolbar;
  TCheckBox* chkBigIcons;
  TButton *btnMoveLeft, *btnMoveRight, *btnAddApp, *btnRemoveApp;
  TEdit* btnedPath;
  TButton *btnBrowsePath, *btnPathList;
  TEdit* edParams;
  TCheckBox* chkRunAs;
  TEdit* edStartDir;
  TButton* btnBrowseStartDir;
  TComboBox* cbWindowMode;
  TEdit* edIconPath;
  TButton* btnBrowseIcon;
  TComboBox* cbImgIndex;
  TMemo* memoPersonalHint;
  TLabel *lblCommand, *lblDisplay;
  TButton *btnApply, *btnOk, *btnCancel, *btnHelp;
  TImageList* FileIconList;

  // Seams for the questions and messages (default: the task message box): the answer as
  // IDYES, IDNO or IDCANCEL; a file picked for the path or icon field (false: cancelled); a
  // folder picked for the start folder.
  std::function<int(const std::wstring& Text, UINT Flags)> ShowMessage;
  std::function<bool(const std::wstring& Start, std::wstring& File)> PickPathFile;
  std::function<bool(const std::wstring& Start, std::wstring& File)> PickIconFile;
  std::function<bool(const std::wstring& Start, std::wstring& Folder)> PickFolder;

  void FormShow();
  bool FormCloseQuery();
  void AppButtonClick(int Index);
  void btnMoveLeftClick();
  void btnMoveRightClick();
  void btnAddAppClick();
  void btnRemoveAppClick();
  void btnApplyClick();
  void btnOkClick();
  void btnCancelClick();
  void edIconPathChange();
  void cbImgIndexChange();
  void cbEditPathSelect();
  void sebtnBrowseFileClick();
  void BrowseStartDirClick();
  void BrowseIconClick();
  // The context menu's "Add Programs": the chooser over this editor's bar.
  void AppBarAddProgramsClick();
  TfrmChooseApp* Chooser() const { return FChooser.get(); }

  std::vector<std::unique_ptr<TRecAppBar>> CloneAppBarList(TAppBar* Bar);
  void DeleteClone(int Index);
  void BuildEditorToolbar();
  void LoadFields();
  void ClearFields();
  void FillIconIndexList();
  bool IsCurrentModified();
  bool StoreEdits(int Index);
  bool IsOrderChanged() const;
  // The editor toolbar item of entry Index is marked.
  bool IsItemMarked(int Index) const;

 private:
  void Rebuild();
  void ScrollItemIntoView(int Index);
  void FreeCopy();
  int SelectedIconNumber() const;
  TBasicAction* FBigIcons;
  bool FCopyChanged = false;
  bool FAutoComplete = false;  // the copy holds stored edits, moves, additions or removals
  std::unique_ptr<TfrmChooseApp> FChooser;
};
