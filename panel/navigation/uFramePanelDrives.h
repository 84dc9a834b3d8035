#pragma once
// The drive bar of a panel's drives side pane: a column of large buttons under section titles,
// one per drive with a fill gauge (green when empty, red when full, white when unknown), one
// per FTP site open in the panel, the four main virtual folders (Desktop, Computer, Network,
// Recycle Bin) and "More..." that opens the favourites manager. A click opens the location in
// the panel; every button but "More..." takes dropped files; each has the shell context menu of
// its location and keys (the drive letters, 0 to 4 on the keypad or the top row).
//
// The bar is rebuilt only when the drives or the FTP list change (Populate), since reading disk
// sizes is synchronous. What a button shows (hint, gauge colour) and which key does what are
// plain functions below, tested without windows.
#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/shell/libQZPIDLFcts.h"
#include "panel/navigation/uNavShellHooks.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ComPtr.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"

enum TBtnTypes { btMappedDrives, btVirtualFolders, btFTPs, btUser };

struct TBtnProperties {
  std::wstring btnCaption;
  TCustomImageList* btnImageList = nullptr;
  int btnImageIndex = -1;
  std::wstring btnHint;
  bool ggShowGauge = false;
  int ggGaugePercent = -1;
  std::int64_t ggTotalDiskSpace = -1, ggFreeDiskSpace = -1;
  TPIDL FullPIDL;  // a held special PIDL in it is left alone
  PItemIDList SimplePIDL = nullptr;
  TComPtr<IShellFolder> ShellFolder;
  TBtnTypes ButtonType = btMappedDrives;
  wchar_t DriveLetterUC = L' ';
  std::wstring DrivePath;
  UINT DriveType = DRIVE_UNKNOWN;
};

namespace qzdrives {

// Used space in percent (100 - free * 100 / total), -1 when the size is unknown.
int GaugePercent(bool SizeRead, std::int64_t Total, std::int64_t Free);
// The gauge's fill: RGB(2p, 2(100 - p), 0), white for -1 or anything above 100.
COLORREF GaugeColor(int Percent);
// The hint of a drive button. Remote is the network drive's remote name.
std::wstring DriveHint(UINT DriveType, wchar_t Letter, std::int64_t Total, std::int64_t Free,
                       const std::wstring& Remote);
// The FTP list index a "[FTP #n]" caption stands for, -1 when it stands for none.
int FTPIndexFromCaption(const std::wstring& Caption);

// What a key pressed on a focused button does: open the drive of a letter, or one of the keypad
// targets 0 (Desktop), 1 (Computer), 2 (Network), 3 (Recycle Bin), 4 ("More...").
struct TDriveKey {
  wchar_t DriveLetter = 0;  // 'A'..'Z', or 0
  int KeypadTarget = -1;    // 0..4, or -1
};
TDriveKey MapDriveKey(WORD Key);

}  // namespace qzdrives

// A drive-bar button: its record (the PIDL is freed with it); its keys reach the bar through
// OnKeyDown, which runs before the button's own (Enter and Space click it).
class TQZspTBXButton : public TSpTBXButton {
 public:
  explicit TQZspTBXButton(TComponent* AOwner) : TSpTBXButton(AOwner) {}
  ~TQZspTBXButton() override;
  std::wstring ClassName() const override { return L"TQZspTBXButton"; }
  TBtnProperties Props;
  std::unique_ptr<TNavDropTarget> DropTarget;
};

// A section title in the status-bar look.
class TQZspTBXLabel : public TSpTBXLabel {
 public:
  explicit TQZspTBXLabel(TComponent* AOwner) : TSpTBXLabel(AOwner) {}
  std::wstring ClassName() const override { return L"TQZspTBXLabel"; }

 protected:
  void Paint() override;
};

// A drive's fill gauge.
class TDriveGauge : public TCustomControl {
 public:
  explicit TDriveGauge(TComponent* AOwner) : TCustomControl(AOwner) {}
  std::wstring ClassName() const override { return L"TDriveGauge"; }
  COLORREF Fill = RGB(255, 255, 255);

 protected:
  void Paint() override;
};

using TBtnFTPClick = std::function<void(const std::wstring& aFTPConnection)>;
using TBtnPIDLClick = std::function<void(PItemIDList aPIDL)>;
using TBtnPlusClick = std::function<void()>;
using TDroppedItems = std::function<void(PItemIDList TargetID, const TIDListArray& ArrFullPIDL, int Effect)>;
using TDroppedDataNoPIDLDrive = std::function<void(IDataObject* Target, PItemIDList TargetID)>;
using TOnQuerySearchInFolderDrive = std::function<void(TObject* Sender, TStringList& FolderPaths)>;
using TOnQueryRenameDrive = std::function<void(TObject* Sender, PItemIDList aFullPIDL)>;

class TfrmPanelDrive2 : public TFrame {
 public:
  explicit TfrmPanelDrive2(TComponent* AOwner);
  ~TfrmPanelDrive2() override;
  std::wstring ClassName() const override { return L"TfrmPanelDrive2"; }

  void Populate(bool ForceRefresh);
  void UnPopulate();
  void FocusAndCheckBtn(PItemIDList aFullPIDL);
  void DKLCLanguageChanged();
  int ButtonHeight() const { return FButtonHeight; }
  void SetButtonHeight(int Value) { FButtonHeight = Value; }
  int DefaultButtonHeight() const { return FDefaultButtonHeight; }

 protected:
  // A new density grows the buttons made from then on (those shown scale with their bounds).
  void ChangeScale(int M, int D) override;

 public:
  // The drop handlers of the buttons (their drop targets call them; tests may too).
  void DropTargetEnter(TQZspTBXButton* Button, IDataObject* Data, const TDraggedItems& Items, DWORD KeyState, POINT Pt,
                       DWORD& Effect);
  void DropTargetLeave(TQZspTBXButton* Button);
  void DropTargetDrop(TQZspTBXButton* Button, IDataObject* Data, const TDraggedItems& Items, DWORD Effect);
  // Runs the context menu of a button (what a right click does).
  void ButtonContextMenu(TQZspTBXButton* Button, POINT ScreenPos);
  void ButtonKey(WORD Key);
  void ButtonClick(TQZspTBXButton* Button);

  int ButtonCount() const { return static_cast<int>(FBtnDrives.size()); }
  TQZspTBXButton* Buttons(int i) const { return FBtnDrives[static_cast<size_t>(i)]; }
  int GaugeCount() const { return static_cast<int>(FGauges.size()); }
  TDriveGauge* Gauges(int i) const { return FGauges[static_cast<size_t>(i)]; }
  int LabelCount() const { return static_cast<int>(FLabels.size()); }
  TQZspTBXLabel* Labels(int i) const { return FLabels[static_cast<size_t>(i)]; }
  TQZspTBXButton* DriveButton(wchar_t Letter) const;
  TScrollBox* PgScrller() const { return FScroller; }

  TStringList FTPList;
  std::wstring TitleMappedLabel, TitleVirtLabel, TitleFTPLabel, TitleUserLabel;

  TBtnFTPClick OnBtnFTPClick;
  TBtnPIDLClick OnBtnPIDLClick;
  TBtnPlusClick OnBtnPlusClick;
  TDroppedItems OnDropItems;
  TDroppedDataNoPIDLDrive OnDropDataNoPIDL;
  TOnQuerySearchInFolderDrive OnQuerySearchInFolder;
  TOnQueryRenameDrive OnQueryRenameDrive;
  TNavContextMenu* ContextMenu = nullptr;
  // Reads a drive's size (default: the disk-space helper); tests replace it.
  std::function<bool(const std::wstring& Root, std::int64_t& Total, std::int64_t& Free)> DiskSize;

 protected:
  void ReadTitles();
  TQZspTBXButton* AddButton(TBtnProperties&& Props);
  void AddTitle(const std::wstring& Caption, bool First);

 private:
  std::uint32_t FLogicalDrives = 0;
  std::wstring FFTPString;
  int FDefaultButtonHeight = 30;
  int FButtonHeight = 30;
  int FLabelHeight = 20;
  int FFillerHeight = 10;
  int FButtonTagUnderCtxtMenu = -1;
  int FNextTop = 0;
  std::vector<TQZspTBXButton*> FBtnDrives;
  std::vector<TDriveGauge*> FGauges;
  std::vector<TQZspTBXLabel*> FLabels;
  int FLastDropEffect = -1;
  PItemIDList FLastPIDLDropEffect = nullptr;  // not owned
  TSpTBXPanel* FPanel = nullptr;
  TScrollBox* FScroller = nullptr;
  TImageList* ImageList1 = nullptr;
  TCustomImageList* VirtualImageList1 = nullptr;  // the program's pictures of the bar
};
