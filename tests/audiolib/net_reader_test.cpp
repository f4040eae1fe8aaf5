// The network client against servers as listeners meet them (scripted loopback servers in
// this program): radio status lines, chunked bodies, ranges, silent and trickling servers,
// redirect loops, and a free in the middle of a fast transfer. Each answers within the
// network timeout and leaves no request running once the call has returned.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>  // before windows.h
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
extern char** environ;
#endif

#include "bass.h"
#include "loopback_server.h"
#include "network_source.h"
#include "tav/test/files.h"
#include "tav/test/media.h"
#include "tav/test/thread_count.h"

namespace {

using tav::audio::NetReader;
using tav::audio::open_net_reader;
using tav::test::LoopbackServer;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

using tav::test::ThreadCount;

std::string body_of(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7) % 251);
  return s;
}

std::string read_all(NetReader& r) {
  std::string out;
  char block[3000];
  while (size_t n = r.read(block, sizeof block)) out.append(block, n);
  return out;
}


TEST(NetReader, AnswersAsRealServersSendIt) {
  const std::string body = body_of(100000);
  struct Case {
    const char* what;
    std::string head;  // the answer before the body
    bool chunked;
    int error;
    uint64_t length;
  };
  const Case cases[] = {
      {"plain http with a length", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n", false,
       BASS_OK, 100000},
      {"radio status line", "ICY 200 OK\r\nicy-name: Loopback FM\r\nicy-br: 128\r\nicy-pub: 0\r\n\r\n", false, BASS_OK,
       NetReader::kUnknownLength},
      {"chunked body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", true, BASS_OK,
       NetReader::kUnknownLength},
      {"no length, closed at the end", "HTTP/1.0 200 OK\r\n\r\n", false, BASS_OK, NetReader::kUnknownLength},
      {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\n", false, BASS_ERROR_FILEOPEN, 0},
  };
  for (const Case& c : cases) {
    LoopbackServer server([&](LoopbackServer::Connection& conn, const std::string&) {
      if (!conn.send(c.head)) return;
      if (c.error != BASS_OK) {
        conn.send("gone!");
        return;
      }
      if (!c.chunked) {
        conn.send(body);
        return;
      }
      for (size_t at = 0; at < body.size(); at += 30000) {
        const std::string piece = body.substr(at, 30000);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        if (!conn.send(size + piece + "\r\n")) return;
      }
      conn.send("0\r\n\r\n");
    });
    int error = -1;
    auto r = open_net_reader(server.url("/stream"), 0, 5000, error);
    EXPECT_EQ(error, c.error) << c.what;
    if (c.error != BASS_OK) {
      EXPECT_FALSE(r) << c.what;
      continue;
    }
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->content_length(), c.length) << c.what;
    const std::string got = read_all(*r);
    EXPECT_EQ(got.size(), body.size()) << c.what;
    EXPECT_TRUE(got == body) << c.what << ": the body is not what was sent (headers in it?)";
  }
}

TEST(NetReader, AnOffsetIsARangeOrRefusedWhereTheServerHasNone) {
  const std::string body = body_of(50000);
  for (bool ranges : {true, false}) {
    LoopbackServer server(LoopbackServer::file(body, ranges));
    int error = -1;
    auto r = open_net_reader(server.url("/file"), 12345, 5000, error);
    if (!ranges) {
      EXPECT_FALSE(r);
      EXPECT_EQ(error, BASS_ERROR_NOTAVAIL);
      continue;
    }
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->content_length(), body.size() - 12345);  // what this transfer sends
    EXPECT_TRUE(read_all(*r) == body.substr(12345));
  }
}

// Servers that answer late or never: every call returns within the network timeout with
// BASS_ERROR_TIMEOUT, on its own or through BASS_StreamCreateURL.
TEST(NetReader, SilentAndTricklingServersAnswerWithinTheTimeout) {
  struct Case {
    const char* what;
    std::string head;  // sent at once; then nothing, or one byte every 50 ms
    bool trickle;
  };
  const Case cases[] = {
      {"no answer at all", "", false},
      {"headers, then silence", "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n", false},
      {"headers, then a byte every 50 ms", "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n", true},
      {"radio headers, then silence", "ICY 200 OK\r\nicy-name: Quiet\r\n\r\n", false},
  };
  // an MP3 file a byte at a time: too little in 5 s for the format probe to decide
  const auto mp3 = tav::test::ReadFileBytes<std::string>(tav::test::MediaPath("tone44k_stereo.mp3"));
  ASSERT_GT(mp3.size(), 10000u);
  for (const Case& c : cases) {
    LoopbackServer server([&](LoopbackServer::Connection& conn, const std::string&) {
      if (!c.head.empty() && !conn.send(c.head)) return;
      for (size_t i = 0; i < 2000; ++i) {
        conn.pause(50);
        if (c.trickle && !conn.send(mp3.substr(i, 1))) return;
      }
    });
    // the client alone: it waits for the first byte of the body
    if (!c.trickle) {
      int error = -1;
      const auto t0 = Clock::now();
      EXPECT_FALSE(open_net_reader(server.url("/quiet"), 0, 1000, error)) << c.what;
      EXPECT_EQ(error, BASS_ERROR_TIMEOUT) << c.what;
      std::printf("%-34s client alone (1 s timeout): %.0f ms\n", c.what, ms_since(t0));
    }
    // the player's call with the default timeout (5 s): the format probe's reads share it
    const int threads_before = ThreadCount();
    const auto t0 = Clock::now();
    EXPECT_EQ(BASS_StreamCreateURL(server.url("/quiet").c_str(), 0, 0x220084, nullptr, nullptr), 0u) << c.what;
    const double create_ms = ms_since(t0);
    // no download thread left: only the server's thread for this connection is new
    EXPECT_LE(ThreadCount(), threads_before + 1) << c.what;
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_TIMEOUT) << c.what;
    std::printf("%-34s BASS_StreamCreateURL (5 s timeout): %.0f ms\n", c.what, create_ms);
    RecordProperty(std::string("create_ms ") + c.what, std::to_string(static_cast<int>(create_ms)));
  }
}

TEST(NetReader, ARedirectLoopEndsAfterABoundedNumberOfRequests) {
  LoopbackServer server([](LoopbackServer::Connection& conn, const std::string& request) {
    const bool a = request.find("GET /a ") != std::string::npos;
    conn.send(std::string("HTTP/1.1 302 Found\r\nLocation: ") + (a ? "/b" : "/a") +
              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  });
  int error = -1;
  const auto t0 = Clock::now();
  EXPECT_FALSE(open_net_reader(server.url("/a"), 0, 5000, error));
  const double ms = ms_since(t0);
  EXPECT_EQ(error, BASS_ERROR_FILEOPEN);
  const int after_return = server.requests();
  EXPECT_LE(after_return, 11);
  EXPECT_GE(after_return, 2);
  // nothing goes on once the call has returned
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server.requests(), after_return);
  std::printf("redirect loop: %d requests, refused after %.1f ms\n", after_return, ms);
}

// The head of a 16-bit stereo 44.1 kHz WAV file of `data` bytes.
std::string wav_head(uint32_t data) {
  std::string h = "RIFF....WAVEfmt ";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto put16 = [&](uint16_t v) {
    h += static_cast<char>(v & 0xff);
    h += static_cast<char>(v >> 8);
  };
  put32(16);
  put16(1);
  put16(2);
  put32(44100);
  put32(44100 * 4);
  put16(4);
  put16(16);
  h += "data";
  put32(data);
  const uint32_t riff = data + 36;
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xff);
  return h;
}

// A server sending a large file as fast as the socket takes it: freeing the stream returns
// at once and closes the connection; a waiting read wakes at once when aborted.
TEST(NetReader, AFreeInTheMiddleOfAFastTransferReturnsAtOnce) {
  std::atomic<int> sends_ended{0};
  LoopbackServer server([&](LoopbackServer::Connection& conn, const std::string& request) {
    const bool silent = request.find("GET /silent ") != std::string::npos;
    const uint32_t data = 256u << 20;
    const std::string head = wav_head(data);
    if (!conn.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(head.size() + data) + "\r\n\r\n" + head))
      return;
    const std::string block = body_of(65536);
    if (silent) {
      conn.send(block);
      conn.pause(30000);
      return;
    }
    for (uint64_t sent = 0; sent < data && conn.send(block); sent += block.size()) {
    }
    ++sends_ended;
    conn.pause(60000);  // this thread stays until the server stops: the test counts the others
  });
  const std::string url = server.url("/large.wav");
  const HSTREAM h = BASS_StreamCreateURL(url.c_str(), 0, BASS_STREAM_DECODE, nullptr, nullptr);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  std::vector<char> pcm(4608);
  for (int i = 0; i < 200; ++i) {
    if (BASS_ChannelGetData(h, pcm.data(), 4608) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const int threads_before = ThreadCount();
  const auto t0 = Clock::now();
  EXPECT_TRUE(BASS_StreamFree(h));
  const double free_ms = ms_since(t0);
  EXPECT_LE(ThreadCount(), threads_before - 1);  // the download thread has left
  for (int i = 0; i < 500 && sends_ended < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(sends_ended, 1) << "the server still sends";

  // the client alone, closed in the middle of the transfer
  int error = -1;
  auto r = open_net_reader(url, 0, 5000, error);
  ASSERT_TRUE(r);
  char block[16384];
  for (int i = 0; i < 2000; ++i) r->read(block, sizeof block);
  const auto t1 = Clock::now();
  r.reset();
  const double close_ms = ms_since(t1);
  for (int i = 0; i < 500 && sends_ended < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(sends_ended, 2) << "the server still sends";

  // a read waiting on a silent server, aborted from another thread
  auto quiet = open_net_reader(server.url("/silent"), 0, 5000, error);
  ASSERT_TRUE(quiet);
  for (size_t got = 0; got < 65536 + 44;) got += quiet->read(block, sizeof block);
  std::atomic<double> woke_ms{-1};
  Clock::time_point aborted_at;
  std::thread reader([&] {
    const size_t n = quiet->read(block, sizeof block);
    EXPECT_EQ(n, 0u);
    woke_ms = ms_since(aborted_at);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  aborted_at = Clock::now();
  quiet->abort();
  reader.join();
  std::printf("in a fast transfer: BASS_StreamFree %.2f ms, the client closed in %.2f ms; a waiting read woke "
              "%.2f ms after the abort\n", free_ms, close_ms, woke_ms.load());
  RecordProperty("free_ms", std::to_string(free_ms));
}

#ifndef _WIN32
// Against the loopback HTTP and FTP servers (net/net_servers.py): ftp from the start and
// from a restart offset, http with a range, each byte for byte as the file on disk.
TEST(NetReader, FtpAndHttpFilesFromAnOffsetAreTheFilesBytes) {
  const std::string media = std::getenv("TAV_TEST_MEDIA") ? std::getenv("TAV_TEST_MEDIA") : "";
  ASSERT_FALSE(media.empty());
  const std::string dir = TAV_NET_WORK_DIR;
  std::filesystem::create_directories(dir);
  const std::string ports = dir + "/ports-" + std::to_string(getpid()), stop = dir + "/stop-" + std::to_string(getpid());
  std::filesystem::remove(stop);
  const std::string servers = TAV_NET_SERVERS;
  const char* argv[] = {"/usr/bin/python3", servers.c_str(), media.c_str(), ports.c_str(), stop.c_str(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
  int http_port = 0, ftp_port = 0;
  for (int i = 0; i < 300 && !std::filesystem::exists(ports); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream(ports) >> http_port >> ftp_port;
  ASSERT_GT(ftp_port, 0) << "the servers did not start";
  const auto file = tav::test::ReadFileBytes<std::string>(tav::test::MediaPath("tone44k_stereo.wav"));
  const std::string name = "tone44k_stereo.wav";
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(ftp_port) + "/" + name;
  const std::string ranged = "http://127.0.0.1:" + std::to_string(http_port) + "/range/" + name;
  for (const std::string& url : {ftp, ranged}) {
    for (uint64_t offset : {uint64_t{0}, uint64_t{123457}}) {
      int error = -1;
      auto r = open_net_reader(url, offset, 5000, error);
      ASSERT_TRUE(r) << url << " from " << offset << " error " << error;
      EXPECT_EQ(r->content_length(), file.size() - offset) << url << " from " << offset;
      EXPECT_TRUE(read_all(*r) == file.substr(offset)) << url << " from " << offset;
    }
  }
  int error = -1;
  EXPECT_FALSE(open_net_reader(ftp + ".missing", 0, 5000, error));
  EXPECT_EQ(error, BASS_ERROR_FILEOPEN);
  std::ofstream(stop) << "stop\n";
  int status = 0;
  waitpid(pid, &status, 0);
}
#endif

}  // namespace
