// Building the chain decoder -> reverse stage -> tempo stage -> output stream,
// and moving it: play, pause, stop and seek. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bass.h"

namespace tav::engine {

// A local file's name as the engine and the windows keep it: 8-bit text in
// the system code page, as the audio library takes names, or, for a name the
// code page cannot hold, kWideNameMark followed by the name's UTF-8 text; the
// library is then given the name as UTF-16 with BASS_UNICODE. No full 8-bit
// path begins with the mark.
inline constexpr std::string_view kWideNameMark = "#UTF8:";
bool IsWideName(std::string_view name);

// BASS_StreamCreateFile of a whole local file (not from memory) named in
// either form, with `flags` (BASS_UNICODE is added for a wide name).
HSTREAM CreateFileStream(const std::string& name, DWORD flags);

// Stream flags of the chain.
inline constexpr uint32_t kDecoderFlags = 0x220084;   // decode, prescan, effects, loop
inline constexpr uint32_t kTrackerFlags = 0x220280;   // decode, prescan, ramping, effects
inline constexpr uint32_t kFxStageFlags = 0x210000;   // decode, free the source
inline constexpr float kReverseBlockSeconds = 2.0f;

// Frees the old chain and builds a new one for a file or an address (a
// tracker module when no stream decoder takes it). True when DecodeStream
// exists afterwards, with an OutStream unless the source is 8-bit; when no
// output stream can be made for another source the chain is freed again and
// the answer is false. On failure DecodeStream and OutStream are 0, the
// names are left as they were and OpenError holds the library's error code.
bool OpenStream(const std::string& name, bool isURL);

// "PLAY", "PAUSE" or "STOP" on OutStream (exact); any other text does nothing.
// The library's answer: false when the command failed, for a play above all
// when the output device cannot start (it cannot open its output again).
bool PlayCommand(std::string_view command, bool restart);

// Moves DecodeStream to tenths / 10 seconds; a playing output restarts there,
// a paused or stopped one stays as it is. False when the output was playing
// and cannot start again.
bool SeekTenths(int32_t tenths);

}  // namespace tav::engine
