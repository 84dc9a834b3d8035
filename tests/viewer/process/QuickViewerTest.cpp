// The viewer process's main form in this process, driven by a host of the test's own on the pipe
// (a server answering as a main window would): the order of its requests at start, the items its
// frame offers in each kind of viewer, "Close window" asking the host, "Detach window" turning an
// embedded viewer into a window of its own, and the host's file changes followed.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "platform/pipeipc/PipeIPC.h"
#include "platform/toolbars/SpTBXItem.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "common/GuiTest.h"
#include "viewer/frame/frmViewer.h"
#include "foundation/common/ViewerIPCRules.h"
#include "viewer/process/frmQZListerOut.h"

using namespace qzui_test;

namespace {

std::wstring HandleText(HWND W) { return std::to_wstring(reinterpret_cast<std::uintptr_t>(W)); }

// The host: a window whose handle names the pipe, a panel to embed into, and a server that
// answers each request by its key and records the keys in order.
class FakeHost {
 public:
  FakeHost() {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetCaption(L"Host");
    Form->SetBounds(30, 30, 800, 560);
    Panel = new TPanel(Form.get());
    Panel->SetParent(Form.get());
    Panel->SetAlign(alClient);
    Server = std::make_unique<TIPCServer>(ServerName());
    Server->OnExecuteRequest = [this](const TIPCData& Q, TIPCData& A) { Answer(Q, A); };
  }
  std::wstring ServerName() { return L"QZ_" + HandleText(Form->Handle()); }
  std::vector<std::wstring> Keys() {
    std::lock_guard<std::mutex> L(Lock);
    return FKeys;
  }
  void SetFileName(const std::wstring& F) {
    std::lock_guard<std::mutex> L(Lock);
    FileName = F;
  }

  std::unique_ptr<TForm> Form;
  TPanel* Panel = nullptr;
  std::unique_ptr<TIPCServer> Server;
  std::vector<std::wstring> List;
  bool GiveParent = true;

 private:
  void Answer(const TIPCData& Q, TIPCData& A) {
    std::lock_guard<std::mutex> L(Lock);
    if (Q.Values().size() != 1) return;
    const std::wstring Key = Q.Values().begin()->first;
    FKeys.push_back(Key);
    A.ID = Q.ID;
    if (Key == L"embedded" && GiveParent) A.WriteString(L"parenthandle", HandleText(Panel->Handle()));
    if (Key == L"searchparams") A.WriteString(L"searchparams", L"000");
    if (Key == L"list")
      for (size_t i = 0; i < List.size(); ++i) A.WriteString(L"list_" + std::to_wstring(i), List[i]);
    if (Key == L"filename") A.WriteString(L"filename", FileName);
    if (Key == L"myhandle" || Key == L"closequery" || Key == L"detachingembeddedwindow") A.WriteString(Key, L"ok");
  }
  std::mutex Lock;
  std::vector<std::wstring> FKeys;
  std::wstring FileName;
};

bool Offered(TTBCustomItem* Item) { return Item->Visible() && Item->Enabled(); }
bool Withdrawn(TTBCustomItem* Item) { return !Item->Visible() && !Item->Enabled(); }

class QuickViewerTest : public testing::Test {
 protected:
  void SetUp() override {
    A = Dir / L"alpha.txt";
    B = Dir / L"beta.txt";
    qztest::WriteAll(A, "alpha\r\n");
    qztest::WriteAll(B, "beta\r\n");
    SavedReport = ReportViewerStartError;
    ReportViewerStartError = [this](const std::wstring&, const std::wstring& Text) { Errors.push_back(Text); };
    ASSERT_TRUE(Host.Server->Start());
    Host.List = {A};
    ASSERT_TRUE(ShowAndWait(*Host.Form));
  }
  void TearDown() override {
    if (Application.MainForm() == Viewer.get()) Application.SetMainForm(nullptr);
    Viewer.reset();
    Pump(10);
    ReportViewerStartError = SavedReport;
  }
  void Start(const std::vector<std::wstring>& Params) { Viewer = std::make_unique<TQZQuickViewer>(nullptr, Params); }
  std::vector<std::wstring> IPC(const wchar_t* Embedded) {
    return {L"-QZViewerIPC", L"0", Host.ServerName(), L"1.1-1", Embedded};
  }

  qztest::TempDir Dir;
  std::wstring A, B;
  FakeHost Host;
  std::unique_ptr<TQZQuickViewer> Viewer;
  std::vector<std::wstring> Errors;
  std::function<void(const std::wstring&, const std::wstring&)> SavedReport;
};

// An embedded viewer asks in order, offers Detach and Exit instead of Prev and Next, asks the
// host on "Close window", follows the host's file (nothing shown for an empty name), and once
// detached is a window of its own that closes by itself.
TEST_F(QuickViewerTest, AnEmbeddedViewerClosesThroughTheHostAndDetaches) {
  Start(IPC(L"1"));
  ASSERT_FALSE(Viewer->StartFailed());
  EXPECT_EQ(Host.Keys(), (std::vector<std::wstring>{L"myhandle", L"embedded", L"searchparams", L"list"}));
  EXPECT_TRUE(Viewer->Embedded());
  TFrmViewer* F = Viewer->FrmViewerOut;
  EXPECT_TRUE(Offered(F->DetachItem()));
  EXPECT_TRUE(Offered(F->ExitItem()));
  EXPECT_TRUE(Withdrawn(F->PrevItem()));
  EXPECT_TRUE(Withdrawn(F->NextItem()));
  Application.SetMainForm(Viewer.get());
  Viewer->Show();
  ASSERT_TRUE(PumpUntil([&] { return F->FilePlaying() == A; }));

  // "Close window": the host is asked and keeps the viewer.
  F->ExitItem()->Click();
  EXPECT_TRUE(PumpUntil([&] { return Host.Keys().back() == L"closequery"; }));
  EXPECT_TRUE(IsWindowVisible(Viewer->Handle()));

  // The host's file changes: another file, then none (the viewer goes on with nothing shown).
  Host.SetFileName(B);
  PostMessageW(Viewer->Handle(), WM_FILECHANGED, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return F->FilePlaying() == B; }));
  EXPECT_EQ(Viewer->Caption(), L"beta.txt");
  Host.SetFileName(L"");
  PostMessageW(Viewer->Handle(), WM_FILECHANGED, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return F->FilePlaying().empty(); }));

  // "Detach window": a window of its own, with a caption, owned by nothing, Prev and Next back.
  F->DetachItem()->Click();
  EXPECT_EQ(Host.Keys().back(), L"detachingembeddedwindow");
  EXPECT_FALSE(Viewer->Embedded());
  HWND W = Viewer->Handle();
  EXPECT_EQ(GetAncestor(W, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(GetWindow(W, GW_OWNER), nullptr);
  EXPECT_NE(GetWindowLongPtrW(W, GWL_STYLE) & WS_CAPTION, 0);
  EXPECT_EQ(GetWindowLongPtrW(W, GWL_STYLE) & WS_CHILD, 0);
  EXPECT_TRUE(IsWindowVisible(W));
  EXPECT_TRUE(Withdrawn(F->DetachItem()));
  EXPECT_TRUE(Withdrawn(F->ExitItem()));
  EXPECT_TRUE(Offered(F->PrevItem()));
  EXPECT_TRUE(Offered(F->NextItem()));
  // No longer embedded: file changes are not followed, and the host is not asked again.
  const size_t Asked = Host.Keys().size();
  PostMessageW(W, WM_FILECHANGED, 0, 0);
  PumpFor(300);
  EXPECT_EQ(Host.Keys().size(), Asked);
}

// Viewers that are not embedded offer neither Detach nor Exit; wrong starts show no window.
TEST_F(QuickViewerTest, WhatEachKindOfStartOffers) {
  struct Row {
    const char* Name;
    std::vector<std::wstring> Params;
    bool Fails;
  } Rows[] = {
      {"own window", {L"-QZViewer", A}, false},
      {"own window, tiled", {L"-QZViewer", A, L"1/2"}, false},
      {"IPC, not embedded", IPC(L"0"), false},
      {"missing path", {L"-QZViewer", Dir / L"none.txt"}, true},
      {"six IPC arguments", {L"-QZViewerIPC", L"0", Host.ServerName(), L"1.1-1", L"0", L"x"}, true},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    Errors.clear();
    Start(R.Params);
    EXPECT_EQ(Viewer->StartFailed(), R.Fails);
    if (R.Fails) {
      EXPECT_EQ(Errors, std::vector<std::wstring>{L"Invalid parameters"});
    } else {
      EXPECT_FALSE(Viewer->Embedded());
      EXPECT_TRUE(Withdrawn(Viewer->FrmViewerOut->DetachItem()));
      EXPECT_TRUE(Withdrawn(Viewer->FrmViewerOut->ExitItem()));
      EXPECT_TRUE(Viewer->FrmViewerOut->PrevItem()->Visible());
    }
    Viewer.reset();
  }
}

// "embedded" answered without a window: the viewer stays a window of its own but still offers
// Exit, which asks the host, and Detach.
TEST_F(QuickViewerTest, AnEmbeddedStartWithoutAHostWindowStaysTopLevel) {
  Host.GiveParent = false;
  Start(IPC(L"1"));
  ASSERT_FALSE(Viewer->StartFailed());
  EXPECT_EQ(GetAncestor(Viewer->Handle(), GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(GetWindow(Viewer->Handle(), GW_OWNER), nullptr);
  EXPECT_TRUE(Offered(Viewer->FrmViewerOut->ExitItem()));
  Application.SetMainForm(Viewer.get());
  Viewer->Show();
  Viewer->FrmViewerOut->ExitItem()->Click();
  EXPECT_TRUE(PumpUntil([&] { return Host.Keys().back() == L"closequery"; }));
}

// Media keys sent to the viewer's window reach its frame: the next-track key shows the next
// file; a key the frame does not take (volume up) comes back and ends there, not in a loop.
TEST_F(QuickViewerTest, MediaKeysReachTheFrame) {
  Start({L"-QZViewer", A});
  ASSERT_FALSE(Viewer->StartFailed());
  ASSERT_TRUE(ShowAndWait(*Viewer));
  auto* L = new TStringList();
  L->Add(A);
  L->Add(B);
  Viewer->FrmViewerOut->OpenFileList(L, false, true);
  Pump();
  EXPECT_EQ(SendMessageW(Viewer->Handle(), WM_APPCOMMAND, 0, MAKELPARAM(0, 11)), 1);
  EXPECT_EQ(Viewer->FrmViewerOut->FilePlaying(), B);
  EXPECT_EQ(SendMessageW(Viewer->Handle(), WM_APPCOMMAND, 0, MAKELPARAM(0, 10)), 0);
  EXPECT_EQ(Viewer->FrmViewerOut->FilePlaying(), B);
}

}  // namespace
