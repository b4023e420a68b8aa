/*
 * Checks the text of a progress line: what is left out as the terminal narrows, and what is shown
 * when share and time are unknown.
 */
#include "tools/mivo_convert/progress_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace mivo {
namespace {

std::size_t columnsOf(const std::string& text) {
  // Skips UTF-8 continuation bytes, so the three-byte ellipsis counts as one column.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TEST(ProgressLine, FitsTheTerminalAndDropsTheLeastNeededFirst) {
  const ProgressState state{3, 12, "a rather long name of a take.wav", 0.5, 83.4};
  struct Case {
    int columns;
    const char* line;
  };
  const Case cases[] = {
      {120, "[###############...............]  50% file 3 of 12, 1:23 left a rather long name of a take.wav"},
      {80, "[###############...............]  50% file 3 of 12, 1:23 left …me of a take.wav"},
      {50, " 50% file 3 of 12, 1:23 left … name of a take.wav"},
      {40, " 50% file 3 of 12, 1:23 left … take.wav"},
      {28, " 50% file 3 of 12 …take.wav"},
      {20, " 50% file 3 of 12"},
      {8, " 50%"},
      {4, ""},
      {0, ""},
  };
  for (const Case& c : cases) {
    const std::string line = progressLine(state, c.columns);
    EXPECT_EQ(line, c.line) << c.columns << " columns";
    // The last column stays free: at 80 the line takes 79, and at 4 even the four characters of "
    // 50%" are too many. The max lets the empty line pass at width 0.
    EXPECT_LT(columnsOf(line), static_cast<std::size_t>(std::max(c.columns, 1))) << c.columns << " columns";
  }
}

// Without a share there is no bar or percentage. 10861.4 seconds read 3:01:01, the fraction
// dropped.
TEST(ProgressLine, UnknownLengthsShowTheCounterAndName) {
  const ProgressState state{1, 2, "stdin", std::nullopt, std::nullopt};
  EXPECT_EQ(progressLine(state, 80), "file 1 of 2 stdin");
  const ProgressState hours{2, 2, "x.flac", 1.0, 3 * 3600 + 61.4};
  EXPECT_EQ(progressLine(hours, 80), "[##############################] 100% file 2 of 2, 3:01:01 left x.flac");
}

}  // namespace
}  // namespace mivo
