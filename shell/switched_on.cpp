#include "shell/switched_on.h"

#include <cstdlib>
#include <string_view>

namespace mivo::shell {

bool switchedOn(const char* name) {
  const char* value = std::getenv(name);
  return value && *value && std::string_view(value) != "0";
}

}  // namespace mivo::shell
