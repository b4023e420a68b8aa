// How Mivo starts a program of its own (the browser, xdg-open): Mivo's threads hold the
// termination signals for one thread that waits for them, and a child must not inherit that mask,
// or it could never be ended by them.
#pragma once

#include <signal.h>
#include <spawn.h>

namespace mivo::shell {

class ChildSpawnAttributes {
 public:
  ChildSpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK);
  }
  ~ChildSpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  ChildSpawnAttributes(const ChildSpawnAttributes&) = delete;
  ChildSpawnAttributes& operator=(const ChildSpawnAttributes&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

}  // namespace mivo::shell
