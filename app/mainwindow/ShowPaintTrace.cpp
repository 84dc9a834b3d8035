/*
 * Records the messages that the hook reports for the first 3 seconds after ShowPaintTraceBegin,
 * when QZ_PAINT_TRACE names a file, and ShowPaintTraceEnd appends them to that file as
 * tab-separated lines. Begin installs Note as MessageTraceHook. Note stores each control once in
 * Names and gives its events only that index. End removes the hook, writes the events, then frees
 * gTrace. A second Begin while a trace exists, or End without one, does nothing.
 */
#include "app/mainwindow/ShowPaintTrace.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/Controls.h"

namespace {

struct TEvent {
  // Raw performance-counter ticks; they are turned into milliseconds only when written.
  long long Before, After;
  int Depth;
  UINT Msg;
  int Window;  // index into the names
};

struct TTrace {
  std::wstring File;
  long long Frequency = 1, Begun = 0, Limit = 0;
  std::vector<TEvent> Events;
  std::unordered_map<const TControl*, int> Index;
  std::vector<std::wstring> Names;
};

TTrace* gTrace = nullptr;

void Note(TControl* C, UINT Msg, long long Before, long long After, int Depth) {
  TTrace& T = *gTrace;
  // The test uses the start time only, so an event that begins just inside the limit is kept even
  // if it ends later.
  if (Before - T.Begun > T.Limit) return;
  // A control seen for the first time gets the next index. A known control keeps its first name,
  // even if it is later renamed or resized.
  auto [It, Added] = T.Index.try_emplace(C, static_cast<int>(T.Names.size()));
  if (Added) {
    // Unnamed controls are told apart by their parent and size.
    std::wstring Where;
    if (const TWinControl* P = C->Parent()) Where = P->ClassName() + L" " + P->Name();
    Where += L" " + std::to_wstring(C->Width()) + L"x" + std::to_wstring(C->Height());
    T.Names.push_back(C->ClassName() + L"\t" + C->Name() + L"\t" + Where);
  }
  T.Events.push_back({Before, After, Depth, Msg, It->second});
}

const char* MessageName(UINT Msg) {
  switch (Msg) {
    case WM_PAINT: return "WM_PAINT";
    case WM_NCPAINT: return "WM_NCPAINT";
    case WM_ERASEBKGND: return "WM_ERASEBKGND";
    case WM_NCCALCSIZE: return "WM_NCCALCSIZE";
    case WM_WINDOWPOSCHANGING: return "WM_WINDOWPOSCHANGING";
    case WM_WINDOWPOSCHANGED: return "WM_WINDOWPOSCHANGED";
    case WM_SIZE: return "WM_SIZE";
    case WM_MOVE: return "WM_MOVE";
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_SETREDRAW: return "WM_SETREDRAW";
    case WM_ACTIVATE: return "WM_ACTIVATE";
    case WM_ACTIVATEAPP: return "WM_ACTIVATEAPP";
    case WM_NCACTIVATE: return "WM_NCACTIVATE";
    case WM_SETFOCUS: return "WM_SETFOCUS";
    case WM_KILLFOCUS: return "WM_KILLFOCUS";
    case WM_TIMER: return "WM_TIMER";
    case WM_NOTIFY: return "WM_NOTIFY";
    case WM_SETCURSOR: return "WM_SETCURSOR";
    case WM_NCHITTEST: return "WM_NCHITTEST";
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_CTLCOLORSTATIC: return "WM_CTLCOLORSTATIC";
    case WM_STYLECHANGING: return "WM_STYLECHANGING";
    case WM_STYLECHANGED: return "WM_STYLECHANGED";
    case WM_GETTEXT: return "WM_GETTEXT";
    case WM_SETTEXT: return "WM_SETTEXT";
    case WM_PRINTCLIENT: return "WM_PRINTCLIENT";
    case WM_DRAWITEM: return "WM_DRAWITEM";
    case WM_GETMINMAXINFO: return "WM_GETMINMAXINFO";
    default: return nullptr;
  }
}

}  // namespace

void ShowPaintTraceBegin() {
  if (gTrace) return;
  wchar_t Buf[MAX_PATH];
  DWORD N = GetEnvironmentVariableW(L"QZ_PAINT_TRACE", Buf, MAX_PATH);
  // Zero means the variable is unset or empty. A result of MAX_PATH or more is the size the buffer
  // would need. Either case leaves tracing off.
  if (N == 0 || N >= MAX_PATH) return;
  gTrace = new TTrace();
  gTrace->File.assign(Buf, N);
  LARGE_INTEGER F, C;
  QueryPerformanceFrequency(&F);
  QueryPerformanceCounter(&C);
  gTrace->Frequency = F.QuadPart;
  gTrace->Begun = C.QuadPart;
  // In ticks: at 10,000,000 ticks a second, Limit is 30,000,000.
  gTrace->Limit = 3 * F.QuadPart;
  gTrace->Events.reserve(20000);
  MessageTraceHook = Note;
}

void ShowPaintTraceEnd() {
  if (!gTrace) return;
  // Removed first, so messages handled while the file is written add no events.
  MessageTraceHook = nullptr;
  TTrace& T = *gTrace;
  if (FILE* F = _wfopen(T.File.c_str(), L"a")) {
    // For example, 25,000 ticks at 10,000,000 a second gives 2.5 ms.
    auto Ms = [&T](long long Ticks) { return static_cast<double>(Ticks) * 1000.0 / static_cast<double>(T.Frequency); };
    for (const TEvent& E : T.Events) {
      const char* Name = MessageName(E.Msg);
      char Hex[16];
      if (!Name) {
        // 16 bytes hold "0x" plus up to eight hex digits and the terminator.
        std::snprintf(Hex, sizeof Hex, "0x%04X", E.Msg);
        Name = Hex;
      }
      std::fprintf(F, "%9.3f\t%8.3f\t%d\t%s\t%ls\n", Ms(E.Before - T.Begun), Ms(E.After - E.Before), E.Depth, Name,
                   T.Names[E.Window].c_str());
    }
    // The blank line separates one run's lines from the next run's in the appended file.
    std::fprintf(F, "\n");
    std::fclose(F);
  }
  delete gTrace;
  gTrace = nullptr;
}
