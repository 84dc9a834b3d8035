// The least program that packs a folder into a zip or 7z archive through the 7-Zip library under
// Wine: a walk of the folder, plain file handles as the library's streams, level 1, nothing else
// (no questions, no progress, no temporary file). The floor of `bench_archive location-create`.
//   floor_create <zip|7z> <folder> <archive>
// With QZ_BENCH_PHASES set, it prints the time of the work inside the process (from the walk to
// the archive closed) on standard error, as `bench_archive location-create` does.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "fileops/sevenzip/sevenzip.h"

using namespace lib7z;

namespace {

// One walked entry: Full is its path on disk, Packed its path inside the archive, and Data the
// find data that GetProperty answers from.
struct TFile {
  std::wstring Full, Packed;
  WIN32_FIND_DATAW Data;
};

// Walks depth-first and pushes each folder's entry before its contents. Packed grows in step with
// Dir: with Dir C:\d\src and Packed src, C:\d\src\a.txt becomes src\a.txt. A folder that cannot be
// listed adds nothing.
void Walk(const std::wstring& Dir, const std::wstring& Packed, std::vector<TFile>& Out) {
  WIN32_FIND_DATAW Fd;
  HANDLE H = FindFirstFileW((Dir + L"\\*").c_str(), &Fd);
  if (H == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring N = Fd.cFileName;
    // Following the dot entries would recurse into the folder itself and its parent.
    if (N == L"." || N == L"..") continue;
    Out.push_back({Dir + L"\\" + N, Packed + L"\\" + N, Fd});
    if (Fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Walk(Dir + L"\\" + N, Packed + L"\\" + N, Out);
  } while (FindNextFileW(H, &Fd));
  FindClose(H);
}

// Each object answers for the interfaces it implements: the 7z handler asks its output stream for
// IOutStream (to write the start header last) and refuses a stream that does not say it seeks.
template <class I, const GUID&... Ids>
struct TUnknown : I {
  // Starts at one, so the creator holds the first reference and must hand it over or release it.
  ULONG Refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** P) override {
    if (IsEqualGUID(Iid, IID_IUnknown) || (IsEqualGUID(Iid, Ids) || ...)) {
      *P = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *P = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++Refs; }
  // The last Release deletes the object. The virtual destructor makes that run the derived one,
  // which is where TIn closes its file.
  ULONG STDMETHODCALLTYPE Release() override {
    if (--Refs) return Refs;
    delete this;
    return 0;
  }
  virtual ~TUnknown() = default;
};

struct TIn : TUnknown<ISequentialInStream, IID_ISequentialInStream> {
  HANDLE H;
  explicit TIn(HANDLE h) : H(h) {}
  ~TIn() override { CloseHandle(H); }
  // At the end of the file ReadFile succeeds with 0 bytes, and that ends the stream for the
  // library.
  HRESULT STDMETHODCALLTYPE Read(void* D, UInt32 S, UInt32* P) override {
    DWORD N = 0;
    BOOL Ok = ReadFile(H, D, S, &N, nullptr);
    if (P) *P = N;
    return Ok ? S_OK : E_FAIL;
  }
};

struct TOut : TUnknown<IOutStream, IID_ISequentialOutStream, IID_IOutStream> {
  // The handle is not closed by TOut; wmain closes it after the last Release.
  HANDLE H;
  explicit TOut(HANDLE h) : H(h) {}
  HRESULT STDMETHODCALLTYPE Write(const void* D, UInt32 S, UInt32* P) override {
    DWORD N = 0;
    BOOL Ok = WriteFile(H, D, S, &N, nullptr);
    if (P) *P = N;
    return Ok ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE Seek(Int64 O, UInt32 From, UInt64* NewPos) override {
    LARGE_INTEGER D, R;
    D.QuadPart = O;
    // 7-Zip numbers its seek origins 0, 1 and 2 (set, current, end), the same as FILE_BEGIN,
    // FILE_CURRENT and FILE_END, so From passes straight through.
    if (!SetFilePointerEx(H, D, &R, From)) return E_FAIL;
    if (NewPos) *NewPos = static_cast<UInt64>(R.QuadPart);
    return S_OK;
  }
  // Sets the file length to Size and then restores the write position, so a later Write carries on
  // where it was.
  HRESULT STDMETHODCALLTYPE SetSize(UInt64 Size) override {
    LARGE_INTEGER D, Old;
    D.QuadPart = 0;
    SetFilePointerEx(H, D, &Old, FILE_CURRENT);
    D.QuadPart = static_cast<LONGLONG>(Size);
    SetFilePointerEx(H, D, nullptr, FILE_BEGIN);
    SetEndOfFile(H);
    SetFilePointerEx(H, Old, nullptr, FILE_BEGIN);
    return S_OK;
  }
};

struct TCallback : TUnknown<IArchiveUpdateCallback, IID_IArchiveUpdateCallback> {
  const std::vector<TFile>* Files;
  HRESULT STDMETHODCALLTYPE SetTotal(UInt64) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetCompleted(const UInt64*) override { return S_OK; }
  // Every item has new data and new properties. 0xFFFFFFFF names no item of an existing archive,
  // since none is being updated.
  HRESULT STDMETHODCALLTYPE GetUpdateItemInfo(UInt32, Int32* NewData, Int32* NewProps, UInt32* Index) override {
    if (NewData) *NewData = 1;
    if (NewProps) *NewProps = 1;
    if (Index) *Index = 0xFFFFFFFFu;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetProperty(UInt32 I, PROPID Id, PROPVARIANT* V) override {
    const TFile& F = (*Files)[I];
    PropVariantInit(V);
    const bool Dir = F.Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    switch (Id) {
      case kpidPath:
        V->vt = VT_BSTR;
        // The BSTR passes to the caller with the PROPVARIANT, following the COM rule for out
        // values.
        V->bstrVal = SysAllocString(F.Packed.c_str());
        break;
      case kpidIsDir:
        V->vt = VT_BOOL;
        V->boolVal = Dir ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case kpidSize:
        V->vt = VT_UI8;
        // The two halves are joined: high 1 and low 5 give 4,294,967,301 bytes.
        V->uhVal.QuadPart = (static_cast<UInt64>(F.Data.nFileSizeHigh) << 32) | F.Data.nFileSizeLow;
        break;
      case kpidAttrib:
        V->vt = VT_UI4;
        V->ulVal = F.Data.dwFileAttributes;
        break;
      case kpidMTime:
        V->vt = VT_FILETIME;
        V->filetime = F.Data.ftLastWriteTime;
        break;
      case kpidIsAnti:
        V->vt = VT_BOOL;
        V->boolVal = VARIANT_FALSE;
        break;
      default: break;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStream(UInt32 I, ISequentialInStream** S) override {
    *S = nullptr;
    const TFile& F = (*Files)[I];
    // Folders have no data, so they get a null stream with S_OK.
    if (F.Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return S_OK;
    HANDLE H = CreateFileW(F.Full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (H == INVALID_HANDLE_VALUE) return E_FAIL;
    *S = new TIn(H);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetOperationResult(Int32) override { return S_OK; }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const std::wstring Format = argv[1], Folder = argv[2], Archive = argv[3];
  const double T0 = qzbench::NowMs();
  std::vector<TFile> Files;
  // A trailing backslash is dropped so that the last segment is the folder's own name. Packed
  // paths start with that name, so the archive holds the folder itself.
  const std::wstring Bare = Folder.back() == L'\\' ? Folder.substr(0, Folder.size() - 1) : Folder;
  // With no backslash, npos + 1 wraps to 0 and the whole name is used.
  Walk(Bare, Bare.substr(Bare.find_last_of(L'\\') + 1), Files);
  wchar_t Exe[MAX_PATH];
  GetModuleFileNameW(nullptr, Exe, MAX_PATH);
  std::wstring Lib = Exe;
  // The library is loaded from beside the executable, under Resources\7zip.
  Lib = Lib.substr(0, Lib.find_last_of(L'\\') + 1) + L"Resources\\7zip\\7z.dll";
  HMODULE M = LoadLibraryW(Lib.c_str());
  using TCreate = HRESULT(WINAPI*)(const GUID*, const GUID*, void**);
  auto Create = reinterpret_cast<TCreate>(reinterpret_cast<void*>(GetProcAddress(M, "CreateObject")));
  if (!Create) return 1;
  // Any format other than 7z makes a zip. The ids are the ones bench_archive passes for the same
  // formats.
  const GUID Cls = Make7zFormatClassID(Format == L"7z" ? 0x07 : 0x01);
  IOutArchive* Out = nullptr;
  if (Create(&Cls, &IID_IOutArchive, reinterpret_cast<void**>(&Out)) != S_OK) return 1;
  ISetProperties* Props = nullptr;
  // Property x set to 1 selects level 1. A handler without ISetProperties keeps its default level.
  if (Out->QueryInterface(IID_ISetProperties, reinterpret_cast<void**>(&Props)) == S_OK) {
    const wchar_t* Names[] = {L"x"};
    PROPVARIANT V;
    PropVariantInit(&V);
    V.vt = VT_UI4;
    V.ulVal = 1;
    Props->SetProperties(Names, &V, 1);
    Props->Release();
  }
  // CREATE_ALWAYS replaces an existing file. No sharing is allowed while the archive is written.
  HANDLE H = CreateFileW(Archive.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return 1;
  auto* Stream = new TOut(H);
  auto* Cb = new TCallback;
  Cb->Files = &Files;
  // The count is Files.size(), so every index the callback receives lies inside Files.
  const HRESULT R = Out->UpdateItems(Stream, static_cast<UInt32>(Files.size()), Cb);
  // Each object drops its reference here. The file handle is closed only after the stream's last
  // Release.
  Out->Release();
  Stream->Release();
  Cb->Release();
  CloseHandle(H);
  if (GetEnvironmentVariableW(L"QZ_BENCH_PHASES", nullptr, 0))
    std::fprintf(stderr, "in-process %.1f ms\n", qzbench::NowMs() - T0);
  // The HRESULT is printed in hex, and the exit code is 0 only on S_OK.
  std::printf("%zu items, result %08lx\n", Files.size(), static_cast<unsigned long>(R));
  return R == S_OK ? 0 : 1;
}
