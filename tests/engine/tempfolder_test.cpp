#include <sys/stat.h>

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
