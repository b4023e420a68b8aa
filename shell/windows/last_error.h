// The text of the calling thread's last Windows error, for a start-up failure's one line.
#pragma once

#include <windows.h>

#include <string>
#include <system_error>

namespace mivo::shell::windows {

inline std::string lastErrorText() { return std::system_category().message(static_cast<int>(GetLastError())); }

}  // namespace mivo::shell::windows
