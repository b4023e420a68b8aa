/*
 * Feeds the stream through one tracker and appends each message it returns to the event list with
 * a stream position. The constructor's messages come first, at 0, then those of run, and finish
 * adds the last ones, so finish belongs after run.
 */
#include "tools/mivo_convert/live_clean_run.h"

#include "conversion/chunked_hop_run.h"

namespace mivo {

LiveCleanRun::LiveCleanRun(const DetectionSettings& settings, double sampleRate, double minFrequencyHz) {
  tracker_.setSettings(settings);
  tracker_.prepare(sampleRate, minFrequencyHz);
  record(tracker_.restartBendStream(), 0);
}

void LiveCleanRun::record(const TrackerMessages& messages, std::int64_t position) {
  for (const TrackerMessage& m : messages.view()) events_.push_back({m.kind, m.number, m.value, position});
}

void LiveCleanRun::run(const MonoReader& read, const ProgressSink& onProgress) {
  std::vector<float> chunk(kConversionChunkSize);
  std::int64_t pushed = 0;
  while (true) {
    const std::size_t got = read(chunk);
    if (got == 0) break;
    // The index i counts from the chunk's start, so pushed must still hold only the earlier
    // chunks' samples here: after 4096 samples, i = 10 is recorded at 4106.
    tracker_.pushSamples(
        std::span<const float>(chunk).first(got), [](const HopResult&, std::size_t) {},
        [&](const TrackerMessages& messages, std::size_t i) { record(messages, pushed + static_cast<std::int64_t>(i)); });
    pushed += static_cast<std::int64_t>(got);
    if (onProgress) onProgress(pushed);
  }
}

void LiveCleanRun::finish(std::int64_t length) { record(tracker_.finish().messages, length); }

}  // namespace mivo
