#pragma once
// The duplicate finder's store: one SQLite database with a row per scanned file (table "files")
// and per scanned folder (table "folders"). The search engine (uDuplicateFinder) writes the rows,
// marks them while it analyses and reads them back as groups. The store keeps nothing across runs:
// the engine empties it when it starts and when it ends. This unit fixes the schema, the text form
// of dates ("yyyymmddhhnnss", local time) and the row inserts. Values are bound, never pasted into
// the SQL, so a quote in a path needs no care.
// Portable: no <windows.h>.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/sqlite/SQLiteTable3.h"

inline constexpr const wchar_t* DupFinderDBFolderName = L"DupFinderDB";
inline constexpr const wchar_t* DupFinderDBFileName = L"duplicate_files.db";
inline constexpr const wchar_t* DupFinderInMemoryDB = L":memory:";

// The hash text of an online-only file that was left out of the content analysis.
inline constexpr const wchar_t* DupHashIgnoredCloudOnly = L"IgnoredCloudOnly";

// Raised for a stored date text that is not 14 characters long.
class EDupDateFormat : public EConvertError {
 public:
  using EConvertError::EConvertError;
};

// "yyyymmddhhnnss" of a date-time (milliseconds dropped).
std::wstring DupDateToText(TDateTime D);
// The date-time of such a text (milliseconds 0). EDupDateFormat "Invalid date format (<text>).
// Expected yyyymmddhhnnss." for a length other than 14; EConvertError for digits that are not a
// number or not a date.
TDateTime DupTextToDate(const std::wstring& Text);

// Creates both tables and, unless told not to, their indexes (files, its six indexes, folders, its
// two). A bulk insert goes faster into tables without indexes, and an index built afterwards in
// one go costs less than the same index kept up to date row by row.
void CreateTables(TSQLiteDatabase& DB, bool WithIndexes = true);
// The indexes of both tables, those that do not exist yet.
void CreateIndexes(TSQLiteDatabase& DB);
// "DROP TABLE IF EXISTS files", then the same for folders.
void DropTables(TSQLiteDatabase& DB);

struct TDupFileRow {
  std::wstring FullPath, FileName;
  std::int64_t FileSize = 0;
  TDateTime LastModified = 0, LastAccessed = 0, Created = 0;
  bool IsInCloudStorage = false;
};

struct TDupFolderRow {
  std::wstring FolderName, FullPath;
  TDateTime LastModified = 0, LastAccessed = 0, Created = 0;
  bool IsInCloudStorage = false;
  // Empty (stored as NULL) when the folder could not be listed: its content is unknown, so it is
  // never taken for an empty folder.
  std::optional<std::int64_t> NumberOfSubFoldersDirect, NumberOfFilesDirect;
};

// Insert one row; the file insert returns the new row's id.
std::int64_t InsertFileRow(TSQLiteDatabase& DB, const TDupFileRow& Row);
void InsertFolderRow(TSQLiteDatabase& DB, const TDupFolderRow& Row);

// The last name of a folder path, after dropping a trailing backslash ("C:" for "C:\").
std::wstring DupFolderName(const std::wstring& Path);
