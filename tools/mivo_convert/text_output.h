// The texts mivo-convert prints: JSON lines for hops and events, and the result sentence.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/hop_result.h"
#include "engine/note_event.h"
#include "midi/tempo_finder.h"

namespace mivo {

// Numbers are written in their shortest form that reads back to the same double, and as null
// where they are not finite. A non-empty file name comes first, as "file", so that the lines of
// several files can be told apart. An event also carries its time in seconds.
std::string hopJson(const HopResult& hop, std::int64_t position, std::string_view file = {});
std::string noteEventJson(const NoteEvent& event, double sampleRate, std::string_view file = {});

// A non-negative value with one decimal, an exact half rounded upward (0.25 gives "0.3").
std::string formatOneDecimal(double value);

// "1 note detected over 0.8s." / "23 notes detected over 31.4s.", or the no-notes sentence
// naming the options that would help.
std::string resultSentence(std::int64_t noteCount, double durationSeconds);

// "Tempo 92.3 bpm, 87% sure; first beat at 0.312s." or that no steady beat was found.
std::string tempoSentence(const TempoEstimate& found);

}  // namespace mivo
