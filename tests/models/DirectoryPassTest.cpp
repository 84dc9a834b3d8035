// The directory pass of the folder listing: the same entries, in the same order and with the same
// find data (attributes, times, sizes, long and 8.3 names) as a plain FindFirstFileW/FindNextFileW
// loop, whether the folder is read on the caller's thread or by the reader thread, and whether
// the first query is made by the caller or by the reader (a pass started ahead); a caller that
// stops early, even before the first query has ended, leaves no reader behind; a missing folder
// does not open; a drive's root lists.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "models/shellfolder/DirectoryPass.h"
#include "tests/common/TempDir.h"

namespace {

// The find data as one comparable text. The times of "." and ".." are left out: reading a folder
// may touch its own access time, and the parent (the shared temporary folder) changes whenever
// another program adds or removes an entry in it between two passes.
std::wstring Describe(const WIN32_FIND_DATAW& FD) {
  const bool Dots = wcscmp(FD.cFileName, L".") == 0 || wcscmp(FD.cFileName, L"..") == 0;
  return std::wstring(FD.cFileName) + L"|" + FD.cAlternateFileName + L"|" + std::to_wstring(FD.dwFileAttributes) +
         L"|" + std::to_wstring(FD.nFileSizeHigh) + L":" + std::to_wstring(FD.nFileSizeLow) + L"|" +
         (Dots ? std::wstring()
               : std::to_wstring(FD.ftCreationTime.dwLowDateTime) + L"," +
                     std::to_wstring(FD.ftLastAccessTime.dwLowDateTime) + L"," +
                     std::to_wstring(FD.ftLastWriteTime.dwLowDateTime) + L"," +
                     std::to_wstring(FD.ftLastWriteTime.dwHighDateTime)) +
         L"|" + std::to_wstring(FD.dwReserved0);
}

std::vector<std::wstring> Plain(const std::wstring& Folder) {
  std::vector<std::wstring> R;
  WIN32_FIND_DATAW FD;
  HANDLE H = FindFirstFileW((Folder + L"*").c_str(), &FD);
  if (H == INVALID_HANDLE_VALUE) return R;
  do R.push_back(Describe(FD));
  while (FindNextFileW(H, &FD));
  FindClose(H);
  return R;
}

std::vector<std::wstring> Passed(TDirectoryPass& Pass) {
  std::vector<std::wstring> R;
  while (const WIN32_FIND_DATAW* FD = Pass.Next()) R.push_back(Describe(*FD));
  return R;
}

void MakeFile(const std::wstring& Name, size_t Bytes, DWORD Attributes = FILE_ATTRIBUTE_NORMAL) {
  HANDLE H = CreateFileW(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE) << Name;
  DWORD W = 0;
  const std::string Data(Bytes, 'x');
  WriteFile(H, Data.data(), static_cast<DWORD>(Data.size()), &W, nullptr);
  CloseHandle(H);
  if (Attributes != FILE_ATTRIBUTE_NORMAL) SetFileAttributesW(Name.c_str(), Attributes);
}

}  // namespace

TEST(DirectoryPass, GivesThePlainPassesFindDataInItsOrderAndStopsWithItsCaller) {
  qztest::TempDir Dir;
  // Entries that differ in what the find data say: a folder, hidden and read-only files, a long
  // name with its 8.3 name, names outside ASCII, sizes.
  CreateDirectoryW((Dir.Path() + L"Sub folder").c_str(), nullptr);
  MakeFile(Dir.Path() + L"hidden.txt", 3, FILE_ATTRIBUTE_HIDDEN);
  MakeFile(Dir.Path() + L"read only.doc", 70000, FILE_ATTRIBUTE_READONLY);
  MakeFile(Dir.Path() + L"A rather long file name with spaces.extension", 12);
  MakeFile(Dir.Path() + L"\u00e9t\u00e9 \u65e5\u672c.txt", 5);
  using TFirstQuery = TDirectoryPass::TFirstQuery;
  // Entry counts from a folder read in one query to one the reader thread reads ahead of the
  // caller by more than it may.
  size_t Made = 0;
  for (size_t Count : {size_t{0}, size_t{300}, size_t{700}, size_t{4000}}) {
    for (; Made < Count; ++Made) MakeFile(Dir.Path() + L"entry " + std::to_wstring(Made) + L".txt", Made % 13);
    const std::vector<std::wstring> Expected = Plain(Dir.Path());
    ASSERT_EQ(Expected.size(), Count + 7);
    for (TFirstQuery Where : {TFirstQuery::Here, TFirstQuery::OnReader}) {
      SCOPED_TRACE(testing::Message() << Count << " entries, first query "
                                      << (Where == TFirstQuery::Here ? "here" : "on the reader"));
      TDirectoryPass Pass(Dir.Path(), Where);
      ASSERT_TRUE(Pass.Opened());
      EXPECT_EQ(Passed(Pass), Expected);
      EXPECT_EQ(Pass.Next(), nullptr);
      EXPECT_EQ(Pass.Folder(), Dir.Path());
      if (Where == TFirstQuery::OnReader) {
        EXPECT_TRUE(Pass.Threaded());
      } else if (Count == 0 || Count == 4000) {
        EXPECT_EQ(Pass.Threaded(), Count == 4000);
      }
    }
  }
  // A caller that stops early: before its first query has ended (a pass started ahead and not
  // taken), before the reader has handed anything over, while it waits to hand over, or in the
  // middle: each pass ends with its reader stopped.
  for (TFirstQuery Where : {TFirstQuery::Here, TFirstQuery::OnReader})
    for (size_t Read : {size_t{0}, size_t{1}, size_t{2000}}) {
      TDirectoryPass Pass(Dir.Path(), Where);
      ASSERT_TRUE(Pass.Threaded());
      for (size_t i = 0; i < Read; ++i) ASSERT_NE(Pass.Next(), nullptr);
    }
  for (TFirstQuery Where : {TFirstQuery::Here, TFirstQuery::OnReader}) {
    TDirectoryPass Missing(Dir.Path() + L"no such folder\\", Where);
    EXPECT_FALSE(Missing.Opened());
    EXPECT_EQ(Missing.Next(), nullptr);
    EXPECT_FALSE(Missing.Threaded());
  }
  // A file is no folder: it opens, but its first query fails, on whichever thread.
  for (TFirstQuery Where : {TFirstQuery::Here, TFirstQuery::OnReader}) {
    TDirectoryPass File(Dir.Path() + L"hidden.txt", Where);
    EXPECT_FALSE(File.Opened());
    EXPECT_EQ(File.Next(), nullptr);
  }
}

TEST(DirectoryPass, ADrivesRootGivesTheEntriesOfThePlainPass) {
  // The find functions leave out "." and ".." in a root; the listing skips them anyway.
  std::vector<std::wstring> Expected = Plain(L"C:\\");
  ASSERT_FALSE(Expected.empty());
  TDirectoryPass Pass(L"C:\\");
  ASSERT_TRUE(Pass.Opened());
  std::vector<std::wstring> Got;
  for (const std::wstring& E : Passed(Pass))
    if (E.rfind(L".|", 0) != 0 && E.rfind(L"..|", 0) != 0) Got.push_back(E);
  EXPECT_EQ(Got, Expected);
}
