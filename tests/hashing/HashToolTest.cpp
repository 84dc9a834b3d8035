// The hash tool without its window: the algorithm table, the worker over real files, the table
// export and checksum files (golden bytes that md5sum, sha1sum, sha256sum and rhash accept, see
// checksum_peers.sh), and the reading of checksum files those tools write.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "hashing/hashtool/trdHashThread.h"
#include "hashing/digests/uHashAlgorithms.h"
#include "hashing/digests/uHashFiles.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::array<bool, HashAlgorithmCount> Ticked(std::initializer_list<const char*> Names) {
  std::array<bool, HashAlgorithmCount> T{};
  for (const char* N : Names) T[static_cast<std::size_t>(FindHashAlgorithm(N)->Index)] = true;
  return T;
}

// Runs a worker over the files and waits for its end.
THashList RunWorker(const std::vector<std::wstring>& Files, const std::array<bool, HashAlgorithmCount>& Algorithms) {
  THashList List;
  THashThread T(true);
  for (const auto& F : Files) {
    List.push_back(std::make_unique<THashInput>());
    List.back()->FileToHash = F;
    T.Files.push_back(F);
  }
  T.HashList = &List;
  T.SetAlgorithms(Algorithms);
  T.Start();
  T.WaitFor();
  return List;
}

std::string Pattern(std::size_t Size) {
  std::string S(Size, '\0');
  for (std::size_t I = 0; I < Size; ++I) S[I] = static_cast<char>(I * 7 + I / 251);
  return S;
}

}  // namespace

TEST(HashAlgorithmTable, PositionsNamesAndDefaults) {
  std::set<int> Positions;
  std::set<std::wstring> Keys;
  std::wstring DefaultsOn;
  for (const THashAlgorithmInfo& A : HashAlgorithms()) {
    Positions.insert(A.ResultPosition);
    Keys.insert(A.SettingsKey);
    EXPECT_EQ(FindHashAlgorithm(A.ShortName), &A);
    EXPECT_EQ(FindHashAlgorithmByColumn(A.ColumnName), &A);
    EXPECT_EQ(A.Make == nullptr, A.CRCPreset != 0) << A.ShortName;
    if (A.DefaultOn) DefaultsOn += std::wstring(A.SettingsKey) + L" ";
  }
  EXPECT_EQ(Positions.size(), 29u);
  EXPECT_EQ(*Positions.begin(), 1);
  EXPECT_EQ(*Positions.rbegin(), 29);
  EXPECT_EQ(Keys.size(), 29u);
  EXPECT_EQ(DefaultsOn, L"CRC16 MD5 SHA1 SHA256 SHA512 SHA3_256 SHA3_512 ");
  // Result order differs from the table: Panama comes right after MD5, Sapphire before SHA-1.
  EXPECT_STREQ(HashAlgorithmsInResultOrder()[10]->ShortName, "Panama");
  EXPECT_STREQ(HashAlgorithmsInResultOrder()[15]->ShortName, "Sapphire");
  EXPECT_STREQ(HashAlgorithmsInResultOrder()[28]->ShortName, "Whirlpool1");
}

// Sizes around the buffer boundaries of the reader, each file once with every algorithm; the
// digests equal those of the whole buffer, in result order, CRCs with their leading zeros.
TEST(HashThread, EveryAlgorithmOverFilesOfManySizes) {
  qztest::TempDir Dir;
  // The last is above the read-ahead limit: read in step with the digests.
  const std::size_t Sizes[] = {
      0, 1, 8191, 8192, 8193, (1u << 20) - 1, (1u << 20) + 1, 3 * (1u << 20) + 77, (16u << 20) + 1};
  std::vector<std::wstring> Files;
  for (std::size_t S : Sizes) {
    Files.push_back(Dir / (L"f" + std::to_wstring(S) + L".bin"));
    qztest::WriteAll(Files.back(), Pattern(S));
  }
  std::array<bool, HashAlgorithmCount> All;
  All.fill(true);
  THashList List = RunWorker(Files, All);
  for (std::size_t F = 0; F < Files.size(); ++F) {
    const THashInput& Item = *List[F];
    SCOPED_TRACE(Sizes[F]);
    EXPECT_TRUE(Item.ErrorMsg.empty()) << UTF8Encode(Item.ErrorMsg);
    ASSERT_EQ(Item.Hashes.size(), 29u);
    const std::string Data = Pattern(Sizes[F]);
    for (std::size_t R = 0; R < 29; ++R) {
      const THashAlgorithmInfo* A = HashAlgorithmsInResultOrder()[R];
      EXPECT_EQ(Item.Hashes[R].HashName, A->ColumnName);
      EXPECT_EQ(Item.Hashes[R].HashValue, HashOfBuffer(*A, Data.data(), Data.size())) << A->ShortName;
    }
  }
  // Empty input: the CRC-16 preset gives its initial value with all four digits.
  EXPECT_EQ(List[0]->Hashes[0].HashValue, L"1D0F");
  EXPECT_EQ(List[0]->Hashes[1].HashValue, L"00000000");
}

TEST(HashThread, UnreadableFileIsMarkedAndTheRunGoesOn) {
  qztest::TempDir Dir;
  std::wstring Good = Dir / L"good.txt", Missing = Dir / L"missing.txt", Locked = Dir / L"locked.txt";
  qztest::WriteAll(Good, "abc");
  qztest::WriteAll(Locked, "locked");
  HANDLE Lock = CreateFileW(Locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(Lock, INVALID_HANDLE_VALUE);
  THashList List = RunWorker({Missing, Locked, Good}, Ticked({"MD5", "SHA1"}));
  CloseHandle(Lock);
  EXPECT_NE(List[0]->ErrorMsg.find(L"Cannot open file"), std::wstring::npos) << UTF8Encode(List[0]->ErrorMsg);
  EXPECT_TRUE(List[0]->Hashes.empty());
  EXPECT_FALSE(List[1]->ErrorMsg.empty());
  EXPECT_TRUE(List[1]->Hashes.empty());
  ASSERT_EQ(List[2]->Hashes.size(), 2u);
  EXPECT_EQ(List[2]->Hashes[0].HashValue, L"900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(List[2]->Hashes[1].HashValue, L"A9993E364706816ABA3E25717850C26C9CD0D89D");
}

namespace {

// Files that say they hold more than they give: "short:<size>:<given>" names one of them; other
// names are real files.
class TShortFileHashThread : public THashThread {
 protected:
  std::unique_ptr<TStream> OpenStream(const std::wstring& FileName) override {
    if (FileName.rfind(L"short:", 0) != 0) return THashThread::OpenStream(FileName);
    std::size_t Colon = FileName.find(L':', 6);
    struct TShort : TStream {
      std::int64_t Size, Given, Pos = 0;
      int32_t Read(void* Buffer, int32_t Count) override {
        int32_t N = static_cast<int32_t>(std::min<std::int64_t>(Count, Given - Pos));
        std::memset(Buffer, 'z', static_cast<std::size_t>(N));
        Pos += N;
        return N;
      }
      int32_t Write(const void*, int32_t) override { return 0; }
      int64 Seek(int64 Offset, TSeekOrigin Origin) override {
        if (Origin == soEnd) return Size + Offset;
        return Origin == soBeginning ? Pos = Offset : Pos += Offset;
      }
      int64 GetSize() override { return Size; }
    };
    auto S = std::make_unique<TShort>();
    S->Size = std::stoll(FileName.substr(6, Colon - 6));
    S->Given = std::stoll(FileName.substr(Colon + 1));
    return S;
  }
};

}  // namespace

// A file that ends before the size it had when opened (it became shorter while it was read) is
// marked as failed, with no digest of the part that was read, and the next files are hashed;
// both for a file read ahead and for one above the read-ahead limit, read in step.
TEST(HashThread, ReadErrorHalfWayMarksOnlyThatFile) {
  qztest::TempDir Dir;
  const std::wstring After = Dir / L"after.txt";
  qztest::WriteAll(After, "abc");
  const std::vector<std::wstring> Files = {L"short:3000000:2000000", L"short:20000000:19000000", L"short:100:100",
                                           After};
  THashList List;
  TShortFileHashThread T;
  for (const auto& F : Files) {
    List.push_back(std::make_unique<THashInput>());
    T.Files.push_back(F);
  }
  T.HashList = &List;
  T.SetAlgorithms(Ticked({"MD5", "SHA256"}));
  T.Start();
  T.WaitFor();
  for (int I : {0, 1}) {
    EXPECT_EQ(List[I]->ErrorMsg, L"Stream read error") << I;
    EXPECT_TRUE(List[I]->Hashes.empty()) << I;
  }
  ASSERT_EQ(List[2]->Hashes.size(), 2u);
  EXPECT_EQ(List[2]->Hashes[0].HashValue, HashOfBuffer(*FindHashAlgorithm("MD5"), std::string(100, 'z').data(), 100));
  ASSERT_EQ(List[3]->Hashes.size(), 2u);
  EXPECT_EQ(List[3]->Hashes[0].HashValue, L"900150983CD24FB0D6963F7D28E17F72");
}

// Cancelling during a file stops the run at the next buffer: that file and the rest get nothing.
TEST(HashThread, CancelDuringAFileStopsTheRun) {
  struct TCancelling : THashThread {
    std::atomic<int> Reads{0};
    std::unique_ptr<TStream> OpenStream(const std::wstring&) override {
      struct TEndless : TStream {
        TCancelling& Owner;
        explicit TEndless(TCancelling& O) : Owner(O) {}
        int32_t Read(void* Buffer, int32_t Count) override {
          if (++Owner.Reads == 3) Owner.Cancel = true;
          std::memset(Buffer, 'y', static_cast<std::size_t>(Count));
          return Count;
        }
        int32_t Write(const void*, int32_t) override { return 0; }
        int64 Seek(int64, TSeekOrigin) override { return 0; }
        int64 GetSize() override { return std::int64_t(1) << 40; }
      };
      return std::make_unique<TEndless>(*this);
    }
  } T;
  THashList List;
  for (int I = 0; I < 3; ++I) {
    List.push_back(std::make_unique<THashInput>());
    T.Files.push_back(L"endless" + std::to_wstring(I));
  }
  T.HashList = &List;
  T.SetAlgorithms(Ticked({"MD5"}));
  T.Start();
  T.WaitFor();
  EXPECT_LT(T.Reads, 40);
  for (const auto& Item : List) EXPECT_TRUE(Item->Hashes.empty());
}

TEST(HashThread, CancelBeforeStartHashesNothing) {
  qztest::TempDir Dir;
  qztest::WriteAll(Dir / L"a.txt", "a");
  THashList List;
  List.push_back(std::make_unique<THashInput>());
  THashThread T(true);
  T.Files = {Dir / L"a.txt"};
  T.HashList = &List;
  T.SetAlgorithms(Ticked({"MD5"}));
  T.Cancel = true;
  T.Start();
  T.WaitFor();
  EXPECT_TRUE(List[0]->Hashes.empty());
}

// ---- Exports and checksum files ------------------------------------------------------------

namespace {

THashList Items(std::initializer_list<std::pair<const wchar_t*, THashResultArray>> Rows) {
  THashList L;
  for (const auto& R : Rows) {
    L.push_back(std::make_unique<THashInput>());
    L.back()->FileToHash = R.first;
    L.back()->Hashes = R.second;
  }
  return L;
}

}  // namespace

TEST(HashFiles, Extensions) {
  const std::pair<const wchar_t*, const wchar_t*> Cases[] = {{L"CRC (16)", L"crc16"},
                                                             {L"CRC (32)", L"sfv"},
                                                             {L"MD2 (128)", L"md2"},
                                                             {L"MD4 (128)", L"md4"},
                                                             {L"MD5 (128)", L"md5"},
                                                             {L"SHA-1 (160)", L"sha"},
                                                             {L"SHA-2 (256)", L"sha-2256"},
                                                             {L"SHA-3 (512)", L"sha-3512"},
                                                             {L"Ripe MD (320)", L"ripemd320"},
                                                             {L"Whirlpool (512)", L"whirlpool512"},
                                                             {L"Whirlpool1 (512)", L"whirlpool1"},
                                                             {L"Sapphire (128)", L"sapphire128"},
                                                             {L"Panama (256)", L"panama256"}};
  for (const auto& C : Cases) EXPECT_EQ(ChecksumFileExtension(C.first), C.second) << UTF8Encode(C.first);
}

// The fixture's photo.* files are the golden bytes; checksum_peers.sh shows that md5sum -c,
// sha1sum -c, sha256sum -c and rhash -c --sfv accept them.
TEST(HashFiles, ChecksumFilesMatchTheGoldenBytes) {
  const std::wstring Photo = qztest::FixturePath(L"hashing\\checksums\\photo.jpg");
  THashList List = RunWorker({Photo, L"Z:\\nowhere\\missing.jpg"}, Ticked({"CRC32", "MD5", "SHA1", "SHA256"}));
  ASSERT_EQ(List[0]->Hashes.size(), 4u);
  const std::pair<const wchar_t*, const wchar_t*> Files[] = {{L"MD5 (128)", L"photo.md5"},
                                                             {L"CRC (32)", L"photo.sfv"},
                                                             {L"SHA-1 (160)", L"photo.sha"},
                                                             {L"SHA-2 (256)", L"photo.sha-2256"}};
  for (const auto& F : Files) {
    EXPECT_EQ(L"photo." + ChecksumFileExtension(F.first), F.second);
    // The file that could not be read has no line (a line without digest is a format error for
    // the checking tools).
    EXPECT_EQ(BuildChecksumFile(List, F.first),
              qztest::ReadAll(qztest::FixturePath(std::wstring(L"hashing\\checksums\\") + F.second)))
        << UTF8Encode(F.first);
  }
}

// A recursive run's checksum file names each file by its path below the checksum file's folder
// ("sub/deep.txt"), so that sha256sum -c and md5sum -c (checksum_peers.sh, on the fixture's
// tree.* golden files) and the tool's own verify find every file; a file beside it keeps its bare
// name, and a file outside that folder too (flat runs write what they always wrote).
TEST(HashFiles, RecursiveRunsNameFilesBelowTheChecksumFile) {
  const std::wstring Tree = qztest::FixturePath(L"hashing\\checksums\\tree");
  THashList List = RunWorker({Tree + L"\\top.txt", Tree + L"\\sub\\deep.txt", Tree + L"\\sub\\inner\\more.txt"},
                             Ticked({"MD5", "SHA256"}));
  for (const auto& F : {std::pair{L"MD5 (128)", L"tree.md5"}, std::pair{L"SHA-2 (256)", L"tree.sha-2256"}}) {
    const std::string Golden = qztest::ReadAll(Tree + L"\\" + F.second);
    EXPECT_EQ(BuildChecksumFile(List, F.first, Tree + L"\\"), Golden) << UTF8Encode(F.first);
    EXPECT_EQ(BuildChecksumFile(List, F.first, Tree), Golden) << "folder without trailing backslash";
  }
  const std::tuple<const wchar_t*, const wchar_t*, const wchar_t*> Names[] = {
      {L"C:\\data\\a.txt", L"C:\\data\\", L"a.txt"},
      {L"C:\\data\\sub\\b c.txt", L"C:\\data\\", L"sub/b c.txt"},
      {L"C:\\DATA\\Sub\\x.txt", L"c:\\data", L"Sub/x.txt"},  // case-insensitive, as the file system
      {L"C:\\other\\x.txt", L"C:\\data\\", L"x.txt"},
      {L"C:\\database\\x.txt", L"C:\\data", L"x.txt"},  // a longer folder name is not below it
      {L"C:\\data\\x.txt", L"", L"x.txt"},
  };
  for (const auto& [File, Folder, Expected] : Names)
    EXPECT_EQ(ChecksumFileEntryName(File, Folder), Expected) << UTF8Encode(File) << " in " << UTF8Encode(Folder);
}

TEST(HashFiles, TableExportQuotesOnlyWhereNeeded) {
  THashList List = Items({{L"C:\\data\\a,b.txt", {{L"CRC (16)", L"1D0F"}, {L"MD5 (128)", L"D41D"}}},
                          {L"C:\\data\\say \"hi\".txt", {{L"CRC (16)", L"0001"}, {L"MD5 (128)", L"AB"}}},
                          {L"C:\\data\\failed.bin", {}},
                          {L"C:\\d\xE9j\xE0\\plain.txt", {{L"CRC (16)", L"FFFF"}, {L"MD5 (128)", L"CD"}}}});
  EXPECT_EQ(BuildHashTable(List, L','),
            "FileName,Folder,CRC (16),MD5 (128)\r\n"
            "\"a,b.txt\",C:\\data\\,1D0F,D41D\r\n"
            "\"say \"\"hi\"\".txt\",C:\\data\\,0001,AB\r\n"
            "failed.bin,C:\\data\\,\r\n"
            "plain.txt,C:\\d\xC3\xA9j\xC3\xA0\\,FFFF,CD\r\n");
  EXPECT_EQ(BuildHashTable(List, L'\t'),
            "FileName\tFolder\tCRC (16)\tMD5 (128)\r\n"
            "a,b.txt\tC:\\data\\\t1D0F\tD41D\r\n"
            "\"say \"\"hi\"\".txt\"\tC:\\data\\\t0001\tAB\r\n"
            "failed.bin\tC:\\data\\\t\r\n"
            "plain.txt\tC:\\d\xC3\xA9j\xC3\xA0\\\tFFFF\tCD\r\n");
  // The names of a run come from the first file that has results.
  THashList FirstFailed = Items({{L"C:\\x.bin", {}}, {L"C:\\y.bin", {{L"MD5 (128)", L"AA"}}}});
  EXPECT_EQ(BuildHashTable(FirstFailed, L','), "FileName,Folder,MD5 (128)\r\nx.bin,C:\\,\r\ny.bin,C:\\,AA\r\n");
  EXPECT_EQ(BuildHashTable(THashList{}, L','), "FileName,Folder,\r\n");
}

TEST(HashFiles, ParsesWhatTheCommonToolsWrite) {
  struct TCase {
    const char* Text;
    bool SFV;
    std::vector<std::pair<std::wstring, std::wstring>> Entries;
    std::vector<int> Bad;
  } Cases[] = {
      {"d41d8cd98f00b204e9800998ecf8427e  a b.txt\n", false, {{L"a b.txt", L"D41D8CD98F00B204E9800998ECF8427E"}}, {}},
      {"D41D8CD98F00B204E9800998ECF8427E *x.jpg\r\n\r\n# note\r\n",
       false,
       {{L"x.jpg", L"D41D8CD98F00B204E9800998ECF8427E"}},
       {}},
      {"\\ab  dir\\\\new\\nline\n", false, {{L"dir\\new\nline", L"AB"}}, {}},
      {"\\ab  bad\\qescape\nzz  nothex\nabc  odd\nab name-without-marker\n", false, {}, {1, 2, 3, 4}},
      {"; comment\n\nname with blanks.txt   1D0F00AA\r\nshort 123\n",
       true,
       {{L"name with blanks.txt", L"1D0F00AA"}},
       {4}},
      {"\xEF\xBB\xBF"
       "ab *caf\xC3\xA9\n",
       false,
       {{L"caf\xE9", L"AB"}},
       {}},
      {"ab *caf\xE9\n", false, {{L"caf\xE9", L"AB"}}, {}},
      {"", false, {}, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TChecksumFile F = ParseChecksumFile(C.Text, C.SFV);
    ASSERT_EQ(F.Entries.size(), C.Entries.size());
    for (std::size_t I = 0; I < C.Entries.size(); ++I) {
      EXPECT_EQ(F.Entries[I].FileName, C.Entries[I].first);
      EXPECT_EQ(F.Entries[I].Digest, C.Entries[I].second);
    }
    EXPECT_EQ(F.BadLines, C.Bad);
  }
  const std::pair<const wchar_t*, const char*> Algorithms[] = {
      {L".md5", "MD5"},       {L"sfv", "CRC32"},        {L".sha", "SHA1"},          {L".sha1", "SHA1"},
      {L".SHA256", "SHA256"}, {L".sha-2256", "SHA256"}, {L".sha-3512", "SHA3_512"}, {L".whirlpool1", "Whirlpool1"}};
  for (const auto& A : Algorithms) EXPECT_EQ(ChecksumFileAlgorithm(A.first, 0), FindHashAlgorithm(A.second));
  EXPECT_EQ(ChecksumFileAlgorithm(L".txt", 64), FindHashAlgorithm("SHA256"));
  EXPECT_EQ(ChecksumFileAlgorithm(L".txt", 30), nullptr);
}
