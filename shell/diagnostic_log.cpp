#include "shell/diagnostic_log.h"

#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "shell/switched_on.h"

namespace mivo::shell {
namespace {

// Lines come from the request workers too: one at a time, whole.
std::mutex logMutex;
std::ofstream logFile;

}  // namespace

bool diagnosticLogOn() {
  static const bool on = switchedOn("MIVO_LOG");
  return on;
}

void diagnosticLog(std::string_view line) {
  if (!diagnosticLogOn()) return;
  const std::lock_guard lock(logMutex);
  std::cerr << "mivo: " << line << std::endl;
  if (logFile.is_open()) logFile << "mivo: " << line << std::endl;
}

void copyDiagnosticLogTo(const std::filesystem::path& file) {
  {
    const std::lock_guard lock(logMutex);
    logFile.open(file, std::ios::app);
  }
  if (!logFile.is_open()) {
    const std::u8string name = file.u8string();
    diagnosticLog("cannot open the log file " + std::string(name.begin(), name.end()));
  }
}

}  // namespace mivo::shell
