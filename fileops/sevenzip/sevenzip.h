#pragma once
// Binding to the 7-Zip library ("7z.dll"): its COM-style interfaces, the reader and writer
// objects the program drives archives with, and the stream adapter between the program's
// streams and the library's stream interfaces.
//
// Objects are reference counted. The program holds readers and writers through TComPtr; the
// library holds our callbacks and streams through its own references. No object is shared
// between threads: each panel and each worker creates its own readers and writers, each with the
// format class id it was given (nothing process-wide decides which handler is used).
#include <windows.h>
#include <oleauto.h>
#include <propidl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fileops/sevenzip/uSevenZipVolumes.h"
#include "foundation/common/frmConfirmationdlgTypes.h"
#include "models/list/uFTPSettings.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ComObject.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/SysUtils.h"

// A reference of the caller's own on P, held in the toolkit's TComPtr: for the objects made here,
// whose count starts at 0 so that the library's own AddRef holds the first reference of a stream
// handed to it, and for an interface lent by a caller.
template <class I>
TComPtr<I> TakeReference(I* P) {
  if (P) P->AddRef();
  return TComPtr<I>(P);
}

// A PROPVARIANT that clears itself.
class TPropVariant {
 public:
  TPropVariant() { PropVariantInit(&FV); }
  ~TPropVariant() { PropVariantClear(&FV); }
  TPropVariant(const TPropVariant& O);
  TPropVariant& operator=(const TPropVariant& O);
  PROPVARIANT* operator&() { return &FV; }
  const PROPVARIANT& Value() const { return FV; }
  PROPVARIANT& Value() { return FV; }
  VARTYPE Type() const { return FV.vt; }
  void Clear() { PropVariantClear(&FV); }

 private:
  PROPVARIANT FV;
};

// ---------------------------------------------------------------------------------------------
// The library's interfaces (its published COM-style ABI; method order is part of the ABI)
// ---------------------------------------------------------------------------------------------

namespace lib7z {

// {23170F69-40C1-278A-0000-00gg00ii0000}
constexpr GUID MakeIID(std::uint8_t gg, std::uint8_t ii) {
  return GUID{0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, gg, 0x00, ii, 0x00, 0x00}};
}

constexpr GUID IID_IProgress = MakeIID(0x00, 0x05);
constexpr GUID IID_ISequentialInStream = MakeIID(0x03, 0x01);
constexpr GUID IID_ISequentialOutStream = MakeIID(0x03, 0x02);
constexpr GUID IID_IInStream = MakeIID(0x03, 0x03);
constexpr GUID IID_IOutStream = MakeIID(0x03, 0x04);
constexpr GUID IID_IStreamGetSize = MakeIID(0x03, 0x06);
constexpr GUID IID_IOutStreamFinish = MakeIID(0x03, 0x07);
constexpr GUID IID_ICryptoGetTextPassword = MakeIID(0x05, 0x10);
constexpr GUID IID_ICryptoGetTextPassword2 = MakeIID(0x05, 0x11);
constexpr GUID IID_ISetProperties = MakeIID(0x06, 0x03);
constexpr GUID IID_IArchiveOpenCallback = MakeIID(0x06, 0x10);
constexpr GUID IID_IArchiveExtractCallback = MakeIID(0x06, 0x20);
constexpr GUID IID_IArchiveOpenVolumeCallback = MakeIID(0x06, 0x30);
constexpr GUID IID_IArchiveOpenSetSubArchiveName = MakeIID(0x06, 0x50);
constexpr GUID IID_IInArchive = MakeIID(0x06, 0x60);
constexpr GUID IID_IArchiveUpdateCallback = MakeIID(0x06, 0x80);
constexpr GUID IID_IOutArchive = MakeIID(0x06, 0xA0);

}  // namespace lib7z

// The IIDs that the program's objects answer QueryInterface with.
#define QZ_7Z_IID(Name)                                   \
  template <>                                             \
  struct TComIid<lib7z::Name> {                           \
    static const IID& Get() { return lib7z::IID_##Name; } \
  };
namespace lib7z {
struct IProgress;
struct ISequentialInStream;
struct ISequentialOutStream;
struct IInStream;
struct IOutStream;
struct IStreamGetSize;
struct IOutStreamFinish;
struct ICryptoGetTextPassword;
struct ICryptoGetTextPassword2;
struct IArchiveOpenCallback;
struct IArchiveExtractCallback;
struct IArchiveOpenVolumeCallback;
struct IArchiveOpenSetSubArchiveName;
struct IArchiveUpdateCallback;
}  // namespace lib7z
QZ_7Z_IID(IProgress)
QZ_7Z_IID(ISequentialInStream)
QZ_7Z_IID(ISequentialOutStream)
QZ_7Z_IID(IInStream)
QZ_7Z_IID(IOutStream)
QZ_7Z_IID(IStreamGetSize)
QZ_7Z_IID(IOutStreamFinish)
QZ_7Z_IID(ICryptoGetTextPassword)
QZ_7Z_IID(ICryptoGetTextPassword2)
QZ_7Z_IID(IArchiveOpenCallback)
QZ_7Z_IID(IArchiveExtractCallback)
QZ_7Z_IID(IArchiveOpenVolumeCallback)
QZ_7Z_IID(IArchiveOpenSetSubArchiveName)
QZ_7Z_IID(IArchiveUpdateCallback)
#undef QZ_7Z_IID

namespace lib7z {

using UInt32 = std::uint32_t;
using Int32 = std::int32_t;
using UInt64 = std::uint64_t;
using Int64 = std::int64_t;

struct IProgress : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetTotal(UInt64 total) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UInt64* completeValue) = 0;
};

struct ISequentialInStream : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Read(void* data, UInt32 size, UInt32* processedSize) = 0;
};

struct ISequentialOutStream : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Write(const void* data, UInt32 size, UInt32* processedSize) = 0;
};

struct IInStream : ISequentialInStream {
  virtual HRESULT STDMETHODCALLTYPE Seek(Int64 offset, UInt32 seekOrigin, UInt64* newPosition) = 0;
};

struct IOutStream : ISequentialOutStream {
  virtual HRESULT STDMETHODCALLTYPE Seek(Int64 offset, UInt32 seekOrigin, UInt64* newPosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(UInt64 newSize) = 0;
};

struct IStreamGetSize : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSize(UInt64* size) = 0;
};

struct IOutStreamFinish : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OutStreamFinish() = 0;
};

struct ICryptoGetTextPassword : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) = 0;
};

struct ICryptoGetTextPassword2 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CryptoGetTextPassword2(Int32* passwordIsDefined, BSTR* password) = 0;
};

struct ISetProperties : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetProperties(const wchar_t* const* names, const PROPVARIANT* values,
                                                  UInt32 numProps) = 0;
};

struct IArchiveOpenCallback : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetTotal(const UInt64* files, const UInt64* bytes) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UInt64* files, const UInt64* bytes) = 0;
};

struct IArchiveExtractCallback : IProgress {
  virtual HRESULT STDMETHODCALLTYPE GetStream(UInt32 index, ISequentialOutStream** outStream, Int32 askExtractMode) = 0;
  virtual HRESULT STDMETHODCALLTYPE PrepareOperation(Int32 askExtractMode) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOperationResult(Int32 opRes) = 0;
};

struct IArchiveOpenVolumeCallback : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetProperty(PROPID propID, PROPVARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStream(const wchar_t* name, IInStream** inStream) = 0;
};

struct IArchiveOpenSetSubArchiveName : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetSubArchiveName(const wchar_t* name) = 0;
};

struct IInArchive : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Open(IInStream* stream, const UInt64* maxCheckStartPosition,
                                         IArchiveOpenCallback* openCallback) = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNumberOfItems(UInt32* numItems) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProperty(UInt32 index, PROPID propID, PROPVARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Extract(const UInt32* indices, UInt32 numItems, Int32 testMode,
                                            IArchiveExtractCallback* extractCallback) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID propID, PROPVARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNumberOfProperties(UInt32* numProps) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropertyInfo(UInt32 index, BSTR* name, PROPID* propID, VARTYPE* varType) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNumberOfArchiveProperties(UInt32* numProps) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetArchivePropertyInfo(UInt32 index, BSTR* name, PROPID* propID,
                                                           VARTYPE* varType) = 0;
};

struct IArchiveUpdateCallback : IProgress {
  virtual HRESULT STDMETHODCALLTYPE GetUpdateItemInfo(UInt32 index, Int32* newData, Int32* newProps,
                                                      UInt32* indexInArchive) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProperty(UInt32 index, PROPID propID, PROPVARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStream(UInt32 index, ISequentialInStream** inStream) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOperationResult(Int32 operationResult) = 0;
};

struct IOutArchive : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE UpdateItems(ISequentialOutStream* outStream, UInt32 numItems,
                                                IArchiveUpdateCallback* updateCallback) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFileTimeType(UInt32* type) = 0;
};

// Item property ids of the library.
enum : PROPID {
  kpidPath = 3,
  kpidName = 4,
  kpidExtension = 5,
  kpidIsDir = 6,
  kpidSize = 7,
  kpidPackSize = 8,
  kpidAttrib = 9,
  kpidCTime = 10,
  kpidATime = 11,
  kpidMTime = 12,
  kpidIsAnti = 21,
  kpidError = 55,
  kpidErrorFlags = 71
};
// Bits of an archive's kpidErrorFlags.
enum : std::uint32_t {
  kpv_ErrorFlags_IsNotArc = 1u << 0,
  kpv_ErrorFlags_HeadersError = 1u << 1,
  kpv_ErrorFlags_EncryptedHeadersError = 1u << 2,
  kpv_ErrorFlags_UnavailableStart = 1u << 3,
  kpv_ErrorFlags_UnconfirmedStart = 1u << 4,
  kpv_ErrorFlags_UnexpectedEnd = 1u << 5,
  kpv_ErrorFlags_DataAfterEnd = 1u << 6,
  kpv_ErrorFlags_UnsupportedMethod = 1u << 7,
  kpv_ErrorFlags_UnsupportedFeature = 1u << 8,
  kpv_ErrorFlags_DataError = 1u << 9,
  kpv_ErrorFlags_CrcError = 1u << 10
};

// Extraction modes and results.
enum : Int32 { kExtract = 0, kTest = 1, kSkip = 2 };

}  // namespace lib7z

// Class id of a format handler: {23170F69-40C1-278A-1000-000110xx0000}, xx = the format id.
constexpr GUID Make7zFormatClassID(std::uint8_t FormatId) {
  return GUID{0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, FormatId, 0x00, 0x00}};
}

// ---------------------------------------------------------------------------------------------
// Types of the binding
// ---------------------------------------------------------------------------------------------

// Whether a holder of a stream frees it.
enum TStreamOwnership { soReference, soOwned };

enum NCompressMethodID {
  kCopy,
  kLZMA,
  kLZMA2,
  kPPMd,
  kBZip2,
  kDeflate,
  kDeflate64,
  kPPMdZip,
  kSha256,
  kSha1,
  kCrc32,
  kCrc64,
  kGnu,
  kPosix
};
enum NHandlerPropID {
  kName,
  kClassID,
  kExtension,
  kAddExtension,
  kUpdate,
  kKeepName,
  kSignature,
  kMultiSignature,
  kSignatureOffset,
  kAltStreams,
  kNtSecure,
  kFlags,
  kTimeFlags
};
extern const wchar_t* const CompressMethodNames[kPosix + 1];

// Start of an archive inside a file (self-extractors) is searched up to this offset.
constexpr std::uint64_t MaxCheckStartPosition = 1048576;

// The library's failures: ErrorCode holds the HRESULT.
class E7zError : public EOSError {
 public:
  E7zError(std::wstring Msg, HRESULT Code) : EOSError(std::move(Msg), static_cast<std::uint32_t>(Code)) {}
  HRESULT Result() const { return static_cast<HRESULT>(ErrorCode); }
};

// Entries of an archive that an extraction did not deliver whole; the other entries were
// extracted. Items: entries not written because their names lead outside the target folder or
// are no valid file names. Failed: "name: reason" of entries that could not be created or whose
// data the library found damaged (CRC or data error, unexpected end); a damaged entry's partial
// file is removed, so nothing left in the target looks complete when it is not. An entry whose
// path is empty is named by its index ("entry #5").
class E7zRefusedItems : public Exception {
 public:
  explicit E7zRefusedItems(std::vector<std::wstring> Items, std::vector<std::wstring> Failed = {});
  std::vector<std::wstring> Items;
  std::vector<std::wstring> Failed;
};

enum TSourceMode { smStream, smFile };

// One entry of an update batch.
struct T7zBatchItem {
  T7zBatchItem() = default;
  T7zBatchItem(const T7zBatchItem&) = delete;
  T7zBatchItem& operator=(const T7zBatchItem&) = delete;
  ~T7zBatchItem();  // frees an owned stream

  TSourceMode SourceMode = smFile;
  TStream* stream = nullptr;  // smStream
  std::uint32_t Attributes = 0;
  FILETIME CreationTime{};   // UTC
  FILETIME LastWriteTime{};  // UTC
  std::wstring PackedPath;   // path inside the archive
  bool IsFolder = false;
  bool IsAnti = false;
  std::wstring FileName;  // smFile
  TStreamOwnership Ownership = soReference;
  // Full 64-bit size: items of 4 GiB and more are handed to the library with their real size.
  std::uint64_t size = 0;
  // 1 new data, 2 new properties, 4 take IndexBeforeDelete as the archive index.
  std::uint32_t Modification = 0;
  std::uint32_t IndexBeforeDelete = 0;
};
// A batch: one slot per item of the resulting archive; an empty slot keeps the archive's item
// of that index unchanged.
using T7zBatchList = std::vector<std::unique_ptr<T7zBatchItem>>;

using PCardArray = const std::uint32_t*;

// Callbacks: plain functions; sender is handed back unchanged.
using T7zPasswordCallback = HRESULT (*)(void* sender, std::wstring& Password);
using T7zGetStreamCallBack = HRESULT (*)(void* sender, std::uint32_t index, lib7z::ISequentialOutStream** outStream);
using T7zProgressCallback = HRESULT (*)(void* sender, bool total, std::int64_t value);
using T7zGetResultingArchiveStreamCallBack = TStream* (*)(void* sender, const std::wstring& FileName,
                                                          bool CompleteWithDestFolder);
using T7zGetSrcClassicStreamCallBack = HRESULT (*)(void* sender, const std::wstring& FileName, TStream*& inStream);
using T7zGetSrcStreamCallBack = HRESULT (*)(void* sender, const std::wstring& FileName,
                                            lib7z::ISequentialInStream** inStream);
using T7zFTPLogCallback = void (*)(void* sender, const std::wstring& MessageLog, TStrings* Log);
// The result is a TDlgMessModalResult ordinal.
using T7zFTPConfirmAction = std::uint32_t (*)(void* sender, TBtnTypes dmButtons, TDlgType dmMsgType,
                                              const std::wstring& Text, const std::wstring& FileToRenameIfAny);
using T7zStreamFreedCallback = void (*)(void* sender);

// ---------------------------------------------------------------------------------------------
// Where the library is
// ---------------------------------------------------------------------------------------------

// The settings' program folder + "Resources\7zip\7z.dll": absolute, so a changed current folder
// does not matter. The settings paths must have been set (InitSettingsPaths).
std::wstring SevenZipLibraryPath();

// ---------------------------------------------------------------------------------------------
// The stream adapter
// ---------------------------------------------------------------------------------------------

// Handed to the library with no reference of its own: the library's first AddRef is the first.
class T7zStream final : public TComObject<TComAlias<lib7z::IInStream, lib7z::ISequentialInStream>,
                                          TComAlias<lib7z::IOutStream, lib7z::ISequentialOutStream>,
                                          lib7z::IStreamGetSize, lib7z::IOutStreamFinish> {
 public:
  // stream: the first (or only) part; LookForParts: a name "x.000"/"x.001" takes "x.002",
  // "x.003", ... beside it as further parts (opened now; a failure to open is thrown).
  // Owned parts are closed when the adapter is freed, after the last-write time (when
  // ApplyDateAndAttr) has been set; then the attributes (when not 0) are set on the file name.
  // Parts the adapter opened itself are always closed by it.
  T7zStream(TStream* stream, const std::wstring& ArcName, bool LookForParts, void* sender = nullptr,
            T7zStreamFreedCallback callback = nullptr, TStreamOwnership Ownership = soReference,
            bool ApplyDateAndAttr = false, std::uint32_t dwLowDateTime = 0, std::uint32_t dwHighDateTime = 0,
            std::uint32_t AttrToApply = 0);
  T7zStream(const T7zStream&) = delete;
  T7zStream& operator=(const T7zStream&) = delete;

  TStream* GetStream(int index) const;
  // Closes the parts the adapter owns (a reading adapter); later reads and writes fail.
  void ReleaseParts();
  int PartCount() const { return static_cast<int>(FStream.size()); }
  bool Multivolume() const { return FMultivolume; }
  std::int64_t ArcSize() const { return FArcSize; }

  // Streams
  HRESULT STDMETHODCALLTYPE Read(void* data, lib7z::UInt32 size, lib7z::UInt32* processedSize) override;
  HRESULT STDMETHODCALLTYPE Write(const void* data, lib7z::UInt32 size, lib7z::UInt32* processedSize) override;
  HRESULT STDMETHODCALLTYPE Seek(lib7z::Int64 offset, lib7z::UInt32 seekOrigin, lib7z::UInt64* newPosition) override;
  HRESULT STDMETHODCALLTYPE SetSize(lib7z::UInt64 newSize) override;
  HRESULT STDMETHODCALLTYPE GetSize(lib7z::UInt64* size) override;
  HRESULT STDMETHODCALLTYPE OutStreamFinish() override;

 private:
  ~T7zStream() override;
  bool FindParts();
  HRESULT ReadParts(void* data, lib7z::UInt32 size, lib7z::UInt32* processedSize);

  std::vector<TStream*> FStream;
  std::vector<std::int64_t> FPartSize;
  std::vector<std::wstring> FStreamName;
  TStreamOwnership FOwnership;
  void* F7zStreamFreedSender;
  T7zStreamFreedCallback F7zStreamFreedCallback;
  std::wstring FArcName;
  std::int64_t FArcPosition = 0;
  std::int64_t FArcSize = 0;
  bool FMultivolume = false;
  bool FApplyDateAndAttr;
  std::uint32_t FdwLowDateTime, FdwHighDateTime;
  std::uint32_t FAttrToApply;
};

// The first volume of the set that FileName belongs to, when that file exists (FileName itself
// for "x.part1.rar"); false when FileName follows no volume scheme or the first one is missing.
bool FindFirstVolume(const std::wstring& FileName, std::wstring& FirstVolume);

// The file an extracted entry is written to, opened for reading and writing, not shared, and
// closed with the stream. A file that is not there yet is made new; anything else (an existing
// file, a name the system refuses) goes the way of a plain create-or-replace, with its result
// and error (EFCreateError). Under Wine writing into a file made new is about a fifth faster
// than writing into one made by create-or-replace.
THandleStream* CreateExtractedFile(const std::wstring& FileName);
// The file an entry bound for FinalName is written to first: a new temporary file beside it,
// marked for deletion until the entry is complete (see CreateOwnTempFile); TempName receives its
// name. EFCreateError naming FinalName when it cannot be made.
THandleStream* CreateExtractedTempFile(const std::wstring& FinalName, std::wstring& TempName);

// ---------------------------------------------------------------------------------------------
// Readers and writers
// ---------------------------------------------------------------------------------------------

class TExtractWriter;

class I7zInArchive : public IUnknown {
 public:
  virtual void OpenArchiveFile(const std::wstring& FileName) = 0;
  virtual void OpenArchiveStream(lib7z::IInStream* Stream) = 0;
  virtual void Close() = 0;
  // Closes every file the reader opened (the archive and its volumes) and leaves the library's
  // listing in memory until Close: nothing may be read afterwards. Freeing a large archive's
  // listing costs the library an allocation or more per entry, which need not be paid at once.
  virtual void ReleaseFiles() = 0;
  virtual std::uint32_t GetNumberOfItems() = 0;
  virtual std::wstring GetItemPath(std::uint32_t Index) = 0;
  virtual std::wstring GetItemName(std::uint32_t Index) = 0;
  virtual std::int64_t GetItemSize(std::uint32_t Index) = 0;
  virtual bool GetItemIsFolder(std::uint32_t Index) = 0;
  virtual void ExtractItem(std::uint32_t Index, TStream* Stream, bool Test) = 0;
  virtual void ExtractItems(PCardArray items, std::uint32_t count, bool test, void* sender,
                            T7zGetStreamCallBack callback) = 0;
  virtual void ExtractAll(bool Test, void* Sender, T7zGetStreamCallBack Callback) = 0;
  virtual void ExtractTo(const std::wstring& Path) = 0;
  // For the stream callback of ExtractItems and ExtractAll: a stream (one reference, the
  // caller's) that writes the current entry's File, which it owns, on the extraction's writer
  // thread; File is closed after its last data, then given the time (when not zero) and the
  // attributes, as T7zStream does with ApplyDateAndAttr. A write that fails is returned by the
  // file's next write and, in any case, the entry is named among the failed ones when the
  // extraction ends (E7zRefusedItems) and its partial file removed. Every file is written and
  // closed when the extraction returns.
  // With a FinalName, File is a temporary file of CreateExtractedTempFile (FileName its name): it
  // takes FinalName only once the library has found the entry whole and every byte is written
  // (replacing a file there only with Replace); a damaged, failed or cancelled entry's temporary
  // file goes, and whatever stood at FinalName stays as it was.
  virtual lib7z::ISequentialOutStream* NewExtractedFileStream(THandleStream* File, const std::wstring& FileName,
                                                              bool ApplyDateAndAttr, std::uint32_t dwLowDateTime,
                                                              std::uint32_t dwHighDateTime, std::uint32_t Attributes,
                                                              const std::wstring& FinalName = {},
                                                              bool Replace = false) = 0;
  // Returns once the extraction's writer has closed FileName, or the file bound for that final
  // name has taken it or gone (an entry that comes twice): to be called before the file is looked
  // at or opened again.
  virtual void WaitForExtractedFile(const std::wstring& FileName) = 0;
  // The entries of the last extraction whose files are complete under their final names (by
  // archive index, in the order they were finished): what a move may delete at its source.
  virtual std::vector<std::uint32_t> ExtractedItems() = 0;
  virtual void SetPasswordCallback(void* Sender, T7zPasswordCallback Callback) = 0;
  virtual bool SetPassword(const std::wstring& Password) = 0;
  virtual void SetProgressCallback(void* Sender, T7zProgressCallback Callback) = 0;
  virtual void SetGetDestStreamCallBack(void* Sender, T7zGetResultingArchiveStreamCallBack callback) = 0;
  virtual TPropVariant GetItemProp(std::uint32_t Item, PROPID prop) = 0;
  // A property of the open archive itself (kpidErrorFlags ...); empty when it has none.
  virtual TPropVariant GetArchiveProp(PROPID prop) = 0;
  // Several properties of one item straight into Values (Count of them, the caller's to clear):
  // a listing of a large archive asks a million, and the one-by-one wrapper costs as much again.
  // On a failure every value is left empty and E7zError is raised.
  virtual void GetItemProps(std::uint32_t Item, const PROPID* Ids, PROPVARIANT* Values, std::size_t Count) = 0;
  virtual void SetHandlerProperty(const std::wstring& Name, const PROPVARIANT& Value) = 0;
  virtual TComPtr<lib7z::IOutArchive> GetUpdateHandler() = 0;
  virtual bool Back(std::wstring& NewCurrentDir) = 0;
  virtual bool OpenFTP(TFTPSettings& recFTP, TStrings*& Log) = 0;
  virtual bool FTPListPath(const std::wstring& Path, std::wstring& NewCurrentDir) = 0;
  virtual std::wstring FTPCurrentDir() = 0;
  virtual bool FTPPathExists(const std::wstring& Path) = 0;
  virtual void FTPClearCache() = 0;
  virtual std::wstring GetLastResult() = 0;
  virtual void SetFTPLogCallback(void* sender, T7zFTPLogCallback callback) = 0;
  virtual void SetFTPConfirmActionCallback(void* Sender, T7zFTPConfirmAction callback) = 0;
};

class I7zOutArchive : public IUnknown {
 public:
  virtual void AddStream(TStream* Stream, TStreamOwnership Ownership, std::uint32_t Attributes,
                         const FILETIME& CreationTime, const FILETIME& LastWriteTime, const std::wstring& PackedPath,
                         bool IsFolder, bool IsAnti) = 0;
  virtual void AddFile(const std::wstring& FileName, const std::wstring& PackedPath) = 0;
  virtual void AddFileToCustomBatchList(const std::wstring& FileName, const std::wstring& PackedPath,
                                        T7zBatchList& BatchList) = 0;
  virtual void AddFiles(const std::wstring& Dir, const std::wstring& PackedPath, const std::wstring& Wildcards,
                        bool Recurse) = 0;
  virtual void AddFilesToCustomBatchList(const std::wstring& Dir, const std::wstring& PackedPath,
                                         const std::wstring& Wildcards, bool Recurse, T7zBatchList& BatchList) = 0;
  virtual void CreateFolderTree(const std::wstring& NewDirTree, const std::wstring& PackedPath,
                                T7zBatchList& BatchList) = 0;
  virtual void SaveToFile(const std::wstring& FileName) = 0;
  virtual void SaveToStream(TStream* Stream) = 0;
  virtual void SetProgressCallback(void* Sender, T7zProgressCallback Callback) = 0;
  virtual void SetGetDestStreamCallBack(void* Sender, T7zGetResultingArchiveStreamCallBack Callback) = 0;
  virtual void SetGetSrcStreamCallBack(void* Sender, T7zGetSrcStreamCallBack Callback) = 0;
  virtual void SetGetSrcClassicStreamCallBack(void* Sender, T7zGetSrcClassicStreamCallBack Callback) = 0;
  virtual void ClearBatch() = 0;
  virtual void SetPassword(const std::wstring& Password) = 0;
  virtual void SetProperty(const std::wstring& Name, const PROPVARIANT& Value) = 0;
  virtual int GetBatchCount() = 0;
  virtual std::int64_t VolumeFileInBatch() = 0;
  virtual std::int64_t VolumeFileInBatchCust(const T7zBatchList& BatchList) = 0;
  // Update runs: Stream (owned from here on) receives the new archive; BatchItems is the batch
  // for this run, one slot per resulting item. The three differ only by name.
  virtual void RenameItem(std::unique_ptr<TStream> Stream, std::uint32_t NbrItems, T7zBatchList& BatchItems) = 0;
  virtual void AddItems(std::unique_ptr<TStream> Stream, std::uint32_t NbrItems, T7zBatchList& BatchItems) = 0;
  virtual void DeleteItems(std::unique_ptr<TStream> Stream, std::uint32_t NbrItems, T7zBatchList& BatchItems) = 0;
};

// Loads the library (its own reference for each object).
class T7zPlugin {
 public:
  explicit T7zPlugin(const std::wstring& lib);
  virtual ~T7zPlugin();
  T7zPlugin(const T7zPlugin&) = delete;
  T7zPlugin& operator=(const T7zPlugin&) = delete;
  // Creates an object of the library; a negative result is thrown.
  void CreateObject(const GUID& clsid, const GUID& iid, void** Obj);

 protected:
  HMODULE FHandle = nullptr;
  using TCreateObjectFunc = HRESULT(WINAPI*)(const GUID*, const GUID*, void**);
  TCreateObjectFunc FCreateObject = nullptr;
};

class T7zArchive : public T7zPlugin {
 public:
  explicit T7zArchive(const std::wstring& lib);
  TPropVariant GetHandlerProperty(NHandlerPropID propID);
  GUID GetLibGUIDProperty(NHandlerPropID index);
  std::wstring GetLibStringProperty(NHandlerPropID index);

 protected:
  using TGetHandlerPropertyFunc = HRESULT(WINAPI*)(PROPID, PROPVARIANT*);
  TGetHandlerPropertyFunc FGetHandlerProperty = nullptr;
  // The handler's class id: the one given at creation, else the library's default handler.
  GUID HandlerClassID();
  bool FHasClassID = false;
  GUID FClassID{};
};

// ---------------------------------------------------------------------------------------------
// The reader and the writer. Both can be derived from: the FTP reader replaces the methods it
// serves itself and keeps the reader's callbacks and password
// ---------------------------------------------------------------------------------------------

// Both start with no reference: their maker takes the first.
class T7zInArchive
    : public T7zArchive,
      public TComObject<lib7z::IArchiveOpenCallback, lib7z::IArchiveOpenSetSubArchiveName,
                        lib7z::IArchiveOpenVolumeCallback, lib7z::ICryptoGetTextPassword,
                        TComAlias<lib7z::IArchiveExtractCallback, lib7z::IProgress>, TComUnlisted<I7zInArchive>> {
 public:
  T7zInArchive(const std::wstring& lib, const GUID* ClassID);
  ~T7zInArchive() override;

  // I7zInArchive
  void OpenArchiveFile(const std::wstring& FileName) override;
  void OpenArchiveStream(lib7z::IInStream* Stream) override;
  void Close() override;
  void ReleaseFiles() override;
  std::uint32_t GetNumberOfItems() override;
  std::wstring GetItemPath(std::uint32_t Index) override;
  std::wstring GetItemName(std::uint32_t Index) override;
  std::int64_t GetItemSize(std::uint32_t Index) override;
  bool GetItemIsFolder(std::uint32_t Index) override;
  void ExtractItem(std::uint32_t Index, TStream* Stream, bool Test) override;
  void ExtractItems(PCardArray items, std::uint32_t count, bool test, void* sender,
                    T7zGetStreamCallBack callback) override;
  void ExtractAll(bool Test, void* Sender, T7zGetStreamCallBack Callback) override;
  void ExtractTo(const std::wstring& Path) override;
  lib7z::ISequentialOutStream* NewExtractedFileStream(THandleStream* File, const std::wstring& FileName,
                                                      bool ApplyDateAndAttr, std::uint32_t dwLowDateTime,
                                                      std::uint32_t dwHighDateTime, std::uint32_t Attributes,
                                                      const std::wstring& FinalName = {},
                                                      bool Replace = false) override;
  void WaitForExtractedFile(const std::wstring& FileName) override;
  std::vector<std::uint32_t> ExtractedItems() override { return FExtracted; }
  void SetPasswordCallback(void* Sender, T7zPasswordCallback Callback) override;
  bool SetPassword(const std::wstring& Password) override;
  void SetProgressCallback(void* Sender, T7zProgressCallback Callback) override;
  void SetGetDestStreamCallBack(void*, T7zGetResultingArchiveStreamCallBack) override;
  TPropVariant GetItemProp(std::uint32_t Item, PROPID prop) override;
  TPropVariant GetArchiveProp(PROPID prop) override;
  void GetItemProps(std::uint32_t Item, const PROPID* Ids, PROPVARIANT* Values, std::size_t Count) override;
  void SetHandlerProperty(const std::wstring& Name, const PROPVARIANT& Value) override;
  TComPtr<lib7z::IOutArchive> GetUpdateHandler() override;
  bool Back(std::wstring& NewCurrentDir) override;
  bool OpenFTP(TFTPSettings&, TStrings*&) override;
  bool FTPListPath(const std::wstring&, std::wstring& NewCurrentDir) override;
  std::wstring FTPCurrentDir() override;
  bool FTPPathExists(const std::wstring&) override;
  void FTPClearCache() override;
  std::wstring GetLastResult() override;
  void SetFTPLogCallback(void*, T7zFTPLogCallback) override;
  void SetFTPConfirmActionCallback(void*, T7zFTPConfirmAction) override;

  // IArchiveOpenCallback
  HRESULT STDMETHODCALLTYPE SetTotal(const lib7z::UInt64* files, const lib7z::UInt64* bytes) override;
  HRESULT STDMETHODCALLTYPE SetCompleted(const lib7z::UInt64* files, const lib7z::UInt64* bytes) override;

  // IProgress (extraction)
  HRESULT STDMETHODCALLTYPE SetTotal(lib7z::UInt64 total) override;
  HRESULT STDMETHODCALLTYPE SetCompleted(const lib7z::UInt64* completeValue) override;

  // IArchiveExtractCallback
  HRESULT STDMETHODCALLTYPE GetStream(lib7z::UInt32 index, lib7z::ISequentialOutStream** outStream,
                                      lib7z::Int32 askExtractMode) override;
  HRESULT STDMETHODCALLTYPE PrepareOperation(lib7z::Int32) override;
  HRESULT STDMETHODCALLTYPE SetOperationResult(lib7z::Int32 opRes) override;

  // IArchiveOpenVolumeCallback
  HRESULT STDMETHODCALLTYPE GetProperty(PROPID propID, PROPVARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetStream(const wchar_t* name, lib7z::IInStream** inStream) override;

  // IArchiveOpenSetSubArchiveName
  HRESULT STDMETHODCALLTYPE SetSubArchiveName(const wchar_t* name) override;

  // ICryptoGetTextPassword: asked once per open archive, then the answer is kept.
  HRESULT STDMETHODCALLTYPE CryptoGetTextPassword(BSTR* password) override;

 protected:
  lib7z::IInArchive* InArchive();

  // A file or folder below FExtractPath. Entries whose names would leave the folder are not
  // written (the library skips an item without a stream) and are reported after the run.
  HRESULT StreamBelowExtractPath(lib7z::UInt32 index, lib7z::ISequentialOutStream** outStream);

  TComPtr<lib7z::IInArchive> FInArchive;
  TStream* FStream = nullptr;
  bool FSubArchiveMode = false;
  std::wstring FSubArchiveName, FExtractPath, FInArcName, FPassword;
  bool FPasswordIsDefined = false;
  void* FExtractSender = nullptr;
  T7zGetStreamCallBack FExtractCallBack = nullptr;
  void* FPasswordSender = nullptr;
  T7zPasswordCallback FPasswordCallback = nullptr;
  void* FProgressSender = nullptr;
  T7zProgressCallback FProgressCallback = nullptr;
  std::vector<std::wstring> FRefused;
  // The adapters of the files opened for the library (one reference each), for ReleaseFiles.
  std::vector<TComPtr<T7zStream>> FFiles;
  void TrackFile(T7zStream* Stream);
  void ForgetFiles(bool Release);

  // One run of the library's Extract with the per-entry bookkeeping: every entry whose result
  // is not OK is collected, damaged files written below FExtractPath are removed afterwards,
  // and the collected entries are thrown as E7zRefusedItems.
  void RunExtract(const lib7z::UInt32* Items, lib7z::UInt32 Count, bool Test);
  // The entry's path, or "entry #N" when the library reports none.
  std::wstring ItemDisplayName(lib7z::UInt32 Index);
  lib7z::UInt32 FCurrentIndex = 0;
  std::wstring FCurrentFile;              // the file written for the current entry below FExtractPath
  std::wstring FCurrentTemp;              // the current entry's temporary file, waiting for its verdict
  std::vector<std::uint32_t> FExtracted;  // see ExtractedItems
  bool FCurrentSkipped = false;           // the current entry is already named as refused or failed
  std::vector<std::wstring> FFailed, FDamagedFiles;
  // Writes the extracted files while the library decodes on (made with the first file).
  std::unique_ptr<TExtractWriter> FWriter;
};

class T7zOutArchive : public T7zArchive,
                      public TComObject<TComAlias<lib7z::IArchiveUpdateCallback, lib7z::IProgress>,
                                        lib7z::ICryptoGetTextPassword2, TComUnlisted<I7zOutArchive>> {
 public:
  T7zOutArchive(const std::wstring& lib, const GUID* ClassID, lib7z::IOutArchive* Handler);
  ~T7zOutArchive() override;

  // I7zOutArchive
  void AddStream(TStream* Stream, TStreamOwnership Ownership, std::uint32_t Attributes, const FILETIME& CreationTime,
                 const FILETIME& LastWriteTime, const std::wstring& PackedPath, bool IsFolder, bool IsAnti) override;

  void AddFile(const std::wstring& FileName, const std::wstring& PackedPath) override;
  void AddFileToCustomBatchList(const std::wstring& FileName, const std::wstring& PackedPath,
                                T7zBatchList& BatchList) override;

  void AddFiles(const std::wstring& Dir, const std::wstring& PackedPath, const std::wstring& Wildcards,
                bool Recurse) override;

  void AddFilesToCustomBatchList(const std::wstring& Dir, const std::wstring& PackedPath, const std::wstring& Wildcards,
                                 bool Recurse, T7zBatchList& BatchList) override;

  void CreateFolderTree(const std::wstring& NewDirTree, const std::wstring& PackedPath,
                        T7zBatchList& BatchList) override;

  void SaveToFile(const std::wstring& FileName) override;
  void SaveToStream(TStream* Stream) override;
  void SetProgressCallback(void* Sender, T7zProgressCallback Callback) override;
  void SetGetDestStreamCallBack(void* Sender, T7zGetResultingArchiveStreamCallBack Callback) override;
  void SetGetSrcStreamCallBack(void* Sender, T7zGetSrcStreamCallBack Callback) override;
  void SetGetSrcClassicStreamCallBack(void* Sender, T7zGetSrcClassicStreamCallBack Callback) override;
  void ClearBatch() override;
  void SetPassword(const std::wstring& Password) override;
  void SetProperty(const std::wstring& Name, const PROPVARIANT& Value) override;
  int GetBatchCount() override;
  std::int64_t VolumeFileInBatch() override;
  std::int64_t VolumeFileInBatchCust(const T7zBatchList& BatchList) override;
  void RenameItem(std::unique_ptr<TStream> Stream, std::uint32_t NbrItems, T7zBatchList& BatchItems) override;
  void AddItems(std::unique_ptr<TStream> Stream, std::uint32_t NbrItems, T7zBatchList& BatchItems) override;
  void DeleteItems(std::unique_ptr<TStream> Stream, std::uint32_t NbrItems, T7zBatchList& BatchItems) override;

  // IProgress
  HRESULT STDMETHODCALLTYPE SetTotal(lib7z::UInt64 total) override;
  HRESULT STDMETHODCALLTYPE SetCompleted(const lib7z::UInt64* completeValue) override;

  // IArchiveUpdateCallback
  HRESULT STDMETHODCALLTYPE GetUpdateItemInfo(lib7z::UInt32 index, lib7z::Int32* newData, lib7z::Int32* newProps,
                                              lib7z::UInt32* indexInArchive) override;

  HRESULT STDMETHODCALLTYPE GetProperty(lib7z::UInt32 index, PROPID propID, PROPVARIANT* value) override;
  HRESULT STDMETHODCALLTYPE GetStream(lib7z::UInt32 index, lib7z::ISequentialInStream** inStream) override;
  HRESULT STDMETHODCALLTYPE SetOperationResult(lib7z::Int32 operationResult) override;

  // ICryptoGetTextPassword2
  HRESULT STDMETHODCALLTYPE CryptoGetTextPassword2(lib7z::Int32* passwordIsDefined, BSTR* password) override;

 protected:
  lib7z::IOutArchive* OutArchive();
  T7zBatchItem* Slot(lib7z::UInt32 index) const;

  void UpdateRun(std::unique_ptr<TStream> Stream, std::uint32_t NbrItems, T7zBatchList& BatchItems);
  static std::unique_ptr<T7zBatchItem> FileEntry(const std::wstring& FileName, const std::wstring& PackedPath,
                                                 const WIN32_FIND_DATAW& fd);

  // Returns the number of entries added for this folder and below.
  std::size_t AddFilesFromFolder(const std::wstring& Root, const std::wstring& Folder, const std::wstring& PackedPath,
                                 const std::vector<std::wstring>& Masks, bool Recurse, T7zBatchList& BatchList);

  std::vector<std::wstring> FPropPNames;
  std::vector<PROPVARIANT> FProperties;
  TComPtr<lib7z::IOutArchive> FOutArchive;
  T7zBatchList FOwnBatch;
  T7zBatchList* FBatchList = &FOwnBatch;
  void* FProgressSender = nullptr;
  T7zProgressCallback FProgressCallback = nullptr;
  std::wstring FPassword;
  void* FGetDestStreamSender = nullptr;
  T7zGetResultingArchiveStreamCallBack FGetDestStreamCallBack = nullptr;
  void* FGetSrcStreamSender = nullptr;
  T7zGetSrcStreamCallBack FGetSrcStreamCallBack = nullptr;
  void* FGetSrcClassicStreamSender = nullptr;
  T7zGetSrcClassicStreamCallBack FGetSrcClassicStreamCallBack = nullptr;
};

// Factories. ClassID chooses the format handler of this reader or writer; without one the
// library's default handler (its handler property "ClassID") is used.
TComPtr<I7zInArchive> CreateInArchive(const std::wstring& LibPath, const GUID* ClassID = nullptr);
TComPtr<I7zOutArchive> CreateOutArchive(const std::wstring& LibPath, const GUID* ClassID = nullptr);
// A writer that updates through Handler (typically GetUpdateHandler of an open reader).
TComPtr<I7zOutArchive> CreateOutArchiveFrom(const std::wstring& LibPath, lib7z::IOutArchive* Handler);

// Property helpers of a writer.
void SetStringProperty(I7zOutArchive& Arch, const std::wstring& Name, const std::wstring& Value);
void SetCardinalProperty(I7zOutArchive& Arch, const std::wstring& Name, std::uint32_t Value);
void SetOnOffProperty(I7zOutArchive& Arch, const std::wstring& Name, bool Value);
void SetCompressionLevel(I7zOutArchive& Arch, std::uint32_t Level);
void SetThreadCount(I7zOutArchive& Arch, std::uint32_t Count);
void SetCompressionMethod(I7zOutArchive& Arch, NCompressMethodID Method);
void SetFirstCoderMethod(I7zOutArchive& Arch, NCompressMethodID Method);
void SetHeaderEncryption(I7zOutArchive& Arch, bool Value);

// Local TDateTime <-> UTC FILETIME; a failed conversion raises the system error.
FILETIME DateTimeToFileTimeUTC(TDateTime DateTime);
TDateTime FileTimeToDateTimeLocal(const FILETIME& FileTime);
// Raises E7zError with the system's text for Code unless Code is S_OK (S_FALSE fails too).
void CheckHResult(HRESULT Code);
