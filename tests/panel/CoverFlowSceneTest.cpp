// The cover flow's scene without drawing: targets and easing (the glide from cover 0 to 5 and
// the one centred report), texture geometry and pixels, eviction of the oldest textures beyond
// 250, inserting and deleting records, the draw range and the drawing order.
#include <gtest/gtest.h>

#include <cmath>

#include "panel/coverflow/unitFlyingCowScene.h"

using namespace qzcover;

namespace {

std::vector<TCoverRecord> Scene(int Count, int Current) {
  std::vector<TCoverRecord> S;
  for (int i = 0; i < Count; ++i) InsertRecord(S, i, Current);
  return S;
}

TEST(CoverFlowScene, TargetsFaceTheCurrentCover) {
  auto S = Scene(4, 1);
  const float Expected[4][3] = {{-2, kSideAngle, 0}, {0, 0, 1}, {2, -kSideAngle, 0}, {4, -kSideAngle, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(S[i].nx, Expected[i][0]);
    EXPECT_FLOAT_EQ(S[i].nr, Expected[i][1]);
    EXPECT_FLOAT_EQ(S[i].nz, Expected[i][2]);
    // A new cover stands at its target at once.
    EXPECT_FLOAT_EQ(S[i].x, S[i].nx);
  }
  EXPECT_NEAR(kSideAngle, -65 * 3.14159265 / 180, 1e-6);
}

TEST(CoverFlowScene, MovingToCoverFiveGlidesEveryCoverTenUnitsLeftAndReportsOnce) {
  auto S = Scene(8, 0);
  std::vector<float> Start;
  for (const auto& R : S) Start.push_back(R.x);
  UpdateTargets(S, 5);
  int Selected = 0, Reports = 0, FirstReportStep = -1;
  float Prev = S[5].x;
  for (int Step = 0; Step < 5000; ++Step) {
    StepItems(S);
    EXPECT_LE(S[5].x, Prev);  // a glide, never a jump back
    Prev = S[5].x;
    if (ArrivedInCentre(S, 5, Selected)) {
      ++Reports;
      Selected = 5;
      if (FirstReportStep < 0) FirstReportStep = Step;
    }
  }
  EXPECT_EQ(Reports, 1);
  EXPECT_GT(FirstReportStep, 500);  // easing, not a jump
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(S[i].x, Start[i] - 10, 1e-3) << i;
  EXPECT_NEAR(S[5].z, 1, 1e-3);
  EXPECT_NEAR(S[0].z, 0, 1e-3);
  // Already reported or out of range: no report.
  EXPECT_FALSE(ArrivedInCentre(S, 5, 5));
  EXPECT_FALSE(ArrivedInCentre(S, 8, -1));
  EXPECT_FALSE(ArrivedInCentre({}, 0, -1));
}

TEST(CoverFlowScene, TheClockStepsPerMillisecondAndCarriesUpToNine) {
  struct Case {
    std::uint32_t Timer, Now;
    int Steps;
    std::uint32_t After;
  } Cases[] = {
      {1000, 1000, 0, 1000},
      {1000, 1009, 0, 1000},
      {1000, 1010, 1, 1001},
      {1000, 1100, 91, 1091},
      {0xFFFFFFF0u, 5, 12, 0xFFFFFFFCu},  // across the tick count's wrap
  };
  for (const auto& C : Cases) {
    std::uint32_t T = C.Timer;
    EXPECT_EQ(StepsDue(T, C.Now), C.Steps) << C.Timer << " " << C.Now;
    EXPECT_EQ(T, C.After);
  }
}

TEST(CoverFlowScene, TextureGeometryFromPreviewSizes) {
  struct Case {
    int W, H, Ref;
    float w, h;
    int m, n;
  } Cases[] = {
      {64, 32, 100, 0.64f, 0.32f, 64, 32}, {300, 200, 100, 1.5f, 1.0f, 512, 256},
      {100, 50, 100, 2.0f, 1.0f, 128, 64},  // not below the reference in both directions
      {1, 1, 100, 0.01f, 0.01f, 1, 1},     {65, 33, 100, 0.65f, 0.33f, 128, 64},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.W << "x" << C.H);
    const auto G = TextureGeometry(C.W, C.H, C.Ref);
    EXPECT_FLOAT_EQ(G.w, C.w);
    EXPECT_FLOAT_EQ(G.h, C.h);
    EXPECT_EQ(G.m, C.m);
    EXPECT_EQ(G.n, C.n);
    EXPECT_FLOAT_EQ(G.su, 0.5f / C.m);
    EXPECT_FLOAT_EQ(G.tu, static_cast<float>(C.W) / C.m - 0.5f / C.m);
    EXPECT_FLOAT_EQ(G.sv, 1 - static_cast<float>(C.H) / C.n + 0.5f / C.n);
    EXPECT_FLOAT_EQ(G.tv, 1 - 0.5f / C.n);
  }
  EXPECT_EQ(TextureGeometry(0, 10, 100).w, 0);
}

TEST(CoverFlowScene, TexturePixelsSwapToRgbaAndFillTheTop) {
  // A 3 x 2 bitmap of 3 bytes per pixel (rows of 9 padded to 12), bottom row first.
  std::vector<std::uint8_t> Bits(24, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      std::uint8_t* P = &Bits[y * 12 + x * 3];
      P[0] = static_cast<std::uint8_t>(10 * x);       // blue
      P[1] = static_cast<std::uint8_t>(100 + y);      // green
      P[2] = static_cast<std::uint8_t>(200 + x + y);  // red
    }
  const auto G = TextureGeometry(3, 2, 100);
  ASSERT_EQ(G.m, 4);
  ASSERT_EQ(G.n, 2);
  auto Out = TexturePixels(Bits.data(), 3, 2, false, G.m, G.n);
  ASSERT_EQ(Out.size(), 4u * 2 * 4);
  const std::uint8_t* P = &Out[(1 * 4 + 2) * 4];  // texture row 1 = bitmap row 1, x 2
  EXPECT_EQ(P[0], 203);
  EXPECT_EQ(P[1], 101);
  EXPECT_EQ(P[2], 20);
  EXPECT_EQ(P[3], 255);
  const std::uint8_t* Pad = &Out[(0 * 4 + 3) * 4];  // beyond the image: white, opaque
  EXPECT_EQ(Pad[0] + Pad[1] + Pad[2] + Pad[3], 4 * 255);
  // With alpha the fourth byte is copied; a taller texture leaves white rows at the bottom.
  std::vector<std::uint8_t> A = {1, 2, 3, 4};
  auto Out2 = TexturePixels(A.data(), 1, 1, true, 1, 2);
  ASSERT_EQ(Out2.size(), 8u);
  EXPECT_EQ((std::vector<std::uint8_t>(Out2.begin(), Out2.end())),
            (std::vector<std::uint8_t>{255, 255, 255, 255, 3, 2, 1, 4}));
  EXPECT_TRUE(TexturePixels(nullptr, 1, 1, true, 1, 1).empty());
  EXPECT_TRUE(TexturePixels(A.data(), 2, 1, true, 1, 1).empty());  // does not fit
}

TEST(CoverFlowScene, BeyondTwoHundredFiftyTexturesTheOldestGo) {
  auto S = Scene(260, 0);
  for (int i = 0; i < 260; ++i) {
    S[i].texture.handle = static_cast<unsigned>(i + 1);
    S[i].texture.age = static_cast<unsigned>((i * 37) % 260);  // distinct ages
  }
  S[17].texture.age = S[18].texture.age = 1000;  // a tie goes to the first
  int Evicted = 0;
  for (int Loop = 0; Loop < 100; ++Loop) {
    const int I = EvictionCandidate(S);
    if (I < 0) break;
    if (Evicted == 0) {
      EXPECT_EQ(I, 17);
    }
    if (Evicted == 1) {
      EXPECT_EQ(I, 18);
    }
    S[I].texture.handle = 0;
    ++Evicted;
  }
  EXPECT_EQ(Evicted, 10);
  unsigned MaxKeptAge = 0;
  int Kept = 0;
  for (const auto& R : S)
    if (R.texture.handle) ++Kept, MaxKeptAge = std::max(MaxKeptAge, R.texture.age);
  EXPECT_EQ(Kept, kMaxTextures);
  for (const auto& R : S)
    if (!R.texture.handle) {
      EXPECT_GE(R.texture.age, MaxKeptAge);
    }
}

TEST(CoverFlowScene, DeletingInTheMiddleShiftsTheLaterCoversLeft) {
  auto S = Scene(6, 0);
  for (int i = 0; i < 6; ++i) S[i].texture.handle = static_cast<unsigned>(100 + i);
  RemoveRecord(S, 2, 0);
  ASSERT_EQ(S.size(), 5u);
  const unsigned Handles[] = {100, 101, 103, 104, 105};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(S[i].texture.handle, Handles[i]);
    EXPECT_FLOAT_EQ(S[i].nx, 2.0f * i);
  }
  RemoveRecord(S, 9, 0);  // out of range: nothing
  EXPECT_EQ(S.size(), 5u);
  InsertRecord(S, 99, 0);  // clamped to the end
  EXPECT_EQ(S.size(), 6u);
  EXPECT_FLOAT_EQ(S[5].x, 10);
}

TEST(CoverFlowScene, DrawRangeAndOrder) {
  struct Case {
    double X;
    bool In;
  } Range[] = {{-50, true}, {-50.5, false}, {0, true}, {149.9, true}, {150, false}};
  for (const auto& C : Range) EXPECT_EQ(InDrawRange(C.X, 100), C.In) << C.X;
  EXPECT_EQ(DrawOrder(0, 0), std::vector<int>{});
  EXPECT_EQ(DrawOrder(1, 0), std::vector<int>{0});
  EXPECT_EQ(DrawOrder(5, 2), (std::vector<int>{0, 1, 4, 3, 2}));
  EXPECT_EQ(DrawOrder(3, 0), (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(DrawOrder(3, 2), (std::vector<int>{0, 1, 2}));
}

}  // namespace
