#include <gtest/gtest.h>

#include "cli/progressboard.h"

TEST(FitToColumns, CutsByTerminalCellsWithoutSplittingCharacters) {
  struct TCase {
    const char* text;
    int columns;
    const char* fitted;
  };
  const TCase cases[] = {
      {"[####....]  50%  song.wav", 0, "[####....]  50%  song.wav"},  // no limit
      {"song.wav", 8, "song.wav"},
      {"song.wav", 4, "song"},
      {"曲.wav", 5, "曲.wa"},           // a kanji takes two cells
      {"曲名：ボーカル", 5, "曲名"},    // a wide character that would overflow is left out
      {"曲名：ボーカル", 6, "曲名："},  // the full-width colon is wide too
      {"é-e", 2, "é-"},                 // two-byte characters are single width
      {"ok\xE6\x9B", 10, "ok"},         // a sequence cut off at the end is dropped
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(FitToColumns(c.text, c.columns), c.fitted) << c.text << " in " << c.columns;
  }
}
