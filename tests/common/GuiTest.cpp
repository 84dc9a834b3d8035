/*
 * Helpers for GUI tests that send real input, pump the message loop, read back pixels and window
 * counts, and save screenshots. MouseInput and KeyInput build INPUT records, and Send passes each
 * batch to SendInput in one call, then pumps so the effects land before the helper returns. Pump,
 * PumpUntil and PumpFor each loop over ProcessMessages and DoIdle, sleeping in
 * MsgWaitForMultipleObjects between passes. WindowPixels and SaveScreenshot both copy through
 * CopyPixels into a top-down 32-bit DIB, and SaveScreenshot then writes a PNG through WIC.
 */
#include "common/GuiTest.h"

#include <shellapi.h>
#include <wincodec.h>

#include <algorithm>
#include <vector>

namespace qzui_test {

// LastWork moves forward only on passes that found messages, so with QuietMs 30 and a last message
// at t=0 this returns on the first check at or after 30 ms. It returns at once if the application
// is terminated.
void Pump(int QuietMs) {
  DWORD LastWork = GetTickCount();
  for (;;) {
    MSG M;
    bool Any = false;
    while (PeekMessageW(&M, nullptr, 0, 0, PM_NOREMOVE)) {
      Application.ProcessMessages();
      Any = true;
      if (Application.Terminated()) return;
    }
    Application.DoIdle();
    if (Any) LastWork = GetTickCount();
    if (GetTickCount() - LastWork >= static_cast<DWORD>(QuietMs)) return;
    // Sleeps up to 5 ms or until input arrives, so the loop does not spin while waiting for the
    // quiet time.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

bool PumpUntil(const std::function<bool()>& Pred, int TimeoutMs) {
  // The bound is never below kPatienceMs, so a request for 500 ms still waits up to 60000 ms. The
  // unsigned tick difference stays correct across a GetTickCount wrap.
  TimeoutMs = std::max(TimeoutMs, kPatienceMs);
  DWORD Start = GetTickCount();
  for (;;) {
    Application.ProcessMessages();
    Application.DoIdle();
    if (Pred()) return true;
    // Pred is tested once more after the bound passes, so work finished during the last pass still
    // counts as success.
    if (GetTickCount() - Start >= static_cast<DWORD>(TimeoutMs)) return Pred();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

void PumpFor(int Ms) {
  DWORD Start = GetTickCount();
  while (GetTickCount() - Start < static_cast<DWORD>(Ms)) {
    Application.ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  // Unlike Pump, idle work runs only once, after the time is up.
  Application.DoIdle();
}

bool ShowAndWait(TCustomForm& Form, int TimeoutMs) {
  Form.Show();
  HWND W = Form.Handle();
  SetForegroundWindow(W);
  SetActiveWindow(W);
  // Ok reports only this wait. The forced repaint of the window and all its children and the short
  // pump that follows run even when the wait failed.
  bool Ok = PumpUntil([&] { return IsWindowVisible(W) && GetForegroundWindow() == W; }, TimeoutMs);
  RedrawWindow(W, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump(50);
  return Ok;
}

POINT ScreenPoint(TControl* C, int X, int Y) {
  RECT R = C->ClientRect();
  // A negative coordinate means the centre: with a 200x100 client area and X=-1, P.x is 100.
  POINT P{X >= 0 ? X : (R.right - R.left) / 2, Y >= 0 ? Y : (R.bottom - R.top) / 2};
  return C->ClientToScreen(P);
}

namespace {
INPUT MouseInput(POINT P, DWORD Flags, DWORD Data = 0) {
  INPUT I{};
  I.type = INPUT_MOUSE;
  int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  // Absolute input spans 0..65535 over the primary screen. Adding half the divisor rounds: with
  // W=1024, x=1023 gives 65535 and x=0 gives 0. max(1, ...) keeps a one-pixel screen from dividing
  // by zero.
  I.mi.dx = static_cast<LONG>((static_cast<long long>(P.x) * 65535 + (W - 1) / 2) / std::max(1, W - 1));
  I.mi.dy = static_cast<LONG>((static_cast<long long>(P.y) * 65535 + (H - 1) / 2) / std::max(1, H - 1));
  // Every event carries MOVE, so presses and releases also place the pointer at P.
  I.mi.dwFlags = Flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  I.mi.mouseData = Data;
  return I;
}

INPUT KeyInput(WORD Key, bool Up) {
  INPUT I{};
  I.type = INPUT_KEYBOARD;
  I.ki.wVk = Key;
  I.ki.wScan = static_cast<WORD>(MapVirtualKeyW(Key, MAPVK_VK_TO_VSC));
  I.ki.dwFlags = Up ? KEYEVENTF_KEYUP : 0;
  switch (Key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_INSERT:
    // These keys are marked extended so they are not taken for their numeric keypad twins.
    case VK_DELETE: I.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY; break;
    default: break;
  }
  return I;
}

void Send(std::vector<INPUT> In) {
  SendInput(static_cast<UINT>(In.size()), In.data(), sizeof(INPUT));
  // Waits until 30 ms pass with no messages, because SendInput delivers its events a little later.
  Pump(30);
}

DWORD DownFlag(TMouseButton B) {
  return B == mbLeft ? MOUSEEVENTF_LEFTDOWN : B == mbRight ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_MIDDLEDOWN;
}
DWORD UpFlag(TMouseButton B) {
  return B == mbLeft ? MOUSEEVENTF_LEFTUP : B == mbRight ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_MIDDLEUP;
}
}  // namespace

void MoveMouse(POINT P) { Send({MouseInput(P, 0)}); }

void ClickAt(POINT P, TMouseButton B) {
  // The move goes in its own batch so the window under the pointer sees the hover before the
  // press.
  Send({MouseInput(P, 0)});
  Send({MouseInput(P, DownFlag(B)), MouseInput(P, UpFlag(B))});
}

void ClickWith(POINT P, WORD Modifier) {
  Send({MouseInput(P, 0), KeyInput(Modifier, false), MouseInput(P, MOUSEEVENTF_LEFTDOWN),
        MouseInput(P, MOUSEEVENTF_LEFTUP), KeyInput(Modifier, true)});
}

void Click(TControl* C, TMouseButton B, int X, int Y) { ClickAt(ScreenPoint(C, X, Y), B); }

void DoubleClick(TControl* C, int X, int Y) {
  POINT P = ScreenPoint(C, X, Y);
  Send({MouseInput(P, 0)});
  // Both clicks go in one batch, so they arrive well within the double-click time.
  Send({MouseInput(P, MOUSEEVENTF_LEFTDOWN), MouseInput(P, MOUSEEVENTF_LEFTUP), MouseInput(P, MOUSEEVENTF_LEFTDOWN),
        MouseInput(P, MOUSEEVENTF_LEFTUP)});
}

void Drag(POINT From, POINT To, int Steps) {
  Send({MouseInput(From, 0)});
  Send({MouseInput(From, MOUSEEVENTF_LEFTDOWN)});
  for (int i = 1; i <= Steps; ++i) {
    // Integer interpolation: From.x=0, To.x=100, Steps=8, i=3 gives 37, and i=Steps lands exactly
    // on To. With Steps <= 0 no moves are sent, only the press at From and the release at To.
    POINT P{From.x + (To.x - From.x) * i / Steps, From.y + (To.y - From.y) * i / Steps};
    Send({MouseInput(P, 0)});
  }
  Send({MouseInput(To, MOUSEEVENTF_LEFTUP)});
}

void Wheel(TControl* C, int Delta) {
  POINT P = ScreenPoint(C);
  Send({MouseInput(P, 0)});
  // A negative Delta keeps its bit pattern through the cast to DWORD.
  Send({MouseInput(P, MOUSEEVENTF_WHEEL, static_cast<DWORD>(Delta))});
}

void PressKey(WORD Key, TShiftState Shift) {
  std::vector<INPUT> In;
  // Modifiers go down in the order Ctrl, Shift, Alt and come up in reverse, all in the same batch
  // as the key.
  if (Shift & ssCtrl) In.push_back(KeyInput(VK_CONTROL, false));
  if (Shift & ssShift) In.push_back(KeyInput(VK_SHIFT, false));
  if (Shift & ssAlt) In.push_back(KeyInput(VK_MENU, false));
  In.push_back(KeyInput(Key, false));
  In.push_back(KeyInput(Key, true));
  if (Shift & ssAlt) In.push_back(KeyInput(VK_MENU, true));
  if (Shift & ssShift) In.push_back(KeyInput(VK_SHIFT, true));
  if (Shift & ssCtrl) In.push_back(KeyInput(VK_CONTROL, true));
  Send(In);
}

void TypeText(const std::wstring& Text) {
  std::vector<INPUT> In;
  for (wchar_t Ch : Text) {
    INPUT I{};
    I.type = INPUT_KEYBOARD;
    // With KEYEVENTF_UNICODE, wScan carries one UTF-16 unit and wVk stays 0, so a surrogate pair
    // is sent as two separate units.
    I.ki.wScan = Ch;
    I.ki.dwFlags = KEYEVENTF_UNICODE;
    In.push_back(I);
    I.ki.dwFlags |= KEYEVENTF_KEYUP;
    In.push_back(I);
  }
  Send(In);
}

void PostClick(TControl* C, int X, int Y) {
  RECT R = C->ClientRect();
  // Client coordinates, not screen coordinates, and centred by default. MAKELPARAM keeps the low
  // 16 bits of each.
  LPARAM L = MAKELPARAM(X >= 0 ? X : (R.right - R.left) / 2, Y >= 0 ? Y : (R.bottom - R.top) / 2);
  PostMessageW(C->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, L);
  PostMessageW(C->Handle(), WM_LBUTTONUP, 0, L);
  Pump(20);
}

void PostKey(HWND Target, WORD Key) {
  // Sets a repeat count of 1 and the scan code in bits 16-23. The key-up message adds bits 30 and
  // 31, meaning the key was down and is now being released.
  LPARAM L = 1 | (static_cast<LPARAM>(MapVirtualKeyW(Key, MAPVK_VK_TO_VSC)) << 16);
  PostMessageW(Target, WM_KEYDOWN, Key, L);
  PostMessageW(Target, WM_KEYUP, Key, L | (3LL << 30));
  Pump(20);
}

namespace {

// The 32-bit pixels of rectangle R of a device context, row by row, copied with Rop.
std::vector<DWORD> CopyPixels(HDC From, const RECT& R, DWORD Rop) {
  const int W = R.right - R.left, H = R.bottom - R.top;
  if (W <= 0 || H <= 0) return {};
  BITMAPINFO BI{};
  // The negative height makes the DIB top-down, so row 0 of the result is the top row of R.
  BI.bmiHeader = {sizeof BI.bmiHeader, W, -H, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* Bits = nullptr;
  HDC Mem = CreateCompatibleDC(From);
  HBITMAP B = CreateDIBSection(From, &BI, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (!B) {
    DeleteDC(Mem);
    return {};
  }
  HGDIOBJ Old = SelectObject(Mem, B);
  BitBlt(Mem, 0, 0, W, H, From, R.left, R.top, Rop);
  // Makes sure the BitBlt has finished before the bits are read.
  GdiFlush();
  std::vector<DWORD> Pixels(static_cast<const DWORD*>(Bits), static_cast<const DWORD*>(Bits) + W * H);
  SelectObject(Mem, Old);
  DeleteObject(B);
  DeleteDC(Mem);
  return Pixels;
}

}  // namespace

std::vector<DWORD> WindowPixels(HWND Window, bool Whole, const RECT* Part) {
  RECT R;
  if (Part) {
    R = *Part;
  } else if (Whole) {
    GetWindowRect(Window, &R);
    // Window DC coordinates start at the window's top-left corner, so the rectangle is moved to
    // the origin.
    OffsetRect(&R, -R.left, -R.top);
  } else {
    GetClientRect(Window, &R);
  }
  HDC From = Whole ? GetWindowDC(Window) : GetDC(Window);
  std::vector<DWORD> Pixels = CopyPixels(From, R, SRCCOPY);
  ReleaseDC(Window, From);
  // Clears the top byte so each pixel reads 0x00RRGGBB.
  for (DWORD& P : Pixels) P &= 0xFFFFFF;
  return Pixels;
}

bool SaveScreenshot(HWND Window, const std::wstring& PngPath) {
  RECT R;
  if (!GetWindowRect(Window, &R)) return false;
  // Only what lies on the screen: a copy reaching past it (a maximized window's frame) comes
  // back all black under Wine.
  const RECT Screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                    GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                    GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  if (!IntersectRect(&R, &R, &Screen)) return false;
  int W = R.right - R.left, H = R.bottom - R.top;
  if (W <= 0 || H <= 0) return false;
  HDC ScreenDC = GetDC(nullptr);
  // CAPTUREBLT also captures layered windows lying over the rectangle.
  std::vector<DWORD> Pixels = CopyPixels(ScreenDC, R, SRCCOPY | CAPTUREBLT);
  ReleaseDC(nullptr, ScreenDC);
  if (Pixels.empty()) return false;
  // Opaque pixels: the screen copy leaves alpha at 0.
  for (DWORD& P : Pixels) P |= 0xFF000000;

  bool Ok = false;
  // CoUninitialize runs only when this call succeeded, which includes S_FALSE, so the
  // initialization count stays balanced.
  HRESULT Co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IWICImagingFactory* F = nullptr;
  IWICStream* S = nullptr;
  IWICBitmapEncoder* E = nullptr;
  IWICBitmapFrameEncode* Fr = nullptr;
  // The && chain stops at the first failure, and every object created up to that point is released
  // below.
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 reinterpret_cast<void**>(&F))) &&
      SUCCEEDED(F->CreateStream(&S)) && SUCCEEDED(S->InitializeFromFilename(PngPath.c_str(), GENERIC_WRITE)) &&
      SUCCEEDED(F->CreateEncoder(GUID_ContainerFormatPng, nullptr, &E)) &&
      SUCCEEDED(E->Initialize(S, WICBitmapEncoderNoCache)) && SUCCEEDED(E->CreateNewFrame(&Fr, nullptr)) &&
      SUCCEEDED(Fr->Initialize(nullptr)) && SUCCEEDED(Fr->SetSize(static_cast<UINT>(W), static_cast<UINT>(H)))) {
    WICPixelFormatGUID Fmt = GUID_WICPixelFormat32bppBGRA;
    // SetPixelFormat may replace Fmt with the closest format the encoder supports, so pixels are
    // written only if BGRA was kept. The stride is W*4 bytes and the buffer is W*H*4 bytes.
    if (SUCCEEDED(Fr->SetPixelFormat(&Fmt)) && IsEqualGUID(Fmt, GUID_WICPixelFormat32bppBGRA) &&
        SUCCEEDED(Fr->WritePixels(static_cast<UINT>(H), static_cast<UINT>(W) * 4, static_cast<UINT>(W * H * 4),
                                  reinterpret_cast<BYTE*>(Pixels.data()))) &&
        SUCCEEDED(Fr->Commit()) && SUCCEEDED(E->Commit()))
      Ok = true;
  }
  if (Fr) Fr->Release();
  if (E) E->Release();
  if (S) S->Release();
  if (F) F->Release();
  if (SUCCEEDED(Co)) CoUninitialize();
  return Ok;
}

namespace {
BOOL CALLBACK CountChild(HWND, LPARAM L) {
  ++*reinterpret_cast<int*>(L);
  return TRUE;
}
// Counts each top-level window of this process plus all of its descendants, since EnumChildWindows
// walks the whole tree.
BOOL CALLBACK CountTop(HWND W, LPARAM L) {
  DWORD Pid = 0;
  GetWindowThreadProcessId(W, &Pid);
  if (Pid == GetCurrentProcessId()) {
    ++*reinterpret_cast<int*>(L);
    EnumChildWindows(W, CountChild, L);
  }
  return TRUE;
}
int CountProcessWindows() {
  int N = 0;
  EnumWindows(CountTop, reinterpret_cast<LPARAM>(&N));
  // Message-only windows are not top-level windows of the desktop: enumerate them too.
  HWND W = nullptr;
  // Passing the previous W makes FindWindowExW step through the message-only windows one after
  // another.
  while ((W = FindWindowExW(HWND_MESSAGE, W, nullptr, nullptr)) != nullptr) {
    DWORD Pid = 0;
    GetWindowThreadProcessId(W, &Pid);
    if (Pid == GetCurrentProcessId()) ++N;
  }
  return N;
}
}  // namespace

TGuiCounts GuiObjectCounts() {
  TGuiCounts C;
  DWORD G = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  DWORD U = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  // Zero for both is taken to mean the system does not report GUI objects. FromSystem then stays
  // false and both counts come from the fallback below.
  if (G || U) {
    C.Gdi = static_cast<int>(G);
    C.User = static_cast<int>(U);
    C.FromSystem = true;
  } else {
    C.Gdi = GdiObjectsAlive();
    C.User = CountProcessWindows();
  }
  return C;
}

std::wstring ClipboardText() {
  std::wstring Text;
  // Returns empty when the clipboard cannot be opened or holds no CF_UNICODETEXT data.
  if (!OpenClipboard(nullptr)) return Text;
  if (HANDLE H = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* P = static_cast<const wchar_t*>(GlobalLock(H))) Text = P;
    GlobalUnlock(H);
  }
  CloseClipboard();
  return Text;
}

}  // namespace qzui_test
