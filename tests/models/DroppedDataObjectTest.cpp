// Drops read from a real OLE data object: named streams (file descriptors and contents, as
// an HGLOBAL or an IStream) and URLs with a title, saved into a folder by the shared model.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <map>

#include "common/TempDir.h"
#include "models/ModelFakes.h"
#include "models/list/uDroppedDataObject.h"

using namespace qztest;

namespace {

// Copies Size bytes into a new zero-filled moveable block of Size + Extra bytes, so any extra
// bytes at the end read as zeros.
HGLOBAL GlobalOf(const void* Data, size_t Size, size_t Extra = 0) {
  HGLOBAL G = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, Size + Extra);
  memcpy(GlobalLock(G), Data, Size);
  GlobalUnlock(G);
  return G;
}

// A source data object: HGLOBAL formats by name, and file contents per index (an HGLOBAL with
// spare bytes at its end, or an IStream).
class SourceData : public IDataObject {
 public:
  // Raw bytes for each registered clipboard format, handed out as an HGLOBAL by GetData.
  std::map<CLIPFORMAT, std::string> Globals;
  // File contents keyed by lindex; AsStream picks the medium, and an index missing from it reads
  // as false through operator[], so it comes as an HGLOBAL.
  std::map<LONG, std::string> Contents;
  std::map<LONG, bool> AsStream;
  // Starts at 1 for the caller's own hold, so a count back at 1 after the drop object goes means
  // every reference it took was given back.
  LONG Refs = 1;

  void Text(const wchar_t* Format, const std::wstring& T) {
    // Stores the UTF-16 text with its terminating null: (size + 1) * sizeof(wchar_t) bytes.
    Globals[static_cast<CLIPFORMAT>(RegisterClipboardFormatW(Format))] =
        std::string(reinterpret_cast<const char*>(T.c_str()), (T.size() + 1) * sizeof(wchar_t));
  }
  // Descriptors: names with sizes (-1: none given); Count overrides the item count.
  void Descriptors(const std::vector<std::pair<std::wstring, std::int64_t>>& Files, UINT Count = 0) {
    // The block is the item count (a UINT) followed by one FILEDESCRIPTORW per file; with Count
    // 1000 and one file, the count claims far more descriptors than the block holds.
    std::string B(sizeof(UINT) + Files.size() * sizeof(FILEDESCRIPTORW), '\0');
    auto* G = reinterpret_cast<FILEGROUPDESCRIPTORW*>(B.data());
    G->cItems = Count ? Count : static_cast<UINT>(Files.size());
    for (size_t i = 0; i < Files.size(); ++i) {
      // Names are cut to MAX_PATH - 1 characters, and the zero-filled buffer keeps the terminator.
      wcsncpy(G->fgd[i].cFileName, Files[i].first.c_str(), MAX_PATH - 1);
      // A size of -1 leaves dwFlags at zero, so no FD_FILESIZE is given; only the low DWORD of the
      // size is set.
      if (Files[i].second >= 0) {
        G->fgd[i].dwFlags = FD_FILESIZE;
        G->fgd[i].nFileSizeLow = static_cast<DWORD>(Files[i].second);
      }
    }
    Globals[static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_FILEDESCRIPTORW))] = B;
  }

  // Hands out this object for IUnknown and IDataObject only, adding a reference as COM requires.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** P) override {
    if (Iid == IID_IUnknown || Iid == IID_IDataObject) {
      *P = this;
      AddRef();
      return S_OK;
    }
    *P = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++Refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--Refs); }  // lives on the stack
  // The medium is cleared first, so pUnkForRelease is null and the receiver frees the HGLOBAL or
  // stream itself.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* FE, STGMEDIUM* M) override {
    *M = STGMEDIUM{};
    // File contents are chosen by lindex whatever tymed was asked for; an unknown index gives
    // DV_E_LINDEX.
    if (FE->cfFormat == RegisterClipboardFormatW(CFSTR_FILECONTENTS)) {
      auto It = Contents.find(FE->lindex);
      if (It == Contents.end()) return DV_E_LINDEX;
      if (AsStream[FE->lindex]) {
        M->tymed = TYMED_ISTREAM;
        M->pstm =
            SHCreateMemStream(reinterpret_cast<const BYTE*>(It->second.data()), static_cast<UINT>(It->second.size()));
      } else {
        M->tymed = TYMED_HGLOBAL;
        M->hGlobal = GlobalOf(It->second.data(), It->second.size(), 100);  // rounded up, as blocks are
      }
      return S_OK;
    }
    auto It = Globals.find(FE->cfFormat);
    // Other formats are given only when the requested tymed mask includes TYMED_HGLOBAL.
    if (It == Globals.end() || !(FE->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
    M->tymed = TYMED_HGLOBAL;
    M->hGlobal = GlobalOf(It->second.data(), It->second.size());
    return S_OK;
  }
  // The drop object needs only GetData here; the rest answer E_NOTIMPL.
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  virtual ~SourceData() = default;
};

// Dir is declared before ID so the folder exists when its PIDL is made from the path.
struct Target {
  TempDir Dir;
  PItemIDList ID = ILCreateFromPathW(Dir.Path().c_str());
  FakeModel Model;
  ~Target() { ILFree(ID); }
};

}  // namespace

// Item 0 comes as a 5-byte HGLOBAL with its declared size of 5; item 1 has no size, an odd name
// and comes as an IStream.
TEST(DroppedDataObject, StreamsAsGlobalsAndAsStreams) {
  SourceData Source;
  Source.Descriptors({{L"mail.txt", 5}, {L"..\\attachment.bin", -1}});
  Source.Contents[0] = "hello";
  Source.Contents[1] = std::string("\0\1\2\3", 4);
  Source.AsStream[1] = true;
  {
    TDataObjectDroppedData D(&Source);
    ASSERT_EQ(D.StreamCount(), 2);
    EXPECT_EQ(D.StreamName(1), L"..\\attachment.bin");
    EXPECT_TRUE(D.URL().empty());
    Target T;
    auto Files = T.Model.DoDropDataNoPIDL(D, T.ID);
    ASSERT_NE(Files, nullptr);
    EXPECT_EQ(Files->Strings(0), T.Dir / L"mail.txt");
    EXPECT_EQ(ReadAll(T.Dir / L"mail.txt"), "hello");  // the block's spare bytes left out

    IStream* S = D.GetStream(1);
    ASSERT_NE(S, nullptr);
    char Buf[8];
    ULONG Read = 0;
    // Asks for up to 8 bytes; the stream holds 4, so Read ends at 4.
    S->Read(Buf, sizeof Buf, &Read);
    S->Release();
    EXPECT_EQ(std::string(Buf, Read), std::string("\0\1\2\3", 4));
    EXPECT_EQ(D.GetStream(2), nullptr);
  }
  EXPECT_EQ(Source.Refs, 1);  // every reference given back
}

TEST(DroppedDataObject, DescriptorsPastTheBlockAreIgnored) {
  SourceData Source;
  Source.Descriptors({{L"one.txt", 1}}, 1000);  // claims 1,000 items in a block of one
  TDataObjectDroppedData D(&Source);
  // Only the descriptors that fit in the block are counted: one here.
  EXPECT_EQ(D.StreamCount(), 1);
}

TEST(DroppedDataObject, URLWithItsTitle) {
  SourceData Source;
  // CFSTR_INETURLW gives the URL; the moz-url text gives the URL on its first line and the title
  // after the newline.
  Source.Text(CFSTR_INETURLW, L"https://example.org/a");
  Source.Text(L"text/x-moz-url", L"https://example.org/a\nAn example\r\n");
  TDataObjectDroppedData D(&Source);
  EXPECT_EQ(D.StreamCount(), 0);
  EXPECT_EQ(D.URL(), L"https://example.org/a");
  // The trailing CRLF is not part of the title.
  EXPECT_EQ(D.Title(), L"An example");
  Target T;
  auto Files = T.Model.DoDropDataNoPIDL(D, T.ID);
  ASSERT_NE(Files, nullptr);
  // The title names the saved shortcut, which is written as an INI-style file with CRLF line ends.
  EXPECT_EQ(Files->Strings(0), T.Dir / L"An example.url");
  EXPECT_EQ(ReadAll(T.Dir / L"An example.url"), "[InternetShortcut]\r\nURL=https://example.org/a\r\n");

  // With only the moz-url format, both the URL and the title still come from it.
  SourceData OnlyMoz;
  OnlyMoz.Text(L"text/x-moz-url", L"https://example.org/b\nB");
  TDataObjectDroppedData E(&OnlyMoz);
  EXPECT_EQ(E.URL(), L"https://example.org/b");
  EXPECT_EQ(E.Title(), L"B");
}
