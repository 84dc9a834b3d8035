#pragma once
// Streams, string lists and threads. Portable header: no <windows.h> (handles are opaque), so
// engines and parsers that read streams also build natively. The file, handle and thread
// implementations are Windows-only (StreamsWin.cpp, ThreadWin.cpp); TStream, TMemoryStream and
// TStringList are portable (Streams.cpp, StringList.cpp).
// Positions and sizes are 64-bit everywhere.
#include <atomic>
#include <exception>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/SysUtils.h"

// A Windows HANDLE, kept opaque here.
using THandle = void*;
inline THandle const INVALID_HANDLE = reinterpret_cast<THandle>(static_cast<intptr_t>(-1));

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// File open modes: one access value or'ed with one share value; fmCreate creates or truncates.
enum : std::uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,  // as fmShareExclusive: nobody else may open the file
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

// ---------------------------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------------------------

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to Count bytes; returns the number read (0 at the end).
  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  // Writes up to Count bytes; returns the number written.
  virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
  // Moves the position; returns the new position from the beginning.
  virtual int64 Seek(int64 Offset, TSeekOrigin Origin) = 0;

  int64 GetPosition() { return Seek(0, soCurrent); }
  void SetPosition(int64 Pos) { Seek(Pos, soBeginning); }
  // The size; EReadError when the stream cannot tell it (its end cannot be sought).
  virtual int64 GetSize();
  virtual void SetSize(int64 NewSize);

  // Exactly Count bytes or EReadError / EWriteError.
  void ReadBuffer(void* Buffer, int64 Count);
  void WriteBuffer(const void* Buffer, int64 Count);
  template <class T>
  void ReadData(T& Value) {
    ReadBuffer(&Value, sizeof(T));
  }
  template <class T>
  void WriteData(const T& Value) {
    WriteBuffer(&Value, sizeof(T));
  }
  // Copies Count bytes from Source's position; Count <= 0 copies all of Source from its
  // beginning. Returns the bytes copied. Raises EReadError if Source ends early.
  int64 CopyFrom(TStream& Source, int64 Count);
  int64 CopyFrom(TStream* Source, int64 Count) { return CopyFrom(*Source, Count); }
};

// Read-only view of memory owned elsewhere, and the base of TMemoryStream.
class TCustomMemoryStream : public TStream {
 public:
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;  // 0: not writable
  int64 Seek(int64 Offset, TSeekOrigin Origin) override;
  int64 GetSize() override { return FSize; }
  void* Memory() const { return FMemory; }
  void SaveToStream(TStream& Stream);
  void SaveToFile(const std::wstring& FileName);

 protected:
  void SetPointer(void* Ptr, int64 Size) {
    FMemory = static_cast<std::uint8_t*>(Ptr);
    FSize = Size;
  }
  std::uint8_t* FMemory = nullptr;
  int64 FSize = 0;
  int64 FPosition = 0;
};

class TMemoryStream : public TCustomMemoryStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  void SetSize(int64 NewSize) override;  // EOutOfMemory when the memory cannot be had
  void Clear();
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const std::wstring& FileName);
  int64 Capacity() const { return FCapacity; }
  void SetCapacity(int64 NewCapacity);

 private:
  int64 FCapacity = 0;
};

// A stream over a Windows file handle it does not own.
class THandleStream : public TStream {
 public:
  explicit THandleStream(THandle AHandle) : FHandle(AHandle) {}
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64 Seek(int64 Offset, TSeekOrigin Origin) override;
  void SetSize(int64 NewSize) override;  // EStreamError when the file cannot be resized
  THandle Handle() const { return FHandle; }

 protected:
  THandle FHandle;
};

// A file opened with Mode (fmCreate or fmOpen* | fmShare*). EFCreateError / EFOpenError carry
// the file name and the system's reason.
class TFileStream : public THandleStream {
 public:
  TFileStream(const std::wstring& AFileName, std::uint16_t Mode);
  TFileStream(const std::wstring& AFileName, std::uint16_t Mode, std::uint32_t Rights);
  ~TFileStream() override;
  const std::wstring& FileName() const { return FFileName; }

 private:
  std::wstring FFileName;
};

// A file stream with a read/write buffer, for many small reads or writes.
class TBufferedFileStream : public TFileStream {
 public:
  TBufferedFileStream(const std::wstring& AFileName, std::uint16_t Mode, int32_t BufferSize = 32768);
  ~TBufferedFileStream() override;
  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64 Seek(int64 Offset, TSeekOrigin Origin) override;
  void SetSize(int64 NewSize) override;
  void FlushBuffer();

 private:
  void SyncBuffer();
  std::vector<std::uint8_t> FBuffer;
  int64 FFilePos = 0;   // position of the underlying handle
  int64 FBufStart = 0;  // file position of FBuffer[0]
  int32_t FBufLen = 0;  // valid bytes in FBuffer
  int32_t FBufPos = 0;  // current position inside the buffer
  bool FDirty = false;  // FBuffer[0..FBufLen) holds unwritten data
  int64 FCachedSize = -1;
};

// ---------------------------------------------------------------------------------------------
// String lists
// ---------------------------------------------------------------------------------------------

enum TDuplicates { dupIgnore, dupAccept, dupError };

// A list of strings, each with an optional object pointer. Lines of the form "Name=Value" are
// reached by Names/Values. Indexes are 0-based; a bad index raises EStringListError.
class TStrings {
 public:
  virtual ~TStrings() = default;
  TStrings() = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;

  virtual int Count() const = 0;
  virtual std::wstring Get(int Index) const = 0;
  virtual void Put(int Index, const std::wstring& S) = 0;
  virtual void* GetItemObject(int Index) const = 0;  // (GetObject is a macro of <wingdi.h>)
  virtual void PutObject(int Index, void* AObject) = 0;
  virtual void Insert(int Index, const std::wstring& S) = 0;
  virtual void InsertObject(int Index, const std::wstring& S, void* AObject);
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;
  virtual int Add(const std::wstring& S);
  virtual int AddObject(const std::wstring& S, void* AObject);
  virtual int IndexOf(const std::wstring& S) const;
  virtual void Exchange(int Index1, int Index2);
  virtual void BeginUpdate() { ++FUpdateCount; }
  virtual void EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
  }

  std::wstring operator[](int Index) const { return Get(Index); }
  std::wstring Strings(int Index) const { return Get(Index); }
  void* Objects(int Index) const { return GetItemObject(Index); }
  void Move(int CurIndex, int NewIndex);
  void Append(const std::wstring& S) { Add(S); }
  void AddStrings(const TStrings& Strings);
  void AddStrings(const std::vector<std::wstring>& Strings);
  void Assign(const TStrings& Source);  // strings, objects and the text settings
  int IndexOfObject(const void* AObject) const;
  bool Equals(const TStrings& Other) const;
  std::vector<std::wstring> ToStringArray() const;

  // Name=Value lines. NameValueSeparator defaults to '='; names compare without case unless the
  // list is case-sensitive.
  std::wstring Names(int Index) const;
  std::wstring ValueFromIndex(int Index) const;
  void SetValueFromIndex(int Index, const std::wstring& Value);
  std::wstring Values(const std::wstring& Name) const;
  // Sets the value of Name; an empty Value deletes the line.
  void SetValues(const std::wstring& Name, const std::wstring& Value);
  int IndexOfName(const std::wstring& Name) const;

  // Lines joined with LineBreak (each line followed by it); SetText splits at CR, LF or CRLF.
  std::wstring Text() const;
  void SetText(std::wstring_view Value);
  // Items separated by ",", quoted with '"' when they contain blanks, commas, quotes or control
  // characters; SetCommaText also splits at unquoted blanks.
  std::wstring CommaText() const;
  void SetCommaText(std::wstring_view Value);
  // As CommaText with Delimiter and QuoteChar; with StrictDelimiter only Delimiter separates
  // and only items containing the delimiter or the quote are quoted (any item starting with
  // the quote character is quoted too so that it reads back unchanged).
  std::wstring DelimitedText() const;
  void SetDelimitedText(std::wstring_view Value);

  wchar_t Delimiter = L',';
  wchar_t QuoteChar = L'"';
  wchar_t NameValueSeparator = L'=';
  bool StrictDelimiter = false;
  std::wstring LineBreak = L"\r\n";
  // Save writes a byte-order mark for Unicode encodings.
  bool WriteBOM = true;

  // Loads text: a byte-order mark picks the encoding, else Encoding (null: the ANSI code page).
  // The encoding used is kept in Encoding() and reused by SaveToFile without one; text that the
  // kept code page cannot hold is then saved as UTF-8 with a mark instead of losing characters.
  void LoadFromFile(const std::wstring& FileName, const TEncoding* AEncoding = nullptr);
  void LoadFromStream(TStream& Stream, const TEncoding* AEncoding = nullptr);
  void SaveToFile(const std::wstring& FileName, const TEncoding* AEncoding = nullptr) const;
  void SaveToStream(TStream& Stream, const TEncoding* AEncoding = nullptr) const;
  const TEncoding* Encoding() const { return FEncoding; }
  void SetEncoding(const TEncoding* E) { FEncoding = E; }

  // Name comparison used by IndexOf/IndexOfName: case-sensitive lists compare ordinally,
  // others fold every letter.
  virtual int CompareStrings(const std::wstring& S1, const std::wstring& S2) const;
  int UpdateCount() const { return FUpdateCount; }

 protected:
  void Error(const wchar_t* Msg, int Data) const;
  int FUpdateCount = 0;
  mutable const TEncoding* FEncoding = nullptr;
};

class TStringList;
using TStringListSortCompare = std::function<int(TStringList& List, int Index1, int Index2)>;

class TStringList : public TStrings {
 public:
  TStringList() = default;
  explicit TStringList(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects) {}
  // Owned objects are deleted through this function (set by the owner, which knows the type).
  std::function<void(void*)> ObjectDeleter;
  ~TStringList() override;

  int Count() const override { return static_cast<int>(FList.size()); }
  std::wstring Get(int Index) const override;
  void Put(int Index, const std::wstring& S) override;  // EStringListError on a sorted list
  void* GetItemObject(int Index) const override;
  void PutObject(int Index, void* AObject) override;
  void Insert(int Index, const std::wstring& S) override;  // EStringListError on a sorted list
  void InsertObject(int Index, const std::wstring& S, void* AObject) override;
  void Delete(int Index) override;
  void Clear() override;
  int Add(const std::wstring& S) override;
  int AddObject(const std::wstring& S, void* AObject) override;
  int IndexOf(const std::wstring& S) const override;
  void Exchange(int Index1, int Index2) override;
  void EndUpdate() override;

  // Binary search in a sorted list: true when found; Index = where S is or would go.
  bool Find(const std::wstring& S, int& Index) const;
  void Sort();
  void CustomSort(const TStringListSortCompare& Compare);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  TDuplicates Duplicates = dupIgnore;  // applies to sorted lists
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }
  std::function<void(TStringList*)> OnChange;
  std::function<void(TStringList*)> OnChanging;

  int CompareStrings(const std::wstring& S1, const std::wstring& S2) const override;

 private:
  struct Item {
    std::wstring S;
    void* Obj = nullptr;
  };
  void Changed();
  void Changing();
  void CheckIndex(int Index) const;
  void InsertItem(int Index, const std::wstring& S, void* AObject);
  void FreeObject(void* Obj);
  std::vector<Item> FList;
  bool FSorted = false;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
};

// ---------------------------------------------------------------------------------------------
// Threads (Windows-only implementation)
// ---------------------------------------------------------------------------------------------

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };
using TThreadMethod = std::function<void()>;

// A worker thread. Subclasses override Execute and poll Terminated(). Workers reach the user
// interface only through Synchronize (blocking) or Queue (fire and forget): both run the method
// on the main thread when it pumps messages (a hidden message-only window owned by this layer
// wakes it) or calls CheckSynchronize. An exception raised by a synchronized method is raised
// again in the worker.
// A thread is created suspended and runs once Start() is called: in C++ it cannot start from
// the base constructor, before the derived object exists. For the same reason a subclass whose
// Execute uses the subclass's own members stops the thread in its own destructor
// (Terminate(); WaitFor();): by the time ~TThread runs, those members are gone.
class TThread {
 public:
  TThread();
  // Terminates and waits when the thread is still running; forgets its queued methods.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void Start();
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  bool Finished() const { return FFinished.load(); }
  bool Started() const { return FStarted; }
  // Waits for the end of the thread (pumping synchronized calls when called on the main
  // thread) and returns ReturnValue. EThread when called for a FreeOnTerminate thread.
  std::uint32_t WaitFor();
  THandle Handle() const { return FHandle; }
  std::uint32_t ThreadID() const { return FThreadID; }
  bool FreeOnTerminate = false;
  int ReturnValue = 0;
  // Set after Execute returns when an exception left it (the message is kept).
  bool HasFatalException() const { return FHasFatalException; }
  const std::wstring& FatalExceptionMessage() const { return FFatalMessage; }
  // Runs on the main thread (synchronized) after Execute.
  std::function<void(TThread*)> OnTerminate;
  // Receives exceptions raised by queued methods on the main thread (they have no caller to go
  // back to). Unset: the message goes to the debugger output and stderr.
  static void SetQueuedExceptionHandler(std::function<void(std::exception_ptr)> Handler);
  void SetPriority(TThreadPriority P);

  void Synchronize(const TThreadMethod& Method) { Synchronize(this, Method); }
  void Queue(const TThreadMethod& Method) { Queue(this, Method); }
  // On the main thread both run Method at once; ForceQueue always defers it to the next
  // dispatch, also on the main thread.
  static void Synchronize(TThread* AThread, const TThreadMethod& Method);
  static void Queue(TThread* AThread, const TThreadMethod& Method);
  static void ForceQueue(TThread* AThread, const TThreadMethod& Method);
  // Forgets the queued (not yet run) methods of AThread. Destroying a thread does this, so a
  // FreeOnTerminate thread hands its last result over with Synchronize, or queues it with a
  // null thread, which no destruction removes.
  static void RemoveQueuedEvents(TThread* AThread);
  // Runs pending synchronized and queued methods; call on the main thread only. Waits up to
  // Timeout ms for one to arrive. True when any ran.
  static bool CheckSynchronize(unsigned Timeout = 0);
  static bool IsMainThread();
  static std::uint32_t MainThreadID();
  static std::uint32_t CurrentThreadID();
  static void Sleep(unsigned Milliseconds);
  // The hidden window (HWND) that wakes the main thread for synchronized calls; the control
  // layer's message loop dispatches it like any other window.
  static void* DispatcherWindow();
  // Starts Proc on a new FreeOnTerminate thread.
  static TThread* CreateAnonymousThread(std::function<void()> Proc);

 protected:
  virtual void Execute() = 0;
  virtual void DoTerminate();
  virtual void TerminatedSet() {}

 private:
  friend struct TThreadRunner;
  void Run();
  THandle FHandle = nullptr;
  std::uint32_t FThreadID = 0;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  bool FStarted = false;
  std::atomic<bool> FAbandoned{false};  // destroyed before Start: leave without Execute
  bool FHasFatalException = false;
  std::wstring FFatalMessage;
};
