// The 7-Zip binding under Wine with the real library: archives are made by the test through the
// binding, then opened, listed, extracted and updated.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "fileops/SevenZipRunTree.h"
#include "fileops/detect/uNonWinFSDetectType.h"
#include "fileops/sevenzip/sevenzip.h"
#include "fileops/sevenzip/uArchivePaths.h"
#include "fileops/sevenzip/uExtractWriter.h"
#include "foundation/settings/QuazelbrookSetting.h"

namespace {

constexpr GUID ZipClassID = Make7zFormatClassID(0x01);
constexpr GUID SevenZipClassID = Make7zFormatClassID(0x07);

// The settings' program folder is the folder of the test program (the run tree, where the
// library is); the user data go to a folder of the test's own.
std::wstring LibPath() {
  static const bool ready = [] {
    static qztest::TempDir appData;  // removed at the end of the program
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    InitSettingsPathsAt(ExtractFilePath(exe), appData.Folder());
    return true;
  }();
  (void)ready;
  return SevenZipLibraryPath();
}

using qztest::ReadAll;
using qztest::WriteAll;

bool Exists(const std::wstring& name) { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Pattern(std::size_t n, unsigned seed) {
  std::string s(n, 0);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// A memory stream the tests read extracted data from.
std::string Extracted(I7zInArchive& arc, std::uint32_t index) {
  TMemoryStream m;
  arc.ExtractItem(index, &m, false);
  return std::string(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.GetSize()));
}

std::map<std::wstring, std::uint32_t> IndexByPath(I7zInArchive& arc) {
  std::map<std::wstring, std::uint32_t> m;
  for (std::uint32_t i = 0; i < arc.GetNumberOfItems(); ++i) m[arc.GetItemPath(i)] = i;
  return m;
}

class SevenZipBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    FTemp = std::make_unique<qztest::TempDir>();
    FDir = FTemp->Path();
  }
  void TearDown() override { FTemp.reset(); }

  // A source tree: files in folders, an empty folder, a hidden file.
  std::wstring MakeSourceTree() {
    std::wstring src = FDir + L"src\\";
    CreateDirectoryW(src.c_str(), nullptr);
    CreateDirectoryW((src + L"docs").c_str(), nullptr);
    CreateDirectoryW((src + L"docs\\deep").c_str(), nullptr);
    CreateDirectoryW((src + L"empty").c_str(), nullptr);
    WriteAll(src + L"a.txt", "alpha\n");
    WriteAll(src + L"docs\\b.bin", Pattern(100000, 1));
    WriteAll(src + L"docs\\deep\\c.txt", "gamma\n");
    WriteAll(src + L"hidden.txt", "secret\n");
    SetFileAttributesW((src + L"hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    return src;
  }

  std::wstring Make(const GUID& cls, const std::wstring& name, const std::wstring& src,
                    const std::wstring& password = {}) {
    auto out = CreateOutArchive(LibPath(), &cls);
    out->AddFiles(src, L"", L"*.*", true);
    if (!password.empty()) {
      out->SetPassword(password);
      if (IsEqualGUID(cls, SevenZipClassID)) SetHeaderEncryption(*out.get(), true);
    }
    std::wstring file = FDir + name;
    out->SaveToFile(file);
    return file;
  }

  std::unique_ptr<qztest::TempDir> FTemp;
  std::wstring FDir;
};

// The tests that must hold for every format the binding writes.
struct TArchiveFormat {
  const char* Name;
  GUID ClassID;
  const wchar_t* Ext;
};
class SevenZipBindingByFormat : public SevenZipBinding, public ::testing::WithParamInterface<TArchiveFormat> {};

}  // namespace

TEST_F(SevenZipBinding, LibraryErrorsSayWhatFailed) {
  try {
    CreateInArchive(FDir + L"missing\\7z.dll");
    FAIL() << "no exception";
  } catch (const EOSError& e) {
    EXPECT_NE(e.Message().find(L"\r\nError loading library " + FDir + L"missing\\7z.dll"), std::wstring::npos);
  }
  wchar_t sys[MAX_PATH];
  GetSystemDirectoryW(sys, MAX_PATH);
  std::wstring k32 = std::wstring(sys) + L"\\kernel32.dll";
  try {
    CreateOutArchive(k32);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), k32 + L" is not a 7z library");
  }
}

TEST_F(SevenZipBinding, CreateListExtractZipAnd7z) {
  std::wstring src = MakeSourceTree();
  for (const GUID* cls : {&ZipClassID, &SevenZipClassID}) {
    const bool is7z = cls == &SevenZipClassID;
    SCOPED_TRACE(is7z ? "7z" : "zip");
    std::wstring file = Make(*cls, is7z ? L"t.7z" : L"t.zip", src);

    auto in = CreateInArchive(LibPath(), cls);
    in->OpenArchiveFile(file);
    auto idx = IndexByPath(*in.get());
    // Files with their folders, the hidden file, the empty folder as an entry of its own, and
    // no entry for folders that hold files.
    for (const wchar_t* p : {L"a.txt", L"docs\\b.bin", L"docs\\deep\\c.txt", L"hidden.txt", L"empty"})
      EXPECT_TRUE(idx.count(p)) << std::string(p, p + wcslen(p));
    EXPECT_FALSE(idx.count(L"docs"));
    EXPECT_EQ(idx.size(), 5u);
    EXPECT_TRUE(in->GetItemIsFolder(idx[L"empty"]));
    EXPECT_FALSE(in->GetItemIsFolder(idx[L"a.txt"]));
    EXPECT_EQ(in->GetItemSize(idx[L"docs\\b.bin"]), 100000);

    // One item into a stream.
    EXPECT_EQ(Extracted(*in.get(), idx[L"docs\\b.bin"]), Pattern(100000, 1));

    // A list of items through the callback: each index gets its own memory stream.
    struct TSink {
      std::map<std::uint32_t, TMemoryStream*> streams;
      ~TSink() {
        for (auto& [i, s] : streams) delete s;
      }
    } sink;
    auto cb = [](void* sender, std::uint32_t index, lib7z::ISequentialOutStream** out) -> HRESULT {
      auto* s = static_cast<TSink*>(sender);
      auto* m = new TMemoryStream;
      s->streams[index] = m;
      *out = static_cast<lib7z::IOutStream*>(new T7zStream(m, std::wstring(), false));
      (*out)->AddRef();
      return S_OK;
    };
    std::vector<std::uint32_t> list = {idx[L"a.txt"], idx[L"docs\\deep\\c.txt"]};
    std::sort(list.begin(), list.end());
    in->ExtractItems(list.data(), static_cast<std::uint32_t>(list.size()), false, &sink, cb);
    ASSERT_EQ(sink.streams.size(), 2u);
    auto text = [](TMemoryStream* m) { return std::string(static_cast<char*>(m->Memory()), m->GetSize()); };
    EXPECT_EQ(text(sink.streams[idx[L"a.txt"]]), "alpha\n");
    EXPECT_EQ(text(sink.streams[idx[L"docs\\deep\\c.txt"]]), "gamma\n");

    // All items through the callback: every item is asked for, folders included.
    TSink all;
    in->ExtractAll(false, &all, cb);
    EXPECT_EQ(all.streams.size(), idx.size());
    EXPECT_EQ(text(all.streams[idx[L"hidden.txt"]]), "secret\n");
    EXPECT_EQ(all.streams[idx[L"empty"]]->GetSize(), 0);

    // Everything below a folder: files with their times, the empty folder.
    std::wstring dest = FDir + (is7z ? L"out7z" : L"outzip");
    in->ExtractTo(dest);
    EXPECT_EQ(ReadAll(dest + L"\\docs\\b.bin"), Pattern(100000, 1));
    EXPECT_EQ(ReadAll(dest + L"\\hidden.txt"), "secret\n");
    DWORD a = GetFileAttributesW((dest + L"\\empty").c_str());
    EXPECT_TRUE(a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY));
    WIN32_FILE_ATTRIBUTE_DATA s1{}, s2{};
    GetFileAttributesExW((src + L"docs\\deep\\c.txt").c_str(), GetFileExInfoStandard, &s1);
    GetFileAttributesExW((dest + L"\\docs\\deep\\c.txt").c_str(), GetFileExInfoStandard, &s2);
    // zip keeps times to 2 s (DOS time) unless extended fields are written.
    std::int64_t t1 = (std::int64_t(s1.ftLastWriteTime.dwHighDateTime) << 32) | s1.ftLastWriteTime.dwLowDateTime;
    std::int64_t t2 = (std::int64_t(s2.ftLastWriteTime.dwHighDateTime) << 32) | s2.ftLastWriteTime.dwLowDateTime;
    EXPECT_LE(std::llabs(t1 - t2), 20000000LL);
    in->Close();
  }
}

TEST_F(SevenZipBinding, PasswordIsAskedOncePerArchive) {
  std::wstring src = MakeSourceTree();
  for (const GUID* cls : {&ZipClassID, &SevenZipClassID}) {
    const bool is7z = cls == &SevenZipClassID;
    SCOPED_TRACE(is7z ? "7z, encrypted headers" : "zip");
    std::wstring file = Make(*cls, is7z ? L"p.7z" : L"p.zip", src, L"s3cret");
    struct TAsk {
      int count = 0;
    } ask;
    auto in = CreateInArchive(LibPath(), cls);
    in->SetPasswordCallback(&ask, [](void* sender, std::wstring& pw) -> HRESULT {
      ++static_cast<TAsk*>(sender)->count;
      pw = L"s3cret";
      return S_OK;
    });
    in->OpenArchiveFile(file);
    auto idx = IndexByPath(*in.get());
    EXPECT_EQ(Extracted(*in.get(), idx[L"a.txt"]), "alpha\n");
    EXPECT_EQ(Extracted(*in.get(), idx[L"docs\\b.bin"]), Pattern(100000, 1));
    in->ExtractTo(FDir + L"pw");
    EXPECT_EQ(ask.count, 1);
    // A new open asks again.
    in->Close();
    in->OpenArchiveFile(file);
    EXPECT_EQ(Extracted(*in.get(), IndexByPath(*in.get())[L"a.txt"]), "alpha\n");
    EXPECT_EQ(ask.count, 2);
    in->Close();

    // Without a way to get the password, the archive cannot be read: an error, not data.
    auto blind = CreateInArchive(LibPath(), cls);
    if (is7z) {
      EXPECT_THROW(blind->OpenArchiveFile(file), E7zError);
    } else {
      blind->OpenArchiveFile(file);
      EXPECT_THROW(Extracted(*blind.get(), IndexByPath(*blind.get())[L"a.txt"]), E7zError);
    }
  }
}

TEST_P(SevenZipBindingByFormat, UpdateAddRenameDeleteAndKeep) {
  const GUID& cls = GetParam().ClassID;
  const std::wstring ext = GetParam().Ext;
  std::wstring src = MakeSourceTree();
  std::wstring file = Make(cls, L"u" + ext, src);

  auto reopen = [&](const std::wstring& name) {
    auto in = CreateInArchive(LibPath(), &cls);
    in->OpenArchiveFile(name);
    return in;
  };
  auto update = [&](const std::wstring& from, const std::wstring& to, auto fill, auto run) {
    auto in = reopen(from);
    std::uint32_t n = in->GetNumberOfItems();
    auto idx = IndexByPath(*in.get());
    T7zBatchList batch;
    std::uint32_t total = fill(*in.get(), idx, n, batch);
    auto out = CreateOutArchiveFrom(LibPath(), in->GetUpdateHandler().get());
    run(*out.get(), std::make_unique<TFileStream>(to, fmCreate), total, batch);
  };

  // Add: every old item kept by an empty slot, one new item from a stream.
  update(
      file, FDir + L"add" + ext,
      [&](I7zInArchive&, auto&, std::uint32_t n, T7zBatchList& batch) {
        batch.resize(n);
        auto item = std::make_unique<T7zBatchItem>();
        auto* m = new TMemoryStream;
        m->WriteBuffer("new data", 8);
        item->SourceMode = smStream;
        item->stream = m;
        item->Ownership = soOwned;
        item->size = 8;
        item->PackedPath = L"docs\\new.txt";
        item->Attributes = FILE_ATTRIBUTE_ARCHIVE;
        GetSystemTimeAsFileTime(&item->LastWriteTime);
        item->CreationTime = item->LastWriteTime;
        item->Modification = 3;
        batch.push_back(std::move(item));
        return n + 1;
      },
      [](I7zOutArchive& out, std::unique_ptr<TStream> s, std::uint32_t total, T7zBatchList& b) {
        out.AddItems(std::move(s), total, b);
      });
  {
    auto in = reopen(FDir + L"add" + ext);
    auto idx = IndexByPath(*in.get());
    EXPECT_EQ(idx.size(), 6u);
    EXPECT_EQ(Extracted(*in.get(), idx[L"docs\\new.txt"]), "new data");
    EXPECT_EQ(Extracted(*in.get(), idx[L"docs\\b.bin"]), Pattern(100000, 1));  // kept item intact
  }

  // Rename by properties: new properties, same data (Modification 2).
  update(
      FDir + L"add" + ext, FDir + L"ren" + ext,
      [&](I7zInArchive& in, auto& idx, std::uint32_t n, T7zBatchList& batch) {
        batch.resize(n);
        std::uint32_t i = idx[L"a.txt"];
        auto item = std::make_unique<T7zBatchItem>();
        item->PackedPath = L"renamed\\a2.txt";
        item->Attributes = FILE_ATTRIBUTE_ARCHIVE;
        item->size = static_cast<std::uint64_t>(in.GetItemSize(i));
        item->Modification = 2;
        batch[i] = std::move(item);
        return n;
      },
      [](I7zOutArchive& out, std::unique_ptr<TStream> s, std::uint32_t total, T7zBatchList& b) {
        out.RenameItem(std::move(s), total, b);
      });
  {
    auto in = reopen(FDir + L"ren" + ext);
    auto idx = IndexByPath(*in.get());
    EXPECT_FALSE(idx.count(L"a.txt"));
    ASSERT_TRUE(idx.count(L"renamed\\a2.txt"));
    EXPECT_EQ(Extracted(*in.get(), idx[L"renamed\\a2.txt"]), "alpha\n");
    EXPECT_EQ(idx.size(), 6u);
  }

  // Delete: the kept items point at their old index (Modification 4); the deleted ones have no
  // slot at all.
  update(
      FDir + L"ren" + ext, FDir + L"del" + ext,
      [&](I7zInArchive& in, auto& idx, std::uint32_t n, T7zBatchList& batch) {
        std::set<std::uint32_t> gone = {idx[L"hidden.txt"], idx[L"empty"]};
        for (std::uint32_t i = 0; i < n; ++i) {
          if (gone.count(i)) continue;
          auto item = std::make_unique<T7zBatchItem>();
          item->Modification = 4;
          item->IndexBeforeDelete = i;
          item->size = static_cast<std::uint64_t>(in.GetItemSize(i));
          batch.push_back(std::move(item));
        }
        return static_cast<std::uint32_t>(batch.size());
      },
      [](I7zOutArchive& out, std::unique_ptr<TStream> s, std::uint32_t total, T7zBatchList& b) {
        out.DeleteItems(std::move(s), total, b);
      });
  {
    auto in = reopen(FDir + L"del" + ext);
    auto idx = IndexByPath(*in.get());
    EXPECT_EQ(idx.size(), 4u);
    EXPECT_FALSE(idx.count(L"hidden.txt"));
    EXPECT_FALSE(idx.count(L"empty"));
    EXPECT_EQ(Extracted(*in.get(), idx[L"docs\\new.txt"]), "new data");
    EXPECT_EQ(Extracted(*in.get(), idx[L"renamed\\a2.txt"]), "alpha\n");
    EXPECT_EQ(Extracted(*in.get(), idx[L"docs\\deep\\c.txt"]), "gamma\n");
  }
}

INSTANTIATE_TEST_SUITE_P(ZipAnd7z, SevenZipBindingByFormat,
                         ::testing::Values(TArchiveFormat{"zip", ZipClassID, L".zip"},
                                           TArchiveFormat{"sevenzip", SevenZipClassID, L".7z"}),
                         [](const ::testing::TestParamInfo<TArchiveFormat>& info) {
                           return std::string(info.param.Name);
                         });

TEST_F(SevenZipBinding, CallbackExceptionsStopTheOperationCleanly) {
  std::wstring src = MakeSourceTree();
  std::wstring file = Make(SevenZipClassID, L"x.7z", src);
  auto in = CreateInArchive(LibPath(), &SevenZipClassID);
  in->OpenArchiveFile(file);
  struct TMode {
    int kind;
  } mode{0};
  in->SetProgressCallback(&mode, [](void* sender, bool, std::int64_t) -> HRESULT {
    switch (static_cast<TMode*>(sender)->kind) {
      case 1: Abort();
      case 2: throw Exception(L"broken");
      case 3: throw std::runtime_error("not ours");
      default: return S_OK;
    }
  });
  for (auto [kind, expected] : {std::pair{1, E_ABORT}, std::pair{2, E_FAIL}, std::pair{3, E_FAIL}}) {
    mode.kind = kind;
    try {
      in->ExtractTo(FDir + L"stopped");
      ADD_FAILURE() << "no exception for kind " << kind;
    } catch (const E7zError& e) {
      EXPECT_EQ(e.Result(), expected) << kind;
    }
  }
  // An exception from the extraction stream callback is an E_FAIL too.
  EXPECT_THROW(in->ExtractAll(false, nullptr,
                              [](void*, std::uint32_t, lib7z::ISequentialOutStream**) -> HRESULT {
                                throw Exception(L"no stream today");
                              }),
               E7zError);
  // The reader is still usable afterwards.
  mode.kind = 0;
  in->ExtractTo(FDir + L"fine");
  EXPECT_EQ(ReadAll(FDir + L"fine\\docs\\deep\\c.txt"), "gamma\n");

  // The same on the writing side: an abort in the progress callback ends the save.
  auto out = CreateOutArchive(LibPath(), &ZipClassID);
  out->AddFiles(src, L"", L"*.*", true);
  out->SetProgressCallback(nullptr, [](void*, bool, std::int64_t) -> HRESULT { Abort(); });
  try {
    out->SaveToFile(FDir + L"aborted.zip");
    ADD_FAILURE() << "no exception";
  } catch (const E7zError& e) {
    EXPECT_EQ(e.Result(), E_ABORT);
  }
}

TEST_F(SevenZipBinding, CraftedNamesNeverLeaveTheTarget) {
  // Names an archive from elsewhere can carry. The writer stores them as given.
  const wchar_t* names[] = {L"..\\..\\x1.txt",      L"/x2.txt",  L"C:\\x3.txt", L"ok.txt:stream",
                            L"sub\\..\\..\\x4.txt", L"sub\\CON", L"ok.txt",     L"sub\\fine.txt"};
  for (const GUID* cls : {&ZipClassID, &SevenZipClassID}) {
    const bool is7z = cls == &SevenZipClassID;
    SCOPED_TRACE(is7z ? "7z" : "zip");
    std::wstring file = FDir + (is7z ? L"evil.7z" : L"evil.zip");
    {
      auto out = CreateOutArchive(LibPath(), cls);
      FILETIME now;
      GetSystemTimeAsFileTime(&now);
      for (const wchar_t* n : names) {
        auto* m = new TMemoryStream;
        m->WriteBuffer("payload", 7);
        out->AddStream(m, soOwned, FILE_ATTRIBUTE_ARCHIVE, now, now, n, false, false);
      }
      out->SaveToFile(file);
    }
    std::wstring base = FDir + (is7z ? L"t7\\" : L"tz\\");
    CreateDirectoryW(base.c_str(), nullptr);
    std::wstring target = base + L"a\\b\\target";
    auto in = CreateInArchive(LibPath(), cls);
    in->OpenArchiveFile(file);
    std::vector<std::wstring> stored;
    for (std::uint32_t i = 0; i < in->GetNumberOfItems(); ++i) stored.push_back(in->GetItemPath(i));
    try {
      in->ExtractTo(target);
      ADD_FAILURE() << "the refused entries were not reported";
    } catch (const E7zRefusedItems& e) {
      // Every entry except the two plain ones is named.
      EXPECT_EQ(e.Items.size(), stored.size() - 2);
      for (const auto& s : e.Items) EXPECT_NE(s, L"ok.txt");
      EXPECT_NE(e.Message().find(L"outside the target folder"), std::wstring::npos);
    }
    EXPECT_EQ(ReadAll(target + L"\\ok.txt"), "payload");
    EXPECT_EQ(ReadAll(target + L"\\sub\\fine.txt"), "payload");
    // Nothing above the target, on the drive root or in a stream.
    for (const wchar_t* p : {L"a\\b\\x1.txt", L"a\\x1.txt", L"a\\b\\x4.txt", L"a\\x4.txt", L"x2.txt"})
      EXPECT_FALSE(Exists(base + p)) << std::string(p, p + wcslen(p));
    EXPECT_FALSE(Exists(L"C:\\x3.txt"));
    EXPECT_FALSE(Exists(L"C:\\x2.txt"));
    EXPECT_FALSE(Exists(target + L"\\ok.txt:stream"));
  }
}

// The FTP reader derives from the archive reader, replaces the methods it serves itself and
// keeps the rest: reading, the password asked once, the reference counting. Its questions go
// through the confirmation callback with the dialog's own button set and kind, without the UI.
TEST_F(SevenZipBinding, ReaderAndWriterCanBeDerivedFrom) {
  class TSiteReader : public T7zInArchive {
   public:
    using T7zInArchive::T7zInArchive;
    std::wstring FTPCurrentDir() override { return L"/pub/"; }
    void SetFTPConfirmActionCallback(void* Sender, T7zFTPConfirmAction callback) override {
      FConfirmSender = Sender;
      FConfirm = callback;
    }
    std::uint32_t AskReplace(const std::wstring& Name) {
      return FConfirm(FConfirmSender, Btn(btYes) | Btn(btNo) | Btn(btRename), dtConfirmation, L"Replace " + Name + L"?",
                      Name);
    }
    bool PasswordKept() const { return FPasswordIsDefined; }

   private:
    void* FConfirmSender = nullptr;
    T7zFTPConfirmAction FConfirm = nullptr;
  };
  class TCountingWriter : public T7zOutArchive {
   public:
    using T7zOutArchive::T7zOutArchive;
    int Files = 0;
    void AddFile(const std::wstring& FileName, const std::wstring& PackedPath) override {
      ++Files;
      T7zOutArchive::AddFile(FileName, PackedPath);
    }
  };
  std::wstring src = MakeSourceTree();
  auto* writer = new TCountingWriter(LibPath(), &SevenZipClassID, nullptr);
  TComPtr<I7zOutArchive> out = TakeReference<I7zOutArchive>(writer);
  out->AddFile(src + L"a.txt", L"a.txt");
  out->SetPassword(L"pw");
  out->SaveToFile(FDir + L"d.7z");
  EXPECT_EQ(writer->Files, 1);

  auto* site = new TSiteReader(LibPath(), &SevenZipClassID);
  TComPtr<I7zInArchive> in = TakeReference<I7zInArchive>(site);
  int asked = 0;
  in->SetPasswordCallback(&asked, [](void* sender, std::wstring& pw) -> HRESULT {
    ++*static_cast<int*>(sender);
    pw = L"pw";
    return S_OK;
  });
  EXPECT_EQ(in->FTPCurrentDir(), L"/pub/");
  EXPECT_THROW(in->FTPPathExists(L"x"), Exception);  // not replaced: the reader's own answer
  struct TQuestion {
    TBtnTypes Buttons = 0;
    TDlgType Kind = dtCustom;
    std::wstring Text, Rename;
  } question;
  in->SetFTPConfirmActionCallback(&question, [](void* sender, TBtnTypes dmButtons, TDlgType dmMsgType,
                                                const std::wstring& Text, const std::wstring& FileToRenameIfAny) {
    auto* q = static_cast<TQuestion*>(sender);
    *q = {dmButtons, dmMsgType, Text, FileToRenameIfAny};
    return static_cast<std::uint32_t>(dmmrYesToAll);
  });
  EXPECT_EQ(site->AskReplace(L"/pub/a.txt"), 8u);
  EXPECT_EQ(question.Buttons, 0x1u | 0x2u | 0x200u);
  EXPECT_EQ(question.Kind, dtConfirmation);
  EXPECT_EQ(question.Text, L"Replace /pub/a.txt?");
  EXPECT_EQ(question.Rename, L"/pub/a.txt");
  in->OpenArchiveFile(FDir + L"d.7z");
  ASSERT_EQ(in->GetNumberOfItems(), 1u);
  EXPECT_EQ(Extracted(*in.get(), 0), "alpha\n");
  EXPECT_EQ(Extracted(*in.get(), 0), "alpha\n");
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(site->PasswordKept());
}

TEST_F(SevenZipBinding, MultiVolumeSetsOpenFromAnyPart) {
  std::wstring src = MakeSourceTree();
  std::wstring file = Make(SevenZipClassID, L"whole.7z", src);
  std::string data = ReadAll(file);
  ASSERT_GT(data.size(), 3000u);
  // Split as splitting tools do: name.001, name.002, ...
  std::size_t part = data.size() / 3 + 1;
  for (int i = 0; i < 3; ++i) WriteAll(FDir + L"set.7z.00" + std::to_wstring(i + 1), data.substr(i * part, part));
  for (const wchar_t* open : {L"set.7z.001", L"set.7z.003"}) {
    auto in = CreateInArchive(LibPath(), &SevenZipClassID);
    in->OpenArchiveFile(FDir + open);
    auto idx = IndexByPath(*in.get());
    EXPECT_EQ(idx.size(), 5u);
    EXPECT_EQ(Extracted(*in.get(), idx[L"docs\\b.bin"]), Pattern(100000, 1));
  }
}

// A split zip of Debian's zip (split.z01, split.z02, split.zip): the library asks for the other
// parts through the volume callback, whichever part is opened.
TEST_F(SevenZipBinding, SplitZipOfDebianZip) {
  const char* dir = std::getenv("QZ_FILEOPS_REAL");
  if (!dir) GTEST_SKIP() << "QZ_FILEOPS_REAL not set (run through ctest)";
  std::wstring base = qztest::UnixToWinePath(dir) + L"\\";
  if (!Exists(base + L"split.zip")) GTEST_SKIP() << "no zip tool when the archives were made";
  for (const wchar_t* open : {L"split.zip", L"split.z02", L"split.z01"}) {
    auto in = CreateInArchive(LibPath(), &ZipClassID);
    in->OpenArchiveFile(base + open);
    auto idx = IndexByPath(*in.get());
    ASSERT_TRUE(idx.count(L"big.bin"));
    EXPECT_EQ(in->GetItemSize(idx[L"big.bin"]), 150000);
    EXPECT_EQ(Extracted(*in.get(), idx[L"big.bin"]), ReadAll(base + L"split-content.bin"));
  }
}

// Debian's archives of every kind the detection knows, opened with the handler that the
// detected type names, as the archive panel does.
TEST_F(SevenZipBinding, DebianArchivesOpenWithTheDetectedHandler) {
  const char* dir = std::getenv("QZ_FILEOPS_REAL");
  if (!dir) GTEST_SKIP() << "QZ_FILEOPS_REAL not set (run through ctest)";
  const std::map<TArchiveType, std::uint8_t> formatIds = {
      {atZip, 0x01}, {atBz2, 0x02},  {at7z, 0x07},       {atCab, 0x08}, {atLzma, 0x0A},
      {atXz, 0x0C},  {atZStd, 0x0E}, {atSquashFS, 0xD2}, {atWim, 0xE6}, {atIso, 0xE7},
      {atRpm, 0xEB}, {atDeb, 0xEC},  {atCpio, 0xED},     {atTar, 0xEE}, {atGz, 0xEF}};
  std::wstring base = qztest::UnixToWinePath(dir) + L"\\";
  std::ifstream manifest(std::string(dir) + "/manifest.txt");
  std::string file, expected;
  int opened = 0;
  while (manifest >> file >> expected) {
    std::wstring name = base + std::wstring(file.begin(), file.end());
    TArchiveType t = DetectArchiveType(name);
    ASSERT_TRUE(formatIds.count(t)) << file;
    GUID cls = Make7zFormatClassID(formatIds.at(t));
    auto in = CreateInArchive(LibPath(), &cls);
    EXPECT_NO_THROW(in->OpenArchiveFile(name)) << file;
    EXPECT_GT(in->GetNumberOfItems(), 0u) << file;
    if (t == atIso) {
      // A format the library only reads has no updater.
      try {
        in->GetUpdateHandler();
        ADD_FAILURE() << "iso gave an updater";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), L"Cannot create updater");
      }
    }
    in->Close();
    ++opened;
  }
  EXPECT_GT(opened, 10);
}

TEST_F(SevenZipBinding, NilDestinationStreamWritesNothing) {
  std::wstring src = MakeSourceTree();
  auto out = CreateOutArchive(LibPath(), &ZipClassID);
  out->AddFiles(src, L"", L"*.txt", false);
  EXPECT_EQ(out->GetBatchCount(), 2);  // a.txt and the hidden one; no folders
  out->SetGetDestStreamCallBack(nullptr, [](void*, const std::wstring&, bool) -> TStream* { return nullptr; });
  EXPECT_NO_THROW(out->SaveToFile(FDir + L"never.zip"));
  EXPECT_FALSE(Exists(FDir + L"never.zip"));
}

TEST_F(SevenZipBinding, AddFilesBatchEntries) {
  std::wstring src = MakeSourceTree();
  auto out = CreateOutArchive(LibPath(), &ZipClassID);
  T7zBatchList list;
  out->AddFilesToCustomBatchList(src + L"empty", L"top", L"*.*", true, list);
  ASSERT_EQ(list.size(), 1u);  // an empty folder is one folder entry
  EXPECT_TRUE(list[0]->IsFolder);
  EXPECT_EQ(list[0]->PackedPath, L"top");
  list.clear();
  out->AddFilesToCustomBatchList(src, L"pre", L"*.txt;*.bin", true, list);
  std::set<std::wstring> paths;
  for (auto& e : list) paths.insert(e->PackedPath);
  EXPECT_EQ(paths, (std::set<std::wstring>{L"pre\\a.txt", L"pre\\hidden.txt", L"pre\\docs\\b.bin",
                                           L"pre\\docs\\deep\\c.txt", L"pre\\empty"}));
  EXPECT_EQ(out->VolumeFileInBatchCust(list), 6 + 7 + 100000 + 6);
  list.push_back(nullptr);  // empty slots count for nothing
  EXPECT_EQ(out->VolumeFileInBatchCust(list), 6 + 7 + 100000 + 6);
  out->AddFile(src + L"missing.txt", L"missing.txt");
  EXPECT_EQ(out->GetBatchCount(), 0);
}

TEST_F(SevenZipBinding, SizesOf4GiBAndMoreReachTheLibraryInFull) {
  // A sparse file of 5 GiB: nothing is compressed, only the batch and the update callback's
  // answer are looked at.
  std::wstring big = FDir + L"big.bin";
  HANDLE h = CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size;
  size.QuadPart = 5LL << 30;
  ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  CloseHandle(h);
  auto out = CreateOutArchive(LibPath(), &SevenZipClassID);
  out->AddFile(big, L"big.bin");
  EXPECT_EQ(out->VolumeFileInBatch(), 5LL << 30);
  TComPtr<lib7z::IArchiveUpdateCallback> cb;
  ASSERT_EQ(out->QueryInterface(lib7z::IID_IArchiveUpdateCallback, reinterpret_cast<void**>(&cb)), S_OK);
  TPropVariant v;
  ASSERT_EQ(cb->GetProperty(0, lib7z::kpidSize, &v), S_OK);
  EXPECT_EQ(v.Type(), VT_UI8);
  EXPECT_EQ(v.Value().uhVal.QuadPart, 5ULL << 30);
}

// ---------------------------------------------------------------------------------------------
// The stream adapter and the volume names
// ---------------------------------------------------------------------------------------------

// An archive of big files (more than the writer's buffers hold), many small ones (more than it
// keeps open) and one name three times in two spellings, made quickly (level 1).
struct TWriterArchive {
  std::wstring File;
  std::map<std::wstring, std::string> Last;  // name as first stored -> the data of its last copy
};

TWriterArchive MakeWriterArchive(const std::wstring& Dir) {
  TWriterArchive a;
  a.File = Dir + L"writer.7z";
  auto out = CreateOutArchive(LibPath(), &SevenZipClassID);
  SetCompressionLevel(*out.get(), 1);
  FILETIME when{0x12345600u, 0x01D9A000u};
  auto add = [&](const std::wstring& Name, std::string Data, std::uint32_t Attributes = FILE_ATTRIBUTE_ARCHIVE) {
    auto* m = new TMemoryStream;
    if (!Data.empty()) m->WriteBuffer(Data.data(), static_cast<std::int32_t>(Data.size()));
    out->AddStream(m, soOwned, Attributes, when, when, Name, false, false);
  };
  add(L"big\\1.bin", Pattern(5 << 20, 1));
  add(L"big\\2.bin", Pattern(9 << 20, 2), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  for (int i = 0; i < 150; ++i) add(L"many\\f" + std::to_wstring(i) + L".txt", "small " + std::to_string(i));
  add(L"many\\empty.txt", "");
  add(L"dup.txt", "first copy");
  add(L"big\\3.bin", Pattern(3 << 20, 3));
  add(L"dup.txt", "second copy");
  add(L"DUP.TXT", "third copy");
  // Letters beyond ASCII fold as well: one file under two spellings.
  add(L"\u00C4rger.txt", "first \xC4");
  add(L"\u00E4rger.txt", "second \xE4");
  out->SaveToFile(a.File);
  // What each name holds afterwards: the entry extracted last (the library goes by index).
  auto in = CreateInArchive(LibPath(), &SevenZipClassID);
  in->OpenArchiveFile(a.File);
  std::map<std::uint32_t, std::unique_ptr<TMemoryStream>> data;
  in->ExtractAll(false, &data, [](void* Sender, std::uint32_t Index, lib7z::ISequentialOutStream** Out) -> HRESULT {
    auto* m = new TMemoryStream;
    (*static_cast<std::map<std::uint32_t, std::unique_ptr<TMemoryStream>>*>(Sender))[Index].reset(m);
    *Out = static_cast<lib7z::IOutStream*>(new T7zStream(m, std::wstring(), false));
    (*Out)->AddRef();
    return S_OK;
  });
  std::map<std::wstring, std::wstring> firstSpelling;
  for (const auto& [i, m] : data) {
    std::wstring p = in->GetItemPath(i), key = p;
    CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    auto it = firstSpelling.emplace(key, p).first;
    a.Last[it->second].assign(static_cast<const char*>(m->Memory()), static_cast<std::size_t>(m->GetSize()));
  }
  return a;
}

// The extracted files are written on a thread of their own: every file whole, with its time and
// attributes, an entry that comes again written after its first copy was closed.
TEST_F(SevenZipBinding, ExtractionWritesEveryFileWholeOnItsWriterThread) {
  TWriterArchive a = MakeWriterArchive(FDir);
  ASSERT_EQ(a.Last.size(), 156u);
  EXPECT_EQ(a.Last[L"dup.txt"], "third copy");
  EXPECT_EQ(a.Last[L"\u00C4rger.txt"], "second \xE4");
  auto in = CreateInArchive(LibPath(), &SevenZipClassID);
  in->OpenArchiveFile(a.File);
  for (int run = 0; run < 2; ++run) {  // the second run replaces every file
    SCOPED_TRACE(run);
    in->ExtractTo(FDir + L"out");
    for (const auto& [name, data] : a.Last) {
      SCOPED_TRACE(std::string(name.begin(), name.end()));
      std::wstring f = FDir + L"out\\" + name;
      if (name == L"big\\2.bin") {
        EXPECT_TRUE(GetFileAttributesW(f.c_str()) & FILE_ATTRIBUTE_READONLY);
        SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);  // so the next run may replace it
      }
      ASSERT_EQ(ReadAll(f), data);
      WIN32_FILE_ATTRIBUTE_DATA d{};
      GetFileAttributesExW(f.c_str(), GetFileExInfoStandard, &d);
      EXPECT_EQ(d.ftLastWriteTime.dwHighDateTime, 0x01D9A000u);
      EXPECT_EQ(d.ftLastWriteTime.dwLowDateTime, 0x12345600u);
    }
    EXPECT_EQ(FirstFileStillOpen(FDir + L"out"), L"");
  }
}

// A write that fails on the writer thread is named for its own entry when the extraction ends, its
// partial file is removed, the files before it are whole, and its handle is closed.
TEST_F(SevenZipBinding, AFailedWriteIsNamedForItsEntry) {
  TWriterArchive a = MakeWriterArchive(FDir);
  // A file that takes Limit bytes and then fails as a full disk does.
  class TFullFile : public THandleStream {
   public:
    TFullFile(const std::wstring& Name, std::int64_t Limit, bool* Closed)
        : THandleStream(CreateFileW(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)),
          FLeft(Limit),
          FClosed(Closed) {}
    ~TFullFile() override {
      CloseHandle(static_cast<HANDLE>(FHandle));
      *FClosed = true;
    }
    std::int32_t Write(const void* Buffer, std::int32_t Count) override {
      if (Count > FLeft) {
        SetLastError(ERROR_DISK_FULL);
        return -1;
      }
      FLeft -= Count;
      return THandleStream::Write(Buffer, Count);
    }

   private:
    std::int64_t FLeft;
    bool* FClosed;
  };
  struct TRun {
    I7zInArchive* Arc;
    std::wstring Dir;
    bool Closed = false;
  } ctx{nullptr, FDir + L"full\\"};
  CreateDirectoryW(ctx.Dir.c_str(), nullptr);
  CreateDirectoryW((ctx.Dir + L"big").c_str(), nullptr);
  CreateDirectoryW((ctx.Dir + L"many").c_str(), nullptr);
  auto in = CreateInArchive(LibPath(), &SevenZipClassID);
  in->OpenArchiveFile(a.File);
  ctx.Arc = in.get();
  auto cb = [](void* Sender, std::uint32_t Index, lib7z::ISequentialOutStream** Out) -> HRESULT {
    auto& r = *static_cast<TRun*>(Sender);
    std::wstring path = r.Arc->GetItemPath(Index), file = r.Dir + path;
    r.Arc->WaitForExtractedFile(file);
    THandleStream* f = path == L"big\\2.bin" ? new TFullFile(file, 3 << 20, &r.Closed) : CreateExtractedFile(file);
    *Out = r.Arc->NewExtractedFileStream(f, file, false, 0, 0, 0);
    return S_OK;
  };
  std::vector<std::wstring> failed;
  try {
    in->ExtractAll(false, &ctx, cb);
    ADD_FAILURE() << "the failed write was not reported";
  } catch (const E7zRefusedItems& e) {
    failed = e.Failed;
  }
  ASSERT_FALSE(failed.empty());
  EXPECT_EQ(failed[0], L"big\\2.bin: " + SysErrorMessage(HRESULT_FROM_WIN32(ERROR_DISK_FULL)));
  // Any other line says only that the library stopped (when the failure reached it in time).
  for (std::size_t i = 1; i < failed.size(); ++i) EXPECT_EQ(failed[i].rfind(L"The extraction stopped: ", 0), 0u);
  EXPECT_TRUE(ctx.Closed);
  EXPECT_FALSE(Exists(ctx.Dir + L"big\\2.bin"));
  EXPECT_EQ(ReadAll(ctx.Dir + L"big\\1.bin"), a.Last[L"big\\1.bin"]);
  EXPECT_EQ(FirstFileStillOpen(FDir + L"full"), L"");

  // The writer alone: the failure is kept for its file, whose next write returns it.
  bool closed = false;
  TExtractWriter w;
  TComPtr<lib7z::ISequentialOutStream> bad, good;
  bad.reset(w.NewStream(new TFullFile(FDir + L"bad.bin", 1000, &closed), FDir + L"bad.bin", 7, false, 0, 0, 0));
  good.reset(w.NewStream(CreateExtractedFile(FDir + L"good.bin"), FDir + L"good.bin", 8, false, 0, 0, 0));
  std::string data = Pattern(3 << 20, 4);
  lib7z::UInt32 done = 0;
  EXPECT_EQ(bad->Write(data.data(), static_cast<lib7z::UInt32>(data.size()), &done), S_OK);  // copied, not written yet
  EXPECT_EQ(good->Write(data.data(), static_cast<lib7z::UInt32>(data.size()), &done), S_OK);
  good.reset();
  auto failures = w.Finish();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].FileName, FDir + L"bad.bin");
  EXPECT_EQ(failures[0].Tag, 7u);
  EXPECT_EQ(failures[0].Result, HRESULT_FROM_WIN32(ERROR_DISK_FULL));
  EXPECT_EQ(bad->Write("x", 1, &done), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
  EXPECT_FALSE(closed);
  bad.reset();  // released after the end: closed on this thread
  EXPECT_TRUE(closed);
  EXPECT_EQ(ReadAll(FDir + L"good.bin"), data);
}

// Streams of one writer held open at once, each with a part-filled buffer (more of them than the
// writer's ring holds), go on without waiting for each other; every file comes out whole.
TEST_F(SevenZipBinding, WriterStreamsOpenAtOnceNeverWaitForEachOther) {
  TExtractWriter w;
  std::vector<TComPtr<lib7z::ISequentialOutStream>> streams(12);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    std::wstring f = FDir + L"s" + std::to_wstring(i) + L".bin";
    streams[i].reset(w.NewStream(CreateExtractedFile(f), f, static_cast<std::uint32_t>(i), false, 0, 0, 0));
  }
  std::string data = Pattern((3 << 20) / 2, 5);
  for (std::size_t part = 0; part < 3; ++part)  // in turns, half a MiB each
    for (auto& s : streams) {
      lib7z::UInt32 done = 0;
      ASSERT_EQ(s->Write(data.data() + part * (1 << 19), 1 << 19, &done), S_OK);
      EXPECT_EQ(done, 1u << 19);
    }
  streams.clear();
  EXPECT_TRUE(w.Finish().empty());
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(ReadAll(FDir + L"s" + std::to_wstring(i) + L".bin"), data) << i;
}

// A cancelled extraction leaves no file open: everything queued is written and closed before
// the abort reaches the caller.
TEST_F(SevenZipBinding, CancelledExtractionLeavesNoFileOpen) {
  TWriterArchive a = MakeWriterArchive(FDir);
  auto in = CreateInArchive(LibPath(), &SevenZipClassID);
  in->OpenArchiveFile(a.File);
  for (std::int64_t at : {std::int64_t(1), std::int64_t(6) << 20, std::int64_t(15) << 20}) {
    SCOPED_TRACE(at);
    in->SetProgressCallback(&at, [](void* Sender, bool Total, std::int64_t Value) -> HRESULT {
      if (!Total && Value >= *static_cast<std::int64_t*>(Sender)) Abort();
      return S_OK;
    });
    std::wstring dest = FDir + L"cancel" + std::to_wstring(at);
    try {
      in->ExtractTo(dest);
      ADD_FAILURE() << "not cancelled";
    } catch (const E7zError& e) {
      EXPECT_EQ(e.Result(), E_ABORT);
    }
    EXPECT_EQ(FirstFileStillOpen(dest), L"");
  }
}

TEST(SevenZipVolumes, FirstVolumeCandidates) {
  struct {
    const wchar_t* name;
    const wchar_t* first;
  } rows[] = {
      {L"C:\\d\\x.z03", L"C:\\d\\x.z01"},
      {L"x.ZIP", L"x.z01"},
      {L"x.z01", L""},
      {L"x.r05", L"x.rar"},
      {L"x.R00", L"x.rar"},
      {L"x.rar", L""},
      {L"x.part3.rar", L"x.part1.rar"},
      {L"x.part1.rar", L"x.part1.rar"},
      {L"x.part03.rar", L"x.part01.rar"},
      {L"x.part10.rar", L"x.part01.rar"},
      {L"x.PART123.RAR", L"x.PART001.RAR"},
      {L"C:\\v.part2\\x.rar", L""},
      {L"x.part.rar", L""},
      {L"x.007", L"x.001"},
      {L"x.001", L""},
      {L"x.tar.gz", L""},
      {L"x.7z", L""},
      {L"noext", L""},
      {L"dir.z05\\file", L""},
  };
  for (auto& r : rows) EXPECT_EQ(FirstVolumeCandidate(r.name), r.first) << std::wstring(r.name).size();
}

TEST(SevenZipVolumes, PartNamesGoPast99) {
  TPartNaming n;
  ASSERT_TRUE(GetPartNaming(L"C:\\d\\big.7z.001", n));
  EXPECT_EQ(n.First, 1u);
  EXPECT_EQ(PartFileName(n, 2), L"C:\\d\\big.7z.002");
  EXPECT_EQ(PartFileName(n, 99), L"C:\\d\\big.7z.099");
  EXPECT_EQ(PartFileName(n, 100), L"C:\\d\\big.7z.100");
  EXPECT_EQ(PartFileName(n, 1234), L"C:\\d\\big.7z.1234");
  ASSERT_TRUE(GetPartNaming(L"x.000", n));
  EXPECT_EQ(n.First, 0u);
  EXPECT_FALSE(GetPartNaming(L"x.002", n));
}

namespace {

// A stream whose reads fail as a broken disk or network would.
class TFailingStream : public TStream {
 public:
  int32_t Read(void*, int32_t) override {
    SetLastError(ERROR_CRC);
    return -1;
  }
  int32_t Write(const void*, int32_t) override { return -1; }
  int64 Seek(int64 Offset, TSeekOrigin) override { return Offset; }
  int64 GetSize() override { return 1000; }
};

}  // namespace

TEST_F(SevenZipBinding, StreamReadsAcrossPartsAndPast99) {
  // 120 parts of 7 bytes: the set goes on past x.099 to x.100 ... x.120.
  std::string all;
  for (int i = 1; i <= 120; ++i) {
    std::string part = Pattern(7, i);
    all += part;
    std::wstring num = std::to_wstring(i);
    while (num.size() < 3) num.insert(num.begin(), L'0');
    WriteAll(FDir + L"p." + num, part);
  }
  auto* first = new TFileStream(FDir + L"p.001", fmOpenRead | fmShareDenyNone);
  TComPtr<lib7z::IInStream> s =
      TakeReference<lib7z::IInStream>(new T7zStream(first, FDir + L"p.001", true, nullptr, nullptr, soOwned));
  auto* adapter = static_cast<T7zStream*>(s.get());
  EXPECT_EQ(adapter->PartCount(), 120);
  EXPECT_TRUE(adapter->Multivolume());
  lib7z::UInt64 pos = 0;
  ASSERT_EQ(s->Seek(0, 2, &pos), S_OK);
  EXPECT_EQ(pos, all.size());  // the end of the set is the sum of its parts
  // A read that starts inside part 3 and crosses many part ends.
  ASSERT_EQ(s->Seek(17, 0, &pos), S_OK);
  std::string buf(100, 0);
  lib7z::UInt32 got = 0;
  ASSERT_EQ(s->Read(buf.data(), 100, &got), S_OK);
  EXPECT_EQ(got, 100u);
  EXPECT_EQ(buf, all.substr(17, 100));
  // Reading on at the end gives nothing, and S_OK.
  ASSERT_EQ(s->Seek(-3, 2, &pos), S_OK);
  ASSERT_EQ(s->Read(buf.data(), 100, &got), S_OK);
  EXPECT_EQ(got, 3u);
  ASSERT_EQ(s->Read(buf.data(), 100, &got), S_OK);
  EXPECT_EQ(got, 0u);
  lib7z::UInt64 size = 0;
  TComPtr<lib7z::IStreamGetSize> gs;
  ASSERT_EQ(s->QueryInterface(lib7z::IID_IStreamGetSize, reinterpret_cast<void**>(&gs)), S_OK);
  EXPECT_EQ(gs->GetSize(&size), S_OK);
  EXPECT_EQ(size, all.size());
  EXPECT_NE(s->Seek(-1, 0, &pos), S_OK);  // before the start

  // A failed read is an error, never the end of the data.
  TFailingStream failing;
  TComPtr<lib7z::IInStream> f(new T7zStream(&failing, std::wstring(), false));
  got = 77;
  EXPECT_EQ(f->Read(buf.data(), 10, &got), HRESULT_FROM_WIN32(ERROR_CRC));
  EXPECT_EQ(got, 0u);
}

TEST_F(SevenZipBinding, StreamAppliesTimeAndAttributesWhenFreed) {
  struct TFreed {
    int calls = 0;
  } freed;
  auto onFreed = [](void* sender) { ++static_cast<TFreed*>(sender)->calls; };
  FILETIME when{};
  SYSTEMTIME st{2001, 2, 0, 3, 4, 5, 6, 0};
  SystemTimeToFileTime(&st, &when);

  std::wstring a = FDir + L"a.out", b = FDir + L"b.out";
  {
    auto* fs = new TFileStream(a, fmCreate);
    TComPtr<lib7z::IOutStream> s =
        TakeReference<lib7z::IOutStream>(new T7zStream(fs, a, false, &freed, onFreed, soOwned, true, when.dwLowDateTime,
                                                       when.dwHighDateTime, FILE_ATTRIBUTE_READONLY));
    lib7z::UInt32 done = 0;
    ASSERT_EQ(s->Write("abc", 3, &done), S_OK);
    EXPECT_EQ(done, 3u);
  }
  EXPECT_EQ(freed.calls, 1);
  WIN32_FILE_ATTRIBUTE_DATA d{};
  ASSERT_TRUE(GetFileAttributesExW(a.c_str(), GetFileExInfoStandard, &d));
  EXPECT_TRUE(d.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(CompareFileTime(&d.ftLastWriteTime, &when), 0);

  // Attributes 0 leave the file's own attributes alone; a stream that is not owned stays open.
  auto* fs = new TFileStream(b, fmCreate);
  {
    TComPtr<lib7z::IOutStream> s = TakeReference<lib7z::IOutStream>(
        new T7zStream(fs, b, false, &freed, onFreed, soReference, true, when.dwLowDateTime, when.dwHighDateTime, 0));
    lib7z::UInt32 done = 0;
    ASSERT_EQ(s->Write("xy", 2, &done), S_OK);
  }
  EXPECT_EQ(freed.calls, 2);
  EXPECT_EQ(fs->Write("z", 1), 1);  // still open
  delete fs;
  EXPECT_EQ(ReadAll(b), "xyz");
  DWORD attr = GetFileAttributesW(b.c_str());
  EXPECT_FALSE(attr & FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW(a.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Time and attributes reach the file through the stream's own handle: each part alone, both, and
// attribute bits a file cannot take (the folder bit, Unix modes above bit 15) left out.
TEST_F(SevenZipBinding, StreamAppliesOnlyTheTimeAndAttributesTheItemHas) {
  FILETIME when{};
  SYSTEMTIME st{1999, 12, 0, 31, 23, 59, 58, 0};
  SystemTimeToFileTime(&st, &when);
  const FILETIME none{};
  struct TCase {
    const wchar_t* name;
    FILETIME time;
    std::uint32_t attrs;
    DWORD wantSet, wantClear;
    bool wantTime;
  } cases[] = {
      {L"both.out", when, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY,
       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, 0, true},
      {L"attrs.out", none, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_READONLY, false},
      {L"time.out", when, 0, 0, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, true},
      {L"unix.out", when, 0x81A40000u | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE,
       FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name);
    std::wstring f = FDir + c.name;
    {
      auto* fs = new TFileStream(f, fmCreate);
      TComPtr<lib7z::IOutStream> s = TakeReference<lib7z::IOutStream>(new T7zStream(
          fs, f, false, nullptr, nullptr, soOwned, true, c.time.dwLowDateTime, c.time.dwHighDateTime, c.attrs));
      lib7z::UInt32 done = 0;
      ASSERT_EQ(s->Write("data", 4, &done), S_OK);
    }
    WIN32_FILE_ATTRIBUTE_DATA d{};
    ASSERT_TRUE(GetFileAttributesExW(f.c_str(), GetFileExInfoStandard, &d));
    EXPECT_EQ(d.dwFileAttributes & c.wantSet, c.wantSet);
    EXPECT_EQ(d.dwFileAttributes & c.wantClear, 0u);
    EXPECT_EQ(CompareFileTime(&d.ftLastWriteTime, &when) == 0, c.wantTime);
    EXPECT_EQ(ReadAll(f), "data");
    SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// An extracted entry's file: made new, or an existing one replaced; not shared while open and
// closed with its stream; what cannot be made fails as a plain create does.
TEST_F(SevenZipBinding, ExtractedFileIsNewOrReplacedAndClosedWithItsStream) {
  WriteAll(FDir + L"old.txt", "old content that is longer");
  CreateDirectoryW((FDir + L"folder").c_str(), nullptr);
  struct TCase {
    const wchar_t* name;
    bool made;
    const char* after;  // the file's content afterwards
  } cases[] = {
      {L"new.txt", true, "abc"},
      {L"old.txt", true, "abc"},
      {L"folder", false, nullptr},
      {L"missing\\x.txt", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name);
    const std::wstring f = FDir + c.name;
    std::unique_ptr<THandleStream> s;
    if (!c.made) {
      EXPECT_THROW(s.reset(CreateExtractedFile(f)), EFCreateError);
    } else {
      s.reset(CreateExtractedFile(f));
      EXPECT_EQ(s->Write("abc", 3), 3);
      HANDLE other = CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
      EXPECT_EQ(other, INVALID_HANDLE_VALUE);
      if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
      s.reset();
      ASSERT_TRUE(MoveFileW(f.c_str(), (f + L".moved").c_str()));  // closed: it can be renamed
      ASSERT_TRUE(MoveFileW((f + L".moved").c_str(), f.c_str()));
    }
    if (c.after) {
      EXPECT_EQ(ReadAll(f), c.after);
    }
  }
  EXPECT_TRUE(GetFileAttributesW((FDir + L"folder").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(SevenZipBinding, FindFirstVolumeNeedsTheFile) {
  WriteAll(FDir + L"x.z01", "1");
  WriteAll(FDir + L"x.zip", "2");
  WriteAll(FDir + L"y.part01.rar", "1");
  std::wstring first;
  EXPECT_TRUE(FindFirstVolume(FDir + L"x.z03", first));
  EXPECT_EQ(first, FDir + L"x.z01");
  EXPECT_TRUE(FindFirstVolume(FDir + L"x.zip", first));
  EXPECT_EQ(first, FDir + L"x.z01");
  EXPECT_TRUE(FindFirstVolume(FDir + L"y.part07.rar", first));
  EXPECT_EQ(first, FDir + L"y.part01.rar");
  EXPECT_FALSE(FindFirstVolume(FDir + L"z.r05", first));  // no z.rar
  EXPECT_TRUE(first.empty());
  EXPECT_FALSE(FindFirstVolume(FDir + L"x.z01", first));
}

TEST(SevenZipPaths, ItemPathsBelowATarget) {
  struct {
    const wchar_t* item;
    const wchar_t* rel;  // nullptr: refused
  } rows[] = {
      {L"a.txt", L"a.txt"},
      {L"dir/sub\\f.txt", L"dir\\sub\\f.txt"},
      {L"./a//b", L"a\\b"},
      {L"..\\x", nullptr},
      {L"a\\..\\..\\x", nullptr},
      {L"a/../b", nullptr},
      {L"\\x", nullptr},
      {L"/x", nullptr},
      {L"\\\\server\\share\\x", nullptr},
      {L"\\\\?\\C:\\x", nullptr},
      {L"C:\\x", nullptr},
      {L"C:x", nullptr},
      {L"a.txt:stream", nullptr},
      {L"CON", nullptr},
      {L"dir\\nul.txt", nullptr},
      {L"com1", nullptr},
      {L"LPT9.log", nullptr},
      {L"console", L"console"},
      {L".. ", nullptr},
      {L"...", nullptr},
      {L"a?b", nullptr},
      {L"", nullptr},
      {L".", nullptr},
      {L"..a", L"..a"},
  };
  for (auto& r : rows) {
    std::wstring rel;
    bool ok = SafeItemPath(r.item, rel);
    EXPECT_EQ(ok, r.rel != nullptr) << std::wstring(r.item).size();
    if (r.rel) {
      EXPECT_EQ(rel, r.rel);
    }
  }
}

TEST(SevenZipTimes, LocalDateTimeAndUtcFileTimeRoundTrip) {
  TDateTime d = EncodeDateTime(2024, 7, 1, 12, 30, 15, 0);
  FILETIME ft = DateTimeToFileTimeUTC(d);
  EXPECT_NEAR(FileTimeToDateTimeLocal(ft), d, 1e-8);
  FILETIME local;
  FileTimeToLocalFileTime(&ft, &local);
  SYSTEMTIME st;
  FileTimeToSystemTime(&local, &st);
  EXPECT_EQ(st.wHour, 12);
  EXPECT_EQ(st.wMinute, 30);
}
