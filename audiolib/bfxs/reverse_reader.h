// Reads a seekable source forwards or backwards; backwards it takes blocks of
// a fixed length and hands their frames out last to first. The direction can
// change at any time and play continues from the current position.
//
// A source that waits for data (a network stream) stops a read short: the read
// says so (stalled()) and the next one goes on from the same place, so nothing
// is skipped. The source is moved when the direction changes, on the caller's
// thread, so a source that cannot go there refuses the change; inside a read it
// is moved only to what it has already handed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sample_source.h"

namespace tav::bfxs {

class ReverseReader {
 public:
  ReverseReader(SeekableSource& source, unsigned channels, size_t block_frames);

  // Writes up to `frames` frames; 0 at the end (the source's end forwards, 0
  // backwards) or while the source waits for data (then stalled() is true).
  size_t read(float* out, size_t frames);
  // True when the last read stopped short because the source waits for data.
  bool stalled() const { return stalled_; }

  // Turns round. Backwards the block before the position is loaded at once,
  // forwards the source is moved to the position: false and no change when the
  // source refuses to go there.
  bool set_backwards(bool backwards);
  bool backwards() const { return backwards_; }

  // Current position in source frames: the next frame handed out forwards, or
  // one past it backwards.
  uint64_t position() const { return position_; }
  // Moves the source there at once (backwards: loads the block before it); false and
  // no change when the source refuses.
  bool set_position(uint64_t frame);
  uint64_t length() const { return source_.length(); }

 private:
  enum class Load { Loaded, Stalled, Ended, Refused };

  size_t read_forwards(float* out, size_t frames);
  size_t read_backwards(float* out, size_t frames);
  Load load_block_before_position();
  // Moves the source to the start of the block that ends at `end`; false (nothing changed)
  // when the source refuses.
  bool begin_block_before(uint64_t end);
  // Backwards to `frame`, its block loaded at once; false and no change when refused.
  bool move_backwards_to(uint64_t frame);
  void drop_block();

  SeekableSource& source_;
  unsigned channels_;
  size_t block_frames_;
  bool backwards_ = false;
  bool stalled_ = false;
  uint64_t position_ = 0;
  bool source_at_position_ = true;  // the source's read position is position_
  std::vector<float> block_;
  uint64_t block_start_ = 0;   // source frame of block_[0]
  size_t block_frames_held_ = 0;
  bool loading_ = false;  // block_ is being filled: the source reads on at block_start_ + block_frames_held_
};

}  // namespace tav::bfxs
