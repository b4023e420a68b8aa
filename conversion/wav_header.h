// Reads the header of a WAV file (RIFF, RF64 or Wave64) chunk by chunk, by the rules that the
// page's conversion/wav_header.js follows: a header both read is read alike, and a header either
// refuses is refused by both with the same words.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace mivo {

enum class WavContainer { kRiff, kRf64, kWave64 };

struct WavHeader {
  WavContainer container = WavContainer::kRiff;
  int formatTag = 0;  // the sub-format's for WAVE_FORMAT_EXTENSIBLE
  int channels = 0;
  std::uint32_t sampleRate = 0;
  int blockAlign = 0;
  int bitsPerSample = 0;
  // The fmt chunk whole, its chunk header included, as it lies in the file.
  std::int64_t fmtChunkOffset = 0;
  std::int64_t fmtChunkBytes = 0;
  std::int64_t dataOffset = 0;
  // The data size the header states; nullopt where a recorder stopped hard left it unfilled, and
  // the samples run to the file's end.
  std::optional<std::int64_t> announcedBytes;
  std::int64_t presentBytes = 0;  // of the data, what the file holds
};

struct WavHeaderReading {
  bool isWav = false;
  // Why the header cannot be true ("the file is damaged: it has two "fmt " chunks"); empty when
  // it can.
  std::string damage;
  // That the file holds less than its header announces ("the file is cut short: it holds 30,000
  // of the 80,000 frames its header announces"); empty when it holds it all, or when the header
  // left the size unfilled.
  std::string cutShort;
  WavHeader header;
};

// read(offset, into): fills the front of `into` with the file's bytes from offset, fewer at its
// end; returns how many.
using ReadBytesAt = std::function<std::size_t(std::int64_t offset, std::span<std::uint8_t> into)>;

WavHeaderReading readWavHeader(const ReadBytesAt& read, std::int64_t fileSize);

// A count as both readers write it in their words: "80,000".
std::string countText(std::uint64_t count);

}  // namespace mivo
