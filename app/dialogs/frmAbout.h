#pragma once
// The about box ("About Quazelbrook"): product name (with the portable suffix in portable mode)
// and version from the executable's version resource, the program icon, links to the licence,
// donation and home pages, and a credits page.
//
// The credits are shown by a small page view of our own in place of an embedded web browser:
// it shows "credits.html" from the program folder when there is one, else the built-in credits
// (the lines of SpTBXListBox1), as lines of text and links in the theme's list colours; every link
// clicked there opens in the user's browser through the shell and the dialog stays as it is.
//
//   TFrmAbout About(&Application); About.ShowModal();
#include <functional>
#include <string>
#include <vector>

#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

// One line of a credits page: text, and the address it links to ("" for plain text).
struct TCreditsLine {
  std::wstring Text;
  std::wstring Link;
  bool Heading = false;
};
// Reads the simple HTML of a credits page: headings (<h1>..<h3>), list items and paragraphs
// become lines; an <a href="..."> gives its line the link. Tags not understood are dropped and
// the common character entities decoded.
std::vector<TCreditsLine> ParseCreditsHtml(const std::wstring& Html);
// The document colour as the page takes it: "#RRGGBB" in upper-case hexadecimal.
std::wstring HtmlColor(TColor Color);

class TCreditsView;

class TFrmAbout : public TForm {
 public:
  explicit TFrmAbout(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TFrmAbout"; }

  TSpTBXPanel* pnlVersion;  // the version-and-logo panel
  TPaintBox* imgQZIcon;
  TSpTBXLabel* lblAboutName;
  TSpTBXLabel* lblAboutTagLine;
  TSpTBXLabel* lblAboutVersion;
  TSpTBXLabel* lblQZLicense;
  TSpTBXLabel* lblDonate;
  TSpTBXLabel* lblAboutQZHome;
  TSpTBXListBox* SpTBXListBox1;  // the built-in credits page, one line of HTML per entry
  TCreditsView* WebBrowser;
  TSpTBXPanel* pnlBottom;
  TSpTBXButton* btnOK;

  // Links leave the dialog through this (default: the shell's "open" verb).
  static std::function<void(const std::wstring& Address)> OpenExternal;

  // Re-reads name and version (also when the interface language changes).
  void DKLCFrmAboutBoxLanguageChanged();
  void LoadCredits();
  // The credits page asks to go to an address: inside the dialog only while it is being loaded.
  void WebBrowserBeforeNavigate2(const std::wstring& Address, bool& Cancel);
  // The page takes the theme's list colours.
  void WebBrowserDocumentComplete();
  bool FDropToDefaultBrowser = false;

 protected:
  void DoShow() override;

 private:
  std::unique_ptr<TIcon> FIcon;
};
