#pragma once
// The viewer's decisions that need no window: which mode a file opens in, which display a mode
// is shown by, the extension lists those decisions test, moving through the file list, which of
// the listed files are temporary copies to delete, stream addresses, and the orientation that a
// photo's EXIF block asks for. The frame (frmViewer) gathers the facts about a file and asks
// here; the tests ask with tables of facts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/settings/QuazelbrookSetting.h"  // TQZViewerMode
#include "platform/textview/ATViewer.h"              // TATViewerMode

// A sorted list of extensions (or masks) compared without case and searched by binary search:
// an extension is in the list when it equals one whole entry.
class TQZExtensionList {
 public:
  TQZExtensionList() = default;
  explicit TQZExtensionList(const std::vector<std::wstring>& Items) { Assign(Items); }
  // Items split at any of Separators (empty parts left out).
  static TQZExtensionList FromText(std::wstring_view Text, std::wstring_view Separators);
  void Assign(const std::vector<std::wstring>& Items);
  void Add(const std::wstring& Item);  // duplicates are ignored
  bool Contains(std::wstring_view Item) const;
  const std::vector<std::wstring>& Items() const { return FItems; }  // sorted
  bool Empty() const { return FItems.empty(); }
  // The entries joined by Separator, sorted.
  std::wstring Join(const std::wstring& Separator) const;

 private:
  std::vector<std::wstring> FItems;
};

// The literal lists of the viewer.
const TQZExtensionList& SumatraExtensions();
const TQZExtensionList& MediaExtensions();
const TQZExtensionList& PlaylistMasks();  // "*.m3u" ... ; tested with "*." + the extension
// The pictures our own image view reads: our picture classes, then WICExts, then the drawing
// and vector formats our decoders add.
TQZExtensionList BuildImageExtensions(const std::vector<std::wstring>& WICExts);
extern const wchar_t* const DefaultPEExtensions;  // "exe,dll,ocx,drv,vxd,sys,386"

// What ShowFile knows about a file when it chooses its mode.
struct TModeFacts {
  int ForcedMode = -1;                    // GetForcedViewModeForFile: 0..11, else none
  bool ModeDetect = true;                 // the setting "ModeDetect"
  TQZViewerMode ModeToUse = vQZmodeText;  // kept while detection is off
  std::int64_t Size = 0;
  TATViewerMode Detected = vmodeText;  // the text view's detection
  bool IsImage = false;                // extension in the image list
  bool IsWMPMedia = false;             // ".ext" in the Windows Media Player list
  bool IsMedia = false;                // extension in the media list
  bool IsPE = false;                   // extension in the executable list
  bool HasPreviewHandler = false;      // a preview handler (not a thumbnail provider alone)
  bool SumatraInstalled = false;
  bool IsSumatraExt = false;
  std::wstring Extension;  // without the dot
};
struct TModeChoice {
  TQZViewerMode Mode = vQZmodeText;
  bool Preview = false;  // P: the preview-handler host may show the file
};
// The mode a file opens in (before its display is chosen).
TModeChoice ChooseViewerMode(const TModeFacts& Facts);
// The text view's detection as a viewer mode.
TQZViewerMode ViewerModeOfDetected(TATViewerMode Detected);
// Whether the mode's handler first offers the file to the source view (Unicode, RTF and Web are
// offered by ShowFile; Text by its own handler).
bool ModeTriesSourceView(TQZViewerMode Mode);
// The mode whose handler runs for a chosen mode once the source view declined: Unicode and the
// forced "Windows" mode go to the preview-handler host only with P and an extension other than
// txt, csv and xml; a forced "Windows" mode without P shows text.
TQZViewerMode HandlerModeFor(TQZViewerMode Mode, bool Preview, std::wstring_view Extension);

// Whether a file's first bytes are an MPEG transport stream: the sync byte 0x47 at the start of
// every 188-byte packet (or 192-byte, behind a 4-byte time code), from some offset within the
// first packet. ".ts" names both such streams and TypeScript sources, which are text.
bool IsMpegTransportStream(const std::uint8_t* Data, std::size_t Size);
// Whether a media file of this extension is told from text by its content first.
bool MediaExtensionMayBeText(std::wstring_view Extension);

// The web display (a browser control) does not exist in this build. A file the web mode was
// chosen for goes instead to the picture display when it is a picture (IsImage), to the text
// view (or the source view, which the Text and Unicode handlers offer it to) when its content is
// text (Content: ATDetectContentMode of its first bytes), else to the binary view.
TQZViewerMode WebFallbackMode(bool IsImage, TATViewerMode Content);

// Above this size (250 MiB) no file is highlighted in the source view.
constexpr std::int64_t SourceViewSizeLimit = 262144000;

// The protocols of media stream addresses ("rtsp:", "http:" ...).
bool IsMediaStreamURL(std::wstring_view Path);

// Moving through a list of Count entries from Current: the new position, or -1 when there is
// nowhere to go (the end without repeat, or a list of one).
int NextListIndex(int Current, int Count, bool Repeat);
int PrevListIndex(int Current, int Count, bool Repeat);

// Temporary copies: a listed path is deleted when it lies in the temporary folder TempFolder
// (with its trailing backslash). The folder of the first path is removed afterwards (when empty)
// only when it lies below TempFolder, never the temporary folder itself. "\\?\" prefixes and
// case are ignored; a path that merely contains the folder's text elsewhere does not count.
bool IsInTempFolder(const std::wstring& Path, const std::wstring& TempFolder);
// The folder to remove after the deletions, empty when none.
std::wstring TempFolderToRemove(const std::wstring& FirstPath, const std::wstring& TempFolder);

// EXIF orientation of a JPEG (the tag 274 of IFD0 in its APP1 "Exif" block): 1..8, or 0 when the
// data holds none (not a JPEG, no EXIF, a damaged block). Only the first Size bytes are read.
int ReadJpegExifOrientation(const std::uint8_t* Data, std::size_t Size);
// The clockwise rotation (0, 90, 180, 270) the viewer applies for an orientation: 3 -> 180,
// 6 -> 90, 8 -> 270; anything else none.
int RotationOfOrientation(int Orientation);

// The caption of a mode's toolbar item ("Text", "Binary" ... "WLX").
std::wstring ViewerModeCaption(TQZViewerMode Mode);
