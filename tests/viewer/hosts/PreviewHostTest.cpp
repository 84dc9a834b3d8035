// The Windows-preview mode with our own preview handler DLL registered in the test prefix: which
// of handler, thumbnail and nothing a file gets, how the handler is initialised, and handlers
// that fail, hang or crash leaving "No preview available." and a viewer that goes on.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "TestPreviewRegistration.h"
#include "common/TempDir.h"
#include "platform/ui/Forms.h"
#include "common/GuiTest.h"
#include "viewer/hosts/frmPreviewHandler.h"

using namespace qzui_test;

namespace {

// Each key names a subkey under an extension's ShellEx key; SetUpTestSuite writes a class
// identifier there to give that extension a preview handler or a thumbnail provider.
const std::wstring kHandlerKey = qztest::kPreviewHandlerKey;
const std::wstring kThumbKey = qztest::kThumbnailProviderKey;

// The buffer starts zeroed, so a window with no text, or a failed call, gives "" and not garbage;
// longer captions are cut to 511 characters.
std::wstring WindowText(HWND W) {
  wchar_t Buf[512] = {};
  GetWindowTextW(W, Buf, 512);
  return Buf;
}

// A null window gives null at once, so a frame without a container window still yields a null
// child, and WindowText of it gives "".
HWND FirstChild(HWND W) { return W ? GetWindow(W, GW_CHILD) : nullptr; }

class PreviewHostTest : public ::testing::Test {
 protected:
  // Runs once, before any SetUp. It registers classes 1 to 5 with their .qzpvN extensions, gives
  // .qzboth both a handler entry and a thumbnail entry for class 1, and gives .qzthumb only a
  // thumbnail entry; .qznone and files without an extension are left unregistered.
  static void SetUpTestSuite() {
    ASSERT_TRUE(qztest::RegisterTestPreviewHandlers());
    const std::wstring Clsid = qztest::TestPreviewClsid(1);
    ASSERT_TRUE(qztest::SetClassesValue(L".qzboth\\ShellEx\\" + kHandlerKey, Clsid));
    ASSERT_TRUE(qztest::SetClassesValue(L".qzboth\\ShellEx\\" + kThumbKey, Clsid));
    ASSERT_TRUE(qztest::SetClassesValue(L".qzthumb\\ShellEx\\" + kThumbKey, Clsid));
  }

  // Each test gets a fresh 420x300 form with the frame filling it; the assertion stops the test if
  // the form never shows, because the size and visibility checks need real windows.
  void SetUp() override {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(50, 50, 420, 300);
    // The frame is created with Form as its owner and is never deleted by the fixture itself.
    Frame = new TFrmPrevHdlr(Form.get());
    Frame->SetParent(Form.get());
    Frame->SetAlign(alClient);
    ASSERT_TRUE(ShowAndWait(*Form));
  }

  // Writes Bytes into the temporary directory and returns the full path. With the default content,
  // a stream-initialised handler shows "stream:first line".
  std::wstring File(const std::wstring& Name, const std::string& Bytes = "first line\nsecond\n") {
    qztest::WriteAll(Dir / Name, Bytes);
    return Dir / Name;
  }

  qztest::TempDir Dir;
  std::unique_ptr<TForm> Form;
  TFrmPrevHdlr* Frame = nullptr;
};

TEST_F(PreviewHostTest, TheTypeComesFromTheAssociationsAndTheHandlerWins) {
  const struct {
    const wchar_t* Name;
    TPreviewType Type;
  } Cases[] = {{L"a.qzpv1", ptPreviewHandler},
               {L"b.qzboth", ptPreviewHandler},
               {L"c.qzthumb", ptThumbnail},
               {L"d.qznone", ptNone},
               {L"noextension", ptNone}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // FileSupported is true exactly when the type found is not ptNone; for example, b.qzboth has
    // both entries and yields ptPreviewHandler, while d.qznone yields ptNone and false.
    EXPECT_EQ(Frame->FileSupported(File(C.Name)), C.Type != ptNone);
    EXPECT_EQ(Frame->LastCheckedPreviewType(), C.Type);
    // The frame remembers the last path and type it examined; the next test relies on this memory.
    EXPECT_EQ(Frame->LastCheckedFilePath(), Dir / C.Name);
  }
}

TEST_F(PreviewHostTest, OpenAsksTheAssociationsOnlyForAPathNotJustExamined) {
  const std::wstring A = File(L"a.qzpv1"), B = File(L"b.qzpv1");
  // Because A has just been examined, Open(A) reuses the remembered type and the count stays at 1.
  // B is another path, so opening it costs a second query.
  Frame->FileSupported(A);
  EXPECT_TRUE(Frame->Open(A));
  EXPECT_EQ(Frame->AssociationQueries(), 1);
  EXPECT_TRUE(Frame->Open(B));
  EXPECT_EQ(Frame->AssociationQueries(), 2);
}

TEST_F(PreviewHostTest, AHandlerWithFileAndStreamGetsTheFileAStreamOnlyOneTheStream) {
  const std::wstring A = File(L"both.qzpv1");
  // Class 1 offers both file and stream initialisation, and the expected "file:" text shows that
  // the host chose the path.
  ASSERT_TRUE(Frame->Open(A));
  ASSERT_NE(Frame->Preview(), nullptr);
  EXPECT_TRUE(Frame->Preview()->IsLoaded());
  HWND Shown = FirstChild(Frame->Preview()->ContainerWindow());
  EXPECT_EQ(WindowText(Shown), L"file:" + A);
  EXPECT_TRUE(IsWindowVisible(Frame->Preview()->ContainerWindow()));

  // Class 2 answers E_NOINTERFACE for file initialisation, so the host must fall back to the
  // stream; the handler keeps only the text before the first newline.
  ASSERT_TRUE(Frame->Open(File(L"stream.qzpv2", "streamed text\nmore\n")));
  EXPECT_EQ(WindowText(FirstChild(Frame->Preview()->ContainerWindow())), L"stream:streamed text");

  // A new size reaches the handler, on its own thread.
  Form->SetBounds(50, 50, 520, 380);
  // W is the handler's own STATIC window. The wait ends when its client size equals the preview
  // window's client size, which means SetRect carried the new size across.
  HWND W = FirstChild(Frame->Preview()->ContainerWindow());
  EXPECT_TRUE(PumpUntil([&] {
    RECT R, C;
    GetClientRect(W, &R);
    GetClientRect(Frame->Preview()->Handle(), &C);
    return R.right == C.right && R.bottom == C.bottom;
  }));
}

TEST_F(PreviewHostTest, AHandlerThatFailsHangsOrCrashesLeavesNoPreviewAndTheViewerGoesOn) {
  // A 2000 ms wait makes the hanging class time out quickly; the old value is put back after the
  // loop so that later tests keep it.
  const DWORD Saved = PreviewHandlerWaitMs;
  PreviewHandlerWaitMs = 2000;
  const struct {
    const wchar_t* Name;
    const wchar_t* Error;
  } Cases[] = {{L"refuses.qzpv3", L"The preview handler refused the window."},
               {L"hangs.qzpv4", L"The preview handler did not answer in time."},
               {L"crashes.qzpv5", L"The preview handler crashed."}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each failure must leave a preview object with no container window and its own LoadError
    // text; opening next.qzpv1 afterwards shows that the frame is still usable.
    EXPECT_FALSE(Frame->Open(File(C.Name)));
    ASSERT_NE(Frame->Preview(), nullptr);
    EXPECT_FALSE(Frame->Preview()->IsLoaded());
    EXPECT_EQ(Frame->Preview()->LoadError(), C.Error);
    EXPECT_EQ(Frame->Preview()->ContainerWindow(), nullptr);
    // Drains messages left by the failed attempt before the next Open.
    Pump();
    // The next file is shown as usual.
    EXPECT_TRUE(Frame->Open(File(L"next.qzpv1")));
    EXPECT_TRUE(Frame->Preview()->IsLoaded());
    Frame->Close();
  }
  PreviewHandlerWaitMs = Saved;
  // Let the stuck handler's thread end.
  HANDLE Release = CreateEventW(nullptr, TRUE, FALSE, L"QZTestPreviewRelease");
  SetEvent(Release);
  CloseHandle(Release);
}

TEST_F(PreviewHostTest, WithoutHandlerTheShellThumbnailOrNothingIsShown) {
  const std::wstring Thumb = File(L"pic.qzthumb");
  // Whether the shell produces a thumbnail is outside the test's control, so the test only
  // requires Open's result to agree with whether a Thumbnail object exists.
  const bool Shown = Frame->Open(Thumb);
  EXPECT_EQ(Frame->LastCheckedPreviewType(), ptThumbnail);
  EXPECT_EQ(Frame->Preview(), nullptr);
  EXPECT_EQ(Shown, Frame->Thumbnail() != nullptr);
  // With neither entry, Open fails and the frame keeps neither a preview nor a thumbnail.
  EXPECT_FALSE(Frame->Open(File(L"plain.qznone")));
  EXPECT_EQ(Frame->Preview(), nullptr);
  EXPECT_EQ(Frame->Thumbnail(), nullptr);
}

}  // namespace
