// mivo-convert: Mivo's file conversion for batch work and measurement.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/pitch_detector.h"
#include "midi/beat_placement.h"
#include "midi/midi_file.h"
#include "midi/note_event_recorder.h"
#include "engine/hop_log.h"
#include "engine/note_cleanup.h"
#include "conversion/output_name.h"
#include "mivo_version.h"
#include "tools/mivo_convert/atomic_file.h"
#include "tools/mivo_convert/audio_file.h"
#include "tools/mivo_convert/hop_analysis.h"
#include "tools/mivo_convert/live_clean_run.h"
#include "tools/mivo_convert/options.h"
#include "tools/mivo_convert/output_guard.h"
#include "tools/mivo_convert/progress_bar.h"
#include "tools/mivo_convert/standard_input.h"
#include "tools/mivo_convert/text_output.h"

namespace fs = std::filesystem;
using namespace mivo;

namespace {

enum class Outcome { Converted, Failed, StdoutFailed };

std::string labelOf(const std::string& path) {
  return path == kStandardInputName ? std::string(kStandardInputLabel) : path;
}

void complain(const std::string& what, const std::string& reason) {
  std::fprintf(stderr, "mivo-convert: %s: %s\n", what.c_str(), reason.c_str());
}

// Standard output is checked after every piece of work written to it: a full disk, /dev/full
// or a closed pipe must not pass for success. The first failure's reason is kept for the message.
int stdoutErrno = 0;

bool stdoutKept(bool written) {
  if (!written && stdoutErrno == 0) stdoutErrno = errno != 0 ? errno : EIO;
  return written;
}

bool stdoutWritten() { return stdoutKept(std::fflush(stdout) == 0 && std::ferror(stdout) == 0); }

bool writeStdout(std::string_view text) {
  return stdoutKept(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

bool writeStdout(std::span<const std::uint8_t> bytes) {
  return writeStdout(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The detector's cost grows with the window for the same number of samples: a hop costs about
// N²/4 and comes every N/4 samples.
double workOf(std::int64_t frames, double sampleRate, double minFrequencyHz) {
  return static_cast<double>(frames) * detectorSizing(sampleRate, minFrequencyHz).windowSize;
}

class Batch {
 public:
  Batch(const ConvertOptions& options, ProgressBar& progress)
      : options_(options), settings_(settingsFromControls(options.controls)), progress_(progress),
        guard_(options.files) {}

  Outcome convert(const std::string& path, int fileNumber) {
    const std::string label = labelOf(path);
    const bool writesFile = !options_.printHops && !options_.printEvents && !options_.toStdout;
    const fs::path target = writesFile ? targetFor(path) : fs::path();
    if (writesFile) {
      if (const std::string refusal = guard_.refusal(target, path); !refusal.empty()) {
        complain(label, "not converted: " + refusal);
        return Outcome::Failed;
      }
    }

    AudioFileReader audio(path);
    if (!audio.error().empty()) {
      complain(label, audio.error());
      return Outcome::Failed;
    }
    const std::optional<std::int64_t> expected = audio.expectedFrames();
    progress_.startFile(fileNumber, fs::path(label).filename().string(),
                        expected ? std::optional(workOf(*expected, audio.sampleRate(), options_.lowestHz)) : std::nullopt);

    const std::string jsonFile = options_.files.size() > 1 ? label : std::string();
    bool stdoutFailed = false;
    NoteEventRecorder recorder(settings_);
    HopLog hops;  // what the clean-up reads, and what the tempo is found from
    hops.setSettings(settings_);
    const DetectorSizing detector = detectorSizing(audio.sampleRate(), options_.lowestHz);
    const HopSizing sizing{static_cast<double>(detector.hopSize), static_cast<double>(detector.windowSize)};
    const auto onHop = [&](const HopResult& hop, std::int64_t position) {
      if (options_.printHops) {
        stdoutFailed = stdoutFailed || !writeStdout(hopJson(hop, position, jsonFile) + "\n");
      } else {
        recorder.onHop(hop, position);
        if (options_.clean || options_.beats.findTempo) hops.add(hop, static_cast<double>(position), sizing);
      }
    };
    const auto read = [&](std::span<float> into) -> std::size_t {
      return stdoutFailed ? 0 : audio.readMono(into);  // nobody would read the rest
    };
    const auto onProgress = [&](std::int64_t samplesDone) {
      progress_.show(expected ? std::optional(static_cast<double>(samplesDone) / static_cast<double>(*expected))
                              : std::nullopt);
    };
    std::optional<LiveCleanRun> live;
    if (options_.liveClean && !options_.printHops) live.emplace(settings_, audio.sampleRate(), options_.lowestHz);
    if (live) {
      live->run(read, onProgress);
    } else {
      analyseHops(read, audio.sampleRate(), options_.lowestHz, options_.threads, onHop, onProgress);
    }
    progress_.clear();
    if (stdoutFailed || (options_.printHops && !stdoutWritten())) return Outcome::StdoutFailed;
    audio.finish();
    if (!audio.error().empty()) {
      complain(label, audio.error());
      return Outcome::Failed;
    }
    // A WAV file cut short is converted as far as it goes, as the page converts it; the cut is
    // told, and counts against the exit status.
    if (!audio.cutShort().empty()) complain(label, audio.cutShort());
    const Outcome converted = audio.cutShort().empty() ? Outcome::Converted : Outcome::Failed;
    if (options_.printHops) return converted;

    recorder.finish(audio.framesRead());
    if (live) live->finish(audio.framesRead());
    const std::vector<NoteEvent> events =
        live ? live->events()
        : options_.clean ? cleanUpNotes(recorder.events(), hops, audio.sampleRate())
                         : recorder.events();
    // The tempo is found from the cleaned-up notes, as the page's Find finds it, whichever the file holds.
    const bool cleanBeatNotes = options_.beats.findTempo && !live && !options_.clean;
    const std::vector<NoteEvent> beatNotes =
        cleanBeatNotes ? cleanUpNotes(recorder.events(), hops, audio.sampleRate()) : std::vector<NoteEvent>();
    const PlacedEvents placed =
        placeOnBeats(events, audio.sampleRate(), options_.beats, cleanBeatNotes ? beatNotes : events);
    // The tempo found is told beside the notes, or on stderr when stdout carries the events.
    const std::string found = placed.found ? tempoSentence(*placed.found) : std::string();
    if (options_.printEvents && !found.empty() && !options_.quiet) std::fprintf(stderr, "%s: %s\n", label.c_str(), found.c_str());
    const Outcome delivered = options_.printEvents ? printEvents(placed.events, audio.sampleRate(), jsonFile)
                                                   : deliverMidi(path, label, found, target, placed, audio);
    return delivered == Outcome::Converted ? converted : delivered;
  }

 private:
  // Next to the audio file or in the -o folder, under the audio file's name with ".mid".
  fs::path targetFor(const std::string& path) const {
    const std::string name = outputNameFor(fs::path(labelOf(path)).filename().string());
    return (options_.outputDir ? fs::path(*options_.outputDir) : fs::path(path).parent_path()) / name;
  }

  static Outcome printEvents(const std::vector<NoteEvent>& events, double sampleRate, const std::string& jsonFile) {
    for (const NoteEvent& event : events) {
      if (!writeStdout(noteEventJson(event, sampleRate, jsonFile) + "\n")) return Outcome::StdoutFailed;
    }
    return stdoutWritten() ? Outcome::Converted : Outcome::StdoutFailed;
  }

  // Writes the MIDI file (or sends it to standard output) and reports the result; a file is
  // reported only once it is in place.
  Outcome deliverMidi(const std::string& path, const std::string& label, const std::string& found, const fs::path& target,
                      const PlacedEvents& placed, const AudioFileReader& audio) {
    const std::vector<NoteEvent>& events = placed.events;
    const std::int64_t notes = std::count_if(events.begin(), events.end(),
                                              [](const NoteEvent& e) { return e.type == NoteEventType::On; });
    const double duration = static_cast<double>(audio.framesRead()) / audio.sampleRate();
    std::string report = label + ": " + resultSentence(notes, duration);
    if (!found.empty()) report.append(" ").append(found);
    if (notes == 0) {
      report += " No MIDI file written.";
    } else {
      const Bytes bytes = buildMidiFile(events, audio.sampleRate(), settings_, placed.tempo);
      if (options_.toStdout) {
        if (!writeStdout(bytes) || !stdoutWritten()) return Outcome::StdoutFailed;
      } else {
        if (const std::string failure = writeFileAtomically(target, bytes); !failure.empty()) {
          complain(label, "cannot write " + target.string() + ": " + failure);
          return Outcome::Failed;
        }
        guard_.wrote(target, path);
        report += " Wrote " + target.string();
      }
    }
    if (options_.quiet) return Outcome::Converted;
    // With --stdout, standard output carries the MIDI file itself.
    if (options_.toStdout) {
      std::fprintf(stderr, "%s\n", report.c_str());
      return Outcome::Converted;
    }
    return writeStdout(report + "\n") && stdoutWritten() ? Outcome::Converted : Outcome::StdoutFailed;
  }

  const ConvertOptions& options_;
  const DetectionSettings settings_;
  ProgressBar& progress_;
  OutputGuard guard_;
};

// The batch's work, for the time left, when every file's length is known from its header.
std::optional<double> batchWork(const std::vector<std::string>& files, double minFrequencyHz) {
  double total = 0;
  for (const std::string& path : files) {
    // A pipe or a device would give up its start to this look-ahead.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return std::nullopt;
    if (path == kStandardInputName) return std::nullopt;
    const AudioFileReader audio(path);
    if (!audio.error().empty()) continue;  // it will be reported, and takes no time
    if (!audio.expectedFrames()) return std::nullopt;
    total += workOf(*audio.expectedFrames(), audio.sampleRate(), minFrequencyHz);
  }
  return total;
}

std::string folderProblem(const std::string& folder) {
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) return errno == ENOENT ? "does not exist" : std::strerror(errno);
  if (!S_ISDIR(status.st_mode)) return "is not a folder";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on standard output is reported as a failed write, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const ParsedOptions parsed = parseConvertOptions({argv + 1, argv + argc}, cores);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "mivo-convert: %s\nTry 'mivo-convert --help'.\n", parsed.error.c_str());
    return 2;
  }
  const ConvertOptions& options = parsed.options;
  if (options.help || options.version) {
    const bool written = writeStdout(options.help ? kConvertUsage : "mivo-convert " MIVO_VERSION "\n") && stdoutWritten();
    if (!written) complain("standard output", std::strerror(stdoutErrno));
    return written ? 0 : 1;
  }
  if (options.outputDir) {
    if (const std::string problem = folderProblem(*options.outputDir); !problem.empty()) {
      complain("-o " + *options.outputDir, problem);
      return 2;
    }
  }

  // The bar shares the terminal with nothing but the lines it clears before they are printed:
  // not when JSON lines or MIDI bytes stream to the same terminal.
  const bool streamsToTerminal = (options.printHops || options.printEvents || options.toStdout) && isatty(STDOUT_FILENO) == 1;
  const bool showProgress = !options.quiet && isatty(STDERR_FILENO) == 1 && !streamsToTerminal;
  const int fileCount = static_cast<int>(options.files.size());
  ProgressBar progress(fileCount, showProgress ? batchWork(options.files, options.lowestHz) : std::nullopt, showProgress);
  Batch batch(options, progress);
  bool allConverted = true;
  for (int i = 0; i < fileCount; ++i) {
    const std::string& path = options.files[static_cast<std::size_t>(i)];
    Outcome outcome = Outcome::Failed;
    try {
      outcome = batch.convert(path, i + 1);
    } catch (const std::bad_alloc&) {
      progress.clear();
      complain(labelOf(path), "not enough memory to convert it");
    }
    if (outcome == Outcome::StdoutFailed) {
      complain("standard output", std::strerror(stdoutErrno));
      return 1;
    }
    allConverted = allConverted && outcome == Outcome::Converted;
  }
  return allConverted ? 0 : 1;
}
