// The README's recipe for a whole library: GNU parallel starts one hushwave-cli per song, two at a
// time, all writing into one shared output folder with --skip-existing.

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "song/completeresult.h"
#include "songfiles.h"
#include "testfiles.h"

namespace fs = std::filesystem;
using namespace songfiles;

namespace {

// Each result by name, with the file it is (inode), to tell a result made again from one kept.
std::map<std::string, ino_t> Results(const fs::path& folder) {
  std::map<std::string, ino_t> results;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat info {};
    ::stat(entry.path().c_str(), &info);
    results[entry.path().filename().string()] = info.st_ino;
  }
  return results;
}

}  // namespace

// Every song's result is written once and whole; a second run leaves them all alone, and a run
// after one result was cut short makes that one again and nothing else.
TEST(LibraryRun, ParallelRecipeWritesEachResultOnceAndWhole) {
  if (std::system("parallel --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
  TTempDir dir;
  for (const char* folder : {"library/a", "library/b", "out"}) fs::create_directories(dir / folder);
  WriteSong(dir / "source.wav", MakeSong(44100, 2, 1.0));
  const char* songs[] = {"a/one.wav", "a/two.mp3", "a/three.flac", "b/four.m4a", "b/five.ogg", "b/six.wav"};
  for (const char* song : songs)
    ASSERT_TRUE(Ffmpeg("-i " + Quote(dir / "source.wav") + " " + Quote(dir / "library" / song)));

  // As the README gives it, with two slots on this machine (":") instead of a list of hosts.
  const std::string recipe = "cd " + Quote(dir.Path()) + " && find library -type f -print0 | parallel --will-cite -0 " +
                             "--sshlogin 2/: " + Quote(HUSHWAVE_CLI) +
                             " -q --skip-existing --format flac -o out {} >/dev/null 2>&1";
  const std::set<std::string> expected = {"one_rem.flac",  "two_rem.flac",  "three_rem.flac",
                                          "four_rem.flac", "five_rem.flac", "six_rem.flac"};
  ASSERT_EQ(std::system(recipe.c_str()), 0);
  const auto first = Results(dir / "out");
  std::set<std::string> names;
  for (const auto& [name, inode] : first) {
    names.insert(name);
    EXPECT_TRUE(CompleteResult(dir / "out" / name)) << name;
  }
  EXPECT_EQ(names, expected) << "one result per song, and no partial file left";

  ASSERT_EQ(std::system(recipe.c_str()), 0);
  EXPECT_EQ(Results(dir / "out"), first) << "a complete result is never written again";

  std::vector<std::uint8_t> bytes = ReadBytes(dir / "out" / "four_rem.flac");
  bytes.resize(bytes.size() / 2);
  WriteBytes(dir / "out" / "four_rem.flac", bytes);
  ASSERT_EQ(std::system(recipe.c_str()), 0);
  const auto third = Results(dir / "out");
  for (const auto& [name, inode] : first) {
    EXPECT_TRUE(CompleteResult(dir / "out" / name)) << name;
    if (name == "four_rem.flac")
      EXPECT_NE(third.at(name), inode) << "the result cut short is made again";
    else
      EXPECT_EQ(third.at(name), inode) << name;
  }
}
