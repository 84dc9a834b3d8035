#pragma once
// The displays of the viewer frame that other parts of the viewer provide: the source-code view,
// the media player, the preview-handler host and the PDF host. Each plugs in a factory
// (TFrmViewer::SetDisplayFactory); the frame makes the display on first use, inside its viewers
// panel. A mode whose display is not plugged in shows a line saying so.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Graphics.h"

class TControl;
class TWinControl;

enum TViewerDisplayKind { vdkSourceView, vdkPlayer, vdkPreviewHost, vdkSumatraHost, vdkCount };

class IViewerDisplay {
 public:
  virtual ~IViewerDisplay() = default;
  // The display's control (a child of the viewers panel, client-aligned).
  virtual TControl* Control() = 0;
  // Shows the file. False when the display declines it (the source view: no language fits) or
  // cannot show it (LastError says why, for the messages of the player).
  virtual bool Open(const std::wstring& FileName) = 0;
  // Closes what is shown (a player also ends its visualiser, the PDF host its program).
  virtual void Close() = 0;
  virtual std::wstring LastError() const { return std::wstring(); }
  // A media key the frame passes on (TViewerKeyAction: stop, play/pause, play, pause); true
  // when the display acted on it. Only the player does.
  virtual bool MediaCommand(int Action) { (void)Action; return false; }
  // The skin changed: styles and colours again (the source view).
  virtual void ReloadStyles() {}
  // The wave and spectrum colours (background, right, left and middle channel, peaks, difference).
  virtual void SetWaveColors(const std::array<TColor, 6>& Colors) { (void)Colors; }
};

using TViewerDisplayFactory = std::function<std::unique_ptr<IViewerDisplay>(TWinControl* Parent)>;
