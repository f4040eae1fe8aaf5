// Works a running player from outside, for measurements and demonstrations
// of the real program:
//   wine-run player_remote.exe previous [seconds]   clicks "上一曲" (with a play list of
//                                                   one entry: that entry plays)
//   wine-run player_remote.exe pause [seconds]      clicks the play button while it reads
//                                                   "暂停" (playing: the player pauses)
//   wine-run player_remote.exe close [seconds]      closes the main window
//   wine-run player_remote.exe exit [seconds]       chooses "退出" in the main window's menu,
//                                                   opened by a right click
//   wine-run player_remote.exe rclick X Y           a right click (button down and up) at
//                                                   the main window's client point X, Y;
//                                                   exit 0 when a menu opened (it is closed again)
//   wine-run player_remote.exe open FILE            opens FILE through "快速打开音频文件...";
//                                                   prints the box that follows, if any, and
//                                                   the play button's caption
//   wine-run player_remote.exe dblclick N           a real double click (the mouse's input)
//                                                   on entry N (from 1) of the play list,
//                                                   scrolled into view first
//   wine-run player_remote.exe click CAPTION        a real click on the main window's button
//                                                   CAPTION ("下一曲", "上一曲", ...)
//   wine-run player_remote.exe selected             prints the play list's selected entry
//   wine-run player_remote.exe url ADDRESS          opens ADDRESS through "打开网络文件": the
//                                                   address put into the URL window, then a
//                                                   real click on its "打开"
//   wine-run player_remote.exe waitbox SECONDS      waits up to SECONDS for a box captioned
//                                                   "出错啦!", prints its text and answers it;
//                                                   then counts the boxes of the next 3 s and
//                                                   prints the play button's caption
//   wine-run player_remote.exe next N               N real clicks (mouse button down and up at
//                                                   its middle) on "下一曲", each once the box
//                                                   before it is answered; prints each box and
//                                                   how many boxes were up at once
// Waits up to the given seconds (default 20) for the main window; exit 0 when
// it was found and worked, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>

#include <shellapi.h>

#include "tav/test/mouse_input.h"

namespace {

const wchar_t kMainCaption[] = L"Tavolen V1.5";

struct ButtonSearch {
  const wchar_t* caption;
  HWND found;
};

BOOL CALLBACK FindButton(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<ButtonSearch*>(data);
  wchar_t text[64] = {};
  GetWindowTextW(child, text, int(std::size(text)));
  if (std::wcscmp(text, search->caption) != 0) return TRUE;
  search->found = child;
  return FALSE;
}

HWND FindChildButton(HWND main, const wchar_t* caption) {
  ButtonSearch search{caption, nullptr};
  EnumChildWindows(main, FindButton, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The main window has its caption before its buttons exist: with a caption to
// find, waits for that button as well.
HWND WaitForMainWindow(int seconds, const wchar_t* button, HWND& found) {
  HWND main = nullptr;
  for (int waited = 0; waited < seconds * 10; ++waited) {
    main = FindWindowW(nullptr, kMainCaption);
    if (main && (!button || (found = FindChildButton(main, button)))) return main;
    Sleep(100);
  }
  return main;
}

// A visible top-level window of the given class belonging to the process of
// `of`, with the given caption (any caption when none).
struct TopSearch {
  DWORD process;
  const wchar_t* cls;
  const wchar_t* caption;
  HWND found;
};

BOOL CALLBACK FindTop(HWND h, LPARAM data) {
  auto* search = reinterpret_cast<TopSearch*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  wchar_t cls[64] = {}, text[256] = {};
  GetClassNameW(h, cls, int(std::size(cls)));
  GetWindowTextW(h, text, int(std::size(text)));
  if (pid != search->process || !IsWindowVisible(h) || std::wcscmp(cls, search->cls) != 0) return TRUE;
  if (search->caption && std::wcscmp(text, search->caption) != 0) return TRUE;
  search->found = h;
  return FALSE;
}

HWND WaitForTop(HWND of, const wchar_t* cls, const wchar_t* caption, int ms) {
  TopSearch search{0, cls, caption, nullptr};
  GetWindowThreadProcessId(of, &search.process);
  for (int waited = 0; waited <= ms; waited += 50) {
    EnumWindows(FindTop, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(50);
  }
  return nullptr;
}

void PostRightClick(HWND main, int x, int y) {
  PostMessageW(main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
  PostMessageW(main, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
}

std::string Utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

BOOL CALLBACK PrintStatic(HWND child, LPARAM) {
  wchar_t cls[32] = {}, text[1024] = {};
  GetClassNameW(child, cls, int(std::size(cls)));
  GetWindowTextW(child, text, int(std::size(text)));
  if (_wcsicmp(cls, L"Static") == 0 && text[0]) std::printf("box text: %s\n", Utf8(text).c_str());
  return TRUE;
}

// The menu's first item, "快速打开音频文件...", then the dialog's file name and OK.
int OpenThroughDialog(HWND main, const wchar_t* file) {
  PostRightClick(main, 300, 110);
  PostMessageW(main, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(main, WM_KEYDOWN, VK_RETURN, 0);
  HWND dialog = WaitForTop(main, L"#32770", L"打开音频文件", 10000);
  if (!dialog) {
    std::fprintf(stderr, "no open dialog\n");
    return 1;
  }
  Sleep(300);
  // the file name box: a combo box (explorer style) or an edit
  HWND name = GetDlgItem(dialog, 0x47C);
  if (!name) name = GetDlgItem(dialog, 0x480);
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file));
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  for (int waited = 0; waited < 10000 && IsWindow(dialog) && IsWindowVisible(dialog); waited += 50) Sleep(50);
  if (HWND box = WaitForTop(main, L"#32770", L"出错啦!", 3000)) {
    EnumChildWindows(box, PrintStatic, 0);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    Sleep(300);
  } else {
    std::printf("no box\n");
  }
  wchar_t caption[32] = {};
  GetWindowTextW(FindChildButton(main, L"播放") ? FindChildButton(main, L"播放") : FindChildButton(main, L"暂停"),
                 caption, int(std::size(caption)));
  std::printf("play button: %s\n", Utf8(caption).c_str());
  return 0;
}

BOOL CALLBACK FindByCaption(HWND h, LPARAM data) {
  auto* s = reinterpret_cast<TopSearch*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  wchar_t text[64] = {};
  GetWindowTextW(h, text, int(std::size(text)));
  if (pid != s->process || !IsWindowVisible(h) || std::wcscmp(text, s->caption) != 0) return TRUE;
  s->found = h;
  return FALSE;
}

// The list box of the play-list window (found by its caption), when it is shown.
HWND PlayListBox(HWND main) {
  TopSearch search{0, nullptr, L"播放列表", nullptr};
  GetWindowThreadProcessId(main, &search.process);
  EnumWindows(FindByCaption, reinterpret_cast<LPARAM>(&search));
  return search.found ? FindWindowExW(search.found, nullptr, L"LISTBOX", nullptr) : nullptr;
}

int PrintSelected(HWND box) {
  const int i = int(SendMessageW(box, LB_GETCURSEL, 0, 0));
  wchar_t text[512] = {};
  if (i >= 0) SendMessageW(box, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
  std::printf("selected: %d %s\n", i + 1, Utf8(text).c_str());
  return 0;
}

int DoubleClickEntry(HWND main, int number) {
  HWND box = PlayListBox(main);
  if (!box) {
    std::fprintf(stderr, "no play list shown\n");
    return 1;
  }
  RECT r{}, client{};
  GetClientRect(box, &client);
  SendMessageW(box, LB_GETITEMRECT, WPARAM(number - 1), reinterpret_cast<LPARAM>(&r));
  if (r.top < 0 || r.bottom > client.bottom) {
    SendMessageW(box, LB_SETTOPINDEX, WPARAM(number - 1), 0);
    SendMessageW(box, LB_GETITEMRECT, WPARAM(number - 1), reinterpret_cast<LPARAM>(&r));
  }
  if (!tav::test::DoubleClickAt(box, {(r.left + r.right) / 2, (r.top + r.bottom) / 2})) return 1;
  Sleep(300);
  return PrintSelected(box);
}

HWND PlayButton(HWND main) {
  HWND b = FindChildButton(main, L"播放");
  return b ? b : FindChildButton(main, L"暂停");
}

int OpenAddress(HWND main, const wchar_t* address) {
  // the menu's second item, "打开网络文件"
  PostRightClick(main, 300, 110);
  PostMessageW(main, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(main, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(main, WM_KEYDOWN, VK_RETURN, 0);
  HWND window = nullptr;
  for (int waited = 0; waited < 10000 && !window; waited += 50) {
    TopSearch search{0, nullptr, L"打开URL地址", nullptr};
    GetWindowThreadProcessId(main, &search.process);
    EnumWindows(FindByCaption, reinterpret_cast<LPARAM>(&search));
    window = search.found;
    if (!window) Sleep(50);
  }
  HWND edit = window ? FindWindowExW(window, nullptr, L"EDIT", nullptr) : nullptr;
  HWND open = window ? FindChildButton(window, L"打开") : nullptr;
  if (!edit || !open) {
    std::fprintf(stderr, "no URL window\n");
    return 1;
  }
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(address));
  SetForegroundWindow(window);
  Sleep(200);
  return tav::test::ClickControl(open) ? 0 : 1;
}

int WaitForBox(HWND main, int seconds) {
  DWORD pid = 0;
  GetWindowThreadProcessId(main, &pid);
  const DWORD start = GetTickCount();
  HWND box = WaitForTop(main, L"#32770", L"出错啦!", seconds * 1000);
  if (!box) {
    std::printf("no box\n");
    return 1;
  }
  std::printf("box after %lu ms\n", GetTickCount() - start);
  std::fflush(stdout);
  EnumChildWindows(box, PrintStatic, 0);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  int more = 0;
  for (int waited = 0; waited < 3000; waited += 50) {
    Sleep(50);
    if (HWND next = WaitForTop(main, L"#32770", L"出错啦!", 0); next && next != box) {
      ++more;
      box = next;
      PostMessageW(next, WM_COMMAND, IDOK, 0);
    }
  }
  wchar_t caption[32] = {};
  GetWindowTextW(PlayButton(main), caption, int(std::size(caption)));
  std::printf("boxes in the next 3 s: %d\nplay button: %s\n", more, Utf8(caption).c_str());
  return 0;
}

int CountBoxesUp(HWND main) {
  DWORD process = 0;
  GetWindowThreadProcessId(main, &process);
  int up = 0;
  for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t cls[16] = {};
    GetClassNameW(h, cls, int(std::size(cls)));
    if (pid == process && IsWindowVisible(h) && std::wcscmp(cls, L"#32770") == 0) ++up;
  }
  return up;
}

// Real clicks on "下一曲": the mouse moved to its middle, its button pressed
// and released through the system's input.
int ClickNext(HWND main, int clicks) {
  HWND next = FindChildButton(main, L"下一曲");
  if (!next) return 1;
  int most = 0;
  for (int k = 1; k <= clicks; ++k) {
    tav::test::ClickControl(next);
    HWND box = WaitForTop(main, L"#32770", L"出错啦!", 3000);
    Sleep(500);
    const int up = CountBoxesUp(main);
    most = up > most ? up : most;
    std::printf("click %d: %d box(es) up", k, up);
    if (box) {
      std::printf(", ");
      EnumChildWindows(box, PrintStatic, 0);
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      for (int waited = 0; waited < 3000 && IsWindowVisible(box); waited += 50) Sleep(50);
    } else {
      std::printf("\n");
    }
  }
  std::printf("most boxes up at once: %d\n", most);
  return most == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: player_remote previous|pause|close|exit [seconds] | rclick X Y | open FILE | dblclick N | click CAPTION | selected | url ADDRESS | waitbox SECONDS | next N\n");
    return 2;
  }
  if (std::strcmp(argv[1], "dblclick") == 0 || std::strcmp(argv[1], "click") == 0 ||
      std::strcmp(argv[1], "selected") == 0 ||
      std::strcmp(argv[1], "url") == 0 || std::strcmp(argv[1], "waitbox") == 0) {
    HWND none = nullptr;
    HWND main = WaitForMainWindow(20, nullptr, none);
    if (!main) return 1;
    if (argv[1][0] == 'd') return argc > 2 ? DoubleClickEntry(main, std::atoi(argv[2])) : 1;
    if (argv[1][0] == 'w') return WaitForBox(main, argc > 2 ? std::atoi(argv[2]) : 60);
    if (argv[1][0] == 's') {
      HWND box = PlayListBox(main);
      return box ? PrintSelected(box) : 1;
    }
    int n = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &n);
    if (argv[1][0] == 'u') return n > 2 ? OpenAddress(main, args[2]) : 1;
    HWND button = n > 2 ? FindChildButton(main, args[2]) : nullptr;
    if (!button) {
      std::fprintf(stderr, "no such button\n");
      return 1;
    }
    return tav::test::ClickControl(button) ? 0 : 1;
  }
  if (std::strcmp(argv[1], "rclick") == 0 || std::strcmp(argv[1], "open") == 0 || std::strcmp(argv[1], "next") == 0) {
    HWND none = nullptr;
    HWND main = WaitForMainWindow(20, nullptr, none);
    if (!main || argc < 3) return 1;
    if (argv[1][0] == 'n') return ClickNext(main, std::atoi(argv[2]));
    if (argv[1][0] == 'o') {
      // the name as given, whatever the code page holds
      int n = 0;
      wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &n);
      return n > 2 ? OpenThroughDialog(main, args[2]) : 1;
    }
    if (argc < 4) return 1;
    PostRightClick(main, std::atoi(argv[2]), std::atoi(argv[3]));
    HWND menu = WaitForTop(main, L"#32768", nullptr, 2000);
    std::printf(menu ? "menu opened\n" : "no menu\n");
    if (menu) PostMessageW(main, WM_KEYDOWN, VK_ESCAPE, 0);
    return menu ? 0 : 1;
  }
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
  const bool close = std::strcmp(argv[1], "close") == 0;
  const bool exit = std::strcmp(argv[1], "exit") == 0;
  const wchar_t* caption = std::strcmp(argv[1], "previous") == 0 ? L"上一曲"
                           : std::strcmp(argv[1], "pause") == 0  ? L"暂停"
                                                                 : nullptr;
  if (!close && !exit && !caption) {
    std::fprintf(stderr, "unknown command %s\n", argv[1]);
    return 2;
  }
  HWND button = nullptr;
  HWND main = WaitForMainWindow(seconds, caption, button);
  if (!main) {
    std::fprintf(stderr, "no main window\n");
    return 1;
  }
  if (close) {
    PostMessageW(main, WM_CLOSE, 0, 0);
    return 0;
  }
  if (exit) {
    // The right click opens the menu; its own loop then takes the keys:
    // up from the top wraps to the last item, "退出".
    const LPARAM at = MAKELPARAM(300, 110);
    PostMessageW(main, WM_RBUTTONDOWN, MK_RBUTTON, at);
    PostMessageW(main, WM_RBUTTONUP, 0, at);
    PostMessageW(main, WM_KEYDOWN, VK_UP, 0);
    PostMessageW(main, WM_KEYDOWN, VK_RETURN, 0);
    return 0;
  }
  if (!button) {
    std::fprintf(stderr, "no button\n");
    return 1;
  }
  SendMessageW(button, BM_CLICK, 0, 0);
  return 0;
}
