/*
 * Turns uncompressed samples at a known byte offset into floats. PcmDecoder reads whole frames
 * from its source in chunks, decodes each sample by width and byte order, and stops where the
 * source runs short. There it either marks a wait, when the transfer goes on, or cuts the length,
 * when it has ended. A seek goes to data_offset plus the frame times the frame's bytes.
 */
#include "pcm_decoder.h"

#include <algorithm>
#include <cstring>

namespace tav::audio {

namespace {

constexpr size_t kReadChunkFrames = 4096;

// Builds an unsigned value from the given bytes: bytes 01 02 give 0x0102 big-endian and 0x0201
// little-endian.
uint64_t load(const uint8_t* p, unsigned bytes, bool big_endian) {
  uint64_t v = 0;
  if (big_endian)
    for (unsigned i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  else
    for (unsigned i = bytes; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

// Flipping and subtracting the sign bit extends it: with 8 bits, 0xFF gives 0x7F-0x80 = -1, and
// 0x7F gives 0xFF-0x80 = 127.
int64_t sign_extend(uint64_t v, unsigned bits) {
  const uint64_t m = uint64_t{1} << (bits - 1);
  return static_cast<int64_t>((v ^ m) - m);
}

}  // namespace

unsigned pcm_sample_bytes(PcmEncoding encoding) {
  switch (encoding) {
    case PcmEncoding::U8:
    case PcmEncoding::S8: return 1;
    case PcmEncoding::S16: return 2;
    case PcmEncoding::S24: return 3;
    case PcmEncoding::S32:
    case PcmEncoding::F32: return 4;
    case PcmEncoding::F64: return 8;
  }
  return 0;
}

void decode_pcm(const uint8_t* in, float* out, size_t samples, PcmEncoding encoding, bool big_endian) {
  const unsigned bytes = pcm_sample_bytes(encoding);
  for (size_t i = 0; i < samples; ++i, in += bytes) {
    const uint64_t v = load(in, bytes, big_endian);
    switch (encoding) {
      // Unsigned 8-bit samples centre on 128, so 0 maps to -1.0 and 255 to 127/128.
      case PcmEncoding::U8: out[i] = (static_cast<float>(v) - 128.0f) * (1.0f / 128.0f); break;
      case PcmEncoding::S8: out[i] = static_cast<float>(sign_extend(v, 8)) * (1.0f / 128.0f); break;
      case PcmEncoding::S16: out[i] = static_cast<float>(sign_extend(v, 16)) * (1.0f / 32768.0f); break;
      case PcmEncoding::S24: out[i] = static_cast<float>(sign_extend(v, 24)) * (1.0f / 8388608.0f); break;
      case PcmEncoding::S32:
        // Scaled in double so that the sample is rounded to float only once.
        out[i] = static_cast<float>(static_cast<double>(sign_extend(v, 32)) * (1.0 / 2147483648.0));
        break;
      case PcmEncoding::F32: {
        const uint32_t w = static_cast<uint32_t>(v);
        float f;
        std::memcpy(&f, &w, 4);
        out[i] = f;
        break;
      }
      // The value load built carries the IEEE bits in numeric order, so memcpy reads the same
      // double whatever the host's byte order.
      case PcmEncoding::F64: {
        double d;
        std::memcpy(&d, &v, 8);
        out[i] = static_cast<float>(d);
        break;
      }
    }
  }
}

PcmDecoder::PcmDecoder(std::unique_ptr<ByteSource> source, const StreamFormat& format, const PcmLayout& layout)
    : source_(std::move(source)), layout_(layout), frame_bytes_(pcm_sample_bytes(layout.encoding) * format.channels) {
  format_ = format;
  source_->seek(layout_.data_offset);
}

size_t PcmDecoder::read(float* out, size_t frames) {
  size_t done = 0;
  needs_bytes_ = false;
  // Clamped to the frames the layout gives, so bytes after the sample data are never decoded.
  frames = static_cast<size_t>(std::min<uint64_t>(frames, layout_.frames - position_));
  while (done < frames) {
    const size_t n = std::min(frames - done, kReadChunkFrames);
    raw_.resize(n * frame_bytes_);
    // A partial frame at the end is dropped by the division; the seek below reads it again later.
    const size_t got = source_->read(raw_.data(), raw_.size()) / frame_bytes_;
    decode_pcm(raw_.data(), out + done * format_.channels, got * format_.channels, layout_.encoding, layout_.big_endian);
    done += got;
    position_ += got;
    if (got < n) {
      // Bytes of a transfer that goes on are a wait; otherwise the file ended before its
      // header said. Either way the source goes back to the frame boundary.
      needs_bytes_ = !source_->complete();
      // Once the transfer has ended, length_frames reports what actually arrived.
      if (!needs_bytes_) layout_.frames = position_;
      source_->seek(layout_.data_offset + position_ * frame_bytes_);
      break;
    }
  }
  return done;
}

bool PcmDecoder::seek(uint64_t frame) {
  // The frame equal to the length is allowed: it is the end.
  if (frame > layout_.frames) return false;
  if (!source_->seek(layout_.data_offset + frame * frame_bytes_)) return false;
  position_ = frame;
  return true;
}

}  // namespace tav::audio
