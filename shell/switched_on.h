// An environment variable used as a switch, such as MIVO_LOG: on when it is set and not empty,
// "0" counting as unset.
#pragma once

namespace mivo::shell {

bool switchedOn(const char* name);

}  // namespace mivo::shell
