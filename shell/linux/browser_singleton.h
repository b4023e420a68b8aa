// The marks a Chromium-family browser leaves in a profile it has open: SingletonLock, a link whose
// target is "<host name>-<process id>", and SingletonSocket, a link to the socket on which that
// browser takes the command lines of later starts (SingletonCookie goes with it). The marks
// outlive a browser that did not end cleanly, a power loss among the causes.
#pragma once

#include <filesystem>

namespace mivo::shell {

enum class SingletonState {
  absent,     // no lock: no browser has the profile open
  held,       // a browser on this host has the profile open and answers on its socket
  stale,      // left by a browser that has gone: its process id may now be any program's
  otherHost,  // taken on another host name; only the browser may decide, by asking the user
};

// Decided as the browser itself decides: the lock's process must be alive and the lock's socket
// must take a connection.
SingletonState singletonState(const std::filesystem::path& profile);

// Removes stale marks, so that the browser does not take the process now holding that id for an
// unresponsive browser and try to end it.
void removeSingletonMarks(const std::filesystem::path& profile);

}  // namespace mivo::shell
