#pragma once
// The files of one extraction written on a thread of their own.
//
// The library hands an extracted file's data to its stream on the thread that also passes the
// decoded blocks on (its decoder threads wait for it to take the next one); under Wine a 1 MiB
// write into the page cache costs about 1.5 ms there. A writer's streams copy the data into a
// small ring of buffers and return at once; the writer thread writes the buffers in the order
// they came, closes each file after its last buffer and only then gives it its time and
// attributes, so decoding and writing overlap.
//
// A failed write is kept with its file: that file's next Write returns it (the library then
// stops, as it did when the write failed on its own thread), later buffers of the file are
// dropped, and Finish names the file in any case, so no failure is lost when it hit the file's
// last buffer.
//
// A file bound for a final name is a temporary file marked for deletion (CreateOwnTempFile). It
// waits, open, until both its data are written and Settle has said whether the library found
// the entry whole; only a whole entry whose every write went through takes the final name (in
// one rename through its handle), anything else is closed and so removed. What stood under the
// final name before is touched only by that rename.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fileops/sevenzip/sevenzip.h"

class TExtractWriter {
 public:
  struct TFailure {
    std::wstring FileName;
    std::uint32_t Tag;  // as given to NewStream
    HRESULT Result;
  };

  TExtractWriter();
  // Finishes when Finish was not called.
  ~TExtractWriter();
  TExtractWriter(const TExtractWriter&) = delete;
  TExtractWriter& operator=(const TExtractWriter&) = delete;

  // A stream (one reference, the caller's) that writes File, which it owns: the writer closes it
  // after its last data and then applies the time (when not zero) and attributes, as T7zStream
  // does with ApplyDateAndAttr. FileName and Tag (the caller's, e.g. the entry's index) come back
  // with a failure; FileName takes the attributes when the handle cannot.
  // With a FinalName, File is a temporary file marked for deletion (see above); Replace lets it
  // replace a file found under FinalName.
  lib7z::ISequentialOutStream* NewStream(THandleStream* File, const std::wstring& FileName, std::uint32_t Tag,
                                         bool ApplyDateAndAttr, std::uint32_t dwLowDateTime,
                                         std::uint32_t dwHighDateTime, std::uint32_t Attributes,
                                         const std::wstring& FinalName = {}, bool Replace = false);
  // The library's verdict on the temporary file FileName (its stream made with a final name):
  // Complete keeps it under its final name once written, else it goes. Unsettled files go at
  // Finish.
  void Settle(const std::wstring& FileName, bool Complete);
  // Returns once no file of this writer whose stream was released is still open under FileName,
  // nor bound for it and unsettled (compared without case, as the file system does): an entry
  // that comes twice is written after its first copy was closed.
  void WaitUntilClosed(const std::wstring& FileName);
  // Waits until every buffer was written and every released stream's file closed, and ends the
  // thread. The files whose writes (or final renames) failed, in the order they failed. Streams
  // released later write on their own thread.
  std::vector<TFailure> Finish();
  // The tags of the files that took their final names, in that order (after Finish).
  std::vector<std::uint32_t> Kept() const;

  struct TState;

 private:
  std::shared_ptr<TState> FState;
};

// Closes an extracted file's stream (deletes it) after giving the file its time (when not zero)
// and attributes (the bits a file can take): both through the open handle in one call where the
// handle takes them, else the time through the handle and the attributes by name after closing.
void CloseExtractedFile(TStream* Stream, const std::wstring& FileName, bool ApplyDateAndAttr,
                        std::uint32_t dwLowDateTime, std::uint32_t dwHighDateTime, std::uint32_t Attributes);
