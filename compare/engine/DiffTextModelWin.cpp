// Saving a side of the text compare: its lines back in the encoding, mark and line ends the file
// was read with.
#include <windows.h>

#include "compare/engine/DiffTextModel.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

std::string EncodeDiffTextFile(const std::vector<std::wstring>& Lines, const TDiffTextFile& Format, bool* Lossy) {
  if (Lossy) *Lossy = false;
  // Unix style writes LF and Mac style writes CR; every other style, unknown or mixed included,
  // writes CR LF.
  const wchar_t* eol = Format.EOLStyle == esUnix ? L"\n" : Format.EOLStyle == esMac ? L"\r" : L"\r\n";
  std::size_t n = Lines.size();
  bool breakAfterLast = Format.EndsWithLineBreak;
  // Example: "a\n\n" was read as "a", "", "" with TrailingEmptyLine set, so n drops to 2 and the
  // text becomes "a" eol "" eol, which is the two breaks the file had.
  if (Format.TrailingEmptyLine && n > 0 && Lines[n - 1].empty()) {
    --n;  // the reader's extra line: the break after the line before it is the file's last
    breakAfterLast = true;
  }
  std::wstring text;
  for (std::size_t i = 0; i < n; ++i) {
    text += Lines[i];
    // A break goes between lines, and after the last line only when the file ended with one.
    if (i + 1 < n || breakAfterLast) text += eol;
  }
  std::string out;
  switch (Format.CharSet) {
    case csUnicode:
    case csUnicodeSwapped: {
      // The swapped form is written high byte first and the other low byte first, two bytes for
      // each UTF-16 code unit.
      const bool be = Format.CharSet == csUnicodeSwapped;
      if (Format.HasMark) out += be ? "\xFE\xFF" : "\xFF\xFE";
      out.reserve(out.size() + text.size() * 2);
      for (wchar_t c : text) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>((c >> 8) & 0xFF);
        out += be ? hi : lo;
        out += be ? lo : hi;
      }
      break;
    }
    case csUtf8:
      if (Format.HasMark) out += "\xEF\xBB\xBF";
      out += UTF8Encode(text);
      break;
    case csAnsi: {
      // Empty text yields no bytes at all, since an ANSI file has no mark and a zero-length
      // conversion has nothing to do.
      if (text.empty()) break;
      const int len = static_cast<int>(text.size());
      // The first call only measures the output. The second converts with best-fit mapping turned
      // off, so a character with no exact place in the code page sets usedDefault instead of being
      // quietly replaced by a look-alike.
      const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), len, nullptr, 0, nullptr, nullptr);
      out.resize(static_cast<std::size_t>(n));
      BOOL usedDefault = FALSE;
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), len, out.data(), n, nullptr, &usedDefault);
      if (Lossy) *Lossy = usedDefault != FALSE;
      break;
    }
  }
  return out;
}

void SaveDiffTextFile(const std::wstring& Path, const std::vector<std::wstring>& Lines, const TDiffTextFile& Format) {
  bool lossy = false;
  const std::string bytes = EncodeDiffTextFile(Lines, Format, &lossy);
  // This is raised before any file is created, so Path and its directory stay untouched.
  if (lossy)
    throw EFCreateError(L"\"" + Path + L"\" holds characters that its code page (ANSI) cannot hold; it was not saved.");
  const std::wstring temp = Path + L".qzsave";
  {
    // The stream is closed when this block ends, before the move, so all bytes are written by
    // then.
    TFileStream fs(temp, fmCreate);
    if (!bytes.empty()) fs.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  // On failure the error code is read before DeleteFileW can overwrite it, and the temporary file
  // is removed while Path keeps its old content.
  if (!MoveFileExW(temp.c_str(), Path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD err = GetLastError();
    DeleteFileW(temp.c_str());
    throw EFCreateError(L"Cannot write \"" + Path + L"\": " + SysErrorMessage(static_cast<int>(err)));
  }
}
