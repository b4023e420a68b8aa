// Mivo's desktop process: one window hosting the page; status 0 when it closes, 101 when the
// start fails.
#include <exception>
#include <iostream>

#include "shell/command_line.h"
#include "shell/host.h"
#include "shell/startup_error.h"

int main(int argc, char** argv) {
  if (const auto status = mivo::shell::answerCommandLine(argc, argv, std::cout)) return *status;
  try {
    return mivo::shell::runHost();
  } catch (const std::exception& error) {
    std::cerr << "mivo: failed to set up the application: " << error.what() << "\n";
    return mivo::shell::kStartupFailureStatus;
  }
}
