#pragma once
// The task dialog: one record describes a window title, a main instruction, a body text, custom
// buttons or command links, radio buttons, an expandable text, a footer, a verification check
// box and, as extensions of our own, a selection combo box and a one-line edit. It is shown by
// the system's task dialog when there is one and the record asks nothing it lacks, otherwise by
// an emulation built from the control layer.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TForm;
class TFont;

// Common buttons: bit i stands for value i, equal to the system's TDCBF_* flags.
enum TTaskDialogCommonButton { tcbOk, tcbYes, tcbNo, tcbCancel, tcbRetry, tcbClose };
using TTaskDialogCommonButtons = std::uint8_t;
constexpr TTaskDialogCommonButtons cbOK = 1, cbYes = 2, cbNo = 4, cbCancel = 8, cbRetry = 16, cbClose = 32;

// Flags: bits 0-15 are the system's TDF_* flags, 17 and 18 are known only to the emulation.
enum TTaskDialogFlag {
  tfEnableHyperlinks,
  tfUseHiconMain,
  tfUseHiconFooter,
  tfAllowDialogCancellation,
  tfUseCommandLinks,
  tfUseCommandLinksNoIcon,
  tfExpandFooterArea,
  tfExpandedByDefault,
  tfVerificationFlagChecked,
  tfShowProgressBar,
  tfShowMarqueeProgressBar,
  tfCallbackTimer,
  tfPositionRelativeToWindow,
  tfRtlLayout,
  tfNoDefaultRadioButton,
  tfCanBeMinimized,
  tfShowQueryEdit = 17,
  tfMaskQueryEdit = 18
};
using TTaskDialogFlags = std::uint32_t;
constexpr TTaskDialogFlags TaskFlag(TTaskDialogFlag F) { return 1u << static_cast<unsigned>(F); }

// Icon kinds: main icon and footer icon.
enum TTaskDialogIcon : std::uint8_t { tiBlank, tiWarning, tiQuestion, tiError, tiInformation, tiNotUsed, tiShield };
using TTaskDialogFooterIcon = TTaskDialogIcon;  // tiNotUsed (5) is the shield in the footer

// Result ids.
constexpr int tdrOK = 1, tdrCancel = 2, tdrRetry = 4, tdrYes = 6, tdrNo = 7, tdrClose = 8;
constexpr int tdrFirstCustom = 100, tdrFirstRadio = 200;

struct TTaskDialog;

// What Execute was asked for (the record's fields are on the record itself).
struct TTaskDialogParams {
  TTaskDialogCommonButtons CommonButtons = 0;
  int DefaultButton = 0;
  TTaskDialogFlags Flags = 0;
  TTaskDialogIcon MainIcon = tiInformation;
  TTaskDialogFooterIcon FooterIcon = tiWarning;
  int DefaultRadio = 0;
  int Width = 0;
  HWND ParentWindow = nullptr;
  bool NonNative = false;
  bool ClassicStyle = false;
};

struct TTaskDialog {
  std::wstring WindowTitle, MainInstruction, Content, CustomButtons, RadioButtons, ExpandedInfo, ExpandedControlText,
      CollapsedControlText, FooterText, VerificationText, SelectionItems, QueryText;
  int RadioResult = 0;
  int SelectionResult = 0;
  int VerificationChecked = 0;
  // The title, instruction, content, expanded information and footer are finished texts (a
  // message with a path in it): shown as they are, no "\n" in them read as a line feed, so that
  // "C:\notes" keeps its "\n". Button and radio lines keep their "\n" notes either way.
  bool PlainTexts = false;

  // Shows the dialog modally; the id of the button that closed it: 1 OK, 2 Cancel, 4 Retry,
  // 6 Yes, 7 No, 8 Close, 100 + index for a custom button or command link.
  int Execute(TTaskDialogCommonButtons CommonButtons = 0, int DefaultButton = 0, TTaskDialogFlags Flags = 0,
              TTaskDialogIcon MainIcon = tiInformation, TTaskDialogFooterIcon FooterIcon = tiWarning,
              int DefaultRadio = 0, int Width = 0, HWND ParentWindow = nullptr, bool NonNative = false,
              bool ClassicStyle = false);
  int Execute(const TTaskDialogParams& P) {
    return Execute(P.CommonButtons, P.DefaultButton, P.Flags, P.MainIcon, P.FooterIcon, P.DefaultRadio, P.Width,
                   P.ParentWindow, P.NonNative, P.ClassicStyle);
  }
};

// The font of the emulated dialog: "Segoe UI", else "Tahoma", else "Arial", 9 pt.
TFont& TaskDialogFont();
// The system's TaskDialogIndirect, or null (before Windows Vista, or not exported).
using TTaskDialogIndirectProc = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
extern TTaskDialogIndirectProc TaskDialogIndirectAvailable;

// "\n" (backslash, n) as a line feed.
std::wstring UnescapeTaskDialogText(const std::wstring& S);
// The lines of a button list: runs of characters of code 32 and above (empty lines vanish).
std::vector<std::wstring> SplitTaskDialogLines(const std::wstring& S);
// Steps shared by both paths: OK when there is no button at all, the window title, the parent.
void PrepareTaskDialog(TTaskDialog& Dialog, TTaskDialogParams& P);
// True when Execute would use the system's dialog for these.
bool UsesNativeTaskDialog(const TTaskDialog& Dialog, const TTaskDialogParams& P);

// The system's configuration for a record, with the storage its pointers refer to.
struct TNativeTaskDialogConfig {
  TASKDIALOGCONFIG Config{};
  std::vector<std::wstring> Texts;
  std::vector<TASKDIALOG_BUTTON> Buttons;
  int CustomCount = 0;
  int RadioCount = 0;
};
void BuildNativeTaskDialogConfig(const TTaskDialog& Dialog, const TTaskDialogParams& P, TNativeTaskDialogConfig& Out);

// Seams for the program's hosts and for tests.
// Called once the dialog is on screen: the system's dialog window (Native) or the emulated form.
extern std::function<void(HWND Window, bool Native, TForm* Emulated)> TaskDialogOnShown;
// When set, Execute calls it instead of showing anything (after the preparation) and returns
// its result.
extern std::function<int(TTaskDialog& Dialog, const TTaskDialogParams& P)> TaskDialogExecutor;
