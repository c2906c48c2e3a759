/*
 * Tests splitting a song's path into folder and name and joining them back, and the extension
 * check that decides which files are taken as songs.
 */
#include "engine/sourcelist.h"

#include <gtest/gtest.h>

TEST(SourceList, SplitsAndJoinsWithoutDoublingTheRootSeparator) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
  };
  for (const Case& c : {Case{"/music/a.wav", "a.wav", "/music"}, Case{"/a.wav", "a.wav", "/"},
                        Case{"/home/u/曲 1/歌.WAV", "歌.WAV", "/home/u/曲 1"}}) {
    const TListPath split = SplitListPath(c.path);
    EXPECT_EQ(split.Name, c.name) << c.path;
    EXPECT_EQ(split.Folder, c.folder) << c.path;
    // At the root the folder is / alone, and joining must not give //.
    EXPECT_EQ(JoinListPath(split.Folder, split.Name), c.path);
  }
}

TEST(SourceList, TakesTheSongFormatsInAnyCaseOnly) {
  struct Case {
    const char* path;
    bool taken;
  };
  for (const Case& c :
       {Case{"/m/A.WAV", true}, Case{"/m/b.wav", true}, Case{"/m/c.Wav", true}, Case{"/m/c.MP3", true},
        Case{"/m/d.m4a", true}, Case{"/m/e.aac", true}, Case{"/m/f.Flac", true}, Case{"/m/g.ogg", true},
        Case{"/m/h.oga", true}, Case{"/m/i.opus", true}, Case{"/m/j.mp4", false}, Case{"/m/k.txt", false},
        Case{"/m/wav", false}, Case{"/m.wav/noext", false}, Case{"/m/x.wav.bak", false}, Case{"/m/.wav", true}}) {
    // Only the last extension counts, in any case: x.wav.bak is refused, a folder named m.wav does
    // not count, and .wav alone is taken.
    EXPECT_EQ(IsSourceFileName(c.path), c.taken) << c.path;
  }
}
