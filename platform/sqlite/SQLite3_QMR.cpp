/*
 * Loads the SQLite library at run time and fills one global function pointer for each entry point
 * listed in QZ_SQLITE_ENTRY_POINTS. The same list macro both defines those variables and builds
 * EntryPoints, a table that pairs each name with its variable's address. Loading, clearing and the
 * missing-name check all walk that one table. SQLiteLibHandle is the shared state:
 * LoadSQLiteLibrary sets it once, and UnloadSQLiteLibrary, which a static destructor also runs at
 * exit, empties the variables before it frees the library.
 */
#include "platform/sqlite/SQLite3_QMR.h"

#include <windows.h>

#include <cstring>

// Each entry expands to a definition such as "Tsqlite3_open sqlite3_open = nullptr;".
#define QZ_SQLITE_DEFINE(name, ret, args) T##name name = nullptr;
QZ_SQLITE_ENTRY_POINTS(QZ_SQLITE_DEFINE)
#undef QZ_SQLITE_DEFINE

namespace {

HMODULE SQLiteLibHandle = nullptr;

struct TEntryPoint {
  const char* Name;
  void** Variable;
};

// #name turns the identifier into the string that GetProcAddress looks up, for example
// "sqlite3_open".
#define QZ_SQLITE_ENTRY(name, ret, args) {#name, reinterpret_cast<void**>(&name)},
const TEntryPoint EntryPoints[] = {QZ_SQLITE_ENTRY_POINTS(QZ_SQLITE_ENTRY)};
#undef QZ_SQLITE_ENTRY

void ClearEntryPoints() {
  for (const TEntryPoint& E : EntryPoints) *E.Variable = nullptr;
}

// Unloads at program end, as the last thing this unit does.
struct TUnloadAtExit {
  ~TUnloadAtExit() { UnloadSQLiteLibrary(); }
} UnloadAtExit;

}  // namespace

bool LoadSQLiteLibrary(const std::wstring& LibPath) {
  // A second call keeps the first library, whatever path it is given.
  if (SQLiteLibHandle) return true;
  const std::wstring Path = LibPath.empty() ? std::wstring(L"sqlite3.dll") : LibPath;
  // The library's own folder first for anything it imports.
  HMODULE H = LoadLibraryExW(Path.c_str(), nullptr, LibPath.empty() ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!H) {
    ClearEntryPoints();
    return false;
  }
  SQLiteLibHandle = H;
  // A name the library lacks leaves only its own variable null; loading still counts as success,
  // so callers must check with SQLiteEntryPointsMissing.
  for (const TEntryPoint& E : EntryPoints) *E.Variable = reinterpret_cast<void*>(GetProcAddress(H, E.Name));
  return true;
}

std::wstring RunTreeSQLiteLibraryPath() {
  std::wstring Exe(32768, L'\0');
  // GetModuleFileNameW returns the number of characters copied without the terminator. If it
  // returns 0, the string is empty, find_last_of gives npos, npos+1 wraps to 0, and a relative
  // "Resources\..." path results.
  Exe.resize(GetModuleFileNameW(nullptr, Exe.data(), static_cast<DWORD>(Exe.size())));
  return Exe.substr(0, Exe.find_last_of(L'\\') + 1) + L"Resources\\SQLite3\\SQLite3.dll";
}

void UnloadSQLiteLibrary() {
  if (!SQLiteLibHandle) return;
  // The variables are emptied before FreeLibrary, so none of them still points into the unloaded
  // module.
  ClearEntryPoints();
  FreeLibrary(SQLiteLibHandle);
  SQLiteLibHandle = nullptr;
}

bool SQLiteLibraryLoaded() { return SQLiteLibHandle != nullptr; }

std::vector<std::string> SQLiteEntryPointsMissing(const std::vector<std::string>& Wanted) {
  std::vector<std::string> Missing;
  for (const std::string& W : Wanted) {
    bool Found = false;
    for (const TEntryPoint& E : EntryPoints)
      if (W == E.Name) {
        // A wanted name that is not in the table is never found, so it is reported missing as
        // well.
        Found = *E.Variable != nullptr;
        break;
      }
    if (!Found) Missing.push_back(W);
  }
  return Missing;
}

std::wstring SQLiteResultText(int Code) {
  static const wchar_t* const Texts[] = {
      L"Successful result",
      L"SQL error or missing database",
      L"An internal logic error in SQLite",
      L"Access permission denied",
      L"Callback routine requested an abort",
      L"The database file is locked",
      L"A table in the database is locked",
      L"A malloc() failed",
      L"Attempt to write a readonly database",
      L"Operation terminated by sqlite3_interrupt()",
      L"Some kind of disk I/O error occurred",
      L"The database disk image is malformed",
      L"(Internal Only) Table or record not found",
      L"Insertion failed because database is full",
      L"Unable to open the database file",
      L"Database lock protocol error",
      L"Database is empty",
      L"The database schema changed",
      L"Too much data for one row of a table",
      L"Abort due to contraint violation",
      L"Data type mismatch",
      L"Library used incorrectly",
      L"Uses OS features not supported on host",
      L"Authorization denied",
      L"Auxiliary database format error",
      L"2nd parameter to sqlite3_bind out of range",
      L"File opened that is not a database file",
  };
  // Codes 0 to 26 index the table directly, so 5 gives "The database file is locked". Codes 100
  // and 101 have their own texts, and any other code, such as 42, gives Unknown SQLite Error Code
  // "42".
  if (Code >= 0 && Code < static_cast<int>(sizeof Texts / sizeof Texts[0])) return Texts[Code];
  if (Code == SQLITE_ROW) return L"sqlite3_step() has another row ready";
  if (Code == SQLITE_DONE) return L"sqlite3_step() has finished executing";
  return L"Unknown SQLite Error Code \"" + std::to_wstring(Code) + L"\"";
}
