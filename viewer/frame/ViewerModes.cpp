/*
 * Decides how the viewer frame shows a file: extension lists that ignore case, the viewer mode
 * chosen from detected facts and options, content checks for MPEG transport streams and JPEG EXIF
 * orientation, and helpers for playlist stepping, temporary folders and mode captions.
 * TQZExtensionList keeps its items sorted with AnsiCompareText and free of case-insensitive
 * duplicates, so Contains is a binary search. The fixed lists are function-local statics, built
 * once on first use. ChooseViewerMode applies its rules in a fixed order, where a later rule
 * overrides an earlier one.
 */
#include "viewer/frame/ViewerModes.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace {

// Lists sort and search with the same folding, so that binary search finds what sorting placed.
bool LessFolded(std::wstring_view A, std::wstring_view B) { return AnsiCompareText(A, B) < 0; }

}  // namespace

// Text is split at Separators, empty parts (for example from doubled separators) are dropped, and
// the rest go through Add. The order and repeats in Text therefore do not matter.
TQZExtensionList TQZExtensionList::FromText(std::wstring_view Text, std::wstring_view Separators) {
  TQZExtensionList L;
  std::vector<std::wstring> Parts;
  for (std::wstring& P : SplitString(Text, Separators))
    if (!P.empty()) Parts.push_back(std::move(P));
  L.Assign(Parts);
  return L;
}

void TQZExtensionList::Assign(const std::vector<std::wstring>& Items) {
  FItems.clear();
  for (const std::wstring& I : Items) Add(I);
}

// The item is inserted at its lower bound, which keeps the sorted order Contains relies on. An
// item equal to one already held, ignoring case, is dropped: adding "MP3" after "mp3" keeps "mp3".
void TQZExtensionList::Add(const std::wstring& Item) {
  if (Item.empty()) return;
  auto It = std::lower_bound(FItems.begin(), FItems.end(), Item, LessFolded);
  if (It != FItems.end() && AnsiSameText(*It, Item)) return;
  FItems.insert(It, Item);
}

bool TQZExtensionList::Contains(std::wstring_view Item) const {
  if (Item.empty()) return false;
  auto It = std::lower_bound(FItems.begin(), FItems.end(), Item, LessFolded);
  return It != FItems.end() && AnsiSameText(*It, Item);
}

std::wstring TQZExtensionList::Join(const std::wstring& Separator) const {
  std::wstring R;
  // The separator goes only between items, so one item gives no separator and an empty list gives
  // an empty string.
  for (std::size_t i = 0; i < FItems.size(); ++i) R += (i ? Separator : std::wstring()) + FItems[i];
  return R;
}

const TQZExtensionList& SumatraExtensions() {
  static const TQZExtensionList L = TQZExtensionList::FromText(
      L"pdf xps oxps djvu cbz cbr cb7 cbt chm epub mobi fb2 fb2z zfb2 fb2.zip pdb prc xps", L" ");
  return L;
}

const TQZExtensionList& MediaExtensions() {
  static const TQZExtensionList L = TQZExtensionList::FromText(
      L"3ga 669 a52 aac ac3 adt adts aif aifc aiff amr aob ape awb caf dts flac it kar m4a m4b m4p m5p mka mlp mod mpa "
      L"mp1 mp2 mp3 mpc mpga mus oga ogg oma opus qcp ra rmi s3m sid spx thd tta voc vqf w64 wav wma wv xa xm 3g2 3gp "
      L"3gp2 3gpp amv asf avi bik divx drc dv f4v flv gvi gxf iso m1v m2v m2t m2ts m4v mkv mov mp2 mp2v mp4 mp4v mpe "
      L"mpeg mpeg1 mpeg2 mpeg4 mpg mpv2 mts mtv mxf mxg nsv nuv ogg ogm ogv ogx ps rec rm rmvb rpl thp tod ts tts txd "
      L"vob vro webm wm wmv wtv xesc",
      L" ");
  return L;
}

// The masks are kept whole, "*." included, so Contains matches a mask's text and not a bare
// extension.
const TQZExtensionList& PlaylistMasks() {
  static const TQZExtensionList L = TQZExtensionList::FromText(
      L"*.asx;*.wax;*.wvx;*.wmx;*.lap;*.m3u;*.m3u8;*.bsl;*.mpcpl;*.pls;*.wpl;*.zpl;*.xspf;*.xml;*.txt", L";");
  return L;
}

TQZExtensionList BuildImageExtensions(const std::vector<std::wstring>& WICExts) {
  // The picture classes of the program (bitmaps, icons, metafiles, JPEG, PNG, GIF, TIFF).
  TQZExtensionList L =
      TQZExtensionList::FromText(L"bmp;dib;rle;ico;cur;emf;wmf;jpg;jpeg;jpe;jfif;png;gif;tif;tiff", L";");
  // The WIC codec extensions are merged in, and any that repeat the built-in ones are dropped.
  for (const std::wstring& E : WICExts) L.Add(E);
  for (const wchar_t* E : {L"svg", L"qoi", L"dwg", L"dwf", L"dxf"}) L.Add(E);
  return L;
}

const wchar_t* const DefaultPEExtensions = L"exe,dll,ocx,drv,vxd,sys,386";

// Detected text-view kinds keep their mode. None, binary and media all end up as binary.
TQZViewerMode ViewerModeOfDetected(TATViewerMode Detected) {
  switch (Detected) {
    case vmodeText: return vQZmodeText;
    case vmodeHex: return vQZmodeHex;
    case vmodeUnicode: return vQZmodeUnicode;
    case vmodeRTF: return vQZmodeRTF;
    case vmodeWeb: return vQZmodeWeb;
    case vmodeWLX: return vQZmodeWLX;
    case vmodeNone:
    case vmodeBinary:
    case vmodeMedia: break;
  }
  return vQZmodeBinary;
}

TModeChoice ChooseViewerMode(const TModeFacts& F) {
  TModeChoice C;
  // A forced mode in range wins over every other rule, even for an empty file. A negative value
  // means no mode is forced.
  if (F.ForcedMode >= 0 && F.ForcedMode <= vQZmodeWLX) {
    C.Mode = static_cast<TQZViewerMode>(F.ForcedMode);
    return C;
  }
  if (!F.ModeDetect) {
    C.Mode = F.ModeToUse;
    return C;
  }
  // An empty file always opens as text when detection is on.
  if (F.Size == 0) {
    C.Mode = vQZmodeText;
    return C;
  }
  // Each later rule overrides the earlier ones.
  C.Mode = ViewerModeOfDetected(F.Detected);
  if (F.IsImage) C.Mode = vQZmodeImage;
  if (F.IsWMPMedia || F.IsMedia) C.Mode = vQZmodeVideo;
  if (F.IsPE) C.Mode = vQZmodeBinary;
  C.Preview = F.HasPreviewHandler;
  if (F.SumatraInstalled && F.IsSumatraExt) C.Mode = vQZmodeSumatra;
  // The extension is compared in upper case, so "gif" also turns into web mode, overriding even
  // Sumatra and PE. With a preview handler it then becomes OLE below.
  if (UpperCase(F.Extension) == L"GIF") C.Mode = vQZmodeWeb;
  // A preview handler shows what the text view would only show as bytes or as a page.
  if (C.Preview && (C.Mode == vQZmodeBinary || C.Mode == vQZmodeWeb)) C.Mode = vQZmodeOLE;
  return C;
}

bool ModeTriesSourceView(TQZViewerMode Mode) {
  return Mode == vQZmodeText || Mode == vQZmodeUnicode || Mode == vQZmodeRTF || Mode == vQZmodeWeb;
}

// Plain-text extensions (txt, csv, xml) keep the text view even when a preview handler exists.
// Otherwise a handler turns Unicode and OLE into OLE, and OLE without a handler falls back to
// text.
TQZViewerMode HandlerModeFor(TQZViewerMode Mode, bool Preview, std::wstring_view Extension) {
  const std::wstring E = LowerCase(Extension);
  const bool PlainText = E == L"txt" || E == L"csv" || E == L"xml";
  switch (Mode) {
    case vQZmodeUnicode: return Preview && !PlainText ? vQZmodeOLE : vQZmodeUnicode;
    case vQZmodeOLE: return Preview && !PlainText ? vQZmodeOLE : vQZmodeText;
    default: return Mode;
  }
}

// Looks for the sync byte 0x47 repeating at a fixed stride. It tries 188-byte packets and 192-byte
// packets (which have 4 bytes of time code before each sync byte), at every start offset within
// one packet.
bool IsMpegTransportStream(const std::uint8_t* D, std::size_t N) {
  if (!D) return false;
  for (const std::size_t Packet : {std::size_t(188), std::size_t(192)}) {
    const std::size_t Lead = Packet - 188;  // the time code before each packet's sync byte
    for (std::size_t Start = Lead; Start < Packet && Start < N; ++Start) {
      // Up to five packets. From the file's start, a file of one whole packet counts; a stream
      // cut within a packet needs three in a row, as text may hold a "G" here and there.
      const std::size_t Available = (N - Start + Packet - 1) / Packet;
      const std::size_t Need = std::min<std::size_t>(5, Available);
      // At the stream's start, two packets are needed, or a file of exactly one packet. For
      // example, N = 188 gives Need 1 but is still checked. At any other offset, three packets are
      // needed.
      if (Start == Lead ? Need < 2 && N != Packet : Need < 3) continue;
      std::size_t k = 0;
      while (k < Need && D[Start + k * Packet] == 0x47) ++k;
      if (k == Need) return true;
    }
  }
  return false;
}

// Of the media extensions, only "ts" (compared without case) is treated as possibly text.
bool MediaExtensionMayBeText(std::wstring_view Extension) { return AnsiSameText(Extension, L"ts"); }

// An image maps to image mode, and the text-view kinds keep their mode. Anything else maps to
// binary.
TQZViewerMode WebFallbackMode(bool IsImage, TATViewerMode Content) {
  if (IsImage) return vQZmodeImage;
  switch (Content) {
    case vmodeText: return vQZmodeText;
    case vmodeUnicode: return vQZmodeUnicode;
    case vmodeRTF: return vQZmodeRTF;
    default: return vQZmodeBinary;
  }
}

bool IsMediaStreamURL(std::wstring_view Path) {
  static const TQZExtensionList Protocols = TQZExtensionList::FromText(
      L"bluray cache concat crypto data file ftp hls+http hls+file http https mms mmsh pipe rtmp rtmpe rtmps rtmpt "
      L"rtmpte rtmpts sftp rtp rtsp sctp srtp tcp tls udp unix",
      L" ");
  // Only the text before the first colon is checked. A drive path such as "C:\a.mp4" gives "C",
  // which is not a protocol, and a leading colon returns false.
  const std::size_t Colon = Path.find(L':');
  if (Colon == std::wstring_view::npos || Colon == 0) return false;
  return Protocols.Contains(Path.substr(0, Colon));
}

// For example, with Count 3: Current 1 gives 2; Current 2 gives 0 when repeating, else -1; Current
// -1 gives 0. A single item is never repeated, so it gives -1.
int NextListIndex(int Current, int Count, bool Repeat) {
  if (Count <= 0) return -1;
  if (Current >= Count - 1) return Repeat && Count > 1 ? 0 : -1;
  return Current < 0 ? 0 : Current + 1;
}

// Index 0 wraps to the last item only when repeating with more than one item. A Current past the
// end is clamped, so 7 of 3 gives 2.
int PrevListIndex(int Current, int Count, bool Repeat) {
  if (Count <= 0) return -1;
  if (Current <= 0) return Repeat && Count > 1 ? Count - 1 : -1;
  return std::min(Current, Count) - 1;
}

namespace {

std::wstring NormalizedPath(std::wstring P) {
  if (StartsText(L"\\\\?\\UNC\\", P))
    P = L"\\\\" + P.substr(8);
  else if (StartsText(L"\\\\?\\", P))
    P.erase(0, 4);
  for (wchar_t& C : P)
    if (C == L'/') C = L'\\';
  return AnsiUpperCase(P);
}

}  // namespace

bool IsInTempFolder(const std::wstring& Path, const std::wstring& TempFolder) {
  if (TempFolder.empty()) return false;
  const std::wstring T = NormalizedPath(IncludeTrailingPathDelimiter(TempFolder));
  const std::wstring P = NormalizedPath(Path);
  // The path must be strictly longer than the folder plus its trailing backslash. The folder
  // itself therefore does not count, and "C:\TEMP2" does not match "C:\TEMP".
  return P.size() > T.size() && P.compare(0, T.size(), T) == 0;
}

std::wstring TempFolderToRemove(const std::wstring& FirstPath, const std::wstring& TempFolder) {
  const std::wstring Folder = ExtractFileDir(FirstPath);
  // Only a folder below the temporary folder: removing the temporary folder itself (files that
  // lay directly in it) would take the folder from every other program.
  if (Folder.empty() || !IsInTempFolder(Folder, TempFolder)) return std::wstring();
  return Folder;
}

// Walks the JPEG marker segments after the start-of-image marker, skipping each by its big-endian
// length, up to an APP1 "Exif" segment. In that segment it reads the TIFF header and the first
// IFD's orientation tag. Any malformed or missing piece gives 0.
int ReadJpegExifOrientation(const std::uint8_t* D, std::size_t N) {
  if (!D || N < 4 || D[0] != 0xFF || D[1] != 0xD8) return 0;
  std::size_t P = 2;
  while (P + 4 <= N) {
    if (D[P] != 0xFF) return 0;
    const std::uint8_t Marker = D[P + 1];
    if (Marker == 0xFF) {  // fill byte
      ++P;
      continue;
    }
    if (Marker == 0xD9 || Marker == 0xDA) return 0;  // end of image, start of scan: no EXIF before
    // The length counts its own two bytes, so anything below 2 is rejected and the payload is Len
    // - 2.
    const std::size_t Len = (std::size_t(D[P + 2]) << 8) | D[P + 3];
    if (Len < 2 || P + 2 + Len > N) return 0;
    const std::uint8_t* Seg = D + P + 4;
    const std::size_t SegLen = Len - 2;
    // 14 bytes is the 6-byte "Exif" header plus the 8-byte TIFF header that is read next.
    if (Marker == 0xE1 && SegLen >= 14 && std::equal(Seg, Seg + 6, reinterpret_cast<const std::uint8_t*>("Exif\0\0"))) {
      const std::uint8_t* T = Seg + 6;  // the TIFF header
      const std::size_t TLen = SegLen - 6;
      bool Little;
      if (T[0] == 'I' && T[1] == 'I')
        Little = true;
      else if (T[0] == 'M' && T[1] == 'M')
        Little = false;
      else
        return 0;
      auto U16 = [&](std::size_t O) -> unsigned { return Little ? T[O] | (T[O + 1] << 8) : (T[O] << 8) | T[O + 1]; };
      auto U32 = [&](std::size_t O) -> std::size_t {
        return Little ? std::size_t(T[O]) | (std::size_t(T[O + 1]) << 8) | (std::size_t(T[O + 2]) << 16) |
                            (std::size_t(T[O + 3]) << 24)
                      : (std::size_t(T[O]) << 24) | (std::size_t(T[O + 1]) << 16) | (std::size_t(T[O + 2]) << 8) |
                            std::size_t(T[O + 3]);
      };
      if (U16(2) != 42) return 0;
      const std::size_t Ifd = U32(4);
      // The IFD offset is relative to the TIFF header and must leave room for the 2-byte entry
      // count.
      if (Ifd < 8 || Ifd + 2 > TLen) return 0;
      const unsigned Count = U16(Ifd);
      for (unsigned i = 0; i < Count; ++i) {
        // Entries are 12 bytes each and follow the count. Each one is bounds-checked before it is
        // read.
        const std::size_t E = Ifd + 2 + std::size_t(i) * 12;
        if (E + 12 > TLen) return 0;
        if (U16(E) != 274) continue;
        // SHORT, one value, held in the entry itself.
        if (U16(E + 2) != 3 || U32(E + 4) < 1) return 0;
        const unsigned V = U16(E + 8);
        // Only the EXIF orientations 1 to 8 are returned. Any other value gives 0.
        return V >= 1 && V <= 8 ? int(V) : 0;
      }
      return 0;
    }
    P += 2 + Len;
  }
  return 0;
}

// Only the pure rotations map to angles. Orientation 1 and the mirrored orientations give 0.
int RotationOfOrientation(int Orientation) {
  switch (Orientation) {
    case 3: return 180;
    case 6: return 90;
    case 8: return 270;
    default: return 0;
  }
}

std::wstring ViewerModeCaption(TQZViewerMode Mode) {
  static const wchar_t* const Captions[] = {L"Text", L"Binary",  L"Hexa", L"Unicode",    L"U-Hex", L"rtf",
                                            L"MM",   L"Windows", L"Web",  L"SumatraPDF", L"MM",    L"WLX"};
  // Modes past vQZmodeWLX have no caption and give an empty string.
  return Mode <= vQZmodeWLX ? Captions[Mode] : std::wstring();
}
