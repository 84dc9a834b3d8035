#pragma once
// The cover flow: a row of item previews on a mirror-like floor, the current one facing the
// viewer and the others turned to either side, gliding when the current item changes. TFlyingCow
// holds the items; its TRenderThread draws them with OpenGL into a given window and talks back
// to an events window:
//   5120 (WM_USER + 0x1000), WParam = index: a cover in view wants its preview (sent with a
//        completion callback; at most one outstanding) - answer with SetPreview, or ignore an
//        index that no longer exists;
//   5121 (WM_USER + 0x1001), WParam = index: the current cover has arrived in the centre (posted).
//
// The render array is shared by the two threads under one lock: the main thread changes it (and
// the item list) only while holding it, the render thread holds it through each loop's work on
// it. Previews and texture deletions travel to the render thread, which owns every GL call,
// through two queues; the window's thread never waits for the render thread to take them, so
// that filling, clearing and feeding the covers costs it the same whatever the folder's size.
// Each loop the thread builds what is queued, and works out and draws only the covers that can
// be in view (the others are skipped by their position alone).
// Where no GL context can be made on the window (no display, no pixel format), the thread still
// serves the requests and keeps the scene, draws nothing, and GLAvailable() says so.
//
// The thread draws off the screen, into a bitmap of its own (a memory DC whose pixel format draws
// to a bitmap), copies each finished frame out, and has the given window repainted when the frame
// differs from the one before; the window's thread puts the frame on the screen with GDI
// (PaintFrame) in its WM_PAINT. Under Wine, OpenGL drawn on a child window (of either thread)
// never reached an Xvfb screen, and a pixel format set on a window of another thread had the two
// threads block each other for good. The thread owns no window and sends nothing to another
// thread; the frame has a lock of its own that is held only for copies, so neither thread waits
// for the other's drawing.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "panel/coverflow/unitFlyingCowScene.h"

constexpr UINT WM_COVER_PREVIEW_WANTED = WM_USER + 0x1000;  // 5120
constexpr UINT WM_COVER_CENTRED = WM_USER + 0x1001;         // 5121

class TFlyingCowItem {
 public:
  std::wstring Name;
  std::wstring Kind = L"0";  // "0" no preview yet, "1" preview without alpha, "2" with alpha
  std::wstring Tag;
};

class TFlyingCow;

class TRenderThread {
 public:
  TRenderThread(TFlyingCow& Instance, HWND Window, HWND EventsWindow);
  ~TRenderThread();
  void Start();
  void Terminate();  // asks the thread to end and waits for it

  void PauseRender() { SetRendering(false); }
  void ResumeRender() { SetRendering(true); }
  // Queues the deletion of cover Index's texture / a preview for cover Index (replacing one still
  // queued for it); the thread carries them out in its next loop.
  void DeleteTexture(int Index);
  void SetPreview(int Index, int Width, int Height, const std::uint8_t* Bits, bool IsAlpha);

  // Inside the lock (Lock()): the render array, the current index.
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(fMutex); }
  std::vector<qzcover::TCoverRecord> fItem;
  int fCurrentItem = 0;

  std::atomic<int> fItemUnderMouse{-1};
  std::atomic<long> fMouseX{-1}, fMouseY{-1};
  std::atomic<int> FImageSizeRef{100};
  void SetBackColor(COLORREF Color);
  // After the thread has tried to make its context: whether it has one.
  bool WaitGLReady();
  bool GLAvailable() const { return fGLOk; }
  int TextureCount();         // covers that hold a texture now
  std::uint64_t LoopCount();  // loops the thread has run
  // The next frame as drawn (RGBA rows bottom-up, Width x Height); false without OpenGL.
  bool Snapshot(std::vector<std::uint8_t>& Rgba, int& Width, int& Height);
  // On the window's thread, in its WM_PAINT: the last frame into DC at the client's origin, the
  // rest of Client in BackColor. False when no frame has been drawn yet.
  bool PaintFrame(HDC DC, const RECT& Client, COLORREF BackColor);
  std::atomic<int> fFramesDrawn{0};
  // Covers whose screen position the last frame worked out (the others lay too far out to be
  // seen): what a frame costs follows what is in view, not the number of covers.
  std::atomic<int> fLastFrameCandidates{0};

 private:
  void Execute();
  bool InitGL();
  void ServeRequests();  // inside the lock
  void RenderFrame(std::unique_lock<std::mutex>& L);
  void RenderPass(bool CheckMissings, bool SelectionMode, const RECT& Client);
  void DrawItem(int Index, bool CheckMissings, bool SelectionMode, int W, int& Candidate, double& CandidateDist);
  double ScreenX(float x, float r, int W);
  int PickItem(int X, int Y, const RECT& Client);
  void SetRendering(bool On);
  static void CALLBACK PreviewSentCallback(HWND, UINT, ULONG_PTR Data, LRESULT);
  // The waits of the window's thread for this one: messages this thread (or Wine on its behalf)
  // sends to the window's thread are served meanwhile, else both would wait for good.
  template <class TDone>
  void WaitServingSent(std::unique_lock<std::mutex>& L, TDone Done);
  // The bitmap, its DC and the context for a W x H frame; a larger bitmap takes a new context
  // (and the covers' textures go with the old one: they are asked for again).
  bool MakeSurface(int W, int H);
  void FreeSurface();
  // Copies the finished frame out for the window's thread; L is released meanwhile.
  void PublishFrame(std::unique_lock<std::mutex>& L, int W, int H);
  static void PumpMessages();

  TFlyingCow& fInstance;
  HWND fWindow, fEventsWindow;
  std::thread fThread;
  std::mutex fMutex;
  std::condition_variable fCond;  // loops done, requests taken, context tried
  bool fTerminated = false, fDoRender = true;
  bool fEnded = false;  // the thread has left its loop and released its window
  std::uint64_t fLoops = 0;
  bool fGLTried = false, fGLOk = false;
  HDC fDC = nullptr;  // memory DC holding fBitmap, the context's surface
  HBITMAP fBitmap = nullptr, fOldBitmap = nullptr;
  int fBitmapW = 0, fBitmapH = 0;
  HGLRC fRC = nullptr;
  std::vector<std::uint8_t> fDrawn;  // the frame just drawn, BGRA bottom-up (the thread's own)
  std::mutex fFrameMutex;            // the frame shown, for the window's thread
  std::vector<std::uint8_t> fFrame;
  int fFrameW = 0, fFrameH = 0;
  std::uint32_t fTimer = 0;
  int fSelectedItem = -1;
  // Inside the lock: texture names to delete, previews to build (at most one per cover).
  struct TPreviewRequest {
    int Index = -1, Width = 0, Height = 0;
    std::vector<std::uint8_t> Pixels;  // the texture's RGBA, built on the caller's thread
  };
  std::vector<unsigned> fTexturesToDelete;
  std::vector<TPreviewRequest> fPreviews;
  friend class TFlyingCow;  // keeps the queued previews in step with the covers
  // The covers whose |x| exceeds this lie outside the drawing range (set per frame).
  float fCullX = 1e30f;
  int fCandidates = 0;
  std::atomic<bool> fPendingPreview{false};
  double modelMatrix[16] = {}, projMatrix[16] = {};
  int viewport[4] = {};
  bool MatrixGot = false;
  float FBackColorV4f[4] = {0, 0, 0, 0};
  COLORREF FBackColor = 0;
  std::atomic<bool> fBackChanged{false};
  bool fSnapshotWanted = false;
  std::vector<std::uint8_t> fSnapshot;
  int fSnapshotW = 0, fSnapshotH = 0;
};

class TFlyingCow {
 public:
  TFlyingCow(HWND Window, HWND EventsWindow);
  ~TFlyingCow();
  TFlyingCow(const TFlyingCow&) = delete;
  TFlyingCow& operator=(const TFlyingCow&) = delete;

  void Add(const TFlyingCowItem& Item);
  void Insert(int Index, const TFlyingCowItem& Item);
  void Delete(int Index);
  void Clear();
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return fBeginUpdate; }

  TFlyingCowItem* getItem(int Index);
  int Count();
  int ItemUnderMouse() const { return fThread->fItemUnderMouse; }
  int CurrentItem();
  void SetCurrentItem(int Value);
  // The preview of cover Index: a bottom-up bitmap of 3 bytes per pixel (4 when the item's
  // Kind is "2"), rows padded to 4 bytes. Copied and queued: the render thread builds the
  // texture in its next loop.
  void SetPreview(int Index, int Width, int Height, const std::uint8_t* Bits);
  POINT MousePos() const { return fMousePos; }
  void SetMousePos(POINT P);
  int ImageSizeRef() const { return fThread->FImageSizeRef; }
  void SetImageSizeRef(int V) { fThread->FImageSizeRef = V; }
  COLORREF BackColor() const { return FBackColor; }
  void SetBackColor(COLORREF C);
  bool GLAvailable() { return fThread->WaitGLReady(); }
  TRenderThread& Thread() { return *fThread; }

 private:
  friend class TRenderThread;
  std::unique_ptr<TRenderThread> fThread;
  std::vector<std::unique_ptr<TFlyingCowItem>> fItem;
  bool fBeginUpdate = false;
  POINT fMousePos{-1, -1};
  COLORREF FBackColor = 0;
};
