/*
 * put() first maps each frame's channels to the stream's count, then either queues the frames as
 * they are or passes them through a libsamplerate state that is made on first need and reused.
 * Converted frames wait in queue_ until take() copies them out. set_link() flushes the resampler
 * before the link format changes, finish() flushes it at the end, and reset() drops everything and
 * returns to the stream's own format.
 */
#include "link_converter.h"

#include <algorithm>
#include <new>

#include <samplerate.h>

namespace tav::audio {

LinkConverter::LinkConverter(unsigned rate, unsigned channels)
    : rate_(rate), channels_(channels), link_rate_(rate), link_channels_(channels) {}

LinkConverter::~LinkConverter() {
  if (resampler_) src_delete(resampler_);
}

void LinkConverter::set_link(unsigned rate, unsigned channels) {
  if (rate == link_rate_ && channels == link_channels_) return;
  drain();
  link_rate_ = rate;
  link_channels_ = channels;
}

void LinkConverter::put(const float* in, size_t frames) {
  if (frames == 0) return;
  const float* mapped = in;
  if (link_channels_ != channels_) {
    mapped_.resize(frames * channels_);
    const unsigned from = link_channels_, to = channels_;
    // Example: a stereo link into a mono stream gives (L+R)/2; six channels into stereo keep the
    // first two; stereo into four channels leaves channels 2 and 3 silent.
    for (size_t i = 0; i < frames; ++i) {
      const float* src = in + i * from;
      float* dst = mapped_.data() + i * to;
      if (from == 1) {
        std::fill(dst, dst + to, src[0]);
      } else if (to == 1) {
        float sum = 0;
        for (unsigned c = 0; c < from; ++c) sum += src[c];
        dst[0] = sum / static_cast<float>(from);
      } else {
        for (unsigned c = 0; c < to; ++c) dst[c] = c < from ? src[c] : 0.0f;
      }
    }
    mapped = mapped_.data();
  }
  if (link_rate_ == rate_) {
    queue_.insert(queue_.end(), mapped, mapped + frames * channels_);
    return;
  }
  resample(mapped, frames, false);
}

void LinkConverter::resample(const float* in, size_t frames, bool end) {
  if (!resampler_) {
    int error = 0;
    resampler_ = src_new(SRC_SINC_MEDIUM_QUALITY, static_cast<int>(channels_), &error);
    if (!resampler_) throw std::bad_alloc();
  }
  resampler_used_ = true;
  const double ratio = static_cast<double>(rate_) / link_rate_;
  size_t used = 0;
  for (;;) {
    // Output room is the remaining input scaled by the ratio plus 256 spare frames; 1000 frames
    // from 22050 into 44100 reserve 2256.
    const size_t room = static_cast<size_t>(static_cast<double>(frames - used) * ratio) + 256;
    const size_t at = queue_.size();
    queue_.resize(at + room * channels_);
    SRC_DATA d{};
    d.data_in = in ? in + used * channels_ : nullptr;
    d.input_frames = static_cast<long>(frames - used);
    d.data_out = queue_.data() + at;
    d.output_frames = static_cast<long>(room);
    d.end_of_input = end ? 1 : 0;
    d.src_ratio = ratio;
    const int rc = src_process(resampler_, &d);
    queue_.resize(at + static_cast<size_t>(d.output_frames_gen) * channels_);
    if (rc != 0) return;  // cannot happen with the ratios of audio rates; the link's sound is dropped
    used += static_cast<size_t>(d.input_frames_used);
    // The loop ends once all input is used, and when ending only once a call yields nothing more,
    // so the resampler's tail is fully out.
    if (used >= frames && (!end || d.output_frames_gen == 0)) return;
  }
}

void LinkConverter::drain() {
  if (!resampler_used_) return;
  resample(nullptr, 0, true);
  src_reset(resampler_);
  resampler_used_ = false;
}

void LinkConverter::finish() { drain(); }

size_t LinkConverter::take(float* out, size_t frames) {
  const size_t n = std::min(frames, pending_frames());
  std::copy_n(queue_.data() + queue_read_, n * channels_, out);
  queue_read_ += n * channels_;
  if (queue_read_ == queue_.size()) {
    queue_.clear();
    queue_read_ = 0;
  }
  return n;
}

void LinkConverter::reset() {
  queue_.clear();
  queue_read_ = 0;
  if (resampler_) src_reset(resampler_);
  resampler_used_ = false;
  link_rate_ = rate_;
  link_channels_ = channels_;
}

}  // namespace tav::audio
