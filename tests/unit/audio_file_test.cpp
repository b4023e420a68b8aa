#include "tools/mivo_convert/audio_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstddef>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "conversion/downmix.h"
#include "conversion/wav_header.h"
#include "tools/mivo_convert/rf64_view.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("mivo_audio_test_" + std::to_string(getpid()) + "_" + test->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Writes interleaved frames; returns false (with a test failure) when libsndfile refuses.
template <class Sample>
bool writeSound(const std::string& path, int format, int channels, int rate, const std::vector<Sample>& frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    ADD_FAILURE() << "cannot write " << path << ": " << sf_strerror(nullptr);
    return false;
  }
  const auto count = static_cast<sf_count_t>(frames.size() / static_cast<std::size_t>(channels));
  sf_count_t written = 0;
  if constexpr (std::is_same_v<Sample, float>) {
    written = sf_writef_float(file, frames.data(), count);
  } else {
    written = sf_writef_short(file, frames.data(), count);
  }
  sf_close(file);
  EXPECT_EQ(written, count) << path;
  return written == count;
}

std::vector<std::uint32_t> bitsOf(std::span<const float> values) {
  std::vector<std::uint32_t> bits;
  for (const float v : values) bits.push_back(std::bit_cast<std::uint32_t>(v));
  return bits;
}

// A 16-bit sound that uses the whole range, in each channel with its own pattern.
std::vector<std::int16_t> shortFrames(std::size_t frames, int channels) {
  std::vector<std::int16_t> s;
  for (std::size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double v = 32767.5 * std::sin(0.01 * static_cast<double>(i) * (c + 1) + c) - 0.5;
      s.push_back(static_cast<std::int16_t>(std::lround(v)));
    }
  }
  return s;
}

// libsndfile's normalised reading of 16-bit samples, channel by channel.
std::vector<std::vector<float>> normalisedChannels(const std::vector<std::int16_t>& frames, int channels) {
  std::vector<std::vector<float>> planar(static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    planar[i % static_cast<std::size_t>(channels)].push_back(static_cast<float>(frames[i]) / 32768.0f);
  }
  return planar;
}

std::vector<float> downmixOf(const std::vector<std::vector<float>>& planar) {
  const std::vector<std::span<const float>> spans(planar.begin(), planar.end());
  return downmix(spans);
}

struct DecodedAudio {
  double sampleRate = 0;
  int channels = 0;
  std::int64_t frames = 0;
  std::vector<float> mono;
  std::string error;
};

// Reads a file to its end in uneven blocks, as the conversion does in its own block sizes.
DecodedAudio readWhole(const std::string& path) {
  AudioFileReader reader(path);
  DecodedAudio audio;
  audio.sampleRate = reader.sampleRate();
  audio.channels = reader.channels();
  std::vector<float> block(70001);
  for (std::size_t size = 1; const std::size_t got = reader.readMono(std::span(block).first(size));
       size = size * 3 % block.size() + 1) {
    audio.mono.insert(audio.mono.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
  }
  reader.finish();
  audio.error = reader.error();
  audio.frames = reader.framesRead();
  return audio;
}

TEST(AudioFileReader, MonoFloatWavRoundTripsBitForBit) {
  TempDir dir;
  std::vector<float> samples{0.0f, -0.0f, 1.0f / 3, -0.999f, 1.5f, std::numeric_limits<float>::denorm_min()};
  for (int i = 0; i < 1000; ++i) samples.push_back(0.7f * static_cast<float>(std::sin(i * 0.37)));
  const std::string path = dir.file("mono.wav");
  ASSERT_TRUE(writeSound(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 22050, samples));

  const DecodedAudio audio = readWhole(path);
  ASSERT_EQ(audio.error, "");
  EXPECT_EQ(audio.sampleRate, 22050);
  EXPECT_EQ(audio.channels, 1);
  EXPECT_EQ(audio.frames, static_cast<std::int64_t>(samples.size()));
  EXPECT_EQ(bitsOf(audio.mono), bitsOf(samples));
}

TEST(AudioFileReader, ChannelsAreMixedAsPlanarChannelsWouldBe) {
  const struct {
    const char* name;
    int format, channels, rate;
    std::size_t frames;
  } cases[] = {
      // More frames than one read takes, so the mix is appended block by block.
      {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 70001},
      {"three.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 3, 48000, 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::vector<std::int16_t> frames = shortFrames(c.frames, c.channels);
    const std::string path = dir.file(c.name);
    ASSERT_TRUE(writeSound(path, c.format, c.channels, c.rate, frames));

    const DecodedAudio audio = readWhole(path);
    ASSERT_EQ(audio.error, "");
    EXPECT_EQ(audio.sampleRate, c.rate);
    EXPECT_EQ(audio.channels, c.channels);
    EXPECT_EQ(audio.frames, static_cast<std::int64_t>(c.frames));
    EXPECT_EQ(bitsOf(audio.mono), bitsOf(downmixOf(normalisedChannels(frames, c.channels))));
  }
}

// Writes a complete 16-bit stereo file of `frames` frames, then keeps only its first `keptBytes`.
void writeCutFile(const std::string& path, int format, std::size_t frames, std::uintmax_t keptBytes) {
  ASSERT_TRUE(writeSound(path, format | SF_FORMAT_PCM_16, 2, 44100, shortFrames(frames, 2)));
  ASSERT_LT(keptBytes, fs::file_size(path));
  fs::resize_file(path, keptBytes);
}

// Overwrites bytes at an offset of a file.
void patch(const std::string& path, std::streamoff offset, const std::vector<std::uint8_t>& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good()) << path;
}

// A FLAC file whose STREAMINFO (right after "fLaC" and its block header) gives `total` samples
// per channel; 0 means "unknown".
void writeFlacStating(const std::string& path, std::size_t frames, std::uint64_t total) {
  ASSERT_TRUE(writeSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, shortFrames(frames, 2)));
  std::ifstream in(path, std::ios::binary);
  std::vector<char> head(26);
  in.read(head.data(), 26);
  const auto keptBits = static_cast<std::uint8_t>(static_cast<std::uint8_t>(head[21]) & 0xF0);
  patch(path, 21,
        {static_cast<std::uint8_t>(keptBits | (total >> 32)), static_cast<std::uint8_t>(total >> 24),
         static_cast<std::uint8_t>(total >> 16), static_cast<std::uint8_t>(total >> 8), static_cast<std::uint8_t>(total)});
}

std::vector<std::uint8_t> littleEndian32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

TEST(AudioFileReader, UnreadableFilesGiveAReason) {
  TempDir dir;
  constexpr std::uintmax_t kWavHeader = 44;

  const std::string empty = dir.file("empty.wav");
  std::ofstream{empty};
  const std::string text = dir.file("notes.wav");
  std::ofstream{text} << "This is a shopping list, not a sound.\n";
  const std::string noFrames = dir.file("no_frames.wav");
  writeSound(noFrames, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, std::vector<std::int16_t>{});
  const std::string onlyHeader = dir.file("only_header.wav");
  writeCutFile(onlyHeader, SF_FORMAT_WAV, 1000, kWavHeader);
  const std::string cutAiff = dir.file("cut.aiff");
  writeCutFile(cutAiff, SF_FORMAT_AIFF, 1000, 2000);
  const std::string cutAu = dir.file("cut.au");
  writeCutFile(cutAu, SF_FORMAT_AU, 1000, 2000);
  const std::string cutFlac = dir.file("cut.flac");
  ASSERT_TRUE(writeSound(cutFlac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, shortFrames(20000, 2)));
  fs::resize_file(cutFlac, fs::file_size(cutFlac) / 2);
  const std::string hugeFlac = dir.file("huge.flac");
  writeFlacStating(hugeFlac, 5000, (std::uint64_t{1} << 36) - 1);
  const std::string fastWav = dir.file("fast.wav");
  writeSound(fastWav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, shortFrames(3000, 1));
  patch(fastWav, 24, littleEndian32(2147483647));  // sample rate
  const std::string folder = dir.file("take.wav");
  fs::create_directory(folder);

  struct Case {
    const char* what;
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {"missing file", dir.file("missing.wav"), "no such file"},
      {"folder", folder, "is a directory"},
      {"empty file", empty, "is empty"},
      {"text file", text, "not an audio file"},
      {"WAV without frames", noFrames, "the file holds no audio"},
      {"WAV cut after its header", onlyHeader,
       "the file is cut short: it holds 0 of the 1,000 frames its header announces"},
      {"AIFF cut short", cutAiff, "of 1000 frames"},
      {"AU cut short", cutAu, "of 1000 frames"},
      {"FLAC cut in half", cutFlac, "of 20000 frames"},
      {"FLAC stating 2^36 - 1 samples", hugeFlac, "truncated at 5000 of 68719476735 frames"},
      {"WAV at 2,147,483,647 Hz", fastWav, "sample rate of 2,147,483,647 Hz"},
  };
  for (const Case& c : cases) {
    const DecodedAudio audio = readWhole(c.path);
    EXPECT_THAT(audio.error, ::testing::HasSubstr(c.reason)) << c.what << " was read as " << audio.frames << " frames";
  }
}

// A WAV file cut short is read as far as it goes, whole frames only, and says what it holds.
TEST(AudioFileReader, WavFilesCutShortReadWhatIsThere) {
  TempDir dir;
  const std::vector<std::int16_t> frames = shortFrames(1000, 2);
  std::vector<std::int16_t> kept(frames.begin(), frames.begin() + 2 * 600);
  const std::vector<float> expected = downmixOf(normalisedChannels(kept, 2));
  const struct {
    const char* name;
    int format;
    std::uintmax_t headerBytes;
  } cases[] = {{"cut.wav", SF_FORMAT_WAV, 44}, {"cut.w64", SF_FORMAT_W64, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    ASSERT_TRUE(writeSound(path, c.format | SF_FORMAT_PCM_16, 2, 44100, frames));
    // Wave64's header is as long as the file less its samples.
    const std::uintmax_t header = c.headerBytes > 0 ? c.headerBytes : fs::file_size(path) - 4000;
    fs::resize_file(path, header + 600 * 4 + 3);
    const DecodedAudio audio = readWhole(path);
    EXPECT_EQ(audio.error, "");
    EXPECT_EQ(AudioFileReader(path).cutShort(), "the file is cut short: it holds 600 of the 1,000 frames its header announces");
    EXPECT_EQ(bitsOf(audio.mono), bitsOf(expected));
  }
}

// Files whose length the container does not state reliably are read until the decoder stops.
TEST(AudioFileReader, FilesOfUnstatedLengthReadToTheEnd) {
  TempDir dir;
  const std::vector<std::int16_t> frames = shortFrames(30000, 2);
  const std::vector<float> expected = downmixOf(normalisedChannels(frames, 2));

  const std::string unknownFlac = dir.file("unknown.flac");
  writeFlacStating(unknownFlac, 30000, 0);
  DecodedAudio audio = readWhole(unknownFlac);
  ASSERT_EQ(audio.error, "") << "FLAC with an unknown total";
  EXPECT_EQ(bitsOf(audio.mono), bitsOf(expected));

  // An Ogg cut short ends where its last whole page ends. Noise fills many pages.
  std::vector<std::int16_t> noise(400000);
  std::uint32_t x = 12345;
  for (std::int16_t& sample : noise) sample = static_cast<std::int16_t>((x = x * 1664525 + 1013904223) >> 18);
  const std::string cutOgg = dir.file("cut.ogg");
  ASSERT_TRUE(writeSound(cutOgg, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, noise));
  fs::resize_file(cutOgg, fs::file_size(cutOgg) / 3);
  audio = readWhole(cutOgg);
  EXPECT_EQ(audio.error, "") << "Ogg cut short";
  EXPECT_GT(audio.frames, 0);
  EXPECT_LT(audio.frames, 200000);

  // An MP3's frame count is an estimate, which complete files can fall short of.
  for (const std::size_t length : {4410u, 8820u, 13230u, 17640u, 22050u}) {
    const std::string mp3 = dir.file("short" + std::to_string(length) + ".mp3");
    ASSERT_TRUE(writeSound(mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 44100, shortFrames(length, 1)));
    audio = readWhole(mp3);
    EXPECT_EQ(audio.error, "") << mp3;
    EXPECT_GE(audio.frames, static_cast<std::int64_t>(length)) << mp3;
  }
}

TEST(AudioFileReader, WavWithUnfilledSizesReadsWhatIsThere) {
  // A writer that cannot seek back leaves 0xFFFFFFFF in the RIFF and data sizes; a recorder
  // stopped hard leaves 0 in the data size, under a RIFF size it did fill in.
  TempDir dir;
  const std::vector<std::int16_t> frames = shortFrames(3000, 2);
  const std::string path = dir.file("streamed.wav");
  for (const std::uint32_t riffSize : {0xFFFFFFFFu, 0u}) {
    for (const std::uint32_t dataSize : {0xFFFFFFFFu, 0u}) {
      ASSERT_TRUE(writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, frames));
      if (riffSize != 0) patch(path, 4, littleEndian32(riffSize));
      patch(path, 40, littleEndian32(dataSize));  // in the 44-byte header libsndfile writes
      const DecodedAudio audio = readWhole(path);
      ASSERT_EQ(audio.error, "") << riffSize << " " << dataSize;
      EXPECT_EQ(bitsOf(audio.mono), bitsOf(downmixOf(normalisedChannels(frames, 2))));
    }
  }
}

// An encoding libsndfile reads only from RIFF is left to it, which reads such a file as far as
// the 32-bit size goes.
TEST(AudioFileReader, AdpcmWavWithUnfilledSizeReadsAsBefore) {
  TempDir dir;
  const std::string path = dir.file("adpcm.wav");
  ASSERT_TRUE(writeSound(path, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 8000, shortFrames(8000, 1)));
  const DecodedAudio whole = readWhole(path);
  ASSERT_EQ(whole.error, "");
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  patch(path, static_cast<std::streamoff>(data + 4), littleEndian32(0xFFFFFFFF));
  const DecodedAudio unfilled = readWhole(path);
  ASSERT_EQ(unfilled.error, "");
  EXPECT_EQ(bitsOf(unfilled.mono), bitsOf(whole.mono));
}

// libsndfile takes a data size of 0xFFFFFFFF at its word and would stop at 4 GiB; the file is
// read to its end. Sparse, so the file costs no disk; its last frames carry a mark.
TEST(AudioFileReader, WavOver4GiBWithUnfilledSizeHoldsEveryFrame) {
  TempDir dir;
  const std::string path = dir.file("long.wav");
  ASSERT_TRUE(writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, shortFrames(1000, 1)));
  patch(path, 4, littleEndian32(0xFFFFFFFF));
  patch(path, 40, littleEndian32(0xFFFFFFFF));
  constexpr std::int64_t kFrames = 2'684'354'538;
  fs::resize_file(path, 44 + 2 * kFrames);
  patch(path, 44 + 2 * (kFrames - 2), {0x34, 0x12, 0x78, 0x56});

  AudioFileReader reader(path);
  ASSERT_EQ(reader.error(), "");
  EXPECT_EQ(reader.expectedFrames(), kFrames);

  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  WavHeader header;
  header.fmtChunkOffset = 12;
  header.fmtChunkBytes = 24;
  header.dataOffset = 44;
  header.blockAlign = 2;
  header.presentBytes = 2 * kFrames;
  Rf64View view(fd, header);
  SF_INFO info{};
  SNDFILE* file = view.open(&info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.frames, kFrames);
  EXPECT_EQ(sf_seek(file, kFrames - 2, SEEK_SET), kFrames - 2);
  std::int16_t last[4] = {};
  EXPECT_EQ(sf_readf_short(file, last, 4), 2);
  EXPECT_EQ(last[0], 0x1234);
  EXPECT_EQ(last[1], 0x5678);
  sf_close(file);
}

}  // namespace
}  // namespace mivo
