// The engine takes addresses as 8-bit text in the system code page and file
// names as 8-bit text or, where the code page cannot hold them, in its wide
// form (tav/engine/stream_chain.h); windows show UTF-16.
#pragma once
#include <string>
#include <string_view>

namespace tav::player {

std::wstring AnsiToWide(std::string_view text);
std::string WideToAnsi(std::wstring_view text);
// A file's path as the engine and the play list keep it: the 8-bit path
// when the system code page holds every character of it, else the wide form
// (never a short 8.3 name: a volume may have none, and the user never saw it).
std::string EngineFileName(std::wstring_view path);
// A file name as the engine keeps it, back in UTF-16 as the system takes it.
std::wstring WideFileName(std::string_view name);
// The whole path as the user named the file: a short (8.3) name written by
// an earlier version is shown in its long form.
std::wstring ShownPath(std::string_view name);
// The file-name part of ShownPath (after its last backslash or colon).
std::wstring ShownFileName(std::string_view name);

}  // namespace tav::player
