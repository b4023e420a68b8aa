#include "engine/note_cleanup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/pitch_bend.h"
#include "engine/velocity.h"

namespace mivo {

namespace {

// A note heard for less than this, counting only the hops that name it, is a stray (an octave
// blip, the passing pitch of a change, a flicker).
constexpr double kStraySeconds = 0.06;
constexpr double kOctaveStraySeconds = 0.12;
// A note named by fewer hops was still played when it has an attack of its own (its level
// rises this much from a low point just before it), or when this many hops in a row name it at
// one pitch, within a quarter of a semitone (in the log's steps).
constexpr std::size_t kAttackedSupport = 3;
constexpr double kStrayAttackRise = 3.0;
constexpr std::size_t kSteadySupport = 5;
constexpr int kSteadySpread = HopLog::kPitchSteps / 4;
// A sharp attack's level rises at least this much from its low point to the first hop that names
// the note; the window before that hop then holds the note's start.
constexpr double kSharpAttackRise = 4.0;
// How long a sound takes to be named, in windows from a sharp attack, is read from the file; a
// note with no attack to find began that long before the first hop that names it, with the
// excess over one window counted this many times (the sounds that speak slowly swell slowly, and
// a note without an attack is named later than one with), and at most this many windows.
constexpr double kSlowSpeakingWeight = 2.0;
constexpr double kMostSpeakingWindows = 3.0;
// From its low point to the first hop that names it, an attack's level rises at least this much.
constexpr double kAttackRise = 1.5;
// A held note whose level falls below this share of the level around it and comes back was
// played again: the tracker held on through the gap.
constexpr double kGapDip = 0.35;
// The first hop after a note stops being named has this share of its window in the next note.
constexpr double kBridgeShare = 0.5;
// A note that ends in silence ends this many windows before the last hop that names it: that hop
// holds little of the note, since the silence beside a tone spoils neither its period nor, with
// the gate far below the note, its level. (Measured on rendered instruments: ending notes at that
// hop instead finds a tenth fewer of their ends.)
constexpr double kTailWindows = 1.0;

struct Note {
  std::size_t origin;  // the tracker's note it comes from, whose bends it keeps
  int pitch;
  int velocity;
  std::size_t decidedHop;     // the hop of the tracker's note-on
  std::size_t endHop;         // the hop of its note-off; the hop count at the stream's end
  std::size_t evidenceStart;  // the first hop of the unbroken run that names the note
  std::int64_t on;
  std::int64_t off;
  bool kept = true;
  bool endsInSilence = true;  // before the next note began, the tracker or its level fell silent
};

class Cleanup {
 public:
  Cleanup(std::span<const NoteEvent> events, const HopLog& hops, double sampleRate)
      : events_(events), hops_(hops), strayLength_(kStraySeconds * sampleRate),
        octaveStrayLength_(kOctaveStraySeconds * sampleRate) {
    collectNotes();
  }

  std::vector<NoteEvent> run() {
    if (hops_.size() > 0) {
      splitRepeats();
      takeOutStrays();
      placeOnsets();
      placeEnds();
    }
    return rebuild();
  }

 private:
  std::size_t hopAt(std::int64_t position) const { return hops_.firstAtOrAfter(position); }
  std::size_t hopCount() const { return hops_.size(); }
  int label(std::size_t k) const { return hops_.note(k); }
  double rms(std::size_t k) const { return hops_.level(k); }
  std::int64_t windowsBefore(std::size_t k, double windows) const {
    return hops_.position(k) -
           static_cast<std::int64_t>(std::lround(windows * hops_.sizing(k).window));
  }
  // Hops back from hop k, to find an attack: a window and a half of the detector that found it.
  std::size_t reachFrom(std::size_t k) const {
    const HopSizing sizing = hops_.sizing(k);
    return static_cast<std::size_t>(std::ceil(1.5 * sizing.window / sizing.hop));
  }

  void collectNotes() {
    for (const NoteEvent& e : events_) {
      if (e.type == NoteEventType::On) {
        // The run that names the note goes back through its soft start under the gate, whose
        // level falls going back, but not into the tail of an earlier note of the same pitch.
        const std::size_t decided = hopAt(e.sampleIndex);
        const Note* before = notes_.empty() ? nullptr : &notes_.back();
        const std::size_t floor = !before                   ? 0
                                  : before->pitch == e.note ? hopAt(before->off)
                                                            : before->decidedHop + 1;
        std::size_t start = std::min(decided, hopCount());
        while (start > floor && (label(start - 1) == e.note ||
                                 (start < hopCount() && hops_.faintNote(start - 1) == e.note &&
                                  rms(start - 1) <= rms(start)))) {
          --start;
        }
        notes_.push_back({notes_.size(), e.note, e.velocity, decided, hopCount(), start,
                          e.sampleIndex, e.sampleIndex});
      } else if (e.type == NoteEventType::Off && !notes_.empty()) {
        notes_.back().off = e.sampleIndex;
        notes_.back().endHop = hopAt(e.sampleIndex);
      }
    }
  }

  // The first hop at or after `from` and before the note's end that names it.
  std::optional<std::size_t> nextEvidence(const Note& n, std::size_t from) const {
    for (std::size_t k = from; k < std::min(n.endHop, hopCount()); ++k) {
      if (label(k) == n.pitch) return k;
    }
    return std::nullopt;
  }

  // A note the tracker held through a gap, where the level fell away and came back with the
  // note named again, is two notes.
  void splitRepeats() {
    std::vector<Note> split;
    for (Note n : notes_) {
      double peak = 0;
      const std::size_t end = std::min(n.endHop, hopCount());
      for (std::size_t k = n.evidenceStart; k < end; ++k) {
        peak = std::max(peak, rms(k));
        if (rms(k) >= kGapDip * peak) continue;
        std::size_t valley = k;
        while (valley + 1 < end && rms(valley + 1) < rms(valley)) ++valley;
        const std::size_t reach = reachFrom(valley);
        std::size_t back = valley + 1;
        while (back < end && back - valley <= reach && rms(back) < kGapDip * peak) ++back;
        const std::optional<std::size_t> named = nextEvidence(n, back);
        if (back - valley > reach || back >= end || !named || *named - valley > reach) {
          k = valley;
          continue;
        }
        Note first = n;
        first.endHop = valley;
        first.off = hops_.position(valley);
        split.push_back(first);
        n.evidenceStart = *named;
        n.decidedHop = *named;
        n.on = hops_.position(*named);
        if (!hops_.fixedVelocity(*named)) n.velocity = velocityFromRms(rms(*named));
        peak = 0;
        k = *named;
      }
      split.push_back(n);
    }
    notes_ = std::move(split);
  }

  // The hops that name the note, from its run's start to its end, and the time they span.
  struct Support {
    std::size_t hops = 0;
    double length = 0;
  };
  Support support(const Note& n) const {
    Support heard;
    for (std::size_t k = n.evidenceStart; k < std::min(n.endHop, hopCount()); ++k) {
      if (label(k) != n.pitch) continue;
      ++heard.hops;
      heard.length += hops_.sizing(k).hop;
    }
    return heard;
  }

  // Enough hops in a row name the note at one steady pitch: it was held, if briefly, not passed
  // through on the way to another.
  bool hasSteadyPitch(const Note& n) const {
    std::size_t run = 0;
    int low = 0;
    int high = 0;
    for (std::size_t k = n.evidenceStart; k < std::min(n.endHop, hopCount()); ++k) {
      if (label(k) != n.pitch) {
        run = 0;
        continue;
      }
      const int pitch = hops_.pitchOffset(k);
      if (run > 0 && std::max(high, pitch) - std::min(low, pitch) <= kSteadySpread) {
        low = std::min(low, pitch);
        high = std::max(high, pitch);
        ++run;
      } else {
        low = high = pitch;
        run = 1;
      }
      if (run >= kSteadySupport) return true;
    }
    return false;
  }

  void takeOutStrays() {
    Note* previous = nullptr;
    for (std::size_t i = 0; i < notes_.size(); ++i) {
      Note& n = notes_[i];
      if (!n.kept) continue;  // merged into the note before it
      Note* next = i + 1 < notes_.size() ? &notes_[i + 1] : nullptr;
      const bool joinsPrevious = previous && previous->off == n.on;
      const bool joinsNext = next && n.off == next->on;
      const Support heard = support(n);
      // A note an octave from the one it joins, and heard for less, is that note's attack or a
      // flicker of it: the detector took a harmonic or the octave below for the fundamental.
      const auto octaveOf = [&](const Note& other) {
        const int apart = std::abs(other.pitch - n.pitch);
        return (apart == 12 || apart == 24) && heard.length < octaveStrayLength_ &&
               heard.length < support(other).length;
      };
      const bool octaveBlip =
          (joinsNext && octaveOf(*next)) || (joinsPrevious && octaveOf(*previous));
      const auto played = [&] {
        return heard.length >= strayLength_ || hasSteadyPitch(n) ||
               (heard.hops >= kAttackedSupport &&
                attackOf(n, floorHopOf(n, previous)).rises(kStrayAttackRise));
      };
      if (!octaveBlip && played()) {
        previous = &n;
        continue;
      }
      n.kept = false;
      // The tail of the note before, lifted over the gate by the next note's attack, is no start
      // of the next note. A stray a few semitones from the next note may be a note played too
      // short to hear out: the next note keeps its own start. One an octave or more from it is
      // the next note's attack heard wrong: the next note sounds from where the stray began.
      const bool echo = previous && previous->pitch == n.pitch;
      const int fromNext = next ? std::abs(next->pitch - n.pitch) : 0;
      if (joinsNext && joinsPrevious && previous->pitch == next->pitch) {
        // A flicker away from a held note and back: one note.
        previous->off = next->off;
        previous->endHop = next->endHop;
        next->kept = false;
      } else if (joinsNext && !echo && fromNext >= 12) {
        next->evidenceStart = std::min(next->evidenceStart, n.evidenceStart);
        next->on = n.on;
      } else if (joinsPrevious) {
        previous->off = n.off;
        previous->endHop = n.endHop;
      }
    }
  }

  // The last hop before `before` that names the note, or `before` when none does.
  std::size_t lastEvidence(const Note& n, std::size_t before) const {
    for (std::size_t k = std::min(before, hopCount()); k > n.evidenceStart; --k) {
      if (label(k - 1) == n.pitch) return k - 1;
    }
    return before;
  }

  // The first hop that names the note, the hop where the level last stood lowest before it
  // (within reach, after floorHop), and how many times the level rose from there.
  struct Attack {
    std::size_t named;
    std::size_t low;
    double rise;
    bool rises(double by) const { return low < named && rise >= by; }
  };

  Attack attackOf(const Note& n, std::size_t floorHop) const {
    const std::size_t e = std::min(n.evidenceStart, hopCount() - 1);
    const std::size_t reach = reachFrom(e);
    std::size_t valley = e;
    for (std::size_t k = e; k > floorHop && e - k < reach; --k) {
      if (rms(k - 1) < rms(valley)) valley = k - 1;
    }
    return {e, valley, rms(e) / std::max(rms(valley), 1e-12)};
  }

  std::size_t floorHopOf(const Note& n, const Note* previous) const {
    return previous ? std::min(previous->decidedHop + 1, n.evidenceStart) : 0;
  }

  // How long, in windows, the file's sounds take from a sharp attack to being named: the upper
  // quartile over its sharply attacked notes (their delays come in whole hops, and a few are named
  // early by luck), never under a window. A slowly speaking sound (a choir, a bow) is named late,
  // and its notes without an attack to find began that much earlier too.
  double speakingWindows() const {
    std::vector<double> delays;
    const Note* previous = nullptr;
    for (const Note& n : notes_) {
      if (!n.kept) continue;
      const Attack a = attackOf(n, floorHopOf(n, previous));
      if (a.rises(kSharpAttackRise))
        delays.push_back(static_cast<double>(hops_.position(a.named) - hops_.position(a.low)) /
                         hops_.sizing(a.named).window);
      previous = &n;
    }
    if (delays.empty()) return 1;
    const auto quartile = delays.begin() + static_cast<std::ptrdiff_t>(delays.size() * 3 / 4);
    std::nth_element(delays.begin(), quartile, delays.end());
    return std::clamp(1 + kSlowSpeakingWeight * (*quartile - 1), 1.0, kMostSpeakingWindows);
  }

  // Where the note began: at its attack, when the level climbs to the note from a low point
  // within the reach of the first hop that names it; otherwise as long before that hop as the
  // file's sounds take to be named. The window that ends at the low point holds (almost) nothing
  // of the note, the next one holds its start: an attack swells, so the note begins near the low
  // point's end.
  std::int64_t onsetOf(const Note& n, const Note* previous, double speaking) const {
    const Attack a = attackOf(n, floorHopOf(n, previous));
    const std::size_t e = a.named;
    if (a.rises(kSharpAttackRise)) return std::min(windowsBefore(e, 1), hops_.position(a.low));
    const std::int64_t named = windowsBefore(e, speaking);
    if (a.rises(kAttackRise)) return std::min(named, hops_.position(a.low));
    // A change through hops that name nothing, with no fall of the level between: the new note
    // began as the old one stopped being named.
    if (previous && previous->pitch != n.pitch) {
      const std::size_t last = lastEvidence(*previous, e);
      if (last < e && last + 1 < e)
        return std::min(named, windowsBefore(last + 1, kBridgeShare + speaking - 1));
    }
    return named;
  }

  void placeOnsets() {
    const double speaking = speakingWindows();
    Note* previous = nullptr;
    for (Note& n : notes_) {
      if (!n.kept) continue;
      if (previous) previous->endsInSilence = previous->off != n.on;
      const std::int64_t earliest = previous ? previous->on + 1 : 0;
      n.on = std::clamp(onsetOf(n, previous, speaking), earliest, std::max(earliest, n.on));
      if (previous && previous->off > n.on) previous->off = n.on;
      previous = &n;
    }
  }

  // A note that ends in silence ends as its last hop's window leaves it, and at the latest where
  // the next note now begins: a short rest before the next note stays.
  void placeEnds() {
    for (Note& n : notes_) {
      if (!n.kept || !n.endsInSilence) continue;
      const std::size_t last = lastEvidence(n, n.endHop);
      if (last < n.endHop)
        n.off = std::clamp(windowsBefore(last, kTailWindows), n.on + 1, std::max(n.on + 1, n.off));
    }
  }

  std::vector<NoteEvent> rebuild() const {
    std::vector<NoteEvent> out;
    std::size_t e = 0;
    bool centred = true;
    const auto controlsUpTo = [&](std::int64_t position) {
      for (; e < events_.size() && events_[e].sampleIndex <= position; ++e) {
        if (events_[e].type == NoteEventType::Control) out.push_back(events_[e]);
      }
    };
    // A bend left standing is centred, as the tracker centres it.
    const auto centre = [&](std::int64_t position) {
      if (!centred) out.push_back({NoteEventType::Bend, 0, kBendCentre, position});
      centred = true;
    };
    // Bends stay with the note that was sounding when they were sent, inside its new span.
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::vector<NoteEvent>> bendsOf;
    std::size_t open = kNone;
    for (const NoteEvent& ev : events_) {
      if (ev.type == NoteEventType::On) {
        open = bendsOf.size();
        bendsOf.emplace_back();
      } else if (ev.type == NoteEventType::Off) {
        open = kNone;
      } else if (ev.type == NoteEventType::Bend && open != kNone) {
        bendsOf[open].push_back(ev);
      }
    }
    for (const Note& n : notes_) {
      if (!n.kept) continue;
      controlsUpTo(n.on);
      centre(n.on);
      out.push_back({NoteEventType::On, n.pitch, n.velocity, n.on});
      for (const NoteEvent& bend : bendsOf[n.origin]) {
        if (bend.sampleIndex < n.on || bend.sampleIndex >= n.off) continue;
        controlsUpTo(bend.sampleIndex);
        out.push_back(bend);
        centred = bend.velocity == kBendCentre;
      }
      controlsUpTo(n.off);
      out.push_back({NoteEventType::Off, n.pitch, 0, n.off});
      centre(n.off);
    }
    controlsUpTo(std::numeric_limits<std::int64_t>::max());
    return out;
  }

  std::span<const NoteEvent> events_;
  const HopLog& hops_;
  double strayLength_;        // how long the hops that name a note span, for more than a stray
  double octaveStrayLength_;  // the same, for a note an octave from the note it joins
  std::vector<Note> notes_;
};

}  // namespace

std::vector<NoteEvent> cleanUpNotes(std::span<const NoteEvent> events, const HopLog& hops,
                                    double sampleRate) {
  return Cleanup(events, hops, sampleRate).run();
}

}  // namespace mivo
