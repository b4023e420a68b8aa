#include "tools/mivo_convert/options.h"

#include <charconv>
#include <cmath>

namespace mivo {

const char* const kConvertUsage = R"(Usage: mivo-convert [options] FILE...

Converts each audio file (WAV, FLAC, Ogg, MP3, or anything else libsndfile reads, any channel
count, at the file's own sample rate) to a Standard MIDI File with Mivo's detector and note
tracker, exactly as the page converts a file. Each result is written next to its audio file as
the file's name with its last extension replaced by ".mid", or into DIR with -o. One line per
file says how many notes were found; a file with no notes gets no MIDI file.

Detection (the page's controls and their defaults):
  --sensitivity S       0 to 1 (default 0.5)
  --gate DB             noise gate in dB, -60 to -10 (default -40)
  --transpose N         semitones, -24 to 24 (default 0)
  --channel N           MIDI channel, 1 to 16 (default 1)
  --fixed-velocity N    every note-on gets velocity N, 1 to 127 (default: from the level)

Output:
  -o DIR                write the MIDI files into DIR instead of next to their audio files
  --hops                print every hop result as one JSON object per line; write nothing
  --events              print every note event as one JSON object per line; write nothing
  --threads N           analyse on N threads (default: all cores); results are identical
  -h, --help            show this help

A file that cannot be read or decoded (missing, not audio, truncated, empty) gets one line on
stderr naming the file and the reason; the other files are still converted, and the exit status
is 1 at the end. Bad options give exit status 2. A progress bar goes to stderr when it is a
terminal.
)";

namespace {

template <class T>
std::optional<T> parseNumber(const std::string& text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  return value;
}

template <class T>
std::string shortest(T value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// Reads a value within [low, high] into target; returns an error text otherwise.
template <class T>
std::string readInRange(const std::string& option, const std::string& text, T low, T high,
                        T& target) {
  const std::optional<T> value = parseNumber<T>(text);
  if (!value || *value < low || *value > high) {
    return option + " takes " + (std::is_integral_v<T> ? "a whole number" : "a number") +
           " from " + shortest(low) + " to " + shortest(high) + ", not \"" + text + "\"";
  }
  target = *value;
  return {};
}

}  // namespace

ParsedOptions parseConvertOptions(const std::vector<std::string>& args, int defaultThreads) {
  ParsedOptions parsed;
  ConvertOptions& o = parsed.options;
  o.threads = defaultThreads;
  bool onlyFiles = false;
  for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
    const std::string& arg = args[i];
    if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
      o.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyFiles = true;
    } else if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "--hops") {
      o.printHops = true;
    } else if (arg == "--events") {
      o.printEvents = true;
    } else {
      if (i + 1 >= args.size()) {
        parsed.error = arg.starts_with("--") || arg == "-o" ? arg + " needs a value"
                                                            : "unknown option " + arg;
        break;
      }
      const std::string& value = args[++i];
      DetectionControls& c = o.controls;
      if (arg == "--sensitivity") {
        parsed.error = readInRange(arg, value, 0.0, 1.0, c.sensitivity);
      } else if (arg == "--gate") {
        parsed.error = readInRange(arg, value, -60.0, -10.0, c.gateDb);
      } else if (arg == "--transpose") {
        parsed.error = readInRange(arg, value, -24, 24, c.transpose);
      } else if (arg == "--channel") {
        parsed.error = readInRange(arg, value, 1, 16, c.midiChannel);
      } else if (arg == "--fixed-velocity") {
        parsed.error = readInRange(arg, value, 1, 127, c.fixedVelocityValue);
        c.fixedVelocity = true;
      } else if (arg == "--threads") {
        parsed.error = readInRange(arg, value, 1, 1024, o.threads);
      } else if (arg == "-o") {
        o.outputDir = value;
      } else {
        parsed.error = "unknown option " + arg;
      }
    }
  }
  if (parsed.error.empty() && !o.help && o.files.empty()) parsed.error = "no audio files given";
  if (parsed.error.empty() && o.printHops && o.printEvents) {
    parsed.error = "--hops and --events cannot be combined";
  }
  return parsed;
}

}  // namespace mivo
