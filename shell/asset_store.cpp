#include "shell/asset_store.h"

#include <brotli/decode.h>

#include <memory>

namespace mivo::shell {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> compressed) {
  const std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(compressed.size());
  const std::uint8_t* nextIn = compressed.data();
  std::size_t availableIn = compressed.size();
  for (;;) {
    // No output buffer of our own: the decoder keeps what it produced and hands it over below.
    std::size_t availableOut = 0;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &availableIn, &nextIn, &availableOut, nullptr, nullptr);
    while (BrotliDecoderHasMoreOutput(decoder.get())) {
      std::size_t size = 0;
      const std::uint8_t* produced = BrotliDecoderTakeOutput(decoder.get(), &size);
      out.insert(out.end(), produced, produced + size);
    }
    switch (result) {
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not the stream it claims to be.
        if (availableIn != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream stops before its end
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
    return std::nullopt;
  }
}

}  // namespace

AssetStore::AssetStore(std::span<const AssetEntry> entries) : entries_(entries) {}

std::optional<std::vector<std::uint8_t>> AssetStore::lookup(std::string_view key) const {
  for (const AssetEntry& entry : entries_) {
    if (entry.key == key) return decompress(entry.compressed);
  }
  return std::nullopt;
}

}  // namespace mivo::shell
