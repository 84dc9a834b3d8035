// Thumbnails of every file of a folder through the background request thread, as a list model
// asks for them: one thumbnail request per file (256 x 256 box, the default source order),
// results delivered to a window as the callback message. Prints, in milliseconds from the first
// request: when the 50th thumbnail (one screen) arrived, and when the last one did.
//
//   bench_thumbs <folder> [box]
#include <windows.h>
#include <ole2.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/requests/MPThreadManagerQZ.h"
#include "foundation/shell/libQZPIDLFcts.h"

namespace {

int Delivered = 0, WithBitmap = 0, Wanted = 0;
std::chrono::steady_clock::time_point Start, FirstScreen, All;

LRESULT CALLBACK Receiver(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg == WM_QZTHREADCALLBACK) {
    auto* r = reinterpret_cast<TThumbnailThreadRequest*>(lParam);
    if (r->Formats.HasBitmap()) ++WithBitmap;
    r->Release();
    if (++Delivered == 50) FirstScreen = std::chrono::steady_clock::now();
    if (Delivered == Wanted) All = std::chrono::steady_clock::now();
    return 0;
  }
  return DefWindowProcW(Wnd, Msg, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_thumbs <folder> [box]\n");
    return 2;
  }
  std::wstring folder = argv[1];
  if (folder.back() != L'\\') folder += L'\\';
  int box = argc > 2 ? _wtoi(argv[2]) : 256;
  OleInitialize(nullptr);
  InitPIDLGlobals();
  std::vector<std::wstring> files;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"*.jpg").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do files.push_back(folder + fd.cFileName);
    while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  Wanted = static_cast<int>(files.size());
  if (Wanted == 0) return 1;
  WNDCLASSW wc{};
  wc.lpfnWndProc = Receiver;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QZBenchThumbs";
  RegisterClassW(&wc);
  HWND wnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  auto& manager = GlobalThreadManager();
  manager.RegisterControl(wnd);
  // The PIDLs are made before the clock starts, as a listed folder already has them.
  std::vector<PItemIDList> pidls;
  for (auto& f : files) pidls.push_back(PathToPIDL(nullptr, f));
  Start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto* r = new TThumbnailThreadRequest;
    r->SetPIDL(pidls[i]);
    r->ID = QZRequestThumbnail;
    r->Priority = 50;
    r->Window = wnd;
    r->Formats.Width = r->Formats.Height = box;
    r->SourceOrder = 0;
    manager.AddRequest(r, true);
  }
  MSG msg;
  while (Delivered < Wanted && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  auto ms = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t - Start).count();
  };
  std::printf("files %d\nthumbnails %d\nfirstscreen %.0f\nall %.0f\n", Wanted, WithBitmap,
              ms(Wanted >= 50 ? FirstScreen : All), ms(All));
  manager.UnRegisterControl(wnd);
  FreeGlobalThreadManager();
  return 0;
}
