// Expanding a folder of many sub-folders in the folder tree beside two floors, in the same
// process under the same Wine: the raw enumeration of the same folder (FindFirstFileExW with the
// large-fetch flag, names only), and the least tree that shows them: a plain tree view control
// given a node per sub-folder of that raw enumeration (its name as text, a button), the node
// expanded and painted. Usage:
//   bench_tree <parent folder> <name of the big folder in it> <passes>
// Prints first the cost of one message sent to a tree view straight, through a subclass and
// through the control layer, then one line per pass (the first pass of a fresh process is the
// cold one):
//   pass <i> raw <ms> expand <ms> nodes <count> of <raw count> plaintree <ms>
// expand: from the click on the node's button until the tree has every child node and has
// painted what it shows (a fresh tree each pass, the parent already selected).
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchClock.h"
#include "bench/BenchFolder.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "panel/navigation/frmShellTree.h"
#include "platform/ui/Forms.h"

namespace {

using qzbench::NowMs;
using qzbench::PumpAll;

// A bare tree view control of the layer (a standard class, subclassed).
class TBareTree : public TWinControl {
 public:
  explicit TBareTree(TComponent* AOwner) : TWinControl(AOwner) {}

 protected:
  void CreateParams(TCreateParams& P) override {
    TWinControl::CreateParams(P);
    P.OwnClass = false;
    P.WinClassName = WC_TREEVIEWW;
    P.Style |= TVS_HASBUTTONS;
  }
};

// The insertion of a last top node with a button.
TVINSERTSTRUCTW TopNode(wchar_t* Text) {
  TVINSERTSTRUCTW IS{};
  IS.hParent = TVI_ROOT;
  IS.hInsertAfter = TVI_LAST;
  IS.item.mask = TVIF_TEXT | TVIF_CHILDREN;
  IS.item.pszText = Text;
  IS.item.cChildren = 1;
  return IS;
}

LRESULT CALLBACK PassThrough(HWND W, UINT M, WPARAM WP, LPARAM LP, UINT_PTR, DWORD_PTR) {
  return DefSubclassProc(W, M, WP, LP);
}

// Microseconds per message of a cheap query (TVM_GETCOUNT) and of an insertion under a collapsed
// parent, sent four ways: straight to the class procedure, to a plain tree view, to one with a
// pass-through subclass, and to the layer's control.
void Routing(int Count) {
  auto Form = std::make_unique<TForm>(nullptr);
  Form->SetBounds(0, 0, 300, 300);
  auto* Ours = new TBareTree(Form.get());
  Ours->SetParent(Form.get());
  Ours->SetBounds(0, 0, 100, 100);
  Form->Show();
  HWND Parent = Form->Handle();
  HWND Plain = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 100, 0, 100, 100, Parent,
                               nullptr, nullptr, nullptr);
  HWND Sub = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 200, 0, 100, 100, Parent,
                             nullptr, nullptr, nullptr);
  SetWindowSubclass(Sub, PassThrough, 7, 0);
  WNDPROC ClassProc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(Plain, GCLP_WNDPROC));
  struct TWay {
    const char* Name;
    HWND Wnd;
    bool Direct;
  };
  const TWay Ways[] = {{"class procedure", Plain, true},
                       {"plain window", Plain, false},
                       {"pass-through subclass", Sub, false},
                       {"layer control", Ours->Handle(), false}};
  PumpAll();
  for (const TWay& W : Ways) {
    auto Send = [&](UINT M, WPARAM WP, LPARAM LP) {
      return W.Direct ? CallWindowProcW(ClassProc, W.Wnd, M, WP, LP) : SendMessageW(W.Wnd, M, WP, LP);
    };
    double T0 = NowMs();
    for (int I = 0; I < Count; ++I) Send(TVM_GETCOUNT, 0, 0);
    const double QueryUs = (NowMs() - T0) * 1000.0 / Count;
    wchar_t Text[] = L"node";
    TVINSERTSTRUCTW IS = TopNode(Text);
    auto* Top = reinterpret_cast<HTREEITEM>(Send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&IS)));
    IS.hParent = Top;
    IS.item.cChildren = 0;
    T0 = NowMs();
    for (int I = 0; I < Count; ++I) Send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&IS));
    const double InsertUs = (NowMs() - T0) * 1000.0 / Count;
    Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    std::printf("routing %s: query %.2f us, insertion %.2f us\n", W.Name, QueryUs, InsertUs);
  }
  std::fflush(stdout);
  DestroyWindow(Plain);
  DestroyWindow(Sub);
  Form.reset();
  PumpAll();
}

// The least tree: a plain tree view under a plain parent window, one node holding a node per
// sub-folder of Folder (raw enumeration), expanded and painted. Milliseconds, from the
// enumeration to the first paint.
double PlainTree(const std::wstring& Folder) {
  HWND Top = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 700, nullptr, nullptr,
                             nullptr, nullptr);
  RECT RC{};
  GetClientRect(Top, &RC);
  HWND TV = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 0, 0, RC.right,
                            RC.bottom, Top, nullptr, nullptr, nullptr);
  wchar_t Text[] = L"big";
  TVINSERTSTRUCTW IS = TopNode(Text);
  HTREEITEM Parent = TreeView_InsertItem(TV, &IS);
  TreeView_SelectItem(TV, Parent);
  UpdateWindow(TV);
  qzbench::PumpAll();
  const double T0 = NowMs();
  WIN32_FIND_DATAW FD;
  HANDLE H = FindFirstFileExW((Folder + L"\\*").c_str(), FindExInfoBasic, &FD, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (H != INVALID_HANDLE_VALUE) {
    SendMessageW(TV, WM_SETREDRAW, FALSE, 0);
    IS.hParent = Parent;
    do {
      if (!(FD.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || wcscmp(FD.cFileName, L".") == 0 ||
          wcscmp(FD.cFileName, L"..") == 0)
        continue;
      IS.item.pszText = FD.cFileName;
      TreeView_InsertItem(TV, &IS);
    } while (FindNextFileW(H, &FD));
    FindClose(H);
    SendMessageW(TV, WM_SETREDRAW, TRUE, 0);
  }
  TreeView_Expand(TV, Parent, TVE_EXPAND);
  UpdateWindow(TV);
  const double Ms = NowMs() - T0;
  DestroyWindow(Top);
  qzbench::PumpAll();
  return Ms;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_tree <parent folder> <big folder name> <passes>\n");
    return 2;
  }
  const std::wstring Parent = argv[1];
  const std::wstring Big = Parent + L"\\" + argv[2];
  const int Passes = _wtoi(argv[3]);
  OleInitialize(nullptr);
  InitPIDLGlobals();
  Routing(5000);
  for (int P = 0; P < Passes; ++P) {
    double T0 = NowMs();
    const int Raw = qzbench::RawCount(Big, qzbench::TRawEntries::FoldersOnly);
    const double RawMs = NowMs() - T0;
    if (Raw < 0) return 1;
    auto Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 400, 700);
    auto* Tree = new TframeShellTree(Form.get());
    Tree->SetParent(Form.get());
    Tree->SetAlign(alClient);
    Form->Show();
    Tree->InitShellTree();
    Tree->SelectNodeByPath(Big);
    PumpAll();
    HTREEITEM Node = Tree->TreeView()->Selected();
    HWND TV = Tree->TreeView()->Handle();
    const int Before = Tree->NodeCount();
    T0 = NowMs();
    TreeView_Expand(TV, Node, TVE_EXPAND);
    UpdateWindow(TV);
    const double ExpandMs = NowMs() - T0;
    const int Nodes = Tree->NodeCount() - Before;
    Tree->DestroyShellTree();
    Form.reset();
    PumpAll();
    const double PlainMs = PlainTree(Big);
    std::printf("pass %d raw %.1f expand %.1f nodes %d of %d plaintree %.1f\n", P, RawMs, ExpandMs, Nodes, Raw,
                PlainMs);
    std::fflush(stdout);
  }
  return 0;
}
