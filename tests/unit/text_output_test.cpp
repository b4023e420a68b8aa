/*
 * Pins the exact strings that the converter's text helpers build: one-decimal numbers, the closing
 * sentence, and the JSON lines for hops and note events. Most expectations compare whole strings,
 * so field order, spacing and the spelling of numbers are all part of the check. The round-trip
 * test instead takes values back out of the JSON with field and parses them, to show that writing
 * a double loses nothing.
 */
#include "tools/mivo_convert/text_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace mivo {
namespace {

TEST(FormatOneDecimal, RoundsTheExactBinaryValueWithTiesUpward) {
  struct Case {
    double value;
    const char* text;
  };
  // 12000.0 / 48000 is exactly 0.25, so a computed quotient must round like the literal; 9.96
  // checks the carry that adds a digit before the point.
  const Case cases[] = {
      {0.25, "0.3"},  // exact tie, rounded up where printf would go to even
      {0.75, "0.8"},  // exact tie, up, and printf agrees
      {12000.0 / 48000, "0.3"},
      {2.25, "2.3"},
      {0.15, "0.1"},   // 0.1499999999999999944...
      {0.8, "0.8"},
      {31.44, "31.4"},
      {31.45, "31.4"},  // 31.449999999999999289...
      {1.05, "1.1"},    // 1.0500000000000000444...
      {0.05, "0.1"},    // 0.05000000000000000277...
      {0.0, "0.0"},
      {2.0, "2.0"},
      {9.96, "10.0"},
      {1234567.75, "1234567.8"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatOneDecimal(c.value), c.text) << "value " << c.value;
}

TEST(ResultSentence, CountsNotesOrSuggestsOptions) {
  EXPECT_EQ(resultSentence(1, 2.0), "1 note detected over 2.0s.");
  EXPECT_EQ(resultSentence(23, 31.4), "23 notes detected over 31.4s.");
  EXPECT_EQ(resultSentence(2, 0.25), "2 notes detected over 0.3s.");
  // With no notes the duration is left out of the sentence, so 5.0 appears nowhere in it.
  const std::string none = resultSentence(0, 5.0);
  EXPECT_EQ(none, "No notes detected — try lowering --gate or raising --sensitivity.");
}

TEST(HopJson, WritesEveryFieldInOrder) {
  EXPECT_EQ(hopJson({true, 440, 0.5, 0.25}, 2047),
            R"({"pos":2047,"hasPitch":true,"frequencyHz":440,"confidence":0.5,"rms":0.25})");
  // A default hop still writes all its fields, as false and zeros.
  EXPECT_EQ(hopJson({}, 0), R"({"pos":0,"hasPitch":false,"frequencyHz":0,"confidence":0,"rms":0})");
}

TEST(NoteEventJson, OffCarriesNoVelocityAndEveryEventItsTime) {
  EXPECT_EQ(noteEventJson({NoteEventType::On, 69, 100, 44100}, 44100),
            R"({"type":"on","note":69,"velocity":100,"sampleIndex":44100,"seconds":1})");
  EXPECT_EQ(noteEventJson({NoteEventType::Off, 69, 0, 66150}, 44100),
            R"({"type":"off","note":69,"sampleIndex":66150,"seconds":1.5})");
  // The 77 given to this Off must not reach the text.
  EXPECT_EQ(noteEventJson({NoteEventType::Off, 69, 77, 5}, 48000),
            R"({"type":"off","note":69,"sampleIndex":5,"seconds":0.00010416666666666667})");
}

TEST(NoteEventJson, ControllersAndBendsAsThePageKeepsThem) {
  // Controller number and value travel in the places that hold note and velocity for an On; a bend
  // uses the value alone.
  EXPECT_EQ(noteEventJson({NoteEventType::Control, 101, 127, 0}, 44100),
            R"({"type":"control","controller":101,"value":127,"sampleIndex":0,"seconds":0})");
  EXPECT_EQ(noteEventJson({NoteEventType::Bend, 0, 9421, 22050}, 44100),
            R"({"type":"bend","value":9421,"sampleIndex":22050,"seconds":0.5})");
}

TEST(JsonLines, NameTheirFileWhenGivenOne) {
  EXPECT_EQ(hopJson({}, 7, "takes/a.wav"),
            R"({"file":"takes/a.wav","pos":7,"hasPitch":false,"frequencyHz":0,"confidence":0,"rms":0})");
  EXPECT_EQ(noteEventJson({NoteEventType::Off, 60, 0, 0}, 44100, "b.flac"),
            R"({"file":"b.flac","type":"off","note":60,"sampleIndex":0,"seconds":0})");
  // Quotes, backslashes and control characters are escaped; bytes that are not UTF-8 replaced.
  const std::string escaped = hopJson({}, 0, "say \"hi\"\\\n\xFF.wav");
  // The stray byte 0xFF becomes U+FFFD, the bytes EF BF BD in UTF-8. Only this beginning of the
  // line is compared.
  const std::string expected = "{\"file\":\"say \\\"hi\\\"\\\\\\n\xEF\xBF\xBD.wav\",\"pos\":0,";
  EXPECT_EQ(escaped.substr(0, expected.size()), expected);
}

TEST(HopJson, ValuesThatAreNotFiniteAreNull) {
  // JSON has no spelling for infinity or NaN.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(hopJson({true, inf, std::nan(""), -inf}, 3),
            R"({"pos":3,"hasPitch":true,"frequencyHz":null,"confidence":null,"rms":null})");
}

// The text between "key": and the next comma or brace.
std::string field(const std::string& json, const std::string& key) {
  const std::size_t start = json.find("\"" + key + "\":");
  if (start == std::string::npos) return "(missing)";
  // The 3 covers the key's two quotes and the colon.
  const std::size_t from = start + key.size() + 3;
  return json.substr(from, json.find_first_of(",}", from) - from);
}

TEST(HopJson, NumbersReadBackToTheSameDouble) {
  const double values[] = {0.1 + 0.2, 440.01717522813783, 1.0 / 3, 5e-324,
                           std::numeric_limits<double>::max(), 0.9999999999999999, 123456789.12345679};
  for (const double v : values) {
    const std::string json = hopJson({true, v, v, v}, 1);
    for (const char* key : {"frequencyHz", "confidence", "rms"}) {
      const std::string text = field(json, key);
      EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << key << " written as " << text;
    }
  }
  // Reading back would also pass with surplus digits; this pins the text itself.
  EXPECT_EQ(field(hopJson({true, 0.1 + 0.2, 0, 0}, 1), "frequencyHz"), "0.30000000000000004");
}

}  // namespace
}  // namespace mivo
