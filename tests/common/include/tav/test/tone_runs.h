// The tones of a played sound, one after the other: which of the known
// pitches sounds when, for how long, and at what pitch on each channel. For
// streams whose parts each carry a tone of their own (a radio station's links,
// play-list entries). Native and Windows builds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tav/test/frequency.h"

namespace tav::test {

// A tone expected: its pitch, and its length (0: not measured, as a tone that
// still sounds where the sound stops, or that the sound's start cuts).
struct Tone {
  double hz;
  double seconds;
};

struct ToneRun {
  double left_hz, right_hz, seconds;
};

// The 16-bit stereo sound at `rate` cut into the tones of `known` (nearest
// within 3 %) in 50 ms windows; the windows between two tones (a join, an
// encoder's delay) are shared by both, and runs under 0.2 s are dropped. Each
// tone's pitch is measured over its run less 0.1 s at either end.
inline std::vector<ToneRun> ToneRuns(const std::vector<int16_t>& pcm, const std::vector<double>& known,
                                     double rate = 44100) {
  const auto window = size_t(rate / 20), edge = size_t(rate / 10), frames = pcm.size() / 2;
  std::vector<int> kind;
  for (size_t b = 0; b + window <= frames; b += window) {
    const double hz = ZeroCrossingFrequency(pcm, 2, b, b + window) * rate;
    int k = -1;
    for (size_t i = 0; i < known.size(); ++i)
      if (std::abs(hz - known[i]) < known[i] * 0.03) k = int(i);
    kind.push_back(k);
  }
  struct Span {
    int k;
    size_t first, last;  // windows
  };
  std::vector<Span> spans;
  for (size_t w = 0; w < kind.size(); ++w) {
    if (kind[w] < 0) continue;
    if (!spans.empty() && spans.back().k == kind[w] && w - spans.back().last <= 4)
      spans.back().last = w;
    else
      spans.push_back({kind[w], w, w});
  }
  std::vector<ToneRun> runs;
  for (size_t i = 0; i < spans.size(); ++i) {
    // from the middle of the gap before to the middle of the gap after
    const double from = i == 0 ? 0.0 : double(spans[i - 1].last + 1 + spans[i].first) / 2;
    const double to = i + 1 == spans.size() ? double(kind.size()) : double(spans[i].last + 1 + spans[i + 1].first) / 2;
    const double seconds = (to - from) * double(window) / rate;
    if (seconds < 0.2) continue;
    const size_t a = spans[i].first * window + edge, b = (spans[i].last + 1) * window - std::min(edge, window);
    runs.push_back({ZeroCrossingFrequency(pcm, 2, a, b, 0) * rate, ZeroCrossingFrequency(pcm, 2, a, b, 1) * rate,
                    seconds});
  }
  return runs;
}

inline std::string DescribeRuns(const std::vector<ToneRun>& runs) {
  std::string s;
  char part[64];
  for (const ToneRun& r : runs) {
    std::snprintf(part, sizeof part, "%s%.1f/%.1f Hz %.2f s", s.empty() ? "" : ", ", r.left_hz, r.right_hz, r.seconds);
    s += part;
  }
  return s;
}

// The tones of the sound are `expected`: in order, each at its pitch (1 %) on
// both channels and, where its length is given, as long (0.15 s: an encoder's
// delay and padding). With `more_may_follow` they are the first tones heard.
inline void ExpectTones(const std::vector<int16_t>& pcm, const std::vector<Tone>& expected, const std::string& what,
                        bool more_may_follow = false, double rate = 44100) {
  std::vector<double> known;
  for (const Tone& t : expected) known.push_back(t.hz);
  std::vector<ToneRun> runs = ToneRuns(pcm, known, rate);
  if (more_may_follow && runs.size() > expected.size()) runs.resize(expected.size());
  ASSERT_EQ(runs.size(), expected.size()) << what << ": heard " << DescribeRuns(runs);
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_NEAR(runs[i].left_hz, expected[i].hz, expected[i].hz * 0.01) << what << ", tone " << i << " (left)";
    EXPECT_NEAR(runs[i].right_hz, expected[i].hz, expected[i].hz * 0.01) << what << ", tone " << i << " (right)";
    if (expected[i].seconds > 0) {
      EXPECT_NEAR(runs[i].seconds, expected[i].seconds, 0.15) << what << ", tone " << i;
    }
  }
}

// The links of the test station (net/station.*, three seconds each; see
// tests/audiolib/media/make_network_media.py): 44.1 kHz stereo, 48 kHz
// stereo, 44.1 kHz mono, 22.05 kHz stereo, each a tone of its own. `links`
// whole links from the first, then the next one still sounding when asked.
inline std::vector<Tone> StationLinks(size_t links, bool then_more) {
  static const Tone kLinks[] = {{440, 3}, {550, 3}, {660, 3}, {880, 3}};
  std::vector<Tone> t;
  for (size_t i = 0; i < links; ++i) t.push_back(kLinks[i % 4]);
  if (then_more) t.push_back({kLinks[links % 4].hz, 0});
  return t;
}

}  // namespace tav::test
