// Clicks as the mouse gives them: SendInput puts the moves and the button
// presses in the system's input queue, from which they reach the window under
// the pointer (activating it as a user's click does; two quick clicks on the
// same spot make a double click). Header only (Windows).
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <vector>

namespace tav::test {

namespace detail {

inline INPUT MouseEvent(DWORD flags, LONG x = 0, LONG y = 0) {
  INPUT in = {};
  in.type = INPUT_MOUSE;
  in.mi.dx = x;
  in.mi.dy = y;
  in.mi.dwFlags = flags;
  return in;
}

// A press and release of the left or right button at a point of `window`'s
// client area, `clicks` times.
inline bool Click(HWND window, POINT client, int clicks, bool right) {
  POINT p = client;
  ClientToScreen(window, &p);
  // absolute coordinates run from 0 to 65535 over the primary screen
  const LONG x = LONG((p.x * 65535 + GetSystemMetrics(SM_CXSCREEN) / 2) / (GetSystemMetrics(SM_CXSCREEN) - 1));
  const LONG y = LONG((p.y * 65535 + GetSystemMetrics(SM_CYSCREEN) / 2) / (GetSystemMetrics(SM_CYSCREEN) - 1));
  std::vector<INPUT> in{MouseEvent(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, x, y)};
  for (int k = 0; k < clicks; ++k) {
    in.push_back(MouseEvent(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN));
    in.push_back(MouseEvent(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP));
  }
  return SendInput(UINT(in.size()), in.data(), sizeof(INPUT)) == in.size();
}

}  // namespace detail

// A left click at the centre of a control (a button, say).
inline bool ClickControl(HWND control) {
  RECT r;
  GetClientRect(control, &r);
  return detail::Click(control, {(r.right - r.left) / 2, (r.bottom - r.top) / 2}, 1, false);
}

inline bool ClickAt(HWND window, POINT client) { return detail::Click(window, client, 1, false); }
inline bool DoubleClickAt(HWND window, POINT client) { return detail::Click(window, client, 2, false); }
inline bool RightClickAt(HWND window, POINT client) { return detail::Click(window, client, 1, true); }

}  // namespace tav::test

#endif  // _WIN32
