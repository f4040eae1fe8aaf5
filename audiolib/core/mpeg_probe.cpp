#include "mpeg_probe.h"

#include <algorithm>
#include <cstring>

namespace tav::audio {

namespace {

// kbit/s by [version is MPEG-1][layer - 1][index - 1]
constexpr unsigned kBitrates[2][3][14] = {
    {{32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    {{32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
};
constexpr unsigned kRates[3] = {44100, 48000, 32000};

constexpr size_t kId3HeaderBytes = 10;

// Bytes of an ID3v2 tag starting at b (header, body and footer); 0 when b is none.
uint64_t id3v2_bytes(const uint8_t* b) {
  if (std::memcmp(b, "ID3", 3) != 0 || b[3] == 0xFF || b[4] == 0xFF) return 0;
  uint64_t body = 0;
  for (int i = 6; i < 10; ++i) {
    if (b[i] & 0x80) return 0;
    body = (body << 7) | b[i];
  }
  return kId3HeaderBytes + body + ((b[5] & 0x10) ? kId3HeaderBytes : 0);
}

// Moves to `at`: a source read as it arrives goes forwards by reading (what it skips
// need not stay), any other by seeking.
bool move_to(ByteSource& s, uint64_t at) {
  if (!s.seekable() && at > s.tell()) {
    uint8_t skip[16384];
    while (s.tell() < at) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof skip, at - s.tell()));
      if (s.read(skip, n) != n) return false;
    }
    return true;
  }
  return s.seek(at);
}

bool read_at(ByteSource& s, uint64_t at, void* dst, size_t n) { return move_to(s, at) && s.read_exact(dst, n); }

uint32_t be32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }

// Whether the frame at `at` carries a Xing/Info or VBRI header (written by encoders into a
// silent first frame); its frame and byte counts go to `start`. An Info frame marks a
// constant bit rate.
bool read_vbr_tag(ByteSource& s, uint64_t at, const MpegFrameHeader& h, MpegStart& start, bool& constant_rate) {
  if (h.layer != 3) return false;
  uint8_t tag[18];
  const uint64_t xing = at + 4 + h.side_info_bytes;
  if (xing + 8 <= at + h.frame_bytes && read_at(s, xing, tag, 8) &&
      (std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0)) {
    constant_rate = std::memcmp(tag, "Info", 4) == 0;
    const uint32_t flags = be32(tag + 4);
    uint8_t counts[8] = {};
    const size_t n = ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0);
    if (xing + 8 + n <= at + h.frame_bytes && s.read_exact(counts, n)) {
      if (flags & 1) start.info_frames = be32(counts);
      if (flags & 2) start.info_bytes = be32(counts + ((flags & 1) ? 4 : 0));
    }
    return true;
  }
  if (4 + 32 + 18 <= h.frame_bytes && read_at(s, at + 4 + 32, tag, 18) && std::memcmp(tag, "VBRI", 4) == 0) {
    start.info_bytes = be32(tag + 10);
    start.info_frames = be32(tag + 14);
    return true;
  }
  return false;
}

// Follows the frames from `at` by their lengths while their headers agree with `first`:
// how many chain, up to `most`, their bytes and the sum of their bit rates.
unsigned chain_frames(ByteSource& s, uint64_t at, const MpegFrameHeader& first, unsigned most, uint64_t& bytes,
                      uint64_t& bitrates) {
  const uint64_t size = s.size();
  unsigned frames = 0;
  bytes = bitrates = 0;
  uint8_t b[4];
  while (frames < most && at + bytes < size && read_at(s, at + bytes, b, 4)) {
    const auto h = parse_mpeg_header(b);
    if (!h || !h->same_stream(first)) break;
    bytes += h->frame_bytes;
    bitrates += h->bitrate;
    ++frames;
  }
  return frames;
}

// Whether `frames` chained frames from `at` are proof: all that were asked for, or a short
// file (at least two) whose frames end exactly at its end or at a trailing tag.
bool chain_proves(ByteSource& s, uint64_t at, unsigned frames, uint64_t bytes, unsigned wanted) {
  if (frames >= wanted) return true;
  if (frames < 2) return false;
  const uint64_t next = at + bytes;
  uint8_t b[3];
  return next == s.size() || (read_at(s, next, b, 3) && std::memcmp(b, "TAG", 3) == 0);
}

constexpr unsigned kAverageFrames = 32;  // frames averaged for the bytes per second

}  // namespace

std::optional<MpegFrameHeader> parse_mpeg_header(const uint8_t* b) {
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
  const unsigned version_bits = (b[1] >> 3) & 3, layer_bits = (b[1] >> 1) & 3;
  const unsigned bitrate_index = b[2] >> 4, rate_index = (b[2] >> 2) & 3;
  if (version_bits == 1 || layer_bits == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3 ||
      (b[3] & 3) == 2)
    return std::nullopt;
  MpegFrameHeader h;
  h.version = version_bits == 3 ? 1 : version_bits == 2 ? 2 : 25;
  h.layer = 4 - layer_bits;
  const bool mpeg1 = h.version == 1;
  h.rate = kRates[rate_index] >> (mpeg1 ? 0 : h.version == 2 ? 1 : 2);
  h.channels = (b[3] >> 6) == 3 ? 1 : 2;
  const unsigned bitrate = kBitrates[mpeg1][h.layer - 1][bitrate_index - 1] * 1000;
  h.bitrate = bitrate;
  const unsigned padding = (b[2] >> 1) & 1;
  if (h.layer == 1) h.frame_bytes = (12 * bitrate / h.rate + padding) * 4;
  else if (h.layer == 3 && !mpeg1) h.frame_bytes = 72 * bitrate / h.rate + padding;
  else h.frame_bytes = 144 * bitrate / h.rate + padding;
  if (h.layer == 3) h.side_info_bytes = mpeg1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
  h.samples = h.layer == 1 ? 384 : (h.layer == 3 && !mpeg1) ? 576 : 1152;
  if (h.frame_bytes < 4 + h.side_info_bytes) return std::nullopt;
  return h;
}

std::optional<MpegStart> probe_mpeg_audio(ByteSource& source) {
  uint64_t at = 0;
  uint8_t head[kId3HeaderBytes];
  // ID3v2 tags (some files carry more than one)
  while (read_at(source, at, head, sizeof head)) {
    const uint64_t tag = id3v2_bytes(head);
    if (tag == 0) break;
    at += tag;
  }
  // a short run of zero padding
  const uint64_t padding_end = at + kMpegMaxPadding;
  uint8_t b[4];
  for (;;) {
    if (!read_at(source, at, b, 1)) return std::nullopt;
    if (b[0] != 0) break;
    if (++at > padding_end) return std::nullopt;
  }
  // A frame here with an Info frame or a chain of agreeing headers; or, in a stream read as
  // it arrives, within the size of one frame the start of a longer chain.
  const uint64_t candidates_end = source.seekable() ? at + 1 : at + kMpegMaxFrameBytes;
  for (uint64_t candidate = at; candidate < candidates_end; ++candidate) {
    if (!read_at(source, candidate, b, 4)) return std::nullopt;
    const auto first = parse_mpeg_header(b);
    if (!first) continue;
    MpegStart start{candidate, *first};
    bool constant_rate = false;
    const bool tagged = candidate == at && read_vbr_tag(source, candidate, *first, start, constant_rate);
    uint64_t bytes = 0, bitrates = 0;
    const unsigned wanted = candidate == at ? kMpegChainFrames : kMpegJoinChainFrames;
    const unsigned frames = chain_frames(source, candidate, *first, std::max(wanted, kAverageFrames), bytes, bitrates);
    if (!tagged && !chain_proves(source, candidate, frames, bytes, wanted)) continue;
    // an Info frame marks a constant bit rate, a Xing or VBRI frame counts a variable one
    if (start.info_frames && start.info_bytes && !constant_rate)
      start.bytes_per_second = static_cast<unsigned>(start.info_bytes * first->rate / (start.info_frames * first->samples));
    else if (frames)
      start.bytes_per_second = static_cast<unsigned>(bitrates / frames / 8);
    return start;
  }
  return std::nullopt;
}

uint64_t mpeg_uniform_end(ByteSource& source, const MpegStart& start) {
  const uint64_t size = source.size();
  uint64_t at = start.offset;
  uint8_t b[4];
  while (read_at(source, at, b, 4)) {
    const auto h = parse_mpeg_header(b);
    if (!h) break;
    if (!h->same_stream(start.header)) return at;
    at += h->frame_bytes;
  }
  return size;
}

}  // namespace tav::audio
