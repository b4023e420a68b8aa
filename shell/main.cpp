// Mivo's desktop process: one window hosting the page; status 0 when it closes, 101 when the
// start fails, 1 when the run fails once the page is shown. Every such failure is reported here,
// once: one line on stderr, and the same line in the platform's dialog.
#include <exception>
#include <iostream>
#include <string>

#include "shell/command_line.h"
#include "shell/fatal_failure.h"
#include "shell/host.h"

namespace {

int reportFailure(const std::string& message, int status, bool showDialog) {
  std::cerr << "mivo: " << message << "\n";
  if (showDialog) mivo::shell::showFatalFailure(message);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace mivo::shell;
  if (const auto status = answerCommandLine(argc, argv, std::cout)) return *status;
  try {
    return runHost();
  } catch (const RunFailure& failure) {
    return reportFailure(std::string("failed to run the application: ") + failure.what(),
                         kRunFailureStatus, true);
  } catch (const ToldStartupError& error) {
    return reportFailure(std::string("failed to set up the application: ") + error.what(),
                         kStartupFailureStatus, false);
  } catch (const std::exception& error) {
    return reportFailure(std::string("failed to set up the application: ") + error.what(),
                         kStartupFailureStatus, true);
  }
}
