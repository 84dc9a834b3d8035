// The 7-Zip binding with damaged and crafted archives made by Debian's tools: damaged data is
// never reported as success, one entry the file system will not take does not stop the rest,
// and an archive that will not open says so in words.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "fileops/SevenZipRunTree.h"
#include "fileops/sevenzip/sevenzip.h"

namespace {

constexpr GUID ZipClassID = Make7zFormatClassID(0x01);
constexpr GUID SevenZipClassID = Make7zFormatClassID(0x07);
constexpr GUID TarClassID = Make7zFormatClassID(0xEE);
constexpr GUID GzClassID = Make7zFormatClassID(0xEF);

std::wstring LibPath() {
  UseRunTreeSevenZip();
  return SevenZipLibraryPath();
}

// The folder the fixture script wrote (Windows form, ending in a backslash); empty outside ctest.
std::wstring Fixtures() {
  const char* dir = std::getenv("QZ_FILEOPS_DAMAGED");
  return dir ? qztest::UnixToWinePath(dir) + L"\\" : std::wstring();
}

#define NEED_FIXTURES()                                                 \
  do {                                                                  \
    if (Fixtures().empty()) {                                           \
      GTEST_SKIP() << "QZ_FILEOPS_DAMAGED not set (run through ctest)"; \
    }                                                                   \
  } while (false)

bool Exists(const std::wstring& name) { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool StartsWith(const std::wstring& s, const std::wstring& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

std::wstring Joined(const std::vector<std::wstring>& v) {
  std::wstring r;
  for (const auto& s : v) r += s + L" | ";
  return r;
}

// Runs f and returns the collected entries it threw; fails the test when f did not throw them.
template <class F>
E7zRefusedItems ExpectItemsThrown(F&& f, const std::wstring& what) {
  try {
    f();
  } catch (const E7zRefusedItems& e) {
    return e;
  } catch (const Exception& e) {
    ADD_FAILURE() << "other failure for " << std::string(what.begin(), what.end()) << ": "
                  << std::string(e.Message().begin(), e.Message().end());
    return E7zRefusedItems({});
  }
  ADD_FAILURE() << "reported as success: " << std::string(what.begin(), what.end());
  return E7zRefusedItems({});
}

struct TDamagedCase {
  const wchar_t* File;
  GUID ClassID;
  const wchar_t* Damaged;  // the entry whose data are damaged
  const wchar_t* Reason;   // the start of its reason
  bool HasLaterEntry;      // z.txt follows the damaged entry in the archive
};

}  // namespace

// A flipped byte and a cut archive: the damaged entry is named with the library's reason, its
// partial file is gone, the entries after it are extracted, and the failure reaches the caller
// on every extraction path (to a folder, to a stream, testing).
TEST(SevenZipDamaged, DamagedDataIsNamedAndNeverLooksComplete) {
  NEED_FIXTURES();
  const TDamagedCase cases[] = {
      {L"flip.zip", ZipClassID, L"data.bin", L"CRC error", true},
      {L"flip.7z", SevenZipClassID, L"data.bin", L"CRC error", true},
      {L"flipl.7z", SevenZipClassID, L"data.bin", L"", false},
      {L"cut.tar", TarClassID, L"data.bin", L"", false},
      // gzip keeps the name of the file it packed.
      {L"cut.tar.gz", GzClassID, L"full.tar", L"unexpected end of data", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.File, c.File + wcslen(c.File)));
    qztest::TempDir dir;
    auto in = CreateInArchive(LibPath(), &c.ClassID);
    in->OpenArchiveFile(Fixtures() + c.File);

    E7zRefusedItems e = ExpectItemsThrown([&] { in->ExtractTo(dir / L"out"); }, c.File);
    EXPECT_TRUE(e.Items.empty()) << Joined(e.Items);
    ASSERT_EQ(e.Failed.size(), 1u) << Joined(e.Failed);
    EXPECT_TRUE(StartsWith(e.Failed[0], std::wstring(c.Damaged) + L": " + c.Reason)) << Joined(e.Failed);
    EXPECT_NE(e.Message().find(c.Damaged), std::wstring::npos);
    EXPECT_FALSE(Exists(dir / (L"out\\" + std::wstring(c.Damaged)))) << "a damaged file was left";
    if (c.HasLaterEntry) {
      EXPECT_EQ(qztest::ReadAll(dir / L"out\\z.txt"), "the entry after the damage\n");
    }

    // The damaged entry alone, into a stream and in test mode.
    std::uint32_t damaged = 0;
    for (std::uint32_t i = 0; i < in->GetNumberOfItems(); ++i)
      if (in->GetItemPath(i) == c.Damaged) damaged = i;
    TMemoryStream m;
    e = ExpectItemsThrown([&] { in->ExtractItem(damaged, &m, false); }, L"to a stream");
    EXPECT_EQ(e.Failed.size(), 1u);
    e = ExpectItemsThrown([&] { in->ExtractItem(damaged, nullptr, true); }, L"testing");
    EXPECT_EQ(e.Failed.size(), 1u);
    in->Close();
  }
}

// The undamaged archive the damaged ones were made from extracts without complaint (the checks
// above are not set off by every archive).
TEST(SevenZipDamaged, TheUndamagedTarExtractsWhole) {
  NEED_FIXTURES();
  qztest::TempDir dir;
  auto in = CreateInArchive(LibPath(), &TarClassID);
  in->OpenArchiveFile(Fixtures() + L"full.tar");
  EXPECT_NO_THROW(in->ExtractTo(dir / L"out"));
  EXPECT_EQ(qztest::ReadAll(dir / L"out\\data.bin"), qztest::ReadAll(Fixtures() + L"src\\data.bin"));
  EXPECT_EQ(qztest::ReadAll(dir / L"out\\z.txt"), "the entry after the damage\n");
}

// Entries the file system will not take are skipped and named with the system's reason; the
// entries before and after them are extracted.
TEST(SevenZipDamaged, AnEntryThatCannotBeCreatedIsSkippedAndNamed) {
  NEED_FIXTURES();
  {
    // "a" is a file, then "a/b.txt" wants it to be a folder.
    qztest::TempDir dir;
    auto in = CreateInArchive(LibPath(), &ZipClassID);
    in->OpenArchiveFile(Fixtures() + L"clash.zip");
    E7zRefusedItems e = ExpectItemsThrown([&] { in->ExtractTo(dir / L"out"); }, L"clash.zip");
    ASSERT_EQ(e.Failed.size(), 1u) << Joined(e.Failed);
    EXPECT_TRUE(StartsWith(e.Failed[0], L"a\\b.txt: ")) << Joined(e.Failed);
    EXPECT_GT(e.Failed[0].size(), std::wstring(L"a\\b.txt: ").size()) << "no reason given";
    EXPECT_EQ(qztest::ReadAll(dir / L"out\\a"), "plain file\n");
    EXPECT_EQ(qztest::ReadAll(dir / L"out\\z.txt"), "the entry after the damage\n");
  }
  {
    // A name component of 300 characters; a path of more than 260 characters of fitting parts.
    qztest::TempDir dir;
    auto in = CreateInArchive(LibPath(), &ZipClassID);
    in->OpenArchiveFile(Fixtures() + L"names.zip");
    E7zRefusedItems e = ExpectItemsThrown([&] { in->ExtractTo(dir / L"out"); }, L"names.zip");
    ASSERT_EQ(e.Failed.size(), 1u) << Joined(e.Failed);
    EXPECT_TRUE(StartsWith(e.Failed[0], std::wstring(300, L'L') + L".txt: ")) << Joined(e.Failed);
    EXPECT_EQ(qztest::ReadAll(dir / L"out\\first.txt"), "first\n");
    EXPECT_EQ(qztest::ReadAll(dir / L"out\\last.txt"), "last\n");
    std::wstring deep = dir / L"out";
    for (int i = 0; i < 5; ++i) {
      wchar_t part[8];
      swprintf(part, 8, L"\\d%02d", i);
      deep += part + std::wstring(60, L'x');
    }
    deep += L"\\deep.txt";
    ASSERT_GE(deep.size(), static_cast<std::size_t>(MAX_PATH));
    EXPECT_EQ(qztest::ReadAll(L"\\\\?\\" + deep), "deep\n");
  }
}

// An archive that will not open says so in words, naming the file.
TEST(SevenZipDamaged, AnArchiveThatWillNotOpenSaysSo) {
  NEED_FIXTURES();
  const std::pair<const wchar_t*, GUID> cases[] = {{L"notarc.zip", ZipClassID}, {L"cut.7z", SevenZipClassID}};
  for (const auto& [file, cls] : cases) {
    auto in = CreateInArchive(LibPath(), &cls);
    try {
      in->OpenArchiveFile(Fixtures() + file);
      ADD_FAILURE() << "opened";
    } catch (const E7zError& e) {
      EXPECT_EQ(e.Message(), std::wstring(file) + L": not an archive or damaged");
    }
  }
}

// An entry whose path the library reports as empty is named by its index.
TEST(SevenZipDamaged, AnEntryWithoutAPathIsNamedByItsIndex) {
  NEED_FIXTURES();
  qztest::TempDir dir;
  auto in = CreateInArchive(LibPath(), &ZipClassID);
  in->OpenArchiveFile(Fixtures() + L"emptyname.zip");
  ASSERT_EQ(in->GetNumberOfItems(), 2u);
  ASSERT_EQ(in->GetItemPath(1), L"");
  E7zRefusedItems e = ExpectItemsThrown([&] { in->ExtractTo(dir / L"out"); }, L"emptyname.zip");
  EXPECT_EQ(e.Items, std::vector<std::wstring>{L"entry #1"});
  EXPECT_EQ(qztest::ReadAll(dir / L"out\\ok.txt"), "ok\n");
}
