/*
 * Runs the archive-creation dialog: it builds its controls in code, one instance serves the whole
 * application, and its combo boxes and check boxes mirror the Options model. Each user change goes
 * to the model through a handler, then ShowOptions rewrites every list, check and enabled state
 * from the model; FShowing keeps those writes from being read back as user changes. On OK the
 * typed values go to Options.Confirm, and a failure keeps the dialog open with the named field
 * focused. The last format and level and the destination history are read from the settings on
 * each show and written on each close.
 */
#include "fileops/archive/frmDoArchive.h"

#include <windows.h>

#include "fileops/archive/frmUnArchive.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/FormSpComboList.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/frmConfirmationdlg.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ControlMakers.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Settings section that holds the last archive format and level used.
const wchar_t* const ParamsSection = L"RecentArcParams";
// Cap on the destination history, used when loading, saving and pushing entries.
constexpr size_t ArchiveHistoryLines = 50;

// Total physical memory in bytes; if GlobalMemoryStatusEx fails, falls back to the older
// GlobalMemoryStatus.
std::uint64_t TotalPhysicalMemory() {
  MEMORYSTATUSEX S{};
  S.dwLength = sizeof(S);
  if (GlobalMemoryStatusEx(&S)) return S.ullTotalPhys;
  MEMORYSTATUS S32{};
  S32.dwLength = sizeof(S32);
  GlobalMemoryStatus(&S32);
  return S32.dwTotalPhys;
}

}  // namespace

// Creates the dialog on the first call, owned by Application, and returns that same instance on
// every later call, so Options and the history carry over between uses.
TformCreateArchive* CreateArchiveDialog() {
  static TformCreateArchive* Dialog = nullptr;
  if (!Dialog) Dialog = new TformCreateArchive(&Application);
  return Dialog;
}

TformCreateArchive::TformCreateArchive(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"formCreateArchive");
  SetCaption(L"Archive creation");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  UseMainFormFont(this);
  SetClientSize(520, 470);
  // Label helper; it moves the caption 3 pixels below the Y given, against a 22-pixel control
  // placed at the same Y.
  auto Label = [this](TWinControl* Parent, const wchar_t* Name, const wchar_t* Caption, int X, int Y, int W) {
    auto* L = new TLabel(this);
    L->SetName(Name);
    L->SetParent(Parent);
    L->SetCaption(Caption);
    L->SetBounds(X, Y + 3, W, 16);
    return L;
  };
  auto Edit = [this](TWinControl* Parent, const wchar_t* Name, int X, int Y, int W) {
    return NewEdit(Parent, Name, X, Y, W, 22, this);
  };
  // Combo boxes are drop-down lists, so a choice is always one of the model's texts; each
  // selection reaches cboChange with the box itself as sender.
  auto Combo = [this](TWinControl* Parent, const wchar_t* Name, int X, int Y, int W) {
    auto* C = NewComboBox(Parent, Name, X, Y, W, 22, this);
    C->SetStyle(csDropDownList);
    C->OnSelect = [this, C](TObject*) { cboChange(C); };
    return C;
  };
  auto Check = [this](TWinControl* Parent, const wchar_t* Name, const wchar_t* Caption, int X, int Y, int W) {
    return NewCheckBox(Parent, Name, Caption, X, Y, W, 20, this);
  };
  lblDstPath = Label(this, L"lblDstPath", L"&Destination folder", 10, 6, 300);
  SpTBXBEPathAndHist = Edit(this, L"SpTBXBEPathAndHist", 10, 26, 436);
  // Keeps the hint equal to the typed path.
  SpTBXBEPathAndHist->OnChange = [this](TObject*) { SpTBXBEPathAndHist->SetHint(SpTBXBEPathAndHist->Text()); };
  btnHistory = NewButton(this, L"btnHistory", L"v", 450, 25, 28, 24);
  btnBrowse = NewButton(this, L"btnBrowse", L"...", 482, 25, 28, 24);
  lblOutArcMask = Label(this, L"lblOutArcMask", L"Archive &name", 10, 54, 300);
  cboOutArcMask = Edit(this, L"cboOutArcMask", 10, 74, 500);
  lblFileFilter = Label(this, L"lblFileFilter", L"&Mask of files", 10, 100, 300);
  // The file mask edit and its label are built but hidden; Filter and SetFilter still use it, and
  // btnOKClick passes its text to Confirm.
  cboFileFilter = Edit(this, L"cboFileFilter", 10, 100, 200);
  lblFileFilter->SetVisible(false);
  cboFileFilter->SetVisible(false);
  lblArcFormat = Label(this, L"lblArcFormat", L"Archive &format", 10, 104, 110);
  cboArcFormat = Combo(this, L"cboArcFormat", 130, 104, 150);
  ChkOneArcByItemToHandle = Check(this, L"ChkOneArcByItemToHandle", L"Create one archive &per item", 300, 100, 210);
  chkCreateTarFirst = Check(this, L"chkCreateTarFirst", L"C&reate a TAR before", 300, 122, 210);
  chkCreateSFX = Check(this, L"chkCreateSFX", L"Create an SF&X", 300, 144, 210);
  // Hidden, yet ShowOptions still sets it from Options.SFX and its click handler still feeds the
  // model.
  chkCreateSFX->SetVisible(false);

  rpSecurity = new TGroupBox(this);
  rpSecurity->SetName(L"rpSecurity");
  rpSecurity->SetParent(this);
  rpSecurity->SetCaption(L"Security options");
  rpSecurity->SetBounds(10, 150, 500, 110);
  Label(rpSecurity, L"lblPwdOri", L"Password", 10, 20, 110);
  edPwdOri = Edit(rpSecurity, L"edPwdOri", 130, 20, 200);
  edPwdOri->SetPasswordChar(L'*');
  Label(rpSecurity, L"lblConfirmPwd", L"Confirm", 10, 46, 110);
  edConfirmPwd = Edit(rpSecurity, L"edConfirmPwd", 130, 46, 200);
  edConfirmPwd->SetPasswordChar(L'*');
  ChkShowPwd = Check(rpSecurity, L"ChkShowPwd", L"Show password", 340, 20, 150);
  Label(rpSecurity, L"lblEncryptionFormat", L"Encryption", 10, 74, 110);
  cboEncryptionFormat = Combo(rpSecurity, L"cboEncryptionFormat", 130, 74, 200);
  chkEncryptNames = Check(rpSecurity, L"chkEncryptNames", L"Encrypt &item names", 340, 74, 150);

  rpAdvanced = new TGroupBox(this);
  rpAdvanced->SetName(L"rpAdvanced");
  rpAdvanced->SetParent(this);
  rpAdvanced->SetCaption(L"Advanced options");
  rpAdvanced->SetBounds(10, 266, 500, 158);
  Label(rpAdvanced, L"lblCompressionLvl", L"Level", 10, 20, 110);
  cboCompressionLvl = Combo(rpAdvanced, L"cboCompressionLvl", 130, 20, 110);
  Label(rpAdvanced, L"lblCompressionMethod", L"Method", 250, 20, 110);
  cboCompressionMethod = Combo(rpAdvanced, L"cboCompressionMethod", 370, 20, 110);
  Label(rpAdvanced, L"lblDictionarySize", L"Dictionary size", 10, 50, 110);
  cboDictionarySize = Combo(rpAdvanced, L"cboDictionarySize", 130, 50, 110);
  Label(rpAdvanced, L"lblWordSize", L"Word size", 250, 50, 110);
  cboWordSize = Combo(rpAdvanced, L"cboWordSize", 370, 50, 110);
  Label(rpAdvanced, L"lblSolidBlockSize", L"Solid block size", 10, 80, 110);
  cboSolidBlockSize = Combo(rpAdvanced, L"cboSolidBlockSize", 130, 80, 110);
  Label(rpAdvanced, L"lblNbrCPUThread", L"CPU threads", 250, 80, 110);
  cboNbrCPUThread = Combo(rpAdvanced, L"cboNbrCPUThread", 370, 80, 60);
  lblTotCPU = Label(rpAdvanced, L"lblTotCPU", L"", 436, 80, 50);
  // Not a drop-down list and not wired to cboChange; although hidden, its index, text and first
  // entry still go to Confirm.
  cboSplitVolumeSize = NewComboBox(rpAdvanced, L"cboSplitVolumeSize", 130, 110, 110, 22, this);
  for (const wchar_t* S : {L"No split", L"1.2 MB", L"1.44 MB", L"10 MB", L"100 MB", L"650 MB", L"700 MB", L"1 GB",
                           L"2 GB", L"4 GB", L"4.7 GB", L"8 GB", L"16 GB"})
    cboSplitVolumeSize->Items().Add(S);
  cboSplitVolumeSize->SetVisible(false);

  // The panel's OK button runs btnOKClick, which sets the modal result itself.
  const TArchiveDialogButtons Buttons = NewArchiveDialogButtons(this, 260, [this] { btnOKClick(); });
  pnlButtons = Buttons.Panel;
  btnOK = Buttons.OK;
  btnCancel = Buttons.Cancel;
  btnHelp = Buttons.Help;

  chkCreateTarFirst->OnClick = [this](TObject*) { chkCreateTarFirstClick(); };
  ChkOneArcByItemToHandle->OnClick = [this](TObject*) { ChkOneArcByItemToHandleClick(); };
  chkCreateSFX->OnClick = [this](TObject*) { chkCreateSFXClick(); };
  ChkShowPwd->OnClick = [this](TObject*) { ChkShowPwdClick(); };
  btnBrowse->OnClick = [this](TObject*) { btnBrowseFolderClick(); };

  FormEditPathList = MakeDestinationHistory(this, SpTBXBEPathAndHist, btnHistory);

  SYSTEM_INFO SI;
  GetSystemInfo(&SI);
  // A processor count of zero is taken as 1, so the label never reads "/ 0".
  Options.Processors = SI.dwNumberOfProcessors ? static_cast<int>(SI.dwNumberOfProcessors) : 1;
  Options.TotalMemory = TotalPhysicalMemory();
  lblTotCPU->SetCaption(L"/ " + std::to_wstring(Options.Processors));
  // The format list is filled once here; ShowOptions only moves its index.
  for (int i = 0; i < ArchiveFormatCount; ++i) cboArcFormat->Items().Add(ArchiveFormats[i].Name);
  // Confirm asks its TAR question through AskTar; only a Yes answer yields true.
  AskTar = [](const std::wstring& Question) {
    return ShowTaskMessageBox(Question, MB_YESNO | MB_ICONQUESTION) == IDYES;
  };
  ShowError = [](const std::wstring& Text) { ShowTaskMessageBox(Text, MB_ICONERROR); };
  OnShow = [this](TObject*) { FormShow(); };
  // Closing hides the form instead of freeing it, because CreateArchiveDialog hands out this same
  // instance again; the settings are saved on every close.
  OnClose = [this](TObject*, TCloseAction& Action) {
    FormClose();
    Action = caHide;
  };
  // Saved choices are read before the model rebuilds its lists, and the controls are then filled
  // from the rebuilt model.
  LoadFromIni();
  Options.Rebuild();
  ShowOptions();
}

TformCreateArchive::~TformCreateArchive() {
  // FormShow sets autocomplete on the edit's handle; it is removed only if a handle was ever made.
  if (SpTBXBEPathAndHist->HandleAllocated()) RemovePathAutoComplete(SpTBXBEPathAndHist->Handle());
}

// Reads the edit rather than FDstPath, so text typed after SetDstPath counts.
std::wstring TformCreateArchive::DstPath() const { return SpTBXBEPathAndHist->Text(); }
void TformCreateArchive::SetDstPath(const std::wstring& Value) {
  FDstPath = Value;
  SpTBXBEPathAndHist->SetText(Value);
  SpTBXBEPathAndHist->SetHint(Value);
}
std::wstring TformCreateArchive::Filter() const { return cboFileFilter->Text(); }
void TformCreateArchive::SetFilter(const std::wstring& Value) {
  FFilter = Value;
  cboFileFilter->SetText(Value);
}
// The model derives ArchiveName from the mask, and the name box shows the result.
void TformCreateArchive::SetDstFilenameMask(const std::wstring& Value) {
  Options.SetDstFilenameMask(Value);
  cboOutArcMask->SetText(Options.ArchiveName);
}

// Full resync from the model: each list is cleared, refilled, indexed and enabled. FShowing stays
// true throughout, so any OnSelect or OnClick raised by these writes returns early.
void TformCreateArchive::ShowOptions() {
  FShowing = true;
  auto List = [](TComboBox* C, const TOptionList& L) {
    C->Items().Clear();
    for (const auto& T : L.Texts) C->Items().Add(T);
    C->SetItemIndex(L.Index);
    C->SetEnabled(L.Enabled);
  };
  cboArcFormat->SetItemIndex(Options.Format.Index);
  List(cboCompressionLvl, Options.Level);
  List(cboCompressionMethod, Options.Method);
  List(cboDictionarySize, Options.Dictionary);
  List(cboWordSize, Options.Order);
  List(cboSolidBlockSize, Options.SolidBlock);
  List(cboNbrCPUThread, Options.Threads);
  List(cboEncryptionFormat, Options.EncryptionMode);
  auto Check = [](TCheckBox* C, const TOptionCheck& K) {
    C->SetChecked(K.Checked);
    C->SetEnabled(K.Enabled);
  };
  Check(ChkOneArcByItemToHandle, Options.OneArcByItem);
  Check(chkCreateTarFirst, Options.TarFirst);
  Check(chkCreateSFX, Options.SFX);
  Check(chkEncryptNames, Options.EncryptNames);
  for (TWinControl* C : {static_cast<TWinControl*>(edPwdOri), static_cast<TWinControl*>(edConfirmPwd),
                         static_cast<TWinControl*>(ChkShowPwd)})
    C->SetEnabled(Options.PasswordEnabled);
  // Without a password allowed both fields are emptied; with Show password on, the confirmation
  // stays disabled.
  if (!Options.PasswordEnabled) {
    edPwdOri->SetText(std::wstring());
    edConfirmPwd->SetText(std::wstring());
  } else if (ChkShowPwd->Checked()) {
    edConfirmPwd->SetEnabled(false);
  }
  // The name box is overwritten on every resync, which is why btnOKClick copies the typed name
  // back into the model first.
  cboOutArcMask->SetText(Options.ArchiveName);
  FShowing = false;
}

// One change can alter other lists and states, so the model is updated first and then every
// control is redrawn; calls made during ShowOptions are ignored.
void TformCreateArchive::cboChange(TComboBox* Sender) {
  if (FShowing) return;
  const int I = Sender->ItemIndex();
  if (Sender == cboArcFormat)
    Options.FormatChanged(I);
  else if (Sender == cboCompressionLvl)
    Options.LevelChanged(I);
  else if (Sender == cboCompressionMethod)
    Options.MethodChanged(I);
  else if (Sender == cboDictionarySize)
    Options.DictionaryChanged(I);
  else if (Sender == cboWordSize) {
    // Word size has no model handler: its index is set directly and the solid block list is
    // recomputed afterwards.
    Options.Order.Index = I;
    Options.SetSolidBlockSize();
  } else if (Sender == cboSolidBlockSize)
    Options.SolidBlock.Index = I;
  else if (Sender == cboNbrCPUThread)
    Options.Threads.Index = I;
  else if (Sender == cboEncryptionFormat)
    Options.EncryptionMode.Index = I;
  ShowOptions();
}

// Sets the index in code and then calls cboChange directly, so the model follows the new format.
void TformCreateArchive::ChooseFormat(int Index) {
  cboArcFormat->SetItemIndex(Index);
  cboChange(cboArcFormat);
}

void TformCreateArchive::chkCreateTarFirstClick() {
  if (FShowing) return;
  Options.TarFirstClicked(chkCreateTarFirst->Checked());
  ShowOptions();
}

void TformCreateArchive::ChkOneArcByItemToHandleClick() {
  if (FShowing) return;
  Options.OneArcByItemClicked(ChkOneArcByItemToHandle->Checked());
  ShowOptions();
}

void TformCreateArchive::chkCreateSFXClick() {
  if (FShowing) return;
  Options.SFXClicked(chkCreateSFX->Checked());
  ShowOptions();
}

// Display only: not passed to the model and not guarded by FShowing. Showing the password empties
// and disables the confirmation; hiding it re-enables the confirmation only if the model allows a
// password.
void TformCreateArchive::ChkShowPwdClick() {
  const bool Clear = ChkShowPwd->Checked();
  edPwdOri->SetPasswordChar(Clear ? 0 : L'*');
  edConfirmPwd->SetPasswordChar(Clear ? 0 : L'*');
  if (Clear) edConfirmPwd->SetText(std::wstring());
  edConfirmPwd->SetEnabled(!Clear && Options.PasswordEnabled);
}

// Browsing starts at the typed path; a cancelled browse leaves the edit unchanged.
void TformCreateArchive::btnBrowseFolderClick() {
  std::wstring Path = SpTBXBEPathAndHist->Text();
  if (BrowseForFolder(GetLangConstant(L"QZDialogOpenSelectDir"), Path, false)) SpTBXBEPathAndHist->SetText(Path);
}

void TformCreateArchive::FormShow() {
  if (Application.MainForm()) Font().Assign(Application.MainForm()->Font());
  LoadFromIni();
  // Every list belongs to the format shown, also after a cancelled dialog changed the format.
  const std::wstring Mask = Options.DstFilenameMask();
  Options.Rebuild();
  Options.SetDstFilenameMask(Mask);
  // Passwords never carry over from one showing to the next.
  edPwdOri->SetText(std::wstring());
  edConfirmPwd->SetText(std::wstring());
  ChkShowPwd->SetChecked(false);
  ShowOptions();
  SetActiveControl(SpTBXBEPathAndHist);
  // Path autocomplete is set relative to the current folder on each show, and removed in the
  // destructor.
  SetPathAutoComplete(SpTBXBEPathAndHist->Handle(), true, CurrentFolderPath());
  ApplyThemeToControls(this);
  cboFileFilter->SetHint(GetLangConstant(L"QZCommMaskHint"));
  NotifyConfirmDialogShown(this);
}

void TformCreateArchive::FormClose() { SaveToIni(); }

void TformCreateArchive::btnOKClick() {
  Options.ArchiveName = cboOutArcMask->Text();  // typed over
  TCreateArchiveOptions::TConfirm In;
  In.Destination = SpTBXBEPathAndHist->Text();
  In.Password = edPwdOri->Text();
  In.Confirmation = edConfirmPwd->Text();
  In.ShowPassword = ChkShowPwd->Checked();
  In.SplitIndex = cboSplitVolumeSize->ItemIndex();
  In.SplitText = cboSplitVolumeSize->Text();
  // An empty split list gives an empty first entry instead of indexing past the end.
  In.SplitFirstEntry = cboSplitVolumeSize->Items().Count() ? cboSplitVolumeSize->Items()[0] : std::wstring();
  In.Filter = cboFileFilter->Text();
  In.CurrentDirectory = CurrentFolderPath();
  std::wstring Error, Field;
  TCompressionInfo Info;
  // Confirm receives the typed values, the TAR question and a directory maker for a missing
  // destination; it fills Info on success, or Error and Field on failure.
  const bool Ok = Options.Confirm(
      In, AskTar, [](const std::wstring& F) { return ForceDirectories(F); }, Info, Error, Field);
  // Redraws whatever Confirm changed in the model, whether or not it succeeded.
  ShowOptions();
  if (!Ok) {
    // mrNone keeps the dialog open; a failure with an empty Error returns silently, with no
    // message and no focus change.
    SetModalResult(mrNone);
    if (Error.empty()) return;
    if (ShowError) ShowError(Error);
    // Only these three field names map to an edit; any other name moves focus nowhere, though the
    // error is still shown.
    TEdit* Focus = Field == L"ConfirmPwd"    ? edConfirmPwd
                   : Field == L"Password"    ? edPwdOri
                   : Field == L"Destination" ? SpTBXBEPathAndHist
                                             : nullptr;
    if (Focus && Focus->HandleAllocated()) {
      SetActiveControl(Focus);
      // Selects all of the field's text, so the user can type over it.
      SendMessageW(Focus->Handle(), EM_SETSEL, 0, -1);
    }
    return;
  }
  FCompressionInfo = std::move(Info);
  const std::wstring Typed = SpTBXBEPathAndHist->Text();
  // A blank or whitespace-only destination is not added to the history, which is capped at
  // ArchiveHistoryLines.
  if (!Trim(Typed).empty()) PushDestination(FormEditPathList, Typed, ArchiveHistoryLines);
  SetModalResult(mrOk);
}

void TformCreateArchive::LoadFromIni() {
  // IniFileName takes precedence over SettingsFileName; the history loader runs even when both are
  // empty, but the options are read only from a named file.
  const std::wstring File = IniFileName.empty() ? SettingsFileName : IniFileName;
  LoadDestinationHistory(FormEditPathList, File, ArchiveHistoryLines);
  if (File.empty()) return;
  // Read errors are swallowed, so Options keeps the values it already had.
  try {
    TMemIniFile Ini(File);
    // Defaults are level 5 and format 0; a saved format outside 0 to ArchiveFormatCount-1 resets
    // to 0 so it can index ArchiveFormats.
    Options.LastLevelUsed = Ini.ReadInteger(ParamsSection, L"LastLevel", 5);
    Options.LastArcFormatUsed = Ini.ReadInteger(ParamsSection, L"LastFormat", 0);
    if (Options.LastArcFormatUsed < 0 || Options.LastArcFormatUsed >= ArchiveFormatCount) Options.LastArcFormatUsed = 0;
  } catch (const Exception&) {
  }
}

void TformCreateArchive::SaveToIni() {
  const std::wstring File = IniFileName.empty() ? SettingsFileName : IniFileName;
  if (File.empty()) return;
  try {
    // TMemIniFile loads the whole file first, so UpdateFile writes the other sections back
    // unchanged.
    TMemIniFile Ini(File);
    Ini.WriteInteger(ParamsSection, L"LastFormat", Options.LastArcFormatUsed);
    Ini.WriteInteger(ParamsSection, L"LastLevel", Options.LastLevelUsed);
    Ini.UpdateFile();
  } catch (const Exception&) {
    // A settings file that cannot be written keeps the old choices.
  }
  // Outside the try, so the history is saved even when writing the options failed.
  SaveDestinationHistory(FormEditPathList, File, ArchiveHistoryLines);
}
