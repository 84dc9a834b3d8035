/*
 * Reads a dropped IDataObject once, in the constructor: the file group descriptor gives the stream
 * names and their declared sizes, and the URL formats give the address and the title. GetStream
 * later asks the same object for FileContents at a descriptor's index and turns either a stream or
 * a memory block into an IStream that the caller receives with a reference of its own. StreamName
 * and GetStream both check the index against the name list, which the constructor fills in step
 * with the size list.
 */
#include "models/list/uDroppedDataObject.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>

namespace {

// Registering a name that is already registered returns its existing id, so calling this on each
// use always yields the same format.
CLIPFORMAT Format(const wchar_t* Name) { return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(Name)); }

// The text of an HGLOBAL format (UTF-16), up to its first null and never past the block.
bool GetGlobalText(IDataObject* Data, CLIPFORMAT Fmt, std::wstring& Text) {
  FORMATETC FE{Fmt, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM M{};
  if (FAILED(Data->GetData(&FE, &M))) return false;
  bool Ok = false;
  if (M.tymed == TYMED_HGLOBAL && M.hGlobal) {
    // Size counts whole UTF-16 units in the block, so the scan below stops at the block's end even
    // when the text has no null; for example, a 10-byte block gives a Size of 5.
    const size_t Size = GlobalSize(M.hGlobal) / sizeof(wchar_t);
    if (auto* P = static_cast<const wchar_t*>(GlobalLock(M.hGlobal))) {
      size_t Len = 0;
      while (Len < Size && P[Len]) ++Len;
      Text.assign(P, Len);
      GlobalUnlock(M.hGlobal);
      Ok = true;
    }
  }
  // The medium came from GetData and is released here on every path, whatever its type.
  ReleaseStgMedium(&M);
  return Ok;
}

}  // namespace

TDataObjectDroppedData::TDataObjectDroppedData(IDataObject* Data) {
  // A null data object leaves every list and string empty, so StreamCount is 0 and GetStream
  // returns nullptr.
  if (!Data) return;
  Data->AddRef();
  FData.reset(Data);
  FORMATETC FE{Format(CFSTR_FILEDESCRIPTORW), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM M{};
  if (SUCCEEDED(FData->GetData(&FE, &M))) {
    if (M.tymed == TYMED_HGLOBAL && M.hGlobal) {
      const size_t Size = GlobalSize(M.hGlobal);
      if (auto* G = static_cast<const FILEGROUPDESCRIPTORW*>(GlobalLock(M.hGlobal))) {
        // Only the descriptors that lie inside the block are read.
        if (Size >= sizeof(UINT)) {
          // Fits is the number of whole descriptors that follow the count field; for example, a
          // block with room for 1.5 descriptors gives 1, so a cItems that claims more is cut down
          // to what the block holds.
          const size_t Fits = (Size - offsetof(FILEGROUPDESCRIPTORW, fgd)) / sizeof(FILEDESCRIPTORW);
          const size_t Count = std::min<size_t>(G->cItems, Fits);
          for (size_t i = 0; i < Count; ++i) {
            const FILEDESCRIPTORW& D = G->fgd[i];
            // wcsnlen bounds the name by MAX_PATH, so a name array without a null is never read
            // past its end.
            FNames.emplace_back(D.cFileName, wcsnlen(D.cFileName, MAX_PATH));
            // Pushed together with each name, so both vectors keep the same length and index; the
            // high and low halves are joined into 64 bits, and -1 (no FD_FILESIZE) tells GetStream
            // that no size was declared.
            FSizes.push_back(
                (D.dwFlags & FD_FILESIZE)
                    ? static_cast<std::int64_t>((static_cast<std::uint64_t>(D.nFileSizeHigh) << 32) | D.nFileSizeLow)
                    : -1);
          }
        }
        GlobalUnlock(M.hGlobal);
      }
    }
    ReleaseStgMedium(&M);
  }
  // The Unicode URL format is taken first; the moz format below fills FURL only when it is still
  // empty, but it always supplies the title.
  GetGlobalText(FData.get(), Format(CFSTR_INETURLW), FURL);
  std::wstring Moz;
  if (GetGlobalText(FData.get(), Format(L"text/x-moz-url"), Moz)) {
    // "URL\ntitle"
    size_t Br = Moz.find(L'\n');
    if (Br != std::wstring::npos) {
      FTitle = Moz.substr(Br + 1);
      while (!FTitle.empty() && (FTitle.back() == L'\r' || FTitle.back() == L'\n')) FTitle.pop_back();
      if (FURL.empty()) FURL = Moz.substr(0, Br);
    } else if (FURL.empty()) {
      // Without a line break the whole text is the URL, and no title is set.
      FURL = Moz;
    }
  }
}

TDataObjectDroppedData::~TDataObjectDroppedData() = default;

std::wstring TDataObjectDroppedData::StreamName(int Index) const {
  return Index >= 0 && Index < StreamCount() ? FNames[static_cast<size_t>(Index)] : std::wstring();
}

IStream* TDataObjectDroppedData::GetStream(int Index) const {
  if (!FData || Index < 0 || Index >= StreamCount()) return nullptr;
  // lindex carries the descriptor index, which selects that item's contents; both a stream and a
  // memory block are accepted.
  FORMATETC FE{Format(CFSTR_FILECONTENTS), nullptr, DVASPECT_CONTENT, Index, TYMED_ISTREAM | TYMED_HGLOBAL};
  STGMEDIUM M{};
  if (FAILED(FData->GetData(&FE, &M))) return nullptr;
  IStream* S = nullptr;
  if (M.tymed == TYMED_ISTREAM && M.pstm) {
    S = M.pstm;
    // The AddRef gives the caller a reference that outlives the ReleaseStgMedium below.
    S->AddRef();
  } else if (M.tymed == TYMED_HGLOBAL && M.hGlobal) {
    // A copy of the block, so that the medium can be released here; a block is often rounded up,
    // so the descriptor's size, when given, says where the data ends.
    SIZE_T Size = GlobalSize(M.hGlobal);
    // Index has already been checked against StreamCount, which is the size of FNames, and FSizes
    // has the same length.
    const std::int64_t Declared = FSizes[static_cast<size_t>(Index)];
    // Only a smaller declared size trims the stream; for example, a 4096-byte block with 1000
    // declared gives a 1000-byte stream, while 5000 declared keeps 4096.
    if (Declared >= 0 && static_cast<std::uint64_t>(Declared) < Size) Size = static_cast<SIZE_T>(Declared);
    if (const void* P = GlobalLock(M.hGlobal)) {
      // SHCreateMemStream copies the bytes, so the stream outlives the block; it returns null when
      // the stream cannot be made.
      S = SHCreateMemStream(static_cast<const BYTE*>(P), static_cast<UINT>(Size));
      GlobalUnlock(M.hGlobal);
    }
  }
  ReleaseStgMedium(&M);
  return S;
}
