#pragma once
// Ini files. Portable header; the parser and the in-memory model are portable (IniFiles.cpp),
// reading and writing files is Windows-only (IniFilesWin.cpp).
//
// What stored settings files rely on:
// - sections and keys compare without case ("ApplyfilterFNLV1" written, "ApplyFilterFNLV1"
//   read: one key); a key keeps the spelling it was first written with;
// - the file is rewritten whole; comments and lines before the first section are not kept;
// - the encoding found on reading (UTF-8 or UTF-16 with a byte-order mark, UTF-8 or ANSI
//   without) is kept on writing; a new file is UTF-8 with a byte-order mark, and an ANSI file
//   that gets text the ANSI code page cannot hold is written as UTF-8 with a mark, so that
//   nothing is lost;
// - Booleans are "1"/"0"; floating-point values (date-times are day counts) are written with
//   "." and read with "." or ",";
// - a damaged or truncated file loads what can be read; it never raises.
#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rtl/Classes.h"

class TCustomIniFile {
 public:
  explicit TCustomIniFile(std::wstring AFileName) : FFileName(std::move(AFileName)) {}
  virtual ~TCustomIniFile() = default;
  TCustomIniFile(const TCustomIniFile&) = delete;
  TCustomIniFile& operator=(const TCustomIniFile&) = delete;

  const std::wstring& FileName() const { return FFileName; }

  virtual std::wstring ReadString(const std::wstring& Section, const std::wstring& Ident,
                                  const std::wstring& Default) = 0;
  virtual void WriteString(const std::wstring& Section, const std::wstring& Ident, const std::wstring& Value) = 0;
  // Key names of Section, in file order.
  virtual void ReadSection(const std::wstring& Section, TStrings& Strings) = 0;
  virtual void ReadSections(TStrings& Strings) = 0;
  // "Key=Value" lines of Section.
  virtual void ReadSectionValues(const std::wstring& Section, TStrings& Strings) = 0;
  virtual void EraseSection(const std::wstring& Section) = 0;
  virtual void DeleteKey(const std::wstring& Section, const std::wstring& Ident) = 0;
  // Writes pending changes to the file (EFCreateError when it cannot be written).
  virtual void UpdateFile() = 0;
  virtual bool ValueExists(const std::wstring& Section, const std::wstring& Ident);
  bool SectionExists(const std::wstring& Section);

  // Decimal or hex ("$1F", "0x1F") integers; anything else gives Default.
  int ReadInteger(const std::wstring& Section, const std::wstring& Ident, int Default);
  void WriteInteger(const std::wstring& Section, const std::wstring& Ident, int Value);
  int64 ReadInt64(const std::wstring& Section, const std::wstring& Ident, int64 Default);
  void WriteInt64(const std::wstring& Section, const std::wstring& Ident, int64 Value);
  // Any integer other than 0 is true; written as "1"/"0".
  bool ReadBool(const std::wstring& Section, const std::wstring& Ident, bool Default);
  void WriteBool(const std::wstring& Section, const std::wstring& Ident, bool Value);
  // Written with "."; read with "." or "," (files written under a locale that uses ",").
  double ReadFloat(const std::wstring& Section, const std::wstring& Ident, double Default);
  void WriteFloat(const std::wstring& Section, const std::wstring& Ident, double Value);
  // Date-times are stored as floating-point day counts.
  TDateTime ReadDateTime(const std::wstring& Section, const std::wstring& Ident, TDateTime Default);
  void WriteDateTime(const std::wstring& Section, const std::wstring& Ident, TDateTime Value);

 protected:
  std::wstring FFileName;
};

// The whole file in memory; changes reach the disk on UpdateFile.
class TMemIniFile : public TCustomIniFile {
 public:
  // Loads FileName when it exists. EFOpenError when it exists but cannot be read (locked);
  // a missing file gives an empty ini.
  explicit TMemIniFile(const std::wstring& AFileName);
  TMemIniFile(const std::wstring& AFileName, const TEncoding* AEncoding);
  // An in-memory ini with no file (UpdateFile then does nothing).
  TMemIniFile();

  // Tries to open FileName every 100 ms until TimeoutMS have passed; null when it never could.
  static std::unique_ptr<TMemIniFile> CreateRetrying(const std::wstring& AFileName, unsigned TimeoutMS);

  std::wstring ReadString(const std::wstring& Section, const std::wstring& Ident, const std::wstring& Default) override;
  void WriteString(const std::wstring& Section, const std::wstring& Ident, const std::wstring& Value) override;
  void ReadSection(const std::wstring& Section, TStrings& Strings) override;
  void ReadSections(TStrings& Strings) override;
  void ReadSectionValues(const std::wstring& Section, TStrings& Strings) override;
  void EraseSection(const std::wstring& Section) override;
  void DeleteKey(const std::wstring& Section, const std::wstring& Ident) override;
  void UpdateFile() override;
  bool ValueExists(const std::wstring& Section, const std::wstring& Ident) override;

  void Clear();
  // The file's lines (what UpdateFile writes) and loading from lines or text.
  void GetStrings(TStrings& List) const;
  void SetStrings(const TStrings& List);
  std::wstring GetText() const;
  void SetText(std::wstring_view Text);
  // Parses raw file bytes: byte-order mark, else UTF-8 when valid, else ANSI.
  void LoadFromBytes(std::string_view Bytes);
  // The bytes UpdateFile writes.
  std::string SaveToBytes() const;
  // Re-reads FileName (after another writer changed it).
  void Reload();
  void Rename(const std::wstring& AFileName, bool Reload);

  const TEncoding* Encoding() const { return FEncoding; }
  void SetEncoding(const TEncoding* E) {
    FEncoding = E;
    FKeepBOM = true;
  }
  bool Modified() const { return FModified; }

 private:
  struct Key {
    std::wstring Name;
    std::wstring Value;
    bool HasSeparator = true;  // a line without "=" is kept as it is
  };
  struct Section {
    std::wstring Name;
    std::vector<Key> Keys;
    std::unordered_map<std::wstring, size_t> Index;  // folded key name -> first key of that name
  };
  Section* FindSection(const std::wstring& Name);
  const Section* FindSection(const std::wstring& Name) const;
  Section& AddSection(const std::wstring& Name);
  static const Key* FindKey(const Section& S, const std::wstring& Name);
  static void AddKey(Section& S, Key K);
  static void ReindexKeys(Section& S);
  void ReindexSections();
  void LoadFile();

  std::vector<Section> FSections;
  std::unordered_map<std::wstring, size_t> FSectionIndex;  // folded name -> position
  const TEncoding* FEncoding = nullptr;                    // null: not decided yet (new file)
  bool FKeepBOM = true;
  bool FModified = false;
};

// Every write goes to the file at once; every read sees the file as it is now (another
// process may have changed it). Same file rules as TMemIniFile.
class TIniFile : public TCustomIniFile {
 public:
  explicit TIniFile(const std::wstring& AFileName) : TCustomIniFile(AFileName) {}

  std::wstring ReadString(const std::wstring& Section, const std::wstring& Ident, const std::wstring& Default) override;
  void WriteString(const std::wstring& Section, const std::wstring& Ident, const std::wstring& Value) override;
  void ReadSection(const std::wstring& Section, TStrings& Strings) override;
  void ReadSections(TStrings& Strings) override;
  void ReadSectionValues(const std::wstring& Section, TStrings& Strings) override;
  void EraseSection(const std::wstring& Section) override;
  void DeleteKey(const std::wstring& Section, const std::wstring& Ident) override;
  void UpdateFile() override {}
  bool ValueExists(const std::wstring& Section, const std::wstring& Ident) override;

 private:
  // The file as it is now; a file that cannot be read reads as empty.
  TMemIniFile& Current();
  std::unique_ptr<TMemIniFile> FCache;
};
