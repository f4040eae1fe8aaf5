/*
 * Converts text between the system code page and UTF-16, and file paths between the engine's
 * 8-bit-or-marked-wide form and wide strings. EngineFileName round-trips a path through the code
 * page to choose its form, WideFileName reverses either form, and ShownPath and ShownFileName
 * build on WideFileName for display.
 */
#include "player/win32/ansi_text.h"

#include <windows.h>

#include "tav/engine/stream_chain.h"
#include "toolkit/win32/base.h"

namespace tav::player {

std::wstring AnsiToWide(std::string_view text) {
  if (text.empty()) return {};
  // Since the length is passed explicitly, the first call counts only the needed characters (no
  // terminator). A count of 0 or less leaves an empty string instead of a negative size.
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

std::string WideToAnsi(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string EngineFileName(std::wstring_view path) {
  std::string narrow = WideToAnsi(path);
  // A character the code page lacks does not survive conversion, so the round trip differs and the
  // marked wide form is returned.
  if (AnsiToWide(narrow) == path) return narrow;
  return std::string(tav::engine::kWideNameMark) + Narrow(path);
}

std::wstring WideFileName(std::string_view name) {
  if (tav::engine::IsWideName(name)) return Widen(name.substr(tav::engine::kWideNameMark.size()));
  return AnsiToWide(name);
}

std::wstring ShownPath(std::string_view name) {
  std::wstring path = WideFileName(name);
  // Only a path with a short name in it is looked up on the disk.
  if (path.find(L'~') != std::wstring::npos) {
    const DWORD n = GetLongPathNameW(path.c_str(), nullptr, 0);
    std::wstring longName(n, L'\0');
    // On success the second call returns the characters written without the terminator, so n - 1.
    // Any other answer, such as a file that is gone, keeps the path as stored.
    if (n > 0 && GetLongPathNameW(path.c_str(), longName.data(), n) == n - 1) {
      longName.resize(n - 1);
      path = std::move(longName);
    }
  }
  return path;
}

std::wstring ShownFileName(std::string_view name) {
  std::wstring path = ShownPath(name);
  // The colon also cuts a drive-relative name such as "C:song.mp3" down to "song.mp3".
  const auto cut = path.find_last_of(L"\\:");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

}  // namespace tav::player
