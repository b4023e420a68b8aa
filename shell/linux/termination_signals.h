// Ending Mivo from outside (Ctrl+C in a terminal, a session logging out, kill) ends its browser
// too, so that no window outlives the process that serves its page.
#pragma once

#include <sys/types.h>

namespace mivo::shell {

// Call before any thread or child process exists: blocks the termination signals in this
// thread, and so in every thread created later. Children must unblock them (see launchBrowser).
void holdTerminationSignals();

// Starts a thread that waits for a termination signal and passes it on to the browser, whose
// end then ends the run as a closed window does.
void forwardTerminationSignalsTo(pid_t browser);

}  // namespace mivo::shell
