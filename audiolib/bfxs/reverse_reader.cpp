#include "reverse_reader.h"

#include <algorithm>
#include <cstring>

namespace tav::bfxs {

ReverseReader::ReverseReader(SeekableSource& source, unsigned channels, size_t block_frames)
    : source_(source),
      channels_(channels),
      block_frames_(std::max<size_t>(block_frames, 1)),
      block_(block_frames_ * channels) {}

void ReverseReader::drop_block() {
  block_frames_held_ = 0;
  loading_ = false;
  stalled_ = false;
}

bool ReverseReader::set_backwards(bool backwards) {
  if (backwards == backwards_) return true;
  if (!backwards) {
    // forwards the source goes on from the position, so it is moved there now
    if (!source_.seek(position_)) return false;
    drop_block();
    backwards_ = false;
    position_ = source_.position();  // where it landed
    source_at_position_ = true;
    return true;
  }
  // backwards the first block is loaded now: a source that cannot go back refuses here,
  // and the stream goes on forwards from where it was
  if (!move_backwards_to(position_)) return false;
  backwards_ = true;
  return true;
}

bool ReverseReader::set_position(uint64_t frame) {
  if (frame > source_.length()) return false;
  if (!backwards_) {
    // forwards the source moves now, so a source that refuses leaves everything as it was
    if (!source_.seek(frame)) return false;
    drop_block();
    position_ = source_.position();  // where it landed
    source_at_position_ = true;
    return true;
  }
  // backwards the block before the target is loaded now, so a source that cannot go there
  // refuses here and play goes on from where it was
  return move_backwards_to(frame);
}

bool ReverseReader::move_backwards_to(uint64_t frame) {
  if (frame > 0 && !begin_block_before(frame)) return false;
  drop_block();
  position_ = frame;
  if (frame > 0) {
    loading_ = true;  // the source is at the block's start
    load_block_before_position();
  }
  stalled_ = false;
  return true;
}

bool ReverseReader::begin_block_before(uint64_t end) {
  const uint64_t start = end > block_frames_ ? end - block_frames_ : 0;
  if (!source_.seek(start)) return false;
  block_start_ = start;
  source_at_position_ = false;
  return true;
}

size_t ReverseReader::read(float* out, size_t frames) {
  stalled_ = false;
  return backwards_ ? read_backwards(out, frames) : read_forwards(out, frames);
}

size_t ReverseReader::read_forwards(float* out, size_t frames) {
  if (!source_at_position_) {
    if (!source_.seek(position_)) return 0;
    source_at_position_ = true;
  }
  size_t done = 0;
  while (done < frames) {
    const size_t n = source_.pull(out + done * channels_, frames - done);
    if (n == 0) {
      stalled_ = source_.stalled();
      break;
    }
    done += n;
  }
  position_ += done;
  return done;
}

// The block ends at the current position. A source that waits for data leaves the block
// half filled and the position where it was: the next call goes on filling it. A source
// that ends before the position (its length was an estimate) has its data end there.
ReverseReader::Load ReverseReader::load_block_before_position() {
  for (;;) {
    if (!loading_) {
      if (position_ == 0) return Load::Ended;
      if (!begin_block_before(position_)) return Load::Refused;
      block_frames_held_ = 0;
      loading_ = true;
    }
    const size_t want = static_cast<size_t>(position_ - block_start_);
    while (block_frames_held_ < want) {
      const size_t n = source_.pull(block_.data() + block_frames_held_ * channels_, want - block_frames_held_);
      if (n == 0) break;
      block_frames_held_ += n;
    }
    if (block_frames_held_ < want && source_.stalled()) return Load::Stalled;
    loading_ = false;
    position_ = block_start_ + block_frames_held_;
    if (block_frames_held_ > 0) return Load::Loaded;
  }
}

size_t ReverseReader::read_backwards(float* out, size_t frames) {
  size_t done = 0;
  while (done < frames) {
    if (loading_ || block_frames_held_ == 0 || position_ <= block_start_) {
      const Load load = load_block_before_position();
      stalled_ = load == Load::Stalled;
      if (load != Load::Loaded) break;  // refused inside a read: what the source holds ends here
    }
    // frames [block_start_, position_) of the block are still to go, last first
    while (done < frames && position_ > block_start_) {
      const size_t index = static_cast<size_t>(position_ - 1 - block_start_);
      std::memcpy(out + done * channels_, block_.data() + index * channels_, channels_ * sizeof(float));
      --position_;
      ++done;
    }
  }
  return done;
}

}  // namespace tav::bfxs
