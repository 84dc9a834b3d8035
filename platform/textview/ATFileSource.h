#pragma once
// A file as the text and hex view reads it: windows of bytes read at offsets, never the whole file.
// The file is opened with every sharing allowed (a log being written, a file being replaced), and
// its size is asked again whenever the view asks for it, so a file that grows is shown to its new
// end and one that shrinks is never read past its end. Read errors are thrown as EInOutError with
// the system's message; the view shows them.
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/textview/ATStreamSearch.h"
#include "platform/rtl/Handles.h"

class TATFileSource : public TATByteSource {
 public:
  TATFileSource() = default;
  ~TATFileSource() override { Close(); }
  TATFileSource(const TATFileSource&) = delete;
  TATFileSource& operator=(const TATFileSource&) = delete;

  // False when the file cannot be opened; ErrorText() then says why (the system's message).
  bool Open(const std::wstring& FileName);
  void Close();
  bool Active() const { return static_cast<bool>(FHandle); }
  const std::wstring& ErrorText() const { return FError; }
  const std::wstring& FileName() const { return FFileName; }

  // The size as last asked of the system; Refresh asks again and returns whether it changed.
  std::int64_t Size() override { return FSize; }
  bool Refresh();
  // Reads at most Count bytes at Pos, within the size last seen; a short read (the file shrank)
  // updates the size.
  std::size_t ReadAt(std::int64_t Pos, void* Buffer, std::size_t Count) override;

 private:
  TFileHandle FHandle;
  std::int64_t FSize = 0;
  std::wstring FFileName;
  std::wstring FError;
};
