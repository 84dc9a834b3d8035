// Every third-party DLL of the run tree loads from the path the program uses and does real work.
#include <windows.h>
#include <propidl.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/TestPaths.h"
#include "jpeglib.h"

namespace {

// Loads a DLL by its run-tree path and fails the test with the Windows error when it does not load.
struct Dll {
  // Null until the constructor's load succeeds; ASSERT_LOADED checks it, and the destructor frees
  // only a non-null handle.
  HMODULE h = nullptr;
  // The full path is the executable's folder joined with the run-tree path, so the exact shipped
  // file is loaded rather than one found on the search path. LOAD_WITH_ALTERED_SEARCH_PATH makes
  // Windows look for the DLL's own dependencies in that DLL's folder first.
  explicit Dll(const std::wstring& relative) {
    h = LoadLibraryExW((qztest::ExeFolder() + relative).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  // Runs at the end of the test's scope; any function pointer taken with Get is dead after this,
  // so none may be kept beyond the Dll that gave it.
  ~Dll() {
    if (h) FreeLibrary(h);
  }
  // Gives null when the export is missing, and also when h is null because GetProcAddress fails
  // then; callers take every pointer first and assert them together. The cast goes through void*
  // to turn the FARPROC into the wanted signature.
  template <typename F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(h, name)));
  }
};

// A macro, so the ASSERT returns from the test itself; GetLastError in the message still holds the
// load's error because nothing calls Windows between the failed LoadLibraryExW and this check.
#define ASSERT_LOADED(dll, path) ASSERT_NE(dll.h, nullptr) << "cannot load " << path << ", error " << GetLastError()

}  // namespace

TEST(RunTree, SQLiteAnswersAnInMemoryQuery) {
  Dll db(L"Resources\\SQLite3\\SQLite3.dll");
  ASSERT_LOADED(db, "SQLite3.dll");
  using LibVersion = const char* (*)();
  using Open = int (*)(const char*, void**);
  using ExecCb = int (*)(void*, int, char**, char**);
  using Exec = int (*)(void*, const char*, ExecCb, void*, char**);
  using Close = int (*)(void*);
  // The signatures are written by hand, with void* standing for the sqlite3 handle, so they must
  // match the C exports exactly.
  auto version = db.Get<LibVersion>("sqlite3_libversion");
  auto open = db.Get<Open>("sqlite3_open");
  auto exec = db.Get<Exec>("sqlite3_exec");
  auto close = db.Get<Close>("sqlite3_close");
  ASSERT_TRUE(version && open && exec && close);
  EXPECT_EQ(std::string(version()).substr(0, 2), "3.");

  void* conn = nullptr;
  // ":memory:" opens a private database with no file behind it; any nonzero result is an SQLite
  // error code.
  ASSERT_EQ(open(":memory:", &conn), 0);
  std::string result;
  // Captureless, so it converts to the plain function pointer ExecCb; the output string comes in
  // through the void* argument. A row's columns are appended with no separator, and an SQL NULL
  // becomes the text "NULL".
  auto collect = [](void* out, int n, char** values, char**) -> int {
    for (int i = 0; i < n; ++i) *static_cast<std::string*>(out) += values[i] ? values[i] : "NULL";
    return 0;
  };
  // Three statements in one exec call; only the SELECT yields a row, so the callback runs once.
  EXPECT_EQ(exec(conn,
                 "CREATE TABLE t(a INTEGER, b TEXT);"
                 "INSERT INTO t VALUES (6, 'x'), (7, 'y');"
                 "SELECT (SUM(a) * 3) || group_concat(b, '') FROM t;",
                 collect, &result, nullptr),
            0);
  // Worked: SUM(a) is 6 + 7 = 13, times 3 gives 39, and group_concat of 'x' and 'y' with an empty
  // separator appends "xy".
  EXPECT_EQ(result, "39xy");
  EXPECT_EQ(close(conn), 0);
}

TEST(RunTree, SevenZipListsItsFormatsWithTheZipClassId) {
  Dll sz(L"Resources\\7zip\\7z.dll");
  ASSERT_LOADED(sz, "7z.dll");
  using NumFormats = HRESULT(WINAPI*)(UINT32*);
  using HandlerProp = HRESULT(WINAPI*)(UINT32, PROPID, PROPVARIANT*);
  // GetHandlerProperty2 takes a format index, so each handler can be asked for its properties in
  // turn.
  auto numFormats = sz.Get<NumFormats>("GetNumberOfFormats");
  auto prop = sz.Get<HandlerProp>("GetHandlerProperty2");
  ASSERT_TRUE(numFormats && prop);
  UINT32 n = 0;
  ASSERT_EQ(numFormats(&n), S_OK);
  // A lower bound rather than an exact count, so a build listing more formats still passes.
  EXPECT_GT(n, 40u);

  // The zip handler's class id is {23170F69-40C1-278A-1000-000110010000}.
  const GUID zip = {0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x01, 0x00, 0x00}};
  bool found = false;
  // Ends at the first handler named "zip", or after all n formats have been looked at.
  for (UINT32 i = 0; i < n && !found; ++i) {
    // Zero-initialised, so both start as VT_EMPTY before the handler fills them.
    PROPVARIANT name{}, cls{};
    ASSERT_EQ(prop(i, 0 /* name */, &name), S_OK);
    ASSERT_EQ(prop(i, 1 /* class id */, &cls), S_OK);
    if (name.vt == VT_BSTR && std::wstring(name.bstrVal) == L"zip") {
      ASSERT_EQ(cls.vt, VT_BSTR);
      // The class id arrives as a BSTR holding the raw GUID bytes, so its byte length must be
      // exactly sizeof(GUID) before memcpy reads it.
      ASSERT_EQ(SysStringByteLen(cls.bstrVal), sizeof(GUID));
      GUID got;
      memcpy(&got, cls.bstrVal, sizeof got);
      EXPECT_TRUE(IsEqualGUID(got, zip));
      found = true;
    }
    // Frees the strings the handler allocated, on every pass, whether or not the name matched.
    PropVariantClear(&name);
    PropVariantClear(&cls);
  }
  EXPECT_TRUE(found) << "no zip handler among " << n << " formats";
}

TEST(RunTree, ScintillaColoursAKeywordWithALexillaLexer) {
  Dll sci(L"Resources\\Scintilla\\scintilla.dll");
  ASSERT_LOADED(sci, "scintilla.dll");
  Dll lex(L"Resources\\Scintilla\\Lexilla.dll");
  ASSERT_LOADED(lex, "Lexilla.dll");
  using CreateLexerFn = void* (*)(const char*);
  auto createLexer = lex.Get<CreateLexerFn>("CreateLexer");
  ASSERT_NE(createLexer, nullptr);

  // A window of class "Scintilla" can only be made once loading scintilla.dll has registered that
  // class, so this also checks the DLL's start-up.
  HWND w = CreateWindowExW(0, L"Scintilla", L"", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
  ASSERT_NE(w, nullptr) << "the Scintilla window class is not registered";
  // The lexer object comes from Lexilla and is handed to the Scintilla window as a pointer, which
  // is why both DLLs must be loaded.
  void* lexer = createLexer("cpp");
  ASSERT_NE(lexer, nullptr);
  SendMessageW(w, 4033 /* SCI_SETILEXER */, 0, reinterpret_cast<LPARAM>(lexer));
  SendMessageW(w, 4005 /* SCI_SETKEYWORDS */, 0, reinterpret_cast<LPARAM>("int return"));
  const char* text = "int main() { return 0; }";
  SendMessageW(w, 2181 /* SCI_SETTEXT */, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(SendMessageW(w, 2006 /* SCI_GETLENGTH */, 0, 0), static_cast<LRESULT>(strlen(text)));
  // An end position of -1 colours to the end of the text.
  SendMessageW(w, 4003 /* SCI_COLOURISE */, 0, -1);
  // Position 0 is the start of "int", which is in the keyword list set above; position 4 is the
  // first letter of "main".
  EXPECT_EQ(SendMessageW(w, 2010 /* SCI_GETSTYLEAT */, 0, 0), 5) << "'int' is not styled as a keyword";
  EXPECT_EQ(SendMessageW(w, 2010 /* SCI_GETSTYLEAT */, 4, 0), 11) << "'main' is not styled as an identifier";
  DestroyWindow(w);
}

TEST(RunTree, OpenSslGivesItsVersionAndATlsClientContext) {
#ifdef _WIN64
  // The file names differ between 64-bit and 32-bit builds; _WIN64 picks the pair that matches
  // this test's own bitness.
  const wchar_t* crypto = L"libcrypto-3-x64.dll";
  const wchar_t* ssl = L"libssl-3-x64.dll";
#else
  const wchar_t* crypto = L"libcrypto-3.dll";
  const wchar_t* ssl = L"libssl-3.dll";
#endif
  // libcrypto is loaded first and stays loaded, since libssl imports it.
  Dll c(crypto);
  ASSERT_LOADED(c, "libcrypto");
  Dll s(ssl);
  ASSERT_LOADED(s, "libssl");
  using VersionFn = const char* (*)(int);
  using MethodFn = const void* (*)();
  using CtxNew = void* (*)(const void*);
  using CtxFree = void (*)(void*);
  auto version = c.Get<VersionFn>("OpenSSL_version");
  auto method = s.Get<MethodFn>("TLS_client_method");
  auto ctxNew = s.Get<CtxNew>("SSL_CTX_new");
  auto ctxFree = s.Get<CtxFree>("SSL_CTX_free");
  ASSERT_TRUE(version && method && ctxNew && ctxFree);
  // rfind from position 0 can only match at the start, so this is a prefix test for "OpenSSL 3.";
  // the streamed text shows the full version on failure.
  EXPECT_EQ(std::string(version(0)).rfind("OpenSSL 3.", 0), 0u) << version(0);
  // Making a client context needs both libraries working together; a null result means the TLS
  // method could not be set up.
  void* ctx = ctxNew(method());
  ASSERT_NE(ctx, nullptr);
  ctxFree(ctx);
}

TEST(RunTree, LibJpegDecodesASmallJpeg) {
  Dll j(L"libjpeg-62.dll");
  ASSERT_LOADED(j, "libjpeg-62.dll");
  // The types come from the prototypes in jpeglib.h, so each pointer has the declared signature.
  auto stdError = j.Get<decltype(&jpeg_std_error)>("jpeg_std_error");
  auto create = j.Get<decltype(&jpeg_CreateDecompress)>("jpeg_CreateDecompress");
  auto memSrc = j.Get<decltype(&jpeg_mem_src)>("jpeg_mem_src");
  auto readHeader = j.Get<decltype(&jpeg_read_header)>("jpeg_read_header");
  auto start = j.Get<decltype(&jpeg_start_decompress)>("jpeg_start_decompress");
  auto scanlines = j.Get<decltype(&jpeg_read_scanlines)>("jpeg_read_scanlines");
  auto finish = j.Get<decltype(&jpeg_finish_decompress)>("jpeg_finish_decompress");
  auto destroy = j.Get<decltype(&jpeg_destroy_decompress)>("jpeg_destroy_decompress");
  ASSERT_TRUE(stdError && create && memSrc && readHeader && start && scanlines && finish && destroy);

  std::ifstream in(qztest::FixturePath(L"harness\\small.jpg").c_str(), std::ios::binary);
  ASSERT_TRUE(in) << "fixture missing";
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  // jpeg_std_error fills err and returns it; its default error handler ends the whole process on a
  // decoding error, not just this test.
  cinfo.err = stdError(&err);
  // jpeg_CreateDecompress is the function behind the jpeg_create_decompress macro; the version and
  // struct size let the library refuse a header built for another layout.
  create(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
  // The decoder reads straight from the vector, which must stay alive until destroy.
  memSrc(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  ASSERT_EQ(readHeader(&cinfo, TRUE), JPEG_HEADER_OK);
  start(&cinfo);
  EXPECT_EQ(cinfo.output_width, 80u);
  EXPECT_EQ(cinfo.output_height, 60u);
  // Three components means RGB, three bytes per pixel, which sizes row below.
  ASSERT_EQ(cinfo.output_components, 3);
  std::vector<unsigned char> row(cinfo.output_width * 3);
  std::vector<unsigned char> first, last;
  // One scanline per call; first keeps the top row, and last, overwritten on every pass, ends as
  // the bottom row.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = row.data();
    scanlines(&cinfo, &r, 1);
    if (first.empty()) first = row;
    last = row;
  }
  finish(&cinfo);
  destroy(&cinfo);
  // A red-to-blue gradient from top to bottom.
  EXPECT_GT(first[0], 200);
  EXPECT_LT(first[2], 60);
  EXPECT_LT(last[0], 60);
  EXPECT_GT(last[2], 200);
}
