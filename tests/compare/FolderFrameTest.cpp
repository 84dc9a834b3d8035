// The folder compare in the compare window under real folders: the command line's comparison with
// a locked file that does not stop it, counts and status, moves between differences, marks and
// their synchronisation through the copy engine (a copy each way without the overwrite question, a
// permanent deletion), the report, an abort that keeps the folders and empties the results, and
// the content switch of the progress dialog that restarts the run; folders dropped on the path
// edits and trees, and the dialogs and a text-scale change that follow the frame.
// QZ_COMPARE_SHOTS=<unix folder> saves pictures there; without it none are taken.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/ShellItemsData.h"
#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "compare/CompareShots.h"
#include "compare/windows/frmComparisonProgress.h"
#include "compare/windows/frmDiffDir.h"
#include "compare/windows/frmDiffOps.h"
#include "compare/windows/uFormDiffs.h"
#include "foundation/lang/DKLang.h"
#include "foundation/settings/QuazelbrookSetting.h"
#include "foundation/ui/uQZImages.h"
#include "foundation/ui/SynTaskDialogQMR.h"
#include "foundation/ui/uTaskMessageBox.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ActnList.h"
#include "platform/dragdrop/DropComboTarget.h"
#include "platform/ui/StdCtrls.h"
#include "common/GuiTest.h"

using qztest::ReadAll;
using qztest::WriteAll;

namespace {

bool Exists(const std::wstring& P) { return GetFileAttributesW(P.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct Host {
  qztest::TempDir Dir;
  std::wstring A = Dir / L"A", B = Dir / L"B";
  std::unique_ptr<TFormDiffs> Form;
  TFrameDiffDir* F = nullptr;
  std::vector<std::wstring> Messages;
  HANDLE Lock = INVALID_HANDLE_VALUE;

  Host() {
    SettingsFileName = Dir / L"Quazelbrook.ini";
    IniFolder = Dir.Path();
    // Contents are compared.
    WriteAll(SettingsFileName, "[FolderComparison]\r\nIgnoreContent=0\r\n");
    TaskDialogExecutor = [this](TTaskDialog& D, const TTaskDialogParams&) {
      Messages.push_back(D.Content);
      return static_cast<int>(tdrYes);
    };
    CreateDirectoryW(A.c_str(), nullptr);
    CreateDirectoryW(B.c_str(), nullptr);
    File(true, L"same.txt", "same");
    File(false, L"same.txt", "same");
    File(true, L"changed.txt", "left!");
    File(false, L"changed.txt", "right");
    File(true, L"left-only.txt", "L");
    File(false, L"right-only.txt", "R");
    File(true, L"locked.txt", "held");
    File(false, L"locked.txt", "held");
    CreateDirectoryW((A + L"\\sub").c_str(), nullptr);
    CreateDirectoryW((B + L"\\sub").c_str(), nullptr);
    File(true, L"sub\\deep.txt", "deep");
  }
  ~Host() {
    if (Lock != INVALID_HANDLE_VALUE) CloseHandle(Lock);
    Form.reset();
    TaskDialogExecutor = nullptr;
  }
  void File(bool Left, const std::wstring& Rel, const std::string& Bytes) {
    WriteAll((Left ? A : B) + L"\\" + Rel, Bytes);
  }
  bool Open(std::function<void(TFrameDiffDir&)> Before = nullptr) {
    Form = std::make_unique<TFormDiffs>(nullptr, std::vector<std::wstring>{L"-QZDiff", A, B});
    F = new TFrameDiffDir(Form.get());
    if (Before) Before(*F);
    Form->SetFolderFrame(std::make_unique<TDiffFolderFrame>(F));
    if (!qzui_test::ShowAndWait(*Form)) return false;
    return Compared();
  }
  bool Compared() {
    return qzui_test::PumpUntil([this] { return !F->Model().FVTVRootList.empty() && !F->ProgressForm()->Visible(); });
  }
  TFolderDiffItem* Item(const std::wstring& Rel) {
    for (auto& d : F->Model().FFolderDiffItems) {
      const TFolderItem* i = d->FolderItem1 ? d->FolderItem1 : d->FolderItem2;
      if (SameText(i->RelativePath, Rel)) return d.get();
    }
    return nullptr;
  }
  // Focuses and selects the right tree's row of an item (its folder opened first).
  void Select(const std::wstring& Rel) {
    TFolderDiffItem* it = Item(Rel);
    ASSERT_NE(it, nullptr);
    if (it->ParentItem && it->ParentItem->Node2)
      F->VTVDir2->SetExpanded(static_cast<PVirtualNode>(it->ParentItem->Node2), true);
    ASSERT_TRUE(qzui_test::PumpUntil([it] { return it->Node2 != nullptr; }) || it->Node2);
    auto* n = static_cast<PVirtualNode>(it->Node2);
    F->VTVDir2->ClearSelection();
    F->VTVDir2->SetFocusedNode(n);
    F->VTVDir2->SetSelected(n, true);
    qzui_test::Pump();
  }
  // Runs the sync dialog as a user would: Change adjusts it, then OK.
  void OnDialog(std::function<void(TfrmDiffOps&)> Change, std::vector<std::wstring>* Captions = nullptr) {
    F->OnSyncDialog = [Change, Captions](TfrmDiffOps& D) {
      D.OnShow = [&D, Change, Captions](TObject*) {
        TThread::ForceQueue(nullptr, [&D, Change, Captions] {
          if (Captions)
            for (TCheckBox* c : {D.chkCpLTR, D.chkCpRTL, D.chkMvLTR, D.chkMvRTL, D.chkDelL, D.chkDelR})
              if (c->Enabled()) Captions->push_back(c->Caption());
          Change(D);
          D.btnOK->Click();
        });
      };
      D.ShowModal();
    };
  }
};

}  // namespace

TEST(FolderFrame, ComparesMarksSynchronisesAndReports) {
  Host H;
  H.Lock = CreateFileW((H.B + L"\\locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(H.Lock, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(H.Open());
  for (const std::wstring& m : H.Messages) EXPECT_EQ(m.find(L"not implemented"), std::wstring::npos);
  EXPECT_TRUE(H.F->Visible());
  EXPECT_TRUE(H.Form->btnSyncDirs->Visible());
  EXPECT_EQ(H.Form->btnSyncDirs->Action(), static_cast<TBasicAction*>(H.F->actSynchronize));
  // The locked file did not stop the run: it is "different", with the reason in its status.
  TFolderDiffItem* locked = H.Item(L"locked.txt");
  ASSERT_NE(locked, nullptr);
  EXPECT_TRUE(locked->Modified);
  EXPECT_TRUE(locked->ReadError);
  EXPECT_FALSE(H.Item(L"same.txt")->Modified);
  EXPECT_TRUE(H.Item(L"changed.txt")->Modified);
  EXPECT_EQ(H.F->ItemsModified, 2);
  EXPECT_EQ(H.F->ItemsLeftOnly, 2);  // left-only.txt and sub\deep.txt
  EXPECT_EQ(H.F->ItemsRightOnly, 1);
  EXPECT_EQ(H.F->stbLblMod->Caption(), L" " + GetLangConstant(L"QZDiffModified") + L" 2");
  EXPECT_NE(H.F->stbLblTotalItems->Caption().find(L"1 file(s) could not be read"), std::wstring::npos);
  EXPECT_EQ(H.Form->Caption(), L"A <> B");
  H.Select(L"locked.txt");
  EXPECT_NE(H.F->lblDiffState->Caption().find(L"could not be read"), std::wstring::npos);
  Shot(H.Form->Handle(), L"folders_compared.png");

  // Moves between differences: the first is the folder's left-only file or the first different
  // file; past the last one the focus stays.
  H.F->FocusFirstDiff();
  TFolderDiffItem* first = H.F->ItemOf(H.F->VTVDir2, H.F->VTVDir2->FocusedNode());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(IsDifference(*first));
  H.F->FocusLastDiff();
  PVirtualNode last = H.F->VTVDir2->FocusedNode();
  H.F->FocusNextDiff();
  EXPECT_EQ(H.F->VTVDir2->FocusedNode(), last);

  // The report.
  H.F->SaveDiffReport(H.Dir / L"report.txt");
  const std::string report = ReadAll(H.Dir / L"report.txt");
  EXPECT_NE(report.find("File only in " + UTF8Encode(H.A) + "\\left-only.txt\r\n"), std::string::npos);
  EXPECT_NE(report.find("Files are different " + UTF8Encode(H.A) + "\\locked.txt"), std::string::npos);
  CloseHandle(H.Lock);
  H.Lock = INVALID_HANDLE_VALUE;

  // Copies each way through the copy engine, the overwrite not asked.
  H.Select(L"left-only.txt");
  H.F->MarkOperation(otCopyLTR, false);
  H.Select(L"changed.txt");
  H.F->MarkOperation(otCopyRTL, false);
  H.Select(L"same.txt");
  H.F->MarkOperation(otCopyLTR, false);  // not allowed on an identical pair: no mark
  EXPECT_EQ(H.Item(L"same.txt")->OperationTodo, otNone);
  std::vector<std::wstring> captions;
  H.OnDialog([](TfrmDiffOps& D) { D.chkConfirmOverwrites->SetChecked(false); }, &captions);
  H.F->actSynchronize->Execute();
  ASSERT_TRUE(H.Compared());
  EXPECT_EQ(captions, (std::vector<std::wstring>{GetLangConstantFmt(L"QZDiffSyncCopyNItemsL2R", {L"1"}),
                                                 GetLangConstantFmt(L"QZDiffSyncCopyNItemsR2L", {L"1"})}));
  EXPECT_EQ(ReadAll(H.B + L"\\left-only.txt"), "L");
  EXPECT_EQ(ReadAll(H.A + L"\\changed.txt"), "right");
  EXPECT_EQ(H.Item(L"left-only.txt")->Existence, esBoth);
  EXPECT_FALSE(H.Item(L"changed.txt")->Modified);
  for (auto& d : H.F->Model().FFolderDiffItems) EXPECT_EQ(d->OperationTodo, otNone) << "marks go with the new run";

  // A permanent deletion on the right, confirmed.
  H.F->ConfirmDeletion = [] { return true; };
  H.Select(L"right-only.txt");
  H.OnDialog([](TfrmDiffOps& D) { D.chkDel2Recycle->SetChecked(false); });
  H.F->actDelRight->Execute();
  ASSERT_TRUE(H.Compared());
  EXPECT_FALSE(Exists(H.B + L"\\right-only.txt"));
  EXPECT_EQ(H.Item(L"right-only.txt"), nullptr);
  // Declined: the marks go and nothing is deleted.
  H.F->ConfirmDeletion = [] { return false; };
  H.Select(L"same.txt");
  H.F->actDelBoth->Execute();
  EXPECT_EQ(H.Item(L"same.txt")->OperationTodo, otNone);
  EXPECT_TRUE(Exists(H.A + L"\\same.txt"));
}

TEST(FolderFrame, AbortKeepsFoldersAndContentSwitchRestarts) {
  Host H;
  for (int i = 0; i < 300; ++i) {
    H.File(true, L"n" + std::to_wstring(i), "x");
    H.File(false, L"n" + std::to_wstring(i), "x");
  }
  ASSERT_TRUE(H.Open());
  TformComparisonProgress* P = H.F->ProgressForm();
  ASSERT_NE(P, nullptr);
  // Cancel as soon as the dialog shows, confirmed: the run stops, the results go, the folders stay.
  P->ConfirmAbort = [] { return true; };
  bool once = false;
  P->OnShow = [P, &once](TObject*) {
    if (once) return;
    once = true;
    P->btnCancel->Click();
  };
  H.F->ResetAndCompare();
  qzui_test::Pump();
  EXPECT_TRUE(H.F->Model().FVTVRootList.empty());
  EXPECT_EQ(H.F->VTVDir->RootNode()->ChildCount, 0u);
  EXPECT_EQ(H.F->stbLblMod->Caption(), L"");
  EXPECT_EQ(H.F->Folder1(), H.A);
  EXPECT_EQ(H.F->Folder2(), H.B);

  // The content switch, confirmed: the run starts again with contents ignored.
  ASSERT_FALSE(H.F->IgnoreContent());
  once = false;
  P->OnShow = [P, &once](TObject*) {
    if (once) return;
    once = true;
    P->ToggleIgnoreContent->SetChecked(true);
  };
  H.F->ResetAndCompare();
  ASSERT_TRUE(H.Compared());
  EXPECT_TRUE(H.F->IgnoreContent());
  EXPECT_TRUE(H.F->chkIgnoreContent->Checked());
  EXPECT_FALSE(H.Item(L"changed.txt")->Modified) << "same size, contents ignored";
}

TEST(FolderFrame, DroppedFolderOpensTheSideItFallsOn) {
  Host H;
  CreateDirectoryW((H.Dir / L"C").c_str(), nullptr);
  ASSERT_TRUE(H.Open());
  // Each path edit and tree takes drops on its own window.
  TWinControl* on[4] = {H.F->edPathA, H.F->edPathB, H.F->VTVDir, H.F->VTVDir2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(H.F->DropTarget(i)->Target(), on[i]->Handle()) << i;
  struct Case {
    const wchar_t* Item;
    int Target;
    DWORD Effect;                   // offered while dragging
    std::wstring Folder1, Folder2;  // after the drop
  };
  const std::wstring C = H.Dir / L"C";
  const Case cases[] = {
      {L"same.txt", 1, DROPEFFECT_NONE, H.A, H.B},  // a file (of folder A) is not a folder to open
      {L"C", 3, DROPEFFECT_COPY, H.A, C},           // the right tree
      {L"B", 2, DROPEFFECT_COPY, H.B, C},           // the left tree
      {L"A", 0, DROPEFFECT_COPY, H.A, C},           // the left edit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Item);
    const std::wstring from = std::wstring(c.Item) == L"same.txt" ? H.A : H.Dir.Path();
    TPIDLDataObject* data = qztest::ShellItemsData(from, {c.Item});
    TDropComboTarget* t = H.F->DropTarget(c.Target);
    const POINT p = on[c.Target]->ClientToScreen(POINT{5, 5});
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    ASSERT_EQ(t->DragEnter(data, MK_LBUTTON, POINTL{p.x, p.y}, &effect), S_OK);
    EXPECT_EQ(effect, c.Effect);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(t->Drop(data, 0, POINTL{p.x, p.y}, &effect), S_OK);
    EXPECT_EQ(effect, c.Effect);
    data->Release();
    EXPECT_EQ(H.F->Folder1(), c.Folder1);
    EXPECT_EQ(H.F->Folder2(), c.Folder2);
    EXPECT_EQ(H.F->edPathA->Text(), c.Folder1);
    EXPECT_EQ(H.F->edPathB->Text(), c.Folder2);
    // An opened folder clears the results; the comparison runs when asked.
    if (c.Effect != DROPEFFECT_NONE) {
      EXPECT_TRUE(H.F->Model().FVTVRootList.empty());
    }
  }
  H.F->ResetAndCompare();
  ASSERT_TRUE(H.Compared());
  EXPECT_EQ(H.Item(L"same.txt")->Existence, esLeft);

  // While a run goes on a drop opens nothing: the worker reads what opening a folder frees.
  TformComparisonProgress* P = H.F->ProgressForm();
  DWORD during = DROPEFFECT_COPY;
  bool once = false;
  P->OnShow = [&](TObject*) {
    if (once) return;
    once = true;
    TPIDLDataObject* data = qztest::ShellItemsData(H.Dir.Path(), {L"B"});
    H.F->DropTarget(0)->Drop(data, 0, POINTL{0, 0}, &during);
    data->Release();
  };
  H.F->ResetAndCompare();
  ASSERT_TRUE(H.Compared());
  EXPECT_EQ(during, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_EQ(H.F->Folder1(), H.A);
  EXPECT_NE(H.Item(L"same.txt"), nullptr);
}

namespace {

// The system's text scale in this test's prefix, announced to the windows as the system does.
void SetTextScale(HWND Window, int Percent) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Accessibility", 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (Percent == 100) {
    RegDeleteValueW(key, L"TextScaleFactor");
  } else {
    const DWORD v = static_cast<DWORD>(Percent);
    RegSetValueExW(key, L"TextScaleFactor", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  }
  RegCloseKey(key);
  SendMessageW(Window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"WindowMetrics"));
}

}  // namespace

TEST(FolderFrame, DialogsAndATextScaleChangeFollowTheFrame) {
  Host H;
  // A frame whose text is half as large again as the dialogs were laid out for.
  ASSERT_TRUE(H.Open([](TFrameDiffDir& F) { F.Font().SetSize(12); }));
  TformComparisonProgress* P = H.F->ProgressForm();
  ASSERT_NE(P, nullptr);
  const int designed = 380;
  EXPECT_EQ(P->ClientWidth(), MulDiv(designed, 12, 8));
  EXPECT_NEAR(P->lblCompared->Font().Size(), 12, 1);  // its 8 points are 11 pixels
  EXPECT_EQ(P->CurrentPPI(), 96) << "scaled for its text, not for another density";
  int syncWidth = 0, syncFont = 0;
  H.F->OnSyncDialog = [&](TfrmDiffOps& D) {
    syncWidth = D.ClientWidth();
    syncFont = D.chkCpLTR->Font().Size();
  };
  H.F->actSynchronize->Execute();
  ASSERT_TRUE(H.Compared());
  EXPECT_EQ(syncWidth, MulDiv(520, 12, 8));
  EXPECT_NEAR(syncFont, 12, 1);

  // The system's text scale goes to 150 % while a run is on: the frame and the open dialog follow,
  // and the run ends with its result.
  const int row = H.F->VTVDir->DefaultNodeHeight(), mark = H.F->VTVDir2->Header().Columns(0)->Width();
  const int picture = H.F->MarkImages->Width(), dialog = P->ClientWidth();
  bool running = false, once = false;
  P->OnShow = [&](TObject*) {
    if (once) return;
    once = true;
    running = P->ThreadRunning && !P->ThreadFinished;
    SetTextScale(H.Form->Handle(), 150);
  };
  H.F->ResetAndCompare();
  ASSERT_TRUE(H.Compared());
  EXPECT_TRUE(running);
  EXPECT_EQ(H.F->VTVDir->DefaultNodeHeight(), MulDiv(row, 150, 100));
  EXPECT_EQ(H.F->VTVDir2->DefaultNodeHeight(), MulDiv(row, 150, 100));
  EXPECT_EQ(H.F->VTVDir2->Header().Columns(0)->Width(), MulDiv(mark, 150, 100));
  EXPECT_EQ(H.F->MarkImages->Width(), MulDiv(picture, 150, 100));
  EXPECT_EQ(P->ClientWidth(), MulDiv(dialog, 150, 100));
  EXPECT_NE(H.Item(L"changed.txt"), nullptr);
  Shot(H.Form->Handle(), L"folders_text_scale_150.png");
  // A dialog made now is made for the new scale as well.
  H.F->actSynchronize->Execute();
  ASSERT_TRUE(H.Compared());
  EXPECT_EQ(syncWidth, MulDiv(MulDiv(520, 12, 8), 150, 100));
  // Back to 100 %: the sizes come back.
  SetTextScale(H.Form->Handle(), 100);
  EXPECT_EQ(H.F->VTVDir->DefaultNodeHeight(), row);
  EXPECT_EQ(H.F->VTVDir2->Header().Columns(0)->Width(), mark);
  EXPECT_EQ(H.F->MarkImages->Width(), picture);
}
