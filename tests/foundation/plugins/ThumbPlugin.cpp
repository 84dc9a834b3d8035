// A thumbnail plug-in for the tests, built in several variants (QZTP_<VARIANT>): one that draws
// a red (or blue) thumbnail of every ".qzt" file, one that is no plug-in, one without a name,
// one that declines every file and one that crashes while drawing.
#include <windows.h>

namespace {

[[maybe_unused]] BOOL FillDC(HDC DC, COLORREF Color) {
  BITMAP bm{};
  HGDIOBJ bmp = GetCurrentObject(DC, OBJ_BITMAP);
  if (!bmp || !GetObjectW(bmp, sizeof(bm), &bm)) return FALSE;
  RECT r{0, 0, bm.bmWidth, bm.bmHeight};
  HBRUSH b = CreateSolidBrush(Color);
  FillRect(DC, &r, b);
  DeleteObject(b);
  return TRUE;
}

bool IsQzt(const wchar_t* Path) {
  int n = lstrlenW(Path);
  return n > 4 && lstrcmpiW(Path + n - 4, L".qzt") == 0;
}

const wchar_t* const Name = L"Test thumbnails";

}  // namespace

extern "C" {

__declspec(dllexport) BOOL IsPluginForQZ() {
#ifdef QZTP_NOTQZ
  return 0x100;  // only the low byte counts: this is False
#else
  return TRUE;
#endif
}

#ifndef QZTP_NONAME
__declspec(dllexport) void WINAPI PluginName(const wchar_t** Text) { *Text = Name; }
#endif

__declspec(dllexport) BOOL DoYouGiveViewForThumbnail() {
#ifdef QZTP_DECLINE
  return FALSE;
#else
  return TRUE;
#endif
}

__declspec(dllexport) BOOL WINAPI ViewForThumbnail(const wchar_t* Path, HDC DC) {
#ifdef QZTP_CRASH
  (void)DC;
  volatile int* volatile nowhere = nullptr;
  if (IsQzt(Path)) *nowhere = 1;
  return FALSE;
#elif defined(QZTP_BLUE)
  return IsQzt(Path) && FillDC(DC, RGB(0, 0, 255));
#else
  return IsQzt(Path) && FillDC(DC, RGB(255, 0, 0));
#endif
}
}
