// A failure while Mivo starts: fatal, reported in one line on stderr with exit status 101.
#pragma once

#include <stdexcept>

namespace mivo::shell {

struct StartupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr int kStartupFailureStatus = 101;

}  // namespace mivo::shell
