/*
 * Shows the program's messages through a task dialog, converting between message-box style flags
 * and task-dialog buttons and icons in both directions. Both directions use the StyleButtons
 * table. ShowTaskMessageBox converts the flags and passes them to ShowTaskMessageDlg. When neither
 * TaskDialogIndirectAvailable nor TaskDialogExecutor is set, ShowTaskMessageDlg falls back to the
 * replaceable plain message box, with a style rebuilt by MessageBoxStyleOfTask. The
 * remembered-answer, titled-message and input-query functions each build their own TTaskDialog and
 * take its title from Application.
 */
#include "foundation/ui/uTaskMessageBox.h"

#include "foundation/settings/QuazelbrookSetting.h"
#include "platform/ui/Forms.h"

std::function<void(UINT)> TaskMessageBeep = [](UINT Sound) { MessageBeep(Sound); };
std::function<int(const std::wstring&, const std::wstring&, UINT)> TaskPlainMessageBox =
    [](const std::wstring& Text, const std::wstring& Caption, UINT Style) {
      return MessageBoxW(nullptr, Text.c_str(), Caption.c_str(), Style);
    };

namespace {

struct TStyleButtons {
  UINT Style;
  TTaskDialogCommonButtons Buttons;
};
// Message-box button styles and the task-dialog buttons they get.
const TStyleButtons StyleButtons[] = {
    {MB_OK, cbOK},
    {MB_OKCANCEL, cbOK | cbCancel},
    {MB_ABORTRETRYIGNORE, cbCancel | cbRetry | cbClose},
    {MB_YESNOCANCEL, cbYes | cbNo | cbCancel},
    {MB_YESNO, cbYes | cbNo},
    {MB_RETRYCANCEL, cbCancel | cbRetry},
    {MB_CANCELTRYCONTINUE, cbYes | cbCancel | cbRetry},
};

// Kinds for which TaskBeepOfIcon returns -1 play nothing, and so does an emptied TaskMessageBeep
// seam.
void Beep(std::uint8_t IconKind) {
  int S = TaskBeepOfIcon(IconKind);
  if (S >= 0 && TaskMessageBeep) TaskMessageBeep(static_cast<UINT>(S));
}

}  // namespace

TTaskDialogCommonButtons TaskButtonsOfMessageBoxFlags(UINT Flags) {
  // The low nibble is used directly as an index, which relies on the table rows being in style
  // order 0 to 6. For example, MB_YESNO | MB_ICONQUESTION is 0x24, so Low is 4 and the result is
  // cbYes | cbNo. Values 7 to 15 give cbOK.
  UINT Low = Flags & 0x0F;
  return Low <= 6 ? StyleButtons[Low].Buttons : cbOK;
}

TTaskDialogIcon TaskIconOfMessageBoxFlags(UINT Flags) {
  // For 0x24 the icon bits are 0x20, which gives tiQuestion; 0, meaning no icon, gives tiBlank.
  switch (Flags & 0xF0) {
    case 0x10: return tiError;
    case 0x20: return tiQuestion;
    case 0x30: return tiWarning;
    case 0x40: return tiInformation;
    default: return tiBlank;
  }
}

int TaskBeepOfIcon(std::uint8_t IconKind) {
  // Kinds 4 and 6 share the asterisk sound; 0 and any other kind are silent.
  switch (IconKind) {
    case 1: return MB_ICONEXCLAMATION;
    case 2: return MB_ICONQUESTION;
    case 3: return MB_ICONHAND;
    case 4:
    case 6: return MB_ICONASTERISK;
    default: return -1;
  }
}

UINT MessageBoxStyleOfTask(TTaskDialogCommonButtons Buttons, std::uint8_t IconKind) {
  UINT Style = 0;
  bool Found = false;
  // An exact button set gets the style of its table row.
  for (const auto& S : StyleButtons)
    if (S.Buttons == Buttons) {
      Style = S.Style;
      Found = true;
      break;
    }
  // Otherwise the raw style values are OR-ed together. For example, cbOK | cbClose matches no row
  // and gives 1 (MB_OKCANCEL), and cbYes | cbRetry gives 4 | 5 = 5.
  if (!Found) {
    if (Buttons & cbYes) Style |= 4;
    if (Buttons & cbNo) Style |= 4;
    if (Buttons & cbCancel) Style |= 1;
    if (Buttons & cbRetry) Style |= 5;
    if (Buttons & cbClose) Style |= 1;
  }
  // Only kinds 1 to 4 add an icon style.
  switch (IconKind) {
    case 1: Style |= MB_ICONEXCLAMATION; break;
    case 2: Style |= MB_ICONQUESTION; break;
    case 3: Style |= MB_ICONHAND; break;
    case 4: Style |= MB_ICONASTERISK; break;
    default: break;
  }
  return Style;
}

int ShowTaskMessageBox(const std::wstring& Text, UINT Flags) {
  return ShowTaskMessageDlg(Text, L"", TaskButtonsOfMessageBoxFlags(Flags), TaskIconOfMessageBoxFlags(Flags));
}

int ShowTaskMessageDlg(const std::wstring& Content, const std::wstring& Instruction,
                       TTaskDialogCommonButtons CommonButtons, std::uint8_t IconKind) {
  if (!TaskDialogIndirectAvailable && !TaskDialogExecutor) {
    // The instruction goes above the content, separated by CRLF, because the plain box has only
    // one text.
    std::wstring Text = Instruction.empty() ? Content : Instruction + L"\r\n" + Content;
    return TaskPlainMessageBox(Text, Application.Title(), MessageBoxStyleOfTask(CommonButtons, IconKind));
  }
  TTaskDialog D;
  D.PlainTexts = true;  // finished texts, often with a path: "\n" in them is no line break
  D.WindowTitle = Application.Title();
  D.MainInstruction = Instruction;
  D.Content = Content;
  // The beep comes before Execute, which returns only once the dialog is answered.
  Beep(IconKind);
  return D.Execute(CommonButtons, 0, 0, static_cast<TTaskDialogIcon>(IconKind), tiWarning);
}

int ShowTaskMessageRemembered(const std::wstring& Key, const std::wstring& Text, const std::wstring& VerificationText,
                              TTaskDialogCommonButtons CommonButtons, std::uint8_t IconKind) {
  // -1 means no answer is stored under Key.
  int Stored = ReadRememberedChoice(Key);
  // A remembered Cancel (or Close) would refuse the action for good: ask instead.
  if (Stored != -1 && Stored != tdrCancel && Stored != tdrClose && Stored != 3) return Stored;
  TTaskDialog D;
  D.WindowTitle = Application.Title();
  D.Content = Text;
  D.VerificationText = VerificationText;
  // The check box starts unticked on every ask.
  D.VerificationChecked = 0;
  Beep(IconKind);
  int R = D.Execute(CommonButtons, 0, 0, static_cast<TTaskDialogIcon>(IconKind), tiWarning);
  // Only a positive answer other than Cancel or Close is stored, which matches the check on
  // reading.
  if (D.VerificationChecked && R != tdrCancel && R != tdrClose && R > 0) {
    try {
      WriteRememberedChoice(Key, R);
    } catch (...) {
      // Only the remembering is lost; this answer stands.
    }
  }
  return R;
}

int ShowAppMessage(const std::wstring& Text, std::uint8_t Kind) {
  return ShowTitledMessage(Text, Application.Title(), Kind);
}

int ShowTitledMessage(const std::wstring& Content, const std::wstring& Instruction, std::uint8_t Kind) {
  TTaskDialog D;
  D.WindowTitle = Application.Title();
  D.MainInstruction = Instruction;
  D.Content = Content;
  // Any kind other than 0 or 1 shows no icon.
  TTaskDialogIcon Icon = Kind == 0 ? tiInformation : Kind == 1 ? tiError : tiBlank;
  return D.Execute(cbOK, tdrOK, 0, Icon, tiWarning);
}

bool ShowTaskInputQuery(const std::wstring& Instruction, const std::wstring& Content, std::wstring& Value,
                        std::uint8_t Kind) {
  TTaskDialog D;
  D.WindowTitle = Application.Title();
  D.MainInstruction = Instruction;
  D.Content = Content;
  D.QueryText = Value;
  TTaskDialogFlags F = TaskFlag(tfShowQueryEdit);
  // Kind 1 masks the typed text.
  if (Kind == 1) F |= TaskFlag(tfMaskQueryEdit);
  // Any result other than OK leaves Value as it was passed in.
  if (D.Execute(cbOK | cbCancel, 0, F, tiQuestion, tiWarning) != tdrOK) return false;
  Value = D.QueryText;
  return true;
}
