#pragma once
// "Archive creation": the modal dialog in which the user chooses how a selection is packed into a
// new archive (destination with the history shared with the extract dialog, archive name,
// format, level, method, dictionary, word size, solid block, threads, TAR first, one archive per
// item, password, encryption mode and encrypted names). The lists and their rules live in
// TCreateArchiveOptions; the window shows them and passes the user's choices on.
//
// Callers set GroupedNameBody, DstPath, DstFilenameMask, Filter, EnabledCreateOneArcPerItem,
// ForMultipleItems and ForAtLeastOneFolder, call ShowModal (1 OK, 2 Cancel) and on 1 read
// CompressionInfo. Every list is rebuilt when the dialog shows.
#include <functional>
#include <string>

#include "fileops/archive/uCreateArchiveOptions.h"
#include "platform/ui/Forms.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;
class TPanel;
class TMyFormSpComboList;

class TformCreateArchive : public TForm {
 public:
  explicit TformCreateArchive(TComponent* AOwner);
  ~TformCreateArchive() override;
  std::wstring ClassName() const override { return L"TformCreateArchive"; }

  std::wstring DstPath() const;
  void SetDstPath(const std::wstring& Value);
  std::wstring Filter() const;
  void SetFilter(const std::wstring& Value);
  std::wstring DstFilenameMask() const { return Options.DstFilenameMask(); }
  void SetDstFilenameMask(const std::wstring& Value);
  void SetEnabledCreateOneArcPerItem(bool Value) { Options.EnabledCreateOneArcPerItem = Value; }
  const TCompressionInfo& CompressionInfo() const { return FCompressionInfo; }
  bool& ForMultipleItems = Options.ForMultipleItems;
  bool& ForAtLeastOneFolder = Options.ForAtLeastOneFolder;
  std::wstring& GroupedNameBody = Options.GroupedNameBody;

  // Handlers.
  void FormShow();
  void FormClose();
  void btnOKClick();
  void cboChange(TComboBox* Sender);
  void chkCreateTarFirstClick();
  void ChkOneArcByItemToHandleClick();
  void chkCreateSFXClick();
  void ChkShowPwdClick();
  void btnBrowseFolderClick();
  void LoadFromIni();
  void SaveToIni();
  // The model's state into the controls.
  void ShowOptions();
  // The format row chosen as the user chooses it in the list.
  void ChooseFormat(int Index);

  TCreateArchiveOptions Options;

  // Controls.
  TLabel *lblDstPath, *lblOutArcMask, *lblFileFilter, *lblArcFormat, *lblTotCPU;
  TEdit *SpTBXBEPathAndHist, *cboOutArcMask, *cboFileFilter;
  TButton *btnBrowse, *btnHistory;
  TComboBox *cboArcFormat, *cboCompressionLvl, *cboCompressionMethod, *cboDictionarySize, *cboWordSize,
      *cboSolidBlockSize, *cboNbrCPUThread, *cboSplitVolumeSize, *cboEncryptionFormat;
  TCheckBox *ChkOneArcByItemToHandle, *chkCreateTarFirst, *chkCreateSFX, *ChkShowPwd, *chkEncryptNames;
  TGroupBox *rpSecurity, *rpAdvanced;
  TEdit *edPwdOri, *edConfirmPwd;
  TPanel* pnlButtons;
  TButton *btnOK, *btnCancel, *btnHelp;
  TMyFormSpComboList* FormEditPathList;

  // Seams (defaults: the program's): the TAR question (true: Yes), an error shown.
  std::function<bool(const std::wstring& Question)> AskTar;
  std::function<void(const std::wstring& Text)> ShowError;
  // Where the history and the remembered format live (default: the settings file).
  std::wstring IniFileName;

 private:
  TCompressionInfo FCompressionInfo;
  std::wstring FDstPath, FFilter;
  bool FShowing = false;  // the controls are being set from the model
};

// The program's one create-archive dialog (made on first use, owned by the application).
TformCreateArchive* CreateArchiveDialog();
