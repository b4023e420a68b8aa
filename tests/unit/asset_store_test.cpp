/*
 * Tests the store in two ways: through the assets packed into the program, compared with the built
 * files on disk, and through small stores made from hand-written entries. The first shows that
 * lookups restore the exact bytes under exact keys. The second shows that damaged data counts as
 * absent, while a valid stream of nothing counts as a present, empty file.
 */
#include "shell/asset_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/embedded_assets.h"

namespace mivo::shell {
namespace {

std::vector<std::uint8_t> builtFile(std::string_view key) {
  std::ifstream in(std::string(MIVO_DIST_DIR) + std::string(key), std::ios::binary);
  EXPECT_TRUE(in) << "no built file for " << key;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the still compressed bytes, which the damage cases below cut and alter.
std::span<const std::uint8_t> packedPage() {
  for (const AssetEntry& entry : embeddedAssetEntries()) {
    if (entry.key == "/index.html") return entry.compressed;
  }
  ADD_FAILURE() << "the page is not packed";
  return {};
}

TEST(AssetStore, HoldsExactlyThePageAndTheManifestAsBuilt) {
  std::vector<std::string_view> keys;
  for (const AssetEntry& entry : embeddedAssetEntries()) {
    keys.push_back(entry.key);
    const auto bytes = embeddedAssets().lookup(entry.key);
    ASSERT_TRUE(bytes) << entry.key;
    EXPECT_EQ(*bytes, builtFile(entry.key)) << entry.key;
    // Strictly smaller, so an entry stored without any gain from compression fails.
    EXPECT_LT(entry.compressed.size(), bytes->size()) << entry.key;
  }
  // The vectors compare in order, so an extra, missing or reordered entry fails.
  EXPECT_EQ(keys, (std::vector<std::string_view>{"/index.html", "/manifest.json"}));
}

TEST(AssetStore, FindsOnlyTheExactKey) {
  for (const char* key : {"index.html", "/Index.html", "/index.html/", "/index", "", "/"}) {
    EXPECT_FALSE(embeddedAssets().lookup(key)) << '"' << key << '"';
  }
}

TEST(AssetStore, EveryLookupGivesItsOwnCopy) {
  auto first = embeddedAssets().lookup("/manifest.json");
  ASSERT_TRUE(first);
  const std::vector<std::uint8_t> original = *first;
  // Wiping the first result would show up in the second lookup if both shared storage.
  std::fill(first->begin(), first->end(), std::uint8_t{0});
  const auto second = embeddedAssets().lookup("/manifest.json");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, original);
  EXPECT_NE(first->data(), second->data());
}

TEST(AssetStore, AnEntryThatIsNotOneWholeBrotliStreamIsAbsent) {
  const std::span<const std::uint8_t> page = packedPage();
  std::vector<std::uint8_t> withTrailingByte(page.begin(), page.end());
  withTrailingByte.push_back(0);
  const std::string notBrotli = "<!doctype html><title>Mivo</title>";
  std::vector<std::uint8_t> corrupted(page.begin(), page.end());
  // Overwrites bytes 100 to 131 in place, so the length stays right and only the content is wrong.
  std::fill_n(corrupted.begin() + 100, 32, std::uint8_t{0xFF});

  struct Case {
    const char* what;
    std::span<const std::uint8_t> bytes;
  };
  // The spans only view the vectors and the string above, which must outlive the loop.
  const Case cases[] = {
      {"no bytes", {}},
      {"a stream cut in half", page.first(page.size() / 2)},
      {"a stream missing its last byte", page.first(page.size() - 1)},
      {"a stream with a byte after its end", withTrailingByte},
      {"corrupted bytes in the stream", corrupted},
      {"plain text", {reinterpret_cast<const std::uint8_t*>(notBrotli.data()), notBrotli.size()}},
  };
  for (const Case& c : cases) {
    const AssetEntry entries[] = {{"/broken", c.bytes}};
    EXPECT_FALSE(AssetStore(entries).lookup("/broken")) << c.what;
  }
}

TEST(AssetStore, AnEmptyFileIsPresentAndEmpty) {
  // This one byte is a complete stream, unlike the "no bytes" case above, so the lookup must
  // succeed with an empty vector.
  static constexpr std::uint8_t kEmptyStream[] = {0x06};
  const AssetEntry entries[] = {{"/empty", kEmptyStream}};
  const auto bytes = AssetStore(entries).lookup("/empty");
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->empty());
}

}  // namespace
}  // namespace mivo::shell
