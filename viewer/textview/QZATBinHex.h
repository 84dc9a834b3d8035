#pragma once
// TQZATBinHex: the byte-mode control of the viewer with a text caret. The control it extends has
// a selection but no caret; this one adds a blinking system caret that the keys and the mouse
// move, Shift selection from an anchor, and positions set and read through the caret (the status
// bar shows the caret's row, column and offset).
//
// Every move of the caret goes through one placement at a text position (PlaceCaretAtPos): the
// point, row, column and offset are taken from there, the anchor follows when asked, and
// OnPositionChanged is raised. The caret keeps the pixel column that vertical moves aim at, and is
// brought back into view before a navigation key acts when the view was scrolled away from it.
#include <cstdint>

#include "platform/textview/ATBinHex.h"

class TQZATBinHex : public TATBinHex {
 public:
  explicit TQZATBinHex(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TQZATBinHex"; }

  TNotifyEvent OnPositionChanged;
  std::int64_t CaretRowNumber() const { return FCaretRowNumber; }
  std::int64_t CaretColumnNumber() const { return FCaretColumnNumber; }
  // The caret's position + 1.
  std::int64_t CaretPositionOffset() const { return FCaretPositionOffset; }
  std::int64_t CaretTextPosition() const { return FCaretTextPosition; }
  POINT CaretPosition() const { return FCaretPosition; }
  bool CaretVisible() const { return FCaretVisible; }
  bool CaretVerticallyOutOfView() const { return FCaretVerticallyOutOfView; }

  void SelectAll() override;
  void SelectLine();
  void SelectLineAtPos(std::int64_t Pos, TATLineType Type) override;
  void UpdateForSelectionBySearch();

  // Offset 1 puts the caret before the first byte; the file size (or more) after the last one.
  // Reading gives the control's own values (the top of the view).
  void SetPosOffset(std::int64_t Value);
  void SetPosLine(std::int64_t Line);
  void SetPosPercent(int Value);

  void Redraw() override;
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 protected:
  bool DoKeyDown(WORD& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void DblClick(int X, int Y) override;
  void MouseWheelRows(int Rows) override;
  void AutoScrollStep() override;
  void DoScrollMessage(bool Vertical, WORD Code) override;
  void FocusChanged(bool Focused) override;
  void PlacesReset(bool NewFile) override;

 private:
  void PlaceCaretAtPos(std::int64_t P);
  void PlaceCaretAtPoint(int X, int Y);
  void KeepCaretInView();
  void CaretAfterVerticalScroll();
  void ShowCaretNow();
  void HideCaretNow();

  std::int64_t FCaretRowNumber = 0;
  std::int64_t FCaretColumnNumber = 0;
  std::int64_t FCaretPositionOffset = 1;
  bool FUpdateTextShiftPosition = false;
  bool FCaretCreated = false;
  bool FCaretVisible = false;
  POINT FCaretPosition{0, 0};
  std::int64_t FCaretTextPosition = 0;
  std::int64_t FTextShiftPosition = 0;
  int FCaretUpDownWishedX = 0;
  bool FCaretVerticallyOutOfView = false;
  bool FSetCaretAtSelEnd = false;
};
