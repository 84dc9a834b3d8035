#pragma once
// TQZImageView: the viewer's picture display. It holds one bitmap and draws it centred and
// shrunk to fit the window (never enlarged), on the window colour; without a bitmap it draws a
// message (why a picture could not be shown, or that a display is not available). The viewer
// frame also uses one as the placeholder of the modes whose display is not in the build.
#include <windows.h>

#include <string>

#include "platform/ui/Controls.h"

class TQZImageView : public TCustomControl {
 public:
  explicit TQZImageView(TComponent* AOwner);
  ~TQZImageView() override;
  std::wstring ClassName() const override { return L"TQZImageView"; }

  // Takes the bitmap (a 32-bit top-down DIB section); null clears it.
  void SetBitmap(HBITMAP Bitmap);
  HBITMAP Bitmap() const { return FBitmap; }
  int PictureWidth() const { return FWidth; }
  int PictureHeight() const { return FHeight; }
  // Turns the bitmap clockwise by 90, 180 or 270 degrees.
  void Rotate(int Degrees);
  // Clears the bitmap and shows Text instead.
  void SetMessage(const std::wstring& Text);
  const std::wstring& Message() const { return FMessage; }
  // A line shown above the bitmap (why the picture is incomplete); kept when the bitmap turns,
  // cleared by a message or Clear.
  void SetNote(const std::wstring& Text);
  const std::wstring& Note() const { return FNote; }
  // Clears bitmap, message and note.
  void Clear();

 protected:
  void Paint() override;

 private:
  HBITMAP FBitmap = nullptr;
  int FWidth = 0;
  int FHeight = 0;
  std::wstring FMessage;
  std::wstring FNote;
};

// A copy of a 32-bit top-down DIB turned clockwise (90, 180, 270), or null.
HBITMAP RotateDIB32(HBITMAP Source, int Degrees);
