#include "shell/windows/main_window.h"

#include <memory>
#include <string>

#include "shell/app_identity.h"
#include "shell/fatal_failure.h"
#include "shell/windows/last_error.h"
#include "shell/windows/wide_text.h"

namespace mivo::shell::windows {
namespace {

// The installer finds a running Mivo by it (packaging/windows/mivo.nsi).
constexpr wchar_t kWindowClass[] = L"Mivo.MainWindow";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExtendedStyle = 0;
// Carries a task for runLater in its lParam.
constexpr UINT kRunTask = WM_APP + 1;

// The icon group, resource 32512, holds every size; each use picks its own.
HICON applicationIcon(HINSTANCE instance, int size) {
  return static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(32512), IMAGE_ICON, size, size, LR_DEFAULTCOLOR | LR_SHARED));
}

SIZE frameSizeFor(int clientWidth, int clientHeight) {
  RECT frame{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExtendedStyle);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace

MainWindow::MainWindow() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &MainWindow::procedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = applicationIcon(instance, 32);
  windowClass.hIconSm = applicationIcon(instance, 16);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw StartupError("cannot register the window class: " + lastErrorText());
  }

  const SIZE frame = frameSizeFor(kMainWindow.width, kMainWindow.height);
  const std::wstring title = wideFromUtf8(kMainWindow.title);
  window_ = CreateWindowExW(kExtendedStyle, kWindowClass, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            frame.cx, frame.cy, nullptr, nullptr, instance, this);
  if (!window_) throw StartupError("cannot create the window: " + lastErrorText());
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
}

MainWindow::~MainWindow() { destroy(); }

void MainWindow::destroy() {
  if (window_) DestroyWindow(window_);
}

void MainWindow::runLater(std::function<void()> task) {
  if (!window_) return;
  auto posted = std::make_unique<std::function<void()>>(std::move(task));
  if (PostMessageW(window_, kRunTask, 0, reinterpret_cast<LPARAM>(posted.get()))) posted.release();
}

RECT MainWindow::clientArea() const {
  RECT area{};
  GetClientRect(window_, &area);
  return area;
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;  // messages arrive before CreateWindowExW returns
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return self ? self->handle(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      const SIZE smallest = frameSizeFor(kMainWindow.minWidth, kMainWindow.minHeight);
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {smallest.cx, smallest.cy};
      return 0;
    }
    case WM_SIZE:
      if (resized_ && wParam != SIZE_MINIMIZED) resized_(clientArea());
      return 0;
    case WM_SETFOCUS:
      if (focused_) focused_();
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      if (moved_) moved_();
      return DefWindowProcW(window_, message, wParam, lParam);
    case kRunTask: {
      const std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
      (*task)();
      return 0;
    }
    case WM_CLOSE:
      if (closing_) closing_();
      destroy();
      return 0;
    case WM_DESTROY: {
      const HWND window = window_;
      MSG waiting;
      while (PeekMessageW(&waiting, window, kRunTask, kRunTask, PM_REMOVE)) {
        delete reinterpret_cast<std::function<void()>*>(waiting.lParam);
      }
      window_ = nullptr;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      PostQuitMessage(0);
      return 0;
    }
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

void runMessageLoop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace mivo::shell::windows
