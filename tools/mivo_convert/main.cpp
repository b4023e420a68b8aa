// mivo-convert: Mivo's file conversion for batch work and measurement.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "midi/midi_file.h"
#include "midi/note_event_recorder.h"
#include "midi/output_name.h"
#include "tools/mivo_convert/audio_file.h"
#include "tools/mivo_convert/hop_analysis.h"
#include "tools/mivo_convert/options.h"
#include "tools/mivo_convert/progress_bar.h"
#include "tools/mivo_convert/text_output.h"

namespace fs = std::filesystem;
using namespace mivo;

namespace {

// Returns false when the file could not be converted (the reason already printed).
bool convertFile(const std::string& path, const ConvertOptions& options,
                 const DetectionSettings& settings, ProgressBar& progress) {
  const DecodedAudio audio = readAudioFileAsMono(path);
  if (!audio.error.empty()) {
    std::cerr << "mivo-convert: " << path << ": " << audio.error << "\n";
    return false;
  }
  const std::string label = fs::path(path).filename().string();
  const auto onProgress = [&](double fraction) { progress.show(label, fraction); };

  if (options.printHops) {
    std::string out;
    analyseHops(audio.mono, audio.sampleRate, options.threads,
                [&](const HopResult& hop, std::int64_t pos) { (out += hopJson(hop, pos)) += '\n'; },
                onProgress);
    progress.clear();
    std::fwrite(out.data(), 1, out.size(), stdout);
    return true;
  }

  NoteEventRecorder recorder(settings);
  analyseHops(audio.mono, audio.sampleRate, options.threads,
              [&](const HopResult& hop, std::int64_t pos) { recorder.onHop(hop, pos); }, onProgress);
  recorder.finish(audio.frames);
  progress.clear();

  if (options.printEvents) {
    for (const NoteEvent& event : recorder.events()) std::cout << noteEventJson(event) << "\n";
    return true;
  }

  std::int64_t notes = 0;
  for (const NoteEvent& event : recorder.events()) notes += event.type == NoteEventType::On;
  const double duration = static_cast<double>(audio.frames) / audio.sampleRate;
  std::cout << path << ": " << resultSentence(notes, duration);
  if (notes == 0) {
    std::cout << " No MIDI file written.\n";
    return true;
  }
  const fs::path directory = options.outputDir ? fs::path(*options.outputDir) : fs::path(path).parent_path();
  const fs::path target = directory / outputNameFor(fs::path(path).filename().string());
  const Bytes bytes = buildMidiFile(recorder.events(), audio.sampleRate, settings);
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    std::cout << "\n";
    std::cerr << "mivo-convert: " << path << ": cannot write " << target.string() << "\n";
    return false;
  }
  std::cout << " Wrote " << target.string() << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const ParsedOptions parsed = parseConvertOptions({argv + 1, argv + argc}, cores);
  if (!parsed.error.empty()) {
    std::cerr << "mivo-convert: " << parsed.error << "\nTry 'mivo-convert --help'.\n";
    return 2;
  }
  const ConvertOptions& options = parsed.options;
  if (options.help) {
    std::cout << kConvertUsage;
    return 0;
  }
  if (options.outputDir && !fs::is_directory(*options.outputDir)) {
    std::cerr << "mivo-convert: -o " << *options.outputDir << ": not a directory\n";
    return 2;
  }

  const DetectionSettings settings = settingsFromControls(options.controls);
  ProgressBar progress;
  bool allConverted = true;
  for (const std::string& path : options.files) {
    allConverted = convertFile(path, options, settings, progress) && allConverted;
  }
  return allConverted ? 0 : 1;
}
