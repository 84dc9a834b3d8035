/*
 * Adds a blinking system caret to the byte-mode control it extends. Every caret move ends in
 * PlaceCaretAtPos, which records the caret's text position, client point, row, column and
 * one-based offset. The caret's text position, the anchor (FTextShiftPosition) and the remembered
 * pixel column (FCaretUpDownWishedX) are shared by the key, mouse, scroll and selection handlers.
 * Navigation keys first let the base control scroll, through KeyDownPack, when the caret is at an
 * edge, and then move the caret on the view that results. Scroll hooks place the caret again after
 * a scroll, or hide it while its position is off screen. The caret exists only while the control
 * has focus.
 */
#include "viewer/textview/QZATBinHex.h"

#include <algorithm>

TQZATBinHex::TQZATBinHex(TComponent* AOwner) : TATBinHex(AOwner) {}

// ---------------------------------------------------------------------------------------------
// The caret
// ---------------------------------------------------------------------------------------------

void TQZATBinHex::PlaceCaretAtPos(std::int64_t P) {
  // The upper bound is kept at least DataStart, so clamp never gets a low above its high: with
  // DataStart 0 and an empty file, any P becomes 0.
  P = std::clamp<std::int64_t>(P, DataStart(), std::max<std::int64_t>(DataStart(), FileSize()));
  const POINT Pt = PosToClient(P);
  if (FCaretCreated) {
    SetCaretPos(Pt.x, Pt.y);
    if (!FCaretVisible) ShowCaretNow();
  }
  FCaretPosition = Pt;
  FCaretTextPosition = P;
  PosRowCol(P, FCaretRowNumber, FCaretColumnNumber);
  // One-based: P = 0 gives offset 1.
  FCaretPositionOffset = P + 1;
  // The anchor follows the caret only once after a request, as PlacesReset and SetPosOffset make.
  if (FUpdateTextShiftPosition) {
    FTextShiftPosition = P;
    FMouseStartPos = P;
    FUpdateTextShiftPosition = false;
  }
  if (OnPositionChanged) OnPositionChanged(this);
}

void TQZATBinHex::PlaceCaretAtPoint(int X, int Y) { PlaceCaretAtPos(ClientToPos(X, Y)); }

void TQZATBinHex::ShowCaretNow() {
  // ShowCaret and HideCaret calls accumulate in Windows, so the flag keeps exactly one hide for
  // each show.
  if (FCaretCreated && !FCaretVisible && ShowCaret(HandleValue())) FCaretVisible = true;
}

void TQZATBinHex::HideCaretNow() {
  if (FCaretCreated && FCaretVisible) HideCaret(HandleValue());
  FCaretVisible = false;
}

void TQZATBinHex::KeepCaretInView() {
  // After a vertical scroll hid the caret, an empty selection is set at its position and the caret
  // is placed again.
  if (FCaretVerticallyOutOfView) {
    SetSelection(FCaretTextPosition, 0, true);
    PlaceCaretAtPos(FCaretTextPosition);
    FCaretVerticallyOutOfView = false;
  } else if (FCaretPosition.x < 0 || FCaretPosition.x > ClientWidth()) {
    // Scrolls by the whole negative x, or by the excess past the right edge plus one digit: width
    // 500, x 520, digit 8 scrolls by 28.
    ScrollHorzBy(FCaretPosition.x < 0 ? FCaretPosition.x : FCaretPosition.x - ClientWidth() + DigitWidth());
    PlaceCaretAtPos(FCaretTextPosition);
  }
}

void TQZATBinHex::CaretAfterVerticalScroll() {
  // The caret is hidden rather than moved, so it keeps its text position while the view is away
  // from it.
  if (PosVisible(FCaretTextPosition)) {
    PlaceCaretAtPos(FCaretTextPosition);
    FCaretVerticallyOutOfView = false;
  } else {
    HideCaretNow();
    FCaretVerticallyOutOfView = true;
  }
}

void TQZATBinHex::Redraw() {
  // The caret is hidden during painting and shown again only if it was visible before.
  const bool Was = FCaretVisible;
  HideCaretNow();
  TATBinHex::Redraw();
  if (Was) ShowCaretNow();
}

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------

bool TQZATBinHex::DoKeyDown(WORD& Key, TShiftState Shift) {
  // VK_PRIOR to VK_DOWN are the eight contiguous navigation keys; any other key goes to the base
  // handler with no shift state.
  if (Key < VK_PRIOR || Key > VK_DOWN) return KeyDownPack(Key, 0);
  KeepCaretInView();
  const bool Ctrl = (Shift & ssCtrl) != 0;
  const int H = LineHeight(), W = DigitWidth();
  const POINT C = FCaretPosition;
  const std::int64_t P = FCaretTextPosition;
  bool Pack = false;
  // Pack means the base control should scroll: the caret is at an edge, or Ctrl+Up/Down is
  // pressed, or PgUp/PgDn is pressed without Ctrl.
  switch (Key) {
    case VK_LEFT: Pack = C.x <= 0; break;
    case VK_RIGHT: Pack = C.x >= ClientWidth() - W; break;
    case VK_DOWN: Pack = Ctrl || C.y >= ClientHeight() - 2 * H; break;
    case VK_UP: Pack = Ctrl || C.y <= 0; break;
    case VK_NEXT: Pack = !Ctrl || C.y >= ClientHeight() - 2 * H; break;
    case VK_PRIOR: Pack = !Ctrl || C.y <= 0; break;
    case VK_END: Pack = Ctrl || PosToClient(LineBoundary(P, true, lineTypeLine)).x >= ClientWidth(); break;
    case VK_HOME: Pack = Ctrl || PosToClient(LineBoundary(P, false, lineTypeLine)).x < 0; break;
    default: break;
  }
  if (Pack) KeyDownPack(Key, (Ctrl && (Key == VK_HOME || Key == VK_END)) ? TShiftState(ssCtrl) : TShiftState(0));

  // The second pass moves the caret on the scrolled view. Vertical keys aim at the remembered
  // column X.
  const int X = FCaretUpDownWishedX;
  const int Cs = CharSize();
  bool KeepX = false;
  switch (Key) {
    case VK_NEXT:
    case VK_PRIOR:
      if (!Ctrl)
        PlaceCaretAtPoint(X, C.y);
      else
        PlaceCaretAtPoint(X, Key == VK_NEXT ? ClientHeight() - H : 0);
      break;
    case VK_DOWN:
    // After a scroll the caret keeps its screen row, otherwise it moves one row.
    case VK_UP: PlaceCaretAtPoint(X, Pack ? C.y : (Key == VK_DOWN ? C.y + H : C.y - H)); break;
    case VK_END:
      if (Ctrl) {
        // As setting the offset to the file size does, but the anchor stays (Ctrl+Shift+End).
        if (!PosVisible(FileSize())) TATBinHex::SetPosOffset(FileSize());
        PlaceCaretAtPos(FileSize());
      } else {
        std::int64_t E = LineBoundary(P, true, lineTypeLine);
        // Rows of a fixed width have no line break to stand on: the end is their last character.
        if (RowBytes() && E < FileSize() && E > P) E -= Cs;
        PlaceCaretAtPos(E);
      }
      KeepX = true;
      break;
    case VK_HOME:
      PlaceCaretAtPos(Ctrl ? DataStart() : LineBoundary(P, false, lineTypeLine));
      KeepX = true;
      break;
    case VK_LEFT:
    case VK_RIGHT: {
      std::int64_t N;
      if (Key == VK_LEFT) {
        N = StepChar(P, false);
        if (Ctrl) {
          const std::int64_t S = LineBoundary(P, false, lineTypeWord);
          // At a word start, Ctrl+Left steps one character back, so repeated presses leave the
          // word.
          N = (S == P && P > 0) ? StepChar(P, false) : S;
        }
      } else {
        N = StepChar(P, true);
        if (Ctrl) {
          const std::int64_t E = LineBoundary(P, true, lineTypeWord);
          N = E == P ? StepChar(P, true) : E;
        }
      }
      // The caret moves only when N lies in the data and stays on the caret's screen row; the view
      // scrolls horizontally to keep it visible.
      if (N >= DataStart() && N <= FileSize()) {
        POINT Np = PosToClient(N);
        if (Np.y == FCaretPosition.y) {
          if (Key == VK_LEFT && Np.x < 0) ScrollHorzBy(Np.x);
          if (Key == VK_RIGHT && Np.x > ClientWidth()) ScrollHorzBy(Np.x - ClientWidth());
          PlaceCaretAtPos(N);
        }
      }
      KeepX = true;
      break;
    }
    default: break;
  }
  // Horizontal keys reset the remembered column; vertical keys keep it, so moving through short
  // rows returns to the same x.
  if (KeepX) FCaretUpDownWishedX = FCaretPosition.x;
  KeepCaretInView();
  // With anchor 10 and caret 4, the selection starts at 4 with length 6.
  if (Shift & ssShift) {
    const std::int64_t A = FTextShiftPosition, Cp = FCaretTextPosition;
    SetSelection(std::max<std::int64_t>(0, std::min(A, Cp)), std::abs(Cp - A), false);
  } else {
    SelectNone(true);
    FTextShiftPosition = FCaretTextPosition;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Mouse and scrolling
// ---------------------------------------------------------------------------------------------

void TQZATBinHex::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // A third press within the double-click time after a double click puts the caret at the end of
  // the selection the base control makes.
  if (FMouseTriClick && GetTickCount() - FMouseTriClickTime <= GetDoubleClickTime()) FSetCaretAtSelEnd = true;
  TATBinHex::MouseDown(Button, Shift, X, Y);
  if (Button == mbLeft || Button == mbRight) {
    if (FSetCaretAtSelEnd) {
      PlaceCaretAtPos(SelStart() + SelLength());
      FTextShiftPosition = SelStart();
      FMouseStartPos = SelStart();
    } else {
      PlaceCaretAtPoint(X, Y);
      FTextShiftPosition = FCaretTextPosition;
      FMouseStartPos = FCaretTextPosition;
      FCaretUpDownWishedX = FCaretPosition.x;
    }
  }
  FSetCaretAtSelEnd = false;
}

void TQZATBinHex::DblClick(int X, int Y) {
  // A negative double-click position leaves the event to nothing.
  if (FMouseDblClickPos < 0) return;
  // The word is selected and a third press within the double-click time will select the line.
  TATBinHex::DblClick(X, Y);
  FSetCaretAtSelEnd = true;
  FTextShiftPosition = SelStart();
  FMouseStartPos = SelStart();
}

void TQZATBinHex::MouseMove(TShiftState Shift, int X, int Y) {
  TATBinHex::MouseMove(Shift, X, Y);
  // Only a drag with the left button held, whose press happened on this control, moves the caret.
  if (!(Shift & ssLeft) || !FMouseDown) return;
  PlaceCaretAtPoint(X, Y);
  FCaretUpDownWishedX = FCaretPosition.x;
  DoSelectionChange();
}

void TQZATBinHex::MouseWheelRows(int Rows) {
  TATBinHex::MouseWheelRows(Rows);
  CaretAfterVerticalScroll();
}

void TQZATBinHex::AutoScrollStep() {
  TATBinHex::AutoScrollStep();
  CaretAfterVerticalScroll();
}

void TQZATBinHex::DoScrollMessage(bool Vertical, WORD Code) {
  TATBinHex::DoScrollMessage(Vertical, Code);
  // Horizontal scrolling shifts the caret's client point, so the caret is placed again at the same
  // text position.
  if (Vertical)
    CaretAfterVerticalScroll();
  else
    PlaceCaretAtPos(FCaretTextPosition);
}

void TQZATBinHex::PlacesReset(bool NewFile) {
  FCaretVerticallyOutOfView = false;
  // A new file puts the caret at the start of the data, and the anchor follows it there.
  const std::int64_t P = NewFile ? DataStart() : FCaretTextPosition;
  FUpdateTextShiftPosition = true;
  PlaceCaretAtPos(P);
}

void TQZATBinHex::FocusChanged(bool Focused) {
  if (Focused) {
    // Windows creates the caret hidden, so the flag is cleared before it is placed and shown.
    if (!FCaretCreated) FCaretCreated = CreateCaret(HandleValue(), nullptr, 2, 15) != 0;
    FCaretVisible = false;
    PlaceCaretAtPos(FCaretTextPosition);
    ShowCaretNow();
    DoSelectionChange();
  } else {
    HideCaretNow();
    if (FCaretCreated) DestroyCaret();
    FCaretCreated = false;
  }
}

bool TQZATBinHex::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  return TATBinHex::WndProc(Msg, W, L, Result);
}

// ---------------------------------------------------------------------------------------------
// Selections and positions
// ---------------------------------------------------------------------------------------------

void TQZATBinHex::SelectAll() {
  // Focusing first creates the caret through FocusChanged.
  if (CanFocus()) SetFocus();
  TATBinHex::SelectAll();
}

void TQZATBinHex::SelectLine() {
  if (CanFocus()) SetFocus();
  if (FCaretTextPosition >= 0) SelectLineAtPos(FCaretTextPosition, lineTypeLine);
}

void TQZATBinHex::SelectLineAtPos(std::int64_t Pos, TATLineType Type) {
  TATBinHex::SelectLineAtPos(Pos, Type);
  // The caret goes to the end of the new selection.
  if (SelLength() > 0) PlaceCaretAtPos(SelStart() + SelLength());
}

void TQZATBinHex::UpdateForSelectionBySearch() { PlaceCaretAtPos(SearchResultStart() + SearchResultLength()); }

void TQZATBinHex::SetPosOffset(std::int64_t Value) {
  // Offset 1 or less gives position 0, and any value of the file size or more gives the file size;
  // the view scrolls only when the position is off screen.
  const std::int64_t P = Value >= FileSize() ? FileSize() : std::max<std::int64_t>(0, Value - 1);
  if (!PosVisible(P)) TATBinHex::SetPosOffset(P);
  FUpdateTextShiftPosition = true;
  PlaceCaretAtPos(P);
}

void TQZATBinHex::SetPosLine(std::int64_t Line) {
  const std::int64_t O = LineOffset(Line);
  // A negative offset means the line was not found. Adding 1 converts the position to
  // SetPosOffset's one-based form.
  if (O >= 0) SetPosOffset(O + 1);
}

void TQZATBinHex::SetPosPercent(int Value) {
  Value = std::clamp(Value, 0, 100);
  // With size 1000 and 50, the offset is 500, so the caret lands at position 499.
  SetPosOffset(FileSize() * Value / 100);
}
