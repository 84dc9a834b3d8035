/*
 * Builds the Maps settings dialog in code. It loads the settings first and adds a label and key
 * edit inside a scroll box for each provider that needs a key. It keeps the provider list in step
 * with which keys are filled in, and checks and saves the choice on OK. FEdits is indexed by
 * provider number, and RefreshProviderList runs after construction, on each show and whenever a
 * key edit loses focus.
 */
#include "viewer/metadata/frmMapsSettings.h"

#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/IniFiles.h"
#include "platform/ui/StdCtrls.h"

namespace {

constexpr int kWidth = 420;

}  // namespace

void LoadMapSettingsFromSettingsFile() {
  std::unique_ptr<TMemIniFile> Ini;
  // With no settings file name, a null file is passed, so LoadMapSettings works without one.
  if (!SettingsFileName.empty()) Ini = OpenIniFileRetrying(SettingsFileName, 5000);
  LoadMapSettings(Ini.get());
}

TformMapsSettings::TformMapsSettings(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"formMapsSettings");
  SetCaption(L"Maps settings");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(kWidth);
  SetClientHeight(300);
  // Loaded before the key edits are made, because each edit starts with MapAPIKeys[i].
  LoadMapSettingsFromSettingsFile();

  lblExplain = new TLabel(this);
  lblExplain->SetName(L"lblExplain");
  lblExplain->SetParent(this);
  lblExplain->SetAutoSize(false);
  lblExplain->SetWordWrap(true);
  lblExplain->SetBounds(12, 10, kWidth - 24, 48);
  lblExplain->SetCaption(
      L"Select here the map provider to use. If a provider requires an API Key, the key must be filled in the form "
      L"below before it appears in the drop list.");
  cboMapProviders = new TComboBox(this);
  cboMapProviders->SetName(L"cboMapProviders");
  cboMapProviders->SetParent(this);
  cboMapProviders->SetStyle(csDropDownList);
  cboMapProviders->SetBounds(12, 64, kWidth - 24, 24);
  pnlKeys = new TScrollBox(this);
  pnlKeys->SetName(L"pnlKeys");
  pnlKeys->SetParent(this);
  pnlKeys->SetBounds(12, 100, kWidth - 24, 150);
  // Each key provider takes 50 pixels, label at Y and edit at Y + 20: three such providers start
  // at 6, 56 and 106 inside the 150-pixel scroll box.
  int Y = 6;
  for (int i = 0; i < MapProviderCount; ++i) {
    const TMapProvider& P = MapProviders(i);
    if (!P.NeedsAPIKey) continue;
    auto* L = new TLabel(this);
    L->SetName(L"lbl_" + P.IniKey);
    L->SetParent(pnlKeys);
    L->SetCaption(P.Name);
    L->SetBounds(6, Y, kWidth - 60, 18);
    auto* E = new TEdit(this);
    E->SetName(L"Edit_" + P.IniKey);
    E->SetParent(pnlKeys);
    E->Tag = i;
    E->SetText(MapAPIKeys[i]);
    E->SetBounds(6, Y + 20, kWidth - 60, 22);
    // Leaving an edit rebuilds the list, so a provider appears once its key is typed and
    // disappears once the key is cleared.
    E->OnExit = [this](TObject*) { RefreshProviderList(); };  // SpTBXEdit_Exit
    // Slots of providers that need no key stay null, which is what KeyEdit returns for them.
    FEdits[static_cast<size_t>(i)] = E;
    Y += 50;
  }
  btnOK = new TButton(this);
  btnOK->SetName(L"btnOK");
  btnOK->SetParent(this);
  btnOK->SetCaption(L"&OK");
  btnOK->SetDefault(true);
  btnOK->SetBounds(kWidth - 184, 262, 84, 26);
  // The dialog closes with mrOk only when Accept succeeds, and otherwise stays open after its
  // message.
  btnOK->OnClick = [this](TObject*) {
    if (Accept()) SetModalResult(mrOk);
  };
  btnCancel = new TButton(this);
  btnCancel->SetName(L"btnCancel");
  btnCancel->SetParent(this);
  btnCancel->SetCaption(L"&Cancel");
  btnCancel->SetCancel(true);
  btnCancel->ModalResult = mrCancel;
  btnCancel->SetBounds(kWidth - 92, 262, 84, 26);
  RefreshProviderList();
  // Laid out for the 9-point interface font.
  if (GUIFontSize != 9 && GUIFontSize > 0 && SystemPPI() == 96) ScaleBy(GUIFontSize, 9);
}

void TformMapsSettings::DoShow() {
  ApplyThemeToControls(this);
  // Each show reloads the edits from the stored keys, so text typed in a cancelled earlier show is
  // dropped.
  for (int i = 0; i < MapProviderCount; ++i)
    if (TEdit* E = KeyEdit(i)) E->SetText(MapAPIKeys[i]);
  RefreshProviderList();
  TForm::DoShow();
}

void TformMapsSettings::RefreshProviderList() {
  cboMapProviders->Clear();
  // The current provider is matched by name. If it needs a key whose edit is empty, it is not
  // listed and Selected stays -1, so nothing is selected.
  const std::wstring Current = MapProviders(StaticMapsService).Name;
  int Selected = -1;
  for (int i = 0; i < MapProviderCount; ++i) {
    const TMapProvider& P = MapProviders(i);
    // Trim makes a key of only spaces count as empty.
    if (P.NeedsAPIKey && (!KeyEdit(i) || Trim(KeyEdit(i)->Text()).empty())) continue;
    // The count before Add is the index the new item gets.
    if (P.Name == Current) Selected = cboMapProviders->Items().Count();
    cboMapProviders->Items().Add(P.Name);
  }
  cboMapProviders->SetItemIndex(Selected);
}

bool TformMapsSettings::Accept() {
  // With nothing chosen or no name matching, Provider stays 0.
  const std::wstring Chosen = cboMapProviders->Text();
  int Provider = 0;
  for (int i = 0; i < MapProviderCount; ++i)
    if (MapProviders(i).Name == Chosen) {
      Provider = i;
      break;
    }
  const TMapProvider& P = MapProviders(Provider);
  if (P.NeedsAPIKey && (!KeyEdit(Provider) || Trim(KeyEdit(Provider)->Text()).empty())) {
    ShowTaskMessageDlg(GetLangConstantFmt(L"QZMapsProviderNeedsAPIKey", {P.Name}), GetLangConstant(L"QZTitleNormal"),
                       cbOK, tiError);
    return false;
  }
  // Settings change only after the check passes, and every key is stored trimmed.
  StaticMapsService = Provider;
  for (int i = 0; i < MapProviderCount; ++i)
    if (TEdit* E = KeyEdit(i)) MapAPIKeys[i] = Trim(E->Text());
  std::unique_ptr<TMemIniFile> Ini;
  if (!SettingsFileName.empty()) Ini = OpenIniFileRetrying(SettingsFileName, 5000);
  SaveMapSettings(Ini.get());
  return true;
}

TformMapsSettings& MapsSettingsDialog() {
  // Created on first call and never freed.
  static TformMapsSettings* D = new TformMapsSettings(nullptr);  // lives with the process
  return *D;
}
