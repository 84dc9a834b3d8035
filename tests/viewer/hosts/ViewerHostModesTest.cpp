// The hosts inside the viewer frame: a file with our test preview handler opens in the Windows
// mode and the handler draws it; a handler that fails leaves "No preview available." in the same
// place and the next file opens as usual.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "TestPreviewRegistration.h"
#include "viewer/frame/QZImageView.h"
#include "viewer/frame/ViewerFrameFixture.h"
#include "viewer/hosts/HostDisplays.h"
#include "viewer/hosts/uHostPreview.h"

namespace {

// The text of the window our test handler made in the viewer, or "" when none.
std::wstring PreviewShown(HWND Root) {
  HWND Container = nullptr;
  EnumChildWindows(
      Root,
      [](HWND W, LPARAM P) -> BOOL {
        wchar_t Class[64] = {};
        GetClassNameW(W, Class, 64);
        if (std::wstring(Class) != L"QZPreviewHandlerContainer" || !IsWindowVisible(W)) return TRUE;
        *reinterpret_cast<HWND*>(P) = W;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&Container));
  HWND Shown = Container ? GetWindow(Container, GW_CHILD) : nullptr;
  wchar_t Text[512] = {};
  if (Shown) GetWindowTextW(Shown, Text, 512);
  return Text;
}

class ViewerHostModesTest : public TViewerFrameFixture {};

TEST_F(ViewerHostModesTest, AFileWithAPreviewHandlerIsShownByItInTheWindowsMode) {
  ASSERT_TRUE(qztest::RegisterTestPreviewHandlers());
  MakeFrame(L"Windows mode", 700,
            [](TFrmViewer& F) { F.SetDisplayFactory(vdkPreviewHost, PreviewHostDisplayFactory()); });
  const std::wstring Good = File(L"report.qzpv1", "binary\x01\x02 content");
  ASSERT_TRUE(Open({Good}));
  EXPECT_EQ(Frame->CurrentMode(), vQZmodeOLE);
  EXPECT_EQ(PreviewShown(Form->Handle()), L"file:" + Good);

  ASSERT_TRUE(Open({File(L"refused.qzpv3", "binary\x01\x02 content")}));
  EXPECT_EQ(Frame->CurrentMode(), vQZmodeOLE);
  EXPECT_EQ(PreviewShown(Form->Handle()), L"");
  EXPECT_FALSE(Frame->UnavailableView()->Visible());

  ASSERT_TRUE(Open({Good}));
  EXPECT_EQ(PreviewShown(Form->Handle()), L"file:" + Good);
  EXPECT_TRUE(Messages.empty());
}

}  // namespace
