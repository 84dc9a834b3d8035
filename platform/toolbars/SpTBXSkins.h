#pragma once
// Skins: the colours every toolbar, menu, tab, panel, button and list of the program is drawn
// with. A skin is a table of (component, state) -> body fill, border and text colour. The skin
// manager holds the named skins (built-in classes and skin files), the one in use, and tells
// every open window when it changes.
//
// What other controls need is the colour lookup at the end of this header:
//   TColor Back = SkinColor(skncPanel, sknsNormal, skeBody);        // clNone when unset
//   TColor Text = SkinTextColor(skncListItem, sknsHotTrack);         // never clNone
// and, to repaint themselves after a change of skin, either nothing (every window of the
// thread is invalidated) or SkinManager().AddSkinNotification(this, [this] { ... }).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Graphics.h"

enum TSpTBXSkinComponentsType {
  skncDock,
  skncDockablePanel,
  skncDockablePanelTitleBar,
  skncGutter,
  skncMenuBar,
  skncOpenToolbarItem,
  skncPanel,
  skncPopup,
  skncSeparator,
  skncSplitter,
  skncStatusBar,
  skncStatusBarGrip,
  skncTabBackground,
  skncTabToolbar,
  skncToolbar,
  skncToolbarGrip,
  skncWindow,
  skncWindowTitleBar,
  skncMenuBarItem,
  skncMenuItem,
  skncToolbarItem,
  skncButton,
  skncCheckBox,
  skncEditButton,
  skncEditFrame,
  skncHeader,
  skncLabel,
  skncListItem,
  skncProgressBar,
  skncRadioButton,
  skncTab,
  skncTrackBar,
  skncTrackBarButton,
  skncCount
};

enum TSpTBXSkinStatesType {
  sknsNormal,
  sknsDisabled,
  sknsHotTrack,
  sknsPushed,
  sknsChecked,
  sknsCheckedAndHotTrack,
  sknsCount
};

// Which colour of an entry the lookup asks for.
enum TSpTBXSkinElement { skeBody, skeBorder, skeText };

// Fill kinds of a body: none, one colour, a gradient from Color1 to Color2 (top to bottom or
// left to right). Border kinds: none, a rectangle in Color1, a rounded rectangle in Color1.
enum TSpTBXSkinFill { sfNone = 0, sfSolid = 1, sfVerticalGradient = 2, sfHorizontalGradient = 3 };
enum TSpTBXSkinBorder { sbNone = 0, sbRectangle = 1, sbRounded = 2 };

struct TSpTBXSkinOptionEntry {
  int SkinType = 0;
  TColor Color1 = clNone, Color2 = clNone, Color3 = clNone, Color4 = clNone;
  bool IsEmpty() const { return SkinType == 0 && Color1 == clNone; }
  void Reset() { *this = TSpTBXSkinOptionEntry(); }
};

struct TSpTBXSkinOptionCategory {
  TSpTBXSkinOptionEntry Body;
  TSpTBXSkinOptionEntry Borders;
  TColor TextColor = clNone;
};

// A skin: a name and its option matrix. Built-in skins derive and fill the matrix in
// FillOptions; skins read from files use the base class as it is.
class TSpTBXSkinOptions {
 public:
  TSpTBXSkinOptions() = default;
  virtual ~TSpTBXSkinOptions() = default;
  const std::wstring& SkinName() const { return FSkinName; }
  void SetSkinName(const std::wstring& Value) { FSkinName = Value; }
  TSpTBXSkinOptionCategory& Options(TSpTBXSkinComponentsType Component, TSpTBXSkinStatesType State) {
    return FOptions[Component][State];
  }
  const TSpTBXSkinOptionCategory& Options(TSpTBXSkinComponentsType Component, TSpTBXSkinStatesType State) const {
    return FOptions[Component][State];
  }
  // Copies every state of one component to another (menu items look like toolbar items ...).
  void CopyOptions(TSpTBXSkinComponentsType From, TSpTBXSkinComponentsType To);
  void Reset();
  // Fills the matrix (called once, by the skin manager, before the skin is used).
  virtual void FillOptions() {}
  // A skin whose body colours come from the system's colour scheme ("Default", "Windows Classic").
  virtual bool UsesSystemColors() const { return false; }

  // Skin files: an ini file with [Skin] Name=... and [Options] lines
  //   <Component>.<State>.Body=<fill>,<colour1>,<colour2>,<colour3>,<colour4>
  //   <Component>.<State>.Borders=<border>,<colour1>,...
  //   <Component>.<State>.TextColor=<colour>
  // Components and states are named without their prefix ("Toolbar", "HotTrack"); colours are
  // "#RRGGBB", a decimal colour value, or "none". False (and the skin unchanged) when the file
  // cannot be read or names no skin.
  bool LoadFromFile(const std::wstring& FileName);
  bool SaveToFile(const std::wstring& FileName) const;

 protected:
  std::wstring FSkinName;
  TSpTBXSkinOptionCategory FOptions[skncCount][sknsCount];
};

// The system colours and the plain look of the platform.
class TSpTBXDefaultSkin : public TSpTBXSkinOptions {
 public:
  TSpTBXDefaultSkin() { FSkinName = L"Default"; }
  void FillOptions() override;
  bool UsesSystemColors() const override { return true; }
};

// System colours with raised and sunken borders, square items.
class TSpTBXWindowsClassicSkin : public TSpTBXDefaultSkin {
 public:
  TSpTBXWindowsClassicSkin() { FSkinName = L"Windows Classic"; }
  void FillOptions() override;
};

// A dark skin in night blue: dark bodies, light text, a blue accent.
class TSpTBXEosSkin : public TSpTBXSkinOptions {
 public:
  TSpTBXEosSkin() { FSkinName = L"Eos"; }
  void FillOptions() override;
};

using TSpTBXSkinFactory = std::function<std::unique_ptr<TSpTBXSkinOptions>()>;

class TSpTBXSkinManager {
 public:
  TSpTBXSkinManager();
  ~TSpTBXSkinManager();
  TSpTBXSkinManager(const TSpTBXSkinManager&) = delete;
  TSpTBXSkinManager& operator=(const TSpTBXSkinManager&) = delete;

  // The skin in use (never null: "Default" until another is set).
  TSpTBXSkinOptions& CurrentSkin() { return *FCurrent; }
  std::wstring CurrentSkinName() const { return FCurrent->SkinName(); }
  bool IsDefaultSkin() const { return FCurrent->SkinName() == L"Default"; }

  // Registers a skin class under a name; a name already there is replaced (a program may put
  // its own version of a built-in skin in its place). The current skin is not changed.
  void AddSkin(const std::wstring& Name, TSpTBXSkinFactory Factory);
  // Reads a skin file and registers it under the name it holds; the name, or empty when the
  // file is not a skin.
  std::wstring AddSkinFromFile(const std::wstring& FileName);
  void RemoveSkin(const std::wstring& Name);
  bool SkinExists(const std::wstring& Name) const;
  // The registered names, sorted without case.
  std::vector<std::wstring> SkinsList() const;

  // Makes the named skin the current one (names compare without case) and broadcasts the
  // change; false, and nothing changed, for an unknown name.
  bool SetSkin(const std::wstring& Name);
  // Tells every listener and every window of this thread that the skin changed (also used
  // after settings that change how skins are applied).
  void BroadcastSkinChange();

  // Listeners of skin changes; the key removes them again (a control's destructor).
  void AddSkinNotification(const void* Key, std::function<void()> Handler);
  void RemoveSkinNotification(const void* Key);
  // Run after the listeners (the main window stores the skin name, re-themes forms).
  std::function<void()> OnSkinChange;

 private:
  struct TEntry {
    std::wstring Name;
    TSpTBXSkinFactory Factory;
  };
  int FindEntry(const std::wstring& Name) const;
  std::vector<TEntry> FSkins;
  std::unique_ptr<TSpTBXSkinOptions> FCurrent;
  std::vector<std::pair<const void*, std::function<void()>>> FListeners;
};

// The program's one skin manager.
TSpTBXSkinManager& SkinManager();
inline TSpTBXSkinOptions& CurrentSkin() { return SkinManager().CurrentSkin(); }

// The window message every window of the thread receives after a change of skin (a registered
// message; WParam and LParam 0).
UINT SkinChangeMessage();

// ---- The colour lookup --------------------------------------------------------------------

// One colour of the current skin; clNone when the skin leaves it unset.
TColor SkinColor(TSpTBXSkinComponentsType Component, TSpTBXSkinStatesType State, TSpTBXSkinElement Element);
// The text colour of a component in a state, with the fallbacks a control needs: the state's
// own, else the normal state's, else the system's (window text, grey text when disabled).
TColor SkinTextColor(TSpTBXSkinComponentsType Component, TSpTBXSkinStatesType State);
// The background of a component: its body Color1, else the fallback.
TColor SkinBodyColor(TSpTBXSkinComponentsType Component, TSpTBXSkinStatesType State, TColor Fallback);
// The state of an item from its flags, as every control computes it.
TSpTBXSkinStatesType SkinState(bool Enabled, bool HotTrack, bool Pushed = false, bool Checked = false);

// ---- Painting with the skin ---------------------------------------------------------------

// Fills R with the body of the entry and draws its border. False when the entry is empty
// (nothing drawn), so a caller can draw its own default.
bool SpDrawSkinBackground(TCanvas& Canvas, const RECT& R, TSpTBXSkinComponentsType Component,
                          TSpTBXSkinStatesType State);
// Draws a check mark, a radio dot, a drop-down / sub-menu arrow, an up arrow or a cross in the
// colour given, at the size for a pixel density (PPI; 96 is the base size).
enum TSpTBXGlyphKind { sgCheck, sgRadio, sgArrowDown, sgArrowRight, sgChevron, sgClose, sgArrowUp };
void SpDrawGlyph(TCanvas& Canvas, const RECT& R, TSpTBXGlyphKind Kind, TColor Color, int PPI = 96);
