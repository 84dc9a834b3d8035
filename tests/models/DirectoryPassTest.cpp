// The directory pass of the folder listing: the same entries in the same order as a plain
// FindFirstFileW/FindNextFileW loop, whether the folder fits in the first batch or is read by the
// reader thread; a caller that stops early leaves no reader behind; a missing folder does not open.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "models/DirectoryPass.h"
#include "tests/common/TempDir.h"

namespace {

struct TEntry {
  std::wstring Name;
  DWORD Attributes;
  DWORD SizeLow;
  bool operator==(const TEntry&) const = default;
};

std::vector<TEntry> Plain(const std::wstring& Folder) {
  std::vector<TEntry> R;
  WIN32_FIND_DATAW FD;
  HANDLE H = FindFirstFileW((Folder + L"*").c_str(), &FD);
  if (H == INVALID_HANDLE_VALUE) return R;
  do R.push_back({FD.cFileName, FD.dwFileAttributes, FD.nFileSizeLow});
  while (FindNextFileW(H, &FD));
  FindClose(H);
  return R;
}

void MakeFiles(const std::wstring& Folder, size_t From, size_t To) {
  for (size_t i = From; i < To; ++i) {
    const std::wstring Name = Folder + L"entry " + std::to_wstring(i) + (i % 7 ? L".txt" : L"");
    if (i % 7 == 0) {
      CreateDirectoryW(Name.c_str(), nullptr);
      continue;
    }
    HANDLE H = CreateFileW(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE);
    DWORD W = 0;
    const std::string Bytes(i % 13, 'x');
    WriteFile(H, Bytes.data(), static_cast<DWORD>(Bytes.size()), &W, nullptr);
    CloseHandle(H);
  }
}

}  // namespace

TEST(DirectoryPass, GivesAPlainPassInItsOrderAndStopsWithItsCaller) {
  qztest::TempDir Dir;
  const size_t B = TDirectoryPass::kBatch;
  // Entry counts besides "." and ".."; the sizes around one batch and a folder far bigger than
  // the reader may run ahead.
  const size_t Counts[] = {0, 1, B - 3, B - 2, B - 1, B, B + 1, 2 * B + 5, B * (TDirectoryPass::kBatchesAhead + 3)};
  size_t Made = 0;
  for (size_t Count : Counts) {
    MakeFiles(Dir.Path(), Made, Count);
    Made = Count;
    const std::vector<TEntry> Expected = Plain(Dir.Path());
    ASSERT_EQ(Expected.size(), Count + 2);
    TDirectoryPass Pass(Dir.Path());
    ASSERT_TRUE(Pass.Opened());
    std::vector<TEntry> Got;
    while (const WIN32_FIND_DATAW* FD = Pass.Next())
      Got.push_back({FD->cFileName, FD->dwFileAttributes, FD->nFileSizeLow});
    EXPECT_EQ(Got, Expected) << Count << " entries";
    EXPECT_EQ(Pass.Next(), nullptr);
    EXPECT_EQ(Pass.Threaded(), Count + 2 > B) << Count << " entries";
  }
  // A caller that stops early, before the reader has handed anything over, while it waits to
  // hand over, or in the middle: each pass ends with its reader stopped.
  for (size_t Read : {size_t{0}, size_t{1}, B * 2 + 1}) {
    TDirectoryPass Pass(Dir.Path());
    ASSERT_TRUE(Pass.Threaded());
    for (size_t i = 0; i < Read; ++i) ASSERT_NE(Pass.Next(), nullptr);
  }
  TDirectoryPass Missing(Dir.Path() + L"no such folder\\");
  EXPECT_FALSE(Missing.Opened());
  EXPECT_EQ(Missing.Next(), nullptr);
  EXPECT_FALSE(Missing.Threaded());
}
