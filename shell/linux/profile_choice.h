// Which profile folder this run of Mivo gives the browser: the data folder, where the page's
// stored theme lives, whenever no other run has it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace mivo::shell {

// An exclusive lock on a file, held until destroyed; the system drops it when the process ends,
// however it ends, so it can never be left stale.
class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(int fd) : fd_(fd) {}
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // The lock on `file` (created if missing), or an empty lock when another process holds it.
  static FileLock tryTake(const std::filesystem::path& file);
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct Profile {
  std::filesystem::path folder;
  bool ownedByThisRun;  // a folder of this run alone, removed when it ends
  FileLock lock;        // held while this run uses the folder
};

// A browser runs one process per profile and hands a second start on the same profile to the
// first, so each Mivo must have the profile to itself. The first run takes the data folder,
// marked by a lock of Mivo's own that the system releases whatever way a run ends; a run that
// finds it taken, or finds the folder open in a browser still running (one that outlived its
// Mivo, say), gets a folder of its own inside the data folder. A browser's mark left by a power
// loss does not count. Throws std::filesystem::filesystem_error when a folder cannot be created.
Profile chooseProfile(const std::filesystem::path& dataFolder, pid_t self);

// Removes the folders that runs given a profile of their own left behind when they were killed,
// instances/<process id> inside the data folder: those whose process is gone, whose lock is free
// and which no browser has open. Returns the folders removed; one that cannot be read or removed
// is left as it is.
std::vector<std::filesystem::path> removeStaleInstances(const std::filesystem::path& dataFolder);

}  // namespace mivo::shell
