// The one top-level window: title, icon, a 480 x 820 client area that cannot be made smaller
// than 380 x 600, the system's frame. Closing it destroys it at once and ends the message loop.
#pragma once

#include <windows.h>

#include <functional>

namespace mivo::shell::windows {

class MainWindow {
 public:
  // Throws StartupError when the window cannot be created.
  MainWindow();
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Null once the window has been destroyed.
  HWND handle() const { return window_; }
  RECT clientArea() const;

  // Called with the new client area whenever the window's size changes.
  void onResize(std::function<void(const RECT&)> resized) { resized_ = std::move(resized); }
  // Called whenever the window takes the keyboard focus, to hand it on to what fills it.
  void onFocus(std::function<void()> focused) { focused_ = std::move(focused); }
  // Called whenever the window moves on the screen, and while it is being dragged.
  void onMove(std::function<void()> moved) { moved_ = std::move(moved); }
  // Called when the window is asked to close, while it still stands and the loop still runs;
  // the window is destroyed right after.
  void onClose(std::function<void()> closing) { closing_ = std::move(closing); }

  // Runs the task on the window's thread from the message loop, after whatever runs now has
  // returned; a task still waiting when the window is destroyed is dropped.
  void runLater(std::function<void()> task);
  // Destroys the window without asking, which ends the message loop.
  void destroy();

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  std::function<void(const RECT&)> resized_;
  std::function<void()> focused_;
  std::function<void()> moved_;
  std::function<void()> closing_;
};

// Runs the thread's message loop until the window is destroyed.
void runMessageLoop();

}  // namespace mivo::shell::windows
