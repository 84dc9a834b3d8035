#pragma once
// The two controls of the viewer's Windows-preview mode: THostPreviewHandler hosts the preview
// handler that the shell associates with a file's extension, THostThumbnail shows the shell's
// thumbnail when there is no handler but a thumbnail provider.
//
// A preview handler is foreign code loaded into this process, and a bad one must not take the
// viewer with it. So the handler lives on a thread of its own (a single-threaded apartment with
// its own message loop) and draws into a container window of ours; the viewer waits for it only
// a bounded time. A handler that fails, does not answer in time or crashes on that thread leaves
// the control showing "No preview available." and the viewer goes on. A thread stuck inside a
// handler cannot be ended safely: it is left behind, its windows moved out of the viewer.
#include <windows.h>

#include <memory>
#include <string>

#include "foundation/thumbs/ImageExtract.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ExtCtrls.h"

enum TPreviewType { ptNone, ptPreviewHandler, ptThumbnail };

// The class identifiers the shell associates with the file's extension ("" when none).
std::wstring GetPreviewHandlerCLSID(const std::wstring& FileName);
std::wstring GetThumbnailProviderCLSID(const std::wstring& FileName);
// ptPreviewHandler wins over ptThumbnail; false and ptNone when the file has neither.
bool GetPreviewType(const std::wstring& FileName, TPreviewType& PreviewType);

// "No preview available." centred on one line in the window-text colour.
void DrawNoPreview(TCanvas& Canvas, RECT R);

// How long the viewer waits for a handler to load or to unload.
extern DWORD PreviewHandlerWaitMs;

struct TPreviewSession;

class THostPreviewHandler : public TCustomControl {
 public:
  explicit THostPreviewHandler(TComponent* AOwner);
  ~THostPreviewHandler() override;
  std::wstring ClassName() const override { return L"THostPreviewHandler"; }

  const std::wstring& FilePath() const { return FFilePath; }
  // Loads the preview of the file (the control's window is created first).
  void SetFilePath(const std::wstring& Value);
  bool IsLoaded() const { return FLoaded; }
  // Why the last load failed (empty after a success or when the file has no handler).
  const std::wstring& LoadError() const { return FLoadError; }
  // The window the handler draws into (tests).
  HWND ContainerWindow() const { return FContainer; }

 protected:
  void Paint() override;
  void Resize() override;
  void DestroyWnd() override;

 private:
  void UnloadPreviewHandler();
  void PlaceContainer();

  // The stream and the handler belong to the handler's thread; the session holds them there.
  std::shared_ptr<TPreviewSession> FFileStream;  // the session of the handler now shown
  std::wstring FPreviewGUIDStr;
  std::wstring FFilePath;
  bool FLoaded = false;
  std::wstring FLoadError;
  HWND FContainer = nullptr;
};

class THostThumbnail : public TImage {
 public:
  explicit THostThumbnail(TComponent* AOwner);
  std::wstring ClassName() const override { return L"THostThumbnail"; }
  const std::wstring& FilePath() const { return FFilePath; }
  void SetFilePath(const std::wstring& Value);
  bool IsLoaded() const { return FLoaded; }

 private:
  std::wstring FFilePath;
  bool FLoaded = false;
  TThumbRequestFormats AThumb;
};
