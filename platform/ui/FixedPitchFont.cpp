#include "platform/ui/FixedPitchFont.h"

#include <windows.h>

#include <map>
#include <mutex>
#include <utility>

#include "platform/rtl/Handles.h"

bool IsFixedPitchFace(const std::wstring& Name, int Charset) {
  if (Name.empty() || Name.size() >= LF_FACESIZE) return false;
  LOGFONTW LF{};
  LF.lfHeight = -16;
  LF.lfCharSet = static_cast<BYTE>(Charset);
  LF.lfOutPrecision = OUT_DEFAULT_PRECIS;
  LF.lfQuality = DEFAULT_QUALITY;
  // No pitch asked: the mapper is to give the face it has under this name, not a fixed one of its choice.
  LF.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  Name.copy(LF.lfFaceName, Name.size());
  const TGdiObject<HFONT> Font(CreateFontIndirectW(&LF));
  if (!Font) return false;
  const TWindowDC ScreenDC(nullptr);
  const HDC DC = ScreenDC.get();
  TSelectObject Selected(DC, Font.get());
  wchar_t Face[LF_FACESIZE] = {};
  const int N = GetTextFaceW(DC, LF_FACESIZE, Face);
  TEXTMETRICW TM{};
  const bool HaveMetrics = GetTextMetricsW(DC, &TM) != 0;
  SIZE Narrow{}, Wide{};
  const bool HaveWidths = GetTextExtentPoint32W(DC, L"i", 1, &Narrow) && GetTextExtentPoint32W(DC, L"W", 1, &Wide);
  Selected.reset();
  // TMPF_FIXED_PITCH set means a variable pitch (the flag's name says the opposite). The widths
  // are asked as well: a face can claim a fixed pitch and still draw "i" narrower than "W".
  return N > 0 && lstrcmpiW(Face, Name.c_str()) == 0 && HaveMetrics && !(TM.tmPitchAndFamily & TMPF_FIXED_PITCH) &&
         HaveWidths && Narrow.cx == Wide.cx;
}

std::wstring FixedPitchFontName(const std::wstring& Name, int Charset) {
  static std::mutex Lock;
  static std::map<std::pair<std::wstring, int>, std::wstring> Known;
  std::wstring Key = Name;
  CharUpperBuffW(Key.data(), static_cast<DWORD>(Key.size()));
  {
    std::lock_guard<std::mutex> G(Lock);
    auto It = Known.find({Key, Charset});
    if (It != Known.end()) return It->second;
  }
  std::wstring Result = Name;
  if (!IsFixedPitchFace(Name, Charset)) {
    static const wchar_t* const Faces[] = {L"Consolas",        L"Courier New",      L"Lucida Console",
                                           L"Liberation Mono", L"DejaVu Sans Mono", L"Courier"};
    for (const wchar_t* F : Faces)
      if (IsFixedPitchFace(F, Charset)) {
        Result = F;
        break;
      }
  }
  std::lock_guard<std::mutex> G(Lock);
  Known[{Key, Charset}] = Result;
  return Result;
}
