// Ending Mivo from outside (Ctrl+C in a terminal, a session logging out, kill) ends its browser
// too, so that no window outlives the process that serves its page, and then Mivo itself, once
// it has cleaned up, as that signal ends a program.
#pragma once

#include <sys/types.h>

namespace mivo::shell {

// Call before any thread or child process exists: blocks the termination signals in this
// thread, and so in every thread created later. Children must unblock them (see launchBrowser).
void holdTerminationSignals();

// Starts a thread that waits for a termination signal, notes it and passes it on to the browser,
// whose end then ends the run.
void forwardTerminationSignalsTo(pid_t browser);

// The termination signal that has arrived, or 0.
int receivedTerminationSignal();

// Ends the process as the signal's default action would, so that whoever started Mivo sees it
// ended by that signal.
[[noreturn]] void endBySignal(int signalNumber);

}  // namespace mivo::shell
