/*
 * Turns the argument list into a filled ConvertOptions or one error text; it prints nothing and
 * ends no process, which is left to the caller. A single pass from left to right stores each value
 * as it is read and stops at the first error. What depends on several options at once, such as the
 * scale for a key or options that exclude each other, is settled after the pass, so the order on
 * the command line does not matter there. Numbers go through a range check whose error text quotes
 * the limits it tested.
 */
#include "tools/mivo_convert/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "engine/scale.h"
#include "midi/grid_snap.h"
#include "tools/mivo_convert/standard_input.h"

namespace mivo {

// The ranges, defaults and names are plain text here, not built from the limits in
// parseConvertOptions, so a limit changed there must be changed here by hand as well.
const char* const kConvertUsage = R"(Usage: mivo-convert [options] FILE...

Converts each audio file (WAV, FLAC, Ogg, MP3, or anything else libsndfile reads, any channel
count, at the file's own sample rate) to a Standard MIDI File with Mivo's detector and note
tracker, as the page converts a file: the same samples give the same notes and bytes. (The page
analyses what its browser decodes, which for a 16-bit file is not quite the file's own samples.)
Each result is written next to its audio file as the file's name with its last extension
replaced by ".mid", or into DIR with -o. One line per file says how many notes were found; a
file with no notes gets no MIDI file. A FILE of "-" reads standard input (WAV, AIFF, AU and the
like; not FLAC), whose result is named stdin.mid.

A MIDI file left by an earlier run is replaced. A MIDI file is never written over one of the
input files, nor twice in one run (as "a.wav a.flac" would): such a file gets an error line
naming both inputs instead. Each file is written whole or not at all: it is written under a
temporary name in the same folder and renamed into place.

Detection (the page's controls and their defaults):
  --sensitivity S       0 to 1 (default 0.5)
  --gate DB             noise gate in dB, -60 to -10 (default -40)
  --transpose N         semitones, -24 to 24 (default 0)
  --channel N           MIDI channel, 1 to 16 (default 1)
  --fixed-velocity N    every note-on gets velocity N, 1 to 127 (default: from the level)
  --lowest HZ           the lowest note to find, in Hz, 20 to 2000 (default 60); a higher one
                        means a smaller window and notes found sooner (--hops shows the window)

Musical output (off by default, and then every byte is as without these options):
  --key NAME            the key whose scale the notes are held to: C to B, with sharps or
                        flats (F#, Bb), any case (default C)
  --scale NAME          chromatic (the default: every note), major, minor, harmonic-minor,
                        pentatonic-major, pentatonic-minor or blues; with --key alone, major.
                        A note is the scale's note nearest to the pitch heard (after
                        --transpose); a pitch midway between two takes the upper one
  --pitch-bend N        bend range in semitones, 0 (the default: no bends) to 24: the range is
                        set by RPN 0 at the start of the file, and the pitch's deviation from
                        the sounding note follows as 14-bit pitch bends
  --clean               clean up the notes: each note starts where it sounds, not where the
                        detector decided it (about one window later), and ends where it
                        fades; stray short notes at changes of note (octave blips, passing
                        pitches, flicker) are merged into their note or dropped
  --live-clean          the notes a MIDI port gets with Clean Up Notes on: decided live, from
                        what has been heard alone, at the hops that sent them (sooner than
                        without it, with fewer strays); the file is read as the live worker
                        reads the microphone, on one thread

Tempo and grid (off by default, and then every byte is as without these options):
  --tempo BPM           write the file at BPM beats per minute, 20 to 300 (default 120): each
                        note keeps its time in seconds and falls on its beat at that tempo
  --tempo auto          find the tempo from the notes' onsets, with how sure it is, and open
                        the file with the rest that puts the beats found on the file's beats;
                        where no steady beat is found, it says so and writes at 120
  --meter M             the time signature: 2/4, 3/4, 4/4 (the default) or 6/8, written when
                        the tempo is not 120 or a grid is chosen
  --quantize GRID       snap the notes to a grid: 1/4, 1/8, 1/16, 1/32, 1/8T or 1/16T (T: a
                        triplet); after --clean. Starts move to the nearest line, two notes never
                        take the same line, an end near a line goes onto it, and no note becomes
                        shorter than the step or runs into the next
  --strength N          how far the notes move toward the grid, 0 to 100 % (default 100)

Output:
  -o DIR                write the MIDI files into DIR instead of next to their audio files
  --stdout              write the MIDI file of the one FILE to standard output
  --hops                print every hop result as one JSON object per line; write nothing
  --events              print every note event as one JSON object per line; write nothing
                        (with several files, each line names its file as "file"; hops are
                        printed as they come, so those of a file found truncated at its end
                        come before its error line)
  --threads N           analyse on N threads (default: all cores); results are identical
  -q, --quiet           print errors only
  -V, --version         show the version
  -h, --help            show this help

Options take their value as "--gate -30" or "--gate=-30".

A file that cannot be read or converted (missing, not audio, truncated, empty) gets one line on
stderr naming the file and the reason; the other files are still converted, and the exit status
is 1 at the end. A WAV file cut short of what its header announces (a recorder that crashed) is
converted as far as it goes, as the page converts it, with such a line saying what it holds; it
too makes the exit status 1. Bad options give exit status 2. A progress bar goes to stderr when
it is a terminal.
)";

namespace {

// Used for the error text alone; gridStepInQuarters decides what is accepted, so a grid added
// there must be added here too.
constexpr const char* kGridNames = "1/4, 1/8, 1/16, 1/32, 1/8T and 1/16T";

// As with the grids, this list only informs the user, and scaleTypeFromName decides.
constexpr const char* kScaleNames =
    "chromatic, major, minor, harmonic-minor, pentatonic-major, pentatonic-minor and blues";

// Accepts the text only when all of it is one number: from_chars skips no spaces and takes no
// leading plus, and a stop before the end, as at the x of "5x", counts as failure. Empty text and
// a value too large for T fail through ec.
template <class T>
std::optional<T> parseNumber(const std::string& text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  if constexpr (std::is_floating_point_v<T>) {
    // from_chars also reads "inf" and "nan". A NaN would pass the range test in readInRange,
    // because both of its comparisons are false for it.
    if (!std::isfinite(value)) return std::nullopt;
  }
  return value;
}

template <class T>
std::string shortest(T value) {
  // to_chars writes no terminating zero, so the returned end marks the length. 32 characters hold
  // any int and the shortest form of any double; -60.0 comes out as "-60".
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// Reads a value within [low, high] into target; returns an error text otherwise.
template <class T>
std::string readInRange(const std::string& option, const std::string& text, T low, T high,
                        T& target) {
  // The limits and the target share T, so 0.0 or 0 at the call picks double or int: "1.5" for
  // --transpose fails because the int parse stops at the point. On failure target keeps its old
  // value.
  const std::optional<T> value = parseNumber<T>(text);
  if (!value || *value < low || *value > high) {
    return option + " takes " + (std::is_integral_v<T> ? "a whole number" : "a number") + " from " +
           shortest(low) + " to " + shortest(high) + ", not \"" + text + "\"";
  }
  target = *value;
  return {};
}

}  // namespace

// An option given twice takes its last value, while file names add up in the order given. The
// caller's defaultThreads stands unless --threads replaces it.
ParsedOptions parseConvertOptions(const std::vector<std::string>& args, int defaultThreads) {
  ParsedOptions parsed;
  ConvertOptions& o = parsed.options;
  o.threads = defaultThreads;
  bool onlyFiles = false;
  // These stay apart from the options because the steps after the loop need to know whether they
  // were given at all, which a default value would hide.
  std::optional<int> key;
  std::optional<ScaleType> scale;
  std::optional<double> strength;
  // A reference into the result: setting it both fills parsed.error and ends the loop, whose
  // condition tests it.
  std::string& error = parsed.error;
  for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as files. A value such as the -30 of "--gate -30"
    // does not arrive here, because its option has already stepped past it.
    if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
      o.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyFiles = true;
      continue;
    }
    // "--name=value" carries its value; otherwise a valued option takes the next argument.
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    // Without "=", equals is npos and substr takes the whole argument. Short options are not
    // split, so "-o=out" is looked up as one name and is unknown. "--gate=" attaches an empty
    // value, which differs from none and does not take the next argument.
    const std::string name = arg.substr(0, equals);
    const std::optional<std::string> attached =
        equals == std::string::npos ? std::nullopt : std::optional(arg.substr(equals + 1));

    // Each switch maps to the field it sets, so the one block below handles them all.
    bool* flag = name == "-h" || name == "--help"      ? &o.help
                 : name == "-V" || name == "--version" ? &o.version
                 : name == "-q" || name == "--quiet"   ? &o.quiet
                 : name == "--hops"                    ? &o.printHops
                 : name == "--events"                  ? &o.printEvents
                 : name == "--stdout"                  ? &o.toStdout
                 : name == "--clean"                   ? &o.clean
                 : name == "--live-clean"              ? &o.liveClean
                                                       : nullptr;
    if (flag != nullptr) {
      if (attached) error = name + " takes no value";
      *flag = true;
      continue;
    }
    // Checked before a value is taken, so a mistyped option is reported as unknown and not as
    // lacking its value. A name added here also needs its own branch below: without one it would
    // fall through to the last branches and be stored as the output folder.
    static const char* const kValued[] = {
        "--sensitivity",    "--gate",    "--transpose", "--channel",
        "--fixed-velocity", "--lowest",  "--key",       "--scale",
        "--pitch-bend",     "--threads", "--tempo",     "--meter",
        "--quantize",       "--strength", "-o"};
    if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued)) {
      error = "unknown option " + name;
      break;
    }
    if (!attached && i + 1 >= args.size()) {
      error = name + " needs a value";
      break;
    }
    // The increment steps over the value, so the loop does not read it again as an argument. The
    // next argument is taken whatever it looks like: "-o --clean" names a folder "--clean".
    const std::string& value = attached ? *attached : args[++i];
    DetectionControls& c = o.controls;
    if (name == "--sensitivity") {
      error = readInRange(name, value, 0.0, 1.0, c.sensitivity);
    } else if (name == "--gate") {
      error = readInRange(name, value, -60.0, -10.0, c.gateDb);
    } else if (name == "--transpose") {
      error = readInRange(name, value, -24, 24, c.transpose);
    } else if (name == "--channel") {
      error = readInRange(name, value, 1, 16, c.midiChannel);
    } else if (name == "--fixed-velocity") {
      error = readInRange(name, value, 1, 127, c.fixedVelocityValue);
      c.fixedVelocity = true;
    } else if (name == "--key") {
      key = scaleKeyFromName(value);
      if (!key)
        error = "--key takes a note name from C to B, with # or b (such as F# or Bb), not \"" +
                value + "\"";
    } else if (name == "--scale") {
      scale = scaleTypeFromName(value);
      if (!scale)
        error = "--scale takes one of " + std::string(kScaleNames) + ", not \"" + value + "\"";
    } else if (name == "--pitch-bend") {
      error = readInRange(name, value, 0, 24, c.pitchBendRange);
    } else if (name == "--tempo") {
      // findTempo and bpm exclude each other and the last --tempo wins: "--tempo auto --tempo 90"
      // ends with 90 and no search, the reverse order with a search and no bpm.
      o.beats.findTempo = value == "auto";
      if (!o.beats.findTempo) {
        // readInRange needs a place to write to, so the optional is filled before the text is
        // checked.
        o.beats.bpm.emplace();
        error = readInRange(name, value, kLowestBpm, kHighestBpm, *o.beats.bpm);
        if (!error.empty()) error += " (or \"auto\")";
      } else {
        o.beats.bpm.reset();
      }
    } else if (name == "--meter") {
      const std::optional<Meter> meter = meterFromName(value);
      if (meter) o.beats.meter = *meter;
      else error = "--meter takes one of 2/4, 3/4, 4/4 and 6/8, not \"" + value + "\"";
    } else if (name == "--quantize") {
      o.beats.gridQuarters = gridStepInQuarters(value);
      if (!o.beats.gridQuarters) error = "--quantize takes one of " + std::string(kGridNames) + ", not \"" + value + "\"";
    } else if (name == "--strength") {
      // Kept in percent here, so that the range in the error text is the one the user types; it
      // becomes a fraction after the loop.
      strength.emplace();
      error = readInRange(name, value, 0.0, 100.0, *strength);
    } else if (name == "--lowest") {
      error = readInRange(name, value, 20.0, 2000.0, o.lowestHz);
    } else if (name == "--threads") {
      error = readInRange(name, value, 1, 1024, o.threads);
    } else if (value.empty()) {
      // Of the names in kValued only -o is left by now.
      error = "-o needs a folder";
    } else {
      o.outputDir = value;
    }
  }
  // Help and version leave before the checks below, so "--help" alone is not refused for lack of
  // files.
  if (!error.empty() || o.help || o.version) return parsed;
  // A key alone means its major scale; a scale alone is on C.
  o.controls.scaleKey = key.value_or(0);
  // "--key D" gives D major, "--key D --scale blues" gives D blues, and with neither option the
  // scale stays chromatic.
  o.controls.scaleType = scale.value_or(key ? ScaleType::Major : ScaleType::Chromatic);
  if (strength) o.beats.strength = *strength / 100;
  // The checks below run in order and report only the first that fails.
  const int outputs = int{o.printHops} + int{o.printEvents} + int{o.toStdout};
  if (o.files.empty()) {
    error = "no audio files given";
  } else if (outputs > 1) {
    error = "choose one of --hops, --events and --stdout";
  } else if (o.clean && o.liveClean) {
    error = "choose one of --clean and --live-clean";
  } else if (o.toStdout && o.files.size() != 1) {
    error = "--stdout takes exactly one file";
  } else if (o.outputDir && o.toStdout) {
    error = "choose one of -o and --stdout";
  } else if (strength && !o.beats.gridQuarters) {
    // The optional tells a given --strength from none, so even "--strength 100", the documented
    // default, is refused without a grid.
    error = "--strength needs --quantize";
  } else if (std::count(o.files.begin(), o.files.end(), kStandardInputName) > 1) {
    // Names are compared as text, and a "-" that follows "--" counts too. A second read would find
    // the stream already used up.
    error = "standard input (\"-\") can be read only once";
  }
  return parsed;
}

}  // namespace mivo
