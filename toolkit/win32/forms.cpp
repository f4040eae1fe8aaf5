/*
 * Implements forms and the application object: window styles, per-message handlers, closing rules,
 * modal loops, message boxes and the message loop with key pre-translation. State shared across
 * the file is a count of live forms, the single current message box and the one TApplication per
 * module. Inside a library a thread message hook pre-translates keys in the host's loop. Otherwise
 * each loop of ours calls LoopPreTranslate before dispatching. Forms go through CreateForm, which
 * adds them to the application, and are freed in reverse order by DestroyForms.
 */
#include "toolkit/win32/forms.h"

#include <algorithm>
#include <cwchar>
#include <optional>
#include <stdexcept>

#include <commctrl.h>
#include <shellapi.h>

#include "toolkit/win32/menus.h"

namespace tav {

namespace {

// Counts forms constructed and not yet destroyed. The constructor and destructor call
// UpdateLibraryHook so the hook exists exactly while this count is above zero.
int& LiveForms() {
  static int count = 0;
  return count;
}

void InitCommonControlsOnce() {
  // A function-local static is initialised once, even with several threads, so registration
  // happens on the first form only.
  static const bool done = [] {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                              ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    return InitCommonControlsEx(&icc) != FALSE;
  }();
  (void)done;
}

// Runs inside the base constructor's argument list, so the common control classes are registered
// before the form's window is made.
TCreateParams FormParams() {
  InitCommonControlsOnce();
  TCreateParams p;
  p.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  p.ExStyle = WS_EX_CONTROLPARENT;
  p.Left = 100;
  p.Top = 100;
  p.Width = 400;
  p.Height = 300;
  // Secondary forms of the program belong to the main form; a plug-in's
  // forms have no owner unless the plug-in gives one.
  if (!InsideLibrary())
    if (TCustomForm* main = Application().MainForm()) p.Owner = main->Handle();
  return p;
}

bool IsKeyMessage(UINT m) {
  return m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_KEYUP || m == WM_SYSKEYUP || m == WM_CHAR ||
         m == WM_SYSCHAR;
}

LRESULT CALLBACK LibraryGetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  // Only messages being removed are handled; a peek that leaves the message queued would otherwise
  // pass preview twice.
  if (code >= 0 && wParam == PM_REMOVE) {
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    if (msg->message != WM_NULL && Application().PreTranslate(*msg)) {
      // A used message is turned into WM_NULL so the host's dispatch does nothing with it.
      msg->message = WM_NULL;
      msg->wParam = 0;
      msg->lParam = 0;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

struct DisableContext {
  HWND self;
  std::vector<HWND>* list;
};

BOOL CALLBACK CollectEnabled(HWND h, LPARAM lp) {
  auto* c = reinterpret_cast<DisableContext*>(lp);
  // Returning TRUE continues the enumeration. Windows that are already disabled or hidden are not
  // recorded, so the destructor leaves them as they were.
  if (h != c->self && IsWindowVisible(h) && IsWindowEnabled(h)) c->list->push_back(h);
  return TRUE;
}

// The one message box up (TCustomForm::ShowMessageBox): its owner and, once
// made, its window.
struct TOwnedBox {
  TCustomForm* owner = nullptr;
  HWND box = nullptr;
};

TOwnedBox& CurrentBox() {
  static TOwnedBox box;
  return box;
}

// Notes the box's window when the system makes it.
LRESULT CALLBACK NoteBoxWindow(int code, WPARAM wParam, LPARAM lParam) {
  TOwnedBox& current = CurrentBox();
  // Only the first qualifying window is noted. "#32770" is the system dialog class that the
  // message box uses.
  if (code == HCBT_CREATEWND && !current.box) {
    wchar_t name[16] = {};
    if (GetClassNameW(reinterpret_cast<HWND>(wParam), name, 16) && std::wcscmp(name, L"#32770") == 0)
      current.box = reinterpret_cast<HWND>(wParam);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The box's own loop runs no pre-translation of ours: the keys pressed in
// the box pass its owner's key preview here.
LRESULT CALLBACK PreviewBoxKeys(int code, WPARAM wParam, LPARAM lParam) {
  TOwnedBox& current = CurrentBox();
  MSG* msg = reinterpret_cast<MSG*>(lParam);
  // MSGF_DIALOGBOX marks messages inside the box's modal loop, and only keys aimed at the box or
  // its children are previewed.
  if (code == MSGF_DIALOGBOX && current.owner && current.owner->KeyPreview && current.box &&
      IsKeyMessage(msg->message) && (msg->hwnd == current.box || IsChild(current.box, msg->hwnd))) {
    TCustomForm* owner = current.owner;
    // Returning nonzero makes the box's loop drop the message.
    if (GuardedCall([&] { return owner->PreviewKey(*msg); })) return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void HandleException(std::exception_ptr e) { Application().ShowException(e); }

TTaskWindowsDisabled::TTaskWindowsDisabled(HWND except) {
  DisableContext ctx{except, &disabled_};
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&ctx));
  // Disabling only after enumeration keeps the enumeration from seeing windows changed mid-walk.
  for (HWND h : disabled_) EnableWindow(h, FALSE);
}

TTaskWindowsDisabled::~TTaskWindowsDisabled() {
  for (HWND h : disabled_)
    if (IsWindow(h)) EnableWindow(h, TRUE);
}

// --- TCustomForm ---------------------------------------------------------------

TCustomForm::TCustomForm() : TWinControl(nullptr, FormParams()) {
  SetColor(clBtnFace);
  icon_.OnChange = [this](TObject*) {
    // Both big and small icons are set, so the caption and the taskbar button show the same
    // picture.
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.Handle()));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.Handle()));
  };
  ++LiveForms();
  // Inside a library the first form installs the message hook.
  if (InsideLibrary()) Application().UpdateLibraryHook();
}

TCustomForm::~TCustomForm() {
  // Closing the box first and then clearing its owner keeps PreviewBoxKeys from calling into a
  // form that is being destroyed.
  EndMessageBox();
  if (CurrentBox().owner == this) CurrentBox().owner = nullptr;  // its call is still on the stack
  if (tooltip_) DestroyWindow(tooltip_);
  tooltip_ = nullptr;
  if (--LiveForms() == 0) Application().UpdateLibraryHook();
}

void TCustomForm::ApplyStyles() {
  // Only visibility, clipping and disabled bits survive, so every border bit of the previous style
  // is cleared before the new one is set.
  DWORD style = GetWindowLongW(Handle(), GWL_STYLE) & (WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_DISABLED);
  DWORD ex = GetWindowLongW(Handle(), GWL_EXSTYLE) & ~(WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE);
  switch (borderStyle_) {
    case bsNone: style |= WS_POPUP; break;
    case bsSingle: style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable: style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog: style |= WS_CAPTION | WS_BORDER; ex |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE; break;
    case bsToolWindow: style |= WS_CAPTION | WS_BORDER; ex |= WS_EX_TOOLWINDOW; break;
    case bsSizeToolWin: style |= WS_CAPTION | WS_THICKFRAME; ex |= WS_EX_TOOLWINDOW; break;
  }
  if (borderIcons_ & biSystemMenu) {
    style |= WS_SYSMENU;
    // Minimize and maximize boxes are only given to bsSingle and bsSizeable forms.
    if (borderStyle_ == bsSingle || borderStyle_ == bsSizeable) {
      if (borderIcons_ & biMinimize) style |= WS_MINIMIZEBOX;
      if (borderIcons_ & biMaximize) style |= WS_MAXIMIZEBOX;
    }
  }
  SetWindowLongW(Handle(), GWL_STYLE, style);
  SetWindowLongW(Handle(), GWL_EXSTYLE, ex);
  // SWP_FRAMECHANGED makes the system recompute the frame from the new styles.
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle s) {
  borderStyle_ = s;
  ApplyStyles();
}

void TCustomForm::SetBorderIcons(TBorderIcons icons) {
  borderIcons_ = icons;
  ApplyStyles();
}

void TCustomForm::SetPosition(TPosition p) {
  position_ = p;
  // A hidden form is centred by its first Show instead.
  if (p == poScreenCenter && Visible()) CenterOnScreen();
}

void TCustomForm::CenterOnScreen() {
  const TRect wa = Screen().WorkAreaRect();
  // Example: with a 0,0,1920,1040 work area and a 400x300 form, the form moves to 760,370.
  SetBounds(wa.Left + (wa.Width() - Width()) / 2, wa.Top + (wa.Height() - Height()) / 2, Width(), Height());
}

void TCustomForm::SetFormStyle(TFormStyle s) {
  formStyle_ = s;
  SetWindowPos(Handle(), s == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomForm::SetIcon(HICON icon) { icon_.SetHandle(icon ? CopyIcon(icon) : nullptr); }

void TCustomForm::SetMenu(TMainMenu* menu) {
  menu_ = menu;
  if (menu) menu->Window = Handle();
  // The client size is read before the menu is attached and then restored, so the window grows or
  // shrinks by the menu bar while its client area keeps its size.
  const TRect client = ClientRect();
  ::SetMenu(Handle(), menu ? menu->Handle() : nullptr);
  SetClientSize(client.Width(), client.Height());
}

void TCustomForm::SetOwnerWindow(HWND owner) { SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner)); }

void TCustomForm::SetAcceptFiles(bool v) { DragAcceptFiles(Handle(), v); }

void TCustomForm::SetMessageHandler(UINT msg, TMessageHandler handler) {
  auto& list = handlers_[msg];
  // Entry id 0 is the form's own handler, and at most one exists per message. A null handler
  // removes it.
  auto own = std::find_if(list.begin(), list.end(), [](const HandlerEntry& e) { return e.id == 0; });
  if (!handler) {
    if (own != list.end()) list.erase(own);
  } else if (own != list.end()) {
    own->handler = std::move(handler);
  } else {
    list.push_back({0, std::move(handler)});
  }
  if (list.empty()) handlers_.erase(msg);
}

int TCustomForm::AddMessageHandler(UINT msg, TMessageHandler handler) {
  // Ids start at 1, so they never clash with the own handler's 0.
  const int id = nextHandlerId_++;
  handlers_[msg].push_back({id, std::move(handler)});
  return id;
}

void TCustomForm::RemoveMessageHandler(int id) {
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    auto& list = it->second;
    auto e = std::find_if(list.begin(), list.end(), [id](const HandlerEntry& h) { return h.id == id; });
    // Only the first entry with this id is removed. An unknown id does nothing.
    if (e == list.end()) continue;
    list.erase(e);
    // The map iterator is invalid after erase, so the loop returns at once.
    if (list.empty()) handlers_.erase(it);
    return;
  }
}

void TCustomForm::Show() {
  // Centering happens only on the first show, so later shows keep a position the user chose.
  if (!shownOnce_ && position_ == poScreenCenter) CenterOnScreen();
  shownOnce_ = true;
  SetVisible(true);
  BringToFront();
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::BringToFront() {
  if (Visible()) SetForegroundWindow(Handle());
}

void TCustomForm::VisibleChanged() {
  // Hiding the form ends its message box with IDCANCEL.
  if (!Visible()) EndMessageBox();
  if (formStyle_ == fsStayOnTop && Visible())
    SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomForm::Close() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (!canClose) return;
  const bool isMain = Application().MainForm() == this;
  // The main form defaults to caFree and the others to caHide. OnClose may change this.
  TCloseAction action = isMain ? caFree : caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) {
    // Inside a modal loop caNone resets ModalResult, so the loop keeps running.
    if (modal_) ModalResult = mrNone;
    return;
  }
  if (modal_) {
    // Any ModalResult other than mrNone ends the loop in ShowModal.
    if (ModalResult == mrNone) ModalResult = mrCancel;
    return;  // the modal loop hides the form
  }
  if (action == caMinimize) {
    ShowWindow(Handle(), SW_MINIMIZE);
    return;
  }
  if (isMain && action == caFree) {
    Application().Terminate();
    return;
  }
  // Forms live as long as the program, so caFree hides the others.
  Hide();
}

int TCustomForm::ShowMessageBox(std::wstring_view text, std::wstring_view caption, UINT flags) {
  TOwnedBox& current = CurrentBox();
  // Only one box may be up in the program, so a second call returns 0 without showing anything.
  if (current.owner) return 0;
  current = {this, nullptr};
  const std::wstring t(text), c(caption);
  // The box disables its owner and enables it again before it goes (so the
  // owner is the active window afterwards); the others are disabled here.
  TTaskWindowsDisabled others(Handle());
  const DWORD thread = GetCurrentThreadId();
  // Both hooks are thread-local and are installed before MessageBoxW, so the CBT hook sees the
  // box's window created.
  const HHOOK noteBox = SetWindowsHookExW(WH_CBT, NoteBoxWindow, nullptr, thread);
  const HHOOK keys = SetWindowsHookExW(WH_MSGFILTER, PreviewBoxKeys, nullptr, thread);
  const int answer = ::MessageBoxW(Handle(), t.c_str(), c.c_str(), flags);
  if (keys) UnhookWindowsHookEx(keys);
  if (noteBox) UnhookWindowsHookEx(noteBox);
  // The shared slot is cleared before returning, which lets the next box show.
  current = {};
  return answer;
}

void TCustomForm::EndMessageBox() {
  const TOwnedBox& current = CurrentBox();
  // EndDialog with IDCANCEL makes the pending MessageBoxW return IDCANCEL.
  if (current.owner == this && current.box && IsWindow(current.box)) EndDialog(current.box, IDCANCEL);
}

int TCustomForm::ShowModal() {
  if (Visible() || modal_) throw std::logic_error("Cannot make a visible window modal");
  // Every other enabled top-level window of this thread is disabled: the
  // program's own and, inside a plug-in, the host's.
  std::optional<TTaskWindowsDisabled> others(std::in_place, Handle());
  const HWND previousActive = GetActiveWindow();
  modal_ = true;
  ModalResult = mrNone;
  try {
    Show();
    while (ModalResult == mrNone) {
      MSG msg;
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      // Getting 0 means WM_QUIT was taken from the queue; it is posted again so the outer loop
      // ends too.
      if (got == 0 || got == -1) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        ModalResult = mrCancel;
        break;
      }
      if (!Application().LoopPreTranslate(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      FreeDeviceContexts();
    }
  } catch (...) {
    // On an exception the flag is cleared and the windows are enabled again before the exception
    // is rethrown.
    modal_ = false;
    others.reset();
    throw;
  }
  others.reset();
  if (previousActive && IsWindow(previousActive)) SetActiveWindow(previousActive);
  Hide();
  modal_ = false;
  return ModalResult;
}

TWinControl* TCustomForm::ActiveControl() const {
  HWND f = GetFocus();
  // Focus held by another window gives null.
  if (!f || (f != Handle() && !IsChild(Handle(), f))) return nullptr;
  return FromHandle(f);
}

void TCustomForm::DoCreate() {
  // The flags make OnCreate and OnDestroy run at most once per form.
  if (created_) return;
  created_ = true;
  if (OnCreate) GuardedCall([&] { OnCreate(this); });
}

void TCustomForm::DoDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (OnDestroy) GuardedCall([&] { OnDestroy(this); });
}

// The handlers get the key or character by reference. If one sets it to 0 the message counts as
// consumed; a changed value is written back into msg.
bool TCustomForm::PreviewKey(MSG& msg) {
  if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
    wchar_t ch = static_cast<wchar_t>(msg.wParam);
    KeyPress(ch);
    msg.wParam = ch;
    return ch == 0;
  }
  WORD key = static_cast<WORD>(msg.wParam);
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
    KeyDown(key, KeyboardShift());
  else
    KeyUp(key, KeyboardShift());
  msg.wParam = key;
  return key == 0;
}

void TCustomForm::UpdateHint(TWinControl* control) {
  if (!control->Handle()) return;
  if (!tooltip_) {
    // Not created topmost: the tip raises itself when it shows, and a
    // topmost window owned by the form would keep the form from being made
    // topmost at run time.
    tooltip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0,
                               0, 0, 0, Handle(), nullptr, ModuleInstance(), nullptr);
    // Without a tooltip window no hints are shown.
    if (!tooltip_) return;
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 400);
  }
  std::wstring text = control->Hint();
  TOOLINFOW ti{};
  ti.cbSize = TTTOOLINFOW_V2_SIZE;
  // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tooltip see that
  // control's mouse messages itself.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = Handle();
  ti.uId = reinterpret_cast<UINT_PTR>(control->Handle());
  ti.lpszText = text.data();
  // The old tool is always removed first. It is added again only with a nonempty hint that is to
  // be shown, so nothing is duplicated.
  SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  if (control->ShowHint() && !text.empty()) SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void TCustomForm::PaintWindow(TCanvas& canvas) {
  if (!OnPaint) return;
  // Canvas() returns this canvas during OnPaint. The pointer is cleared on both paths so it never
  // outlives the paint.
  paintCanvas_ = &canvas;
  try {
    OnPaint(this);
  } catch (...) {
    paintCanvas_ = nullptr;
    throw;
  }
  paintCanvas_ = nullptr;
}

void TCustomForm::Resized() {
  if (OnResize) OnResize(this);
}

void TCustomForm::SnapToEdges(WINDOWPOS& pos) {
  // A move that changes no position needs no snapping.
  if (pos.flags & SWP_NOMOVE) return;
  const TRect wa = Screen().WorkAreaRect();
  int w = pos.cx, h = pos.cy;
  // With SWP_NOSIZE, cx and cy carry no size, so the current size is used.
  if (pos.flags & SWP_NOSIZE) w = Width(), h = Height();
  // Left and top take precedence over right and bottom. Example: with SnapBuffer 10, a 400-wide
  // form at x 1515 on a work area ending at 1920 ends 5 short, so x becomes 1520.
  if (std::abs(pos.x - wa.Left) < SnapBuffer) pos.x = wa.Left;
  else if (std::abs(pos.x + w - wa.Right) < SnapBuffer) pos.x = wa.Right - w;
  if (std::abs(pos.y - wa.Top) < SnapBuffer) pos.y = wa.Top;
  else if (std::abs(pos.y + h - wa.Bottom) < SnapBuffer) pos.y = wa.Bottom - h;
}

LRESULT TCustomForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (auto it = handlers_.find(msg); it != handlers_.end()) {
    // A copy runs: a handler may add or remove handlers of this message.
    const std::vector<HandlerEntry> list = it->second;
    for (const auto& e : list) {
      // Each handler gets a fresh message, so a handler that declines cannot leave a Result behind
      // for the next one.
      TMessage m{msg, wParam, lParam, 0};
      if (e.handler(m)) return m.Result;
    }
  }
  switch (msg) {
    case WM_CLOSE:
      // Returning 0 keeps the default handling from destroying the window; Close decides what
      // happens.
      Close();
      return 0;
    case WM_SHOWWINDOW:
      // lParam 0 means the change came from a ShowWindow call, not from the owner being minimized
      // or restored.
      if (lParam == 0) {
        if (wParam && OnShow) GuardedCall([&] { OnShow(this); });
        if (!wParam && OnHide) GuardedCall([&] { OnHide(this); });
      }
      break;
    case WM_DROPFILES: {
      auto drop = reinterpret_cast<HDROP>(wParam);
      std::vector<std::wstring> files;
      // The index 0xFFFFFFFF asks only for the number of dropped files.
      const UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < n; ++i) {
        // The length query excludes the NUL, so one extra character is allocated, and the resize
        // drops the NUL again.
        std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        name.resize(DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
        files.push_back(std::move(name));
      }
      // The drop handle is released before the event, so the event only sees the copied names.
      DragFinish(drop);
      if (OnDropFiles) OnDropFiles(this, files);
      return 0;
    }
    case WM_WINDOWPOSCHANGING:
      if (ScreenSnap) SnapToEdges(*reinterpret_cast<WINDOWPOS*>(lParam));
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (OnDeactivate) OnDeactivate(this);
      } else {
        if (OnActivate) OnActivate(this);
        // Give the focus to the first control that takes it when the form
        // itself would get it.
        if (!ActiveControl() || GetFocus() == Handle()) {
          if (HWND first = GetNextDlgTabItem(Handle(), nullptr, FALSE)) {
            ::SetFocus(first);
            // Returning here skips the default activation handling, which would put the focus back
            // on the form itself.
            return 0;
          }
        }
      }
      break;
    default:
      break;
  }
  return TWinControl::WndProc(msg, wParam, lParam);
}

// --- TApplication --------------------------------------------------------------

TApplication::TApplication() = default;

TApplication::~TApplication() {
  if (hook_) UnhookWindowsHookEx(hook_);
}

TApplication& Application() {
  static TApplication app;
  return app;
}

std::wstring TApplication::Title() const {
  if (!title_.empty()) return title_;
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(ModuleInstance(), path, MAX_PATH);
  std::wstring name(path, n);
  // When no separator is found, npos+1 is 0 and the whole name stays. Example: C:\tools\viewer.exe
  // gives viewer.
  name = name.substr(name.find_last_of(L"\\/") + 1);
  return name.substr(0, name.find_last_of(L'.'));
}

void TApplication::AddForm(std::unique_ptr<TCustomForm> form) {
  // Inside a library no form becomes the main form.
  if (!mainForm_ && !InsideLibrary()) mainForm_ = form.get();
  order_.push_back(form.get());
  owned_.push_back(std::move(form));
}

void TApplication::UpdateLibraryHook() {
  // Inside a plug-in the host's loop runs: our key handling and dialog
  // navigation hook into the thread's message retrieval while forms live.
  if (LiveForms() > 0 && !hook_)
    hook_ = SetWindowsHookExW(WH_GETMESSAGE, LibraryGetMessageHook, nullptr, GetCurrentThreadId());
  else if (LiveForms() == 0 && hook_) {
    UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
  }
}

bool TApplication::PreTranslate(MSG& msg) {
  // Only keys are previewed: the timers' and painting's many messages pass
  // without a look at the window tree.
  if (!msg.hwnd || !IsKeyMessage(msg.message)) return false;
  TWinControl* target = TWinControl::FromHandle(msg.hwnd);
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  auto* form = dynamic_cast<TCustomForm*>(TWinControl::FromHandle(root));
  if (!form) return false;
  // Keys for a child window the toolkit does not know are left for that window.
  if (form->ForeignChildKeys && !target && msg.hwnd != root) return false;
  if (form->KeyPreview && target != form) {
    if (GuardedCall([&] { return form->PreviewKey(msg); })) return true;
  }
  // IsDialogMessageW moves the focus for Tab, the arrows, Enter and Esc within the form.
  return IsDialogMessageW(root, &msg) != FALSE;
}

bool TApplication::HandleMessage() {
  MSG msg;
  // OnIdle runs only when the queue is empty, just before GetMessageW blocks.
  if (OnIdle && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) GuardedCall([&] { OnIdle(nullptr); });
  const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  if (got == 0 || got == -1) {
    terminated_ = true;
    return false;
  }
  if (!LoopPreTranslate(msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  FreeDeviceContexts();
  return true;
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (!LoopPreTranslate(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    FreeDeviceContexts();
  }
}

void TApplication::Terminate() {
  terminated_ = true;
  PostQuitMessage(0);
}

void TApplication::Run() {
  if (mainForm_ && !mainForm_->Visible()) mainForm_->Show();
  while (HandleMessage()) {
  }
  DestroyForms();
}

void TApplication::DestroyForms() {
  while (!owned_.empty()) {
    // Forms are freed from the back, so the last one created goes first, and DoDestroy runs before
    // the unique_ptr deletes the form.
    owned_.back()->DoDestroy();
    owned_.pop_back();
  }
  order_.clear();
  mainForm_ = nullptr;
}

void TApplication::ShowException(std::exception_ptr e) {
  const std::wstring text = ExceptionMessage(e);
  // A set OnException receives the message instead of the box being shown.
  if (OnException) {
    OnException(text);
    return;
  }
  HWND owner = GetActiveWindow();
  // Inside a plug-in the box holds the host's windows as a modal form does:
  // a host that ended the plug-in under it would unload the code it returns into.
  std::optional<TTaskWindowsDisabled> host;
  // Inside a library the host's windows are disabled while the box is up.
  if (InsideLibrary()) host.emplace(owner);
  ::MessageBoxW(owner, text.c_str(), Title().c_str(), MB_OK | MB_ICONSTOP);
}


}  // namespace tav
