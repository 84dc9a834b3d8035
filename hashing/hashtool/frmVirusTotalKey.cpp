/*
 * Builds the key dialog with a fixed pixel layout: explanation labels, a link to the VirusTotal
 * site, an edit box and two buttons whose modal results end ShowModal. edUserKeyChange keeps the
 * buttons in step with the typed text. AskVirusTotalKey fills the edit, runs the dialog and turns
 * its result into a key or an empty string.
 */
#include "hashing/hashtool/frmVirusTotalKey.h"

#include <windows.h>
#include <shellapi.h>

#include "hashing/hashtool/uVirusTotal.h"
#include "platform/ui/ControlMakers.h"
#include "platform/ui/StdCtrls.h"

TfrmVirusTotalKey::TfrmVirusTotalKey(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"frmVirusTotalKey");
  SetCaption(L"VirusTotal");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientSize(520, 330);
  auto Label = [this](const wchar_t* Name, const wchar_t* Caption, int Y, int H) {
    auto* L = new TLabel(this);
    L->SetName(Name);
    L->SetParent(this);
    L->SetAutoSize(false);
    L->SetWordWrap(true);
    L->SetShowAccelChar(false);
    L->SetCaption(Caption);
    L->SetBounds(12, Y, 496, H);
    return L;
  };
  lblExplain = Label(L"lblExplain",
                     L"To look files up, VirusTotal needs an API key. You get one free of charge by registering "
                     L"with VirusTotal; a free key is limited to 4 reports per minute.",
                     10, 34);
  lblVTLink = Label(L"lblVTLink", L"", 48, 18);
  lblVTLink->SetCaption(VirusTotalWebBase());
  lblVTLink->Font().SetStyle(fsUnderline);
  lblVTLink->SetCursor(crHandPoint);
  // Opens the same base address that the label shows.
  lblVTLink->OnClick = [](TObject*) {
    ShellExecuteW(nullptr, L"open", VirusTotalWebBase().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  };
  lblHowTo = Label(L"lblHowTo",
                   L"Once you have a valid VirusTotal Community account you will find your personal API key in "
                   L"your personal settings section.\r\n\r\nCopy and paste your key in the Editbox below.\r\n - The "
                   L"key will be remembered for futur uses.\r\n - The key will NEVER be shared or used outside your "
                   L"own private usage.",
                   72, 100);
  // The key is checked again on every change to the text.
  edUserKey = NewEdit(this, L"edUserKey", 12, 176, 496);
  edUserKey->OnChange = [this](TObject*) { edUserKeyChange(); };
  lblNote = Label(L"lblNote",
                  L"Note: \r\nYou can ignore this step and use the interal Quazelbrook's key, but the quota will be "
                  L"shared by all the users using that key.\r\nWhich means that there is no garantee that your "
                  L"calls will succeed...",
                  206, 76);
  // Both buttons sit on one row at y 294; the second one ends at 342 + 166 = 508, the right edge
  // of the labels (12 + 496).
  auto Button = [this](const wchar_t* Name, const wchar_t* Caption, int Result, int X, int W) {
    auto* B = NewButton(this, Name, Caption, X, 294, W);
    B->ModalResult = Result;
    return B;
  };
  btnDone = Button(L"btnDone", L"Done", mrOk, 246, 90);
  btnDone->SetDefault(true);
  btnUseQZKey = Button(L"btnUseQZKey", L"Use QZ's internal key", mrIgnore, 342, 166);
  // Escape ends the dialog with mrIgnore, the same result as clicking the button.
  btnUseQZKey->SetCancel(true);
  if (VirusTotalBuiltInKey().empty()) {
    // No shared key in this build: nothing to fall back on, so the dialog does not offer one.
    // Its way out only closes it, and the note says that an own key is needed.
    lblNote->SetCaption(
        L"Note: \r\nThis build carries no shared key: a VirusTotal API key of your own is needed. "
        L"Without one, nothing is sent to VirusTotal.");
    btnUseQZKey->SetCaption(L"Cancel");
  }
  // Sets the buttons for the empty edit before the dialog is first shown.
  edUserKeyChange();
}

void TfrmVirusTotalKey::edUserKeyChange() {
  // Once a valid key is typed, the internal-key button is disabled when the build has its own key,
  // leaving Done as the way on.
  const bool Valid = IsVirusTotalKey(edUserKey->Text());
  btnDone->SetEnabled(Valid);
  // Without a key built into this build the button only closes the dialog: always there.
  btnUseQZKey->SetEnabled(!Valid || VirusTotalBuiltInKey().empty());
}

std::wstring AskVirusTotalKey(TfrmVirusTotalKey& Dialog, const std::wstring& Key,
                              const std::function<int(TfrmVirusTotalKey&)>& ShowModal) {
  // The dialog is reused, so an empty Key leaves the text from the last showing in the edit.
  if (!Key.empty()) Dialog.edUserKey->SetText(Key);
  // Brings the buttons in line with the edit's current text before the dialog shows.
  Dialog.edUserKeyChange();
  const int Result = ShowModal ? ShowModal(Dialog) : Dialog.ShowModal();
  // The key is checked again after the dialog closes; mrIgnore, closing the window or text that is
  // not a valid key all give an empty string.
  return Result == mrOk && IsVirusTotalKey(Dialog.edUserKey->Text()) ? Dialog.edUserKey->Text() : std::wstring();
}
