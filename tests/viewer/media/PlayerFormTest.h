#pragma once
// What the back-end tests share: the generated media files, and a shown form whose client-aligned
// panel the back-ends play into; every back-end object left is freed after each test.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/TestPaths.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "common/GuiTest.h"
#include "viewer/media/clsMMWrappers.h"

inline std::wstring MediaFixture(const wchar_t* Name) {
  const char* Root = std::getenv("QZ_MEDIA_FIXTURES");
  return (Root ? qztest::UnixToWinePath(Root) : std::wstring(L".")) + L"\\" + Name;
}

class TPlayerFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetCaption(L"Player");
    Form->SetBounds(40, 40, 640, 480);
    Video = new TPanel(Form.get());
    Video->SetParent(Form.get());
    Video->SetAlign(alClient);
  }
  void TearDown() override {
    for (int K = 0; K < 3; ++K) delete MMWrapperOfKind(static_cast<TMMSelection>(K));
    Form.reset();
    qzui_test::Pump(10);
  }

  std::unique_ptr<TForm> Form;
  TPanel* Video = nullptr;
};
