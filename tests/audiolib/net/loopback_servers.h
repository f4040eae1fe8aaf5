// The loopback HTTP and FTP servers of net_servers.py, started by a test program and
// stopped with the object, natively and under Wine (which starts a Unix program given by
// its Unix path). Header only.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace tav::test {

// A Unix path as this program opens it (under Wine: through drive Z:).
inline std::string LocalPath(std::string unix_path) {
#ifdef _WIN32
  for (char& c : unix_path)
    if (c == '/') c = '\\';
  return "Z:" + unix_path;
#else
  return unix_path;
#endif
}

class LoopbackServers {
 public:
  // Serves the generated media folder; `script` and `work_dir` are Unix paths.
  LoopbackServers(const std::string& script, const std::string& work_dir) {
    const char* media = std::getenv("TAV_TEST_MEDIA");
    if (!media) return;
#ifdef _WIN32
    CreateDirectoryA(LocalPath(work_dir).c_str(), nullptr);
    const std::string tag = std::to_string(GetCurrentProcessId());
#else
    mkdir(work_dir.c_str(), 0755);
    const std::string tag = std::to_string(getpid());
#endif
    port_file_ = work_dir + "/ports-" + tag;
    stop_file_ = work_dir + "/stop-" + tag;
    std::remove(LocalPath(stop_file_).c_str());
    std::remove(LocalPath(port_file_).c_str());
#ifdef _WIN32
    std::string command = "/usr/bin/python3 " + script + " " + media + " " + port_file_ + " " + stop_file_;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
#else
    std::string args[] = {"/usr/bin/python3", script, media, port_file_, stop_file_};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), nullptr};
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0) return;
#endif
    for (int i = 0; i < 300; ++i) {
      std::ifstream ports(LocalPath(port_file_));
      if (ports >> http_port_ >> ftp_port_) break;
      http_port_ = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  ~LoopbackServers() {
    std::ofstream(LocalPath(stop_file_)) << "stop\n";
#ifndef _WIN32
    if (pid_ <= 0) return;
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
#endif
  }

  LoopbackServers(const LoopbackServers&) = delete;
  LoopbackServers& operator=(const LoopbackServers&) = delete;

  bool Up() const { return http_port_ > 0; }
  std::string Http(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(http_port_) + "/" + path;
  }
  std::string Ftp(const std::string& path) const { return "ftp://127.0.0.1:" + std::to_string(ftp_port_) + "/" + path; }

  // What the HTTP server has seen: "requests" so far, connections "open" now (a
  // client's close noticed within 50 ms), and requests per address modifier. The
  // server counts a request once its thread for it runs, a little after the client
  // sent it.
  std::map<std::string, long> Counts() const {
    std::map<std::string, long> counts;
    std::ifstream in(LocalPath(port_file_ + ".stats"));
    std::string name;
    long n = 0;
    while (in >> name >> n) counts[name] = n;
    return counts;
  }

 private:
  std::string port_file_, stop_file_;
  int http_port_ = 0, ftp_port_ = 0;
#ifndef _WIN32
  pid_t pid_ = 0;
#endif
};

}  // namespace tav::test
