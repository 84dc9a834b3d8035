#pragma once
// TSplash: the small window shown while the main window is built. It names the program, its tag
// line and version (from the executable's version resource) and the step being done (Label2);
// the main window writes each step and lets it paint.
#include <string>

#include "platform/ui/Forms.h"

class TLabel;

class TSplash : public TForm {
 public:
  explicit TSplash(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TSplash"; }
  // Shows Text as the current step and paints it at once.
  void SetStep(const std::wstring& Text);

  TLabel* lblAboutName;
  TLabel* lblAboutTagLine;
  TLabel* lblAboutVersion;
  TLabel* Label2;
};

// The tag line from a file description: without a leading "Quazelbrook - " or, failing that,
// "Quazelbrook x64 - "; the whole description otherwise.
std::wstring SplashTagLine(const std::wstring& FileDescription);
