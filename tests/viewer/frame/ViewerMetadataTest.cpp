// The viewer frame's "Info" pane against Debian's real exiftool and the loopback tile server:
// photos made at test time (tests/fixtures/viewer/make_metadata_fixtures.sh) show their metadata,
// are turned by their orientation, and show a map of their GPS position whose tile is cached;
// no position, a position off the map and a missing tile; the copy commands; an ExifTool killed
// in the middle of a request.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/HttpsPeer.h"
#include "common/TestPaths.h"
#include "viewer/metadata/MetadataFixtures.h"
#include "common/Wait.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"
#include "platform/vtree/VirtualTrees.h"
#include "viewer/frame/QZImageView.h"
#include "viewer/frame/ViewerFrameFixture.h"
#include "viewer/metadata/ExifTool.h"
#include "viewer/metadata/MapProviders.h"
#include "viewer/metadata/frmMapsSettings.h"
#include "platform/rtl/IniFiles.h"

using namespace qzui_test;

namespace {

std::wstring Fixture(const std::wstring& Name) { return qztest::MetadataFixture(Name); }
std::string ReadAll(const std::wstring& Path) { return qztest::ReadFileBytes(Path); }

bool Has(const std::vector<std::wstring>& L, const std::wstring& Line) {
  return std::find(L.begin(), L.end(), Line) != L.end();
}

// Runs a Unix command and waits for it (it reports through a file).
void RunUnix(const std::wstring& Command) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::wstring cl = Command;
  ASSERT_TRUE(
      CreateProcessW(nullptr, cl.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
  if (pi.hProcess) CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
}

class ViewerMetadataTest : public TViewerFrameFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Peer.Running());
    // The first Unix ExifTool of a new prefix on a loaded machine can take over 15 s to start;
    // the start time-out is a guard against a hang, not what these tests look at.
    GetExifToolStayOpen().StartTimeoutMs = 60000;
    SetMapProviderEndpoint(0, Peer.Url(L""));
    MakeFrame(L"Viewer metadata", 1000, [](TFrmViewer&) {});
    UserDataFolder = Dir.Path();  // the tile cache goes to the scratch folder
    Tile = ReadAll(Fixture(L"tile.png"));
    ASSERT_FALSE(Tile.empty());
  }
  void TearDown() override {
    TViewerFrameFixture::TearDown();
    SetMapProviderEndpoint(0, L"");
    UserDataFolder.clear();
  }
  // Waits for the map asked for by the last file shown (drawn, or said to be missing).
  // When none comes, what reached the tile server tells a fetch that hung before it from one
  // that hung after it.
  ::testing::AssertionResult WaitForMap(int Before) {
    if (qztest::WaitUntil([&] { return Frame->MapsShown() > Before; }, [] { Pump(20); }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no map came; requests the tile server saw:\n" << Peer.Requests();
  }
  qztest::HttpsPeer Peer;
  std::string Tile;
};

TEST_F(ViewerMetadataTest, GpsPhotoShowsItsMetadataTurnedAndAMapFromTheTileServer) {
  Peer.Route("GET /13/4148/2818.png", 200, Tile, "image/png");
  const int Before = Frame->MapsShown();
  ASSERT_TRUE(Open({Fixture(L"gps_rotated.jpg")}));
  const auto& L = Frame->MetadataList();
  ASSERT_FALSE(L.empty());
  EXPECT_EQ(L.front(), L"General=-");
  EXPECT_TRUE(Has(L, L"   File Name=gps_rotated.jpg"));
  EXPECT_TRUE(Has(L, L"Location=-"));
  EXPECT_TRUE(Has(L, L"   Artist=Zo\u00EB \u00DCnicode"));
  EXPECT_EQ(Frame->MetadataView()->RootNodeCount(), L.size());
  EXPECT_TRUE(Frame->MetadataPane()->Visible());
  EXPECT_EQ(Frame->MetadataView()->Header().Columns(0)->Text(), L"Name");
  EXPECT_EQ(Frame->MetadataView()->Header().Columns(1)->Text(), L"Attributes");
  // Orientation 6: the 8 x 4 picture is shown turned, 4 x 8.
  EXPECT_EQ(Frame->ImageView()->PictureWidth(), 4);
  EXPECT_EQ(Frame->ImageView()->PictureHeight(), 8);
  // The map: asked of the tile server, drawn, credited and cached.
  EXPECT_TRUE(Frame->MapPanel()->Visible());
  EXPECT_NE(Frame->MapImage()->Hint().find(L"mlat=48.8584&mlon=2.2945"), std::wstring::npos);
  ASSERT_TRUE(WaitForMap(Before));
  // What reached the tile server tells a failed fetch from a request that never came.
  EXPECT_NE(Frame->MapImage()->Bitmap(), nullptr) << "requests the tile server saw:\n" << Peer.Requests();
  EXPECT_TRUE(Frame->MapImage()->Message().empty());
  EXPECT_GT(Frame->MapImage()->PictureWidth(), 0);
  EXPECT_LE(Frame->MapImage()->PictureWidth(), 256);
  EXPECT_TRUE(Frame->MapAttribution()->Visible());
  EXPECT_EQ(Frame->MapAttribution()->Caption(), L"\u00A9 OpenStreetMap");
  const std::wstring Cached = Dir.File(L"MapTilesCache\\0\\4148\\2818\\13.png");
  EXPECT_EQ(ReadAll(Cached), Tile);
  // A picture for a look, when one is asked for (QZ_METADATA_SHOT: a Unix path).
  if (const char* Out = std::getenv("QZ_METADATA_SHOT")) SaveScreenshot(Form->Handle(), qztest::UnixToWinePath(Out));
  // A click on the map opens the provider's web map.
  std::wstring Opened;
  Frame->OnOpenMapLink = [&](const std::wstring& U) { Opened = U; };
  Frame->ImgMapClick(nullptr);
  EXPECT_EQ(Opened, Frame->MapImage()->Hint());
  // Shown again, the tile comes from the cache: the server is not asked twice.
  const int Before2 = Frame->MapsShown();
  Frame->RefreshMetadata(true);
  ASSERT_TRUE(WaitForMap(Before2));
  EXPECT_NE(Frame->MapImage()->Bitmap(), nullptr);
  const std::string Reqs = Peer.Requests();
  size_t N = 0;
  for (size_t p = 0; (p = Reqs.find("/13/4148/2818.png", p)) != std::string::npos; ++p) ++N;
  EXPECT_EQ(N, 1u);
}

TEST_F(ViewerMetadataTest, CopyCommandsWriteNameAndValueLines) {
  ASSERT_TRUE(Open({Fixture(L"no_gps.jpg")}));
  ASSERT_FALSE(Frame->MetadataList().empty());
  Frame->itCopyMetaAllClick(nullptr);
  const std::wstring All = ClipboardText();
  EXPECT_EQ(All.rfind(L"General:\r\n", 0), 0u) << All;  // a header has no value after its colon
  EXPECT_NE(All.find(L"   File Name: no_gps.jpg\r\n"), std::wstring::npos);
  // The focused row alone; none focused: nothing copied.
  TVirtualStringTree* T = Frame->MetadataView();
  PVirtualNode Row = T->GetFirst();
  Row = T->GetNext(Row);
  T->SetFocusedNode(Row);
  Frame->itCopyMetaLineClick(nullptr);
  EXPECT_EQ(ClipboardText(), Frame->MetadataList()[1].substr(0, Frame->MetadataList()[1].find(L'=')) + L": " +
                                 Frame->MetadataList()[1].substr(Frame->MetadataList()[1].find(L'=') + 1) + L"\r\n");
  // Hidden and shown again by its item; the setting follows the item.
  Frame->ShowInfoItem()->Click();
  EXPECT_FALSE(Frame->MetadataPane()->Visible());
  Frame->ShowInfoItem()->Click();
  EXPECT_TRUE(Frame->MetadataPane()->Visible());
}

TEST_F(ViewerMetadataTest, NoPositionPositionOffTheMapAndMissingTile) {
  // No GPS: the list, no map.
  ASSERT_TRUE(Open({Fixture(L"no_gps.jpg")}));
  EXPECT_FALSE(Frame->MetadataList().empty());
  EXPECT_FALSE(Frame->MapPanel()->Visible());
  // 89 degrees north is beyond the map: no map, nothing asked.
  const std::string Before = Peer.Requests();
  ASSERT_TRUE(Open({Fixture(L"gps_out_of_range.jpg")}));
  EXPECT_TRUE(Has(Frame->MetadataList(), L"Location=-"));
  EXPECT_FALSE(Frame->MapPanel()->Visible());
  EXPECT_EQ(Peer.Requests(), Before);
  // South and west, as the real exiftool gives them: negative latitude and longitude, so the
  // tile asked for is south-west of the map's centre. The server has no tile: the map says so
  // and nothing is cached.
  auto T = LatLonToTile(L"-33.8568", L"-151.2153", 13);
  ASSERT_TRUE(T);
  EXPECT_LT(T->Column, 4096);
  EXPECT_GT(T->Row, 4096);
  const std::string Path = "/13/" + std::to_string(T->Column) + "/" + std::to_string(T->Row) + ".png";
  Peer.Route("GET " + Path, 404, "no such tile", "text/plain");
  const int Shown = Frame->MapsShown();
  ASSERT_TRUE(Open({Fixture(L"gps_south_west.jpg")}));
  EXPECT_TRUE(Frame->MapPanel()->Visible());
  EXPECT_NE(Frame->MapImage()->Hint().find(L"mlat=-33.8568&mlon=-151.2153"), std::wstring::npos);
  ASSERT_TRUE(WaitForMap(Shown));
  EXPECT_NE(Peer.Requests().find(Path), std::string::npos);
  EXPECT_EQ(Frame->MapImage()->Bitmap(), nullptr);
  EXPECT_FALSE(Frame->MapImage()->Message().empty());
  EXPECT_FALSE(Frame->MapAttribution()->Visible());
  EXPECT_EQ(GetFileAttributesW(Dir.File(L"MapTilesCache\\0\\" + std::to_wstring(T->Column)).c_str()),
            INVALID_FILE_ATTRIBUTES);
}

// The colour of a pixel of a picture (0xRRGGBB), read top row first.
unsigned Pixel(HBITMAP B, int X, int Y) {
  BITMAP BM{};
  GetObjectW(B, sizeof(BM), &BM);
  const int W = BM.bmWidth, H = std::abs(BM.bmHeight);
  std::vector<std::uint32_t> P(std::size_t(W) * H);
  BITMAPINFO BI{};
  BI.bmiHeader = {sizeof(BITMAPINFOHEADER), W, -H, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC DC = GetDC(nullptr);
  GetDIBits(DC, B, 0, static_cast<UINT>(H), P.data(), &BI, DIB_RGB_COLORS);
  ReleaseDC(nullptr, DC);
  return P[std::size_t(Y) * W + X] & 0xFFFFFF;
}

// Orientation 6: turned a quarter clockwise, so the blue top-left corner lands top right.
TEST_F(ViewerMetadataTest, PictureIsTurnedByExifToolsOrientation) {
  ASSERT_TRUE(Open({Fixture(L"corner_rotated.jpg")}));
  HBITMAP B = Frame->ImageView()->Bitmap();
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(Frame->ImageView()->PictureWidth(), 8);
  EXPECT_EQ(Frame->ImageView()->PictureHeight(), 16);
  auto Blue = [](unsigned C) { return (C & 0xFF) > 0xC0 && (C >> 16) < 0x40; };
  auto Red = [](unsigned C) { return (C >> 16) > 0xC0 && (C & 0xFF) < 0x40; };
  EXPECT_TRUE(Blue(Pixel(B, 7, 0))) << std::hex << Pixel(B, 7, 0);
  EXPECT_TRUE(Red(Pixel(B, 0, 0))) << std::hex << Pixel(B, 0, 0);
  EXPECT_TRUE(Red(Pixel(B, 7, 15))) << std::hex << Pixel(B, 7, 15);
}

// A provider that needs a key is listed once its key is typed, and cannot be chosen without one;
// the choice and the keys are saved in the settings file's "Maps" section.
TEST_F(ViewerMetadataTest, MapsSettingsNeedAKeyForTheProvidersThatAskOne) {
  const std::wstring SavedSettings = SettingsFileName;
  SettingsFileName = Dir.File(L"Quazelbrook.ini");
  StaticMapsService = 0;
  for (auto& K : MapAPIKeys) K.clear();
  auto D = std::make_unique<TformMapsSettings>(nullptr);
  ASSERT_TRUE(ShowAndWait(*D));
  auto Listed = [&] {
    std::vector<std::wstring> L;
    for (int i = 0; i < D->cboMapProviders->Items().Count(); ++i) L.push_back(D->cboMapProviders->Items().Get(i));
    return L;
  };
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"OpenStreetMap", L"Yandex.Maps"}));
  EXPECT_EQ(D->cboMapProviders->Text(), L"OpenStreetMap");
  EXPECT_EQ(D->KeyEdit(0), nullptr);
  ASSERT_NE(D->KeyEdit(4), nullptr);
  EXPECT_EQ(D->KeyEdit(4)->Name(), L"Edit_GoogleMaps");
  D->KeyEdit(4)->SetText(L"g-key");
  D->KeyEdit(4)->OnExit(D->KeyEdit(4));
  EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"OpenStreetMap", L"Yandex.Maps", L"Google Maps"}));
  D->cboMapProviders->SetItemIndex(2);
  // The key emptied again before OK: refused with the message, the dialog stays.
  D->KeyEdit(4)->SetText(L"");
  Messages.clear();
  D->btnOK->Click();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], L"Google Maps needs an API Key to be used.");
  EXPECT_NE(D->ModalResult(), mrOk);
  EXPECT_EQ(StaticMapsService, 0);
  D->KeyEdit(4)->SetText(L"g-key");
  D->btnOK->Click();
  EXPECT_EQ(D->ModalResult(), mrOk);
  EXPECT_EQ(StaticMapsService, 4);
  EXPECT_EQ(MapAPIKeys[4], L"g-key");
  TMemIniFile Ini(SettingsFileName);
  EXPECT_EQ(Ini.ReadInteger(L"Maps", L"StaticMapsService", -1), 4);
  EXPECT_EQ(Ini.ReadString(L"Maps", L"GoogleMaps", L""), L"g-key");
  EXPECT_EQ(Ini.ReadString(L"Maps", L"HEREMaps", L"missing"), L"");
  D.reset();
  StaticMapsService = 0;
  MapAPIKeys[4].clear();
  SettingsFileName = SavedSettings;
}

// ExifTool killed while it answers: the pane shows the error line, and the next file's metadata
// comes from a new ExifTool.
TEST_F(ViewerMetadataTest, ExifToolKilledMidRequestRecovers) {
  ASSERT_TRUE(Open({Fixture(L"no_gps.jpg")}));
  TExifToolStayOpen& ET = GetExifToolStayOpen();
  const unsigned long Pid = ET.UnixProcessId();
  ASSERT_NE(Pid, 0u);
  // Stopped, it cannot answer; killed a moment after the request went out.
  RunUnix(L"/bin/kill -STOP " + std::to_wstring(Pid));
  ASSERT_TRUE(qztest::WaitUntil([&] {
    std::string S = ReadAll(L"Z:\\proc\\" + std::to_wstring(Pid) + L"\\stat");
    size_t e = S.rfind(')');
    return e != std::string::npos && e + 2 < S.size() && S[e + 2] == 'T';
  }));
  RunUnix(L"/bin/sh -c \"sleep 1; kill -9 " + std::to_wstring(Pid) + L"\"");
  const ULONGLONG T0 = GetTickCount64();
  ASSERT_TRUE(Open({Fixture(L"gps_rotated.jpg")}));
  EXPECT_LT(GetTickCount64() - T0, ET.TimeoutMs);  // ended by the kill, not the time-out
  ASSERT_EQ(Frame->MetadataList().size(), 1u);
  EXPECT_EQ(Frame->MetadataList().front(), L"Unexpected error=Error reading from file");
  EXPECT_FALSE(Frame->MapPanel()->Visible());
  EXPECT_FALSE(UnixProcessAlive(Pid));
  // The next request starts a new ExifTool: the photo's metadata and its orientation are back.
  ASSERT_TRUE(Open({Fixture(L"gps_rotated.jpg")}));
  EXPECT_TRUE(Has(Frame->MetadataList(), L"   File Name=gps_rotated.jpg"));
  EXPECT_NE(ET.UnixProcessId(), Pid);
  EXPECT_EQ(Frame->ImageView()->PictureWidth(), 4);
}

}  // namespace
