#include "network_source.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bass.h"
#include "file_io.h"
#include "wait_hook.h"

namespace tav::audio {

namespace {
using Clock = std::chrono::steady_clock;
constexpr size_t kFetchBytes = 16 * 1024;
constexpr size_t kBlockBytes = 1 << 20;  // a kept file's memory grows by this much
// The longest a free waits for the download thread to leave: a client that ignores its
// abort is left to end by itself, holding only its own transfer.
constexpr auto kStopWait = std::chrono::milliseconds(2000);
// A seek ahead of what has arrived waits for bytes due within this at the transfer's rate.
constexpr double kNearSeconds = 1.0;
constexpr auto kFlowing = std::chrono::milliseconds(250);  // a transfer quiet for longer is not flowing
}  // namespace

// One connection and what it brought, shared by the stream and its download thread.
struct NetworkSource::Transfer {
  Transfer(std::unique_ptr<NetReader> r, uint64_t from, bool keep_whole, size_t capacity, size_t memory_limit,
           Progress p)
      : reader(std::move(r)),
        whole(keep_whole),
        memory_limit(memory_limit),
        start(from),
        end(from),
        reader_pos(from),
        begun(Clock::now()),
        last_arrival(begun),
        progress(std::move(p)) {
    if (!whole) ring.resize(capacity);
  }
  ~Transfer() {
    if (file) std::fclose(file);  // a temporary file: removed as it closes
  }

  std::unique_ptr<NetReader> reader;
  std::mutex mutex;
  std::condition_variable changed;
  const bool whole;  // kept whole from `start`; else a ring
  const size_t memory_limit;
  uint64_t start, end;  // the stream's bytes held: [start, end)
  uint64_t reader_pos;  // where the decoder reads
  std::vector<uint8_t> ring;  // endless: the byte at stream offset o is ring[o % size]
  std::vector<std::unique_ptr<uint8_t[]>> blocks;  // kept whole, in memory
  std::FILE* file = nullptr;                        // kept whole, past the memory bound
  bool no_temp_file = false;                        // none could be made: memory it is
  std::vector<uint8_t> staging;                     // the next read's bytes, for the file
  Clock::time_point begun, last_arrival;
  bool ended = false;
  bool stopping = false;
  bool finished = false;  // the thread has closed the connection and left
  std::thread::id thread_id;
  Progress progress;
  std::timed_mutex progress_mutex;  // held while the progress procedure runs
  std::atomic<bool> progress_closed{false};  // the stream is gone: the procedure is not called again

  void report(const void* data, size_t n) {
    std::lock_guard gate(progress_mutex);
    if (!progress_closed) progress(data, n);
  }
  // Returns once a running progress call has ended; none follows. The procedure may be
  // sending a message to the thread that frees the stream: that thread serves it meanwhile.
  // On the download thread (the procedure freeing its own stream) it returns at once.
  void close_progress(bool on_download_thread) {
    if (on_download_thread) {
      progress_closed = true;
      return;
    }
    lock_while_serving(progress_mutex);
    progress_closed = true;
    progress_mutex.unlock();
  }

  size_t capacity() const { return ring.size(); }
  // Bytes behind the reader kept for short seeks back.
  size_t keep_behind() const { return capacity() / 4; }
  // Room in the ring for new bytes: free space, plus old bytes far enough behind the reader.
  size_t writable() const {
    const size_t free = capacity() - static_cast<size_t>(end - start);
    const uint64_t keep_from = reader_pos > keep_behind() ? reader_pos - keep_behind() : 0;
    return free + static_cast<size_t>(keep_from > start ? std::min<uint64_t>(keep_from - start, end - start) : 0);
  }
  // Bytes per second this transfer brings: 0 once it has brought nothing for a while.
  double rate() const {
    const auto now = Clock::now();
    if (now - last_arrival > kFlowing) return 0;
    const double s = std::chrono::duration<double>(now - begun).count();
    return s > 0 ? static_cast<double>(end - start) / s : 0;
  }

  // Moves a kept file into a temporary file once it passes the memory bound. Only this
  // thread adds bytes, so the blocks are written out without the lock while readers go on.
  void spill_if_due(std::unique_lock<std::mutex>& lock) {
    if (!whole || file || no_temp_file || end - start + kFetchBytes <= memory_limit) return;
    std::FILE* f = open_temp_file();
    const uint64_t kept = end - start;
    lock.unlock();
    bool ok = f != nullptr;
    for (uint64_t done = 0; ok && done < kept;) {
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, kept - done));
      ok = std::fwrite(blocks[done / kBlockBytes].get(), 1, piece, f) == piece;
      done += piece;
    }
    ok = ok && std::fflush(f) == 0;
    lock.lock();
    if (!ok) {
      if (f) std::fclose(f);
      no_temp_file = true;
      return;
    }
    file = f;
    staging.resize(kFetchBytes);
    blocks.clear();
  }

  // Where the next bytes go, and how many fit (under the lock).
  uint8_t* next_space(size_t& n) {
    if (!whole) {
      const size_t at = static_cast<size_t>(end % capacity());
      n = std::min({kFetchBytes, writable(), capacity() - at});
      const size_t free = capacity() - static_cast<size_t>(end - start);
      if (n > free) start += n - free;  // those bytes lie behind the reader
      return ring.data() + at;
    }
    if (file) {
      n = staging.size();
      return staging.data();
    }
    const uint64_t kept = end - start;
    const size_t in_block = static_cast<size_t>(kept % kBlockBytes);
    if (kept == uint64_t{blocks.size()} * kBlockBytes) blocks.emplace_back(new uint8_t[kBlockBytes]);
    n = std::min(kFetchBytes, kBlockBytes - in_block);
    return blocks.back().get() + in_block;
  }

  // Adds the `got` bytes a read put at `space` (under the lock); false when they cannot be kept.
  bool commit(const uint8_t* space, size_t got) {
    if (whole && file && (!file_seek(file, end - start) || std::fwrite(space, 1, got, file) != got)) return false;
    end += got;
    last_arrival = Clock::now();
    return true;
  }

  // Copies held bytes from `at` (start <= at < end), as many as lie together; under the lock.
  size_t copy_held(uint64_t at, uint8_t* dst, size_t n) {
    n = static_cast<size_t>(std::min<uint64_t>(n, end - at));
    if (!whole) {
      const size_t index = static_cast<size_t>(at % capacity());
      n = std::min(n, capacity() - index);
      std::memcpy(dst, ring.data() + index, n);
      return n;
    }
    if (file) return file_seek(file, at - start) ? std::fread(dst, 1, n, file) : 0;
    const uint64_t index = at - start;
    const size_t offset = static_cast<size_t>(index % kBlockBytes);
    n = std::min(n, kBlockBytes - offset);
    std::memcpy(dst, blocks[static_cast<size_t>(index / kBlockBytes)].get() + offset, n);
    return n;
  }

  void run() {
    std::unique_lock lock(mutex);
    thread_id = std::this_thread::get_id();
    while (!stopping) {
      if (!whole) changed.wait(lock, [&] { return stopping || writable() > 0; });
      if (stopping) break;
      spill_if_due(lock);
      if (stopping) break;
      size_t n = 0;
      uint8_t* space = next_space(n);
      lock.unlock();
      const size_t got = reader->read(space, n);
      if (got && progress) report(space, got);
      lock.lock();
      if (stopping) break;
      if (got == 0 || !commit(space, got)) {
        // nothing more will come: the connection is closed now, outside the lock, and the
        // end reported before a reader can see it (and free the stream)
        std::unique_ptr<NetReader> closing = std::move(reader);
        lock.unlock();
        closing.reset();
        if (progress) report(nullptr, 0);
        lock.lock();
        ended = true;
        changed.notify_all();
        break;
      }
      changed.notify_all();
    }
    std::unique_ptr<NetReader> closing = std::move(reader);
    lock.unlock();
    closing.reset();
    lock.lock();
    finished = true;
    changed.notify_all();
  }

  // Copies what is held from `pos`; with a deadline it waits until then for bytes that
  // have not arrived (`timed_out` tells when that ran out).
  size_t copy(uint64_t pos, uint8_t* dst, size_t n, const Clock::time_point* deadline, bool& timed_out) {
    std::unique_lock lock(mutex);
    size_t done = 0;
    while (done < n) {
      const uint64_t at = pos + done;
      if (at < start) break;
      if (at >= end) {
        if (ended || !deadline) break;
        if (!changed.wait_until(lock, *deadline, [&] { return ended || end > at || stopping; })) {
          timed_out = true;
          break;
        }
        if (stopping) break;
        continue;
      }
      const size_t piece = copy_held(at, dst + done, n - done);
      if (piece == 0) break;
      done += piece;
      // a reader waiting for more also lets the thread reuse what lies behind it
      reader_pos = at + piece;
      changed.notify_all();
    }
    reader_pos = pos + done;
    changed.notify_all();
    return done;
  }
};

NetworkSource::NetworkSource(std::unique_ptr<NetReader> reader, Reconnect reconnect, NetBufferOptions options,
                             Progress progress)
    : reconnect_(std::move(reconnect)), options_(std::move(options)), progress_(std::move(progress)) {
  options_.capacity = std::max(options_.capacity, 2 * kMinAhead);
  options_.prebuffer = std::clamp(options_.prebuffer, kMinAhead, options_.capacity - options_.capacity / 4);
  total_ = reader->content_length();
  keep_whole_ = total_ != NetReader::kUnknownLength;
  open_deadline_ = Clock::now() + std::chrono::milliseconds(options_.timeout_ms);
  start(std::make_shared<Transfer>(std::move(reader), 0, keep_whole_, options_.capacity, options_.memory_limit,
                                   progress_));
}

NetworkSource::~NetworkSource() { stop(); }

void NetworkSource::start(std::shared_ptr<Transfer> transfer) {
  transfer_ = std::move(transfer);
  thread_ = std::thread([t = transfer_] { t->run(); });
}

void NetworkSource::stop() {
  if (!transfer_) return;
  Transfer& t = *transfer_;
  bool on_download_thread = false;
  {
    std::lock_guard lock(t.mutex);
    t.stopping = true;
    if (t.reader) t.reader->abort();
    t.changed.notify_all();
    on_download_thread = t.thread_id == std::this_thread::get_id();
  }
  t.close_progress(on_download_thread);  // the stream's owner hears nothing more once it is freed
  std::unique_lock lock(t.mutex);
  // The client gives up at once: the thread closes the connection and leaves (unless this
  // is the thread itself, freeing its stream from the progress procedure).
  const bool left = !on_download_thread && t.changed.wait_for(lock, kStopWait, [&] { return t.finished; });
  lock.unlock();
  if (left) thread_.join();  // nothing of the transfer runs on
  else thread_.detach();
  transfer_.reset();
}

void NetworkSource::opened(unsigned bytes_per_second) {
  live_ = true;
  stalled_ = true;  // plays once the prebuffer is there (or the whole file)
  if (bytes_per_second && options_.prebuffer_ms)
    options_.prebuffer = std::clamp<size_t>(uint64_t{bytes_per_second} * options_.prebuffer_ms / 1000, kMinAhead,
                                            options_.capacity - options_.capacity / 4);
}

size_t NetworkSource::read(void* dst, size_t n) {
  if (!transfer_) return 0;
  bool timed_out = false;
  const size_t got = transfer_->copy(pos_, static_cast<uint8_t*>(dst), n, live_ ? nullptr : &open_deadline_, timed_out);
  if (timed_out && options_.open_timed_out) *options_.open_timed_out = true;
  pos_ += got;
  return got;
}

bool NetworkSource::refuse(int error) {
  seek_error_ = error;
  return false;
}

bool NetworkSource::move_to(uint64_t pos) {
  pos_ = transfer_->reader_pos = pos;
  transfer_->changed.notify_all();
  return true;
}

bool NetworkSource::seek(uint64_t pos) {
  if (!transfer_) return false;
  if (total_ != NetReader::kUnknownLength && pos > total_) return refuse(BASS_ERROR_POSITION);
  {
    Transfer& t = *transfer_;
    std::unique_lock lock(t.mutex);
    if (pos >= t.start && pos <= t.end) return move_to(pos);
    if (held_only_) return refuse(BASS_ERROR_NOTAVAIL);  // not without the network
    if (pos > t.end && !t.ended) {
      // Ahead of what has arrived: while the decoder is opened the bytes are waited for
      // (within the opening's time); a kept file waits for bytes about to come.
      bool wait = !live_;
      Clock::time_point until = open_deadline_;
      if (live_ && keep_whole_ && t.rate() > 0 && static_cast<double>(pos - t.end) / t.rate() <= kNearSeconds) {
        wait = true;
        until = Clock::now() + std::chrono::milliseconds(options_.timeout_ms);
      }
      if (wait) {
        if (!keep_whole_) t.reader_pos = pos;  // the ring may drop what lies before
        t.changed.notify_all();
        const bool arrived = t.changed.wait_until(lock, until, [&] { return t.end >= pos || t.ended || t.stopping; });
        if (pos >= t.start && pos <= t.end) return move_to(pos);
        t.reader_pos = pos_;
        t.changed.notify_all();
        if (!live_) {
          if (!arrived && options_.open_timed_out) *options_.open_timed_out = true;
          return refuse(arrived ? BASS_ERROR_POSITION : BASS_ERROR_TIMEOUT);
        }
      }
    }
    if (!keep_whole_) return refuse(BASS_ERROR_NOTAVAIL);  // an endless ring holds only what it holds
  }
  // A kept file: the address again from there, on this thread.
  int error = BASS_ERROR_NOTAVAIL;
  auto reader = reconnect_ ? reconnect_(pos, error) : nullptr;
  if (!reader) return refuse(error);
  stop();
  start(std::make_shared<Transfer>(std::move(reader), pos, true, options_.capacity, options_.memory_limit, progress_));
  pos_ = pos;
  stalled_ = live_;  // the new connection fills its prebuffer first
  return true;
}

uint64_t NetworkSource::size() const {
  if (total_ != NetReader::kUnknownLength) return total_;  // a transfer cut short ends the stream early
  if (transfer_) {
    std::lock_guard lock(transfer_->mutex);
    if (transfer_->ended) return transfer_->end;
  }
  return kOpenEndedSize;
}

bool NetworkSource::stalled() {
  if (!transfer_) return false;
  std::lock_guard lock(transfer_->mutex);
  const uint64_t ahead = transfer_->end > pos_ ? transfer_->end - pos_ : 0;
  if (transfer_->ended) stalled_ = false;
  else if (stalled_) stalled_ = ahead < options_.prebuffer;
  else stalled_ = ahead < kMinAhead;
  return stalled_;
}

bool NetworkSource::complete() const {
  if (!transfer_) return true;
  std::lock_guard lock(transfer_->mutex);
  return transfer_->ended;
}

size_t NetworkSource::held_bytes() const {
  if (!transfer_) return 0;
  std::lock_guard lock(transfer_->mutex);
  return transfer_->whole ? transfer_->blocks.size() * kBlockBytes : transfer_->ring.size();
}

bool NetworkSource::in_temp_file() const {
  if (!transfer_) return false;
  std::lock_guard lock(transfer_->mutex);
  return transfer_->file != nullptr;
}

}  // namespace tav::audio
