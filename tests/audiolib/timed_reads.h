// Reads of a decoding channel as the player's output pump makes them, each one timed: what
// the network tests play through the player's chain and measure.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "bass.h"

namespace tav::test {

// What reads of a stream gave: 16-bit stereo at 44.1 kHz.
struct Reads {
  std::vector<int16_t> pcm;
  double longest_ms = 0;  // the longest single read
  int stalls = 0;         // reads that gave nothing
  bool ended = false;     // a read answered -1
  double seconds() const { return static_cast<double>(pcm.size()) / 2 / 44100; }
  void take(const Reads& more) {
    pcm.insert(pcm.end(), more.pcm.begin(), more.pcm.end());
    longest_ms = std::max(longest_ms, more.longest_ms);
    stalls += more.stalls;
    ended = more.ended;
  }
};

// Reads `seconds` of sound (or until the end), waiting out stalls for at most `give_up_s`
// of wall time, in the output pump's 4608-byte blocks; every read is timed.
inline Reads read_seconds(HSTREAM h, double seconds, double give_up_s = 30) {
  using Clock = std::chrono::steady_clock;
  Reads r;
  const size_t want = static_cast<size_t>(seconds * 44100) * 2;
  std::vector<int16_t> block(4608 / 2);
  const auto deadline = Clock::now() + std::chrono::duration<double>(give_up_s);
  while (r.pcm.size() < want && Clock::now() < deadline) {
    const auto t0 = Clock::now();
    const DWORD n = static_cast<DWORD>(std::min<size_t>(block.size(), want - r.pcm.size()) * 2);
    const DWORD got = BASS_ChannelGetData(h, block.data(), n);
    r.longest_ms = std::max(r.longest_ms, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (got == static_cast<DWORD>(-1)) {
      r.ended = true;
      break;
    }
    if (got == 0) {
      ++r.stalls;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    r.pcm.insert(r.pcm.end(), block.begin(), block.begin() + got / 2);
  }
  return r;
}

}  // namespace tav::test
