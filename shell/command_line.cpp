#include "shell/command_line.h"

#include <ostream>
#include <string_view>

#include "shell/app_identity.h"
#include "shell/fatal_failure.h"

namespace mivo::shell {

std::optional<int> answerCommandLine(int argc, const char* const* argv, std::ostream& out) {
  if (argc != 2) return std::nullopt;
  const std::string_view option = argv[1];
  if (option == "--version") {
    out << kPackageName << " " << kVersion << "\n";
    return 0;
  }
  if (option == "--help") {
    out << "Usage: " << kPackageName << " [--version | --help]\n"
        << kProductName
        << " turns one voice or one instrument into MIDI. It opens one window, in which it listens to "
           "the microphone and plays the note you sing or play on a MIDI port as it happens, records "
           "those notes to a Standard MIDI File, and converts audio files to MIDI files; "
           "mivo-convert converts files from the command line. Mivo ends with status 0 when its "
           "window is closed, "
        << kStartupFailureStatus << " when it cannot start, and " << kRunFailureStatus
        << " when its browser ends unexpectedly or its run fails otherwise once the window is "
           "open.\n";
    return 0;
  }
  return std::nullopt;
}

}  // namespace mivo::shell
