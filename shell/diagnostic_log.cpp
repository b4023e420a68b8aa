#include "shell/diagnostic_log.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace mivo::shell {

bool diagnosticLogOn() {
  static const bool on = [] {
    const char* value = std::getenv("MIVO_LOG");
    return value && *value && std::string_view(value) != "0";
  }();
  return on;
}

void diagnosticLog(std::string_view line) {
  if (diagnosticLogOn()) std::cerr << "mivo: " << line << std::endl;
}

}  // namespace mivo::shell
