/*
 * Runs the program's compare mode: a window with tool bars of actions over a text compare frame
 * and an optional folder frame, one of them shown according to the current mode. RunCompareMode
 * loads the settings and creates TFormDiffs, which builds the bars, actions and frames and reads
 * its placement and folder options from the settings file. It then plugs in the folder frame and
 * runs the application. On first show the two command-line paths are opened and compared. Every
 * action goes through FDiffMode to the frame of that mode, and UpdateActionStates refreshes them.
 * CloseQuery and FormClose stop a running comparison, ask about unsaved copies and write the
 * placement and options back.
 */
#include "compare/windows/uFormDiffs.h"
#include "foundation/common/ViewerIPCRules.h"

#include <shellapi.h>
#include <shlobj.h>

#include <map>

#include "compare/windows/frmDiffDir.h"
#include "compare/windows/frmDiffText.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/libShellExecute.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "foundation/ui/uQZImages.h"
#include "foundation/ui/uTextScaleMonitor.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXItem.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace {

// The settings-file section that holds one boolean key per folder option.
const wchar_t* const kFolderSection = L"FolderComparison";

// Pairs a settings key with a pointer to a bool member, so that Load and Save walk the same table
// and a new option needs only one row.
struct TFolderOption {
  const wchar_t* Key;
  bool TFolderCompareOptions::*Field;
};
// Some keys differ from their field names (IgnoreReparsePoints feeds IgnoreReparse). The key is
// the name stored in the file, so renaming a key makes existing files fall back to the default
// that Load passes.
const TFolderOption kFolderOptions[] = {
    {L"IgnoreNameCase", &TFolderCompareOptions::IgnoreNameCase},
    {L"IgnoreDate", &TFolderCompareOptions::IgnoreDate},
    {L"IgnoreContent", &TFolderCompareOptions::IgnoreContent},
    {L"Recursive", &TFolderCompareOptions::Recursive},
    {L"IgnoreReparsePoints", &TFolderCompareOptions::IgnoreReparse},
    {L"IgnoreHardLinks", &TFolderCompareOptions::IgnoreHardLinks},
    {L"IgnoreOnlineOnlyFiles", &TFolderCompareOptions::IgnoreOnlineOnly},
    {L"ShowDiffOnBoth", &TFolderCompareOptions::ShowDiffOnBoth},
    {L"ShowDiffOnLeft", &TFolderCompareOptions::ShowDiffOnLeft},
    {L"ShowDiffOnRight", &TFolderCompareOptions::ShowDiffOnRight},
    {L"ShowSimilar", &TFolderCompareOptions::ShowSimilar},
};

// INVALID_FILE_ATTRIBUTES covers a path that does not exist or cannot be queried, so such a path
// counts as no folder. Only the directory bit makes it one.
bool IsFolder(const std::wstring& Path) {
  const DWORD a = GetFileAttributesW(Path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The picture of each tool-bar action (uQZImages.h).
int DiffActionImage(const std::wstring& Name) {
  // Built once, on the first call; keys are the action names that NewAction passes.
  static const std::map<std::wstring, int> Images = {{L"actFileMode", qziFileMode},
                                                     {L"actFolderMode", qziFolderMode},
                                                     {L"actImageMode", qziImageMode},
                                                     {L"actSelectFileA", qziSelectFileA},
                                                     {L"actSelectFileB", qziSelectFileB},
                                                     {L"actSelectFolderA", qziSelectFolderA},
                                                     {L"actSelectFolderB", qziSelectFolderB},
                                                     {L"actSelectImageA", qziSelectImageA},
                                                     {L"actSelectImageB", qziSelectImageB},
                                                     {L"actSaveCurrent", qziSaveCurrent},
                                                     {L"actSaveBoth", qziSaveBoth},
                                                     {L"actSaveDiffReport", qziSaveReport},
                                                     {L"actCompare", qziCompare},
                                                     {L"actGotoNextDiff", qziNextDiff},
                                                     {L"actGotoPrevDiff", qziPreviousDiff},
                                                     {L"actGotoLastDiff", qziLastDiff},
                                                     {L"actGotoFirstDiff", qziFirstDiff},
                                                     {L"actCopyLTR", qziCopyLeftToRight},
                                                     {L"actCopyRTL", qziCopyRightToLeft},
                                                     {L"actCopyAllLTR", qziCopyAllLeftToRight},
                                                     {L"actCopyAllRTL", qziCopyAllRightToLeft},
                                                     {L"actUndo", qziUndo},
                                                     {L"actFind", qziFind},
                                                     {L"actFindNext", qziFindNext},
                                                     {L"actSynchronize", qziSynchronize},
                                                     {L"actExit", qziCloseTool}};
  // -1 for a name the map lacks, taken as "no picture".
  auto It = Images.find(Name);
  return It == Images.end() ? -1 : It->second;
}

// Trailing separators are stripped first, so a folder path still yields its last name: "C:\Data\"
// becomes "C:\Data" and then "Data". The loop keeps at least one character, so a lone "\" is not
// emptied.
std::wstring NameForCaption(std::wstring Path) {
  while (Path.size() > 1 && (Path.back() == L'\\' || Path.back() == L'/')) Path.pop_back();
  return ExtractFileName(Path);
}

// The desktop's parsing name, used as the start folder of the file dialogs.
std::wstring DesktopPath() {
  std::wstring desktop;
  GetSpecialFolderParsingName(CSIDL_DESKTOP, desktop);
  return desktop;
}

}  // namespace

void TFolderCompareOptions::Load(TCustomIniFile& Ini) {
  // A key missing from the file reads as true, so a new settings file turns every folder option
  // on.
  for (const TFolderOption& o : kFolderOptions) this->*o.Field = Ini.ReadBool(kFolderSection, o.Key, true);
}

void TFolderCompareOptions::Save(TCustomIniFile& Ini) const {
  for (const TFolderOption& o : kFolderOptions) Ini.WriteBool(kFolderSection, o.Key, this->*o.Field);
}

// Each axis is checked on its own. A window that starts before the desktop's near edge or runs
// past its far edge is moved to the near edge, keeping its size. Example: desktop 0..1920, Left
// 1800, Width 400 gives 2200 > 1920, so Left becomes 0.
void FitDiffWindowToDesktop(const RECT& Desktop, int& Left, int& Top, int Width, int Height) {
  if (Top < Desktop.top || Top + Height > Desktop.bottom) Top = Desktop.top;
  if (Left < Desktop.left || Left + Width > Desktop.right) Left = Desktop.left;
}

int RunCompareMode(const std::vector<std::wstring>& Args) {
  // The settings paths are set up only if no earlier code has done so, because LoadSettings and
  // the form's constructor both read SettingsFileName.
  if (SettingsFileName.empty()) InitSettingsPaths();
  Application.SetTitle(GetLangConstant(L"QZTitleDiff"));
  Application.MainFormOnTaskBar = true;
  LoadSettings(SettingsFileName);
  auto* form = new TFormDiffs(&Application, Args);
  // The folder frame is plugged in after the constructor, so the constructor's IniFile and
  // SetDiffMode run while FrameDiffDir1 is still null. SetFolderFrame therefore repeats the
  // options, colours and scale for it.
  form->SetFolderFrame(std::make_unique<TDiffFolderFrame>(new TFrameDiffDir(form)));
  Application.SetMainForm(form);
  Application.Run();
  // The exit code is 0 whatever happened in the window.
  return 0;
}

TFormDiffs::TFormDiffs(TComponent* AOwner, std::vector<std::wstring> Args) : TForm(AOwner), FArgs(std::move(Args)) {
  // A leading "-QZDiff" (as CompareFilesInNewProcess passes) is dropped, so FArgs[0] and FArgs[1]
  // are the two paths and FArgs[2] an optional skin name.
  if (!FArgs.empty() && SameText(FArgs[0], L"-QZDiff")) FArgs.erase(FArgs.begin());
  SetName(L"FormDiffs");
  SetCaption(L"Quazelbrook Diff");
  SetKeyPreview(true);
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // Kept for OwnExecutable, which decides whether the Edit, Quick View and compare fallbacks may
  // start this program.
  ExeName = ExtractFileName(exe);
  LoadSettings(SettingsFileName);
  // 9 is the base size that other sizes are scaled from. The form font is changed only for another
  // size at 96 DPI with a font name set.
  const int fontSize = GUIFontSize > 0 ? GUIFontSize : 9;
  if (fontSize != 9 && Screen.PixelsPerInch() == 96 && !GUIFontName.empty()) {
    Font().SetName(GUIFontName);
    Font().SetSize(fontSize);
  }
  // The skin: the one of the settings, or the one the command line names (the default for a
  // name that is not a skin).
  LoadSkinFiles();
  // The settings' skin is applied first, so it stays unless a third argument replaces it.
  SkinManager().SetSkin(GlobalSettings::General::LastTheme);
  if (FArgs.size() >= 3) {
    if (FArgs[2].empty() || !SkinManager().SkinExists(FArgs[2]) || !SkinManager().SetSkin(FArgs[2]))
      SkinManager().SetSkin(L"Default");
  }

  ActionList1 = new TActionList(this);
  auto* Images = new TQZProgramImages(this, 16);
  // The images follow the screen scale, so the tool-bar pictures match the DPI.
  Images->SetScalePercent(QZImageScreenPercent());
  ActionList1->Images = Images;
  SpTBXDock1 = new TSpTBXDock(this);
  SpTBXDock1->SetName(L"SpTBXDock1");
  SpTBXDock1->SetParent(this);
  SpTBXDock1->SetPosition(dpTop);
  // The main bar gets every action created while FBar is null.
  tbMainDiff = new TSpTBXToolbar(this);
  tbMainDiff->SetName(L"tbMainDiff");
  tbMainDiff->SetCaption(L"Quazelbrook Diff");
  tbMainDiff->SetShowCaptions(true);
  tbMainDiff->SetImages(Images);
  tbMainDiff->SetShrinkMode(tbsmWrap);
  tbMainDiff->SetParent(SpTBXDock1);
  // The tool bar does not wrap: moving and copying get rows of their own.
  int row = 0;
  // The edit bar docks on row 1 and the copy bar on row 2. Each is told apart by comparing the
  // loop pointer with the address of its member.
  for (TSpTBXToolbar** bar : {&tbDiffEdit, &tbDiffCopy}) {
    *bar = new TSpTBXToolbar(this);
    (*bar)->SetName(bar == &tbDiffEdit ? L"tbDiffEdit" : L"tbDiffCopy");
    (*bar)->SetCaption(bar == &tbDiffEdit ? L"Differences" : L"Copies");
    (*bar)->SetShowCaptions(true);
    (*bar)->SetImages(Images);
    (*bar)->SetParent(SpTBXDock1);
    (*bar)->DockTo(SpTBXDock1, ++row, 0);
  }
  // It must come after the bars exist, because NewAction adds its items to FBar or tbMainDiff.
  BuildActions();

  pnlBtns = new TPanel(this);
  pnlBtns->SetName(L"pnlBtns");
  pnlBtns->SetParent(this);
  pnlBtns->SetBevelOuter(bvNone);
  pnlBtns->SetCaption(L"");
  // Sizes scale with the font: for size 12, MulDiv(38, 12, 9) gives a height of 50.
  pnlBtns->SetHeight(MulDiv(38, fontSize, 9));
  pnlBtns->SetAlign(alBottom);
  btnHelp = new TButton(pnlBtns);
  btnHelp->SetName(L"btnHelp");
  btnHelp->SetParent(pnlBtns);
  btnHelp->SetCaption(L"&Help");
  btnHelp->SetBounds(8, 6, MulDiv(90, fontSize, 9), 26);
  btnHelp->OnClick = [this](TObject*) {
    // Only the file and folder modes have a help page; in image mode the button does nothing.
    const wchar_t* key = FDiffMode == dmFiles     ? L"QZWebSiteDocDiffFiles"
                         : FDiffMode == dmFolders ? L"QZWebSiteDocDiffDirs"
                                                  : nullptr;
    if (key) ShellExecuteW(Handle(), L"open", GetLangConstant(key).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  };
  btnSyncDirs = new TButton(pnlBtns);
  btnSyncDirs->SetName(L"btnSyncDirs");
  btnSyncDirs->SetParent(pnlBtns);
  btnSyncDirs->SetCaption(L"Synchronize");
  btnSyncDirs->SetBounds(110, 6, MulDiv(120, fontSize, 9), 26);
  btnSyncDirs->SetVisible(false);
  btnCancel = new TButton(pnlBtns);
  btnCancel->SetName(L"btnCancel");
  btnCancel->SetParent(pnlBtns);
  btnCancel->SetCaption(L"&Cancel");
  btnCancel->SetWidth(MulDiv(90, fontSize, 9));
  btnCancel->SetHeight(26);
  btnCancel->SetAlign(alRight);
  // As the dialog's cancel button, Esc reaches it too, and it runs actExit: stop a running
  // comparison or close.
  btnCancel->SetCancel(true);
  btnCancel->OnClick = [this](TObject*) { actExit->Execute(); };

  SpTBXPanel1 = new TPanel(this);
  SpTBXPanel1->SetName(L"SpTBXPanel1");
  SpTBXPanel1->SetParent(this);
  SpTBXPanel1->SetBevelOuter(bvNone);
  SpTBXPanel1->SetCaption(L"");
  SpTBXPanel1->SetAlign(alClient);

  FrameDiffTxt1 = new TFrameDiffTxt(this);
  FrameDiffTxt1->SetParent(SpTBXPanel1);
  FrameDiffTxt1->SetVisible(false);
  FrameDiffTxt1->SetAlign(alClient);
  // Added and deleted lines share the "missing" colour; only modified lines have their own.
  FrameDiffTxt1->SetColorModified(GlobalSettings::Comparison::ColorModified);
  FrameDiffTxt1->SetColorAdded(GlobalSettings::Comparison::ColorMissing);
  FrameDiffTxt1->SetColorDeleted(GlobalSettings::Comparison::ColorMissing);
  // The frame is built for size 9, so it is scaled from 9 to the chosen size.
  if (fontSize != 9) FrameDiffTxt1->ApplyTextScale(9, fontSize);
  // The scale now in force; WndProc compares later scales with it.
  FTextScale = TTextScaleMonitor::Instance().CurrentScale();
  // Fires on each state change of the text frame. Besides refreshing the actions, it completes a
  // close that CloseQuery deferred while a comparison ran.
  FrameDiffTxt1->OnStateChange = [this](TObject*) {
    UpdateActionStates();
    if (FCloseWanted && !FrameDiffTxt1->Busy()) {
      FCloseWanted = false;
      // Posted rather than closing at once, so the close runs after the frame's handler returns.
      // It goes through CloseQuery again, which still asks about unsaved copies.
      PostMessageW(Handle(), WM_CLOSE, 0, 0);
    }
  };

  FAppEvents = new TApplicationEvents(this);
  FAppEvents->OnActivate = [this](TObject*) {
    // The reload check applies only while the text frame is the one shown.
    if (FDiffMode == dmFiles && FrameDiffTxt1->Visible()) FrameDiffTxt1->OnActivateInternal();
  };
  OnClose = [this](TObject*, TCloseAction&) { FormClose(); };

  // Fills FWinLeft, FWinTop, FWinWidth, FWinHeight and FWinMaximized, which the next lines apply.
  IniFile(SettingsFileName);
  SetBounds(FWinLeft, FWinTop, FWinWidth, FWinHeight);
  if (FWinMaximized) SetWindowState(wsMaximized);
  // Last, because it shows a frame and sets actions that must already exist.
  SetDiffMode(dmFiles);
}

TFormDiffs::~TFormDiffs() = default;

TAction* TFormDiffs::NewAction(const wchar_t* Name, const wchar_t* Caption, const wchar_t* Hint,
                               const wchar_t* Shortcut, bool Visible, TNotifyEvent OnExecute) {
  // A null shortcut text gives 0, no shortcut.
  TAction* a = ActionList1->AddAction(Caption, std::move(OnExecute), Shortcut ? TextToShortCut(Shortcut) : 0);
  a->SetName(Name);
  // The picture is looked up by the action's name; an unlisted name gets -1.
  a->SetImageIndex(DiffActionImage(Name));
  if (Hint) a->SetHint(Hint);
  auto* item = new TSpTBXItem(this);
  item->SetAction(a);
  a->SetVisible(Visible);
  (FBar ? FBar : tbMainDiff)->Items()->Add(item);
  // Recorded for Item and for UpdateActionStates, which enables and disables only the actions in
  // this list.
  FItems.emplace_back(a, item);
  return a;
}

TSpTBXItem* TFormDiffs::Item(TAction* Action) const {
  // A linear search; nullptr for an action not made by NewAction, such as actExit.
  for (const auto& [a, item] : FItems)
    if (a == Action) return item;
  return nullptr;
}

void TFormDiffs::BuildActions() {
  // A reference to the member itself. The handlers capture it by reference and read FrameDiffTxt1
  // when they run, which is after the constructor has created the frame, even though BuildActions
  // runs before that.
  TFrameDiffTxt*& txt = FrameDiffTxt1;
  // The frame of the mode runs the navigation and copies.
  auto inFrame = [this](auto&& OnText, auto&& OnFolder) {
    return [this, OnText, OnFolder](TObject*) {
      if (FDiffMode == dmFiles) OnText();
      if (FDiffMode == dmFolders && FrameDiffDir1) OnFolder(*FrameDiffDir1);
    };
  };
  actFileMode =
      NewAction(L"actFileMode", L"Switch to File mode", L"Switch to the File mode in order to compare two files",
                nullptr, true, [this](TObject*) { SetDiffMode(dmFiles); });
  actFolderMode = NewAction(L"actFolderMode", L"Switch to Folder mode",
                            L"Switch to the Folder mode in order to compare two folders", nullptr, true,
                            [this](TObject*) { SetDiffMode(dmFolders); });
  actImageMode =
      NewAction(L"actImageMode", L"Switch to Image mode", L"Switch to the Image mode in order to compare two images",
                nullptr, false, [this](TObject*) { SetDiffMode(dmImages); });
  actSelectFileA = NewAction(L"actSelectFileA", L"Select file A", L"Select the file A (left)", nullptr, true,
                             [this](TObject*) { SelectFile(true); });
  actSelectFileB = NewAction(L"actSelectFileB", L"Select file B", L"Select the file B (right)", nullptr, true,
                             [this](TObject*) { SelectFile(false); });
  actSelectFolderA = NewAction(L"actSelectFolderA", L"Select folder A", L"Select the folder A (left)", nullptr, false,
                               [this](TObject*) { SelectFolder(true); });
  actSelectFolderB = NewAction(L"actSelectFolderB", L"Select folder B", L"Select the folder B (right)", nullptr, false,
                               [this](TObject*) { SelectFolder(false); });
  actSelectImageA =
      NewAction(L"actSelectImageA", L"Select image A", L"Select the image A (left)", nullptr, false, nullptr);
  actSelectImageB =
      NewAction(L"actSelectImageB", L"Select image B", L"Select the image B (right)", nullptr, false, nullptr);
  actSaveCurrent = NewAction(L"actSaveCurrent", L"Save current", L"Save the changes of the side that has the focus",
                             nullptr, true, [this, &txt](TObject*) {
                               if (FDiffMode == dmFiles) txt->SaveCurrent();
                             });
  actSaveBoth =
      NewAction(L"actSaveBoth", L"Save both", L"Save the changes of both sides", nullptr, true, [this, &txt](TObject*) {
        if (FDiffMode == dmFiles) txt->SaveBoth();
      });
  actSaveDiffReport = NewAction(L"actSaveDiffReport", L"Save diff report", L"Save the difference report in a file",
                                L"Ctrl+S", true, [this](TObject*) { SaveReport(); });
  actCompare =
      NewAction(L"actCompare", L"Compare", L"Launch the comparison", L"F5", true, [this](TObject*) { Compare(); });
  // FBar decides which bar the following NewAction calls fill, so the order of the calls sets the
  // layout: navigation on the edit bar, copies on the copy bar.
  FBar = tbDiffEdit;
  actGotoNextDiff =
      NewAction(L"actGotoNextDiff", L"Goto next diff", L"Jump to the next difference", L"Alt+Down", true,
                inFrame([&txt] { txt->FocusNextDiff(); }, [](IDiffFolderFrame& F) { F.FocusNextDiff(); }));
  actGotoPrevDiff =
      NewAction(L"actGotoPrevDiff", L"Goto previous diff", L"Jump to the previous difference", L"Alt+Up", true,
                inFrame([&txt] { txt->FocusPrevDiff(); }, [](IDiffFolderFrame& F) { F.FocusPrevDiff(); }));
  actGotoLastDiff =
      NewAction(L"actGotoLastDiff", L"Goto last diff", L"Jump to the last difference", L"Alt+End", true,
                inFrame([&txt] { txt->FocusLastDiff(); }, [](IDiffFolderFrame& F) { F.FocusLastDiff(); }));
  actGotoFirstDiff =
      NewAction(L"actGotoFirstDiff", L"Goto first diff", L"Jump to the first difference", L"Alt+Home", true,
                inFrame([&txt] { txt->FocusFirstDiff(); }, [](IDiffFolderFrame& F) { F.FocusFirstDiff(); }));
  FBar = tbDiffCopy;
  actCopyLTR = NewAction(L"actCopyLTR", L"Copy selected diff left to right",
                         L"Copy the selected lines from left to right", L"Alt+Right", true,
                         inFrame([&txt] { txt->CopyDiffLTR(true); }, [](IDiffFolderFrame& F) { F.CopyDiffLTR(true); }));
  actCopyRTL = NewAction(L"actCopyRTL", L"Copy selected diff right to left",
                         L"Copy the selected lines from right to left", L"Alt+Left", true,
                         inFrame([&txt] { txt->CopyDiffRTL(true); }, [](IDiffFolderFrame& F) { F.CopyDiffRTL(true); }));
  actCopyAllLTR =
      NewAction(L"actCopyAllLTR", L"Copy all diff left to right", L"Copy all lines from left to right", nullptr, true,
                inFrame([&txt] { txt->CopyDiffLTR(false); }, [](IDiffFolderFrame& F) { F.CopyDiffLTR(false); }));
  actCopyAllRTL =
      NewAction(L"actCopyAllRTL", L"Copy all diff right to left", L"Copy all lines from right to left", nullptr, true,
                inFrame([&txt] { txt->CopyDiffRTL(false); }, [](IDiffFolderFrame& F) { F.CopyDiffRTL(false); }));
  actUndo = NewAction(L"actUndo", L"Undo", L"Undo the last copy", L"Ctrl+Z", true, [this, &txt](TObject*) {
    if (FDiffMode == dmFiles) txt->Undo();
  });
  // Reset, so the Find actions go back to the main bar.
  FBar = nullptr;
  // Find and Find next are hidden and have no handler.
  actFind = NewAction(L"actFind", L"Find", L"Find a word or a sentence", L"Ctrl+F", false, nullptr);
  actFindNext =
      NewAction(L"actFindNext", L"Find next", L"Find the next occurence of the previously searched word or sentence",
                L"F3", false, nullptr);
  // Added straight to the list, so it has no tool-bar item and is not in FItems;
  // UpdateActionStates never disables it, so Esc works in every mode and state.
  actExit = ActionList1->AddAction(
      L"Close this tool",
      [this](TObject*) {
        // Esc during a comparison stops it; otherwise it closes the window.
        if (FrameDiffTxt1->Busy())
          FrameDiffTxt1->Cancel();
        else
          Close();
      },
      TextToShortCut(L"Esc"));
  actExit->SetName(L"actExit");
  actExit->SetImageIndex(qziCloseTool);
}

void TFormDiffs::UpdateActionStates() {
  // Everything is enabled first, and each rule below only disables. Save and undo keep this
  // enabled state outside file mode, where SetDiffMode hides them.
  for (const auto& [a, item] : FItems) a->SetEnabled(true);
  actFileMode->SetEnabled(FDiffMode != dmFiles);
  actFolderMode->SetEnabled(FDiffMode != dmFolders);
  actImageMode->SetEnabled(FDiffMode != dmImages);
  actSelectFileA->SetEnabled(FDiffMode == dmFiles);
  actSelectFileB->SetEnabled(FDiffMode == dmFiles);
  actSelectFolderA->SetEnabled(FDiffMode == dmFolders);
  actSelectFolderB->SetEnabled(FDiffMode == dmFolders);
  actSelectImageA->SetEnabled(FDiffMode == dmImages);
  actSelectImageB->SetEnabled(FDiffMode == dmImages);
  if (FDiffMode == dmFiles) {
    TDiffTextModel& m = FrameDiffTxt1->Model();
    actUndo->SetEnabled(m.CanUndo());
    // Both saves need at least one side changed by copies.
    actSaveCurrent->SetEnabled(m.Modified(true) || m.Modified(false));
    actSaveBoth->SetEnabled(m.Modified(true) || m.Modified(false));
  }
}

void TFormDiffs::SetDiffMode(TDiffMode Value) {
  // Everything is hidden first, then only the mode's frame is shown. Folder mode without a frame
  // shows no frame at all. No comparison runs here.
  FDiffMode = Value;
  FrameDiffTxt1->SetVisible(false);
  if (FrameDiffDir1) FrameDiffDir1->Control()->SetVisible(false);
  btnSyncDirs->SetVisible(false);
  for (TAction* a : {actSelectFileA, actSelectFileB}) a->SetVisible(Value == dmFiles);
  for (TAction* a : {actSelectFolderA, actSelectFolderB}) a->SetVisible(Value == dmFolders);
  for (TAction* a : {actSelectImageA, actSelectImageB}) a->SetVisible(Value == dmImages);
  // What only the text compare offers.
  for (TAction* a : {actSaveCurrent, actSaveBoth, actUndo}) a->SetVisible(Value == dmFiles);
  if (Value == dmFiles) {
    FrameDiffTxt1->SetVisible(true);
  } else if (Value == dmFolders && FrameDiffDir1) {
    FrameDiffDir1->Control()->SetVisible(true);
    btnSyncDirs->SetVisible(true);
  }
  UpdateActionStates();
}

void TFormDiffs::SetPathA(const std::wstring& Value) {
  // The path is stored and loaded into the frame of the current mode; in image mode it is only
  // stored.
  FPathA = Value;
  if (FDiffMode == dmFiles) FrameDiffTxt1->OpenFile1(Value);
  if (FDiffMode == dmFolders && FrameDiffDir1) FrameDiffDir1->OpenFolder1(Value);
}

void TFormDiffs::SetPathB(const std::wstring& Value) {
  FPathB = Value;
  if (FDiffMode == dmFiles) FrameDiffTxt1->OpenFile2(Value);
  if (FDiffMode == dmFolders && FrameDiffDir1) FrameDiffDir1->OpenFolder2(Value);
}

void TFormDiffs::Compare() {
  // Refused while a text comparison runs, in any mode.
  if (FrameDiffTxt1->Busy()) return;
  if (FDiffMode == dmFiles) {
    // The frame's own paths (typed, chosen or dropped) are the ones compared.
    if (!FrameDiffTxt1->File1().empty()) FPathA = FrameDiffTxt1->File1();
    if (!FrameDiffTxt1->File2().empty()) FPathB = FrameDiffTxt1->File2();
  }
  if (FPathA.empty() || FPathB.empty()) {
    ShowTaskMessageBox(L"Please select 2 files or 2 folders or 2 images to compare.", MB_ICONERROR);
    return;
  }
  switch (FDiffMode) {
    case dmFiles:
      // The caption uses the frame's paths, for example "a.txt <> b.txt".
      SetCaption(NameForCaption(FrameDiffTxt1->File1()) + L" <> " + NameForCaption(FrameDiffTxt1->File2()));
      FrameDiffTxt1->SetVisible(true);
      FrameDiffTxt1->DoCompare();
      break;
    case dmFolders:
      if (!FrameDiffDir1) break;  // RunCompareMode always plugs the frame in
      SetCaption(NameForCaption(FrameDiffDir1->Folder1()) + L" <> " + NameForCaption(FrameDiffDir1->Folder2()));
      // The folder frame is reset and compared before it is shown.
      FrameDiffDir1->ResetAndCompare();
      FrameDiffDir1->Control()->SetVisible(true);
      btnSyncDirs->SetVisible(true);
      break;
    case dmImages: ShowTaskMessageBox(L"Feature not implemented", MB_ICONWARNING); break;
  }
  UpdateActionStates();
}

void TFormDiffs::IniFile(const std::wstring& IniPath) {
  // The old file is released first, so a failed open leaves no stale file behind.
  Ini.reset();
  try {
    Ini = std::make_unique<TMemIniFile>(IniPath);
  } catch (const Exception&) {
    Ini.reset();  // a locked settings file: the defaults, nothing written back
  }
  // Zeros mean "not stored"; a zero width or height becomes three quarters of the primary screen,
  // for example 1440 x 810 on 1920 x 1080.
  FWinLeft = FWinTop = FWinWidth = FWinHeight = 0;
  FWinMaximized = false;
  if (Ini) LoadFormPlacement(L"Comparison", FWinLeft, FWinTop, Ini.get(), FWinMaximized, FWinHeight, FWinWidth);
  if (FWinWidth == 0) FWinWidth = GetSystemMetrics(SM_CXSCREEN) * 3 / 4;
  if (FWinHeight == 0) FWinHeight = GetSystemMetrics(SM_CYSCREEN) * 3 / 4;
  // The rectangle covers the virtual screen of all monitors, so a window on a second monitor keeps
  // its place.
  const RECT desktop{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                     GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                     GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  FitDiffWindowToDesktop(desktop, FWinLeft, FWinTop, FWinWidth, FWinHeight);
  // The folder options are reset to the type's defaults and are overwritten only when the file
  // opened.
  FFolderOptions = TFolderCompareOptions{};
  if (Ini) FFolderOptions.Load(*Ini);
  // Null during the constructor; SetFolderFrame pushes the options then.
  if (FrameDiffDir1) FrameDiffDir1->SetOptions(FFolderOptions);
}

void TFormDiffs::SetFolderFrame(std::unique_ptr<IDiffFolderFrame> Frame) {
  FrameDiffDir1 = std::move(Frame);
  // A null frame is accepted and leaves folder mode without a frame.
  if (!FrameDiffDir1) return;
  TControl* frame = FrameDiffDir1->Control();
  frame->SetParent(SpTBXPanel1);
  frame->SetAlign(alClient);
  frame->SetVisible(false);
  // The first two colours are both "missing"; the third is "modified".
  FrameDiffDir1->SetRowColors(GlobalSettings::Comparison::ColorMissing, GlobalSettings::Comparison::ColorMissing,
                              GlobalSettings::Comparison::ColorModified);
  const int fontSize = GUIFontSize > 0 ? GUIFontSize : 9;
  if (fontSize != 9) FrameDiffDir1->ApplyTextScale(9, fontSize);
  // The button runs the frame's "Synchronize"; it shows in the folder mode only.
  btnSyncDirs->SetAction(FrameDiffDir1->SynchronizeAction());
  // Matches the current mode, because the frame may arrive after SetDiffMode.
  btnSyncDirs->SetVisible(FDiffMode == dmFolders);
  FrameDiffDir1->SetOptions(FFolderOptions);
  // The frame's requests go to the form's methods, which use a set handler or else start this
  // program.
  FrameDiffDir1->OnQuickViewWanted = [this](const std::wstring& F) { QuickViewFile(F); };
  FrameDiffDir1->OnEditWanted = [this](const std::wstring& F) { EditFile(F); };
  FrameDiffDir1->OnFileCompareWanted = [this](const std::wstring& A, const std::wstring& B) {
    CompareFilesInNewProcess(A, B);
  };
}

void TFormDiffs::DoShow() {
  TForm::DoShow();
  // Runs on every show, so a skin change is picked up when the window is shown again.
  ApplyThemeToControls(this);
  FrameDiffTxt1->UpdateVTFont();
  // The theme colour indexes map to the frame's fields: 1 background, 0 text, 5 and 4 focused, 3
  // and 2 selected, 8 hot.
  FrameDiffTxt1->FClrThemeBackGround = GetThemeColor(1, false);
  FrameDiffTxt1->FClrThemeText = GetThemeColor(0, false);
  FrameDiffTxt1->FClrThemeFocusedBackGround = GetThemeColor(5, false);
  FrameDiffTxt1->FClrThemeFocusedText = GetThemeColor(4, false);
  FrameDiffTxt1->FClrThemeSelectedBackground = GetThemeColor(3, false);
  FrameDiffTxt1->FClrThemeSelectedText = GetThemeColor(2, false);
  FrameDiffTxt1->SetFClrThemeHotColor(GetThemeColor(8, false));
  FrameDiffTxt1->ApplyThemeColors();
  if (FrameDiffDir1)
    FrameDiffDir1->SetThemeColors({GetThemeColor(1, false), GetThemeColor(0, false), GetThemeColor(5, false),
                                   GetThemeColor(4, false), GetThemeColor(3, false), GetThemeColor(2, false)});
  // The command-line comparison starts only on the first show.
  if (!FShown) {
    FShown = true;
    // After the window is on screen, so that it paints before the comparison runs.
    PostMessageW(Handle(), WM_NULL, 0, 0);
    // Queued on the main thread, so it runs after the current show handling has returned.
    TThread::ForceQueue(nullptr, [this] { StartedFromCommandLine(); });
  }
}

void TFormDiffs::StartedFromCommandLine() {
  // Both paths are needed. Two files give file mode and two folders give folder mode; a mixed pair
  // or a missing path opens nothing.
  if (FArgs.size() < 2) return;
  const std::wstring& a = FArgs[0];
  const std::wstring& b = FArgs[1];
  if (FileExists(a) && FileExists(b)) {
    SetDiffMode(dmFiles);
    // Paths are expanded to long names before they are stored, loaded and compared.
    SetPathA(GetLongFileName(a));
    SetPathB(GetLongFileName(b));
    Compare();
  } else if (IsFolder(a) && IsFolder(b)) {
    SetDiffMode(dmFolders);
    SetPathA(GetLongFileName(a));
    SetPathB(GetLongFileName(b));
    Compare();
  }
}

void TFormDiffs::SelectFile(bool Left) {
  // A reference, so a confirmed dialog writes straight into FPathA or FPathB without going through
  // SetPathA.
  std::wstring& path = Left ? FPathA : FPathB;
  TOpenDialog dialog(nullptr);
  dialog.Title = GetLangConstant(Left ? L"QZDiffSelectLeftFile" : L"QZDiffSelectRightFile");
  // The dialog starts in the folder of the current path, else on the desktop.
  dialog.InitialDir = !path.empty() ? ExtractFilePath(path) : DesktopPath();
  dialog.Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;
  if (GlobalSettings::Files::ShowHiddenSystem) dialog.Options |= ofForceShowHidden;
  if (dialog.Execute(Handle())) path = dialog.FileName;
  // The visible frame loads path whether or not the dialog was confirmed; after a cancel that is
  // the path it had.
  if (FrameDiffTxt1->Visible()) Left ? FrameDiffTxt1->OpenFile1(path) : FrameDiffTxt1->OpenFile2(path);
}

void TFormDiffs::SelectFolder(bool Left) {
  std::wstring folder = Left ? FPathA : FPathB;
  // A stored file path is replaced by its folder, so the folder dialog starts beside it.
  if (!folder.empty() && !IsFolder(folder)) folder = ExtractFilePath(folder);
  if (SelectDirectory((Left ? actSelectFolderA : actSelectFolderB)->Caption(), L"", folder, Handle()))
    Left ? SetPathA(folder) : SetPathB(folder);
}

void TFormDiffs::SaveReport() {
  TSaveDialog dialog(nullptr);
  dialog.InitialDir = DesktopPath();
  dialog.FileName = L"DiffReport.txt";
  dialog.Options = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofEnableSizing;
  if (GlobalSettings::Files::ShowHiddenSystem) dialog.Options |= ofForceShowHidden;
  if (!dialog.Execute(Handle())) return;
  // Either frame's save can throw; the message is shown and the report is not opened.
  try {
    if (FDiffMode == dmFiles) FrameDiffTxt1->SaveDiffReport(dialog.FileName);
    if (FDiffMode == dmFolders && FrameDiffDir1) FrameDiffDir1->SaveDiffReport(dialog.FileName);
  } catch (const Exception& E) {
    ShowTaskMessageBox(E.Message(), MB_ICONERROR);
    return;
  }
  // The written report is opened only through a set handler; the QuickViewFile fallback is not
  // used here.
  if (FileExists(dialog.FileName) && OnQuickViewWanted) OnQuickViewWanted(dialog.FileName);
}

// A case-insensitive comparison of the running module's file name.
bool TFormDiffs::OwnExecutable() const { return SameText(ExeName, L"quazelbrook.exe"); }

void TFormDiffs::EditFile(const std::wstring& FileName) {
  // A set handler takes precedence; otherwise the program's own editor lookup is used only when
  // running as its own executable.
  if (OnEditWanted) return OnEditWanted(FileName);
  if (!OwnExecutable()) {
    ShowAppMessage(L"No handler for Edit of \r\n" + FileName, 0);
    return;
  }
  std::wstring exe, params;
  GetEditorForFile(FileName, exe, params);
  std::wstring dir = ExtractFilePath(FileName);
  // The trailing backslash is removed except at a drive root: "C:\Docs\" becomes "C:\Docs", while
  // "C:\" (size 3) stays.
  if (dir.size() > 3 && dir.back() == L'\\') dir.pop_back();
  const INT_PTR r = reinterpret_cast<INT_PTR>(
      ShellExecuteW(Handle(), nullptr, exe.c_str(), params.c_str(), dir.c_str(), SW_SHOWNORMAL));
  // ShellExecuteW returns a value above 32 on success; 32 or less is an error code, which is
  // reported.
  if (r <= 32) ReportShellExecuteError(Handle(), r);
}

void TFormDiffs::QuickViewFile(const std::wstring& FileName) {
  if (OnQuickViewWanted) return OnQuickViewWanted(FileName);
  if (!OwnExecutable()) {
    ShowAppMessage(L"No handler for Quick View of \r\n" + FileName, 0);
    return;
  }
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // This program is started again with viewer arguments for the file, in the file's folder.
  const std::wstring params = ViewerArguments(FileName);
  ShellExecuteW(Handle(), L"open", exe, params.c_str(), ExtractFilePath(FileName).c_str(), SW_SHOWDEFAULT);
}

void TFormDiffs::CompareFilesInNewProcess(const std::wstring& File1, const std::wstring& File2) {
  if (OnFileCompareWanted) return OnFileCompareWanted(File1, File2);
  if (!OwnExecutable()) {
    ShowAppMessage(L"No handler for File Comparison of \r\n" + File1 + L"\r\n" + File2, 0);
    return;
  }
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // The paths are quoted for spaces. The new process's constructor drops "-QZDiff", and
  // StartedFromCommandLine compares the two files.
  const std::wstring params = L"-QZDiff \"" + File1 + L"\" \"" + File2 + L"\"";
  ShellExecuteW(Handle(), L"open", exe, params.c_str(), ExtractFilePath(File1).c_str(), SW_SHOWDEFAULT);
}

bool TFormDiffs::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // The base class handles the message first, and its result is returned unchanged.
  const bool handled = TForm::WndProc(Msg, W, L, Result);
  // A change of the system's text scale is followed at once, also while a comparison runs (its
  // progress dialog follows the folder frame).
  if (Msg == WM_SETTINGCHANGE && L && lstrcmpW(reinterpret_cast<const wchar_t*>(L), L"WindowMetrics") == 0) {
    TTextScaleMonitor& M = TTextScaleMonitor::Instance();
    M.ScaleChanged();
    const int scale = M.CurrentScale();
    // A zero or negative scale is ignored. Both frames scale from the old to the new value, for
    // example 100 to 125, and the new value becomes the base of the next change.
    if (scale != FTextScale && scale > 0) {
      FrameDiffTxt1->ApplyTextScale(FTextScale, scale);
      if (FrameDiffDir1) FrameDiffDir1->ApplyTextScale(FTextScale, scale);
      FTextScale = scale;
    }
  }
  return handled;
}

bool TFormDiffs::CloseQuery() {
  // A running comparison cannot be closed under. It is cancelled and the close is refused;
  // OnStateChange posts WM_CLOSE once the frame is idle.
  if (FrameDiffTxt1->Busy()) {
    // The comparison is stopped first; the window closes when it has returned.
    FCloseWanted = true;
    FrameDiffTxt1->Cancel();
    return false;
  }
  TDiffTextModel& m = FrameDiffTxt1->Model();
  // Copies made in either side that are not yet saved.
  if (m.Modified(true) || m.Modified(false)) {
    const int answer = ShowTaskMessageBox(L"The lines copied between the files are not saved. Save them?",
                                          MB_YESNOCANCEL | MB_ICONWARNING);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) {
      FrameDiffTxt1->SaveBoth();
      // SaveBoth reports its own failures; a side still changed afterwards keeps the window open.
      if (m.Modified(true) || m.Modified(false)) return false;  // a save failed: nothing is lost
    }
  }
  return TForm::CloseQuery();
}

void TFormDiffs::FormClose() {
  // The sides are loaded with empty paths before the window goes.
  FrameDiffTxt1->OpenFile1(L"");
  FrameDiffTxt1->OpenFile2(L"");
  if (FrameDiffDir1) {
    FrameDiffDir1->OpenFolder1(L"");
    FrameDiffDir1->OpenFolder2(L"");
    // Read back from the frame, so options changed in the folder frame are the ones saved.
    FFolderOptions = FrameDiffDir1->Options();
  }
  // Null when the settings file could not be opened, and then nothing is written.
  if (Ini) {
    try {
      SaveFormPlacement(L"Comparison", Handle(), Ini.get());
      FFolderOptions.Save(*Ini);
      Ini->UpdateFile();
    } catch (const Exception&) {
      // A settings file that cannot be written keeps what it had.
    }
    // Released so the file is not held after the window closes.
    Ini.reset();
  }
  try {
    // The tool-bar positions go to their own file in the settings folder, under keys prefixed
    // "Diff."; a failure to write it is ignored.
    SpTBIniSavePositions(this, IniFolder + L"QZToolBars.ini", L"Diff.");
  } catch (const Exception&) {
  }
}
