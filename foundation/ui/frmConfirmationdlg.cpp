/*
 * Builds the operations' confirmation dialog in code, sizes it to its text, and turns button
 * clicks into modal results. The constructor creates every button hidden, Design shows the
 * requested ones and sizes the form, and FormShow lays them out right-aligned before
 * NotifyConfirmDialogShown starts a one-shot timer that later calls the ConfirmDialogOnShown hook.
 * Yes, No and Ignore return their "to all" results while the check box is ticked and its panel is
 * visible. Rename asks ConfirmRenameChooser for a new path, which is kept in the shared
 * FileToRenameIfAny, and falls back to a nested dialog when the user gives up.
 */
#include "foundation/ui/frmConfirmationdlg.h"

#include <initializer_list>
#include <map>

#include "foundation/lang/DKLang.h"
#include "foundation/ui/DKLangController.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/clsQZImageList.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

std::wstring FileToRenameIfAny;
std::function<void(TCustomForm*)> ConfirmDialogOnShown;

// The default chooser opens a save dialog in the folder of Path with its file name filled in. On
// cancel it returns false and leaves Path as it was.
std::function<bool(std::wstring&)> ConfirmRenameChooser = [](std::wstring& Path) {
  TSaveDialog Dlg(nullptr);
  Dlg.Title = GetLangConstant(L"QZOpsTrdSaveAs");
  Dlg.FileName = ExtractFileName(Path);
  Dlg.InitialDir = ExtractFileDir(Path);
  std::wstring Ext = ExtractFileExt(Path);
  // The extension loses its leading dot: "C:\a\b.txt" gives "txt", and a name without an extension
  // gives an empty default.
  Dlg.DefaultExt = Ext.empty() ? Ext : Ext.substr(1);
  if (!Dlg.Execute()) return false;
  Path = Dlg.FileName;
  return true;
};

namespace {

// Dialogs whose timer has not fired yet, keyed by window handle. An entry leaves the map when its
// timer fires or when its dialog is destroyed, so a timer that outlives its form finds nothing.
std::map<HWND, TCustomForm*> PendingShown;

// Kills the timer first so that it fires only once. The entry is erased before the hook runs, and
// the hook is checked again because it may have been cleared since the timer was set.
void CALLBACK ShownTimer(HWND Wnd, UINT, UINT_PTR Id, DWORD) {
  KillTimer(Wnd, Id);
  auto It = PendingShown.find(Wnd);
  if (It == PendingShown.end()) return;
  TCustomForm* F = It->second;
  PendingShown.erase(It);
  if (ConfirmDialogOnShown) ConfirmDialogOnShown(F);
}

// Buttons start hidden at top 8 and 90x28; Design decides which are shown and LayoutButtons sets
// their left edge. A result of 0 means the button's click handler sets the result itself.
TButton* MakeButton(TForm* Form, TWinControl* Parent, const wchar_t* Name, const wchar_t* Caption, const wchar_t* Hint,
                    int Result) {
  auto* B = new TButton(Form);
  B->SetName(Name);
  B->SetParent(Parent);
  B->SetCaption(Caption);
  if (Hint) {
    B->SetHint(Hint);
    B->SetShowHint(true);
  }
  B->ModalResult = Result;
  B->SetVisible(false);
  B->SetBounds(0, 8, 90, 28);
  return B;
}

// Each visible button gets this margin on both sides, so neighbours end up 8 pixels apart.
constexpr int ButtonMargin = 4;
constexpr int TextLeft = 60, TextTop = 14;

}  // namespace

// Does nothing without a hook. SetTimer with the same window and fixed id replaces a running
// timer, so repeated calls before it fires still give one call after 250 ms.
void NotifyConfirmDialogShown(TCustomForm* F) {
  if (!ConfirmDialogOnShown) return;
  PendingShown[F->Handle()] = F;
  SetTimer(F->Handle(), 0x5155, 250, ShownTimer);
}

TfrmConfirmDialog::TfrmConfirmDialog(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"frmConfirmDialog");
  SetCaption(L"Confirmation needed");
  SetBorderStyle(bsSizeToolWin);
  SetPosition(poOwnerFormCenter);
  if (Application.MainForm()) Font().Assign(Application.MainForm()->Font());
  SetClientSize(831, 265);
  DKLanguageController1 = new TDKLanguageController(this);

  pnlBtns = new TPanel(this);
  pnlBtns->SetName(L"pnlBtns");
  pnlBtns->SetParent(this);
  pnlBtns->SetAlign(alBottom);
  pnlBtns->SetHeight(44);
  pnlBtns->SetBevelOuter(bvNone);
  pnlBtns->SetShowCaption(false);

  MemLog = new TMemo(this);
  MemLog->SetName(L"MemLog");
  MemLog->SetParent(this);
  MemLog->SetAlign(alBottom);
  MemLog->SetHeight(96);
  MemLog->SetVisible(false);

  pnlApplyToAll = new TPanel(this);
  pnlApplyToAll->SetName(L"pnlApplyToAll");
  pnlApplyToAll->SetParent(this);
  pnlApplyToAll->SetAlign(alBottom);
  pnlApplyToAll->SetHeight(28);
  pnlApplyToAll->SetBevelOuter(bvNone);
  pnlApplyToAll->SetShowCaption(false);
  chkApplytoAll = new TCheckBox(this);
  chkApplytoAll->SetName(L"chkApplytoAll");
  chkApplytoAll->SetParent(pnlApplyToAll);
  chkApplytoAll->SetCaption(L"&Apply my choice to following similar questions");
  chkApplytoAll->SetBounds(TextLeft, 4, 420, 20);

  VirtualImage1 = new TImage(this);
  VirtualImage1->SetName(L"VirtualImage1");
  VirtualImage1->SetParent(this);
  VirtualImage1->SetBounds(14, TextTop, 32, 32);

  lblText = new TLabel(this);
  lblText->SetName(L"lblText");
  lblText->SetParent(this);
  lblText->SetAutoSize(false);
  lblText->SetWordWrap(true);
  lblText->SetBounds(TextLeft, TextTop, 750, 100);

  // Yes, No, Ignore, Rename and ViewLog carry result 0 because their OnClick handlers below choose
  // the result or keep the dialog open.
  btnElevate = MakeButton(this, pnlBtns, L"btnElevate", L"&Try Elevated", nullptr, dmmrTryElevated);
  btnYes = MakeButton(this, pnlBtns, L"btnYes", L"&Yes", nullptr, 0);
  btnNo = MakeButton(this, pnlBtns, L"btnNo", L"&No", nullptr, 0);
  btnOK = MakeButton(this, pnlBtns, L"btnOK", L"&Ok", nullptr, dmmrOK);
  btnCancel = MakeButton(this, pnlBtns, L"btnCancel", L"&Cancel", L"Cancel the current operation", dmmrCancel);
  // Cancel is also the Escape button.
  btnCancel->SetCancel(true);
  btnRetry =
      MakeButton(this, pnlBtns, L"btnRetry", L"&Retry", L"Retry the same operation for the current item", dmmrRetry);
  btnIgnore = MakeButton(this, pnlBtns, L"btnIgnore", L"&Ignore",
                         L"Ignore this exception and continue the current operation", 0);
  btnRename = MakeButton(this, pnlBtns, L"btnRename", L"Rena&me", L"Give a new name to the destination item", 0);
  btnViewLog =
      MakeButton(this, pnlBtns, L"btnViewLog", L"Vie&wLog", L"Display a log of the operation in this window", 0);
  btnYes->OnClick = [this](TObject*) { ClickToAll(dmmrYes, dmmrYesToAll); };
  btnNo->OnClick = [this](TObject*) { ClickToAll(dmmrNo, dmmrNoToAll); };
  btnIgnore->OnClick = [this](TObject*) { ClickToAll(dmmrIgnore, dmmrIgnoreAll); };
  btnViewLog->OnClick = [this](TObject*) { btnViewLogClick(); };
  btnRename->OnClick = [this](TObject*) { btnRenameClick(); };

  if (TBitmap* Shield = ElevationShieldGlyph()) {
    // The shield beside the caption of the elevate button.
    ICONINFO II{};
    II.fIcon = TRUE;
    II.hbmColor = Shield->Handle();
    // CreateIconIndirect copies the bitmaps, so the mask can be freed at the end of this block.
    // The icon itself is kept in FShieldIcon and destroyed in the destructor.
    TGdiObject<HBITMAP> Mask(CreateBitmap(Shield->Width(), Shield->Height(), 1, 1, nullptr));
    II.hbmMask = Mask.get();
    FShieldIcon = CreateIconIndirect(&II);
    if (FShieldIcon) {
      SendMessageW(btnElevate->Handle(), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(FShieldIcon));
      btnElevate->SetWidth(btnElevate->Width() + Shield->Width() + 4);
    }
  }
  // A program font of another size than the 9 points the dialog is laid out for scales the
  // buttons and the check box row with it (at 96 dpi; other densities scale the whole form).
  int Size = Font().Size();
  // With a 10-point font, the check box row goes from 28 to MulDiv(28,10,9) = 31 and a 90-pixel
  // button becomes 100.
  if (Size != 9 && Size > 0 && Screen.PixelsPerInch() == 96) {
    pnlApplyToAll->SetHeight(MulDiv(pnlApplyToAll->Height(), Size, 9));
    for (TButton* B : {btnYes, btnNo, btnOK, btnCancel, btnRetry, btnIgnore, btnRename, btnElevate, btnViewLog})
      B->SetWidth(MulDiv(B->Width(), Size, 9));
  }
  // Ticking the box hands the focus back, so that Enter still answers with the button that had it.
  for (TWinControl* C : std::initializer_list<TWinControl*>{btnYes, btnNo, btnOK, btnCancel, btnRetry, btnIgnore,
                                                            btnRename, btnElevate, btnViewLog, MemLog, chkApplytoAll})
    C->OnEnter = [this](TObject* Sender) { SetFocusedControl(static_cast<TWinControl*>(Sender)); };
  // The check box's OnEnter does not record it, so clicking it hands the focus back to the control
  // recorded before.
  chkApplytoAll->OnClick = [this](TObject*) { chkApplytoAllClick(); };
  OnShow = [this](TObject*) { FormShow(); };
  // The form frees itself once closed, so callers must use only the ShowModal result.
  OnClose = [](TObject*, TCloseAction& Action) { Action = caFree; };
}

// Dropping the pending entry keeps a late timer from reaching a freed form. The icon is detached
// from the button before it is destroyed, because the button does not own it.
TfrmConfirmDialog::~TfrmConfirmDialog() {
  if (HandleAllocated()) PendingShown.erase(Handle());
  if (FShieldIcon) {
    if (btnElevate->HandleAllocated()) SendMessageW(btnElevate->Handle(), BM_SETIMAGE, IMAGE_ICON, 0);
    DestroyIcon(FShieldIcon);
  }
}

void TfrmConfirmDialog::Design(TBtnTypes BtnsTypes, TDlgType DialogType, const std::wstring& aTitle,
                               const std::wstring& Text) {
  // An empty title falls back to the application title. Ampersands are doubled so that the label
  // shows them instead of turning them into accelerators.
  SetCaption(aTitle.empty() ? Application.Title() : aTitle);
  pDialogType = DialogType;
  lblText->SetCaption(ReplaceStr(Text, L"&", L"&&"));
  LPCWSTR Icon = nullptr;
  switch (DialogType) {
    case dtWarning: Icon = IDI_EXCLAMATION; break;
    case dtError: Icon = IDI_HAND; break;
    case dtInformation:
    case dtLockedFile: Icon = IDI_ASTERISK; break;
    case dtConfirmation: Icon = IDI_QUESTION; break;
    default: break;
  }
  if (Icon) VirtualImage1->Picture().Icon().SetHandle(LoadIconW(nullptr, Icon), false);
  // dtCustom and any other kind get no icon, and the image is hidden.
  VirtualImage1->SetVisible(Icon != nullptr);
  struct {
    TBtnType T;
    TButton* B;
  } const Map[] = {{btYes, btnYes},       {btNo, btnNo},           {btOK, btnOK},
                   {btCancel, btnCancel}, {btRetry, btnRetry},     {btIgnore, btnIgnore},
                   {btRename, btnRename}, {btElevate, btnElevate}, {btViewLog, btnViewLog}};
  // A button is shown only when its bit is set in BtnsTypes.
  for (const auto& M : Map) M.B->SetVisible((BtnsTypes & Btn(M.T)) != 0);
  // The text, word-wrapped at most 750 pixels wide and at least 100 high, decides the size.
  RECT R{0, 0, 750, 0};
  {
    TWindowDC DC(nullptr);
    TSelectObject Font(DC.get(), lblText->Font().Handle());
    // DT_CALCRECT only measures the raw text, wrapped at 750 pixels in the label's font.
    // DT_NOPREFIX keeps it from treating '&' as a prefix, which matches the doubled ampersands in
    // the caption.
    DrawTextW(DC.get(), Text.c_str(), static_cast<int>(Text.size()), &R, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  }
  // Example: text measuring 300x16 gives a 300x100 label. With Yes and No visible, the buttons
  // need 196, so the width is max(376, 212) = 376 and the height is 14+100+10+28+44 = 196.
  int W = std::min<int>(750, R.right - R.left), H = std::max<int>(100, R.bottom - R.top);
  lblText->SetBounds(TextLeft, TextTop, W, H);
  int ClientW = std::max(TextLeft + W + 16, ButtonsWidth() + 16);
  int ClientH = TextTop + H + 10 + pnlApplyToAll->Height() + pnlBtns->Height();
  SetClientSize(ClientW, ClientH);
  LayoutButtons();
}

// Each visible button counts its width plus a margin on each side.
int TfrmConfirmDialog::ButtonsWidth() const {
  int Sum = 0;
  for (TButton* B : {btnYes, btnNo, btnOK, btnCancel, btnRetry, btnIgnore, btnRename, btnElevate, btnViewLog})
    if (B->Visible()) Sum += B->Width() + 2 * ButtonMargin;
  return Sum;
}

void TfrmConfirmDialog::LayoutButtons() {
  // Right-aligned, in the order Yes, No, OK, Cancel, Retry, Ignore, Rename, Elevate, ViewLog.
  int X = ClientWidth() - ButtonsWidth() - 8;
  for (TButton* B : {btnYes, btnNo, btnOK, btnCancel, btnRetry, btnIgnore, btnRename, btnElevate, btnViewLog}) {
    if (!B->Visible()) continue;
    X += ButtonMargin;
    B->SetLeft(X);
    X += B->Width() + ButtonMargin;
  }
}

void TfrmConfirmDialog::FormShow() {
  if (chkApplytoAll->Visible()) {
    // Keeps twice the box's left offset free on its right: 60 + 420 + 120 = 600 pixels.
    int Need = chkApplytoAll->Left() + chkApplytoAll->Width() + 2 * chkApplytoAll->Left();
    if (ClientWidth() < Need) SetClientWidth(Need);
  }
  if (Application.MainForm() && Application.MainForm()->HandleAllocated())
    FlashWindow(Application.MainForm()->Handle(), FALSE);
  switch (pDialogType) {
    case dtWarning: MessageBeep(MB_ICONEXCLAMATION); break;
    case dtError: MessageBeep(MB_ICONHAND); break;
    case dtInformation: MessageBeep(MB_ICONASTERISK); break;
    case dtConfirmation: MessageBeep(MB_ICONQUESTION); break;
    default: MessageBeep(MB_OK); break;
  }
  // The check box row is shown only when Yes, No or Ignore is, because only those have "to all"
  // results.
  pnlApplyToAll->SetVisible(btnYes->Visible() || btnNo->Visible() || btnIgnore->Visible());
  // Laid out again because the width may have just grown.
  LayoutButtons();
  ApplyThemeToControls(this);
  NotifyConfirmDialogShown(this);
}

void TfrmConfirmDialog::ClickToAll(int Single, int ToAll) {
  // A ticked box counts only while its row is visible.
  SetModalResult(pnlApplyToAll->Visible() && chkApplytoAll->Checked() ? ToAll : Single);
}

void TfrmConfirmDialog::SetFocusedControl(TWinControl* Control) {
  if (Control != chkApplytoAll) FPrevWinControl = Control;
}

void TfrmConfirmDialog::chkApplytoAllClick() {
  if (FPrevWinControl && FPrevWinControl->CanFocus()) FPrevWinControl->SetFocus();
}

void TfrmConfirmDialog::btnViewLogClick() {
  btnViewLog->SetEnabled(false);
  // The log is revealed once: the form grows by the memo's height and the button stays disabled
  // afterwards.
  if (!MemLog->Visible()) {
    SetClientHeight(ClientHeight() + MemLog->Height());
    MemLog->SetVisible(true);
  }
}

void TfrmConfirmDialog::btnRenameClick() {
  std::wstring Path = FileToRenameIfAny;
  // On a confirmed choice, the chosen path is shared through FileToRenameIfAny and the dialog
  // closes with dmmrRename.
  if (ConfirmRenameChooser && ConfirmRenameChooser(Path)) {
    FileToRenameIfAny = Path;
    SetModalResult(dmmrRename);
    return;
  }
  // The user gave up the new name: ask what to do with the item.
  auto* Ask = new TfrmConfirmDialog(this);
  Ask->Design(Btn(btCancel) | Btn(btIgnore) | Btn(btRename), dtConfirmation, L"",
              GetLangConstant(L"QZOpsTrdSaveAsAborted"));
  // Only Ignore and a confirmed Rename pass through; any other result, including dmmrIgnoreAll or
  // closing the window, becomes Cancel.
  switch (Ask->ShowModal()) {
    case dmmrIgnore: SetModalResult(dmmrIgnore); break;
    case dmmrRename: SetModalResult(dmmrRename); break;  // the nested dialog made the choice
    default: SetModalResult(dmmrCancel); break;
  }
}
