#pragma once
// A hidden message-only window whose messages go to a handler: where a worker posts to reach the
// thread that created the window (the find engine's end of run, the search model's new items).
// The handler runs on that thread; messages it does not take go to the default procedure.
#include <windows.h>

#include <functional>

class TMessageWindow {
 public:
  // Handler returns true when it took the message.
  explicit TMessageWindow(std::function<bool(UINT Msg, WPARAM WParam, LPARAM LParam)> Handler);
  ~TMessageWindow();
  TMessageWindow(const TMessageWindow&) = delete;
  TMessageWindow& operator=(const TMessageWindow&) = delete;
  HWND Handle() const { return FHandle; }

 private:
  static LRESULT CALLBACK WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  std::function<bool(UINT, WPARAM, LPARAM)> FHandler;
  HWND FHandle = nullptr;
};
