/*
 * Builds and reads the command lines that start a viewer, decodes the search parameters handed to
 * it and places a viewer of a group on a screen grid. ViewerArguments and ViewerIPCCommandLine
 * write the arguments that ParseViewerArgs reads back once the program's name is removed.
 * GetTileRect reads its "i/n" through ParseTilePosition, which rests on the local trimming and
 * integer helpers. No state is kept between calls.
 */
#include "foundation/common/ViewerIPCRules.h"

#include <cmath>
#include <cwctype>
#include <limits>

namespace {

std::wstring Trim(const std::wstring& S) {
  size_t B = 0, E = S.size();
  while (B < E && std::iswspace(S[B])) ++B;
  while (E > B && std::iswspace(S[E - 1])) --E;
  return S.substr(B, E - B);
}

// A whole decimal integer, else 0 (as a failed conversion reads).
int IntOrZero(const std::wstring& S) {
  if (S.empty()) return 0;
  size_t i = 0;
  bool Neg = false;
  if (S[0] == L'-' || S[0] == L'+') {
    Neg = S[0] == L'-';
    i = 1;
  }
  // A lone sign is no number.
  if (i == S.size()) return 0;
  long long V = 0;
  for (; i < S.size(); ++i) {
    if (S[i] < L'0' || S[i] > L'9') return 0;
    V = V * 10 + (S[i] - L'0');
    // Checked after each digit so V cannot overflow; since the check runs before the sign is
    // applied, "-2147483648" also gives 0.
    if (V > std::numeric_limits<int>::max()) return 0;
  }
  return static_cast<int>(Neg ? -V : V);
}

bool SameTextAscii(const std::wstring& A, const wchar_t* B) {
  size_t i = 0;
  for (; i < A.size() && B[i]; ++i)
    if (std::towlower(A[i]) != std::towlower(B[i])) return false;
  // Equal only when both strings end together, so a prefix does not match.
  return i == A.size() && !B[i];
}

}  // namespace

std::wstring ViewerArguments(const std::wstring& Path, const std::wstring& Position) {
  std::wstring S = L"-QZViewer \"" + Path + L"\"";
  if (!Position.empty()) S += L" " + Position;
  return S;
}

std::wstring ViewerIPCCommandLine(const std::wstring& Exe, bool DeleteFilesOnExit, const std::wstring& ServerName,
                                  const std::wstring& ID, bool Embedded) {
  // The delete flag is written "-1" or "0"; ParseViewerArgs takes anything but "0" as true.
  return L"\"" + Exe + L"\" -QZViewerIPC " + (DeleteFilesOnExit ? L"-1" : L"0") + L" " + ServerName + L" " + ID + L" " +
         (Embedded ? L"1" : L"0");
}

std::wstring LongPathPrefixed(const std::wstring& Path) {
  if (Path.size() >= 260 && Path.compare(0, 4, L"\\\\?\\") != 0) return L"\\\\?\\" + Path;
  return Path;
}

TViewerArgs ParseViewerArgs(const std::vector<std::wstring>& Params) {
  TViewerArgs A;
  if (Params.empty()) return A;
  if (SameTextAscii(Params[0], L"-QZViewerIPC")) {
    // Eight arguments are accepted too, but only the first five are read.
    if (Params.size() != 5 && Params.size() != 8) return A;
    A.Kind = vsIPC;
    A.DeleteFilesOnExit = Params[1] != L"0";
    A.ServerName = Params[2];
    A.ID = Params[3];
    A.Embedded = Params[4] == L"1";
    return A;
  }
  if (SameTextAscii(Params[0], L"-QZViewer")) {
    if (Params.size() < 2 || Params[1].empty()) return A;
    A.Kind = vsStandalone;
    A.Path = LongPathPrefixed(Params[1]);
    if (Params.size() > 2) A.Position = Params[2];
  }
  return A;
}

TViewerSearchParams ParseViewerSearchParams(const std::wstring& Text) {
  TViewerSearchParams P;
  // At least four characters: the three flags and one of expression. "110abc" is case-sensitive,
  // whole word, not hexadecimal, searching "abc".
  if (Text.size() <= 3) return P;
  P.Valid = true;
  P.CaseSensitive = Text[0] == L'1';
  P.WholeWord = Text[1] == L'1';
  P.Hexa = Text[2] == L'1';
  P.Content = Text.substr(3);
  return P;
}

bool ParseTilePosition(const std::wstring& Text, int& I, int& N) {
  const size_t Slash = Text.find(L'/');
  if (Slash == std::wstring::npos) return false;
  // Each side is trimmed, so " 2 / 4 " gives 2 and 4; text that is not a whole number reads 0 and
  // fails the test below.
  I = IntOrZero(Trim(Text.substr(0, Slash)));
  N = IntOrZero(Trim(Text.substr(Slash + 1)));
  return I > 0 && N > 0 && I <= N;
}

bool GetTileRect(const std::wstring& Position, const TTileRect& WorkArea, TTileRect& Cell) {
  int I = 0, N = 0;
  if (!ParseTilePosition(Position, I, N)) return false;
  const int W = WorkArea.Right - WorkArea.Left, H = WorkArea.Bottom - WorkArea.Top;
  if (W <= 0 || H <= 0) return false;
  const double Target = static_cast<double>(W) / H;
  int BestR = 0, BestC = 0, BestWaste = 0;
  double BestDelta = 0;
  for (int R = 1; R <= N; ++R) {
    // C is N/R rounded up, the fewest columns that hold N windows in R rows; Waste counts the
    // empty cells.
    const int C = (N + R - 1) / R;
    const int Waste = R * C - N;
    const double Delta = std::fabs(static_cast<double>(C) / R - Target);
    // Strict comparisons keep the first grid found on a tie. For 3 on 1920x1080 (ratio 1.78), 1x3
    // and 3x1 waste nothing; 1x3 is nearer (3 against 0.33), giving 640x1080 cells.
    if (BestR == 0 || Waste < BestWaste || (Waste == BestWaste && Delta < BestDelta)) {
      BestR = R, BestC = C, BestWaste = Waste, BestDelta = Delta;
    }
  }
  // Integer division leaves the remainder pixels unused at the right and bottom.
  const int CellW = W / BestC, CellH = H / BestR;
  // Least waste comes first, so 5 on 1920x1080 picks 5 rows by 1 column, 216 pixels high, and
  // fails here.
  if (CellW < 400 || CellH < 300) return false;
  const int K = I - 1;
  // Cells run row by row: with 3 columns, window 2 (K=1) is row 0, column 1, at WorkArea.Left +
  // 640.
  Cell.Left = WorkArea.Left + (K % BestC) * CellW;
  Cell.Top = WorkArea.Top + (K / BestC) * CellH;
  Cell.Right = Cell.Left + CellW;
  Cell.Bottom = Cell.Top + CellH;
  return true;
}
