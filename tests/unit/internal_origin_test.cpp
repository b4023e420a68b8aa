/*
 * Follows a request from its address to the answer: the address is reduced to a decoded path, the
 * path becomes a store key, and the answer carries a status, two headers and the bytes of an
 * asset. Each step is tested by itself with a table of inputs, then all of them together, first on
 * the embedded assets and then on small stores. Those stores reuse the packed bytes of real
 * assets, whole or cut short, to set up which lookups succeed.
 */
#include "shell/internal_origin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/embedded_assets.h"

namespace mivo::shell {
namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string kReplacement = "\xEF\xBF\xBD";

std::string address(std::string_view path) {
  return std::string(kInternalOrigin) + std::string(path);
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// The bytes as lookup delivers them, to compare with a response body. A missing key is recorded as
// a failure and gives an empty vector, so the optional is not dereferenced while empty.
std::vector<std::uint8_t> stored(std::string_view key) {
  auto bytes = embeddedAssets().lookup(key);
  EXPECT_TRUE(bytes) << key;
  return bytes.value_or(std::vector<std::uint8_t>{});
}

// A view of the bytes as they are packed, still compressed, for building other stores. A missing
// key is recorded as a failure and gives an empty span.
std::span<const std::uint8_t> packed(std::string_view key) {
  for (const AssetEntry& entry : embeddedAssetEntries()) {
    if (entry.key == key) return entry.compressed;
  }
  ADD_FAILURE() << key << " is not packed";
  return {};
}

using Headers = std::vector<std::pair<std::string, std::string>>;

// Responses are compared with this as whole vectors, so the order and the number of headers count
// as well.
Headers headersWith(std::string_view contentType) {
  return {{"Access-Control-Allow-Origin", "http://mivo.localhost"},
          {"Content-Type", std::string(contentType)}};
}

TEST(InternalOrigin, RequestedPathIsWhatFollowsTheOriginDecoded) {
  struct Case {
    std::string url;
    std::string path;
  };
  const Case cases[] = {
      {"http://mivo.localhost", "index.html"},
      {"http://mivo.localhost/", "index.html"},
      {"http://mivo.localhost/index.html", "index.html"},
      {"http://mivo.localhost/index.html/", "index.html"},
      {"http://mivo.localhost/a//", "a/"},  // only one trailing "/" goes
      {"http://mivo.localhost//", ""},      // its leading "/" goes too, leaving nothing
      {"http://mivo.localhost/index.html?x=1#top", "index.html"},
      {"http://mivo.localhost/a#b?c", "a"},
      {"http://mivo.localhost?next=/app.html", "index.html"},
      {"http://mivo.localhost/%6Danifest.json", "manifest.json"},
      {"http://mivo.localhost/a%2Fb", "a/b"},
      {"http://mivo.localhost/%2F", "/"},  // the "/" that an escape makes is not trailing
      {"http://mivo.localhost/a%3Fb", "a?b"},
      {"http://mivo.localhost/%FF", kReplacement},
      {"https://elsewhere.example:8080/x/y", "x/y"},
      {"index.html", "index.html"},
      {"/a://b", "a://b"},
  };
  for (const Case& c : cases) EXPECT_EQ(requestedPathOf(c.url), c.path) << c.url;
}

TEST(InternalOrigin, PercentEscapesAreDecodedAndInvalidUtf8Replaced) {
  struct Case {
    std::string in;
    // Not a C string, because one expected value is a single zero byte, at which a literal would
    // end.
    std::string out;
  };
  // Escapes become bytes first, and the bytes are then read as UTF-8. A "%" without two hex digits
  // stays and the scan goes on behind it, so "%%41" gives "%A". A cut sequence such as E2 82 could
  // still have become valid and counts as one error. C0 cannot start a sequence and A0 cannot
  // follow ED, so there each byte is replaced by itself: ED A0 80 gives three.
  const Case cases[] = {
      {"%6d%6D%4A", "mmJ"},
      {"a%2Fb%5cc", "a/b\\c"},
      {"%", "%"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%G1%1G", "%G1%1G"},
      {"%%41", "%A"},
      {"%00", std::string(1, '\0')},
      {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"\xC3\xA9", "\xC3\xA9"},  // raw UTF-8 passes through
      {"%F0%9F%8E%B5", "\xF0\x9F\x8E\xB5"},
      {"%FF", kReplacement},
      {"\xFF", kReplacement},
      {"a%E2%82", "a" + kReplacement},  // a truncated sequence is one character
      {"%E2%82x", kReplacement + "x"},  // and the byte that cut it is read afresh
      {"%E2%82%C3%A9", kReplacement + "\xC3\xA9"},
      {"%C0%80", kReplacement + kReplacement},                                      // overlong
      {"%ED%A0%80", kReplacement + kReplacement + kReplacement},                    // a surrogate
      {"%F4%90%80%80", kReplacement + kReplacement + kReplacement + kReplacement},  // > U+10FFFF
      {"%80", kReplacement},
  };
  for (const Case& c : cases) EXPECT_EQ(decodePercentUtf8(c.in), c.out) << c.in;
}

TEST(InternalOrigin, KeysJoinTheRemainingSegmentsWithSlashes) {
  struct Case {
    const char* path;
    const char* key;
  };
  // A backslash counts as a slash, and empty and "." segments are dropped: "a//b/./c" leaves a, b
  // and c. A ".." is kept as an ordinary name and does not remove the segment before it. A key
  // that starts with a drive gets no slash in front, and "c:x" gains one after the colon.
  const Case cases[] = {
      {"index.html", "/index.html"},
      {"./index.html", "/index.html"},
      {"a//b/./c", "/a/b/c"},
      {"a/../index.html", "/a/../index.html"},
      {"a\\b\\.\\c", "/a/b/c"},
      {"\\index.html", "/index.html"},
      {"a/", "/a"},
      {"", "/"},
      {".", "/"},
      {"C:/x", "C:/x"},
      {"C:\\x", "C:/x"},
      {"c:x", "c:/x"},
      {"C:", "C:/"},
      {"/C:/x", "/C:/x"},   // a drive only at the very start
      {"ab:/x", "/ab:/x"},  // a drive is one letter
  };
  for (const Case& c : cases) EXPECT_EQ(keyForPath(c.path), c.key) << c.path;
}

TEST(InternalOrigin, AnswersEveryPathFromTheStoreWithTheTypeOfWhatWasAsked) {
  struct Case {
    const char* path;
    const char* servedKey;
    const char* contentType;
  };
  // The type follows the path that was asked for even when the page is served in its place, so
  // "/service-worker.js" gets the page as text/javascript. Case counts: "/MANIFEST.JSON" finds no
  // entry and is typed text/html. "/%2Fmanifest.json" decodes to a path with a leading slash,
  // whose empty segment the key drops.
  const Case cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index.html/", "/index.html", "text/html"},
      {"/./index.html", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},
      {"/index.html?x=1#top", "/index.html", "text/html"},
      {"/manifest.json", "/manifest.json", "application/json"},
      {"/%6Danifest.json", "/manifest.json", "application/json"},
      {"/manifest.json/", "/manifest.json", "application/json"},
      {"/%2Fmanifest.json", "/manifest.json", "application/json"},
      {"/MANIFEST.JSON", "/index.html", "text/html"},
      {"/manifest", "/index.html", "text/html"},
      {"/app.html", "/index.html", "text/html"},
      {"/service-worker.js", "/index.html", "text/javascript"},
      {"/favicon.ico", "/index.html", "image/vnd.microsoft.icon"},
      {"/a/../manifest.json", "/index.html", "application/json"},
      {"/C:/manifest.json", "/index.html", "application/json"},
  };
  for (const Case& c : cases) {
    const Response response = answerRequest(embeddedAssets(), address(c.path));
    EXPECT_EQ(response.status, 200) << c.path;
    EXPECT_EQ(response.headers, headersWith(c.contentType)) << c.path;
    EXPECT_EQ(response.body, stored(c.servedKey)) << c.path;
  }
}

TEST(InternalOrigin, TriesThePathThenHtmlThenIndexThenThePage) {
  // "/index.html" holds the page and every other key the manifest, so a manifest in the answer
  // shows that an earlier lookup won.
  const auto page = packed("/index.html");
  const auto manifest = packed("/manifest.json");
  // "/plain" is found directly, ahead of "/plain.html". "/html" has no entry of its own, so
  // "/html.html" answers before "/html/index.html". "/folder" gets as far as "/folder/index.html".
  // "/broken" holds half of its compressed bytes and fails, which leaves "/broken.html".
  const AssetEntry entries[] = {
      {"/index.html", page},
      {"/plain", manifest},
      {"/plain.html", page},
      {"/html.html", manifest},
      {"/html/index.html", page},
      {"/folder/index.html", manifest},
      {"/broken", page.first(page.size() / 2)},
      {"/broken.html", manifest},
  };
  const AssetStore store(entries);
  struct Case {
    const char* path;
    bool servesManifest;
  };
  const Case cases[] = {
      {"/plain", true},    {"/html", true},   {"/folder", true},
      {"/folder/", true},  {"/broken", true},  // an entry that does not decompress is skipped
      {"/nothing", false},
  };
  for (const Case& c : cases) {
    const Response response = answerRequest(store, address(c.path));
    EXPECT_EQ(response.status, 200) << c.path;
    // None of these paths has an extension, so the type stays text/html even where the manifest's
    // bytes are served.
    EXPECT_EQ(response.headers, headersWith("text/html")) << c.path;
    EXPECT_EQ(response.body, stored(c.servesManifest ? "/manifest.json" : "/index.html")) << c.path;
  }
}

TEST(InternalOrigin, WithoutThePageAMissingPathIsAServerError) {
  const auto page = packed("/index.html");
  const auto manifest = packed("/manifest.json");
  const AssetEntry withoutPage[] = {{"/manifest.json", manifest}};
  // A page that does not decompress must count as missing, so both stores have to give the same
  // answers.
  const AssetEntry withBrokenPage[] = {{"/index.html", page.first(page.size() / 2)},
                                       {"/manifest.json", manifest}};
  for (const AssetStore& store : {AssetStore(withoutPage), AssetStore(withBrokenPage)}) {
    struct Case {
      const char* path;
      std::string body;
    };
    // The message names the decoded path without its leading slash or query, and an empty path as
    // index.html. The type is text/plain even for a path that ends in .js.
    const Case cases[] = {
        {"/app.html", "asset not found: app.html"},
        {"", "asset not found: index.html"},
        {"/%FF.js?x#y", "asset not found: " + kReplacement + ".js"},
    };
    for (const Case& c : cases) {
      const Response response = answerRequest(store, address(c.path));
      EXPECT_EQ(response.status, 500) << c.path;
      EXPECT_EQ(response.headers, headersWith("text/plain")) << c.path;
      EXPECT_EQ(response.body, bytesOf(c.body)) << c.path;
    }
    // Losing the page must not affect an asset that an earlier lookup finds.
    const Response manifestResponse = answerRequest(store, address("/manifest.json"));
    EXPECT_EQ(manifestResponse.status, 200);
    EXPECT_EQ(manifestResponse.body, stored("/manifest.json"));
  }
}

}  // namespace
}  // namespace mivo::shell
