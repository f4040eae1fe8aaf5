// Files read as they arrive (NetworkSource over a scripted network reader): each format
// decodes to exactly what the same file gives from disk, a transfer that breaks off ends
// the stream, and a server that gives no length leaves it unknown where the format has
// none of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bass.h"
#include "channel.h"
#include "decoder.h"
#include "error.h"
#include "library_config.h"
#include "network_source.h"
#include "wait_hook.h"
#ifdef TAV_WITH_BFXS
#include "reverse_reader.h"
#endif
#include "tav/test/files.h"
#include "tav/test/media.h"

namespace tav::audio {
namespace {

// Hands out the bytes in uneven pieces, as a network does; stops early when told to.
class ScriptedReader : public NetReader {
 public:
  ScriptedReader(std::vector<uint8_t> bytes, bool announce, size_t drop_at, bool* closed)
      : bytes_(std::move(bytes)), announce_(announce), drop_at_(std::min(drop_at, bytes_.size())), closed_(closed) {}
  ~ScriptedReader() override {
    if (closed_) *closed_ = true;
  }
  size_t read(void* dst, size_t n) override {
    const size_t piece = std::min({n, drop_at_ - pos_, size_t{1000 + (calls_++ * 7919) % 9000}});
    std::memcpy(dst, bytes_.data() + pos_, piece);
    pos_ += piece;
    return piece;
  }
  uint64_t content_length() const override { return announce_ ? bytes_.size() : kUnknownLength; }

 private:
  std::vector<uint8_t> bytes_;
  bool announce_;
  size_t drop_at_;
  bool* closed_;
  size_t pos_ = 0;
  size_t calls_ = 0;
};

std::vector<float> decode_all(Decoder& d) {
  std::vector<float> out, block(4096 * d.format().channels);
  size_t got;
  while ((got = d.read(block.data(), 4096)) > 0) out.insert(out.end(), block.begin(), block.begin() + got * d.format().channels);
  return out;
}

struct Format {
  const char* file;
  uint32_t ctype;
  bool length_from_header;  // known without the server's length
};

class NetworkStream : public ::testing::TestWithParam<Format> {};

TEST_P(NetworkStream, DecodesExactlyWhatTheFileGivesWithOrWithoutALength) {
  const std::string path = test::MediaPath(GetParam().file);
  const auto bytes = test::ReadFileBytes<std::vector<uint8_t>>(path);
  ASSERT_FALSE(bytes.empty()) << path;
  int error = 0;
  auto from_disk = open_decoder(open_file_source(path, 0, 0), {}, error);
  ASSERT_TRUE(from_disk);
  const std::vector<float> expected = decode_all(*from_disk);

  for (bool announce : {true, false}) {
    bool closed = false;
    auto source = std::make_unique<NetworkSource>(std::make_unique<ScriptedReader>(bytes, announce, SIZE_MAX, &closed),
                                                  nullptr, NetBufferOptions{});
    auto d = open_decoder(std::move(source), {}, error);
    ASSERT_TRUE(d) << GetParam().file << " error " << error;
    EXPECT_EQ(d->format().ctype, GetParam().ctype);
    if (GetParam().length_from_header)
      EXPECT_EQ(d->length_frames(), expected.size() / d->format().channels);
    else
      EXPECT_EQ(d->length_frames(), Decoder::kUnknownLength);
    const std::vector<float> got = decode_all(*d);
    EXPECT_TRUE(got == expected) << GetParam().file << ": " << got.size() << " of " << expected.size();
    d.reset();
    EXPECT_TRUE(closed) << "the connection stays open after the stream is gone";
  }
}

TEST_P(NetworkStream, ATransferThatBreaksOffEndsTheStream) {
  const auto bytes = test::ReadFileBytes<std::vector<uint8_t>>(test::MediaPath(GetParam().file));
  int error = 0;
  bool closed = false;
  auto d = open_decoder(
      std::make_unique<NetworkSource>(std::make_unique<ScriptedReader>(bytes, true, bytes.size() * 7 / 8, &closed),
                                      nullptr, NetBufferOptions{}),
      {}, error);
  ASSERT_TRUE(d) << error;
  const size_t frames = decode_all(*d).size() / d->format().channels;
  EXPECT_GT(frames, 0u);
  EXPECT_LT(frames, 44100u * 2 * 95 / 100);  // short of the 2 s
  EXPECT_EQ(d->read(std::vector<float>(64).data(), 16), 0u);
  d.reset();
  EXPECT_TRUE(closed);
}

INSTANTIATE_TEST_SUITE_P(Media, NetworkStream,
                         ::testing::Values(Format{"tone44k_stereo.wav", BASS_CTYPE_STREAM_WAV, true},
                                           Format{"tone44k_stereo.mp3", BASS_CTYPE_STREAM_MP3, true},
                                           Format{"tone44k_stereo.ogg", BASS_CTYPE_STREAM_OGG, false}),
                         [](const auto& info) {
                           std::string n = info.param.file;
                           return n.substr(n.size() - 3);
                         });

TEST(NetworkSource, ReportsEveryBlockInOrderAndTheEnd) {
  std::vector<uint8_t> bytes(100000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31);
  std::vector<uint8_t> seen;
  int ends = 0;
  {
    NetworkSource source(std::make_unique<ScriptedReader>(bytes, false, SIZE_MAX, nullptr), nullptr, NetBufferOptions{},
                         [&](const void* data, size_t n) {
                           if (!data) ++ends;
                           else seen.insert(seen.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
                         });
    std::vector<uint8_t> head(10);
    ASSERT_EQ(source.read(head.data(), 10), 10u);
    EXPECT_TRUE(source.seek(0));  // the start stays readable
    std::vector<uint8_t> all(200000);
    EXPECT_EQ(source.read(all.data(), all.size()), bytes.size());
    EXPECT_EQ(source.size(), bytes.size());
  }  // the download thread has left
  EXPECT_EQ(seen, bytes);
  EXPECT_EQ(ends, 1);
}

// The byte at stream offset i.
uint8_t pattern(uint64_t i) { return static_cast<uint8_t>((i * 7) % 251); }

// A server: the pattern from an offset, endless or up to `length`; it sends only while
// its gate is open (a stalled server) and gives up when aborted.
struct Server {
  std::mutex mutex;
  std::condition_variable cv;
  uint64_t allowed = UINT64_MAX;  // the gate: bytes of the stream it may send
  uint64_t sent = 0;
  uint64_t length = UINT64_MAX;
  const std::vector<uint8_t>* file = nullptr;  // sent in place of the pattern (its length, too)
  bool can_seek = true;
  bool announce = true;  // the length, where there is one
  std::vector<uint64_t> connects;
  int aborts = 0;
  int opened = 0;
  int closed = 0;

  // A download thread left to end by itself may still hold a connection: wait for it.
  ~Server() {
    std::unique_lock lock(mutex);
    cv.wait_for(lock, std::chrono::seconds(5), [&] { return closed == opened; });
  }

  void allow(uint64_t upto) {
    std::lock_guard lock(mutex);
    allowed = upto;
    cv.notify_all();
  }
};

class ServedReader : public NetReader {
 public:
  ServedReader(Server& server, uint64_t from) : server_(server), pos_(from) {
    std::lock_guard lock(server_.mutex);
    ++server_.opened;
  }
  ~ServedReader() override {
    std::lock_guard lock(server_.mutex);
    ++server_.closed;
    server_.cv.notify_all();
  }
  size_t read(void* dst, size_t n) override {
    std::unique_lock lock(server_.mutex);
    server_.cv.wait(lock, [&] { return aborted_ || pos_ < server_.allowed || pos_ >= server_.length; });
    if (aborted_ || pos_ >= server_.length) return 0;
    n = static_cast<size_t>(std::min<uint64_t>({n, server_.allowed - pos_, server_.length - pos_, 5000}));
    for (size_t i = 0; i < n; ++i)
      static_cast<uint8_t*>(dst)[i] = server_.file ? (*server_.file)[pos_ + i] : pattern(pos_ + i);
    pos_ += n;
    server_.sent += n;
    return n;
  }
  uint64_t content_length() const override {
    return server_.length == UINT64_MAX || !server_.announce ? kUnknownLength : server_.length - pos_;
  }
  void abort() override {
    std::lock_guard lock(server_.mutex);
    aborted_ = true;
    ++server_.aborts;
    server_.cv.notify_all();
  }

 private:
  Server& server_;
  uint64_t pos_;
  bool aborted_ = false;
};

NetworkSource::Reconnect reconnect_to(Server& server) {
  return [&server](uint64_t from, int& error) -> std::unique_ptr<NetReader> {
    {
      std::lock_guard lock(server.mutex);
      if (!server.can_seek) {
        error = BASS_ERROR_NOTAVAIL;
        return nullptr;
      }
      server.connects.push_back(from);
    }
    return std::make_unique<ServedReader>(server, from);
  };
}

NetBufferOptions small_buffer() {
  NetBufferOptions o;
  o.capacity = 128 * 1024;
  o.prebuffer = 96 * 1024;
  o.timeout_ms = 2000;
  return o;
}

// Reads `n` bytes as the update thread does (never waiting), checking every byte.
void read_pattern(NetworkSource& s, uint64_t n) {
  std::vector<uint8_t> block(4096);
  uint64_t done = 0;
  while (done < n) {
    const size_t got = s.read(block.data(), static_cast<size_t>(std::min<uint64_t>(block.size(), n - done)));
    for (size_t i = 0; i < got; ++i)
      ASSERT_EQ(block[i], pattern(s.tell() - got + i)) << "at " << s.tell() - got + i;
    done += got;
    if (got == 0) std::this_thread::yield();
  }
}

TEST(NetworkBuffer, AnEndlessStreamHoldsTheSameMemoryHoweverLongItPlays) {
  Server server;
  NetworkSource s(std::make_unique<ServedReader>(server, 0), reconnect_to(server), small_buffer());
  s.opened(0);
  const uint64_t total = 64ull << 20;
  read_pattern(s, total);
  EXPECT_EQ(s.held_bytes(), small_buffer().capacity);
  std::lock_guard lock(server.mutex);
  // what was fetched beyond what was read fits in the buffer
  EXPECT_LE(server.sent, total + small_buffer().capacity);
}

TEST(NetworkBuffer, ARunDryStreamStallsWithoutWaitingAndGoesOnAfterThePrebuffer) {
  Server server;
  server.allowed = 200000;
  NetworkSource s(std::make_unique<ServedReader>(server, 0), reconnect_to(server), small_buffer());
  s.opened(0);
  read_pattern(s, 200000 - NetworkSource::kMinAhead + 1);
  EXPECT_TRUE(s.stalled());
  read_pattern(s, NetworkSource::kMinAhead - 1);  // what is there can still be read
  std::vector<uint8_t> block(4096);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(s.read(block.data(), block.size()), 0u);  // nothing more: no wait
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20));

  server.allow(200000 + 50000);  // a trickle below the prebuffer
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(s.stalled());
  server.allow(UINT64_MAX);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (s.stalled() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(s.stalled());
  read_pattern(s, 500000);  // and the bytes go on where they stopped
}

// An endless stream (no length): seeks inside the ring are served; others are refused
// without a connection, and the stream goes on where it was.
TEST(NetworkBuffer, AnEndlessRingServesSeeksInsideAndRefusesTheRestWithoutConnecting) {
  Server server;
  NetworkSource s(std::make_unique<ServedReader>(server, 0), reconnect_to(server), small_buffer());
  s.opened(0);
  read_pattern(s, 1000000);
  ASSERT_TRUE(s.seek(1000000 - 20000));  // kept behind the reader
  read_pattern(s, 50000);
  for (uint64_t target : {uint64_t{1234}, uint64_t{5000000}}) {  // long gone; far ahead
    const uint64_t at = s.tell();
    EXPECT_FALSE(s.seek(target)) << target;
    EXPECT_EQ(s.seek_error(), BASS_ERROR_NOTAVAIL);
    EXPECT_EQ(s.tell(), at);
    read_pattern(s, 10000);
  }
  std::lock_guard lock(server.mutex);
  EXPECT_TRUE(server.connects.empty());
}

// A file whose length was announced is kept whole as it arrives, past the memory bound in a
// temporary file: seeks back never connect. A seek far ahead of what has arrived connects
// from there on the seeking thread; one inside a read (held-only) is refused at once.
TEST(NetworkBuffer, AKeptFileServesSeeksWithinWhatArrivedWithoutConnecting) {
  Server server;
  server.length = 64u << 20;
  server.allowed = 3u << 20;
  NetBufferOptions options = small_buffer();
  options.memory_limit = 1u << 20;
  NetworkSource s(std::make_unique<ServedReader>(server, 0), reconnect_to(server), options);
  s.opened(0);
  read_pattern(s, 2u << 20);
  ASSERT_TRUE(s.seek(3u << 20));  // the last byte the server sends: about to arrive
  EXPECT_TRUE(s.in_temp_file());
  EXPECT_EQ(s.held_bytes(), 0u);  // nothing of it in memory
  ASSERT_TRUE(s.seek(1234));
  read_pattern(s, 300000);
  {
    std::lock_guard lock(server.mutex);
    EXPECT_TRUE(server.connects.empty());
  }
  {
    HeldOnlyScope held(&s);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.seek(6u << 20));
    const double held_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("a held-only seek beyond what has arrived: refused in %.3f ms\n", held_ms);
    EXPECT_EQ(s.seek_error(), BASS_ERROR_NOTAVAIL);
    EXPECT_TRUE(s.seek(1000));  // what is held is served
  }
  ASSERT_TRUE(s.seek(60u << 20));  // far ahead (seconds away at any rate it had): from the server again
  server.allow(UINT64_MAX);
  read_pattern(s, 10000);
  server.allow(1u << 20);
  ASSERT_TRUE(s.seek(1234));  // before the new connection's start: again
  read_pattern(s, 10000);
  {
    std::lock_guard lock(server.mutex);
    EXPECT_EQ(server.connects, (std::vector<uint64_t>{60u << 20, 1234}));
  }
  EXPECT_FALSE(s.seek((64u << 20) + 1));  // beyond the length
  EXPECT_EQ(s.seek_error(), BASS_ERROR_POSITION);

  // a server that cannot seek refuses what needs a connection; the stream goes on
  server.can_seek = false;
  const uint64_t at = s.tell();
  EXPECT_FALSE(s.seek(7u << 20));
  EXPECT_EQ(s.seek_error(), BASS_ERROR_NOTAVAIL);
  EXPECT_EQ(s.tell(), at);
  read_pattern(s, 10000);
}

TEST(NetworkBuffer, FreeingEndsTheDownloadPromptlyWhileTheServerIsSilent) {
  Server server;
  server.allowed = 10000;
  auto s = std::make_unique<NetworkSource>(std::make_unique<ServedReader>(server, 0), reconnect_to(server), small_buffer());
  s->opened(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto t0 = std::chrono::steady_clock::now();
  s.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    {
      std::lock_guard lock(server.mutex);
      if (server.closed == 1 || std::chrono::steady_clock::now() > deadline) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard lock(server.mutex);
  EXPECT_GE(server.aborts, 1);
  EXPECT_EQ(server.closed, 1) << server.aborts;  // the connection is closed
}

// A client that does not give up when aborted: its second read returns a block only when
// the test lets it, long after the stream was freed.
class HeldReader : public NetReader {
 public:
  HeldReader(std::promise<void>& entered, std::shared_future<void> release, std::promise<void>& gone)
      : entered_(entered), release_(std::move(release)), gone_(gone) {}
  ~HeldReader() override { gone_.set_value(); }
  size_t read(void* dst, size_t n) override {
    if (calls_ == 2) return 0;
    if (calls_++ == 1) {
      entered_.set_value();
      release_.wait();
    }
    n = std::min<size_t>(n, 1000);
    std::memset(dst, 1, n);
    return n;
  }
  uint64_t content_length() const override { return kUnknownLength; }

 private:
  std::promise<void>& entered_;
  std::shared_future<void> release_;
  std::promise<void>& gone_;
  int calls_ = 0;
};

TEST(NetworkSource, TheProgressProcedureIsNotCalledOnceTheStreamIsFreed) {
  std::promise<void> entered, release, gone;
  std::atomic<bool> freed{false};
  std::atomic<int> calls{0}, late_calls{0};
  auto source = std::make_unique<NetworkSource>(
      std::make_unique<HeldReader>(entered, release.get_future().share(), gone), nullptr, NetBufferOptions{},
      [&](const void*, size_t) {
        ++calls;
        if (freed) ++late_calls;
      });
  entered.get_future().wait();  // the first block was reported; the next read hangs on
  source.reset();
  freed = true;
  release.set_value();
  gone.get_future().wait();  // the download thread is done with its reader
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(late_calls, 0) << "the download procedure was called after the stream was freed";
}

// What a thread "sends" to the freeing thread, as SendMessage does to a window thread: it
// runs only when that thread serves sent messages (the library's wait hook).
struct SentMessage {
  std::mutex mutex;
  std::condition_variable cv;
  bool pending = false;
  bool served = false;
};
SentMessage* g_sent = nullptr;

void serve_sent() {
  std::lock_guard lock(g_sent->mutex);
  if (g_sent->pending) {
    g_sent->pending = false;
    g_sent->served = true;
    g_sent->cv.notify_all();
  }
}

// A download procedure that sends a message to the thread freeing its stream: the free
// serves it while it waits for the procedure, so neither waits for the other.
TEST(NetworkSource, AFreeServesAMessageTheDownloadProcedureSendsMeanwhile) {
  SentMessage sent;
  g_sent = &sent;
  set_wait_hook(serve_sent);
  Server server;
  std::promise<void> entered;
  std::atomic<int> calls{0};
  bool answered = false;
  auto source = std::make_unique<NetworkSource>(
      std::make_unique<ServedReader>(server, 0), nullptr, NetBufferOptions{}, [&](const void* data, size_t) {
        if (!data || calls++ > 0) return;
        std::unique_lock lock(sent.mutex);
        sent.pending = true;
        entered.set_value();  // the procedure runs: the stream is freed now
        // given up after 5 s, as a send with a time limit would
        answered = sent.cv.wait_for(lock, std::chrono::seconds(5), [&] { return sent.served; });
      });
  entered.get_future().wait();
  const auto t0 = std::chrono::steady_clock::now();
  source.reset();
  const double free_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  set_wait_hook(nullptr);
  g_sent = nullptr;
  EXPECT_TRUE(answered) << "the freeing thread did not serve the procedure's message";
  std::printf("free while the download procedure sends to the freeing thread: %.2f ms\n", free_ms);
}

}  // namespace
}  // namespace tav::audio

namespace tav::audio {
namespace {

// ---------------------------------------------------------------- stall or end, decided once

// A source whose answers are scripted: stalled() gives its answers in turn (then the last
// again), and the transfer is complete only when told.
class ScriptedStallSource : public ByteSource {
 public:
  std::vector<bool> stalled_answers;
  bool done = false;
  size_t read(void*, size_t) override { return 0; }
  bool seek(uint64_t) override { return false; }
  uint64_t tell() const override { return 0; }
  uint64_t size() const override { return kOpenEndedSize; }
  bool seekable() const override { return false; }
  bool stalled() override {
    const bool answer = stalled_answers.at(std::min(asked_, stalled_answers.size() - 1));
    ++asked_;
    return answer;
  }
  bool complete() const override { return done; }

 private:
  size_t asked_ = 0;
};

// Gives `frames_left` frames of silence, then nothing (as a decoder whose bytes ran out:
// a wait while the transfer goes on).
class CountedDecoder : public Decoder {
 public:
  explicit CountedDecoder(size_t frames, const ByteSource* source = nullptr) : left(frames), source_(source) {
    format_ = {44100, 2, 16, BASS_CTYPE_STREAM_MP3};
  }
  size_t left;
  const ByteSource* source_;
  bool needs_bytes() const override { return source_ && !source_->complete(); }
  uint64_t length_frames() const override { return kUnknownLength; }
  size_t read(float* out, size_t frames) override {
    const size_t n = std::min(frames, left);
    std::fill(out, out + n * 2, 0.0f);
    left -= n;
    return n;
  }
  bool seek(uint64_t) override { return false; }
};

// The download thread may change the source's answer between two questions; the stream
// answers by the question its read asked, so a stall never turns into the end.
TEST(StallOrEnd, GetDataAnswersByTheCheckItsReadMade) {
  LibraryConfig config;
  std::vector<int16_t> block(4608 / 2);
  struct Case {
    const char* what;
    std::vector<bool> stalled_answers;  // what the source says at each question
    size_t frames;                      // what the decoder still has
    DWORD expected;
  };
  const Case cases[] = {
      {"stalled at the read, recovered when asked again", {true, false}, 0, 0},
      {"dry inside a step while the transfer goes on", {false}, 0, 0},
      {"part of a block, then dry", {false, false}, 100, 400},
  };
  for (const Case& c : cases) {
    auto source = std::make_unique<ScriptedStallSource>();
    source->stalled_answers = c.stalled_answers;
    ScriptedStallSource* raw = source.get();
    FileStream stream(std::make_unique<CountedDecoder>(c.frames, raw), BASS_STREAM_DECODE, raw);
    EXPECT_EQ(stream.get_data(block.data(), 4608, config), c.expected) << c.what;
    EXPECT_EQ(stream.get_data(block.data(), 4608, config), 0u) << c.what << ": still waiting, not the end";
    raw->done = true;  // the transfer has ended: now the decoder's short read is the end
    EXPECT_EQ(stream.get_data(block.data(), 4608, config), DWORD(-1)) << c.what;
  }
}

// A decoder that moves its source to the frame's byte, as the file decoders do.
class SourceSeekingDecoder : public CountedDecoder {
 public:
  explicit SourceSeekingDecoder(ByteSource& source) : CountedDecoder(0), source_(source) {}
  bool seek(uint64_t frame) override { return source_.seek(frame * 4); }

 private:
  ByteSource& source_;
};

// A source whose seeks are refused for a scripted reason.
class RefusingSource : public ScriptedStallSource {
 public:
  int reason = 0;
  bool seek(uint64_t) override { return false; }
  int seek_error() const override { return reason; }
};

// A refused seek reports the source's reason where it has one, its position unchanged.
TEST(StallOrEnd, ARefusedSeekReportsTheSourcesReason) {
  const int cases[][2] = {{BASS_ERROR_TIMEOUT, BASS_ERROR_TIMEOUT},
                          {BASS_ERROR_NOTAVAIL, BASS_ERROR_NOTAVAIL},
                          {0, BASS_ERROR_POSITION}};  // a source with nothing to tell
  for (const auto& c : cases) {
    auto source = std::make_unique<RefusingSource>();
    source->stalled_answers = {false};
    source->reason = c[0];
    FileStream stream(std::make_unique<SourceSeekingDecoder>(*source), BASS_STREAM_DECODE, source.get());
    set_error(BASS_OK);
    EXPECT_FALSE(stream.set_position_bytes(4000));
    EXPECT_EQ(last_error(), c[1]) << "the source said " << c[0];
    EXPECT_EQ(stream.position_bytes(), 0u);
  }
}

// ---------------------------------------------------------------- MP3 from the network

std::vector<uint8_t> media_bytes(const std::string& name) {
  return test::ReadFileBytes<std::vector<uint8_t>>(test::MediaPath(name));
}

// Reads a FileStream as the update thread does: 0 is a wait (the test lets the server go
// on when `on_wait` says so), -1 the end.
std::vector<int16_t> read_stream(FileStream& stream, size_t max_bytes, const std::function<bool()>& on_wait,
                                 int* waits = nullptr) {
  LibraryConfig config;
  std::vector<int16_t> out, block(4608 / 2);
  while (out.size() * 2 < max_bytes) {
    const DWORD got = stream.get_data(block.data(), static_cast<DWORD>(std::min<size_t>(4608, max_bytes - out.size() * 2)), config);
    if (got == DWORD(-1)) break;
    if (got == 0) {
      if (waits) ++*waits;
      if (!on_wait()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    out.insert(out.end(), block.begin(), block.begin() + got / 2);
  }
  return out;
}

// The same file from disk, as 16-bit frames from `frame` on.
std::vector<int16_t> from_disk(const std::string& name, uint64_t frame, size_t max_bytes) {
  int error = 0;
  DecoderOptions options;
  options.prescan = true;
  auto d = open_decoder(open_file_source(test::MediaPath(name), 0, 0), options, error);
  EXPECT_TRUE(d && d->seek(frame));
  FileStream stream(std::move(d), BASS_STREAM_DECODE);
  return read_stream(stream, max_bytes, [] { return false; });
}

struct NetStream {
  std::unique_ptr<FileStream> stream;
  NetworkSource* source = nullptr;
};

// Opens the file served by `server` as BASS_StreamCreateURL does.
NetStream open_served(Server& server, NetBufferOptions options, unsigned* bytes_per_second = nullptr) {
  auto source = std::make_unique<NetworkSource>(std::make_unique<ServedReader>(server, 0), reconnect_to(server), options);
  NetStream s;
  s.source = source.get();
  int error = 0;
  auto d = open_decoder(std::move(source), {}, error);
  EXPECT_TRUE(d) << error;
  if (!d) return s;
  if (bytes_per_second) *bytes_per_second = d->bytes_per_second();
  s.source->opened(d->bytes_per_second());
  s.stream = std::make_unique<FileStream>(std::move(d), BASS_STREAM_DECODE, s.source);
  return s;
}

// Joined files, each behind a tag with a 300 kB picture: the server stalls inside a tag;
// the stream waits there and plays every file to the end.
TEST(NetworkMp3, ATagThatHasNotArrivedIsAWaitNotTheEnd) {
  const auto file = media_bytes("net/covers.mp3");
  ASSERT_FALSE(file.empty());
  const auto expected = from_disk("net/covers.mp3", 0, SIZE_MAX);
  Server server;
  server.file = &file;
  server.length = file.size();
  server.allowed = 400000;  // the first file and the start of the second's tag
  NetStream s = open_served(server, small_buffer());
  ASSERT_TRUE(s.stream);
  int waits = 0;
  const auto got = read_stream(*s.stream, SIZE_MAX, [&] {
    server.allow(UINT64_MAX);  // the server goes on after the first wait
    return true;
  }, &waits);
  EXPECT_GE(waits, 1);
  EXPECT_EQ(got.size(), expected.size()) << "the stream ended early";
  EXPECT_TRUE(got == expected);
  EXPECT_GT(expected.size(), 3u * 2 * 44100 * 2 * 95 / 100);  // all three files
}

// Opening does not connect again to look at the end; the stream starts stalled until the
// prebuffer is there, counted in the stream's own time.
TEST(NetworkMp3, OpensOnOneConnectionAndPrebuffersInTime) {
  const auto file = media_bytes("net/sweep120.mp3");
  Server server;
  server.file = &file;
  server.length = file.size();
  server.allowed = 40000;
  NetBufferOptions options = small_buffer();
  options.capacity = 240000;  // 5 s at 384 kbit/s
  options.prebuffer = 180000;
  options.prebuffer_ms = 3750;
  unsigned bytes_per_second = 0;
  NetStream s = open_served(server, options, &bytes_per_second);
  ASSERT_TRUE(s.stream);
  {
    std::lock_guard lock(server.mutex);
    EXPECT_TRUE(server.connects.empty()) << "opened another connection at " << server.connects.front();
  }
  EXPECT_EQ(bytes_per_second, 128000u / 8);
  EXPECT_EQ(s.source->prebuffer(), 16000u * 3750 / 1000);  // 3.75 s of 128 kbit/s
  std::vector<int16_t> block(2304);
  LibraryConfig config;
  EXPECT_EQ(s.stream->get_data(block.data(), 4608, config), 0u) << "plays before the prebuffer is there";
  server.allow(s.source->tell() + s.source->prebuffer() + 1000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  DWORD got = 0;
  while ((got = s.stream->get_data(block.data(), 4608, config)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(got, 4608u) << "plays once 3.75 s are there";
}

// Seeks of a network MP3: back within a file kept whole never connects, back beyond an
// endless stream's ring is refused, and forward beyond what has arrived decodes on as the
// bytes come; either way the reads then come exactly from the target, or the stream plays
// on from where it was.
TEST(NetworkMp3, SeeksLandExactlyOrAreRefusedAndPlayOn) {
  const std::string name = "net/sweep120.mp3";
  const auto file = media_bytes(name);
  const size_t second = 44100 * 4;
  struct Case {
    const char* what;
    bool announce;  // the server gives the length: the file is kept whole
    bool can_seek;
    double first, target;
    bool accepted;
  };
  const Case cases[] = {
      {"back, kept whole", true, true, 10, 1, true},
      {"forward beyond what has arrived", true, true, 10, 100, true},
      {"back, kept whole, the server cannot seek", true, false, 10, 1, true},
      {"back beyond an endless ring", false, true, 10, 1, false},
      {"forward beyond what has arrived, endless", false, false, 10, 100, true},  // no new connection needed
  };
  for (const Case& c : cases) {
    Server server;
    server.file = &file;
    server.length = file.size();
    server.announce = c.announce;
    server.can_seek = c.can_seek;
    server.allowed = 100000;
    NetBufferOptions options = small_buffer();
    NetStream s = open_served(server, options);
    ASSERT_TRUE(s.stream);
    // the server sends what was read and a little more: what has arrived stays short of the target
    auto follow = [&] {
      server.allow(s.source->tell() + 100000);
      return true;
    };
    follow();
    const auto head = read_stream(*s.stream, static_cast<size_t>(c.first * second), follow);
    ASSERT_EQ(head.size() * 2, static_cast<size_t>(c.first * second)) << c.what;
    const uint64_t before = s.stream->position_bytes();
    const uint64_t target = static_cast<uint64_t>(c.target * second);
    EXPECT_EQ(s.stream->set_position_bytes(target), c.accepted) << c.what;
    {
      std::lock_guard lock(server.mutex);  // none connects again
      EXPECT_TRUE(server.connects.empty()) << c.what;
    }
    if (!c.accepted) {
      EXPECT_EQ(last_error(), BASS_ERROR_NOTAVAIL) << c.what << ": the server's reason";
    }
    const uint64_t from = c.accepted ? target : before;
    EXPECT_EQ(s.stream->position_bytes(), from) << c.what;
    const auto next = read_stream(*s.stream, second / 2, follow);
    // a refused seek leaves the decoder untouched: the sound goes on as if none had been
    // asked (decoded on from the start, not decoded anew from a seek to that place)
    std::vector<int16_t> expected = from_disk(name, c.accepted ? from / 4 : 0, c.accepted ? second / 2 : from + second / 2);
    if (!c.accepted) expected.erase(expected.begin(), expected.end() - std::min(expected.size(), second / 4));
    EXPECT_TRUE(next == expected) << c.what << ": not from " << from / 4;
  }
}

// A stage that moves a network stream inside its read (the reverse stage turning round, or
// loading its next block backwards) gets only what has arrived and is held: it never
// connects nor waits; the same seek made by a caller connects. Here the caller went ahead
// before the start of the file had arrived, so only the part from there on is held.
TEST(NetworkWav, ASeekInsideAStagesReadTakesOnlyWhatIsHeld) {
  const std::string name = "tone44k_stereo.wav";  // 2 s
  const auto file = media_bytes(name);
  const size_t second = 44100 * 4;
  Server server;
  server.file = &file;
  server.length = file.size();
  server.allowed = 30000;
  NetBufferOptions options = small_buffer();
  options.timeout_ms = 300;  // the caller's seek ahead waits so long for bytes about to come
  NetStream s = open_served(server, options);
  ASSERT_TRUE(s.stream);
  ASSERT_TRUE(s.stream->set_position_bytes(3 * second / 2));
  server.allow(UINT64_MAX);
  read_stream(*s.stream, second / 10, [] { return true; });
  const uint64_t here = s.stream->position_bytes();
  const size_t connects = [&] {
    std::lock_guard lock(server.mutex);
    return server.connects.size();
  }();
  ASSERT_EQ(connects, 1u) << "the caller's seek ahead connects";
  {
    StageReadScope in_a_read;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.stream->set_position_bytes(second / 2)) << "never arrived";
    const auto took = std::chrono::steady_clock::now() - t0;
    std::printf("refused held-only seek: %.2f ms\n", std::chrono::duration<double, std::milli>(took).count());
    EXPECT_EQ(last_error(), BASS_ERROR_NOTAVAIL);
    EXPECT_EQ(s.stream->position_bytes(), here);
    std::lock_guard lock(server.mutex);
    EXPECT_EQ(server.connects.size(), connects) << "a read opened a connection";
  }
  const auto next = read_stream(*s.stream, second / 10, [] { return true; });
  EXPECT_TRUE(next == from_disk(name, here / 4, second / 10)) << "plays on from where it was";
  EXPECT_TRUE(s.stream->set_position_bytes(second / 2)) << "the caller's seek connects";
  std::lock_guard lock(server.mutex);
  EXPECT_EQ(server.connects.size(), connects + 1);
}

#ifdef TAV_WITH_BFXS
// A decoding stream read as the reverse stage reads its source: float frames, 0 a stall.
class StageSource : public tav::bfxs::SeekableSource {
 public:
  explicit StageSource(FileStream& stream) : stream_(stream) {}
  size_t pull(float* out, size_t frames) override {
    const DWORD got = stream_.get_data(out, static_cast<uint32_t>(frames * 8), config_);
    stalled_ = got == 0;
    return got == DWORD(-1) ? 0 : got / 8;
  }
  bool stalled() const override { return stalled_; }
  uint64_t length() const override { return stream_.length_bytes() / 8; }
  bool seek(uint64_t frame) override { return stream_.set_position_bytes(frame * 8); }
  uint64_t position() const override { return stream_.position_bytes() / 8; }

 private:
  FileStream& stream_;
  LibraryConfig config_;
  bool stalled_ = false;
};

// Backwards play of a network MP3 after 30 s, as the reverse stage does it (2 s blocks,
// each loaded by a seek inside the read): the blocks come from what the stream holds and no
// read connects. A file of announced length is kept whole: play reaches the start and
// ends, every frame once, the file's frames last first. A stream without a length is held
// in a ring of the last seconds: play ends where the ring ends.
TEST(NetworkMp3, BackwardsPlayTakesWhatIsHeldAndNeverConnects) {
  const std::string name = "net/sweep120.mp3";
  const auto file = media_bytes(name);
  const size_t rate = 44100, forwards = 30 * rate;
  const auto disk = from_disk(name, 0, forwards * 4);
  ASSERT_EQ(disk.size(), forwards * 2);
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "kept whole" : "a ring");
    Server server;
    server.file = &file;
    server.length = file.size();
    server.announce = whole;
    NetBufferOptions options = small_buffer();
    options.capacity = 512 * 1024;  // the ring keeps some seconds behind the reader
    auto source = std::make_unique<NetworkSource>(std::make_unique<ServedReader>(server, 0), reconnect_to(server), options);
    NetworkSource* raw = source.get();
    int error = 0;
    auto decoder = open_decoder(std::move(source), {}, error);
    ASSERT_TRUE(decoder) << error;
    raw->opened(decoder->bytes_per_second());
    FileStream stream(std::move(decoder), BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, raw);
    StageSource stage_source(stream);
    tav::bfxs::ReverseReader reader(stage_source, 2, 2 * rate);
    std::vector<float> buf(1152 * 2);
    size_t done = 0;
    for (int waits = 0; done < forwards && waits < 20000;) {
      StageReadScope in_a_read;
      const size_t n = reader.read(buf.data(), std::min<size_t>(1152, forwards - done));
      if (n == 0) {
        ASSERT_TRUE(reader.stalled()) << "ended at " << done;
        ++waits;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      done += n;
    }
    ASSERT_EQ(done, forwards);
    ASSERT_TRUE(reader.set_backwards(true));  // on the caller's thread, which may connect
    const size_t connects = [&] {
      std::lock_guard lock(server.mutex);
      return server.connects.size();
    }();

    std::vector<float> back;
    double longest_ms = 0;
    int stalls = 0;
    for (;;) {
      StageReadScope in_a_read;
      const auto t0 = std::chrono::steady_clock::now();
      const size_t n = reader.read(buf.data(), 1152);
      longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      if (n == 0 && reader.stalled() && ++stalls < 5000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a new connection fills its prebuffer
        continue;
      }
      if (n == 0) break;
      back.insert(back.end(), buf.begin(), buf.begin() + n * 2);
    }
    std::printf("backwards over the network (%s): %.1f s, longest read %.2f ms, %d stalls\n", whole ? "whole" : "ring",
                double(back.size() / 2) / rate, longest_ms, stalls);
    EXPECT_LT(stalls, 5000) << "stalled for good";
    {
      std::lock_guard lock(server.mutex);
      EXPECT_EQ(server.connects.size(), connects) << "a read opened a connection";
      if (whole) {
        EXPECT_TRUE(server.connects.empty());
      }
    }
    if (whole) {
      EXPECT_EQ(reader.position(), 0u);
      ASSERT_EQ(back.size(), forwards * 2) << "every frame once, back to the start";
    } else {
      EXPECT_GT(back.size(), 0u);
      EXPECT_LT(back.size(), forwards * 2);
    }
    double worst = 0;
    for (size_t i = 0; i < back.size(); i += 2)
      worst = std::max(worst, std::abs(double(back[i]) * 32768.0 - disk[(forwards - 1 - i / 2) * 2]));
    EXPECT_LE(worst, 1.0) << "not the file's frames, last first";
  }
}
#endif

}  // namespace
}  // namespace tav::audio
