#pragma once
// The program-wide message box on the task dialog: message-box style flags in, message-box style
// results out (1 OK, 2 Cancel, 4 Retry, 6 Yes, 7 No, 8 Close), remembered answers under a key of
// the settings file, plain messages and a one-line question.
#include <windows.h>

#include <functional>
#include <string>

#include "foundation/ui/SynTaskDialogQMR.h"

// The common buttons and icon kind that ShowTaskMessageBox uses for message-box style flags.
TTaskDialogCommonButtons TaskButtonsOfMessageBoxFlags(UINT Flags);
TTaskDialogIcon TaskIconOfMessageBoxFlags(UINT Flags);
// The MessageBeep sound of an icon kind; -1 for none.
int TaskBeepOfIcon(std::uint8_t IconKind);
// The MessageBoxW style for a button set and icon kind (the fallback without a task dialog).
UINT MessageBoxStyleOfTask(TTaskDialogCommonButtons Buttons, std::uint8_t IconKind);

int ShowTaskMessageBox(const std::wstring& Text, UINT Flags);
int ShowTaskMessageDlg(const std::wstring& Content, const std::wstring& Instruction,
                       TTaskDialogCommonButtons CommonButtons, std::uint8_t IconKind);
// Returns the answer remembered under Key without asking; else asks with a check box and, when
// it is ticked, remembers the answer (a Cancel or Close is never remembered, and one stored by
// older versions is ignored, so that no action is refused for good).
int ShowTaskMessageRemembered(const std::wstring& Key, const std::wstring& Text, const std::wstring& VerificationText,
                              TTaskDialogCommonButtons CommonButtons, std::uint8_t IconKind);
// Kind 0 information, 1 error.
int ShowAppMessage(const std::wstring& Text, std::uint8_t Kind);
int ShowTitledMessage(const std::wstring& Content, const std::wstring& Instruction, std::uint8_t Kind);
// Kind 0 plain, 1 masked. True on OK, with Value set to the text typed.
bool ShowTaskInputQuery(const std::wstring& Instruction, const std::wstring& Content, std::wstring& Value,
                        std::uint8_t Kind);

// Seams: the beep (default MessageBeep) and the plain message box (default MessageBoxW).
extern std::function<void(UINT Sound)> TaskMessageBeep;
extern std::function<int(const std::wstring& Text, const std::wstring& Caption, UINT Style)> TaskPlainMessageBox;
