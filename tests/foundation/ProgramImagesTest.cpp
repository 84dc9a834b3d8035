// The program's pictures: the named table against the strips the build rendered into this
// program's resources, the colours they take from every skin, disabled pictures, sizes between
// the carried ones, and the program icon.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "common/TestPaths.h"
#include "foundation/ui/SpTBXSkinsHelper.h"
#include "foundation/ui/uQZImages.h"
#include "platform/toolbars/SpTBXSkins.h"

namespace {

// Coverage of a picture: how many of its pixels are drawn, and the longest run of solid pixels
// along one side of its box. The set's small drawings may touch the box with a badge's corner;
// a drawing the rendering cut (one larger than its box) leaves a solid line along a side.
struct TCoverage {
  int Drawn = 0;
  int EdgeRun = 0;
};
TCoverage CoverageOf(const TQZImageStrip& S, int Index) {
  TCoverage C;
  for (int Y = 0; Y < S.Px; ++Y)
    for (int X = 0; X < S.Px; ++X)
      if (S.Alpha(Index, X, Y) > 32) ++C.Drawn;
  const int Last = S.Px - 1;
  for (int Side = 0; Side < 4; ++Side) {
    int Run = 0;
    for (int K = 0; K < S.Px; ++K) {
      const int X = Side == 0 ? K : Side == 1 ? K : Side == 2 ? 0 : Last;
      const int Y = Side == 0 ? 0 : Side == 1 ? Last : K;
      Run = S.Alpha(Index, X, Y) > 160 ? Run + 1 : 0;
      C.EdgeRun = std::max(C.EdgeRun, Run);
    }
  }
  return C;
}

// Relative luminance and contrast ratio, as accessibility guidelines measure legibility.
double Luminance(COLORREF C) {
  auto Lin = [](int V) {
    double S = V / 255.0;
    return S <= 0.03928 ? S / 12.92 : std::pow((S + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * Lin(GetRValue(C)) + 0.7152 * Lin(GetGValue(C)) + 0.0722 * Lin(GetBValue(C));
}
double Contrast(COLORREF A, COLORREF B) {
  double L1 = Luminance(A), L2 = Luminance(B);
  if (L1 < L2) std::swap(L1, L2);
  return (L1 + 0.05) / (L2 + 0.05);
}

// The colour of the pixel at (X, Y) of image Index drawn by List on a white bitmap.
COLORREF DrawnPixel(TCustomImageList& List, int Index, bool Enabled, int X, int Y) {
  TBitmap B(List.Width(), List.Height(), pf32bit);
  B.Canvas().Brush().SetColor(clWhite);
  B.Canvas().FillRect(RECT{0, 0, List.Width(), List.Height()});
  List.Draw(B.Canvas(), 0, 0, Index, Enabled);
  return GetPixel(B.Canvas().Handle(), X, Y);
}

// The most covered pixel of picture Index in Strip.
POINT DensestPixel(const TQZImageStrip& S, int Index) {
  POINT Best{0, 0};
  int A = -1;
  for (int Y = 0; Y < S.Px; ++Y)
    for (int X = 0; X < S.Px; ++X)
      if (S.Alpha(Index, X, Y) > A) {
        A = S.Alpha(Index, X, Y);
        Best = POINT{X, Y};
      }
  return Best;
}

class ProgramImages : public ::testing::Test {
 protected:
  // The skins the program offers: its built-in ones and the skin files it ships.
  void SetUp() override {
    InitSkinsHelper();
    const char* Src = std::getenv("QZ_SOURCE_DIR");
    ASSERT_NE(Src, nullptr);
    ASSERT_GE(LoadSkinFilesFrom(qztest::UnixToWinePath(Src) + L"\\resources\\skins", L""), 2);
  }
  void TearDown() override { SkinManager().SetSkin(L"Default"); }
};

TEST_F(ProgramImages, EveryNamedPictureIsCarriedDrawnAndUncutAtEverySize) {
  const TQZImageDef* Table = QZImageTable();
  std::set<std::wstring> Names;
  for (int i = 0; i < qziCount; ++i) EXPECT_TRUE(Names.insert(Table[i].Name).second) << "twice: " << Table[i].Name;
  for (int Px : QZImagePixelSizes()) {
    TQZImageStrip S;
    std::wstring Error;
    ASSERT_TRUE(LoadQZImageStrip(Px, S, Error)) << Px << " px: " << std::string(Error.begin(), Error.end());
    ASSERT_EQ(S.Count, qziCount) << Px << " px: the strip and the table differ";
    for (int i = 0; i < qziCount; ++i) {
      const TCoverage C = CoverageOf(S, i);
      const std::wstring Name = Table[i].Name;
      // An outline of a few strokes covers at least a few percent of its box.
      EXPECT_GE(C.Drawn, Px * Px / 40) << "no picture for " << std::string(Name.begin(), Name.end()) << " at " << Px
                                       << " px";
      EXPECT_LT(C.EdgeRun, Px / 2) << std::string(Name.begin(), Name.end()) << " is cut at " << Px << " px";
    }
  }
  // The sizes the program asks for: 16, 20, 24 and 32 at 100, 125, 150 and 200 %.
  for (int Base : {16, 20, 24, 32})
    for (int Scale : {100, 125, 150, 200}) {
      const auto& Sizes = QZImagePixelSizes();
      EXPECT_NE(std::find(Sizes.begin(), Sizes.end(), (Base * Scale + 50) / 100), Sizes.end()) << Base << " " << Scale;
    }
}

TEST_F(ProgramImages, NamesAndMissingStrips) {
  EXPECT_EQ(QZImageByName(L"Refresh"), qziRefresh);
  EXPECT_EQ(QZImageByName(L"SortDown"), 21);
  EXPECT_EQ(QZImageByName(L"SortUp"), 22);
  EXPECT_EQ(QZImageByName(L"AdminInstance"), 25);
  EXPECT_EQ(QZImageByName(L"ParentFolder"), 39);
  EXPECT_EQ(QZImageByName(L"NoSuchPicture"), -1);
  TQZImageStrip S;
  std::wstring Error;
  EXPECT_FALSE(LoadQZImageStrip(17, S, Error));
  EXPECT_EQ(S.Count, 0);
  EXPECT_FALSE(Error.empty());
}

TEST_F(ProgramImages, SizesBetweenTheCarriedOnesAreAveragedDown) {
  const TQZImageStrip S = QZImageStripFor(28);  // 16 x 175 %
  ASSERT_EQ(S.Px, 28);
  ASSERT_EQ(S.Count, qziCount);
  for (int i = 0; i < qziCount; ++i) EXPECT_GE(CoverageOf(S, i).Drawn, 28 * 28 / 40) << i;
  TQZProgramImages L(nullptr, 16);
  L.SetScalePercent(175);
  EXPECT_EQ(L.Width(), 28);
  EXPECT_EQ(L.Count(), qziCount);
  L.SetScalePercent(150);
  EXPECT_EQ(L.Width(), 24);
  EXPECT_EQ(L.Disabled()->Width(), 24);
}

TEST_F(ProgramImages, PicturesTakeTheSkinsColoursAndFollowItsChanges) {
  TQZProgramImages L(nullptr, 16, {qziRefresh, qziLock});
  ASSERT_EQ(L.Count(), 2);
  EXPECT_EQ(L.TableIndex(1), qziLock);
  const TQZImageStrip S = QZImageStripFor(16);
  const POINT P = DensestPixel(S, qziRefresh);
  ASSERT_EQ(S.Alpha(qziRefresh, P.x, P.y), 255);
  struct Case {
    const wchar_t* Skin;
  } cases[] = {{L"Default"}, {L"Dark"}, {L"Graphite"}, {L"Meadow"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(SkinManager().SetSkin(c.Skin));
    // The skin's text colour where the outline is solid, the disabled colour in the disabled list.
    EXPECT_EQ(DrawnPixel(L, 0, true, P.x, P.y), QZImageColor(true)) << "after a change to " << c.Skin;
    EXPECT_EQ(DrawnPixel(L, 0, false, P.x, P.y), QZImageColor(false)) << c.Skin;
    EXPECT_NE(QZImageColor(true), QZImageColor(false)) << c.Skin;
  }
}

TEST_F(ProgramImages, EverySkinShowsThePicturesLegibly) {
  ASSERT_TRUE(SkinManager().SkinExists(L"Graphite"));
  for (const std::wstring& Name : SkinManager().SkinsList()) {
    ASSERT_TRUE(SkinManager().SetSkin(Name));
    const std::string N(Name.begin(), Name.end());
    const COLORREF Bar =
        ColorToRGB(SkinBodyColor(skncToolbar, sknsNormal, SkinBodyColor(skncDock, sknsNormal, clBtnFace)));
    const COLORREF Menu = ColorToRGB(SkinBodyColor(skncPopup, sknsNormal, clMenu));
    // 3:1 is what graphics need to be told apart from their background.
    EXPECT_GE(Contrast(QZImageColor(true), Bar), 3.0) << N << " tool bars";
    EXPECT_GE(Contrast(QZImageColor(true), Menu), 3.0) << N << " menus";
    // Disabled pictures stay visible, and less so than enabled ones.
    EXPECT_GE(Contrast(QZImageColor(false), Bar), 1.3) << N;
    EXPECT_LT(Contrast(QZImageColor(false), Bar), Contrast(QZImageColor(true), Bar)) << N;
  }
}

// Tab captions on their tabs as the tab set paints them (a state without a body of its own takes
// the system's colours); the active tab is the one a user reads to know where they are.
TEST_F(ProgramImages, EverySkinsTabCaptionsAreLegible) {
  for (const std::wstring& Name : SkinManager().SkinsList()) {
    ASSERT_TRUE(SkinManager().SetSkin(Name));
    const std::string N(Name.begin(), Name.end());
    for (auto St : {sknsNormal, sknsHotTrack, sknsChecked, sknsCheckedAndHotTrack}) {
      const bool Active = St == sknsChecked || St == sknsCheckedAndHotTrack;
      const COLORREF Body = ColorToRGB(SkinBodyColor(skncTab, St, Active ? clWindow : clBtnFace));
      const COLORREF Text = ColorToRGB(SkinTextColor(skncTab, St));
      // 4.5:1 is what body text needs; an inactive tab's caption may be dimmed, not lost.
      EXPECT_GE(Contrast(Text, Body), Active ? 4.5 : 2.5) << N << " tab state " << St;
    }
  }
}

TEST_F(ProgramImages, TheProgramIconComesInEveryWindowSize) {
  for (int Px : {16, 20, 24, 32, 48, 256}) {
    HICON I = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, Px, Px, 0));
    ASSERT_NE(I, nullptr) << Px;
    ICONINFO II{};
    ASSERT_TRUE(GetIconInfo(I, &II));
    BITMAP B{};
    GetObjectW(II.hbmColor, sizeof B, &B);
    EXPECT_EQ(B.bmWidth, Px);
    DeleteObject(II.hbmColor);
    DeleteObject(II.hbmMask);
    DestroyIcon(I);
  }
}

}  // namespace
