// The report tree beside the system list view in owner-data report mode, both with the same
// three text columns, in one window each of the same size on the test display. For each row
// count given on the command line it prints one line per figure:
//   <rows> <what> <ours> <peer>
// what: setcount, firstpage, pagedown, jumplast (milliseconds, best of several runs), madenodes
// (node objects the tree made), and once bytesperrow (memory grown per added row between the
// smallest and the largest count).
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

#include "platform/ui/Forms.h"
#include "platform/ui/ListViews.h"
#include "platform/vtree/VirtualTrees.h"

namespace {

double NowMs() {
  LARGE_INTEGER F, C;
  QueryPerformanceFrequency(&F);
  QueryPerformanceCounter(&C);
  return static_cast<double>(C.QuadPart) * 1000.0 / static_cast<double>(F.QuadPart);
}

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

}  // namespace

int main(int argc, char** argv) {
  // Row counts in increasing order, then the number of runs of each step (the best one counts).
  std::vector<int> Counts;
  for (int I = 1; I + 1 < argc; ++I) Counts.push_back(std::max(1, std::atoi(argv[I])));
  if (Counts.size() < 2) Counts = {1000, 1000000};
  int Runs = argc > 2 ? std::max(1, std::atoi(argv[argc - 1])) : 5;
  const wchar_t* Types[] = {L"Text document", L"Folder", L"Image"};

  // Ours: a string tree with three columns, texts asked for when drawn.
  auto FT = MakeForm(20);
  auto* T = new TVirtualStringTree(FT.get());
  T->SetParent(FT.get());
  T->SetAlign(alClient);
  T->Header().SetOptions(T->Header().Options() | hoVisible);
  const wchar_t* Titles[] = {L"Name", L"Size", L"Type"};
  for (const wchar_t* Title : Titles) {
    auto* C = T->Header().Add();
    C->SetText(Title);
    C->SetWidth(180);
  }
  T->SetPaintOptions(T->TreeOptions().PaintOptions & ~(toShowRoot | toShowTreeLines | toShowButtons));
  T->SetSelectionOptions(toFullRowSelect | toMultiSelect);
  T->OnGetText = [&](TBaseVirtualTree*, PVirtualNode N, TColumnIndex Col, TVSTTextType, std::wstring& S) {
    S = Col == 0 ? L"File " + std::to_wstring(N->Index) + L".txt"
        : Col == 1 ? std::to_wstring(N->Index * 7 % 100000) + L" KB"
                   : std::wstring(Types[N->Index % 3]);
  };
  FT->Show();

  // The peer: the system list view, owner data, report style.
  auto FL = MakeForm(640);
  auto* L = new TListView(FL.get());
  L->SetParent(FL.get());
  L->SetAlign(alClient);
  L->SetViewStyle(vsReport);
  L->SetRowSelect(true);
  for (const wchar_t* Title : Titles) L->AddColumn(Title, 180);
  L->OnData = [&](TListView*, TListItem& It) {
    It.Caption = L"File " + std::to_wstring(It.Index) + L".txt";
    It.SubItems = {std::to_wstring(It.Index * 7 % 100000) + L" KB", Types[It.Index % 3]};
  };
  FL->Show();
  Pump();
  HWND TW = T->Handle(), LW = L->Handle();
  Flush(FT->Handle());
  Flush(FL->Handle());

  // Each control goes through the same steps with every row count; the memory each one holds
  // after its steps is noted, so that the growth from the smallest to the largest count, divided
  // by the rows added, is what an invisible row costs (one-time costs cancel out).
  std::vector<SIZE_T> OursMem, PeerMem;
  for (int Rows : Counts) {
    double OursSet = Best(Runs, [&] { T->SetRootNodeCount(0); Flush(TW); },
                          [&] { T->SetRootNodeCount(static_cast<unsigned>(Rows)); });
    double OursFirst = Best(Runs, [&] { T->SetOffsetY(0); Flush(TW); InvalidateRect(TW, nullptr, FALSE); },
                            [&] { Flush(TW); });
    T->SetFocus();
    double OursPage = Best(Runs, [&] { Key(TW, VK_HOME); Flush(TW); }, [&] { Key(TW, VK_NEXT); Flush(TW); });
    double OursLast = Best(Runs, [&] { Key(TW, VK_HOME); Flush(TW); }, [&] { Key(TW, VK_END); Flush(TW); });
    OursMem.push_back(Memory());

    double PeerSet = Best(Runs, [&] { SendMessageW(LW, LVM_SETITEMCOUNT, 0, 0); Flush(LW); },
                          [&] { SendMessageW(LW, LVM_SETITEMCOUNT, static_cast<WPARAM>(Rows), LVSICF_NOSCROLL); });
    L->SetItemsCount(Rows);  // the wrapper's own record of the count (the window has it already)
    double PeerFirst = Best(Runs, [&] { L->MakeVisible(0, false); Flush(LW); InvalidateRect(LW, nullptr, FALSE); },
                            [&] { Flush(LW); });
    L->SetFocus();
    double PeerPage = Best(Runs, [&] { Key(LW, VK_HOME); Flush(LW); }, [&] { Key(LW, VK_NEXT); Flush(LW); });
    double PeerLast = Best(Runs, [&] { Key(LW, VK_HOME); Flush(LW); }, [&] { Key(LW, VK_END); Flush(LW); });
    PeerMem.push_back(Memory());

    std::printf("%d setcount %.3f %.3f\n", Rows, OursSet, PeerSet);
    std::printf("%d firstpage %.3f %.3f\n", Rows, OursFirst, PeerFirst);
    std::printf("%d pagedown %.3f %.3f\n", Rows, OursPage, PeerPage);
    std::printf("%d jumplast %.3f %.3f\n", Rows, OursLast, PeerLast);
    std::printf("%d madenodes %zu %d\n", Rows, T->MadeNodeCount(), Rows);
  }
  int Added = Counts.back() - Counts.front();
  auto PerRow = [Added](SIZE_T A, SIZE_T B) {
    return B > A ? static_cast<double>(B - A) / static_cast<double>(Added) : 0.0;
  };
  std::printf("%d bytesperrow %.4f %.4f\n", Counts.back(), PerRow(OursMem.front(), OursMem.back()),
              PerRow(PeerMem.front(), PeerMem.back()));
  std::fflush(stdout);
  return 0;
}
