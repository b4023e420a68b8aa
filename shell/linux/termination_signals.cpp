#include "shell/linux/termination_signals.h"

#include <signal.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace mivo::shell {

namespace {

std::atomic<int> received{0};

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
    int signalNumber = 0;
    if (sigwait(&set, &signalNumber) == 0) {
      received = signalNumber;
      kill(browser, SIGTERM);
    }
  }).detach();
}

int receivedTerminationSignal() { return received; }

void endBySignal(int signalNumber) {
  std::signal(signalNumber, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signalNumber);
  std::_Exit(128 + signalNumber);  // not reached: the default action of a termination signal ends the process
}

}  // namespace mivo::shell
