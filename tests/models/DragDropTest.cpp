// A real OLE drag of shell items between two windows under the test display: the source model
// starts the drag of its selection (its folder and the items' ids as the shell's item list), the
// mouse moves to the other window with the button held, and the target model turns the drop into
// an operation of the copy engine's dialog (a recording one here).
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ModelFakes.h"
#include "ShellTestFiles.h"
#include "NonWinFSFakes.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/shellfolder/frmLVShellModel.h"
#include "platform/ui/Forms.h"
#include "common/GuiTest.h"
#include "tests/common/TempDir.h"

using qztest::FakeView;
using qztest::RecordingFileOpDialog;
using qztest::TempDir;
using qztest::WriteText;

namespace {

// Moves the pointer with synthetic input in absolute coordinates. MOUSEEVENTF_MOVE is always
// added, so a button press or release also lands on P.
void SendMouse(POINT P, DWORD Flags) {
  INPUT In{};
  In.type = INPUT_MOUSE;
  // Absolute input is normalized to 0..65535 across the primary screen. For example, on a screen
  // 1920 wide, x = 959 gives 959 * 65535 / 1919 = 32750.
  In.mi.dx = static_cast<LONG>((P.x * 65535) / (GetSystemMetrics(SM_CXSCREEN) - 1));
  In.mi.dy = static_cast<LONG>((P.y * 65535) / (GetSystemMetrics(SM_CYSCREEN) - 1));
  In.mi.dwFlags = Flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &In, sizeof(In));
}

// The smallest COM object: one interface besides IUnknown.
template <class I>
class TUnknownOf : public I {
 public:
  virtual ~TUnknownOf() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Obj) override {
    if (IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, __uuidof(I))) {
      *Obj = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *Obj = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++FRefs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--FRefs); }  // lives on the stack

 private:
  // Starts at 1 so the creator's reference is counted. Because Release never frees, the object's
  // life is its scope.
  std::atomic<long> FRefs{1};
};

class TTestDropSource : public TUnknownOf<IDropSource> {
 public:
  // DoDragDrop asks this on each input change. Escape cancels, a held left button keeps dragging,
  // and releasing the button drops. That is how the hand thread's button release ends the drag.
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL Escape, DWORD Keys) override {
    if (Escape) return DRAGDROP_S_CANCEL;
    return (Keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// The target window's side: the shell items of the drop handed to the model, as the panel's drop
// target does.
class TTestDropTarget : public TUnknownOf<IDropTarget> {
 public:
  TIShellFolderList* Model = nullptr;
  std::atomic<bool> Entered{false}, Dropped{false};
  int Effect = 0;
  // Only copy is kept of the allowed effects, so a drag offered as copy, move or link always ends
  // as a copy here. Entered tells the hand thread it may let go.
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* E) override {
    Entered = true;
    *E &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* E) override {
    *E &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* Data, DWORD Keys, POINTL, DWORD* E) override {
    Dropped = true;
    *E &= DROPEFFECT_COPY;
    // Asks the dropped data object for the shell's id list of the items. Without it, the drop is
    // ignored but still reported as handled.
    FORMATETC FE{static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_SHELLIDLIST)), nullptr, DVASPECT_CONTENT, -1,
                 TYMED_HGLOBAL};
    STGMEDIUM M{};
    if (FAILED(Data->GetData(&FE, &M))) return S_OK;
    auto* Ida = static_cast<CIDA*>(GlobalLock(M.hGlobal));
    TIDListArray Pidls;
    // A CIDA holds cidl + 1 offsets: index 0 is the parent folder's id, followed by one per item.
    // The model therefore gets the folder first and then the items.
    for (UINT i = 0; i <= Ida->cidl; ++i)
      Pidls.push_back(reinterpret_cast<PItemIDList>(reinterpret_cast<BYTE*>(Ida) + Ida->aoffset[i]));
    Effect = static_cast<int>(*E);
    // Passes the effect agreed with DoDragDrop and the key state turned into a shift state. The
    // model then opens its copy dialog through FileOpDialogFactory.
    Model->DoDropPIDLs(Data, Pidls, nullptr, KeysToShiftState(Keys), Effect, true, nullptr, nullptr, nullptr);
    GlobalUnlock(M.hGlobal);
    ReleaseStgMedium(&M);
    return S_OK;
  }
};

TEST(DragDrop, TheSelectionIsDraggedToTheOtherWindowAndBecomesACopy) {
  // OLE must be initialized on this thread before RegisterDragDrop and DoDragDrop can be used.
  OleInitialize(nullptr);
  InitPIDLGlobals();
  TempDir Source, Target;
  WriteText(Source / L"a.txt", "a");
  WriteText(Source / L"b.txt", "b");

  FakeView SourceView, TargetView;
  TIShellFolderList From, To;
  From.InitFS(&SourceView, nullptr);
  To.InitFS(&TargetView, nullptr);
  ASSERT_TRUE(From.SetPath(Source.Path(), false));
  ASSERT_TRUE(To.SetPath(Target.Path(), false));
  // Only b.txt is selected, so the drag must carry exactly that one item.
  for (int i = 0; i < From.Count(); ++i)
    if (From.Items(i)->DisplayName == L"b.txt") From.Items(i)->Selected = true;

  struct Seen {
    int Dialogs = 0;
    TOperationBetweenFrames Op = opNone;
    std::wstring Target;
    std::vector<std::wstring> Sources;
  } S;
  // Replaces the target's copy dialog with one that records what it was asked to do. Each Execute
  // adds to Dialogs, so a second operation would show up in the count.
  To.FileOpDialogFactory = [&](TComponent*, const std::wstring&, const std::wstring&) {
    struct D : RecordingFileOpDialog {
      Seen* Out;
      int Execute(bool Modal) override {
        ++Out->Dialogs;
        Out->Op = OperationType;
        GetPIDLParsingName(PIDLTarget, Out->Target);
        for (const Entry& E : Entries) {
          std::wstring N;
          GetPIDLParsingName(E.FullPIDL, N);
          Out->Sources.push_back(N);
        }
        return RecordingFileOpDialog::Execute(Modal);
      }
    };
    auto* Dialog = new D();
    Dialog->Out = &S;
    return static_cast<TFileOpDialog*>(Dialog);
  };

  // The windows sit side by side with a gap between them (x 50 to 300 and x 450 to 700), so the
  // drag must cross from one to the other.
  TForm Left(nullptr), Right(nullptr);
  Left.SetBounds(50, 100, 250, 200);
  Right.SetBounds(450, 100, 250, 200);
  Left.SetCaption(L"source");
  Right.SetCaption(L"target");
  ASSERT_TRUE(qzui_test::ShowAndWait(Right));
  ASSERT_TRUE(qzui_test::ShowAndWait(Left));
  TTestDropTarget DropTarget;
  DropTarget.Model = &To;
  // Only the right window accepts drops. It must be revoked before DropTarget leaves scope.
  ASSERT_EQ(RegisterDragDrop(Right.Handle(), &DropTarget), S_OK);

  const POINT From0 = qzui_test::ScreenPoint(&Left), To0 = qzui_test::ScreenPoint(&Right);
  // The pointer is moved onto the source first and the button pressed there, and Pump lets the
  // press be seen before the drag starts.
  SendMouse(From0, 0);
  SendMouse(From0, MOUSEEVENTF_LEFTDOWN);
  qzui_test::Pump();

  // The hand of the user: once the drag runs, to the other window with the button held, and let
  // go when the target has seen the data come in.
  std::atomic<bool> DragRuns{false}, StopHand{false};
  // Runs on its own thread because DoDragDrop blocks this one in its modal loop. Each wait is
  // bounded by kPatienceMs or StopHand, so the thread ends even if the drag never starts.
  std::thread Hand([&] {
    const auto Start = std::chrono::steady_clock::now();
    auto InTime = [&] {
      return !StopHand && std::chrono::steady_clock::now() - Start < std::chrono::milliseconds(qzui_test::kPatienceMs);
    };
    while (!DragRuns && InTime()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Moves in tenths of the way toward the target every 30 ms. For example, from x 175 to 575,
    // step 3 is 175 + 400 * 3 / 10 = 295. Step stays at 10, so the pointer keeps arriving at the
    // target until DragEnter is seen.
    for (int Step = 1; !DropTarget.Entered && InTime(); Step = Step < 10 ? Step + 1 : 10) {
      POINT P{From0.x + (To0.x - From0.x) * Step / 10, From0.y + (To0.y - From0.y) * Step / 10};
      SendMouse(P, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // Releases the button on the target even after a timeout, so no drag is left with the button
    // held.
    SendMouse(To0, 0);
    SendMouse(To0, MOUSEEVENTF_LEFTUP);
  });

  DWORD Effect = 0;
  HRESULT Hr = E_FAIL;
  // The callback receives the selection's folder id and its items' ids relative to that folder.
  const bool Dragged = From.BeginDragPIDLs([&](PItemIDList Folder, const TIDListArray& Children) {
    // The shell's data object of the items, asked of their folder.
    IDataObject* Data = nullptr;
    IShellFolder* Parent = nullptr;
    ASSERT_EQ(DesktopFolder->BindToObject(Folder, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&Parent)), S_OK);
    std::vector<PCUITEMID_CHILD> Ids(Children.begin(), Children.end());
    // The shell's data object for those children carries the CFSTR_SHELLIDLIST format that Drop
    // reads.
    ASSERT_EQ(Parent->GetUIObjectOf(Left.Handle(), static_cast<UINT>(Ids.size()), Ids.data(), IID_IDataObject, nullptr,
                                    reinterpret_cast<void**>(&Data)),
              S_OK);
    Parent->Release();
    // Lives on the stack, which works because Release never frees it.
    TTestDropSource DropSource;
    DragRuns = true;
    // Blocks until the button is released or the drag is cancelled. Effect gets the one effect the
    // target chose.
    Hr = DoDragDrop(Data, &DropSource, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &Effect);
    Data->Release();
  });
  // Tells the hand thread to stop waiting once the drag is over, so join does not sit out the full
  // patience.
  StopHand = true;
  Hand.join();
  RevokeDragDrop(Right.Handle());

  EXPECT_TRUE(Dragged);
  EXPECT_EQ(Hr, DRAGDROP_S_DROP);
  EXPECT_EQ(Effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_TRUE(DropTarget.Dropped);
  EXPECT_EQ(S.Dialogs, 1);
  EXPECT_EQ(S.Op, opCopy);
  EXPECT_EQ(S.Target, Target.Folder());
  // Only the selected item reaches the dialog, identified by its parsing name.
  EXPECT_EQ(S.Sources, (std::vector<std::wstring>{Source / L"b.txt"}));
}

}  // namespace
