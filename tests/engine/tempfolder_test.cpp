#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/tempfolder.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {
mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0);
  return st.st_mode & 0777;
}
}  // namespace

class TempFolderTest : public testing::Test {
protected:
  void SetUp() override { ::setenv("XDG_RUNTIME_DIR", Runtime.Path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
  TTempDir Runtime;
};

TEST_F(TempFolderTest, CreatesAPrivateFolderAndClosesAnOpenOne) {
  std::string error;
  const auto dir = PrivateTempFolder(error);
  ASSERT_TRUE(dir) << error;
  EXPECT_EQ(*dir, Runtime / "Hushwave");
  EXPECT_EQ(ModeOf(*dir), 0700u);

  ::chmod(dir->c_str(), 0777);
  ASSERT_TRUE(PrivateTempFolder(error)) << error;
  EXPECT_EQ(ModeOf(*dir), 0700u);
}

TEST_F(TempFolderTest, RefusesALinkPlantedAtItsName) {
  TTempDir elsewhere;
  fs::create_directory_symlink(elsewhere.Path(), Runtime / "Hushwave");
  std::string error;
  EXPECT_FALSE(PrivateTempFolder(error));
  EXPECT_NE(error.find("not a directory"), std::string::npos) << error;
}

TEST_F(TempFolderTest, UniqueFoldersNeverCollide) {
  const auto a = MakeUniqueFolder(Runtime.Path(), "job-");
  const auto b = MakeUniqueFolder(Runtime.Path(), "job-");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(ModeOf(*a), 0700u);
  EXPECT_FALSE(MakeUniqueFolder(Runtime / "missing", "job-"));
}

namespace {
// The id of a process that has ended: a child that exited and was waited for.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}
std::string Host() {
  const std::string tag = ProcessTag();
  return tag.substr(0, tag.rfind('-'));
}
}  // namespace

TEST_F(TempFolderTest, NamesSayWhichProcessMadeThem) {
  const std::string tag = Host() + "-" + std::to_string(::getpid());
  EXPECT_EQ(ProcessTag(), tag);
  EXPECT_EQ(PartialResultPattern("song_rem.wav"), ".song_rem.wav." + tag + "-XXXXXX");
  const auto folder = MakeUniqueFolder(Runtime.Path(), "song-");
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->filename().string().starts_with("song-" + tag + "-")) << *folder;
  // A legal result name too long for the usual pattern gets a short one, still tagged.
  const std::string longest(NAME_MAX, 'x');
  const std::string pattern = PartialResultPattern(longest);
  EXPECT_LE(pattern.size(), static_cast<std::size_t>(NAME_MAX));
  EXPECT_EQ(pattern, ".hushwave." + tag + "-XXXXXX");
}

// What a process of this host that has ended left is removed; what a running process (this one)
// made, what another host made, what is not ours by its name or its kind, and links, are kept.
TEST_F(TempFolderTest, TheSweepRemovesOnlyTheLeftoversOfEndedProcesses) {
  const fs::path dir = Runtime.Path();
  const std::string host = Host();
  const std::string dead = host + "-" + std::to_string(EndedProcess());
  const std::string alive = host + "-" + std::to_string(::getpid());
  const std::string elsewhere = "other" + host + "-" + std::to_string(EndedProcess());
  const fs::path victim = dir / "victim.wav";
  WriteBytes(victim, {'v'});
  enum TKind { File, Folder, Link };
  const struct {
    std::string name;
    TKind kind;
    bool removed;
  } cases[] = {
      {".song_rem.wav." + dead + "-a1B2c3", File, true},
      {".hushwave." + dead + "-Zz9yY8", File, true},
      {"song-" + dead + "-q1w2e3", Folder, true},
      {"cli-" + dead + "-q1w2e3", Folder, true},
      {".song_rem.wav." + alive + "-a1B2c3", File, false},
      {"song-" + alive + "-q1w2e3", Folder, false},
      {".song_rem.wav." + elsewhere + "-a1B2c3", File, false},
      {"song-" + elsewhere + "-q1w2e3", Folder, false},
      {".song_rem.wav.a1B2c3", File, false},  // no tag
      {"song_rem.wav", File, false},
      {"song-" + dead + "-q1w2e3.wav", File, false},  // a file under a folder's name
      {".x." + dead + "-a1B2c3", Folder, false},      // a folder under a file's name
      {"Song-" + dead + "-q1w2e3", Folder, false},
      {".link.wav." + dead + "-a1B2c3", Link, false},
      {"song-" + dead + "-l1n2k3", Link, false},
  };
  for (const auto& c : cases) {
    const fs::path path = dir / c.name;
    if (c.kind == File) WriteBytes(path, {'x'});
    if (c.kind == Folder) {
      fs::create_directory(path);
      WriteBytes(path / "__inside.wav", {'x'});
    }
    if (c.kind == Link) fs::create_symlink(victim, path);
  }
  // Another user's leftover under our name, where we can make one (as root): theirs to remove.
  const fs::path foreign = dir / (".foreign.wav." + dead + "-a1B2c3");
  WriteBytes(foreign, {'f'});
  const bool haveForeign = ::chown(foreign.c_str(), 65534, 65534) == 0;
  int expected = 0;
  for (const auto& c : cases) expected += c.removed ? 1 : 0;
  EXPECT_EQ(SweepLeftovers(dir), expected);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.removed) << c.name;
  EXPECT_EQ(ReadBytes(victim), std::vector<std::uint8_t>{'v'});
  EXPECT_EQ(fs::exists(foreign), haveForeign);
  EXPECT_EQ(SweepLeftovers(dir / "missing"), 0);
}
