// The SQLite library loaded from the run tree, and the database classes over it.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "platform/sqlite/SQLite3_QMR.h"
#include "platform/sqlite/SQLiteTable3.h"

namespace {

std::wstring RunTreeSQLite() { return RunTreeSQLiteLibraryPath(); }

// Casts each UTF-16 unit to char, so only ASCII text survives unchanged. It is used only to print
// messages when a check fails.
std::string Narrow(const std::wstring& S) { return std::string(S.begin(), S.end()); }

class SQLiteDB : public ::testing::Test {
 protected:
  // Every fixture test stops at once if the run tree's library cannot be loaded, before any
  // database is opened.
  void SetUp() override { ASSERT_TRUE(LoadSQLiteLibrary(RunTreeSQLite())); }
};

}  // namespace

TEST(SQLiteLibrary, LoadsOnceKeepsTheFirstAndRefusesWithoutIt) {
  // Starts from an unloaded state, so the failing load below is a real first load and not ignored
  // the way the second load further down is.
  UnloadSQLiteLibrary();
  // Nothing loaded: every variable empty, a database refuses with a message that names the library.
  EXPECT_FALSE(LoadSQLiteLibrary(ReplaceStr(RunTreeSQLite(), L"SQLite3.dll", L"NoSuchSQLite3.dll")));
  EXPECT_FALSE(SQLiteLibraryLoaded());
  EXPECT_EQ(sqlite3_open16, nullptr);
  EXPECT_EQ(sqlite3_libversion, nullptr);
  // Both names are reported missing, which gives the count of 2.
  EXPECT_EQ(SQLiteEntryPointsMissing({"sqlite3_open16", "sqlite3_step"}).size(), 2u);
  try {
    // Opening a database without the library throws, and the message must name SQLite3.dll.
    TSQLiteDatabase DB(L":memory:");
    FAIL() << "a database opened without the library";
  } catch (const ESQLiteException& E) {
    EXPECT_NE(E.Message().find(L"SQLite3.dll"), std::wstring::npos) << Narrow(E.Message());
  }

  ASSERT_TRUE(LoadSQLiteLibrary(RunTreeSQLite()));
  ASSERT_NE(sqlite3_libversion, nullptr);
  // Only the prefix 3. is checked, so any release of major version 3 passes.
  EXPECT_EQ(std::string(sqlite3_libversion()).substr(0, 2), "3.");
  EXPECT_TRUE(SQLiteEntryPointsMissing(TSQLiteDatabase::RequiredEntryPoints()).empty());
  // Every entry point of the list is in the library we build.
  EXPECT_NE(sqlite3_create_collation, nullptr);
  EXPECT_NE(sqlite3_backup_pagecount, nullptr);
  // Kept so the test can show that the second load does not rebind the entry points.
  auto* const First = sqlite3_open16;
  // A second load with another path keeps the first library.
  EXPECT_TRUE(LoadSQLiteLibrary(L"C:\\nowhere\\other.dll"));
  EXPECT_EQ(sqlite3_open16, First);

  // Unloading clears the entry points again. The reload at the end leaves the library loaded for
  // the tests that follow.
  UnloadSQLiteLibrary();
  EXPECT_FALSE(SQLiteLibraryLoaded());
  EXPECT_EQ(sqlite3_open16, nullptr);
  EXPECT_TRUE(LoadSQLiteLibrary(RunTreeSQLite()));
}

TEST(SQLiteLibrary, ResultTexts) {
  const struct {
    int Code;
    const wchar_t* Text;
  } Cases[] = {
      {0, L"Successful result"},
      {5, L"The database file is locked"},
      {19, L"Abort due to contraint violation"},
      {26, L"File opened that is not a database file"},
      {100, L"sqlite3_step() has another row ready"},
      {101, L"sqlite3_step() has finished executing"},
      {27, L"Unknown SQLite Error Code \"27\""},
      {-1, L"Unknown SQLite Error Code \"-1\""},
      {99, L"Unknown SQLite Error Code \"99\""},
  };
  // Codes 27, -1 and 99 have no text of their own and fall back to a message that quotes the
  // number. The texts are compared exactly.
  for (const auto& C : Cases) EXPECT_EQ(SQLiteResultText(C.Code), C.Text) << "code " << C.Code;
}

TEST_F(SQLiteDB, BoundValuesRoundTripAndFieldsAreFoundWithoutCase) {
  TSQLiteDatabase DB(L":memory:");
  // Name uses the NOCASE collation, which the parameter query at the end relies on.
  DB.ExecSQL(L"CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT COLLATE NOCASE, Size INTEGER, R REAL)");
  // Quotes, doubled quotes, backslashes and non-ASCII letters show that a bound value travels as
  // data and is not spliced into the SQL text.
  const std::wstring Quoted = L"C:\\it's a 'dir'\\o''k \u00e9\u4e2d.txt";
  // 1 << 40 is 1099511627776, which needs more than 32 bits, and it must come back whole both as
  // an integer and as text.
  DB.ExecSQL(L"INSERT INTO t (Name, Size, R) VALUES (?, ?, ?)", {Quoted, std::int64_t(1) << 40, 2.5});
  EXPECT_EQ(DB.LastInsertRowID(), 1);
  // std::monostate binds NULL. A NULL field reads as an empty string, and only FieldIsNull tells
  // it apart from one.
  DB.ExecSQL(L"INSERT INTO t (Name, Size, R) VALUES (?, ?, ?)", {std::monostate(), std::int64_t(-7), std::monostate()});
  auto T = DB.GetTable(L"SELECT id, name, size, r FROM t ORDER BY id");
  ASSERT_EQ(T->Count(), 2);
  EXPECT_EQ(T->GetFieldByName(L"NAME"), Quoted);
  EXPECT_EQ(T->FieldAsInteger(T->GetFieldIndex(L"Size")), std::int64_t(1) << 40);
  EXPECT_EQ(T->GetFieldByName(L"size"), L"1099511627776");
  T->Next();
  EXPECT_TRUE(T->FieldIsNull(T->GetFieldIndex(L"name")));
  EXPECT_EQ(T->GetFieldByName(L"name"), L"");
  EXPECT_EQ(T->FieldAsInteger(T->GetFieldIndex(L"size")), -7);
  T->Next();
  EXPECT_TRUE(T->Eof());
  EXPECT_THROW(T->GetFieldIndex(L"nope"), ESQLiteException);
  // The NOCASE column finds the name in any case, through a parameter.
  EXPECT_EQ(DB.GetTableValue(L"SELECT COUNT(*) FROM t WHERE Name = ?",
                             {std::wstring(L"c:\\IT'S A 'DIR'\\O''K \u00e9\u4e2d.TXT")}),
            1);
}

TEST_F(SQLiteDB, AResultIsWholeBeforeTheRowsAreChanged) {
  TSQLiteDatabase DB(L":memory:");
  DB.ExecSQL(L"CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER)");
  DB.BeginTransaction();
  for (std::int64_t i = 1; i <= 500; ++i) DB.ExecSQL(L"INSERT INTO t (id, v) VALUES (?, 0)", {i});
  DB.Commit();
  // The loop below sets v to 1 while walking this result, so all 500 rows must be held before the
  // first update for Seen to reach 500.
  auto T = DB.GetTable(L"SELECT id FROM t WHERE v = 0");
  ASSERT_EQ(T->Count(), 500);
  DB.BeginTransaction();
  int Seen = 0;
  for (; !T->Eof(); T->Next(), ++Seen) DB.ExecSQL(L"UPDATE t SET v = 1 WHERE id = ?", {T->Field(0)});
  DB.Commit();
  EXPECT_EQ(Seen, 500);
  EXPECT_EQ(DB.GetTableValue(L"SELECT COUNT(*) FROM t WHERE v = 1"), 500);
}

TEST_F(SQLiteDB, ErrorsNameTheResultAndTheStatement) {
  TSQLiteDatabase DB(L":memory:");
  try {
    DB.ExecSQL(L"SELECT * FROM missing_table");
    FAIL();
  } catch (const ESQLiteException& E) {
    // Code 1 is SQLITE_ERROR. The message must carry its text and the missing table's name.
    EXPECT_EQ(E.ErrorCode, 1);
    EXPECT_NE(E.Message().find(L"SQL error or missing database"), std::wstring::npos) << Narrow(E.Message());
    EXPECT_NE(E.Message().find(L"missing_table"), std::wstring::npos) << Narrow(E.Message());
  }
  DB.ExecSQL(L"CREATE TABLE u (a UNIQUE)");
  DB.ExecSQL(L"INSERT INTO u VALUES (?)", {std::int64_t(1)});
  // The second 1 violates UNIQUE and throws.
  EXPECT_THROW(DB.ExecSQL(L"INSERT INTO u VALUES (?)", {std::int64_t(1)}), ESQLiteException);
  // The cached statement is usable again after its failure.
  DB.ExecSQL(L"INSERT INTO u VALUES (?)", {std::int64_t(2)});
  EXPECT_EQ(DB.GetTableValue(L"SELECT COUNT(*) FROM u"), 2);
  // Two statements in one call: refused, not half done.
  EXPECT_THROW(DB.ExecSQL(L"INSERT INTO u VALUES (3); INSERT INTO u VALUES (4)"), ESQLiteException);
  EXPECT_EQ(DB.GetTableValue(L"SELECT COUNT(*) FROM u"), 2);
  // A trailing semicolon and spaces still count as one statement and are accepted.
  DB.ExecSQL(L"INSERT INTO u VALUES (5);  ");
  qztest::TempDir Dir;
  // A file in a folder that does not exist cannot be opened, so the constructor throws.
  EXPECT_THROW(TSQLiteDatabase(Dir / L"no such folder\\x.db"), ESQLiteException);
}

TEST_F(SQLiteDB, AnOpenTransactionIsRolledBackWhenTheDatabaseCloses) {
  qztest::TempDir Dir;
  const std::wstring File = Dir / L"t.db";
  {
    TSQLiteDatabase DB(File);
    DB.ExecSQL(L"CREATE TABLE t (v INTEGER)");
    DB.ExecSQL(L"INSERT INTO t VALUES (?)", {std::int64_t(1)});
    // The transaction is still open when DB leaves the scope. Reopening the file shows that only
    // the committed row survived: count 1, maximum 1.
    DB.BeginTransaction();
    EXPECT_TRUE(DB.IsTransactionOpen());
    DB.ExecSQL(L"INSERT INTO t VALUES (?)", {std::int64_t(2)});
  }
  TSQLiteDatabase DB(File);
  EXPECT_EQ(DB.GetTableValue(L"SELECT COUNT(*) FROM t"), 1);
  EXPECT_EQ(DB.GetTableValue(L"SELECT MAX(v) FROM t"), 1);
}
