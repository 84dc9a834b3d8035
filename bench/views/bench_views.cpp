// The report tree ("ours") or the system list view in owner-data report mode ("peer"), both with
// the same three text columns, in a window of the same size on the test display. One control per
// process, so that each memory figure is that control's own. Usage:
//   bench_views ours|peer <rows>... <runs>
// For each row count it prints one line per figure:
//   <rows> <what> <value>
// what: setcount, firstpage, pagedown, jumplast (milliseconds, best of <runs>), madenodes (node
// objects the tree made; the peer prints the row count), then with every row selected: selectall
// (select all and draw, one run), selectedpage and selectedlast (scroll a page or to the end and
// draw). Once, for the smallest count:
// visiblerows (rows on the first page) and bytespervisiblerow (memory grown by setting the count
// and drawing the first page, from the empty control, over the rows shown); and once bytesperrow
// (memory grown per added row from the smallest to the largest count).
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/views/frmLVSyncs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ListViews.h"
#include "platform/vtree/VirtualTrees.h"
#include "bench/BenchClock.h"

namespace {

using qzbench::NowMs;

void Pump() {
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&M);
    DispatchMessageW(&M);
  }
}

// Paints what is invalid now.
void Flush(HWND W) {
  RedrawWindow(W, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();
}

double Best(int Runs, const std::function<void()>& Prepare, const std::function<void()>& Work) {
  double B = 1e30;
  for (int I = 0; I < Runs; ++I) {
    Prepare();
    double T0 = NowMs();
    Work();
    B = std::min(B, NowMs() - T0);
  }
  return B;
}

SIZE_T Memory() {
  PROCESS_MEMORY_COUNTERS_EX M{};
  M.cb = sizeof M;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&M), sizeof M);
  return M.PrivateUsage ? M.PrivateUsage : M.WorkingSetSize;
}

void Key(HWND W, WORD K) {
  SendMessageW(W, WM_KEYDOWN, K, 1);
  SendMessageW(W, WM_KEYUP, K, 1 | (3u << 30));
}

std::unique_ptr<TForm> MakeForm(int X) {
  auto F = std::make_unique<TForm>(nullptr);
  F->SetBounds(X, 40, 200, 200);
  F->SetClientSize(600, 420);
  return F;
}

// The peer: the system list view, owner data, report style, one 180-pixel column per title.
TListView* MakeReportListView(TForm& F, const wchar_t* const (&Titles)[3]) {
  auto* L = new TListView(&F);
  L->SetParent(&F);
  L->SetAlign(alClient);
  L->SetViewStyle(vsReport);
  L->SetRowSelect(true);
  L->SetMultiSelect(true);
  for (const wchar_t* Title : Titles) L->AddColumn(Title, 180);
  return L;
}

// A folder model of Rows items shown in the panel's view manager ("manager") or in the system
// list view in owner-data mode ("peerlv"), both fed from the same items. Prints, in
// milliseconds (best of Runs): switchmodes (through every view mode and back to the report,
// drawing each), selectall (select every item in the model and draw), scrollall (with every item
// selected, scroll from the top to the bottom in 100 steps, drawing each).
int RunManagerBench(bool Peer, int Rows, int Runs) {
  struct TItem {
    std::wstring Name, Size, Type;
    bool Selected = false;
  };
  const wchar_t* Types[] = {L"Text document", L"Folder", L"Image"};
  std::vector<TItem> Items(static_cast<size_t>(Rows));
  for (int I = 0; I < Rows; ++I) {
    TItem& It = Items[static_cast<size_t>(I)];
    It.Name = L"File " + std::to_wstring(I) + L".txt";
    It.Size = std::to_wstring(I * 7 % 100000) + L" KB";
    It.Type = Types[I % 3];
  }
  auto Text = [&](int I, int Col) -> const std::wstring& {
    const TItem& It = Items[static_cast<size_t>(I)];
    return Col == 0 ? It.Name : Col == 1 ? It.Size : It.Type;
  };
  const wchar_t* Titles[] = {L"Name", L"Size", L"Type"};
  auto F = MakeForm(20);
  HWND W = nullptr;
  std::function<void()> SwitchModes, SelectAll, ClearSelection, ToTop;
  std::function<void(int Step)> ScrollStep;  // step k of 100 from the top
  TfrmLVSyncsManager* V = nullptr;
  TListView* L = nullptr;
  if (!Peer) {
    V = new TfrmLVSyncsManager(F.get());
    V->SetParent(F.get());
    V->SetAlign(alClient);
    TVTHeader& H = V->VirtualTree->Header();
    for (const wchar_t* T : Titles) {
      auto* C = H.Add();
      C->SetText(T);
      C->SetWidth(180);
    }
    V->OnQuerySelectedState = [&](int I, bool& S) { S = Items[static_cast<size_t>(I)].Selected; };
    V->OnLVQueryGetText = [&](int I, int Col, std::wstring& S) { S = Text(I, Col); };
    V->SetItemsCount(Rows);
    SwitchModes = [&] {
      for (TLVViewMode M : {vmReportLarge, vmIcon, vmList, vmThumbs, vmReport}) {
        V->SetViewMode(M);
        Flush(F->Handle());
      }
    };
    SelectAll = [&] {
      for (TItem& It : Items) It.Selected = true;
      V->RepaintAll();
    };
    ClearSelection = [&] {
      for (TItem& It : Items) It.Selected = false;
      V->RepaintAll();
    };
    ToTop = [&] { V->SetVertOffset(0); };
    ScrollStep = [&](int K) {
      int Range = V->VirtualTree->RangeY() - V->VirtualTree->ClientTreeHeight();
      V->SetVertOffset(-static_cast<int>(static_cast<long long>(Range) * K / 100));
    };
  } else {
    L = MakeReportListView(*F, Titles);
    L->OnData = [&](TListView*, TListItem& It) {
      It.Caption = Text(It.Index, 0);
      It.SubItems = {Text(It.Index, 1), Text(It.Index, 2)};
    };
    L->SetItemsCount(Rows);
    SwitchModes = [&] {
      for (TViewStyle S : {vsIcon, vsList, vsSmallIcon, vsReport}) {
        L->SetViewStyle(S);
        Flush(F->Handle());
      }
    };
    SelectAll = [&] { L->SelectAll(); };
    ClearSelection = [&] { L->ClearSelection(); };
    ToTop = [&] { L->MakeVisible(0, false); };
    ScrollStep = [&](int K) {
      // One step is a hundredth of the rows below the first page.
      RECT R0 = L->DisplayRect(0, drBounds);
      int RowH = std::max<int>(1, R0.bottom - R0.top);
      int Page = static_cast<int>(SendMessageW(L->Handle(), LVM_GETCOUNTPERPAGE, 0, 0));
      int Target = static_cast<int>(static_cast<long long>(std::max(0, Rows - Page)) * K / 100);
      int Top = L->TopItem();
      if (Target != Top) SendMessageW(L->Handle(), LVM_SCROLL, 0, (Target - Top) * RowH);
    };
  }
  F->Show();
  Pump();
  W = Peer ? L->Handle() : V->VirtualTree->Handle();
  Flush(F->Handle());
  double Switch = Best(
      Runs, [&] { Flush(F->Handle()); }, SwitchModes);
  double Sel = Best(
      Runs,
      [&] {
        ClearSelection();
        ToTop();
        Flush(W);
      },
      [&] {
        SelectAll();
        Flush(W);
      });
  double Scroll = Best(
      Runs,
      [&] {
        ToTop();
        Flush(W);
      },
      [&] {
        for (int K = 1; K <= 100; ++K) {
          ScrollStep(K);
          Flush(W);
        }
      });
  std::printf("%d switchmodes %.3f\n", Rows, Switch);
  std::printf("%d selectall %.3f\n", Rows, Sel);
  std::printf("%d scrollall %.3f\n", Rows, Scroll);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string(argv[1]) == "manager" || std::string(argv[1]) == "peerlv"))
    return RunManagerBench(std::string(argv[1]) == "peerlv", argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000,
                           argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
  bool Peer = argc > 1 && std::string(argv[1]) == "peer";
  // Row counts in increasing order, then the number of runs of each step (the best one counts).
  std::vector<int> Counts;
  for (int I = 2; I + 1 < argc; ++I) Counts.push_back(std::max(1, std::atoi(argv[I])));
  if (Counts.size() < 2) Counts = {1000, 1000000};
  int Runs = argc > 3 ? std::max(1, std::atoi(argv[argc - 1])) : 5;
  const wchar_t* Types[] = {L"Text document", L"Folder", L"Image"};
  const wchar_t* Titles[] = {L"Name", L"Size", L"Type"};
  auto F = MakeForm(20);

  // The steps each control goes through; the same for both.
  std::function<void(int)> SetCount;  // without drawing
  std::function<void()> ToTop;        // scroll to the first row, nothing drawn yet
  std::function<size_t()> Made;       // node objects (peer: none kept)
  std::function<int()> Shown;         // rows on one page
  std::function<void()> SelectAll, ClearSelection;
  std::function<void()> ScrollPage;      // one page down, nothing drawn yet
  std::function<void(int)> ScrollToEnd;  // to the last of that many rows
  HWND W = nullptr;
  TBaseVirtualTree* Tree = nullptr;
  TListView* L = nullptr;
  if (!Peer) {
    // Ours: a string tree with three columns, texts asked for when drawn.
    auto* T = new TVirtualStringTree(F.get());
    Tree = T;
    T->SetParent(F.get());
    T->SetAlign(alClient);
    T->Header().SetOptions(T->Header().Options() | hoVisible);
    for (const wchar_t* Title : Titles) {
      auto* C = T->Header().Add();
      C->SetText(Title);
      C->SetWidth(180);
    }
    T->SetPaintOptions(T->TreeOptions().PaintOptions & ~(toShowRoot | toShowTreeLines | toShowButtons));
    T->SetSelectionOptions(toFullRowSelect | toMultiSelect);
    T->OnGetText = [&](TBaseVirtualTree*, PVirtualNode N, TColumnIndex Col, TVSTTextType, std::wstring& S) {
      S = Col == 0   ? L"File " + std::to_wstring(N->Index) + L".txt"
          : Col == 1 ? std::to_wstring(N->Index * 7 % 100000) + L" KB"
                     : std::wstring(Types[N->Index % 3]);
    };
    SetCount = [T](int Rows) { T->SetRootNodeCount(static_cast<unsigned>(Rows)); };
    ToTop = [T] { T->SetOffsetY(0); };
    Made = [T] { return T->MadeNodeCount(); };
    Shown = [T] { return (T->ClientTreeHeight() + T->DefaultNodeHeight() - 1) / T->DefaultNodeHeight(); };
    SelectAll = [T] { T->SelectAll(true); };
    ClearSelection = [T] { T->ClearSelection(); };
    ScrollPage = [T] { T->SetOffsetY(T->OffsetY() - T->ClientTreeHeight()); };
    ScrollToEnd = [T](int) { T->SetOffsetY(-T->RangeY()); };
  } else {
    // The peer: the system list view, owner data, report style.
    L = MakeReportListView(*F, Titles);
    L->OnData = [&](TListView*, TListItem& It) {
      It.Caption = L"File " + std::to_wstring(It.Index) + L".txt";
      It.SubItems = {std::to_wstring(It.Index * 7 % 100000) + L" KB", Types[It.Index % 3]};
    };
    SetCount = [L](int Rows) {
      SendMessageW(L->Handle(), LVM_SETITEMCOUNT, static_cast<WPARAM>(Rows), LVSICF_NOSCROLL);
    };
    ToTop = [L] { L->MakeVisible(0, false); };
    Made = [] { return size_t{0}; };
    Shown = [L] { return static_cast<int>(SendMessageW(L->Handle(), LVM_GETCOUNTPERPAGE, 0, 0)) + 1; };
    SelectAll = [L] { L->SelectAll(); };
    ClearSelection = [L] { L->ClearSelection(); };
    ScrollPage = [L] { SendMessageW(L->Handle(), LVM_SCROLL, 0, L->ClientHeight()); };
    ScrollToEnd = [L](int Rows) { L->MakeVisible(Rows - 1, false); };
  }
  F->Show();
  Pump();
  W = Peer ? L->Handle() : Tree->Handle();
  auto Sync = [&](int Rows) {  // the wrapper's own record of the count (the window has it already)
    if (L) L->SetItemsCount(Rows);
  };
  Flush(F->Handle());

  // Memory of the rows on the first page: from the empty control, drawn, to the first count set
  // and its first page drawn.
  SIZE_T Empty = Memory();
  SetCount(Counts.front());
  Sync(Counts.front());
  Flush(W);
  SIZE_T FirstPage = Memory();
  int Visible = Shown();
  std::printf("%d visiblerows %d\n", Counts.front(), Visible);
  std::printf("%d bytespervisiblerow %.1f\n", Counts.front(),
              FirstPage > Empty ? static_cast<double>(FirstPage - Empty) / Visible : 0.0);
  // That includes what the first drawing costs once; a taller window shows what each further
  // visible row costs.
  F->SetClientSize(600, 420 + 360);
  Flush(F->Handle());
  SIZE_T Taller = Memory();
  int More = Shown() - Visible;
  std::printf("%d morevisiblerows %d\n", Counts.front(), More);
  std::printf("%d bytespermorevisiblerow %.1f\n", Counts.front(),
              Taller > FirstPage && More > 0 ? static_cast<double>(Taller - FirstPage) / More : 0.0);
  F->SetClientSize(600, 420);
  Flush(F->Handle());

  // The same steps with every row count; the memory held after them is noted, so that the
  // growth from the smallest to the largest count, divided by the rows added, is what an
  // invisible row costs (one-time costs cancel out).
  std::vector<SIZE_T> Mem;
  for (int Rows : Counts) {
    double Set = Best(
        Runs,
        [&] {
          SetCount(0);
          Sync(0);
          Flush(W);
        },
        [&] { SetCount(Rows); });
    Sync(Rows);
    double First = Best(
        Runs,
        [&] {
          ToTop();
          Flush(W);
          InvalidateRect(W, nullptr, FALSE);
        },
        [&] { Flush(W); });
    SetFocus(W);
    double Page = Best(
        Runs,
        [&] {
          Key(W, VK_HOME);
          Flush(W);
        },
        [&] {
          Key(W, VK_NEXT);
          Flush(W);
        });
    double Last = Best(
        Runs,
        [&] {
          Key(W, VK_HOME);
          Flush(W);
        },
        [&] {
          Key(W, VK_END);
          Flush(W);
        });
    Mem.push_back(Memory());
    std::printf("%d setcount %.3f\n", Rows, Set);
    std::printf("%d firstpage %.3f\n", Rows, First);
    std::printf("%d pagedown %.3f\n", Rows, Page);
    std::printf("%d jumplast %.3f\n", Rows, Last);
    std::printf("%d madenodes %zu\n", Rows, Peer ? static_cast<size_t>(Rows) : Made());
    // With every row selected: select all, then scroll a page and to the end, drawing each.
    double SelAll = Best(
        1,
        [&] {
          ClearSelection();
          ToTop();
          Flush(W);
        },
        [&] {
          SelectAll();
          Flush(W);
        });
    double SelPage = Best(
        Runs,
        [&] {
          ToTop();
          Flush(W);
        },
        [&] {
          ScrollPage();
          Flush(W);
        });
    double SelLast = Best(
        Runs,
        [&] {
          ToTop();
          Flush(W);
        },
        [&] {
          ScrollToEnd(Rows);
          Flush(W);
        });
    ClearSelection();
    std::printf("%d selectall %.3f\n", Rows, SelAll);
    std::printf("%d selectedpage %.3f\n", Rows, SelPage);
    std::printf("%d selectedlast %.3f\n", Rows, SelLast);
  }
  int Added = Counts.back() - Counts.front();
  std::printf("%d bytesperrow %.4f\n", Counts.back(),
              Mem.back() > Mem.front() ? static_cast<double>(Mem.back() - Mem.front()) / Added : 0.0);
  std::fflush(stdout);
  return 0;
}
