#pragma once
// The system's common dialogs: open and save (TOpenDialog, TSaveDialog), colour, font, and the
// folder picker (SelectDirectory). Execute shows the dialog modally and returns true on OK.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/ui/Component.h"
#include "platform/ui/Graphics.h"

enum TOpenOption : unsigned {
  ofReadOnly = 1,
  ofOverwritePrompt = 2,
  ofHideReadOnly = 4,
  ofNoChangeDir = 8,
  ofAllowMultiSelect = 16,
  ofPathMustExist = 32,
  ofFileMustExist = 64,
  ofCreatePrompt = 128,
  ofNoReadOnlyReturn = 256,
  ofEnableSizing = 512,
  ofForceShowHidden = 1024
};
using TOpenOptions = unsigned;

class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}
  std::wstring ClassName() const override { return L"TOpenDialog"; }
  std::wstring FileName;
  // "Text files (*.txt)|*.txt|All files (*.*)|*.*"
  std::wstring Filter;
  int FilterIndex = 1;
  std::wstring InitialDir;
  std::wstring Title;
  std::wstring DefaultExt;
  TOpenOptions Options = ofHideReadOnly | ofEnableSizing;
  // Every chosen file (one with a single selection).
  std::vector<std::wstring> Files;
  // Shows the dialog above Parent (null: the active form); true when a file was chosen.
  virtual bool Execute(HWND Parent = nullptr);
  void GetStringProps(TStringProps& Props) override;

 protected:
  bool Run(HWND Parent, bool Save);
};

class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) { Options |= ofOverwritePrompt; }
  std::wstring ClassName() const override { return L"TSaveDialog"; }
  bool Execute(HWND Parent = nullptr) override;
};

class TColorDialog : public TComponent {
 public:
  explicit TColorDialog(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TColorDialog"; }
  TColor Color = clBlack;
  COLORREF CustomColors[16];
  bool FullOpen = false;
  bool Execute(HWND Parent = nullptr);
};

class TFontDialog : public TComponent {
 public:
  explicit TFontDialog(TComponent* AOwner) : TComponent(AOwner) {}
  std::wstring ClassName() const override { return L"TFontDialog"; }
  TFont& Font() { return FFont; }
  bool Execute(HWND Parent = nullptr);

 private:
  TFont FFont;
};

// Lets the user pick a folder below Root (empty: anywhere), starting at Directory; Directory gets
// the choice. True on OK.
bool SelectDirectory(const std::wstring& Caption, const std::wstring& Root, std::wstring& Directory,
                     HWND Parent = nullptr);

// The window common dialogs are shown above by default: the active form, else the main form,
// else the application window.
HWND DialogParentWindow();
