// Expanding a folder of many sub-folders in the folder tree beside the floor: the raw enumeration
// of the same folder (FindFirstFileExW with the large-fetch flag, names only), in the same
// process under the same Wine. Usage:
//   bench_tree <parent folder> <name of the big folder in it> <passes>
// Prints one line per pass (the first pass of a fresh process is the cold one):
//   pass <i> raw <ms> expand <ms> nodes <count>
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
#include "foundation/libQZPIDLFcts.h"
#include "panel/frmShellTree.h"
#include "platform/ui/Forms.h"

namespace {

using qzbench::NowMs;
using qzbench::PumpAll;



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
    std::printf("pass %d raw %.1f expand %.1f nodes %d of %d\n", P, RawMs, ExpandMs, Tree->NodeCount() - Before, Raw);
    std::fflush(stdout);
    Tree->DestroyShellTree();
    Form.reset();
    PumpAll();
  }
  return 0;
}
