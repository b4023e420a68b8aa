// A one-line progress bar for a batch on stderr, a terminal: the file's bar and percentage,
// "file N of M", its name and the time left for the whole batch, fitted to the terminal's width
// and redrawn at most a few times a second.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace mivo {

struct ProgressState {
  int fileNumber = 1;  // from 1
  int fileCount = 1;
  std::string label;                    // the file's name
  std::optional<double> fileFraction;   // unknown for a stream of unknown length
  std::optional<double> secondsLeft;    // for the whole batch, when it can be estimated
};

// The line as drawn, at most columns - 1 characters wide so the cursor never wraps.
std::string progressLine(const ProgressState& state, int columns);

class ProgressBar {
 public:
  // totalWork: the batch's work, in the unit of startFile's fileWork, when known for every file.
  // A bar that is not enabled draws nothing.
  ProgressBar(int fileCount, std::optional<double> totalWork, bool enabled);
  ~ProgressBar() { clear(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // A new file: fileWork is its share of the work, when known.
  void startFile(int fileNumber, std::string label, std::optional<double> fileWork);
  // fileFraction of the current file is done (nullopt: unknown).
  void show(std::optional<double> fileFraction);
  // Takes the bar off the line before something else is written there.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;

  bool enabled_;
  int fileCount_;
  std::optional<double> totalWork_;
  double workBefore_ = 0;  // work of the files already done
  std::optional<double> fileWork_;
  ProgressState state_;
  Clock::time_point started_ = Clock::now();
  Clock::time_point lastDrawn_{};
  bool drawn_ = false;
};

}  // namespace mivo
