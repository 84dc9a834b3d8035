// The viewer frame from a request to its first painted screen, beside the text view's own open
// and the floor under Wine (the least Win32 program doing the same work: read what the first
// screen needs and paint it; for a JPEG, decode it at the smallest size that still covers the
// screen and paint that).
//   bench_viewer screen                 -> "<width> <height>" of the screen
//   bench_viewer ours <kind> <file>     -> ms from OpenFileList to the first paint of the file
//   bench_viewer textview <kind> <file> -> ms from the text view's own Open to its first paint
//   bench_viewer floor <kind> <file>    -> ms of the floor
//   bench_viewer ours search <file> <phrase>  -> ms from Find next (the source view showing the
//                                       file, searched at once after its open) to the match painted
//   bench_viewer floor search <file> <phrase> -> ms of its floor: the file in memory, the phrase
//                                       found ignoring case and its line painted
// kind: text, binary, image or source (a source file in the source view; the text view opens it
// in text mode). One figure per process (the paint watch is one window's), each
// process starting cold, as a viewer process does.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchFolder.h"
#include "bench/BenchPaint.h"
#include "foundation/thumbs/uJpegDecode.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "viewer/frame/QZImageView.h"
#include "viewer/frame/frmViewer.h"
#include "viewer/scintilla/SciLexer.h"
#include "viewer/sourceview/SourceViewDisplay.h"
#include "viewer/sourceview/frmDSci.h"
#include "viewer/textview/QZATViewer.h"

namespace {

using qzbench::NowMs;
using qzbench::PumpUntil;

int Ours(const std::string& Kind, const std::wstring& Path, const std::wstring& Phrase) {
  auto Form = std::make_unique<TForm>(nullptr);
  Form->SetBounds(0, 0, 1000, 700);
  auto* Frame = new TFrmViewer(Form.get());
  Frame->SetParent(Form.get());
  Frame->SetAlign(alClient);
  Frame->LoadFromIni(L"DummyFile", L"DummySection");
  Form->Show();
  PumpUntil([] { return false; }, 300);
  if (Kind == "source" || Kind == "search") {
    wchar_t Exe[MAX_PATH];
    const std::wstring Folder = ExtractFilePath(std::wstring(Exe, GetModuleFileNameW(nullptr, Exe, MAX_PATH)));
    ReplaceScintillaLibraries(Folder + L"Resources\\Scintilla\\scintilla.dll",
                              Folder + L"Resources\\Scintilla\\Lexilla.dll");
    Frame->SetDisplayFactory(vdkSourceView, SourceViewDisplayFactory());
    // The view is made and its language read once, on a small file of the same language, so that
    // the figure is the open of the large one.
    const std::wstring Small = ExtractFilePath(Path) + L"small_" + ExtractFileName(Path);
    HANDLE H = CreateFileW(Small.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD N = 0;
    WriteFile(H, "int x;\n", 7, &N, nullptr);
    CloseHandle(H);
    auto* First = new TStringList();
    First->Add(Small);
    Frame->OpenFileList(First, false, true);
    DeleteFileW(Small.c_str());
    auto* D = dynamic_cast<TSourceViewDisplay*>(Frame->Display(vdkSourceView));
    if (!D) return 1;
    TScintilla* E = D->Frame()->editor;
    PumpUntil([] { return false; }, 300);
    double Painted = 0;
    bool Armed = false;
    E->OnPainted = [&](TObject*) {
      if (Armed && E->GetReadOnly() && E->GetLength() > 1000) Painted = NowMs();
    };
    auto* List = new TStringList();
    List->Add(Path);
    Armed = true;
    const double T0 = NowMs();
    if (!Frame->OpenFileList(List, false, true)) return 1;
    if (!PumpUntil([&] { return Painted != 0; })) return 1;
    if (Kind == "search") {
      // At once, as a user who opens a file to look for something: the editor has styled only
      // the first screen. Only a paint of the match counts (the search bar's opening repaints the
      // first screen).
      E->OnPainted = [&](TObject*) {
        if (E->GetFirstVisibleLine() > 0) Painted = NowMs();
      };
      Painted = 0;
      const double T1 = NowMs();
      Frame->LastSearchContent = Phrase;
      Frame->SpTBXpopFindNextClick(nullptr);
      if (E->SelStart() == 0 || !PumpUntil([&] { return Painted != 0; })) return 1;
      printf("%.2f\n", Painted - T1);
      return 0;
    }
    printf("%.2f\n", Painted - T0);
    return 0;
  }
  const bool Image = Kind == "image";
  HWND Target = Image ? Frame->ImageView()->Handle() : Frame->TextView()->BinHex()->Handle();
  qzbench::TFirstPaint Paint(Target);
  Paint.Arm([&] { return Image ? Frame->ImageView()->Bitmap() != nullptr : Frame->TextView()->FileSize() > 0; });
  auto* List = new TStringList();
  List->Add(Path);
  const double T0 = NowMs();
  if (!Frame->OpenFileList(List, false, true)) return 1;
  if (!PumpUntil([&] { return Paint.At() != 0; })) return 1;
  printf("%.2f\n", Paint.At() - T0);
  return 0;
}

int TextViewOwn(const std::string& Kind, const std::wstring& Path) {
  auto Form = std::make_unique<TForm>(nullptr);
  Form->SetBounds(0, 0, 1000, 700);
  auto* View = new TQZATViewer(Form.get());
  View->SetParent(Form.get());
  View->SetAlign(alClient);
  View->ModeDetect = false;
  View->SetMode(Kind == "binary" ? vmodeBinary : vmodeText);  // a source file as text
  Form->Show();
  PumpUntil([] { return false; }, 300);
  qzbench::TFirstPaint Paint(View->QZBinHex()->Handle());
  Paint.Arm([&] { return View->FileSize() > 0; });
  const double T0 = NowMs();
  if (!View->Open(Path)) return 1;
  if (!PumpUntil([&] { return Paint.At() != 0; })) return 1;
  printf("%.2f\n", Paint.At() - T0);
  return 0;
}

// The floor: a plain window whose paint draws lines of text, rows of bytes or one picture.
struct TFloor {
  HWND Wnd = nullptr;
  std::vector<std::wstring> Lines;
  std::vector<std::uint8_t> Pixels;  // BGRA, top-down
  int W = 0, H = 0;
  double Painted = 0;
};
TFloor Floor;

LRESULT CALLBACK FloorProc(HWND Wnd, UINT M, WPARAM WP, LPARAM LP) {
  if (M == WM_PAINT) {
    PAINTSTRUCT PS;
    HDC DC = BeginPaint(Wnd, &PS);
    if (!Floor.Pixels.empty()) {
      RECT R;
      GetClientRect(Wnd, &R);
      const double S = std::min({1.0, double(R.right) / Floor.W, double(R.bottom) / Floor.H});
      BITMAPINFO BI{};
      BI.bmiHeader.biSize = sizeof(BI.bmiHeader);
      BI.bmiHeader.biWidth = Floor.W;
      BI.bmiHeader.biHeight = -Floor.H;
      BI.bmiHeader.biPlanes = 1;
      BI.bmiHeader.biBitCount = 32;
      SetStretchBltMode(DC, HALFTONE);
      StretchDIBits(DC, 0, 0, int(Floor.W * S), int(Floor.H * S), 0, 0, Floor.W, Floor.H, Floor.Pixels.data(), &BI,
                    DIB_RGB_COLORS, SRCCOPY);
    } else {
      static HFONT Font = CreateFontW(-MulDiv(8, GetDeviceCaps(DC, LOGPIXELSY), 72), 0, 0, 0, FW_BOLD, 0, 0, 0,
                                      DEFAULT_CHARSET, 0, 0, 0, FIXED_PITCH, L"Courier New");
      HGDIOBJ Old = SelectObject(DC, Font);
      int Y = 0;
      for (const std::wstring& L : Floor.Lines) {
        TextOutW(DC, 2, Y, L.c_str(), static_cast<int>(L.size()));
        Y += 14;
      }
      SelectObject(DC, Old);
    }
    EndPaint(Wnd, &PS);
    Floor.Painted = NowMs();
    return 0;
  }
  return DefWindowProcW(Wnd, M, WP, LP);
}

int FloorRun(const std::string& Kind, const std::wstring& Path, const std::string& Phrase) {
  WNDCLASSW C{};
  C.lpfnWndProc = FloorProc;
  C.hInstance = GetModuleHandleW(nullptr);
  C.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  C.lpszClassName = L"QZBenchViewerFloor";
  RegisterClassW(&C);
  Floor.Wnd = CreateWindowExW(0, C.lpszClassName, L"floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 700, nullptr,
                              nullptr, C.hInstance, nullptr);
  PumpUntil([] { return Floor.Painted != 0; }, 5000);
  Floor.Painted = 0;
  double T0 = NowMs();
  HANDLE F = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (F == INVALID_HANDLE_VALUE) return 1;
  if (Kind == "image") {
    LARGE_INTEGER Size{};
    GetFileSizeEx(F, &Size);
    std::vector<std::uint8_t> Data(static_cast<std::size_t>(Size.QuadPart));
    DWORD Got = 0;
    ReadFile(F, Data.data(), static_cast<DWORD>(Data.size()), &Got, nullptr);
    int FW = 0, FH = 0;
    if (!DecodeJpegScaled(Data.data(), Got, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), FW, FH,
                          Floor.W, Floor.H, Floor.Pixels))
      return 1;
  } else {
    // The source view holds the whole file: so does its floor; the others read the first screen.
    std::string B(64 * 1024, '\0');
    DWORD Got = 0;
    ReadFile(F, B.data(), static_cast<DWORD>(B.size()), &Got, nullptr);
    B.resize(Got);
    if (Kind == "source" || Kind == "search") {
      std::string Rest(2 * 1024 * 1024, '\0');
      while (ReadFile(F, Rest.data(), static_cast<DWORD>(Rest.size()), &Got, nullptr) && Got > 0)
        B.append(Rest.data(), Got);
    }
    std::size_t P = 0;
    if (Kind == "search") {
      // The file is in memory, as in the source view: only the search and the paint are timed.
      T0 = NowMs();
      const auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; };
      const auto At = std::search(B.begin(), B.end(), Phrase.begin(), Phrase.end(),
                                  [&](char A, char C) { return Lower(A) == Lower(C); });
      if (At == B.end()) return 1;
      P = B.rfind('\n', static_cast<std::size_t>(At - B.begin()));
      P = P == std::string::npos ? 0 : P + 1;
    }
    for (int Row = 0; Row < 50 && P < B.size(); ++Row) {
      if (Kind == "binary") {
        wchar_t Line[128];
        int N = swprintf(Line, 128, L"%08zX:", P);
        for (int i = 0; i < 16 && P + i < B.size(); ++i)
          N += swprintf(Line + N, 128 - N, L" %02X", static_cast<unsigned char>(B[P + i]));
        Floor.Lines.emplace_back(Line, N);
        P += 16;
      } else {
        std::size_t E = B.find('\n', P);
        if (E == std::string::npos) E = B.size();
        Floor.Lines.push_back(AnsiToString(std::string_view(B).substr(P, std::min<std::size_t>(E - P, 200))));
        P = E + 1;
      }
    }
  }
  CloseHandle(F);
  InvalidateRect(Floor.Wnd, nullptr, TRUE);
  UpdateWindow(Floor.Wnd);
  printf("%.2f\n", Floor.Painted - T0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "screen") {
    printf("%d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return 0;
  }
  if (argc < 4) return 2;
  const std::string Mode = argv[1], Kind = argv[2];
  const std::wstring Path = AnsiToString(argv[3]);
  const std::string Phrase = argc >= 5 ? argv[4] : "";
  if (Mode == "floor") return FloorRun(Kind, Path, Phrase);
  if (Mode == "textview") return TextViewOwn(Kind, Path);
  return Ours(Kind, Path, AnsiToString(Phrase));
}
