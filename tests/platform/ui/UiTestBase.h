#pragma once
// Shared by the control layer's GUI tests: a fixture that leaves the application object as it
// found it, and a form builder.
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/Forms.h"
#include "common/GuiTest.h"

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application.OnException = nullptr;
    Application.OnIdle = nullptr;
    Application.OnMessage = nullptr;
    Application.OnHint = nullptr;
    Application.OnShowHint = nullptr;
    Application.OnShortCut = nullptr;
    Application.ShowHint = false;  // no hint windows popping up under the test mouse
  }
  void TearDown() override {
    // The handlers may capture the test's locals: drop them before anything runs again.
    Application.OnException = nullptr;
    Application.OnIdle = nullptr;
    Application.OnMessage = nullptr;
    Application.OnHint = nullptr;
    Application.OnShowHint = nullptr;
    Application.OnShortCut = nullptr;
    qzui_test::Pump(10);
  }

  // A form with a client area of W x H at (100, 100).
  static std::unique_ptr<TForm> MakeForm(int W = 400, int H = 300, const std::wstring& Caption = L"Test") {
    auto F = std::make_unique<TForm>(nullptr);
    F->SetCaption(Caption);
    F->SetBounds(100, 100, 200, 200);
    F->SetClientSize(W, H);
    return F;
  }
};
