/*
 * Hosts the Scintilla editor, loaded at run time from scintilla.dll and lexilla.dll, as a control
 * of the control layer. LoadScintillaLibraries runs once per process and records in gLoadProblem
 * why a library is unusable; the constructor turns that text into an exception. Once the window
 * exists, InitWnd fetches Scintilla's direct function and pointer, and every later message goes
 * through SPerform to that function. When a window is re-created, SaveWindowState and InitWnd
 * carry the document across by holding a reference in fStateStream. Notifications arrive in
 * CNNotify and are passed on to the Do* methods and their On* events.
 */
#include "viewer/scintilla/SciLexer.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/FixedPitchFont.h"

HMODULE ScintillaModule = nullptr;
HMODULE LexillaModule = nullptr;

namespace {

// Text of the failures found by LoadChecked; each one adds a line that starts with "\r\n", so it
// can be appended straight after the constructor's message.
std::wstring gLoadProblem;
// Set by the first load attempt so that later controls do not retry; ReleaseScintillaLibraries
// clears it.
bool gLoadTried = false;

// The function each library must export for the binding to work with it.
constexpr const char* kScintillaExport = "Scintilla_DirectFunction";
constexpr const char* kLexillaExport = "CreateLexer";

// Returns the running executable's folder, with its trailing separator kept, since callers append
// a file name directly.
std::wstring ProgramFolder() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    // GetModuleFileNameW returns the full buffer size when it truncates, so the path fits only
    // when n is smaller; for example, a 300-character path overflows 260 slots and then fits after
    // the buffer doubles to 520.
    if (n < buf.size()) return ExtractFilePath(std::wstring(buf.data(), n));
    buf.resize(buf.size() * 2);
  }
}

// Loads a library and checks its export; on failure the handle stays null and Problem says why.
HMODULE LoadChecked(const std::vector<std::wstring>& Tries, const char* Export, std::wstring& Problem) {
  DWORD err = 0;
  for (const std::wstring& path : Tries) {
    // Only a path containing a backslash gets LOAD_WITH_ALTERED_SEARCH_PATH, so the DLLs that
    // library needs are looked for in its own folder; a bare name uses the normal search order.
    HMODULE h = LoadLibraryExW(path.c_str(), nullptr,
                               path.find(L'\\') != std::wstring::npos ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    if (!h) {
      err = GetLastError();
      // A load failure moves on to the next candidate and keeps only the last error code.
      continue;
    }
    // A library that loads but lacks the export ends the search without trying later candidates,
    // and it is freed so the handle stays null.
    if (!GetProcAddress(h, Export)) {
      FreeLibrary(h);
      Problem += L"\r\n" + path + L" does not export " + UTF8ToString(Export) + L".";
      return nullptr;
    }
    return h;
  }
  // Reached only when no candidate loaded: the last error is reported under the first path's name,
  // which needs Tries to be non-empty.
  Problem += L"\r\n" + Tries.front() + L" could not be loaded: " + SysErrorMessage(err);
  return nullptr;
}

// Frees the library if one is loaded and always nulls the handle, so a second call does nothing.
void FreeLib(HMODULE& H) {
  if (H) FreeLibrary(H);
  H = nullptr;
}

struct TCodePageName {
  const wchar_t* Name;
  CodePageType Value;
};
// Shared by both lookup directions; a linear scan returns the first match, so the order only
// matters if two entries had the same name or value.
const TCodePageName kCodePageNames[] = {
    {L"cpDefault", cpDefault},
    {L"cpAnsi", cpAnsi},
    {L"cpUTF8", cpUTF8},
    {L"cpBaltic", cpBaltic},
    {L"cpChineseBig5", cpChineseBig5},
    {L"cpEastEurope", cpEastEurope},
    {L"cpCyrillic", cpCyrillic},
    {L"cpGB2312", cpGB2312},
    {L"cpGreek", cpGreek},
    {L"cpHangul", cpHangul},
    {L"cpMac", cpMac},
    {L"cpOEM", cpOEM},
    {L"cpRussian", cpRussian},
    {L"cpShiftJIS", cpShiftJIS},
    {L"cpSymbol", cpSymbol},
    {L"cpTurkish", cpTurkish},
    {L"cpJohab", cpJohab},
    {L"cpHebrew", cpHebrew},
    {L"cpArabic", cpArabic},
    {L"cpVietnamese", cpVietnamese},
    {L"cpThai", cpThai},
};

// The default word-character set given by the constructor, digits included.
const char kWordCharsWithDigits[] = "_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Used by SetWordChars for an empty argument: letters and underscore only, without digits.
const char kWordCharsLetters[] = "_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A fixed ASCII test used by FindWordAtCaret; it does not follow FWordChars, so a word found at
// the caret can differ from Scintilla's own word movement.
bool IsWordChar(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_';
}

}  // namespace

const std::wstring& ScintillaLoadProblem() { return gLoadProblem; }

void LoadScintillaLibraries() {
  // Once per process (and never after the viewer's replacement): a library missing now stays
  // missing, and every creation reports it.
  if (gLoadTried) return;
  gLoadTried = true;
  gLoadProblem.clear();
  std::wstring dir = ProgramFolder();
  // Only a handle that is still null is loaded, so a module placed earlier by
  // ReplaceScintillaLibraries is kept.
  if (!ScintillaModule)
    ScintillaModule = LoadChecked({dir + L"scintilla.dll", L"scintilla.dll"}, kScintillaExport, gLoadProblem);
  if (!LexillaModule) LexillaModule = LoadChecked({dir + L"lexilla.dll", L"lexilla.dll"}, kLexillaExport, gLoadProblem);
}

bool ReplaceScintillaLibraries(const std::wstring& ScintillaPath, const std::wstring& LexillaPath) {
  // Releasing first also clears gLoadProblem, so the message afterwards describes only these two
  // paths.
  ReleaseScintillaLibraries();
  // Marked as tried so that a later control's LoadScintillaLibraries does not fall back to the
  // default copies after a failed replacement.
  gLoadTried = true;
  ScintillaModule = LoadChecked({ScintillaPath}, kScintillaExport, gLoadProblem);
  LexillaModule = LoadChecked({LexillaPath}, kLexillaExport, gLoadProblem);
  // Each library is loaded even if the other fails, so gLoadProblem can list both failures.
  return ScintillaModule && LexillaModule;
}

void ReleaseScintillaLibraries() {
  FreeLib(ScintillaModule);
  FreeLib(LexillaModule);
  gLoadProblem.clear();
  // Clearing the flag lets the next LoadScintillaLibraries try again from scratch.
  gLoadTried = false;
}

bool CodePageTypeToIdent(CodePageType Value, std::wstring& Name) {
  for (const TCodePageName& n : kCodePageNames)
    if (n.Value == Value) {
      Name = n.Name;
      return true;
    }
  return false;
}

bool IdentToCodePageType(const std::wstring& Name, CodePageType& Value) {
  for (const TCodePageName& n : kCodePageNames)
    if (SameText(Name, n.Name)) {
      Value = n.Value;
      return true;
    }
  return false;
}

// --- the control --------------------------------------------------------------------------------

TScintillaBase::TScintillaBase(TComponent* AOwner) : TWinControl(AOwner) {
  // Creating a control triggers the load, so the libraries are loaded only when a control is first
  // made.
  LoadScintillaLibraries();
  if (!ScintillaModule || !LexillaModule)
    throw Exception(
        L"\"Scintilla.dll\" or \"Lexilla.dll\" wasn't found. Please make sure is located on the System Path.\r\n"
        L"Scintilla.dll is the Scintilla editing component (scintilla.org).\r\n"
        L"Lexilla.dll is its lexer library, Lexilla (scintilla.org/Lexilla.html)." +
        gLoadProblem);
  // Defaults for a new control; FWordChars is only stored here and is sent to Scintilla in
  // InitWnd, because no window exists yet.
  FWidth = 185;
  FHeight = 89;
  FTabStop = true;
  FParentFont = false;
  FParentColor = false;
  FColor = clWindow;
  FWordChars = kWordCharsWithDigits;
}

TScintillaBase::~TScintillaBase() {
  // Here, not in the base: the base's DestroyWnd would copy the whole document as window text.
  BeginDestroy();
  DestroyHandle();
}

COLORREF TScintillaBase::SciColor(TColor Color) { return ColorToRGB(Color); }

void TScintillaBase::CreateParams(TCreateParams& P) {
  TWinControl::CreateParams(P);
  // Uses the window class registered by the Scintilla DLL, so the window only exists after
  // scintilla.dll has loaded.
  P.WinClassName = L"Scintilla";
  P.OwnClass = false;
  P.Style |= WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL;
  // The border is a creation style, which is why SetBorderStyle has to re-create the window.
  if (FBorderStyle == bsSingle) P.ExStyle |= WS_EX_CLIENTEDGE;
}

void TScintillaBase::CreateWnd() {
  FCreating = true;
  try {
    TWinControl::CreateWnd();
  } catch (...) {
    // The flag is reset before rethrowing, so a failed creation never leaves FCreating set.
    FCreating = false;
    throw;
  }
  FCreating = false;
}

void TScintillaBase::InitWnd() {
  TWinControl::InitWnd();
  // Every message after this point skips the window message queue and goes to the direct function
  // with this instance pointer; both are fetched again for each new window.
  SCPerform = reinterpret_cast<TDirectFunction>(SendMessageW(FHandle, SCI_GETDIRECTFUNCTION, 0, 0));
  sccmdctr = static_cast<sptr_t>(SendMessageW(FHandle, SCI_GETDIRECTPOINTER, 0, 0));
  if (!SCPerform || !sccmdctr) throw ESciException(L"The Scintilla window gives no direct function.");
  if (fStateStream.Valid) {
    // SETDOCPOINTER gives the new window its own reference, and RELEASEDOCUMENT then drops the
    // reference SaveWindowState added, leaving only the window's reference; swapping these two
    // calls would free the document first.
    SCPerform(sccmdctr, SCI_SETDOCPOINTER, 0, reinterpret_cast<sptr_t>(fStateStream.Document));
    SCPerform(sccmdctr, SCI_RELEASEDOCUMENT, 0, reinterpret_cast<sptr_t>(fStateStream.Document));
    SCPerform(sccmdctr, SCI_SETREADONLY, fStateStream.ReadOnly, 0);
    SCPerform(sccmdctr, SCI_SETWRAPMODE, static_cast<uptr_t>(fStateStream.WrapMode), 0);
    // The reset clears Valid, so a later window made without a prior save starts with a new
    // document.
    fStateStream = TSavedState{};
  }
  // A new window starts with Scintilla's defaults, so the stored code page, word characters and
  // font are sent again every time a window is made.
  SCPerform(sccmdctr, SCI_SETCODEPAGE, static_cast<uptr_t>(FCodePage), 0);
  SCPerform(sccmdctr, SCI_SETWORDCHARS, 0, reinterpret_cast<sptr_t>(FWordChars.c_str()));
  ApplyFontToDefaultStyle();
}

void TScintillaBase::SaveWindowState() {
  // With no window or no direct function there is nothing to save, and Valid keeps its old value.
  if (!FHandle || !SCPerform) return;
  fStateStream.Document = reinterpret_cast<void*>(SCPerform(sccmdctr, SCI_GETDOCPOINTER, 0, 0));
  // Our reference keeps the document alive while no window shows it.
  SCPerform(sccmdctr, SCI_ADDREFDOCUMENT, 0, reinterpret_cast<sptr_t>(fStateStream.Document));
  fStateStream.ReadOnly = SCPerform(sccmdctr, SCI_GETREADONLY, 0, 0) != 0;
  fStateStream.WrapMode = static_cast<int>(SCPerform(sccmdctr, SCI_GETWRAPMODE, 0, 0));
  fStateStream.Valid = true;
}

void TScintillaBase::DestroyWnd() {
  if (!FHandle) return;
  // Saved only when the window is being re-created, not when the control is being destroyed.
  if (!Destroying()) SaveWindowState();
  // Not the control layer's DestroyWnd: it would copy the whole document as the window's text.
  DestroyWindow(FHandle);
  // Nulling these makes ApplyFontToDefaultStyle and ColorChanged skip until InitWnd sets them
  // again; SPerform calls HandleNeeded to rebuild the window first.
  SCPerform = nullptr;
  sccmdctr = 0;
}

void TScintillaBase::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The document and the saved settings survive the re-creation through SaveWindowState and
  // InitWnd.
  RecreateWnd();
}

sptr_t TScintillaBase::SPerform(unsigned Msg, uptr_t WParam, sptr_t LParam) {
  // In dummy mode no window is ever created; each message is only reported and returns 0, so
  // getters read as 0, false or empty.
  if (FDummy) {
    if (OnMsgSent) OnMsgSent(this, Msg, WParam, LParam);
    return 0;
  }
  HandleNeeded();
  return SCPerform(sccmdctr, Msg, WParam, LParam);
}

std::string TScintillaBase::SPerformString(unsigned Msg, uptr_t WParam) {
  sptr_t n = SPerform(Msg, WParam, 0);
  // Zero or a negative length means no text, and no second call is made.
  if (n <= 0) return std::string();
  // One extra byte holds the zero Scintilla writes after the text; for n = 5 the buffer is 6 bytes
  // and is cut back to 5 afterwards.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  SPerform(Msg, WParam, reinterpret_cast<sptr_t>(s.data()));
  s.resize(static_cast<size_t>(n));
  // Some results end in the terminating zero they count.
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

void TScintillaBase::ApplyFontToDefaultStyle() {
  if (!FHandle || !SCPerform) return;
  // The editor shows code in columns: a missing or proportional face gives way to a fixed one.
  std::string face = UTF8Encode(FixedPitchFontName(FFont.Name(), FFont.Charset()));
  SCPerform(sccmdctr, SCI_STYLESETFONT, STYLE_DEFAULT, reinterpret_cast<sptr_t>(face.c_str()));
  SCPerform(sccmdctr, SCI_STYLESETSIZE, STYLE_DEFAULT, FFont.Size());
  SCPerform(sccmdctr, SCI_STYLESETCHARACTERSET, STYLE_DEFAULT, FFont.Charset());
  SCPerform(sccmdctr, SCI_STYLESETITALIC, STYLE_DEFAULT, (FFont.Style() & fsItalic) ? 1 : 0);
  SCPerform(sccmdctr, SCI_STYLESETBOLD, STYLE_DEFAULT, (FFont.Style() & fsBold) ? 1 : 0);
  SCPerform(sccmdctr, SCI_STYLESETUNDERLINE, STYLE_DEFAULT, (FFont.Style() & fsUnderline) ? 1 : 0);
  SCPerform(sccmdctr, SCI_STYLESETFORE, STYLE_DEFAULT, static_cast<sptr_t>(SciColor(FFont.Color())));
  SCPerform(sccmdctr, SCI_STYLESETBACK, STYLE_DEFAULT, static_cast<sptr_t>(SciColor(FColor)));
  // STYLECLEARALL copies the default style to every style, so it must come last; it also resets
  // colours set on individual styles.
  SCPerform(sccmdctr, SCI_STYLECLEARALL, 0, 0);
}

void TScintillaBase::FontChanged() {
  TWinControl::FontChanged();
  ApplyFontToDefaultStyle();
}

void TScintillaBase::ColorChanged() {
  TWinControl::ColorChanged();
  if (!FHandle || !SCPerform) return;
  // Only the background changes, but STYLECLEARALL still copies the whole default style over every
  // other style.
  SCPerform(sccmdctr, SCI_STYLESETBACK, STYLE_DEFAULT, static_cast<sptr_t>(SciColor(FColor)));
  SCPerform(sccmdctr, SCI_STYLECLEARALL, 0, 0);
}

bool TScintillaBase::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  switch (Msg) {
    case WM_GETDLGCODE: {
      // Arrows and characters are always requested from the dialog manager, while Tab and Enter
      // depend on the two flags.
      Result = DefaultHandler(Msg, W, L) | DLGC_WANTARROWS | DLGC_WANTCHARS;
      if (FWantTabs)
        Result |= DLGC_WANTTAB;
      else
        Result &= ~static_cast<LRESULT>(DLGC_WANTTAB);
      // Without DLGC_WANTALLKEYS, Enter goes to the dialog (its default button, for example)
      // instead of the editor.
      if (!FWantReturns) Result &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
      return true;
    }
    case WM_MOUSEMOVE:
      // Covers a mouse capture still held with no button down: once the pointer leaves the client
      // area the capture is released, so other windows get the mouse again.
      if (FForceMouseRelease && !(W & (MK_LBUTTON | MK_RBUTTON)) && GetCapture() == FHandle) {
        // The casts to short keep negative coordinates when the pointer is left of or above the
        // window.
        POINT P{static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L))};
        RECT R;
        GetClientRect(FHandle, &R);
        if (!PtInRect(&R, P)) ReleaseCapture();
      }
      break;
    default: break;
  }
  return TWinControl::WndProc(Msg, W, L, Result);
}

bool TScintillaBase::CNNotify(NMHDR* Header, LRESULT& Result) {
  (void)Result;
  // Ignores notifications from other windows, including child windows that report through this
  // control.
  if (!Header || Header->hwndFrom != FHandle) return false;
  // The cast is valid because SCNotification begins with the NMHDR header that Scintilla sends.
  const auto& N = *reinterpret_cast<const SCNotification*>(Header);
  switch (Header->code) {
    case SCN_STYLENEEDED: DoStyleNeeded(N.position); break;
    case SCN_CHARADDED: DoCharAdded(N.ch); break;
    case SCN_SAVEPOINTREACHED: DoSavePointReached(); break;
    case SCN_SAVEPOINTLEFT: DoSavePointLeft(); break;
    case SCN_MODIFYATTEMPTRO: DoModifyAttemptRO(); break;
    case SCN_DOUBLECLICK: DoDoubleClick(); break;
    case SCN_UPDATEUI: DoUpdateUI(); break;
    case SCN_MODIFIED: DoModified(N); break;
    case SCN_MACRORECORD: DoMacroRecord(N.message, N.wParam, N.lParam); break;
    case SCN_MARGINCLICK: DoMarginClick(N.modifiers, N.position, N.margin); break;
    case SCN_NEEDSHOWN: DoNeedShown(N.position, N.length); break;
    case SCN_PAINTED: DoPainted(); break;
    case SCN_USERLISTSELECTION: DoUserListSelection(N.listType, N.text); break;
    case SCN_DWELLSTART: DoDwellStart(N.position); break;
    case SCN_DWELLEND: DoDwellEnd(N.position); break;
    case SCN_ZOOM: DoZoom(); break;
    case SCN_HOTSPOTCLICK: DoHotSpotClick(N.modifiers, N.position); break;
    case SCN_HOTSPOTDOUBLECLICK: DoHotSpotDoubleClick(N.modifiers, N.position); break;
    case SCN_CALLTIPCLICK: DoCallTipClick(N.position); break;
    case SCN_AUTOCSELECTION: DoAutoCSelection(N.text); break;
    default: return false;  // on to the default handling
  }
  // Handled notifications also return false, so the control layer's default handling still runs
  // after the event.
  return false;
}

void TScintillaBase::DoCharAdded(int Ch) {
  if (OnCharAdded) OnCharAdded(this, Ch);
}
void TScintillaBase::DoUserListSelection(int ListType, const char* Text) {
  if (OnUserListSelection) OnUserListSelection(this, ListType, Text);
}
void TScintillaBase::DoUpdateUI() {
  if (OnUpdateUI) OnUpdateUI(this);
}
void TScintillaBase::DoModified(const SCNotification& N) {
  if (OnModified)
    OnModified(this, N.position, N.modificationType, N.text, N.length, N.linesAdded, N.line, N.foldLevelNow,
               N.foldLevelPrev);
}
void TScintillaBase::DoMarginClick(int Modifiers, Sci_Position Position, int Margin) {
  if (OnMarginClick) OnMarginClick(this, Modifiers, Position, Margin);
}
void TScintillaBase::DoSavePointReached() {
  // FDirty follows Scintilla's save point: reaching it clears the flag, and leaving it sets it.
  FDirty = false;
  if (OnSavePointReached) OnSavePointReached(this);
}
void TScintillaBase::DoSavePointLeft() {
  FDirty = true;
  if (OnSavePointLeft) OnSavePointLeft(this);
}
void TScintillaBase::DoStyleNeeded(Sci_Position Position) {
  if (OnStyleNeeded) OnStyleNeeded(this, Position);
}
void TScintillaBase::DoModifyAttemptRO() {
  if (OnModifyAttemptRO) OnModifyAttemptRO(this);
}
void TScintillaBase::DoDoubleClick() {
  if (OnDoubleClick) OnDoubleClick(this);
}
void TScintillaBase::DoNeedShown(Sci_Position Position, Sci_Position Len) {
  if (OnNeedShown) OnNeedShown(this, Position, Len);
}
void TScintillaBase::DoPainted() {
  if (OnPainted) OnPainted(this);
}
void TScintillaBase::DoDwellStart(Sci_Position Position) {
  if (OnDwellStart) OnDwellStart(this, Position);
}
void TScintillaBase::DoDwellEnd(Sci_Position Position) {
  if (OnDwellEnd) OnDwellEnd(this, Position);
}
void TScintillaBase::DoZoom() {
  if (OnZoom) OnZoom(this);
}
void TScintillaBase::DoHotSpotClick(int Modifiers, Sci_Position Position) {
  if (OnHotSpotClick) OnHotSpotClick(this, Modifiers, Position);
}
void TScintillaBase::DoHotSpotDoubleClick(int Modifiers, Sci_Position Position) {
  if (OnHotSpotDoubleClick) OnHotSpotDoubleClick(this, Modifiers, Position);
}
void TScintillaBase::DoMacroRecord(int Msg, uptr_t WParam, sptr_t LParam) {
  if (OnMacroRecord) OnMacroRecord(this, Msg, WParam, LParam);
}
void TScintillaBase::DoCallTipClick(Sci_Position Position) {
  if (OnCallTipClick) OnCallTipClick(this, Position);
}
void TScintillaBase::DoAutoCSelection(const char* Text) {
  if (OnAutoCSelection) OnAutoCSelection(this, Text);
}

// --- members that differ from the rule ----------------------------------------------------------

void TScintillaBase::SetLexerLanguage(const std::string& Language) {
  // The CreateLexer export is looked up once per control and stored; if Lexilla is not loaded, the
  // pointer stays null.
  if (!CreateLexer && LexillaModule)
    CreateLexer =
        reinterpret_cast<TCreateLexer>(reinterpret_cast<void*>(GetProcAddress(LexillaModule, kLexillaExport)));
  // An unknown name (and "container") gives no lexer object: the document is then left unstyled.
  void* lexer = CreateLexer ? CreateLexer(Language.c_str()) : nullptr;
  // A null lexer is still sent, which removes any lexer the document had.
  SPerform(SCI_SETILEXER, 0, reinterpret_cast<sptr_t>(lexer));
}

Sci_Position TScintillaBase::GetStyledText(TTextRangeFull& Tr) {
  return static_cast<Sci_Position>(SPerform(SCI_GETSTYLEDTEXTFULL, 0, reinterpret_cast<sptr_t>(&Tr)));
}

Sci_Position TScintillaBase::GetTextRange(TTextRangeFull& Tr) {
  return static_cast<Sci_Position>(SPerform(SCI_GETTEXTRANGEFULL, 0, reinterpret_cast<sptr_t>(&Tr)));
}

Sci_Position TScintillaBase::FindTextX(int Flags, TTextToFindFull& Ft) {
  return static_cast<Sci_Position>(
      SPerform(SCI_FINDTEXTFULL, static_cast<uptr_t>(Flags), reinterpret_cast<sptr_t>(&Ft)));
}

Sci_Position TScintillaBase::FormatRange(bool Draw, TRangeToFormatFull& Fr) {
  // Draw 1 renders the range, while 0 only measures it; in both cases the result is the position
  // after the last character that fits.
  return static_cast<Sci_Position>(SPerform(SCI_FORMATRANGEFULL, Draw ? 1 : 0, reinterpret_cast<sptr_t>(&Fr)));
}

void TScintillaBase::SetSelFore(bool UseSetting, TColor Fore) {
  (void)UseSetting;
  (void)Fore;
}

void TScintillaBase::SetCodePage(CodePageType Value) {
  FCodePage = Value;
  // Stored even without a window, so InitWnd applies it when the window is created.
  if (FHandle) SPerform(SCI_SETCODEPAGE, static_cast<uptr_t>(Value));
}

CodePageType TScintillaBase::GetCodePage() {
  // Reads the live value from the window if one exists, otherwise the stored one; it never creates
  // a window.
  return FHandle ? static_cast<CodePageType>(SPerform(SCI_GETCODEPAGE)) : FCodePage;
}

void TScintillaBase::SetWordChars(const std::string& Chars) {
  // Stored so that a re-created window receives it again in InitWnd.
  FWordChars = Chars.empty() ? std::string(kWordCharsLetters) : Chars;
  SPerform(SCI_SETWORDCHARS, 0, reinterpret_cast<sptr_t>(FWordChars.c_str()));
}

void TScintillaBase::SetWordWrap(TWordWrapType Value) { SPerform(SCI_SETWRAPMODE, static_cast<uptr_t>(Value)); }

TWordWrapType TScintillaBase::GetWordWrap() { return static_cast<TWordWrapType>(SPerform(SCI_GETWRAPMODE)); }

void TScintillaBase::SetModified(bool Value) {
  // Only false has an effect: it makes the current state the save point, which also triggers
  // SCN_SAVEPOINTREACHED and clears FDirty. True sends nothing.
  if (!Value) SPerform(SCI_SETSAVEPOINT);
}

bool TScintillaBase::Modified() { return SPerform(SCI_GETMODIFY) != 0; }

Sci_Position TScintillaBase::SelStart() { return static_cast<Sci_Position>(SPerform(SCI_GETSELECTIONSTART)); }

void TScintillaBase::SetSelStart(Sci_Position Value) {
  // Anchor and caret are both set to Value, so the selection collapses and SelLength becomes 0.
  SPerform(SCI_SETSEL, static_cast<uptr_t>(Value), static_cast<sptr_t>(Value));
}

Sci_Position TScintillaBase::SelLength() {
  // A rectangular selection adds up its rows; for example, three rows of 4 characters give 12.
  if (SPerform(SCI_GETSELECTIONMODE) == SC_SEL_RECTANGLE) {
    Sci_Position total = 0;
    auto n = static_cast<int>(SPerform(SCI_GETSELECTIONS));
    for (int i = 0; i < n; ++i)
      total += static_cast<Sci_Position>(SPerform(SCI_GETSELECTIONNEND, static_cast<uptr_t>(i)) -
                                         SPerform(SCI_GETSELECTIONNSTART, static_cast<uptr_t>(i)));
    return total;
  }
  return static_cast<Sci_Position>(SPerform(SCI_GETSELECTIONEND) - SPerform(SCI_GETSELECTIONSTART));
}

void TScintillaBase::SetSelLength(Sci_Position Value) {
  // Moves only the selection end; with SelStart 10 and Value 5 the end becomes 15.
  SPerform(SCI_SETSELECTIONEND, static_cast<uptr_t>(SelStart() + Value));
}

std::string TScintillaBase::SelText() { return SPerformString(SCI_GETSELTEXT); }

void TScintillaBase::SetSelText(const std::string& Value) {
  SPerform(SCI_REPLACESEL, 0, reinterpret_cast<sptr_t>(Value.c_str()));
}

void TScintillaBase::CopyFrom(TScintillaBase* Source) {
  if (!Source) return;
  // The setters apply each value to the live window if there is one; the source's code page is
  // read from its window when it has one.
  SetTabStop(Source->TabStop());
  SetParentShowHint(Source->ParentShowHint());
  FClearUndoAfterSave = Source->FClearUndoAfterSave;
  SetColor(Source->Color());
  SetWordChars(Source->FWordChars);
  Font().Assign(Source->Font());
  SetCodePage(Source->GetCodePage());
}

// --- built on the family ------------------------------------------------------------------------

void TScintillaBase::GetRange(Sci_Position Start, Sci_Position End, std::string& Text) {
  Text.clear();
  // An empty or reversed range returns an empty string without sending a message.
  if (End <= Start) return;
  // One extra byte is allocated for the terminating zero; for Start 4 and End 9 the buffer is 6
  // bytes and the result is 5 characters.
  std::string buf(static_cast<size_t>(End - Start) + 1, '\0');
  TTextRangeFull tr{{Start, End}, buf.data()};
  Sci_Position n = GetTextRange(tr);
  // The length Scintilla reports sets the result size, and a negative return is clamped to 0.
  buf.resize(static_cast<size_t>(std::max<Sci_Position>(n, 0)));
  Text = std::move(buf);
}

Sci_Position TScintillaBase::GetCurrentLineNumber() {
  // Returns the line of the caret, not of the anchor.
  return static_cast<Sci_Position>(SPerform(SCI_LINEFROMPOSITION, static_cast<uptr_t>(SPerform(SCI_GETCURRENTPOS))));
}

std::string TScintillaBase::RangeExtendAndGrab(Sci_Position& SelStartPos, Sci_Position& SelEndPos,
                                               const std::function<bool(char Ch)>& Test, bool StripEol) {
  // The range is widened only when it is empty and a test is given; for example, the caret at 5 in
  // "foo_bar baz" spreads to 0..7.
  if (SelStartPos == SelEndPos && Test) {
    Sci_Position length = GetLength();
    while (SelStartPos > 0 && Test(static_cast<char>(GetCharAt(SelStartPos - 1)))) --SelStartPos;
    while (SelEndPos < length && Test(static_cast<char>(GetCharAt(SelEndPos)))) ++SelEndPos;
  }
  std::string text;
  GetRange(SelStartPos, SelEndPos, text);
  // Removes a single line end: a CRLF pair, or else one CR or LF.
  if (StripEol) {
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
      text.resize(text.size() - 2);
    else if (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
      text.pop_back();
  }
  return text;
}

void TScintillaBase::FindWordAtCaret(Sci_Position& Start, Sci_Position& End) {
  Start = SelStart();
  End = static_cast<Sci_Position>(SPerform(SCI_GETSELECTIONEND));
  RangeExtendAndGrab(Start, End, IsWordChar, false);
}

bool TScintillaBase::SelectWordAtCaret() {
  Sci_Position s, e;
  FindWordAtCaret(s, e);
  SetSel(s, e);
  // True only when a non-empty word was found; otherwise the selection collapses to the caret.
  return e > s;
}

void TScintillaBase::AddTextStr(const std::string& Value) {
  // The length is passed explicitly, so embedded zero bytes are included.
  SPerform(SCI_ADDTEXT, Value.size(), reinterpret_cast<sptr_t>(Value.c_str()));
}

void TScintillaBase::LinkTo(TScintillaBase* Other) {
  // The two controls then share one document, so an edit in either one shows in both.
  if (Other) SetDocPointer(reinterpret_cast<void*>(Other->SPerform(SCI_GETDOCPOINTER)));
}

void TScintillaBase::UnLink() { SetDocPointer(nullptr); }

void TScintillaBase::DisableAllEvents(bool Disable) {
  if (Disable) {
    // Stores the current modification mask and then blocks all modification events; re-enabling
    // restores the mask read by the last Disable call.
    oldmodeventmask = static_cast<int>(SPerform(SCI_GETMODEVENTMASK));
    SPerform(SCI_SETMODEVENTMASK, 0);
  } else if (oldmodeventmask != 0) {
    SPerform(SCI_SETMODEVENTMASK, static_cast<uptr_t>(oldmodeventmask));
  }
}
