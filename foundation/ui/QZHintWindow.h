#pragma once
// The hint window of the application, of the string trees and of the panels' item info tips:
// the body text (its own line breaks only), an optional bold header line above a rule, and an
// optional thumbnail at the left of the body.
#include <memory>
#include <string>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TQZHintWindow : public THintWindow {
 public:
  explicit TQZHintWindow(TComponent* AOwner);
  std::wstring ClassName() const override { return L"TQZHintWindow"; }

  RECT CalcHintRect(int MaxWidth, const std::wstring& AHint, void* AData) override;
  void ActivateHint(const RECT& Rect, const std::wstring& AHint) override;
  // Hides the window and the thumbnail; Tag becomes -1.
  void HideHint();
  // Shows Thumb (a copy is drawn; null: none) and lays the hint out again at its top-left.
  void UpdateBitmap(const TBitmap* Thumb);

  TComponent* Caller() const { return FCaller; }
  std::wstring WideCaption;
  std::wstring Header;  // the bold first line; empty for none
  int HeaderHeight = 0;
  bool FollowMouse = false;
  TImage* ABitmap = nullptr;  // the thumbnail, made on first use
  bool ThumbnailShowing() const { return ABitmap && ABitmap->Visible(); }

 protected:
  void Paint() override;

 private:
  RECT MeasureText(const std::wstring& Text, int MaxWidth, bool Bold, bool WordBreak);
  TComponent* FCaller;
};
