// MPEG audio through mpg123: float output, gapless, and with prescan an exact
// length and sample-exact seeking from mpg123's frame index.
//
// A source read as it arrives (a network stream) is fed to mpg123 piece by piece: bytes
// that have not arrived yet are then a wait, never the end (a tag with a large picture
// between joined files takes many pieces), and mpg123 names the byte a seek goes on from
// instead of reading the source itself, so it never looks for the end.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <mpg123.h>

#include "bass.h"
#include "c_boundary.h"
#include "decoder.h"
#include "link_converter.h"
#include "mpeg_probe.h"

namespace tav::audio {

namespace {

constexpr long kResyncLimit = 64 * 1024;  // bytes mpg123 may skip looking for the first frame

ssize_t read_cb(void* handle, void* buf, size_t n) {
  return guarded(note_callback_failure, ssize_t{-1},
                 [&] { return static_cast<ssize_t>(static_cast<ByteSource*>(handle)->read(buf, n)); });
}

off_t seek_cb(void* handle, off_t offset, int whence) {
  return guarded(note_callback_failure, off_t{-1}, [&]() -> off_t {
    auto* s = static_cast<ByteSource*>(handle);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(s->tell());
    else if (whence == SEEK_END) {
      if (!s->seekable()) return -1;  // an arriving source has no end to look at yet
      base = static_cast<int64_t>(s->size());
    }
    const int64_t target = base + offset;
    if (target < 0 || !s->seek(static_cast<uint64_t>(target))) return -1;
    return static_cast<off_t>(target);
  });
}

constexpr size_t kFeedBytes = 4096;  // bytes of an arriving source handed to mpg123 at a time

// Hands mpg123 the next bytes of an arriving source that are there; false when none are.
bool feed(mpg123_handle* mh, ByteSource& source) {
  unsigned char piece[kFeedBytes];
  const size_t n = source.read(piece, sizeof piece);
  return n > 0 && mpg123_feed(mh, piece, n) == MPG123_OK;
}

constexpr size_t kLinkStepFrames = 4096;  // frames of a converted link decoded at a time
constexpr uint64_t kNoChange = ~uint64_t{0};
// mpg123's own figures for a seek: frames it decodes ahead of the target (layer III, layers
// I and II), and the decoder delay it adds to an Info frame's encoder delay.
constexpr off_t kLeadFrames3 = 4;
constexpr off_t kLeadFrames12 = 2;
constexpr off_t kDecoderDelay = 529;

class Mp3Decoder : public Decoder {
 public:
  // `base` is the source's offset of the first byte mpg123 is given (a fed stream starts
  // at its first frame: mpg123 never holds a leading tag); `start` what the probe found.
  Mp3Decoder(mpg123_handle* mh, std::unique_ptr<ByteSource> source, const StreamFormat& format, bool exact, bool fed,
             uint64_t base, const MpegStart& start)
      : mh_(mh), source_(std::move(source)), exact_(exact), fed_(fed), base_(base), converter_(format.rate, format.channels) {
    format_ = format;
    mpg123_frameinfo info{};
    bytes_per_second_ = start.bytes_per_second;
    if (!bytes_per_second_ && mpg123_info(mh_, &info) == MPG123_OK && info.bitrate > 0)
      bytes_per_second_ = static_cast<unsigned>(info.bitrate) * 125;
    const off_t len = mpg123_length(mh_);
    length_ = len <= 0 ? kUnknownLength : static_cast<uint64_t>(len);  // 0: a stream mpg123 cannot measure
    // An Info frame that counts more bytes than the transfer announces describes a whole of
    // which only a part is served: the length is what the served bytes hold.
    const uint64_t size = source_->size();
    estimated_ = !start.info_frames;
    if (fed_ && length_ != kUnknownLength && start.info_bytes && size < ByteSource::kOpenEndedSize &&
        size - base_ < start.info_bytes) {
      length_ = length_ * (size - base_) / start.info_bytes;
      estimated_ = true;
    }
  }
  ~Mp3Decoder() override {
    mpg123_close(mh_);
    mpg123_delete(mh_);
  }

  uint64_t length_frames() const override { return length_; }
  bool needs_bytes() const override { return needs_bytes_; }

  // A stream whose length was told before it played is exactly that long. With a prescan a
  // damaged file whose frames decode to fewer samples than the scan counted is padded with
  // silence, one that gives more is cut. A stream from the network whose length is the
  // Info frame's ends there (bytes after it are none of its sound); one whose length is an
  // estimate from the announced size is fitted to it by up to a second of sound once every
  // byte has arrived. An estimate further off was wrong: the length becomes what was
  // decoded. So the position reaches the length exactly at the end.
  size_t read(float* out, size_t frames) override {
    needs_bytes_ = false;
    const bool fixed = length_ != kUnknownLength && (exact_ || (fed_ && fitting_));
    if (fixed && position_ + frames > length_) {
      if (estimated_ && !near_the_end()) {  // more sound is coming than the estimate holds
        fitting_ = false;
        return read(out, frames);
      }
      frames = static_cast<size_t>(length_ > position_ ? length_ - position_ : 0);
    }
    const unsigned chans = format_.channels;
    size_t done = 0;
    while (!ended_) {
      done += converter_.take(out + done * chans, frames - done);  // what a link change left first
      if (done == frames) break;
      const bool direct = !converter_.converts();
      const size_t link_frame_bytes = sizeof(float) * converter_.link_channels();
      float* dst = out + done * chans;
      size_t want = frames - done;
      if (!direct) {  // about what gives the frames asked for, at the link's rate
        want = std::clamp<size_t>(static_cast<size_t>(static_cast<uint64_t>(want) * converter_.link_rate() / format_.rate) + 1,
                                  1, kLinkStepFrames);
        link_.resize(want * converter_.link_channels());
        dst = link_.data();
      }
      size_t got = 0;
      const int rc = mpg123_read(mh_, reinterpret_cast<unsigned char*>(dst), want * link_frame_bytes, &got);
      raise_callback_failure();
      got /= link_frame_bytes;
      if (direct) {
        done += got;
      } else {
        converter_.put(dst, got);
        done += converter_.take(out + done * chans, frames - done);
      }
      if (rc == MPG123_NEED_MORE && fed_) {
        if (feed(mh_, *source_)) continue;
        if (!source_->complete()) {
          needs_bytes_ = true;  // more is on its way: a wait, not the end
          break;
        }
        ended_ = true;
        break;
      }
      if (rc == MPG123_NEW_FORMAT) {
        if (!follow_format(position_ + done)) ended_ = true;
        continue;
      }
      if (rc != MPG123_OK || got == 0) ended_ = true;  // the end, or a failure: either way no more
    }
    if (ended_) {
      converter_.finish();
      done += converter_.take(out + done * chans, frames - done);
    }
    position_ += done;
    if (ended_ && done < frames && fixed && (exact_ || (all_arrived() && length_ - position_ <= format_.rate))) {
      std::fill(out + done * chans, out + frames * chans, 0.0f);
      position_ += frames - done;
      done = frames;
    } else if (ended_ && done < frames) {
      length_ = position_;  // no length, or a wrong one: what was decoded is the truth at the end
    }
    return done;
  }

  bool seek(uint64_t frame) override {
    if (length_ != kUnknownLength && frame > length_) return false;
    // mpg123's sample offsets are the stream's frames only before the format first changed
    if (frame >= first_change_) return false;
    if (fed_) {
      if (!seek_fed(frame)) return false;
    } else {
      const off_t at = mpg123_seek(mh_, static_cast<off_t>(frame), SEEK_SET);
      raise_callback_failure();
      if (at < 0 && exact_ && length_ != kUnknownLength) {  // into the padding of a damaged file
        converter_.reset();
        position_ = frame;
        ended_ = true;
        return true;
      }
      if (at < 0) return false;
      frame = static_cast<uint64_t>(at);
    }
    converter_.reset();
    position_ = frame;
    ended_ = false;
    needs_bytes_ = false;
    return true;
  }

  unsigned bytes_per_second() const override { return bytes_per_second_; }

 private:
  // The source moves first, to where mpg123 will go on from at the latest (an index entry
  // at least a few frames before the target): a seek the source refuses (a network stream
  // that holds those bytes no longer and cannot ask for them again) leaves mpg123 as it
  // was, and the stream plays on sample-exact. Only then mpg123 names the byte to go on
  // from, never before that entry. A frame ahead of what has arrived is reached by decoding
  // on as the bytes come, so the seek lands exactly where asked.
  bool seek_fed(uint64_t frame) {
    if (!source_->seek(base_ + index_offset_before(frame))) return false;
    off_t input = 0;
    const off_t at = mpg123_feedseek(mh_, static_cast<off_t>(frame), SEEK_SET, &input);
    if (at >= 0 && input >= 0 && source_->seek(base_ + static_cast<uint64_t>(input))) return true;
    // mpg123 asked for more than the source went to: back to where it was as far as the
    // source still holds it
    off_t back = 0;
    if (mpg123_feedseek(mh_, static_cast<off_t>(position_), SEEK_SET, &back) >= 0 && back >= 0)
      source_->seek(base_ + static_cast<uint64_t>(back));
    return false;
  }

  // Where mpg123_feedseek to `frame` will start decoding from: the entry of its frame index
  // at or before the frame that holds the sample, less the frames it decodes ahead.
  uint64_t index_offset_before(uint64_t frame) {
    off_t* offsets = nullptr;
    off_t step = 0;
    size_t fill = 0;
    const int spf = mpg123_spf(mh_);
    if (mpg123_index(mh_, &offsets, &step, &fill) != MPG123_OK || fill == 0 || step <= 0 || spf <= 0) return 0;
    long delay = -1;
    double unused = 0;
    mpg123_getstate(mh_, MPG123_ENC_DELAY, &delay, &unused);
    const off_t skipped = delay >= 0 ? delay + kDecoderDelay : 0;  // samples before the first one heard
    mpg123_frameinfo info{};
    const off_t lead = mpg123_info(mh_, &info) == MPG123_OK && info.layer != 3 ? kLeadFrames12 : kLeadFrames3;
    const off_t wanted = std::max<off_t>(0, (static_cast<off_t>(frame) + skipped) / spf - lead);
    const size_t entry = std::min(static_cast<size_t>(wanted / step), fill - 1);
    return static_cast<uint64_t>(std::max<off_t>(0, offsets[entry]));
  }

  // A fed stream goes on in the first link's format; a file ends where its format changes
  // (files joined from different encodings play their first part, as with a prescan).
  bool follow_format(uint64_t at_frame) {
    if (!fed_) return same_format();
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh_, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32 ||
        channels < 1 || channels > 2 || rate <= 0)
      return false;
    converter_.set_link(static_cast<unsigned>(rate), static_cast<unsigned>(channels));
    if (converter_.converts() && first_change_ == kNoChange) first_change_ = at_frame;
    return true;
  }

  bool same_format() {
    long rate = 0;
    int channels = 0, encoding = 0;
    return mpg123_getformat(mh_, &rate, &channels, &encoding) == MPG123_OK && rate == static_cast<long>(format_.rate) &&
           channels == static_cast<int>(format_.channels) && encoding == MPG123_ENC_FLOAT_32;
  }

  bool all_arrived() const { return source_->complete() && source_->tell() >= source_->size(); }
  // Whether what the transfer still brings is at most about a second of sound.
  bool near_the_end() const {
    const uint64_t size = source_->size();
    return size < ByteSource::kOpenEndedSize && size - std::min(size, source_->tell()) <= std::max(bytes_per_second_, 4096u);
  }

  mpg123_handle* mh_;
  std::unique_ptr<ByteSource> source_;
  bool exact_;
  bool fed_;  // the source arrives: mpg123 is fed from it
  uint64_t base_;
  unsigned bytes_per_second_ = 0;
  uint64_t length_;
  uint64_t position_ = 0;
  bool ended_ = false;
  bool needs_bytes_ = false;
  bool fitting_ = true;     // a fed stream's length still holds (see read())
  bool estimated_ = false;  // the length is an estimate, not the Info frame's count
  LinkConverter converter_;
  std::vector<float> link_;  // a converted link's frames as mpg123 gives them
  uint64_t first_change_ = kNoChange;  // the stream's frame where a link of another format began
};

}  // namespace

std::unique_ptr<Decoder> open_mp3(std::unique_ptr<ByteSource>& source, const DecoderOptions& options, int& error) {
  static std::once_flag init_once;
  std::call_once(init_once, [] { mpg123_init(); });
  clear_callback_failure();
  error = BASS_ERROR_FILEFORM;
  const auto start = probe_mpeg_audio(*source);
  if (!start) return nullptr;
  // With a prescan the stream ends where the format first changes (files joined from
  // different encodings), so its length is what decoding delivers.
  if (options.prescan && source->seekable()) {
    const uint64_t end = mpeg_uniform_end(*source, *start);
    if (end < source->size()) source = window_source(std::move(source), end);
  }
  // A source read as it arrives is fed to mpg123 from the first frame on (a leading tag of
  // any size is never held, and may be gone from the source's buffer); a seekable one from
  // the start, where mpg123 skips the tags itself.
  const bool fed = !source->seekable();
  const uint64_t base = fed ? start->offset : 0;
  if (!source->seek(base)) {
    if (const int e = source->seek_error()) error = e;
    return nullptr;
  }
  int rc = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &rc);
  if (!mh) {
    error = BASS_ERROR_MEM;
    return nullptr;
  }
  mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT | MPG123_SKIP_ID3V2, 0);
  mpg123_param(mh, MPG123_RESYNC_LIMIT, kResyncLimit, 0);
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t rate_count = 0;
  mpg123_rates(&rates, &rate_count);
  for (size_t i = 0; i < rate_count; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

  long rate = 0;
  int channels = 0, encoding = 0;
  if (fed) {
    if (mpg123_open_feed(mh) != MPG123_OK) {
      mpg123_delete(mh);
      return nullptr;
    }
    // the announced size lets mpg123 estimate a length where the file has no frame count
    if (source->size() < ByteSource::kOpenEndedSize) mpg123_set_filesize(mh, static_cast<off_t>(source->size() - base));
  } else if (mpg123_replace_reader_handle(mh, read_cb, seek_cb, nullptr) != MPG123_OK ||
             mpg123_open_handle(mh, source.get()) != MPG123_OK) {
    mpg123_delete(mh);
    raise_callback_failure();
    return nullptr;
  }
  int format_rc = MPG123_NEED_MORE;
  // until the decoder is open an arriving source's reads wait for their bytes
  while ((format_rc = mpg123_getformat(mh, &rate, &channels, &encoding)) == MPG123_NEED_MORE && fed &&
         feed(mh, *source)) {
  }
  if (format_rc != MPG123_OK || channels < 1 || channels > 2 || encoding != MPG123_ENC_FLOAT_32) {
    mpg123_close(mh);
    mpg123_delete(mh);
    raise_callback_failure();
    return nullptr;
  }
  // Every rate and channel count stays allowed: mpg123 then sizes its output for whatever a
  // later frame holds and reports the change; the stream goes on in its first format.
  if (options.prescan && !fed && mpg123_scan(mh) != MPG123_OK) {
    mpg123_close(mh);
    mpg123_delete(mh);
    raise_callback_failure();
    return nullptr;
  }
  StreamFormat format;
  format.rate = static_cast<unsigned>(rate);
  format.channels = static_cast<unsigned>(channels);
  format.ctype = BASS_CTYPE_STREAM_MP3;
  error = BASS_OK;
  return std::make_unique<Mp3Decoder>(mh, std::move(source), format, options.prescan && !fed, fed, base, *start);
}

}  // namespace tav::audio
