// The network client: libcurl's multi interface, driven on the thread that reads, so no
// thread of its own is ever left behind. http and ftp only; redirects are followed up to a
// bound; the status line "ICY 200 OK" of radio servers is taken as an http answer (its
// icy-* lines are headers, never body); chunked bodies are decoded; an offset is a range
// request over http and a restart offset over ftp.
//
// Every wait has a bound: opening waits at most the network timeout for the first byte
// of the body (a server that sends its headers and then nothing answers BASS_ERROR_TIMEOUT),
// and a read that gets no byte within it takes the connection as lost. abort() wakes a
// waiting read at once from any thread.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "bass.h"
#include "network_source.h"

namespace tav::audio {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kMaxRedirects = 10;
constexpr int kPollSliceMs = 250;  // the longest single wait inside curl

bool starts_with_nocase(const std::string& s, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

int error_of(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return BASS_ERROR_TIMEOUT;
    case CURLE_RANGE_ERROR:
    case CURLE_BAD_DOWNLOAD_RESUME:
    case CURLE_FTP_COULDNT_USE_REST:
      return BASS_ERROR_NOTAVAIL;  // the server cannot start at the offset
    case CURLE_OUT_OF_MEMORY:
      return BASS_ERROR_MEM;
    default:
      return BASS_ERROR_FILEOPEN;
  }
}

class CurlReader : public NetReader {
 public:
  explicit CurlReader(unsigned timeout_ms) : timeout_ms_(timeout_ms) {
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
  }
  ~CurlReader() override {
    if (added_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);  // an unfinished transfer's connection is closed, not drained
    if (multi_) curl_multi_cleanup(multi_);
  }

  bool usable() const { return multi_ && easy_; }
  CURL* easy() { return easy_; }

  bool start() {
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlReader::on_body);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    added_ = curl_multi_add_handle(multi_, easy_) == CURLM_OK;
    return added_;
  }

  // Runs the transfer until body bytes are there, it has ended, it is aborted or
  // `deadline` has passed (then it is over, with BASS_ERROR_TIMEOUT).
  void run_until(Clock::time_point deadline) {
    while (held() == 0 && !done_ && !aborted_) {
      int running = 0;
      if (curl_multi_perform(multi_, &running) != CURLM_OK) finish(CURLE_FAILED_INIT);
      int queued = 0;
      while (CURLMsg* m = curl_multi_info_read(multi_, &queued))
        if (m->msg == CURLMSG_DONE) finish(m->data.result);
      if (held() || done_ || aborted_) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        finish(CURLE_OPERATION_TIMEDOUT);
        break;
      }
      curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::min<long long>(left, kPollSliceMs)), nullptr);
    }
  }

  size_t read(void* dst, size_t n) override {
    if (held() == 0) run_until(Clock::now() + std::chrono::milliseconds(timeout_ms_));
    const size_t k = std::min(n, held());
    if (k == 0) return 0;  // the end, an error, a silent server or an abort
    std::memcpy(dst, pending_.data() + pending_at_, k);
    pending_at_ += k;
    if (pending_at_ == pending_.size()) {
      pending_.clear();
      pending_at_ = 0;
    }
    return k;
  }

  uint64_t content_length() const override { return length_; }

  void abort() override {
    aborted_ = true;
    curl_multi_wakeup(multi_);
  }

  size_t held() const { return pending_.size() - pending_at_; }
  bool done() const { return done_; }
  CURLcode result() const { return result_; }

  // What this transfer sends (over ftp too, curl counts from the restart offset).
  void take_length() {
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
      length_ = static_cast<uint64_t>(length);
  }

 private:
  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<CurlReader*>(user);
    const size_t n = size * count;
    if (self->aborted_) return 0;  // ends the transfer
    self->pending_.insert(self->pending_.end(), data, data + n);
    return n;
  }

  void finish(CURLcode rc) {
    if (done_) return;
    done_ = true;
    result_ = rc;
  }

  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  bool added_ = false;
  unsigned timeout_ms_;
  std::vector<char> pending_;  // body bytes the transfer gave and no read has taken yet
  size_t pending_at_ = 0;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  std::atomic<bool> aborted_{false};
  uint64_t length_ = kUnknownLength;
};

}  // namespace

std::unique_ptr<NetReader> open_net_reader(const std::string& url, uint64_t offset, unsigned timeout_ms, int& error) {
  const bool http = starts_with_nocase(url, "http://");
  const bool ftp = starts_with_nocase(url, "ftp://");
  error = BASS_ERROR_FILEOPEN;
  if (!http && !ftp) return nullptr;
  static std::once_flag init_once;
  std::call_once(init_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);

  static const std::unique_ptr<curl_slist, void (*)(curl_slist*)> icy_status(curl_slist_append(nullptr, "ICY"),
                                                                            curl_slist_free_all);
  auto reader = std::make_unique<CurlReader>(timeout_ms);
  if (!reader->usable()) {
    error = BASS_ERROR_MEM;
    return nullptr;
  }
  CURL* e = reader->easy();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,ftp");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,ftp");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_ms));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);  // an error status is a failed open, not a body
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Tavolen");
  curl_easy_setopt(e, CURLOPT_HTTP200ALIASES, icy_status.get());  // radio servers answer "ICY 200 OK"
  if (offset) curl_easy_setopt(e, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
  if (!reader->start()) {
    error = BASS_ERROR_MEM;
    return nullptr;
  }
  reader->run_until(deadline);
  if (reader->held() == 0 && reader->done() && reader->result() != CURLE_OK) {
    error = error_of(reader->result());
    return nullptr;  // the connection closes with the reader
  }
  if (http && offset) {
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    if (status != 206) {  // the whole file again: the server has no ranges
      error = BASS_ERROR_NOTAVAIL;
      return nullptr;
    }
  }
  reader->take_length();
  error = BASS_OK;
  return reader;
}

}  // namespace tav::audio
