// Ogg Vorbis through vorbisfile: exact length and sample-exact seeking.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bass.h"
#include "c_boundary.h"
#include "decoder.h"
#include "link_converter.h"

namespace tav::audio {

namespace {

// Between a source read as it arrives and vorbisfile: hands vorbisfile whole pages, and a
// new link's header pages only once all its headers are there. vorbisfile reads a link's
// headers in one go and, short of bytes among them, loses the link for good; a large
// comment header (a picture) takes many reads to arrive. What is held waiting is bounded.
class PageGate {
 public:
  explicit PageGate(ByteSource& source) : source_(source) { ogg_sync_init(&sync_); }
  ~PageGate() {
    ogg_sync_clear(&sync_);
    if (holding_) ogg_stream_clear(&headers_);
  }
  PageGate(const PageGate&) = delete;
  PageGate& operator=(const PageGate&) = delete;

  size_t read(uint8_t* dst, size_t n) {
    while (ready_read_ == ready_.size()) {
      ready_.clear();
      ready_read_ = 0;
      if (pull()) continue;
      if (!held_.empty() && source_.complete()) release();  // the transfer ended inside headers
      else return 0;
    }
    const size_t piece = std::min(n, ready_.size() - ready_read_);
    std::memcpy(dst, ready_.data() + ready_read_, piece);
    ready_read_ += piece;
    return piece;
  }

 private:
  static constexpr size_t kPullBytes = 4096;
  static constexpr size_t kMaxHeldBytes = 8 * 1024 * 1024;
  static constexpr int kHeaderPackets = 3;  // identification, comment, setup

  // One piece of the source into pages; false when the source has nothing now.
  bool pull() {
    char* buffer = ogg_sync_buffer(&sync_, kPullBytes);
    const size_t got = source_.read(buffer, kPullBytes);
    if (got == 0) return false;
    ogg_sync_wrote(&sync_, static_cast<long>(got));
    ogg_page page;
    int r;
    while ((r = ogg_sync_pageout(&sync_, &page)) != 0)
      if (r > 0) take(page);  // r < 0: bytes that are no page, skipped as vorbisfile would
    return true;
  }

  void take(ogg_page& page) {
    if (ogg_page_bos(&page) && !holding_) {
      ogg_stream_init(&headers_, ogg_page_serialno(&page));
      holding_ = true;
      packets_ = 0;
    }
    std::vector<uint8_t>& to = holding_ ? held_ : ready_;
    to.insert(to.end(), page.header, page.header + page.header_len);
    to.insert(to.end(), page.body, page.body + page.body_len);
    if (!holding_) return;
    if (ogg_stream_pagein(&headers_, &page) == 0) {
      ogg_packet packet;
      while (packets_ < kHeaderPackets && ogg_stream_packetout(&headers_, &packet) == 1) ++packets_;
    }
    if (packets_ >= kHeaderPackets || held_.size() > kMaxHeldBytes) release();
  }

  void release() {
    ready_.insert(ready_.end(), held_.begin(), held_.end());
    held_.clear();
    held_.shrink_to_fit();
    if (holding_) ogg_stream_clear(&headers_);
    holding_ = false;
  }

  ByteSource& source_;
  ogg_sync_state sync_;
  ogg_stream_state headers_{};
  bool holding_ = false;
  int packets_ = 0;
  std::vector<uint8_t> ready_;  // whole pages for vorbisfile, from ready_read_ on
  size_t ready_read_ = 0;
  std::vector<uint8_t> held_;  // a new link's pages until its headers are complete
};

// What vorbisfile reads from: the source itself, or for an arriving source its page gate.
struct OggInput {
  std::unique_ptr<ByteSource> source;
  std::unique_ptr<PageGate> gate;
};

// vorbisfile is C: a failure of the source ends its call with an error, raised again here.
size_t read_cb(void* dst, size_t size, size_t count, void* handle) {
  return guarded(note_callback_failure, size_t{0}, [&]() -> size_t {
    if (size == 0) return 0;
    auto* in = static_cast<OggInput*>(handle);
    if (in->gate) return in->gate->read(static_cast<uint8_t*>(dst), size * count) / size;
    return in->source->read(dst, size * count) / size;
  });
}

int seek_cb(void* handle, ogg_int64_t offset, int whence) {
  return guarded(note_callback_failure, -1, [&] {
    auto* s = static_cast<OggInput*>(handle)->source.get();
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(s->tell());
    else if (whence == SEEK_END) base = static_cast<int64_t>(s->size());
    const int64_t target = base + offset;
    return target >= 0 && s->seek(static_cast<uint64_t>(target)) ? 0 : -1;
  });
}

long tell_cb(void* handle) {
  return guarded(note_callback_failure, -1L,
                 [&] { return static_cast<long>(static_cast<OggInput*>(handle)->source->tell()); });
}

// Two planes into interleaved frames, four frames at a time where SSE2 is there.
void interleave_stereo(const float* left, const float* right, float* out, size_t frames) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= frames; i += 4) {
    const __m128 l = _mm_loadu_ps(left + i);
    const __m128 r = _mm_loadu_ps(right + i);
    _mm_storeu_ps(out + 2 * i, _mm_unpacklo_ps(l, r));
    _mm_storeu_ps(out + 2 * i + 4, _mm_unpackhi_ps(l, r));
  }
#endif
  for (; i < frames; ++i) {
    out[2 * i] = left[i];
    out[2 * i + 1] = right[i];
  }
}

constexpr long kStepFrames = 4096;  // frames asked of vorbisfile at a time

// Links of another format than the first are converted to it. In a file every link's
// length is known, so the stream's length, and a seek's place, count each link in the
// stream's rate.
class OggDecoder : public Decoder {
 public:
  OggDecoder(std::unique_ptr<OggInput> input, OggVorbis_File* vf, const StreamFormat& format)
      : input_(std::move(input)), vf_(vf), converter_(format.rate, format.channels) {
    format_ = format;
    if (!ov_seekable(vf_)) {
      length_ = kUnknownLength;
      return;
    }
    uint64_t out = 0, pcm = 0;
    for (int i = 0; i < ov_streams(vf_); ++i) {
      const vorbis_info* info = ov_info(vf_, i);
      const ogg_int64_t total = ov_pcm_total(vf_, i);
      if (!info || total < 0 || info->rate <= 0) {  // a link that cannot be measured: no length, no map
        links_.clear();
        converted_ = false;
        length_ = kUnknownLength;
        return;
      }
      const Link link{out, pcm, static_cast<unsigned>(info->rate), static_cast<unsigned>(info->channels)};
      links_.push_back(link);
      converted_ |= link.rate != format.rate || link.channels != format.channels;
      out += static_cast<uint64_t>(total) * format.rate / link.rate;
      pcm += static_cast<uint64_t>(total);
    }
    length_ = out;
  }
  ~OggDecoder() override {
    ov_clear(vf_);
    delete vf_;
  }

  uint64_t length_frames() const override { return length_; }
  bool needs_bytes() const override { return needs_bytes_; }

  // A file whose links are converted is exactly its length: the resampler's rounding is
  // padded with silence or cut at the end.
  size_t read(float* out, size_t frames) override {
    needs_bytes_ = false;
    const bool fixed = converted_ && length_ != kUnknownLength;
    if (fixed) frames = static_cast<size_t>(std::min<uint64_t>(frames, length_ > position_ ? length_ - position_ : 0));
    const unsigned chans = format_.channels;
    size_t done = 0;
    bool ended = false;
    while (!ended) {
      done += converter_.take(out + done * chans, frames - done);
      if (done == frames) break;
      float** planes = nullptr;
      int section = 0;
      const long want = static_cast<long>(std::min<size_t>(frames - done, kStepFrames));
      const long got = ov_read_float(vf_, &planes, want, &section);
      raise_callback_failure();
      if (got == OV_HOLE) continue;  // a gap in the data: vorbisfile goes on after it
      if (got == 0 && !input_->source->complete()) {
        needs_bytes_ = true;  // the next page has not arrived: a wait
        break;
      }
      if (got <= 0) {
        ended = true;  // the end, or a failure
        break;
      }
      if (section != section_) follow_link(section);
      const unsigned have = converter_.link_channels();
      if (!converter_.converts() && converter_.pending_frames() == 0) {
        interleave(planes, have, out + done * chans, static_cast<size_t>(got));
        done += static_cast<size_t>(got);
        continue;
      }
      link_.resize(static_cast<size_t>(got) * have);
      interleave(planes, have, link_.data(), static_cast<size_t>(got));
      converter_.put(link_.data(), static_cast<size_t>(got));
    }
    if (ended) {
      converter_.finish();
      done += converter_.take(out + done * chans, frames - done);
      if (fixed && done < frames) {
        std::fill(out + done * chans, out + frames * chans, 0.0f);
        done = frames;
      }
    }
    position_ += done;
    return done;
  }

  bool seek(uint64_t frame) override {
    if (length_ != kUnknownLength && frame > length_) return false;
    size_t link = 0;
    while (link + 1 < links_.size() && links_[link + 1].out_start <= frame) ++link;
    ogg_int64_t pcm = static_cast<ogg_int64_t>(frame);
    if (!links_.empty()) {
      const Link& l = links_[link];
      pcm = static_cast<ogg_int64_t>(l.pcm_start + (frame - l.out_start) * l.rate / format_.rate);
    }
    const bool moved = ov_pcm_seek(vf_, pcm) == 0;
    raise_callback_failure();
    if (!moved) return false;
    converter_.reset();
    if (!links_.empty()) {
      converter_.set_link(links_[link].rate, links_[link].channels);
      section_ = static_cast<int>(link);
    }
    position_ = frame;
    needs_bytes_ = false;
    return true;
  }
  unsigned bytes_per_second() const override {
    const long bits = ov_bitrate(vf_, -1);
    return bits > 0 ? static_cast<unsigned>(bits / 8) : 0;
  }

 private:
  struct Link {
    uint64_t out_start;  // the stream's frame where the link begins
    uint64_t pcm_start;  // vorbisfile's sample where it begins
    unsigned rate, channels;
  };

  // vorbisfile hands out the sound of another link: in a file its number, in an arriving
  // stream the count of links so far.
  void follow_link(int section) {
    section_ = section;
    const vorbis_info* info = ov_info(vf_, ov_seekable(vf_) ? section : -1);
    if (info && info->rate > 0 && info->channels > 0)
      converter_.set_link(static_cast<unsigned>(info->rate), static_cast<unsigned>(info->channels));
  }

  static void interleave(float** planes, unsigned channels, float* out, size_t frames) {
    if (channels == 2) {
      interleave_stereo(planes[0], planes[1], out, frames);
      return;
    }
    for (unsigned c = 0; c < channels; ++c) {  // one channel at a time: a plain strided copy
      const float* src = planes[c];
      float* d = out + c;
      for (size_t i = 0; i < frames; ++i) d[i * channels] = src[i];
    }
  }

  std::unique_ptr<OggInput> input_;
  OggVorbis_File* vf_;
  uint64_t length_ = kUnknownLength;
  uint64_t position_ = 0;
  bool needs_bytes_ = false;
  bool converted_ = false;  // a file with links of another format
  int section_ = 0;
  std::vector<Link> links_;  // a file's links
  LinkConverter converter_;
  std::vector<float> link_;  // a converted link's frames as vorbisfile gives them
};

}  // namespace

std::unique_ptr<Decoder> open_ogg(std::unique_ptr<ByteSource>& source, int& error) {
  error = BASS_ERROR_FILEFORM;
  char magic[4];
  source->seek(0);
  if (!source->read_exact(magic, 4) || std::memcmp(magic, "OggS", 4) != 0) return nullptr;
  source->seek(0);
  auto input = std::make_unique<OggInput>();
  const bool seekable = source->seekable();
  input->source = std::move(source);
  if (!seekable) input->gate = std::make_unique<PageGate>(*input->source);
  auto* vf = new OggVorbis_File;
  const ov_callbacks callbacks{read_cb, seekable ? seek_cb : nullptr, nullptr, tell_cb};
  clear_callback_failure();
  if (ov_open_callbacks(input.get(), vf, nullptr, 0, callbacks) != 0) {
    delete vf;
    source = std::move(input->source);
    raise_callback_failure();
    error = BASS_ERROR_CODEC;  // Ogg, but not Vorbis (or a damaged header)
    return nullptr;
  }
  const vorbis_info* info = ov_info(vf, -1);
  if (!info || info->channels < 1 || info->channels > static_cast<int>(kMaxChannels) || info->rate < static_cast<long>(kMinFileRate) ||
      info->rate > static_cast<long>(kMaxFileRate)) {
    ov_clear(vf);
    delete vf;
    source = std::move(input->source);
    error = BASS_ERROR_FORMAT;
    return nullptr;
  }
  StreamFormat format;
  format.rate = static_cast<unsigned>(info->rate);
  format.channels = static_cast<unsigned>(info->channels);
  format.ctype = BASS_CTYPE_STREAM_OGG;
  error = BASS_OK;
  return std::make_unique<OggDecoder>(std::move(input), vf, format);
}

}  // namespace tav::audio
