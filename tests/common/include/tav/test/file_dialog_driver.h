// A user choosing a file in a file dialog of this process: from a thread of
// its own, once the dialog with the given title is up, the name goes into its
// file name box and its OK button is pressed. Header only (Windows).
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>

namespace tav::test {

class FileDialogDriver {
 public:
  FileDialogDriver(std::wstring title, std::wstring typed) : title_(std::move(title)), typed_(std::move(typed)) {
    thread_ = std::thread([this] {
      const DWORD end = GetTickCount() + 60000;  // a first file dialog can be slow to come
      while (static_cast<int>(end - GetTickCount()) > 0) {
        HWND dlg = FindWindowW(L"#32770", title_.c_str());
        DWORD pid = 0;
        if (dlg) GetWindowThreadProcessId(dlg, &pid);
        if (dlg && pid == GetCurrentProcessId()) {
          Sleep(200);  // let the dialog finish setting itself up
          HWND name = GetDlgItem(dlg, 0x47C);  // the file name box (combo box)
          if (!name) name = GetDlgItem(dlg, 0x480);  // (or edit)
          SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed_.c_str()));
          PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
          found_ = true;
          return;
        }
        Sleep(20);
      }
    });
  }
  ~FileDialogDriver() { thread_.join(); }
  bool Found() const { return found_; }

 private:
  std::wstring title_, typed_;
  std::atomic<bool> found_{false};
  std::thread thread_;
};

}  // namespace tav::test

#endif  // _WIN32
