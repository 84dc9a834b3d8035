#pragma once
// The empty, borderless form in which the main window shows a page of its collapsed ribbon as a
// pop-up (a "flying" page): it holds one skinned client panel, ThemedBody, onto which the
// window moves the page's toolbar while it flies. The window makes it once and reuses it.
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/Forms.h"

class TfrmEmptyForFlyingRibbon : public TForm {
 public:
  // Takes the font of MainForm (may be null).
  TfrmEmptyForFlyingRibbon(TComponent* AOwner, TCustomForm* MainForm);
  std::wstring ClassName() const override { return L"TfrmEmptyForFlyingRibbon"; }
  TSpTBXPanel* ThemedBody;

 protected:
  void CreateParams(TCreateParams& Params) override;
};
