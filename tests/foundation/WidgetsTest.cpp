// The small widgets: the roll panel's exact heights (with and without its parent following, any
// step), its glyph and image choice and the ignored toggle during the animation; the text-scale
// monitor following the registry; the drop-down list with images; the hint window's layout of header, body and
// thumbnail (a picture goes to QZ_FOUNDATION_SHOTS when it names a folder).
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "foundation/ui/FormSpComboList.h"
#include "foundation/ui/QZHintWindow.h"
#include "foundation/ui/RollPanel.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/uTextScaleMonitor.h"
#include "common/GuiTest.h"
#include "ShotsFolder.h"

using namespace qzui_test;

namespace {

TEST(RollPanel, CollapsesAndExpandsToExactHeights) {
  struct Case {
    int Panel, Parent;
    bool WithParent;
  } Cases[] = {
      {250, 400, true}, {250, 400, false}, {130, 300, true}, {99, 300, true}, {522, 700, true}, {22, 300, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Panel << " in " << C.Parent << (C.WithParent ? " with parent" : ""));
    auto F = std::make_unique<TForm>(nullptr);
    F->SetBounds(50, 50, 300, C.Parent);
    auto* R = new TRollPanel(F.get());
    R->SetParent(F.get());
    R->SetBounds(0, 0, 280, C.Panel);
    R->ApplyHeightVariationToParent = C.WithParent;
    int Steps = 0;
    R->OnAnimationStep = [&] { ++Steps; };
    const int Header = R->HeaderHeight();
    EXPECT_EQ(Header, MulDiv(ScaledPixel(22), R->Font().Size(), 9));  // 22 at 9 points
    R->HeaderClicked();
    EXPECT_EQ(R->RollState(), rsCollapsed);
    EXPECT_EQ(R->Height(), Header);
    EXPECT_EQ(F->Height(), C.WithParent ? C.Parent - C.Panel + Header : C.Parent);
    EXPECT_EQ(Steps, (C.Panel - Header) / ScaledPixel(100));
    R->HeaderClicked();
    EXPECT_EQ(R->RollState(), rsExpanded);
    EXPECT_EQ(R->Height(), C.Panel);
    EXPECT_EQ(F->Height(), C.Parent);
    // Without animation the same heights come at once.
    R->RollAnimation = false;
    Steps = 0;
    R->SetRollState(rsCollapsed);
    R->SetRollState(rsExpanded);
    EXPECT_EQ(Steps, 0);
    EXPECT_EQ(R->Height(), C.Panel);
    EXPECT_EQ(F->Height(), C.Parent);
  }
}

TEST(RollPanel, AToggleDuringTheAnimationIsIgnored) {
  auto F = std::make_unique<TForm>(nullptr);
  F->SetBounds(50, 50, 300, 600);
  auto* R = new TRollPanel(F.get());
  R->SetParent(F.get());
  R->SetBounds(0, 0, 280, 500);
  R->ApplyHeightVariationToParent = true;
  int Clicks = 0;
  R->OnHeaderClick = [&](TObject*) { ++Clicks; };
  R->OnAnimationStep = [&] {
    EXPECT_TRUE(R->Animating());
    R->HeaderClicked();  // what a click pumped during the animation does
    R->SetRollState(rsExpanded);
  };
  R->HeaderClicked();
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(R->RollState(), rsCollapsed);
  EXPECT_EQ(R->Height(), R->HeaderHeight());
  EXPECT_EQ(F->Height(), 600 - 500 + R->HeaderHeight());
  EXPECT_FALSE(R->Animating());
}

TEST(RollPanel, ImagesBeyondTheListFallBackToTheGlyphs) {
  auto F = std::make_unique<TForm>(nullptr);
  auto* R = new TRollPanel(F.get());
  R->SetParent(F.get());
  EXPECT_EQ(R->HeaderCaption(), L"Header_");
  EXPECT_EQ(R->HeaderColor(), static_cast<TColor>(0xF0FBFF));
  TImageList Images(nullptr);
  Images.SetSize(16, 16);
  for (int i = 0; i < 3; ++i) {
    TBitmap B(16, 16);
    Images.Add(B);
  }
  R->SetCollapsedImage(1);
  EXPECT_EQ(R->CollapsedImage(), -1);  // no list yet
  R->SetImageList(&Images);
  R->SetCollapsedImage(5);
  R->SetExpandedImage(2);
  EXPECT_EQ(R->CollapsedImage(), -1);
  EXPECT_EQ(R->ExpandedImage(), 2);
  EXPECT_EQ(R->PanelButton->ToolType(), abtImage);
  EXPECT_EQ(R->PanelButton->ImageIndex, 2);
  R->RollAnimation = false;
  R->SetRollState(rsCollapsed);
  EXPECT_EQ(R->PanelButton->ToolType(), abtRestore);
  EXPECT_EQ(R->PanelButton->Caption(), CaptionButtonGlyph(cgRestore));
  R->SetImageList(nullptr);
  R->SetRollState(rsExpanded);
  EXPECT_EQ(R->PanelButton->ToolType(), abtMinimize);
  EXPECT_EQ(R->PanelButton->Caption(), CaptionButtonGlyph(cgMinimize));
}

TEST(RollPanel, ALargerFontMakesATallerHeader) {
  auto F = std::make_unique<TForm>(nullptr);
  auto* R = new TRollPanel(F.get());
  R->SetParent(F.get());
  R->SetParentFont(false);
  R->RollAnimation = false;
  R->SetRollState(rsCollapsed);
  R->Font().SetSize(18);
  EXPECT_EQ(R->HeaderHeight(), ScaledPixel(44));
  EXPECT_EQ(R->Height(), ScaledPixel(44));
  EXPECT_EQ(R->PanelButton->Width(), ScaledPixel(44));
  EXPECT_TRUE(R->PanelHeader->Font().Style() & fsBold);
}

TEST(RollPanel, PictureOfAnExpandedAndACollapsedPanel) {
  InitSkinsHelper();
  auto F = std::make_unique<TForm>(nullptr);
  F->SetBounds(60, 60, 320, 260);
  F->SetCaption(L"Roll panels");
  TRollPanel* Panels[2];
  for (int i = 0; i < 2; ++i) {
    auto* R = new TRollPanel(F.get());
    R->SetParent(F.get());
    R->SetAlign(alTop);
    R->SetHeight(100);
    R->SetHeaderCaption(i == 0 ? L"Search criteria" : L"Attributes");
    auto* L = new TSpTBXLabel(F.get());
    L->SetParent(R);
    L->SetBounds(10, R->HeaderHeight() + 10, 250, 20);
    L->SetCaption(L"Content of the panel");
    Panels[i] = R;
  }
  Panels[1]->SetTop(200);
  Panels[1]->RollAnimation = false;
  Panels[1]->SetRollState(rsCollapsed);
  ASSERT_TRUE(ShowAndWait(*F));
  EXPECT_EQ(Panels[1]->Height(), Panels[1]->HeaderHeight());
  std::wstring Shots = FoundationShotsFolder();
  if (!Shots.empty()) {
    EXPECT_TRUE(SaveScreenshot(F->Handle(), Shots + L"\\roll-panels.png"));
  }
}

// The scale factor lives in HKCU\Software\Microsoft\Accessibility; the test puts back what it
// found (the key too, when it made it).
TEST(TextScaleMonitor, FollowsTheRegistry) {
  const wchar_t* Path = L"Software\\Microsoft\\Accessibility";
  HKEY Key = nullptr;
  DWORD Disp = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Key, &Disp),
            ERROR_SUCCESS);
  DWORD Saved = 0, Size = sizeof Saved, Type = 0;
  const bool HadValue = RegQueryValueExW(Key, L"TextScaleFactor", nullptr, &Type, reinterpret_cast<BYTE*>(&Saved),
                                         &Size) == ERROR_SUCCESS;
  RegDeleteValueW(Key, L"TextScaleFactor");

  EXPECT_EQ(TTextScaleMonitor::ReadTextScale(), 100);
  auto& M = TTextScaleMonitor::Instance();
  EXPECT_EQ(M.CurrentScale(), 100);
  EXPECT_EQ(M.PreviousScale(), 100);
  // The watch is armed on the monitor's thread a moment after it starts (and again after each
  // change), and nothing tells when. So the scale is written once and a neighbour value of the
  // key is changed until the monitor has read the scale: every change of the key makes it read.
  DWORD Nudge = 0;
  auto SetAndWait = [&](DWORD V) {
    RegSetValueExW(Key, L"TextScaleFactor", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&V), sizeof V);
    // A short look between nudges (the shared wait helpers never give up this early); a nudge is
    // harmless, so the whole wait stays generous however slow the machine is.
    for (int Try = 0; Try < 60; ++Try) {
      for (int Waited = 0; Waited < 1000; Waited += 50) {
        if (M.CurrentScale() == static_cast<int>(V)) return true;
        PumpFor(50);
      }
      ++Nudge;
      RegSetValueExW(Key, L"QuazelbrookTestNudge", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Nudge), sizeof Nudge);
    }
    return false;
  };
  EXPECT_TRUE(SetAndWait(125));
  EXPECT_EQ(M.PreviousScale(), 100);
  EXPECT_TRUE(SetAndWait(150));
  EXPECT_EQ(M.PreviousScale(), 125);
  M.ScaleChanged();  // an unrelated change of the key leaves the pair alone
  EXPECT_EQ(M.PreviousScale(), 125);
  TTextScaleMonitor::ReleaseInstance();

  RegDeleteValueW(Key, L"QuazelbrookTestNudge");
  if (HadValue)
    RegSetValueExW(Key, L"TextScaleFactor", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Saved), sizeof Saved);
  else
    RegDeleteValueW(Key, L"TextScaleFactor");
  RegCloseKey(Key);
  if (Disp == REG_CREATED_NEW_KEY) RegDeleteKeyW(HKEY_CURRENT_USER, Path);
  Pump();
}

TEST(HintWindow, LaysOutHeaderBodyAndThumbnail) {
  InitSkinsHelper();
  TQZHintWindow H(nullptr);
  const std::wstring Body = L"Size: 12 KB\r\nModified: 2026-12-12 17:00\r\nType: Text Document";
  RECT Plain = H.CalcHintRect(500, Body, nullptr);
  EXPECT_EQ(H.HeaderHeight, 0);
  EXPECT_GT(Plain.bottom, 3 * 10);

  H.Header = L"A rather long header line for a file name.txt";
  RECT WithHeader = H.CalcHintRect(500, Body, nullptr);
  EXPECT_GT(H.HeaderHeight, 0);
  EXPECT_EQ(WithHeader.bottom, Plain.bottom + H.HeaderHeight);
  EXPECT_GE(WithHeader.right, Plain.right);

  TBitmap Thumb(96, 120);
  Thumb.Canvas().Brush().SetColor(0x3070C0);
  Thumb.Canvas().FillRect(RECT{0, 0, 96, 120});
  H.ActivateHint(RECT{200, 200, 200 + WithHeader.right, 200 + WithHeader.bottom}, Body);
  H.UpdateBitmap(&Thumb);
  ASSERT_TRUE(H.ThumbnailShowing());
  RECT R;
  GetWindowRect(H.Handle(), &R);
  EXPECT_EQ(R.left, 200);
  EXPECT_EQ(R.top, 200);
  // Wide enough for the wider of header and body plus the thumbnail, tall enough for the
  // thumbnail + 10 below the header.
  EXPECT_GE(R.right - R.left, std::max(WithHeader.right, Plain.right + 96 + 5));
  EXPECT_GE(R.bottom - R.top, H.HeaderHeight + 120 + 10);
  EXPECT_EQ(H.ABitmap->Top(), H.HeaderHeight + 5);
  EXPECT_EQ(H.ABitmap->Left(), 5);
  Pump();
  std::wstring Shots = FoundationShotsFolder();
  if (!Shots.empty()) {
    EXPECT_TRUE(SaveScreenshot(H.Handle(), Shots + L"\\hint-header-thumb.png"));
  }
  H.UpdateBitmap(nullptr);
  EXPECT_FALSE(H.ThumbnailShowing());
  H.HideHint();
  EXPECT_FALSE(IsWindowVisible(H.Handle()));
  EXPECT_EQ(H.Tag, -1);
}

TEST(ComboList, LinesWithImagesAndAClickChoosesOne) {
  InitSkinsHelper();
  TMyFormSpComboList L(nullptr);
  EXPECT_EQ(L.BorderStyle(), bsNone);
  TImageList Images(nullptr);
  Images.SetSize(20, 20);
  for (TColor Colour : {0x0000C0, 0x00C000}) {
    TBitmap B(20, 20);
    B.Canvas().Brush().SetColor(Colour);
    B.Canvas().FillRect(RECT{0, 0, 20, 20});
    Images.Add(B);
  }
  L.SetImages(&Images);
  EXPECT_GE(L.SpTBXListBox->ItemHeight(), ScaledPixel(22));
  int Tag1 = 1, Tag2 = 2, Tag3 = 3;
  L.AddItem(L"C:\\Users\\Public\\Documents", 0, &Tag1);
  L.AddItem(L"D:\\Backup & Restore", 1, &Tag2);
  L.AddItem(L"E:\\No image", 7, &Tag3);  // an index beyond the list draws no image
  EXPECT_EQ(L.ItemCount(), 3);
  EXPECT_EQ(L.Items().Objects(1), &Tag2);
  EXPECT_EQ(L.ImagesIndex, (std::vector<int>{0, 1, 7}));
  int Chosen = -1;
  L.OnSelectItem = [&](TObject*) { Chosen = L.ItemIndex(); };
  L.SetBounds(100, 100, 300, 140);
  ASSERT_TRUE(ShowAndWait(L));
  const int H = L.SpTBXListBox->ItemHeight();
  Click(L.SpTBXListBox, mbLeft, 40, H + H / 2);
  EXPECT_TRUE(PumpUntil([&] { return Chosen == 1; }, 3000));
  std::wstring Shots = FoundationShotsFolder();
  if (!Shots.empty()) {
    EXPECT_TRUE(SaveScreenshot(L.Handle(), Shots + L"\\combo-list.png"));
  }
  L.Clear();
  EXPECT_EQ(L.ItemCount(), 0);
  EXPECT_TRUE(L.ImagesIndex.empty());
  EXPECT_EQ(L.ItemIndex(), -1);
}

}  // namespace
