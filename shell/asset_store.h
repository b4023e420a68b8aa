// The page's files, built into the executable as Brotli streams.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace mivo::shell {

struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
};

class AssetStore {
 public:
  explicit AssetStore(std::span<const AssetEntry> entries);

  // A fresh copy on every call, so concurrent requests never share a buffer. An entry whose
  // bytes are not one complete Brotli stream is reported as absent.
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;

 private:
  std::span<const AssetEntry> entries_;
};

}  // namespace mivo::shell
