#pragma once
// The copy engine with its system calls open to faults, for the engine's tests and its soak.
#include <windows.h>

#include <functional>
#include <string>

#include "fileops/engine/trdFileOperations.h"

namespace qztest {

class TFaultyOperations : public TtrdFileOperations {
 public:
  using TtrdFileOperations::TtrdFileOperations;
  // Called before each read with the number of reads so far; false fails the read.
  std::function<bool(int Reads, HANDLE File)> BeforeRead;
  std::function<bool(int Writes)> BeforeWrite;  // false fails the write with ERROR_DISK_FULL
  std::function<int(const std::wstring&)> Recycle;

 protected:
  bool ReadChunk(HANDLE File, void* Buffer, DWORD Size, DWORD& Read) override {
    if (BeforeRead && !BeforeRead(FReads++, File)) {
      SetLastError(ERROR_READ_FAULT);
      return false;
    }
    return TtrdFileOperations::ReadChunk(File, Buffer, Size, Read);
  }
  bool WriteChunk(HANDLE File, const void* Buffer, DWORD Size, DWORD& Written) override {
    if (BeforeWrite && !BeforeWrite(FWrites++)) {
      SetLastError(ERROR_DISK_FULL);
      Written = 0;
      return false;
    }
    return TtrdFileOperations::WriteChunk(File, Buffer, Size, Written);
  }
  int ShellRecycle(const std::wstring& Path) override {
    return Recycle ? Recycle(Path) : TtrdFileOperations::ShellRecycle(Path);
  }

 private:
  int FReads = 0, FWrites = 0;
};

}  // namespace qztest
