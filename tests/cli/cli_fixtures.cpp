// Makes the audio files the command-line tests convert, and reads back the notes of a MIDI file,
// so that the tests need nothing beyond the build itself.
//
//   cli_fixtures melody FILE.wav     0.1 s silence, 440 Hz, 494 Hz, 330 Hz (0.5 s each, 0.15 s
//                                    silence between), 0.1 s silence: 2.0 s, 44.1 kHz mono
//   cli_fixtures sweep FILE.wav      3 s stereo at 48 kHz: a 150 -> 900 Hz sweep with noise on
//                                    one channel, a steady tone fading in and out on the other
//   cli_fixtures silence FILE.wav    1 s of digital silence, 44.1 kHz mono
//   cli_fixtures midi-notes FILE.mid the note-ons of a format 0 file, "NOTE@TICK" on one line
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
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
  if (argc != 3) {
    std::cerr << "usage: cli_fixtures melody|sweep|silence FILE.wav | midi-notes FILE.mid\n";
    return 2;
  }
  const std::string what = argv[1];
  const std::string path = argv[2];
  if (what == "midi-notes") return printMidiNotes(path);
  bool written = false;
  if (what == "melody") {
    written = writeWav(path, melody(), 44100);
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
