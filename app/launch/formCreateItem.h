#pragma once
// "Create file or folder": a simple file, a folder, a shortcut or a document of one of the
// system's "New" templates in the folder of a pane. QueryShellNew prepares and shows it (F7 with
// the folder entry, the pane's "New" menu with a template) and does what the user chose for after
// the creation: nothing, the editor, or the file's own program.
#include <functional>
#include <string>

#include "platform/ui/Forms.h"

class TButton;
class TComboBox;
class TEdit;
class TFrame2;
class TFrmLVControler;
class TGroupBox;
class TImageList;
class TLabel;
class TPanel;
class TRadioButton;
class TToolLaunchers;

class TformCreateItem : public TForm {
 public:
  explicit TformCreateItem(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TformCreateItem"; }

  TComboBox* cbItemType;
  TLabel* lblEditName;
  TEdit* edItemName;
  TGroupBox* rgActionAfterCreation;
  TRadioButton* rbActions[3];
  TPanel* pnlButtons;
  TButton *btnOK, *btnCancel, *btnHelp;
  TImageList* imglShellNew;

  TFrmLVControler* FControlerToUse = nullptr;
  int FItemToCreateTag = -2;     // the combo line - 3: -3 file, -2 folder, -1 shortcut, >= 0 a template
  std::wstring FCreatedItem;     // after OK, the full path of the new item
  bool FCreationFailed = false;  // nothing was made (the user was told)
  // Errors of the creation go to the user through this (a task message box).
  std::function<void(const std::wstring& Text, UINT Flags)> ShowMessage;

  bool AllowCreation() const;
  // The after-creation choice: 0 nothing, 1 the editor, 2 the file's own program.
  int ActionAfterCreation() const;
  void SetActionAfterCreation(int Index);
  bool ActionAfterCreationEnabled() const;
  void cbItemTypeClick();
  void btnOKClick();

 private:
  void FormShow();
  void DrawItem(int Index, RECT Rect, UINT State);
};

// The create-item dialog for Frame's folder with "New" entry ShellNewItemIndex preselected (-2 the
// folder, -3 a simple file, -1 a shortcut, >= 0 a template). Opposite (may be null) refreshes when
// its folder changed; Launchers opens the new file in the editor when asked.
void QueryShellNew(TFrame2* Frame, int ShellNewItemIndex, TFrame2* Opposite, TToolLaunchers& Launchers);
// The dialog, made on first use and kept (owned by the application).
TformCreateItem* CreateItemDialog();
