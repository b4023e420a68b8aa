// What mivo answers from its command line without opening its window: its version and its usage.
#pragma once

#include <iosfwd>
#include <optional>

namespace mivo::shell {

// "--version" and "--help" print their answer on `out` and give the exit status; any other
// command line gives nothing, and the window opens (mivo takes no other options).
std::optional<int> answerCommandLine(int argc, const char* const* argv, std::ostream& out);

}  // namespace mivo::shell
