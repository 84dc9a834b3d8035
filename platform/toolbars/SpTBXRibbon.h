#pragma once
// A ribbon: a tab control whose tabs choose pages of toolbars, with a File button at the start of
// the tab strip and a few items of its own at its end (the collapse toggle and the like). The
// program collapses it by giving it only the height of its strip with no tab active, and then
// shows a page on demand in a form pop-up below the strip (TSpTBXFormPopupMenu): a "flying" page.
// Tabs and pages carry Tags of the program's choosing (they may differ: the program maps them).
//
//   auto* Ribbon = new TSpTBXRibbon(Form); Ribbon->SetParent(Form); Ribbon->SetAlign(alTop);
//   auto* Home = Ribbon->AddRibbonPage(L"Home", 1, 1);   // tab Tag 1, page Tag 1
//   Bar->SetParent(Home);                                // a toolbar on the page
//   Ribbon->OnTabClick = [](TObject*, int TabIndex) { ... };
//
//   auto* Pop = new TSpTBXFormPopupMenu(Form);
//   Pop->SetPopupForm(HostForm); Pop->Popup(X, Y);       // closes when the user clicks elsewhere
#include <functional>
#include <string>

#include "platform/toolbars/SpTBXControls.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXTabs.h"

class TSpTBXRibbon : public TSpTBXTabControl {
 public:
  explicit TSpTBXRibbon(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TSpTBXRibbon"; }

  // A tab with its page; the tab item's Tag and the page's Tag are set.
  TSpTBXTabSheet* AddRibbonPage(const std::wstring& Caption, int TabTag, int PageTag);
  // The page whose Tag is this one, or null.
  TSpTBXTabSheet* PageByTag(int PageTag) const;
  // The index of the tab whose Tag is this one, or -1.
  int TabIndexByTag(int TabTag) const;
  // The Tag of the tab under a screen point, -1 when there is none.
  int TabTagAtScreenPos(POINT ScreenPos);

  // The button at the start of the strip and the toolbar of items at its end.
  TSpTBXButton* FileButton() const { return FFileButton; }
  TSpTBXToolbar* StripToolbar() const { return FStripBar; }
  // Places the File button and the strip's items again (after their sizes changed).
  void ArrangeStrip();

  // A tab was clicked with the left button (also the tab already active); after the tab set made
  // it active.
  std::function<void(TObject* Sender, int TabIndex)> OnTabClick;
  // A double click on the strip.
  TNotifyEvent OnStripDblClick;

 protected:
  void Resize() override;

 private:
  TSpTBXButton* FFileButton;
  TSpTBXToolbar* FStripBar;
};

// Shows a form as a pop-up at a screen point: the form stays until the user activates another
// window (clicks elsewhere) or presses Esc in it, or ClosePopup is called; OnClosePopup runs each
// time it closes.
class TSpTBXFormPopupMenu : public TComponent {
 public:
  explicit TSpTBXFormPopupMenu(TComponent* AOwner);
  ~TSpTBXFormPopupMenu() override;
  std::wstring ClassName() const override { return L"TSpTBXFormPopupMenu"; }
  TCustomForm* PopupForm() const { return FForm; }
  void SetPopupForm(TCustomForm* Value);
  // Shows the form with its top left corner at (X, Y) (screen).
  void Popup(int X, int Y);
  bool Showing() const;
  void ClosePopup();
  TNotifyEvent OnClosePopup;

 protected:
  void Notification(TComponent* AComponent) override;

 private:
  friend LRESULT CALLBACK FormPopupProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  void Hook();
  void Unhook();
  TCustomForm* FForm = nullptr;
  HWND FHooked = nullptr;
  bool FShowing = false;
  bool FClosing = false;
};
