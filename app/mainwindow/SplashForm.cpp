// The start-up splash (see the header).
#include "app/mainwindow/SplashForm.h"

#include "app/entry/UHandleNonCMDParams.h"
#include "foundation/shell/CEVersionInfo.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "platform/ui/ControlMakers.h"
#include "platform/ui/StdCtrls.h"

std::wstring SplashTagLine(const std::wstring& FileDescription) {
  static const std::wstring Prefix = L"Quazelbrook - ", Prefix64 = L"Quazelbrook x64 - ";
  if (FileDescription.compare(0, Prefix.size(), Prefix) == 0) return FileDescription.substr(Prefix.size());
  if (FileDescription.compare(0, Prefix64.size(), Prefix64) == 0) return FileDescription.substr(Prefix64.size());
  return FileDescription;
}

namespace {

TLabel* NewSplashLabel(TSplash* Owner, int Top, int Height, const std::wstring& Text, int Size, bool Bold) {
  TLabel* L = NewLabel(Owner, Text, 16, Top, Owner->ClientWidth() - 32, Height);
  L->Font().SetSize(Size);
  if (Bold) L->Font().SetStyle(fsBold);
  return L;
}

}  // namespace

// The window is made once the labels have their places, texts and fonts: it is the first the
// program shows, and each change to a live window (its style, size, a label's font and text)
// costs a round trip under Wine.
TSplash::TSplash(TComponent* AOwner) : TForm(AOwner, WindowLater) {
  SetName(L"Splash");
  SetBorderStyle(bsNone);
  SetPosition(poScreenCenter);
  SetClientSize(380, 150);
  SetColor(clWindow);
  lblAboutName = NewSplashLabel(this, 14, 30, L"Quazelbrook", 16, true);
  lblAboutTagLine = NewSplashLabel(this, 50, 20, L"Dual-pane file manager", 9, false);
  lblAboutVersion = NewSplashLabel(this, 74, 20, L"Version", 9, false);
  Label2 = NewSplashLabel(this, 112, 20, std::wstring(), 9, false);
  try {
    TCEVersionInfo V(GetExeFileName());
    std::wstring Name = V.ProductName;
    if (IsPortableMode) Name += L" (Portable)";
    if (!Name.empty()) lblAboutName->SetCaption(Name);
    lblAboutTagLine->SetCaption(SplashTagLine(V.FileDescription));
    lblAboutVersion->SetCaption(L"Version " + V.ProductVersion);
  } catch (...) {
    // The labels keep their built-in texts.
  }
  CreateWnd();
}

void TSplash::SetStep(const std::wstring& Text) {
  Label2->SetCaption(Text);
  if (Visible()) Update();
}
