#pragma once
// "Maps settings": which map provider the viewer's map pane uses, and the user's own API keys of
// the providers that need one. A provider that needs a key is offered only once its key is
// filled in, and cannot be chosen without one. Opened from the map pane and from the options
// dialog's viewers page; one dialog per process, made on first use.
#include <array>
#include <string>

#include "platform/ui/Forms.h"
#include "viewer/metadata/MapProviders.h"

class TButton;
class TComboBox;
class TEdit;
class TLabel;
class TScrollBox;

class TformMapsSettings : public TForm {
 public:
  explicit TformMapsSettings(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TformMapsSettings"; }

  TLabel* lblExplain = nullptr;
  TComboBox* cboMapProviders = nullptr;
  TScrollBox* pnlKeys = nullptr;
  TButton* btnOK = nullptr;
  TButton* btnCancel = nullptr;
  // The key edit of a provider ("Edit_" + its IniKey), null for one that needs no key.
  TEdit* KeyEdit(int Provider) const { return FEdits[static_cast<size_t>(Provider)]; }

  // Lists the providers without key needs and those whose key edit is filled, in table order,
  // and selects the current one by name (none when it is not listed).
  void RefreshProviderList();
  // OK: false (the dialog stays, the message shown) when the chosen provider needs a key and has
  // none; else the choice and the keys are stored and saved.
  bool Accept();

 protected:
  void DoShow() override;

 private:
  std::array<TEdit*, MapProviderCount> FEdits{};
};

// The process's dialog (owner: the application), made on first use.
TformMapsSettings& MapsSettingsDialog();
// Loads the "Maps" settings from the settings file once (no file: the defaults).
void LoadMapSettingsFromSettingsFile();
