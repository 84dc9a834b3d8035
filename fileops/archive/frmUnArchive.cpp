/*
 * Builds the extract-archive dialog in code and holds the destination-history helpers it shares
 * with other archive dialogs. The history lives as Rec1..RecN keys of one settings section, newest
 * first, with case-insensitive duplicates dropped and at most 20 lines kept. The constructor lays
 * out the controls and loads the history. Each FormShow reloads it, clears the password and the
 * per-archive folder box, and switches to the FTP layout once when ConfirmForFTP was set. OK
 * resolves and creates the destination and records it. Closing always saves the history, whatever
 * button closed the dialog.
 */
#include "fileops/archive/frmUnArchive.h"

#include <windows.h>

#include <memory>

#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/FormSpComboList.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/frmConfirmationdlg.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ControlMakers.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Section of the settings file that holds the history as Rec1, Rec2 ... keys.
const wchar_t* const RecentSection = L"RecentDest";
constexpr size_t ExtractHistoryLines = 20;

}  // namespace

// The first call asks for the buffer size, terminator included; the second returns the length
// without it, so the resize drops the trailing null (e.g. "C:\Work" gives 8, then 7).
std::wstring CurrentFolderPath() {
  DWORD N = GetCurrentDirectoryW(0, nullptr);
  if (N == 0) return {};
  std::wstring R(N, L'\0');
  N = GetCurrentDirectoryW(N, R.data());
  R.resize(N);
  return R;
}

// Scales the left/top and right/bottom edges, then takes the size as their difference, so rounding
// cannot open or close gaps. E.g. 8/9 with Left 10 and Width 80 gives Left 9, right edge 80, width
// 71. It recurses because child positions are relative to their parent.
static void ScaleLayoutEdges(TWinControl* Parent, int M, int D) {
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    TControl* C = Parent->Controls(i);
    // Edges, not sizes, so that neighbours keep their gaps.
    const int L = MulDiv(C->Left(), M, D), T = MulDiv(C->Top(), M, D);
    C->SetBounds(L, T, MulDiv(C->Left() + C->Width(), M, D) - L, MulDiv(C->Top() + C->Height(), M, D) - T);
    if (auto* W = dynamic_cast<TWinControl*>(C)) ScaleLayoutEdges(W, M, D);
  }
}

void UseMainFormFont(TForm* Dialog) {
  if (Application.MainForm()) Dialog->Font().Assign(Application.MainForm()->Font());
}

// Buttons sit at X, X+86 and X+172, each 80 wide. OK only calls OnOK, so that handler decides
// through ModalResult whether the dialog closes. Cancel closes with mrCancel and answers Esc.
TArchiveDialogButtons NewArchiveDialogButtons(TForm* Dialog, int X, std::function<void()> OnOK) {
  TPanel* Panel = NewPanel(Dialog, L"pnlButtons", alBottom, 40);
  TArchiveDialogButtons R{Panel, NewButton(Panel, L"btnOK", L"OK", X, 8, 80, 24, Dialog),
                          NewButton(Panel, L"btnCancel", L"Cancel", X + 86, 8, 80, 24, Dialog),
                          NewButton(Panel, L"btnHelp", L"Help", X + 172, 8, 80, 24, Dialog)};
  R.OK->SetDefault(true);
  R.OK->OnClick = [OnOK = std::move(OnOK)](TObject*) { OnOK(); };
  R.Cancel->ModalResult = mrCancel;
  R.Cancel->SetCancel(true);
  R.Help->SetVisible(false);
  return R;
}

// Choosing an entry hides the list and copies the entry into the edit. The button sizes the list
// to the edit, clears the selection and drops it just below the edit in screen coordinates.
TMyFormSpComboList* MakeDestinationHistory(TComponent* Owner, TEdit* Edit, TButton* Button) {
  auto* List = new TMyFormSpComboList(Owner);
  List->OnSelectItem = [List, Edit](TObject*) {
    const int I = List->ItemIndex();
    List->Hide();
    if (I >= 0 && I < List->ItemCount()) Edit->SetText(List->Items()[I]);
  };
  Button->OnClick = [List, Edit](TObject*) {
    List->SetWidth(Edit->Width());
    List->SetItemIndex(-1);
    POINT P = Edit->ClientToScreen(POINT{0, Edit->Height()});
    List->SetBounds(P.x, P.y, List->Width(), List->Height());
    List->Show();
  };
  return List;
}

// Empty values are skipped, so gaps among the keys add no blank rows. With no file name the list
// stays empty.
void LoadDestinationHistory(TMyFormSpComboList* List, const std::wstring& File, size_t Max) {
  List->Clear();
  if (File.empty()) return;
  try {
    TMemIniFile Ini(File);
    for (size_t i = 1; i <= Max; ++i) {
      const std::wstring V = Ini.ReadString(RecentSection, L"Rec" + std::to_wstring(i), std::wstring());
      if (!V.empty()) List->AddItem(V, -1, nullptr);
    }
  } catch (const Exception&) {
    // No history is no reason to refuse the dialog.
  }
}

// The section is erased first, so keys beyond the current count from an earlier save do not
// linger.
void SaveDestinationHistory(TMyFormSpComboList* List, const std::wstring& File, size_t Max) {
  if (File.empty()) return;
  try {
    TMemIniFile Ini(File);
    Ini.EraseSection(RecentSection);
    for (int i = 0; i < List->ItemCount() && static_cast<size_t>(i) < Max; ++i)
      Ini.WriteString(RecentSection, L"Rec" + std::to_wstring(i + 1), List->Items()[i]);
    Ini.UpdateFile();
  } catch (const Exception&) {
    // The history is a convenience; a settings file that cannot be written keeps the old one.
  }
}

// Applies PushDestinationHistory to a copy of the rows, then refills the list from it.
void PushDestination(TMyFormSpComboList* List, const std::wstring& Entry, size_t Max) {
  std::vector<std::wstring> Lines;
  for (int i = 0; i < List->ItemCount(); ++i) Lines.push_back(List->Items()[i]);
  PushDestinationHistory(Lines, Entry, Max);
  List->Clear();
  for (const auto& L : Lines) List->AddItem(L, -1, nullptr);
}

// Blank input comes back as typed, and drive or UNC paths are returned unchanged. Anything else is
// taken relative to BaseFolder and passed through ResolveDotSegments. E.g. "\x" with base
// "D:\Data" gives "D:\x".
std::wstring ResolveExtractDestination(const std::wstring& Typed, const std::wstring& BaseFolder) {
  if (Trim(Typed).empty()) return Typed;
  const bool Drive = Typed.size() >= 2 && Typed[1] == L':';
  const bool Unc = Typed.rfind(L"\\\\", 0) == 0;
  if (Drive || Unc) return Typed;
  std::wstring Base = IncludeTrailingBackslash(BaseFolder);
  // "\x" is the root of the base folder's drive, as the system reads it.
  if (!Typed.empty() && Typed[0] == L'\\' && Base.size() >= 2 && Base[1] == L':') return Base.substr(0, 2) + Typed;
  return ResolveDotSegments(Base + Typed);
}

// E.g. Lines {C:\B, c:\a, D:\} and Entry "C:\A" give {C:\A, C:\B, D:\}; with Max 2 the result is
// {C:\A, C:\B}.
void PushDestinationHistory(std::vector<std::wstring>& Lines, const std::wstring& Entry, size_t Max) {
  for (size_t i = 0; i < Lines.size();)
    if (AnsiSameText(Lines[i], Entry))
      Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  Lines.insert(Lines.begin(), Entry);
  if (Lines.size() > Max) Lines.resize(Max);
}

TformExtractArchive::TformExtractArchive(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"formExtractArchive");
  SetCaption(L"Extract archive");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  UseMainFormFont(this);
  SetClientSize(460, 220);
  auto Label = [this](const wchar_t* Name, const wchar_t* Caption, int Y) {
    auto* L = new TLabel(this);
    L->SetName(Name);
    L->SetParent(this);
    L->SetCaption(Caption);
    L->SetBounds(10, Y, 300, 16);
    return L;
  };
  auto Edit = [this](const wchar_t* Name, int Y, int W) { return NewEdit(this, Name, 10, Y, W); };
  lblDstPath = Label(L"lblDstPath", L"&Destination path", 8);
  cboPathAndHist = Edit(L"cboPathAndHist", 26, 380);
  cboPathAndHist->SetHint(L"Select the destination folder where the items must be extracted");
  cboPathAndHist->SetShowHint(true);
  lblDstPath->FocusControl = cboPathAndHist;
  btnHistory = NewButton(this, L"btnHistory", L"v", 392, 25, 28, 24);
  btnHistory->SetHint(L"Recent destinations");
  btnHistory->SetShowHint(true);
  btnBrowse = NewButton(this, L"btnBrowse", L"...", 422, 25, 28, 24);
  lblFilter = Label(L"lblFilter", L"&Mask of files to extract", 54);
  cboFilter = Edit(L"cboFilter", 72, 440);
  lblFilter->FocusControl = cboFilter;
  // The mask row stays hidden, and the password group at y 56 takes its place.
  lblFilter->SetVisible(false);
  cboFilter->SetVisible(false);
  gbSetPassword = new TGroupBox(this);
  gbSetPassword->SetName(L"gbSetPassword");
  gbSetPassword->SetParent(this);
  gbSetPassword->SetCaption(L"&Password");
  gbSetPassword->SetBounds(10, 56, 440, 72);
  TntEdTypePwd = NewEdit(gbSetPassword, L"TntEdTypePwd", 10, 20, 420, 22, this);
  TntEdTypePwd->SetPasswordChar(L'*');
  TntEdTypePwd->SetHint(L"If the archive to extract is password protected, you need to provide the password");
  TntEdTypePwd->SetShowHint(true);
  TntChkShowPwd = NewCheckBox(gbSetPassword, L"TntChkShowPwd", L"Show password", 10, 46, 300, 20, this);
  TntChkShowPwd->SetHint(L"Check this to reveal the password written above");
  TntChkShowPwd->SetShowHint(true);
  TntChkShowPwd->OnClick = [this](TObject*) { TntChkShowPwdClick(); };
  chkCreateFolderForEach =
      NewCheckBox(this, L"chkCreateFolderForEach", L"Create folder for &each archive to extract", 10, 136, 440);
  const TArchiveDialogButtons Buttons = NewArchiveDialogButtons(this, 200, [this] { btnOKClick(); });
  pnlButtons = Buttons.Panel;
  btnOK = Buttons.OK;
  btnCancel = Buttons.Cancel;
  btnHelp = Buttons.Help;

  // The layout is made for a 9-point font; another main-form font size at 96 dpi (other densities
  // scale the whole form) scales the whole layout along, every control with the form: the form
  // alone made narrower for a smaller font (Wine's 8-point default) cut its right-hand controls.
  int Size = Application.MainForm() ? Application.MainForm()->Font().Size() : 9;
  // E.g. an 8-point main font turns the 460x220 client into 409x196.
  if (Size != 9 && Size > 0 && Screen.PixelsPerInch() == 96) {
    const int W = ClientWidth(), H = ClientHeight();
    ScaleLayoutEdges(this, Size, 9);
    SetClientSize(MulDiv(W, Size, 9), MulDiv(H, Size, 9));
  }

  FormEditPathList = MakeDestinationHistory(this, cboPathAndHist, btnHistory);
  btnBrowse->OnClick = [this](TObject*) { cboPathAndHistClick(); };
  ConfirmForFTP = false;
  OnShow = [this](TObject*) { FormShow(); };
  // The form hides rather than frees itself, so the same instance can be shown again. The history
  // is saved even when the dialog was cancelled.
  OnClose = [this](TObject*, TCloseAction& Action) {
    FormClose();
    Action = caHide;
  };
  LoadFromIni();
}

TformExtractArchive::~TformExtractArchive() {
  // Removes autocomplete only when the edit's window was made.
  if (cboPathAndHist->HandleAllocated()) RemovePathAutoComplete(cboPathAndHist->Handle());
}

// Reads the edit rather than FDstPath, so the user's typing, or the path btnOKClick resolved, is
// what callers get.
std::wstring TformExtractArchive::DstPath() const { return cboPathAndHist->Text(); }
void TformExtractArchive::SetDstPath(const std::wstring& Value) {
  FDstPath = Value;
  cboPathAndHist->SetText(Value);
}
std::wstring TformExtractArchive::Filter() const { return cboFilter->Text(); }
void TformExtractArchive::SetFilter(const std::wstring& Value) {
  FFilter = Value;
  cboFilter->SetText(Value);
}
std::wstring TformExtractArchive::Password() const { return TntEdTypePwd->Text(); }
bool TformExtractArchive::CreateOneFolderPerArc() const { return chkCreateFolderForEach->Checked(); }

void TformExtractArchive::SetCreateOneFolderPerArc(bool Value) { chkCreateFolderForEach->SetChecked(Value); }
void TformExtractArchive::SetPassword(const std::wstring& Value) { TntEdTypePwd->SetText(Value); }
bool TformExtractArchive::ShowPassword() const { return TntChkShowPwd->Checked(); }
void TformExtractArchive::SetShowPassword(bool Value) {
  TntChkShowPwd->SetChecked(Value);
  // Called directly so the password character matches the box's new state.
  TntChkShowPwdClick();
}
bool TformExtractArchive::PasswordBoxShown() const { return gbSetPassword->Visible(); }
int TformExtractArchive::HistoryCount() const { return FormEditPathList->ItemCount(); }

// Prefills the destination, sets the mask to "*.*" and turns per-archive folders off.
void TformExtractArchive::PrepareForItems(const std::wstring& Destination) {
  chkCreateFolderForEach->SetChecked(false);
  SetDstPath(Destination);
  SetFilter(L"*.*");
}

// Shows OK, Cancel and View log with the errors in the log memo. It answers true only for OK.
bool ConfirmContinueWhenErrors(const TStringList& Errors) {
  auto* Dlg = new TfrmConfirmDialog(Application.MainForm());
  Dlg->Design((1u << btOK) | (1u << btCancel) | (1u << btViewLog), dtInformation, Application.Title(),
              GetLangConstant(L"QZConfirmContinueWhenErrors"));
  Dlg->MemLog->Lines().Assign(Errors);
  return Dlg->ShowModal() == mrOk;
}

void TformExtractArchive::FormShow() {
  // Grows the password group until its checkbox ends 4 pixels inside the client area, whatever
  // font scaling did to the layout.
  const int Needed = TntChkShowPwd->Top() + TntChkShowPwd->Height() + 4;
  if (gbSetPassword->ClientHeight() < Needed)
    gbSetPassword->SetHeight(gbSetPassword->Height() + Needed - gbSetPassword->ClientHeight());
  LoadFromIni();
  SetActiveControl(cboPathAndHist);
  // FTP mode hides the password and folder options and ends the form just below the destination
  // edit.
  if (ConfirmForFTP) {
    SetCaption(GetLangConstant(L"QZUnArcFTP"));
    gbSetPassword->SetVisible(false);
    chkCreateFolderForEach->SetVisible(false);
    SetClientHeight(cboPathAndHist->Top() + cboPathAndHist->Height() + 10 + pnlButtons->Height());
  } else {
    SetCaption(GetLangConstant(L"QZUnArcArc"));
    gbSetPassword->SetVisible(true);
    chkCreateFolderForEach->SetVisible(true);
    SetClientHeight(chkCreateFolderForEach->Top() + chkCreateFolderForEach->Height() + 10 + pnlButtons->Height());
  }
  // The flag holds for one showing only, so each FTP extraction must set it again.
  ConfirmForFTP = false;
  chkCreateFolderForEach->SetChecked(false);
  // A password never carries over to the next extraction.
  TntEdTypePwd->SetText(std::wstring());
  TntChkShowPwd->SetChecked(false);
  TntChkShowPwdClick();
  // Autocomplete completes relative paths from BaseFolder, or from the process's current folder
  // when none is set.
  if (BaseFolder.empty())
    SetPathAutoComplete(cboPathAndHist->Handle(), true, CurrentFolderPath());
  else
    SetPathAutoComplete(cboPathAndHist->Handle(), true, BaseFolder);
  ApplyThemeToControls(this);
  cboFilter->SetHint(GetLangConstant(L"QZCommMaskHint"));
  NotifyConfirmDialogShown(this);
}

void TformExtractArchive::FormClose() { SaveToIni(); }

void TformExtractArchive::btnOKClick() {
  const std::wstring Typed = cboPathAndHist->Text();
  const std::wstring Resolved = ResolveExtractDestination(Typed, BaseFolder.empty() ? CurrentFolderPath() : BaseFolder);
  // The destination is resolved the same way autocomplete completes it. A folder that cannot be
  // created keeps the dialog open through mrNone. A blank destination skips both creation and
  // history, but still closes with OK.
  if (!Trim(Resolved).empty() && !ForceDirectories(Resolved)) {
    ShowTaskMessageBox(GetLangConstant(L"QZErrDestPathCannotCreate"), MB_ICONERROR);
    SetModalResult(mrNone);
    return;
  }
  // The folder checked is the folder handed on.
  if (Resolved != Typed) cboPathAndHist->SetText(Resolved);
  if (!Trim(Resolved).empty()) PushDestination(FormEditPathList, Resolved, ExtractHistoryLines);
  SetModalResult(mrOk);
}

// A password character of 0 shows the text plainly.
void TformExtractArchive::TntChkShowPwdClick() { TntEdTypePwd->SetPasswordChar(TntChkShowPwd->Checked() ? 0 : L'*'); }

void TformExtractArchive::FormPopupPathBeforePopup() {
  FormEditPathList->SetWidth(cboPathAndHist->Width());
  FormEditPathList->SetItemIndex(-1);
}

void TformExtractArchive::cboPathAndHistClick() {
  std::wstring Path = cboPathAndHist->Text();
  // Browsing starts from the typed path; cancelling leaves the edit as it was.
  if (BrowseForFolder(GetLangConstant(L"QZDialogOpenSelectDir"), Path, false)) cboPathAndHist->SetText(Path);
}

void TformExtractArchive::LoadFromIni() {
  // IniFileName, when set, replaces the program's settings file.
  LoadDestinationHistory(FormEditPathList, IniFileName.empty() ? SettingsFileName : IniFileName, ExtractHistoryLines);
}

void TformExtractArchive::SaveToIni() {
  SaveDestinationHistory(FormEditPathList, IniFileName.empty() ? SettingsFileName : IniFileName, ExtractHistoryLines);
}
