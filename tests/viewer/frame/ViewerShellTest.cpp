// The viewer frame's shell and file list pane in a real window: media keys as WM_APPCOMMAND
// messages, the open-with toolbar in its full and compact forms, the language and theme handed
// to the hosted programs, the current file's line, the list pane (drop, add, remove, open with
// Enter, the eight save formats, a damaged list, the size limit, saving over a file) and the job
// object: a viewer process that is killed leaves no program it started running.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ShellItemsData.h"
#include "common/TempDir.h"
#include "viewer/frame/ViewerFrameFixture.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "models/shellcmds/uAssocHandlerManager.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/rtl/Classes.h"
#include "platform/toolbars/SpTBXControls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"
#include "platform/vtree/VirtualTrees.h"
#include "viewer/frame/ViewerShellRules.h"
#include "viewer/frame/frmViewer.h"
#include "viewer/playlist/QZPlayListsMngr.h"

using namespace qzui_test;

namespace {

// A player that opens everything and records the media keys it is given.
class TFakePlayer : public IViewerDisplay, public IViewerPlayer {
 public:
  IViewerPlayer* Player() override { return this; }
  void SetMMFramework(int) override {}
  void SetAudioOptions(int, bool, bool) override {}
  void AudioOptions(int&, bool&, bool&) const override {}
  void SetMMFrameworkOrder(const std::vector<std::uint8_t>&, int) override {}
  int MMFrameworkUsed() const override { return 0; }
  void PausePlayback() override {}
  bool PlayingFullScreen() override { return FullScreen; }
  void LeaveFullScreen() override {
    FullScreen = false;
    ++Left;
  }
  bool FullScreen = false;
  int Left = 0;
  TFakePlayer(TWinControl* Parent, std::vector<int>* Log) : FLog(Log) {
    FPanel = new TPanel(Parent->Owner());
    FPanel->SetParent(Parent);
    FPanel->SetAlign(alClient);
  }
  TControl* Control() override { return FPanel; }
  bool Open(const std::wstring&) override { return true; }
  void Close() override {}
  bool MediaCommand(int Action) override {
    FLog->push_back(Action);
    return true;
  }

 private:
  TPanel* FPanel;
  std::vector<int>* FLog;
};

class ViewerShellTest : public TViewerFrameFixture {
 protected:
  void SetUp() override {
    MakeFrame(L"Viewer shell", 900, [this](TFrmViewer& F) {
      F.SumatraSetting = [this](const std::wstring& K, const std::wstring& V) { Sumatra.push_back(K + L"=" + V); };
      F.SetDisplayFactory(vdkPlayer,
                          [this](TWinControl* Parent) { return std::make_unique<TFakePlayer>(Parent, &PlayerKeys); });
    });
  }
  void TearDown() override {
    TViewerFrameFixture::TearDown();
    TAssocHandlerManager::Instance().Enumerator = nullptr;
    TAssocHandlerManager::Instance().Clear();
  }
  LRESULT AppCommand(int Command) {
    return SendMessageW(Frame->Handle(), WM_APPCOMMAND, reinterpret_cast<WPARAM>(Frame->Handle()),
                        MAKELPARAM(0, Command));
  }
  PVirtualNode Row(int i) { return Frame->PlaylistView()->GetNodeByIndex(nullptr, static_cast<unsigned>(i)); }
  void Select(std::initializer_list<int> Rows) {
    Frame->PlaylistView()->ClearSelection();
    for (int i : Rows) Frame->PlaylistView()->SetSelected(Row(i), true);
    Pump();
  }
  std::vector<std::wstring> Names() {
    std::vector<std::wstring> N;
    for (int i = 0; i < Frame->FileList().Count(); ++i) N.push_back(Frame->FileList().PlayListItem(i)->Filename);
    return N;
  }

  std::vector<std::wstring> Sumatra;
  std::vector<int> PlayerKeys;
};

TEST_F(ViewerShellTest, MediaKeysMoveThroughTheListAndPlayOnlyMedia) {
  const std::wstring A = File(L"a.txt", "a\r\n"), B = File(L"b.txt", "b\r\n"), M = File(L"c.mp3", "ID3 not really");
  ASSERT_TRUE(Open({A, B, M}));
  // Next track and browser forward move in text mode too; play/pause is not taken there.
  EXPECT_EQ(AppCommand(11), 1);
  EXPECT_EQ(Frame->FilePlaying(), B);
  EXPECT_EQ(AppCommand(1), 1);
  EXPECT_EQ(Frame->FilePlaying(), A);
  EXPECT_EQ(AppCommand(14), 0);
  EXPECT_TRUE(PlayerKeys.empty());
  EXPECT_EQ(AppCommand(2), 1);
  EXPECT_EQ(AppCommand(11), 1);
  ASSERT_EQ(Frame->FilePlaying(), M);
  ASSERT_EQ(Frame->CurrentMode(), vQZmodeVideo);
  for (int C : {14, 46, 47, 13}) EXPECT_EQ(AppCommand(C), 1);
  EXPECT_EQ(PlayerKeys, (std::vector<int>{vkaPlayPause, vkaPlay, vkaPause, vkaStop}));
  // The shell's copy of a key (another program in front) does the same.
  const UINT Hook = RegisterWindowMessageW(L"SHELLHOOK");
  SetForegroundWindow(GetDesktopWindow());
  SendMessageW(Frame->Handle(), Hook, 12, MAKELPARAM(0, 14));
  EXPECT_EQ(PlayerKeys.size(), 5u);
  // The next file ends the hook.
  EXPECT_EQ(AppCommand(12), 1);
  EXPECT_FALSE(Frame->ShellHookActive());
}

// "Close window" while a medium plays full screen goes back to the window and closes nothing; the
// next one asks the host to close.
TEST_F(ViewerShellTest, CloseWindowFirstLeavesThePlayersFullScreen) {
  ASSERT_TRUE(Open({File(L"film.mp3", "ID3 not really")}));
  ASSERT_EQ(Frame->CurrentMode(), vQZmodeVideo);
  auto* P = dynamic_cast<TFakePlayer*>(Frame->Display(vdkPlayer));
  ASSERT_NE(P, nullptr);
  int Queries = 0;
  Frame->OnCloseQuery = [&](TObject*) { ++Queries; };
  TWinControl* Host = Frame->Parent();
  TCustomForm* Main = Application.MainForm();
  ASSERT_NE(dynamic_cast<TCustomForm*>(Host), nullptr);
  Application.SetMainForm(dynamic_cast<TCustomForm*>(Host));
  P->FullScreen = true;
  Frame->TBXItExitClick(nullptr);
  Pump();
  EXPECT_EQ(P->Left, 1);
  EXPECT_FALSE(P->FullScreen);
  EXPECT_EQ(Queries, 0);
  Frame->TBXItExitClick(nullptr);
  Pump();
  EXPECT_EQ(P->Left, 1);
  EXPECT_EQ(Queries, 1);
  Application.SetMainForm(Main);
}

THandlerListPtr OneHandler(const std::wstring&) {
  auto L = std::make_unique<THandlerList>();
  auto H = std::make_unique<TAssocHandler>();
  H->sName = L"Fake editor";
  H->sPath = L"C:\\fake\\editor.exe";
  L->push_back(std::move(H));
  return L;
}

TEST_F(ViewerShellTest, OpenWithToolbarFullOrCompact) {
  TAssocHandlerManager::Instance().Clear();
  TAssocHandlerManager::Instance().Enumerator = OneHandler;
  const std::wstring A = File(L"a.txt", "a\r\n");
  // Stand-alone (override Auto): full whatever the setting.
  Frame->OpenWithModeIni = owmCompact;
  ASSERT_TRUE(Open({A}));
  EXPECT_TRUE(Frame->TbAssocHandlers()->Visible());
  EXPECT_FALSE(Frame->TbAssocHandlersCompact()->Visible());
  ASSERT_TRUE(PumpUntil([&] { return Frame->TbAssocHandlers()->Items()->Count() > 0; }));
  bool Found = false;
  for (int i = 0; i < Frame->TbAssocHandlers()->Items()->Count(); ++i)
    Found = Found || Frame->TbAssocHandlers()->Items()->Items(i)->Caption() == L"Fake editor";
  EXPECT_TRUE(Found);
  // Handlers that arrive for a file no longer shown are left out.
  Frame->TbAssocHandlers()->Items()->Clear();
  Frame->PopulateHandlersToolbar(L".doc");
  EXPECT_EQ(Frame->TbAssocHandlers()->Items()->Count(), 0);
  // Embedded with the setting Auto: compact; its drop-down lists the handlers.
  Frame->OpenWithModeOverride = owmCompact;
  Frame->OpenWithModeIni = owmAuto;
  ASSERT_TRUE(Open({A}));
  EXPECT_FALSE(Frame->TbAssocHandlers()->Visible());
  EXPECT_TRUE(Frame->TbAssocHandlersCompact()->Visible());
  Frame->OpenWithCompactInitPopup();
  Found = false;
  for (int i = 0; i < Frame->OpenWithCompactItem()->Count(); ++i)
    Found = Found || Frame->OpenWithCompactItem()->Items(i)->Caption() == L"Fake editor";
  EXPECT_TRUE(Found);
  // The File menu's "Open with" drops down the same programs.
  auto* FileOpenWith = dynamic_cast<TTBCustomItem*>(Frame->MenuItem(L"SpTBXMenuOpenWith"));
  ASSERT_NE(FileOpenWith, nullptr);
  FileOpenWith->Clear();
  ASSERT_TRUE(FileOpenWith->OnPopup);
  FileOpenWith->OnPopup(FileOpenWith, false);
  Found = false;
  for (int i = 0; i < FileOpenWith->Count(); ++i) Found = Found || FileOpenWith->Items(i)->Caption() == L"Fake editor";
  EXPECT_TRUE(Found);
  // The preferences bring the setting back: Full there wins over the override.
  GlobalSettings::QuickView::OpenWithMode = owmFull;
  std::vector<std::wstring> Modes;
  std::wstring Page;
  Frame->OnShowOptions = [&](const TOptionsRequest& R) {
    Modes = R.ListViewerModes;
    Page = R.RequestedPage;
  };
  Frame->TBXItOptionsClick(nullptr);
  EXPECT_EQ(Page, L"tiViewers");
  ASSERT_FALSE(Modes.empty());
  EXPECT_EQ(Modes.front(), Frame->ModeItem(vQZmodeText)->Caption());
  EXPECT_EQ(Frame->OpenWithModeIni, owmFull);
  EXPECT_TRUE(Frame->TbAssocHandlers()->Visible());
  EXPECT_FALSE(Frame->TbAssocHandlersCompact()->Visible());
  // Without a handler of its own the frame asks for the dialog the program plugged in, on the
  // viewers' page and owned by the frame.
  Frame->OnShowOptions = nullptr;
  TOptionsRequest Asked;
  int Shown = 0;
  SetOptionsDialog([&](const TOptionsRequest& R) {
    Asked = R;
    ++Shown;
  });
  Frame->TBXItOptionsClick(nullptr);
  SetOptionsDialog(nullptr);
  EXPECT_EQ(Shown, 1);
  EXPECT_EQ(Asked.RequestedPage, L"tiViewers");
  EXPECT_EQ(Asked.Owner, static_cast<TComponent*>(Frame));
  EXPECT_EQ(Asked.ListViewerModes, Modes);
  // With none plugged in, nothing opens and nothing breaks.
  Frame->TBXItOptionsClick(nullptr);
  EXPECT_EQ(Shown, 1);
  GlobalSettings::QuickView::OpenWithMode = 0;
}

TEST_F(ViewerShellTest, LanguageAndThemeReachTheHostedPrograms) {
  std::vector<std::wstring> Exif;
  int MetadataClears = 0;
  Frame->OnExifToolLanguage = [&](const std::wstring& L) { Exif.push_back(L); };
  Frame->OnRefreshMetadata = [&](bool Clear) { MetadataClears += Clear ? 1 : 0; };
  Sumatra.clear();
  Frame->DKLCLanguageChanged();
  const TViewerLanguage L = ViewerLanguageFor(GetCurrentLangID());
  ASSERT_FALSE(Sumatra.empty());
  EXPECT_EQ(Sumatra.back(), L"UiLanguage=" + L.Sumatra);
  if (L.SetExifTool) {
    ASSERT_FALSE(Exif.empty());
    EXPECT_EQ(Exif.back(), L.ExifTool);
  }
  EXPECT_EQ(MetadataClears, 1);
  // A dark theme: the PDF program's theme, the text view's and the wave's colours.
  Frame->ColorBackGround = 0x202020;
  Frame->ColorForeGround = 0xE0E0E0;
  Frame->ColorPanelForeGround = 0xC0C0C0;
  Frame->ColorAccent = 0x00A5FF;
  Frame->CommitColorChanges(true);
  EXPECT_EQ(Sumatra.back(), L"Theme=Dark");
  EXPECT_EQ(Frame->WaveFFTColors(),
            (std::array<TColor, 6>{0x202020, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0x00A5FF, 0xC0C0C0}));
  // No colour given ("none") keeps the one before when none is not allowed.
  Frame->SetWaveFFTRendererColors(clNone, clNone, 1, 2, 3, 4, false);
  EXPECT_EQ(Frame->WaveFFTColors()[0], 0x202020);
  Frame->CommitColorChanges(false);
  EXPECT_EQ(Sumatra.back(), L"Theme=Light");
}

TEST_F(ViewerShellTest, TheCurrentFileLineBecomesAnEditOnClick) {
  const std::wstring A = File(L"R&D notes with a rather long name to be shortened somewhere.txt", "a\r\n");
  ASSERT_TRUE(Open({A}));
  Form->SetWidth(300);
  Pump();
  const std::wstring Shown = Frame->LblCurFile()->Caption();
  EXPECT_NE(Shown.find(L"..."), std::wstring::npos) << UTF8Encode(Shown);
  Click(Frame->LblCurFile());
  Pump();
  EXPECT_TRUE(Frame->EdCurFile()->Visible());
  EXPECT_EQ(Frame->EdCurFile()->Text(), A);  // the whole path, its "&" single
  PressKey(VK_ESCAPE);
  Pump();
  EXPECT_FALSE(Frame->EdCurFile()->Visible());
  EXPECT_TRUE(Frame->LblCurFile()->Visible());
}

TEST_F(ViewerShellTest, ScalingFollowsTheTextScale) {
  const int Panel = Frame->PnlCurFile()->Height(), Before = Frame->ScalePercent();
  Frame->ScaleImageLists(125);
  EXPECT_EQ(Frame->ImageSize16(), 20);
  EXPECT_EQ(Frame->ImageSize32(), 40);
  EXPECT_EQ(Frame->MapImageSize(), 29);
  EXPECT_EQ(Frame->PnlCurFile()->Height(), MulDiv(Panel, 125, Before));
}

TEST_F(ViewerShellTest, DroppedFilesJoinTheListAndOnePlaylistReplacesIt) {
  const std::wstring A = File(L"a.txt", "a\r\n"), B = File(L"b.txt", "b\r\n"), C = File(L"c.txt", "c\r\n");
  const std::wstring Song = File(L"song.mp3", "not really");
  const std::wstring List = File(L"list.m3u", "#EXTM3U\r\nb.txt\r\nc.txt\r\n");
  ASSERT_TRUE(Open({A}));
  EXPECT_FALSE(Frame->PlaylistPane()->Visible());
  // One playlist, dropped as a folder window drops it: its entries, the first shown, the pane
  // opened.
  ASSERT_NE(Frame->DropTarget(), nullptr);
  ASSERT_EQ(Frame->DropTarget()->Target(), Frame->Handle());
  IDataObject* Data = qztest::ShellItemsData(Dir.Path(), {L"list.m3u"});
  DWORD Effect = DROPEFFECT_COPY;
  const POINT At = ScreenPoint(Frame);
  Frame->DropTarget()->DragEnter(Data, MK_LBUTTON, POINTL{At.x, At.y}, &Effect);
  EXPECT_NE(Effect, static_cast<DWORD>(DROPEFFECT_NONE));
  Effect = DROPEFFECT_COPY;
  Frame->DropTarget()->Drop(Data, 0, POINTL{At.x, At.y}, &Effect);
  Data->Release();
  Pump();
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"b.txt", L"c.txt"}));
  EXPECT_EQ(Frame->FilePlaying(), B);
  EXPECT_TRUE(Frame->PlaylistPane()->Visible());
  EXPECT_EQ(Frame->PlaylistView()->RootNodeCount(), 2u);
  // One media file: appended, not shown.
  Frame->DropFileTargetPlayListDrop({Song});
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"b.txt", L"c.txt", L"song.mp3"}));
  EXPECT_EQ(Frame->FilePlaying(), B);
  // Several files, the playlist among them: all appended as they are.
  Frame->DropFileTargetPlayListDrop({A, List});
  EXPECT_EQ(Frame->FileList().Count(), 5);
  EXPECT_EQ(Frame->PlaylistView()->RootNodeCount(), 5u);
  EXPECT_TRUE(Frame->NextItem()->Enabled());
  // Add through the dialog.
  Frame->OnAddFilesDialog = [&](std::vector<std::wstring>& Files) {
    Files = {C};
    return true;
  };
  Frame->SpItPlaylistAddClick(nullptr);
  EXPECT_EQ(Frame->FileList().Count(), 6);
  // Rows: the entry's name, a ghosted icon for what is no file, the mark on the entry shown.
  TVirtualStringTree* V = Frame->PlaylistView();
  EXPECT_EQ(V->Text(Row(2), 0), L"song.mp3");
  bool Ghosted = false;
  int Image = -1;
  V->OnGetImageIndex(V, Row(2), ikState, 0, Ghosted, Image);
  EXPECT_EQ(Image, -1);
  V->OnGetImageIndex(V, Row(0), ikState, 0, Ghosted, Image);
  EXPECT_EQ(Image, PlaylistCurrentStateImage);
  DeleteFileW(Song.c_str());
  V->OnGetImageIndex(V, Row(2), ikNormal, 0, Ghosted, Image);
  EXPECT_TRUE(Ghosted);
  Ghosted = false;
  V->OnGetImageIndex(V, Row(1), ikNormal, 0, Ghosted, Image);
  EXPECT_FALSE(Ghosted);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(ViewerShellTest, RemovingEntriesKeepsOrMovesTheShownOne) {
  std::vector<std::wstring> P;
  for (const wchar_t* N : {L"0.txt", L"1.txt", L"2.txt", L"3.txt", L"4.txt"}) P.push_back(File(N, "x\r\n"));
  ASSERT_TRUE(Open(P));
  Frame->ListRowChosen(2);
  ASSERT_EQ(Frame->CurrentIndex(), 2);
  // Entries above the shown one: it keeps its mark, Next goes on after it.
  Select({0, 1});
  Frame->SpItPlaylistRemoveClick(nullptr);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"2.txt", L"3.txt", L"4.txt"}));
  EXPECT_EQ(Frame->CurrentIndex(), 0);
  EXPECT_EQ(Frame->FilePlaying(), P[2]);
  Frame->TBXItNextClick(nullptr);
  EXPECT_EQ(Frame->FilePlaying(), P[3]);
  // The shown entry and the one after it: the next unselected is shown.
  Select({1, 2});
  Frame->SpItPlaylistRemoveClick(nullptr);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"2.txt"}));
  EXPECT_EQ(Frame->FilePlaying(), P[2]);
  EXPECT_EQ(Frame->CurrentIndex(), 0);
  // Enter on a row opens it; Delete removes the selection, here all: every display closes.
  ASSERT_TRUE(Open(P));
  Frame->PlaylistView()->SetFocusedNode(Row(3));
  Frame->PlaylistView()->SetFocus();
  Pump();
  PressKey(VK_RETURN);
  Pump();
  EXPECT_EQ(Frame->FilePlaying(), P[3]);
  Frame->PlaylistView()->SelectAll();
  Pump();
  PressKey(VK_DELETE);
  Pump();
  EXPECT_EQ(Frame->FileList().Count(), 0);
  EXPECT_TRUE(Frame->FilePlaying().empty());
  EXPECT_EQ(Frame->CurrentIndex(), -1);
  EXPECT_EQ(Frame->PlaylistView()->RootNodeCount(), 0u);
}

TEST_F(ViewerShellTest, TheEightSaveFormats) {
  const std::wstring A = File(L"a.mp3", "x"), B = File(L"b\u00E9.mp3", "x");
  ASSERT_TRUE(Open({A, B}));
  struct Row {
    int Filter;
    const wchar_t* Typed;
    const wchar_t* Written;
    std::string Head;  // the first bytes
  } Rows[] = {
      {1, L"s1", L"s1.m3u8", "#EXTM3U\r\n"},
      {2, L"s2", L"s2.m3u8", "\xEF\xBB\xBF#EXTM3U\r\n"},
      {3, L"s3", L"s3.m3u", "#EXTM3U\r\n"},
      {4, L"s4", L"s4.xspf", "<?xml"},
      {5, L"s5.txt", L"s5.txt", "a.mp3\r\n"},
      {6, L"s6.txt", L"s6.txt", "a.mp3\r\nb\xC3\xA9.mp3"},
      {7, L"s7.txt", L"s7.txt",
       std::string("\xFF\xFE"
                   "a\0.\0",
                   6)},
      {8, L"s8.txt", L"s8.txt", std::string("\xFE\xFF\0a\0.", 6)},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Filter);
    ASSERT_TRUE(Frame->SavePlaylist(Dir.File(R.Typed), R.Filter));
    const std::string Got = qztest::ReadAll(Dir.File(R.Written));
    EXPECT_EQ(Got.substr(0, R.Head.size()), R.Head);
  }
  // An ANSI M3U names the non-ASCII entry in the ANSI code page.
  EXPECT_NE(qztest::ReadAll(Dir.File(L"s3.m3u")).find("b\xE9.mp3"), std::string::npos);
  // Through the dialog: the filter chosen picks the writer.
  Frame->OnSavePlaylistDialog = [&](std::wstring& Name, int& Filter) {
    Name = Dir.File(L"dialog");
    Filter = 4;
    return true;
  };
  Frame->SpItPlaylistSaveClick(nullptr);
  EXPECT_EQ(qztest::ReadAll(Dir.File(L"dialog.xspf")).substr(0, 5), "<?xml");
  EXPECT_TRUE(Messages.empty());
}

TEST_F(ViewerShellTest, SavingOverAFileAsksAndAFailedSaveKeepsIt) {
  const std::wstring A = File(L"a.mp3", "x");
  ASSERT_TRUE(Open({A}));
  const std::wstring Old = File(L"old.m3u8", "#EXTM3U\r\nformer.mp3\r\n");
  // Refused: the file as it was. The name asked about is the one written (extension added).
  Answer = tdrNo;
  EXPECT_FALSE(Frame->SavePlaylist(Dir.File(L"old"), 1));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(Old), std::wstring::npos);
  EXPECT_EQ(qztest::ReadAll(Old), "#EXTM3U\r\nformer.mp3\r\n");
  // Accepted: replaced.
  Answer = tdrYes;
  EXPECT_TRUE(Frame->SavePlaylist(Old, 1));
  EXPECT_NE(qztest::ReadAll(Old).find("a.mp3"), std::string::npos);
  // A save that cannot be written (its working copy beside the file cannot be made): the error
  // is said and the file stays whole.
  qztest::WriteAll(Old, "#EXTM3U\r\nformer.mp3\r\n");
  ASSERT_TRUE(CreateDirectoryW((Old + L".qzpart").c_str(), nullptr));
  Messages.clear();
  EXPECT_FALSE(Frame->SavePlaylist(Old, 1));
  RemoveDirectoryW((Old + L".qzpart").c_str());
  ASSERT_EQ(Messages.size(), 2u);  // the question, then the error
  EXPECT_NE(Messages[1].find(L"could not be written"), std::wstring::npos);
  EXPECT_EQ(qztest::ReadAll(Old), "#EXTM3U\r\nformer.mp3\r\n");
}

TEST_F(ViewerShellTest, ADamagedListLoadsWhatItCanAndTheSizeLimitHolds) {
  File(L"a.mp3", "x");
  File(L"c.mp3", "x");
  static const char Junk[] = "a.mp3\r\n\xff\x01\x02\xfe\r\nb\x00.mp3\r\nc.mp3\r\n";
  const std::wstring Damaged = File(L"junk.m3u", std::string(Junk, sizeof(Junk) - 1));
  Frame->OnOpenPlaylistDialog = [&](std::wstring& Name) {
    Name = Damaged;
    return true;
  };
  Frame->SpItPlaylistOpenClick(nullptr);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"a.mp3", L"c.mp3"}));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(L"2 entries"), std::wstring::npos) << UTF8Encode(Messages[0]);
  // 50 MB exactly is read; one byte more is refused with the limit's message.
  const std::wstring Big = Dir.File(L"big.m3u");
  auto Sized = [&](LONGLONG Size) {
    HANDLE H = CreateFileW(Big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD N = 0;
    const std::string Head = "#EXTM3U\r\nc.mp3\r\n";
    WriteFile(H, Head.data(), static_cast<DWORD>(Head.size()), &N, nullptr);
    LARGE_INTEGER At;
    At.QuadPart = Size;
    SetFilePointerEx(H, At, nullptr, FILE_BEGIN);
    SetEndOfFile(H);
    CloseHandle(H);
  };
  Messages.clear();
  Sized(52428800);
  EXPECT_TRUE(Frame->TryLoadPlaylist(Big));
  EXPECT_EQ(Frame->FileList().PlayListItem(0)->Filename, L"c.mp3");
  for (const auto& M : Messages) EXPECT_EQ(M.find(L"too big"), std::wstring::npos);
  Messages.clear();
  Sized(52428801);
  EXPECT_FALSE(Frame->TryLoadPlaylist(Big));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find(L"The playlist is too big"), std::wstring::npos);
  DeleteFileW(Big.c_str());
}

// --- The job object ------------------------------------------------------------------------------
// The test starts this program twice more: as a viewer (a frame in a window, which starts a
// child into its job and says the child's process id in a file) and as that child (which only
// waits). Killing the viewer must end the child with it.

std::wstring SelfPath() {
  wchar_t B[MAX_PATH * 2];
  return std::wstring(B, GetModuleFileNameW(nullptr, B, MAX_PATH * 2));
}

HANDLE StartSelf(const std::wstring& Filter, const std::wstring& EnvName, const std::wstring& EnvValue, DWORD Flags = 0,
                 HANDLE* Thread = nullptr) {
  SetEnvironmentVariableW(EnvName.c_str(), EnvValue.c_str());
  std::wstring Cmd = L"\"" + SelfPath() + L"\" --gtest_filter=" + Filter;
  STARTUPINFOW SI{};
  SI.cb = sizeof(SI);
  PROCESS_INFORMATION PI{};
  const BOOL Ok = CreateProcessW(nullptr, Cmd.data(), nullptr, nullptr, FALSE, Flags, nullptr, nullptr, &SI, &PI);
  SetEnvironmentVariableW(EnvName.c_str(), nullptr);
  if (!Ok) return nullptr;
  if (Thread)
    *Thread = PI.hThread;
  else
    CloseHandle(PI.hThread);
  return PI.hProcess;
}

TEST(ViewerJobHelper, Child) {
  if (!GetEnvironmentVariableW(L"QZ_JOB_CHILD", nullptr, 0)) GTEST_SKIP() << "started by the job test only";
  Sleep(120000);
}

TEST(ViewerJobHelper, Viewer) {
  wchar_t Out[MAX_PATH * 2];
  if (!GetEnvironmentVariableW(L"QZ_JOB_VIEWER", Out, MAX_PATH * 2)) GTEST_SKIP() << "started by the job test only";
  TForm Form(nullptr);
  auto* Frame = new TFrmViewer(&Form);
  Frame->SetParent(&Form);
  ASSERT_NE(Frame->JobHandle(), nullptr);
  // Into the job before it runs, as the viewer starts its programs.
  HANDLE Thread = nullptr;
  HANDLE Child = StartSelf(L"ViewerJobHelper.Child", L"QZ_JOB_CHILD", L"1", CREATE_SUSPENDED, &Thread);
  ASSERT_NE(Child, nullptr);
  ASSERT_TRUE(Frame->AssignToJob(Child));
  ResumeThread(Thread);
  CloseHandle(Thread);
  qztest::WriteAll(Out, std::to_string(GetProcessId(Child)));
  Sleep(120000);
}

TEST(ViewerJob, AKilledViewerLeavesNoChildRunning) {
  wchar_t Temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, Temp);
  const std::wstring PidFile = std::wstring(Temp) + L"qz_job_child_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  DeleteFileW(PidFile.c_str());
  HANDLE Viewer = StartSelf(L"ViewerJobHelper.Viewer", L"QZ_JOB_VIEWER", PidFile);
  ASSERT_NE(Viewer, nullptr);
  DWORD ChildId = 0;
  for (int i = 0; i < 600 && !ChildId; ++i) {
    const std::string S = qztest::ReadAll(PidFile);
    if (S != "<missing>" && !S.empty())
      ChildId = static_cast<DWORD>(std::stoul(S));
    else
      Sleep(100);
  }
  ASSERT_NE(ChildId, 0u) << "the viewer did not start its child";
  HANDLE Child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, ChildId);
  ASSERT_NE(Child, nullptr);
  EXPECT_EQ(WaitForSingleObject(Child, 500), static_cast<DWORD>(WAIT_TIMEOUT)) << "the child ended by itself";
  // A crash, as far as the child can tell: the viewer is ended from outside.
  TerminateProcess(Viewer, 3);
  WaitForSingleObject(Viewer, 20000);
  const DWORD Waited = WaitForSingleObject(Child, 20000);
  EXPECT_EQ(Waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "a child of the killed viewer is still running";
  if (Waited != WAIT_OBJECT_0) TerminateProcess(Child, 1);
  CloseHandle(Child);
  CloseHandle(Viewer);
  DeleteFileW(PidFile.c_str());
}

}  // namespace
