/*
 * Builds a status line that fits the terminal and redraws it in place on stderr. startFile sets
 * the current file and adds the previous one's work to the total done, show then draws at a
 * limited rate, and clear empties the line for other output. The layout is a pure function of the
 * state and a width, apart from the clock and the terminal.
 */
#include "tools/mivo_convert/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mivo {

namespace {

// Columns a UTF-8 text takes, counting one per character.
std::size_t columnsOf(const std::string& text) {
  // Bytes of the form 10xxxxxx continue a character, so only the others are counted.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The end of a UTF-8 text that fits in `columns`, marked with "…" where it was cut.
std::string lastColumns(const std::string& text, std::size_t columns) {
  if (columnsOf(text) <= columns) return text;
  if (columns == 0) return {};
  std::size_t start = text.size();
  for (std::size_t kept = 0; kept + 1 < columns && start > 0;) {
    // Steps back by bytes but counts only character starts, so the cut never splits a character.
    // One column is kept for the mark: "recording.wav" in 8 columns becomes "…ing.wav".
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++kept;
  }
  return "…" + text.substr(start);
}

std::string duration(double seconds) {
  // Rounds to whole seconds: 75 gives "1:15" and 3725 gives "1:02:05".
  const long total = std::lround(std::max(seconds, 0.0));
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

int terminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);

}  // namespace

std::string progressLine(const ProgressState& state, int columns) {
  // Clamped before the conversion, since a negative number would become a huge unsigned width.
  const std::size_t width = static_cast<std::size_t>(std::max(columns - 1, 0));
  std::string percent;
  if (state.fileFraction) {
    char text[8];
    std::snprintf(text, sizeof text, "%3d%%", static_cast<int>(std::clamp(*state.fileFraction, 0.0, 1.0) * 100));
    percent = text;
  }
  const std::string counter = "file " + std::to_string(state.fileNumber) + " of " + std::to_string(state.fileCount);
  const std::string left = state.secondsLeft ? ", " + duration(*state.secondsLeft) + " left" : "";

  // Parts drop out from the least needed as the terminal narrows: the bar, then the name, then
  // the time left, then the counter.
  std::string line = percent.empty() ? counter + left : percent + " " + counter + left;
  if (columnsOf(line) > width) line = percent.empty() ? counter : percent + " " + counter;
  if (columnsOf(line) > width) line = percent;
  if (columnsOf(line) > width) return {};
  constexpr std::size_t kMinName = 8;
  constexpr std::size_t kMinBar = 10;
  constexpr std::size_t kMaxBar = 30;
  std::size_t room = width - columnsOf(line);
  // The bar needs 22 free columns. At exactly 22 it is 10 wide and takes 13 with brackets and
  // space, leaving 9: a space and 8 for the name.
  if (state.fileFraction && room >= kMinBar + 2 + 1 + kMinName + 1) {
    const std::size_t barWidth = std::min(kMaxBar, room - (1 + kMinName + 1) - 2);
    const auto filled = static_cast<std::size_t>(std::clamp(*state.fileFraction, 0.0, 1.0) * static_cast<double>(barWidth));
    line = "[" + std::string(filled, '#') + std::string(barWidth - filled, '.') + "] " + line;
    room -= barWidth + 3;
  }
  if (room >= kMinName + 1) line += " " + lastColumns(state.label, room - 1);
  return line;
}

ProgressBar::ProgressBar(int fileCount, std::optional<double> totalWork, bool enabled)
    : enabled_(enabled), fileCount_(fileCount), totalWork_(totalWork) {}

void ProgressBar::startFile(int fileNumber, std::string label, std::optional<double> fileWork) {
  if (fileWork_) workBefore_ += *fileWork_;
  fileWork_ = fileWork;
  state_ = {fileNumber, fileCount_, std::move(label), std::nullopt, std::nullopt};
  // Resetting the time lets the new file's first show draw without waiting out the interval.
  lastDrawn_ = {};
}

void ProgressBar::show(std::optional<double> fileFraction) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (now - lastDrawn_ < kRedrawInterval) return;
  lastDrawn_ = now;
  state_.fileFraction = fileFraction;
  state_.secondsLeft.reset();
  if (totalWork_ && fileWork_ && fileFraction) {
    const double done = workBefore_ + *fileWork_ * std::clamp(*fileFraction, 0.0, 1.0);
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    // Too early an estimate jumps about; wait for a second of work.
    if (done > 0 && elapsed >= 1) state_.secondsLeft = elapsed * (*totalWork_ - done) / done;
  }
  // The carriage return goes back to the line's start, and the escape sequence erases what a
  // longer earlier line left behind.
  std::fprintf(stderr, "\r%s\033[K", progressLine(state_, terminalColumns()).c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::clear() {
  // Nothing is sent unless a bar is showing, so a disabled bar writes no escape sequences, even
  // from the destructor.
  if (!drawn_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace mivo
