// The library loader, the reader T7zInArchive and the writer T7zOutArchive.
#include "fileops/sevenzip/sevenzip.h"

#include <algorithm>
#include <cstring>

#include "fileops/sevenzip/uArchivePaths.h"
#include "fileops/sevenzip/uExtractWriter.h"
#include "foundation/settings/QuazelbrookSetting.h"

using namespace lib7z;

// Indexed by NCompressMethodID up to kPosix. SetCompressionMethod and SetFirstCoderMethod pass the
// name found here to the handler as text.
const wchar_t* const CompressMethodNames[kPosix + 1] = {L"COPY",    L"LZMA",      L"LZMA2", L"PPMD",   L"BZIP2",
                                                        L"DEFLATE", L"DEFLATE64", L"PPMD",  L"SHA256", L"SHA1",
                                                        L"CRC32",   L"CRC64",     L"GNU",   L"POSIX"};

namespace {

// Code that runs inside a library callback never lets an exception out: an abort answers
// E_ABORT (the library stops the operation), anything else E_FAIL.
template <class F>
HRESULT Guarded(F&& f) {
  try {
    return f();
  } catch (const EAbort&) {
    // A cancel keeps its own code, so that RunExtract can raise it as a plain error instead of
    // listing it with the failed entries.
    return E_ABORT;
  } catch (...) {
    return E_FAIL;
  }
}

std::wstring HResultText(HRESULT Code) {
  // Codes the system has no text for show as "Error 0x" followed by the code as eight hexadecimal
  // digits.
  std::wstring s = SysErrorMessage(static_cast<std::uint32_t>(Code));
  if (s.empty()) s = L"Error 0x" + IntToHex(static_cast<std::uint32_t>(Code), 8);
  return s;
}

std::wstring PropToText(const PROPVARIANT& v) {
  // Only string values carry text; other types and null strings give empty. The length is taken
  // from the BSTR, so embedded zeros are kept.
  if (v.vt == VT_BSTR && v.bstrVal) return std::wstring(v.bstrVal, SysStringLen(v.bstrVal));
  return {};
}

// Signed values are reinterpreted as unsigned, so an lVal of -1 becomes 0xFFFFFFFFFFFFFFFF. Any
// other type, empty included, gives 0.
std::uint64_t PropToUInt(const PROPVARIANT& v) {
  switch (v.vt) {
    case VT_UI1: return v.bVal;
    case VT_UI2: return v.uiVal;
    case VT_UI4: return v.ulVal;
    case VT_UI8: return v.uhVal.QuadPart;
    case VT_I4: return static_cast<std::uint64_t>(v.lVal);
    case VT_I8: return static_cast<std::uint64_t>(v.hVal.QuadPart);
    default: return 0;
  }
}

// If the allocation fails, the variant is set back to empty and E_OUTOFMEMORY goes to the caller.
HRESULT SetBstr(PROPVARIANT* value, const std::wstring& s) {
  value->vt = VT_BSTR;
  value->bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  if (!value->bstrVal) {
    value->vt = VT_EMPTY;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

FILETIME NowFileTimeUTC() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return ft;
}

std::wstring JoinPacked(const std::wstring& PackedPath, const std::wstring& Rel) {
  // When either part is empty the other is returned unchanged, so no stray delimiter appears: ("",
  // "a.txt") gives a.txt and ("docs", "a.txt") gives docs\a.txt.
  if (PackedPath.empty()) return Rel;
  if (Rel.empty()) return PackedPath;
  return IncludeTrailingPathDelimiter(PackedPath) + Rel;
}

// The library's per-entry operation results, in words.
std::wstring OperationResultText(Int32 opRes) {
  switch (opRes) {
    case 1: return L"unsupported compression method";
    case 2: return L"data error";
    case 3: return L"CRC error";
    case 4: return L"data unavailable";
    case 5: return L"unexpected end of data";
    case 6: return L"there are data after the end of the entry";
    case 7: return L"not an archive";
    case 8: return L"headers error";
    case 9: return L"wrong password";
    default: return L"error " + std::to_wstring(opRes);
  }
}

// Open answers S_FALSE for a file no handler recognises; the system's text for it would be
// "Invalid function".
void CheckOpenResult(HRESULT Code, const std::wstring& Name) {
  if (Code == S_FALSE)
    throw E7zError((Name.empty() ? std::wstring(L"The archive") : Name) + L": not an archive or damaged", Code);
  if (Code != S_OK) {
    std::wstring text = SysErrorMessage(static_cast<std::uint32_t>(Code));
    if (text.empty()) text = L"Error 0x" + IntToHex(static_cast<std::uint32_t>(Code), 8);
    throw E7zError((Name.empty() ? std::wstring() : Name + L": ") + text, Code);
  }
}

// Makes the missing ancestors first, recursively, then the folder itself. A folder already there
// counts as success.
bool CreateFolderWithParents(const std::wstring& Dir) {
  std::wstring d = ExcludeTrailingPathDelimiter(Dir);
  if (d.empty()) return false;
  DWORD a = GetFileAttributesW(d.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) {
    if (a & FILE_ATTRIBUTE_DIRECTORY) return true;
    SetLastError(ERROR_ALREADY_EXISTS);  // a file of that name is in the way
    return false;
  }
  std::wstring parent = ExtractFileDir(d);
  // The parent's result is not checked: a failure there shows up as the CreateDirectoryW failure
  // at this level, with its last error.
  if (!parent.empty() && parent != d) CreateFolderWithParents(parent);
  return CreateDirectoryW(d.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

// PropVariantCopy duplicates strings and arrays, so each TPropVariant owns what it later clears.
TPropVariant::TPropVariant(const TPropVariant& O) {
  PropVariantInit(&FV);
  PropVariantCopy(&FV, &O.FV);
}

TPropVariant& TPropVariant::operator=(const TPropVariant& O) {
  if (this != &O) {
    // Self-assignment is skipped because clearing first would destroy the source.
    PropVariantClear(&FV);
    PropVariantCopy(&FV, &O.FV);
  }
  return *this;
}

E7zRefusedItems::E7zRefusedItems(std::vector<std::wstring> AItems, std::vector<std::wstring> AFailed)
    : Exception([&] {
        std::wstring m;
        if (!AItems.empty()) {
          m = L"Entries not extracted because their names lead outside the target folder or are not valid file names:";
          for (const auto& s : AItems) m += L"\r\n" + s;
        }
        if (!AFailed.empty()) {
          if (!m.empty()) m += L"\r\n";
          m += L"Entries not extracted because they could not be created or their data is damaged:";
          for (const auto& s : AFailed) m += L"\r\n" + s;
        }
        return m;
      }()),
      Items(std::move(AItems)),
      Failed(std::move(AFailed)) {}

T7zBatchItem::~T7zBatchItem() {
  // Only an owned stream is freed with the item; a borrowed one stays with whoever passed it in.
  if (Ownership == soOwned) delete stream;
}

std::wstring SevenZipLibraryPath() { return IncludeTrailingPathDelimiter(ProgramFolder) + L"Resources\\7zip\\7z.dll"; }

void CheckHResult(HRESULT Code) {
  // Any code but S_OK throws, including success codes such as S_FALSE.
  if (Code != S_OK) throw E7zError(HResultText(Code), Code);
}

FILETIME DateTimeToFileTimeUTC(TDateTime DateTime) {
  // The date is taken as local time and converted to UTC. A failed conversion raises the system
  // error.
  std::uint64_t ticks = DateTimeToFileTimeTicks(DateTime);
  FILETIME local{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}, utc;
  if (!LocalFileTimeToFileTime(&local, &utc)) RaiseLastOSError();
  return utc;
}

TDateTime FileTimeToDateTimeLocal(const FILETIME& FileTime) {
  FILETIME local;
  if (!FileTimeToLocalFileTime(&FileTime, &local)) RaiseLastOSError();
  return FileTimeTicksToDateTime((static_cast<std::uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime);
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

T7zPlugin::T7zPlugin(const std::wstring& lib) {
  FHandle = LoadLibraryW(lib.c_str());
  if (!FHandle) {
    DWORD err = GetLastError();
    throw EOSError(SysErrorMessage(err) + L"\r\nError loading library " + lib, err);
  }
  // The loaded module is checked for the CreateObject export. Without it the handle is freed right
  // away, since the destructor does not run for a constructor that throws.
  FCreateObject = reinterpret_cast<TCreateObjectFunc>(reinterpret_cast<void*>(GetProcAddress(FHandle, "CreateObject")));
  if (!FCreateObject) {
    FreeLibrary(FHandle);
    FHandle = nullptr;
    throw Exception(lib + L" is not a 7z library");
  }
  // Once loaded, the library stays for the life of the process: every archive opened or left
  // would otherwise load it anew (its loading under Wine costs about as much as listing a few
  // thousand entries).
  HMODULE pinned;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(FCreateObject)), &pinned);
}

T7zPlugin::~T7zPlugin() {
  // The module was pinned at load, so this call drops a reference but never unloads the library.
  if (FHandle) FreeLibrary(FHandle);
}

void T7zPlugin::CreateObject(const GUID& clsid, const GUID& iid, void** Obj) {
  // The HRESULT of a failed creation travels inside the E7zError.
  HRESULT hr = FCreateObject(&clsid, &iid, Obj);
  if (FAILED(hr)) throw E7zError(HResultText(hr), hr);
}

T7zArchive::T7zArchive(const std::wstring& lib) : T7zPlugin(lib) {
  FGetHandlerProperty =
      reinterpret_cast<TGetHandlerPropertyFunc>(reinterpret_cast<void*>(GetProcAddress(FHandle, "GetHandlerProperty")));
  if (!FGetHandlerProperty) {
    // The handle is cleared after it is freed because the already built T7zPlugin base is
    // destroyed when this constructor throws, and its destructor frees any handle that is not
    // null.
    FreeLibrary(FHandle);
    FHandle = nullptr;
    throw Exception(lib + L" is not a Format library");
  }
}

TPropVariant T7zArchive::GetHandlerProperty(NHandlerPropID propID) {
  TPropVariant v;
  HRESULT hr = FGetHandlerProperty(static_cast<PROPID>(propID), &v);
  if (FAILED(hr)) throw E7zError(HResultText(hr), hr);
  return v;
}

GUID T7zArchive::GetLibGUIDProperty(NHandlerPropID index) {
  TPropVariant v = GetHandlerProperty(index);
  GUID g{};
  // The class identifier arrives as a binary string of at least 16 bytes. Shorter values, or
  // values of another type, leave g as it was initialised.
  if (v.Type() == VT_BSTR && v.Value().bstrVal && SysStringByteLen(v.Value().bstrVal) >= sizeof(GUID))
    std::memcpy(&g, v.Value().bstrVal, sizeof(GUID));
  return g;
}

std::wstring T7zArchive::GetLibStringProperty(NHandlerPropID index) {
  return PropToText(GetHandlerProperty(index).Value());
}

// A class identifier given at construction wins. Otherwise the library's own kClassID property is
// read on each call.
GUID T7zArchive::HandlerClassID() { return FHasClassID ? FClassID : GetLibGUIDProperty(kClassID); }

// ---------------------------------------------------------------------------------------------
// The reader
// ---------------------------------------------------------------------------------------------

T7zInArchive::T7zInArchive(const std::wstring& lib, const GUID* ClassID) : T7zArchive(lib), TComObject(0) {
  if (ClassID) {
    FHasClassID = true;
    FClassID = *ClassID;
  }
}

T7zInArchive::~T7zInArchive() {
  // The handler is released before the tracked streams are forgotten, so it has dropped its
  // references to them first.
  FInArchive.reset();
  ForgetFiles(false);
}

void T7zInArchive::OpenArchiveFile(const std::wstring& FileName) {
  std::wstring name = FileName, first;
  // For a multi-volume set the first volume is opened, whichever volume was named.
  if (FindFirstVolume(FileName, first)) name = first;
  auto* file = new TFileStream(name, fmOpenRead | fmShareDenyNone);
  TComPtr<IInStream> stream;
  try {
    // The adapter takes ownership of the file stream (soOwned). Until the adapter exists, the file
    // is freed here if construction throws.
    stream = TakeReference<IInStream>(new T7zStream(file, name, true, nullptr, nullptr, soOwned));
  } catch (...) {
    delete file;
    throw;
  }
  FInArcName = name;
  // The stream is tracked so that ReleaseFiles can let the files go, and so that Close and the
  // destructor can drop the references.
  TrackFile(static_cast<T7zStream*>(stream.get()));
  // MaxCheckStartPosition limits how far into the file the handler searches for the start of an
  // archive.
  const UInt64 maxCheck = MaxCheckStartPosition;
  CheckOpenResult(InArchive()->Open(stream.get(), &maxCheck, static_cast<IArchiveOpenCallback*>(this)),
                  ExtractFileName(name));
}

void T7zInArchive::TrackFile(T7zStream* Stream) { FFiles.push_back(TakeReference(Stream)); }

void T7zInArchive::ForgetFiles(bool Release) {
  for (TComPtr<T7zStream>& s : FFiles) {
    // ReleaseParts is called only through ReleaseFiles; Close and the destructor only drop the
    // references.
    if (Release) s->ReleaseParts();
    s.reset();
  }
  FFiles.clear();
}

void T7zInArchive::ReleaseFiles() { ForgetFiles(true); }

void T7zInArchive::OpenArchiveStream(IInStream* Stream) {
  const UInt64 maxCheck = MaxCheckStartPosition;
  CheckOpenResult(InArchive()->Open(Stream, &maxCheck, static_cast<IArchiveOpenCallback*>(this)), std::wstring());
}

void T7zInArchive::Close() {
  // Close also forgets the password and the sub-archive state, so a later open starts without
  // them.
  FPasswordIsDefined = false;
  FPassword.clear();
  FSubArchiveMode = false;
  FSubArchiveName.clear();
  if (FInArchive) {
    FInArchive->Close();
    // The handler is dropped as well, and the next InArchive call creates a new one.
    FInArchive.reset();
  }
  ForgetFiles(false);
}

std::uint32_t T7zInArchive::GetNumberOfItems() {
  UInt32 n = 0;
  CheckHResult(InArchive()->GetNumberOfItems(&n));
  return n;
}

std::wstring T7zInArchive::GetItemPath(std::uint32_t Index) { return PropToText(GetItemProp(Index, kpidPath).Value()); }

std::wstring T7zInArchive::GetItemName(std::uint32_t Index) { return PropToText(GetItemProp(Index, kpidName).Value()); }

std::int64_t T7zInArchive::GetItemSize(std::uint32_t Index) {
  return static_cast<std::int64_t>(PropToUInt(GetItemProp(Index, kpidSize).Value()));
}

bool T7zInArchive::GetItemIsFolder(std::uint32_t Index) {
  TPropVariant v = GetItemProp(Index, kpidIsDir);
  // Only a boolean true counts; a missing property means a file.
  return v.Type() == VT_BOOL && v.Value().boolVal != VARIANT_FALSE;
}

void T7zInArchive::ExtractItem(std::uint32_t Index, TStream* Stream, bool Test) {
  // The single entry is written to the caller's stream through GetStream. FStream is cleared on
  // both paths so that a later extraction does not write into it again.
  FStream = Stream;
  try {
    RunExtract(&Index, 1, Test);
  } catch (...) {
    FStream = nullptr;
    throw;
  }
  FStream = nullptr;
}

void T7zInArchive::ExtractItems(PCardArray items, std::uint32_t count, bool test, void* sender,
                                T7zGetStreamCallBack callback) {
  // The sender and callback are set only for this run and cleared on both paths, so a later
  // ExtractTo or ExtractItem does not reach them.
  FExtractSender = sender;
  FExtractCallBack = callback;
  try {
    RunExtract(items, count, test);
  } catch (...) {
    FExtractSender = nullptr;
    FExtractCallBack = nullptr;
    throw;
  }
  FExtractSender = nullptr;
  FExtractCallBack = nullptr;
}

namespace {

// The processors this process may run on: the library's decoders (LZMA2, xz, zstd) split their
// work over that many threads.
std::uint32_t DecoderThreadCount() {
  // Counts the processors in the process affinity mask. When the call fails or the mask is empty,
  // the system's processor count is used, and the result is never below 1.
  DWORD_PTR process = 0, system = 0;
  std::uint32_t n = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    for (; process; process &= process - 1) ++n;
  if (!n) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    n = si.dwNumberOfProcessors;
  }
  return n ? n : 1;
}

}  // namespace

void T7zInArchive::RunExtract(const UInt32* Items, UInt32 Count, bool Test) {
  // Each extraction starts with empty result lists and no current entry.
  FRefused.clear();
  FFailed.clear();
  FDamagedFiles.clear();
  FCurrentFile.clear();
  FCurrentTemp.clear();
  FExtracted.clear();
  // The thread count is set, not left to the library's own guess; a handler that takes no
  // properties, or not this one, extracts as it would anyway.
  try {
    PROPVARIANT mt;
    PropVariantInit(&mt);
    mt.vt = VT_UI4;
    mt.ulVal = DecoderThreadCount();
    SetHandlerProperty(L"mt", mt);
  } catch (const Exception&) {
  }
  // The library drives the run through this object's callbacks: GetStream, PrepareOperation and
  // SetOperationResult for each entry, and SetTotal and SetCompleted for progress.
  HRESULT hr = InArchive()->Extract(Items, Count, Test ? 1 : 0, static_cast<IArchiveExtractCallback*>(this));
  // The library has released every stream by now; once the writer has written and closed them
  // all, so are the files. A file whose write failed is named and goes like a damaged one.
  FCurrentTemp.clear();  // a verdict the library did not give: the writer drops that file
  if (FWriter) {
    // Finish returns the writes that failed; Kept lists the files that reached their final names.
    // Each failed write is named like a damaged entry and its file is queued for deletion.
    std::vector<TExtractWriter::TFailure> writes = FWriter->Finish();
    FExtracted = FWriter->Kept();
    FWriter.reset();
    for (const auto& w : writes) {
      FFailed.push_back(ItemDisplayName(w.Tag) + L": " + HResultText(w.Result));
      FDamagedFiles.push_back(w.FileName);
    }
  }
  // The read-only mark is cleared before the delete so that the system does not refuse it.
  for (const auto& f : FDamagedFiles) {
    SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(f.c_str());
  }
  FDamagedFiles.clear();
  FCurrentFile.clear();
  // The lists are moved out and cleared, so the object keeps no stale results even though an
  // exception may follow.
  std::vector<std::wstring> refused = std::move(FRefused), failed = std::move(FFailed);
  FRefused.clear();
  FFailed.clear();
  // A cancel always throws as a plain error, and so does any other failure when no entry was
  // named. A failure after some entries were named is added to the failed list instead: E_FAIL
  // with one refused entry throws E7zRefusedItems listing that entry and "The extraction stopped".
  if (hr == E_ABORT || (hr != S_OK && refused.empty() && failed.empty())) CheckHResult(hr);
  if (hr != S_OK) failed.push_back(L"The extraction stopped: " + HResultText(hr));
  if (!refused.empty() || !failed.empty()) throw E7zRefusedItems(std::move(refused), std::move(failed));
}

std::wstring T7zInArchive::ItemDisplayName(UInt32 Index) {
  std::wstring path;
  try {
    path = GetItemPath(Index);
  } catch (const Exception&) {
  }
  // The name used in messages is the entry's path, or entry #7 for index 7 when the path is empty
  // or cannot be read.
  return path.empty() ? L"entry #" + std::to_wstring(Index) : path;
}

void T7zInArchive::ExtractAll(bool Test, void* Sender, T7zGetStreamCallBack Callback) {
  // A null item list with count 0xFFFFFFFF asks the library for every entry.
  ExtractItems(nullptr, 0xFFFFFFFFu, Test, Sender, Callback);
}

void T7zInArchive::ExtractTo(const std::wstring& Path) {
  // Absolute, so that long paths can take the "\\?\" form.
  wchar_t full[MAX_PATH * 4];
  DWORD n = GetFullPathNameW(Path.c_str(), MAX_PATH * 4, full, nullptr);
  // When the call fails or the full path does not fit the buffer, the given path is used as it
  // stands.
  FExtractPath = IncludeTrailingPathDelimiter(n && n < MAX_PATH * 4 ? std::wstring(full, n) : Path);
  try {
    RunExtract(nullptr, 0xFFFFFFFFu, false);
  } catch (...) {
    FExtractPath.clear();
    throw;
  }
  FExtractPath.clear();
}

ISequentialOutStream* T7zInArchive::NewExtractedFileStream(THandleStream* File, const std::wstring& FileName,
                                                           bool ApplyDateAndAttr, std::uint32_t dwLowDateTime,
                                                           std::uint32_t dwHighDateTime, std::uint32_t Attributes,
                                                           const std::wstring& FinalName, bool Replace) {
  // The writer is made for the first file of a run and lasts until RunExtract finishes it. If
  // making it fails, the file passed in is freed here because nothing else owns it yet.
  if (!FWriter) {
    try {
      FWriter = std::make_unique<TExtractWriter>();
    } catch (...) {
      delete File;
      throw;
    }
  }
  ISequentialOutStream* stream = FWriter->NewStream(File, FileName, FCurrentIndex, ApplyDateAndAttr, dwLowDateTime,
                                                    dwHighDateTime, Attributes, FinalName, Replace);
  // A file that has a final name is being written under a temporary one. Remembering the temporary
  // name lets SetOperationResult, or the next GetStream, settle it.
  if (!FinalName.empty()) FCurrentTemp = FileName;
  return stream;
}

void T7zInArchive::WaitForExtractedFile(const std::wstring& FileName) {
  if (FWriter) FWriter->WaitUntilClosed(FileName);
}

void T7zInArchive::SetPasswordCallback(void* Sender, T7zPasswordCallback Callback) {
  FPasswordSender = Sender;
  FPasswordCallback = Callback;
}

bool T7zInArchive::SetPassword(const std::wstring& Password) {
  FPassword = Password;
  // An empty password counts as none, so the password callback is asked when the library needs
  // one.
  FPasswordIsDefined = !Password.empty();
  return FPasswordIsDefined;
}

void T7zInArchive::SetProgressCallback(void* Sender, T7zProgressCallback Callback) {
  FProgressSender = Sender;
  FProgressCallback = Callback;
}

// The reader writes no archive, so the destination-stream callback is ignored.
void T7zInArchive::SetGetDestStreamCallBack(void*, T7zGetResultingArchiveStreamCallBack) {}

TPropVariant T7zInArchive::GetItemProp(std::uint32_t Item, PROPID prop) {
  TPropVariant v;
  CheckHResult(InArchive()->GetProperty(Item, prop, &v));
  return v;
}

TPropVariant T7zInArchive::GetArchiveProp(PROPID prop) {
  TPropVariant v;
  CheckHResult(InArchive()->GetArchiveProperty(prop, &v));
  return v;
}

void T7zInArchive::GetItemProps(std::uint32_t Item, const PROPID* Ids, PROPVARIANT* Values, std::size_t Count) {
  IInArchive* a = InArchive();
  // All values are initialised first, so the cleanup after a failure clears valid variants up to
  // and including the failing one, and the caller is left with none to free.
  for (std::size_t k = 0; k < Count; ++k) PropVariantInit(&Values[k]);
  for (std::size_t k = 0; k < Count; ++k) {
    const HRESULT r = a->GetProperty(Item, Ids[k], &Values[k]);
    if (r != S_OK) {
      for (std::size_t j = 0; j <= k; ++j) PropVariantClear(&Values[j]);
      CheckHResult(r);
    }
  }
}

void T7zInArchive::SetHandlerProperty(const std::wstring& Name, const PROPVARIANT& Value) {
  TComPtr<ISetProperties> sp;
  // A handler without ISetProperties is left unchanged; one that has it but refuses the values
  // throws.
  if (SUCCEEDED(InArchive()->QueryInterface(IID_ISetProperties, reinterpret_cast<void**>(&sp))) && sp) {
    const wchar_t* names[1] = {Name.c_str()};
    CheckHResult(sp->SetProperties(names, &Value, 1));
  }
}

TComPtr<IOutArchive> T7zInArchive::GetUpdateHandler() {
  TComPtr<IOutArchive> out;
  if (FAILED(InArchive()->QueryInterface(IID_IOutArchive, reinterpret_cast<void**>(&out))) || !out)
    throw Exception(L"Cannot create updater");
  return out;
}

// The FTP members serve another reader. Here they throw, except the cache and callback setters,
// which do nothing, and GetLastResult, which returns empty.
bool T7zInArchive::Back(std::wstring& NewCurrentDir) {
  NewCurrentDir.clear();
  throw Exception(L"Back not implemented in T7zInArchive. Use TFTPInArchive.");
}

bool T7zInArchive::OpenFTP(TFTPSettings&, TStrings*&) {
  throw Exception(L"OpenFTP not implemented in T7zInArchive. Use TFTPInArchive.");
}

bool T7zInArchive::FTPListPath(const std::wstring&, std::wstring& NewCurrentDir) {
  NewCurrentDir.clear();
  throw Exception(L"FTPListPath not implemented in T7zInArchive. Use TFTPInArchive.");
}

std::wstring T7zInArchive::FTPCurrentDir() {
  throw Exception(L"FTPCurrentDir not implemented in T7zInArchive. Use TFTPInArchive.");
}

bool T7zInArchive::FTPPathExists(const std::wstring&) {
  throw Exception(L"FTPPathExists not implemented in T7zInArchive. Use TFTPInArchive.");
}

void T7zInArchive::FTPClearCache() {}

std::wstring T7zInArchive::GetLastResult() { return {}; }

void T7zInArchive::SetFTPLogCallback(void*, T7zFTPLogCallback) {}

void T7zInArchive::SetFTPConfirmActionCallback(void*, T7zFTPConfirmAction) {}

HRESULT STDMETHODCALLTYPE T7zInArchive::SetTotal(const UInt64* /*files*/, const UInt64* bytes) {
  return Guarded([&]() -> HRESULT {
    // Totals and completions are byte counts, and the callback's true flag marks a total. The
    // callback's own HRESULT, such as E_ABORT on cancel, goes back to the library.
    if (FProgressCallback && bytes) return FProgressCallback(FProgressSender, true, static_cast<std::int64_t>(*bytes));
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE T7zInArchive::SetCompleted(const UInt64* /*files*/, const UInt64* bytes) {
  return Guarded([&]() -> HRESULT {
    if (FProgressCallback && bytes) return FProgressCallback(FProgressSender, false, static_cast<std::int64_t>(*bytes));
    return S_OK;
  });
}

// The progress overload takes the total by value; the two-pointer forms above are the open
// callback's counts and pass on only the byte value.
HRESULT STDMETHODCALLTYPE T7zInArchive::SetTotal(UInt64 total) {
  return Guarded([&]() -> HRESULT {
    return FProgressCallback ? FProgressCallback(FProgressSender, true, static_cast<std::int64_t>(total)) : S_OK;
  });
}

HRESULT STDMETHODCALLTYPE T7zInArchive::SetCompleted(const UInt64* completeValue) {
  return Guarded([&]() -> HRESULT {
    if (FProgressCallback && completeValue)
      return FProgressCallback(FProgressSender, false, static_cast<std::int64_t>(*completeValue));
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE T7zInArchive::GetStream(UInt32 index, ISequentialOutStream** outStream,
                                                  Int32 askExtractMode) {
  // The library's pointer is checked and cleared before anything can throw, so every exit leaves
  // it either null or set to a stream.
  if (!outStream) return E_POINTER;
  *outStream = nullptr;
  // An entry the library gave no result for is not complete.
  if (FWriter && !FCurrentTemp.empty()) FWriter->Settle(FCurrentTemp, false);
  // A temporary file still pending from the previous entry has been settled as incomplete by this
  // point. The per-entry state then starts afresh for index.
  FCurrentTemp.clear();
  FCurrentIndex = index;
  FCurrentFile.clear();
  FCurrentSkipped = false;
  return Guarded([&]() -> HRESULT {
    // Test and skip modes get no stream, so the library decodes without writing anything.
    if (askExtractMode != kExtract) return S_OK;
    // Precedence: the single caller stream first, then the caller's callback, then files below the
    // extract folder. With none of these the entry gets no stream.
    if (FStream) {
      *outStream = static_cast<IOutStream*>(new T7zStream(FStream, std::wstring(), false));
      (*outStream)->AddRef();
      return S_OK;
    }
    if (FExtractCallBack) return FExtractCallBack(FExtractSender, index, outStream);
    if (!FExtractPath.empty()) return StreamBelowExtractPath(index, outStream);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE T7zInArchive::PrepareOperation(Int32) { return S_OK; }

HRESULT STDMETHODCALLTYPE T7zInArchive::SetOperationResult(Int32 opRes) {
  return Guarded([&]() -> HRESULT {
    // A nonzero result for an entry that was already skipped and named is not listed twice.
    // Otherwise the entry is named with its reason, e.g. "docs\a.txt: CRC error" for 3, and the
    // file recorded for it is queued for deletion.
    if (opRes != 0 && !FCurrentSkipped) {
      FFailed.push_back(ItemDisplayName(FCurrentIndex) + L": " + OperationResultText(opRes));
      if (!FCurrentFile.empty()) FDamagedFiles.push_back(FCurrentFile);
    }
    // A temporary file takes its final name only when the entry is whole.
    if (FWriter && !FCurrentTemp.empty()) FWriter->Settle(FCurrentTemp, opRes == 0);
    FCurrentTemp.clear();
    FCurrentFile.clear();
    // The progress callback also receives the result as the negative value -(opRes + 1), so
    // success (0) arrives as -1 and never looks like a byte count; a CRC error (3) arrives as -4.
    return FProgressCallback ? FProgressCallback(FProgressSender, false, -(static_cast<std::int64_t>(opRes) + 1))
                             : S_OK;
  });
}

HRESULT STDMETHODCALLTYPE T7zInArchive::GetProperty(PROPID propID, PROPVARIANT* value) {
  if (!value) return E_POINTER;
  PropVariantInit(value);
  return Guarded([&]() -> HRESULT {
    // The open callback's name query is answered with the archive file's name; other properties
    // stay empty.
    if (propID == kpidName) return SetBstr(value, ExtractFileName(FInArcName));
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE T7zInArchive::GetStream(const wchar_t* name, IInStream** inStream) {
  if (!inStream) return E_POINTER;
  *inStream = nullptr;
  return Guarded([&]() -> HRESULT {
    // Other volumes are looked for next to the archive that was opened, by joining name to its
    // folder. A missing file or a folder answers S_FALSE, which means no such volume.
    std::wstring file = ExtractFilePath(FInArcName) + (name ? std::wstring(name) : std::wstring());
    DWORD a = GetFileAttributesW(file.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return S_FALSE;
    auto* fs = new TFileStream(file, fmOpenRead | fmShareDenyNone);
    T7zStream* s;
    try {
      s = new T7zStream(fs, file, true, nullptr, nullptr, soOwned);
    } catch (...) {
      delete fs;
      throw;
    }
    *inStream = static_cast<IInStream*>(s);
    s->AddRef();
    // The volume files are tracked so that they are released along with the archive's own file.
    TrackFile(s);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE T7zInArchive::SetSubArchiveName(const wchar_t* name) {
  FSubArchiveMode = true;
  FSubArchiveName = name ? std::wstring(name) : std::wstring();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE T7zInArchive::CryptoGetTextPassword(BSTR* password) {
  if (!password) return E_POINTER;
  *password = nullptr;
  return Guarded([&]() -> HRESULT {
    // The password is asked for at most once per archive: the answer is kept until Close. A
    // callback answer other than S_OK, such as a cancel, goes back to the library as it is;
    // without a callback the answer is S_FALSE.
    if (!FPasswordIsDefined) {
      if (!FPasswordCallback) return S_FALSE;
      std::wstring pw;
      HRESULT hr = FPasswordCallback(FPasswordSender, pw);
      if (hr != S_OK) return hr;
      FPassword = pw;
      FPasswordIsDefined = true;
    }
    *password = SysAllocStringLen(FPassword.data(), static_cast<UINT>(FPassword.size()));
    // The library receives its own copy of the password as a BSTR.
    return *password ? S_OK : E_OUTOFMEMORY;
  });
}

IInArchive* T7zInArchive::InArchive() {
  // The handler is created on first use from the class identifier.
  if (!FInArchive) CreateObject(HandlerClassID(), IID_IInArchive, reinterpret_cast<void**>(&FInArchive));
  return FInArchive.get();
}

HRESULT T7zInArchive::StreamBelowExtractPath(UInt32 index, ISequentialOutStream** outStream) {
  std::wstring itemPath = GetItemPath(index), rel;
  // An entry whose path SafeItemPath refuses is put on the refused list and gets no stream.
  // FCurrentSkipped keeps SetOperationResult from listing it a second time.
  if (!SafeItemPath(itemPath, rel)) {
    FRefused.push_back(itemPath.empty() ? ItemDisplayName(index) : itemPath);
    FCurrentSkipped = true;
    return S_OK;
  }
  std::wstring dest = LongPathForm(FExtractPath + rel);
  TPropVariant attr = GetItemProp(index, kpidAttrib);
  // A missing attribute gives 0, which means there are no attributes to apply.
  std::uint32_t attributes = static_cast<std::uint32_t>(PropToUInt(attr.Value()));
  // An entry the file system will not take (a name too long, a file where a folder must be, a
  // name it refuses) is skipped and named; the library goes on with the next one.
  auto skip = [&](const std::wstring& Reason) {
    FFailed.push_back(itemPath + L": " + Reason);
    FCurrentSkipped = true;
    return S_OK;
  };
  // Too long a path is refused before anything of it is made: past the system's limit it would
  // wrap and name a place outside the target.
  if (!JoinedPathFits(FExtractPath + rel)) return skip(SysErrorMessage(ERROR_FILENAME_EXCED_RANGE));
  if (GetItemIsFolder(index)) {
    // Folders are made at once and get no stream. The mask keeps only the read-only, hidden and
    // system bits, plus the directory flag, when any of them is set.
    if (!CreateFolderWithParents(dest)) return skip(SysErrorMessage(GetLastError()));
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
      SetFileAttributesW(dest.c_str(), (attributes & 0x7) | FILE_ATTRIBUTE_DIRECTORY);
    return S_OK;
  }
  // An earlier entry's file may still be on its way to a name this entry's folders need (an
  // archive holding "f" and "f\x.txt"): it takes that name first, as it would written in place.
  for (std::wstring up = ExcludeTrailingPathDelimiter(ExtractFilePath(dest));
       up.size() > FExtractPath.size() && GetFileAttributesW(up.c_str()) == INVALID_FILE_ATTRIBUTES;
       up = ExcludeTrailingPathDelimiter(ExtractFilePath(up)))
    WaitForExtractedFile(up);
  // The parent folders are made before the temporary file is created beside its final name.
  if (!CreateFolderWithParents(ExtractFilePath(dest))) return skip(SysErrorMessage(GetLastError()));
  TPropVariant mtime = GetItemProp(index, kpidMTime);
  bool hasTime = mtime.Type() == VT_FILETIME;
  FILETIME ft = hasTime ? mtime.Value().filetime : FILETIME{};
  // The entry waits for a file of the same name that an earlier entry is still writing, so the two
  // writes never overlap.
  WaitForExtractedFile(dest);
  THandleStream* file;
  std::wstring temp;
  try {
    // A temporary file that cannot be created skips the entry, with the exception's message as the
    // reason.
    file = CreateExtractedTempFile(dest, temp);
  } catch (const Exception& e) {
    return skip(e.Message());
  }
  // Written under a temporary name: a file already under the entry's name is replaced only by
  // a whole entry. The time and attributes are applied when the data is written.
  *outStream = NewExtractedFileStream(file, temp, hasTime || attributes != 0, ft.dwLowDateTime, ft.dwHighDateTime,
                                      attributes, dest, true);
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The writer
// ---------------------------------------------------------------------------------------------

T7zOutArchive::T7zOutArchive(const std::wstring& lib, const GUID* ClassID, IOutArchive* Handler)
    : T7zArchive(lib), TComObject(0) {
  if (ClassID) {
    FHasClassID = true;
    FClassID = *ClassID;
  }
  // A handler obtained elsewhere is used instead of one created from the class identifier.
  if (Handler) FOutArchive = TakeReference(Handler);
}

T7zOutArchive::~T7zOutArchive() {
  // The handler goes before the batch. The stored properties are cleared here because they are
  // kept as plain PROPVARIANTs.
  FOutArchive.reset();
  ClearBatch();
  for (auto& p : FProperties) PropVariantClear(&p);
}

void T7zOutArchive::AddStream(TStream* Stream, TStreamOwnership Ownership, std::uint32_t Attributes,
                              const FILETIME& CreationTime, const FILETIME& LastWriteTime,
                              const std::wstring& PackedPath, bool IsFolder, bool IsAnti) {
  auto item = std::make_unique<T7zBatchItem>();
  item->SourceMode = smStream;
  item->stream = Stream;
  item->Ownership = Ownership;
  item->Attributes = Attributes;
  item->CreationTime = CreationTime;
  item->LastWriteTime = LastWriteTime;
  item->PackedPath = PackedPath;
  item->IsFolder = IsFolder;
  item->IsAnti = IsAnti;
  // The size is read now for VolumeFileInBatch; a null stream counts as 0 bytes.
  item->size = Stream ? static_cast<std::uint64_t>(Stream->GetSize()) : 0;
  // Modification 3 sets bits 1 and 2, new data and new properties, so GetUpdateItemInfo reports
  // the entry as having no index in the old archive.
  item->Modification = 3;
  FBatchList->push_back(std::move(item));
}

void T7zOutArchive::AddFile(const std::wstring& FileName, const std::wstring& PackedPath) {
  AddFileToCustomBatchList(FileName, PackedPath, *FBatchList);
}

void T7zOutArchive::AddFileToCustomBatchList(const std::wstring& FileName, const std::wstring& PackedPath,
                                             T7zBatchList& BatchList) {
  WIN32_FIND_DATAW fd;
  // A name that matches nothing is skipped silently. The find call supplies attributes, times and
  // size in one step.
  HANDLE h = FindFirstFileW(FileName.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  FindClose(h);
  BatchList.push_back(FileEntry(FileName, PackedPath, fd));
}

void T7zOutArchive::AddFiles(const std::wstring& Dir, const std::wstring& PackedPath, const std::wstring& Wildcards,
                             bool Recurse) {
  AddFilesToCustomBatchList(Dir, PackedPath, Wildcards, Recurse, *FBatchList);
}

void T7zOutArchive::AddFilesToCustomBatchList(const std::wstring& Dir, const std::wstring& PackedPath,
                                              const std::wstring& Wildcards, bool Recurse, T7zBatchList& BatchList) {
  std::vector<std::wstring> masks;
  // Masks are split at semicolons, trimmed, and dropped when empty: "*.txt; ;*.doc" gives two
  // masks.
  for (auto& m : SplitString(Wildcards, L";"))
    if (!Trim(m).empty()) masks.push_back(Trim(m));
  std::wstring root = IncludeTrailingPathDelimiter(Dir);
  AddFilesFromFolder(root, root, PackedPath, masks, Recurse, BatchList);
}

void T7zOutArchive::CreateFolderTree(const std::wstring& NewDirTree, const std::wstring& PackedPath,
                                     T7zBatchList& BatchList) {
  auto item = std::make_unique<T7zBatchItem>();
  item->SourceMode = smFile;
  item->FileName = NewDirTree;
  item->PackedPath = PackedPath;
  item->Attributes = FILE_ATTRIBUTE_DIRECTORY;
  // A folder made up for the archive takes the current time as both its creation and its
  // modification time.
  item->CreationTime = item->LastWriteTime = NowFileTimeUTC();
  item->IsFolder = true;
  item->Modification = 3;
  BatchList.push_back(std::move(item));
}

void T7zOutArchive::SaveToFile(const std::wstring& FileName) {
  std::unique_ptr<TStream> dest;
  // With a destination callback the stream comes from it and is owned here afterwards. Without one
  // the file is created, or replaced if it exists.
  if (FGetDestStreamCallBack)
    dest.reset(FGetDestStreamCallBack(FGetDestStreamSender, FileName, false));
  else
    dest = std::make_unique<TFileStream>(FileName, fmCreate);
  if (!dest) return;  // the callback declined: nothing is written
  SaveToStream(dest.get());
}

void T7zOutArchive::SaveToStream(TStream* Stream) {
  IOutArchive* handler = OutArchive();
  if (!handler) throw Exception(L"Problem creating OutArchive");
  // The properties collected by SetProperty are passed in one call before the update. A handler
  // without ISetProperties gets none; one that refuses them throws.
  if (!FPropPNames.empty()) {
    TComPtr<ISetProperties> sp;
    if (SUCCEEDED(handler->QueryInterface(IID_ISetProperties, reinterpret_cast<void**>(&sp))) && sp) {
      std::vector<const wchar_t*> names;
      for (const auto& n : FPropPNames) names.push_back(n.c_str());
      CheckHResult(sp->SetProperties(names.data(), FProperties.data(), static_cast<UInt32>(names.size())));
    }
  }
  TComPtr<IOutStream> out = TakeReference<IOutStream>(new T7zStream(Stream, std::wstring(), false));
  // Every batch entry is reported to the library, which reads each entry's details and data by
  // index from FBatchList through the update callbacks.
  CheckHResult(handler->UpdateItems(out.get(), static_cast<UInt32>(FBatchList->size()),
                                    static_cast<IArchiveUpdateCallback*>(this)));
}

void T7zOutArchive::SetProgressCallback(void* Sender, T7zProgressCallback Callback) {
  FProgressSender = Sender;
  FProgressCallback = Callback;
}

void T7zOutArchive::SetGetDestStreamCallBack(void* Sender, T7zGetResultingArchiveStreamCallBack Callback) {
  FGetDestStreamSender = Sender;
  FGetDestStreamCallBack = Callback;
}

void T7zOutArchive::SetGetSrcStreamCallBack(void* Sender, T7zGetSrcStreamCallBack Callback) {
  FGetSrcStreamSender = Sender;
  FGetSrcStreamCallBack = Callback;
}

void T7zOutArchive::SetGetSrcClassicStreamCallBack(void* Sender, T7zGetSrcClassicStreamCallBack Callback) {
  FGetSrcClassicStreamSender = Sender;
  FGetSrcClassicStreamCallBack = Callback;
}

void T7zOutArchive::ClearBatch() {
  while (!FBatchList->empty()) FBatchList->pop_back();  // last to first; owned streams go with them
}

void T7zOutArchive::SetPassword(const std::wstring& Password) { FPassword = Password; }

void T7zOutArchive::SetProperty(const std::wstring& Name, const PROPVARIANT& Value) {
  PROPVARIANT copy;
  PropVariantInit(&copy);
  // The value is copied and kept with its name. A failed copy throws before either list grows, so
  // names and values stay paired by position.
  CheckHResult(PropVariantCopy(&copy, &Value));
  FPropPNames.push_back(Name);
  FProperties.push_back(copy);
}

int T7zOutArchive::GetBatchCount() { return static_cast<int>(FBatchList->size()); }

std::int64_t T7zOutArchive::VolumeFileInBatch() { return VolumeFileInBatchCust(*FBatchList); }

// Null entries are skipped.
std::int64_t T7zOutArchive::VolumeFileInBatchCust(const T7zBatchList& BatchList) {
  std::int64_t sum = 0;
  for (const auto& item : BatchList)
    if (item) sum += static_cast<std::int64_t>(item->size);
  return sum;
}

// Renaming, adding and deleting run the same update. What each one does comes from the
// Modification flags of the entries in BatchItems.
void T7zOutArchive::RenameItem(std::unique_ptr<TStream> Stream, std::uint32_t NbrItems, T7zBatchList& BatchItems) {
  UpdateRun(std::move(Stream), NbrItems, BatchItems);
}

void T7zOutArchive::AddItems(std::unique_ptr<TStream> Stream, std::uint32_t NbrItems, T7zBatchList& BatchItems) {
  UpdateRun(std::move(Stream), NbrItems, BatchItems);
}

void T7zOutArchive::DeleteItems(std::unique_ptr<TStream> Stream, std::uint32_t NbrItems, T7zBatchList& BatchItems) {
  UpdateRun(std::move(Stream), NbrItems, BatchItems);
}

HRESULT STDMETHODCALLTYPE T7zOutArchive::SetTotal(UInt64 total) {
  return Guarded([&]() -> HRESULT {
    return FProgressCallback ? FProgressCallback(FProgressSender, true, static_cast<std::int64_t>(total)) : S_OK;
  });
}

HRESULT STDMETHODCALLTYPE T7zOutArchive::SetCompleted(const UInt64* completeValue) {
  return Guarded([&]() -> HRESULT {
    if (FProgressCallback && completeValue)
      return FProgressCallback(FProgressSender, false, static_cast<std::int64_t>(*completeValue));
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE T7zOutArchive::GetUpdateItemInfo(UInt32 index, Int32* newData, Int32* newProps,
                                                           UInt32* indexInArchive) {
  return Guarded([&]() -> HRESULT {
    // An index beyond the batch keeps the old archive's entry as it is: no new data, no new
    // properties, same index.
    T7zBatchItem* item = Slot(index);
    if (!item) {
      if (newData) *newData = 0;
      if (newProps) *newProps = 0;
      if (indexInArchive) *indexInArchive = index;
      return S_OK;
    }
    // Bit 1 means new data and bit 2 new properties; bit 4 without new data takes the old entry
    // from IndexBeforeDelete. Modification 2 at index 5 gives newData 0, newProps 1, index 5,
    // which is a rename in place; 1 or 3 gives 0xFFFFFFFF, meaning no old entry.
    if (newData) *newData = (item->Modification & 1) ? 1 : 0;
    if (newProps) *newProps = (item->Modification & 2) ? 1 : 0;
    if (indexInArchive)
      *indexInArchive = (item->Modification & 1)   ? 0xFFFFFFFFu
                        : (item->Modification & 4) ? item->IndexBeforeDelete
                                                   : index;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE T7zOutArchive::GetProperty(UInt32 index, PROPID propID, PROPVARIANT* value) {
  if (!value) return E_POINTER;
  PropVariantInit(value);
  return Guarded([&]() -> HRESULT {
    T7zBatchItem* item = Slot(index);
    // Indexes beyond the batch and unknown properties answer S_OK with an empty value.
    if (!item) return S_OK;
    switch (propID) {
      case kpidPath: return SetBstr(value, item->PackedPath);
      case kpidIsDir:
        value->vt = VT_BOOL;
        value->boolVal = item->IsFolder ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case kpidSize:
        value->vt = VT_UI8;
        value->uhVal.QuadPart = item->size;
        break;
      case kpidAttrib:
        value->vt = VT_UI4;
        value->ulVal = item->Attributes;
        break;
      case kpidCTime:
        value->vt = VT_FILETIME;
        value->filetime = item->CreationTime;
        break;
      case kpidMTime:
        value->vt = VT_FILETIME;
        value->filetime = item->LastWriteTime;
        break;
      case kpidIsAnti:
        value->vt = VT_BOOL;
        value->boolVal = item->IsAnti ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      default: break;
    }
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE T7zOutArchive::GetStream(UInt32 index, ISequentialInStream** inStream) {
  if (!inStream) return E_POINTER;
  *inStream = nullptr;
  return Guarded([&]() -> HRESULT {
    T7zBatchItem* item = Slot(index);
    if (!item) return S_OK;
    // When a source-stream callback is set, it supplies every entry's data by file name, stream
    // entries included.
    if (FGetSrcStreamCallBack) return FGetSrcStreamCallBack(FGetSrcStreamSender, item->FileName, inStream);
    T7zStream* s;
    if (item->SourceMode == smStream) {
      if (!item->stream) return S_OK;
      // A caller's stream is rewound so that the library reads it from the start even if it was
      // read before.
      item->stream->Seek(0, soBeginning);
      s = new T7zStream(item->stream, std::wstring(), false);
    } else {
      auto* file = new TFileStream(item->FileName, fmOpenRead | fmShareDenyNone);
      try {
        // The adapter owns the opened file and frees it when the library releases the stream; the
        // file is freed here if the adapter cannot be made.
        s = new T7zStream(file, item->FileName, false, nullptr, nullptr, soOwned);
      } catch (...) {
        delete file;
        throw;
      }
    }
    *inStream = static_cast<IInStream*>(s);
    s->AddRef();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE T7zOutArchive::SetOperationResult(Int32 operationResult) {
  return Guarded([&]() -> HRESULT {
    // The result reaches the progress callback negated, without the reader's +1 shift: a result of
    // 1 arrives as -1.
    return FProgressCallback ? FProgressCallback(FProgressSender, false, -static_cast<std::int64_t>(operationResult))
                             : S_OK;
  });
}

HRESULT STDMETHODCALLTYPE T7zOutArchive::CryptoGetTextPassword2(Int32* passwordIsDefined, BSTR* password) {
  if (password) *password = nullptr;
  // An empty password is reported as not defined, and no string is allocated.
  if (passwordIsDefined) *passwordIsDefined = FPassword.empty() ? 0 : 1;
  if (!FPassword.empty() && password) {
    *password = SysAllocStringLen(FPassword.data(), static_cast<UINT>(FPassword.size()));
    if (!*password) return E_OUTOFMEMORY;
  }
  return S_OK;
}

IOutArchive* T7zOutArchive::OutArchive() {
  // The handler is created on first use, unless one was handed in at construction.
  if (!FOutArchive) CreateObject(HandlerClassID(), IID_IOutArchive, reinterpret_cast<void**>(&FOutArchive));
  return FOutArchive.get();
}

T7zBatchItem* T7zOutArchive::Slot(UInt32 index) const {
  // Out-of-range indexes give null, which the callbacks treat as an entry to keep unchanged.
  return index < FBatchList->size() ? (*FBatchList)[index].get() : nullptr;
}

void T7zOutArchive::UpdateRun(std::unique_ptr<TStream> Stream, std::uint32_t NbrItems, T7zBatchList& BatchItems) {
  // The object's own batch is emptied first. The run then reads BatchItems, which stay with the
  // caller.
  ClearBatch();
  IOutArchive* handler = OutArchive();
  if (!handler) throw Exception(L"Problem creating OutArchive");
  // The adapter owns the stream from here on: it is freed when the library releases it.
  TComPtr<IOutStream> out =
      TakeReference<IOutStream>(new T7zStream(Stream.get(), std::wstring(), false, nullptr, nullptr, soOwned));
  // The unique_ptr lets go only after the adapter exists, so a throwing adapter constructor still
  // leaves the stream freed by the unique_ptr.
  Stream.release();
  T7zBatchList* previous = FBatchList;
  // FBatchList points at the caller's list only during the update call. It is restored on every
  // exit so that later calls see the object's own batch again.
  FBatchList = &BatchItems;
  HRESULT hr;
  try {
    hr = handler->UpdateItems(out.get(), NbrItems, static_cast<IArchiveUpdateCallback*>(this));
  } catch (...) {
    FBatchList = previous;
    throw;
  }
  FBatchList = previous;
  // The reference held here is dropped before the result is checked, on success and on failure
  // alike.
  out.reset();
  CheckHResult(hr);
}

std::unique_ptr<T7zBatchItem> T7zOutArchive::FileEntry(const std::wstring& FileName, const std::wstring& PackedPath,
                                                       const WIN32_FIND_DATAW& fd) {
  auto item = std::make_unique<T7zBatchItem>();
  item->SourceMode = smFile;
  item->FileName = FileName;
  item->PackedPath = PackedPath;
  item->Attributes = fd.dwFileAttributes;
  item->CreationTime = fd.ftCreationTime;
  item->LastWriteTime = fd.ftLastWriteTime;
  // The two halves form the 64-bit size: nFileSizeHigh 1 and nFileSizeLow 0 give 4,294,967,296.
  item->size = (static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
  item->Ownership = soOwned;
  item->Modification = 3;
  return item;
}

// Walks Folder depth first. With Recurse, every name below it is visited before the masks are
// matched here; files matching a mask are added with their path below Root appended to PackedPath.
// A folder that yields nothing becomes an entry of its own, while folders with content get no
// entry. The return value counts the entries added at this level and below.
std::size_t T7zOutArchive::AddFilesFromFolder(const std::wstring& Root, const std::wstring& Folder,
                                              const std::wstring& PackedPath, const std::vector<std::wstring>& Masks,
                                              bool Recurse, T7zBatchList& BatchList) {
  std::wstring bare = ExcludeTrailingPathDelimiter(Folder);
  DWORD attr = GetFileAttributesW(bare.c_str());
  bool isFile = attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
  std::size_t found = 0;
  WIN32_FIND_DATAW fd;
  if (Recurse) {
    // Every name is recursed into, files too: a file passed in as a folder finds nothing and is
    // left out through isFile.
    HANDLE h = FindFirstFileW((Folder + L"*.*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::wstring n = fd.cFileName;
        if (n == L"." || n == L"..") continue;
        found += AddFilesFromFolder(Root, Folder + n + L"\\", PackedPath, Masks, Recurse, BatchList);
      } while (FindNextFileW(h, &fd));
      FindClose(h);
    }
  }
  for (const auto& mask : Masks) {
    HANDLE h = FindFirstFileW((Folder + mask).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) continue;
    do {
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      std::wstring full = Folder + fd.cFileName;
      // The packed path keeps the folders below Root: with Root C:\src\, file C:\src\a\b.txt and
      // PackedPath docs, the entry is docs\a\b.txt.
      BatchList.push_back(FileEntry(full, JoinPacked(PackedPath, full.substr(Root.size())), fd));
      ++found;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  if (found == 0 && !isFile) {
    // An empty folder is stored as an entry of its own.
    std::wstring rel =
        bare.size() > ExcludeTrailingPathDelimiter(Root).size() ? bare.substr(Root.size()) : std::wstring();
    std::wstring packed = JoinPacked(PackedPath, rel);
    if (packed.empty()) return 0;  // the root itself with no name inside the archive: nothing to store
    auto item = std::make_unique<T7zBatchItem>();
    item->SourceMode = smFile;
    item->FileName = bare;
    item->PackedPath = packed;
    item->IsFolder = true;
    item->Modification = 3;
    // The folder's own attributes and times are used when it can be found; otherwise it is stored
    // as a plain directory dated now.
    HANDLE h = FindFirstFileW(bare.c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      FindClose(h);
      item->Attributes = fd.dwFileAttributes;
      item->CreationTime = fd.ftCreationTime;
      item->LastWriteTime = fd.ftLastWriteTime;
    } else {
      item->Attributes = FILE_ATTRIBUTE_DIRECTORY;
      item->CreationTime = item->LastWriteTime = NowFileTimeUTC();
    }
    BatchList.push_back(std::move(item));
    return 1;
  }
  return found;
}

TComPtr<I7zInArchive> CreateInArchive(const std::wstring& LibPath, const GUID* ClassID) {
  // Each factory loads the library at LibPath in the constructor, so a load failure throws before
  // any object is returned.
  return TakeReference<I7zInArchive>(new T7zInArchive(LibPath, ClassID));
}

TComPtr<I7zOutArchive> CreateOutArchive(const std::wstring& LibPath, const GUID* ClassID) {
  return TakeReference<I7zOutArchive>(new T7zOutArchive(LibPath, ClassID, nullptr));
}

TComPtr<I7zOutArchive> CreateOutArchiveFrom(const std::wstring& LibPath, IOutArchive* Handler) {
  // Wraps a handler obtained elsewhere, such as a reader's update handler, so that updates go
  // through it instead of through a new one.
  return TakeReference<I7zOutArchive>(new T7zOutArchive(LibPath, nullptr, Handler));
}

void SetStringProperty(I7zOutArchive& Arch, const std::wstring& Name, const std::wstring& Value) {
  TPropVariant v;
  // A failed allocation throws before anything is stored on the archive.
  CheckHResult(SetBstr(&v, Value));
  Arch.SetProperty(Name, v.Value());
}

void SetCardinalProperty(I7zOutArchive& Arch, const std::wstring& Name, std::uint32_t Value) {
  TPropVariant v;
  v.Value().vt = VT_UI4;
  v.Value().ulVal = Value;
  Arch.SetProperty(Name, v.Value());
}

void SetOnOffProperty(I7zOutArchive& Arch, const std::wstring& Name, bool Value) {
  // On and off switches reach the handler as the strings ON and OFF.
  SetStringProperty(Arch, Name, Value ? L"ON" : L"OFF");
}

// Each helper stores one named property, here X, MT, M, 0 and HE, which SaveToStream later passes
// to the handler together with the others.
void SetCompressionLevel(I7zOutArchive& Arch, std::uint32_t Level) { SetCardinalProperty(Arch, L"X", Level); }
void SetThreadCount(I7zOutArchive& Arch, std::uint32_t Count) { SetCardinalProperty(Arch, L"MT", Count); }
void SetCompressionMethod(I7zOutArchive& Arch, NCompressMethodID Method) {
  SetStringProperty(Arch, L"M", CompressMethodNames[Method]);
}
void SetFirstCoderMethod(I7zOutArchive& Arch, NCompressMethodID Method) {
  SetStringProperty(Arch, L"0", CompressMethodNames[Method]);
}
void SetHeaderEncryption(I7zOutArchive& Arch, bool Value) { SetOnOffProperty(Arch, L"HE", Value); }
