#pragma once
// TQZATViewer: the viewer's text view. Its byte modes are drawn by TQZATBinHex (the control with a
// caret), and its positions are the caret's: reading the offset gives the caret's position + 1,
// writing it moves the caret; a search hit puts the caret after the found text.
#include <cstdint>
#include <string>

#include "platform/textview/ATViewer.h"
#include "viewer/textview/QZATBinHex.h"

class TQZATViewer : public TATViewer {
 public:
  explicit TQZATViewer(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TQZATViewer"; }

  TQZATBinHex* QZBinHex() const { return static_cast<TQZATBinHex*>(FBinHex); }

  std::int64_t PosOffset() const override;
  void SetPosOffset(std::int64_t Value) override;
  void SetPosPercent(int Value) override;
  void SetPosLine(std::int64_t Value) override;
  // Whether line Value (from 1) is in the file: a line break at the file's end starts no line.
  // In the modes without lines of their own (web, RTF ...) every line is taken as there.
  bool LineExists(std::int64_t Value);

  bool FindFirst(const std::wstring& Text, TATStreamSearchOptions Options, std::int64_t From) override;
  bool FindFirstBytes(const std::string& Bytes, TATStreamSearchOptions Options, std::int64_t From);
  bool FindNext(bool Backward) override;

 private:
  bool ByteMode() const { return FMode >= vmodeText && FMode <= vmodeUnicode; }
};
