// The cover flow in windows: the renderer with and without an OpenGL context (the centred report
// arrives once, previews become textures), then the view docked under a stand-in panel (a list
// of a scratch folder's items): default icons until thumbnails arrive, stale requests ignored,
// focus following the list, clicks on a side cover and on the empty floor, wheel and keys, the
// close button; a screenshot with QZ_PANEL_SHOTS.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "CoverFlowPixels.h"
#include "PanelNavSupport.h"
#include "foundation/thumbs/ImageExtract.h"
#include "models/ModelFakes.h"
#include "models/shellfolder/frmLVShellModel.h"
#include "PanelTestSupport.h"
#include "panel/coverflow/frmLVAltCoverFlow.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"

using namespace qzui_test;

namespace {

// A DIB of W x H in Bpp bits, filled with one colour.
HBITMAP SolidBitmap(int W, int H, int Bpp, COLORREF Color) {
  BITMAPINFO Bi{};
  Bi.bmiHeader = {sizeof(BITMAPINFOHEADER), W, -H, 1, static_cast<WORD>(Bpp), BI_RGB, 0, 0, 0, 0, 0};
  void* Bits = nullptr;
  HBITMAP B = CreateDIBSection(nullptr, &Bi, DIB_RGB_COLORS, &Bits, nullptr, 0);
  auto* P = static_cast<std::uint8_t*>(Bits);
  const int Stride = (W * Bpp / 8 + 3) & ~3;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      std::uint8_t* Px = P + y * Stride + x * Bpp / 8;
      Px[0] = GetBValue(Color), Px[1] = GetGValue(Color), Px[2] = GetRValue(Color);
      if (Bpp == 32) Px[3] = 255;
    }
  return B;
}

// Counts the renderer's messages and answers preview requests with a solid preview.
class EventsForm : public TForm {
 public:
  EventsForm() : TForm(nullptr) {}
  TFlyingCow* Cow = nullptr;
  int Centred = 0, LastCentred = -1, Requests = 0;
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override {
    if (Msg == WM_COVER_CENTRED) {
      ++Centred;
      LastCentred = static_cast<int>(W);
      return true;
    }
    if (Msg == WM_COVER_PREVIEW_WANTED && Cow) {
      ++Requests;
      std::vector<std::uint8_t> Bits(64 * 32 * 3, 200);
      Cow->SetPreview(static_cast<int>(W), 64, 32, Bits.data());
      Result = 0;
      return true;
    }
    return TForm::WndProc(Msg, W, L, Result);
  }
};

TEST(CoverFlowRenderer, WithoutAContextTheSceneStillWorks) {
  EventsForm Events;
  TFlyingCow Cow(nullptr, Events.Handle());
  EXPECT_FALSE(Cow.GLAvailable());
  Cow.BeginUpdate();
  for (int i = 0; i < 5; ++i) Cow.Add(TFlyingCowItem{L"item" + std::to_wstring(i), L"0", L""});
  Cow.EndUpdate();
  Cow.Delete(2);
  ASSERT_EQ(Cow.Count(), 4);
  EXPECT_EQ(Cow.getItem(2)->Name, L"item3");
  {
    auto L = Cow.Thread().Lock();
    EXPECT_EQ(Cow.Thread().fItem.size(), 4u);
  }
  std::vector<std::uint8_t> Bits(8 * 8 * 3, 0);
  Cow.SetPreview(1, 8, 8, Bits.data());  // served, nothing to build
  Cow.SetPreview(9, 8, 8, Bits.data());  // no such cover
  EXPECT_EQ(Cow.Thread().TextureCount(), 0);
  Cow.SetCurrentItem(3);
  EXPECT_EQ(Cow.CurrentItem(), 3);
  Cow.Clear();
  EXPECT_EQ(Cow.Count(), 0);
}

TEST(CoverFlowRenderer, GlidesToTheNewCurrentCoverAndReportsItOnce) {
  EventsForm Events;
  Events.SetBounds(100, 100, 500, 260);
  ShowAndWait(Events);
  TFlyingCow Cow(Events.Handle(), Events.Handle());
  Events.Cow = &Cow;
  if (!Cow.GLAvailable()) GTEST_SKIP() << "no OpenGL context on this display";
  Cow.BeginUpdate();
  for (int i = 0; i < 8; ++i) Cow.Add(TFlyingCowItem{L"c" + std::to_wstring(i), L"0", L""});
  Cow.EndUpdate();
  // Cover 0 stands in the centre from the start: reported once; covers in view ask for previews.
  ASSERT_TRUE(PumpUntil([&] { return Events.Centred == 1 && Cow.Thread().TextureCount() >= 3; }));
  EXPECT_EQ(Events.LastCentred, 0);
  Cow.SetCurrentItem(5);
  ASSERT_TRUE(PumpUntil([&] { return Events.Centred == 2; }));
  EXPECT_EQ(Events.LastCentred, 5);
  {
    auto L = Cow.Thread().Lock();
    EXPECT_LT(std::fabs(Cow.Thread().fItem[5].x), 0.1f);
    EXPECT_NEAR(Cow.Thread().fItem[0].nx, -10, 1e-4);
  }
  // Many frames later still one report for cover 5.
  const int Frames = Cow.Thread().fFramesDrawn;
  ASSERT_TRUE(PumpUntil([&] { return Cow.Thread().fFramesDrawn > Frames + 30; }));
  EXPECT_EQ(Events.Centred, 2);
  Events.Cow = nullptr;
}

// A folder of 10,000 items costs the window what a folder of ten does: refilling the covers
// (clear and add, twice, as a listing and its sort do) never waits for the render thread, a
// frame works out only the covers that can be in view, and the covers in view still get their
// previews and are drawn.
TEST(CoverFlowRenderer, TenThousandCoversCostTheWindowNoWaitAndAFrameOnlyWhatIsInView) {
  EventsForm Events;
  Events.SetBounds(100, 100, 560, 240);
  ShowAndWait(Events);
  TFlyingCow Cow(Events.Handle(), Events.Handle());
  Events.Cow = &Cow;
  if (!Cow.GLAvailable()) GTEST_SKIP() << "no OpenGL context on this display";
  auto Fill = [&](int N) {
    Cow.BeginUpdate();
    Cow.Clear();
    for (int i = 0; i < N; ++i) Cow.Add(TFlyingCowItem{L"c" + std::to_wstring(i), L"0", L""});
    Cow.EndUpdate();
  };
  Fill(10000);
  ASSERT_TRUE(PumpUntil([&] { return Cow.Thread().TextureCount() >= 3; }));
  Cow.SetCurrentItem(5000);
  ASSERT_TRUE(PumpUntil([&] {
    auto L = Cow.Thread().Lock();
    return std::fabs(Cow.Thread().fItem[5000].x) < 0.1f;
  }));
  const int Textured = Cow.Thread().TextureCount();
  const std::uint64_t Before = Cow.Thread().LoopCount();
  Fill(10000);
  Fill(10000);
  // A few loops at most ran meanwhile (one per cover when the window waited for each).
  EXPECT_LT(Cow.Thread().LoopCount() - Before, 50u);
  EXPECT_EQ(Cow.Count(), 10000);
  const int Frames = Cow.Thread().fFramesDrawn;
  ASSERT_TRUE(PumpUntil([&] { return Cow.Thread().fFramesDrawn > Frames + 5 && Cow.Thread().TextureCount() >= 3; }));
  EXPECT_GT(Cow.Thread().fLastFrameCandidates, 0);
  EXPECT_LT(Cow.Thread().fLastFrameCandidates, 60);
  EXPECT_GT(Textured, 3);
  Events.Cow = nullptr;
}

// The stand-in for the panel: a list of a folder's items with the cover flow docked under it.
class StandInPanel : public TForm, public ICoverFlowPanel {
 public:
  StandInPanel() : TForm(nullptr) {
    SetCaption(L"Cover flow");
    SetBounds(60, 60, 600, 460);
    List = new TListBox(this);
    List->SetParent(this);
    List->SetAlign(alTop);
    List->SetHeight(150);
    View = new TfrmLVAlterCoverFlow(this);
    View->SetParent(this);
    View->SetAlign(alClient);
    View->OnFocusedItemChanged = [this](TObject*, int Index) { Focus(Index); };
    View->OnCloseRequest = [this](TObject*) { ++CloseRequests; };
  }
  ~StandInPanel() override {
    for (auto& I : Items) delete I;
  }
  void Fill(const std::wstring& Folder) {
    WIN32_FIND_DATAW Fd;
    HANDLE H = FindFirstFileW((Folder + L"\\*").c_str(), &Fd);
    while (H != INVALID_HANDLE_VALUE) {
      if (std::wstring(Fd.cFileName) != L"." && std::wstring(Fd.cFileName) != L"..") {
        auto* I = new TFSItem;
        I->DisplayName = Fd.cFileName;
        I->IsFolder = (Fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        I->IndexInList = static_cast<int>(Items.size());
        Items.push_back(I);
        List->Items().Add(I->DisplayName);
      }
      if (!FindNextFileW(H, &Fd)) break;
    }
    FindClose(H);
    View->SetParentLV(this);
    View->SetCurrentSource(this);
    View->BeginUpdate();
    View->Clear();
    for (auto* I : Items) View->AddItem(I);
    View->EndUpdate();
  }
  void Focus(int Index) {
    List->SetItemIndex(Index);
    View->SetFocusedItem(Index);
  }
  PFSItem CoverFlowItem(int Index) override {
    return Index >= 0 && Index < static_cast<int>(Items.size()) ? Items[Index] : nullptr;
  }
  void CoverFlowGenerateThumbnail(int Index) override {
    Items[Index]->ThumbExtractionStatus = tesExtracting;
    Asked.push_back(Index);
  }
  // The thumbnail of item Index arrives (null: none could be made).
  void Deliver(int Index, HBITMAP Bitmap) {
    PFSItem I = Items[Index];
    if (Bitmap) {
      I->ThumbRqstFrmt = std::make_shared<TThumbRequestFormats>();
      I->ThumbRqstFrmt->SetBitmap(Bitmap);
    }
    I->ThumbExtractionStatus = tesExtractedIfAny;
    View->ThumbGenerated(I);
  }
  TListBox* List;
  TfrmLVAlterCoverFlow* View;
  std::vector<PFSItem> Items;
  std::vector<int> Asked;
  int CloseRequests = 0;
};

struct CoverFlowView : testing::Test {
  TScratchDir Dir;
  std::unique_ptr<StandInPanel> P;
  void SetUp() override {
    CreateDirectoryW(Dir.File(L"A folder").c_str(), nullptr);
    for (int i = 0; i < 6; ++i) {
      HANDLE H = CreateFileW(Dir.File(L"file" + std::to_wstring(i) + L".txt").c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_NEW, 0, nullptr);
      CloseHandle(H);
    }
    P = std::make_unique<StandInPanel>();
    P->Fill(Dir.Path());
    ShowAndWait(*P);
  }
  std::wstring Kind(int I) { return P->View->fc->getItem(I)->Kind; }
};

TEST_F(CoverFlowView, PreviewRequestsByThumbnailState) {
  ASSERT_EQ(P->View->fc->Count(), 7);
  TfrmLVAlterCoverFlow* V = P->View;
  // Requests beyond the list are ignored.
  V->WMPreviewRequest(7);
  V->WMPreviewRequest(-1);
  // The thumbnails asked for one cover. Only that cover's count is compared: the renderer asks
  // for the covers it shows on its own time, and on a busy machine such a request for another
  // cover can come in between.
  auto AskedFor = [&](int Index) { return std::count(P->Asked.begin(), P->Asked.end(), Index); };
  // Nothing extracted yet: the default icon, and the thumbnail is asked for.
  const int FileIdx = P->Items[0]->IsFolder ? 1 : 0;
  const auto Before = AskedFor(FileIdx);
  if (P->Items[FileIdx]->ThumbExtractionStatus == tesNothing) {
    V->WMPreviewRequest(FileIdx);
    EXPECT_EQ(Kind(FileIdx), L"2");
    EXPECT_EQ(AskedFor(FileIdx), Before + 1);
  }
  // Being extracted: nothing more.
  const auto Now = AskedFor(FileIdx);
  V->WMPreviewRequest(FileIdx);
  EXPECT_EQ(AskedFor(FileIdx), Now);
  // No thumbnail could be made: the default icon stays.
  P->Deliver(FileIdx, nullptr);
  EXPECT_EQ(Kind(FileIdx), L"2");
  // Asked again for that cover (its texture evicted): the default icon again, without asking
  // for a thumbnail (else the renderer would ask for this cover alone, forever).
  P->View->fc->getItem(FileIdx)->Kind = L"0";
  const auto NoPicture = AskedFor(FileIdx);
  V->WMPreviewRequest(FileIdx);
  EXPECT_EQ(Kind(FileIdx), L"2");
  EXPECT_EQ(AskedFor(FileIdx), NoPicture) << testing::PrintToString(P->Asked);
  // A 24-bit thumbnail marks the cover "1", a 32-bit one "2".
  P->Deliver(2, SolidBitmap(120, 80, 24, RGB(200, 40, 40)));
  EXPECT_EQ(Kind(2), L"1");
  P->Deliver(3, SolidBitmap(80, 120, 32, RGB(40, 40, 200)));
  EXPECT_EQ(Kind(3), L"2");
  // Extracted already (a texture evicted): built again from the item's bitmap without asking.
  const auto Again = AskedFor(2);
  V->WMPreviewRequest(2);
  EXPECT_EQ(AskedFor(2), Again);
}

TEST_F(CoverFlowView, FollowsTheFocusAndScrolls) {
  TfrmLVAlterCoverFlow* V = P->View;
  P->Focus(3);
  EXPECT_EQ(V->fc->CurrentItem(), 3);
  EXPECT_EQ(V->lblItemName->Caption(), P->Items[3]->DisplayName);
  P->Focus(99);  // beyond the covers: nothing
  EXPECT_EQ(V->fc->CurrentItem(), 3);
  Wheel(V->pnlCoverFlow, -120);
  EXPECT_TRUE(PumpUntil([&] { return P->List->ItemIndex() == 4; }));
  Wheel(V->pnlCoverFlow, 120);
  EXPECT_TRUE(PumpUntil([&] { return P->List->ItemIndex() == 3; }));
  V->pnlCoverFlow->SetFocus();
  PressKey(VK_LEFT);
  EXPECT_TRUE(PumpUntil([&] { return P->List->ItemIndex() == 2; }));
  PressKey(VK_RIGHT);
  EXPECT_TRUE(PumpUntil([&] { return V->fc->CurrentItem() == 3; }));
  Click(V->btnClose);
  EXPECT_TRUE(PumpUntil([&] { return P->CloseRequests == 1; }));
  // An empty folder: no covers, the label keeps its text.
  const std::wstring Name = V->lblItemName->Caption();
  V->BeginUpdate();
  V->Clear();
  V->EndUpdate();
  EXPECT_EQ(V->fc->Count(), 0);
  EXPECT_EQ(V->lblItemName->Caption(), Name);
}

TEST_F(CoverFlowView, DrawsCoversAndAClickFocusesTheCoverUnderTheMouse) {
  TfrmLVAlterCoverFlow* V = P->View;
  if (!V->GLAvailable()) {
    EXPECT_TRUE(V->pnlCoverFlow->NoGL);
    GTEST_SKIP() << "no OpenGL context on this display";
  }
  // The renderer asks for the covers in view: default icons, then the thumbnails arrive.
  ASSERT_TRUE(PumpUntil([&] { return P->Asked.size() >= 4; }));
  for (int I : P->Asked) {
    if (I % 2) P->Deliver(I, SolidBitmap(120, 90, 24, RGB(40 * I % 255, 120, 200)));
  }
  ASSERT_TRUE(PumpUntil([&] { return V->fc->Thread().TextureCount() >= 4; }));
  P->Focus(2);
  ASSERT_TRUE(PumpUntil([&] {
    auto L = V->fc->Thread().Lock();
    return std::fabs(V->fc->Thread().fItem[2].x) < 0.01f;
  }));
  // What the renderer drew is what the screen shows, read back through GDI: covers of several
  // colours on the floor, not the window's plain background.
  EXPECT_TRUE(PumpUntil([&] { return qztest::ScreenMatchesFrame(*V->fc, V->pnlCoverFlow->Handle()) > 0.98; }))
      << qztest::ScreenMatchesFrame(*V->fc, V->pnlCoverFlow->Handle());
  EXPECT_GT(qztest::DistinctColours(WindowPixels(V->pnlCoverFlow->Handle())), 20u);
  qztest::SavePanelShot(P->Handle(), L"coverflow_window.png");
  // The empty floor far left of the first covers: nothing happens.
  const int W = V->pnlCoverFlow->Width(), H = V->pnlCoverFlow->Height();
  P->Focus(0);
  ASSERT_TRUE(PumpUntil([&] {
    auto L = V->fc->Thread().Lock();
    return std::fabs(V->fc->Thread().fItem[0].x) < 0.01f;
  }));
  MoveMouse(ScreenPoint(V->pnlCoverFlow, 4, H / 2));
  const int F0 = V->fc->Thread().fFramesDrawn;
  ASSERT_TRUE(PumpUntil([&] { return V->fc->Thread().fFramesDrawn > F0 + 3; }));
  EXPECT_EQ(V->fc->ItemUnderMouse(), -1);
  Click(V->pnlCoverFlow, mbLeft, 4, H / 2);
  Pump();
  EXPECT_EQ(P->List->ItemIndex(), 0);
  // The side cover right of the current one: brought to the front and focused in the list.
  MoveMouse(ScreenPoint(V->pnlCoverFlow, W * 72 / 100, H / 2));
  ASSERT_TRUE(PumpUntil([&] { return V->fc->ItemUnderMouse() == 1; }));
  MoveMouse(ScreenPoint(V->pnlCoverFlow, W * 72 / 100 + 1, H / 2));
  EXPECT_TRUE(PumpUntil([&] { return V->pnlCoverFlow->Cursor() == crHandPoint; }));
  Click(V->pnlCoverFlow, mbLeft, W * 72 / 100, H / 2);
  EXPECT_TRUE(PumpUntil([&] { return P->List->ItemIndex() == 1 && V->fc->CurrentItem() == 1; }));
}

// A real shell-folder model feeds the view: a refill of a folder in an update bracket, the
// model's focus moving the current cover, the items the panel hands out by index.
class ShellFedPanel : public TForm, public ICoverFlowPanel {
 public:
  ShellFedPanel() : TForm(nullptr) {
    SetBounds(60, 60, 600, 320);
    View = new TfrmLVAlterCoverFlow(this);
    View->SetParent(this);
    View->SetAlign(alClient);
    Model.InitFS(&Sync, nullptr);
    Model.ShowError = [](const std::wstring&) {};
    View->SetParentLV(this);
    Model.SetAlternativeView(View);
  }
  PFSItem CoverFlowItem(int Index) override {
    return Index >= 0 && Index < Model.Count() ? Model.Items(Index) : nullptr;
  }
  void CoverFlowGenerateThumbnail(int Index) override { Asked.push_back(Index); }
  qztest::FakeView Sync;
  TIShellFolderList Model;
  TfrmLVAlterCoverFlow* View;
  std::vector<int> Asked;
};

TEST(CoverFlowShellModel, TheModelFillsTheCoversAndMovesTheFocus) {
  qztest::InitShellOnce();
  TScratchDir Dir;
  CreateDirectoryW(Dir.File(L"sub").c_str(), nullptr);
  for (const wchar_t* N : {L"a.txt", L"b.txt", L"c.txt"}) {
    HANDLE H = CreateFileW(Dir.File(N).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    CloseHandle(H);
  }
  ShellFedPanel P;
  ShowAndWait(P);
  ASSERT_TRUE(P.Model.SetPath(Dir.Path(), false));
  ASSERT_EQ(P.View->fc->Count(), P.Model.Count());
  ASSERT_GE(P.Model.Count(), 4);
  for (int i = 0; i < P.Model.Count(); ++i) EXPECT_EQ(P.View->fc->getItem(i)->Name, P.Model.Items(i)->DisplayName);
  const int Last = P.Model.Count() - 1;
  ASSERT_TRUE(P.Model.SetFocusedItem(Last, false));
  EXPECT_EQ(P.View->fc->CurrentItem(), Last);
  EXPECT_EQ(P.View->lblItemName->Caption(), P.Model.Items(Last)->DisplayName);
  // A request for a cover answers with the default icon and asks the panel for the thumbnail.
  P.View->WMPreviewRequest(Last);
  EXPECT_EQ(P.View->fc->getItem(Last)->Kind, L"2");
  EXPECT_EQ(P.Asked, std::vector<int>{Last});
  P.Model.SetAlternativeView(nullptr);
}

}  // namespace
