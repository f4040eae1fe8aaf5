// Decoding file streams, the DSP/FX chain and handles through the exported C functions
// only, as the player calls them: lengths, positions and seeks, the loop flag, 8-bit
// sources, 8-bit and wide file names, chain order and removal while the update thread runs the
// chain, stale handles and the error codes of bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bass.h"
#include "bass_ext.h"
#include "tav/test/media.h"
#include "tav/test/module_files.h"

namespace {

// Decoding channels are only read, never played: every file test pulls data with
// BASS_ChannelGetData, and a later test shows that playing one fails with BASS_ERROR_DECODE.
constexpr DWORD kDecodeFlags = BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FX;  // the player's, loop aside
constexpr DWORD kBlock = 4608;
// All bits set: what length, position and seconds-to-bytes queries are expected to return for a
// bad handle.
constexpr QWORD kNoValue = ~QWORD{0};

// FALSE with offset 0 and length 0 opens the whole file by its 8-bit path. The result is 0 on
// failure, and the reason is then in BASS_ErrorGetCode.
HSTREAM open_media(const char* name, DWORD flags = kDecodeFlags) {
  const std::string path = tav::test::MediaPath(name);
  return BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, flags);
}

// Collects up to bytes bytes as 16-bit samples. Each read asks for at most kBlock bytes or the
// rest, so 6000 bytes are read as 4608 then 1392. It stops early at the end (-1) or on an empty
// read, so the result can be shorter and callers assert its size.
std::vector<int16_t> read_bytes(DWORD h, QWORD bytes) {
  std::vector<int16_t> out;
  std::vector<int16_t> block(kBlock / 2);
  // out.size() * 2 is the byte count collected so far.
  while (out.size() * 2 < bytes) {
    const DWORD want = static_cast<DWORD>(std::min<QWORD>(kBlock, bytes - out.size() * 2));
    const DWORD n = BASS_ChannelGetData(h, block.data(), want);
    if (n == static_cast<DWORD>(-1) || n == 0) break;
    out.insert(out.end(), block.begin(), block.begin() + n / 2);
  }
  return out;
}

// Samples decoded twice from the same place. A lossy decoder restarted by a seek may
// round its float output differently by one step (mpg123's 32-bit synthesis does);
// a position off by even one frame of these tones differs by hundreds.
bool same_samples(std::vector<int16_t>::const_iterator a, std::vector<int16_t>::const_iterator a_end,
                  std::vector<int16_t>::const_iterator b, int tolerance) {
  // The difference is taken in int after promotion, so -32768 against 32767 cannot overflow. Only
  // [a, a_end) sets the count, so b must have at least as many samples.
  return std::equal(a, a_end, b, [tolerance](int16_t x, int16_t y) { return std::abs(x - y) <= tolerance; });
}

// One test file and what decoding it must report: rate, channels, length in frames and container
// type.
struct MediaCase {
  const char* file;
  DWORD rate;
  DWORD chans;
  QWORD frames;
  DWORD ctype;
};

// Run once per MediaCase in the INSTANTIATE_TEST_SUITE_P list below.
class BassFileStream : public ::testing::TestWithParam<MediaCase> {};

TEST_P(BassFileStream, LengthPositionSeekAndEnd) {
  const MediaCase& m = GetParam();
  // WAV must come back bit-exact. The lossy formats may differ by one step per sample (see
  // same_samples).
  const int tolerance = m.ctype == BASS_CTYPE_STREAM_WAV ? 0 : 1;
  const HSTREAM h = open_media(m.file);
  ASSERT_NE(h, 0u) << m.file << " error " << BASS_ErrorGetCode();
  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(h, &info));
  EXPECT_EQ(info.freq, m.rate);
  EXPECT_EQ(info.chans, m.chans);
  EXPECT_EQ(info.ctype, m.ctype);
  // The stream opens with 16-bit output and without the loop flag, whatever the source.
  EXPECT_EQ(info.flags & (BASS_SAMPLE_8BITS | BASS_SAMPLE_LOOP), 0u);
  // Bytes per frame are 2 per channel, so stereo is 4 and mono is 2.
  const DWORD frame = 2 * m.chans;
  const QWORD length = BASS_ChannelGetLength(h, BASS_POS_BYTE);
  // For tone44k_stereo.wav this is 88200 frames * 4 = 352800 bytes.
  ASSERT_EQ(length, m.frames * frame);
  // 88200 / 44100 gives exactly 2.0 seconds.
  EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(h, length), static_cast<double>(m.frames) / m.rate);
  EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, 1.0), QWORD{m.rate} * frame);
  // Half a frame past one second must round down to the same whole-frame count, 44100 * 4 = 176400
  // bytes for stereo.
  EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, 0.5 / m.rate + 1.0), QWORD{m.rate} * frame) << "whole frames";

  // every block is whole frames and not empty until the real end; position = length at the end
  std::vector<int16_t> all, block(kBlock / 2);
  for (;;) {
    // Asks for 4606 bytes. Stereo must answer in whole frames (at most 4604); for mono, 4606 is
    // already whole frames.
    const DWORD n = BASS_ChannelGetData(h, block.data(), kBlock - 2);  // not a whole number of frames
    // -1 ends the loop; the error code checked after the loop must then be BASS_ERROR_ENDED, not a
    // failure.
    if (n == static_cast<DWORD>(-1)) break;
    ASSERT_GT(n, 0u) << "0 before the end";
    ASSERT_EQ(n % frame, 0u);
    all.insert(all.end(), block.begin(), block.begin() + n / 2);
    // The decoded total may never pass the reported length.
    ASSERT_LE(all.size() * 2, length);
  }
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
  EXPECT_EQ(all.size() * 2, length);
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length);
  EXPECT_EQ(BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_STOPPED));

  // seeks: inside lands on the frame, past the end and "negative" fail and change nothing
  const QWORD mid = (m.frames / 3) * frame;
  ASSERT_TRUE(BASS_ChannelSetPosition(h, mid, BASS_POS_BYTE));
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), mid);
  // 4000 frames read from mid must match the full decode starting at sample mid / 2.
  const auto part = read_bytes(h, 4000 * frame);
  ASSERT_EQ(part.size(), 4000u * m.chans);
  EXPECT_TRUE(same_samples(part.begin(), part.end(), all.begin() + mid / 2, tolerance)) << "sample-exact seek";
  const QWORD here = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
  // One frame past the end is rejected with BASS_ERROR_POSITION. The next two calls try a negative
  // second and a negative frame wrapped to a huge unsigned value. None of the three may move the
  // position.
  EXPECT_FALSE(BASS_ChannelSetPosition(h, length + frame, BASS_POS_BYTE));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
  EXPECT_FALSE(BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, -1.0), BASS_POS_BYTE));
  EXPECT_FALSE(BASS_ChannelSetPosition(h, static_cast<QWORD>(-int64_t{frame}), BASS_POS_BYTE));
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), here);
  // Seeking to exactly the length is allowed, and the next read then reports the end.
  ASSERT_TRUE(BASS_ChannelSetPosition(h, length, BASS_POS_BYTE));
  EXPECT_EQ(BASS_ChannelGetData(h, block.data(), kBlock), static_cast<DWORD>(-1));

  // the loop flag: at the end the stream wraps to 0 and keeps producing
  EXPECT_EQ(BASS_ChannelFlags(h, BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP) & BASS_SAMPLE_LOOP, DWORD{BASS_SAMPLE_LOOP});
  // Starting 100 frames before the end, a 300-frame read takes the last 100 frames and then 200
  // from the start, so the position ends at 200 frames.
  ASSERT_TRUE(BASS_ChannelSetPosition(h, length - 100 * frame, BASS_POS_BYTE));
  const auto wrapped = read_bytes(h, 300 * frame);
  ASSERT_EQ(wrapped.size(), 300u * m.chans);
  EXPECT_TRUE(same_samples(wrapped.begin(), wrapped.begin() + 100 * m.chans, all.end() - 100 * m.chans, tolerance));
  EXPECT_TRUE(same_samples(wrapped.begin() + 100 * m.chans, wrapped.end(), all.begin(), tolerance));
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), 200u * frame);
  // A mask of BASS_SAMPLE_LOOP with no flags clears the loop bit again.
  EXPECT_EQ(BASS_ChannelFlags(h, 0, BASS_SAMPLE_LOOP) & BASS_SAMPLE_LOOP, 0u);
  EXPECT_TRUE(BASS_StreamFree(h));
}

INSTANTIATE_TEST_SUITE_P(Media, BassFileStream,
                         ::testing::Values(MediaCase{"tone44k_stereo.wav", 44100, 2, 88200, BASS_CTYPE_STREAM_WAV},
                                           MediaCase{"tone44k_mono.wav", 44100, 1, 44100, BASS_CTYPE_STREAM_WAV},
                                           MediaCase{"tone48k_stereo.wav", 48000, 2, 48000, BASS_CTYPE_STREAM_WAV},
                                           MediaCase{"tone44k_stereo.mp3", 44100, 2, 88200, BASS_CTYPE_STREAM_MP3},
                                           MediaCase{"tone44k_stereo.ogg", 44100, 2, 88200, BASS_CTYPE_STREAM_OGG}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // tone44k_stereo.wav becomes tone44k_stereo_wav.
                           std::string n = info.param.file;
                           std::replace(n.begin(), n.end(), '.', '_');
                           return n;
                         });

// Builds in memory a 44-byte-header PCM WAV: 1 channel, 22050 Hz, 8-bit unsigned, with the given
// bytes as data. The RIFF size is 36 + data bytes, and the channel count sits at byte offset 22.
std::vector<uint8_t> u8_wav(const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> b;
  // Writes the low n bytes of v, least significant first, as RIFF needs.
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
  };
  tag("RIFF");
  put(36 + static_cast<uint32_t>(samples.size()), 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(1, 2);
  // Sample rate, then byte rate 22050 * 1 channel * 1 byte, block align 1 and 8 bits per sample.
  put(22050, 4);
  put(22050, 4);
  put(1, 2);
  put(8, 2);
  tag("data");
  put(static_cast<uint32_t>(samples.size()), 4);
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

TEST(BassFileStreams, EightBitSourcesAreDecodedAs16Bit) {
  // Both ends, the midpoint and its neighbours of the unsigned 8-bit range.
  const std::vector<uint8_t> samples = {0, 1, 127, 128, 129, 255};
  const auto file = u8_wav(samples);
  // TRUE makes the second argument a memory block of file.size() bytes from offset 0.
  const HSTREAM h = BASS_StreamCreateFile(TRUE, file.data(), 0, file.size(), kDecodeFlags);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(h, &info));
  EXPECT_EQ(info.flags & BASS_SAMPLE_8BITS, 0u);
  EXPECT_EQ(info.origres, 8u);
  // 6 source bytes become 6 16-bit samples, 12 bytes. origres still reports the 8-bit source.
  EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), samples.size() * 2);
  int16_t out[6];
  ASSERT_EQ(BASS_ChannelGetData(h, out, sizeof out), sizeof out);
  // Unsigned 8-bit is centred on 128 and scaled by 256: 0 gives -32768, 128 gives 0, 255 gives
  // 32512.
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(out[i], (samples[i] - 128) * 256) << i;
  EXPECT_TRUE(BASS_StreamFree(h));
}

TEST(BassFileStreams, BadFilesFailWithACode) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int error;
  };
  // 30 bytes cuts the file inside its fmt chunk, short of the 44-byte header.
  auto truncated = u8_wav(std::vector<uint8_t>(100, 128));
  truncated.resize(30);
  auto zero_channels = u8_wav(std::vector<uint8_t>(100, 128));
  // Byte 22 is the low byte of the channel count, so the format is well formed but has 0 channels.
  zero_channels[22] = 0;
  const std::vector<Case> cases = {
      {"truncated", truncated, BASS_ERROR_FILEFORM},
      {"zero channels", zero_channels, BASS_ERROR_FORMAT},
      {"noise", std::vector<uint8_t>(5000, 0x11), BASS_ERROR_FILEFORM},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BASS_StreamCreateFile(TRUE, c.bytes.data(), 0, c.bytes.size(), kDecodeFlags), 0u) << c.what;
    EXPECT_EQ(BASS_ErrorGetCode(), c.error) << c.what;
  }
  // A memory block of length 0 fails with BASS_ERROR_EMPTY before its bytes are looked at.
  EXPECT_EQ(BASS_StreamCreateFile(TRUE, cases[0].bytes.data(), 0, 0, kDecodeFlags), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_EMPTY);
  const std::string missing = tav::test::MediaPath("no such file.wav");
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, missing.c_str(), 0, 0, kDecodeFlags), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}

#ifdef _WIN32
TEST(BassFileStreams, FileNamesAreInTheAnsiCodePage) {
  // a name with a character outside ASCII that the ANSI code page can hold
  const wchar_t* candidates[] = {L"t\u00EBst_\u00E9.wav", L"t\u4E2D\u6587.wav", L"t\u0434.wav"};
  const std::string media = tav::test::MediaPath("tone44k_mono.wav");
  // Takes the first name the ANSI code page converts without loss. WC_NO_BEST_FIT_CHARS plus the
  // lossy flag rule out names with substituted characters. It copies the file under the wide name
  // and opens it under the ANSI one, so both temp paths must name the same folder.
  for (const wchar_t* name : candidates) {
    char ansi[MAX_PATH];
    BOOL lossy = FALSE;
    if (!WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, -1, ansi, sizeof ansi, nullptr, &lossy) || lossy)
      continue;
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    const std::wstring wide = std::wstring(dir) + name;
    std::wstring wmedia(media.begin(), media.end());
    ASSERT_TRUE(CopyFileW(wmedia.c_str(), wide.c_str(), FALSE));
    char adir[MAX_PATH];
    GetTempPathA(MAX_PATH, adir);
    const std::string path = std::string(adir) + ansi;
    const HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, kDecodeFlags);
    EXPECT_NE(h, 0u) << "error " << BASS_ErrorGetCode();
    // The mono tone is 44100 frames of 2 bytes.
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), 44100u * 2);
    BASS_StreamFree(h);
    DeleteFileW(wide.c_str());
    // One name that converts is enough; the skip below is reached only when none does.
    return;
  }
  GTEST_SKIP() << "the ANSI code page holds none of the test names";
}
#endif

// With BASS_UNICODE the name is UTF-16: a file whose name no 8-bit code page holds (and
// that may have no short name) opens as a stream and as a module; the flag is no property
// of the channel, and a wide name that names nothing fails as a missing file does.
TEST(BassFileStreams, WideFileNamesOpenStreamsAndModules) {
  namespace fs = std::filesystem;
  const std::u16string stem = u"t\u4E2D\uD55C\u03B5\u0434";  // Chinese, Korean, Greek, Cyrillic
  const fs::path dir = fs::temp_directory_path();
  const fs::path wav = dir / (stem + u".wav"), mod = dir / (stem + u".mod");
  // Copied through std::filesystem's wide paths, so the 8-bit code page plays no part in making
  // the files.
  fs::copy_file(tav::test::MediaPath("tone44k_mono.wav"), wav, fs::copy_options::overwrite_existing);
  const auto module = tav::test::make_mod();
  std::ofstream(mod, std::ios::binary).write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size()));
  // gone16 names a .mp3 that is never created.
  const std::u16string wav16 = wav.u16string(), mod16 = mod.u16string(), gone16 = (dir / (stem + u".mp3")).u16string();

  const HSTREAM h = BASS_StreamCreateFile(FALSE, wav16.c_str(), 0, 0, kDecodeFlags | BASS_UNICODE);
  EXPECT_NE(h, 0u) << "error " << BASS_ErrorGetCode();
  EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), 44100u * 2);
  BASS_CHANNELINFO info{};
  EXPECT_TRUE(BASS_ChannelGetInfo(h, &info));
  // BASS_UNICODE only tells how to read the name; it must not show up in the channel's flags.
  EXPECT_EQ(info.flags & BASS_UNICODE, 0u);
  EXPECT_TRUE(BASS_StreamFree(h));

  // The same module flags as elsewhere, with BASS_UNICODE added, mixed at 44100 Hz.
  const HMUSIC m = BASS_MusicLoad(FALSE, mod16.c_str(), 0, 0, 0x220280 | BASS_UNICODE, 44100);
  EXPECT_NE(m, 0u) << "error " << BASS_ErrorGetCode();
  EXPECT_TRUE(BASS_MusicFree(m));

  // A wide name of a missing file must fail with BASS_ERROR_FILEOPEN, both as a stream and as a
  // module.
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, gone16.c_str(), 0, 0, kDecodeFlags | BASS_UNICODE), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
  EXPECT_EQ(BASS_MusicLoad(FALSE, gone16.c_str(), 0, 0, 0x220280 | BASS_UNICODE, 44100), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
  fs::remove(wav);
  fs::remove(mod);
}

// --- the DSP/FX chain -------------------------------------------------------------

struct Probe {
  // Shared log of ids in call order (null: not logged), written only from inside the procedure.
  std::vector<int>* order;
  int id;
  // The callback's fields are atomic: the update thread writes them while the test thread reads
  // them.
  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};
  std::atomic<DWORD> bytes{0};
};

// The procedure is run with the float DSP setting on, so the buffer holds 32-bit floats, length /
// 4 of them. The yield widens the window in which a removal could overlap a running call.
void BASSCALLBACK probe_dsp(HDSP, DWORD, void* buffer, DWORD length, void* user) {
  auto* p = static_cast<Probe*>(user);
  p->inside = true;
  if (p->order) p->order->push_back(p->id);
  p->bytes = length;
  auto* s = static_cast<float*>(buffer);
  for (DWORD i = 0; i < length / 4; ++i) s[i] *= 0.5f;  // float samples: halve them
  std::this_thread::yield();
  ++p->calls;
  p->inside = false;
}

// A test effect type registered through the extension interface: scales by its parameter.
struct ScaleFx {
  // The one parameter of the effect; the set and get functions copy a single float in and out.
  float gain = 1;
};
void* TAVCDECL scale_create(DWORD, DWORD, DWORD) { return new ScaleFx; }
// Processes frames * 2 samples, so it covers two-channel float input only.
void TAVCDECL scale_process(void* fx, float* s, DWORD frames) {
  for (DWORD i = 0; i < frames * 2; ++i) s[i] *= static_cast<ScaleFx*>(fx)->gain;
}
BOOL TAVCDECL scale_set(void* fx, const void* p) {
  static_cast<ScaleFx*>(fx)->gain = *static_cast<const float*>(p);
  return TRUE;
}
BOOL TAVCDECL scale_get(void* fx, void* p) {
  *static_cast<float*>(p) = static_cast<ScaleFx*>(fx)->gain;
  return TRUE;
}
void TAVCDECL scale_destroy(void* fx) { delete static_cast<ScaleFx*>(fx); }
// The effect type the tests register and pass to BASS_ChannelSetFX.
constexpr DWORD kScaleFx = 0x7A000001;

TEST(BassChain, PriorityOrderFloatSamplesAndEffects) {
  ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_FLOATDSP, 1));
  const HSTREAM h = open_media("tone44k_stereo.wav");
  ASSERT_NE(h, 0u);
  // The unprocessed first block is the reference; rewinding makes the processed read cover the
  // same samples.
  const auto plain = read_bytes(h, kBlock);
  ASSERT_TRUE(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE));

  std::vector<int> order;
  // Priorities 0, 1, 2, 1 are added in that order. The expected order 2, 11, 12, 0 means higher
  // priority runs first and equal priority runs in the order added.
  Probe p2{&order, 2}, p1a{&order, 11}, p1b{&order, 12}, p0{&order, 0};
  const HDSP d0 = BASS_ChannelSetDSP(h, probe_dsp, &p0, 0);
  const HDSP d1a = BASS_ChannelSetDSP(h, probe_dsp, &p1a, 1);
  const HDSP d2 = BASS_ChannelSetDSP(h, probe_dsp, &p2, 2);
  const HDSP d1b = BASS_ChannelSetDSP(h, probe_dsp, &p1b, 1);
  ASSERT_TRUE(d0 && d1a && d2 && d1b);
  const auto processed = read_bytes(h, kBlock);
  EXPECT_EQ(order, (std::vector<int>{2, 11, 12, 0}));
  EXPECT_EQ(p2.bytes.load(), kBlock / 4 * 8) << "32-bit float samples of the block";
  // Four procedures each halve, so samples drop by 16. 0.5 covers rounding back to 16-bit.
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_NEAR(processed[i], plain[i] / 16.0, 0.5) << i;

  // an effect on the same chain, its parameters, and removal with a foreign handle
  TAV_FX_FUNCS funcs{sizeof funcs, scale_create, scale_process, scale_set, scale_get, nullptr, scale_destroy};
  ASSERT_TRUE(BASS_TAV_RegisterFX(kScaleFx, &funcs));
  // At priority 1 with gain 0.25, the total becomes 1/16 * 1/4 = 1/64, and the DSP order must not
  // change.
  const HFX fx = BASS_ChannelSetFX(h, kScaleFx, 1);
  ASSERT_NE(fx, 0u);
  const float gain = 0.25f;
  ASSERT_TRUE(BASS_FXSetParameters(fx, &gain));
  float read_back = 0;
  ASSERT_TRUE(BASS_FXGetParameters(fx, &read_back));
  EXPECT_EQ(read_back, gain);
  order.clear();
  ASSERT_TRUE(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE));
  const auto with_fx = read_bytes(h, kBlock);
  EXPECT_EQ(order, (std::vector<int>{2, 11, 12, 0}));
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_NEAR(with_fx[i], plain[i] / 64.0, 0.5) << i;

  const HSTREAM other = open_media("tone44k_mono.wav");
  // A DSP handle is bound to its own channel and kind: removing it from another channel or as an
  // effect fails, and removing it twice fails.
  EXPECT_FALSE(BASS_ChannelRemoveDSP(other, d1a)) << "a handle of another channel";
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  EXPECT_FALSE(BASS_ChannelRemoveFX(h, d1a)) << "a DSP handle is no effect handle";
  EXPECT_TRUE(BASS_ChannelRemoveDSP(h, d1a));
  EXPECT_FALSE(BASS_ChannelRemoveDSP(h, d1a)) << "already removed";
  EXPECT_TRUE(BASS_ChannelRemoveFX(h, fx));
  EXPECT_FALSE(BASS_FXSetParameters(fx, &gain)) << "a removed effect";
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);

  // freeing the channel takes its chain with it
  EXPECT_TRUE(BASS_StreamFree(h));
  // Freeing the stream removes its DSP entries too, so d2 no longer exists.
  EXPECT_FALSE(BASS_ChannelRemoveDSP(h, d2));
  EXPECT_TRUE(BASS_StreamFree(other));
}

// The player's road: the update thread pulls blocks from a decoding stream inside the
// output stream's procedure while the GUI thread adds and removes DSP procedures and sets
// effect parameters. Once RemoveDSP returns the procedure is not running and never runs again.
struct Pump {
  // The decoding channel the output stream pulls from, and the count of kBlock reads done on the
  // update thread.
  HSTREAM decode = 0;
  std::atomic<int> blocks{0};
};

// Fills the output buffer in whole kBlock reads only, returning the bytes filled. A remainder
// shorter than kBlock is left out of the count. If the source ends or stalls, it returns what it
// has with BASS_STREAMPROC_END.
DWORD BASSCALLBACK pump_proc(HSTREAM, void* buffer, DWORD length, void* user) {
  auto* p = static_cast<Pump*>(user);
  DWORD done = 0;
  while (done + kBlock <= length) {
    const DWORD n = BASS_ChannelGetData(p->decode, static_cast<char*>(buffer) + done, kBlock);
    if (n == static_cast<DWORD>(-1) || n == 0) return done | BASS_STREAMPROC_END;
    done += n;
    ++p->blocks;
  }
  return done;
}

TEST(BassChain, RemovalIsSynchronousWhileTheUpdateThreadRunsTheChain) {
  // Device 0 is the no-sound device, so the update thread runs the chain every 24 ms without any
  // audio hardware.
  ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, 24));
  ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_FLOATDSP, 1));
  ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
  Pump pump;
  pump.decode = open_media("tone44k_stereo.wav", kDecodeFlags | BASS_SAMPLE_LOOP);
  ASSERT_NE(pump.decode, 0u);
  TAV_FX_FUNCS funcs{sizeof funcs, scale_create, scale_process, scale_set, scale_get, nullptr, scale_destroy};
  ASSERT_TRUE(BASS_TAV_RegisterFX(kScaleFx, &funcs));
  // The effect at priority 0 stays on the chain for the whole run while its gain toggles between
  // 0.5 and 1.
  const HFX fx = BASS_ChannelSetFX(pump.decode, kScaleFx, 0);
  const HSTREAM out = BASS_StreamCreate(44100, 2, 0, pump_proc, &pump);
  ASSERT_TRUE(out && fx);
  ASSERT_TRUE(BASS_ChannelPlay(out, FALSE));

  int late_calls = 0, removed = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) {
    Probe probe{nullptr, 0};
    // Priority cycles through 0, 1 and 2, so removal is tried at every place in the chain.
    const HDSP d = BASS_ChannelSetDSP(pump.decode, probe_dsp, &probe, removed % 3);
    ASSERT_NE(d, 0u);
    const float gain = removed % 2 ? 1.0f : 0.5f;
    EXPECT_TRUE(BASS_FXSetParameters(fx, &gain));
    // Sleeping 0 to 6 ms moves the removal to varied points of the update cycle.
    std::this_thread::sleep_for(std::chrono::milliseconds(removed % 7));
    ASSERT_TRUE(BASS_ChannelRemoveDSP(pump.decode, d));
    // After RemoveDSP returns, a call still inside or one more call within 300 µs counts as late.
    // The probe lives on the stack and is gone at the end of the iteration.
    if (probe.inside) ++late_calls;
    const int calls = probe.calls;
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    if (probe.calls != calls) ++late_calls;
    ++removed;
  }
  EXPECT_EQ(late_calls, 0);
  // 44100 frames / 1152 per block is about 38.3 blocks a second, so 1.5 s should give about 57.
  EXPECT_GT(pump.blocks.load(), 40) << "the update thread kept pulling blocks (about 38 a second)";
  std::printf("%d procedures added and removed while %d blocks were pulled\n", removed, pump.blocks.load());
  EXPECT_TRUE(BASS_StreamFree(out));
  EXPECT_TRUE(BASS_StreamFree(pump.decode));
  EXPECT_TRUE(BASS_Free());
}

// --- handles ------------------------------------------------------------------------

TEST(BassHandles, StaleForeignAndZeroHandlesFailWithoutHarm) {
  ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
  // Holds every stream and DSP handle given out. Each of the 50 rounds frees its stream, and still
  // no handle may be given out twice.
  std::set<DWORD> seen;
  for (int i = 0; i < 50; ++i) {
    const HSTREAM h = open_media("tone44k_mono.wav");
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(seen.insert(h).second) << "a handle came back";
    const HDSP d = BASS_ChannelSetDSP(h, probe_dsp, nullptr, 0);
    EXPECT_TRUE(seen.insert(d).second) << "a handle came back";
    ASSERT_TRUE(BASS_StreamFree(h));
  }
  // The smallest handle seen, whose stream is freed by now.
  const HSTREAM stale = *seen.begin();
  const HSTREAM live = open_media("tone44k_mono.wav");
  const HDSP dsp = BASS_ChannelSetDSP(live, probe_dsp, nullptr, 0);
  float v = 0;
  BASS_CHANNELINFO info;
  char buffer[64];
  // Zero, a freed handle, a DSP handle used as a channel, all bits set, and a live handle with its
  // low bit flipped.
  for (DWORD h : {DWORD{0}, stale, DWORD{dsp}, DWORD{0xFFFFFFFF}, DWORD{live ^ 0x1}}) {
    SCOPED_TRACE(h);
    EXPECT_FALSE(BASS_ChannelGetInfo(h, &info));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_EQ(BASS_ChannelGetData(h, buffer, sizeof buffer), static_cast<DWORD>(-1));
    EXPECT_FALSE(BASS_ChannelPlay(h, FALSE));
    EXPECT_FALSE(BASS_ChannelPause(h));
    EXPECT_FALSE(BASS_ChannelStop(h));
    EXPECT_EQ(BASS_ChannelIsActive(h), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), kNoValue);
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), kNoValue);
    EXPECT_FALSE(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE));
    EXPECT_LT(BASS_ChannelBytes2Seconds(h, 0), 0);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, 0), kNoValue);
    EXPECT_EQ(BASS_ChannelFlags(h, BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP), static_cast<DWORD>(-1));
    EXPECT_FALSE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, 1));
    EXPECT_FALSE(BASS_ChannelGetAttribute(h, BASS_ATTRIB_VOL, &v));
    EXPECT_FALSE(BASS_ChannelSlideAttribute(h, BASS_ATTRIB_VOL, 0, 100));
    EXPECT_FALSE(BASS_ChannelSetDSP(h, probe_dsp, nullptr, 0));
    EXPECT_FALSE(BASS_ChannelRemoveDSP(h, dsp));
    EXPECT_FALSE(BASS_ChannelSetFX(h, kScaleFx, 0));
    // h used as an effect handle on a live channel must also be refused.
    EXPECT_FALSE(BASS_ChannelRemoveFX(live, h));
    EXPECT_FALSE(BASS_FXSetParameters(h, &v));
    EXPECT_FALSE(BASS_FXGetParameters(h, &v));
    EXPECT_FALSE(BASS_StreamFree(h));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  }
  // what a decoding channel cannot do
  EXPECT_FALSE(BASS_ChannelPlay(live, FALSE));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DECODE);
  EXPECT_TRUE(BASS_ChannelRemoveDSP(live, dsp));
  EXPECT_TRUE(BASS_StreamFree(live));
  EXPECT_TRUE(BASS_Free());
}

TEST(BassHandles, UserStreamArgumentsAndDeviceChecks) {
  // Before any BASS_Init, a user stream cannot be made.
  EXPECT_EQ(BASS_StreamCreate(44100, 2, 0, pump_proc, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT) << "no device initialised";
  ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
  EXPECT_EQ(BASS_StreamCreate(44100, 2, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
  // Bad arguments are told apart: a rate of 99 gives BASS_ERROR_FREQ, while 0 channels or a null
  // procedure give BASS_ERROR_ILLPARAM.
  EXPECT_EQ(BASS_StreamCreate(99, 2, 0, pump_proc, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FREQ);
  EXPECT_EQ(BASS_StreamCreate(44100, 0, 0, pump_proc, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
  Pump pump;
  const HSTREAM h = BASS_StreamCreate(44100, 1, 0, pump_proc, &pump);
  ASSERT_NE(h, 0u);
  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(h, &info));
  EXPECT_EQ(info.freq, 44100u);
  EXPECT_EQ(info.chans, 1u);
  float rate = 0;
  // The rate attribute reads back as the value just set.
  ASSERT_TRUE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_FREQ, 22050));
  ASSERT_TRUE(BASS_ChannelGetAttribute(h, BASS_ATTRIB_FREQ, &rate));
  EXPECT_EQ(rate, 22050);
  EXPECT_FALSE(BASS_ChannelPause(h)) << "not playing";
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);
  // BASS_Free takes the device's streams with it, so h is gone. A second Free fails because no
  // device is left.
  EXPECT_TRUE(BASS_Free()) << "frees the device's streams too";
  EXPECT_FALSE(BASS_ChannelGetInfo(h, &info));
  EXPECT_FALSE(BASS_Free());
}

// Stop, free the stream or free the device from inside the stream's own procedure: each
// returns (the procedure's own call ends when it returns); freeing the device there, which
// would have its update thread wait for itself, is refused with a code.
enum What { kStop, kStreamFree, kDeviceFree };
// Which call to make from inside the procedure, a once-only flag, and a promise that carries the
// call's result and error code to the test thread.
struct Inside {
  HSTREAM handle = 0;
  What what;
  std::atomic<bool> called{false};
  std::promise<std::pair<BOOL, int>> result;
};

DWORD BASSCALLBACK calls_back_inside(HSTREAM, void* buffer, DWORD length, void* user) {
  auto* in = static_cast<Inside*>(user);
  // Only the first call acts; later calls only fill silence, since the stream may still be pulled
  // after a refused device free.
  if (!in->called.exchange(true)) {
    const BOOL r = in->what == kStop         ? BASS_ChannelStop(in->handle)
                   : in->what == kStreamFree ? BASS_StreamFree(in->handle)
                                             : BASS_Free();
    in->result.set_value({r, BASS_ErrorGetCode()});
  }
  // Fills the whole buffer with silence and reports it all filled, so the stream never ends by
  // itself.
  std::memset(buffer, 0, length);
  return length;
}

TEST(BassHandles, StopFreeAndDeviceFreeFromInsideTheProcedureReturn) {
  for (const What what : {kStop, kStreamFree, kDeviceFree}) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
    Inside inside;
    inside.what = what;
    inside.handle = BASS_StreamCreate(44100, 2, 0, calls_back_inside, &inside);
    ASSERT_NE(inside.handle, 0u);
    auto result = inside.result.get_future();
    ASSERT_TRUE(BASS_ChannelPlay(inside.handle, FALSE));
    // If there is no answer in 20 s the update thread is taken to be stuck waiting for itself, and
    // the process is aborted rather than left hanging.
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      std::fprintf(stderr, "the call from inside the procedure did not return\n");
      std::abort();  // the update thread is stuck: nothing can end cleanly
    }
    const auto [answer, error] = result.get();
    BASS_CHANNELINFO info{};
    switch (what) {
      case kStop:
        EXPECT_TRUE(answer);
        EXPECT_EQ(BASS_ChannelIsActive(inside.handle), static_cast<DWORD>(BASS_ACTIVE_STOPPED));
        EXPECT_TRUE(BASS_StreamFree(inside.handle));
        break;
      case kStreamFree:
        EXPECT_TRUE(answer);
        EXPECT_FALSE(BASS_ChannelGetInfo(inside.handle, &info)) << "freed";
        break;
      // The refused free leaves everything in place; the stream is freed normally and the device
      // is freed after the switch.
      case kDeviceFree:
        EXPECT_FALSE(answer);
        EXPECT_EQ(error, BASS_ERROR_NOTAVAIL);
        EXPECT_TRUE(BASS_StreamFree(inside.handle)) << "the stream and its device are still there";
        break;
    }
    // Every round initialises its own device, so every round must free it.
    EXPECT_TRUE(BASS_Free());
  }
}

}  // namespace

namespace {
// A decoding channel whose seek holds until the test lets it go, as one that opens a
// connection does; it tells when its seek has begun.
struct HeldSeek {
  // begun is set when the seek starts. release is shared so the seek and the watchdog can both
  // wait on it.
  std::promise<void> begun;
  std::shared_future<void> release;
  // Always delivers all frames asked for, two channels of 0.25.
  static DWORD TAVCDECL read(void*, float* buffer, DWORD frames) {
    std::fill(buffer, buffer + frames * 2, 0.25f);
    return frames;
  }
  static QWORD TAVCDECL zero(void*) { return 0; }
  static QWORD TAVCDECL length(void*) { return ~QWORD{0}; }
  static BOOL TAVCDECL seek(void* state, QWORD) {
    auto* s = static_cast<HeldSeek*>(state);
    // Sets begun once, so only one seek may be made per HeldSeek.
    s->begun.set_value();
    s->release.wait();
    return TRUE;
  }
};
// Size first; the null entries are left unset.
const TAV_STREAM_FUNCS kHeldSeekFuncs = {sizeof(TAV_STREAM_FUNCS), HeldSeek::read, HeldSeek::length, HeldSeek::zero,
                                         HeldSeek::seek, nullptr, nullptr, nullptr, nullptr, nullptr};
}  // namespace

// A read while the channel is being moved does not wait for the seek (which may be opening
// a connection): it gives 0, a stall, and the reads after the seek give data again.
TEST(BassHandles, AReadDuringASeekIsAStallNotAWait) {
  HeldSeek held;
  std::promise<void> let_go;
  held.release = let_go.get_future().share();
  // A 44100 Hz two-channel decoding channel driven by the HeldSeek functions, with held as their
  // state.
  const HSTREAM h = BASS_TAV_StreamCreateCustom(44100, 2, BASS_STREAM_DECODE, 0, &kHeldSeekFuncs, &held);
  ASSERT_NE(h, 0u);
  // Seeks on another thread; waiting for begun makes sure the read below falls inside the held
  // seek.
  auto seek = std::async(std::launch::async, [&] { return BASS_ChannelSetPosition(h, 4000, BASS_POS_BYTE); });
  held.begun.get_future().wait();
  // the seek holds the channel until let go; a watchdog lets it go should the read wait for it
  std::atomic<bool> released{false};
  // Lets the seek go after 10 s if the read blocks, so the test cannot hang. The released exchange
  // makes sure only one of the two threads sets the promise.
  std::thread watchdog([&] {
    if (held.release.wait_for(std::chrono::seconds(10)) == std::future_status::timeout && !released.exchange(true))
      let_go.set_value();
  });
  std::vector<int16_t> block(2304);
  const DWORD during = BASS_ChannelGetData(h, block.data(), 4608);
  // released is true here only if the watchdog had to free the seek, meaning the read waited.
  const bool waited = released;
  if (!released.exchange(true)) let_go.set_value();
  watchdog.join();
  EXPECT_FALSE(waited) << "the read waited for the seek";
  EXPECT_EQ(during, 0u);
  // A read during a seek gives 0 with BASS_OK: a stall, not an error and not the end.
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);
  EXPECT_TRUE(seek.get());
  // Once the seek has returned, a full 4608-byte block comes back.
  EXPECT_EQ(BASS_ChannelGetData(h, block.data(), 4608), 4608u);
  EXPECT_TRUE(BASS_StreamFree(h));
}
