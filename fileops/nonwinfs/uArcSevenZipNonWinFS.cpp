#include "fileops/nonwinfs/uArcSevenZipNonWinFS.h"

#include <algorithm>
#include <unordered_map>

#include "fileops/nonwinfs/uTrdNonFS.h"
#include "fileops/sevenzip/uArchivePaths.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "platform/ui/ActnList.h"
#include "platform/rtl/SysUtils.h"

using namespace lib7z;

namespace {

// Item properties of links (a tar's hard and symbolic links).
constexpr PROPID kpidSymLinkTarget = 54, kpidHardLinkTarget = 90;

struct TFormatRow {
  const wchar_t* Name;
  std::uint8_t Id;
};

// In the order of TArchiveType.
constexpr TFormatRow FormatRows[ArchiveTypeCount] = {
    {L"Unk", 0},       {L"zip", 0x01},  {L"bz2", 0x02},  {L"rar", 0x03},  {L"arj", 0x04},   {L"z", 0x05},
    {L"lzh", 0x06},    {L"7z", 0x07},   {L"cab", 0x08},  {L"nsis", 0x09}, {L"lzma", 0x0A},  {L"lzma86", 0x0B},
    {L"xz", 0x0C},     {L"ZStd", 0x0E}, {L"vhdx", 0xC4}, {L"coff", 0xC6}, {L"ext", 0xC7},   {L"vmdk", 0xC8},
    {L"vdi", 0xC9},    {L"qcow", 0xCA}, {L"gpt", 0xCB},  {L"rar5", 0xCC}, {L"IHex", 0xCD},  {L"squashfs", 0xD2},
    {L"cramfs", 0xD3}, {L"mslz", 0xD5}, {L"flv", 0xD6},  {L"swf", 0xD7},  {L"swfc", 0xD8},  {L"ntfs", 0xD9},
    {L"fat", 0xDA},    {L"mbr", 0xDB},  {L"vhd", 0xDC},  {L"pe", 0xDD},   {L"elf", 0xDE},   {L"machO", 0xDF},
    {L"udf", 0xE0},    {L"xar", 0xE1},  {L"mub", 0xE2},  {L"hfs", 0xE3},  {L"dmg", 0xE4},   {L"compound", 0xE5},
    {L"wim", 0xE6},    {L"iso", 0xE7},  {L"bkf", 0xE8},  {L"chm", 0xE9},  {L"split", 0xEA}, {L"rpm", 0xEB},
    {L"deb", 0xEC},    {L"cpio", 0xED}, {L"tar", 0xEE},  {L"gz", 0xEF}};

const std::vector<TSevenZipFormat>& Formats() {
  static const std::vector<TSevenZipFormat> f = [] {
    std::vector<TSevenZipFormat> v;
    for (const auto& r : FormatRows) v.push_back({r.Name, r.Id ? Make7zFormatClassID(r.Id) : GUID{}});
    return v;
  }();
  return f;
}

std::wstring PropText(const PROPVARIANT& v) {
  if (v.vt == VT_BSTR && v.bstrVal) {
    std::wstring s(v.bstrVal, SysStringLen(v.bstrVal));
    s.erase(std::remove_if(s.begin(), s.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }), s.end());
    return s;
  }
  return {};
}

std::int64_t PropNumber(const PROPVARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_UI1: return v.bVal;
    case VT_UI2: return v.uiVal;
    case VT_UI4: return v.ulVal;
    case VT_I8: return v.hVal.QuadPart;
    case VT_UI8: return static_cast<std::int64_t>(v.uhVal.QuadPart);
    default: return 0;
  }
}

// Frees what values read straight from the library hold (the numbers, times and flags that make
// up nearly all of them hold nothing).
void ClearProps(PROPVARIANT* Values, std::size_t Count) {
  for (std::size_t k = 0; k < Count; ++k) {
    PROPVARIANT& v = Values[k];
    switch (v.vt) {
      case VT_EMPTY:
      case VT_NULL:
      case VT_I1:
      case VT_UI1:
      case VT_I2:
      case VT_UI2:
      case VT_I4:
      case VT_UI4:
      case VT_I8:
      case VT_UI8:
      case VT_INT:
      case VT_UINT:
      case VT_BOOL:
      case VT_FILETIME: break;
      case VT_BSTR: SysFreeString(v.bstrVal); break;
      default: PropVariantClear(&v);
    }
    v.vt = VT_EMPTY;
  }
}

// "/" becomes "\\"; "." and empty segments go ("./a" of a tar made with "-C dir ." is "a").
// ".." stays: the extraction refuses it.
std::wstring WithoutDotSegments(std::wstring Path) {
  // Most paths need nothing: no "/", no empty or "." segment, no delimiter at either end.
  bool clean = !Path.empty() && Path.front() != L'\\' && Path.back() != L'\\' && Path.back() != L'.' &&
               Path.find(L'/') == std::wstring::npos && Path.find(L"\\\\") == std::wstring::npos &&
               Path.find(L".\\") == std::wstring::npos;
  if (clean) return Path;
  std::wstring r, seg;
  auto flush = [&] {
    if (!seg.empty() && seg != L".") {
      if (!r.empty()) r += L'\\';
      r += seg;
    }
    seg.clear();
  };
  for (wchar_t c : Path) {
    if (c == L'/' || c == L'\\')
      flush();
    else
      seg += c;
  }
  flush();
  return r;
}

// What the binding's callbacks are handed as their sender.
struct TExtractContext {
  TArcSevenZipNonWinFS* Location;
  TNonFSRun* Run;
  const std::wstring* Archive;
};

HRESULT SevenZipExtractGetStream(void* sender, std::uint32_t index, ISequentialOutStream** outStream) {
  auto* c = static_cast<TExtractContext*>(sender);
  return c->Location->GetExtractStreamForIndex(*c->Run, index, outStream);
}

HRESULT SevenZipProgress(void* sender, bool total, std::int64_t value) {
  auto* c = static_cast<TExtractContext*>(sender);
  return c->Location->HandleProgress(*c->Run, total, value);
}

// The library asks once per run, at the first encrypted entry. Without a password (none given,
// or the question closed) the answer is an empty one: the encrypted entries then fail as such
// and are named when the run ends, and the others are extracted.
HRESULT SevenZipPassword(void* sender, std::wstring& Password) {
  auto* c = static_cast<TExtractContext*>(sender);
  if (!c->Run->AskPassword(*c->Archive, Password)) Password.clear();
  return S_OK;
}

// The archive types whose handlers the library is asked to try, in this order, on a file that
// the signature rules do not know (a zip after leading bytes, a tar of an unusual header form,
// a zstd file that starts with a skippable frame, an xz file with stream padding).
constexpr TArchiveType ProbeTypes[] = {atZip, at7z, atTar, atXz, atZStd};

// The display name of an entry that has no name.
std::wstring NamelessEntry(std::uint32_t Index) { return L"entry #" + std::to_wstring(Index); }

}  // namespace

const TSevenZipFormat& SevenZipFormat(TArchiveType Type) { return Formats().at(Type); }

TArcSevenZipNonWinFS::TArcSevenZipNonWinFS() {
  FNonWinFSType = nwtARCQZX;
  FNonFSPIPath = L"QUAZELBROOK.QZX";
  FRefreshNeedsReopening = true;
}

TArcSevenZipNonWinFS::~TArcSevenZipNonWinFS() {
  CloseNonWinFS();
  FreeClosedArchive();
}

TArchiveType TArcSevenZipNonWinFS::CheckArchiveType(const std::wstring& FileName) {
  bLastCheckedArcType = atUnk;
  FLastCheckedFilename = FileName;
  bLastCheckedArcType = DetectArchiveType(FileName);
  if (bLastCheckedArcType == atUnk) {
    for (TArchiveType t : ProbeTypes) {
      try {
        TComPtr<I7zInArchive> probe = CreateInArchive(SevenZipLibraryPath(), &SevenZipFormat(t).ClassID);
        probe->OpenArchiveFile(FileName);
        const bool any = probe->GetNumberOfItems() > 0;
        probe->Close();
        if (any) {
          bLastCheckedArcType = t;
          break;
        }
      } catch (const Exception&) {
      }
    }
  }
  FPluginName = std::wstring(L"7zdll-") + SevenZipFormat(bLastCheckedArcType).Name;
  return bLastCheckedArcType;
}

bool TArcSevenZipNonWinFS::CanYouHandleThis(const std::wstring& FilePath) {
  TArchiveType t = CheckArchiveType(FilePath);
  CloseNonWinFS();
  return t != atUnk;
}

void TArcSevenZipNonWinFS::SetClassIDForType(TArchiveType ArcType) {
  ClassID = SevenZipFormat(ArcType).ClassID;
  // Absolute: a changed current folder must not make archives unreadable.
  Plugin = SevenZipLibraryPath();
}

void TArcSevenZipNonWinFS::SetCapsForType(TArchiveType t) {
  int caps = 64;
  if (t == atUnk || t == atZip || t == atBz2 || t == at7z || t == atXz || t == atWim || t == atTar || t == atGz)
    caps = 75;
  if (!(t == atBz2 || t == atZ || t == atLzma || t == atXz || t == atMSLZ || t == atRpm || t == atGz)) caps += 4;
  if (t == atNsis || t == atFLV || t == atSWF || t == atSWFc || t == atPe || t == atHfs || t == atComp || t == atChm)
    caps += 256;
  FNonFSCaps = caps;
}

std::int64_t TArcSevenZipNonWinFS::ArchiveIndexOf(PArcQZItem Item) const {
  auto it = std::find(FByIndex.begin(), FByIndex.end(), Item);
  return it == FByIndex.end() ? -1 : static_cast<std::int64_t>(it - FByIndex.begin());
}

std::vector<std::int64_t> TArcSevenZipNonWinFS::ArchiveIndexesOf(const std::vector<PArcQZItem>& Items) const {
  std::vector<std::int64_t> r(Items.size(), -1);
  if (Items.empty()) return r;
  std::unordered_map<PArcQZItem, std::size_t> wanted;
  for (std::size_t k = 0; k < Items.size(); ++k) wanted.emplace(Items[k], k);
  for (std::size_t i = 0; i < FByIndex.size(); ++i) {
    auto it = FByIndex[i] ? wanted.find(FByIndex[i]) : wanted.end();
    if (it != wanted.end()) r[it->second] = static_cast<std::int64_t>(i);
  }
  return r;
}

void TArcSevenZipNonWinFS::FreeClosedArchive() {
  if (!FClosedArchive) return;
  try {
    FClosedArchive->Close();
  } catch (const Exception&) {
  }
  FClosedArchive.reset();
}

void TArcSevenZipNonWinFS::CloseNonWinFS() {
  if (InArchive) {
    // The files are closed now; the library's copy of the listing is freed when the location
    // opens again or goes, not between a listing and its first showing.
    try {
      InArchive->ReleaseFiles();
    } catch (const Exception&) {
    }
    FreeClosedArchive();
    FClosedArchive = std::move(InArchive);
  }
  if (!FInnerTarFile.empty()) {
    DeleteFileW(FInnerTarFile.c_str());
    FInnerTarFile.clear();
  }
}

bool TArcSevenZipNonWinFS::OpenInnerTar(TArchiveType Type, const std::wstring& BaseName) {
  if (!(Type == atGz || Type == atBz2 || Type == atXz || Type == atZStd || Type == atLzma || Type == atLzma86 ||
        Type == atZ) ||
      InArchive->GetNumberOfItems() != 1)
    return false;
  std::wstring inner;
  try {
    inner = WithoutDotSegments(PropText(InArchive->GetItemProp(0, kpidPath).Value()));
  } catch (const Exception&) {
    return false;
  }
  if (inner.empty()) inner = BaseName;
  if (inner.size() < 4 || CompareStringOrdinal(inner.data() + inner.size() - 4, 4, L".tar", 4, TRUE) != CSTR_EQUAL)
    return false;
  wchar_t dir[MAX_PATH + 1], name[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  if (!n || n > MAX_PATH || !GetTempFileNameW(dir, L"qzt", 0, name)) return false;
  const std::wstring tmp = name;
  try {
    {
      TFileStream out(tmp, fmCreate);
      InArchive->ExtractItem(0, &out, false);
    }
    TComPtr<I7zInArchive> tar = CreateInArchive(Plugin, &SevenZipFormat(atTar).ClassID);
    tar->OpenArchiveFile(tmp);
    try {
      InArchive->Close();
    } catch (const Exception&) {
    }
    InArchive = std::move(tar);
  } catch (const Exception&) {
    // Damaged, or no tar after all: the outer archive stays, its one item the inner file.
    DeleteFileW(tmp.c_str());
    return false;
  }
  FInnerTarFile = tmp;
  ClassID = SevenZipFormat(atTar).ClassID;
  // Read only: a change would go to the temporary tar, not into the archive.
  FNonFSCaps = 64;
  return true;
}

void TArcSevenZipNonWinFS::OpenNonWinFS(const std::wstring& NonWinFSPath) {
  TArchiveType type = (SameText(NonWinFSPath, FLastCheckedFilename) && bLastCheckedArcType != atUnk)
                          ? bLastCheckedArcType
                          : CheckArchiveType(NonWinFSPath);
  if (type == atUnk) {
    FLastErrorMsg = GetPackerErrorText(14);
    throw Exception(FLastErrorMsg);
  }
  CloseNonWinFS();
  FreeClosedArchive();
  ClearItems();
  FByIndex.clear();
  FLongNonFSPath = NonWinFSPath;
  wchar_t shortName[MAX_PATH * 2];
  DWORD n = GetShortPathNameW(NonWinFSPath.c_str(), shortName, MAX_PATH * 2);
  FShortNonFSPath = n && n < MAX_PATH * 2 ? std::wstring(shortName, n) : NonWinFSPath;

  // The archive's own time stands in for entries without one.
  FILETIME arcTime{};
  WIN32_FILE_ATTRIBUTE_DATA fad;
  if (GetFileAttributesExW(NonWinFSPath.c_str(), GetFileExInfoStandard, &fad)) arcTime = fad.ftLastWriteTime;

  // The name of a nameless entry (single-stream formats).
  std::wstring baseName = ChangeFileExt(ExtractFileName(NonWinFSPath), L"");
  std::wstring ext = UpperCase(ExtractFileExt(NonWinFSPath));
  if (((ext == L".TBZ" || ext == L".TBZ2") && type == atBz2) || ((ext == L".TGZ" || ext == L".TPZ") && type == atGz) ||
      (ext == L".TAZ" && type == atZ) || (ext == L".TLZ" && (type == atLzma || type == atLzma86)) ||
      (ext == L".TXZ" && type == atXz) || ((ext == L".TZST" || ext == L".TZS") && type == atZStd))
    baseName += L".tar";
  if (ext == L".CPGZ" && type == atGz) baseName += L".cpio";
  if (type == atRpm) baseName += L".cpio.gz";
  if (type == atSWFc) baseName += L"~.swf";

  SetClassIDForType(type);
  SetCapsForType(type);
  try {
    InArchive = CreateInArchive(Plugin, &ClassID);
    NoteArchiveOpenStep(L"location: library reader made");
    if (!Password.empty()) InArchive->SetPassword(Password);
    // Decoding may use every core; handlers without threads refuse the property, which is fine.
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    PROPVARIANT mt;
    PropVariantInit(&mt);
    mt.vt = VT_UI4;
    mt.ulVal = si.dwNumberOfProcessors ? si.dwNumberOfProcessors : 1;
    try {
      InArchive->SetHandlerProperty(L"mt", mt);
    } catch (const Exception&) {
    }
    InArchive->OpenArchiveFile(NonWinFSPath);
    NoteArchiveOpenStep(L"location: archive opened by the library");
  } catch (const Exception& e) {
    InArchive.reset();
    // The build's library has no RAR handler (its source is not free): say so, not the
    // library's "class not available".
    const auto* le = dynamic_cast<const E7zError*>(&e);
    if ((type == atRar || type == atRar5) && le && le->Result() == CLASS_E_CLASSNOTAVAILABLE)
      FLastErrorMsg = GetLangConstant(L"QZArcErrRarUnsupported") + L"\r\n" + NonWinFSPath;
    else
      FLastErrorMsg = GetLangConstant(L"QZArcErrOpenArc") + L"\r\n" + NonWinFSPath + L"\r\n" + e.Message();
    throw Exception(FLastErrorMsg);
  }

  if (OpenInnerTar(type, baseName)) type = atTar;

  const std::uint32_t count = InArchive->GetNumberOfItems();
  FByIndex.assign(count, nullptr);
  FLinks.clear();
  FNameless.clear();
  FDamaged = false;
  const bool mayHoldLinks = type == atTar || type == atCpio;
  FullArcQZNonWinFSList.reserve(count);
  DeferIndex();
  bool failed = false;
  // The properties of each entry, asked in two calls: what every entry has, then what a file or a
  // folder has (a folder's sizes are not asked). The host system and the version needed to
  // extract are shown nowhere, so they are not asked: a tenth of the listing's library time.
  static constexpr PROPID HeadIds[3] = {kpidPath, kpidAttrib, kpidIsDir};
  static constexpr PROPID FileIds[5] = {kpidPackSize, kpidSize, kpidMTime, 22, 19};
  PROPVARIANT head[3], tail[5];
  for (std::uint32_t i = 0; i < count; ++i) {
    try {
      InArchive->GetItemProps(i, HeadIds, head, 3);
      std::wstring path = PropText(head[0]);
      const bool named = !path.empty();  // "./" of a tar made in its folder is named: the root
      const std::uint32_t attrs0 = static_cast<std::uint32_t>(PropNumber(head[1]));
      const bool isDir = head[2].vt == VT_BOOL && head[2].boolVal != VARIANT_FALSE;
      ClearProps(head, 3);
      if ((type == atFLV || type == atMub) && path.empty())
        path = baseName + L"." + PropText(InArchive->GetItemProp(i, kpidExtension).Value());
      while (!path.empty() && (path[0] == L'\\' || path[0] == L'/')) path.erase(0, 1);
      path = WithoutDotSegments(std::move(path));
      if (path.empty()) {
        if (count != 1) {
          // Not listed (the others keep their own indexes); one without any name is named when
          // the archive opens and when it is extracted whole.
          if (!named) FNameless.push_back(i);
          continue;
        }
        path = baseName;
      }
      const std::uint32_t attrs = isDir ? attrs0 | FILE_ATTRIBUTE_DIRECTORY : attrs0;
      const bool folder = attrs & FILE_ATTRIBUTE_DIRECTORY;
      PROPVARIANT* v = folder ? tail + 2 : tail;
      InArchive->GetItemProps(i, folder ? FileIds + 2 : FileIds, v, folder ? 3 : 5);
      TArcDetails d;
      if (!folder) {
        d.PackSize = PropNumber(tail[0]);
        d.UnpSize = PropNumber(tail[1]);
      }
      d.FileTime = tail[2].vt == VT_FILETIME ? tail[2].filetime : arcTime;
      d.Method = InternProp(tail[3]);
      d.FileCRC = PropNumber(tail[4]);
      ClearProps(v, folder ? 3 : 5);
      if (mayHoldLinks && !folder) {
        std::wstring target = PropText(InArchive->GetItemProp(i, kpidHardLinkTarget).Value());
        bool hard = !target.empty();
        if (!hard) target = PropText(InArchive->GetItemProp(i, kpidSymLinkTarget).Value());
        if (!target.empty()) FLinks.emplace(i, TEntryLink{std::move(target), hard});
      }
      PArcQZItem r = AddEntryRecord(std::move(path), d, folder);
      r->FileData.dwFileAttributes = attrs;
      FByIndex[i] = r;
    } catch (const Exception&) {
      failed = true;
    }
  }
  if (failed) {
    FLastErrorMsg = GetLangConstant(L"QZArcErrBadArchive") + L"\r\n" + NonWinFSPath;
    throw Exception(FLastErrorMsg);
  }
  NoteArchiveOpenStep(L"location: entries read");
  FLastErrorMsg.clear();
  // What the library found wrong while reading the archive's list: a cut or damaged archive
  // lists what it could read (an entry cut off shows its full size), which the user must know.
  bool damaged = false;
  try {
    const TPropVariant flags = InArchive->GetArchiveProp(kpidErrorFlags);
    const std::uint32_t bad = kpv_ErrorFlags_HeadersError | kpv_ErrorFlags_UnavailableStart |
                              kpv_ErrorFlags_UnexpectedEnd | kpv_ErrorFlags_DataError | kpv_ErrorFlags_CrcError;
    damaged = (static_cast<std::uint32_t>(PropNumber(flags.Value())) & bad) != 0 ||
              !PropText(InArchive->GetArchiveProp(kpidError).Value()).empty();
  } catch (const Exception&) {
  }
  TArcBaseNonWinFS::OpenNonWinFS(NonWinFSPath);
  NoteArchiveOpenStep(L"location: folders derived");
  FOpenWarning.clear();
  FDamaged = damaged;
  if (damaged) FOpenWarning = GetLangConstant(L"QZArcWarnDamaged") + L"\r\n" + NonWinFSPath;
  if (!FNameless.empty()) {
    if (!FOpenWarning.empty()) FOpenWarning += L"\r\n\r\n";
    FOpenWarning += GetLangConstant(L"QZArcWarnNameless");
    for (std::uint32_t i : FNameless) FOpenWarning += L"\r\n" + NamelessEntry(i);
  }
  if (!FNameClashes.empty()) {
    if (!FOpenWarning.empty()) FOpenWarning += L"\r\n\r\n";
    FOpenWarning += GetLangConstant(L"QZArcWarnNameClash");
    for (const auto& n : FNameClashes) FOpenWarning += L"\r\n" + n;
  }
}

std::uint32_t TArcSevenZipNonWinFS::InternProp(const PROPVARIANT& v) {
  if (v.vt != VT_BSTR || !v.bstrVal) return InternText({});
  std::wstring_view text(v.bstrVal, SysStringLen(v.bstrVal));
  if (text.find_first_of(L"\r\n") == std::wstring_view::npos) return InternText(text);
  return InternText(PropText(v));
}

bool TArcSevenZipNonWinFS::GetFiles(const TStringList* srcFullPaths, const std::wstring& ContainerPath,
                                    const std::wstring& dstFullPath, const std::wstring& NonFSRootDir,
                                    const std::wstring&, TAction* ActionToEnd, bool BackGround,
                                    bool NoConfirmCollision) {
  if (!NonFSProgressFactory) {
    FLastErrorMsg = GetLangConstant(L"QZUnexpectedError");
    return false;
  }
  // The worker's own location, opened here so that a failure to open is this call's.
  auto worker = std::make_unique<TArcSevenZipNonWinFS>();
  worker->Password = Password;
  try {
    worker->OpenNonWinFS(FLongNonFSPath);
  } catch (const Exception& e) {
    FLastErrorMsg = e.Message();
    return false;
  }
  std::function<void()> action;
  if (ActionToEnd) action = [ActionToEnd] { ActionToEnd->Execute(); };
  ++ThreadRunningCount;
  return StartNonFSWorker(*this, std::move(worker), opExtract, L"QZOpsTrdExtract", srcFullPaths, ContainerPath,
                          dstFullPath, NonFSRootDir, BackGround, NoConfirmCollision, std::move(action));
}

void TArcSevenZipNonWinFS::OperationThreadTerminate(TNonFSRun& Sender) {
  TArcBaseNonWinFS::OperationThreadTerminate(Sender);
  --ThreadRunningCount;
}

HRESULT TArcSevenZipNonWinFS::HandleProgress(TNonFSRun& Sender, bool Total, std::int64_t Value) {
  if (Value < 0) {
    // Damaged entries are named by the binding when the run ends, and their temporary files go
    // there; here the run is marked.
    if (-Value != 1) Sender.LastOperOnError = true;
    Sender.CurFilenameTo.clear();
    return S_OK;
  }
  if (Sender.Cancelled()) return E_ABORT;
  if (Total) {
    Sender.VolTotalToDo = Value;
  } else if (Value != 0) {
    Sender.VolTotalDone = Value;
    Sender.CurFileVolDone += static_cast<std::uint32_t>(Value) - FLastFilePosTaken;
    FLastFilePosTaken = static_cast<std::uint32_t>(Value);
  }
  Sender.UpdateProgress();
  return S_OK;
}

HRESULT TArcSevenZipNonWinFS::GetExtractStreamForIndex(TNonFSRun& Sender, std::uint32_t Index,
                                                       ISequentialOutStream** outStream) {
  *outStream = nullptr;
  Sender.CurFilenameTo.clear();
  if (Sender.Cancelled()) return E_ABORT;
  if (Index >= FByIndex.size() || !FByIndex[Index]) return S_OK;
  PArcQZItem r = FByIndex[Index];
  if (!FWriteAs.empty())
    if (auto w = FWriteAs.find(Index); w != FWriteAs.end()) r = FByIndex[w->second];
  std::wstring dest = GetExtractDestPath(r->FullPath, FDstExtractDirectory);
  if (dest.empty()) {
    Sender.Refused.push_back(r->FullPath);
    return S_OK;
  }
  if (r->IsFolder) {
    ForceExtractFolders(LongPathForm(dest));
    return S_OK;
  }
  // An entry that comes twice finds its first copy in place (or gone) before it is asked about.
  InArchive->WaitForExtractedFile(LongPathForm(dest));
  // A folder of that name (an archive holding "f" and "f\x.txt" lists and extracts both): the
  // file cannot be written there, which is said, not asked.
  const DWORD there = GetFileAttributesW(LongPathForm(dest).c_str());
  if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY)) {
    Sender.Failed.push_back(r->FullPath + L": " + SysErrorMessage(ERROR_ALREADY_EXISTS));
    return S_OK;
  }
  std::wstring target = dest;
  if (!MayWriteExisting(Sender, target)) return Sender.Cancelled() ? E_ABORT : S_OK;
  // Overwrite was the answer only when the name stayed and a file stands there; a new name
  // (Rename) never replaces anything.
  const bool renamed = target != dest;
  dest = LongPathForm(target);
  if (renamed) InArchive->WaitForExtractedFile(dest);
  const bool replace = !renamed && GetFileAttributesW(dest.c_str()) != INVALID_FILE_ATTRIBUTES;
  ForceExtractFolders(ExtractFilePath(dest));
  THandleStream* out = nullptr;
  std::wstring temp;
  try {
    out = CreateExtractedTempFile(dest, temp);
  } catch (const Exception& e) {
    Sender.Failed.push_back(r->FullPath + L": " + e.Message());
    return S_OK;
  }
  Sender.CurFilenameTo = dest;
  Sender.CurFilenameFrom = r->FullPath;
  Sender.CurFileVolToHandle = UnpSizeOf(FByIndex[Index]);
  Sender.CurFileVolDone = 0;
  const FILETIME& time = FileTimeOf(r);
  // Written under a temporary name on the extraction's writer thread: the file takes its name
  // only when the entry is whole, so a file already there is replaced by complete data or not
  // at all. A failed write is named when the run ends.
  *outStream = InArchive->NewExtractedFileStream(out, temp, true, time.dwLowDateTime, time.dwHighDateTime,
                                                 r->FileData.dwFileAttributes, dest, replace);
  ++Sender.NbFilesDone;
  return S_OK;
}

void TArcSevenZipNonWinFS::DoGetFiles(TNonFSRun& Sender, const TStringList* SrcFullPaths,
                                      const std::wstring& ContainerPath, const std::wstring& dstFullPath,
                                      const std::wstring& NonFSRootDir) {
  if (!InArchive) {
    Sender.LastOperOnError = true;
    CloseNonWinFS();
    return;
  }
  FDstExtractDirectory = IncludeTrailingPathDelimiter(ExpandFileName(dstFullPath));
  FLastErrorMsg.clear();
  Sender.NbFilesDone = 0;
  FLastFilePosTaken = 0;
  Sender.ArrivalsKnown = true;
  Sender.Arrived.clear();
  TExtractContext ctx{this, &Sender, &FLongNonFSPath};
  InArchive->SetProgressCallback(&ctx, SevenZipProgress);
  InArchive->SetPasswordCallback(&ctx, SevenZipPassword);
  // The folder entries that this run makes get their own dates once their content is written
  // (writing into a folder changes its dates); folders already there keep theirs.
  struct TNewFolder {
    std::wstring Path;
    FILETIME Time;
  };
  std::vector<TNewFolder> newFolders;
  {
    const std::int64_t files = Sender.NbFilesToHandle, volume = Sender.VolTotalToDo;
    PrepareExtractLists(Sender, false, SrcFullPaths, ContainerPath, dstFullPath, NonFSRootDir);
    Sender.NbFilesToHandle = files;
    Sender.VolTotalToDo = volume;
    std::unordered_map<std::wstring_view, PArcQZItem> folderEntries;
    for (PArcQZItem r : FByIndex)
      if (r && r->IsFolder) folderEntries.emplace(r->FullPath, r);
    for (const std::wstring& f : lFolderList) {
      if (folderEntries.empty()) break;
      auto it = folderEntries.find(f);
      if (it == folderEntries.end()) continue;
      const FILETIME& t = FileTimeOf(it->second);
      const std::wstring d = GetExtractDestPath(f, FDstExtractDirectory);
      if (!d.empty() && (t.dwLowDateTime || t.dwHighDateTime) &&
          GetFileAttributesW(LongPathForm(d).c_str()) == INVALID_FILE_ATTRIBUTES)
        newFolders.push_back({LongPathForm(d), t});
    }
    std::sort(newFolders.begin(), newFolders.end(),
              [](const TNewFolder& a, const TNewFolder& b) { return a.Path.size() > b.Path.size(); });
  }
  PrepareExtractLists(Sender, true, SrcFullPaths, ContainerPath, dstFullPath, NonFSRootDir);

  // Links are not extracted as the library hands them over: a hard link's own data are empty
  // and a symbolic link's are the name it points to (see below).
  std::vector<std::uint32_t> positions, hardLinks, symLinks;
  for (std::uint32_t index = 0; index < FByIndex.size(); ++index) {
    PArcQZItem r = FByIndex[index];
    if (!r || r->IsFolder || !std::binary_search(lFileList.begin(), lFileList.end(), r->FullPath)) continue;
    if (!FLinks.empty())
      if (auto l = FLinks.find(index); l != FLinks.end()) {
        (l->second.Hard ? hardLinks : symLinks).push_back(index);
        continue;
      }
    positions.push_back(index);
  }
  lFileList.clear();
  lFolderList.clear();
  // Entries without a name are named when the whole archive is extracted.
  if (!SrcFullPaths)
    for (std::uint32_t i : FNameless)
      Sender.Failed.push_back(NamelessEntry(i) + L": " + GetLangConstant(L"QZArcErrNoName"));

  std::vector<std::uint32_t> arrived;
  bool aborted = false;
  // One pass of the library over List; what arrived whole is noted (an entry written as
  // another's name counts as that entry).
  auto extract = [&](std::vector<std::uint32_t>& List) {
    if (List.empty() || aborted) return;
    FLastFilePosTaken = 0;  // each pass counts its bytes from its start
    try {
      InArchive->ExtractItems(List.data(), static_cast<std::uint32_t>(List.size()), false, &ctx,
                              SevenZipExtractGetStream);
    } catch (const E7zRefusedItems& e) {
      Sender.Refused.insert(Sender.Refused.end(), e.Items.begin(), e.Items.end());
      Sender.Failed.insert(Sender.Failed.end(), e.Failed.begin(), e.Failed.end());
    } catch (const Exception&) {
      if (!Sender.Cancelled()) {
        for (std::uint32_t i : InArchive->ExtractedItems()) arrived.push_back(i);
        Sender.Arrived = std::move(arrived);
        FWriteAs.clear();
        InArchive->SetProgressCallback(nullptr, nullptr);
        InArchive->SetPasswordCallback(nullptr, nullptr);
        CloseNonWinFS();
        Sender.LastOperOnError = true;
        throw;
      }
      aborted = true;
    }
    for (std::uint32_t i : InArchive->ExtractedItems()) {
      auto w = FWriteAs.find(i);
      arrived.push_back(w == FWriteAs.end() ? i : w->second);
    }
  };
  extract(positions);

  // A symbolic link becomes a link where the system makes one and its target stays inside the
  // destination; it is made after everything else, so that nothing of this run is written
  // through it. Otherwise it is written as a file holding the name it points to, and named.
  std::vector<std::uint32_t> asFiles;
  std::vector<std::wstring> linksAsFiles;
  for (std::uint32_t index : symLinks) {
    PArcQZItem r = FByIndex[index];
    const TEntryLink& link = FLinks.at(index);
    std::wstring target = link.Target;
    std::replace(target.begin(), target.end(), L'/', L'\\');
    const std::wstring folder = ExtractFilePath(r->FullPath);
    std::wstring inside;
    const std::wstring dest = GetExtractDestPath(r->FullPath, FDstExtractDirectory);
    bool made = false;
    if (!dest.empty() && !target.empty() && target[0] != L'\\' && SafeItemPath(folder + target, inside) &&
        GetFileAttributesW(LongPathForm(dest).c_str()) == INVALID_FILE_ATTRIBUTES) {
      PArcQZItem to = lItemsListSorted.Find(inside);
      ForceExtractFolders(LongPathForm(ExtractFilePath(dest)));
      DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
      if (to && to->IsFolder) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
      // Only a link that is there counts: a system that cannot make one may still say it did.
      made = CreateSymbolicLinkW(LongPathForm(dest).c_str(), target.c_str(), flags) &&
             (GetFileAttributesW(LongPathForm(dest).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
             GetFileAttributesW(LongPathForm(dest).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    if (made) {
      arrived.push_back(index);
    } else {
      asFiles.push_back(index);
      linksAsFiles.push_back(r->FullPath + L" -> " + link.Target);
    }
  }
  extract(asFiles);

  // A hard link gets its target's data: the target's entry is extracted again under the link's
  // name, and further links to the same target copy that file.
  std::vector<std::uint32_t> targets;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> copies;       // (link, the link written first)
  std::unordered_map<std::uint32_t, std::uint32_t> firstLinkOf;      // target -> first link
  std::unordered_map<std::wstring_view, std::uint32_t> dataEntries;  // path -> its first entry with data
  if (!hardLinks.empty())
    for (std::uint32_t i = 0; i < FByIndex.size(); ++i)
      if (FByIndex[i] && !FByIndex[i]->IsFolder && !(FLinks.count(i) && FLinks.at(i).Hard))
        dataEntries.emplace(FByIndex[i]->FullPath, i);
  for (std::uint32_t index : hardLinks) {
    PArcQZItem r = FByIndex[index];
    std::wstring target = WithoutDotSegments(FLinks.at(index).Target);
    while (!target.empty() && target[0] == L'\\') target.erase(0, 1);
    const auto found = dataEntries.find(target);
    const std::int64_t at = found == dataEntries.end() ? -1 : static_cast<std::int64_t>(found->second);
    if (at < 0) {
      Sender.Failed.push_back(r->FullPath + L": " + GetLangConstantFmt(L"QZArcErrLinkTargetMissing", {target}));
      continue;
    }
    auto [first, isNew] = firstLinkOf.emplace(static_cast<std::uint32_t>(at), index);
    if (isNew) {
      FWriteAs[static_cast<std::uint32_t>(at)] = index;
      targets.push_back(static_cast<std::uint32_t>(at));
    } else {
      copies.emplace_back(index, first->second);
    }
  }
  std::sort(targets.begin(), targets.end());
  extract(targets);
  FWriteAs.clear();
  for (const auto& [link, from] : copies) {
    if (aborted || Sender.Cancelled()) break;
    if (std::find(arrived.begin(), arrived.end(), from) == arrived.end()) {
      Sender.Failed.push_back(FByIndex[link]->FullPath + L": " +
                              GetLangConstantFmt(L"QZArcErrLinkTargetMissing", {FByIndex[from]->FullPath}));
      continue;
    }
    const std::wstring src = LongPathForm(GetExtractDestPath(FByIndex[from]->FullPath, FDstExtractDirectory));
    std::wstring dest = GetExtractDestPath(FByIndex[link]->FullPath, FDstExtractDirectory);
    if (dest.empty()) {
      Sender.Refused.push_back(FByIndex[link]->FullPath);
      continue;
    }
    if (!MayWriteExisting(Sender, dest)) continue;
    ForceExtractFolders(LongPathForm(ExtractFilePath(dest)));
    if (CopyFileW(src.c_str(), LongPathForm(dest).c_str(), FALSE))
      arrived.push_back(link);
    else
      Sender.Failed.push_back(FByIndex[link]->FullPath + L": " + SysErrorMessage(GetLastError()));
  }

  // Damaged, failed and cancelled entries left nothing (their temporary files are gone); these
  // stand complete at the destination.
  Sender.Arrived = std::move(arrived);
  InArchive->SetProgressCallback(nullptr, nullptr);
  InArchive->SetPasswordCallback(nullptr, nullptr);
  CloseNonWinFS();
  for (const TNewFolder& f : newFolders) SetFolderTimes(f.Path, nullptr, nullptr, &f.Time);

  if (aborted || Sender.Cancelled()) {
    Sender.LastOperOnError = true;
    FLastErrorMsg = GetPackerErrorText(21);
    throw Exception(FLastErrorMsg);
  }
  std::wstring msg;
  // What the model says when it opens such an archive, the end of its extraction says too.
  if (FDamaged) msg = GetLangConstant(L"QZArcWarnDamaged") + L"\r\n" + FLongNonFSPath;
  if (!Sender.Refused.empty()) {
    if (!msg.empty()) msg += L"\r\n";
    msg += GetLangConstant(L"QZArcErrRefusedEntries");
    for (const auto& s : Sender.Refused) msg += L"\r\n" + s;
  }
  if (!Sender.Failed.empty()) {
    if (!msg.empty()) msg += L"\r\n";
    msg += GetLangConstant(L"QZArcErrFailedEntries");
    for (const auto& s : Sender.Failed) msg += L"\r\n" + s;
  }
  if (!linksAsFiles.empty()) {
    if (!msg.empty()) msg += L"\r\n";
    msg += GetLangConstant(L"QZArcWarnLinksAsFiles");
    for (const auto& s : linksAsFiles) msg += L"\r\n" + s;
  }
  if (!msg.empty()) {
    Sender.LastOperOnError = true;
    Sender.dmLog += (Sender.dmLog.empty() ? L"" : L"\r\n") + msg;
    FLastErrorMsg = msg;
    throw Exception(msg);
  }
  FLastErrorMsg.clear();
}
