// Skins and the interface language of the main window: the skin files the user loads, the colours
// of the panes, and what follows a change of language outside the forms' own texts.
#include "app/mainwindow/frmMainSkins.h"

#include <shlobj.h>

#include "app/mainwindow/frmMain.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "models/views/frmLVSyncs.h"
#include "panel/navigation/QZCrumbBar.h"
#include "panel/navigation/frmShellTree.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXTabs.h"
#include "platform/ui/Dialogs.h"
#include "viewer/ipc/QZListerManager.h"

namespace {

// Success is judged by the folder's attributes, not by the create call's result. So a folder that
// already existed counts as success. An empty name is false.
bool EnsureFolder(const std::wstring& Folder) {
  if (Folder.empty()) return false;
  SHCreateDirectoryExW(nullptr, ExcludeTrailingPathDelimiter(Folder).c_str(), nullptr);
  DWORD A = GetFileAttributesW(Folder.c_str());
  return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY);
}

// Explorer's "Show encrypted or compressed NTFS files in colour".
bool ShowCompressedColor() {
  // Only the SSF_SHOWCOMPCOLOR flag is read into State.
  SHELLSTATEW State{};
  SHGetSetSettings(&State, SSF_SHOWCOMPCOLOR, FALSE);
  return State.fShowCompColor != 0;
}

}  // namespace

TSkinImportResult ImportSkinFile(const std::wstring& FileName, const std::wstring& SkinsFolder,
                                 const TSkinImportAnswers& Answers) {
  TSkinImportResult R;
  std::wstring Name;
  {
    // The scope closes the ini reader before the skin manager reads the same file.
    TMemIniFile Ini(FileName);
    Name = Trim(Ini.ReadString(L"Skin", L"Name", L""));
  }
  TSpTBXSkinManager& M = SkinManager();
  if (!Name.empty() && M.SkinExists(Name)) {
    // Without a ReplaceExisting callback, or when it answers false, the existing skin is made
    // current and the file is not added. SkinName stays empty if SetSkin fails.
    if (!Answers.ReplaceExisting || !Answers.ReplaceExisting(Name)) {
      if (M.SetSkin(Name)) R.SkinName = M.CurrentSkinName();
      return R;
    }
    // The replaced skin may be the current one: the new file's skin takes its place below.
    M.RemoveSkin(Name);
  }
  // A file with no [Skin] Name is never handed to the manager and counts as no skin.
  const std::wstring Added = Name.empty() ? std::wstring() : M.AddSkinFromFile(FileName);
  if (Added.empty()) {
    // Not a skin: said once, and nothing is kept of it.
    if (Answers.NotASkin) Answers.NotASkin(FileName);
    return R;
  }
  M.SetSkin(Added);
  R.SkinName = Added;
  // The skin is already current. A folder that cannot be made only skips the copy.
  if (!EnsureFolder(SkinsFolder)) return R;  // loaded for this run only
  const std::wstring Target = IncludeTrailingPathDelimiter(SkinsFolder) + ExtractFileName(FileName);
  // The paths are compared expanded and without case. For example, a file picked from inside
  // SkinsFolder itself is not copied, and Copied stays false.
  if (!SameText(ExpandFileName(Target), ExpandFileName(FileName)))
    R.Copied = CopyFileW(FileName.c_str(), Target.c_str(), TRUE) != FALSE;
  return R;
}

void TfrmMainGui::SkinChanged() {
  const std::wstring Name = SkinManager().CurrentSkinName();
  GlobalSettings::General::LastTheme = Name;
  ApplyThemeToControls(this);
  for (TFrame2* Pane : {Frame21, Frame22})
    if (Pane) ApplyPaneColours(Pane);
  // Search sheets hold panes of their own, found by the same "_qzsearch" name test that
  // SearchInFolder uses, so they take the new colours too.
  for (TSpTBXTabControl* Side : {PCLeft, PcRight})
    for (int i = 0; i < Side->PageCount(); ++i)
      if (LowerCase(Side->Pages(i)->Name()).find(L"_qzsearch") != std::wstring::npos)
        if (TFrame2* F = FirstPaneOn(Side->Pages(i))) ApplyPaneColours(F);
  // Only a skin named "Dark", in any case, gives the PDF viewer its dark theme. Every other skin
  // gives it the light one.
  SetSumatraPDFSetting(L"Theme", SameText(Name, L"Dark") ? L"Dark" : L"Light");
  if (ListerManagerExists()) GetListerManager().UpdateSkin(Name);
  if (!SettingsFileName.empty()) WriteIniStringRetrying(SettingsFileName, L"General", L"LastTheme", Name);
}

void TfrmMainGui::ApplyPaneColours(TFrame2* Pane) {
  TfrmLVSyncsManager* M = Pane->frmLVSyncsManager1;
  M->SetColorWindowBackground(GetThemeColor(1, false));
  M->SetColorTexte(GetThemeColor(0, false));
  M->ColorSelection = GetThemeColor(2, false);
  M->ColorBackgrSelection = GetThemeColor(3, false);
  M->ColorCurrTexte = GetThemeColor(4, false);
  M->ColorCurrBckGrTexte = GetThemeColor(5, false);
  M->ColorOdd = GetThemeColor(7, false);
  // With Explorer's compressed-colour option off, compressed items use the plain text colour.
  M->ColorCompressed = ShowCompressedColor() ? GetThemeColor(6, false) : M->ColorTexte;
  if (TframeShellTree* T = Pane->frmShellTree1) {
    // The tree and the crumb bar copy the list's colours, so they must be set after the list's.
    T->ColorCurrTexte = T->ColorCurrFocusedTexte = M->ColorCurrTexte;
    T->ColorCurrBckGrTexte = T->ColorCurrFocusedBckGrTexte = M->ColorCurrBckGrTexte;
    T->ColorCompressed = M->ColorCompressed;
  }
  if (TQZCrumbBar* B = Pane->QZCrumbBar1) {
    B->ColorActiveCaption = M->ColorCurrBckGrTexte;
    B->ColorInactiveCaption = M->ColorWindowBackground();
    B->ColorActiveCaptionText = M->ColorCurrTexte;
    B->ColorInactiveCaptionText = M->ColorTexte;
    B->Invalidate();
  }
  ApplyThemeToControls(Pane);
  Pane->Invalidate();
}

void TfrmMainGui::QZSkinFromDiskClick() {
  const std::wstring SkinsFolder = IncludeTrailingPathDelimiter(UserDataFolder) + L"Skins\\";
  TOpenDialog Dialog(nullptr);
  // The first use opens in the Skins folder, made if missing, or else the user data folder. Later
  // uses open beside the last file chosen. The flag is set before Execute, so a cancelled first
  // dialog counts as used.
  if (!FSkinDialogUsed) {
    Dialog.InitialDir = EnsureFolder(SkinsFolder) ? SkinsFolder : UserDataFolder;
  } else if (!FLastSkinFile.empty()) {
    Dialog.InitialDir = ExtractFilePath(FLastSkinFile);
  }
  Dialog.Filter = GetLangConstant(L"QZDialogFiltersSkins") + L" (*.skn, *.ini)|*.skn;*.ini|" +
                  GetLangConstant(L"QZDialogFiltersAllFiles") + L" (*.*)|*";
  Dialog.Options = ofHideReadOnly | ofEnableSizing | ofFileMustExist | ofPathMustExist;
  if (GlobalSettings::Files::ShowHiddenSystem) Dialog.Options |= ofForceShowHidden;
  FSkinDialogUsed = true;
  if (!Dialog.Execute(Handle()) || !FileExists(Dialog.FileName)) return;
  FLastSkinFile = Dialog.FileName;
  TSkinImportAnswers Answers;
  Answers.ReplaceExisting = [](const std::wstring&) {
    return ShowTaskMessageBox(GetLangConstant(L"frmMainSkinAlreadyLoaded"), MB_YESNO | MB_ICONQUESTION) == IDYES;
  };
  Answers.NotASkin = [](const std::wstring& FileName) {
    ShowTaskMessageBox(GetLangConstant(L"frmMainSkinError") + L"\r\n" + FileName, MB_ICONHAND);
  };
  ImportSkinFile(Dialog.FileName, SkinsFolder, Answers);
  // Extensions are told after every import, even one that changed nothing.
  ForEachExtension([](TMainWindowExtension& E) { E.SkinsListChanged(); });
}

void TfrmMainGui::DKLCLanguageChanged() {
  // The texts that live outside the forms: the file operations' titles and the size units.
  UpdateFileFolderTexts();
  ForEachExtension([](TMainWindowExtension& E) { E.LanguageChanged(); });
  if (ListerManagerExists()) GetListerManager().UpdateLang(static_cast<int>(GetCurrentLangID()));
  UpdateTitle();
  // The language ID is kept in the settings globals and, when a settings file is known, written to
  // it at once.
  GlobalSettings::General::LanguageID = static_cast<int>(GetCurrentLangID());
  if (!SettingsFileName.empty())
    WriteIniIntegerRetrying(SettingsFileName, L"General", L"LanguageID", static_cast<int>(GetCurrentLangID()));
}
