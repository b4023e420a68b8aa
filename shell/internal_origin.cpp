#include "shell/internal_origin.h"

#include <algorithm>
#include <optional>

#include "shell/app_identity.h"
#include "shell/content_type.h"

namespace mivo::shell {

std::string startAddress() { return std::string(kInternalOrigin) + "/" + std::string(kStartPage); }

std::string originPattern() { return std::string(kInternalOrigin) + "/*"; }

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

std::optional<std::uint8_t> hexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool escape = text[i] == '%' && i + 2 < text.size();
    const auto high = escape ? hexValue(text[i + 1]) : std::nullopt;
    const auto low = escape ? hexValue(text[i + 2]) : std::nullopt;
    if (high && low) {
      out += static_cast<char>(*high << 4 | *low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool isContinuation(unsigned char byte, unsigned char lowest = 0x80, unsigned char highest = 0xBF) {
  return byte >= lowest && byte <= highest;
}

// Each maximal invalid subpart becomes one U+FFFD, the replacement that browsers make too, so a
// truncated sequence costs one character and the byte that cut it short is read afresh.
std::string withInvalidUtf8Replaced(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += bytes[i++];
      continue;
    }
    std::size_t length = 0;
    unsigned char secondLowest = 0x80;
    unsigned char secondHighest = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) secondLowest = 0xA0;   // shorter forms are overlong
      if (lead == 0xED) secondHighest = 0x9F;  // surrogates are not characters
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) secondLowest = 0x90;   // overlong
      if (lead == 0xF4) secondHighest = 0x8F;  // beyond U+10FFFF
    }
    std::size_t end = i + 1;
    if (length > 0 && end < bytes.size() &&
        isContinuation(static_cast<unsigned char>(bytes[end]), secondLowest, secondHighest)) {
      ++end;
      while (end < i + length && end < bytes.size() &&
             isContinuation(static_cast<unsigned char>(bytes[end]))) {
        ++end;
      }
    }
    if (length > 0 && end == i + length) {
      out += bytes.substr(i, length);
    } else {
      out += kReplacementCharacter;
    }
    i = end;
  }
  return out;
}

// Requests come from the webview with its own origin in front; a foreign scheme and host are
// dropped the same way, and text without a scheme is all path.
std::string_view pathAfterOrigin(std::string_view address) {
  const std::size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0 ||
      address.substr(0, schemeEnd).find('/') != std::string_view::npos) {
    return address;
  }
  const std::size_t pathStart = address.find('/', schemeEnd + 3);
  return pathStart == std::string_view::npos ? std::string_view() : address.substr(pathStart);
}

bool hasDrivePrefix(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return false;
  const char letter = path[0];
  return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

std::vector<std::pair<std::string, std::string>> headersFor(std::string contentType) {
  return {{"Access-Control-Allow-Origin", std::string(kInternalOrigin)},
          {"Content-Type", std::move(contentType)}};
}

}  // namespace

std::string decodePercentUtf8(std::string_view text) {
  return withInvalidUtf8Replaced(percentDecoded(text));
}

std::string requestedPathOf(std::string_view url) {
  std::string_view path = pathAfterOrigin(url.substr(0, url.find_first_of("?#")));
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = decodePercentUtf8(path);
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string keyForPath(std::string_view path) {
  const std::size_t driveLength = hasDrivePrefix(path) ? 2 : 0;
  std::string key(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(driveLength));
  path.remove_prefix(driveLength);
  const std::size_t rootLength = key.size();
  while (!path.empty()) {
    const std::size_t end = std::min(path.find_first_of("/\\"), path.size());
    const std::string_view segment = path.substr(0, end);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  if (key.size() == rootLength) key += '/';
  return key;
}

Response answerRequest(const AssetStore& store, std::string_view url) {
  const std::string path = requestedPathOf(url);
  for (const std::string& key : {keyForPath(path), keyForPath(path + ".html"),
                                 keyForPath(path + "/index.html"), std::string("/index.html")}) {
    if (auto bytes = store.lookup(key)) {
      // The type follows what was asked for, not the key that answered, so a missing script
      // gets the page labelled as a script.
      return {200, headersFor(contentTypeFor(path, *bytes)), std::move(*bytes)};
    }
  }
  return {500, headersFor("text/plain"), bytesOf("asset not found: " + path)};
}

}  // namespace mivo::shell
