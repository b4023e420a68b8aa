// Starts the browser with its remote-debugging pipe on descriptors 3 (commands in) and 4
// (replies and events out).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace mivo::shell {

struct BrowserProcess {
  pid_t pid;
  int readFd;   // the browser's replies and events
  int writeFd;  // our commands
};

// Throws std::system_error when the process cannot be started. With `quiet` the browser's own
// output (mostly harmless complaints about the desktop bus) goes nowhere.
BrowserProcess launchBrowser(const std::string& executable, const std::vector<std::string>& arguments,
                             bool quiet);

struct BrowserExit {
  int status;  // the exit status, when it exited
  int signal;  // the signal that ended it, or 0

  bool clean() const { return signal == 0 && status == 0; }
  std::string describe() const;
};

// Waits for the browser to end.
BrowserExit waitForBrowser(pid_t pid);

}  // namespace mivo::shell
