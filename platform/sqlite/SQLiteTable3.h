#pragma once
// Database and query-result classes over the run-time-loaded SQLite library (SQLite3_QMR).
// Text goes in and out as UTF-16. Values reach SQLite as bound parameters ("?" in the SQL), never
// pasted into the statement text, so quotes and other characters in paths need no escaping.
// Statements run with parameters are prepared once and kept per database (the duplicate finder
// runs the same few statements tens of thousands of times); ClearStatementCache forgets them.
// A query result (TSQLiteTable) is read to its end before it is returned, so the caller may
// change the very rows it then walks through.
// Portable header (no <windows.h>).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/sqlite/SQLite3_QMR.h"

// Any failure of the database classes; the message names the SQLite result and its context.
class ESQLiteException : public Exception {
 public:
  ESQLiteException(std::wstring Msg, int Code = 0) : Exception(std::move(Msg)), ErrorCode(Code) {}
  int ErrorCode;
};

// One value: NULL, an integer, a real or a text.
using TSQLiteValue = std::variant<std::monostate, std::int64_t, double, std::wstring>;
using TSQLiteParams = std::vector<TSQLiteValue>;

// The whole result of a query: rows of values, column names looked up without regard to case.
class TSQLiteTable {
 public:
  int Count() const { return static_cast<int>(FRows.size()); }
  int ColCount() const { return static_cast<int>(FColumns.size()); }
  const std::wstring& Columns(int Index) const { return FColumns.at(Index); }
  // (EOF is a macro of the C library, hence the spelling.)
  bool Eof() const { return FRow >= FRows.size(); }
  bool BOF() const { return FRow == 0; }
  void Next() {
    if (FRow < FRows.size()) ++FRow;
  }
  void MoveFirst() { FRow = 0; }
  int Row() const { return static_cast<int>(FRow); }

  // Index of a column by name (case ignored); ESQLiteException when there is none.
  int GetFieldIndex(const std::wstring& Name) const;
  // The current row's value of a column as text: empty for NULL, integers in decimal.
  std::wstring GetFieldByName(const std::wstring& Name) const { return FieldAsString(GetFieldIndex(Name)); }
  std::wstring FieldAsString(int Index) const;
  // As a 64-bit integer: 0 for NULL, texts converted (ESQLiteException when not a number).
  std::int64_t FieldAsInteger(int Index) const;
  bool FieldIsNull(int Index) const;
  const TSQLiteValue& Field(int Index) const;

 private:
  friend class TSQLiteDatabase;
  std::vector<std::wstring> FColumns;
  std::vector<std::vector<TSQLiteValue>> FRows;
  size_t FRow = 0;
};

class TSQLiteDatabase {
 public:
  // Opens or creates the database; ":memory:" is a private in-memory database. Raises
  // ESQLiteException when the library or one of the entry points this class calls is missing, or
  // when the file cannot be opened.
  explicit TSQLiteDatabase(const std::wstring& FileName);
  // Rolls back a transaction still open and closes the database.
  ~TSQLiteDatabase();
  TSQLiteDatabase(const TSQLiteDatabase&) = delete;
  TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;

  // Runs one statement that returns no rows (Params bound to its "?" in order).
  void ExecSQL(const std::wstring& SQL, const TSQLiteParams& Params = {});
  // Runs a query to its end and returns its whole result.
  std::unique_ptr<TSQLiteTable> GetTable(const std::wstring& SQL, const TSQLiteParams& Params = {});
  // The first column of the first row as an integer; Default when there is no row or it is NULL.
  std::int64_t GetTableValue(const std::wstring& SQL, const TSQLiteParams& Params = {}, std::int64_t Default = 0);

  void BeginTransaction();
  void Commit();
  void Rollback();
  bool IsTransactionOpen() const { return FInTrans; }

  std::int64_t LastInsertRowID();
  int Changes();
  void ClearStatementCache();
  const std::wstring& FileName() const { return FFileName; }
  // The entry points this class calls; all must be present for a database to open.
  static const std::vector<std::string>& RequiredEntryPoints();

 private:
  struct TStatement;
  TStatement& Prepare(const std::wstring& SQL, bool Cached, std::unique_ptr<TStatement>& Holder);
  void Bind(TStatement& S, const TSQLiteParams& Params);
  [[noreturn]] void RaiseError(const std::wstring& Context, int Code);

  sqlite3* FDB = nullptr;
  std::wstring FFileName;
  bool FInTrans = false;
  std::map<std::wstring, std::unique_ptr<TStatement>> FCache;
};
