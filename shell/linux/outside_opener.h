// Addresses outside Mivo's page go to the user's own browser or mail program, through xdg-open,
// never to the browser that hosts Mivo's window.
#pragma once

#include <string_view>

namespace mivo::shell {

// Only web pages and mail addresses leave the window: http, https and mailto.
bool openableOutside(std::string_view url);

// Hands an openable address to xdg-open as its one argument, with no shell in between, and does
// not wait for it. False when the address is not openable or xdg-open cannot be started.
bool openOutside(std::string_view url);

}  // namespace mivo::shell
