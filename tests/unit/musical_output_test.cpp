// Rendered signals through the detector and the tracker, with a key and scale and with pitch bend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/note_math.h"
#include "conversion/chunked_hop_run.h"
#include "midi/note_event_recorder.h"
#include "signals.h"

namespace mivo {
namespace {

constexpr double kRate = 44100;

std::vector<NoteEvent> convert(const std::vector<float>& samples, const DetectionSettings& settings) {
  ChunkedHopRun run(kRate, 60);
  NoteEventRecorder recorder(settings);
  for (std::size_t start = 0; start < samples.size(); start += kConversionChunkSize) {
    const std::size_t end = std::min(samples.size(), start + kConversionChunkSize);
    run.push(std::span(samples).subspan(start, end - start),
             [&](const HopResult& hop, std::int64_t position) { recorder.onHop(hop, position); });
  }
  recorder.finish(static_cast<std::int64_t>(samples.size()));
  return recorder.events();
}

std::vector<NoteEvent> ofType(const std::vector<NoteEvent>& events, NoteEventType type) {
  std::vector<NoteEvent> kept;
  std::copy_if(events.begin(), events.end(), std::back_inserter(kept), [&](const NoteEvent& e) { return e.type == type; });
  return kept;
}

std::vector<int> notesOn(const std::vector<NoteEvent>& events) {
  std::vector<int> notes;
  for (const NoteEvent& e : ofType(events, NoteEventType::On)) notes.push_back(e.note);
  return notes;
}

double frequencyOf(double exactMidi) { return A4_FREQ * std::exp2((exactMidi - A4_MIDI) / 12); }

// Notes of 0.3 s with 0.15 s of silence after each.
std::vector<float> line(std::initializer_list<double> exactNotes) {
  std::vector<float> samples;
  for (const double note : exactNotes) {
    const auto tone = testing::sine(frequencyOf(note), kRate, static_cast<std::size_t>(0.3 * kRate));
    samples.insert(samples.end(), tone.begin(), tone.end());
    samples.resize(samples.size() + static_cast<std::size_t>(0.15 * kRate), 0.0f);
  }
  return samples;
}

DetectionSettings scale(int key, ScaleType type) {
  DetectionSettings settings;
  settings.scaleKey = key;
  settings.scaleType = type;
  return settings;
}

TEST(MusicalOutput, ALineSungOffTheScaleIsHeldToIt) {
  // C4, C#4 30 cents flat, E4, F#4 30 cents sharp, G4.
  const auto sung = line({60, 60.7, 64, 66.3, 67});
  EXPECT_EQ(notesOn(convert(sung, DetectionSettings{})), (std::vector<int>{60, 61, 64, 66, 67}));
  EXPECT_EQ(notesOn(convert(sung, scale(0, ScaleType::Major))), (std::vector<int>{60, 60, 64, 67, 67}));
  EXPECT_EQ(notesOn(convert(sung, scale(9, ScaleType::Minor))), (std::vector<int>{60, 60, 64, 67, 67}));
}

TEST(MusicalOutput, VibratoOfThirtyCentsBendsAboutAFifthOfTheRangeOfTwo) {
  // A4 with a vibrato of ±30 cents at 5 Hz, for two seconds.
  std::vector<float> samples(static_cast<std::size_t>(2 * kRate));
  double phase = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += 2 * std::numbers::pi * frequencyOf(69 + 0.3 * std::sin(2 * std::numbers::pi * 5 * t)) / kRate;
    samples[i] = static_cast<float>(0.5 * std::sin(phase));
  }
  DetectionSettings settings;
  settings.pitchBendRange = 2;
  const auto events = convert(samples, settings);
  EXPECT_EQ(notesOn(events), std::vector<int>{69});
  const auto bends = ofType(events, NoteEventType::Bend);
  ASSERT_GT(bends.size(), 100u);
  const auto [low, high] = std::minmax_element(bends.begin(), bends.end(),
                                               [](const NoteEvent& a, const NoteEvent& b) { return a.velocity < b.velocity; });
  // 0.3 of 2 semitones is 1,228.8 steps; the analysis window smooths the peaks a little.
  EXPECT_NEAR(high->velocity - 8192, 1229, 125);
  EXPECT_NEAR(8192 - low->velocity, 1229, 125);
}

TEST(MusicalOutput, ASlideGivesTheNotesAsWithoutBendAndABendThatFollowsIt) {
  // A4 held, a glide of two semitones up over a second, B4 held.
  auto samples = testing::sine(frequencyOf(69), kRate, static_cast<std::size_t>(0.3 * kRate));
  double phase = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(1.6 * kRate); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double note = 69 + 2 * std::clamp(t - 0.3, 0.0, 1.0);
    phase += 2 * std::numbers::pi * frequencyOf(note) / kRate;
    if (t >= 0.3) samples.push_back(static_cast<float>(0.5 * std::sin(phase)));
  }
  DetectionSettings bend;
  bend.pitchBendRange = 2;
  const auto plain = convert(samples, DetectionSettings{});
  const auto bent = convert(samples, bend);
  EXPECT_EQ(ofType(bent, NoteEventType::On), ofType(plain, NoteEventType::On));
  EXPECT_EQ(ofType(bent, NoteEventType::Off), ofType(plain, NoteEventType::Off));
  ASSERT_GE(notesOn(plain).size(), 2u);

  // Within each note the bend rises with the glide: never down by more than a cent (41 steps of a
  // range of two); the first two notes, which the glide leaves, each rise
  // by more than a quarter semitone (1,024 steps) while they sound.
  int notes = 0;
  int previous = -1;
  int first = 0;
  for (const NoteEvent& e : bent) {
    if (e.type == NoteEventType::On) {
      previous = -1;
      ++notes;
    } else if (e.type == NoteEventType::Bend && previous >= 0 && e.velocity != 8192) {
      EXPECT_GE(e.velocity, previous - 41) << "at sample " << e.sampleIndex;
    } else if (e.type == NoteEventType::Off && previous >= 0 && notes < 3) {
      EXPECT_GT(previous - first, 1024) << "the note ending at " << e.sampleIndex;
    }
    if (e.type == NoteEventType::Bend) {
      if (previous < 0) first = e.velocity;
      previous = e.velocity;
    }
  }
}

}  // namespace
}  // namespace mivo
