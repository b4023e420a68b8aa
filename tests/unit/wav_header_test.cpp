/*
 * Builds small RIFF, Wave64 and RF64 files in memory and checks what readWavHeader reports about
 * them. The bytes are assembled from the bottom up: put appends letters or numbers, chunk and
 * w64Chunk wrap a body with a size that may be untrue, and riff, w64 and rf64 join chunks into a
 * file. read then serves those bytes to the reader through a callback. The tables compare complete
 * sentences, so the wording of each message is part of the check.
 */
#include "conversion/wav_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace mivo {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& out, const std::string& letters) { out.insert(out.end(), letters.begin(), letters.end()); }
// Writes the low bytes first, as WAV files store numbers: 44100 is 0xAC44, so two bytes come out
// as 44 AC. At most 8 bytes may be asked for, since a shift by 64 is undefined.
void put(Bytes& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// statedSize goes into the header as given, whatever the body holds, which is how the tests make
// chunks that promise too much or too little.
Bytes chunk(const std::string& name, const Bytes& body, std::uint32_t statedSize) {
  Bytes out;
  put(out, name);
  put(out, statedSize, 4);
  out.insert(out.end(), body.begin(), body.end());
  // RIFF chunks start at even offsets; the padding byte follows the real body and is not counted
  // in the size.
  if (body.size() % 2 != 0) out.push_back(0);
  return out;
}
Bytes chunk(const std::string& name, const Bytes& body) {
  return chunk(name, body, static_cast<std::uint32_t>(body.size()));
}

// A fmt chunk's body; framesPerBlock, where given, as ADPCM's extension states it.
Bytes fmtBody(int channels, int rate, int blockAlign, int bits, int tag = 1, int framesPerBlock = 0) {
  Bytes body;
  put(body, static_cast<std::uint64_t>(tag), 2);
  put(body, static_cast<std::uint64_t>(channels), 2);
  put(body, static_cast<std::uint64_t>(rate), 4);
  // The byte rate. Both factors are widened first, so the product cannot overflow an int.
  put(body, static_cast<std::uint64_t>(rate) * static_cast<std::uint64_t>(blockAlign), 4);
  put(body, static_cast<std::uint64_t>(blockAlign), 2);
  put(body, static_cast<std::uint64_t>(bits), 2);
  if (framesPerBlock > 0) {
    // The extension's own length, 2 bytes, stands before the value it announces.
    put(body, 2, 2);
    put(body, static_cast<std::uint64_t>(framesPerBlock), 2);
  }
  return body;
}
// The body is 16 bytes here, so the whole chunk takes 24, which the offsets in the last test rely
// on.
Bytes fmt(int channels, int rate, int blockAlign, int bits, int tag = 1) {
  return chunk("fmt ", fmtBody(channels, rate, blockAlign, bits, tag));
}

Bytes riff(const std::vector<Bytes>& chunks) {
  Bytes out;
  put(out, "RIFF");
  // The overall size stays 0 in every RIFF file built here, and those called whole must still read
  // without damage.
  put(out, 0, 4);
  put(out, "WAVE");
  for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// Wave64 names its chunks with GUIDs: four letters, then one of these tails.
const Bytes kW64RiffTail = {0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00};
const Bytes kW64Tail = {0xf3, 0xac, 0xd3, 0x11, 0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a};

// A Wave64 chunk, whose 64-bit size counts its own 24-byte header, padded to 8 bytes.
Bytes w64Chunk(const std::string& name, const Bytes& body, std::uint64_t statedSize) {
  Bytes out;
  put(out, name);
  out.insert(out.end(), kW64Tail.begin(), kW64Tail.end());
  put(out, statedSize, 8);
  out.insert(out.end(), body.begin(), body.end());
  // Rounds up to a multiple of 8: 25 bytes become 32, and 40 stay 40. The stated size leaves this
  // padding out.
  out.resize((out.size() + 7) / 8 * 8, 0);
  return out;
}
Bytes w64Chunk(const std::string& name, const Bytes& body) {
  return w64Chunk(name, body, 24 + body.size());
}

// The file header takes 40 bytes: a 16-byte GUID, an 8-byte size left at 0, and a second GUID that
// shares its tail with the chunks.
Bytes w64(const std::vector<Bytes>& chunks) {
  Bytes out;
  put(out, "riff");
  out.insert(out.end(), kW64RiffTail.begin(), kW64RiffTail.end());
  put(out, 0, 8);
  put(out, "wave");
  out.insert(out.end(), kW64Tail.begin(), kW64Tail.end());
  for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// An RF64 file, whose ds64 chunk states the data size that its data chunk leaves at 0xFFFFFFFF.
Bytes rf64(std::uint64_t dataSize, const std::vector<Bytes>& chunks) {
  Bytes ds64;
  put(ds64, 0, 8);  // the RIFF size, which no reader needs
  put(ds64, dataSize, 8);
  put(ds64, 0, 8);  // the sample count
  put(ds64, 0, 4);  // no table of other chunks' sizes
  Bytes out;
  put(out, "RF64");
  put(out, 0xffffffff, 4);
  put(out, "WAVE");
  // ds64 goes ahead of the chunks passed in, so the real data size is known before the data chunk
  // is met.
  const Bytes head = chunk("ds64", ds64);
  out.insert(out.end(), head.begin(), head.end());
  for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

WavHeaderReading read(const Bytes& file) {
  return readWavHeader(
      [&file](std::int64_t offset, std::span<std::uint8_t> into) {
        // Must come before the subtraction below, which is unsigned and would wrap to a huge count
        // for an offset past the end. Near the end the callback returns fewer bytes than asked
        // for.
        if (offset >= static_cast<std::int64_t>(file.size())) return std::size_t{0};
        const std::size_t n = std::min(into.size(), file.size() - static_cast<std::size_t>(offset));
        std::copy_n(file.begin() + offset, n, into.begin());
        return n;
      },
      static_cast<std::int64_t>(file.size()));
}

// Every refusal of the rules, on small RIFF files; the page's reader gives the same words on the
// same bytes (tests/browser/wav_headers.test.js, where both are run on sox's files).
TEST(WavHeader, HeadersThatCannotBeTrueAreNamedAsDamage) {
  const Bytes samples(400, 0);
  const Bytes data = chunk("data", samples);
  Bytes manyChunks;
  // Together with the fmt chunk ahead of them, these 256 empty chunks put 257 before the samples,
  // one over the limit.
  for (int i = 0; i < 256; ++i) {
    const Bytes junk = chunk("JUNK", {});
    manyChunks.insert(manyChunks.end(), junk.begin(), junk.end());
  }
  struct Case {
    const char* what;
    Bytes file;
    std::string damage;
  };
  // The odd sizes are chosen for their signed 64-bit reading. A Wave64 size of 10 leaves 10 - 24 =
  // -14 bytes of data; ~0 - 47 reads as -48 and, in ds64, ~0 - 1 reads as -2. A size of 2^63 - 1
  // is the largest positive value, so adding any offset to it would overflow.
  const Case cases[] = {
      {"whole", riff({fmt(2, 44100, 4, 16), data}), ""},
      {"no data chunk", riff({fmt(2, 44100, 4, 16)}), "it ends before its samples begin"},
      {"a chunk past the end", riff({fmt(2, 44100, 4, 16), chunk("JUNK", {}, 1000), data}),
       "its \"JUNK\" chunk runs past the end of the file"},
      {"two fmt chunks", riff({fmt(2, 44100, 4, 16), fmt(1, 44100, 2, 16), data}), "it has two \"fmt \" chunks"},
      {"a short fmt chunk", riff({chunk("fmt ", Bytes(14, 1)), data}), "its \"fmt \" chunk is too short"},
      {"samples first", riff({data, fmt(2, 44100, 4, 16)}), "its samples come before their \"fmt \" chunk"},
      {"0 channels", riff({fmt(0, 44100, 4, 16), data}), "its \"fmt \" chunk gives 0 channels"},
      {"no rate", riff({fmt(2, 0, 4, 16), data}), "its \"fmt \" chunk gives a sample rate of 0 Hz"},
      {"a block size that does not match", riff({fmt(1, 44100, 3, 16), data}),
       "its \"fmt \" chunk gives 3 bytes per frame, not 2 for 1 channel of 16 bits"},
      {"no block size, ADPCM", riff({fmt(1, 44100, 0, 4, 0x11), data}), "its \"fmt \" chunk gives 0 bytes per frame"},
      {"ADPCM's own block size", riff({fmt(1, 44100, 256, 4, 0x11), data}), ""},
      {"too many chunks", riff({fmt(1, 44100, 2, 16), manyChunks, data}),
       "it has more than 256 chunks before its samples"},
      {"Wave64: a data size below its own 24-byte header (negative frames)",
       w64({w64Chunk("fmt ", fmtBody(1, 44100, 2, 16)), w64Chunk("data", samples, 10)}),
       "its \"data\" chunk states a negative size"},
      {"Wave64: a data size that reads as negative in 64 bits",
       w64({w64Chunk("fmt ", fmtBody(1, 44100, 2, 16)), w64Chunk("data", samples, ~std::uint64_t{0} - 47)}),
       "its \"data\" chunk states a negative size"},
      {"Wave64: a chunk before the samples that runs 2^63 bytes past the end",
       w64({w64Chunk("fmt ", fmtBody(1, 44100, 2, 16)), w64Chunk("JUNK", {}, (std::uint64_t{1} << 63) - 1),
            w64Chunk("data", samples)}),
       "its \"JUNK\" chunk runs past the end of the file"},
      {"Wave64: no data chunk", w64({w64Chunk("fmt ", fmtBody(1, 44100, 2, 16))}), "it ends before its samples begin"},
      {"Wave64: whole", w64({w64Chunk("fmt ", fmtBody(1, 44100, 2, 16)), w64Chunk("data", samples)}), ""},
      {"RF64: a sample size in ds64 that reads as negative in 64 bits",
       rf64(~std::uint64_t{0} - 1, {fmt(1, 44100, 2, 16), chunk("data", samples, 0xffffffff)}),
       "its \"ds64\" chunk states a negative size for its samples"},
      {"RF64: a chunk before the samples that runs past the end",
       rf64(400, {fmt(1, 44100, 2, 16), chunk("JUNK", {}, 0xfffffff0), chunk("data", samples, 0xffffffff)}),
       "its \"JUNK\" chunk runs past the end of the file"},
      {"RF64: whole", rf64(400, {fmt(1, 44100, 2, 16), chunk("data", samples, 0xffffffff)}), ""},
  };
  for (const Case& c : cases) {
    const WavHeaderReading reading = read(c.file);
    // A damaged file is still recognised as WAV; the damage is reported beside that, not instead
    // of it.
    EXPECT_TRUE(reading.isWav) << c.what;
    EXPECT_EQ(reading.damage, c.damage.empty() ? "" : "the file is damaged: " + c.damage) << c.what;
  }
}

// A file that holds less than its header announces is told so in frames, wherever its bytes tell
// its frames, and in bytes elsewhere; the page says the same (tests/browser/wav_headers.test.js).
TEST(WavHeader, FilesCutShortAreToldWhatTheyHold) {
  const auto pcm = [] { return fmtBody(2, 44100, 4, 16); };
  const Bytes held(2400, 0);  // 600 stereo frames
  struct Case {
    const char* what;
    Bytes file;
    std::string cut;
  };
  // Frames are counted whole. 2402 bytes at 4 per frame hold 600, the last 2 bytes counting for
  // nothing. Wave64's 2^63 - 1 loses 24 for the header and is divided by 4, rounded down. The IMA
  // file holds three full blocks, 3 * 505 = 1,515 frames, and its 100 extra bytes add none.
  const Case cases[] = {
      {"RIFF", riff({chunk("fmt ", pcm()), chunk("data", held, 4000)}), "it holds 600 of the 1,000 frames"},
      {"RIFF cut inside a frame", riff({chunk("fmt ", pcm()), chunk("data", Bytes(2402, 0), 4000)}),
       "it holds 600 of the 1,000 frames"},
      {"RIFF, whole", riff({chunk("fmt ", pcm()), chunk("data", held, 2400)}), ""},
      {"RIFF, its size unfilled", riff({chunk("fmt ", pcm()), chunk("data", held, 0xffffffff)}), ""},
      {"RF64", rf64(4000, {chunk("fmt ", pcm()), chunk("data", held, 0xffffffff)}), "it holds 600 of the 1,000 frames"},
      {"Wave64", w64({w64Chunk("fmt ", pcm()), w64Chunk("data", held, 24 + 4000)}), "it holds 600 of the 1,000 frames"},
      {"Wave64 announcing just under 2^63 bytes",
       w64({w64Chunk("fmt ", pcm()), w64Chunk("data", held, (std::uint64_t{1} << 63) - 1)}),
       "it holds 600 of the 2,305,843,009,213,693,945 frames"},
      // 505 frames to IMA's 256-byte block, 500 to this Microsoft ADPCM block of 512 bytes.
      {"IMA ADPCM", riff({chunk("fmt ", fmtBody(1, 8000, 256, 4, 0x11, 505)), chunk("data", Bytes(3 * 256 + 100, 0), 10 * 256)}),
       "it holds 1,515 of the 5,050 frames"},
      {"Microsoft ADPCM", riff({chunk("fmt ", fmtBody(2, 8000, 512, 4, 2, 500)), chunk("data", Bytes(512, 0), 4 * 512)}),
       "it holds 500 of the 2,000 frames"},
      {"MP3, whose frames only its decoder counts",
       riff({chunk("fmt ", fmtBody(1, 44100, 1, 0, 0x55)), chunk("data", held, 5000)}),
       "it holds 2,400 of the 5,000 bytes of samples"},
  };
  for (const Case& c : cases) {
    const WavHeaderReading reading = read(c.file);
    // Being cut short is not damage: the header itself must read cleanly before the shortfall is
    // compared.
    ASSERT_EQ(reading.damage, "") << c.what;
    EXPECT_EQ(reading.cutShort, c.cut.empty() ? "" : "the file is cut short: " + c.cut + " its header announces")
        << c.what;
  }
}

TEST(WavHeader, UnfilledDataSizesLeaveTheLengthToTheFile) {
  // 0 and 0xFFFFFFFF stand for a size never filled in, so no announced size may be reported; 400
  // is a real one. The bytes present are 400 each time.
  for (const std::uint32_t size : {0u, 0xFFFFFFFFu, 400u}) {
    const WavHeaderReading reading = read(riff({fmt(1, 8000, 2, 16), chunk("data", Bytes(400, 0), size)}));
    ASSERT_EQ(reading.damage, "");
    EXPECT_EQ(reading.header.presentBytes, 400);
    EXPECT_EQ(reading.header.announcedBytes.has_value(), size == 400u) << size;
    // 12 bytes of file header, the 24-byte fmt chunk, then the data chunk's own 8-byte header.
    EXPECT_EQ(reading.header.dataOffset, 12 + 24 + 8);
    EXPECT_EQ(reading.header.fmtChunkOffset, 12);
    EXPECT_EQ(reading.header.fmtChunkBytes, 24);
  }
  // RIFX is the big-endian sibling of RIFF, and the reader does not take it for a WAV file.
  EXPECT_FALSE(read(chunk("RIFX", Bytes(40, 0))).isWav);
}

}  // namespace
}  // namespace mivo
