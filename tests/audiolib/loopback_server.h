// A scripted TCP server on 127.0.0.1 inside the test program: each connection gets the
// request's head and a script that answers it (any bytes, at any pace), so a test can be a
// server that real clients meet and the Python servers do not play: a silent one, a trickle,
// a redirect loop. It counts requests.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tav::test {

class LoopbackServer {
 public:
#ifdef _WIN32
  using Socket = SOCKET;
  static constexpr Socket kNone = INVALID_SOCKET;
  static void close_socket(Socket s) { closesocket(s); }
#else
  using Socket = int;
  static constexpr Socket kNone = -1;
  static void close_socket(Socket s) { ::close(s); }
#endif

  // One client connection, as the script sees it.
  class Connection {
   public:
    Connection(Socket s, std::atomic<bool>& stopping) : s_(s), stopping_(stopping) {}
    // False once the client has gone (or the server stops).
    bool send(const std::string& bytes) {
      size_t done = 0;
      while (done < bytes.size()) {
        if (stopping_) return false;
        const int n = ::send(s_, bytes.data() + done, static_cast<int>(bytes.size() - done), kNoSignal);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
      }
      return true;
    }
    // Sleeps `ms`, or less when the server stops.
    void pause(int ms) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (!stopping_ && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bool readable(int ms) {
#ifdef _WIN32
      WSAPOLLFD p{s_, POLLRDNORM, 0};
      return WSAPoll(&p, 1, ms) > 0;
#else
      pollfd p{s_, POLLIN, 0};
      return ::poll(&p, 1, ms) > 0;
#endif
    }

   private:
#ifdef MSG_NOSIGNAL
    static constexpr int kNoSignal = MSG_NOSIGNAL;
#else
    static constexpr int kNoSignal = 0;
#endif
    Socket s_;
    std::atomic<bool>& stopping_;
  };

  // Called on the connection's own thread with the request's head (up to the blank line).
  using Script = std::function<void(Connection&, const std::string& request)>;

  explicit LoopbackServer(Script script) : script_(std::move(script)) {
#ifdef _WIN32
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 16);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackServer() {
    stopping_ = true;
    acceptor_.join();
    close_socket(listener_);
    for (auto& t : workers_) t.join();
  }

  // The offset a request asks for with "Range: bytes=N-", or 0.
  static size_t range_of(const std::string& request) {
    const size_t at = request.find("Range: bytes=");
    return at == std::string::npos ? 0 : std::stoul(request.substr(at + 13));
  }
  // A script that serves `body` as a file of that length, from the offset a range asks for
  // (206) where `ranges`, else always whole (200); `bytes_per_second` paces it (0: as fast
  // as the socket takes it).
  static Script file(std::string body, bool ranges = true, size_t bytes_per_second = 0) {
    return [body = std::move(body), ranges, bytes_per_second](Connection& conn, const std::string& request) {
      const size_t from = ranges ? std::min(range_of(request), body.size()) : 0;
      std::string head = from ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                                    std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n"
                              : std::string("HTTP/1.1 200 OK\r\n");
      head += "Content-Length: " + std::to_string(body.size() - from) + "\r\nConnection: close\r\n\r\n";
      if (!bytes_per_second) {
        conn.send(head + body.substr(from));
        return;
      }
      const size_t piece = std::max<size_t>(bytes_per_second / 20, 1);  // every 50 ms
      if (!conn.send(head)) return;
      for (size_t at = from; at < body.size(); at += piece) {
        if (!conn.send(body.substr(at, piece))) return;
        conn.pause(50);
      }
    };
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int requests() const { return requests_; }

 private:
  void accept_loop() {
    for (;;) {
      if (stopping_) return;
#ifdef _WIN32
      WSAPOLLFD p{listener_, POLLRDNORM, 0};
      if (WSAPoll(&p, 1, 20) <= 0) continue;
#else
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
#endif
      Socket s = ::accept(listener_, nullptr, nullptr);
      if (s == kNone) continue;
      workers_.emplace_back([this, s] { serve(s); });
    }
  }

  void serve(Socket s) {
    Connection c(s, stopping_);
    std::string head;
    char ch;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stopping_) {
      if (!c.readable(20)) continue;
      if (::recv(s, &ch, 1, 0) != 1) break;
      head += ch;
    }
    if (head.find("\r\n\r\n") != std::string::npos) {
      ++requests_;
      script_(c, head);
    }
    close_socket(s);
  }

  Script script_;
  Socket listener_ = kNone;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

}  // namespace tav::test
