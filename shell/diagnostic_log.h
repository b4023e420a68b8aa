// MIVO_LOG=1 (any value but empty or "0") reports the host's steps on stderr, one line each, for
// diagnosis and tests, and in a file as well once the host names one; otherwise nothing is written.
#pragma once

#include <filesystem>
#include <string_view>

namespace mivo::shell {

bool diagnosticLogOn();
void diagnosticLog(std::string_view line);

// Appends every later line to the file too, for a platform where no one sees stderr. A file that
// cannot be opened is said so on stderr, and the log goes on there alone.
void copyDiagnosticLogTo(const std::filesystem::path& file);

}  // namespace mivo::shell
