// The text view on a very large file beside the floor under Wine: the least Win32 program doing the
// same work (read the first window of the file and paint its lines; read the last window and
// paint the last lines; read the whole file in blocks until the phrase), in the same Wine.
//   bench_textview ours  <file> <phrase>   -> "<open ms> <jump ms> <search ms> <found offset>"
//   bench_textview floor <file> <phrase>   -> the same figures for the floor
// open: from the call until the first screen of the file is painted; jump: from the request for
// the end until the last screen is painted; search: from the start of the file to the phrase
// near its end, until the hit is painted (case-sensitive, as grep -F; the best of three runs).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchFolder.h"
#include "bench/BenchPaint.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "viewer/textview/QZATViewer.h"

namespace {

using qzbench::NowMs;
using qzbench::PumpUntil;

int Ours(const std::wstring& Path, const std::wstring& Phrase) {
  auto Form = std::make_unique<TForm>(nullptr);
  Form->SetBounds(0, 0, 1000, 700);
  auto* View = new TQZATViewer(Form.get());
  View->SetParent(Form.get());
  View->SetAlign(alClient);
  View->ModeDetect = false;
  Form->Show();
  TQZATBinHex* Bin = View->QZBinHex();
  qzbench::TFirstPaint Paint(Bin->Handle());
  Paint.Arm([] { return true; });
  PumpUntil([&] { return Paint.At() != 0; }, 5000);

  Paint.Arm([&] { return Bin->FileSize() > 0; });
  double T0 = NowMs();
  if (!View->Open(Path)) {
    fwprintf(stderr, L"cannot open: %ls\n", Bin->ErrorText().c_str());
    return 1;
  }
  PumpUntil([&] { return Paint.At() != 0; });
  const double Open = Paint.At() - T0;

  Paint.Arm([&] { return Bin->PosOffset() > 0; });
  T0 = NowMs();
  View->SetPosOffset(View->FileSize());
  PumpUntil([&] { return Paint.At() != 0; });
  const double Jump = Paint.At() - T0;

  // The best of three searches, as grep's figure is.
  double Search = 1e18;
  bool Found = false;
  for (int Run = 0; Run < 3; ++Run) {
    View->SetSelection(0, 0, false);
    qzbench::PumpAll();
    Paint.Arm([&] { return Bin->SelLength() > 0; });
    T0 = NowMs();
    Found = View->FindFirst(Phrase, asoCaseSens, 0);
    PumpUntil([&] { return !Found || Paint.At() != 0; });
    Search = std::min(Search, (Found ? Paint.At() : NowMs()) - T0);
  }
  printf("%.2f %.2f %.2f %lld\n", Open, Jump, Search, Found ? static_cast<long long>(View->SelStart()) : -1ll);
  return Found ? 0 : 1;
}

// The floor: a plain window whose paint draws the lines of one buffer.
struct TFloor {
  HWND Wnd = nullptr;
  std::string Text;  // the lines shown
  double Painted = 0;
};
TFloor Floor;

LRESULT CALLBACK FloorProc(HWND W, UINT M, WPARAM WP, LPARAM LP) {
  if (M == WM_PAINT) {
    PAINTSTRUCT PS;
    HDC DC = BeginPaint(W, &PS);
    // The view's font: the same glyphs to render.
    static HFONT Font = CreateFontW(-MulDiv(10, GetDeviceCaps(DC, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                                    DEFAULT_CHARSET, 0, 0, 0, FIXED_PITCH, L"Courier New");
    HGDIOBJ Old = SelectObject(DC, Font);
    int Y = 0;
    std::size_t P = 0;
    while (P < Floor.Text.size() && Y < 700) {
      std::size_t E = Floor.Text.find('\n', P);
      if (E == std::string::npos) E = Floor.Text.size();
      const std::wstring Line = AnsiToString(std::string_view(Floor.Text).substr(P, std::min<std::size_t>(E - P, 200)));
      TextOutW(DC, 2, Y, Line.c_str(), static_cast<int>(Line.size()));
      Y += 16;
      P = E + 1;
    }
    SelectObject(DC, Old);
    EndPaint(W, &PS);
    Floor.Painted = NowMs();
    return 0;
  }
  return DefWindowProcW(W, M, WP, LP);
}

std::string ReadAt(HANDLE H, long long Pos, std::size_t N) {
  std::string B(N, '\0');
  OVERLAPPED Ov{};
  Ov.Offset = static_cast<DWORD>(Pos);
  Ov.OffsetHigh = static_cast<DWORD>(Pos >> 32);
  DWORD Got = 0;
  ReadFile(H, B.data(), static_cast<DWORD>(N), &Got, &Ov);
  B.resize(Got);
  return B;
}

void ShowFloor(std::string Text) {
  Floor.Text = std::move(Text);
  Floor.Painted = 0;
  InvalidateRect(Floor.Wnd, nullptr, TRUE);
  UpdateWindow(Floor.Wnd);
}

int FloorRun(const std::wstring& Path, const std::string& Phrase) {
  WNDCLASSW C{};
  C.lpfnWndProc = FloorProc;
  C.hInstance = GetModuleHandleW(nullptr);
  C.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  C.lpszClassName = L"QZBenchFloor";
  RegisterClassW(&C);
  Floor.Wnd = CreateWindowExW(0, C.lpszClassName, L"floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700, nullptr,
                              nullptr, C.hInstance, nullptr);
  PumpUntil([] { return Floor.Painted != 0; }, 5000);
  constexpr std::size_t Window = 64 * 1024;

  double T0 = NowMs();
  HANDLE H = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE) return 1;
  LARGE_INTEGER Size{};
  GetFileSizeEx(H, &Size);
  ShowFloor(ReadAt(H, 0, Window));
  const double Open = Floor.Painted - T0;

  T0 = NowMs();
  const long long From = std::max<long long>(0, Size.QuadPart - static_cast<long long>(Window));
  std::string Tail = ReadAt(H, From, Window);
  std::size_t Start = Tail.size();  // the last 40 lines
  for (int L = 0; L <= 40 && Start > 0; ++L) {
    const std::size_t P = Tail.rfind('\n', Start - 1);
    if (P == std::string::npos) break;
    Start = P;
  }
  ShowFloor(Tail.substr(Start + 1));
  const double Jump = Floor.Painted - T0;

  // The best of three searches, as grep's figure is.
  double Search = 1e18;
  long long Found = -1;
  for (int Run = 0; Run < 3; ++Run) {
    T0 = NowMs();
    constexpr std::size_t Block = 1 << 20;
    std::string Buf(Block + Phrase.size(), '\0');
    long long Pos = 0;
    Found = -1;
    const std::boyer_moore_horspool_searcher Searcher(Phrase.begin(), Phrase.end());
    std::size_t Keep = 0;
    while (Found < 0) {
      OVERLAPPED Ov{};
      Ov.Offset = static_cast<DWORD>(Pos);
      Ov.OffsetHigh = static_cast<DWORD>(Pos >> 32);
      DWORD Got = 0;
      if (!ReadFile(H, Buf.data() + Keep, Block, &Got, &Ov) || !Got) break;
      const auto End = Buf.begin() + static_cast<std::ptrdiff_t>(Keep + Got);
      const auto It = std::search(Buf.begin(), End, Searcher);
      if (It != End) Found = Pos - static_cast<long long>(Keep) + (It - Buf.begin());
      Pos += Got;
      Keep = std::min<std::size_t>(Phrase.size() - 1, Keep + Got);
      std::copy(End - static_cast<std::ptrdiff_t>(Keep), End, Buf.begin());
    }
    if (Found >= 0) ShowFloor(ReadAt(H, Found, 4096));
    Search = std::min(Search, (Found >= 0 ? Floor.Painted : NowMs()) - T0);
  }
  CloseHandle(H);
  printf("%.2f %.2f %.2f %lld\n", Open, Jump, Search, Found);
  return Found >= 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string Mode = argv[1];
  const std::wstring Path = AnsiToString(argv[2]);
  if (Mode == "floor") return FloorRun(Path, argv[3]);
  return Ours(Path, AnsiToString(argv[3]));
}
