// The drive bar: gauge colours, drive hints, the FTP number in a caption and the keys as tables;
// then the bar over Wine's drives in a real window: its sections, buttons, gauges and hints, no
// rebuild while nothing changed, an FTP site's button, clicks, keys, the button that follows a
// folder, drops with their effect, and the context menu's rename and find through a fake menu.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <memory>

#include "PanelNavSupport.h"
#include "PanelTestSupport.h"
#include "foundation/lang/DKLang.h"
#include "foundation/shell/libFileFolderFcts.h"
#include "panel/navigation/uFramePanelDrives.h"

using namespace qzui_test;
using namespace qzdrives;

namespace {

// The percent is the used share rounded up, so 1 used of 3 gives 34, and it is -1 when the size
// was not read or the total is 0. The colour is RGB(2p, 200 - 2p, 0), so 34 gives RGB(68, 132, 0),
// while both -1 and 150 give white.
TEST(DriveBarRules, GaugesGoFromGreenToRedAndAreWhiteWhenUnknown) {
  struct Case {
    bool Read;
    std::int64_t Total, Free;
    int Percent;
    COLORREF Color;
  } Cases[] = {
      {true, 1000, 1000, 0, RGB(0, 200, 0)},     {true, 1000, 0, 100, RGB(200, 0, 0)},
      {true, 1000, 250, 75, RGB(150, 50, 0)},    {true, 3, 2, 34, RGB(68, 132, 0)},
      {false, 1000, 10, -1, RGB(255, 255, 255)}, {true, 0, 0, -1, RGB(255, 255, 255)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Total << "/" << C.Free);
    EXPECT_EQ(GaugePercent(C.Read, C.Total, C.Free), C.Percent);
    EXPECT_EQ(GaugeColor(C.Percent), C.Color);
  }
  EXPECT_EQ(GaugeColor(150), RGB(255, 255, 255));
}

TEST(DriveBarRules, DriveHintsByDriveType) {
  // The size line is a bullet before the free and total sizes, 512 and 2048, formatted through the
  // language constant.
  const std::wstring Size = L"\u2022 " + GetLangConstantFmt(L"QZDiskFreeSpaceDynUnit",
                                                            {FormatFileSize(255, 512.0), FormatFileSize(255, 2048.0)});
  struct Case {
    UINT Type;
    wchar_t Letter;
    std::int64_t Total;
    std::wstring Remote;
    std::wstring Hint;
  } Cases[] = {
      {DRIVE_FIXED, L'C', 2048, L"", Size + L"\r\n\u2022 Press C"},
      {DRIVE_CDROM, L'D', 0, L"", L"\u2022 Disk not ready\r\n\u2022 Press D"},
      {DRIVE_REMOVABLE, L'A', 2048, L"", L"\r\n\u2022 Press A"},
      {DRIVE_REMOTE, L'N', 2048, L"\\\\server\\share", L"\u2022 \\\\server\\share\r\n" + Size + L"\r\n\u2022 Press N"},
      {DRIVE_NO_ROOT_DIR, L'Q', 2048, L"", L""},
      {DRIVE_RAMDISK + 1, L'R', 2048, L"", L""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << static_cast<char>(C.Letter));
    // A fixed drive shows the size line and then the key, and a zero total reads "Disk not ready".
    // A removable drive keeps an empty first line even with a size, and a remote drive puts its
    // share first. No root and an unknown type give no hint at all.
    EXPECT_EQ(DriveHint(C.Type, C.Letter, C.Total, 512, C.Remote), C.Hint);
  }
}

TEST(DriveBarRules, FTPNumbersAndKeys) {
  // The number after "#" is made zero-based, so "[FTP #12]" gives 11; a drive caption or a missing
  // number gives -1.
  EXPECT_EQ(FTPIndexFromCaption(L"[FTP #1]"), 0);
  EXPECT_EQ(FTPIndexFromCaption(L"[FTP #12]"), 11);
  EXPECT_EQ(FTPIndexFromCaption(L"[FTP #99]"), 98);
  EXPECT_EQ(FTPIndexFromCaption(L"[C:\\] "), -1);
  EXPECT_EQ(FTPIndexFromCaption(L"[FTP #]"), -1);
  struct Case {
    WORD Key;
    wchar_t Letter;
    int Target;
  } Keys[] = {
      {'C', L'C', -1}, {'Z', L'Z', -1}, {VK_NUMPAD0, 0, 0},  {VK_NUMPAD4, 0, 4}, {'1', 0, 1},
      {'4', 0, 4},     {'5', 0, -1},    {VK_NUMPAD5, 0, -1}, {VK_F1, 0, -1},
  };
  for (const auto& K : Keys) {
    SCOPED_TRACE(K.Key);
    // Letter keys give their drive letter and no keypad target. Digit keys '1' to '4' and keypad 0
    // to 4 give that number as the target, while keypad 5, digit 5 and F1 give neither.
    TDriveKey R = MapDriveKey(K.Key);
    EXPECT_EQ(R.DriveLetter, K.Letter);
    EXPECT_EQ(R.KeypadTarget, K.Target);
  }
}

// Popup shows nothing and returns Answer, so each test chooses the command that the context menu
// acts on.
class RecordingMenu : public TNavContextMenu {
 public:
  int Answer = QZCtxMenuNone;
  int Popup(HWND, PItemIDList, const std::vector<std::wstring>&, POINT) override { return Answer; }
};

class DriveBarTest : public testing::Test {
 protected:
  void SetUp() override {
    qztest::InitShellOnce();
    // OLE is initialised before the bar is built, since the drop targets its buttons carry are OLE
    // drop targets.
    OleInitialize(nullptr);
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(40, 40, 240, 640);
    Form->SetCaption(L"Drives");
    Bar = new TfrmPanelDrive2(Form.get());
    Bar->SetParent(Form.get());
    Bar->SetAlign(alClient);
    // C: empty, Z: unreadable.
    Bar->DiskSize = [](const std::wstring& Root, std::int64_t& Total, std::int64_t& Free) {
      // Total and free are both 1000000, so the C gauge is 0 percent and green; any other root
      // returns false.
      if (Root != L"C:\\") return false;
      Total = 1000000;
      Free = 1000000;
      return true;
    };
    // Each handler counts a click and records what it opened: a PIDL by its parsing name, and the
    // plus button as "plus". Tests then wait on Clicks.
    Bar->OnBtnPIDLClick = [this](PItemIDList P) {
      ++Clicks;
      GetPIDLParsingName(P, Opened);
    };
    Bar->OnBtnFTPClick = [this](const std::wstring& S) {
      ++Clicks;
      Opened = S;
    };
    Bar->OnBtnPlusClick = [this] {
      ++Clicks;
      Opened = L"plus";
    };
    ASSERT_TRUE(ShowAndWait(*Form));
    Bar->Populate(true);
    Pump();
  }
  void TearDown() override {
    Form.reset();
    Pump();
  }
  // These are the buttons of one type, in the bar's order.
  std::vector<TQZspTBXButton*> OfType(TBtnTypes T) {
    std::vector<TQZspTBXButton*> R;
    for (int i = 0; i < Bar->ButtonCount(); ++i)
      if (Bar->Buttons(i)->Props.ButtonType == T) R.push_back(Bar->Buttons(i));
    return R;
  }
  std::unique_ptr<TForm> Form;
  TfrmPanelDrive2* Bar = nullptr;
  int Clicks = 0;
  std::wstring Opened;
};

TEST_F(DriveBarTest, TheBarShowsDrivesWithGaugesVirtualFoldersAndMore) {
  // Without FTP sites the bar has three sections and one gauge per mapped drive.
  ASSERT_EQ(Bar->LabelCount(), 3);
  EXPECT_EQ(Bar->Labels(0)->Caption(), L"Mapped drives");
  EXPECT_EQ(Bar->Labels(1)->Caption(), L"Virtuals");
  EXPECT_EQ(Bar->Labels(2)->Caption(), L"User");
  auto Drives = OfType(btMappedDrives);
  ASSERT_GE(Drives.size(), 1u);
  EXPECT_EQ(Bar->GaugeCount(), static_cast<int>(Drives.size()));
  TQZspTBXButton* C = Bar->DriveButton(L'C');
  ASSERT_NE(C, nullptr);
  // rfind at position 0 tests the caption's prefix.
  EXPECT_EQ(C->Caption().rfind(L"[C:\\] ", 0), 0u) << "the root in brackets, then the label";
  EXPECT_EQ(C->Props.ggGaugePercent, 0);
  EXPECT_EQ(Bar->Gauges(0)->Fill, RGB(0, 200, 0));
  // The last eleven characters are the line break, the bullet, a space and "Press C".
  EXPECT_EQ(C->Hint().substr(C->Hint().size() - 11), L"\r\n\u2022 Press C");
  // Z is checked only when the bar shows it; its Tag is the index of its gauge.
  if (TQZspTBXButton* Z = Bar->DriveButton(L'Z')) {
    EXPECT_EQ(Z->Props.ggGaugePercent, -1);
    EXPECT_EQ(Z->Hint(), L"\u2022 Disk not ready\r\n\u2022 Press Z");
    EXPECT_EQ(Bar->Gauges(static_cast<int>(Z->Tag))->Fill, RGB(255, 255, 255));
  }
  auto Virtual = OfType(btVirtualFolders);
  ASSERT_EQ(Virtual.size(), 4u);
  // The Desktop comes first and the Recycle Bin last; the second button is Computer, and its hint
  // names keypad key 1.
  EXPECT_TRUE(ILIsEqual(Virtual[0]->Props.FullPIDL.get(), DesktopPIDL));
  EXPECT_TRUE(ILIsEqual(Virtual[3]->Props.FullPIDL.get(), RecycleBinPIDL));
  EXPECT_EQ(Virtual[1]->Hint(), L"\u2022 " + Virtual[1]->Caption() + L"\r\n\u2022 Press Num. pad 1");
  auto User = OfType(btUser);
  ASSERT_EQ(User.size(), 1u);
  EXPECT_EQ(User[0]->Caption(), L"More...");
  EXPECT_EQ(User[0]->Hint(), L"\u2022 Opens Favorites Manager\r\n\u2022 Press Num. pad 4");
  // Drive buttons register their drop target on their own window.
  EXPECT_EQ(User[0]->DropTarget, nullptr) << "the plus button takes no drops";
  ASSERT_NE(C->DropTarget, nullptr);
  EXPECT_EQ(C->DropTarget->Window(), C->Handle());
  qztest::SavePanelShot(Form->Handle(), L"drivebar.png");
}

TEST_F(DriveBarTest, NothingChangedKeepsTheButtonsAndANewFTPSiteRebuilds) {
  TQZspTBXButton* First = Bar->Buttons(0);
  Bar->Populate(false);
  // The same pointer means no rebuild happened while nothing changed; adding a site does rebuild,
  // with an FTP section second.
  EXPECT_EQ(Bar->Buttons(0), First);
  Bar->FTPList.Add(L"ftp://user@127.0.0.1:2121/");
  Bar->Populate(false);
  ASSERT_EQ(Bar->LabelCount(), 4);
  EXPECT_EQ(Bar->Labels(1)->Caption(), L"FTP");
  auto Ftp = OfType(btFTPs);
  ASSERT_EQ(Ftp.size(), 1u);
  EXPECT_EQ(Ftp[0]->Caption(), L"[FTP #1]");
  EXPECT_EQ(Ftp[0]->Hint(), L"\u2022 ftp://user@127.0.0.1:2121/\r\n\u2022 Press F1");
  Pump();
  qztest::SavePanelShot(Form->Handle(), L"drivebar_ftp.png");
  Click(Ftp[0]);
  ASSERT_TRUE(PumpUntil([&] { return Clicks == 1; }));
  EXPECT_EQ(Opened, L"ftp://user@127.0.0.1:2121/");
  // A button without PIDL refuses drops.
  DWORD Effect = DROPEFFECT_COPY;
  TDraggedItems None;
  // The FTP button has no PIDL, so even with a copy offered its effect becomes none.
  Bar->DropTargetEnter(Ftp[0], nullptr, None, MK_LBUTTON, POINT{1, 1}, Effect);
  EXPECT_EQ(Effect, static_cast<DWORD>(DROPEFFECT_NONE));
}

TEST_F(DriveBarTest, ClicksAndKeysOpenTheirLocations) {
  TQZspTBXButton* C = Bar->DriveButton(L'C');
  ASSERT_NE(C, nullptr);
  // A drive click reports the drive's PIDL, which reads back as "C:\".
  Click(C);
  ASSERT_TRUE(PumpUntil([&] { return Clicks == 1; }));
  EXPECT_EQ(Opened, L"C:\\");
  Click(OfType(btUser)[0]);
  ASSERT_TRUE(PumpUntil([&] { return Clicks == 2; }));
  EXPECT_EQ(Opened, L"plus");

  TQZspTBXButton* Desktop = OfType(btVirtualFolders)[0];
  // Keys go to the focused bar button, so focus is confirmed before any key is pressed.
  Desktop->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == Desktop->Handle(); }));
  struct Case {
    WORD Key;
    std::wstring Opens;
  } Keys[] = {
      {'C', L"C:\\"},
      {'1', L""},
      {VK_NUMPAD4, L"plus"},
      {'0', L""},
  };
  std::wstring Computer, DesktopName;
  GetPIDLParsingName(DrivesPIDL, Computer);
  GetPIDLParsingName(DesktopPIDL, DesktopName);
  // Digit 1 opens Computer and digit 0 the Desktop, both by their parsing names, so these are
  // filled in at run time.
  Keys[1].Opens = Computer;
  Keys[3].Opens = DesktopName;
  for (const auto& K : Keys) {
    SCOPED_TRACE(K.Key);
    const int Before = Clicks;
    PressKey(K.Key);
    ASSERT_TRUE(PumpUntil([&] { return Clicks == Before + 1; }));
    EXPECT_EQ(Opened, K.Opens);
  }
}

TEST_F(DriveBarTest, TheButtonOfAFolderIsSetDown) {
  PItemIDList Users = PathToPIDL(nullptr, L"C:\\users");
  ASSERT_NE(Users, nullptr);
  Bar->FocusAndCheckBtn(Users);
  ILFree(Users);
  for (int i = 0; i < Bar->ButtonCount(); ++i) {
    TQZspTBXButton* B = Bar->Buttons(i);
    EXPECT_EQ(B->Checked(), B == Bar->DriveButton(L'C')) << i;
  }
  // The Computer button itself, for the Computer folder.
  Bar->FocusAndCheckBtn(DrivesPIDL);
  EXPECT_TRUE(OfType(btVirtualFolders)[1]->Checked());
  EXPECT_FALSE(Bar->DriveButton(L'C')->Checked());
}

TEST_F(DriveBarTest, DropsOnADriveAndItsContextMenu) {
  TScratchDir Dir;
  qztest::MakeFolders(Dir.Path(), {L"f"});
  qztest::ShellDrag Drag(Dir.File(L"f"));
  ASSERT_NE(Drag.Data, nullptr);
  IDataObject* Data = Drag.Data;
  const TDraggedItems& Dragged = Drag.Items;
  TQZspTBXButton* C = Bar->DriveButton(L'C');
  ASSERT_NE(C, nullptr);
  DWORD Effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  // Entering adds the scroll bit to the effect and bolds the button. The drop hands the drive's
  // PIDL and the one dragged item to OnDropItems, whose handler frees the target PIDL, and the
  // bold goes.
  Bar->DropTargetEnter(C, Data, Dragged, MK_LBUTTON, POINT{5, 5}, Effect);
  EXPECT_TRUE(Effect & DROPEFFECT_SCROLL) << "a drive is a drop target; its effect is the shell's to give";
  EXPECT_TRUE(C->Font().Style() & fsBold);
  std::wstring Target;
  size_t Count = 0;
  Bar->OnDropItems = [&](PItemIDList To, const TIDListArray& What, int) {
    GetPIDLParsingName(To, Target);
    Count = What.size();
    ILFree(To);
  };
  Bar->DropTargetDrop(C, Data, Dragged, DROPEFFECT_COPY);
  EXPECT_EQ(Target, L"C:\\");
  EXPECT_EQ(Count, 1u);
  EXPECT_FALSE(C->Font().Style() & fsBold);

  RecordingMenu Menu;
  Bar->ContextMenu = &Menu;
  std::wstring Renamed, Searched;
  Bar->OnQueryRenameDrive = [&](TObject*, PItemIDList D) { GetPIDLParsingName(D, Renamed); };
  Bar->OnQuerySearchInFolder = [&](TObject*, TStringList& L) { Searched = L.Strings(0); };
  // Answer picks the command: Rename passes the drive's PIDL to OnQueryRenameDrive, and Find
  // passes a list whose first string is the drive root.
  Menu.Answer = QZCtxMenuRename;
  Bar->ButtonContextMenu(C, POINT{100, 100});
  EXPECT_EQ(Renamed, L"C:\\");
  Menu.Answer = QZCtxMenuFind;
  Bar->ButtonContextMenu(C, POINT{100, 100});
  EXPECT_EQ(Searched, L"C:\\");
}

}  // namespace

// The widgets' drop target runs on the drag-and-drop layer's one target: what the system calls
// reaches the widget with the dragged shell items (read at the entry and again at the drop), the
// raw key state, client coordinates and the effects as offered (the scroll bit too); without a
// handler nothing is accepted.
TEST_F(DriveBarTest, NavDropTargetHandsTheDragToItsWidget) {
  TScratchDir Dir;
  qztest::MakeFolders(Dir.Path(), {L"a"});
  qztest::ShellDrag Drag(Dir.File(L"a"));
  ASSERT_NE(Drag.Data, nullptr);
  TNavDropTarget T;
  // The target is registered on the bar's window; At lies seven right of and nine below its client
  // origin, in screen coordinates.
  ASSERT_TRUE(T.Register(Bar->Handle()));
  EXPECT_EQ(T.Window(), Bar->Handle());
  POINT Origin{0, 0};
  ClientToScreen(Bar->Handle(), &Origin);
  const POINTL At{Origin.x + 7, Origin.y + 9};

  DWORD Effect = DROPEFFECT_COPY;
  // With no OnDragOver handler, DragEnter still returns S_OK but refuses the drop.
  EXPECT_EQ(T.Target()->DragEnter(Drag.Data, MK_LBUTTON, At, &Effect), S_OK);
  EXPECT_EQ(Effect, static_cast<DWORD>(DROPEFFECT_NONE)) << "no handler takes nothing";

  int Overs = 0, Leaves = 0;
  DWORD SeenKeys = 0, Offered = 0;
  POINT SeenAt{};
  int SeenCount = 0;
  IDataObject* SeenData = nullptr;
  T.OnDragOver = [&](IDataObject* D, const TDraggedItems& I, DWORD K, POINT P, DWORD& E) {
    ++Overs;
    SeenData = D;
    SeenCount = I.PIDLCount();
    SeenKeys = K;
    SeenAt = P;
    Offered = E;
    E = DROPEFFECT_LINK;
  };
  T.OnDragLeave = [&] { ++Leaves; };
  Effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_SCROLL;
  // DragEnter calls OnDragOver once, passing the data, the items, the raw keys, the point turned
  // back into client coordinates (7, 9) and the offered effects. It then returns whatever effect
  // the handler set.
  EXPECT_EQ(T.Target()->DragEnter(Drag.Data, MK_LBUTTON | MK_CONTROL, At, &Effect), S_OK);
  EXPECT_EQ(Overs, 1);
  EXPECT_EQ(SeenData, Drag.Data);
  EXPECT_EQ(SeenCount, Drag.Items.PIDLCount());
  EXPECT_EQ(SeenCount, 2) << "the folder and the one item";
  EXPECT_EQ(SeenKeys, static_cast<DWORD>(MK_LBUTTON | MK_CONTROL));
  EXPECT_EQ(SeenAt.x, 7);
  EXPECT_EQ(SeenAt.y, 9);
  EXPECT_EQ(Offered, static_cast<DWORD>(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_SCROLL));
  EXPECT_EQ(Effect, static_cast<DWORD>(DROPEFFECT_LINK));
  Effect = DROPEFFECT_COPY;
  // DragOver carries no data, yet the handler still sees the two items read at the entry, together
  // with the new keys.
  EXPECT_EQ(T.Target()->DragOver(MK_LBUTTON | MK_SHIFT, At, &Effect), S_OK);
  EXPECT_EQ(SeenKeys, static_cast<DWORD>(MK_LBUTTON | MK_SHIFT));
  EXPECT_EQ(SeenCount, 2) << "the items stay for the whole drag";
  EXPECT_EQ(T.Target()->DragLeave(), S_OK);
  EXPECT_EQ(Leaves, 1);

  int Drops = 0;
  std::wstring DroppedItem;
  // At the drop the handler sees the data, the keys and one item with an absolute PIDL, and the
  // MOVE it sets comes back as the effect.
  T.OnDrop = [&](IDataObject* D, const TDraggedItems& I, DWORD K, POINT, DWORD& E) {
    ++Drops;
    EXPECT_EQ(D, Drag.Data);
    EXPECT_EQ(K, static_cast<DWORD>(MK_SHIFT));
    ASSERT_EQ(I.Items.size(), 1u);
    GetPIDLParsingName(I.Items[0], DroppedItem);  // absolute
    E = DROPEFFECT_MOVE;
  };
  Effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_EQ(T.Target()->Drop(Drag.Data, MK_SHIFT, At, &Effect), S_OK);
  EXPECT_EQ(Drops, 1);
  EXPECT_EQ(Effect, static_cast<DWORD>(DROPEFFECT_MOVE));
  EXPECT_EQ(_wcsicmp(DroppedItem.c_str(), Dir.File(L"a").c_str()), 0) << DroppedItem.c_str();
  // Revoking clears the window that the target reports.
  T.Revoke();
  EXPECT_EQ(T.Window(), nullptr);
}
