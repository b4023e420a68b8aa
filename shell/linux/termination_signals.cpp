#include "shell/linux/termination_signals.h"

#include <signal.h>

#include <thread>

namespace mivo::shell {

namespace {

sigset_t terminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void holdTerminationSignals() {
  const sigset_t set = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void forwardTerminationSignalsTo(pid_t browser) {
  std::thread([browser] {
    const sigset_t set = terminationSignals();
    int signal = 0;
    if (sigwait(&set, &signal) == 0) kill(browser, SIGTERM);
  }).detach();
}

}  // namespace mivo::shell
