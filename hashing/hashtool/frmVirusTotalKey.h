#pragma once
// The dialog in which the user enters an own VirusTotal API key ("VirusTotal"): "Done" is enabled
// only for a key of the right form (64 hexadecimal characters, any letter case); "Use QZ's
// internal key" ends it without a key of one's own. A build without a built-in key offers none: the
// note says that an own key is needed and that button is a plain "Cancel".
#include <functional>
#include <string>

#include "platform/ui/Forms.h"

class TButton;
class TEdit;
class TLabel;

class TfrmVirusTotalKey : public TForm {
 public:
  explicit TfrmVirusTotalKey(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TfrmVirusTotalKey"; }
  void edUserKeyChange();

  TLabel* lblExplain;
  TLabel* lblVTLink;
  TLabel* lblHowTo;
  TEdit* edUserKey;
  TLabel* lblNote;
  TButton* btnDone;
  TButton* btnUseQZKey;
};

// Runs the dialog for Key (shown in it when not empty): the key typed when the user ends with
// "Done", else empty (the built-in key is used). ShowModal is replaceable for tests.
std::wstring AskVirusTotalKey(TfrmVirusTotalKey& Dialog, const std::wstring& Key,
                              const std::function<int(TfrmVirusTotalKey&)>& ShowModal);
