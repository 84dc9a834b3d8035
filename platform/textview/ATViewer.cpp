/*
 * Implements the viewer, the global options that hold its extension lists, and its mode detection
 * by extension and then by content. TATViewer owns a byte-mode child from construction and creates
 * a read-only rich-edit child the first time RTF is applied. Open records the name, detects the
 * mode when ModeDetect is on and applies it. It then opens the file in the byte-mode control and,
 * for RTF, streams it into the rich edit. ApplyMode chooses which child is visible, and text,
 * selection and search calls pass through to the byte-mode control.
 */
#include "platform/textview/ATViewer.h"

#include <richedit.h>

#include "platform/rtl/Handles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/textview/ATEncodings.h"

namespace {

// The system's rich-edit control, read-only, over the whole view.
class TATRichEdit : public TWinControl {
 public:
  // The library is loaded on the first construction only, through a function-local static; its
  // result is not consulted further.
  explicit TATRichEdit(TComponent* AOwner) : TWinControl(AOwner) {
    // The control's window class comes with its library.
    static const bool Loaded = LoadLibraryW(L"riched20.dll") != nullptr;
    (void)Loaded;
  }
  std::wstring ClassName() const override { return L"TATRichEdit"; }

  // The file's content as rich text (a file that is no RTF shows as plain text). False when it
  // cannot be read; the control is then empty.
  void Clear() {
    if (HandleAllocated()) SetWindowTextW(HandleValue(), L"");
  }
  // An empty name only clears the control and counts as success.
  bool LoadFile(const std::wstring& FileName) {
    HWND W = Handle();
    SetWindowTextW(W, L"");
    if (FileName.empty()) return true;
    const TFileHandle H(CreateFileW(FileName.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!H) return false;
    // Large documents: the control's default limit is 32 K characters.
    SendMessageW(W, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    // The file handle travels in dwCookie to ReadChunk, which the control calls until it gets no
    // more bytes or an error, kept in dwError.
    EDITSTREAM S{};
    S.dwCookie = reinterpret_cast<DWORD_PTR>(H.get());
    S.pfnCallback = ReadChunk;
    SendMessageW(W, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&S));
    // The caret goes to the start, so the document shows from its top.
    SendMessageW(W, EM_SETSEL, 0, 0);
    return S.dwError == 0;
  }

 protected:
  static DWORD CALLBACK ReadChunk(DWORD_PTR Cookie, LPBYTE Buf, LONG Want, LONG* Got) {
    DWORD N = 0;
    // A nonzero return aborts the stream; zero bytes read at the end of the file ends it normally.
    if (!ReadFile(reinterpret_cast<HANDLE>(Cookie), Buf, static_cast<DWORD>(Want), &N, nullptr)) return 1;
    *Got = static_cast<LONG>(N);
    return 0;
  }
  void CreateParams(TCreateParams& P) override {
    TWinControl::CreateParams(P);
    // The window uses the system's RichEdit20W class rather than one registered for this control.
    P.OwnClass = false;
    P.WinClassName = L"RichEdit20W";
    P.Style |= ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_NOHIDESEL | WS_VSCROLL | WS_TABSTOP;
  }
};

}  // namespace

TATViewerOptions& ATViewerOptions() {
  // Built on first call and shared program-wide.
  static TATViewerOptions Options;
  return Options;
}

bool ATExtInList(const std::wstring& Ext, const std::wstring& List) {
  std::wstring E = Ext;
  // Example: ".TXT" against "txt, log" matches once the dot is dropped and each entry is trimmed;
  // an empty extension matches nothing.
  if (!E.empty() && E[0] == L'.') E.erase(0, 1);
  if (E.empty()) return false;
  for (const std::wstring& Item : SplitString(List, L","))
    if (SameText(Trim(Item), E)) return true;
  return false;
}

TATViewerMode ATDetectContentMode(const std::string& Head) {
  const auto* B = reinterpret_cast<const unsigned char*>(Head.data());
  const std::size_t N = Head.size();
  // Marks decide first: FF FE or FE FF is UTF-16, EF BB BF is UTF-8 text, and a "{\rtf" start is
  // RTF.
  if (N >= 2 && ((B[0] == 0xFF && B[1] == 0xFE) || (B[0] == 0xFE && B[1] == 0xFF))) return vmodeUnicode;
  if (N >= 3 && B[0] == 0xEF && B[1] == 0xBB && B[2] == 0xBF) return vmodeText;
  if (Head.compare(0, 5, "{\\rtf") == 0) return vmodeRTF;
  if (N == 0) return vmodeText;
  // UTF-16 without a mark: most odd (or even) bytes zero, the others text.
  std::size_t ZeroEven = 0, ZeroOdd = 0, Control = 0;
  // Zero bytes are counted by parity; control bytes other than tab, CR, LF, FF and 0x1A are
  // counted apart. Example: 100 bytes of ASCII in UTF-16 LE give 50 odd zeros and no even ones, so
  // 500 >= 450 and the file is Unicode.
  for (std::size_t i = 0; i < N; ++i) {
    if (!B[i])
      (i % 2 ? ZeroOdd : ZeroEven)++;
    else if (B[i] < 0x20 && B[i] != '\t' && B[i] != '\r' && B[i] != '\n' && B[i] != '\f' && B[i] != 0x1A)
      ++Control;
  }
  const std::size_t Half = N / 2;
  if (Half >= 2 && ((ZeroOdd * 10 >= Half * 9 && ZeroEven == 0) || (ZeroEven * 10 >= Half * 9 && ZeroOdd == 0)) &&
      Control == 0)
    return vmodeUnicode;
  // Any zero byte left, or more than 1% control bytes, means binary: 2 in 100 is binary, 1 is not.
  if (ZeroEven + ZeroOdd > 0 || Control * 100 > N) return vmodeBinary;
  return vmodeText;
}

TATViewer::TATViewer(TComponent* AOwner) : TCustomControl(AOwner) {
  FColor = clWindow;
  // FBinHex is set from construction on, which the pass-through methods rely on.
  SetBinHex(new TATBinHex(this));
}

void TATViewer::SetBinHex(TATBinHex* Control) {
  // The old control is freed first; the new one's selection event is rewired to report this viewer
  // as the sender.
  delete FBinHex;
  FBinHex = Control;
  FBinHex->SetParent(this);
  FBinHex->SetAlign(alClient);
  FBinHex->OnSelectionChange = [this](TObject*) {
    if (OnSelectionChange) OnSelectionChange(this);
  };
  // The new control takes on the viewer's current mode.
  ApplyMode();
}

TATViewerMode TATViewer::DetectMode(const std::wstring& FileName) {
  const std::wstring Ext = ExtractFileExt(FileName);
  const TATViewerOptions& O = ATViewerOptions();
  if (ATExtInList(Ext, O.ExtText)) return vmodeText;
  if (ATExtInList(Ext, O.ExtRTF)) return vmodeRTF;
  if (ATExtInList(Ext, O.ExtWeb)) return vmodeWeb;
  // Extension lists are tested in order text, RTF, web, then images and media; the content is
  // looked at only when none matches.
  if (ATExtInList(Ext, O.ExtImages) || ATExtInList(Ext, O.ExtMedia)) return vmodeMedia;
  TATFileSource Src;
  if (!Src.Open(FileName)) return vmodeBinary;
  // At most 4,096 bytes are read; a file that cannot be opened or read counts as binary.
  std::string Head(static_cast<std::size_t>(std::min<std::int64_t>(Src.Size(), 4096)), '\0');
  try {
    Head.resize(Src.ReadAt(0, Head.data(), Head.size()));
  } catch (const Exception&) {
    return vmodeBinary;
  }
  return ATDetectContentMode(Head);
}

bool TATViewer::Open(const std::wstring& FileName) {
  FFileName = FileName;
  if (ModeDetect && !FileName.empty()) FMode = DetectMode(FileName);
  ApplyMode();
  // The byte-mode control opens the file in every mode. In RTF mode Ok also needs the rich edit to
  // load it; other modes clear the rich edit so it keeps no earlier document.
  bool Ok = FBinHex->Open(FileName);
  if (auto* Rich = static_cast<TATRichEdit*>(FRichEdit)) {
    if (FMode == vmodeRTF)
      Ok = Rich->LoadFile(FileName) && Ok;
    else
      Rich->Clear();
  }
  Invalidate();
  return Ok;
}

void TATViewer::SetMode(TATViewerMode Value) {
  // Unicode asked again on an open Unicode view switches the byte control to Unicode hex while
  // FMode stays vmodeUnicode.
  if (Value == vmodeUnicode && FMode == vmodeUnicode && !FFileName.empty()) {
    FBinHex->SetMode(vbmodeUHex);
    return;
  }
  FMode = Value;
  ApplyMode();
  Invalidate();
}

void TATViewer::ApplyMode() {
  if (!FBinHex) return;
  switch (FMode) {
    case vmodeText: FBinHex->SetMode(vbmodeText); break;
    case vmodeBinary: FBinHex->SetMode(vbmodeBinary); break;
    case vmodeHex: FBinHex->SetMode(vbmodeHex); break;
    case vmodeUnicode:
      // A byte control already in Unicode hex is left there, so reapplying the mode, as Open does,
      // keeps the hex form.
      if (FBinHex->Mode() != vbmodeUHex) FBinHex->SetMode(vbmodeUnicode);
      break;
    default: break;
  }
  // The byte modes are the enum's range text..Unicode; any other mode hides the byte control.
  const bool Bytes = FMode >= vmodeText && FMode <= vmodeUnicode;
  FBinHex->SetVisible(Bytes);
  // The rich edit is created on first need and kept afterwards, hidden outside RTF.
  if (FMode == vmodeRTF && !FRichEdit) {
    FRichEdit = new TATRichEdit(this);
    FRichEdit->SetParent(this);
    FRichEdit->SetAlign(alClient);
  }
  if (FRichEdit) FRichEdit->SetVisible(FMode == vmodeRTF);
}

void TATViewer::Paint() {
  // Shown only when the byte-mode control is hidden: the modes without a display here.
  if (FMode == vmodeNone || FFileName.empty() || FMode == vmodeRTF) return;
  HDC DC = Canvas().Handle();
  SetBkMode(DC, TRANSPARENT);
  SetTextColor(DC, ColorToRGB(clWindowText));
  RECT R{8, 8, ClientWidth() - 8, ClientHeight() - 8};
  const std::wstring T = FFileName + L"\r\n\r\nThis kind of display is not available in this build.";
  DrawTextW(DC, T.c_str(), static_cast<int>(T.size()), &R, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

std::wstring TATViewer::TextEncodingName() const {
  if (FBinHex->Mode() == vbmodeUnicode || FBinHex->Mode() == vbmodeUHex)
    return ATUnicodeName(FBinHex->UnicodeBigEndian());
  // In the Unicode modes the name is that of the byte order; otherwise it is the table entry, or
  // empty for an index outside the table.
  const int I = FBinHex->TextEncoding();
  return I >= 0 && I < static_cast<int>(ATEncodings().size()) ? ATEncodings()[I].Name : L"";
}

std::wstring TATViewer::TextSelTextW() { return FBinHex->SelText(); }
// The 1,024 passed to SelText is the limit of the short forms.
std::wstring TATViewer::TextSelTextShortW() { return FBinHex->SelText(1024); }
// The ANSI forms convert the wide selection through StringToAnsi.
std::string TATViewer::TextSelText() { return StringToAnsi(TextSelTextW()); }
std::string TATViewer::TextSelTextShort() { return StringToAnsi(TextSelTextShortW()); }

// Search calls pass straight to the byte-mode control, which holds the search state that FindNext
// continues.
bool TATViewer::FindFirst(const std::wstring& Text, TATStreamSearchOptions Options, std::int64_t From) {
  return FBinHex->FindFirst(Text, Options, From);
}

bool TATViewer::FindFirstBytes(const std::string& Bytes, TATStreamSearchOptions Options, std::int64_t From) {
  return FBinHex->FindFirstBytes(Bytes, Options, From);
}

bool TATViewer::FindNext(bool Backward) { return FBinHex->FindNext(Backward); }
