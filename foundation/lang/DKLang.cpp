// The portable data side of localization: constants, translation sets, escapes, parsing and
// writing. The Windows-only parts (resources, files, the engine) are in DKLangEngine.cpp.
#include "foundation/lang/DKLang.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "platform/rtl/StreamLE.h"

namespace {

// Message templates passed to Format; each %s or %d is filled from the argument list given there.
const wchar_t* const SInvalidConstName = L"Invalid constant name (\"%s\")";
const wchar_t* const SDuplicateConstName = L"Duplicate constant name (\"%s\")";
const wchar_t* const SConstantNotFound = L"Constant \"%s\" not found";
const wchar_t* const SDuplicatePropValueID = L"Duplicate property value translation ID (%d)";
const wchar_t* const SLangFileLoadFailed = L"Loading translations failed.\r\nLine %d: %s";
const wchar_t* const SStreamVersionTooHigh = L"Stream version (%d) is greater than the current one (%d)";

// The version SaveToStream writes; LoadFromStream refuses any higher one.
constexpr int CurrentConstsStreamVersion = 3;

// ASCII only, so letters and digits of other scripts are never part of a constant name.
bool IsAsciiLetter(wchar_t C) { return (C >= L'a' && C <= L'z') || (C >= L'A' && C <= L'Z'); }
bool IsDigit(wchar_t C) { return C >= L'0' && C <= L'9'; }

// Splits decoded text into lines at CR LF, CR or LF.
std::vector<std::wstring_view> SplitLines(std::wstring_view Text) {
  std::vector<std::wstring_view> r;
  size_t start = 0, i = 0;
  while (i < Text.size()) {
    wchar_t c = Text[i];
    if (c == L'\r' || c == L'\n') {
      r.push_back(Text.substr(start, i - start));
      // CR LF counts as one break; LF CR counts as two, leaving an empty line between.
      if (c == L'\r' && i + 1 < Text.size() && Text[i + 1] == L'\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // Text after the last break is a line; a break at the very end adds no empty line.
  if (start < Text.size()) r.push_back(Text.substr(start));
  return r;
}

void WriteUTF16(std::string& Out, std::wstring_view S) {
  for (wchar_t c : S) {
    // Each character is cut to 16 bits and written low byte first (UTF-16LE).
    std::uint16_t u = static_cast<std::uint16_t>(c);
    Out += static_cast<char>(u & 0xFF);
    Out += static_cast<char>(u >> 8);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::wstring UnescapeLangText(std::wstring_view S) {
  std::wstring r;
  r.reserve(S.size());
  size_t i = 0;
  while (i < S.size()) {
    wchar_t c = S[i];
    // A backslash as the last character, or before anything not handled below, stays as it is.
    if (c == L'\\' && i + 1 < S.size()) {
      wchar_t n = S[i + 1];
      if (n == L'\\') {
        r += L'\\';
        i += 2;
        continue;
      }
      if (n == L'n') {
        // "\n" stands for a whole CR LF pair, the form EscapeLangText writes for any line break.
        r += L"\r\n";
        i += 2;
        continue;
      }
      if (n == L't') {
        r += L'\t';
        i += 2;
        continue;
      }
      // Two decimal digits give a character code, a backslash followed by 07 giving code 7; a
      // single digit is not an escape.
      if (i + 2 < S.size() && IsDigit(n) && IsDigit(S[i + 2])) {
        r += static_cast<wchar_t>((n - L'0') * 10 + (S[i + 2] - L'0'));
        i += 3;
        continue;
      }
    }
    r += c;
    ++i;
  }
  return r;
}

std::wstring EscapeLangText(std::wstring_view S) {
  std::wstring r;
  r.reserve(S.size() + 8);
  size_t i = 0;
  while (i < S.size()) {
    wchar_t c = S[i];
    if (c == L'\t') {
      r += L"\\t";
    } else if (c == L'\r' || c == L'\n') {
      // CR LF, LF CR or a single one of them is one line break.
      if (i + 1 < S.size() && (S[i + 1] == L'\r' || S[i + 1] == L'\n') && S[i + 1] != c) ++i;
      r += L"\\n";
    } else if (c == L'\\') {
      r += L"\\\\";
    } else if (c < 32) {
      // Other control characters below 32 become a backslash and two decimal digits (7 becomes
      // backslash 07), the form UnescapeLangText reads back; tab, CR and LF were taken above.
      r += L'\\';
      r += static_cast<wchar_t>(L'0' + c / 10);
      r += static_cast<wchar_t>(L'0' + c % 10);
    } else {
      r += c;
    }
    ++i;
  }
  return r;
}

bool IsValidConstantName(std::wstring_view S) {
  // A letter or underscore first, then letters, digits and underscores: "SMsg_1" is valid, "1Msg"
  // and "S-Msg" are not.
  if (S.empty() || IsDigit(S[0])) return false;
  for (wchar_t c : S)
    if (!IsAsciiLetter(c) && !IsDigit(c) && c != L'_') return false;
  return true;
}

// ---------------------------------------------------------------------------------------------

size_t TDKLang_Constants::KeyHash::operator()(const std::wstring& S) const {
  // The hash folds ASCII lowercase letters to uppercase, so names that differ only in that case
  // hash alike; the mask fits the 64-bit start value to size_t.
  size_t h = 1469598103934665603ull & static_cast<size_t>(-1);
  for (wchar_t c : S) {
    wchar_t u = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
    h = (h ^ static_cast<size_t>(u)) * static_cast<size_t>(1099511628211ull);
  }
  return h;
}

int TDKLang_Constants::Add(const std::wstring& wsName, const std::wstring& wsValue,
                           TDKLang_TranslationStates TranStates) {
  // Throws on an invalid name or one already indexed; the value is kept twice, wsDefValue being
  // what TranslateFrom falls back to, and the new item's position is returned.
  if (!IsValidConstantName(wsName)) throw EDKLangError(Format(SInvalidConstName, {wsName}));
  if (FIndex.count(wsName)) throw EDKLangError(Format(SDuplicateConstName, {wsName}));
  auto c = std::make_unique<TDKLang_Constant>();
  c->wsName = wsName;
  c->wsValue = wsValue;
  c->wsDefValue = wsValue;
  c->TranStates = TranStates;
  FItems.push_back(std::move(c));
  // FIndex holds positions into FItems, so items are only appended; Clear empties both together.
  FIndex.emplace(wsName, FItems.size() - 1);
  return static_cast<int>(FItems.size() - 1);
}

const TDKLang_Constant* TDKLang_Constants::FindConstName(std::wstring_view wsName) const {
  auto it = FIndex.find(std::wstring(wsName));
  return it == FIndex.end() ? nullptr : FItems[it->second].get();
}

std::wstring TDKLang_Constants::GetValues(std::wstring_view wsName) const {
  const TDKLang_Constant* c = FindConstName(wsName);
  if (!c) throw EDKLangError(Format(SConstantNotFound, {std::wstring(wsName)}));
  return c->wsValue;
}

void TDKLang_Constants::SetValues(std::wstring_view wsName, const std::wstring& wsValue) {
  auto it = FIndex.find(std::wstring(wsName));
  if (it == FIndex.end()) throw EDKLangError(Format(SConstantNotFound, {std::wstring(wsName)}));
  // Only the current value changes; the default stays for TranslateFrom.
  FItems[it->second]->wsValue = wsValue;
}

void TDKLang_Constants::Clear() {
  FItems.clear();
  FIndex.clear();
}

void TDKLang_Constants::LoadFromStream(TStream& Stream) {
  Clear();
  std::uint8_t version = 0;
  // Layout: a version byte, from version 2 a flag byte, an int32 count, then name and value pairs.
  Stream.ReadBuffer(&version, 1);
  if (version > CurrentConstsStreamVersion)
    throw EDKLangError(Format(SStreamVersionTooHigh, {static_cast<int>(version), CurrentConstsStreamVersion}));
  if (version >= 2) {
    std::uint8_t flag = 0;
    Stream.ReadBuffer(&flag, 1);
    FAutoSaveLangSource = flag != 0;
  } else {
    // Versions 0 and 1 have no flag byte; the version itself carries it, 1 meaning true.
    FAutoSaveLangSource = version == 1;
  }
  std::int32_t count = ReadInt32LE(Stream);
  for (std::int32_t i = 0; i < count; ++i) {
    // Names are UTF-8 before version 3 and values before version 2, wide strings from then on.
    std::wstring name = version >= 3 ? ReadWideStrLE(Stream) : ReadUTF8StrLE(Stream);
    std::wstring value = version >= 2 ? ReadWideStrLE(Stream) : ReadUTF8StrLE(Stream);
    // Add checks each name, so a bad or duplicate name throws after the items before it are
    // loaded.
    Add(name, value, 0);
  }
}

void TDKLang_Constants::SaveToStream(TStream& Stream) const {
  // Always written as the current version, so a set loaded from an older stream is saved in the
  // newest layout.
  std::uint8_t head[2] = {CurrentConstsStreamVersion, static_cast<std::uint8_t>(FAutoSaveLangSource ? 1 : 0)};
  Stream.WriteBuffer(head, 2);
  WriteInt32LE(Stream, Count());
  for (const auto& c : FItems) {
    WriteWideStrLE(Stream, c->wsName);
    WriteWideStrLE(Stream, c->wsValue);
  }
}

void TDKLang_Constants::TranslateFrom(const TDKLang_Constants* Constants) {
  // Constants absent from Constants, or all of them when it is null, return to their default
  // values; names found only in Constants are ignored.
  for (auto& c : FItems) {
    const TDKLang_Constant* t = Constants ? Constants->FindConstName(c->wsName) : nullptr;
    c->wsValue = t ? t->wsValue : c->wsDefValue;
  }
}

// ---------------------------------------------------------------------------------------------

bool TDKLang_CompTranslation::FindID(int iID, int& Index) const {
  // Binary search over FItems, which Add keeps sorted by iID; when the ID is absent, Index is
  // where it would be inserted.
  auto it = std::lower_bound(FItems.begin(), FItems.end(), iID,
                             [](const TDKLang_PropValueTranslation& e, int id) { return e.iID < id; });
  Index = static_cast<int>(it - FItems.begin());
  return it != FItems.end() && it->iID == iID;
}

int TDKLang_CompTranslation::IndexOfID(int iID) const {
  int i;
  return FindID(iID, i) ? i : -1;
}

const TDKLang_PropValueTranslation* TDKLang_CompTranslation::FindPropByID(int iID) const {
  int i;
  return FindID(iID, i) ? &FItems[static_cast<size_t>(i)] : nullptr;
}

int TDKLang_CompTranslation::Add(int iID, const std::wstring& wsValue, TDKLang_TranslationStates TranStates) {
  int i;
  if (FindID(iID, i)) throw EDKLangError(Format(SDuplicatePropValueID, {iID}));
  // Inserted at the search position to keep the order: with IDs 2 and 5, adding 3 goes to index 1
  // and returns 1.
  FItems.insert(FItems.begin() + i, TDKLang_PropValueTranslation{iID, wsValue, TranStates});
  return i;
}

// ---------------------------------------------------------------------------------------------

TDKLang_CompTranslations::TDKLang_CompTranslations() = default;

void TDKLang_CompTranslations::Clear() {
  FList.clear();
  FConstants.Clear();
  FParams.Clear();
}

TDKLang_CompTranslation* TDKLang_CompTranslations::AddSection(const std::wstring& Name) {
  FList.push_back(std::make_unique<TDKLang_CompTranslation>(Name));
  return FList.back().get();
}

int TDKLang_CompTranslations::IndexOfComponentName(std::wstring_view wsComponentName) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (SameText(FList[i]->ComponentName(), wsComponentName)) return static_cast<int>(i);
  return -1;
}

const TDKLang_CompTranslation* TDKLang_CompTranslations::FindComponentName(std::wstring_view wsComponentName) const {
  int i = IndexOfComponentName(wsComponentName);
  if (i >= 0) return FList[static_cast<size_t>(i)].get();
  // No exact section: a trailing "_" plus digits is dropped and the base name tried, so
  // "frmTool_2" finds "frmTool".
  size_t us = wsComponentName.rfind(L'_');
  if (us == std::wstring_view::npos) return nullptr;
  // An empty suffix passes this test as well: "frmTool_" also tries "frmTool".
  for (size_t k = us + 1; k < wsComponentName.size(); ++k)
    if (!IsDigit(wsComponentName[k])) return nullptr;
  i = IndexOfComponentName(wsComponentName.substr(0, us));
  return i >= 0 ? FList[static_cast<size_t>(i)].get() : nullptr;
}

void TDKLang_CompTranslations::Text_LoadFromStream(TStream& Stream, bool bParamsOnly) {
  Stream.SetPosition(0);
  std::string bytes;
  int64 size = Stream.GetSize();
  if (size > 0) {
    bytes.resize(static_cast<size_t>(size));
    size_t got = 0;
    while (got < bytes.size()) {
      // Read in pieces of at most 1 MiB until the stream gives nothing; the buffer is then cut to
      // what was read.
      int32_t n = Stream.Read(bytes.data() + got, static_cast<int32_t>(std::min<size_t>(bytes.size() - got, 1 << 20)));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
  }
  const TEncoding* enc = nullptr;
  // The return value is the length of the byte-order mark found, the text after it being decoded;
  // ANSI is the encoding when there is none.
  size_t bom = TEncoding::GetBufferEncoding(bytes, enc, TEncoding::ANSI());
  // Counted as Unicode only when a mark was found.
  FIsStreamUnicode = bom > 0 && enc && enc->IsUnicode();
  std::wstring text = enc->GetString(std::string_view(bytes).substr(bom));
  // Saved around the parse so the flag left afterwards is the one this stream's mark gave.
  bool unicode = FIsStreamUnicode;
  Text_LoadFromString(text, bParamsOnly);
  FIsStreamUnicode = unicode;
}

void TDKLang_CompTranslations::Text_LoadFromString(std::wstring_view Text, bool bParamsOnly) {
  Clear();
  // Lines before the first section header are parameters.
  enum { mParams, mConstants, mForm, mSkip } mode = mParams;
  TDKLang_CompTranslation* section = nullptr;
  std::vector<std::wstring_view> lines = SplitLines(Text);
  for (size_t ln = 0; ln < lines.size(); ++ln) {
    try {
      std::wstring line = Trim(lines[ln]);
      if (line.empty() || line[0] == L';') continue;
      if (line[0] == L'[') {
        // "[]" and lines that start with "[" without ending in "]" are skipped; with bParamsOnly
        // the first real header ends loading.
        if (line.size() > 2 && line.back() == L']') {
          if (bParamsOnly) return;
          std::wstring name = Trim(std::wstring_view(line).substr(1, line.size() - 2));
          if (name.empty()) {
            // "[ ]" names no form: its entries could never be found (nor written back).
            mode = mSkip;
          } else if (SameText(name, L"$CONSTANTS")) {
            // "$CONSTANTS" is matched regardless of case.
            mode = mConstants;
          } else {
            mode = mForm;
            // Sections are matched exactly here: "frmTool_2" is a section of its own, not more
            // entries of "frmTool" (the suffix rule is for finding a form's section).
            int idx = IndexOfComponentName(name);
            section = idx >= 0 ? FList[static_cast<size_t>(idx)].get() : AddSection(name);
          }
        }
        continue;
      }
      size_t eq = line.find(L'=');
      // Lines without "=", or starting with it, are skipped; a value may itself contain "=", as
      // only the first one splits.
      if (eq == std::wstring::npos || eq == 0) continue;
      std::wstring name = Trim(std::wstring_view(line).substr(0, eq));
      std::wstring value = Trim(std::wstring_view(line).substr(eq + 1));
      if (name.empty()) continue;
      switch (mode) {
        case mParams: FParams.SetValues(name, value); break;
        // Values of constants and forms are unescaped; a constant named twice throws through Add.
        case mConstants: FConstants.Add(name, UnescapeLangText(value), 0); break;
        case mForm: {
          int id = 0;
          // Entry names must be whole numbers of 1 or more; any other entry of a form section is
          // skipped.
          if (!TryStrToInt(name, id) || id < 1) break;
          // A form section named twice keeps collecting into the same section, so an ID repeated
          // under either header throws.
          section->Add(id, UnescapeLangText(value), 0);
          break;
        }
        case mSkip: break;
      }
    } catch (const Exception& e) {
      // Any failure on a line is rethrown with that line's index ln, counted from 0 over all lines
      // including blank ones, and its message.
      throw EDKLangError(Format(SLangFileLoadFailed, {static_cast<int>(ln), e.Message()}));
    }
  }
}

void TDKLang_CompTranslations::Text_SaveToStream(TStream& Stream, bool bUnicode, bool bSkipUntranslated) const {
  std::string out;
  // FF FE is the UTF-16LE byte-order mark; every line is written as UTF-16LE by WriteUTF16.
  if (bUnicode) out += "\xFF\xFE";
  auto line = [&](std::wstring_view s) {
    WriteUTF16(out, s);
    WriteUTF16(out, L"\r\n");
  };
  for (int i = 0; i < FParams.Count(); ++i) line(FParams.Get(i));
  // One empty line separates the parameters from the first section, only when there are
  // parameters.
  if (FParams.Count() > 0) line(L"");
  for (const auto& sec : FList) {
    line(L"[" + sec->ComponentName() + L"]");
    for (int i = 0; i < sec->Count(); ++i) {
      const auto& e = sec->Items(i);
      // With bSkipUntranslated, entries flagged dktsUntranslated are left out.
      if (bSkipUntranslated && (e.TranStates & dktsUntranslated)) continue;
      wchar_t id[16];
      // IDs are padded to eight digits: 42 is written "00000042".
      swprintf(id, 16, L"%08d", e.iID);
      line(std::wstring(id) + L"=" + EscapeLangText(e.wsValue));
    }
    line(L"");
  }
  // The constants section header is written even when no constant follows.
  line(L"[$CONSTANTS]");
  for (int i = 0; i < FConstants.Count(); ++i) {
    const auto& c = FConstants.Items(i);
    if (bSkipUntranslated && (c.TranStates & dktsUntranslated)) continue;
    line(c.wsName + L"=" + EscapeLangText(c.wsValue));
  }
  // The text is built whole in memory and written in one call; nothing is written when it is
  // empty.
  if (!out.empty()) Stream.WriteBuffer(out.data(), static_cast<int64>(out.size()));
}
