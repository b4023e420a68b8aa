// A one-line progress bar on stderr, drawn only when stderr is a terminal.
#pragma once

#include <string>

namespace mivo {

class ProgressBar {
 public:
  ProgressBar();
  ~ProgressBar() { clear(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void show(const std::string& label, double fraction);
  void clear();

 private:
  bool enabled_;
  bool drawn_ = false;
  int lastPercent_ = -1;
};

}  // namespace mivo
