/*
 * Builds and checks the elevated worker's command file. FormatCommandFile and EncodeCommandFile
 * turn a kind and its items into bytes; DecodeCommandFile and ParseCommandFile turn bytes back
 * into a TElevatedCommand. Every reading step is strict: ReadInt64 takes only plain digits within
 * int64, ParseItem needs exactly four non-empty fields with no control characters, and one refused
 * line fails the whole file. A file written by FormatCommandFile with at least one item and
 * absolute paths holding no '|' or control character parses back to the same kind and items. The
 * one difference is that an empty destination comes back as the source path.
 */
#include "fileops/engine/uElevatedCmdFile.h"

#include "fileops/engine/uFileOpPaths.h"

namespace {

// A whole number of decimal digits with an optional leading minus, within int64.
bool ReadInt64(const std::wstring& S, std::int64_t& V) {
  // Twenty characters is a minus sign and 19 digits, the longest int64 text; each digit is then
  // checked on its own.
  if (S.empty() || S.size() > 20) return false;
  size_t i = 0;
  bool neg = false;
  if (S[0] == L'-') {
    neg = true;
    i = 1;
  }
  // A lone '-' has no digits and is refused.
  if (i >= S.size()) return false;
  std::uint64_t acc = 0;
  for (; i < S.size(); ++i) {
    if (S[i] < L'0' || S[i] > L'9') return false;
    const std::uint64_t d = static_cast<std::uint64_t>(S[i] - L'0');
    // Refuses a digit that would take acc past INT64_MAX, before multiplying. With acc
    // 922337203685477580, d 7 passes because (MAX-7)/10 equals acc, and the result is INT64_MAX; d
    // 8 is refused. A negative value is therefore limited to -INT64_MAX.
    if (acc > (UINT64_C(9223372036854775807) - d) / 10) return false;
    acc = acc * 10 + d;
  }
  V = neg ? -static_cast<std::int64_t>(acc) : static_cast<std::int64_t>(acc);
  return true;
}

// Any UTF-16 unit below 0x20 counts, so a CR, LF or tab inside a field refuses the line.
bool HasControlChars(const std::wstring& S) {
  for (wchar_t c : S)
    if (c < 0x20) return true;
  return false;
}

bool ParseItem(const std::wstring& Line, TOperationKind Kind, TOperationItem& It) {
  std::vector<std::wstring> F;
  size_t start = 0;
  for (;;) {
    // Splits on every '|' and keeps empty fields, so a path holding '|' gives more than four
    // fields and is refused.
    size_t bar = Line.find(L'|', start);
    F.push_back(Line.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
    if (bar == std::wstring::npos) break;
    start = bar + 1;
  }
  if (F.size() != 4) return false;
  for (const std::wstring& f : F)
    if (f.empty() || HasControlChars(f)) return false;
  if (!IsAbsoluteFilePath(F[0])) return false;
  // Only a copy or move needs an absolute destination; for the other kinds FormatCommandFile
  // writes the source there.
  if ((Kind == okCopy || Kind == okMove) && !IsAbsoluteFilePath(F[1])) return false;
  std::int64_t size = 0, status = 0;
  if (!ReadInt64(F[2], size) || size < 0) return false;
  // The status must be one of the seven ordinals, 0 to OperationStatusCount - 1.
  if (!ReadInt64(F[3], status) || status < 0 || status >= OperationStatusCount) return false;
  // It is filled only after every check has passed.
  It.SrcItem = F[0];
  It.DstItem = F[1];
  It.Size = size;
  It.OperationStatus = static_cast<TOperationStatus>(status);
  return true;
}

}  // namespace

std::wstring FormatCommandFile(TOperationKind Kind, const std::vector<TOperationItem>& Items) {
  std::wstring T = std::to_wstring(static_cast<int>(Kind)) + L"\r\n";
  for (const TOperationItem& It : Items) {
    // Recycle and delete runs have no destination; the line still needs one.
    const std::wstring& Dst = It.DstItem.empty() ? It.SrcItem : It.DstItem;
    // Example: okMove of one pending 5-byte item from C:\a to D:\a gives the text
    // "1\r\nC:\a|D:\a|5|0\r\n1\r\n".
    T += It.SrcItem + L"|" + Dst + L"|" + std::to_wstring(It.Size) + L"|" +
         std::to_wstring(static_cast<int>(It.OperationStatus)) + L"\r\n";
  }
  // The closing count lets the reader spot a file cut off between whole lines.
  T += std::to_wstring(Items.size()) + L"\r\n";
  return T;
}

std::string EncodeCommandFile(const std::wstring& Text) {
  // FF FE is the UTF-16 little-endian byte-order mark that DecodeCommandFile demands.
  std::string B = "\xFF\xFE";
  B.reserve(2 + Text.size() * 2);
  // Each wchar_t is written low byte first, then high byte; bits above the 16th are dropped.
  for (wchar_t c : Text) {
    B.push_back(static_cast<char>(c & 0xFF));
    B.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return B;
}

bool DecodeCommandFile(const std::string& Bytes, std::wstring& Text) {
  // The size is checked before any byte is read: more than MaxCommandFileBytes, shorter than the
  // mark, or an odd count (half a character) is refused.
  if (Bytes.size() > MaxCommandFileBytes || Bytes.size() < 2 || Bytes.size() % 2 != 0) return false;
  if (static_cast<unsigned char>(Bytes[0]) != 0xFF || static_cast<unsigned char>(Bytes[1]) != 0xFE) return false;
  Text.clear();
  Text.reserve(Bytes.size() / 2 - 1);
  // Each pair from offset 2 rebuilds one unit, low byte first.
  for (size_t i = 2; i < Bytes.size(); i += 2)
    Text.push_back(
        static_cast<wchar_t>(static_cast<unsigned char>(Bytes[i]) | (static_cast<unsigned char>(Bytes[i + 1]) << 8)));
  return true;
}

bool ParseCommandFile(const std::wstring& Text, TElevatedCommand& Out) {
  // Every line ends with CR LF, the last one too: a file cut short is refused.
  if (Text.size() < 2 || Text.compare(Text.size() - 2, 2, L"\r\n") != 0) return false;
  std::vector<std::wstring> Lines;
  size_t start = 0;
  // Because the text ends with CR LF, every find succeeds and the loop stops exactly at the end,
  // with no empty last line.
  while (start < Text.size()) {
    size_t end = Text.find(L"\r\n", start);
    Lines.push_back(Text.substr(start, end - start));
    start = end + 2;
  }
  // A kind line, a count line and at least one item line are needed, so a file with no items is
  // refused.
  if (Lines.size() < 3) return false;
  std::int64_t kind = 0, n = 0;
  // The kind must be an ordinal from okCopy to okCreateShortcut.
  if (!ReadInt64(Lines.front(), kind) || kind < 0 || kind > okCreateShortcut) return false;
  // The count must equal the number of lines between the first and the last: two items make four
  // lines and n 2.
  if (!ReadInt64(Lines.back(), n) || n < 0 || static_cast<std::uint64_t>(n) + 2 != Lines.size()) return false;
  // Items are parsed into a local, so Out stays unchanged when any item fails.
  TElevatedCommand C;
  C.Kind = static_cast<TOperationKind>(kind);
  for (size_t i = 1; i + 1 < Lines.size(); ++i) {
    TOperationItem It;
    if (!ParseItem(Lines[i], C.Kind, It)) return false;
    C.Items.push_back(std::move(It));
  }
  Out = std::move(C);
  return true;
}
