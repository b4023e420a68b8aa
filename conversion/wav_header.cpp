#include "conversion/wav_header.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace mivo {

namespace {

// Wave64 names its chunks with GUIDs: the chunk's four letters, then one of these tails.
constexpr std::array<std::uint8_t, 12> kW64RiffTail = {0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6,
                                                       0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00};
constexpr std::array<std::uint8_t, 12> kW64Tail = {0xf3, 0xac, 0xd3, 0x11, 0x8c, 0xd1,
                                                   0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a};
constexpr int kWaveFormatPcm = 1;
constexpr int kWaveFormatAdpcm = 2;
constexpr int kWaveFormatIeeeFloat = 3;
constexpr int kWaveFormatALaw = 6;
constexpr int kWaveFormatMuLaw = 7;
constexpr int kWaveFormatImaAdpcm = 0x11;
constexpr int kWaveFormatExtensible = 0xfffe;
// Chunks before the samples are skipped one by one; a file with more is taken for damaged.
constexpr int kMostChunks = 256;
// 32-bit data sizes that a recorder stopped hard leaves unfilled.
constexpr std::uint32_t kUnfilledSizes[] = {0, 0xffffffff};
// Holds any count of frames that a 64-bit data size announces, at up to 65,535 to a block.
__extension__ using FrameCount = unsigned __int128;

std::uint16_t u16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
std::uint32_t u32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16);
}
std::uint64_t u64(const std::uint8_t* at) {
  return static_cast<std::uint64_t>(u32(at)) | (static_cast<std::uint64_t>(u32(at + 4)) << 32);
}
bool hasTail(const std::uint8_t* name, const std::array<std::uint8_t, 12>& tail) {
  return std::equal(tail.begin(), tail.end(), name + 4);
}
std::string_view letters(const std::uint8_t* at) {
  return {reinterpret_cast<const char*>(at), 4};
}

// How a chunk is named in a message: by its letters when they are printable.
std::string chunkLabel(std::string_view name) {
  const bool printable = name.size() == 4 && std::all_of(name.begin(), name.end(), [](char c) {
                           return c >= 0x20 && c < 0x7f;
                         });
  return printable ? "its \"" + std::string(name) + "\" chunk" : std::string("a chunk");
}

std::string damaged(const std::string& fault) {
  return "the file is damaged: " + fault;
}

int formatTagOf(const std::uint8_t* fmt, std::int64_t bytes) {
  const int tag = u16(fmt);
  return tag == kWaveFormatExtensible && bytes >= 26 ? u16(fmt + 24) : tag;
}

// Frames in a block of the encoding, where its bytes tell its frames: one for PCM, float, A-law and
// µ-law; for IMA and Microsoft ADPCM what the fmt chunk's wSamplesPerBlock gives (505 to a
// 256-byte mono block of IMA's). 0 for the others (MP3 and the like): only a decoder counts them.
int framesPerBlock(const std::uint8_t* fmt, std::int64_t bytes, int formatTag) {
  if (formatTag == kWaveFormatPcm || formatTag == kWaveFormatIeeeFloat ||
      formatTag == kWaveFormatALaw || formatTag == kWaveFormatMuLaw) {
    return 1;
  }
  const bool adpcm = formatTag == kWaveFormatAdpcm || formatTag == kWaveFormatImaAdpcm;
  const bool extended = bytes >= 20 && u16(fmt) == formatTag && u16(fmt + 16) >= 2;
  return adpcm && extended ? u16(fmt + 18) : 0;
}

template <class Count>
std::string groupedDigits(Count count) {
  std::string digits;
  for (int place = 0; place == 0 || count > 0; ++place, count /= 10) {
    if (place > 0 && place % 3 == 0) digits.insert(digits.begin(), ',');
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(count % 10)));
  }
  return digits;
}

// That the file holds less than its header announces, in words; empty when it holds it all. An
// encoding whose frames only a decoder counts is judged by its bytes.
std::string cutShortWords(const WavHeader& h, int perBlock) {
  if (!h.announcedBytes) return {};
  const auto announced = static_cast<std::uint64_t>(*h.announcedBytes);
  const auto present = static_cast<std::uint64_t>(h.presentBytes);
  if (perBlock == 0) {
    if (present >= announced) return {};
    return "the file is cut short: it holds " + countText(present) + " of the " +
           countText(announced) + " bytes of samples its header announces";
  }
  const auto framesIn = [&](std::uint64_t bytes) {
    return FrameCount{bytes / static_cast<std::uint64_t>(h.blockAlign)} *
           static_cast<std::uint64_t>(perBlock);
  };
  const FrameCount stated = framesIn(announced);
  const FrameCount held = framesIn(present);
  if (held >= stated) return {};
  return "the file is cut short: it holds " + groupedDigits(held) + " of the " +
         groupedDigits(stated) + " frames its header announces";
}

// The fault of a fmt chunk that no file could hold, or empty.
std::string fmtFault(const WavHeader& h) {
  if (h.channels == 0) return damaged("its \"fmt \" chunk gives 0 channels");
  if (h.sampleRate == 0) return damaged("its \"fmt \" chunk gives a sample rate of 0 Hz");
  const bool plain = h.formatTag == kWaveFormatPcm || h.formatTag == kWaveFormatIeeeFloat;
  const int expected = h.channels * ((h.bitsPerSample + 7) / 8);
  if (plain && h.blockAlign != expected) {
    return damaged("its \"fmt \" chunk gives " + std::to_string(h.blockAlign) +
                   " bytes per frame, not " + std::to_string(expected) + " for " +
                   std::to_string(h.channels) +
                   (h.channels == 1 ? " channel of " : " channels of ") +
                   std::to_string(h.bitsPerSample) + " bits");
  }
  if (h.blockAlign == 0) return damaged("its \"fmt \" chunk gives 0 bytes per frame");
  return {};
}

}  // namespace

WavHeaderReading readWavHeader(const ReadBytesAt& read, std::int64_t fileSize) {
  WavHeaderReading reading;
  std::array<std::uint8_t, 40> start{};
  const std::size_t got = read(0, start);
  const std::string_view id = letters(start.data());
  WavHeader& h = reading.header;
  if (got >= 12 && (id == "RIFF" || id == "RF64") && letters(start.data() + 8) == "WAVE") {
    h.container = id == "RIFF" ? WavContainer::kRiff : WavContainer::kRf64;
  } else if (got >= 40 && id == "riff" && hasTail(start.data(), kW64RiffTail) &&
             letters(start.data() + 24) == "wave" && hasTail(start.data() + 24, kW64Tail)) {
    h.container = WavContainer::kWave64;
  } else {
    return reading;
  }
  reading.isWav = true;
  const bool w64 = h.container == WavContainer::kWave64;
  const std::int64_t headerSize = w64 ? 24 : 8;
  const std::int64_t align = w64 ? 8 : 2;
  std::int64_t at = w64 ? 40 : 12;
  bool haveFmt = false;
  int perBlock = 0;
  std::optional<std::uint64_t> ds64DataSize;
  for (int chunk = 0; chunk < kMostChunks; ++chunk) {
    std::array<std::uint8_t, 24> head{};
    if (at + headerSize > fileSize ||
        read(at, std::span(head).first(static_cast<std::size_t>(headerSize))) <
            static_cast<std::size_t>(headerSize)) {
      reading.damage = damaged("it ends before its samples begin");
      return reading;
    }
    std::string_view name = letters(head.data());
    if (w64 && !hasTail(head.data(), kW64Tail)) name = {};
    // A size counted in 64 bits that reads as negative, as a signed 64-bit reader takes it.
    std::uint64_t size = w64 ? u64(head.data() + 16) : u32(head.data() + 4);
    if (w64 && (size < 24 || size >= (std::uint64_t{1} << 63))) {
      reading.damage = damaged(chunkLabel(name) + " states a negative size");
      return reading;
    }
    if (w64) size -= 24;
    const std::int64_t body = at + headerSize;
    if (name == "data") {
      if (!haveFmt) {
        reading.damage = damaged("its samples come before their \"fmt \" chunk");
        return reading;
      }
      h.dataOffset = body;
      h.presentBytes = std::max<std::int64_t>(0, fileSize - body);
      if (h.container == WavContainer::kRf64 && size == 0xffffffff && ds64DataSize) {
        if (*ds64DataSize >= (std::uint64_t{1} << 63)) {
          reading.damage = damaged("its \"ds64\" chunk states a negative size for its samples");
          return reading;
        }
        h.announcedBytes = static_cast<std::int64_t>(*ds64DataSize);
      } else if (w64 || std::find(std::begin(kUnfilledSizes), std::end(kUnfilledSizes), size) ==
                            std::end(kUnfilledSizes)) {
        h.announcedBytes = static_cast<std::int64_t>(size);
      }
      reading.damage = fmtFault(h);
      if (reading.damage.empty()) reading.cutShort = cutShortWords(h, perBlock);
      return reading;
    }
    // Held against what remains of the file: a 64-bit size added to the offset could overflow.
    if (size > static_cast<std::uint64_t>(fileSize - body)) {
      reading.damage = damaged(chunkLabel(name) + " runs past the end of the file");
      return reading;
    }
    if (name == "fmt ") {
      if (haveFmt) {
        reading.damage = damaged("it has two \"fmt \" chunks");
        return reading;
      }
      if (size < 16) {
        reading.damage = damaged("its \"fmt \" chunk is too short");
        return reading;
      }
      std::array<std::uint8_t, 40> fmt{};
      const std::size_t fmtBytes =
          read(body, std::span(fmt).first(std::min<std::size_t>(size, fmt.size())));
      haveFmt = true;
      h.formatTag = formatTagOf(fmt.data(), static_cast<std::int64_t>(fmtBytes));
      perBlock = framesPerBlock(fmt.data(), static_cast<std::int64_t>(fmtBytes), h.formatTag);
      h.channels = u16(fmt.data() + 2);
      h.sampleRate = u32(fmt.data() + 4);
      h.blockAlign = u16(fmt.data() + 12);
      h.bitsPerSample = u16(fmt.data() + 14);
      h.fmtChunkOffset = at;
      h.fmtChunkBytes = headerSize + static_cast<std::int64_t>(size);
    }
    if (name == "ds64" && size >= 16) {
      std::array<std::uint8_t, 16> ds64{};
      read(body, ds64);
      ds64DataSize = u64(ds64.data() + 8);
    }
    at = body + static_cast<std::int64_t>(size) +
         (align - static_cast<std::int64_t>(size % align)) % align;
  }
  reading.damage =
      damaged("it has more than " + std::to_string(kMostChunks) + " chunks before its samples");
  return reading;
}

std::string countText(std::uint64_t count) {
  return groupedDigits(count);
}

}  // namespace mivo
