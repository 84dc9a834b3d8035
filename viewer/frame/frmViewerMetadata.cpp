// The "Info" pane beside the display: the shown file's metadata as ExifTool reports it, one row
// per line ("name=value", group headers "name=-"), with copy commands; below it, when the file
// carries a GPS position, a small map of that position from the chosen map provider.
//
// ExifTool answers on the window's thread (a request waits at most the client's time-out, and a
// hung or ended ExifTool is started again at the next request). The map image comes from its own
// thread; it is drawn only while the same file is still shown and no later map was asked for.
#include <cmath>

#include "foundation/lang/DKLang.h"
#include "foundation/thumbs/ImageExtract.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/libShellExecute.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/vtree/VirtualTrees.h"
#include "viewer/frame/QZImageView.h"
#include "viewer/frame/frmViewer.h"
#include "viewer/metadata/ExifTool.h"
#include "viewer/metadata/MetadataMap.h"
#include "viewer/metadata/StaticMapRequester.h"
#include "viewer/metadata/frmMapsSettings.h"
#include "viewer/metadata/uQZMetadataMM.h"

namespace {

constexpr int kPaneWidth = 230;
constexpr int kMapHeight = 190;

// The marker: a red disc with a white ring and a dark outline, Size pixels wide, at (X, Y).
void DrawMarker(HDC DC, int X, int Y, int Size) {
  HPEN Outline = CreatePen(PS_SOLID, 1, RGB(60, 0, 0));
  HBRUSH Ring = CreateSolidBrush(RGB(255, 255, 255));
  HBRUSH Disc = CreateSolidBrush(RGB(220, 30, 30));
  HGDIOBJ OldPen = SelectObject(DC, Outline), OldBrush = SelectObject(DC, Ring);
  Ellipse(DC, X, Y, X + Size, Y + Size);
  const int In = std::max(2, Size / 5);
  SelectObject(DC, Disc);
  Ellipse(DC, X + In, Y + In, X + Size - In, Y + Size - In);
  SelectObject(DC, OldPen);
  SelectObject(DC, OldBrush);
  DeleteObject(Outline);
  DeleteObject(Ring);
  DeleteObject(Disc);
}

}  // namespace

void TFrmViewer::CreateMetadataPane() {
  FMetadataPane = new TSpTBXDockablePanel(this);
  FMetadataPane->SetName(L"dckpnlMetadata");
  FMetadataPane->SetCaption(L"Info");
  FMetadataPane->SetParent(this);
  // On the right, beside the file list pane: the display keeps the left edge, where text starts.
  FMetadataPane->SetAlign(alRight);
  FMetadataPane->SetWidth(kPaneWidth);
  FMetadataPane->OnClose = [this](TObject*) { FItShowInfo->SetChecked(false); };
  FMetadataSplitter = new TSplitter(this);
  FMetadataSplitter->SetParent(this);
  FMetadataSplitter->SetAlign(alRight);

  // The map under the list: the picture, the provider's credit and the provider button.
  FPnlMap = new TPanel(this);
  FPnlMap->SetName(L"pnlMap");
  FPnlMap->SetParent(FMetadataPane);
  FPnlMap->SetAlign(alBottom);
  FPnlMap->SetBevelOuter(bvNone);
  FPnlMap->SetCaption(L"");
  FPnlMap->SetHeight(kMapHeight + 52);
  FPnlMap->SetVisible(false);
  FBtnMapProvider = new TButton(this);
  FBtnMapProvider->SetName(L"btnMapProvider");
  FBtnMapProvider->SetParent(FPnlMap);
  FBtnMapProvider->SetAlign(alBottom);
  FBtnMapProvider->SetHeight(26);
  FBtnMapProvider->SetCaption(L"Select a map provider");
  FBtnMapProvider->OnClick = [this](TObject* S) { btnMapProviderClick(S); };
  FLblOSMCopyright = new TLabel(this);
  FLblOSMCopyright->SetName(L"lblOSMCopyright");
  FLblOSMCopyright->SetParent(FPnlMap);
  FLblOSMCopyright->SetAlign(alBottom);
  FLblOSMCopyright->SetAutoSize(false);
  FLblOSMCopyright->SetHeight(20);
  FLblOSMCopyright->SetAlignment(taRightJustify);
  FLblOSMCopyright->SetLayout(tlCenter);
  FLblOSMCopyright->SetCaption(L"");
  FLblOSMCopyright->SetVisible(false);
  FLblOSMCopyright->Font().SetColor(clHotLight);
  FLblOSMCopyright->OnClick = [this](TObject*) {
    if (!FAttributionLink.empty()) OpenMapLink(FAttributionLink);
  };
  FImgMap = new TQZImageView(this);
  FImgMap->SetName(L"ImgMap");
  FImgMap->SetParent(FPnlMap);
  FImgMap->SetAlign(alClient);
  FImgMap->SetShowHint(true);
  FImgMap->SetCursor(crHandPoint);
  FImgMap->OnClick = [this](TObject* S) { ImgMapClick(S); };

  FVSTMetadata = new TVirtualStringTree(this);
  FVSTMetadata->SetName(L"VSTMetadata");
  FVSTMetadata->SetParent(FMetadataPane);
  FVSTMetadata->SetAlign(alClient);
  FVSTMetadata->Header().Add()->SetText(L"Name");
  FVSTMetadata->Header().Add()->SetText(L"Attributes");
  FVSTMetadata->Header().Columns(0)->SetWidth(kPaneWidth / 2);
  FVSTMetadata->Header().SetOptions(hoVisible | hoAutoResize);
  FVSTMetadata->Header().AutoSizeIndex = 1;
  FVSTMetadata->SetPaintOptions(0);  // a flat list
  FVSTMetadata->SetSelectionOptions(toFullRowSelect);
  FVSTMetadata->OnGetText = [this](TBaseVirtualTree*, PVirtualNode Node, TColumnIndex Column, TVSTTextType,
                                   std::wstring& CellText) { CellText = MetadataCell(Node->Index, Column); };
  FVSTMetadata->OnGetHint = [this](TBaseVirtualTree*, PVirtualNode Node, TColumnIndex Column, std::wstring& Hint) {
    Hint = MetadataCell(Node->Index, Column);
  };
  FMetadataPopup = new TSpTBXPopupMenu(this);
  FMetadataPopup->SetName(L"SpTBXPopupMenuMetaData");
  FItCopyMetaLine = new TSpTBXItem(this);
  FItCopyMetaLine->SetName(L"itCopyMetaLine");
  FItCopyMetaLine->SetCaption(L"Copy selected line");
  FItCopyMetaLine->OnClick = [this](TObject* S) { itCopyMetaLineClick(S); };
  FItCopyMetaAll = new TSpTBXItem(this);
  FItCopyMetaAll->SetName(L"itCopyMetaAll");
  FItCopyMetaAll->SetCaption(L"Copy all");
  FItCopyMetaAll->OnClick = [this](TObject* S) { itCopyMetaAllClick(S); };
  FMetadataPopup->Items()->Add(FItCopyMetaLine);
  FMetadataPopup->Items()->Add(FItCopyMetaAll);
  FMetadataPopup->Items()->OnPopup = [this](TTBCustomItem*, bool) {  // SpTBXPopupMenuMetaDataInitPopup
    FItCopyMetaLine->SetEnabled(FVSTMetadata->FocusedNode() != nullptr);
  };
  FVSTMetadata->SetPopupMenu(FMetadataPopup);

  FItShowInfo = new TSpTBXItem(this);
  FItShowInfo->SetName(L"TBXItShowInfo");
  FItShowInfo->SetCaption(L"Show/hide info");
  FItShowInfo->SetHint(L"Show or hide the metadata pane");
  FItShowInfo->AutoCheck = true;
  FItShowInfo->SetChecked(true);
  FItShowInfo->OnClick = [this](TObject*) { ShowMetadataPane(FItShowInfo->Checked()); };
  FTbMain->Items()->Add(FItShowInfo);

  // The frame's metadata events land here.
  OnRefreshMetadata = [this](bool Clear) { RefreshMetadata(Clear); };
  OnExifToolLanguage = [](const std::wstring& Language) { GetExifToolStayOpen().SetLanguage(Language); };
}

void TFrmViewer::ShowMetadataPane(bool Show) {
  FItShowInfo->SetChecked(Show);
  FMetadataPane->SetVisible(Show);
  FMetadataSplitter->SetVisible(Show);
  if (Show) FMetadataSplitter->SetLeft(FMetadataPane->Left() - 1);
}

std::wstring TFrmViewer::MetadataCell(unsigned Row, int Column) const {
  if (Row >= FMetadataList.size()) return {};
  const std::wstring& L = FMetadataList[Row];
  const size_t Eq = L.find(L'=');
  if (Column == 0) return L.substr(0, Eq);
  return Eq == std::wstring::npos ? std::wstring() : L.substr(Eq + 1);
}

void TFrmViewer::ClearMetadata() {
  FMetadataList.clear();
  ++FMapRequest;  // a map on its way is for what was shown before
  if (FVSTMetadata) FVSTMetadata->SetRootNodeCount(0);
  if (FPnlMap) FPnlMap->SetVisible(false);
}

int TFrmViewer::MetadataOrientation() const {
  TExifToolStayOpen& ET = GetExifToolStayOpen();
  // No answer for this file (no ExifTool, or it failed): ExifTool cannot tell.
  if (FMetadataList.empty() || ET.ETout().size() <= 1 || !SameText(ET.CurrentFilename(), FLongFilePath)) return -1;
  const TDescValNum R = ET.GetExifInfoRecord(L"Image", L"Orientation");
  if (!R.Exists) return 0;
  const std::wstring& N = R.HasNumericValue ? R.NumericValue : R.Value;
  return static_cast<int>(std::wcstol(N.c_str(), nullptr, 10));
}

void TFrmViewer::RefreshMetadata(bool ClearFirst) {
  if (ClearFirst) ClearMetadata();
  if (FMetadataList.empty()) {
    // Only a file has metadata: a folder would make ExifTool read all of it.
    const DWORD A = FLongFilePath.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(FLongFilePath.c_str());
    if (A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY)) {
      GetMetadataList(FLongFilePath, FMetadataList, FJobHandle);
      RequestMap();
    } else {
      FPnlMap->SetVisible(false);
    }
  }
  FVSTMetadata->Header().Columns(0)->SetText(GetLangConstant(L"QZListColName"));
  FVSTMetadata->Header().Columns(1)->SetText(GetLangConstant(L"QZListColAttrs"));
  FVSTMetadata->SetRootNodeCount(static_cast<unsigned>(FMetadataList.size()));
  FVSTMetadata->Invalidate();
}

void TFrmViewer::RequestMap() {
  TExifToolStayOpen& ET = GetExifToolStayOpen();
  const int Seq = ++FMapRequest;
  std::optional<TMetadataMapPlan> Plan;
  if (SameText(ET.CurrentFilename(), FLongFilePath)) {
    LoadMapSettingsFromSettingsFile();
    const int PPI = SystemPPI();
    FMapViewW = MulDiv(FImgMap->Width() > 0 ? FImgMap->Width() : kPaneWidth, 96, PPI);
    FMapViewH = MulDiv(FImgMap->Height() > 0 ? FImgMap->Height() : kMapHeight, 96, PPI);
    Plan = PlanMetadataMap(
        ET.GetExifInfoRecord(L"Location", L"GPSLatitude"), ET.GetExifInfoRecord(L"Location", L"GPSLongitude"),
        StaticMapsService, IsDarkSkinActive(), FMapViewW, FMapViewH, MapAPIKeys[StaticMapsService],
        ET.GetExifInfoRecord(L"Location", L"GPSLatitudeRef"), ET.GetExifInfoRecord(L"Location", L"GPSLongitudeRef"));
  }
  // No position, or one no map can show: no map.
  if (!Plan) {
    FPnlMap->SetVisible(false);
    return;
  }
  FImgMap->Clear();
  FImgMap->SetHint(Plan->Request.Link);
  FLblOSMCopyright->SetCaption(L"");
  FLblOSMCopyright->SetVisible(false);
  FPnlMap->SetVisible(true);
  TMapFetch F;
  F.MapURL = Plan->Request.Url;
  F.Mercator = Plan->Tiled;
  F.Provider = Plan->Provider;
  F.MercatorZoom = Plan->Zoom;
  F.MercatorColumn = Plan->Tile.Column;
  F.MercatorRow = Plan->Tile.Row;
  F.QZVersion = FVersionInfo;
  if (!UserDataFolder.empty()) F.CacheFolder = GetMapTilesCacheFolder();
  StartStaticMapRequester(
      F, [Alive = std::weak_ptr<bool>(FAlive), this, Seq, P = *Plan, Path = FLongFilePath](const std::string& Image) {
        auto A = Alive.lock();
        // A map that arrives after the user moved on is dropped.
        if (!A || !*A || Seq != FMapRequest || !SameText(Path, FLongFilePath)) return;
        ShowMap(P, Image);
      });
}

void TFrmViewer::ShowMap(const TMetadataMapPlan& P, const std::string& Image) {
  ++FMapsShown;
  int W = 0, H = 0;
  // Tiles are 256 or 512 pixels and static maps the view's size: a larger picture is fitted into
  // this box (the marker is placed by fractions of the picture, so it stays where it was).
  constexpr int kMapBox = 2048;
  HBITMAP Src = Image.empty() ? nullptr : DecodeImageBytes(Image.data(), Image.size(), W, H, kMapBox, kMapBox);
  if (!Src || W <= 0 || H <= 0) {
    if (Src) DeleteObject(Src);
    FImgMap->SetMessage(L"No map tile could be had for this position.");
    return;
  }
  // The marker on the position (inside the tile, or the centre of a static map).
  int X = 0, Y = 0;
  MapMarkerPoint(P.Tiled, P.Tile, W, H, X, Y);
  HDC Screen = GetDC(nullptr);
  HDC SrcDC = CreateCompatibleDC(Screen);
  HGDIOBJ OldSrc = SelectObject(SrcDC, Src);
  DrawMarker(SrcDC, X - FMapImgSize / 2, Y - FMapImgSize / 2, FMapImgSize);
  // Cut to the view around the marker.
  const int ViewW = MulDiv(FMapViewW, SystemPPI(), 96), ViewH = MulDiv(FMapViewH, SystemPPI(), 96);
  const TMapRect R = CenteredCropRect(W, H, ViewW, ViewH, X, Y);
  void* Bits = nullptr;
  HBITMAP Out = CreateDIB32(R.Right - R.Left, R.Bottom - R.Top, &Bits);
  HDC OutDC = CreateCompatibleDC(Screen);
  HGDIOBJ OldOut = SelectObject(OutDC, Out);
  BitBlt(OutDC, 0, 0, R.Right - R.Left, R.Bottom - R.Top, SrcDC, R.Left, R.Top, P.ForceDarkMode ? NOTSRCCOPY : SRCCOPY);
  SelectObject(OutDC, OldOut);
  SelectObject(SrcDC, OldSrc);
  DeleteDC(OutDC);
  DeleteDC(SrcDC);
  ReleaseDC(nullptr, Screen);
  DeleteObject(Src);
  FImgMap->SetBitmap(Out);
  // The credit of the map's data.
  std::wstring Credit, Link;
  if (P.Provider == 3) {
    Credit = GetAzureAttribution(P.Tile.Column, P.Tile.Row);
  } else if (P.Provider == 2) {
    SYSTEMTIME T;
    GetLocalTime(&T);
    Credit = GetHEREAttribution(T.wYear);
    Link = MapProviders(2).AttributionLink;
  } else if (!MapProviders(P.Provider).Attribution.empty()) {
    Credit = MapProviders(P.Provider).Attribution;
    Link = MapProviders(P.Provider).AttributionLink;
  }
  FAttributionLink = Link;
  FLblOSMCopyright->SetCaption(StringReplace(Credit, L"&", L"&&", rfReplaceAll));
  FLblOSMCopyright->SetVisible(!Credit.empty());
}

void TFrmViewer::OpenMapLink(const std::wstring& Url) {
  if (Url.empty()) return;
  if (OnOpenMapLink)
    OnOpenMapLink(Url);
  else
    ShellExecuteW(HandleAllocated() ? Handle() : nullptr, L"open", Url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TFrmViewer::ImgMapClick(TObject*) { OpenMapLink(FImgMap->Hint()); }

void TFrmViewer::btnMapProviderClick(TObject*) {
  if (OnMapProviderDialog)
    OnMapProviderDialog();
  else
    MapsSettingsDialog().ShowModal();
  RefreshMetadata(true);  // the map again, from the provider chosen
}

void TFrmViewer::itCopyMetaLineClick(TObject*) {
  PVirtualNode N = FVSTMetadata->FocusedNode();
  if (!N || N->Index >= FMetadataList.size()) {
    MessageBeep(MB_OK);
    return;
  }
  PutClipboardText(Handle(), MetadataCopyText({FMetadataList[N->Index]}));
}

void TFrmViewer::itCopyMetaAllClick(TObject*) { PutClipboardText(Handle(), MetadataCopyText(FMetadataList)); }
