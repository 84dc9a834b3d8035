// The compare window with its text compare under real input: a comparison started from the
// command line with its colours, counts and summary, moving between changes with the keys,
// copying changes both ways with undo, saving the changed side, reloading a file changed on disk,
// a file that cannot be read, the settings of the window, and pictures under two skins.
// QZ_COMPARE_SHOTS=<unix folder> saves the pictures there; without it none are taken.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "compare/CompareShots.h"
#include "compare/windows/frmDiffText.h"
#include "compare/windows/uFormDiffs.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/toolbars/SpTBXDock.h"
#include "platform/toolbars/SpTBXItem.h"
#include "platform/toolbars/SpTBXSkins.h"
#include "platform/ui/FixedPitchFont.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"
#include "platform/vtree/VirtualTrees.h"

namespace {

std::string Lines(std::initializer_list<const char*> L, const char* Eol = "\r\n") {
  std::string s;
  for (const char* l : L) s += std::string(l) + Eol;
  return s;
}

const std::string kLeft = Lines({"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"});
// two -> TWO is no change (keys ignore case); "three" modified, "five" deleted, two lines added
// after "eight", "ten" modified.
const std::string kRight =
    Lines({"one", "TWO", "three!", "four", "six", "seven", "eight", "new a", "new b", "nine", "ten?"}, "\n");

// A window over two files, with the messages it shows recorded and answered.
struct Host {
  qztest::TempDir Dir;
  std::unique_ptr<TFormDiffs> Form;
  std::vector<std::wstring> Messages;
  int Answer = tdrYes;
  std::function<void(TTaskDialog&, const TTaskDialogParams&)> SavedExecutor;
  std::function<void(UINT)> SavedBeep;

  Host() {
    SettingsFileName = Dir / L"Quazelbrook.ini";
    IniFolder = Dir.Path();  // ends with a backslash, as the program's own does
    TaskDialogExecutor = [this](TTaskDialog& D, const TTaskDialogParams&) {
      Messages.push_back(D.Content);
      return Answer;
    };
    SavedBeep = TaskMessageBeep;
    TaskMessageBeep = [](UINT) {};
  }
  ~Host() {
    if (Form) {
      Form->FrameDiffTxt1->Model().SetModified(true, false);
      Form->FrameDiffTxt1->Model().SetModified(false, false);
      Form.reset();
    }
    TaskDialogExecutor = nullptr;
    TaskMessageBeep = SavedBeep;
  }
  std::wstring File(const wchar_t* Name, const std::string& Bytes) {
    qztest::WriteAll(Dir / Name, Bytes);
    return Dir / Name;
  }
  std::wstring A, B;
  // The window on the two sample files, as the command line opens it, once compared.
  bool OpenCompared(const wchar_t* Skin = nullptr) {
    A = File(L"a.txt", kLeft);
    B = File(L"b.txt", kRight);
    std::vector<std::wstring> args{L"-QZDiff", A, B};
    if (Skin) args.push_back(Skin);
    Open(args);
    return WaitCompared();
  }
  void Open(std::vector<std::wstring> Args) {
    Form = std::make_unique<TFormDiffs>(nullptr, std::move(Args));
    ASSERT_TRUE(qzui_test::ShowAndWait(*Form));
  }
  TFrameDiffTxt& F() { return *Form->FrameDiffTxt1; }
  bool WaitCompared() {
    return qzui_test::PumpUntil([this] { return F().Model().Compared() && !F().Busy(); });
  }
  int Focused() {
    PVirtualNode n = F().VT2->FocusedNode();
    return n ? static_cast<int>(n->Index) : -1;
  }
  std::wstring Text(TVirtualStringTree* T, unsigned Row) { return T->Text(T->GetNodeByIndex(nullptr, Row), 0); }
  void ClickItem(TAction* A) {
    TSpTBXItem* item = Form->Item(A);
    ASSERT_NE(item, nullptr);
    for (TSpTBXToolbar* bar : {Form->tbMainDiff, Form->tbDiffEdit, Form->tbDiffCopy}) {
      const RECT r = bar->ItemRect(item);
      if (r.right > r.left) {
        qzui_test::Click(bar, mbLeft, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        qzui_test::Pump();
        return;
      }
    }
    ADD_FAILURE() << "no tool bar shows the item";
  }
  // The application activated again, as when the user comes back from another program.
  void Activate() {
    SendMessageW(Form->Handle(), WM_ACTIVATEAPP, FALSE, 0);
    SendMessageW(Form->Handle(), WM_ACTIVATEAPP, TRUE, 0);
    qzui_test::Pump();
  }
  // A click on a row of a text tree.
  void ClickRow(TVirtualStringTree* T, unsigned Row) {
    const RECT r = T->GetDisplayRect(T->GetNodeByIndex(nullptr, Row), 0, false);
    qzui_test::Click(T, mbLeft, r.left + 40, (r.top + r.bottom) / 2);
    qzui_test::Pump();
  }
};

}  // namespace

TEST(CompareWindow, CommandLineComparisonShowsRowsCountsAndColours) {
  Host H;
  const std::wstring a = H.File(L"left.txt", kLeft), b = H.File(L"right.txt", kRight);
  H.Open({L"-QZDiff", a, b});
  ASSERT_TRUE(H.WaitCompared());
  TFrameDiffTxt& F = H.F();
  EXPECT_EQ(H.Form->Caption(), L"left.txt <> right.txt");
  EXPECT_EQ(F.stbLblMod->Caption(), L" Modified: 2");
  EXPECT_EQ(F.stbLblAdd->Caption(), L" Right only: 2");
  EXPECT_EQ(F.stbLblDel->Caption(), L" Left only: 1");
  EXPECT_EQ(F.stb1lbEOL->Caption(), L"EOL Type: Windows (0D0A / CRLF)");
  EXPECT_EQ(F.stb2lblEOL->Caption(), L"EOL Type: Unix (0A / LF)");
  EXPECT_EQ(F.stb2lblCP->Caption(), L"Codepage Type : ANSI");  // ASCII only
  // Rows follow the records; the number trees have five empty rows more.
  ASSERT_EQ(F.VT1->RootNodeCount(), 12u);
  EXPECT_EQ(F.VT1Index->RootNodeCount(), 17u);
  EXPECT_EQ(H.Text(F.VT1, 1), L"two");
  EXPECT_EQ(H.Text(F.VT2, 1), L"TWO");
  EXPECT_EQ(F.Model().RowKind(1), ckNone);
  EXPECT_EQ(F.Model().RowKind(4), ckDelete);
  EXPECT_EQ(H.Text(F.VT2, 4), L"");
  EXPECT_EQ(H.Text(F.VT2Index, 4), L"");
  EXPECT_EQ(H.Text(F.VT1Index, 4), L"5");
  EXPECT_EQ(H.Text(F.VT1Index, 14), L"");
  // The first change has the focus on both sides.
  EXPECT_EQ(H.Focused(), 2);
  EXPECT_TRUE(F.VT1->Selected(F.VT1->GetNodeByIndex(nullptr, 2)));
  // The lines are drawn in a fixed-pitch face on both sides, whatever faces the system has.
  for (TVirtualStringTree* T : {F.VT1, F.VT2})
    EXPECT_TRUE(IsFixedPitchFace(T->Font().Name())) << testing::PrintToString(T->Font().Name());
  // The changed characters of a modified row are marked up when it is painted.
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return F.MarkedUp(2); }));
  EXPECT_TRUE(F.MarkUp(true, 2).empty());  // "three" -> "three!": nothing on the left
  ASSERT_EQ(F.MarkUp(false, 2).size(), 1u);
  EXPECT_GT(F.MarkUp(false, 2)[0].Right, F.MarkUp(false, 2)[0].Left);
  // The summary: a stroke in the added colour where the right-only rows are.
  TBitmap& bmp = F.DiffSummaryBitmap();
  ASSERT_GT(bmp.Height(), 0);
  const int y = bmp.Height() * 8 / 12 + 2;
  EXPECT_EQ(GetPixel(bmp.Canvas().Handle(), 5, y), ColorToRGB(F.ColorAdded()));
  EXPECT_TRUE(H.Messages.empty());
  // The report of what is shown.
  F.SaveDiffReport(H.Dir / L"DiffReport.txt");
  const std::string report = qztest::ReadAll(H.Dir / L"DiffReport.txt");
  EXPECT_EQ(report.rfind("--- " + UTF8Encode(a) + " ", 0), 0u) << report;
  EXPECT_NE(report.find("@@ -5,1 +4,0 @@\r\n-five\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("@@ -8,0 +8,2 @@\r\n+new a\r\n+new b\r\n"), std::string::npos) << report;
  Shot(H.Form->Handle(), L"compare_default.png");
}

TEST(CompareWindow, KeysMoveBetweenBlocksAndSidesFollow) {
  Host H;
  ASSERT_TRUE(H.OpenCompared());
  TFrameDiffTxt& F = H.F();
  F.VT2->SetFocus();
  qzui_test::Pump();
  // Blocks: row 2 (modify), 4 (delete), 8-9 (adds), 11 (modify).
  struct Step {
    WORD Key;
    int Row;
  };
  const Step steps[] = {{VK_DOWN, 4}, {VK_DOWN, 8}, {VK_DOWN, 11}, {VK_UP, 9}, {VK_UP, 4}, {VK_HOME, 2}, {VK_END, 11}};
  for (const Step& s : steps) {
    qzui_test::PressKey(s.Key, ssAlt);
    ASSERT_TRUE(qzui_test::PumpUntil([&] { return H.Focused() == s.Row; }))
        << "Alt+key " << s.Key << " to row " << s.Row;
    EXPECT_TRUE(F.VT1->Selected(F.VT1->GetNodeByIndex(nullptr, static_cast<unsigned>(s.Row))));
  }
  // A click on the left selects the same row on the right.
  H.ClickRow(F.VT1, 6);
  EXPECT_TRUE(F.VT2->Selected(F.VT2->GetNodeByIndex(nullptr, 6)));
  EXPECT_EQ(F.VT2->SelectedCount(), 1u);
}

TEST(CompareWindow, CopiesBothWaysUndoAndSave) {
  Host H;
  ASSERT_TRUE(H.OpenCompared());
  TFrameDiffTxt& F = H.F();
  // The deleted "five" (row 4) copied to the right with the key.
  H.ClickRow(F.VT1, 4);
  qzui_test::PressKey(VK_RIGHT, ssAlt);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return F.Model().Stats().deletes == 0; }));
  EXPECT_EQ(F.Model().source2[4], L"five");
  EXPECT_TRUE(F.Model().Modified(false));
  EXPECT_FALSE(F.Model().Modified(true));
  EXPECT_TRUE(H.Form->actUndo->Enabled());
  // The added "new a" / "new b" copied back to the left through the tool bar.
  H.ClickItem(H.Form->actCopyAllRTL);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return F.Model().Stats().adds == 0 && F.Model().Stats().modifies == 0; }));
  EXPECT_EQ(F.Model().source1.size(), 12u);
  EXPECT_EQ(F.Model().source1[8], L"new a");
  ASSERT_EQ(H.Messages.size(), 1u);  // the sides are now the same
  EXPECT_EQ(H.Messages[0], L"There is no difference between the two files");
  H.Messages.clear();
  // Undo, newest first, with the key.
  qzui_test::PressKey('Z', ssCtrl);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return F.Model().Stats().adds == 2; }));
  EXPECT_FALSE(F.Model().Modified(true));
  EXPECT_EQ(F.Model().source2[4], L"five");
  // Saving writes the changed right side in its own encoding and line ends; the left file stays.
  H.ClickItem(H.Form->actSaveBoth);
  EXPECT_FALSE(F.Model().Modified(false));
  EXPECT_EQ(
      qztest::ReadAll(H.B),
      Lines({"one", "TWO", "three!", "four", "five", "six", "seven", "eight", "new a", "new b", "nine", "ten?"}, "\n"));
  EXPECT_EQ(qztest::ReadAll(H.A), kLeft);
  // Our own save is no change on disk to reload.
  H.Activate();
  EXPECT_TRUE(H.Messages.empty());
  qzui_test::PressKey('Z', ssCtrl);
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return F.Model().Stats().deletes == 1; }));
  EXPECT_TRUE(F.Model().Modified(false));  // the file on disk has the copied line now
  // Closing with changes not saved asks first; Cancel keeps the window and the changes.
  H.Answer = tdrCancel;
  H.Form->Close();
  qzui_test::Pump();
  ASSERT_EQ(H.Messages.size(), 1u);
  EXPECT_EQ(H.Messages[0], L"The lines copied between the files are not saved. Save them?");
  EXPECT_TRUE(H.Form->Visible());
  EXPECT_TRUE(F.Model().Modified(false));
}

TEST(CompareWindow, ChangedFilesAreReloadedOneAnswerEach) {
  Host H;
  ASSERT_TRUE(H.OpenCompared());
  TFrameDiffTxt& F = H.F();
  H.Activate();
  EXPECT_TRUE(H.Messages.empty());
  qztest::WriteAll(H.A, Lines({"one", "changed on disk"}));
  qztest::WriteAll(H.B, Lines({"one", "also changed", "and longer"}));
  // No: nothing happens, and the question comes again.
  H.Answer = tdrNo;
  H.Activate();
  ASSERT_EQ(H.Messages.size(), 1u);
  EXPECT_EQ(H.Messages[0], L"File has changed. Do you want to reload it?");
  EXPECT_EQ(F.Model().source1.size(), 10u);
  // Yes: the left file first, then the right one at the next activation.
  H.Answer = tdrYes;
  H.Activate();
  ASSERT_TRUE(H.WaitCompared());
  EXPECT_EQ(F.Model().source1, (std::vector<std::wstring>{L"one", L"changed on disk"}));
  EXPECT_EQ(F.Model().source2.size(), 11u);
  H.Activate();
  ASSERT_TRUE(H.WaitCompared());
  EXPECT_EQ(F.Model().source2.size(), 3u);
  EXPECT_EQ(H.Messages.size(), 3u);
  H.Activate();
  EXPECT_EQ(H.Messages.size(), 3u);
}

TEST(CompareWindow, UnreadableFileSaysWhyInItsPane) {
  Host H;
  const std::wstring a = H.File(L"a.txt", kLeft), b = H.File(L"locked.txt", kRight);
  HANDLE lock = CreateFileW(b.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  H.Open({a, b});
  TFrameDiffTxt& F = H.F();
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return F.lblNoFileB->Visible() && F.Model().Loaded(true); }));
  EXPECT_NE(F.lblNoFileB->Caption().find(L"Cannot read"), std::wstring::npos);
  EXPECT_NE(F.lblNoFileB->Caption().find(L"locked.txt"), std::wstring::npos);
  EXPECT_FALSE(F.VT2->Visible());
  EXPECT_FALSE(F.Model().Compared());
  CloseHandle(lock);
  Shot(H.Form->Handle(), L"compare_unreadable.png");
  // The window goes on: the file is read once it can be, and compared.
  F.OpenFile2(b);
  EXPECT_TRUE(F.VT2->Visible());
  F.DoCompare();
  EXPECT_TRUE(F.Model().Compared());
}

TEST(CompareWindow, EmptyFileIsComparedAndSamePathWarns) {
  Host H;
  const std::wstring a = H.File(L"a.txt", Lines({"x", "y", "z"})), e = H.File(L"empty.txt", "");
  H.Open({});
  TFrameDiffTxt& F = H.F();
  F.OpenFile1(a);
  F.OpenFile2(e);
  F.DoCompare();
  ASSERT_TRUE(F.Model().Compared());
  EXPECT_EQ(F.Model().Stats().deletes, 3);
  // Comparing a file with itself, or no files at all, warns.
  F.OpenFile2(a);
  F.DoCompare();
  ASSERT_FALSE(H.Messages.empty());
  EXPECT_EQ(H.Messages.back(), L"The two paths are identical");
  // abc against "A B C": the keys ignore case and blanks, so there is no difference.
  F.OpenFile2(H.File(L"abc.txt", "A B C\r\n"));
  F.OpenFile1(H.File(L"abc2.txt", "abc\r\n"));
  F.DoCompare();
  EXPECT_EQ(H.Messages.back(), L"There is no difference between the two files");
  // Compare with nothing chosen in the window.
  H.Form->SetPathA(L"");
  Host H2;
  H2.Open({});
  H2.Form->Compare();
  ASSERT_FALSE(H2.Messages.empty());
  EXPECT_EQ(H2.Messages.back(), L"Please select 2 files or 2 folders or 2 images to compare.");
}

TEST(CompareWindow, SettingsArgumentsAndEscape) {
  // A file and a folder: nothing is loaded, nothing said.
  {
    Host H;
    const std::wstring a = H.File(L"a.txt", kLeft);
    H.Open({L"-QZDiff", a, H.Dir.Folder()});
    qzui_test::Pump();
    EXPECT_FALSE(H.F().Model().Loaded(true));
    EXPECT_TRUE(H.Messages.empty());
    // No [FolderComparison]: every folder option is on.
    const TFolderCompareOptions& o = H.Form->FolderOptions();
    EXPECT_TRUE(o.IgnoreNameCase && o.IgnoreDate && o.IgnoreContent && o.Recursive && o.IgnoreReparse &&
                o.IgnoreHardLinks && o.IgnoreOnlineOnly && o.ShowDiffOnBoth && o.ShowDiffOnLeft && o.ShowDiffOnRight &&
                o.ShowSimilar);
  }
  // An unknown skin: the default one, and the comparison runs.
  {
    Host H;
    ASSERT_TRUE(H.OpenCompared(L"No Such Skin"));
    EXPECT_EQ(SkinManager().CurrentSkinName(), L"Default");
  }
  // A stored window partly beyond the right edge opens at the desktop's left, its top kept.
  {
    int left = 1500, top = 40;
    FitDiffWindowToDesktop(RECT{0, 0, 1280, 1024}, left, top, 400, 300);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 40);
    int l2 = 10, t2 = 900;
    FitDiffWindowToDesktop(RECT{0, 0, 1280, 1024}, l2, t2, 400, 300);
    EXPECT_EQ(l2, 10);
    EXPECT_EQ(t2, 0);
  }
  // Esc closes the window; closing writes the placement and the folder options.
  {
    Host H;
    H.Open({});
    H.Form->OnClose = [&H, Own = H.Form->OnClose](TObject* S, TCloseAction& A) {
      Own(S, A);
      A = caHide;
    };
    qzui_test::PressKey(VK_ESCAPE);
    ASSERT_TRUE(qzui_test::PumpUntil([&] { return !H.Form->Visible(); }));
    TMemIniFile ini(SettingsFileName);
    EXPECT_TRUE(ini.ValueExists(L"Comparison", L"WinWidth"));
    EXPECT_TRUE(ini.ReadBool(L"FolderComparison", L"ShowSimilar", false));
  }
}

TEST(CompareWindow, DarkSkinPicture) {
  Host H;
  ASSERT_TRUE(H.OpenCompared(L"Dark"));
  EXPECT_EQ(SkinManager().CurrentSkinName(), L"Dark");
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return H.F().MarkedUp(2); }));
  Shot(H.Form->Handle(), L"compare_dark.png");
  SkinManager().SetSkin(L"Default");
}

TEST(CompareWindow, LongComparisonKeepsTheWindowAliveAndStops) {
  Host H;
  // Every line in both files, in opposite orders: the longest search there is.
  std::string fwd, rev;
  const int n = 30000;
  for (int i = 0; i < n; ++i) fwd += "line " + std::to_string(i) + "\r\n";
  for (int i = n - 1; i >= 0; --i) rev += "line " + std::to_string(i) + "\r\n";
  const std::wstring a = H.File(L"a.txt", fwd), b = H.File(L"b.txt", rev);
  H.Open({});
  TFrameDiffTxt& F = H.F();
  F.OpenFile1(a);
  F.OpenFile2(b);
  // Esc pressed while it runs is handled by the window at once and stops the comparison.
  F.VT2->SetFocus();
  qzui_test::Pump();
  PostMessageW(F.VT2->Handle(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  PostMessageW(F.VT2->Handle(), WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001u));
  F.DoCompare();
  EXPECT_FALSE(F.Model().Compared());
  EXPECT_FALSE(F.Busy());
  EXPECT_TRUE(H.Form->Visible());
  EXPECT_EQ(F.VT1->RootNodeCount(), static_cast<unsigned>(n));  // the raw lines stay on view
  EXPECT_TRUE(H.Messages.empty()) << testing::PrintToString(H.Messages);
  // Closing while it runs stops it first; the window closes once it has returned.
  H.Form->OnClose = [&H, Own = H.Form->OnClose](TObject* S, TCloseAction& A) {
    Own(S, A);
    A = caHide;
  };
  PostMessageW(H.Form->Handle(), WM_CLOSE, 0, 0);
  F.DoCompare();
  EXPECT_FALSE(F.Model().Compared());
  ASSERT_TRUE(qzui_test::PumpUntil([&] { return !H.Form->Visible(); }));
}

TEST(CompareWindow, ScrollingALargeResultKeepsNoRowObjects) {
  Host H;
  // 8,000 modified rows, twice what a tree keeps: each painted row is marked up, and nothing per
  // row outlives its paint but its spans.
  std::string l, r;
  const int n = 8000;
  for (int i = 0; i < n; ++i) {
    l += "row " + std::to_string(i) + " left\r\n";
    r += "row " + std::to_string(i) + " right\r\n";
  }
  const std::wstring a = H.File(L"a.txt", l), b = H.File(L"b.txt", r);
  H.Open({a, b});
  ASSERT_TRUE(H.WaitCompared());
  TFrameDiffTxt& F = H.F();
  ASSERT_EQ(F.Model().Stats().modifies, n);
  const int page = F.VT1->ClientHeight();
  std::size_t most = 0;
  for (int y = 0; y < F.VT1->RangeY(); y += page) {
    F.VT1->SetOffsetY(-y);
    for (TWinControl* c : {static_cast<TWinControl*>(F.VT1), static_cast<TWinControl*>(F.VT2)})
      UpdateWindow(c->Handle());
    most = std::max({most, F.VT1->MadeNodeCount(), F.VT2->MadeNodeCount(), F.VT1Index->MadeNodeCount()});
  }
  // Every row was painted and marked up, on both sides in step.
  EXPECT_TRUE(F.MarkedUp(n - 1));
  EXPECT_EQ(F.VT2->OffsetY(), F.VT1->OffsetY());
  EXPECT_FALSE(F.MarkUp(false, n / 2).empty());
  // The trees drop rows painted long ago: what they hold stays near one threshold, not the file.
  EXPECT_LT(most, 4096u + 200u);
}

TEST(CompareWindow, DroppedFileLoadsIntoTheSideItFallsOn) {
  Host H;
  const std::wstring a = H.File(L"a.txt", kLeft), b = H.File(L"b.txt", kRight);
  H.Open({});
  TFrameDiffTxt& F = H.F();
  // A drop as the shell sends it: the file list, and the point in the frame's client area.
  const auto drop = [&](const std::wstring& File, TControl* Target) {
    const std::size_t bytes = sizeof(DROPFILES) + (File.size() + 2) * sizeof(wchar_t);
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* df = static_cast<DROPFILES*>(GlobalLock(mem));
    df->pFiles = sizeof(DROPFILES);
    df->fWide = TRUE;
    const POINT p = F.ScreenToClient(qzui_test::ScreenPoint(Target));
    df->pt = p;
    std::memcpy(reinterpret_cast<char*>(df) + sizeof(DROPFILES), File.c_str(), File.size() * sizeof(wchar_t));
    GlobalUnlock(mem);
    SendMessageW(F.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0);
  };
  drop(b, F.lblNoFileB);
  EXPECT_EQ(F.File2(), b);
  EXPECT_TRUE(F.File1().empty());
  drop(a, F.edPathA);
  EXPECT_EQ(F.File1(), a);
  EXPECT_FALSE(F.Model().Compared());  // a drop loads; it does not compare
  EXPECT_EQ(F.edPathA->Text(), a);
}
