/*
 * Builds the about box in code and fills it. The constructor lays out the panels and labels,
 * scales them to the main form's font, wires the three link labels to OpenExternal, extracts the
 * program icon, and loads name, version and credits. The credits HTML, read from credits.html or
 * joined from the hidden list box, goes through ParseCreditsHtml into a TCreditsView, which
 * paints, scrolls and hit-tests the lines itself. A click on a link line reaches
 * WebBrowserBeforeNavigate2 through OnBeforeNavigate and is passed to OpenExternal only once
 * LoadCredits has set FDropToDefaultBrowser at its end. DoShow fits the version panel to its
 * controls and reapplies the page colours before the form appears.
 */
#include "app/dialogs/frmAbout.h"

#include <shellapi.h>

#include <cwctype>

#include "foundation/shell/CEVersionInfo.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/clsQZImageList.h"
#include "platform/rtl/SysUtils.h"

// ---- The credits page ------------------------------------------------------------------------

namespace {

// Lower-cases each character on its own with towlower, so tag and attribute names compare without
// case.
std::wstring LowerCase(std::wstring S) {
  for (auto& C : S) C = static_cast<wchar_t>(std::towlower(C));
  return S;
}

// Replaces the listed entities in one left-to-right pass; matching is case-sensitive, and an '&'
// that starts no listed entity is copied as is. Because the scan resumes after each replacement,
// "&amp;lt;" becomes "&lt;", not "<".
std::wstring DecodeEntities(const std::wstring& S) {
  static const struct {
    const wchar_t* Name;
    wchar_t Char;
  } Entities[] = {{L"&amp;", L'&'},  {L"&lt;", L'<'},   {L"&gt;", L'>'},       {L"&quot;", L'"'},
                  {L"&#39;", L'\''}, {L"&nbsp;", L' '}, {L"&copy;", L'\x00A9'}};
  std::wstring R;
  for (size_t i = 0; i < S.size();) {
    bool Done = false;
    if (S[i] == L'&')
      for (const auto& E : Entities) {
        size_t N = wcslen(E.Name);
        if (S.compare(i, N, E.Name) == 0) {
          R += E.Char;
          i += N;
          Done = true;
          break;
        }
      }
    if (!Done) R += S[i++];
  }
  return R;
}

// Drops leading and trailing whitespace and turns each inner run into one space. Space is set only
// once R holds text, and a space is written only before the next visible character, so "  a \n b
// " gives "a b".
std::wstring CollapseSpaces(const std::wstring& S) {
  std::wstring R;
  bool Space = false;
  for (wchar_t C : S) {
    if (std::iswspace(C)) {
      Space = !R.empty();
      continue;
    }
    if (Space) R += L' ';
    Space = false;
    R += C;
  }
  return R;
}

// Finds Name followed directly by '=' in the lower-cased tag, so the attribute name matches
// without case while the value keeps its case from Tag; spaces around '=' are not matched.
std::wstring AttributeValue(const std::wstring& Tag, const std::wstring& Name) {
  std::wstring Low = LowerCase(Tag);
  size_t P = Low.find(Name + L"=");
  if (P == std::wstring::npos) return std::wstring();
  P += Name.size() + 1;
  if (P >= Tag.size()) return std::wstring();
  wchar_t Quote = Tag[P];
  // A quoted value runs to the matching quote; an unclosed quote gives an empty value.
  if (Quote == L'"' || Quote == L'\'') {
    size_t E = Tag.find(Quote, P + 1);
    return E == std::wstring::npos ? std::wstring() : Tag.substr(P + 1, E - P - 1);
  }
  // An unquoted value ends at a space or '>', or at the end of the tag, since the tag text
  // excludes its closing '>'.
  size_t E = Tag.find_first_of(L" >", P);
  return Tag.substr(P, E == std::wstring::npos ? std::wstring::npos : E - P);
}

}  // namespace

std::vector<TCreditsLine> ParseCreditsHtml(const std::wstring& Html) {
  std::vector<TCreditsLine> Lines;
  TCreditsLine Cur;
  // Each line is decoded before its spaces are collapsed, so &nbsp; counts as whitespace. Lines
  // that end up empty are dropped, and the reset clears Link and Heading for the next line.
  auto Flush = [&] {
    Cur.Text = CollapseSpaces(DecodeEntities(Cur.Text));
    if (!Cur.Text.empty()) Lines.push_back(Cur);
    Cur = TCreditsLine();
  };
  bool Skip = false;  // inside <head>, <style> or <script>
  for (size_t i = 0; i < Html.size();) {
    if (Html[i] != L'<') {
      if (!Skip) Cur.Text += Html[i];
      ++i;
      continue;
    }
    size_t E = Html.find(L'>', i);
    // A '<' with no closing '>' ends the parse; the text gathered so far is still flushed below.
    if (E == std::wstring::npos) break;
    std::wstring Tag = Html.substr(i + 1, E - i - 1);
    i = E + 1;
    std::wstring Low = LowerCase(Tag);
    bool Closing = !Low.empty() && Low[0] == L'/';
    std::wstring Name = Low.substr(Closing ? 1 : 0);
    // The name stops at whitespace or '/', so "<br/>" and "<BR >" both give "br".
    Name = Name.substr(0, Name.find_first_of(L" \t\r\n/"));
    if (Name == L"head" || Name == L"style" || Name == L"script") {
      // The skip state is a flag, not a depth count, so any closing head, style or script tag ends
      // skipping.
      Skip = !Closing;
      continue;
    }
    if (Skip) continue;
    if (Name == L"li" || Name == L"p" || Name == L"br" || Name == L"div" || Name == L"tr" || Name == L"ul") {
      Flush();
    } else if (Name == L"h1" || Name == L"h2" || Name == L"h3") {
      Flush();
      // The heading flag is set after the flush, so it applies to the text after "<h2>"; the
      // closing tag flushes that text and clears the flag.
      Cur.Heading = !Closing;
    } else if (Name == L"a" && !Closing) {
      std::wstring Href = AttributeValue(Tag, L"href");
      // Only the first link of a line is kept.
      if (Cur.Link.empty()) Cur.Link = DecodeEntities(Href);
    }
  }
  Flush();
  return Lines;
}

std::wstring HtmlColor(TColor Color) {
  // ColorToRGB turns system colours into concrete RGB first; RGB(255,128,0) gives "#FF8000".
  COLORREF C = ColorToRGB(Color);
  wchar_t Buf[16];
  swprintf(Buf, 16, L"#%.2X%.2X%.2X", GetRValue(C), GetGValue(C), GetBValue(C));
  return Buf;
}

// Shows the lines of a credits page; a click on a line with a link asks the dialog whether it may
// navigate there.
class TCreditsView : public TCustomControl {
 public:
  explicit TCreditsView(TComponent* AOwner) : TCustomControl(AOwner) {}
  std::wstring ClassName() const override { return L"TCreditsView"; }
  void SetLines(std::vector<TCreditsLine> Lines) {
    FLines = std::move(Lines);
    FTop = 0;
    Invalidate();
  }
  const std::vector<TCreditsLine>& Lines() const { return FLines; }
  TColor PageColor = clWindow, TextColor = clWindowText;
  std::function<void(const std::wstring& Address, bool& Cancel)> OnBeforeNavigate;
  int LineHeight() const { return ScaleValue(20); }
  // Links in a blue that reads on the page: deep on a light page, pale on a dark one.
  TColor LinkColor() const {
    COLORREF C = ColorToRGB(PageColor);
    // Weighted brightness with the usual luma weights 0.299, 0.587 and 0.114. White gives 255 and
    // the deep blue; black gives 0 and the pale one.
    int Light = (GetRValue(C) * 299 + GetGValue(C) * 587 + GetBValue(C) * 114) / 1000;
    return Light > 128 ? static_cast<TColor>(RGB(0, 90, 190)) : static_cast<TColor>(RGB(120, 180, 255));
  }
  // The line at a client point, or -1.
  int LineAt(int Y) const {
    // Y is measured from the same 6-pixel top margin that Paint uses, and FTop adds the lines
    // scrolled off the top.
    int I = (Y - ScaleValue(6)) / LineHeight() + FTop;
    return I >= 0 && I < static_cast<int>(FLines.size()) ? I : -1;
  }

 protected:
  void Paint() override {
    TCanvas& C = Canvas();
    RECT R = ClientRect();
    C.Brush().SetColor(PageColor);
    C.FillRect(R);
    C.Font().Assign(Font());
    int Y = ScaleValue(6);
    // Painting starts at the first visible line FTop and stops once a line's top passes the bottom
    // edge.
    for (size_t I = FTop; I < FLines.size(); ++I) {
      const TCreditsLine& L = FLines[I];
      TFontStyles S = 0;
      if (L.Heading) S |= fsBold;
      if (!L.Link.empty()) S |= fsUnderline;
      C.Font().SetStyle(S);
      C.Font().SetColor(L.Link.empty() ? TextColor : LinkColor());
      RECT T{ScaleValue(8), Y, R.right - ScaleValue(8), Y + LineHeight()};
      // DT_NOPREFIX keeps an '&' in the credits text from turning into an underlined accelerator;
      // DT_END_ELLIPSIS cuts long lines to the width.
      C.DrawText(L.Text, T, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
      Y += LineHeight();
      if (Y > R.bottom) break;
    }
  }
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override {
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    int I = LineAt(Y);
    if (I < 0 || FLines[I].Link.empty()) return;
    bool Cancel = false;
    if (OnBeforeNavigate) OnBeforeNavigate(FLines[I].Link, Cancel);
  }
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override {
    if (Msg == WM_MOUSEWHEEL) {
      // Every wheel message scrolls three lines, whatever its size: up towards the top, down
      // towards the end.
      int Delta = GET_WHEEL_DELTA_WPARAM(W) > 0 ? -3 : 3;
      int Max = static_cast<int>(FLines.size()) - 1;
      // FTop stays between 0 and the last line's index; with no lines Max is -1 and FTop stays 0.
      FTop = std::max(0, std::min(Max < 0 ? 0 : Max, FTop + Delta));
      Invalidate();
      Result = 0;
      return true;
    }
    // The cursor is chosen here only over the client area: a hand over a link line, an arrow
    // elsewhere. Returning TRUE stops the default handling from setting it again.
    if (Msg == WM_SETCURSOR && LOWORD(L) == HTCLIENT) {
      POINT P;
      GetCursorPos(&P);
      ::ScreenToClient(Handle(), &P);
      int I = LineAt(P.y);
      ::SetCursor(LoadCursorW(nullptr, I >= 0 && !FLines[I].Link.empty() ? IDC_HAND : IDC_ARROW));
      Result = TRUE;
      return true;
    }
    return TCustomControl::WndProc(Msg, W, L, Result);
  }

 private:
  std::vector<TCreditsLine> FLines;
  int FTop = 0;
};

// ---- The dialog ------------------------------------------------------------------------------

std::function<void(const std::wstring&)> TFrmAbout::OpenExternal = [](const std::wstring& Address) {
  // The default hands the address to the shell's "open" verb. Since the member is static,
  // replacing it affects every about box.
  ShellExecuteW(nullptr, L"open", Address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
};

namespace {

// Reads the file as raw bytes in 64 KiB chunks until ReadFile fails or returns no more data; a
// file that cannot be opened gives an empty string.
std::string ReadWholeFile(const std::wstring& File) {
  std::string Data;
  HANDLE H = CreateFileW(File.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return Data;
  char Buf[65536];
  DWORD Got = 0;
  while (ReadFile(H, Buf, sizeof(Buf), &Got, nullptr) && Got > 0) Data.append(Buf, Got);
  CloseHandle(H);
  return Data;
}

std::wstring ExeFileName() {
  wchar_t Buf[MAX_PATH];
  DWORD N = GetModuleFileNameW(nullptr, Buf, MAX_PATH);
  return std::wstring(Buf, N);
}

// The built-in credits page, one line of HTML per entry; LoadCredits joins them when no
// credits.html is found.
const wchar_t* const BuiltInCredits[] = {
    L"<h2>Quazelbrook uses these components</h2>",
    L"<ul>",
    L"<li><a href=\"https://www.7-zip.org/\">7-Zip</a>: archive formats</li>",
    L"<li><a href=\"https://www.sqlite.org/\">SQLite</a>: databases of the program</li>",
    L"<li><a href=\"https://www.scintilla.org/\">Scintilla and Lexilla</a>: the text viewer</li>",
    L"<li><a href=\"https://www.openssl.org/\">OpenSSL</a>: secure FTP</li>",
    L"<li><a href=\"https://libjpeg-turbo.org/\">libjpeg-turbo</a>: JPEG pictures</li>",
    L"<li><a href=\"https://zlib.net/\">zlib</a>: compression</li>",
    L"<li><a href=\"https://www.mingw-w64.org/\">mingw-w64</a>: the compiler of the program</li>",
    L"</ul>",
    L"<p>Thanks to everyone who translated the program or reported a fault.</p>",
};

TSpTBXLabel* MakeLabel(TFrmAbout* Form, TWinControl* Parent, const wchar_t* Name, int X, int Y, int W, int H) {
  auto* L = new TSpTBXLabel(Form);
  L->SetName(Name);
  L->SetParent(Parent);
  L->SetBounds(X, Y, W, H);
  return L;
}

}  // namespace

TFrmAbout::TFrmAbout(TComponent* AOwner) : TForm(AOwner) {
  SetName(L"FrmAbout");
  SetCaption(L"About Quazelbrook");
  SetBorderStyle(bsSizeToolWin);
  SetPosition(poMainFormCenter);
  SetBounds(0, 0, 520, 460);

  pnlBottom = new TSpTBXPanel(this);
  pnlBottom->SetName(L"pnlBottom");
  pnlBottom->SetParent(this);
  pnlBottom->SetAlign(alBottom);
  pnlBottom->SetHeight(44);
  pnlBottom->SetTBXStyleBackground(true);
  btnOK = new TSpTBXButton(this);
  btnOK->SetName(L"btnOK");
  btnOK->SetParent(pnlBottom);
  btnOK->SetCaption(L"OK");
  btnOK->SetBounds(420, 8, 84, 28);
  btnOK->SetAnchors(akRight | akTop);
  btnOK->ModalResult = mrOk;
  btnOK->Default = true;
  btnOK->Cancel = true;

  pnlVersion = new TSpTBXPanel(this);
  pnlVersion->SetName(L"pnlVersion");
  pnlVersion->SetParent(this);
  pnlVersion->SetAlign(alTop);
  pnlVersion->SetHeight(150);
  pnlVersion->SetTBXStyleBackground(true);
  imgQZIcon = new TPaintBox(this);
  imgQZIcon->SetName(L"imgQZIcon");
  imgQZIcon->SetParent(pnlVersion);
  imgQZIcon->SetBounds(16, 16, 48, 48);
  imgQZIcon->OnPaint = [this](TObject*) {
    if (FIcon && !FIcon->Empty())
      DrawIconEx(imgQZIcon->Canvas().Handle(), 0, 0, FIcon->Handle(), imgQZIcon->Width(), imgQZIcon->Height(), 0,
                 nullptr, DI_NORMAL);
  };
  lblAboutName = MakeLabel(this, pnlVersion, L"lblAboutName", 80, 10, 420, 34);
  lblAboutName->SetCaption(L"Quazelbrook");
  lblAboutTagLine = MakeLabel(this, pnlVersion, L"lblAboutTagLine", 80, 44, 420, 20);
  lblAboutTagLine->SetCaption(L"A file manager with two panes");
  lblAboutVersion = MakeLabel(this, pnlVersion, L"lblAboutVersion", 80, 66, 420, 20);
  lblQZLicense = MakeLabel(this, pnlVersion, L"lblQZLicense", 80, 92, 130, 20);
  lblQZLicense->SetCaption(L"Licence");
  lblDonate = MakeLabel(this, pnlVersion, L"lblDonate", 220, 92, 130, 20);
  lblDonate->SetCaption(L"Donate");
  lblAboutQZHome = MakeLabel(this, pnlVersion, L"lblAboutQZHome", 80, 116, 420, 20);

  SpTBXListBox1 = new TSpTBXListBox(this);
  SpTBXListBox1->SetName(L"SpTBXListBox1");
  SpTBXListBox1->SetParent(this);
  SpTBXListBox1->SetVisible(false);
  // The list box stays hidden; it only holds the built-in page for LoadCredits to read.
  for (const wchar_t* L : BuiltInCredits) SpTBXListBox1->Items().Add(L);

  WebBrowser = new TCreditsView(this);
  WebBrowser->SetName(L"WebBrowser");
  WebBrowser->SetParent(this);
  WebBrowser->SetAlign(alClient);

  // 1. The main form's font, and the sizes grown with it.
  if (TCustomForm* Main = Application.MainForm()) {
    Font().Assign(Main->Font());
    int Size = Main->Font().Size();
    // Scaling by Size/9 is done only at 96 DPI and only when the main font size differs from 9. At
    // size 12, a client height of 300 becomes 400 and the 44-pixel button panel becomes 59.
    if (Size != 9 && Size > 0 && Screen.PixelsPerInch() == 96) {
      SetClientHeight(MulDiv(ClientHeight(), Size, 9));
      SetClientWidth(MulDiv(ClientWidth(), Size, 9));
      pnlBottom->SetHeight(MulDiv(pnlBottom->Height(), Size, 9));
      btnOK->SetWidth(MulDiv(btnOK->Width(), Size, 9));
    }
  }
  // 2. Links.
  FDropToDefaultBrowser = false;
  struct {
    TSpTBXLabel* Label;
    const wchar_t* Constant;
  } Links[] = {{lblQZLicense, L"QZWebSiteLicense"}, {lblDonate, L"QZWebSiteDonate"}, {lblAboutQZHome, L"QZWebSite"}};
  for (auto& L : Links) {
    std::wstring Address = GetLangConstant(L.Constant);
    L.Label->SetHint(Address);
    L.Label->SetShowHint(true);
    L.Label->Underline = true;
    L.Label->SetCursor(crHandPoint);
    // The address is captured by value, so an empty language constant leaves the label doing
    // nothing on click.
    L.Label->OnClick = [Address](TObject*) {
      if (!Address.empty()) OpenExternal(Address);
    };
  }
  lblDonate->Font().SetStyle(fsUnderline);
  lblAboutQZHome->SetCaption(GetLangConstant(L"QZWebSite"));
  // 3. Name and tag line.
  lblAboutName->Font().SetStyle(fsBold);
  // Twice the form's font size, read after step 1, so the name follows the main form's font.
  lblAboutName->Font().SetSize(Font().Size() * 2);
  lblAboutTagLine->Font().SetStyle(fsBold);
  // 4. The program's icon, extra large.
  std::unique_ptr<TIcon> Icon;
  // FIcon is set only when extraction succeeds; otherwise the paint box draws nothing.
  if (SysImageListExtraLarge().ExtractIcon(ExeFileName(), Icon)) FIcon = std::move(Icon);
  // 5. Texts and credits; a failure here leaves the designed texts.
  WebBrowser->OnBeforeNavigate = [this](const std::wstring& A, bool& Cancel) { WebBrowserBeforeNavigate2(A, Cancel); };
  // Exceptions from reading the version resource or the credits file are swallowed, which leaves
  // the captions set above.
  try {
    DKLCFrmAboutBoxLanguageChanged();
    LoadCredits();
  } catch (...) {
  }
}

void TFrmAbout::DKLCFrmAboutBoxLanguageChanged() {
  TCEVersionInfo Info(ExeFileName());
  // Falls back to the fixed program name when the version resource has no product name.
  std::wstring Name = Info.ProductName.empty() ? L"Quazelbrook" : Info.ProductName;
  if (IsPortableMode) Name += L" (" + GetLangConstant(L"QZPortable") + L")";
  lblAboutName->SetCaption(Name);
  lblAboutVersion->SetCaption(Info.ProductVersion);
}

void TFrmAbout::LoadCredits() {
  // Cleared while loading so that no request is sent out; once it is set again at the end, each
  // link click goes to OpenExternal.
  FDropToDefaultBrowser = false;
  std::wstring File = IncludeTrailingPathDelimiter(ProgramFolder) + L"credits.html";
  std::wstring Html;
  // credits.html is used only when ProgramFolder is known and the file exists, and it is decoded
  // as UTF-8.
  if (!ProgramFolder.empty() && FileExists(File)) {
    Html = UTF8ToString(ReadWholeFile(File));
  } else {
    // Entries are joined without separators; line breaks come from the block tags, not from the
    // entry boundaries.
    for (int I = 0; I < SpTBXListBox1->Items().Count(); ++I) Html += SpTBXListBox1->Items()[I];
  }
  WebBrowser->SetLines(ParseCreditsHtml(Html));
  WebBrowserDocumentComplete();
  FDropToDefaultBrowser = true;
}

void TFrmAbout::WebBrowserBeforeNavigate2(const std::wstring& Address, bool& Cancel) {
  // While the flag is off, the request is neither cancelled nor sent out.
  if (!FDropToDefaultBrowser) return;
  Cancel = true;
  OpenExternal(Address);
}

void TFrmAbout::WebBrowserDocumentComplete() {
  // Called after loading and again from DoShow, so a theme change between construction and showing
  // still reaches the page.
  WebBrowser->PageColor = GetThemeColor(1, false);
  WebBrowser->TextColor = GetThemeColor(0, false);
  WebBrowser->Invalidate();
}

void TFrmAbout::DoShow() {
  // The version panel reaches at least 2 pixels below its lowest control.
  int Bottom = 0;
  for (int I = 0; I < pnlVersion->ControlCount(); ++I) {
    TControl* C = pnlVersion->Controls(I);
    Bottom = std::max(Bottom, C->Top() + C->Height());
  }
  if (pnlVersion->Height() < Bottom + 2) pnlVersion->SetHeight(Bottom + 2);
  WebBrowserDocumentComplete();
  ApplyThemeToControls(this);
  TForm::DoShow();
}
