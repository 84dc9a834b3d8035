#pragma once
// The SQLite library, loaded at run time: nothing links SQLite, so the program starts (and every
// other tool works) on a machine whose "Resources\SQLite3\SQLite3.dll" is missing. Each entry point
// the program may call is one function variable named after it, empty until LoadSQLiteLibrary has
// found the library and the name in it; callers check the ones they use (SQLiteEntryPointsMissing)
// before they call any. The result-code texts are fixed English and go into error messages.
// Portable header (no <windows.h>); loading is Windows-only (SQLite3_QMR.cpp).
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_backup;
using sqlite3_int64 = std::int64_t;
using sqlite3_destructor_type = void (*)(void*);

// The two special destructor values of the bind functions.
inline const sqlite3_destructor_type SQLITE_STATIC = nullptr;
inline const sqlite3_destructor_type SQLITE_TRANSIENT = reinterpret_cast<sqlite3_destructor_type>(-1);

enum : int {
  SQLITE_OK = 0,
  SQLITE_ERROR = 1,
  SQLITE_BUSY = 5,
  SQLITE_MISUSE = 21,
  SQLITE_ROW = 100,
  SQLITE_DONE = 101,
};
enum : int { SQLITE_INTEGER = 1, SQLITE_FLOAT = 2, SQLITE_TEXT = 3, SQLITE_BLOB = 4, SQLITE_NULL = 5 };

using sqlite3_callback = int (*)(void*, int, char**, char**);
using sqlite3_busy_callback = int (*)(void*, int);
using sqlite3_compare_callback = int (*)(void*, int, const void*, int, const void*);

// Name and signature of every entry point, in the order they are resolved.
#define QZ_SQLITE_ENTRY_POINTS(X)                                                                                     \
  X(sqlite3_open, int, (const char* filename, sqlite3** db))                                                          \
  X(sqlite3_open16, int, (const void* filename, sqlite3** db))                                                        \
  X(sqlite3_close, int, (sqlite3 * db))                                                                               \
  X(sqlite3_exec, int, (sqlite3 * db, const char* sql, sqlite3_callback cb, void* arg, char** errmsg))                \
  X(sqlite3_libversion, const char*, ())                                                                              \
  X(sqlite3_errmsg, const char*, (sqlite3 * db))                                                                      \
  X(sqlite3_errcode, int, (sqlite3 * db))                                                                             \
  X(sqlite3_free, void, (void* p))                                                                                    \
  X(sqlite3_get_table, int, (sqlite3 * db, const char* sql, char*** result, int* rows, int* cols, char** errmsg))     \
  X(sqlite3_free_table, void, (char** result))                                                                        \
  X(sqlite3_complete, int, (const char* sql))                                                                         \
  X(sqlite3_last_insert_rowid, sqlite3_int64, (sqlite3 * db))                                                         \
  X(sqlite3_interrupt, void, (sqlite3 * db))                                                                          \
  X(sqlite3_busy_handler, int, (sqlite3 * db, sqlite3_busy_callback cb, void* arg))                                   \
  X(sqlite3_busy_timeout, int, (sqlite3 * db, int ms))                                                                \
  X(sqlite3_changes, int, (sqlite3 * db))                                                                             \
  X(sqlite3_total_changes, int, (sqlite3 * db))                                                                       \
  X(sqlite3_prepare, int, (sqlite3 * db, const char* sql, int bytes, sqlite3_stmt** stmt, const char** tail))         \
  X(sqlite3_prepare_v2, int, (sqlite3 * db, const char* sql, int bytes, sqlite3_stmt** stmt, const char** tail))      \
  X(sqlite3_prepare16, int, (sqlite3 * db, const void* sql, int bytes, sqlite3_stmt** stmt, const void** tail))       \
  X(sqlite3_prepare16_v2, int, (sqlite3 * db, const void* sql, int bytes, sqlite3_stmt** stmt, const void** tail))    \
  X(sqlite3_column_count, int, (sqlite3_stmt * stmt))                                                                 \
  X(sqlite3_column_name, const char*, (sqlite3_stmt * stmt, int col))                                                 \
  X(sqlite3_column_name16, const void*, (sqlite3_stmt * stmt, int col))                                               \
  X(sqlite3_column_decltype, const char*, (sqlite3_stmt * stmt, int col))                                             \
  X(sqlite3_column_decltype16, const void*, (sqlite3_stmt * stmt, int col))                                           \
  X(sqlite3_step, int, (sqlite3_stmt * stmt))                                                                         \
  X(sqlite3_data_count, int, (sqlite3_stmt * stmt))                                                                   \
  X(sqlite3_column_blob, const void*, (sqlite3_stmt * stmt, int col))                                                 \
  X(sqlite3_column_bytes, int, (sqlite3_stmt * stmt, int col))                                                        \
  X(sqlite3_column_bytes16, int, (sqlite3_stmt * stmt, int col))                                                      \
  X(sqlite3_column_double, double, (sqlite3_stmt * stmt, int col))                                                    \
  X(sqlite3_column_int, int, (sqlite3_stmt * stmt, int col))                                                          \
  X(sqlite3_column_text, const unsigned char*, (sqlite3_stmt * stmt, int col))                                        \
  X(sqlite3_column_text16, const void*, (sqlite3_stmt * stmt, int col))                                               \
  X(sqlite3_column_type, int, (sqlite3_stmt * stmt, int col))                                                         \
  X(sqlite3_column_int64, sqlite3_int64, (sqlite3_stmt * stmt, int col))                                              \
  X(sqlite3_finalize, int, (sqlite3_stmt * stmt))                                                                     \
  X(sqlite3_reset, int, (sqlite3_stmt * stmt))                                                                        \
  X(sqlite3_backup_init, sqlite3_backup*, (sqlite3 * dest, const char* destName, sqlite3* src, const char* srcName))  \
  X(sqlite3_backup_step, int, (sqlite3_backup * b, int pages))                                                        \
  X(sqlite3_backup_finish, int, (sqlite3_backup * b))                                                                 \
  X(sqlite3_backup_remaining, int, (sqlite3_backup * b))                                                              \
  X(sqlite3_backup_pagecount, int, (sqlite3_backup * b))                                                              \
  X(sqlite3_bind_blob, int, (sqlite3_stmt * stmt, int idx, const void* data, int bytes, sqlite3_destructor_type d))   \
  X(sqlite3_bind_text, int, (sqlite3_stmt * stmt, int idx, const char* text, int bytes, sqlite3_destructor_type d))   \
  X(sqlite3_bind_text16, int, (sqlite3_stmt * stmt, int idx, const void* text, int bytes, sqlite3_destructor_type d)) \
  X(sqlite3_bind_double, int, (sqlite3_stmt * stmt, int idx, double value))                                           \
  X(sqlite3_bind_int, int, (sqlite3_stmt * stmt, int idx, int value))                                                 \
  X(sqlite3_bind_int64, int, (sqlite3_stmt * stmt, int idx, sqlite3_int64 value))                                     \
  X(sqlite3_bind_null, int, (sqlite3_stmt * stmt, int idx))                                                           \
  X(sqlite3_bind_parameter_index, int, (sqlite3_stmt * stmt, const char* name))                                       \
  X(sqlite3_enable_shared_cache, int, (int enable))                                                                   \
  X(sqlite3_create_collation, int,                                                                                    \
    (sqlite3 * db, const char* name, int textRep, void* arg, sqlite3_compare_callback cmp))

#define QZ_SQLITE_DECLARE(name, ret, args) \
  using T##name = ret(*) args;             \
  extern T##name name;
QZ_SQLITE_ENTRY_POINTS(QZ_SQLITE_DECLARE)
#undef QZ_SQLITE_DECLARE

// Loads the library (an empty LibPath means "sqlite3.dll") and resolves every entry point by its
// name. True when a library is loaded, also when an earlier call loaded one (that one is kept, even
// for another path); False, with every variable empty, when the library cannot be loaded.
bool LoadSQLiteLibrary(const std::wstring& LibPath);
// Where the program keeps the library: its own folder + "Resources\SQLite3\SQLite3.dll".
std::wstring RunTreeSQLiteLibraryPath();
// Frees the library and empties every variable; nothing when none is loaded.
void UnloadSQLiteLibrary();
bool SQLiteLibraryLoaded();
// The names of Wanted (entry-point names) whose variables are empty; all of them when no library is
// loaded.
std::vector<std::string> SQLiteEntryPointsMissing(const std::vector<std::string>& Wanted);
// The fixed English text of a result code; "Unknown SQLite Error Code \"<code>\"" for others.
std::wstring SQLiteResultText(int Code);
