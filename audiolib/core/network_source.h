// A file read from the network as it arrives, over a NetReader (the libcurl client). A
// download thread per stream stores what arrives:
// - a transfer whose length the server announced is kept whole from where it started (in
//   memory up to a bound, then in a temporary file removed with the stream), so seeks and
//   backwards play within what has arrived never connect again;
// - an endless transfer (no length) keeps a bounded ring: the bytes ahead of the reader and
//   some behind it. It holds the same memory however long it plays and refuses seeks
//   beyond what it holds.
//
// Until the decoder is open, reads wait for the bytes they need, all of them together
// within the network timeout (the format probes run on the caller's thread; a server that
// sends too little in that time fails the open with BASS_ERROR_TIMEOUT). From then on reads
// take only what has arrived and never wait: a stream whose buffer runs low reports itself
// stalled, and goes on once the prebuffer has filled again or the transfer has ended; it
// starts so, too. The prebuffer counts the stream's time once the decoder knows its bytes
// per second. A seek of a kept file beyond what has arrived waits for the bytes when they
// are about to come, and otherwise opens the address again from that byte (a range request
// over http, a restart offset over ftp) on the seeking thread, and fails when the server
// cannot. In held-only mode (a stage seeking inside a read) a seek never waits or connects.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "byte_source.h"

namespace tav::audio {

class NetReader {
 public:
  static constexpr uint64_t kUnknownLength = ~uint64_t{0};
  virtual ~NetReader() = default;  // closes the connection
  // Blocks until at least one byte arrives; 0 at the end of the transfer (or when the
  // connection is lost or aborted).
  virtual size_t read(void* dst, size_t n) = 0;
  // The length the server announced for what this transfer sends, or kUnknownLength.
  virtual uint64_t content_length() const = 0;
  // From another thread: makes a waiting read return 0 soon.
  virtual void abort() {}
};

// Opens `url` (http or ftp) from byte `offset` and waits for the first bytes of the body;
// null with a BASS_ERROR_* code when the address is refused, the server answers with an
// error status or redirects too often, nothing arrives within `timeout_ms`
// (BASS_ERROR_TIMEOUT), or (BASS_ERROR_NOTAVAIL) the server cannot start at `offset`. The
// libcurl client, curl_reader.cpp.
std::unique_ptr<NetReader> open_net_reader(const std::string& url, uint64_t offset, unsigned timeout_ms, int& error);

struct NetBufferOptions {
  size_t capacity = 256 * 1024;  // bytes an endless transfer's ring holds
  size_t prebuffer = 192 * 1024;  // bytes ahead of the reader before a stalled stream goes on
  unsigned prebuffer_ms = 0;      // the same in the stream's time, once its bytes per second are known
  unsigned timeout_ms = 5000;     // the longest the reads opening the decoder wait, all together
  size_t memory_limit = 32u << 20;  // a kept file beyond this goes to a temporary file
  // Set when the opening reads ran out of time (the server sent too little).
  std::shared_ptr<std::atomic<bool>> open_timed_out;
};

class NetworkSource : public ByteSource {
 public:
  // Called on the download thread with each block as it arrives, and once with
  // (nullptr, 0) at the end.
  using Progress = std::function<void(const void* data, size_t size)>;
  // Opens the same address again from a byte offset (null with a BASS_ERROR_* code).
  using Reconnect = std::function<std::unique_ptr<NetReader>(uint64_t offset, int& error)>;

  NetworkSource(std::unique_ptr<NetReader> reader, Reconnect reconnect, NetBufferOptions options,
                Progress progress = {});
  // Ends the download thread promptly, even while the server sends nothing.
  ~NetworkSource() override;

  size_t read(void* dst, size_t n) override;
  bool seek(uint64_t pos) override;
  uint64_t tell() const override { return pos_; }
  // The announced length, or a length no transfer reaches when the server gave none.
  uint64_t size() const override;
  bool seekable() const override { return false; }
  void opened(unsigned bytes_per_second) override;
  bool stalled() override;
  bool complete() const override;
  void set_held_only(bool on) override { held_only_ = on; }

  // The bytes of the stream held in memory now.
  size_t held_bytes() const;
  // True while the stream's bytes are kept whole in a temporary file.
  bool in_temp_file() const;
  // The error code of the last seek that failed.
  int seek_error() const override { return seek_error_; }
  // Bytes ahead of the reader before a stalled stream goes on.
  size_t prebuffer() const { return options_.prebuffer; }
  // What a decoder may take in one step; less ahead of the reader counts as running dry.
  static constexpr size_t kMinAhead = 16 * 1024;

 private:
  struct Transfer;
  void start(std::shared_ptr<Transfer> transfer);
  void stop();
  bool move_to(uint64_t pos);  // under the transfer's lock, `pos` held
  bool refuse(int error);

  std::shared_ptr<Transfer> transfer_;
  std::thread thread_;  // the download thread of transfer_
  Reconnect reconnect_;
  NetBufferOptions options_;
  Progress progress_;
  uint64_t pos_ = 0;
  uint64_t total_ = NetReader::kUnknownLength;
  bool keep_whole_ = false;  // the length was announced: the transfer is kept whole
  bool live_ = false;
  bool stalled_ = false;
  bool held_only_ = false;
  std::chrono::steady_clock::time_point open_deadline_;
  int seek_error_ = 0;
};

}  // namespace tav::audio
