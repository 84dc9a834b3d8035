// The viewer frame in a window of its own over the files given, with the program's settings
// ("QuickView" of its settings file): for use by hand and for pictures
// (tools/screenshot qz_viewer_host.exe a.txt b.jpg ...). The skin is the settings' last theme,
// or the one QZ_SKIN names ("Dark" ...). The viewer mode of the program itself comes with its
// main form. QZ_FIND, when set, opens the search bar on that text after the files are open.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Forms.h"
#include "viewer/frame/frmViewer.h"
#include "viewer/scintilla/SciLexer.h"
#include "viewer/sourceview/SourceViewDisplay.h"

int main() {
  InitSettingsPaths();
  LoadSettings(SettingsFileName);
  // The editor libraries of the viewer process: those of the run tree's resources folder.
  ReplaceScintillaLibraries(ProgramFolder + L"Resources\\Scintilla\\scintilla.dll",
                            ProgramFolder + L"Resources\\Scintilla\\Lexilla.dll");
  InitSkinsHelper();
  LoadSkinFiles();
  const wchar_t* Skin = _wgetenv(L"QZ_SKIN");
  const std::wstring SkinName = Skin && *Skin ? std::wstring(Skin) : GlobalSettings::General::LastTheme;
  if (!SkinName.empty()) SkinManager().SetSkin(SkinName);
  auto Form = std::make_unique<TForm>(nullptr);
  Form->SetCaption(L"Quazelbrook Viewer");
  Form->SetBounds(40, 40, 900, 650);
  auto* Frame = new TFrmViewer(Form.get());
  Frame->SetParent(Form.get());
  Frame->SetAlign(alClient);
  Frame->SetDisplayFactory(vdkSourceView, SourceViewDisplayFactory());
  Frame->LoadFromIni(SettingsFileName, L"QuickView");
  auto* Files = new TStringList();
  int N = 0;
  if (LPWSTR* A = CommandLineToArgvW(GetCommandLineW(), &N)) {
    for (int i = 1; i < N; ++i) Files->Add(A[i]);
    LocalFree(A);
  }
  Form->OnActivate = [Frame](TObject*) { Frame->ReloadIfNeeded(); };
  Form->OnClose = [Frame](TObject*, TCloseAction&) { Frame->SaveToIni(L"QuickView"); };
  ApplyThemeToControls(Form.get());
  Form->Show();
  Frame->OpenFileList(Files, false, true);
  if (const wchar_t* Find = _wgetenv(L"QZ_FIND"); Find && *Find) {
    Frame->LastSearchContent = Find;
    Frame->SpTBXpopFindNextClick(nullptr);
  }
  Application.SetMainForm(Form.get());
  Application.Run();
  return 0;
}
