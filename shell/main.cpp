// Mivo's desktop process: one window hosting the page; status 0 when it closes, 101 when the
// start fails.
#include <exception>
#include <iostream>

#include "shell/host.h"
#include "shell/startup_error.h"

int main() {
  try {
    return mivo::shell::runHost();
  } catch (const std::exception& error) {
    std::cerr << "mivo: failed to set up the application: " << error.what() << "\n";
    return mivo::shell::kStartupFailureStatus;
  }
}
