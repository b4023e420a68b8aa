// MIVO_LOG=1 (any value but empty or "0") reports the host's steps on stderr, one line each, for
// diagnosis and tests; otherwise nothing is written.
#pragma once

#include <string_view>

namespace mivo::shell {

bool diagnosticLogOn();
void diagnosticLog(std::string_view line);

}  // namespace mivo::shell
