// Sorting in the list model beside its floor: a plain std::sort of the same keys (names; sizes
// or dates with the name breaking ties) with the same comparison functions, in the same process
// on the same generated folder. Also the memory an item costs in the model beside the memory of
// its name alone (heap bytes). Usage:
//   bench_model <count>...
// Prints per count:
//   <count> sort_<column> <model ms> <floor ms>     (best of 3 runs; 1 run from 1,000,000 items)
//   <count> sortitems_<column> <model ms> <ms of the least sort of the model's own items>
//   <count> check_<column> <1 when the model's order equals the floor's, else 0> 1
//   <count> bytesperitem <model bytes per item> <bytes per name alone>
// and once: sizeofitem <sizeof(TFSItem)> <sizeof(WIN32_FIND_DATAW)>.
#include <windows.h>

#include <algorithm>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/models/ModelFakes.h"
#include "bench/BenchClock.h"

namespace {

using qzbench::NowMs;

// Heap bytes in use, counted by the operators below (the block sizes the heap gives, without its
// own bookkeeping): exact, where the process's private bytes move by whole pages.
// Counted only while memory is measured, so that the timed sorts do not pay for the counting.
std::int64_t HeapBytes = 0;
bool Counting = false;
std::int64_t PrivateBytes() { return HeapBytes; }

struct Source {
  std::vector<std::wstring> Names;
  std::vector<std::int64_t> Sizes;
  std::vector<FILETIME> Dates;
};

// A folder as users have them: camera pictures, numbered documents, names of words.
Source Generate(int N) {
  std::mt19937 R(42);
  const wchar_t* Words[] = {L"report", L"Invoice", L"photo",  L"notes", L"Budget",       L"draft",
                            L"scan",   L"Letter",  L"backup", L"song",  L"Presentation", L"data"};
  const wchar_t* Exts[] = {L".txt", L".docx", L".jpg", L".pdf", L".xlsx", L".mp3", L".png", L".zip"};
  Source S;
  S.Names.reserve(N);
  for (int i = 0; i < N; ++i) {
    std::wstring Name;
    switch (R() % 3) {
      case 0: Name = L"IMG_" + std::to_wstring(R() % 100000) + Exts[2]; break;
      case 1:
        Name = std::wstring(Words[R() % 12]) + L" " + std::to_wstring(R() % 2000) + L" (" + std::to_wstring(i) + L")" +
               Exts[R() % 8];
        break;
      default:
        Name = std::wstring(Words[R() % 12]) + L"_" + Words[R() % 12] + L"_" + std::to_wstring(i) + Exts[R() % 8];
    }
    S.Names.push_back(Name);
    S.Sizes.push_back(static_cast<std::int64_t>(R() % 5000000));
    ULONGLONG T = 130000000000000000ULL + (static_cast<ULONGLONG>(R()) << 20);
    S.Dates.push_back(FILETIME{static_cast<DWORD>(T), static_cast<DWORD>(T >> 32)});
  }
  return S;
}

struct BenchModel : qztest::FakeModel {
  std::vector<PFSItem> Order() const { return FItems; }
  void SetOrder(const std::vector<PFSItem>& O) { FItems = O; }
};

// The floors' sort of keys (Size, Date and a name through NameOf): by name, or by size or date
// with the name breaking ties, with the model's comparison of names.
template <class K, class TNameOf>
void SortKeys(std::vector<K>& Keys, int Column, TNameOf NameOf) {
  auto ByName = [&](const K& A, const K& B) { return TCommonFrmLVModel::CompareNames(NameOf(A), NameOf(B), true) < 0; };
  if (Column == 0) {
    std::sort(Keys.begin(), Keys.end(), ByName);
  } else if (Column == 2) {
    std::sort(Keys.begin(), Keys.end(),
              [&](const K& A, const K& B) { return A.Size != B.Size ? A.Size < B.Size : ByName(A, B); });
  } else {
    std::sort(Keys.begin(), Keys.end(), [&](const K& A, const K& B) {
      int C = CompareFileTime(&A.Date, &B.Date);
      return C != 0 ? C < 0 : ByName(A, B);
    });
  }
}

template <class F>
double Best(int Runs, F&& Run) {
  double BestMs = 1e300;
  for (int r = 0; r < Runs; ++r) BestMs = std::min(BestMs, Run());
  return BestMs;
}

void RunCount(int N) {
  const int Runs = N >= 1000000 ? 1 : 3;
  Source S = Generate(N);

  // Memory of the names alone, then of the model's items (the same names).
  Counting = true;
  std::int64_t M0 = PrivateBytes();
  auto* Names = new std::vector<std::wstring>(S.Names);
  std::int64_t M1 = PrivateBytes();
  BenchModel Model;
  Model.NamesInPlace = true;  // as the shell folder's model holds them
  std::int64_t M2 = PrivateBytes();
  for (int i = 0; i < N; ++i) {
    PFSItem I = NewFSItem();
    I->DisplayName = S.Names[i];
    I->FileData.cFileName = S.Names[i].substr(0, MAX_PATH - 1);
    I->FileData.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    I->FileData.ftLastWriteTime = S.Dates[i];
    I->LVSize = S.Sizes[i];
    I->IsFileSystem = true;
    Model.Add(I);
  }
  Model.View.ItemsCount = N;
  std::int64_t M3 = PrivateBytes();
  Counting = false;
  std::printf("%d bytesperitem %.0f %.0f\n", N, double(M3 - M2) / N, double(M1 - M0) / N);
  delete Names;

  const std::vector<PFSItem> Original = Model.Order();
  Model.SetSortOrderAsc(true);
  for (int Column : {0, 2, 4}) {
    const char* What = Column == 0 ? "name" : Column == 2 ? "size" : "date";
    Model.SetSortColumnIndex(Column);
    double Ours = Best(Runs, [&] {
      Model.SetOrder(Original);
      double T0 = NowMs();
      Model.SortItems();
      return NowMs() - T0;
    });

    struct Key {
      std::int64_t Size;
      FILETIME Date;
      std::wstring Name;
    };
    std::vector<Key> Sorted;
    double Floor = Best(Runs, [&] {
      std::vector<Key> Keys(static_cast<size_t>(N));
      for (int i = 0; i < N; ++i) Keys[i] = Key{S.Sizes[i], S.Dates[i], S.Names[i]};
      double T0 = NowMs();
      SortKeys(Keys, Column, [](const Key& K) -> const std::wstring& { return K.Name; });
      double Ms = NowMs() - T0;
      Sorted = std::move(Keys);
      return Ms;
    });
    // The least sort of the model's own items: the same item objects, their keys read out of them
    // (where they lie in memory, in the model's order) and sorted with the same comparison. What
    // the model pays beyond std::sort for reading a million items at all shows here.
    struct ItemKey {
      std::int64_t Size;
      FILETIME Date;
      const std::wstring* Name;
    };
    double FromItems = Best(Runs, [&] {
      double T0 = NowMs();
      std::vector<ItemKey> Keys(static_cast<size_t>(N));
      for (int i = 0; i < N; ++i) {
        const PFSItem I = Original[static_cast<size_t>(i)];
        Keys[static_cast<size_t>(i)] = ItemKey{I->LVSize, I->FileData.ftLastWriteTime, &I->DisplayName};
      }
      SortKeys(Keys, Column, [](const ItemKey& K) -> const std::wstring& { return *K.Name; });
      return NowMs() - T0;
    });
    std::printf("%d sort_%s %.1f %.1f\n", N, What, Ours, Floor);
    std::printf("%d sortitems_%s %.1f %.1f\n", N, What, Ours, FromItems);
    bool Same = true;
    for (int i = 0; i < N && Same; ++i) Same = Model.Items(i)->DisplayName == Sorted[i].Name;
    std::printf("%d check_%s %d 1\n", N, What, Same ? 1 : 0);
    std::fflush(stdout);
  }
  Model.SetOrder(Original);
}

}  // namespace

void* operator new(size_t N) {
  void* P = HeapAlloc(GetProcessHeap(), 0, N ? N : 1);
  if (!P) throw std::bad_alloc();
  if (Counting) HeapBytes += static_cast<std::int64_t>(HeapSize(GetProcessHeap(), 0, P));
  return P;
}
void operator delete(void* P) noexcept {
  if (!P) return;
  if (Counting) HeapBytes -= static_cast<std::int64_t>(HeapSize(GetProcessHeap(), 0, P));
  HeapFree(GetProcessHeap(), 0, P);
}
void operator delete(void* P, size_t) noexcept { operator delete(P); }

int main(int argc, char** argv) {
  std::printf("0 sizeofitem %d %d\n", static_cast<int>(sizeof(TFSItem)), static_cast<int>(sizeof(WIN32_FIND_DATAW)));
  for (int i = 1; i < argc; ++i) RunCount(std::atoi(argv[i]));
  return 0;
}
