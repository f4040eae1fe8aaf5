// A stream made of links (a station's songs and adverts, joined files) keeps the format it
// opened with: the sound of a link of another rate is resampled to the stream's rate
// (libsamplerate), a mono link fills every channel of the stream, a link with more
// channels than the stream is averaged into a mono stream or gives its first channels.
#pragma once

#include <cstddef>
#include <vector>

typedef struct SRC_STATE_tag SRC_STATE;

namespace tav::audio {

class LinkConverter {
 public:
  // The stream's format; the first link has it until set_link() says otherwise.
  LinkConverter(unsigned rate, unsigned channels);
  ~LinkConverter();
  LinkConverter(const LinkConverter&) = delete;
  LinkConverter& operator=(const LinkConverter&) = delete;

  // The format of the sound handed in from now on. What the resampler still holds of the
  // link before comes out first.
  void set_link(unsigned rate, unsigned channels);
  unsigned link_rate() const { return link_rate_; }
  unsigned link_channels() const { return link_channels_; }
  // True while the link's sound differs from the stream's format (put() and take() then
  // carry it); false when the decoder may write the stream's frames itself.
  bool converts() const { return link_rate_ != rate_ || link_channels_ != channels_; }

  // Hands in `frames` frames of the link (interleaved, the link's channel count).
  void put(const float* in, size_t frames);
  // The sound has ended: what the resampler holds comes out.
  void finish();
  // Moves up to `frames` converted frames to `out`; returns how many.
  size_t take(float* out, size_t frames);
  size_t pending_frames() const { return (queue_.size() - queue_read_) / channels_; }
  // Drops everything held and goes back to the stream's own format (a seek).
  void reset();

 private:
  void resample(const float* in, size_t frames, bool end);
  void drain();

  unsigned rate_, channels_;
  unsigned link_rate_, link_channels_;
  SRC_STATE* resampler_ = nullptr;
  bool resampler_used_ = false;  // holds sound of the current link
  std::vector<float> mapped_;   // the link's frames in the stream's channel count
  std::vector<float> queue_;    // converted frames not taken yet, from queue_read_ on
  size_t queue_read_ = 0;
};

}  // namespace tav::audio
