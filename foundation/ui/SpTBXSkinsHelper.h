#pragma once
// What the program adds to the skin manager: its "Dark" skin and its own "Eos", skin files from
// the "Skins" folders, the theming of every standard control of a form by class, the colours the
// file lists are drawn with, the dark-skin test and a table of DPI-scaled pixel values.
#include <windows.h>

#include <array>
#include <string>

#include "platform/toolbars/SpTBXSkins.h"

class TControl;
class TWinControl;

// The program's dark skin, in the palette below.
class TSpTBXDarkSkin : public TSpTBXSkinOptions {
 public:
  TSpTBXDarkSkin() { FSkinName = L"Dark"; }
  void FillOptions() override;
};

// The built-in "Eos" with the program's changes to progress bars, labels and check boxes.
class TSpTBXMyEosSkin : public TSpTBXEosSkin {
 public:
  void FillOptions() override;
};

// Registers the two skins above (once; every routine below makes sure of it).
void InitSkinsHelper();

// n pixels at 96 dpi scaled to the screen, for n = 1 to 50,000 (entry n - 1).
const std::array<int, 50000>& ScaledPixels();
inline int ScaledPixel(int n) {
  return n >= 1 && n <= 50000 ? ScaledPixels()[static_cast<size_t>(n - 1)] : MulDiv(n, 96, 96);
}

// The colour of a list-drawing role (kinds 0 to 12).
TColor GetThemeColor(int Kind, bool ForceSkin);
bool IsDarkSkinActive();
void SetControlDarkTheme(HWND Window, bool ForceLight);
void ApplyThemeToControl(TControl* Control);
void ApplyThemeToControls(TControl* Control);
// The control's name after its parents' names, joined by ".".
std::wstring GetControlPath(TControl* Control);
bool IsThemedPanelPath(const std::wstring& Path);

// Adds every file of ProgramFolder + "Skins\" and UserDataFolder + "Skins\" (each folder once)
// to the skin manager; a file that is not a skin is skipped. Returns the number added.
int LoadSkinFiles();
int LoadSkinFilesFrom(const std::wstring& Folder1, const std::wstring& Folder2);
