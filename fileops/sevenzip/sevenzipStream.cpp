// The stream adapter between the program's streams and the library, and the volume lookup.
#include <windows.h>

#include "fileops/sevenzip/sevenzip.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "fileops/sevenzip/uExtractWriter.h"

namespace {

// A failed part read or write: the system's error when there is one, never "end of data".
HRESULT FailureResult(DWORD code) { return code ? HRESULT_FROM_WIN32(code) : E_FAIL; }

// Turns exceptions from the program's stream classes into HRESULTs so none escapes into the
// library through a COM method: EAbort gives E_ABORT, EOSError gives its system code (E_FAIL when
// that code is 0), and anything else gives E_FAIL.
template <class F>
HRESULT GuardedStreamCall(F&& f) {
  try {
    return f();
  } catch (const EAbort&) {
    return E_ABORT;
  } catch (const EOSError& e) {
    return FailureResult(e.ErrorCode);
  } catch (...) {
    return E_FAIL;
  }
}

// A missing path, a directory, or any failure of GetFileAttributesW all count as no file.
bool FileExistsW(const std::wstring& Name) {
  DWORD a = GetFileAttributesW(Name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

T7zStream::T7zStream(TStream* stream, const std::wstring& ArcName, bool LookForParts, void* sender,
                     T7zStreamFreedCallback callback, TStreamOwnership Ownership, bool ApplyDateAndAttr,
                     std::uint32_t dwLowDateTime, std::uint32_t dwHighDateTime, std::uint32_t AttrToApply)
    : TComObject(0),
      FOwnership(Ownership),
      F7zStreamFreedSender(sender),
      F7zStreamFreedCallback(callback),
      FArcName(ArcName),
      FApplyDateAndAttr(ApplyDateAndAttr),
      FdwLowDateTime(dwLowDateTime),
      FdwHighDateTime(dwHighDateTime),
      FAttrToApply(AttrToApply) {
  // Slot 0 always holds the caller's stream and the archive name; FindParts appends further parts
  // from slot 1 on.
  FStream.push_back(stream);
  FStreamName.push_back(ArcName);
  try {
    // The archive size of a set is the sum of its part sizes: parts of 100, 100 and 40 bytes give
    // 240. Without a set it is the first stream's size, or 0 when there is no stream.
    if (LookForParts && FindParts() && FStream.size() > 1) {
      FMultivolume = true;
      FArcSize = 0;
      for (std::int64_t s : FPartSize) FArcSize += s;
    } else {
      FArcSize = stream ? stream->GetSize() : 0;
    }
  } catch (...) {
    // The destructor does not run when a constructor throws, so only the parts opened here are
    // deleted; slot 0 stays with the caller.
    for (std::size_t i = 1; i < FStream.size(); ++i) delete FStream[i];
    throw;
  }
}

// An owned slot 0 is closed through CloseExtractedFile so it can get its date and attributes;
// parts are only deleted.
T7zStream::~T7zStream() {
  for (std::size_t i = 0; i < FStream.size(); ++i) {
    TStream* s = FStream[i];
    // Parts beyond the first were opened here and are always closed here.
    bool owned = i > 0 || FOwnership == soOwned;
    if (!s || !owned) continue;
    if (i == 0)
      CloseExtractedFile(s, FStreamName[0], FApplyDateAndAttr, FdwLowDateTime, FdwHighDateTime, FAttrToApply);
    else
      delete s;
  }
  FStream.clear();
  FStreamName.clear();
  // The callback runs only after every owned stream has been closed.
  if (F7zStreamFreedCallback) F7zStreamFreedCallback(F7zStreamFreedSender);
}

// Names are probed upward from naming.First + 1 until the first missing file, so a gap ends the
// set: if parts First, First+1 and First+3 exist, only the first two are used.
bool T7zStream::FindParts() {
  TPartNaming naming;
  if (!GetPartNaming(FArcName, naming)) return false;
  // Every part is opened now, so reading moves between parts without opening files.
  for (unsigned n = naming.First + 1;; ++n) {
    std::wstring name = PartFileName(naming, n);
    if (!FileExistsW(name)) break;
    FStreamName.push_back(name);
  }
  // No further part exists, so nothing has been opened and the object stays single-volume.
  if (FStreamName.size() < 2) return false;
  FPartSize.push_back(FStream[0] ? FStream[0]->GetSize() : 0);
  for (std::size_t i = 1; i < FStreamName.size(); ++i) {
    // If opening a part throws, the parts already pushed stay in FStream, and the constructor's
    // catch deletes them.
    FStream.push_back(new TFileStream(FStreamName[i], fmOpenRead | fmShareDenyNone));
    FPartSize.push_back(FStream.back()->GetSize());
  }
  // An empty last part (a set still being written) does not make a set.
  if (FPartSize.back() == 0) {
    // Parts are deleted and the vectors trimmed back to slot 0, so the object behaves as a single
    // stream.
    for (std::size_t i = 1; i < FStream.size(); ++i) delete FStream[i];
    FStream.resize(1);
    FStreamName.resize(1);
    FPartSize.clear();
    return false;
  }
  return true;
}

// Deletes the owned streams without CloseExtractedFile and nulls every slot. The destructor then
// skips them, and later Read, Seek and Write calls return E_FAIL through their null checks.
void T7zStream::ReleaseParts() {
  for (std::size_t i = 0; i < FStream.size(); ++i) {
    if (i > 0 || FOwnership == soOwned) delete FStream[i];
    FStream[i] = nullptr;
  }
}

// An index outside the opened streams gives nullptr.
TStream* T7zStream::GetStream(int index) const {
  return index >= 0 && index < static_cast<int>(FStream.size()) ? FStream[index] : nullptr;
}

HRESULT STDMETHODCALLTYPE T7zStream::Read(void* data, lib7z::UInt32 size, lib7z::UInt32* processedSize) {
  // This is zeroed before the guard, so an exception leaves 0 bytes reported.
  if (processedSize) *processedSize = 0;
  return GuardedStreamCall([&]() -> HRESULT {
    if (FMultivolume) return ReadParts(data, size, processedSize);
    TStream* s = FStream[0];
    if (!s) return E_FAIL;
    // The position lives in FArcPosition and is reapplied on each read, so the stream's own
    // position does not matter here.
    s->Seek(FArcPosition, soBeginning);
    lib7z::UInt32 done = 0;
    auto* out = static_cast<std::uint8_t*>(data);
    // TStream reads at most 2 GiB - 1 at a time.
    while (done < size) {
      // Chunks are capped at 1 GiB so the count stays positive as an int32: a 3 GiB request takes
      // three reads.
      std::int32_t want = static_cast<std::int32_t>(std::min<lib7z::UInt32>(size - done, 0x40000000u));
      std::int32_t n = s->Read(out + done, want);
      if (n < 0) return FailureResult(GetLastError());
      if (n == 0) break;
      done += static_cast<lib7z::UInt32>(n);
      FArcPosition += n;
      // A short read is taken as the end of the data. The call returns S_OK with processedSize
      // below size.
      if (n < want) break;
    }
    if (processedSize) *processedSize = done;
    return S_OK;
  });
}

// The first loop finds the part holding FArcPosition by adding up part sizes. With sizes 100, 100
// and 40 and position 150, it lands on part 1 with start 100 and offset 50.
HRESULT T7zStream::ReadParts(void* data, lib7z::UInt32 size, lib7z::UInt32* processedSize) {
  auto* out = static_cast<std::uint8_t*>(data);
  lib7z::UInt32 done = 0;
  // The part holding the position, and the offset in it.
  std::size_t part = 0;
  std::int64_t start = 0;
  while (part < FStream.size() && FArcPosition >= start + FPartSize[part]) start += FPartSize[part++];
  while (done < size && part < FStream.size()) {
    std::int64_t offset = FArcPosition - start;
    std::int64_t left = FPartSize[part] - offset;
    if (left <= 0) {
      start += FPartSize[part++];
      continue;
    }
    // In the example above, a request for 80 reads the 50 bytes left in part 1. The next pass
    // finds offset 100 and left 0, moves on to part 2 at offset 0, and reads the remaining 30
    // there.
    std::int32_t want = static_cast<std::int32_t>(std::min<std::int64_t>({left, size - done, 0x40000000}));
    TStream* s = FStream[part];
    if (!s) return E_FAIL;
    s->Seek(offset, soBeginning);
    std::int32_t n = s->Read(out + done, want);
    if (n < 0) return FailureResult(GetLastError());
    // A part that ends before its recorded size was cut while the set was open: an error, not
    // the end of the set.
    if (n == 0) return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    done += static_cast<lib7z::UInt32>(n);
    FArcPosition += n;
  }
  if (processedSize) *processedSize = done;
  return S_OK;
}

// Origins 0, 1 and 2 are begin, current and end. The end is FArcSize for a set and the live size
// of stream 0 otherwise.
HRESULT STDMETHODCALLTYPE T7zStream::Seek(lib7z::Int64 offset, lib7z::UInt32 seekOrigin, lib7z::UInt64* newPosition) {
  return GuardedStreamCall([&]() -> HRESULT {
    std::int64_t base;
    switch (seekOrigin) {
      case 0: base = 0; break;
      case 1: base = FArcPosition; break;
      case 2:
        if (!FMultivolume && !FStream[0]) return E_FAIL;
        base = FMultivolume ? FArcSize : FStream[0]->GetSize();
        break;
      default: return STG_E_INVALIDFUNCTION;
    }
    std::int64_t pos = base + offset;
    if (pos < 0) return HRESULT_FROM_WIN32(ERROR_NEGATIVE_SEEK);
    // A set only records the new position, which may lie past the end, so a read there returns 0
    // bytes. A single stream is moved, and the position it reports is kept.
    if (!FMultivolume) {
      if (!FStream[0]) return E_FAIL;
      pos = FStream[0]->Seek(pos, soBeginning);
    }
    FArcPosition = pos;
    if (newPosition) *newPosition = static_cast<lib7z::UInt64>(pos);
    return S_OK;
  });
}

// Writes go to stream 0 at its current position, which a single-volume Seek keeps equal to
// FArcPosition.
HRESULT STDMETHODCALLTYPE T7zStream::Write(const void* data, lib7z::UInt32 size, lib7z::UInt32* processedSize) {
  if (processedSize) *processedSize = 0;
  return GuardedStreamCall([&]() -> HRESULT {
    TStream* s = FStream[0];
    if (!s) return E_FAIL;
    const auto* in = static_cast<const std::uint8_t*>(data);
    lib7z::UInt32 done = 0;
    while (done < size) {
      std::int32_t want = static_cast<std::int32_t>(std::min<lib7z::UInt32>(size - done, 0x40000000u));
      std::int32_t n = s->Write(in + done, want);
      if (n < 0) return FailureResult(GetLastError());
      // A write of 0 bytes stops the loop, so a partial write returns S_OK with processedSize
      // below size.
      if (n == 0) break;
      done += static_cast<lib7z::UInt32>(n);
    }
    FArcPosition = s->GetPosition();
    if (processedSize) *processedSize = done;
    // Nothing written at all is a failure (full disk without an error code): never silent.
    return (done == 0 && size > 0) ? E_FAIL : S_OK;
  });
}

HRESULT STDMETHODCALLTYPE T7zStream::SetSize(lib7z::UInt64 newSize) {
  return GuardedStreamCall([&]() -> HRESULT {
    if (!FStream[0]) return E_FAIL;
    FStream[0]->SetSize(static_cast<std::int64_t>(newSize));
    return S_OK;
  });
}

// Reports the size fixed at construction. A size of 0 or less gives S_FALSE with 0.
HRESULT STDMETHODCALLTYPE T7zStream::GetSize(lib7z::UInt64* size) {
  if (size) *size = static_cast<lib7z::UInt64>(FArcSize > 0 ? FArcSize : 0);
  return FArcSize > 0 ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE T7zStream::OutStreamFinish() { return S_OK; }

// ---------------------------------------------------------------------------------------------

namespace {

// A file handle closed with the stream.
class TOwnedHandleStream final : public THandleStream {
 public:
  explicit TOwnedHandleStream(HANDLE h) : THandleStream(h) {}
  // Deleting the stream closes the handle it was given, and with it the file.
  ~TOwnedHandleStream() override { CloseHandle(static_cast<HANDLE>(FHandle)); }
};

}  // namespace

THandleStream* CreateExtractedTempFile(const std::wstring& FinalName, std::wstring& TempName) {
  // Share mode 0 keeps other openers out until the stream is deleted.
  HANDLE h = CreateOwnTempFile(ExtractFilePath(FinalName), TempName, GENERIC_READ | GENERIC_WRITE, 0);
  if (h == INVALID_HANDLE_VALUE) {
    // The code is read at once, before building the message can change it.
    const DWORD err = GetLastError();
    throw EFCreateError(L"Cannot create file \"" + FinalName + L"\". " + SysErrorMessage(err));
  }
  return new TOwnedHandleStream(h);
}

THandleStream* CreateExtractedFile(const std::wstring& FileName) {
  // CREATE_NEW fails on an existing file. Any failure falls back to TFileStream with fmCreate.
  HANDLE h = CreateFileW(FileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h != INVALID_HANDLE_VALUE) return new TOwnedHandleStream(h);
  return new TFileStream(FileName, fmCreate);
}

// Returns true only when FirstVolumeCandidate gives a non-empty name of an existing file;
// otherwise FirstVolume is left empty.
bool FindFirstVolume(const std::wstring& FileName, std::wstring& FirstVolume) {
  FirstVolume.clear();
  std::wstring candidate = FirstVolumeCandidate(FileName);
  if (!candidate.empty() && FileExistsW(candidate)) FirstVolume = candidate;
  return !FirstVolume.empty();
}
