#include "tools/mivo_convert/text_output.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/note_math.h"

namespace mivo {

namespace {

// JSON has no NaN or infinity; a window of such samples gives them.
std::string number(double value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

std::string opening(std::string_view file) {
  if (file.empty()) return "{";
  // A file name is bytes, not always UTF-8: what is not UTF-8 becomes U+FFFD.
  return "{\"file\":" +
         nlohmann::json(std::string(file)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ",";
}

// The page's note events: {type:"on", note, velocity}, {type:"off", note}, {type:"control",
// controller, value}, {type:"bend", value}.
std::string eventFields(const NoteEvent& event) {
  const std::string note = std::to_string(event.note);
  const std::string value = std::to_string(event.velocity);
  switch (event.type) {
    case NoteEventType::On:
      return "\"type\":\"on\",\"note\":" + note + ",\"velocity\":" + value;
    case NoteEventType::Off:
      return "\"type\":\"off\",\"note\":" + note;
    case NoteEventType::Control:
      return "\"type\":\"control\",\"controller\":" + note + ",\"value\":" + value;
    case NoteEventType::Bend:
      return "\"type\":\"bend\",\"value\":" + value;
  }
  return {};
}

}  // namespace

std::string hopJson(const HopResult& hop, std::int64_t position, std::string_view file) {
  return opening(file) + "\"pos\":" + std::to_string(position) + ",\"hasPitch\":" + (hop.hasPitch ? "true" : "false") +
         ",\"frequencyHz\":" + number(hop.frequencyHz) + ",\"confidence\":" + number(hop.confidence) +
         ",\"rms\":" + number(hop.rms) + "}";
}

std::string noteEventJson(const NoteEvent& event, double sampleRate, std::string_view file) {
  return opening(file) + eventFields(event) + ",\"sampleIndex\":" + std::to_string(event.sampleIndex) +
         ",\"seconds\":" + number(static_cast<double>(event.sampleIndex) / sampleRate) + "}";
}

std::string formatOneDecimal(double value) {
  // A tie between two tenths needs value = odd / 4 exactly; only there can printf's
  // round-half-even differ from rounding upward. Elsewhere printf's exact rounding is right.
  const double quarters = value * 4;
  if (quarters == std::floor(quarters) && std::abs(quarters) < 0x1p50) {
    const double tenths = roundHalfUp(quarters * 2.5);
    char text[48];
    std::snprintf(text, sizeof text, "%.0f.%d", std::floor(tenths / 10),
                  static_cast<int>(std::fmod(tenths, 10)));
    return text;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string resultSentence(std::int64_t noteCount, double durationSeconds) {
  if (noteCount == 0) {
    return "No notes detected — try lowering --gate or raising --sensitivity.";
  }
  return std::to_string(noteCount) + (noteCount == 1 ? " note" : " notes") + " detected over " +
         formatOneDecimal(durationSeconds) + "s.";
}

std::string tempoSentence(const TempoEstimate& found) {
  if (!found.steady) return "No steady beat found: written at 120 bpm.";
  char text[96];
  std::snprintf(text, sizeof text, "Tempo %.1f bpm, %ld%% sure; first beat at %.3fs.", found.bpm,
                std::lround(found.confidence * 100), found.firstBeatSeconds);
  return text;
}

}  // namespace mivo
