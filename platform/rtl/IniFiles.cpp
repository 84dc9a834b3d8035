// Portable: the ini model, its parser and writer (no Windows). Files: IniFilesWin.cpp.
#include "platform/rtl/IniFiles.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// TCustomIniFile
// ---------------------------------------------------------------------------------------------

bool TCustomIniFile::ValueExists(const std::wstring& Section, const std::wstring& Ident) {
  // Built only on the virtual ReadSection: the key names of the section are listed into a scratch
  // list and Ident is looked up among them, so a descendant that implements ReadSection gets this
  // answer for free.
  TStringList l;
  ReadSection(Section, l);
  return l.IndexOf(Ident) >= 0;
}

bool TCustomIniFile::SectionExists(const std::wstring& Section) {
  // A section whose ReadSection list comes back empty, such as a header with no keys under it,
  // counts here as not there.
  TStringList l;
  ReadSection(Section, l);
  return l.Count() > 0;
}

int TCustomIniFile::ReadInteger(const std::wstring& Section, const std::wstring& Ident, int Default) {
  // An absent key reads as the empty string, which StrToIntDef turns into Default, just as it does
  // for text that is not a number.
  return StrToIntDef(ReadString(Section, Ident, std::wstring()), Default);
}

void TCustomIniFile::WriteInteger(const std::wstring& Section, const std::wstring& Ident, int Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

int64 TCustomIniFile::ReadInt64(const std::wstring& Section, const std::wstring& Ident, int64 Default) {
  return StrToInt64Def(ReadString(Section, Ident, std::wstring()), Default);
}

void TCustomIniFile::WriteInt64(const std::wstring& Section, const std::wstring& Ident, int64 Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const std::wstring& Section, const std::wstring& Ident, bool Default) {
  // Any number other than zero is true, so "2" reads as true, while text such as "yes" is no
  // number and gives Default.
  return StrToIntDef(ReadString(Section, Ident, std::wstring()), Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::wstring& Section, const std::wstring& Ident, bool Value) {
  WriteString(Section, Ident, Value ? L"1" : L"0");
}

double TCustomIniFile::ReadFloat(const std::wstring& Section, const std::wstring& Ident, double Default) {
  double v;
  // TryStrToFloatAnySep takes either "." or "," as the decimal separator; when it fails, v is not
  // read and Default is returned.
  return TryStrToFloatAnySep(ReadString(Section, Ident, std::wstring()), v) ? v : Default;
}

void TCustomIniFile::WriteFloat(const std::wstring& Section, const std::wstring& Ident, double Value) {
  // Always ".", whatever the user's locale: the file then reads the same on every machine
  // (and ReadFloat still takes the "," of files written under a locale that uses it).
  WriteString(Section, Ident, FloatToStr(Value, TFormatSettings::Invariant()));
}

TDateTime TCustomIniFile::ReadDateTime(const std::wstring& Section, const std::wstring& Ident, TDateTime Default) {
  // A number outside the years 1..9999 (a damaged file) is no date: it reads as the default
  // rather than as a date that cannot be shown or converted.
  TDateTime d;
  // The default also passes through ReadFloat, so an absent key yields Default as a number that is
  // then checked like any stored one.
  return TryFloatToDateTime(ReadFloat(Section, Ident, Default), d) ? d : Default;
}

void TCustomIniFile::WriteDateTime(const std::wstring& Section, const std::wstring& Ident, TDateTime Value) {
  // Stored as the floating-point value of the TDateTime, in WriteFloat's locale-independent form,
  // which ReadDateTime reads back.
  WriteFloat(Section, Ident, Value);
}

// ---------------------------------------------------------------------------------------------
// TMemIniFile: model
// ---------------------------------------------------------------------------------------------

TMemIniFile::TMemIniFile() : TCustomIniFile(std::wstring()) {}

namespace {

// Names match without regard to case by comparing upper-cased copies: "Main" and "MAIN" fold to
// the same index key.
std::wstring Fold(const std::wstring& s) {
  std::wstring r(s);
  for (auto& c : r) c = WideUpperChar(c);
  return r;
}

}  // namespace

TMemIniFile::Section* TMemIniFile::FindSection(const std::wstring& Name) {
  auto it = FSectionIndex.find(Fold(Name));
  // FSectionIndex maps a folded name to a position in FSections, which is why every erase of a
  // section is followed by a reindex.
  return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

const TMemIniFile::Section* TMemIniFile::FindSection(const std::wstring& Name) const {
  auto it = FSectionIndex.find(Fold(Name));
  return it == FSectionIndex.end() ? nullptr : &FSections[it->second];
}

TMemIniFile::Section& TMemIniFile::AddSection(const std::wstring& Name) {
  // A section already there under any spelling is returned as it is, so its first spelling stays.
  if (Section* s = FindSection(Name)) return *s;
  FSections.push_back(Section{Name, {}, {}});
  // After the push_back the new section sits at position size() - 1.
  FSectionIndex.emplace(Fold(Name), FSections.size() - 1);
  return FSections.back();
}

void TMemIniFile::ReindexSections() {
  FSectionIndex.clear();
  // Needed after an erase, because each section after the erased one moves down one position.
  for (size_t i = 0; i < FSections.size(); ++i) FSectionIndex.emplace(Fold(FSections[i].Name), i);
}

const TMemIniFile::Key* TMemIniFile::FindKey(const Section& S, const std::wstring& Name) {
  auto it = S.Index.find(Fold(Name));
  return it == S.Index.end() ? nullptr : &S.Keys[it->second];
}

void TMemIniFile::AddKey(Section& S, Key K) {
  // Only lines that had "=" are indexed. Lines without one stay in Keys so GetStrings writes them
  // back, but no lookup finds them. A repeated name from a parsed file is stored too, yet emplace
  // keeps the first position, so reads give the first value.
  if (K.HasSeparator) S.Index.emplace(Fold(K.Name), S.Keys.size());
  S.Keys.push_back(std::move(K));
}

void TMemIniFile::ReindexKeys(Section& S) {
  S.Index.clear();
  for (size_t i = 0; i < S.Keys.size(); ++i)
    if (S.Keys[i].HasSeparator) S.Index.emplace(Fold(S.Keys[i].Name), i);
}

namespace {

// A line break inside a name or value would start a new line in the file (and could forge a
// section or key); it is written as a blank instead.
std::wstring OneLine(const std::wstring& s) {
  // Example: a value "a\r\nb" is written as "a  b", two blanks.
  std::wstring r = s;
  for (auto& c : r)
    if (c == L'\r' || c == L'\n') c = L' ';
  return r;
}

}  // namespace

std::wstring TMemIniFile::ReadString(const std::wstring& Sec, const std::wstring& Ident, const std::wstring& Default) {
  if (const Section* s = FindSection(Sec))
    if (const Key* k = FindKey(*s, Ident)) return k->Value;
  // Default comes back when either the section or the key is missing; a key that is present with
  // an empty value gives the empty string.
  return Default;
}

void TMemIniFile::WriteString(const std::wstring& Sec, const std::wstring& Ident, const std::wstring& Value) {
  // Names and value are trimmed, just as SetStrings trims what it reads back, so " Main " finds
  // the section [Main].
  Section& s = AddSection(Trim(OneLine(Sec)));
  const std::wstring name = Trim(OneLine(Ident));
  const std::wstring value = Trim(OneLine(Value));
  // Set before any comparison, so writing a value a key already has still marks the model
  // modified.
  FModified = true;
  auto it = s.Index.find(Fold(name));
  if (it != s.Index.end()) {
    s.Keys[it->second].Value = value;  // the key keeps its first spelling
    return;
  }
  // A new key goes at the end of its section.
  AddKey(s, Key{name, value, true});
}

void TMemIniFile::ReadSection(const std::wstring& Sec, TStrings& Strings) {
  Strings.BeginUpdate();
  Strings.Clear();
  if (const Section* s = FindSection(Sec))
    for (const auto& k : s->Keys)
      if (k.HasSeparator) Strings.Add(k.Name);
  Strings.EndUpdate();
}

void TMemIniFile::ReadSections(TStrings& Strings) {
  Strings.BeginUpdate();
  Strings.Clear();
  for (const auto& s : FSections) Strings.Add(s.Name);
  Strings.EndUpdate();
}

void TMemIniFile::ReadSectionValues(const std::wstring& Sec, TStrings& Strings) {
  Strings.BeginUpdate();
  Strings.Clear();
  if (const Section* s = FindSection(Sec))
    for (const auto& k : s->Keys) Strings.Add(k.HasSeparator ? k.Name + L"=" + k.Value : k.Name);
  Strings.EndUpdate();
}

void TMemIniFile::EraseSection(const std::wstring& Sec) {
  // Matched with AnsiSameText over the sections rather than through FSectionIndex.
  auto it =
      std::find_if(FSections.begin(), FSections.end(), [&](const Section& s) { return AnsiSameText(s.Name, Sec); });
  if (it != FSections.end()) {
    FSections.erase(it);
    ReindexSections();
    FModified = true;
  }
}

void TMemIniFile::DeleteKey(const std::wstring& Sec, const std::wstring& Ident) {
  Section* s = FindSection(Sec);
  if (!s) return;
  auto it = std::find_if(s->Keys.begin(), s->Keys.end(),
                         [&](const Key& k) { return k.HasSeparator && AnsiSameText(k.Name, Ident); });
  if (it != s->Keys.end()) {
    s->Keys.erase(it);
    ReindexKeys(*s);
    FModified = true;
  }
}

bool TMemIniFile::ValueExists(const std::wstring& Sec, const std::wstring& Ident) {
  const Section* s = FindSection(Sec);
  // Looks the key up in the index, without building a list as the base version does.
  return s && FindKey(*s, Ident);
}

void TMemIniFile::Clear() {
  FSections.clear();
  FSectionIndex.clear();
  // Emptying the model counts as a change.
  FModified = true;
}

// ---------------------------------------------------------------------------------------------
// TMemIniFile: text
// ---------------------------------------------------------------------------------------------

void TMemIniFile::SetStrings(const TStrings& List) {
  FSections.clear();
  FSectionIndex.clear();
  Section* cur = nullptr;
  for (int i = 0, n = List.Count(); i < n; ++i) {
    std::wstring line = Trim(List.Get(i));
    // Lines starting with ";" are dropped as comments, so GetStrings never writes them back.
    if (line.empty() || line[0] == L';') continue;
    // Example: "[ Main ]" gives section "Main" after Trim, and "[]" gives a section with an empty
    // name.
    if (line.size() >= 2 && line.front() == L'[' && line.back() == L']') {
      // A section met again continues the first one, so that none of its keys is hidden.
      cur = &AddSection(Trim(line.substr(1, line.size() - 2)));
      continue;
    }
    if (!cur) continue;  // lines before the first section have no place in the model
    // Splits at the first "=" only: "a=b=c" gives key "a" with value "b=c".
    size_t eq = line.find(L'=');
    if (eq == std::wstring::npos)
      AddKey(*cur, Key{line, std::wstring(), false});
    else
      AddKey(*cur, Key{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), true});
  }
  // A freshly parsed model counts as unmodified.
  FModified = false;
}

void TMemIniFile::GetStrings(TStrings& List) const {
  List.BeginUpdate();
  List.Clear();
  for (const auto& s : FSections) {
    // Each section is followed by an empty line; its keys keep their stored order.
    List.Add(L"[" + s.Name + L"]");
    for (const auto& k : s.Keys) List.Add(k.HasSeparator ? k.Name + L"=" + k.Value : k.Name);
    List.Add(std::wstring());
  }
  List.EndUpdate();
}

std::wstring TMemIniFile::GetText() const {
  TStringList l;
  GetStrings(l);
  return l.Text();
}

void TMemIniFile::SetText(std::wstring_view Text) {
  TStringList l;
  l.SetText(Text);
  SetStrings(l);
}

void TMemIniFile::LoadFromBytes(std::string_view Bytes) {
  const TEncoding* enc = nullptr;
  // skip is the length of the byte-order mark found, zero when there is none, in which case enc is
  // chosen below.
  size_t skip = TEncoding::GetBufferEncoding(Bytes, enc, nullptr);
  if (skip == 0) {
    // No mark: UTF-8 when the bytes are valid UTF-8 (plain ASCII included), else ANSI.
    enc = IsValidUTF8(Bytes) ? TEncoding::UTF8() : TEncoding::ANSI();
    FKeepBOM = false;
  } else {
    // A file that came with a mark keeps it when it is saved.
    FKeepBOM = true;
  }
  FEncoding = enc;
  SetText(enc->GetString(Bytes.substr(skip)));
}

std::string TMemIniFile::SaveToBytes() const {
  const std::wstring text = GetText();
  const TEncoding* enc = FEncoding;
  bool bom = FKeepBOM;
  // With no encoding known, or with an ANSI code page that cannot hold the text, the file is saved
  // as UTF-8 with its mark.
  if (!enc || (!enc->IsUnicode() && !CanEncode(text, enc->CodePage()))) {
    enc = TEncoding::UTF8();
    bom = true;
  }
  std::string body = enc->GetBytes(text);
  // Plain ASCII has no byte of 0x80 or above, so it stays unmarked ANSI here.
  if (!enc->IsUnicode() && !bom && IsValidUTF8(body) &&
      std::any_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    // ANSI bytes that also read as UTF-8 would be taken for UTF-8 next time: mark the file.
    enc = TEncoding::UTF8();
    bom = true;
    body = enc->GetBytes(text);
  }
  return (bom ? enc->GetPreamble() : std::string()) + body;
}

#ifndef _WIN32
// Native builds (fuzzing, benchmarks) parse and produce bytes only; files are a Windows matter
// here (IniFilesWin.cpp).
TMemIniFile::TMemIniFile(const std::wstring& AFileName) : TCustomIniFile(AFileName) {}
TMemIniFile::TMemIniFile(const std::wstring& AFileName, const TEncoding* AEncoding) : TCustomIniFile(AFileName) {
  // Only a non-null AEncoding is applied.
  if (AEncoding) SetEncoding(AEncoding);
}
void TMemIniFile::LoadFile() {}
void TMemIniFile::Reload() {}
void TMemIniFile::Rename(const std::wstring& AFileName, bool) { FFileName = AFileName; }
void TMemIniFile::UpdateFile() {
  // A model without a file name has nothing to write and returns quietly; any other name throws.
  if (!FFileName.empty()) throw ENotSupportedException(L"Ini files are not written in this build");
}
#endif
