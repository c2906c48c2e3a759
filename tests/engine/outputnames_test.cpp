/*
 * Checks the names derived from a source path: the result keeps the stem, adds a mode tag and a
 * shift written as _sN up or _fN down (none at 0), the MIDI file takes .mid, and the display name
 * is cut.
 */
#include <gtest/gtest.h>

#include "engine/outputnames.h"

namespace fs = std::filesystem;

TEST(PipelineNames, OutputMidiAndDisplayNames) {
  struct TCase {
    const char* source;
    TMode mode;
    int shift;
    const char* output;
  };
  // Only the last extension is dropped, whatever its case, and non-ASCII stems pass through.
  const TCase cases[] = {
      {"/music/song.wav", TMode::RemoveVocal, 2, "/out/song_rem_s2.wav"},
      {"/music/song.wav", TMode::ExtractBand, -3, "/out/song_BPF_f3.wav"},
      {"/music/song.wav", TMode::KeyOnly, 0, "/out/song_trs.wav"},
      {"/music/a.b.wav", TMode::RemoveVocal, 0, "/out/a.b_rem.wav"},
      {"/music/song.WAV", TMode::ExtractVocal, 7, "/out/song_ext_s7.wav"},
      {"/music/song.wav", TMode::RemoveBand, -7, "/out/song_BRF_f7.wav"},
      {"/music/曲 名.wav", TMode::ExtractVocal, -1, "/out/曲 名_ext_f1.wav"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(OutputWavePath(c.source, "/out", c.mode, c.shift), fs::path(c.output)) << c.source;
  }
  EXPECT_EQ(MidiPath("/music/a.b.wav", "/out"), fs::path("/out/a.b.mid"));

  EXPECT_EQ(DisplayName("/x/short.wav"), "short.wav");
  // The cut is at 25 characters of the whole name, extension included.
  EXPECT_EQ(DisplayName("/x/abcdefghijklmnopqrstuvwxyz.wav"), "abcdefghijklmnopqrstuvwxy");
  // 25 characters, not 25 bytes: a Japanese name is never cut inside a character.
  EXPECT_EQ(DisplayName("/x/あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ.wav"),
            "あいうえおかきくけこさしすせそたちつてとなにぬねの");
}
