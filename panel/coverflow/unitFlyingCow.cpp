/*
 * Runs the covers' animation and OpenGL drawing on a thread of its own, and hands finished frames
 * to the window's thread as pixels. TFlyingCow is the window-side front: it keeps the items and,
 * under the render thread's lock, edits that thread's cover records, preview queue and current
 * item directly. The thread owns a memory DC with a DIB section and a WGL context. Each loop it
 * serves queued texture uploads and deletions, steps the animation, draws two passes, reads the
 * pixels back and marks the window for repaint. PaintFrame then copies the latest frame under a
 * second lock.
 */
#include "panel/coverflow/unitFlyingCow.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace qzcover;

namespace {
// Waits on the other thread are bounded only to end a wait that has already failed (the thread
// gone); a healthy render loop answers within milliseconds.
constexpr auto kWaitBound = std::chrono::seconds(60);
}  // namespace

// --- TRenderThread ---

TRenderThread::TRenderThread(TFlyingCow& Instance, HWND Window, HWND EventsWindow)
    : fInstance(Instance), fWindow(Window), fEventsWindow(EventsWindow) {}

// Ending the thread first means the surface and context are freed by the thread that made them.
TRenderThread::~TRenderThread() { Terminate(); }

void TRenderThread::Start() {
  // Called once after construction; Execute, and with it every GL call, runs on the new thread.
  fThread = std::thread([this] { Execute(); });
}

void TRenderThread::Terminate() {
  // A thread never started or already joined needs nothing, so the destructor's Terminate after
  // TFlyingCow's own call just returns.
  if (!fThread.joinable()) return;
  {
    std::unique_lock<std::mutex> L(fMutex);
    fTerminated = true;
    fCond.notify_all();
    // Its window goes with it, which can send to this thread.
    WaitServingSent(L, [this] { return fEnded; });
  }
  // Joined only after Execute has set fEnded, that is, after its surface is freed.
  fThread.join();
}

template <class TDone>
void TRenderThread::WaitServingSent(std::unique_lock<std::mutex>& L, TDone Done) {
  // Waits in 5 ms slices and, between them, lets messages sent to this thread be handled:
  // PeekMessage with PM_QS_SENDMESSAGE dispatches pending sent messages. A thread blocked sending
  // to this one can then finish and set the awaited flag, instead of the two waiting on each
  // other. The lock is released around the peek, since a sent message's handler may take it.
  const auto End = std::chrono::steady_clock::now() + kWaitBound;
  while (!Done() && std::chrono::steady_clock::now() < End) {
    if (fCond.wait_for(L, std::chrono::milliseconds(5), Done)) return;
    L.unlock();
    MSG M;
    PeekMessageW(&M, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    L.lock();
  }
}

// Blocks until Execute has tried to make the context, or the thread is ending, and reports whether
// that worked; it is also false when the wait runs out.
bool TRenderThread::WaitGLReady() {
  std::unique_lock<std::mutex> L(fMutex);
  WaitServingSent(L, [this] { return fGLTried || fTerminated; });
  return fGLOk;
}

// Counts the covers that currently hold a texture, read under the scene lock.
int TRenderThread::TextureCount() {
  std::lock_guard<std::mutex> G(fMutex);
  return static_cast<int>(
      std::count_if(fItem.begin(), fItem.end(), [](const TCoverRecord& R) { return R.texture.handle != 0; }));
}

std::uint64_t TRenderThread::LoopCount() {
  std::lock_guard<std::mutex> G(fMutex);
  return fLoops;
}

// Raises fSnapshotWanted and waits; PublishFrame fills fSnapshot as RGBA and clears the flag. Only
// a drawn frame clears it, so while rendering is paused the call waits out the bound and returns
// false.
bool TRenderThread::Snapshot(std::vector<std::uint8_t>& Rgba, int& Width, int& Height) {
  std::unique_lock<std::mutex> L(fMutex);
  WaitServingSent(L, [this] { return fGLTried || fTerminated; });
  if (!fGLOk || fTerminated) return false;
  fSnapshotWanted = true;
  fCond.notify_all();
  WaitServingSent(L, [this] { return !fSnapshotWanted || fTerminated; });
  // Still set means the thread ended or the wait ran out before a frame was drawn.
  if (fSnapshotWanted) return false;
  Rgba = std::move(fSnapshot);
  Width = fSnapshotW;
  Height = fSnapshotH;
  return !Rgba.empty();
}

void TRenderThread::SetRendering(bool On) {
  std::lock_guard<std::mutex> G(fMutex);
  fDoRender = On;
}

// Stores the colour as floats for glClearColor, which only the render thread calls; fBackChanged
// tells it to apply them at the next frame. Alpha is set to 0.
void TRenderThread::SetBackColor(COLORREF Color) {
  std::lock_guard<std::mutex> G(fMutex);
  // A repeated colour returns early only while a change is still pending; once applied, the same
  // colour is stored and flagged again.
  if (Color == FBackColor && fBackChanged) return;
  FBackColor = Color;
  FBackColorV4f[0] = GetRValue(Color) / 255.0f;
  FBackColorV4f[1] = GetGValue(Color) / 255.0f;
  FBackColorV4f[2] = GetBValue(Color) / 255.0f;
  FBackColorV4f[3] = 0;
  fBackChanged = true;
}

// GL textures can only be deleted on the thread whose context is current, so the name is queued
// for ServeRequests and the record's handle is zeroed at once. A queued preview for that index is
// dropped so it cannot recreate the texture.
void TRenderThread::DeleteTexture(int Index) {
  std::lock_guard<std::mutex> G(fMutex);
  if (Index < 0 || Index >= static_cast<int>(fItem.size())) return;
  TCoverTexture& T = fItem[Index].texture;
  if (T.handle) fTexturesToDelete.push_back(T.handle);
  T.handle = 0;
  std::erase_if(fPreviews, [Index](const TPreviewRequest& P) { return P.Index == Index; });
  fCond.notify_all();
}

// The conversion to texture pixels runs in the caller's thread before the lock is taken, so the
// render loop is not held up by it. A newer preview for the same index replaces a queued one
// instead of queuing twice.
void TRenderThread::SetPreview(int Index, int Width, int Height, const std::uint8_t* Bits, bool IsAlpha) {
  const TTextureGeometry G = TextureGeometry(Width, Height, FImageSizeRef);
  std::vector<std::uint8_t> Pixels = TexturePixels(Bits, Width, Height, IsAlpha, G.m, G.n);
  if (Pixels.empty()) return;
  std::lock_guard<std::mutex> L(fMutex);
  // An index that went out of range during the conversion, for example after the items were
  // cleared, is dropped.
  if (fTerminated || Index < 0 || Index >= static_cast<int>(fItem.size())) return;
  auto It =
      std::find_if(fPreviews.begin(), fPreviews.end(), [Index](const TPreviewRequest& P) { return P.Index == Index; });
  if (It == fPreviews.end()) It = fPreviews.insert(fPreviews.end(), TPreviewRequest{});
  It->Index = Index;
  It->Width = Width;
  It->Height = Height;
  It->Pixels = std::move(Pixels);
  fCond.notify_all();
}

// Windows runs this completion on the render thread when that thread next peeks or pumps messages;
// clearing the flag allows the next preview request.
void CALLBACK TRenderThread::PreviewSentCallback(HWND, UINT, ULONG_PTR Data, LRESULT) {
  reinterpret_cast<TRenderThread*>(Data)->fPendingPreview = false;
}

void TRenderThread::PumpMessages() {
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&M);
}

// The context is released and deleted before its DC. The original bitmap is selected back before
// the DC goes, so the DIB section is no longer selected when it is deleted.
void TRenderThread::FreeSurface() {
  if (fRC) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(fRC);
    fRC = nullptr;
  }
  if (fDC) {
    if (fOldBitmap) SelectObject(fDC, fOldBitmap);
    DeleteDC(fDC);
    fDC = nullptr;
  }
  if (fBitmap) DeleteObject(fBitmap);
  fBitmap = fOldBitmap = nullptr;
  fBitmapW = fBitmapH = 0;
}

bool TRenderThread::MakeSurface(int W, int H) {
  FreeSurface();
  // Rounded up, so that a window dragged wider does not take a new context at every step.
  const int BW = (std::max(W, 1) + 255) & ~255, BH = (std::max(H, 1) + 127) & ~127;
  fDC = CreateCompatibleDC(nullptr);
  if (!fDC) return false;
  BITMAPINFO Bi{};
  Bi.bmiHeader.biSize = sizeof Bi.bmiHeader;
  Bi.bmiHeader.biWidth = BW;
  Bi.bmiHeader.biHeight = BH;  // bottom-up, as OpenGL counts rows
  Bi.bmiHeader.biPlanes = 1;
  Bi.bmiHeader.biBitCount = 32;
  Bi.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  fBitmap = CreateDIBSection(fDC, &Bi, DIB_RGB_COLORS, &Bits, nullptr, 0);
  if (!fBitmap) {
    FreeSurface();
    return false;
  }
  fOldBitmap = static_cast<HBITMAP>(SelectObject(fDC, fBitmap));
  PIXELFORMATDESCRIPTOR Pfd{};
  Pfd.nSize = sizeof Pfd;
  Pfd.nVersion = 1;
  // Draws into the selected DIB section rather than a window, so no pixel format is ever set on
  // the window itself.
  Pfd.dwFlags = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL | PFD_SUPPORT_GDI;
  Pfd.iPixelType = PFD_TYPE_RGBA;
  Pfd.cColorBits = 32;
  Pfd.cDepthBits = 16;
  Pfd.iLayerType = PFD_MAIN_PLANE;
  const int Format = ChoosePixelFormat(fDC, &Pfd);
  if (Format && SetPixelFormat(fDC, Format, &Pfd)) fRC = wglCreateContext(fDC);
  if (!fRC || !wglMakeCurrent(fDC, fRC)) {
    FreeSurface();
    return false;
  }
  fBitmapW = BW;
  fBitmapH = BH;
  // The clear colour and fixed state are set on every new context, since a replacement starts from
  // GL's defaults.
  glClearColor(FBackColorV4f[0], FBackColorV4f[1], FBackColorV4f[2], FBackColorV4f[3]);
  glClearDepth(1);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_SCISSOR_TEST);  // only the window's part of the bitmap is cleared and drawn
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  return true;
}

// Sizes the first surface to the window's client area; if the window does not exist, GL setup
// fails as a whole.
bool TRenderThread::InitGL() {
  RECT R{};
  if (!IsWindow(fWindow)) return false;
  GetClientRect(fWindow, &R);
  return MakeSurface(R.right, R.bottom);
}

// Reads the drawn region back as BGRA, the byte order of a 32-bit DIB, with glReadPixels'
// bottom-up rows, so PaintFrame can copy it unchanged. A snapshot request gets a copy with red and
// blue swapped into RGBA.
void TRenderThread::PublishFrame(std::unique_lock<std::mutex>& L, int W, int H) {
  fDrawn.resize(static_cast<size_t>(W) * H * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, W, H, GL_BGRA_EXT, GL_UNSIGNED_BYTE, fDrawn.data());
  if (fSnapshotWanted && fDoRender) {
    fSnapshot.resize(fDrawn.size());
    for (size_t i = 0; i + 3 < fDrawn.size(); i += 4) {
      fSnapshot[i] = fDrawn[i + 2];
      fSnapshot[i + 1] = fDrawn[i + 1];
      fSnapshot[i + 2] = fDrawn[i];
      fSnapshot[i + 3] = fDrawn[i + 3];
    }
    fSnapshotW = W;
    fSnapshotH = H;
    fSnapshotWanted = false;
    fCond.notify_all();
  }
  // Outside the scene's lock: the window's thread may wait on it, and Wine may have it take part
  // in the invalidation.
  L.unlock();
  bool Changed;
  {
    std::lock_guard<std::mutex> G(fFrameMutex);
    Changed = W != fFrameW || H != fFrameH || fDrawn != fFrame;
    if (Changed) {
      // Swapping leaves the previous frame's buffer in fDrawn to be reused by the next resize,
      // instead of allocating a new one each frame.
      fFrame.swap(fDrawn);
      fFrameW = W;
      fFrameH = H;
    }
  }
  // Only the update region is marked: the window's thread paints when it has time, and nothing
  // is sent to it. An unchanged frame (the covers at rest) costs it nothing.
  if (Changed) InvalidateRect(fWindow, nullptr, FALSE);
  L.lock();
}

// Runs on the window's thread and takes only fFrameMutex, so it never waits for a frame being
// drawn; it returns false until the first frame exists.
bool TRenderThread::PaintFrame(HDC DC, const RECT& Client, COLORREF BackColor) {
  std::lock_guard<std::mutex> G(fFrameMutex);
  if (fFrame.empty()) return false;
  BITMAPINFO Bi{};
  Bi.bmiHeader.biSize = sizeof Bi.bmiHeader;
  Bi.bmiHeader.biWidth = fFrameW;
  Bi.bmiHeader.biHeight = fFrameH;
  Bi.bmiHeader.biPlanes = 1;
  Bi.bmiHeader.biBitCount = 32;
  Bi.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(DC, 0, 0, static_cast<DWORD>(fFrameW), static_cast<DWORD>(fFrameH), 0, 0, 0,
                    static_cast<UINT>(fFrameH), fFrame.data(), &Bi, DIB_RGB_COLORS);
  // A window grown since the frame was drawn: the rest in the back colour until the next one.
  HBRUSH Back = CreateSolidBrush(BackColor);
  // Example: a 700x350 frame in a 720x360 client fills a 20-pixel strip on the right (full height)
  // and a 700x10 strip below.
  const RECT Right{fFrameW, 0, Client.right, Client.bottom}, Below{0, fFrameH, fFrameW, Client.bottom};
  if (Right.left < Right.right) FillRect(DC, &Right, Back);
  if (Below.top < Below.bottom) FillRect(DC, &Below, Back);
  DeleteObject(Back);
  return true;
}

// Runs on the render thread with the scene lock held and the context current. Queued deletions are
// done before new textures are generated.
void TRenderThread::ServeRequests() {
  const int Count = static_cast<int>(fItem.size());
  if (fGLOk && !fTexturesToDelete.empty())
    glDeleteTextures(static_cast<GLsizei>(fTexturesToDelete.size()), fTexturesToDelete.data());
  fTexturesToDelete.clear();
  for (TPreviewRequest& P : fPreviews) {
    // Previews are skipped while GL has failed; the queue is cleared anyway, so they are not
    // retried.
    if (P.Index < 0 || P.Index >= Count || !fGLOk) continue;
    TCoverTexture& T = fItem[P.Index].texture;
    const TTextureGeometry G = TextureGeometry(P.Width, P.Height, FImageSizeRef);
    if (static_cast<size_t>(G.m) * G.n * 4 != P.Pixels.size()) continue;  // the size reference changed meanwhile
    // A cover that already has a texture keeps its name and gets new image data.
    if (!T.handle) glGenTextures(1, &T.handle);
    glBindTexture(GL_TEXTURE_2D, T.handle);
    T.w = G.w;
    T.h = G.h;
    T.su = G.su;
    T.sv = G.sv;
    T.tu = G.tu;
    T.tv = G.tv;
    T.age = 0;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, G.m, G.n, 0, GL_RGBA, GL_UNSIGNED_BYTE, P.Pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  fPreviews.clear();
  // At most one texture per loop is freed, the one EvictionCandidate picks; DrawItem raises the
  // age of textures whose covers are not drawn.
  const int Old = EvictionCandidate(fItem);
  if (Old >= 0) {
    if (fGLOk) glDeleteTextures(1, &fItem[Old].texture.handle);
    fItem[Old].texture.handle = 0;
  }
  // Posted, not sent. fSelectedItem remembers the cover already reported, so each arrival in the
  // centre is announced once.
  if (ArrivedInCentre(fItem, fCurrentItem, fSelectedItem)) {
    PostMessageW(fEventsWindow, WM_COVER_CENTRED, static_cast<WPARAM>(fCurrentItem), 0);
    fSelectedItem = fCurrentItem;
  }
}

// Sets up GL on this thread, because a WGL context is current only on the thread that made it
// current, then publishes the result for WaitGLReady and Snapshot.
void TRenderThread::Execute() {
  const bool Ok = InitGL();
  {
    std::lock_guard<std::mutex> G(fMutex);
    fGLOk = Ok;
    fGLTried = true;
  }
  fCond.notify_all();
  fTimer = GetTickCount();
  std::unique_lock<std::mutex> L(fMutex);
  while (!fTerminated) {
    ServeRequests();
    const int Steps = StepsDue(fTimer, GetTickCount());  // while paused the clock runs without steps
    // The window is gone when its parent was destroyed before the view ended this thread.
    const bool Drawing = fDoRender && fGLOk && IsWindow(fWindow);
    // Stepping depends only on fDoRender, so the animation advances even when no frame can be
    // drawn.
    if (fDoRender)
      for (int i = 0; i < Steps; ++i) StepItems(fItem);
    if (Drawing) RenderFrame(L);
    ++fLoops;
    fCond.notify_all();
    // The yield of the loop (and of the frame's two passes while drawing); a request or the end
    // wakes it at once.
    fCond.wait_for(L, std::chrono::milliseconds(Drawing ? 11 : 10),
                   [this] { return fTerminated || !fTexturesToDelete.empty() || !fPreviews.empty(); });
    // Runs the completion callbacks of the preview requests.
    L.unlock();
    PumpMessages();
    L.lock();
  }
  // The surface is freed without the lock, then fEnded is set; Terminate waits for it before join.
  L.unlock();
  FreeSurface();
  std::lock_guard<std::mutex> G(fMutex);
  fEnded = true;
  fCond.notify_all();
}

// Only a window grown beyond the bitmap forces a new surface. A smaller window reuses the old one
// and draws in its lower-left part, which the scissor limits.
void TRenderThread::RenderFrame(std::unique_lock<std::mutex>& L) {
  RECT Client{};
  GetClientRect(fWindow, &Client);
  const int W = std::max<int>(1, Client.right), H = std::max<int>(1, Client.bottom);
  if (W > fBitmapW || H > fBitmapH) {
    // The textures live in the context that goes: the covers ask for their previews again (and
    // names queued for deletion would name the new context's textures).
    for (TCoverRecord& R : fItem) R.texture.handle = 0;
    fTexturesToDelete.clear();
    if (!MakeSurface(W, H)) {
      // After a failure GL stays off for the rest of the thread's life; the loop keeps stepping
      // without drawing.
      fGLOk = false;
      return;
    }
    // The new context was already given the clear colour by MakeSurface.
    fBackChanged = false;
  }
  if (fBackChanged.exchange(false))
    glClearColor(FBackColorV4f[0], FBackColorV4f[1], FBackColorV4f[2], FBackColorV4f[3]);
  MatrixGot = false;  // the projection follows the window's shape
  glScissor(0, 0, W, H);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glViewport(0, 0, W, H);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45, static_cast<double>(W) / H, 0.1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, -0.1f, -3);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1, 1);
  // A cover is drawn when its screen position, its outer edge (x -+ cos r) at a depth of 3 to 6
  // units, lies within one window width of the centre. With a 45 degree field of view one unit
  // at depth d spans H / (2 d tan 22.5) pixels, so beyond |x| = 1 + 6 W / (H / (2 tan 22.5)) none
  // can be: those covers are skipped without projecting them (one unit more for rounding).
  fCullX = 2.0f + 6.0f * static_cast<float>(W) * 2.0f * 0.41421356f / static_cast<float>(H);
  fCandidates = 0;
  // The filled pass also finds the cover without a texture that is most worth a preview request.
  RenderPass(true, false, Client);
  fLastFrameCandidates = fCandidates;
  const long MX = fMouseX, MY = fMouseY;
  // Picking runs between the two passes; a negative mouse coordinate means no position is known,
  // which gives -1.
  fItemUnderMouse = MX >= 0 && MY >= 0 ? PickItem(static_cast<int>(MX), static_cast<int>(MY), Client) : -1;
  glDisable(GL_POLYGON_OFFSET_FILL);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  // The second pass redraws the covers as outlines. The first pass's polygon offset pushed the
  // filled faces back, and GL_LEQUAL lets lines at their depth pass.
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glDepthFunc(GL_LEQUAL);
  RenderPass(false, false, Client);
  glDepthFunc(GL_LESS);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  PublishFrame(L, W, H);
  ++fFramesDrawn;
}

// Covers with x from -2 to 2 count as centred. Others are projected at x shifted by cos r toward
// the centre, at depth -3|sin r|, with the matrices RenderPass cached; a failed projection also
// counts as centred.
double TRenderThread::ScreenX(float x, float r, int W) {
  if (x >= -2 && x <= 2) return W / 2.0;
  const double px = x < -2 ? x + std::cos(r) : x - std::cos(r);
  double wx = 0, wy = 0, wz = 0;
  if (!gluProject(px, 0, -3 * std::fabs(std::sin(r)), modelMatrix, projMatrix, viewport, &wx, &wy, &wz)) return W / 2.0;
  return wx;
}

// The matrices are read once per frame (RenderFrame clears MatrixGot), so the selection pass under
// its pick matrix projects with the drawing pass's matrices.
void TRenderThread::RenderPass(bool CheckMissings, bool SelectionMode, const RECT& Client) {
  if (!MatrixGot) {
    glGetDoublev(GL_MODELVIEW_MATRIX, modelMatrix);
    glGetDoublev(GL_PROJECTION_MATRIX, projMatrix);
    MatrixGot = true;
  }
  if (!SelectionMode) glGetIntegerv(GL_VIEWPORT, viewport);
  if (SelectionMode) glInitNames(), glPushName(0);
  const int W = std::max<int>(1, Client.right);
  int Candidate = -1;
  double CandidateDist = 0;
  for (int I : DrawOrder(static_cast<int>(fItem.size()), fCurrentItem))
    DrawItem(I, CheckMissings, SelectionMode, W, Candidate, CandidateDist);
  if (!CheckMissings) return;
  // Only one request is outstanding at a time: fPendingPreview stays set until the completion
  // callback runs, and a failed send clears it at once.
  if (Candidate >= 0 && !fPendingPreview) {
    fPendingPreview = true;
    if (!SendMessageCallbackW(fEventsWindow, WM_COVER_PREVIEW_WANTED, static_cast<WPARAM>(Candidate), 0,
                              PreviewSentCallback, reinterpret_cast<ULONG_PTR>(this)))
      fPendingPreview = false;
  } else {
    MSG M;
    // Peeking lets the pending completion callback run on this thread even on frames with no new
    // request.
    PeekMessageW(&M, nullptr, 0, 0, PM_NOREMOVE);  // lets the completion callback run
  }
}

// A cover not drawn ages its texture by one each pass it is skipped, while a drawn one is reset to
// 0, which gives EvictionCandidate its order.
void TRenderThread::DrawItem(int Index, bool CheckMissings, bool SelectionMode, int W, int& Candidate,
                             double& CandidateDist) {
  TCoverRecord& R = fItem[Index];
  if (std::fabs(R.x) > fCullX) {
    if (R.texture.handle) ++R.texture.age;
    return;
  }
  ++fCandidates;
  const double Sx = ScreenX(R.x, R.r, W);
  if (!InDrawRange(Sx, W)) {
    if (R.texture.handle) ++R.texture.age;
    return;
  }
  if (!R.texture.handle) {
    if (CheckMissings) {
      // Among covers in range without a texture, the one whose target position (nx, nr) lands
      // nearest the window centre wins, so the cover heading for the front is asked for first.
      const double Dist = std::fabs(ScreenX(R.nx, R.nr, W) - W / 2.0);
      if (Candidate < 0 || Dist < CandidateDist) {
        Candidate = Index;
        CandidateDist = Dist;
      }
    }
    return;
  }
  const TCoverTexture& T = R.texture;
  glBindTexture(GL_TEXTURE_2D, T.handle);
  glEnable(GL_BLEND);
  R.texture.age = 0;
  if (SelectionMode) glLoadName(static_cast<GLuint>(Index));
  const float c = std::cos(R.r), s = std::sin(R.r), w = T.w, h = T.h;
  const float xl = R.x - w * c, xr = R.x + w * c;
  // zl and zr give the depths of the two vertical edges from the rotation; 3 * R.z moves the whole
  // cover back or forward.
  const float zl = -w * s - w + std::fabs(w * s) - 2 + 3 * R.z;
  const float zr = w * s - w + std::fabs(w * s) - 2 + 3 * R.z;
  // Brightness falls with distance from the centre: at x = 0 the cover is white and its reflection
  // 0.5 grey, and at x = 3.5 they are 0.5 and 0.25.
  const float Grey = 0.5f - std::fabs(R.x) / 14, Bright = 1 - std::fabs(R.x) / 7;
  glColor3f(Grey, Grey, Grey);
  // The reflection hangs below y = -0.75 with the v coordinates swapped, so its picture appears
  // mirrored.
  glBegin(GL_QUADS);
  glTexCoord2f(T.su, T.tv), glVertex3f(xl, -0.75f - 2 * h, zl);
  glTexCoord2f(T.tu, T.tv), glVertex3f(xr, -0.75f - 2 * h, zr);
  glTexCoord2f(T.tu, T.sv), glVertex3f(xr, -0.75f, zr);
  glTexCoord2f(T.su, T.sv), glVertex3f(xl, -0.75f, zl);
  glEnd();
  glColor3f(Bright, Bright, Bright);
  // The cover itself, standing on y = -0.75 and twice h tall.
  glBegin(GL_QUADS);
  glTexCoord2f(T.su, T.sv), glVertex3f(xl, -0.75f, zl);
  glTexCoord2f(T.tu, T.sv), glVertex3f(xr, -0.75f, zr);
  glTexCoord2f(T.tu, T.tv), glVertex3f(xr, -0.75f + 2 * h, zr);
  glTexCoord2f(T.su, T.tv), glVertex3f(xl, -0.75f + 2 * h, zl);
  glEnd();
}

// Redraws the covers in GL_SELECT mode through a one-pixel pick matrix at the mouse; H - Y
// converts to GL's upward y. The hit with the smallest minimum depth, the nearest one, wins, and
// its last name is the cover index loaded by DrawItem.
int TRenderThread::PickItem(int X, int Y, const RECT& Client) {
  GLuint Buffer[256] = {};
  const int W = std::max<int>(1, Client.right), H = std::max<int>(1, Client.bottom);
  GLint Vp[4] = {0, 0, W, H};
  glSelectBuffer(256, Buffer);
  glRenderMode(GL_SELECT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluPickMatrix(X, H - Y, 1, 1, Vp);
  gluPerspective(45, static_cast<double>(W) / H, 1, 256);
  glMatrixMode(GL_MODELVIEW);
  RenderPass(false, true, Client);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  const GLint Hits = glRenderMode(GL_RENDER);
  int Result = -1;
  GLuint Best = 0;
  // Each hit: name count, minimum depth, maximum depth, the names.
  for (GLint i = 0, p = 0; i < Hits && p + 2 < 256; ++i) {
    const GLuint Names = Buffer[p], MinZ = Buffer[p + 1];
    if (Names > 0 && p + 3 < 256 && (Result < 0 || MinZ < Best)) {
      Best = MinZ;
      Result = static_cast<int>(Buffer[p + 3 + Names - 1]);
    }
    p += 3 + static_cast<GLint>(Names);
  }
  return Result;
}

// --- TFlyingCow ---

TFlyingCow::TFlyingCow(HWND Window, HWND EventsWindow) {
  // The thread starts at once, so GL setup runs while the caller goes on; GLAvailable-style
  // queries wait for it through WaitGLReady.
  fThread = std::make_unique<TRenderThread>(*this, Window, EventsWindow);
  fThread->Start();
}

// Clearing queues the textures and empties the lists before Terminate waits for the thread to free
// its surface.
TFlyingCow::~TFlyingCow() {
  Clear();
  fThread->Terminate();
}

void TFlyingCow::Add(const TFlyingCowItem& Item) { Insert(Count(), Item); }

// Unless a batch is already open, rendering is paused around the edit. The items, the thread's
// records (InsertRecord also gets the current item) and the queued preview indexes shift together
// under one lock, so they stay aligned: inserting at 2 turns a queued preview for 2 into 3.
void TFlyingCow::Insert(int Index, const TFlyingCowItem& Item) {
  if (!fBeginUpdate) fThread->PauseRender();
  {
    auto L = fThread->Lock();
    Index = std::clamp(Index, 0, static_cast<int>(fItem.size()));
    fItem.insert(fItem.begin() + Index, std::make_unique<TFlyingCowItem>(Item));
    InsertRecord(fThread->fItem, Index, fThread->fCurrentItem);
    for (auto& P : fThread->fPreviews)
      if (P.Index >= Index) ++P.Index;
  }
  if (!fBeginUpdate) fThread->ResumeRender();
}

void TFlyingCow::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  if (!fBeginUpdate) fThread->PauseRender();
  // Runs before the record goes, because it finds the texture by the old index and drops that
  // index's queued preview; later queued indexes shift down by one below.
  fThread->DeleteTexture(Index);
  {
    auto L = fThread->Lock();
    fItem.erase(fItem.begin() + Index);
    RemoveRecord(fThread->fItem, Index, fThread->fCurrentItem);
    for (auto& P : fThread->fPreviews)
      if (P.Index > Index) --P.Index;
  }
  if (!fBeginUpdate) fThread->ResumeRender();
}

void TFlyingCow::Clear() {
  // All at once: the textures go to the thread's queue, the records and the queued previews go.
  if (!fBeginUpdate) fThread->PauseRender();
  {
    auto L = fThread->Lock();
    for (const TCoverRecord& R : fThread->fItem)
      if (R.texture.handle) fThread->fTexturesToDelete.push_back(R.texture.handle);
    fThread->fItem.clear();
    fThread->fPreviews.clear();
    fItem.clear();
    // Wakes the loop so the queued deletions are served at once.
    fThread->fCond.notify_all();
  }
  if (!fBeginUpdate) fThread->ResumeRender();
}

// Pauses before setting the flag; while the flag is set, Insert, Delete and Clear skip their own
// pause and resume.
void TFlyingCow::BeginUpdate() {
  fThread->PauseRender();
  fBeginUpdate = true;
}

void TFlyingCow::EndUpdate() {
  fBeginUpdate = false;
  fThread->ResumeRender();
}

// The lock covers only the lookup; the pointer stays valid while the item remains in fItem.
TFlyingCowItem* TFlyingCow::getItem(int Index) {
  auto L = fThread->Lock();
  return Index >= 0 && Index < static_cast<int>(fItem.size()) ? fItem[Index].get() : nullptr;
}

int TFlyingCow::Count() {
  auto L = fThread->Lock();
  return static_cast<int>(fItem.size());
}

int TFlyingCow::CurrentItem() {
  auto L = fThread->Lock();
  return fThread->fCurrentItem;
}

// UpdateTargets retargets the records from the new current item; the animation moves the covers in
// later steps.
void TFlyingCow::SetCurrentItem(int Value) {
  auto L = fThread->Lock();
  fThread->fCurrentItem = Value;
  UpdateTargets(fThread->fItem, Value);
}

void TFlyingCow::SetPreview(int Index, int Width, int Height, const std::uint8_t* Bits) {
  TFlyingCowItem* Item = getItem(Index);
  if (!Item) return;
  // Kind "2", set by the view for 32-bit bitmaps, selects the alpha conversion.
  fThread->SetPreview(Index, Width, Height, Bits, Item->Kind == L"2");
}

// Written without the scene lock; RenderFrame reads both coordinates when it next picks.
void TFlyingCow::SetMousePos(POINT P) {
  fMousePos = P;
  fThread->fMouseX = P.x;
  fThread->fMouseY = P.y;
}

// The colour is kept here and handed to the thread, which applies it at its next frame.
void TFlyingCow::SetBackColor(COLORREF C) {
  FBackColor = C;
  fThread->SetBackColor(C);
}
