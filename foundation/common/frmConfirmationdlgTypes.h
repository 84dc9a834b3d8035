#pragma once
// The buttons, kinds and answers of the confirmation dialog, without the dialog: the archive and
// FTP layers pass them through callbacks and worker threads, and must build without the UI.
// The ordinals are fixed: button n is bit n of a TBtnTypes set, and a TDlgMessModalResult is the
// dialog's modal result.

enum TBtnType {
  btYes,
  btNo,
  btOK,
  btCancel,
  btRetry,
  btIgnore,
  btNoToAll,
  btYesToAll,
  btHelp,
  btRename,
  btIgnoreAll,
  btViewLog,
  btElevate
};
using TBtnTypes = unsigned;
constexpr TBtnTypes Btn(TBtnType T) { return 1u << static_cast<unsigned>(T); }

enum TDlgType { dtWarning, dtError, dtInformation, dtConfirmation, dtCustom, dtLockedFile };

enum TDlgMessModalResult {
  dmmrNone,
  dmmrOK,
  dmmrCancel,
  dmmrRetry,
  dmmrIgnore,
  dmmrYes,
  dmmrNo,
  dmmrNoToAll,
  dmmrYesToAll,
  dmmrHelp,
  dmmrRename,
  dmmrIgnoreAll,
  dmmrTryElevated
};
