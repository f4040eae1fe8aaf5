// A watcher for the message boxes a test makes its own process show, so that
// no box hangs a test and none goes unnoticed. Header only (Windows).
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tav/test/win32_process.h"

namespace tav::test {

// Finds every message box (any visible dialog window) of this process from a
// thread of its own, keeps what it said and answers it: with the button
// Answer() chose for its caption, else with OK. The test takes the boxes it
// expected with Take(); ExpectNoOthers() fails it for every box not taken.
// Boxes shown inside a modal loop of the test's thread are answered alike.
class BoxWatcher {
 public:
  BoxWatcher() : thread_([this] { Run(); }) {}
  ~BoxWatcher() {
    stop_ = true;
    thread_.join();
  }
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;

  // Boxes captioned `caption` are answered with `button` from now on
  // (IDOK, IDCANCEL, IDYES, IDNO, ...).
  void Answer(const std::wstring& caption, int button) {
    std::lock_guard<std::mutex> lock(mutex_);
    buttons_[caption] = button;
  }
  // Dialogs captioned `caption` are left alone from now on (a file dialog
  // the test fills in itself): neither answered nor kept.
  void Leave(const std::wstring& caption) {
    std::lock_guard<std::mutex> lock(mutex_);
    left_.insert(caption);
  }
  // The boxes seen (and answered) since the last Take, oldest first.
  std::vector<BoxText> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(boxes_, {});
  }
  // How many boxes wait to be taken.
  size_t Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_.size();
  }
  // While held, boxes are seen and kept but not answered (a test answers
  // or ends them itself); letting go answers the ones still up.
  void Hold(bool on) { hold_ = on; }
  // The most boxes seen up at one look since the last call.
  size_t TakeMostAtOnce() { return mostAtOnce_.exchange(0); }
  // Fails the running test once for every box it did not take.
  void ExpectNoOthers() {
    for (const BoxText& b : Take())
      ADD_FAILURE() << "a message box nobody expected: " << Utf8(b.caption) << ": " << Utf8(b.text);
  }

  static std::string Utf8(const std::wstring& s) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n, nullptr, nullptr);
    return out;
  }

 private:
  void Run() {
    std::map<HWND, ULONGLONG> pressed;  // box -> when it was last answered
    while (!stop_) {
      for (auto it = pressed.begin(); it != pressed.end();)
        it = IsWindow(it->first) && IsWindowVisible(it->first) ? std::next(it) : pressed.erase(it);
      for (auto it = held_.begin(); it != held_.end();) it = IsWindow(*it) && IsWindowVisible(*it) ? std::next(it) : held_.erase(it);
      size_t up = 0;
      for (HWND h : TopWindowsOf(GetCurrentProcessId(), L"#32770")) {
        if (!IsWindowVisible(h)) continue;
        ++up;
        if (hold_) {
          if (!held_.count(h)) {
            held_.insert(h);
            std::lock_guard<std::mutex> lock(mutex_);
            boxes_.push_back(ReadBox(h));
          }
          continue;
        }
        const auto seen = pressed.find(h);
        // a box still shown a second after its answer is answered again, not counted again
        if (seen != pressed.end() && GetTickCount64() - seen->second < 1000) continue;
        BoxText box = ReadBox(h);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (left_.count(box.caption)) continue;
          const auto chosen = buttons_.find(box.caption);
          box.answer = chosen == buttons_.end() ? IDOK : chosen->second;
          if (seen == pressed.end() && !held_.count(h)) boxes_.push_back(box);
        }
        PostMessageW(h, WM_COMMAND, MAKEWPARAM(box.answer, BN_CLICKED), LPARAM(GetDlgItem(h, box.answer)));
        pressed[h] = GetTickCount64();
      }
      if (up > mostAtOnce_) mostAtOnce_ = up;
      Sleep(20);
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<bool> hold_{false};
  std::atomic<size_t> mostAtOnce_{0};
  std::set<HWND> held_;  // the watcher thread's own
  std::mutex mutex_;
  std::map<std::wstring, int> buttons_;
  std::set<std::wstring> left_;
  std::vector<BoxText> boxes_;
  std::thread thread_;  // last: starts once the rest is built
};

}  // namespace tav::test

#endif  // _WIN32
