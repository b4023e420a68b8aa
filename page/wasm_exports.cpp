// The engine's exports to the page. Plain C functions over linear memory: the JS face in
// page/engine.js copies samples in and results out, and keeps the engine's method names.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/detection_settings.h"
#include "engine/live_clean_tracker.h"
#include "engine/note_math.h"
#include "engine/note_tracker.h"
#include "engine/pitch_bend.h"
#include "engine/pitch_detector.h"
#include "engine/scale.h"
#include "engine/tracker_message.h"
#include "engine/velocity.h"
#include "conversion/downmix.h"
#include "engine/hop_log.h"
#include "engine/note_cleanup.h"
#include "conversion/sample_rate_range.h"
#include "midi/beat_placement.h"
#include "midi/grid_snap.h"
#include "midi/midi_file.h"
#include "midi/tempo_finder.h"

#define WASM_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

using namespace mivo;

// The largest block the page pushes at once (a conversion chunk); longer blocks are split by the
// JS face, so the buffers below are sized once, at prepare.
constexpr std::size_t kMaxBlock = 65536;
// A hop's record, read by page/engine/hop_record.js, whose offsets these are. The integer-path
// flag is there for the conversion to report: a browser's decoder decides whether 16-bit files
// reach that path.
enum HopField : std::size_t { kIndex, kHasPitch, kFrequencyHz, kConfidence, kRms, kIntegerPath, kHopFields };

struct Detector {
  PitchDetector detector;
  std::vector<float> input;
  std::vector<double> hops;
};

// The live rules of "Clean Up Notes" with the detector they read from: the hops as a detector's,
// and what the port gets in messages of three numbers, as a tracker's (kind, number, value).
struct LiveClean {
  LiveCleanTracker tracker;
  std::vector<float> input;
  std::vector<double> hops;
  std::vector<int> messages;
};

// Room for the hop records of a block of kMaxBlock at this hop.
std::vector<double> hopRecords(int hopSize) {
  const std::size_t maxHops = kMaxBlock / static_cast<std::size_t>(std::max(hopSize, 1)) + 1;
  return std::vector<double>(maxHops * kHopFields, 0.0);
}

void writeHopRecord(double* record, const HopResult& hop, std::size_t index, const PitchDetector& detector) {
  record[kIndex] = static_cast<double>(index);
  record[kHasPitch] = hop.hasPitch ? 1 : 0;
  record[kFrequencyHz] = hop.frequencyHz;
  record[kConfidence] = hop.confidence;
  record[kRms] = hop.rms;
  record[kIntegerPath] = detector.analyser().tookIntegerPath() ? 1 : 0;
}

// Room for a text or a short byte string handed back to the page.
alignas(double) std::uint8_t scratch[64];
double settingsRecord[12];
// What a tracker sends, three numbers a message: kind (MessageKind's order), number, value.
int messageRecords[TrackerMessages::kCapacity * 3];
Bytes builtFile;
// What midi_build placed on the file's beats, for the preview to show the file's own notes.
PlacedEvents placedEvents;
std::vector<double> eventRecords;
std::vector<float> mono;
std::vector<float> channelBuffer;

}  // namespace

WASM_EXPORT(scratch_buffer) std::uint8_t* scratchBuffer() { return scratch; }

// Facts the page takes from the engine, so that each is written once.
WASM_EXPORT(default_min_frequency_hz) double defaultMinFrequencyHz() { return kDefaultMinFrequencyHz; }
WASM_EXPORT(highest_sample_rate) int highestSampleRate() { return kHighestSampleRate; }
WASM_EXPORT(bend_centre) int bendCentre() { return kBendCentre; }
// The number of each kind of message, as the tracker's and the event records hold it.
WASM_EXPORT(message_kind_on) int messageKindOn() { return static_cast<int>(MessageKind::On); }
WASM_EXPORT(message_kind_off) int messageKindOff() { return static_cast<int>(MessageKind::Off); }
WASM_EXPORT(message_kind_control) int messageKindControl() { return static_cast<int>(MessageKind::Control); }
WASM_EXPORT(message_kind_bend) int messageKindBend() { return static_cast<int>(MessageKind::Bend); }

WASM_EXPORT(detector_create) Detector* detectorCreate() { return new Detector(); }

WASM_EXPORT(detector_destroy) void detectorDestroy(Detector* d) { delete d; }

WASM_EXPORT(detector_prepare) void detectorPrepare(Detector* d, double sampleRate, double minFrequencyHz) {
  d->detector.prepare(sampleRate, minFrequencyHz);
  d->input.assign(kMaxBlock, 0.0f);
  d->hops = hopRecords(d->detector.hopSize());
}

WASM_EXPORT(detector_input) float* detectorInput(Detector* d) { return d->input.data(); }
WASM_EXPORT(detector_hops) double* detectorHops(Detector* d) { return d->hops.data(); }
WASM_EXPORT(detector_max_block) int detectorMaxBlock() { return static_cast<int>(kMaxBlock); }
WASM_EXPORT(detector_window_size) int detectorWindowSize(Detector* d) { return d->detector.windowSize(); }
WASM_EXPORT(detector_hop_size) int detectorHopSize(Detector* d) { return d->detector.hopSize(); }

// Pushes `count` samples from the input buffer; returns how many hop records it wrote.
WASM_EXPORT(detector_push) int detectorPush(Detector* d, int count) {
  std::size_t written = 0;
  d->detector.pushSamples(std::span<const float>(d->input.data(), static_cast<std::size_t>(count)),
                          [&](const HopResult& hop, std::size_t index) {
                            writeHopRecord(d->hops.data() + written++ * kHopFields, hop, index, d->detector);
                          });
  return static_cast<int>(written);
}

WASM_EXPORT(tracker_create) NoteTracker* trackerCreate() { return new NoteTracker(); }

WASM_EXPORT(tracker_destroy) void trackerDestroy(NoteTracker* t) { delete t; }

// A detection settings record as the exports take it, field by field (note_tracker.js, settingsArguments).
static DetectionSettings settingsOf(double noiseGate, double minConfidence, double pitchToleranceCents, int attackHops,
                                    int releaseHops, int transposeSemitones, int midiChannel, int fixedVelocity,
                                    int fixedVelocityValue, int scaleKey, int scaleType, int pitchBendRange) {
  return {noiseGate,          minConfidence, pitchToleranceCents, attackHops,
          releaseHops,        transposeSemitones, midiChannel,   fixedVelocity != 0,
          fixedVelocityValue, scaleKey,      static_cast<ScaleType>(scaleType), pitchBendRange};
}

WASM_EXPORT(tracker_set_settings)
void trackerSetSettings(NoteTracker* t, double noiseGate, double minConfidence, double pitchToleranceCents,
                        int attackHops, int releaseHops, int transposeSemitones, int midiChannel,
                        int fixedVelocity, int fixedVelocityValue, int scaleKey, int scaleType, int pitchBendRange) {
  t->setSettings(settingsOf(noiseGate, minConfidence, pitchToleranceCents, attackHops, releaseHops,
                            transposeSemitones, midiChannel, fixedVelocity, fixedVelocityValue, scaleKey, scaleType,
                            pitchBendRange));
}

WASM_EXPORT(tracker_messages) int* trackerMessages() { return messageRecords; }

// The exports below write what the tracker sends at tracker_messages and return how many messages.
static int writeMessages(const TrackerMessages& messages) {
  int* record = messageRecords;
  for (const TrackerMessage& m : messages.view()) {
    *record++ = static_cast<int>(m.kind);
    *record++ = m.number;
    *record++ = m.value;
  }
  return static_cast<int>(messages.view().size());
}

WASM_EXPORT(tracker_process_hop)
int trackerProcessHop(NoteTracker* t, int hasPitch, double frequencyHz, double confidence, double rms) {
  return writeMessages(t->judgeHop({hasPitch != 0, frequencyHz, confidence, rms}).messages);
}

// Ends everything: the note-off of a sounding note, and its bend centred.
WASM_EXPORT(tracker_finish) int trackerFinish(NoteTracker* t) { return writeMessages(t->finish().messages); }

WASM_EXPORT(tracker_restart_bend_stream) int trackerRestartBendStream(NoteTracker* t) {
  return writeMessages(t->restartBendStream());
}

WASM_EXPORT(tracker_follow_bend_range) int trackerFollowBendRange(NoteTracker* t) {
  return writeMessages(t->followBendRange());
}

WASM_EXPORT(live_clean_create) LiveClean* liveCleanCreate() { return new LiveClean(); }

WASM_EXPORT(live_clean_destroy) void liveCleanDestroy(LiveClean* c) { delete c; }

WASM_EXPORT(live_clean_set_settings)
void liveCleanSetSettings(LiveClean* c, double noiseGate, double minConfidence, double pitchToleranceCents,
                          int attackHops, int releaseHops, int transposeSemitones, int midiChannel, int fixedVelocity,
                          int fixedVelocityValue, int scaleKey, int scaleType, int pitchBendRange) {
  c->tracker.setSettings(settingsOf(noiseGate, minConfidence, pitchToleranceCents, attackHops, releaseHops,
                                    transposeSemitones, midiChannel, fixedVelocity, fixedVelocityValue, scaleKey,
                                    scaleType, pitchBendRange));
}

WASM_EXPORT(live_clean_prepare) void liveCleanPrepare(LiveClean* c, double sampleRate, double minFrequencyHz) {
  c->tracker.prepare(sampleRate, minFrequencyHz);
  c->input.assign(kMaxBlock, 0.0f);
  c->hops = hopRecords(c->tracker.detector().hopSize());
  const std::size_t maxReadings = kMaxBlock / c->tracker.readingStep() + 1;
  c->messages.reserve(maxReadings * TrackerMessages::kCapacity * 3);
}

WASM_EXPORT(live_clean_input) float* liveCleanInput(LiveClean* c) { return c->input.data(); }
WASM_EXPORT(live_clean_hops) double* liveCleanHops(LiveClean* c) { return c->hops.data(); }
WASM_EXPORT(live_clean_messages) int* liveCleanMessages(LiveClean* c) { return c->messages.data(); }
WASM_EXPORT(live_clean_message_count) int liveCleanMessageCount(LiveClean* c) {
  return static_cast<int>(c->messages.size() / 3);
}
WASM_EXPORT(live_clean_window_size) int liveCleanWindowSize(LiveClean* c) { return c->tracker.detector().windowSize(); }
WASM_EXPORT(live_clean_hop_size) int liveCleanHopSize(LiveClean* c) { return c->tracker.detector().hopSize(); }
WASM_EXPORT(live_clean_sounding_hz) double liveCleanSoundingHz(LiveClean* c) { return c->tracker.soundingHz(); }

// Pushes `count` samples from the input buffer; returns how many hop records it wrote, and leaves
// the block's messages at live_clean_messages.
WASM_EXPORT(live_clean_push) int liveCleanPush(LiveClean* c, int count) {
  std::size_t written = 0;
  c->messages.clear();
  c->tracker.pushSamples(
      std::span<const float>(c->input.data(), static_cast<std::size_t>(count)),
      [&](const HopResult& hop, std::size_t index) {
        writeHopRecord(c->hops.data() + written++ * kHopFields, hop, index, c->tracker.detector());
      },
      [&](const TrackerMessages& messages, std::size_t) {
        for (const TrackerMessage& m : messages.view()) {
          c->messages.insert(c->messages.end(), {static_cast<int>(m.kind), m.number, m.value});
        }
      });
  return static_cast<int>(written);
}

// The exports below write at tracker_messages, as the tracker's do.
WASM_EXPORT(live_clean_finish) int liveCleanFinish(LiveClean* c) { return writeMessages(c->tracker.finish().messages); }
WASM_EXPORT(live_clean_restart_bend_stream) int liveCleanRestartBendStream(LiveClean* c) {
  return writeMessages(c->tracker.restartBendStream());
}
WASM_EXPORT(live_clean_follow_bend_range) int liveCleanFollowBendRange(LiveClean* c) {
  return writeMessages(c->tracker.followBendRange());
}

WASM_EXPORT(velocity_from_rms) int velocityFromRmsExport(double rms) { return velocityFromRms(rms); }

WASM_EXPORT(midi_note_from_frequency) double midiNoteFromFrequencyExport(double freq) {
  return midiNoteFromFrequency(freq);
}

// Writes the name into the scratch buffer; returns its length.
WASM_EXPORT(note_name_from_midi_note) int noteNameExport(double n) {
  const std::string name = noteNameFromMidiNote(static_cast<std::int64_t>(n));
  std::memcpy(scratch, name.data(), name.size());
  return static_cast<int>(name.size());
}

// The key or scale named by the `length` characters in the scratch buffer, or -1 for none.
WASM_EXPORT(scale_key_from_name) int scaleKeyFromNameExport(int length) {
  return scaleKeyFromName({reinterpret_cast<const char*>(scratch), static_cast<std::size_t>(length)}).value_or(-1);
}
WASM_EXPORT(scale_type_from_name) int scaleTypeFromNameExport(int length) {
  const auto type = scaleTypeFromName({reinterpret_cast<const char*>(scratch), static_cast<std::size_t>(length)});
  return type ? static_cast<int>(*type) : -1;
}

WASM_EXPORT(settings_from_controls)
double* settingsFromControlsExport(double sensitivity, double gateDb, int transpose, int midiChannel,
                                   int fixedVelocity, int fixedVelocityValue, int scaleKey, int scaleType,
                                   int pitchBendRange) {
  const DetectionSettings s =
      settingsFromControls({sensitivity, gateDb, transpose, midiChannel, fixedVelocity != 0, fixedVelocityValue,
                            scaleKey, static_cast<ScaleType>(scaleType), pitchBendRange});
  const double fields[] = {s.noiseGate,          s.minConfidence, s.pitchToleranceCents,
                           double(s.attackHops), double(s.releaseHops), double(s.transposeSemitones),
                           double(s.midiChannel), s.fixedVelocity ? 1.0 : 0.0, double(s.fixedVelocityValue),
                           double(s.scaleKey), double(static_cast<int>(s.scaleType)), double(s.pitchBendRange)};
  std::memcpy(settingsRecord, fields, sizeof fields);
  return settingsRecord;
}

// Writes the quantity into the scratch buffer; returns its length.
WASM_EXPORT(encode_var_len) int encodeVarLenExport(double value) {
  const Bytes bytes = encodeVarLen(static_cast<std::uint32_t>(value));
  std::memcpy(scratch, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

// Room for `count` event records: type (MessageKind's order), note, velocity, sampleIndex.
constexpr std::size_t kEventFields = 4;
WASM_EXPORT(midi_events_buffer) double* midiEventsBuffer(int count) {
  eventRecords.assign(static_cast<std::size_t>(count) * kEventFields, 0.0);
  return eventRecords.data();
}

// The first `count` event records as note events; none when there are not that many or one has a
// kind the engine does not send.
static std::optional<std::vector<NoteEvent>> eventsFromRecords(int count) {
  if (count < 0 || static_cast<std::size_t>(count) > eventRecords.size() / kEventFields) return std::nullopt;
  std::vector<NoteEvent> events(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < events.size(); ++i) {
    const double* r = eventRecords.data() + i * kEventFields;
    const double kind = r[0];
    if (!(kind == std::trunc(kind) && kind >= 0 && kind <= static_cast<double>(MessageKind::Bend))) return std::nullopt;
    events[i] = {static_cast<NoteEventType>(static_cast<int>(r[0])), static_cast<int>(r[1]), static_cast<int>(r[2]),
                 static_cast<std::int64_t>(r[3])};
  }
  return events;
}

// Replaces the event records with `events`; returns their count.
static int writeEventRecords(const std::vector<NoteEvent>& events) {
  eventRecords.assign(events.size() * kEventFields, 0.0);
  for (std::size_t i = 0; i < events.size(); ++i) {
    double* r = eventRecords.data() + i * kEventFields;
    r[0] = static_cast<int>(events[i].type);
    r[1] = events[i].note;
    r[2] = events[i].velocity;
    r[3] = static_cast<double>(events[i].sampleIndex);
  }
  return static_cast<int>(events.size());
}

// The tick at which a file on a clock of ticksPerSecond places an event at a sample position.
WASM_EXPORT(midi_tick_of) double midiTickOfRecord(double sampleIndex, double sampleRate, double ticksPerSecond) {
  return midiTickOf(static_cast<std::int64_t>(sampleIndex), sampleRate, ticksPerSecond);
}

// A file's tempo at scratch_buffer, as [bpm, ticks per second, ticks per quarter, microseconds per
// quarter, the meter's beats (0 without a Time Signature event) and unit, the rest in samples].
static double* writeTempoRecord(const FileTempo& tempo, std::int64_t restSamples) {
  const double fields[] = {tempo.bpm,
                           ticksPerSecond(tempo.bpm),
                           kMidiTicksPerQuarter,
                           static_cast<double>(microsecondsPerQuarter(tempo.bpm)),
                           tempo.meter ? static_cast<double>(tempo.meter->beats) : 0,
                           tempo.meter ? static_cast<double>(tempo.meter->unit) : 0,
                           static_cast<double>(restSamples)};
  static_assert(sizeof fields <= sizeof scratch);
  std::memcpy(scratch, fields, sizeof fields);
  return reinterpret_cast<double*>(scratch);
}

// The tempo of a file written without one chosen: 120 bpm, no time signature, no rest.
WASM_EXPORT(midi_default_tempo) double* midiDefaultTempo() { return writeTempoRecord({}, 0); }

// Snap to Grid's step in quarter notes for the grid named by the `length` characters in the
// scratch buffer ("1/16", "1/8T"), or -1 for none.
WASM_EXPORT(grid_step_in_quarters) double gridStepInQuartersExport(int length) {
  return gridStepInQuarters({reinterpret_cast<const char*>(scratch), static_cast<std::size_t>(length)}).value_or(-1);
}

// The notes the next midi_build finds the tempo from, kept from the `count` event records; 0, or
// -1 for records that eventsFromRecords refuses.
static std::optional<std::vector<NoteEvent>> beatNotes;
WASM_EXPORT(midi_keep_beat_notes) int midiKeepBeatNotes(int count) {
  beatNotes = eventsFromRecords(count);
  return beatNotes ? 0 : -1;
}

// Builds the file from the event records; returns its length (the bytes at midi_file_bytes), or -1
// for records that eventsFromRecords refuses.
// The events are placed on the file's beats as mivo-convert places them: bpm 0 finds the tempo
// (--tempo auto) from the notes midi_keep_beat_notes kept, or else from the events; gridQuarters 0
// is no grid, strength is 0 to 1.
WASM_EXPORT(midi_build)
int midiBuild(int count, double sampleRate, int midiChannel, double bpm, int meterBeats, int meterUnit,
              double gridQuarters, double strength) {
  const std::optional<std::vector<NoteEvent>> kept = std::exchange(beatNotes, std::nullopt);
  const std::optional<std::vector<NoteEvent>> events = eventsFromRecords(count);
  if (!events) return -1;
  DetectionSettings settings;
  settings.midiChannel = midiChannel;
  BeatChoice choice;
  choice.findTempo = bpm == 0;
  if (bpm != 0) choice.bpm = bpm;
  choice.meter = {meterBeats, meterUnit};
  if (gridQuarters != 0) choice.gridQuarters = gridQuarters;
  choice.strength = strength;
  placedEvents = placeOnBeats(*events, sampleRate, choice, kept ? *kept : *events);
  builtFile = buildMidiFile(placedEvents.events, sampleRate, settings, placedEvents.tempo);
  return static_cast<int>(builtFile.size());
}

// The events of the file midi_build built last, as they are placed in it: their count, and their
// event records, which replace those given.
WASM_EXPORT(midi_placed_count) int midiPlacedCount() { return static_cast<int>(placedEvents.events.size()); }
WASM_EXPORT(midi_placed_events) double* midiPlacedEvents() {
  writeEventRecords(placedEvents.events);
  return eventRecords.data();
}

// The tempo of the file midi_build built last, as midi_default_tempo gives it.
WASM_EXPORT(midi_placed_tempo) double* midiPlacedTempo() {
  return writeTempoRecord(placedEvents.tempo, placedEvents.restSamples);
}

// The tempo found from the `count` event records' onsets, as [steady (0 or 1), bpm, first beat
// in seconds, confidence] at scratch_buffer; -1 for records that eventsFromRecords refuses.
WASM_EXPORT(find_tempo) int findTempoExport(int count, double sampleRate) {
  const std::optional<std::vector<NoteEvent>> events = eventsFromRecords(count);
  if (!events) return -1;
  const TempoEstimate found = findTempo(*events, sampleRate);
  const double fields[] = {found.steady ? 1.0 : 0.0, found.bpm, found.firstBeatSeconds, found.confidence};
  std::memcpy(scratchBuffer(), fields, sizeof fields);
  return 0;
}
WASM_EXPORT(midi_file_bytes) std::uint8_t* midiFileBytes() { return builtFile.data(); }

// The hops that a tracker was given, for the clean-up (engine/hop_log.h).
WASM_EXPORT(hop_log_create) HopLog* hopLogCreate() { return new HopLog(); }
WASM_EXPORT(hop_log_destroy) void hopLogDestroy(HopLog* log) { delete log; }

WASM_EXPORT(hop_log_set_settings)
void hopLogSetSettings(HopLog* log, double noiseGate, double minConfidence, double pitchToleranceCents, int attackHops,
                       int releaseHops, int transposeSemitones, int midiChannel, int fixedVelocity,
                       int fixedVelocityValue, int scaleKey, int scaleType, int pitchBendRange) {
  log->setSettings(settingsOf(noiseGate, minConfidence, pitchToleranceCents, attackHops, releaseHops,
                              transposeSemitones, midiChannel, fixedVelocity, fixedVelocityValue, scaleKey, scaleType,
                              pitchBendRange));
}

WASM_EXPORT(hop_log_add)
void hopLogAdd(HopLog* log, int hasPitch, double frequencyHz, double confidence, double rms, double position,
               double hopSize, double windowSize) {
  log->add({hasPitch != 0, frequencyHz, confidence, rms}, position, {hopSize, windowSize});
}

// Cleans up the `count` event records at midi_events_buffer over the log's hops; the result replaces
// the event records (at cleaned_events) and its count is returned, or -1 for records that
// eventsFromRecords refuses.
WASM_EXPORT(clean_up_notes) int cleanUpNotesExport(const HopLog* log, int count, double sampleRate) {
  const std::optional<std::vector<NoteEvent>> events = eventsFromRecords(count);
  if (!events) return -1;
  return writeEventRecords(cleanUpNotes(*events, *log, sampleRate));
}
WASM_EXPORT(cleaned_events) double* cleanedEvents() { return eventRecords.data(); }

// Sizes the mix for `frames` samples and returns the buffer into which the page copies each
// channel before calling downmix_add.
WASM_EXPORT(downmix_begin) float* downmixBegin(int frames) {
  mono.assign(static_cast<std::size_t>(frames), 0.0f);
  channelBuffer.assign(static_cast<std::size_t>(frames), 0.0f);
  return channelBuffer.data();
}

// Adds the channel in the buffer into the mix (one channel alone is copied as it is).
WASM_EXPORT(downmix_add) void downmixAdd(int channelCount) {
  if (channelCount == 1) {
    mono = channelBuffer;
  } else {
    addChannelToMono(mono, channelBuffer.data(), 1, channelCount);
  }
}

WASM_EXPORT(downmix_result) float* downmixResult() { return mono.data(); }

// Gives the memory of a long file back once the page holds its copy of the mix.
WASM_EXPORT(downmix_end) void downmixEnd() {
  std::vector<float>().swap(channelBuffer);
  std::vector<float>().swap(mono);
}
