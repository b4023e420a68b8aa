// libFuzzer target: any address, on our origin or not, gets one of the two files or the 500
// answer, always with exactly the two headers, and the pieces of the path keep their shape.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/content_type.h"
#include "shell/embedded_assets.h"
#include "shell/internal_origin.h"

namespace {

using mivo::shell::Response;

// Aborting is how a broken rule reaches libFuzzer, which reports the crash and keeps the input
// that caused it.
void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// Reads the length from the lead byte, gathers the code point from the bytes after it, then
// rejects values that have no place in UTF-8.
bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
    } else {
      // 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only begin overlong forms, and
      // 0xF5 upwards would pass 0x10FFFF.
      return false;
    }
    // Checked before the continuation bytes are read, so a character cut off at the end is invalid
    // and never read past.
    if (i + length > text.size()) return false;
    // The shift drops the length bits: for 0xC3 0xA9 the mask is 0x1F, leaving 3, and 3 << 6 |
    // 0x29 gives 0xE9.
    std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3Fu);
    }
    // Indexed by length, the smallest code that needs that many bytes. 0xE0 0x80 0x80 decodes to
    // 0, below 0x800, and is refused as overlong.
    const std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

void checkKey(const std::string& key) {
  const bool hasDrive = !key.empty() && key[0] != '/';
  require(!hasDrive || (key.size() >= 3 && std::isalpha(static_cast<unsigned char>(key[0])) &&
                        key[1] == ':'),
          "only a drive goes before the first \"/\"");
  // The root slash is at index 2 in "C:/a" and at 0 in "/a". An empty key counts as having no
  // drive and fails the next check.
  const std::size_t rootSlash = hasDrive ? 2 : 0;
  require(key.size() > rootSlash && key[rootSlash] == '/', "a key's segments start with \"/\"");
  const std::string_view segments = std::string_view(key).substr(rootSlash);
  require(segments.find('\\') == std::string_view::npos, "no \"\\\" in a key");
  require(segments.find("//") == std::string_view::npos, "no empty segment in a key");
  require(segments.find("/./") == std::string_view::npos && !segments.ends_with("/."),
          "no \".\" segment in a key");
  // The root alone is the one key that may end in a slash, so "/" and "C:/" pass while "/a/" does
  // not.
  require(segments == "/" || !segments.ends_with('/'), "no trailing \"/\" in a key");
}

void checkResponse(const Response& response, const std::string& path) {
  static const std::vector<std::uint8_t> page =
      *mivo::shell::embeddedAssets().lookup("/index.html");
  static const std::vector<std::uint8_t> manifest =
      *mivo::shell::embeddedAssets().lookup("/manifest.json");

  // The store always holds the page, so nothing can end in the 500 answer.
  require(response.status == 200, "status 200");
  require(response.headers.size() == 2, "exactly two headers");
  require(response.headers[0].first == "Access-Control-Allow-Origin" &&
              response.headers[0].second == mivo::shell::kInternalOrigin,
          "the origin header");
  require(response.headers[1].first == "Content-Type", "the Content-Type header");
  // Either file is accepted for any path; the check does not say which one a path should get.
  require(response.body == page || response.body == manifest, "the body is a stored file");
  require(response.headers[1].second == mivo::shell::contentTypeFor(path, response.body),
          "the type follows the requested path");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The size is passed because the input has no terminator and may contain zero bytes.
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Every request the webview makes carries the origin; an input with a scheme of its own tries
  // the handling of any other address.
  const std::string url = input.find("://") == std::string::npos
                              ? std::string(mivo::shell::kInternalOrigin) + input
                              : input;
  // The path is worked out here as well as by answerRequest(), so the Content-Type can be checked
  // against it independently.
  const std::string path = mivo::shell::requestedPathOf(url);
  require(isValidUtf8(path), "the requested path is valid UTF-8");
  checkKey(mivo::shell::keyForPath(path));
  checkResponse(mivo::shell::answerRequest(mivo::shell::embeddedAssets(), url), path);
  return 0;
}
