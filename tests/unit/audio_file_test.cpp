#include "tools/mivo_convert/audio_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "midi/downmix.h"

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

TEST(ReadAudioFileAsMono, MonoFloatWavRoundTripsBitForBit) {
  TempDir dir;
  std::vector<float> samples{0.0f, -0.0f, 1.0f / 3, -0.999f, 1.5f, std::numeric_limits<float>::denorm_min()};
  for (int i = 0; i < 1000; ++i) samples.push_back(0.7f * static_cast<float>(std::sin(i * 0.37)));
  const std::string path = dir.file("mono.wav");
  ASSERT_TRUE(writeSound(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 22050, samples));

  const DecodedAudio audio = readAudioFileAsMono(path);
  ASSERT_EQ(audio.error, "");
  EXPECT_EQ(audio.sampleRate, 22050);
  EXPECT_EQ(audio.channels, 1);
  EXPECT_EQ(audio.frames, static_cast<std::int64_t>(samples.size()));
  EXPECT_EQ(bitsOf(audio.mono), bitsOf(samples));
}

TEST(ReadAudioFileAsMono, ChannelsAreMixedAsPlanarChannelsWouldBe) {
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

    const DecodedAudio audio = readAudioFileAsMono(path);
    ASSERT_EQ(audio.error, "");
    EXPECT_EQ(audio.sampleRate, c.rate);
    EXPECT_EQ(audio.channels, c.channels);
    EXPECT_EQ(audio.frames, static_cast<std::int64_t>(c.frames));
    EXPECT_EQ(bitsOf(audio.mono), bitsOf(downmixOf(normalisedChannels(frames, c.channels))));
  }
}

// Writes a complete 16-bit WAV of `frames` stereo frames, then keeps only its first `keptBytes`.
void writeCutWav(const std::string& path, std::size_t frames, std::uintmax_t keptBytes) {
  ASSERT_TRUE(writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, shortFrames(frames, 2)));
  ASSERT_LT(keptBytes, fs::file_size(path));
  fs::resize_file(path, keptBytes);
}

TEST(ReadAudioFileAsMono, UnreadableFilesGiveAReason) {
  TempDir dir;
  constexpr std::uintmax_t kWavHeader = 44;
  constexpr std::size_t kFrameBytes = 4;

  const std::string empty = dir.file("empty.wav");
  std::ofstream{empty};
  const std::string text = dir.file("notes.wav");
  std::ofstream{text} << "This is a shopping list, not a sound.\n";
  const std::string noFrames = dir.file("no_frames.wav");
  writeSound(noFrames, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, std::vector<std::int16_t>{});
  const std::string cutBetweenFrames = dir.file("cut.wav");
  writeCutWav(cutBetweenFrames, 1000, kWavHeader + 600 * kFrameBytes);
  const std::string cutInsideAFrame = dir.file("cut_odd.wav");
  writeCutWav(cutInsideAFrame, 1000, kWavHeader + 600 * kFrameBytes + 3);
  const std::string onlyHeader = dir.file("only_header.wav");
  writeCutWav(onlyHeader, 1000, kWavHeader);
  const std::string cutFlac = dir.file("cut.flac");
  ASSERT_TRUE(writeSound(cutFlac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, shortFrames(20000, 2)));
  fs::resize_file(cutFlac, fs::file_size(cutFlac) / 2);

  struct Case {
    const char* what;
    std::string path;
    const char* reason;  // a word the reason must contain, or "" for any
  };
  const Case cases[] = {
      {"missing file", dir.file("missing.wav"), ""},
      {"empty file", empty, ""},
      {"text file", text, ""},
      {"WAV without frames", noFrames, ""},
      {"WAV cut between frames", cutBetweenFrames, "truncated"},
      {"WAV cut inside a frame", cutInsideAFrame, "truncated"},
      {"WAV cut after its header", onlyHeader, "truncated"},
      {"FLAC cut in half", cutFlac, ""},
  };
  for (const Case& c : cases) {
    const DecodedAudio audio = readAudioFileAsMono(c.path);
    EXPECT_NE(audio.error, "") << c.what << " was read as " << audio.frames << " frames";
    EXPECT_THAT(audio.error, ::testing::HasSubstr(c.reason)) << c.what;
    EXPECT_TRUE(audio.mono.empty()) << c.what;
  }
}

TEST(ReadAudioFileAsMono, StreamedWavWithUnfilledSizesReadsWhole) {
  // A writer that cannot seek back leaves 0xFFFFFFFF in the RIFF and data sizes.
  TempDir dir;
  const std::vector<std::int16_t> frames = shortFrames(3000, 2);
  const std::string path = dir.file("streamed.wav");
  ASSERT_TRUE(writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, frames));
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const char unfilled[4] = {'\xFF', '\xFF', '\xFF', '\xFF'};
    file.seekp(4).write(unfilled, 4);   // RIFF size
    file.seekp(40).write(unfilled, 4);  // data size, in the 44-byte header libsndfile writes
    ASSERT_TRUE(file.good());
  }
  const DecodedAudio audio = readAudioFileAsMono(path);
  ASSERT_EQ(audio.error, "");
  EXPECT_EQ(bitsOf(audio.mono), bitsOf(downmixOf(normalisedChannels(frames, 2))));
}

}  // namespace
}  // namespace mivo
