/*
 * Checks how the converter's command line turns into options. The parsing tests go through
 * parse(), which hands the arguments, without a program name, to parseConvertOptions and gets back
 * both an options struct and an error text. An empty error means success, and the fields are of
 * use only then. Otherwise the error must name the option or the rule at fault, which the tables
 * of bad input check by substring. The last test looks at the usage text instead.
 */
#include "tools/mivo_convert/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The thread default is passed in rather than read from the machine, which keeps results the same
// everywhere. Taking the vector by value lets tests write the arguments as a braced list.
ParsedOptions parse(std::vector<std::string> args, int defaultThreads = 8) {
  return parseConvertOptions(args, defaultThreads);
}

TEST(ParseConvertOptions, DefaultsWithOnlyFiles) {
  // The default of 6 differs from the one in parse(), so the check on threads shows that the
  // argument is really passed through.
  const ParsedOptions parsed = parse({"a.wav", "b.flac"}, 6);
  ASSERT_EQ(parsed.error, "");
  const ConvertOptions& o = parsed.options;
  EXPECT_EQ(o.controls.sensitivity, 0.5);
  EXPECT_EQ(o.controls.gateDb, -40);
  EXPECT_EQ(o.controls.transpose, 0);
  EXPECT_EQ(o.controls.midiChannel, 1);
  EXPECT_FALSE(o.controls.fixedVelocity);
  EXPECT_EQ(o.controls.fixedVelocityValue, 100);
  EXPECT_EQ(o.lowestHz, 60);
  EXPECT_EQ(o.threads, 6);
  EXPECT_FALSE(o.printHops);
  EXPECT_FALSE(o.printEvents);
  EXPECT_FALSE(o.help);
  EXPECT_FALSE(o.outputDir.has_value());
  EXPECT_THAT(o.files, ElementsAre("a.wav", "b.flac"));
}

TEST(ParseConvertOptions, EachOptionSetsItsField) {
  // Files may stand between options and keep their order. The values "-60" and "-24" begin with a
  // dash but follow an option that takes a value, so they are not read as options themselves.
  const ParsedOptions parsed =
      parse({"--sensitivity", "0.75", "x.wav", "--gate", "-60", "--transpose", "-24", "--channel", "16",
             "--fixed-velocity", "127", "--threads", "3", "-o", "out dir", "--hops", "-", "y.wav", "--lowest", "2000"});
  ASSERT_EQ(parsed.error, "");
  const ConvertOptions& o = parsed.options;
  EXPECT_EQ(o.controls.sensitivity, 0.75);
  EXPECT_EQ(o.controls.gateDb, -60);
  EXPECT_EQ(o.controls.transpose, -24);
  EXPECT_EQ(o.controls.midiChannel, 16);
  EXPECT_TRUE(o.controls.fixedVelocity);
  EXPECT_EQ(o.controls.fixedVelocityValue, 127);
  EXPECT_EQ(o.lowestHz, 2000);
  EXPECT_EQ(o.threads, 3);
  // Comparing the optional directly makes a missing directory a failed check, not a read of an
  // empty optional.
  EXPECT_EQ(o.outputDir, "out dir");
  EXPECT_TRUE(o.printHops);
  EXPECT_THAT(o.files, ElementsAre("x.wav", "-", "y.wav"));  // a lone "-" is a file name

  // A second command line is needed because --hops and --events exclude each other. It also takes
  // the opposite ends of the ranges: gate -10 after -60, transpose 24 after -24, lowest 20 after
  // 2000. Both ends are allowed values.
  const ParsedOptions other = parse({"--events", "--gate", "-10", "--transpose", "24", "--sensitivity", "0",
                                     "--fixed-velocity", "1", "--channel", "1", "--lowest", "20", "x.wav"});
  ASSERT_EQ(other.error, "");
  EXPECT_TRUE(other.options.printEvents);
  EXPECT_EQ(other.options.controls.gateDb, -10);
  EXPECT_EQ(other.options.controls.transpose, 24);
  EXPECT_EQ(other.options.controls.sensitivity, 0);
  EXPECT_EQ(other.options.controls.fixedVelocityValue, 1);
  EXPECT_EQ(other.options.lowestHz, 20);
}

TEST(ParseConvertOptions, KeyAndScaleByNameWithEachOtherDefaulted) {
  struct Case {
    std::vector<std::string> args;
    int key;
    ScaleType scale;
  };
  // Keys count semitones up from C, so Bb is 10 and F sharp is 6. Letter case does not matter for
  // keys or scales. What is left out depends on what is given: a key alone implies major, a scale
  // alone implies C, and neither gives the chromatic scale.
  const Case cases[] = {
      {{}, 0, ScaleType::Chromatic},
      {{"--key", "Bb"}, 10, ScaleType::Major},  // a key alone: its major scale
      {{"--key=f#", "--scale=MINOR"}, 6, ScaleType::Minor},
      {{"--scale", "Blues"}, 0, ScaleType::Blues},  // a scale alone: on C
      {{"--scale", "harmonic-minor", "--key", "eb"}, 3, ScaleType::HarmonicMinor},
      {{"--key", "A", "--scale", "chromatic"}, 9, ScaleType::Chromatic},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Without a file the parse would fail with "no audio files" before the key could be checked.
    args.push_back("a.wav");
    const ParsedOptions parsed = parse(args);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.controls.scaleKey, c.key);
    EXPECT_EQ(parsed.options.controls.scaleType, c.scale);
    EXPECT_EQ(parsed.options.controls.pitchBendRange, 0);
  }
  // 24 and 0 are the ends of the range; 25 and -1 are refused.
  EXPECT_EQ(parse({"--pitch-bend", "24", "a.wav"}).options.controls.pitchBendRange, 24);
  EXPECT_EQ(parse({"--pitch-bend=0", "a.wav"}).options.controls.pitchBendRange, 0);
}

TEST(ParseConvertOptions, BadArgumentsNameTheOption) {
  struct Case {
    std::vector<std::string> args;
    const char* named;  // what the error must mention
  };
  // Each row has one fault, so the error can only be about that. Some rows catch particular
  // shortcuts in number parsing: "nan" passes a check that only asks whether a value is below the
  // minimum or above the maximum, "0.5x" passes if trailing text is ignored, " 3" passes if
  // leading blanks are skipped, and the long thread count does not fit in 64 bits. Unlike key and
  // scale names, "auto" must be in lower case. An option at the very end lacks its value, and one
  // after a file name is still read as an option.
  const Case cases[] = {
      {{"--sensitivity", "1.5", "a.wav"}, "--sensitivity"},
      {{"--sensitivity", "-0.1", "a.wav"}, "--sensitivity"},
      {{"--sensitivity", "abc", "a.wav"}, "--sensitivity"},
      {{"--sensitivity", "0.5x", "a.wav"}, "--sensitivity"},
      {{"--sensitivity", "nan", "a.wav"}, "--sensitivity"},
      {{"--sensitivity", "", "a.wav"}, "--sensitivity"},
      {{"--gate", "-61", "a.wav"}, "--gate"},
      {{"--gate", "-9", "a.wav"}, "--gate"},
      {{"--transpose", "25", "a.wav"}, "--transpose"},
      {{"--transpose", "-25", "a.wav"}, "--transpose"},
      {{"--transpose", "1.5", "a.wav"}, "--transpose"},
      {{"--channel", "0", "a.wav"}, "--channel"},
      {{"--channel", "17", "a.wav"}, "--channel"},
      {{"--channel", " 3", "a.wav"}, "--channel"},
      {{"--fixed-velocity", "0", "a.wav"}, "--fixed-velocity"},
      {{"--fixed-velocity", "128", "a.wav"}, "--fixed-velocity"},
      {{"--key", "H", "a.wav"}, "--key"},
      {{"--key", "C##", "a.wav"}, "--key"},
      {{"--key", "", "a.wav"}, "--key"},
      {{"--scale", "dorian", "a.wav"}, "--scale"},
      {{"--scale", "harmonic minor", "a.wav"}, "--scale"},
      {{"--pitch-bend", "25", "a.wav"}, "--pitch-bend"},
      {{"--pitch-bend", "-1", "a.wav"}, "--pitch-bend"},
      {{"--pitch-bend", "2.5", "a.wav"}, "--pitch-bend"},
      {{"--lowest", "19.9", "a.wav"}, "--lowest"},
      {{"--lowest", "2001", "a.wav"}, "--lowest"},
      {{"--lowest", "low", "a.wav"}, "--lowest"},
      {{"a.wav", "--lowest"}, "--lowest"},
      {{"--threads", "0", "a.wav"}, "--threads"},
      {{"--threads", "99999999999999999999", "a.wav"}, "--threads"},
      {{"a.wav", "--gate"}, "--gate"},
      {{"a.wav", "-o"}, "-o"},
      {{"--frobnicate", "1", "a.wav"}, "--frobnicate"},
      {{"-x", "a.wav"}, "-x"},
      {{"a.wav", "-x"}, "-x"},
      {{}, "no audio files"},
      {{"--gate", "-20"}, "no audio files"},
      {{"--"}, "no audio files"},
      {{"--hops", "--events", "a.wav"}, "--hops"},
      {{"--tempo", "19.9", "a.wav"}, "--tempo"},
      {{"--tempo", "301", "a.wav"}, "--tempo"},
      {{"--tempo", "Auto", "a.wav"}, "--tempo"},
      {{"--tempo", "", "a.wav"}, "--tempo"},
      {{"--meter", "5/4", "a.wav"}, "--meter"},
      {{"--meter", "4", "a.wav"}, "--meter"},
      {{"--quantize", "1/12", "a.wav"}, "--quantize"},
      {{"--quantize", "off", "a.wav"}, "--quantize"},
      {{"--quantize", "1/16", "--strength", "101", "a.wav"}, "--strength"},
      {{"--quantize", "1/16", "--strength", "-1", "a.wav"}, "--strength"},
      {{"--strength", "50", "a.wav"}, "--strength needs --quantize"},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parse(c.args);
    std::string shown;
    // Brackets make empty arguments and those with spaces visible in a failure message, such as
    // [--key][][a.wav].
    for (const std::string& a : c.args) shown += "[" + a + "]";
    EXPECT_THAT(parsed.error, HasSubstr(c.named)) << "arguments " << shown;
  }
}

TEST(ParseConvertOptions, TempoMeterAndGrid) {
  const BeatChoice none = parse({"a.wav"}).options.beats;
  EXPECT_FALSE(none.bpm.has_value());
  EXPECT_FALSE(none.findTempo);
  // The extra parentheses keep the preprocessor from splitting the braces at the comma into two
  // macro arguments.
  EXPECT_EQ(none.meter, (Meter{4, 4}));
  EXPECT_FALSE(none.gridQuarters.has_value());
  EXPECT_EQ(none.strength, 1);

  // Grid steps are stored in quarter notes: an eighth is 0.5, and the triplet T takes two thirds
  // of it, 1/3. Strength is typed in percent and stored as a fraction, 75 as 0.75.
  const BeatChoice typed = parse({"--tempo", "92.5", "--meter=6/8", "--quantize", "1/8T", "--strength", "75", "a.wav"}).options.beats;
  EXPECT_EQ(typed.bpm, 92.5);
  EXPECT_FALSE(typed.findTempo);
  EXPECT_EQ(typed.meter, (Meter{6, 8}));
  // The third may be reached by a different order of operations, so a few last-place units of
  // difference are allowed.
  EXPECT_DOUBLE_EQ(*typed.gridQuarters, 1.0 / 3);
  EXPECT_EQ(typed.strength, 0.75);

  // The last --tempo given counts, a number or auto.
  const BeatChoice found = parse({"--tempo", "90", "--tempo=auto", "a.wav"}).options.beats;
  EXPECT_TRUE(found.findTempo);
  // The later auto must also clear the 90 typed before it, or both ways of choosing a tempo would
  // be set at once.
  EXPECT_FALSE(found.bpm.has_value());
  // In the other order the number wins; 300 is the highest tempo accepted.
  EXPECT_EQ(parse({"--tempo=auto", "--tempo", "300", "a.wav"}).options.beats.bpm, 300);
}

TEST(ParseConvertOptions, ValuesMayBeAttachedWithEquals) {
  // Attached and separate values share the same checks. Flags such as -q take none and can stand
  // among them.
  const ParsedOptions parsed = parse({"--gate=-30", "--threads=2", "--sensitivity=0.25", "-q", "--stdout", "x.wav"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.controls.gateDb, -30);
  EXPECT_EQ(parsed.options.threads, 2);
  EXPECT_EQ(parsed.options.controls.sensitivity, 0.25);
  EXPECT_TRUE(parsed.options.quiet);
  EXPECT_TRUE(parsed.options.toStdout);
  EXPECT_TRUE(parse({"--quiet", "x.wav"}).options.quiet);
  // An equals sign with nothing after it is an empty value, not a missing one: the option does not
  // go on to take x.wav. The whole message is compared here, so a change of wording or limits must
  // be made in this line too.
  EXPECT_EQ(parse({"--gate=", "x.wav"}).error, "--gate takes a number from -60 to -10, not \"\"");
}

TEST(ParseConvertOptions, OutputModesThatCannotGoTogether) {
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  // Standard output can carry only one thing, so --stdout excludes the printed listings, a second
  // file and an output directory. Standard input can be read only once, so "-" may appear once
  // among the files. The --version row has no file and still fails on its value, so asking for the
  // version does not hide a malformed flag.
  const Case cases[] = {
      {{"--hops", "--stdout", "a.wav"}, "--stdout"},
      {{"--events", "--stdout", "a.wav"}, "--stdout"},
      {{"--stdout", "a.wav", "b.wav"}, "exactly one file"},
      {{"--stdout", "-o", "dir", "a.wav"}, "-o"},
      {{"-", "a.wav", "-"}, "standard input"},
      {{"--hops=yes", "a.wav"}, "--hops takes no value"},
      {{"--version=2"}, "--version takes no value"},
      {{"-o", "", "a.wav"}, "-o"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    EXPECT_THAT(parse(c.args).error, HasSubstr(c.named)) << "arguments " << shown;
  }
}

TEST(ParseConvertOptions, DoubleDashEndsOptions) {
  // The same word is read both ways: the first --gate sets -20, the one after the double dash is a
  // file name. Otherwise it would take "-h" as its value and fail.
  const ParsedOptions parsed = parse({"--gate", "-20", "--", "--gate", "-h", "-o"});
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.controls.gateDb, -20);
  EXPECT_FALSE(parsed.options.help);
  EXPECT_THAT(parsed.options.files, ElementsAre("--gate", "-h", "-o"));
}

TEST(ParseConvertOptions, HelpAndVersionNeedNoFiles) {
  for (const char* flag : {"-h", "--help"}) {
    // No file is given, which is an error for any other command line in these tests, so these
    // flags must lift that requirement.
    const ParsedOptions parsed = parse({flag});
    EXPECT_EQ(parsed.error, "") << flag;
    EXPECT_TRUE(parsed.options.help) << flag;
  }
  for (const char* flag : {"-V", "--version"}) {
    const ParsedOptions parsed = parse({flag});
    EXPECT_EQ(parsed.error, "") << flag;
    EXPECT_TRUE(parsed.options.version) << flag;
  }
}

TEST(ConvertUsage, MentionsEveryOption) {
  const std::string usage = kConvertUsage;
  // The list is written by hand, so an option added to the parser is looked for in the usage text
  // only once it is added here. The space in "-o " keeps it from matching the start of a longer
  // word.
  for (const char* option : {"--sensitivity", "--gate", "--transpose", "--channel", "--fixed-velocity", "--lowest", "-o ",
                             "--hops", "--events", "--threads", "-h", "--help", "--stdout", "-q", "--quiet",
                             "-V", "--version", "stdin.mid", "--tempo", "auto", "--meter",
                             "--quantize", "1/16T", "--strength"}) {
    EXPECT_THAT(usage, HasSubstr(option));
  }
}

}  // namespace
}  // namespace mivo
