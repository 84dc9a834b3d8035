#pragma once
// Small files for the shell-model tests, written where a test's scratch folder says.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace qztest {

inline void WriteText(const std::wstring& Name, const std::string& Bytes) {
  HANDLE H = CreateFileW(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  DWORD W = 0;
  WriteFile(H, Bytes.data(), static_cast<DWORD>(Bytes.size()), &W, nullptr);
  CloseHandle(H);
}

}  // namespace qztest
