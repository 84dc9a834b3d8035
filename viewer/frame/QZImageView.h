#pragma once
// TQZImageView: the viewer's picture display. It holds one bitmap and draws it centred and
// shrunk to fit the window (never enlarged), on the window colour; without a bitmap it draws a
// message (why a picture could not be shown, or that a display is not available). The viewer
// frame also uses one as the placeholder of the modes whose display is not in the build.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/rtl/Handles.h"
#include "platform/ui/Controls.h"

class TTimer;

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
  // An animation: Frames (32-bit DIBs of one size, taken over) shown in turn, each for its delay
  // in milliseconds, over and over; the first at once. A new bitmap, a message or Clear end it.
  void SetAnimation(std::vector<HBITMAP> Frames, std::vector<int> DelaysMs);
  int FrameCount() const { return static_cast<int>(FFrames.size()); }
  int FrameIndex() const { return FFrame; }

 protected:
  void Paint() override;

 private:
  void StopAnimation();
  void NextFrame();

  HBITMAP FBitmap = nullptr;  // owned unless it is one of FFrames
  std::vector<TGdiObject<HBITMAP>> FFrames;
  std::vector<int> FDelays;
  int FFrame = 0;
  TTimer* FTimer = nullptr;
  int FWidth = 0;
  int FHeight = 0;
  std::wstring FMessage;
  std::wstring FNote;
};

// A copy of a 32-bit top-down DIB turned clockwise (90, 180, 270), or null.
HBITMAP RotateDIB32(HBITMAP Source, int Degrees);

// The frames of an animated GIF as the screen shows them in turn (each one drawn over what the
// previous ones left, as their disposal says), at the picture's full size, and their delays in
// milliseconds. False for a file that is no GIF, cannot be read or holds one frame (the still
// picture path shows it). Frames beyond a memory bound are left out.
bool DecodeGifAnimation(const std::wstring& Path, std::vector<HBITMAP>& Frames, std::vector<int>& DelaysMs);
