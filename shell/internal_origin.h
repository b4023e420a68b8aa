// The origin the page is served on, which exists only inside the process, and how one request
// on it is answered from the asset store.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/asset_store.h"

namespace mivo::shell {

// The webview files the page's local storage under this origin, so it must never change.
inline constexpr std::string_view kInternalOrigin = "http://mivo.localhost";

struct Response {
  int status;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// The page's address, where the window starts, and the pattern of every address on the origin,
// which the webview hands to the shell.
std::string startAddress();
std::string originPattern();

// Only the address is looked at: the method, headers and body of a request never change the
// answer. Any path the store lacks is answered with the page, so the webview never shows an
// error page of its own.
Response answerRequest(const AssetStore& store, std::string_view url);

// The path a request asks for: query and fragment gone, one trailing "/" gone, percent escapes
// decoded, no leading "/", and "index.html" for the bare origin.
std::string requestedPathOf(std::string_view url);

// Both "/" and "\" separate segments; empty and "." segments vanish, while ".." is kept as it is
// so that it can never climb out of the store. A drive prefix such as "C:" stays in front.
std::string keyForPath(std::string_view path);

// Every "%" with two hex digits becomes that byte; the bytes are then read as UTF-8, each
// invalid sequence becoming U+FFFD.
std::string decodePercentUtf8(std::string_view text);

}  // namespace mivo::shell
