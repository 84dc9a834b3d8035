// The main window's rules without a window (see the header).
#include "app/mainwindow/rules/frmMainRules.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

// Example: "3102" gives (0,3), (1,1), (2,0), (3,2); "a7" gives (0,0), (1,7). Only the first 8
// characters are read, and repeated positions are kept as they are.
std::vector<std::pair<int, int>> ColumnPositionsFromOrder(const std::wstring& ColOrder) {
  std::vector<std::pair<int, int>> R;
  for (int i = 0; i < MainPaneColumnCount && i < static_cast<int>(ColOrder.size()); ++i) {
    wchar_t C = ColOrder[static_cast<size_t>(i)];
    R.emplace_back(i, C >= L'0' && C <= L'9' ? C - L'0' : i);
  }
  return R;
}

int ClampViewStyle(int Style) { return Style < 0 || Style > 4 ? 0 : Style; }

// Example: left 300 and right 100 give (30000 + 200) / 400 = 75; left 1 and right 2 give 101 / 3 =
// 33. The product is taken in long long so that wide panes cannot overflow it.
int SplitterPercentOf(int LeftWidth, int RightWidth, int Old) {
  int Sum = LeftWidth + RightWidth;
  if (Sum <= 0) return Old;
  // Rounded, not cut: the pane split made from a share is itself cut to whole pixels, and a cut
  // here too would take a point off the share at each start.
  return static_cast<int>((static_cast<long long>(LeftWidth) * 100 + Sum / 2) / Sum);
}

int SplitLeftWidth(int MainPanelWidth, int LeftWidth, int RightWidth, int WindowWidth, int CentreDocksWidth,
                   int Percent) {
  // Example: with Percent 40, a main panel narrower than the panes, a window of 1000 and docks of
  // 200, the result is 40 * 800 / 100 = 320.
  int W = LeftWidth + RightWidth;
  if (MainPanelWidth < W)
    return static_cast<int>(static_cast<long long>(Percent) * (WindowWidth - CentreDocksWidth) / 100);
  return static_cast<int>(static_cast<long long>(W) * Percent / 100);
}

TStartFolderKind StartFolderKindOf(int Mode) {
  if (Mode == -1) return sfkLastFolder;
  if (Mode == 0 || Mode == 5) return sfkFixedPath;
  return sfkSpecialCode;
}

std::wstring MainWindowTitle(bool Portable, const std::wstring& PortableWord, const std::wstring& Version) {
  std::wstring T = L"Quazelbrook ";
  if (Portable) T += L"(" + PortableWord + L") ";
  return T + Version;
}

// The clearing check runs before the adding, so one long entry can still push the log past
// EventsLogMaxLines.
void AddEventsLogEntry(TStrings& Log, const std::wstring& Entry) {
  if (EventsLogNeedsClearing(Log.Count())) Log.Clear();
  size_t Start = 0;
  // Each CR LF ends a line: "a\r\nb" adds "a" and "b", a trailing CR LF adds an empty last line,
  // and an empty entry adds one empty line.
  while (true) {
    size_t End = Entry.find(L"\r\n", Start);
    Log.Add(Entry.substr(Start, End == std::wstring::npos ? std::wstring::npos : End - Start));
    if (End == std::wstring::npos) break;
    Start = End + 2;
  }
}

// Example: "a&b\r\nc" becomes "a&&b c"; a lone CR or LF is copied unchanged.
std::wstring StatusHintText(const std::wstring& Hint) {
  std::wstring R;
  for (size_t i = 0; i < Hint.size(); ++i) {
    if (Hint[i] == L'\r' && i + 1 < Hint.size() && Hint[i + 1] == L'\n') {
      R += L' ';
      ++i;
    } else if (Hint[i] == L'&') {
      R += L"&&";
    } else {
      R += Hint[i];
    }
  }
  return R;
}

namespace {
void MoveToFront(std::vector<std::wstring>& Names, const wchar_t* Name) {
  auto It = std::find_if(Names.begin(), Names.end(), [Name](const std::wstring& N) { return SameText(N, Name); });
  // The rotate moves only the first case-insensitive match to the front and keeps the others in
  // their order; with no match the list is left unchanged.
  if (It != Names.end()) std::rotate(Names.begin(), It, It + 1);
}
}  // namespace

void OrderThemeMenuNames(std::vector<std::wstring>& Names) { MoveToFront(Names, L"Dark"); }

std::vector<std::wstring> OptionsThemeNames(std::vector<std::wstring> Names) {
  // The stable sort keeps case-equal names in their input order, so unique keeps the first
  // spelling of each.
  std::stable_sort(Names.begin(), Names.end(),
                   [](const std::wstring& A, const std::wstring& B) { return CompareText(A, B) < 0; });
  Names.erase(std::unique(Names.begin(), Names.end(),
                          [](const std::wstring& A, const std::wstring& B) { return SameText(A, B); }),
              Names.end());
  // Default goes to the front first, so that Dark, moved after it, ends up above it.
  MoveToFront(Names, L"Default");
  MoveToFront(Names, L"Dark");
  return Names;
}

std::wstring LanguageMenuCaption(bool FromFile, const std::wstring& FileName, const std::wstring& LanguageName) {
  if (!FromFile) return LanguageName;
  // Passing an empty extension to ChangeFileExt removes the file's extension.
  return ChangeFileExt(ExtractFileName(FileName), L"");
}
