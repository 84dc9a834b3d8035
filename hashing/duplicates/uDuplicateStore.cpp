/*
 * Builds and fills the duplicate finder's SQLite store. CreateTables runs the two CREATE TABLE
 * texts in order and then, if asked, CreateIndexes runs the eight index texts. DropTables empties
 * the statement cache before dropping. Each insert binds its values, with every date turned into
 * fixed 14-digit text by DupDateToText, which DupTextToDate reads back.
 */
#include "hashing/duplicates/uDuplicateStore.h"

#include <cwchar>

namespace {

// The files table also holds hash and uniqueness columns that InsertFileRow leaves NULL. The
// folders table keeps its two direct counts, which may be NULL. IsInCloudStorage defaults to 0 in
// both tables.
const wchar_t* const CreateTableStatements[] = {
    L"CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT, fullPath TEXT, fileName TEXT COLLATE NOCASE, "
    L"fileSize INTEGER, lastModified TEXT, lastAccessed TEXT, Created TEXT, IsInCloudStorage INTEGER DEFAULT 0, "
    L"hash1kb TEXT, hashFull TEXT, NameAndSizeAreUnique INTEGER, FileSizeIsUnique INTEGER, Hash1kbIsUnique "
    L"INTEGER, HashFullIsUnique INTEGER);",
    L"CREATE TABLE folders (id INTEGER PRIMARY KEY AUTOINCREMENT, folderName TEXT, fullPath TEXT, lastModified "
    L"TEXT, lastAccessed TEXT, Created TEXT, IsInCloudStorage INTEGER DEFAULT 0, NumberOfSubFoldersDirect INTEGER, "
    L"NumberOfFilesDirect INTEGER);",
};

// IF NOT EXISTS lets CreateIndexes run again on tables that already carry some indexes, adding
// only the missing ones. The first six are on files and the last two on folders.
const wchar_t* const CreateIndexStatements[] = {
    L"CREATE INDEX IF NOT EXISTS files_filename_idx ON files (filename);",
    L"CREATE INDEX IF NOT EXISTS files_filesize_idx ON files (filesize);",
    L"CREATE INDEX IF NOT EXISTS files_NameAndSizeAreUnique_idx ON files (NameAndSizeAreUnique);",
    L"CREATE INDEX IF NOT EXISTS files_FileSizeIsUnique_idx ON files (FileSizeIsUnique);",
    L"CREATE INDEX IF NOT EXISTS files_hash1kb_idx ON files (hash1kb);",
    L"CREATE INDEX IF NOT EXISTS files_hashFull_idx ON files (hashFull);",
    L"CREATE INDEX IF NOT EXISTS files_NumberOfSubFoldersDirect_idx ON folders (NumberOfSubFoldersDirect);",
    L"CREATE INDEX IF NOT EXISTS files_NumberOfFilesDirect_idx ON folders (NumberOfFilesDirect);",
};

}  // namespace

// Fields are written in a fixed order (year 4 digits, then month, day, hour, minute, second, 2
// digits each) into a string of 14 zeros. Milliseconds are never read.
std::wstring DupDateToText(TDateTime D) {
  TDateParts P = DecodeDateTime(D);
  // Written digit by digit: a formatted print per date was a good part of a row's insert.
  std::wstring R(14, L'0');
  // Put fills R[At..At+Len) from the right, one decimal digit per place. A negative value becomes
  // all zeros, and digits beyond Len are dropped.
  auto Put = [&R](size_t At, size_t Len, int V) {
    if (V < 0) V = 0;
    // Example Put(4, 2, 7): i=5 gets '7' and V becomes 0, then i=4 gets '0', giving "07". Put(4,
    // 2, 123) would leave "23".
    for (size_t i = At + Len; i-- > At; V /= 10) R[i] = static_cast<wchar_t>(L'0' + V % 10);
  };
  Put(0, 4, P.Year);
  Put(4, 2, P.Month);
  Put(6, 2, P.Day);
  Put(8, 2, P.Hour);
  Put(10, 2, P.Minute);
  Put(12, 2, P.Second);
  return R;
}

TDateTime DupTextToDate(const std::wstring& Text) {
  // Only the length is tested here. StrToInt rejects non-digits, and EncodeDateTime rejects a
  // month, day or time that does not exist.
  if (Text.size() != 14) throw EDupDateFormat(L"Invalid date format (" + Text + L"). Expected yyyymmddhhnnss.");
  auto Part = [&](size_t From, size_t Len) { return StrToInt(Text.substr(From, Len)); };
  // Milliseconds are passed as 0, matching the text form, which never held them.
  return EncodeDateTime(Part(0, 4), Part(4, 2), Part(6, 2), Part(8, 2), Part(10, 2), Part(12, 2), 0);
}

void CreateTables(TSQLiteDatabase& DB, bool WithIndexes) {
  for (const wchar_t* S : CreateTableStatements) DB.ExecSQL(S);
  if (WithIndexes) CreateIndexes(DB);
}

void CreateIndexes(TSQLiteDatabase& DB) {
  for (const wchar_t* S : CreateIndexStatements) DB.ExecSQL(S);
}

void DropTables(TSQLiteDatabase& DB) {
  // Prepared statements over the old tables would keep them alive.
  DB.ClearStatementCache();
  DB.ExecSQL(L"DROP TABLE IF EXISTS files");
  DB.ExecSQL(L"DROP TABLE IF EXISTS folders");
}

std::int64_t InsertFileRow(TSQLiteDatabase& DB, const TDupFileRow& Row) {
  DB.ExecSQL(
      L"INSERT INTO files (fullPath, fileName, fileSize, lastModified, lastAccessed, Created, IsInCloudStorage) "
      L"VALUES (?, ?, ?, ?, ?, ?, ?)",
      {Row.FullPath, Row.FileName, Row.FileSize, DupDateToText(Row.LastModified), DupDateToText(Row.LastAccessed),
       DupDateToText(Row.Created), std::int64_t(Row.IsInCloudStorage ? 1 : 0)});
  // The id comes from this connection's last insert, which is the AUTOINCREMENT key of the row
  // just added.
  return DB.LastInsertRowID();
}

void InsertFolderRow(TSQLiteDatabase& DB, const TDupFolderRow& Row) {
  // An empty optional binds as NULL (std::monostate), so a folder that could not be listed keeps
  // unknown counts instead of 0.
  auto Count = [](const std::optional<std::int64_t>& V) -> TSQLiteValue {
    if (V) return *V;
    return std::monostate();
  };
  DB.ExecSQL(
      L"INSERT INTO folders (folderName, fullPath, lastModified, lastAccessed, Created, IsInCloudStorage, "
      L"NumberOfSubFoldersDirect, NumberOfFilesDirect) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {Row.FolderName, Row.FullPath, DupDateToText(Row.LastModified), DupDateToText(Row.LastAccessed),
       DupDateToText(Row.Created), std::int64_t(Row.IsInCloudStorage ? 1 : 0), Count(Row.NumberOfSubFoldersDirect),
       Count(Row.NumberOfFilesDirect)});
}

// The trailing delimiter goes first, so "C:\Data\" yields "Data" rather than an empty name.
std::wstring DupFolderName(const std::wstring& Path) { return ExtractFileName(ExcludeTrailingPathDelimiter(Path)); }
