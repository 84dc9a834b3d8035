// Listing a folder into the shell-folder model beside the floor: the raw enumeration of the same
// folder (FindFirstFileExW with the large-fetch flag, names only), in the same process under the
// same Wine. Usage:
//   bench_listing <folder> <passes>
// Prints one line per pass (the first pass of a fresh process is the cold one):
//   pass <i> raw <ms> model <ms> details <ms> screen <ms> dirpass <ms> floor <ms>
// raw: the enumeration alone; model: SetPath until the sorted model and the view's count are
// ready; details: model plus type, dates and size texts of every row; screen: model plus the
// details of the first 40 rows (what a panel shows first); dirpass: the model's directory pass
// alone (every entry's find data, no items); floor: the same folder with the same queries for
// every row's details in a bare program (floor_listing.cpp), run after the model so that the
// shell's first use is paid by the model, not by the floor. And once:
//   items <count> bytesperitem <bytes of the model per listed item, details filled>
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchFolder.h"
#include "bench/listing/floor_listing.h"
#include "foundation/shell/libQZPIDLFcts.h"
#include "models/shellfolder/DirectoryPass.h"
#include "models/shellfolder/frmLVShellModel.h"
#include "tests/models/ModelFakes.h"

namespace {

using qzbench::NowMs;

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_listing <folder> <passes>\n");
    return 2;
  }
  const std::wstring Folder = argv[1];
  const int Passes = _wtoi(argv[2]);
  OleInitialize(nullptr);
  InitPIDLGlobals();
  qztest::FakeView View;
  int Listed = 0;
  for (int P = 0; P < Passes; ++P) {
    double T0 = NowMs();
    int Raw = qzbench::RawCount(Folder, qzbench::TRawEntries::All);
    double Raw1 = NowMs() - T0;
    if (Raw < 0) return 1;
    double Model = 0, Details = 0, Screen = 0;
    {
      TIShellFolderList M;
      M.InitFS(&View, nullptr);
      T0 = NowMs();
      M.SetPath(Folder, true);
      Model = NowMs() - T0;
      M.InitFSItems(0, 39);
      Screen = NowMs() - T0;
      M.InitFSItems(0, M.Count() - 1);
      Details = NowMs() - T0;
      Listed = M.Count();
    }
    T0 = NowMs();
    const int FloorRows = ListWithDetailsFloor(Folder);
    const double Floor = NowMs() - T0;
    if (FloorRows < 0) return 1;
    if (FloorRows != qzbench::RawCount(Folder, qzbench::TRawEntries::NoDots))
      std::fprintf(stderr, "floor: %d rows, raw %d\n", FloorRows,
                   qzbench::RawCount(Folder, qzbench::TRawEntries::NoDots));
    T0 = NowMs();
    int Entries = 0;
    {
      TDirectoryPass Pass(Folder.back() == L'\\' ? Folder : Folder + L"\\");
      while (Pass.Next()) ++Entries;
    }
    const double DirPass = NowMs() - T0;
    if (Entries != Raw) std::fprintf(stderr, "directory pass: %d entries, raw %d\n", Entries, Raw);
    std::printf("pass %d raw %.1f model %.1f details %.1f screen %.1f dirpass %.1f floor %.1f\n", P, Raw1, Model,
                Details, Screen, DirPass, Floor);
  }
  {
    // Wine does not count private bytes, so the model's memory is added up: the item records,
    // their texts' buffers, their PIDLs and the list of pointers.
    TIShellFolderList M;
    M.InitFS(&View, nullptr);
    M.SetPath(Folder, true);
    M.InitFSItems(0, M.Count() - 1);
    double Bytes = static_cast<double>(M.Count()) * sizeof(void*);
    for (int i = 0; i < M.Count(); ++i) {
      PFSItem I = M.Items(i);
      Bytes += sizeof(TFSItem) + ILGetSize(I->FullID);
      if (I->HasExt()) Bytes += sizeof(TFSItemExt);
      if (const size_t Short = wcslen(I->cAlternateFileName())) Bytes += (Short + 1) * sizeof(wchar_t);
      const std::initializer_list<const std::wstring*> Texts = {
          &I->DisplayName,   &I->FullPath,      &I->FileData.cFileName, &I->TypeName(), &I->sInfoTip(),
          &I->LVModifDate(), &I->LVCreatDate(), &I->LVAccessDate(),     &I->LVAttrs()};
      for (const std::wstring* S : Texts)
        if (S->capacity() > 7) Bytes += (S->capacity() + 1) * sizeof(wchar_t);
    }
    std::printf("items %d bytesperitem %.0f\n", M.Count(), M.Count() ? Bytes / M.Count() : 0.0);
  }
  (void)Listed;
  return 0;
}
