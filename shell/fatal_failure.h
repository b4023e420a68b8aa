// The failures that end Mivo. The hosts throw them; shell/main.cpp reports each once, in one line
// on stderr and in the platform's dialog (host.h), and ends with its status.
#pragma once

#include <stdexcept>
#include <string>

namespace mivo::shell {

inline constexpr int kStartupFailureStatus = 101;
// The browser ended while the window was open and not because it was closed, or the run failed
// in another way once the page was shown.
inline constexpr int kRunFailureStatus = 1;

// A failure while Mivo starts, until its page is shown: "failed to set up the application".
struct StartupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A start-up failure that the host has told the user of already, in a dialog of its own.
struct ToldStartupError : StartupError {
  using StartupError::StartupError;
};

// A failure once the page is shown, the browser's end among them: "failed to run the application".
struct RunFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace mivo::shell
