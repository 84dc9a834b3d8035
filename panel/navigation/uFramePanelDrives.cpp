/*
 * Builds and runs the drive bar: a scrolling column of titled groups holding a button for each
 * drive the shell lists under Computer, each FTP site, the four virtual folders and one favourites
 * button. Populate rebuilds everything only when the drive mask or the FTP list text has changed,
 * or when forced. It calls UnPopulate, then AddTitle and AddButton, which stack controls downward
 * by advancing FNextTop. Clicks, keys, context menus and OLE drops on the buttons are passed to
 * the frame's callbacks. During a drag the last drop effect is cached per target PIDL until the
 * drag leaves or moves to another button.
 */
#include "panel/navigation/uFramePanelDrives.h"

#include <algorithm>

#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "foundation/ui/QZCommonsUI.h"
#include "foundation/ui/clsQZImageList.h"
#include "foundation/ui/libShellExecute.h"
#include "foundation/ui/uQZImages.h"
#include "platform/rtl/ComPtr.h"
#include "platform/rtl/OwnedPIDL.h"
#include "platform/rtl/SysUtils.h"

namespace {
// Places in VirtualImageList1.
constexpr int kFolderHeartImage = 0, kFTPImage = 1;

// Each hint line starts with kBullet, and lines are joined with kLineBreak.
constexpr const wchar_t* kBullet = L"\u2022 ";
constexpr const wchar_t* kLineBreak = L"\r\n";

std::wstring PressText(const std::wstring& Key) { return GetLangConstantFmt(L"QZPressKey", {Key}); }
std::wstring NumPadText(int N) { return GetLangConstantFmt(L"QZNumPad", {std::to_wstring(N)}); }

// A total of zero or less is treated as a drive that is not ready, so no free or total figures are
// shown.
std::wstring SizeLine(std::int64_t Total, std::int64_t Free) {
  if (Total <= 0) return kBullet + GetLangConstant(L"QZDiskNotReady");
  return kBullet + GetLangConstantFmt(L"QZDiskFreeSpaceDynUnit", {FormatFileSize(255, static_cast<double>(Free)),
                                                                  FormatFileSize(255, static_cast<double>(Total))});
}

}  // namespace

// ---- what buttons show -------------------------------------------------------------------------

int qzdrives::GaugePercent(bool SizeRead, std::int64_t Total, std::int64_t Free) {
  // -1 means "no gauge value", which GaugeColor turns white. Example: Total 200, Free 50 gives 100
  // - 5000/200 = 75.
  if (!SizeRead || Total <= 0) return -1;
  return static_cast<int>(100 - Free * 100 / Total);
}

// Moves from green to red as the disk fills. Examples: 0 gives RGB(0,200,0), 75 gives
// RGB(150,50,0), 100 gives RGB(200,0,0).
COLORREF qzdrives::GaugeColor(int Percent) {
  if (Percent < 0 || Percent > 100) return RGB(255, 255, 255);
  return RGB(2 * Percent, 2 * (100 - Percent), 0);
}

// Drives A and B get only the key line, after a line break, with no size line. Remote drives add
// their remote name first. Any other type, such as a drive with no root, gets an empty hint.
std::wstring qzdrives::DriveHint(UINT DriveType, wchar_t Letter, std::int64_t Total, std::int64_t Free,
                                 const std::wstring& Remote) {
  const std::wstring Press = kBullet + PressText(std::wstring(1, Letter));
  switch (DriveType) {
    case DRIVE_UNKNOWN:
    case DRIVE_REMOVABLE:
    case DRIVE_FIXED:
    case DRIVE_CDROM:
    case DRIVE_RAMDISK:
      if (Letter == L'A' || Letter == L'B') return kLineBreak + Press;
      return SizeLine(Total, Free) + kLineBreak + Press;
    case DRIVE_REMOTE: return kBullet + Remote + kLineBreak + SizeLine(Total, Free) + kLineBreak + Press;
    default: return std::wstring();  // no root, or a type this bar does not know
  }
}

// Reads back the number Populate writes into "[FTP #n]" and returns it zero-based. At most two
// characters after the prefix are read and a ']' among them is cut off. "[FTP #3]" gives "3" and
// returns 2; "[FTP #12]" gives 11. Anything that is not a digit gives -1.
int qzdrives::FTPIndexFromCaption(const std::wstring& Caption) {
  const std::wstring Prefix = L"[FTP #";
  size_t P = Caption.find(Prefix);
  if (P == std::wstring::npos) return -1;
  std::wstring Digits = Caption.substr(P + Prefix.size(), 2);
  size_t Close = Digits.find(L']');
  if (Close != std::wstring::npos) Digits.erase(Close);
  if (Digits.empty()) return -1;
  for (wchar_t C : Digits)
    if (C < L'0' || C > L'9') return -1;
  return std::stoi(Digits) - 1;
}

// Letters choose a drive. Numpad 0-4 and top-row 0-4 both give a keypad target from 0 to 4. Any
// other key returns R as it was default-constructed.
qzdrives::TDriveKey qzdrives::MapDriveKey(WORD Key) {
  TDriveKey R;
  if (Key >= 'A' && Key <= 'Z')
    R.DriveLetter = static_cast<wchar_t>(Key);
  else if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD4)
    R.KeypadTarget = Key - VK_NUMPAD0;
  else if (Key >= '0' && Key <= '4')
    R.KeypadTarget = Key - '0';
  return R;
}

// ---- the controls --------------------------------------------------------------------------------

TQZspTBXButton::~TQZspTBXButton() {
  // Only non-user buttons get a DropTarget (see AddButton), so the favourites button has nothing
  // to revoke.
  if (DropTarget) DropTarget->Revoke();
}

// Fills the face and draws a shadow line along the bottom edge as a separator. The caption is
// drawn transparently, 4 scaled pixels in, and the brush style is set back to solid afterwards.
void TQZspTBXLabel::Paint() {
  TCanvas& C = Canvas();
  RECT R = ClientRect();
  C.Brush().SetColor(clBtnFace);
  C.FillRect(R);
  C.Pen().SetColor(clBtnShadow);
  C.MoveTo(R.left, R.bottom - 1);
  C.LineTo(R.right, R.bottom - 1);
  C.Font().Assign(Font());
  C.Font().SetColor(clBtnText);
  C.Brush().SetStyle(bsClear);
  RECT T{R.left + ScaleValue(4), R.top, R.right, R.bottom};
  C.DrawText(Caption(), T, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  C.Brush().SetStyle(bsSolid);
}

// The brush for the gauge colour is created and deleted on every paint, so no GDI object is held
// between paints.
void TDriveGauge::Paint() {
  HBRUSH B = CreateSolidBrush(Fill);
  RECT R = ClientRect();
  FillRect(Canvas().Handle(), &R, B);
  DeleteObject(B);
  FrameRect(Canvas().Handle(), &R, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
}

// ---- the bar -------------------------------------------------------------------------------------

TfrmPanelDrive2::TfrmPanelDrive2(TComponent* AOwner) : TFrame(AOwner) {
  // Controls are nested panel, then scroll box; every button, gauge and title is parented to
  // FScroller.
  FPanel = new TSpTBXPanel(this);
  FPanel->SetParent(this);
  FPanel->SetAlign(alClient);
  FScroller = new TScrollBox(this);
  FScroller->SetName(L"PgScrller");
  FScroller->SetParent(FPanel);
  FScroller->SetAlign(alClient);
  // ImageList1 wraps the system small image list, and ShareImages marks that handle as shared
  // rather than owned by this list.
  ImageList1 = new TImageList(this);
  ImageList1->SetHandle(SysImageListSmall().Handle());
  ImageList1->ShareImages = true;
  // The bar's own pictures: "040.folder_heart" of the favourites button and the FTP site's.
  auto* Own = new TQZProgramImages(this, 16, {qziFolderHeart, qziFTPSite});
  Own->SetScalePercent(QZImageScreenPercent());
  VirtualImageList1 = Own;
  // Only the button height is stored; Populate derives the title height and the gap between groups
  // from it.
  FDefaultButtonHeight = ScaleValue(30);
  FButtonHeight = FDefaultButtonHeight;
  // The default disk-size query. Because DiskSize is a replaceable member, Populate never calls
  // the file system directly.
  DiskSize = [](const std::wstring& Root, std::int64_t& Total, std::int64_t& Free) {
    int64 T = 0, F = 0;
    bool Ok = GetDiskSizeAndFree(Root, T, F);
    Total = T;
    Free = F;
    return Ok;
  };
  // Titles are read here so that the first Populate already has its captions.
  ReadTitles();
}

TfrmPanelDrive2::~TfrmPanelDrive2() { UnPopulate(); }

void TfrmPanelDrive2::ReadTitles() {
  TitleMappedLabel = GetLangConstant(L"frmDrivePanelLblMappedDrives");
  TitleFTPLabel = GetLangConstant(L"frmDrivePanelLblFTP");
  TitleVirtLabel = GetLangConstant(L"frmDrivePanelLblVirtuals");
  TitleUserLabel = GetLangConstant(L"frmDrivePanelLblUser");
}

// Captions and hints are built from language constants, so a language change has to force a
// rebuild.
void TfrmPanelDrive2::DKLCLanguageChanged() {
  ReadTitles();
  Populate(true);
}

// The cached drop target PIDL points into a button's Props that is being deleted here, so the
// cache is cleared with it. FNextTop is reset so the next layout starts at the top.
void TfrmPanelDrive2::UnPopulate() {
  for (TQZspTBXButton* B : FBtnDrives) delete B;
  for (TDriveGauge* G : FGauges) delete G;
  for (TQZspTBXLabel* L : FLabels) delete L;
  FBtnDrives.clear();
  FGauges.clear();
  FLabels.clear();
  FLastDropEffect = -1;
  FLastPIDLDropEffect = nullptr;
  FNextTop = 0;
}

// Scales both heights by M/D; for example, 30 with M=144 and D=96 becomes 45.
void TfrmPanelDrive2::ChangeScale(int M, int D) {
  TFrame::ChangeScale(M, D);
  if (M == D) return;
  FDefaultButtonHeight = MulDiv(FDefaultButtonHeight, M, D);
  FButtonHeight = MulDiv(FButtonHeight, M, D);
}

// Returns null when no drive button has that upper-case letter.
TQZspTBXButton* TfrmPanelDrive2::DriveButton(wchar_t Letter) const {
  for (TQZspTBXButton* B : FBtnDrives)
    if (B->Props.ButtonType == btMappedDrives && B->Props.DriveLetterUC == Letter) return B;
  return nullptr;
}

// Every title except the first gets a gap of FFillerHeight above it. The label spans the
// scroller's width and is anchored to follow it.
void TfrmPanelDrive2::AddTitle(const std::wstring& Caption, bool First) {
  if (!First) FNextTop += FFillerHeight;
  auto* L = new TQZspTBXLabel(this);
  L->SetParent(FScroller);
  L->SetBounds(0, FNextTop, FScroller->ClientWidth(), FLabelHeight);
  L->SetAnchors(akLeft | akTop | akRight);
  L->SetCaption(Caption);
  FLabels.push_back(L);
  FNextTop += FLabelHeight;
}

TQZspTBXButton* TfrmPanelDrive2::AddButton(TBtnProperties&& NewProps) {
  auto* B = new TQZspTBXButton(this);
  B->Props = std::move(NewProps);
  const TBtnProperties& Props = B->Props;
  // Tag is the button's position in FBtnDrives; ButtonContextMenu records it while the menu is
  // open.
  B->Tag = static_cast<intptr_t>(FBtnDrives.size());
  B->Images = Props.btnImageList;
  B->ImageIndex = Props.btnImageIndex;
  B->SetCaption(Props.btnCaption);
  B->SetAlignment(taLeftJustify);
  B->SetParent(FScroller);
  B->SetBounds(0, FNextTop, FScroller->ClientWidth(), FButtonHeight);
  B->SetAnchors(akLeft | akTop | akRight);
  B->SetHint(Props.btnHint);
  B->SetShowHint(true);
  B->OnClick = [this, B](TObject*) { ButtonClick(B); };
  B->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) { ButtonKey(Key); };
  B->OnContextPopup = [this, B](TObject*, POINT MousePos, bool& Handled) {
    Handled = true;
    ButtonContextMenu(B, B->ClientToScreen(MousePos));
  };
  // The favourites button has no PIDL, so it takes no drops.
  if (Props.ButtonType != btUser) {
    B->DropTarget = std::make_unique<TNavDropTarget>();
    B->DropTarget->OnDragOver = [this, B](IDataObject* D, const TDraggedItems& I, DWORD K, POINT P, DWORD& E) {
      DropTargetEnter(B, D, I, K, P, E);
    };
    B->DropTarget->OnDragLeave = [this, B] { DropTargetLeave(B); };
    B->DropTarget->OnDrop = [this, B](IDataObject* D, const TDraggedItems& I, DWORD, POINT, DWORD& E) {
      DropTargetDrop(B, D, I, E);
    };
    B->DropTarget->Register(B->Handle());
  }
  FBtnDrives.push_back(B);
  // The 8-pixel gauge sits on the button's left edge and is brought to the front so it draws over
  // the button.
  if (Props.ggShowGauge) {
    auto* G = new TDriveGauge(this);
    G->SetParent(FScroller);
    G->SetBounds(0, FNextTop, ScaleValue(8), FButtonHeight);
    G->Fill = qzdrives::GaugeColor(Props.ggGaugePercent);
    G->BringToFront();
    FGauges.push_back(G);
  }
  FNextTop += FButtonHeight;
  return B;
}

// A zero mask means GetLogicalDrives failed, so the current buttons are kept. For example, a
// button height of 30 gives titles 20 high and gaps of 10.
void TfrmPanelDrive2::Populate(bool ForceRefresh) {
  const std::uint32_t Mask = GetLogicalDrives();
  if (Mask == 0) return;
  if (!ForceRefresh && Mask == FLogicalDrives && FTPList.Text() == FFTPString) return;
  UnPopulate();
  FLogicalDrives = Mask;
  FLabelHeight = MulDiv(FButtonHeight, 2, 3);
  FFillerHeight = FLabelHeight / 2;
  // Scrolling to the top first makes tops counted from 0 line up with the scroll box's top.
  FScroller->ScrollTo(0, 0);

  AddTitle(TitleMappedLabel, true);
  TComPtr<IShellFolder> Computer;
  // If Computer cannot be bound, the drive group shows only its title.
  if (DesktopFolder && DrivesPIDL &&
      SUCCEEDED(
          DesktopFolder->BindToObject(DrivesPIDL, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&Computer))) &&
      Computer) {
    TComPtr<IEnumIDList> Enum;
    // The result is compared to S_OK exactly, because S_FALSE returns no enumerator.
    if (Computer->EnumObjects(Handle(), SHCONTF_FOLDERS, &Enum) == S_OK && Enum) {
      TAbsolutePIDL OwnedChild;
      ULONG Got = 0;
      while (Enum->Next(1, &OwnedChild, &Got) == S_OK && OwnedChild) {
        const PItemIDList Child = OwnedChild.get();
        std::wstring Name;
        GetDisplayNameOfChild(Computer.get(), Child, SHGDN_FORPARSING, Name);
        // Only children whose parsing name has the form "X:\" become buttons; every other child of
        // Computer is skipped.
        const bool IsDrive = Name.size() == 3 && Name[1] == L':' && Name[2] == L'\\' && iswalpha(Name[0]);
        if (!IsDrive) continue;
        TBtnProperties P;
        P.ButtonType = btMappedDrives;
        P.DriveLetterUC = static_cast<wchar_t>(towupper(Name[0]));
        P.DrivePath = Name;
        P.ggShowGauge = true;
        P.DriveType = GetDriveTypeW(Name.c_str());
        if ((P.DriveType == DRIVE_UNKNOWN || P.DriveType == DRIVE_REMOVABLE) &&
            (P.DriveLetterUC == L'A' || P.DriveLetterUC == L'B')) {
          P.ggGaugePercent = -1;  // floppy drives are never asked
        } else {
          // Totals are copied into the props only when a percent could be computed.
          std::int64_t Total = -1, Free = -1;
          bool Ok = DiskSize && DiskSize(Name, Total, Free);
          P.ggGaugePercent = qzdrives::GaugePercent(Ok, Total, Free);
          if (P.ggGaugePercent >= 0) {
            P.ggTotalDiskSpace = Total;
            P.ggFreeDiskSpace = Free;
          }
        }
        std::wstring Label;
        GetDisplayNameOfChild(Computer.get(), Child, SHGDN_INFOLDER | SHGDN_FOREDITING, Label);
        P.btnCaption = L"[" + Name + L"] " + Label;
        // FullPIDL owns the combined copy, and SimplePIDL points at its last id inside it.
        P.FullPIDL.reset(ILCombine(DrivesPIDL, Child));
        P.SimplePIDL = ILFindLastID(P.FullPIDL.get());
        // P.ShellFolder takes over one reference, so this AddRef keeps Computer alive after the
        // local TComPtr releases its own. Each drive button therefore holds one reference.
        Computer->AddRef();
        P.ShellFolder.reset(Computer.get());
        P.btnImageList = ImageList1;
        P.btnImageIndex = GetIconIndexOfPath(Name);
        P.btnHint = qzdrives::DriveHint(
            P.DriveType, P.DriveLetterUC, P.ggTotalDiskSpace, P.ggFreeDiskSpace,
            P.DriveType == DRIVE_REMOTE ? GetNetworkDriveRemoteName(P.DriveLetterUC) : std::wstring());
        AddButton(std::move(P));
      }
    }
  }

  // Sites are numbered from 1 in the caption; ButtonClick recovers the index through
  // FTPIndexFromCaption.
  if (FTPList.Count() > 0) {
    AddTitle(TitleFTPLabel, false);
    for (int i = 0; i < FTPList.Count(); ++i) {
      TBtnProperties P;
      P.ButtonType = btFTPs;
      P.btnCaption = L"[FTP #" + std::to_wstring(i + 1) + L"]";
      P.btnHint = kBullet + FTPList.Strings(i) + kLineBreak + kBullet + PressText(L"F" + std::to_wstring(i + 1));
      int Img = GetIconIndexOfPath(FTPList.Strings(i));
      // A site the shell has no icon for shows the program's own picture of an FTP site.
      P.btnImageList = Img >= 0 ? static_cast<TCustomImageList*>(ImageList1) : VirtualImageList1;
      P.btnImageIndex = Img >= 0 ? Img : kFTPImage;
      AddButton(std::move(P));
    }
  }

  AddTitle(TitleVirtLabel, false);
  // The order here matches the keypad numbers 0-3 shown in the hints and the Targets array in
  // ButtonKey. Null entries are skipped.
  const PItemIDList Virtuals[4] = {DesktopPIDL, DrivesPIDL, NetworkPIDL, RecycleBinPIDL};
  for (int i = 0; i < 4; ++i) {
    if (!Virtuals[i]) continue;
    TBtnProperties P;
    P.ButtonType = btVirtualFolders;
    P.FullPIDL.reset(Virtuals[i]);  // held: FreePIDL leaves it alone
    P.SimplePIDL = ILFindLastID(Virtuals[i]);
    // This is the same hand-over of one reference as for Computer above.
    if (DesktopFolder) DesktopFolder->AddRef();
    P.ShellFolder.reset(DesktopFolder);
    GetDisplayNameOfChild(DesktopFolder, Virtuals[i], SHGDN_NORMAL, P.btnCaption);
    P.btnHint = kBullet + P.btnCaption + kLineBreak + kBullet + PressText(NumPadText(i));
    P.btnImageList = ImageList1;
    P.btnImageIndex = GetIconIndexOfPIDL(Virtuals[i]);
    AddButton(std::move(P));
  }

  // The favourites button is always last and is reached with keypad 4.
  AddTitle(TitleUserLabel, false);
  TBtnProperties U;
  U.ButtonType = btUser;
  U.btnCaption = GetLangConstant(L"QZDriveMoreFav");
  U.btnHint = kBullet + GetLangConstant(L"QZDrivePointsToFav") + kLineBreak + kBullet + PressText(NumPadText(4));
  U.btnImageList = VirtualImageList1;
  U.btnImageIndex = kFolderHeartImage;
  AddButton(std::move(U));
  // The list text is saved so that the next unforced Populate can tell whether the sites changed.
  FFTPString = FTPList.Text();
}

void TfrmPanelDrive2::FocusAndCheckBtn(PItemIDList aFullPIDL) {
  if (!IsPIDLPathAvailable(aFullPIDL)) return;
  TQZspTBXButton* Hit = nullptr;
  for (TQZspTBXButton* B : FBtnDrives)
    if (B->Props.FullPIDL && ILIsEqual(B->Props.FullPIDL.get(), aFullPIDL)) {
      Hit = B;
      break;
    }
  if (!Hit)
    for (TQZspTBXButton* B : FBtnDrives)
      if (B->Props.FullPIDL && ILIsParent(B->Props.FullPIDL.get(), aFullPIDL, FALSE)) {
        Hit = B;
        break;
      }
  if (!Hit) return;
  for (TQZspTBXButton* B : FBtnDrives) B->SetChecked(B == Hit);
  if (ControlCanFocus(Hit)) Hit->SetFocus();
}

// The FTP index is checked against the current list, because the list can change after the buttons
// were built.
void TfrmPanelDrive2::ButtonClick(TQZspTBXButton* Button) {
  switch (Button->Props.ButtonType) {
    case btMappedDrives:
    case btVirtualFolders:
      if (OnBtnPIDLClick) OnBtnPIDLClick(Button->Props.FullPIDL.get());
      break;
    case btFTPs: {
      int I = qzdrives::FTPIndexFromCaption(Button->Caption());
      if (I >= 0 && I < FTPList.Count() && OnBtnFTPClick) OnBtnFTPClick(FTPList.Strings(I));
      break;
    }
    case btUser:
      if (OnBtnPlusClick) OnBtnPlusClick();
      break;
  }
}

// A letter with no matching drive does nothing; keypad 0-3 navigate and 4 acts as the favourites
// button.
void TfrmPanelDrive2::ButtonKey(WORD Key) {
  const qzdrives::TDriveKey K = qzdrives::MapDriveKey(Key);
  if (K.DriveLetter) {
    if (TQZspTBXButton* B = DriveButton(K.DriveLetter)) ButtonClick(B);
    return;
  }
  const PItemIDList Targets[4] = {DesktopPIDL, DrivesPIDL, NetworkPIDL, RecycleBinPIDL};
  if (K.KeypadTarget >= 0 && K.KeypadTarget <= 3) {
    if (OnBtnPIDLClick && Targets[K.KeypadTarget]) OnBtnPIDLClick(Targets[K.KeypadTarget]);
  } else if (K.KeypadTarget == 4) {
    if (OnBtnPlusClick) OnBtnPlusClick();
  }
}

// Rename is passed to OnQueryRenameDrive. Find sends the folder's parsing name to
// OnQuerySearchInFolder or, if that callback is unset, runs the "properties" verb. The tag is -1
// whenever no menu is open.
void TfrmPanelDrive2::ButtonContextMenu(TQZspTBXButton* Button, POINT ScreenPos) {
  if (!Button->Props.FullPIDL || !ContextMenu) return;
  FButtonTagUnderCtxtMenu = static_cast<int>(Button->Tag);
  PItemIDList P = Button->Props.FullPIDL.get();
  const int Cmd = ContextMenu->Popup(Handle(), P, {}, ScreenPos);
  if (Cmd == QZCtxMenuRename) {
    if (OnQueryRenameDrive) OnQueryRenameDrive(this, P);
  } else if (Cmd == QZCtxMenuFind) {
    if (OnQuerySearchInFolder) {
      TStringList L;
      std::wstring Name;
      GetPIDLParsingName(P, Name);
      L.Add(Name);
      OnQuerySearchInFolder(this, L);
    } else {
      ShellExecutePIDL(Handle(), P, L"properties", SW_SHOWNORMAL);
    }
  }
  FButtonTagUnderCtxtMenu = -1;
}

// Only the hovered button is made bold. The shell is asked for the effect only when the target
// differs from the cached one or nothing is cached. DROPEFFECT_SCROLL is always added to a valid
// effect.
void TfrmPanelDrive2::DropTargetEnter(TQZspTBXButton* Button, IDataObject* Data, const TDraggedItems& Items,
                                      DWORD KeyState, POINT Pt, DWORD& Effect) {
  for (TQZspTBXButton* B : FBtnDrives) B->Font().SetStyle(B == Button ? TFontStyles(fsBold) : 0u);
  const TBtnProperties& P = Button->Props;
  if (P.FullPIDL && P.ShellFolder && IsChildDropTarget(P.ShellFolder.get(), P.SimplePIDL)) {
    if (P.FullPIDL.get() != FLastPIDLDropEffect || FLastDropEffect < 0) {
      int E = static_cast<int>(Effect);
      // An OLE key state has the bits of a mouse message's keys.
      const unsigned Shift = KeysToShiftState(KeyState);
      const int Count = Items.PIDLCount();
      GetDropEffectOnPIDL(Data, Button->Handle(), Count, E, Pt, Shift, P.FullPIDL.get(),
                          Count >= 2 ? Items.Items[0] : nullptr);
      FLastDropEffect = E;
      FLastPIDLDropEffect = P.FullPIDL.get();
    }
    Effect = static_cast<DWORD>(FLastDropEffect) | DROPEFFECT_SCROLL;
  } else {
    // A button that cannot take drops refuses the drop and clears the cache, so the next valid
    // target is asked afresh.
    FLastDropEffect = -1;
    FLastPIDLDropEffect = nullptr;
    Effect = DROPEFFECT_NONE;
  }
}

// Clearing the cache makes the next enter query the shell again.
void TfrmPanelDrive2::DropTargetLeave(TQZspTBXButton* Button) {
  Button->Font().SetStyle(0);
  FLastDropEffect = -1;
  FLastPIDLDropEffect = nullptr;
}

void TfrmPanelDrive2::DropTargetDrop(TQZspTBXButton* Button, IDataObject* Data, const TDraggedItems& Items,
                                     DWORD Effect) {
  // The hover state is cleared before the drop is handed on, whatever the callbacks then do.
  DropTargetLeave(Button);
  if ((!OnDropItems && !OnDropDataNoPIDL) || !Button->Props.FullPIDL) return;
  // Fewer than two PIDLs are handled as raw data; otherwise the items go to OnDropItems. Both
  // callbacks receive a fresh clone of the target PIDL.
  if (Items.PIDLCount() < 2) {
    if (OnDropDataNoPIDL) OnDropDataNoPIDL(Data, ILClone(Button->Props.FullPIDL.get()));
  } else if (OnDropItems) {
    OnDropItems(ILClone(Button->Props.FullPIDL.get()), Items.Items, static_cast<int>(Effect));
  }
}
