#pragma once
// TScintillaBase: the Scintilla editor window as a control of the control layer, with Scintilla's
// messages as typed operations, for Scintilla 5 with the lexers in the separate Lexilla library.
//
// Both libraries are loaded at run time, never linked: LoadScintillaLibraries takes them from the
// program folder (else the system search order); the viewer mode replaces them with the copies
// in "Resources\Scintilla" (ReplaceScintillaLibraries). A library that is missing, or that lacks
// the functions the binding calls, counts as not loaded: creating a control then raises an
// exception whose message says which one and why, and the source view stays unavailable.
//
// The wrapper family (one member per message of Scintilla's interface: AddText, GetCharAt,
// StyleSetFore ...) is generated at build time from the interface description of the same
// Scintilla source the DLL is built from (tools/lib/scintilla-family.py). Ranges use Scintilla's
// own *Full structures, so positions are pointer-sized (64-bit on x86_64). Conventions of the
// family: colours may name system colours and are sent as RGB; Booleans go as 1/0; text is 8-bit
// in the document's code page; a text result comes back as a std::string.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Scintilla.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"

// The module handles of the two libraries (null when not loaded).
extern HMODULE ScintillaModule;
extern HMODULE LexillaModule;
// Why the libraries are not usable, for the message of a failed creation ("" when both are).
const std::wstring& ScintillaLoadProblem();

// Loads both libraries from the program folder, else by plain name through the system search
// order; a library already loaded stays. Called by every control's creation, so a process that
// never shows source code never loads them.
void LoadScintillaLibraries();
// Frees the loaded libraries and loads these two by full path, without a fallback (the viewer
// process takes the copies in "Resources\Scintilla"). True when both loaded and are usable.
bool ReplaceScintillaLibraries(const std::wstring& ScintillaPath, const std::wstring& LexillaPath);
// Frees both (the end of a process, and tests).
void ReleaseScintillaLibraries();

// Code pages and character sets as the forms name them.
using CodePageType = int;
constexpr CodePageType cpDefault = 1, cpAnsi = 0, cpUTF8 = 65001, cpBaltic = 186, cpChineseBig5 = 136,
                       cpEastEurope = 238, cpCyrillic = 1251, cpGB2312 = 134, cpGreek = 161, cpHangul = 129, cpMac = 77,
                       cpOEM = 255, cpRussian = 204, cpShiftJIS = 128, cpSymbol = 2, cpTurkish = 162, cpJohab = 130,
                       cpHebrew = 177, cpArabic = 178, cpVietnamese = 163, cpThai = 222;
// "cpUTF8" <-> 65001; false for an unknown name or value.
bool CodePageTypeToIdent(CodePageType Value, std::wstring& Name);
bool IdentToCodePageType(const std::wstring& Name, CodePageType& Value);

using TSci_Position = Sci_Position;
using TCharacterRangeFull = Sci_CharacterRangeFull;
using TTextRangeFull = Sci_TextRangeFull;
using TTextToFindFull = Sci_TextToFindFull;
using TRangeToFormatFull = Sci_RangeToFormatFull;

enum TWordWrapType { sciNoWrap, sciWrap, sciWrapChar };
// A control's border: the form layer's bsNone and bsSingle.
using TBorderStyle = TFormBorderStyle;

class ESciException : public Exception {
 public:
  using Exception::Exception;
};

class TScintillaBase;
using TSCEvent = std::function<void(TObject* Sender)>;
using TSCPositionEvent = std::function<void(TObject* Sender, Sci_Position Position)>;
using TSCCharAddedEvent = std::function<void(TObject* Sender, int Ch)>;
using TSCModifiedEvent =
    std::function<void(TObject* Sender, Sci_Position Position, int ModificationType, const char* Text, Sci_Position Len,
                       Sci_Position LinesAdded, Sci_Position Line, int FoldLevelNow, int FoldLevelPrev)>;
using TSCMacroRecordEvent = std::function<void(TObject* Sender, int Msg, uptr_t WParam, sptr_t LParam)>;
using TSCMarginClickEvent = std::function<void(TObject* Sender, int Modifiers, Sci_Position Position, int Margin)>;
using TSCNeedShownEvent = std::function<void(TObject* Sender, Sci_Position Position, Sci_Position Len)>;
using TSCUserListSelectionEvent = std::function<void(TObject* Sender, int ListType, const char* Text)>;
using TSCHotSpotEvent = std::function<void(TObject* Sender, int Modifiers, Sci_Position Position)>;
using TSCTextEvent = std::function<void(TObject* Sender, const char* Text)>;
// Reports a message instead of sending it (dummy mode).
using TSCMsgSentEvent = std::function<void(TObject* Sender, unsigned Msg, uptr_t WParam, sptr_t LParam)>;

class TScintillaBase : public TWinControl {
 public:
  // Raises when either library is not loaded (see LoadScintillaLibraries).
  explicit TScintillaBase(TComponent* AOwner);
  ~TScintillaBase() override;
  std::wstring ClassName() const override { return L"TScintillaBase"; }

  // Sends a message through Scintilla's direct function (the window is made first).
  sptr_t SPerform(unsigned Msg, uptr_t WParam = 0, sptr_t LParam = 0);
  // A text result: asks its length, then fills it.
  std::string SPerformString(unsigned Msg, uptr_t WParam = 0);

#include "SciLexerFamily.inc"

  // Members that differ from the rule.
  void SetLexerLanguage(const std::string& Language);  // Lexilla's CreateLexer + SCI_SETILEXER
  Sci_Position GetStyledText(TTextRangeFull& Tr);
  Sci_Position GetTextRange(TTextRangeFull& Tr);
  Sci_Position FindTextX(int Flags, TTextToFindFull& Ft);
  Sci_Position FormatRange(bool Draw, TRangeToFormatFull& Fr);
  void SetSelFore(bool UseSetting, TColor Fore);  // sends nothing: selected text keeps its colours
  void SetCodePage(CodePageType Value);
  CodePageType GetCodePage();
  void SetWordChars(const std::string& Chars);
  const std::string& WordChars() const { return FWordChars; }
  void SetWordWrap(TWordWrapType Value);
  TWordWrapType GetWordWrap();
  void SetModified(bool Value);
  bool Modified();
  Sci_Position SelStart();
  void SetSelStart(Sci_Position Value);
  Sci_Position SelLength();
  void SetSelLength(Sci_Position Value);
  std::string SelText();
  void SetSelText(const std::string& Value);
  virtual void CopyFrom(TScintillaBase* Source);

  // Built on the family.
  void GetRange(Sci_Position Start, Sci_Position End, std::string& Text);
  Sci_Position GetCurrentLineNumber();
  std::string RangeExtendAndGrab(Sci_Position& SelStart, Sci_Position& SelEnd, const std::function<bool(char Ch)>& Test,
                                 bool StripEol);
  void FindWordAtCaret(Sci_Position& Start, Sci_Position& End);
  bool SelectWordAtCaret();
  void AddTextStr(const std::string& Value);
  void LinkTo(TScintillaBase* Other);
  void UnLink();
  void DisableAllEvents(bool Disable);

  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool Dirty() const { return FDirty; }
  bool Dummy() const { return FDummy; }
  void SetDummy(bool Value) { FDummy = Value; }
  bool ClearUndoAfterSave() const { return FClearUndoAfterSave; }
  void SetClearUndoAfterSave(bool Value) { FClearUndoAfterSave = Value; }
  bool WantReturns() const { return FWantReturns; }
  void SetWantReturns(bool Value) { FWantReturns = Value; }
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool Value) { FWantTabs = Value; }
  bool ForceMouseRelease() const { return FForceMouseRelease; }
  void SetForceMouseRelease(bool Value) { FForceMouseRelease = Value; }

  TSCPositionEvent OnStyleNeeded;
  TSCCharAddedEvent OnCharAdded;
  TSCEvent OnSavePointReached;
  TSCEvent OnSavePointLeft;
  TSCEvent OnModifyAttemptRO;
  TSCEvent OnDoubleClick;
  TSCEvent OnUpdateUI;
  TSCModifiedEvent OnModified;
  TSCMacroRecordEvent OnMacroRecord;
  TSCMarginClickEvent OnMarginClick;
  TSCNeedShownEvent OnNeedShown;
  TSCEvent OnPainted;
  TSCUserListSelectionEvent OnUserListSelection;
  TSCPositionEvent OnDwellStart;
  TSCPositionEvent OnDwellEnd;
  TSCEvent OnZoom;
  TSCHotSpotEvent OnHotSpotClick;
  TSCHotSpotEvent OnHotSpotDoubleClick;
  TSCPositionEvent OnCallTipClick;
  TSCTextEvent OnAutoCSelection;
  TSCMsgSentEvent OnMsgSent;

  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void InitWnd() override;
  void FontChanged() override;
  void ColorChanged() override;
  bool CNNotify(NMHDR* Header, LRESULT& Result) override;

  // Keeps what must outlive a re-created window.
  virtual void SaveWindowState();
  // One per notification; each calls its event when one is assigned.
  virtual void DoCharAdded(int Ch);
  virtual void DoUserListSelection(int ListType, const char* Text);
  virtual void DoUpdateUI();
  virtual void DoModified(const SCNotification& N);
  virtual void DoMarginClick(int Modifiers, Sci_Position Position, int Margin);
  virtual void DoSavePointReached();
  virtual void DoSavePointLeft();
  virtual void DoStyleNeeded(Sci_Position Position);
  virtual void DoModifyAttemptRO();
  virtual void DoDoubleClick();
  virtual void DoNeedShown(Sci_Position Position, Sci_Position Len);
  virtual void DoPainted();
  virtual void DoDwellStart(Sci_Position Position);
  virtual void DoDwellEnd(Sci_Position Position);
  virtual void DoZoom();
  virtual void DoHotSpotClick(int Modifiers, Sci_Position Position);
  virtual void DoHotSpotDoubleClick(int Modifiers, Sci_Position Position);
  virtual void DoMacroRecord(int Msg, uptr_t WParam, sptr_t LParam);
  virtual void DoCallTipClick(Sci_Position Position);
  virtual void DoAutoCSelection(const char* Text);

  // A colour as Scintilla takes it: RGB with the system colours resolved.
  static COLORREF SciColor(TColor Color);
  // Applies the control's font and colour to the default style, then to all styles.
  void ApplyFontToDefaultStyle();

 private:
  using TDirectFunction = sptr_t(__cdecl*)(sptr_t Ptr, unsigned Msg, uptr_t WParam, sptr_t LParam);
  using TCreateLexer = void*(__stdcall*)(const char* Name);

  TBorderStyle FBorderStyle = bsSingle;
  TDirectFunction SCPerform = nullptr;
  sptr_t sccmdctr = 0;
  bool FCreating = false;
  bool FWantReturns = true, FWantTabs = true;
  bool FDirty = false;
  bool FDummy = false;
  bool FClearUndoAfterSave = false;
  bool FForceMouseRelease = true;
  std::string FWordChars;
  int oldmodeventmask = 0;
  CodePageType FCodePage = cpUTF8;
  TCreateLexer CreateLexer = nullptr;
  // Kept across a re-created window: the document (with a reference of ours) and the settings
  // the control owns.
  struct TSavedState {
    bool Valid = false;
    void* Document = nullptr;
    bool ReadOnly = false;
    int WrapMode = 0;
  } fStateStream;
};
