// Keys as the keyboard gives them: SendInput puts them in the system's input
// queue, from which they reach the focused window of the foreground window
// (key down, the character the message loop makes of it, key up).
// Header only (Windows).
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <string_view>

namespace tav::test {

// Presses and releases one virtual key.
inline bool PressKey(WORD vk) {
  INPUT in[2] = {};
  in[0].type = INPUT_KEYBOARD;
  in[0].ki.wVk = vk;
  in[1] = in[0];
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  return SendInput(2, in, sizeof(INPUT)) == 2;
}

// Types digits and capital letters A-Z, one key each (their virtual keys are
// their own codes).
inline bool TypeKeys(std::wstring_view text) {
  for (wchar_t c : text)
    if (!PressKey(WORD(c))) return false;
  return true;
}

// Types any text, one character at a time, as an input method hands it over
// (the window gets each character; no virtual key stands behind it).
inline bool TypeText(std::wstring_view text) {
  for (wchar_t c : text) {
    INPUT in[2] = {};
    in[0].type = INPUT_KEYBOARD;
    in[0].ki.wScan = c;
    in[0].ki.dwFlags = KEYEVENTF_UNICODE;
    in[1] = in[0];
    in[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    if (SendInput(2, in, sizeof(INPUT)) != 2) return false;
  }
  return true;
}

}  // namespace tav::test

#endif  // _WIN32
