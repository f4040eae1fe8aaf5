// Decoders over a source read as it arrives, scripted byte by byte (ArrivingSource): links
// of another format are converted to the stream's (each at its own pitch and speed), large
// headers and tags are waits, a stream joined mid-frame opens, a decoder's end is the
// stream's end whatever the transfer still sends, a refused seek leaves the stream exactly
// where it was, and a length told at the start is the position at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "bass.h"
#include "channel.h"
#include "decoder.h"
#include "library_config.h"
#include "tav/test/files.h"
#include "tav/test/frequency.h"
#include "tav/test/media.h"

namespace tav::audio {
namespace {

std::vector<uint8_t> media_bytes(const std::string& name) {
  auto bytes = test::ReadFileBytes<std::vector<uint8_t>>(test::MediaPath(name));
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

// A transfer as a decoder sees it: the bytes of `byte_at` up to `arrived` are there (reads
// take only those, never waiting), the transfer is complete when `ended`, and seeks reach
// only what is held: from `keep_behind` bytes behind the furthest byte read up to what has
// arrived.
class ArrivingSource : public ByteSource {
 public:
  using Bytes = std::function<void(uint64_t at, uint8_t* dst, size_t n)>;
  ArrivingSource(Bytes bytes, uint64_t size, uint64_t announced)
      : bytes_(std::move(bytes)), size_(size), announced_(announced) {
    arrived = size;
  }
  // The bytes of a file; `announced` as a server states it (kOpenEndedSize: not at all).
  static std::unique_ptr<ArrivingSource> of(std::vector<uint8_t> file, uint64_t announced) {
    auto shared = std::make_shared<std::vector<uint8_t>>(std::move(file));
    const uint64_t size = shared->size();
    return std::make_unique<ArrivingSource>(
        [shared](uint64_t at, uint8_t* dst, size_t n) { std::memcpy(dst, shared->data() + at, n); }, size, announced);
  }

  uint64_t arrived = 0;
  bool ended = false;
  uint64_t keep_behind = UINT64_MAX;

  size_t read(void* dst, size_t n) override {
    n = static_cast<size_t>(std::min<uint64_t>(n, std::min(arrived, size_) - std::min(pos_, arrived)));
    if (n) bytes_(pos_, static_cast<uint8_t*>(dst), n);
    pos_ += n;
    furthest_ = std::max(furthest_, pos_);
    return n;
  }
  bool seek(uint64_t pos) override {
    const uint64_t held_from = furthest_ > keep_behind ? furthest_ - keep_behind : 0;
    if (pos < held_from || pos > arrived) {
      ++refused;
      return false;
    }
    pos_ = pos;
    return true;
  }
  uint64_t tell() const override { return pos_; }
  uint64_t size() const override { return announced_; }
  bool seekable() const override { return false; }
  bool complete() const override { return ended || arrived >= size_; }
  int refused = 0;

 private:
  Bytes bytes_;
  uint64_t size_, announced_;
  uint64_t pos_ = 0, furthest_ = 0;
};

// Everything a decoder gives until it ends or waits.
std::vector<float> read_all(Decoder& d, size_t max_frames = SIZE_MAX) {
  const unsigned ch = d.format().channels;
  std::vector<float> out, block(4096 * ch);
  size_t got;
  while (out.size() / ch < max_frames &&
         (got = d.read(block.data(), std::min<size_t>(4096, max_frames - out.size() / ch))) > 0)
    out.insert(out.end(), block.begin(), block.begin() + got * ch);
  return out;
}

// The links of the station media: rate, channels, tone; each lasts kLinkSeconds.
struct LinkTone {
  unsigned rate, channels;
  double hz;
};
constexpr LinkTone kLinks[] = {{44100, 2, 440}, {48000, 2, 550}, {44100, 1, 660}, {22050, 2, 880}};
constexpr double kLinkSeconds = 3;

// Frequency of every link in the middle of its time, on every channel, and the whole
// length: each link at its own pitch and speed, a mono link on both channels.
void expect_links_at_pitch(const std::vector<float>& sound, unsigned rate, unsigned channels, const char* what) {
  const double seconds = static_cast<double>(sound.size() / channels) / rate;
  // links without an Info frame each carry the encoder's delay and padding (under 0.1 s)
  EXPECT_NEAR(seconds, kLinkSeconds * std::size(kLinks), 0.4) << what;
  for (size_t i = 0; i < std::size(kLinks); ++i) {
    const size_t begin = static_cast<size_t>((i * kLinkSeconds + 0.8) * rate);
    const size_t end = static_cast<size_t>((i * kLinkSeconds + 2.2) * rate);
    for (unsigned c = 0; c < channels; ++c) {
      const double hz = test::ZeroCrossingFrequency(sound, channels, begin, end, c) * rate;
      EXPECT_NEAR(hz, kLinks[i].hz, 1.0) << what << ": link " << i << " channel " << c;
      ::testing::Test::RecordProperty(std::string(what) + "_link" + std::to_string(i) + "_ch" + std::to_string(c) + "_hz",
                     std::to_string(hz));
    }
  }
  ::testing::Test::RecordProperty(std::string(what) + "_seconds", std::to_string(seconds));
  // and how long each tone lasts: 20 ms pieces of the left channel by the tone they hold
  const size_t piece = rate / 50;
  std::vector<double> tone_seconds(std::size(kLinks));
  for (size_t at = 0; at + piece <= sound.size() / channels; at += piece) {
    const double hz = test::ZeroCrossingFrequency(sound, channels, at, at + piece) * rate;
    for (size_t i = 0; i < std::size(kLinks); ++i)
      if (std::abs(hz - kLinks[i].hz) < 10) tone_seconds[i] += 0.02;
  }
  for (size_t i = 0; i < std::size(kLinks); ++i) {
    EXPECT_NEAR(tone_seconds[i], kLinkSeconds, 0.1) << what << ": link " << i;
    ::testing::Test::RecordProperty(std::string(what) + "_link" + std::to_string(i) + "_seconds",
                                    std::to_string(tone_seconds[i]));
  }
}

TEST(StreamLinks, EachLinkPlaysAtItsOwnPitchAndSpeedInTheStreamsFormat) {
  struct Case {
    const char* file;
    bool arriving;
  };
  for (const Case& c : {Case{"net/station.mp3", true}, Case{"net/station.ogg", true}, Case{"net/station.ogg", false}}) {
    auto bytes = media_bytes(c.file);
    std::unique_ptr<ByteSource> source;
    if (c.arriving) source = ArrivingSource::of(bytes, ByteSource::kOpenEndedSize);
    else source = memory_source(bytes.data(), bytes.size());
    int error = 0;
    auto d = open_decoder(std::move(source), {}, error);
    ASSERT_TRUE(d) << c.file << " error " << error;
    ASSERT_EQ(d->format().rate, 44100u);
    ASSERT_EQ(d->format().channels, 2u);
    const std::vector<float> sound = read_all(*d);
    const std::string what = std::string(c.file) + (c.arriving ? " arriving" : " from memory");
    expect_links_at_pitch(sound, 44100, 2, what.c_str());
    if (!c.arriving) {  // a file: its length counts every link in the stream's rate, and a seek lands there
      EXPECT_EQ(d->length_frames(), sound.size() / 2) << what;
      const uint64_t into_last = static_cast<uint64_t>((3 * kLinkSeconds + 0.8) * 44100);
      ASSERT_TRUE(d->seek(into_last));
      const std::vector<float> last = read_all(*d, 44100);
      EXPECT_NEAR(test::ZeroCrossingFrequency(last, 2, 0, 44100, 1) * 44100, 880, 1.0) << what;
    }
  }
}

// Chained Ogg whose links each carry a large picture comment: the transfer stops inside the
// next link's headers; the stream waits there and plays on once they have come.
TEST(StreamLinks, ANewLinksLargeHeaderIsAWait) {
  auto bytes = media_bytes("net/pictures.ogg");
  auto expected_source = memory_source(bytes.data(), bytes.size());
  const size_t second_link = [&] {
    for (size_t at = 4; at + 6 < bytes.size(); ++at)
      if (std::memcmp(bytes.data() + at, "OggS", 4) == 0 && (bytes[at + 5] & 2)) return at;  // a beginning page
    return size_t{0};
  }();
  ASSERT_GT(second_link, 0u);
  auto arriving = ArrivingSource::of(bytes, ByteSource::kOpenEndedSize);
  ArrivingSource* transfer = arriving.get();
  transfer->arrived = second_link + 30000;  // inside the picture
  int error = 0;
  auto d = open_decoder(std::move(arriving), {}, error);
  ASSERT_TRUE(d) << error;
  std::vector<float> sound = read_all(*d);
  EXPECT_TRUE(d->needs_bytes()) << "the first link's end taken for the stream's end";
  EXPECT_NEAR(sound.size() / 2.0 / 44100, kLinkSeconds, 0.1);
  transfer->arrived = UINT64_MAX;
  const std::vector<float> rest = read_all(*d);
  sound.insert(sound.end(), rest.begin(), rest.end());
  EXPECT_FALSE(d->needs_bytes());
  expect_links_at_pitch(sound, 44100, 2, "pictures.ogg");
}

// A stream joined in the middle of a frame, as after a relay or a reconnect.
TEST(StreamLinks, AStreamJoinedMidFramePlaysFromTheNextFrame) {
  auto bytes = media_bytes("net/station.mp3");
  for (size_t cut : {1u, 200u, 1000u}) {
    int error = 0;
    auto d = open_decoder(
        ArrivingSource::of(std::vector<uint8_t>(bytes.begin() + cut, bytes.end()), ByteSource::kOpenEndedSize), {}, error);
    ASSERT_TRUE(d) << "cut " << cut << " error " << error;
    const std::vector<float> sound = read_all(*d, 44100);
    EXPECT_NEAR(test::ZeroCrossingFrequency(sound, 2, 4410, 44100) * 44100, 440, 1.0) << cut;
  }
}

// ---------------------------------------------------------------- the end, and lengths

// Reads a stream as the player's chain does until it ends (-1) or waits `max_waits` times.
struct Played {
  uint64_t bytes = 0;
  bool ended = false;
};
Played play(FileStream& stream, int max_waits = 3) {
  LibraryConfig config;
  std::vector<int16_t> block(4608 / 2);
  Played p;
  for (int waits = 0; waits < max_waits;) {
    const DWORD got = stream.get_data(block.data(), 4608, config);
    if (got == DWORD(-1)) {
      p.ended = true;
      break;
    }
    if (got == 0) ++waits;
    p.bytes += got;
  }
  return p;
}

// A decoder that ends for good while the transfer goes on ends the stream: a WAV file with
// a large chunk after its sound, an MP3 whose Info frame's length has played while junk
// follows (which mpg123 would search for ever).
TEST(DecoderEnd, TheDecodersEndIsTheStreamsEndWhileTheTransferGoesOn) {
  const auto wav = media_bytes("tone44k_stereo.wav");
  auto with_trailer = wav;
  const char chunk[8] = {'L', 'I', 'S', 'T', 0, 0, 4, 0};  // 256 kB
  with_trailer.insert(with_trailer.end(), chunk, chunk + 8);
  with_trailer.resize(with_trailer.size() + (256 << 10), 'x');
  auto mp3 = media_bytes("net/tone20.mp3");
  mp3.resize(mp3.size() + (256 << 10), 0x55);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    double seconds;
  };
  const Case cases[] = {{"WAV with a trailing chunk", with_trailer, 2}, {"MP3 (Info frame) then junk", mp3, 20}};
  for (const Case& c : cases) {
    auto source = ArrivingSource::of(c.bytes, c.bytes.size());
    ArrivingSource* transfer = source.get();
    transfer->arrived = c.bytes.size() - 1000;  // the transfer is not over
    int error = 0;
    auto d = open_decoder(std::move(source), {}, error);
    ASSERT_TRUE(d) << c.what;
    FileStream stream(std::move(d), BASS_STREAM_DECODE, transfer);
    const Played p = play(stream);
    EXPECT_TRUE(p.ended) << c.what << ": taken for a wait";
    EXPECT_NEAR(p.bytes / 4.0 / 44100, c.seconds, 0.1) << c.what;
    EXPECT_FALSE(stream.stalled()) << c.what;
  }
}

// The player ends a track when the position equals the length it read at the start: a
// length estimated from the announced size, and one from an Info frame of which the
// server sends half, are both the position at the end.
TEST(DecoderEnd, ALengthToldAtTheStartIsThePositionAtTheEnd) {
  struct Case {
    const char* what;
    const char* file;
    double served;  // part of the file the server sends and announces
    double seconds;
  };
  const Case cases[] = {
      {"estimated (no Info frame)", "net/bare4.mp3", 1.0, 4},
      {"an Info frame for twice what is served", "net/tone20.mp3", 0.5, 10},
  };
  for (const Case& c : cases) {
    auto bytes = media_bytes(c.file);
    bytes.resize(static_cast<size_t>(bytes.size() * c.served));
    auto source = ArrivingSource::of(bytes, bytes.size());
    ArrivingSource* transfer = source.get();
    int error = 0;
    auto d = open_decoder(std::move(source), {}, error);
    ASSERT_TRUE(d) << c.what;
    FileStream stream(std::move(d), BASS_STREAM_DECODE, transfer);
    const uint64_t length = stream.length_bytes();
    ASSERT_NE(length, Channel::kNoValue) << c.what;
    EXPECT_NEAR(length / 4.0 / 44100, c.seconds, 0.15) << c.what;
    EXPECT_FALSE(stream.set_position_bytes(length + 4 * 44100)) << c.what << ": a seek beyond the length";
    const Played p = play(stream);
    EXPECT_TRUE(p.ended) << c.what;
    EXPECT_EQ(stream.position_bytes(), length) << c.what;
    EXPECT_EQ(p.bytes, length) << c.what;
    ::testing::Test::RecordProperty(std::string(c.what) + "_length_s", std::to_string(length / 4.0 / 44100));
  }
}

// ---------------------------------------------------------------- tags and the prebuffer

// An ID3v2 tag of `tag_bytes` (body of zeros) in front of `file`.
ArrivingSource::Bytes behind_tag(std::shared_ptr<std::vector<uint8_t>> file, uint64_t tag_bytes) {
  return [file, tag_bytes](uint64_t at, uint8_t* dst, size_t n) {
    for (size_t i = 0; i < n; ++i, ++at) {
      if (at >= tag_bytes) {
        dst[i] = (*file)[at - tag_bytes];
      } else if (at < 10) {
        const uint64_t body = tag_bytes - 10;
        const uint8_t head[10] = {'I', 'D', '3', 3, 0, 0, uint8_t((body >> 21) & 0x7F), uint8_t((body >> 14) & 0x7F),
                                  uint8_t((body >> 7) & 0x7F), uint8_t(body & 0x7F)};
        dst[i] = head[at];
      } else {
        dst[i] = 0;
      }
    }
  };
}

// An MP3 behind a 50 MB tag from a transfer that keeps 256 kB behind its reader: the tag is
// read past, the stream opens on the audio with its Info frame's length.
TEST(Mp3Tags, AStreamBehindATagLargerThanTheBufferOpensWithItsTrueLength) {
  auto file = std::make_shared<std::vector<uint8_t>>(media_bytes("net/tone20.mp3"));
  const uint64_t tag = 50ull << 20;
  const uint64_t size = tag + file->size();
  auto source = std::make_unique<ArrivingSource>(behind_tag(file, tag), size, size);
  source->keep_behind = 256 << 10;
  int error = 0;
  auto d = open_decoder(std::move(source), {}, error);
  ASSERT_TRUE(d) << error;
  EXPECT_NEAR(d->length_frames() / 44100.0, 20, 0.05);
  const std::vector<float> sound = read_all(*d);
  EXPECT_EQ(sound.size() / 2, d->length_frames());
  EXPECT_NEAR(test::ZeroCrossingFrequency(sound, 2, 44100, 2 * 44100) * 44100, 440, 1.0);
}

// The prebuffer counts in the stream's time by its average bit rate, not by its first
// frame's: a first frame at 128 kbit/s, the rest at 192.
TEST(Mp3Tags, TheBytesPerSecondAreTheStreamsAverage) {
  const auto low = media_bytes("net/bare4.mp3");
  const auto high = media_bytes("detect/tone192.mp3");
  const size_t first_frame = 144 * 128000 / 44100 + ((low[2] >> 1) & 1);
  std::vector<uint8_t> joined(low.begin(), low.begin() + first_frame);
  joined.insert(joined.end(), high.begin(), high.end());
  int error = 0;
  auto d = open_decoder(ArrivingSource::of(joined, ByteSource::kOpenEndedSize), {}, error);
  ASSERT_TRUE(d) << error;
  EXPECT_NEAR(d->bytes_per_second(), 192000 / 8, 192000 / 8 / 20);
}

// ---------------------------------------------------------------- refused seeks

// An endless stream (a minute of sound sent over and over) read for minutes, with a seek
// back beyond what the transfer holds every half minute: each is refused, and the sound
// goes on exactly as an untouched stream's does.
TEST(Mp3Seek, ARefusedSeekLeavesTheStreamSampleExactWhereItWas) {
  auto file = std::make_shared<std::vector<uint8_t>>(media_bytes("net/loop60.mp3"));
  auto endless = [file](uint64_t at, uint8_t* dst, size_t n) {
    for (size_t i = 0; i < n; ++i) dst[i] = (*file)[(at + i) % file->size()];
  };
  auto open_endless = [&](ArrivingSource** raw) {
    auto source = std::make_unique<ArrivingSource>(endless, UINT64_MAX, ByteSource::kOpenEndedSize);
    *raw = source.get();
    int error = 0;
    auto d = open_decoder(std::move(source), {}, error);
    EXPECT_TRUE(d) << error;
    (*raw)->keep_behind = 4 << 10;  // from now on a quarter of a second of sound
    return d;
  };
  ArrivingSource *plain_source = nullptr, *seeking_source = nullptr;
  auto plain = open_endless(&plain_source);
  auto seeking = open_endless(&seeking_source);
  ASSERT_TRUE(plain && seeking);
  const size_t half_minute = 30 * 44100;
  for (int i = 1; i <= 8; ++i) {
    const auto a = read_all(*plain, half_minute), b = read_all(*seeking, half_minute);
    ASSERT_EQ(a.size(), 2 * half_minute);
    ASSERT_TRUE(a == b) << "after the refused seek " << i - 1;
    EXPECT_FALSE(seeking->seek(i * half_minute - 10 * 44100)) << i;  // 10 s back: long gone
  }
  EXPECT_GE(seeking_source->refused, 8);
}

}  // namespace
}  // namespace tav::audio
