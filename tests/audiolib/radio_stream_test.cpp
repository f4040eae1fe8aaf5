// Network streams as internet-radio listeners meet them, against loopback servers that
// behave as real ones do (net/net_servers.py), natively and under Wine. Each server is
// opened through the player's chain as the engine builds it (decoder with the player's
// flags -> reverse stage playing forwards -> tempo stage, reads on the tempo stage) and
// what is played is measured: a tone per link, its pitch on both channels and its length.
// No read waits on the network, and once a create has failed or a stream is freed the
// server sees no connection and no request any more. An endless stream read for an hour
// of stream time, with refused seeks, plays on sample for sample with flat memory.
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bass.h"
#include "bass_fx.h"
#include "loopback_servers.h"
#include "tav/test/media.h"
#include "tav/test/tone_runs.h"
#include "tav/test/thread_count.h"
#include "timed_reads.h"

namespace {

using Clock = std::chrono::steady_clock;
using tav::test::StationLinks;
using tav::test::Tone;
constexpr DWORD kPlayerDecoderFlags = 0x220084;  // decode, prescan, effects, loop: as the engine opens a URL
constexpr DWORD kPlayerStageFlags = 0x210000;    // decode, free the source
constexpr DWORD kEnded = static_cast<DWORD>(-1);
constexpr double kRate = 44100;
#ifdef _WIN32
// A kept file that went to a temporary file is deleted by the free; Wine takes 115-333 ms
// to delete a few hundred megabytes (natively and from memory it is a few milliseconds).
constexpr double kFreeBoundMs = 500;
#else
constexpr double kFreeBoundMs = 100;
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryIsTheLibrarys = false;  // the sanitizers hold freed memory back
#else
constexpr bool kMemoryIsTheLibrarys = true;
#endif

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }
void rest(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The process's memory in MB (resident; under Wine the larger of committed and resident).
double process_mb() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  return static_cast<double>(std::max(pmc.PagefileUsage, pmc.WorkingSetSize)) / (1 << 20);
#else
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
#endif
}

using tav::test::ThreadCount;

// The player's chain over an address.
struct Chain {
  HSTREAM decoder = 0, reverse = 0, tempo = 0;
  int error = BASS_OK;  // of a create that failed
  double create_s = 0;  // the decoder's create
  double stages_s = 0;  // the two stages' creates over it
};

Chain open_chain(const std::string& url) {
  Chain c;
  const auto t0 = Clock::now();
  c.decoder = BASS_StreamCreateURL(url.c_str(), 0, kPlayerDecoderFlags, nullptr, nullptr);
  c.create_s = seconds_since(t0);
  if (!c.decoder) {
    c.error = BASS_ErrorGetCode();
    return c;
  }
  const auto s0 = Clock::now();
  c.reverse = BASS_FX_ReverseCreate(c.decoder, 2.0f, kPlayerStageFlags);
  EXPECT_NE(c.reverse, 0u) << BASS_ErrorGetCode();
  EXPECT_TRUE(BASS_ChannelSetAttribute(c.reverse, BASS_ATTRIB_REVERSE_DIR, BASS_FX_RVS_FORWARD));
  c.tempo = BASS_FX_TempoCreate(c.reverse, kPlayerStageFlags);
  EXPECT_NE(c.tempo, 0u) << BASS_ErrorGetCode();
  c.stages_s = seconds_since(s0);
  return c;
}

using Played = tav::test::Reads;
using tav::test::read_seconds;

class RadioStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    servers_ = new tav::test::LoopbackServers(TAV_NET_SERVERS, TAV_NET_WORK_DIR);
    if (!servers_->Up()) return;
    // a first stream through the chain: whatever the libraries start once for all
    // streams is running before the rows count the threads
    const Chain c = open_chain(servers_->Http("endless/net/station.mp3"));
    reader_absent_ = !c.decoder && c.error == BASS_ERROR_NOTAVAIL;
    read_seconds(c.tempo, 4);
    BASS_StreamFree(c.tempo);
    rest(300);
  }
  static void TearDownTestSuite() {
    delete servers_;
    servers_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(servers_->Up()) << "the loopback servers did not start";
    if (reader_absent_) GTEST_SKIP() << "this build has no network reader";
  }

  static std::string http(const std::string& path) { return servers_->Http(path); }

  // Lets the server catch up with what the client sent before (0.3 s), waits (2 s at
  // most) until it has no connection open, then checks that no request comes for half a
  // second and that (within 1.5 s) the process has no more threads than before the stream.
  static void expect_nothing_left(const std::string& what, int threads_before) {
    rest(300);
    long open = 0;
    for (int i = 0; i < 100; ++i) {
      open = servers_->Counts()["open"];
      if (open == 0) break;
      rest(20);
    }
    EXPECT_EQ(open, 0) << what << ": connections still open at the server";
    const long requests = servers_->Counts()["requests"];
    rest(500);
    EXPECT_EQ(servers_->Counts()["requests"], requests) << what << ": requests go on";
    int threads = ThreadCount();
    for (int i = 0; i < 75 && threads > threads_before; ++i) {  // a thread on its way out
      rest(20);
      threads = ThreadCount();
    }
    EXPECT_LE(threads, threads_before) << what << ": a thread was left running";
  }

  static inline tav::test::LoopbackServers* servers_ = nullptr;
  static inline bool reader_absent_ = false;
};

}  // namespace

// One row per server kind: what the server does, how it is opened and read, and what a
// listener expects to hear.
TEST_F(RadioStream, EveryServerKindPlaysOrFailsAsAListenerExpects) {
  enum class Outcome { kPlays, kTimeoutOrStalled, kFails };
  struct Row {
    const char* server;
    std::string path;
    Outcome outcome;
    double read_s;              // sound read forwards after the create
    std::vector<Tone> tones;    // what is heard, through the row's own steps
    // steps after the first reads (the stream, what was played so far, the tones to expect)
    std::function<void(const Chain&, Played&, std::vector<Tone>&)> then;
  };
  const double timeout_s = BASS_GetConfig(BASS_CONFIG_NET_TIMEOUT) / 1000.0;
  // Reads on to the end (-1) within 40 s.
  auto to_the_end = [](const Chain& c, Played& p) {
    p.take(read_seconds(c.tempo, 1000, 40));
    EXPECT_TRUE(p.ended) << "no end after " << p.seconds() << " s";
  };
  // A seek beyond the length is refused and the position stays.
  auto refused_seek = [](const Chain& c, double to_s) {
    const QWORD before = BASS_ChannelGetPosition(c.tempo, BASS_POS_BYTE);
    EXPECT_FALSE(BASS_ChannelSetPosition(c.tempo, static_cast<QWORD>(to_s * kRate) * 4, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetPosition(c.tempo, BASS_POS_BYTE), before);
  };
  auto length_s = [](HSTREAM h) {
    return static_cast<double>(BASS_ChannelGetLength(h, BASS_POS_BYTE)) / (kRate * 4);
  };
  const Row rows[] = {
      {"endless MP3 whose links change rate and channels", "endless/net/station.mp3", Outcome::kPlays, 13.5,
       StationLinks(4, true), nullptr},
      {"status line ICY 200 OK with icy-* header lines", "icy/endless/net/station.mp3", Outcome::kPlays, 4,
       StationLinks(1, true), nullptr},
      {"endless MP3 joined in the middle of a frame", "skip/1000/endless/net/station.mp3", Outcome::kPlays, 4,
       StationLinks(1, true), nullptr},
      {"chained Ogg, links at 48 kHz / mono / 22.05 kHz", "endless/net/station.ogg", Outcome::kPlays, 13.5,
       StationLinks(4, true), nullptr},
      {"chained Ogg, each link with a 60 kB picture comment", "endless/net/pictures.ogg", Outcome::kPlays, 13.5,
       StationLinks(4, true), nullptr},
      {"headers, then 40 s of silence", "pause/40/0/net/station.mp3", Outcome::kTimeoutOrStalled, 0, {}, nullptr},
      {"one byte every 50 ms", "trickle/50/net/station.mp3", Outcome::kTimeoutOrStalled, 0, {}, nullptr},
      {"a large file sent as fast as the socket takes, freed after 3 s", "big/200/net/station.mp3", Outcome::kPlays,
       2, {{440, 0}},
       [](const Chain&, Played&, std::vector<Tone>&) { rest(3000); }},
      {"backwards play of an http file with ranges", "range/net/tone20.mp3", Outcome::kPlays, 10, {{440, 20}},
       [&](const Chain& c, Played& p, std::vector<Tone>&) {
         ASSERT_TRUE(BASS_ChannelSetAttribute(c.reverse, BASS_ATTRIB_REVERSE_DIR, BASS_FX_RVS_REVERSE));
         to_the_end(c, p);  // back to the start
       }},
      {"backwards play of chained Ogg over http", "range/net/station.ogg", Outcome::kPlays, 7, {},
       [&](const Chain& c, Played& p, std::vector<Tone>& tones) {
         const bool turned = BASS_ChannelSetAttribute(c.reverse, BASS_ATTRIB_REVERSE_DIR, BASS_FX_RVS_REVERSE);
         std::printf("chained Ogg over http: backwards play %s\n", turned ? "accepted" : "refused");
         if (turned) {
           to_the_end(c, p);  // 660 Hz back to its start, then the first two links backwards
           tones = {{440, 3}, {550, 3}, {660, 2}, {550, 3}, {440, 3}};
         } else {
           p.take(read_seconds(c.tempo, 3));  // refused: it plays on forwards
           EXPECT_FALSE(p.ended);
           tones = StationLinks(3, true);
         }
       }},
      {"an MP3 with half its length announced and an Info frame for the whole", "halflength/net/tone20.mp3",
       Outcome::kPlays, 1, {{440, 10}},
       [&](const Chain& c, Played& p, std::vector<Tone>&) {
         EXPECT_NEAR(length_s(c.tempo), 10.0, 0.1) << "the length the transfer announced";
         refused_seek(c, 15);
         to_the_end(c, p);
         EXPECT_EQ(BASS_ChannelGetPosition(c.tempo, BASS_POS_BYTE), BASS_ChannelGetLength(c.tempo, BASS_POS_BYTE));
       }},
      {"an MP3 behind a 50 MB ID3v2 tag", "id3/50/net/tone20.mp3", Outcome::kPlays, 1, {{440, 20}},
       [&](const Chain& c, Played& p, std::vector<Tone>&) {
         EXPECT_NEAR(length_s(c.tempo), 20.0, 0.05) << "the true length";
         refused_seek(c, 1000);
         to_the_end(c, p);
       }},
      {"an MP3 over http without an Info frame", "net/bare4.mp3", Outcome::kPlays, 1, {{440, 4}},
       [&](const Chain& c, Played& p, std::vector<Tone>&) {
         to_the_end(c, p);
         // the player's end test: position and length equal
         EXPECT_EQ(BASS_ChannelGetPosition(c.tempo, BASS_POS_BYTE), BASS_ChannelGetLength(c.tempo, BASS_POS_BYTE));
         EXPECT_EQ(BASS_ChannelGetPosition(c.decoder, BASS_POS_BYTE), BASS_ChannelGetLength(c.decoder, BASS_POS_BYTE));
       }},
      // last: a loop that went on after the failed create would disturb the rows after it
      {"two addresses redirecting to each other", "loop/1/net/tone20.mp3", Outcome::kFails, 0, {}, nullptr},
  };

  std::printf("%-70s %-8s %8s %8s %8s %9s %9s %8s %6s\n", "server", "answer", "create", "stages", "played",
              "longest", "free", "memory", "reqs");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.server);
    const double memory_before = process_mb();
    const long requests_before = servers_->Counts()["requests"];
    const int threads_before = ThreadCount();
    Chain c = open_chain(http(row.path));
    Played p;
    std::vector<Tone> tones = row.tones;
    char answer[16];
    std::snprintf(answer, sizeof answer, "%s", c.decoder ? "stream" : ("error " + std::to_string(c.error)).c_str());
    EXPECT_LT(c.create_s, timeout_s + 2) << "the create waited beyond the network timeout";
    switch (row.outcome) {
      case Outcome::kFails:
        EXPECT_EQ(c.decoder, 0u);
        EXPECT_NE(c.error, BASS_OK);
        break;
      case Outcome::kTimeoutOrStalled:
        if (!c.decoder) {
          EXPECT_EQ(c.error, BASS_ERROR_TIMEOUT);
        } else {
          // a stream that starts stalled: its reads give nothing, at once, and do not end it
          p = read_seconds(c.tempo, 1, 1);
          EXPECT_FALSE(p.ended);
          EXPECT_GT(p.stalls, 0);
        }
        break;
      case Outcome::kPlays:
        if (!c.decoder) {
          ADD_FAILURE() << "refused, error " << c.error;
          break;
        }
        BASS_CHANNELINFO info{};
        EXPECT_TRUE(BASS_ChannelGetInfo(c.tempo, &info));
        EXPECT_EQ(info.freq, 44100u);
        EXPECT_EQ(info.chans, 2u);
        p = read_seconds(c.tempo, row.read_s);
        EXPECT_NEAR(p.seconds(), row.read_s, 0.001) << "ended " << p.ended;
        if (row.then) row.then(c, p, tones);
        tav::test::ExpectTones(p.pcm, tones, row.server);
        break;
    }
    const double memory = process_mb() - memory_before;  // what the stream holds after its reads
    double free_ms = 0;
    if (c.tempo || c.decoder) {
      const auto f0 = Clock::now();
      EXPECT_TRUE(BASS_StreamFree(c.tempo ? c.tempo : c.decoder));  // the stages free their sources
      free_ms = seconds_since(f0) * 1000;
      EXPECT_LT(free_ms, kFreeBoundMs) << "the free waited";
    }
    EXPECT_LE(p.longest_ms, 50.0) << "a read waited on the network";
    expect_nothing_left(row.server, threads_before);
    const long requests = servers_->Counts()["requests"] - requests_before;
    std::printf("%-70s %-8s %7.2fs %7.2fs %7.2fs %6.1f ms %6.1f ms %5.1f MB %6ld\n", row.server, answer, c.create_s,
                c.stages_s, p.seconds(), p.longest_ms, free_ms, memory, requests);
  }
}

// An endless 128 kbit/s stream (a minute of two rising tones over and over) read for an
// hour of stream time as fast as it comes, with a seek back to its start every five
// minutes, which the stream cannot serve: every seek is refused, the position stays, and
// every sample is the one the decoded source has there. The memory stays flat.
TEST_F(RadioStream, AnHourOfAnEndlessStreamPlaysOnSampleExactThroughRefusedSeeks) {
  // The source decoded from a file of three copies: the first copy as the stream starts,
  // the second as every later round sounds (the decoder carries state across the join).
  const std::string copies = std::string(TAV_NET_WORK_DIR) + "/loop60x3.mp3";
  {
    std::ifstream in(tav::test::MediaPath("net/loop60.mp3"), std::ios::binary);
    const std::string one((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(one.empty());
    std::ofstream(tav::test::LocalPath(copies), std::ios::binary) << one << one << one;
  }
  std::vector<int16_t> source;
  {
    const HSTREAM f = BASS_StreamCreateFile(FALSE, tav::test::LocalPath(copies).c_str(), 0, 0, BASS_STREAM_DECODE);
    ASSERT_NE(f, 0u) << BASS_ErrorGetCode();
    source = read_seconds(f, 200).pcm;
    BASS_StreamFree(f);
  }
  ASSERT_EQ(source.size() % 3, 0u);
  const size_t round = source.size() / 3;  // samples of one copy
  source.resize(2 * round);

  const int threads_before = ThreadCount();
  const HSTREAM h = BASS_StreamCreateURL(http("endless/net/loop60.mp3").c_str(), 0, kPlayerDecoderFlags, nullptr,
                                         nullptr);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  const size_t hour = static_cast<size_t>(3600 * kRate) * 2, every = static_cast<size_t>(300 * kRate) * 2;
  std::vector<int16_t> block(32768);
  size_t done = 0, next_seek = every, mismatched = 0, first_mismatch = 0;
  int seeks = 0, refused = 0;
  double longest_ms = 0, memory_at_5min = 0, memory_peak = 0;
  const auto t0 = Clock::now();
  while (done < hour && seconds_since(t0) < 600) {
    const auto r0 = Clock::now();
    const DWORD got = BASS_ChannelGetData(h, block.data(), static_cast<DWORD>(block.size() * 2));
    longest_ms = std::max(longest_ms, seconds_since(r0) * 1000);
    ASSERT_NE(got, kEnded) << "the endless stream ended after " << done / 2 / kRate << " s";
    if (got == 0) {
      rest(1);
      continue;
    }
    for (size_t i = 0; i < got / 2; ++i, ++done) {
      const size_t at = done < round ? done : round + (done - round) % round;
      if (block[i] != source[at] && mismatched++ == 0) first_mismatch = done;
    }
    if (done >= next_seek) {
      // back to the start, long gone from what an endless stream keeps
      const QWORD position = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
      EXPECT_EQ(position, done * 2);
      ++seeks;
      if (!BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE)) ++refused;
      EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), position) << "after the seek at " << done / 2 / kRate;
      next_seek += every;
      if (memory_at_5min == 0) memory_at_5min = process_mb();
    }
    if (memory_at_5min > 0) memory_peak = std::max(memory_peak, process_mb());
  }
  const double wall = seconds_since(t0);
  std::printf("endless stream: %.1f min of sound in %.1f s; %d seeks back, %d refused; %zu samples differ from the "
              "source (the first at %.3f s); longest read %.1f ms; memory %.1f MB after 5 min, peak %.1f MB "
              "(+%.1f MB)\n",
              done / 2 / kRate / 60, wall, seeks, refused, mismatched, first_mismatch / 2 / kRate, longest_ms,
              memory_at_5min, memory_peak, memory_peak - memory_at_5min);
  RecordProperty("memory_growth_mb", std::to_string(memory_peak - memory_at_5min));
  RecordProperty("wall_seconds", std::to_string(wall));
  EXPECT_GE(done, hour) << "the hour was not read";
  EXPECT_EQ(refused, seeks);
  EXPECT_EQ(mismatched, 0u) << "the first at " << first_mismatch / 2 / kRate << " s";
  if (kMemoryIsTheLibrarys) {
    EXPECT_LT(memory_peak - memory_at_5min, 8.0);
  }
  EXPECT_TRUE(BASS_StreamFree(h));
  expect_nothing_left("the endless stream", threads_before);
}
