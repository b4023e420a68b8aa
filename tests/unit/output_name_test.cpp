#include "conversion/output_name.h"

#include <gtest/gtest.h>

namespace mivo {
namespace {

TEST(OutputName, ReplacesOnlyARealLastExtension) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"take1.wav", "take1.mid"},
      {"my.song.mp3", "my.song.mid"},  // only the last extension goes
      {"voice", "voice.mid"},
      {".wav", ".mid"},
      {"voice.", "voice..mid"},  // a trailing dot is no extension
      {"a.b/c", "a.b/c.mid"},    // a dot in a directory is no extension
      {"take1.mid", "take1.mid"},
  };
  for (const Case& c : cases) EXPECT_EQ(outputNameFor(c.in), c.out) << "for \"" << c.in << '"';
}

}  // namespace
}  // namespace mivo
