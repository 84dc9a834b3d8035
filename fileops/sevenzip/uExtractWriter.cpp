// The extraction's writer thread and its streams.
#include "fileops/sevenzip/uExtractWriter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>

#include "foundation/shell/libFileFolderFcts.h"

namespace {

// Eight buffers of 1 MiB: the library's decoders hand over blocks of about that size, and more
// buffers only let the decoders run further ahead of a disk that is slower than they are.
constexpr std::uint32_t BufferSize = 1u << 20;
constexpr int BufferCount = 8;
// Files released by their streams and not closed yet: bounds the handles an archive of many small
// entries keeps open, and the names WaitUntilClosed looks through.
constexpr std::size_t MaxOpenFiles = 64;

// Attribute bits that may be set on a file; the library can report others (Unix modes above
// bit 15, the directory bit) that SetFileAttributes must not get.
constexpr DWORD SettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                     FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;

HRESULT WriteFailure(DWORD code) { return code ? HRESULT_FROM_WIN32(code) : E_FAIL; }

// A quick key for names compared without case: the name upper-cased as the system does it, so
// that two names the file system takes for one always get one key.
std::uint64_t NameKey(const std::wstring& Name) {
  std::wstring Upper = Name;
  if (!Upper.empty()) CharUpperBuffW(Upper.data(), static_cast<DWORD>(Upper.size()));
  std::uint64_t h = 1469598103934665603ull;
  for (wchar_t c : Upper) h = (h ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
  return h;
}

}  // namespace

void CloseExtractedFile(TStream* Stream, const std::wstring& FileName, bool ApplyDateAndAttr,
                        std::uint32_t dwLowDateTime, std::uint32_t dwHighDateTime, std::uint32_t Attributes) {
  FILETIME ft{dwLowDateTime, dwHighDateTime};
  // A zero time means the item had none: the file keeps the time it got. Time and attributes go
  // through the open handle in one call; opening the file again by name for the attributes cost
  // a round trip to the Wine server per file.
  bool attrsDone = false;
  if (ApplyDateAndAttr)
    if (auto* h = dynamic_cast<THandleStream*>(Stream)) {
      FILE_BASIC_INFO info{};
      if (dwLowDateTime || dwHighDateTime)
        info.LastWriteTime.QuadPart =
            static_cast<LONGLONG>((static_cast<std::uint64_t>(dwHighDateTime) << 32) | dwLowDateTime);
      info.FileAttributes = Attributes & SettableAttributes;
      if (info.LastWriteTime.QuadPart || info.FileAttributes)
        attrsDone = SetFileInformationByHandle(static_cast<HANDLE>(h->Handle()), FileBasicInfo, &info, sizeof info) ||
                    !info.FileAttributes;
      // A handle that cannot take them both: the time alone, the attributes by name below.
      if (!attrsDone && info.LastWriteTime.QuadPart)
        SetFileTime(static_cast<HANDLE>(h->Handle()), nullptr, nullptr, &ft);
    }
  delete Stream;
  if (ApplyDateAndAttr && !attrsDone && (Attributes & SettableAttributes) && !FileName.empty())
    SetFileAttributesW(FileName.c_str(), Attributes & SettableAttributes);
}

namespace {

// Gives a complete temporary file its final name, then its time and attributes, and closes it;
// 0, or the system's error (the file is then closed, and so removed, and a read-only file it
// was to replace keeps its attribute).
DWORD KeepExtractedFile(THandleStream* Stream, const std::wstring& FinalName, bool Replace, bool ApplyDateAndAttr,
                        std::uint32_t dwLowDateTime, std::uint32_t dwHighDateTime, std::uint32_t Attributes) {
  DWORD old = INVALID_FILE_ATTRIBUTES;
  if (Replace) {
    old = GetFileAttributesW(FinalName.c_str());
    if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) && !(old & FILE_ATTRIBUTE_DIRECTORY))
      SetFileAttributesW(FinalName.c_str(), old & ~FILE_ATTRIBUTE_READONLY);
    else
      old = INVALID_FILE_ATTRIBUTES;
  }
  if (!KeepOwnTempFile(static_cast<HANDLE>(Stream->Handle()), FinalName, Replace)) {
    const DWORD err = GetLastError();
    if (old != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(FinalName.c_str(), old);
    delete Stream;
    return err ? err : ERROR_WRITE_FAULT;
  }
  CloseExtractedFile(Stream, FinalName, ApplyDateAndAttr, dwLowDateTime, dwHighDateTime, Attributes);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

namespace {

// One file of the extraction, shared by its stream and the jobs queued for it.
struct TWriterFile {
  THandleStream* Stream;
  std::wstring Name;
  std::uint64_t Key;
  std::uint32_t Tag;
  bool Apply;
  std::uint32_t Low, High, Attributes;
  // The first failed write's result; S_OK while every write went through.
  std::atomic<HRESULT> Result{S_OK};
  // A temporary file bound for Final (empty: written under Name itself). Under the writer's
  // lock: whether its data are all written, and the verdict (1 keep, -1 drop, 0 not yet).
  std::wstring Final;
  std::uint64_t FinalKey = 0;
  bool Replace = false;
  bool DataDone = false;
  int Verdict = 0;
};

using TBuffer = std::unique_ptr<std::uint8_t[]>;

// Write the first Used bytes of Data to File, or (no Data) close File.
struct TWriterJob {
  std::shared_ptr<TWriterFile> File;
  TBuffer Data;
  std::uint32_t Used;
};

}  // namespace

struct TExtractWriter::TState {
  SRWLOCK Lock = SRWLOCK_INIT;
  CONDITION_VARIABLE Work = CONDITION_VARIABLE_INIT;     // a job was queued, or the end asked
  CONDITION_VARIABLE Changed = CONDITION_VARIABLE_INIT;  // a buffer came back or a file was closed
  std::deque<TWriterJob> Jobs;
  std::vector<TBuffer> Free;
  int Made = 0;    // buffers in the ring: free, being filled or queued
  int Queued = 0;  // buffers waiting in Jobs
  // Files whose streams were released and that the writer has not closed yet.
  std::vector<std::shared_ptr<TWriterFile>> Closing;
  std::vector<TFailure> Failures;
  // Temporary files bound for a final name that have neither taken it nor gone yet.
  std::vector<std::shared_ptr<TWriterFile>> Bound;
  std::vector<std::uint32_t> KeptTags;
  HANDLE Thread = nullptr;
  bool Ending = false;
  bool Ended = false;

  // A buffer of BufferSize bytes, the caller's until it queues it. Waits while the ring is made
  // and a queued buffer will come back; a ring that is all held by streams being filled (several
  // open at once) grows instead, so that no stream waits for another.
  TBuffer TakeBuffer() {
    AcquireSRWLockExclusive(&Lock);
    while (Free.empty() && Made >= BufferCount && Queued > 0 && !Ended)
      SleepConditionVariableSRW(&Changed, &Lock, INFINITE, 0);
    TBuffer b;
    if (!Free.empty()) {
      b = std::move(Free.back());
      Free.pop_back();
    }
    ReleaseSRWLockExclusive(&Lock);
    if (!b) {
      b.reset(new std::uint8_t[BufferSize]);
      AcquireSRWLockExclusive(&Lock);
      ++Made;
      ReleaseSRWLockExclusive(&Lock);
    }
    return b;
  }

  // A buffer back into the ring; one beyond the ring's size is freed.
  void GiveBack(TBuffer Buffer, bool WasQueued) {
    AcquireSRWLockExclusive(&Lock);
    if (WasQueued) --Queued;
    if (Made > BufferCount) {
      --Made;
      Buffer.reset();
    } else {
      Free.push_back(std::move(Buffer));
    }
    ReleaseSRWLockExclusive(&Lock);
    WakeAllConditionVariable(&Changed);
  }

  // Queues a job; once the writer has ended, the job runs on the caller's thread.
  void Queue(TWriterJob Job) {
    AcquireSRWLockExclusive(&Lock);
    if (Job.Data) ++Queued;
    if (!Ended) {
      Jobs.push_back(std::move(Job));
      ReleaseSRWLockExclusive(&Lock);
      WakeConditionVariable(&Work);
      return;
    }
    ReleaseSRWLockExclusive(&Lock);
    Run(Job);
  }

  void Run(TWriterJob& Job) {
    TWriterFile& f = *Job.File;
    if (Job.Data) {
      if (f.Result.load() == S_OK) {
        std::uint32_t done = 0;
        while (done < Job.Used) {
          std::int32_t n = f.Stream->Write(Job.Data.get() + done, static_cast<std::int32_t>(Job.Used - done));
          if (n <= 0) {
            HRESULT r = WriteFailure(n < 0 ? GetLastError() : 0);
            f.Result.store(r);
            AcquireSRWLockExclusive(&Lock);
            Failures.push_back({f.Name, f.Tag, r});
            ReleaseSRWLockExclusive(&Lock);
            break;
          }
          done += static_cast<std::uint32_t>(n);
        }
      }
      GiveBack(std::move(Job.Data), true);
      return;
    }
    if (!f.Final.empty()) {
      AcquireSRWLockExclusive(&Lock);
      f.DataDone = true;
      const int verdict = f.Verdict;
      ReleaseSRWLockExclusive(&Lock);
      // Without a verdict the file waits, open and marked, for Settle.
      if (verdict) Conclude(Job.File, verdict > 0);
      return;
    }
    CloseExtractedFile(f.Stream, f.Name, f.Apply, f.Low, f.High, f.Attributes);
    f.Stream = nullptr;
    AcquireSRWLockExclusive(&Lock);
    auto it = std::find(Closing.begin(), Closing.end(), Job.File);
    if (it != Closing.end()) Closing.erase(it);
    ReleaseSRWLockExclusive(&Lock);
    WakeAllConditionVariable(&Changed);
  }

  // A temporary file whose data are written and whose verdict is known: kept under its final
  // name (when whole and every write went through) or closed, and so removed.
  void Conclude(const std::shared_ptr<TWriterFile>& File, bool Keep) {
    TWriterFile& f = *File;
    Keep = Keep && f.Result.load() == S_OK;
    DWORD err = 0;
    if (Keep)
      err = KeepExtractedFile(f.Stream, f.Final, f.Replace, f.Apply, f.Low, f.High, f.Attributes);
    else
      delete f.Stream;
    f.Stream = nullptr;
    AcquireSRWLockExclusive(&Lock);
    if (err)
      Failures.push_back({f.Name, f.Tag, HRESULT_FROM_WIN32(err)});
    else if (Keep)
      KeptTags.push_back(f.Tag);
    auto it = std::find(Closing.begin(), Closing.end(), File);
    if (it != Closing.end()) Closing.erase(it);
    auto b = std::find(Bound.begin(), Bound.end(), File);
    if (b != Bound.end()) Bound.erase(b);
    ReleaseSRWLockExclusive(&Lock);
    WakeAllConditionVariable(&Changed);
  }

  void Execute() {
    for (;;) {
      AcquireSRWLockExclusive(&Lock);
      while (Jobs.empty() && !Ending) SleepConditionVariableSRW(&Work, &Lock, INFINITE, 0);
      if (Jobs.empty()) {
        // From here on a stream released late writes and closes on its own thread.
        Ended = true;
        ReleaseSRWLockExclusive(&Lock);
        WakeAllConditionVariable(&Changed);
        return;
      }
      TWriterJob job = std::move(Jobs.front());
      Jobs.pop_front();
      ReleaseSRWLockExclusive(&Lock);
      Run(job);
    }
  }

  static DWORD WINAPI ThreadProc(void* State) {
    static_cast<TState*>(State)->Execute();
    return 0;
  }
};

namespace {

// Handed to the library with no reference of its own: the library's first AddRef is the first.
class TWriterStream final : public TComObject<lib7z::ISequentialOutStream> {
 public:
  TWriterStream(std::shared_ptr<TExtractWriter::TState> State, std::shared_ptr<TWriterFile> File)
      : TComObject(0), FState(std::move(State)), FFile(std::move(File)) {}

  HRESULT STDMETHODCALLTYPE Write(const void* data, lib7z::UInt32 size, lib7z::UInt32* processedSize) override {
    if (processedSize) *processedSize = 0;
    HRESULT r = FFile->Result.load();
    if (r != S_OK) return r;
    try {
      const auto* in = static_cast<const std::uint8_t*>(data);
      lib7z::UInt32 done = 0;
      while (done < size) {
        if (!FBuffer) {
          FBuffer = FState->TakeBuffer();
          FUsed = 0;
        }
        std::uint32_t n = std::min(size - done, BufferSize - FUsed);
        std::memcpy(FBuffer.get() + FUsed, in + done, n);
        FUsed += n;
        done += n;
        if (FUsed == BufferSize) QueueBuffer();
      }
      if (processedSize) *processedSize = done;
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

 private:
  ~TWriterStream() {
    if (FBuffer && FUsed) QueueBuffer();
    if (FBuffer) FState->GiveBack(std::move(FBuffer), false);
    AcquireSRWLockExclusive(&FState->Lock);
    FState->Closing.push_back(FFile);
    ReleaseSRWLockExclusive(&FState->Lock);
    FState->Queue({FFile, nullptr, 0});
  }

  void QueueBuffer() {
    FState->Queue({FFile, std::move(FBuffer), FUsed});
    FBuffer.reset();
    FUsed = 0;
  }

  std::shared_ptr<TExtractWriter::TState> FState;
  std::shared_ptr<TWriterFile> FFile;
  TBuffer FBuffer;
  std::uint32_t FUsed = 0;
};

}  // namespace

TExtractWriter::TExtractWriter() : FState(std::make_shared<TState>()) {
  FState->Thread = CreateThread(nullptr, 0, &TState::ThreadProc, FState.get(), 0, nullptr);
  // Without a thread every job runs on the thread that queues it.
  if (!FState->Thread) FState->Ended = true;
}

TExtractWriter::~TExtractWriter() { Finish(); }

lib7z::ISequentialOutStream* TExtractWriter::NewStream(THandleStream* File, const std::wstring& FileName,
                                                       std::uint32_t Tag, bool ApplyDateAndAttr,
                                                       std::uint32_t dwLowDateTime, std::uint32_t dwHighDateTime,
                                                       std::uint32_t Attributes, const std::wstring& FinalName,
                                                       bool Replace) {
  std::shared_ptr<TWriterFile> f;
  try {
    f = std::make_shared<TWriterFile>();
  } catch (...) {
    delete File;
    throw;
  }
  f->Stream = File;
  f->Name = FileName;
  f->Key = NameKey(FileName);
  f->Tag = Tag;
  f->Apply = ApplyDateAndAttr;
  f->Low = dwLowDateTime;
  f->High = dwHighDateTime;
  f->Attributes = Attributes;
  if (!FinalName.empty()) {
    f->Final = FinalName;
    f->FinalKey = NameKey(FinalName);
    f->Replace = Replace;
  }
  // Files the library is done with wait here until the writer closed enough of them.
  TState& s = *FState;
  AcquireSRWLockExclusive(&s.Lock);
  while (!s.Ended && s.Closing.size() >= MaxOpenFiles) SleepConditionVariableSRW(&s.Changed, &s.Lock, INFINITE, 0);
  if (!f->Final.empty()) {
    try {
      s.Bound.push_back(f);
    } catch (...) {
      ReleaseSRWLockExclusive(&s.Lock);
      delete File;
      throw;
    }
  }
  ReleaseSRWLockExclusive(&s.Lock);
  TWriterStream* stream;
  try {
    stream = new TWriterStream(FState, std::move(f));
  } catch (...) {
    delete File;
    throw;
  }
  stream->AddRef();
  return stream;
}

void TExtractWriter::Settle(const std::wstring& FileName, bool Complete) {
  TState& s = *FState;
  std::shared_ptr<TWriterFile> ready;
  AcquireSRWLockExclusive(&s.Lock);
  for (auto it = s.Bound.rbegin(); it != s.Bound.rend(); ++it)
    if ((*it)->Verdict == 0 && (*it)->Name == FileName) {
      (*it)->Verdict = Complete ? 1 : -1;
      if ((*it)->DataDone) ready = *it;
      break;
    }
  ReleaseSRWLockExclusive(&s.Lock);
  if (ready) s.Conclude(ready, Complete);
}

void TExtractWriter::WaitUntilClosed(const std::wstring& FileName) {
  std::uint64_t key = NameKey(FileName);
  TState& s = *FState;
  auto same = [&](const std::wstring& Name) {
    return CompareStringOrdinal(Name.c_str(), static_cast<int>(Name.size()), FileName.c_str(),
                                static_cast<int>(FileName.size()), TRUE) == CSTR_EQUAL;
  };
  auto isOpen = [&] {
    for (const auto& f : s.Closing)
      if (f->Key == key && same(f->Name)) return true;
    for (const auto& f : s.Bound)
      if (f->FinalKey == key && same(f->Final)) return true;
    return false;
  };
  AcquireSRWLockExclusive(&s.Lock);
  while (!s.Ended && isOpen()) SleepConditionVariableSRW(&s.Changed, &s.Lock, INFINITE, 0);
  ReleaseSRWLockExclusive(&s.Lock);
}

std::vector<TExtractWriter::TFailure> TExtractWriter::Finish() {
  TState& s = *FState;
  AcquireSRWLockExclusive(&s.Lock);
  HANDLE thread = s.Thread;
  s.Thread = nullptr;
  s.Ending = true;
  ReleaseSRWLockExclusive(&s.Lock);
  WakeAllConditionVariable(&s.Work);
  if (thread) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  // Files the library never gave a verdict go; one whose stream is released later goes then.
  std::vector<std::shared_ptr<TWriterFile>> unsettled;
  AcquireSRWLockExclusive(&s.Lock);
  s.Ended = true;
  for (const auto& f : s.Bound)
    if (f->Verdict == 0) {
      f->Verdict = -1;
      if (f->DataDone) unsettled.push_back(f);
    }
  ReleaseSRWLockExclusive(&s.Lock);
  for (const auto& f : unsettled) s.Conclude(f, false);
  AcquireSRWLockExclusive(&s.Lock);
  std::vector<TFailure> failures = std::move(s.Failures);
  s.Failures.clear();
  ReleaseSRWLockExclusive(&s.Lock);
  return failures;
}

std::vector<std::uint32_t> TExtractWriter::Kept() const {
  TState& s = *FState;
  AcquireSRWLockShared(&s.Lock);
  std::vector<std::uint32_t> kept = s.KeptTags;
  ReleaseSRWLockShared(&s.Lock);
  return kept;
}
