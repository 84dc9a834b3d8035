#pragma once
// TQZSciMinimap: the document map of the source view. A second, read-only Scintilla control shows
// the main editor's own document (shared, never copied, so a large file costs no second copy)
// zoomed far out, with a half-transparent dark rectangle, bordered in red, over the lines the
// main editor shows. A click centres the main editor on the line clicked, a drag of the rectangle
// scrolls it along, the wheel scrolls it by three lines.
//
// The rectangle is painted by the minimap's editor window itself, after Scintilla has drawn, and
// that window takes every pointer message before Scintilla sees it: no layered child windows,
// which not every system draws inside their parent. The rectangle is recomputed only when the
// host says the main editor scrolled, zoomed, folded or was resized (RefreshScrollPos,
// AdaptOnResize), with a guard against the notifications the minimap's own scrolling raises.
#include <windows.h>

#include <cstdint>

#include "platform/ui/Controls.h"
#include "viewer/scintilla/SciLanguageManager.h"

class TQZSciMinimap : public TCustomControl {
 public:
  static constexpr int MinimapZoom = -8;

  // CreateMinimap: the control fills AParent; with a master, InitMinimap at once.
  TQZSciMinimap(TComponent* AOwner, TWinControl* AParent, TScintilla* AMasterScintilla);
  ~TQZSciMinimap() override;
  std::wstring ClassName() const override { return L"TQZSciMinimap"; }

  TScintilla* Minimap() const;
  TScintilla* MainView() const { return FMainView; }

  // Shows the main editor's document and sets up the zoomed-out look.
  void InitMinimap();
  void RefreshScrollPos() { UpdateVisibleRect(); }
  // Takes the main editor's languages, lexer, keywords and styles.
  void RefreshStyling();
  void AdaptOnResize() { UpdateVisibleRect(); }

  // The rectangle of the main editor's lines, in the control's client coordinates.
  const RECT& VisibleRect() const { return FVisibleRect; }
  bool Dragging() const { return FDragging; }

  // Pointer input over the minimap (Y in the control's client coordinates).
  void OverlayMouseDown(TMouseButton Button, int Y);
  void OverlayMouseMove(int Y);
  void OverlayMouseUp(TMouseButton Button);
  void OverlayMouseWheelUp();
  void OverlayMouseWheelDown();

 protected:
  void Resize() override;

 private:
  class TMinimapEditor;
  void UpdateVisibleRect();
  void CenterVisibleRectOn(int P);
  void ScrollMainViewToPixel(int P);
  void MinimapZoomChanged();
  int MinimapLineHeight();
  void SetVisibleRect(const RECT& R);
  // Draws the rectangle over what Scintilla drew, within Clip (null: everywhere).
  void PaintVisibleRect(HDC DC);

  TMinimapEditor* FMinimap = nullptr;
  TScintilla* FMainView = nullptr;
  bool FUpdating = false;
  RECT FVisibleRect{0, 0, 0, 0};
  bool FDragging = false;
  int FDragOffsetY = 0;
};
