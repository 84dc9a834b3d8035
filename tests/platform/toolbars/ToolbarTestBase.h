// What the toolbar-pack tests share: the default skin around every test, plain forms and image
// lists of distinct colours.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/toolbars/SpTBXItem.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "common/GuiTest.h"

class ToolbarTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    Application.ShowHint = false;
    SkinManager().SetSkin(L"Default");
  }
  void TearDown() override {
    TSpTBXPopupMenu::TrackHook = nullptr;
    SkinManager().SetSkin(L"Default");
    qzui_test::Pump(10);
  }
  static std::unique_ptr<TForm> MakeForm(int W, int H, const wchar_t* Caption) {
    auto F = std::make_unique<TForm>(nullptr);
    F->SetCaption(Caption);
    F->SetBounds(60, 60, 200, 200);
    F->SetClientSize(W, H);
    return F;
  }
  // The colour on screen at a point of a control's client area.
  static COLORREF ScreenPixel(TControl* C, int X, int Y) {
    POINT P = qzui_test::ScreenPoint(C, X, Y);
    HDC DC = GetDC(nullptr);
    COLORREF Px = GetPixel(DC, P.x, P.y);
    ReleaseDC(nullptr, DC);
    return Px;
  }
  static COLORREF ImageColour(int I) { return ColorToRGB(static_cast<TColor>(0x3050A0 + I * 0x301808)); }
  // Sixteen-pixel squares of distinct colours (ImageColour).
  static TImageList* MakeImages(TComponent* Owner, int N) {
    auto* IL = new TImageList(Owner);
    IL->SetSize(16, 16);
    for (int I = 0; I < N; ++I) {
      TBitmap B(16, 16, pf32bit);
      B.Canvas().Brush().SetColor(static_cast<TColor>(0x3050A0 + I * 0x301808));
      RECT R{2, 2, 14, 14};
      B.Canvas().FillRect(R);
      IL->AddMasked(B, clBlack);
    }
    return IL;
  }
};
