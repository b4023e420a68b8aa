#include "engine/live_clean_tracker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/note_tracker.h"
#include "signals.h"

namespace mivo {
namespace {

constexpr double kRate = 44100;

struct SentOn {
  int note;
  std::int64_t at;
};

// Silence, then tones one after another (legato), then silence.
std::vector<float> tones(const std::vector<double>& hz, std::size_t each) {
  std::vector<float> samples(4410, 0.0f);
  for (const double f : hz) {
    const std::vector<float> tone = testing::sine(f, kRate, each, 0.3);
    samples.insert(samples.end(), tone.begin(), tone.end());
  }
  samples.resize(samples.size() + 8820, 0.0f);
  return samples;
}

std::vector<SentOn> liveCleanOns(const std::vector<float>& samples, std::size_t block) {
  LiveCleanTracker tracker;
  tracker.setSettings(DetectionSettings{});
  tracker.prepare(kRate, kDefaultMinFrequencyHz);
  std::vector<SentOn> ons;
  for (std::size_t start = 0; start < samples.size(); start += block) {
    const std::span<const float> part = std::span<const float>(samples).subspan(start, std::min(block, samples.size() - start));
    tracker.pushSamples(part, [](const HopResult&, std::size_t) {}, [&](const TrackerMessages& messages, std::size_t i) {
      for (const TrackerMessage& m : messages.view()) {
        if (m.kind == MessageKind::On) ons.push_back({m.number, static_cast<std::int64_t>(start + i)});
      }
    });
  }
  return ons;
}

std::vector<SentOn> trackerOns(const std::vector<float>& samples) {
  PitchDetector detector;
  detector.prepare(kRate);
  NoteTracker tracker;
  tracker.setSettings(DetectionSettings{});
  std::vector<SentOn> ons;
  detector.pushSamples(samples, [&](const HopResult& hop, std::size_t i) {
    const HopDecision decision = tracker.judgeHop(hop);
    for (const TrackerMessage& m : decision.messages.view()) {
      if (m.kind == MessageKind::On) ons.push_back({m.number, static_cast<std::int64_t>(i)});
    }
  });
  return ons;
}

// A4, then E5 a fifth above and E4 an octave below it, legato: each note once, each named
// within 50 ms of its start (a leap waits for more readings than a step), and the first, from
// silence, sooner than the note tracker names it.
TEST(LiveCleanTracker, NamesEachNoteOnceAndOneAfterSilenceSoonerThanTheTracker) {
  const std::size_t each = 17640;  // 0.4 s
  const std::vector<float> samples = tones({440, 659.26, 329.63}, each);
  const std::vector<SentOn> live = liveCleanOns(samples, 1024);
  const std::vector<SentOn> today = trackerOns(samples);
  ASSERT_EQ(live.size(), 3u);
  ASSERT_EQ(today.size(), 3u);
  const int notes[] = {69, 76, 64};
  for (std::size_t k = 0; k < 3; ++k) {
    const auto start = static_cast<std::int64_t>(4410 + k * each);
    SCOPED_TRACE("note " + std::to_string(k + 1));
    EXPECT_EQ(live[k].note, notes[k]);
    EXPECT_GT(live[k].at, start);
    EXPECT_LE(live[k].at, start + 2205);
  }
  EXPECT_LT(live[0].at, today[0].at);
}

// The stream's cut into blocks changes nothing: each reading comes at the same sample.
TEST(LiveCleanTracker, GivesTheSameNotesHoweverTheStreamIsCut) {
  const std::vector<float> samples = tones({440, 493.88}, 8820);
  const std::vector<SentOn> whole = liveCleanOns(samples, samples.size());
  for (const std::size_t block : {std::size_t{1}, std::size_t{128}, std::size_t{1000}}) {
    const std::vector<SentOn> cut = liveCleanOns(samples, block);
    ASSERT_EQ(cut.size(), whole.size()) << block;
    for (std::size_t k = 0; k < cut.size(); ++k) {
      EXPECT_EQ(cut[k].note, whole[k].note);
      EXPECT_EQ(cut[k].at, whole[k].at);
    }
  }
}

}  // namespace
}  // namespace mivo
