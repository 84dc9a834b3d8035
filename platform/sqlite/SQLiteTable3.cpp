/*
 * Wraps a run-time-loaded SQLite library in a database class and a result-table class that
 * exchange text as UTF-16 and values as a four-way variant (NULL, 64-bit integer, real, text).
 * Each call prepares a statement, binds parameters in order, steps it and resets it. Statements
 * run with parameters stay in a per-database map keyed by their SQL text; statements without
 * parameters are finalized when the call returns. GetTable copies every row into a TSQLiteTable
 * before returning, and the table's cursor then walks those copies without touching the database.
 */
#include "platform/sqlite/SQLiteTable3.h"

namespace {

// Reads a null-terminated UTF-16 string that SQLite owns into Buf, because SQLite may free it at
// the next step. A null pointer, which SQLite gives for NULL or out of memory, yields an empty
// string.
const std::wstring& U16(const void* P, std::wstring& Buf) {
  Buf.clear();
  if (P) Buf = reinterpret_cast<const wchar_t*>(P);
  return Buf;
}

// Converts a value to text by its variant alternative: 1 is the integer, 2 the real, 3 the text.
// NULL (monostate) gives an empty string.
std::wstring ValueText(const TSQLiteValue& V) {
  switch (V.index()) {
    case 1: return std::to_wstring(std::get<std::int64_t>(V));
    case 2: return FloatToStr(std::get<double>(V));
    case 3: return std::get<std::wstring>(V);
    default: return std::wstring();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSQLiteTable
// ---------------------------------------------------------------------------------------------

int TSQLiteTable::GetFieldIndex(const std::wstring& Name) const {
  // Linear search in which the first matching name wins, so duplicate column names in a result
  // reach only the first of them.
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (AnsiSameText(FColumns[i], Name)) return static_cast<int>(i);
  throw ESQLiteException(L"Field not found: " + Name);
}

const TSQLiteValue& TSQLiteTable::Field(int Index) const {
  // Reads from the row under the cursor. FRow starts at 0, so a fresh table reads its first row,
  // and an empty table throws here.
  if (Eof()) throw ESQLiteException(L"Field read beyond the last row");
  const auto& R = FRows[FRow];
  if (Index < 0 || Index >= static_cast<int>(R.size()))
    throw ESQLiteException(L"Field index out of range: " + std::to_wstring(Index));
  return R[Index];
}

std::wstring TSQLiteTable::FieldAsString(int Index) const { return ValueText(Field(Index)); }

// Alternative 0 is std::monostate, which is how GetTable stores SQL NULL.
bool TSQLiteTable::FieldIsNull(int Index) const { return Field(Index).index() == 0; }

std::int64_t TSQLiteTable::FieldAsInteger(int Index) const {
  const TSQLiteValue& V = Field(Index);
  switch (V.index()) {
    case 1: return std::get<std::int64_t>(V);
    // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    case 2: return static_cast<std::int64_t>(std::get<double>(V));
    case 3: {
      // Integer-looking text, such as "42" in a TEXT column, converts; any other text throws, with
      // the column named.
      int64 R = 0;
      if (!TryStrToInt64(std::get<std::wstring>(V), R))
        throw ESQLiteException(L"Field " + FColumns[Index] + L" is not an integer: " + std::get<std::wstring>(V));
      return R;
    }
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// TSQLiteDatabase
// ---------------------------------------------------------------------------------------------

struct TSQLiteDatabase::TStatement {
  // Owns one prepared statement. The destructor checks the entry point as well, because the
  // library is loaded at run time.
  sqlite3_stmt* Handle = nullptr;
  ~TStatement() {
    if (Handle && sqlite3_finalize) sqlite3_finalize(Handle);
  }
};

const std::vector<std::string>& TSQLiteDatabase::RequiredEntryPoints() {
  // Built once, on first call, and shared by the constructor's check and any caller that lists
  // what the library must export.
  static const std::vector<std::string> Names = {"sqlite3_open16",
                                                 "sqlite3_close",
                                                 "sqlite3_errmsg",
                                                 "sqlite3_errcode",
                                                 "sqlite3_prepare16_v2",
                                                 "sqlite3_step",
                                                 "sqlite3_reset",
                                                 "sqlite3_finalize",
                                                 "sqlite3_column_count",
                                                 "sqlite3_column_name16",
                                                 "sqlite3_column_type",
                                                 "sqlite3_column_int64",
                                                 "sqlite3_column_double",
                                                 "sqlite3_column_text16",
                                                 "sqlite3_bind_int64",
                                                 "sqlite3_bind_double",
                                                 "sqlite3_bind_text16",
                                                 "sqlite3_bind_null",
                                                 "sqlite3_last_insert_rowid",
                                                 "sqlite3_changes"};
  return Names;
}

TSQLiteDatabase::TSQLiteDatabase(const std::wstring& FileName) : FFileName(FileName) {
  if (!SQLiteLibraryLoaded())
    throw ESQLiteException(L"The SQLite library (SQLite3.dll) is not loaded: the database \"" + FileName +
                           L"\" cannot be opened");
  std::vector<std::string> Missing = SQLiteEntryPointsMissing(RequiredEntryPoints());
  if (!Missing.empty()) {
    std::wstring List;
    for (const std::string& M : Missing) List += (List.empty() ? L"" : L", ") + std::wstring(M.begin(), M.end());
    throw ESQLiteException(L"The SQLite library lacks the functions " + List);
  }
  // sqlite3_open16 can return a connection even when it fails, so the handle is closed before
  // throwing; otherwise it would leak.
  int Code = sqlite3_open16(FileName.c_str(), &FDB);
  if (Code != SQLITE_OK) {
    std::wstring Msg = L"Failed to open database \"" + FileName + L"\": " + SQLiteResultText(Code);
    if (FDB) {
      sqlite3_close(FDB);
      FDB = nullptr;
    }
    throw ESQLiteException(Msg, Code);
  }
}

TSQLiteDatabase::~TSQLiteDatabase() {
  // Cached statements are finalized before sqlite3_close, which refuses to close a connection that
  // still has unfinalized statements.
  FCache.clear();
  if (!FDB) return;
  if (FInTrans) {
    try {
      Rollback();
    } catch (...) {
      // closing goes on: SQLite rolls back an open transaction itself when it closes
    }
  }
  sqlite3_close(FDB);
}

void TSQLiteDatabase::RaiseError(const std::wstring& Context, int Code) {
  std::wstring Detail;
  if (FDB && sqlite3_errmsg) {
    const char* M = sqlite3_errmsg(FDB);
    if (M) Detail = UTF8ToString(M);
  }
  std::wstring Msg = Context + L": " + SQLiteResultText(Code);
  if (!Detail.empty()) Msg += L" (" + Detail + L")";
  throw ESQLiteException(Msg, Code);
}

TSQLiteDatabase::TStatement& TSQLiteDatabase::Prepare(const std::wstring& SQL, bool Cached,
                                                      std::unique_ptr<TStatement>& Holder) {
  // A cache hit returns the statement as it was left: reset, with old bindings. Bind overwrites
  // each parameter again before the next step.
  if (Cached) {
    auto It = FCache.find(SQL);
    if (It != FCache.end()) return *It->second;
  }
  auto S = std::make_unique<TStatement>();
  const void* Tail = nullptr;
  // A length of -1 makes SQLite read up to the terminator. Tail is left pointing just past the
  // first statement.
  int Code = sqlite3_prepare16_v2(FDB, SQL.c_str(), -1, &S->Handle, &Tail);
  if (Code != SQLITE_OK) RaiseError(L"Error preparing SQL \"" + SQL + L"\"", Code);
  // Empty SQL, or SQL that holds only comments or whitespace, compiles without error but gives no
  // handle.
  if (!S->Handle) throw ESQLiteException(L"No SQL statement in \"" + SQL + L"\"");
  // A second statement would silently not run.
  for (auto* C = static_cast<const wchar_t*>(Tail); C && *C; ++C)
    if (*C != L';' && *C > L' ') throw ESQLiteException(L"More than one SQL statement in \"" + SQL + L"\"");
  TStatement& R = *S;
  // The returned reference lives as long as its owner: the cache entry until ClearStatementCache
  // or destruction, or else the caller's Holder until it leaves scope.
  if (Cached)
    FCache.emplace(SQL, std::move(S));
  else
    Holder = std::move(S);
  return R;
}

void TSQLiteDatabase::Bind(TStatement& S, const TSQLiteParams& Params) {
  for (size_t i = 0; i < Params.size(); ++i) {
    // SQLite numbers parameters from 1, so Params[0] binds the first "?".
    const int Idx = static_cast<int>(i) + 1;
    const TSQLiteValue& V = Params[i];
    int Code = SQLITE_OK;
    switch (V.index()) {
      case 0: Code = sqlite3_bind_null(S.Handle, Idx); break;
      case 1: Code = sqlite3_bind_int64(S.Handle, Idx, std::get<std::int64_t>(V)); break;
      case 2: Code = sqlite3_bind_double(S.Handle, Idx, std::get<double>(V)); break;
      case 3: {
        const std::wstring& T = std::get<std::wstring>(V);
        // The parameter vector outlives the statement's run, so SQLite need not copy the text.
        Code =
            sqlite3_bind_text16(S.Handle, Idx, T.c_str(), static_cast<int>(T.size() * sizeof(wchar_t)), SQLITE_STATIC);
        break;
      }
    }
    if (Code != SQLITE_OK) RaiseError(L"Error binding parameter " + std::to_wstring(Idx), Code);
  }
}

void TSQLiteDatabase::ExecSQL(const std::wstring& SQL, const TSQLiteParams& Params) {
  std::unique_ptr<TStatement> Holder;
  TStatement& S = Prepare(SQL, !Params.empty(), Holder);
  Bind(S, Params);
  // Reset comes straight after the single step, so a cached statement can run again and releases
  // its read or write lock. The step's code is checked only afterwards.
  int Code = sqlite3_step(S.Handle);
  sqlite3_reset(S.Handle);
  // SQLITE_ROW counts as success: a statement that yields rows runs only as far as its first row.
  if (Code != SQLITE_DONE && Code != SQLITE_ROW) RaiseError(L"Error executing SQL \"" + SQL + L"\"", Code);
}

std::unique_ptr<TSQLiteTable> TSQLiteDatabase::GetTable(const std::wstring& SQL, const TSQLiteParams& Params) {
  std::unique_ptr<TStatement> Holder;
  TStatement& S = Prepare(SQL, !Params.empty(), Holder);
  Bind(S, Params);
  auto T = std::make_unique<TSQLiteTable>();
  // Column names come from the prepared statement, so a query that returns no rows still fills
  // FColumns.
  const int Cols = sqlite3_column_count(S.Handle);
  std::wstring Buf;
  for (int c = 0; c < Cols; ++c) T->FColumns.push_back(U16(sqlite3_column_name16(S.Handle, c), Buf));
  for (;;) {
    int Code = sqlite3_step(S.Handle);
    if (Code == SQLITE_DONE) break;
    if (Code != SQLITE_ROW) {
      // The statement is reset before RaiseError throws, so a cached statement stays usable for
      // the next call.
      sqlite3_reset(S.Handle);
      RaiseError(L"Error retrieving data \"" + SQL + L"\"", Code);
    }
    // Value-initialized elements are monostate, so SQLITE_NULL columns need no assignment.
    std::vector<TSQLiteValue> Row(Cols);
    for (int c = 0; c < Cols; ++c) {
      switch (sqlite3_column_type(S.Handle, c)) {
        case SQLITE_INTEGER: Row[c] = static_cast<std::int64_t>(sqlite3_column_int64(S.Handle, c)); break;
        case SQLITE_FLOAT: Row[c] = sqlite3_column_double(S.Handle, c); break;
        case SQLITE_NULL: break;
        // TEXT and BLOB columns both arrive here and are read as UTF-16 text.
        default: Row[c] = U16(sqlite3_column_text16(S.Handle, c), Buf); break;
      }
    }
    T->FRows.push_back(std::move(Row));
  }
  sqlite3_reset(S.Handle);
  return T;
}

std::int64_t TSQLiteDatabase::GetTableValue(const std::wstring& SQL, const TSQLiteParams& Params,
                                            std::int64_t Default) {
  auto T = GetTable(SQL, Params);
  // Checking Count and ColCount first keeps FieldIsNull and FieldAsInteger from throwing on an
  // empty result, and a SELECT returning zero columns yields Default too.
  if (T->Count() == 0 || T->ColCount() == 0 || T->FieldIsNull(0)) return Default;
  return T->FieldAsInteger(0);
}

void TSQLiteDatabase::BeginTransaction() {
  // Transactions do not nest: a second Begin is ignored, and the first Commit or Rollback ends the
  // one transaction.
  if (FInTrans) return;
  ExecSQL(L"BEGIN TRANSACTION");
  FInTrans = true;
}

void TSQLiteDatabase::Commit() {
  // When COMMIT fails, ExecSQL throws before the flag is cleared, so the transaction still counts
  // as open.
  ExecSQL(L"COMMIT");
  FInTrans = false;
}

void TSQLiteDatabase::Rollback() {
  // The flag is cleared before ROLLBACK runs, so a failing rollback leaves the transaction marked
  // closed, and the destructor does not try again.
  FInTrans = false;
  ExecSQL(L"ROLLBACK");
}

std::int64_t TSQLiteDatabase::LastInsertRowID() { return sqlite3_last_insert_rowid(FDB); }
int TSQLiteDatabase::Changes() { return sqlite3_changes(FDB); }
// Finalizes every cached statement. Later parameterized calls prepare them anew.
void TSQLiteDatabase::ClearStatementCache() { FCache.clear(); }
