// Makes the audio files the command-line tests convert, and reads back the notes of a MIDI file,
// so that the tests need nothing beyond the build itself.
//
//   cli_fixtures melody FILE         0.1 s silence, 440 Hz, 494 Hz, 330 Hz (0.5 s each, 0.15 s
//                                    silence between), 0.1 s silence: 2.0 s, 44.1 kHz mono;
//                                    a plain 16-bit WAV, or by libsndfile in the format that the
//                                    extension names (.flac, .ogg, .mp3, .au, .w64, .aiff)
//   cli_fixtures long FILE           the melody ten times over: 20 s, in the same formats
//   cli_fixtures sweep FILE.wav      3 s stereo at 48 kHz: a 150 -> 900 Hz sweep with noise on
//                                    one channel, a steady tone fading in and out on the other
//   cli_fixtures silence FILE.wav    1 s of digital silence, 44.1 kHz mono
//   cli_fixtures not-finite FILE.wav the melody as 32-bit floats, with NaN and infinities in the
//                                    first tone
//   cli_fixtures flac-total N FILE.flac  the melody as FLAC whose header states N samples
//                                    (0: unknown)
//   cli_fixtures midi-notes FILE.mid the note-ons of a format 0 file, "NOTE@TICK" on one line
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Frames = std::vector<std::vector<double>>;  // per channel, full scale 1.0

void appendTone(std::vector<double>& to, double freq, double rate, double seconds, double amplitude) {
  const auto count = static_cast<std::size_t>(std::lround(seconds * rate));
  for (std::size_t i = 0; i < count; ++i) {
    to.push_back(amplitude * std::sin(2 * std::numbers::pi * freq * static_cast<double>(i) / rate));
  }
}

void appendSilence(std::vector<double>& to, double rate, double seconds) {
  to.insert(to.end(), static_cast<std::size_t>(std::lround(seconds * rate)), 0.0);
}

// A plain 16-bit PCM WAV with the canonical 44-byte header.
bool writeWav(const std::string& path, const Frames& channels, int rate) {
  const auto channelCount = static_cast<std::uint32_t>(channels.size());
  const auto frames = static_cast<std::uint32_t>(channels[0].size());
  const std::uint32_t dataBytes = frames * channelCount * 2;
  std::vector<char> out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&](std::uint32_t v) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(channelCount);
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate) * channelCount * 2);
  u16(channelCount * 2);
  u16(16);
  tag("data");
  u32(dataBytes);
  for (std::uint32_t i = 0; i < frames; ++i) {
    for (const auto& channel : channels) {
      const double clipped = std::fmax(-1.0, std::fmin(1.0, channel[i]));
      u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clipped * 32767))));
    }
  }
  std::ofstream file(path, std::ios::binary);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

// Through libsndfile, in the format the extension names; samples as 32-bit floats.
bool writeWithSndfile(const std::string& path, const std::vector<float>& mono, int rate, int format) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    std::cerr << path << ": " << sf_strerror(nullptr) << "\n";
    return false;
  }
  const auto count = static_cast<sf_count_t>(mono.size());
  const bool written = sf_writef_float(file, mono.data(), count) == count;
  return sf_close(file) == 0 && written;
}

int formatFor(const std::string& path) {
  static const std::map<std::string, int> kFormats{
      {".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},     {".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}, {".au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
      {".w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},      {".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {".rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16}};
  const std::size_t dot = path.rfind('.');
  const auto found = dot == std::string::npos ? kFormats.end() : kFormats.find(path.substr(dot));
  return found == kFormats.end() ? 0 : found->second;
}

std::vector<float> toFloats(const std::vector<double>& samples) { return {samples.begin(), samples.end()}; }

// Sets the 36-bit total of samples in the STREAMINFO block that follows "fLaC" and its header.
bool stateFlacTotal(const std::string& path, std::uint64_t total) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  char byte21 = 0;
  file.seekg(21).get(byte21);
  const char bytes[5] = {static_cast<char>((byte21 & 0xF0) | static_cast<char>(total >> 32)),
                         static_cast<char>(total >> 24), static_cast<char>(total >> 16), static_cast<char>(total >> 8),
                         static_cast<char>(total)};
  file.seekp(21).write(bytes, 5);
  return static_cast<bool>(file);
}

Frames melody() {
  constexpr double kRate = 44100;
  std::vector<double> s;
  appendSilence(s, kRate, 0.1);
  appendTone(s, 440, kRate, 0.5, 0.5);
  appendSilence(s, kRate, 0.15);
  appendTone(s, 494, kRate, 0.5, 0.5);
  appendSilence(s, kRate, 0.15);
  appendTone(s, 330, kRate, 0.5, 0.5);
  appendSilence(s, kRate, 0.1);
  return {s};
}

Frames sweep() {
  constexpr double kRate = 48000;
  constexpr std::size_t kCount = 3 * 48000;
  std::vector<double> left(kCount), right(kCount);
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  double phase = 0;
  for (std::size_t i = 0; i < kCount; ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += 2 * std::numbers::pi * (150 + 250 * t) / kRate;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const double noise = static_cast<double>(x >> 11) / 0x1p53 * 2 - 1;
    left[i] = 0.4 * std::sin(phase) + 0.15 * noise;
    right[i] = 0.3 * std::sin(3 * t) * std::sin(2 * std::numbers::pi * 220 * t);
  }
  return {left, right};
}

bool readVarLen(const std::vector<unsigned char>& b, std::size_t& pos, std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4 && pos < b.size(); ++i) {
    const unsigned char byte = b[pos++];
    value = (value << 7) | (byte & 0x7Fu);
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// Walks the single track; anything but note events and meta events is an error here.
int printMidiNotes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<unsigned char> b{std::istreambuf_iterator<char>(file), {}};
  if (b.size() < 22 || std::string(b.begin(), b.begin() + 4) != "MThd" ||
      std::string(b.begin() + 14, b.begin() + 18) != "MTrk") {
    std::cerr << path << ": not a MIDI file with one track\n";
    return 1;
  }
  std::size_t pos = 22;
  std::uint64_t tick = 0;
  std::string line;
  while (pos < b.size()) {
    std::uint32_t delta = 0;
    if (!readVarLen(b, pos, delta) || pos >= b.size()) break;
    tick += delta;
    const unsigned char status = b[pos++];
    if (status == 0xFF && pos + 1 < b.size()) {
      pos += 2 + b[pos + 1];
    } else if ((status & 0xE0) == 0x80 && pos + 1 < b.size()) {
      if ((status & 0xF0) == 0x90) {
        if (!line.empty()) line += ' ';
        line += std::to_string(b[pos]);
        line += '@';
        line += std::to_string(tick);
      }
      pos += 2;
    } else {
      std::cerr << path << ": unexpected byte " << int{status} << " at " << pos - 1 << "\n";
      return 1;
    }
  }
  if (pos != b.size()) {
    std::cerr << path << ": the track ends inside an event\n";
    return 1;
  }
  std::cout << line << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (argc != (what == "flac-total" ? 4 : 3)) {
    std::cerr << "usage: cli_fixtures melody|long|sweep|silence|not-finite FILE | flac-total N FILE.flac"
                 " | midi-notes FILE.mid\n";
    return 2;
  }
  const std::string path = argv[argc - 1];
  if (what == "midi-notes") return printMidiNotes(path);
  bool written = false;
  if (what == "melody" || what == "long") {
    const std::vector<double> once = melody()[0];
    std::vector<double> samples;
    for (int i = 0; i < (what == "long" ? 10 : 1); ++i) samples.insert(samples.end(), once.begin(), once.end());
    written = formatFor(path) != 0 ? writeWithSndfile(path, toFloats(samples), 44100, formatFor(path))
                                   : writeWav(path, {samples}, 44100);
  } else if (what == "not-finite") {
    std::vector<float> samples = toFloats(melody()[0]);
    const float inf = std::numeric_limits<float>::infinity();
    for (std::size_t i = 10000; i < 20000; i += 997) samples[i] = std::numeric_limits<float>::quiet_NaN();
    samples[15000] = inf;
    samples[16000] = -inf;
    written = writeWithSndfile(path, samples, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  } else if (what == "flac-total") {
    written = writeWithSndfile(path, toFloats(melody()[0]), 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16) &&
              stateFlacTotal(path, std::stoull(argv[2]));
  } else if (what == "sweep") {
    written = writeWav(path, sweep(), 48000);
  } else if (what == "silence") {
    written = writeWav(path, {std::vector<double>(44100, 0.0)}, 44100);
  } else {
    std::cerr << "cli_fixtures: unknown fixture " << what << "\n";
    return 2;
  }
  if (!written) std::cerr << "cli_fixtures: cannot write " << path << "\n";
  return written ? 0 : 1;
}
