// Files made from data dropped without shell items: URLs become ".url" files, data streams
// files of their own; names from the drag source never leave the target folder and never
// overwrite anything.
#include <gtest/gtest.h>
#include <shlwapi.h>

#include "common/TempDir.h"
#include "models/ModelFakes.h"

using namespace qztest;

namespace {

// Drop data without shell items: a URL with a title and a list of named streams. FailingStream
// makes every GetStream hand back a reader that breaks off.
struct DroppedData : TDroppedData {
  std::wstring Url, UrlTitle;
  std::vector<std::pair<std::wstring, std::string>> Streams;  // name, content
  bool FailingStream = false;
  int StreamCount() const override { return static_cast<int>(Streams.size()); }
  std::wstring StreamName(int I) const override { return Streams[static_cast<size_t>(I)].first; }
  // Each call returns a new stream with one reference, which the caller must release.
  // SHCreateMemStream copies the content into the stream.
  IStream* GetStream(int I) const override {
    if (FailingStream) return new FailingReader();
    const std::string& S = Streams[static_cast<size_t>(I)].second;
    return SHCreateMemStream(reinterpret_cast<const BYTE*>(S.data()), static_cast<UINT>(S.size()));
  }
  std::wstring URL() const override { return Url; }
  std::wstring Title() const override { return UrlTitle; }

  // A stream that gives one block and then fails (a source that went away).
  struct FailingReader : IStream {
    virtual ~FailingReader() = default;
    LONG Refs = 1;
    int Calls = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** P) override {
      *P = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++Refs); }
    ULONG STDMETHODCALLTYPE Release() override {
      LONG R = --Refs;
      if (R == 0) delete this;
      return static_cast<ULONG>(R);
    }
    // The first call fills the whole buffer and reports it all read, and every later call fails.
    // So a drop writes one full block before the failure.
    HRESULT STDMETHODCALLTYPE Read(void* Buf, ULONG Size, ULONG* Read) override {
      if (Calls++) return E_FAIL;
      memset(Buf, 'x', Size);
      *Read = Size;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
      return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
  };
};

bool Exists(const std::wstring& Name) { return GetFileAttributesW(Name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Lists the names in Dir without "." and "..", in the order the find functions return them. Dir
// must end with a backslash because "*" is appended directly.
std::vector<std::wstring> FilesIn(const std::wstring& Dir) {
  std::vector<std::wstring> R;
  WIN32_FIND_DATAW FD;
  HANDLE H = FindFirstFileW((Dir + L"*").c_str(), &FD);
  if (H == INVALID_HANDLE_VALUE) return R;
  do {
    if (wcscmp(FD.cFileName, L".") && wcscmp(FD.cFileName, L"..")) R.push_back(FD.cFileName);
  } while (FindNextFileW(H, &FD));
  FindClose(H);
  return R;
}

// Root is declared before Target, so it is made first, and Target, built from Root's path with a
// trailing backslash, can rely on it. TargetID is freed in the destructor.
struct DropFixture {
  TempDir Root;
  std::wstring Target = Root / L"target\\";
  PItemIDList TargetID = nullptr;
  FakeModel Model;
  DropFixture() {
    CreateDirectoryW(Target.c_str(), nullptr);
    TargetID = ILCreateFromPathW(Target.c_str());
  }
  ~DropFixture() { ILFree(TargetID); }
  // Returns the full paths of the files made, or null when nothing was saved.
  std::unique_ptr<TStringList> Drop(const DroppedData& D) { return Model.DoDropDataNoPIDL(D, TargetID); }
};

}  // namespace

TEST(DropNoPIDL, URLBecomesAnInternetShortcut) {
  DropFixture F;
  DroppedData D;
  D.Url = L"http://example.com/page?q=1";
  D.UrlTitle = L"Example: a page";
  auto Files = F.Drop(D);
  ASSERT_NE(Files, nullptr);
  ASSERT_EQ(Files->Count(), 1);
  // The colon in the title becomes '_'.
  EXPECT_EQ(Files->Strings(0), F.Target + L"Example_ a page.url");
  EXPECT_EQ(ReadAll(Files->Strings(0)), "[InternetShortcut]\r\nURL=http://example.com/page?q=1\r\n");

  // The same drop again: a free name, the first file untouched.
  D.Url = L"http://example.com/other";
  auto Second = F.Drop(D);
  ASSERT_NE(Second, nullptr);
  EXPECT_EQ(Second->Strings(0), F.Target + L"Example_ a page (2).url");
  EXPECT_EQ(ReadAll(Files->Strings(0)), "[InternetShortcut]\r\nURL=http://example.com/page?q=1\r\n");
  EXPECT_TRUE(F.Model.Errors.empty());
}

TEST(DropNoPIDL, UntitledURLIsNamedByItsFirst128Characters) {
  DropFixture F;
  DroppedData D;
  D.Url = L"https://example.com/" + std::wstring(200, L'a');
  auto Files = F.Drop(D);
  ASSERT_NE(Files, nullptr);
  std::wstring Expected = L"https___example.com_" + std::wstring(128 - 20, L'a') + L".url";
  EXPECT_EQ(Files->Strings(0), F.Target + Expected);
}

TEST(DropNoPIDL, StreamsBecomeFilesInsideTheTarget) {
  DropFixture F;
  // A named stream bigger than one copy block.
  std::string Big(3 * 1048576 + 17, '\0');
  // Multiplying by 7 and truncating to char gives bytes that vary and include zeros, so a
  // misplaced or lost block would change the content.
  for (size_t i = 0; i < Big.size(); ++i) Big[i] = static_cast<char>(i * 7);
  {
    DroppedData D;
    D.Streams = {{L"notes.bin", Big}, {L"second.txt", "ignored"}};
    auto Files = F.Drop(D);
    ASSERT_NE(Files, nullptr);
    ASSERT_EQ(Files->Count(), 1);  // only the first stream is saved
    EXPECT_EQ(Files->Strings(0), F.Target + L"notes.bin");
    // EXPECT_TRUE on == keeps a mismatch from printing both strings of over 3 MiB.
    EXPECT_TRUE(ReadAll(Files->Strings(0)) == Big);
  }
  // An unnamed stream: a new temporary file made from the prefix "QZ_".
  {
    DroppedData D;
    D.Streams = {{L"", "anonymous"}};
    auto Files = F.Drop(D);
    ASSERT_NE(Files, nullptr);
    std::wstring Name = Files->Strings(0).substr(F.Target.size());
    EXPECT_EQ(Name.substr(0, 3), L"QZ_");
    EXPECT_EQ(Files->Strings(0).substr(0, F.Target.size()), F.Target);
    EXPECT_EQ(ReadAll(Files->Strings(0)), "anonymous");
  }
}

TEST(DropNoPIDL, CraftedStreamNamesStayInsideTheTarget) {
  struct Case {
    std::wstring Name;
    std::wstring Expected;  // the file made in the target; "QZ_" a temporary name
  };
  const Case Cases[] = {
      {L"..\\x.txt", L"x.txt"},
      {L"..\\..\\y.txt", L"y.txt"},
      {L"sub/dir/z.txt", L"z.txt"},
      {L"C:\\evil.txt", L"evil.txt"},
      {L"C:evil2.txt", L"C_evil2.txt"},
      {L"a:b", L"a_b"},  // not an alternate data stream of "a"
      {L"\\\\server\\share\\u.txt", L"u.txt"},
      {L"trailing. . ", L"trailing"},
      {L"CON", L"QZ_"},
      {L"lpt1.txt", L"QZ_"},
      {L"..", L"QZ_"},
      {L"...", L"QZ_"},
      {L"..\\", L"QZ_"},
      {std::wstring(400, L'n') + L".txt", L"FIT"},  // cut to fit the path, the extension kept
  };
  // Each case gets its own fixture, so files from earlier cases cannot make a name taken.
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Name.begin(), C.Name.end()).substr(0, 40));
    DropFixture F;
    DroppedData D;
    D.Streams = {{C.Name, "payload"}};
    auto Files = F.Drop(D);
    ASSERT_NE(Files, nullptr);
    ASSERT_EQ(Files->Count(), 1);
    const std::wstring Made = Files->Strings(0);
    ASSERT_EQ(Made.substr(0, F.Target.size()), F.Target);
    const std::wstring Name = Made.substr(F.Target.size());
    // The name part has no separator or colon left, so it cannot point outside the target or at an
    // alternate data stream.
    EXPECT_EQ(Name.find_first_of(L"\\/:"), std::wstring::npos);
    if (C.Expected == L"QZ_") {
      EXPECT_EQ(Name.substr(0, 3), L"QZ_");
    } else if (C.Expected == L"FIT") {
      // MAX_PATH is 260, so the whole path stays under it while the name keeps more than 100
      // characters and the ".txt" ending.
      EXPECT_LT(Made.size(), static_cast<size_t>(MAX_PATH));
      EXPECT_GT(Name.size(), 100u);
      EXPECT_EQ(Name.substr(Name.size() - 5), L"n.txt");
    } else {
      EXPECT_EQ(Name, C.Expected);
    }
    EXPECT_EQ(ReadAll(Made), "payload");
    // Nothing was written beside the target.
    EXPECT_EQ(FilesIn(F.Root.Path()), std::vector<std::wstring>{L"target"});
    EXPECT_EQ(FilesIn(F.Target).size(), 1u);
  }
  EXPECT_FALSE(Exists(L"C:\\evil.txt"));
}

TEST(DropNoPIDL, SafeFileNames) {
  struct Case {
    std::wstring Name, Expected;
  };
  // An empty result marks a name that can't be used. Reserved device names count with any
  // extension and in any case, while COM0 and console are not reserved. The limit is 255
  // characters with the extension kept: 251 'n' plus ".txt" is 255.
  const Case Cases[] = {
      {L"plain.txt", L"plain.txt"},
      {L"a<b>c|d?e*f\"g.txt", L"a_b_c_d_e_f_g.txt"},
      {L"tab\tname", L"tab_name"},
      {L"dir\\file", L"file"},
      {L"nul", L""},
      {L"Com9.log", L""},
      {L"COM0", L"COM0"},
      {L"console", L"console"},
      {L" . ", L""},
      {L".hidden", L".hidden"},
      {std::wstring(300, L'n') + L".txt", std::wstring(251, L'n') + L".txt"},
      {std::wstring(300, L'n'), std::wstring(255, L'n')},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Name.begin(), C.Name.end()).substr(0, 40));
    EXPECT_EQ(SafeDroppedFileName(C.Name), C.Expected);
  }
}

TEST(DropNoPIDL, TakenNamesGetAFreeOne) {
  DropFixture F;
  // CREATE_NEW makes empty files, so report.txt staying empty at the end shows that no drop
  // overwrote it.
  for (const wchar_t* N : {L"report.txt", L"report (2).txt", L"noext"}) {
    HANDLE H = CreateFileW((F.Target + N).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    CloseHandle(H);
  }
  CreateDirectoryW((F.Target + L"folder").c_str(), nullptr);
  struct Case {
    const wchar_t* Name;
    const wchar_t* Expected;
  };
  // Both report.txt and report (2).txt are taken, so the next free name is (3). A name without an
  // extension gets the number at its end, and a folder counts as a taken name. The drops
  // accumulate in one target.
  for (const Case& C : {Case{L"report.txt", L"report (3).txt"}, Case{L"noext", L"noext (2)"},
                        Case{L"folder", L"folder (2)"}, Case{L"new.txt", L"new.txt"}}) {
    SCOPED_TRACE(std::string(C.Name, C.Name + wcslen(C.Name)));
    DroppedData D;
    D.Streams = {{C.Name, "new"}};
    auto Files = F.Drop(D);
    ASSERT_NE(Files, nullptr);
    EXPECT_EQ(Files->Strings(0), F.Target + C.Expected);
  }
  EXPECT_EQ(ReadAll(F.Target + L"report.txt"), "");
}

TEST(DropNoPIDL, FailuresAreReportedAndLeaveNothing) {
  DropFixture F;
  // The target folder is gone: the system's error text, no list.
  DroppedData D;
  D.Streams = {{L"a.txt", "x"}};
  // With the target folder removed, nothing can be written. One nonempty error must be reported.
  RemoveDirectoryW(F.Target.c_str());
  EXPECT_EQ(F.Drop(D), nullptr);
  ASSERT_EQ(F.Model.Errors.size(), 1u);
  EXPECT_FALSE(F.Model.Errors[0].empty());

  // A stream that breaks off: the partial file is removed and the error shown.
  CreateDirectoryW(F.Target.c_str(), nullptr);
  D.FailingStream = true;
  // D still names a.txt, now with a stream that breaks off after one block. The partial file must
  // be gone and a second error shown.
  EXPECT_EQ(F.Drop(D), nullptr);
  EXPECT_EQ(F.Model.Errors.size(), 2u);
  EXPECT_TRUE(FilesIn(F.Target).empty());

  // Nothing to save: no list, no message.
  DroppedData Nothing;
  // With no stream and no URL, nothing is saved and nothing is reported.
  EXPECT_EQ(F.Drop(Nothing), nullptr);
  EXPECT_EQ(F.Model.Errors.size(), 2u);
}
