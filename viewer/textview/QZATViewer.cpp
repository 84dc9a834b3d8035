/*
 * Sends position and search calls to the viewer's own hex/text control when the mode is between
 * vmodeText and vmodeUnicode, and to the base viewer otherwise. Searches run in the base class; on
 * a hit in those modes, the control is told to follow the new selection.
 */
#include "viewer/textview/QZATViewer.h"

TQZATViewer::TQZATViewer(TComponent* AOwner) : TATViewer(AOwner) {
  // QZBinHex static_casts FBinHex, so the byte-mode branches rely on this control being the one
  // installed here.
  auto* Control = new TQZATBinHex(this);
  Control->Font().SetColor(Font().Color());
  SetBinHex(Control);
}

std::int64_t TQZATViewer::PosOffset() const {
  return ByteMode() ? QZBinHex()->CaretPositionOffset() : TATViewer::PosOffset();
}

void TQZATViewer::SetPosOffset(std::int64_t Value) {
  if (ByteMode())
    QZBinHex()->SetPosOffset(Value);
  else
    TATViewer::SetPosOffset(Value);
}

void TQZATViewer::SetPosPercent(int Value) {
  if (ByteMode())
    QZBinHex()->SetPosPercent(Value);
  else
    TATViewer::SetPosPercent(Value);
}

void TQZATViewer::SetPosLine(std::int64_t Value) {
  if (ByteMode())
    QZBinHex()->SetPosLine(Value);
  else
    TATViewer::SetPosLine(Value);
}

bool TQZATViewer::LineExists(std::int64_t Value) {
  if (!ByteMode()) return true;
  if (Value == 1) return true;
  const std::int64_t O = QZBinHex()->LineOffset(Value);
  // A line must start inside the file: with FileSize 10, a line starting at offset 10 (after a
  // final line break) is rejected.
  return Value > 1 && O >= 0 && O < QZBinHex()->FileSize();
}

bool TQZATViewer::FindFirst(const std::wstring& Text, TATStreamSearchOptions Options, std::int64_t From) {
  const bool Found = TATViewer::FindFirst(Text, Options, From);
  // A miss leaves the control untouched.
  if (Found && ByteMode()) QZBinHex()->UpdateForSelectionBySearch();
  return Found;
}

bool TQZATViewer::FindFirstBytes(const std::string& Bytes, TATStreamSearchOptions Options, std::int64_t From) {
  const bool Found = TATViewer::FindFirstBytes(Bytes, Options, From);
  if (Found && ByteMode()) QZBinHex()->UpdateForSelectionBySearch();
  return Found;
}

bool TQZATViewer::FindNext(bool Backward) {
  const bool Found = TATViewer::FindNext(Backward);
  if (Found && ByteMode()) QZBinHex()->UpdateForSelectionBySearch();
  return Found;
}
