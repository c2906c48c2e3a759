/*
 * Checks TIniFile against real files: typed reads that fall back to the caller's default, writes
 * that change only the lines they must, exact round trips, refusal of values with line breaks, and
 * saves that keep a read-only file, the mode, the owner and links as they were. It also covers
 * failed writes that leave the old file and no temporary file, unreadable paths that read as
 * defaults and are never written, and the default file location. Each test works in its own
 * TTempDir, and the parameterised suites name their cases after the Name field so a failure shows
 * which file it was.
 */
#include "ui/inifile.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "filerights.h"
#include "ui/controls/controlscale.h"
#include "testfiles.h"

namespace {

// Returns the whole file as bytes, or an empty string when it cannot be opened.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the next line reads it.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Counts every entry, links and hidden files included, so a temporary file left beside the
// settings file raises the count.
int FileCount(const std::filesystem::path& dir) {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// One key read from a file, by kind, against the default the caller passes.
struct TReadCase {
  const char* Name;
  const char* File;
  const char* Section;
  const char* Key;
  // The kind picks which Read method is called. Default and Expected are kept as text and
  // converted for that kind, so one table holds every case.
  char Kind;  // 'i' integer, 'b' flag, 'f' number, 's' text
  const char* Default;
  const char* Expected;
};

class IniReadTest : public ::testing::TestWithParam<TReadCase> {};

// A null File writes nothing, so the object reads from a path that does not exist.
TEST_P(IniReadTest, GivesTheValueOrTheDefault) {
  const auto& c = GetParam();
  TTempDir dir;
  const auto path = dir / "Hushwave.ini";
  if (c.File) WriteText(path, c.File);
  TIniFile ini(path);
  switch (c.Kind) {
    case 'i': EXPECT_EQ(ini.ReadInteger(c.Section, c.Key, std::atoi(c.Default)), std::atoi(c.Expected)); break;
    // The bool cases use integer text: BandLimit=2 and -1 read as true and 0 as false, while "yes"
    // is not a number and gives the default.
    case 'b': EXPECT_EQ(ini.ReadBool(c.Section, c.Key, std::atoi(c.Default) != 0), std::atoi(c.Expected) != 0); break;
    case 'f':
      // The doubles are compared exactly, so the reader must produce the same value that strtod
      // gives for that text.
      EXPECT_EQ(ini.ReadFloat(c.Section, c.Key, std::strtod(c.Default, nullptr)), std::strtod(c.Expected, nullptr));
      break;
    case 's': EXPECT_EQ(ini.ReadString(c.Section, c.Key, c.Default), c.Expected); break;
  }
}

// Values are taken whole or not at all: trailing text, a fraction, an empty value, an out-of-range
// integer, a decimal comma and "inf" all give the default. Section and key names match regardless
// of case, surrounding blanks, tabs and CR. The first of two equal keys wins, a key after the next
// section header does not count, and a leading byte-order mark is skipped. Text values lose their
// outer spaces but keep a quoted value's spaces, and an empty text value is returned as empty, not
// as the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    ::testing::Values(
        TReadCase{"NoFile", nullptr, "Settings", "Volume", 'i', "40", "40"},
        TReadCase{"VolumeSet", "[Settings]\nVolume=150\n", "Settings", "Volume", 'i', "40", "150"},
        TReadCase{"OtherSectionDefault", "[Settings]\nVolume=150\n", "Position", "Left", 'i', "7", "7"},
        TReadCase{"OtherKeyDefault", "[Settings]\nVolume=150\n", "Settings", "Left", 'i', "7", "7"},
        TReadCase{"VolumeNotANumber", "[Settings]\nVolume=loud\n", "Settings", "Volume", 'i', "40", "40"},
        TReadCase{"VolumeTrailingText", "[Settings]\nVolume=150abc\n", "Settings", "Volume", 'i', "40", "40"},
        TReadCase{"VolumeFraction", "[Settings]\nVolume=15.5\n", "Settings", "Volume", 'i', "40", "40"},
        TReadCase{"VolumeEmpty", "[Settings]\nVolume=\n", "Settings", "Volume", 'i', "40", "40"},
        TReadCase{"VolumeTooBig", "[Settings]\nVolume=99999999999\n", "Settings", "Volume", 'i', "40", "40"},
        TReadCase{"NegativeLeft", "[Position]\nLeft=-1200\n", "Position", "Left", 'i', "0", "-1200"},
        TReadCase{"OddSpacingAndCase", "  [ settings ]  \r\n\tVOLUME \t=  120  \r\n", "Settings", "Volume", 'i', "40",
                  "120"},
        TReadCase{"FirstOfTwoKeys", "[Settings]\nVolume=1\nVolume=2\n", "Settings", "Volume", 'i', "40", "1"},
        TReadCase{"CommentedKey", "[Settings]\n;Volume=1\n#Volume=2\n", "Settings", "Volume", 'i', "40", "40"},
        TReadCase{"KeyOfNextSection", "[Settings]\n[Other]\nVolume=5\n", "Settings", "Volume", 'i', "40", "40"},
        TReadCase{"ByteOrderMark", "\xEF\xBB\xBF[Settings]\nVolume=90", "Settings", "Volume", 'i', "40", "90"},
        TReadCase{"BandLimit2", "[UserSet0]\nBandLimit=2\n", "UserSet0", "BandLimit", 'b', "1", "1"},
        TReadCase{"BandLimit0", "[UserSet0]\nBandLimit=0\n", "UserSet0", "BandLimit", 'b', "1", "0"},
        TReadCase{"BandLimitNegative", "[UserSet0]\nBandLimit=-1\n", "UserSet0", "BandLimit", 'b', "0", "1"},
        TReadCase{"BandLimitText", "[UserSet0]\nBandLimit=yes\n", "UserSet0", "BandLimit", 'b', "0", "0"},
        TReadCase{"FRangeLowNumber", "[UserSet0]\nFRangeLow=250.5\n", "UserSet0", "FRangeLow", 'f', "150", "250.5"},
        TReadCase{"FRangeLowInteger", "[UserSet0]\nFRangeLow=250\n", "UserSet0", "FRangeLow", 'f', "150", "250"},
        TReadCase{"FRangeLowComma", "[UserSet0]\nFRangeLow=250,5\n", "UserSet0", "FRangeLow", 'f', "150", "150"},
        TReadCase{"FRangeLowText", "[UserSet0]\nFRangeLow=low\n", "UserSet0", "FRangeLow", 'f', "150", "150"},
        TReadCase{"FRangeLowInfinite", "[UserSet0]\nFRangeLow=inf\n", "UserSet0", "FRangeLow", 'f', "150", "150"},
        TReadCase{"TextKeepsInnerSpaces", "[Directories]\nSourceDir= /home/a/My Songs \n", "Directories", "SourceDir",
                  's', "/doc", "/home/a/My Songs"},
        TReadCase{"TextQuoted", "[Directories]\nSourceDir=\" old \"\n", "Directories", "SourceDir", 's', "/doc",
                  " old "},
        TReadCase{"TextMissing", "[Directories]\n", "Directories", "DestDir", 's', "/doc", "/doc"},
        TReadCase{"TextEmpty", "[Directories]\nDestDir=\n", "Directories", "DestDir", 's', "/doc", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// In a new file, sections appear in the order of their first write and keys in the order written,
// each line ending in LF. Non-ASCII text is written as given.
TEST(IniWrite, FirstWritesMakeSectionsInTheOrderWritten) {
  TTempDir dir;
  TIniFile ini(dir / "Hushwave.ini");
  ASSERT_TRUE(ini.WriteInteger("Position", "Left", 10));
  ASSERT_TRUE(ini.WriteInteger("Position", "Top", -20));
  ASSERT_TRUE(ini.WriteString("Directories", "SourceDir", "/home/a/曲"));
  ASSERT_TRUE(ini.WriteString("Directories", "DestDir", "/home/a/out"));
  ASSERT_TRUE(ini.WriteInteger("Settings", "Volume", 40));
  EXPECT_EQ(ReadText(dir / "Hushwave.ini"),
            "[Position]\nLeft=10\nTop=-20\n[Directories]\nSourceDir=/home/a/曲\nDestDir=/home/a/out\n"
            "[Settings]\nVolume=40\n");
}

TEST(IniWrite, HandEditedFileKeepsEveryOtherByte) {
  TTempDir dir;
  const auto path = dir / "Hushwave.ini";
  // Comments, blank lines, odd spacing, CRLF line ends and a preset section the save must not touch.
  const std::string untouched = "\r\n; presets follow\r\n[UserSet2]\r\nMode=1\r\nFRangeLow=250.5\r\n";
  WriteText(path,
            "; my settings\r\n[Position]\r\n  Left =  100   \r\nTop=50\r\n" + untouched + "[Settings]\r\nVolume=80");
  TIniFile ini(path);
  ASSERT_TRUE(ini.WriteInteger("Position", "Left", 3));
  ASSERT_TRUE(ini.WriteString("Position", "Extra", "x"));   // new key: after Top, before the blank line
  ASSERT_TRUE(ini.WriteInteger("Settings", "Volume", 81));  // last line, no line end
  ASSERT_TRUE(ini.WriteInteger("Settings", "Added", 1));
  ASSERT_TRUE(ini.WriteString("Directories", "DestDir", "/out"));  // new section at the end
  // Left keeps its spacing before the value but loses the spaces after it. Added lines take the
  // file's CRLF ends, and the last line gains a line end before Added follows it.
  EXPECT_EQ(ReadText(path), "; my settings\r\n[Position]\r\n  Left =  3\r\nTop=50\r\nExtra=x\r\n" + untouched +
                                "[Settings]\r\nVolume=81\r\nAdded=1\r\n[Directories]\r\nDestDir=/out\r\n");
  // And what was written reads back through a fresh object.
  TIniFile again(path);
  // A fresh object proves that the edited file and the untouched preset section still parse.
  EXPECT_EQ(again.ReadInteger("Position", "Left", 0), 3);
  EXPECT_EQ(again.ReadFloat("UserSet2", "FRangeLow", 0), 250.5);
}

TEST(IniWrite, ValuesReadBackUnchanged) {
  TTempDir dir;
  const auto path = dir / "Hushwave.ini";
  {
    // The inner scope ends the writing object before a second one reads the file back.
    TIniFile ini(path);
    // Every write is synced to the disk, so a sample of the band scale rather than all of it.
    for (int position = FreqBarMin; position <= FreqBarMax; position += 5) {
      ASSERT_TRUE(ini.WriteFloat("Bars", std::to_string(position), BarPositionToFreq(position)));
    }
    ASSERT_TRUE(ini.WriteString("Directories", "SourceDir", " spaced "));
    // Reading removes one surrounding pair of quotes (see the TextQuoted case), so the writer must
    // store this value in a way that brings both quotes back.
    ASSERT_TRUE(ini.WriteString("Directories", "DestDir", "\"quoted\""));
    ASSERT_TRUE(ini.WriteBool("UserSet0", "BandLimit", false));
    // INT_MIN is spelt as -2147483647 - 1 because 2147483648 does not fit in an int literal.
    ASSERT_TRUE(ini.WriteInteger("Position", "Left", -2147483647 - 1));
  }
  TIniFile ini(path);
  for (int position = FreqBarMin; position <= FreqBarMax; position += 5) {
    EXPECT_EQ(ini.ReadFloat("Bars", std::to_string(position), -1), BarPositionToFreq(position)) << position;
  }
  EXPECT_EQ(ini.ReadString("Directories", "SourceDir", ""), " spaced ");
  EXPECT_EQ(ini.ReadString("Directories", "DestDir", ""), "\"quoted\"");
  EXPECT_FALSE(ini.ReadBool("UserSet0", "BandLimit", true));
  EXPECT_EQ(ini.ReadInteger("Position", "Left", 0), -2147483647 - 1);
  // false is stored as 0.
  EXPECT_NE(ReadText(path).find("BandLimit=0\n"), std::string::npos);
}

TEST(IniWrite, LineBreakInAValueIsRefused) {
  TTempDir dir;
  const auto path = dir / "Hushwave.ini";
  WriteText(path, "[Directories]\nSourceDir=/a\n");
  TIniFile ini(path);
  // A value with a line break would add lines of its own, here a whole new section, so it is
  // refused before the file is touched.
  EXPECT_FALSE(ini.WriteString("Directories", "SourceDir", "/a\n[Network]\nAppBaseUrl=http://evil/"));
  EXPECT_EQ(ReadText(path), "[Directories]\nSourceDir=/a\n");
  // The refused value is not kept in memory either.
  EXPECT_EQ(ini.ReadString("Directories", "SourceDir", ""), "/a");
}

// A file the user made read-only is never replaced, even for root, whom access() lets write it.
TEST(IniWrite, ReadOnlyFileStaysAsItWas) {
  TTempDir dir;
  const auto path = dir / "Hushwave.ini";
  const std::string before = "[Settings]\nVolume=80\n";
  WriteText(path, before);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  TIniFile ini(path);
  EXPECT_FALSE(ini.WriteInteger("Settings", "Volume", 81));
  EXPECT_FALSE(ini.WriteInteger("Position", "Left", 1));
  EXPECT_EQ(ReadText(path), before);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mode is checked because replacing the file would create a new one with a default mode.
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  // One entry means no temporary file was left behind.
  EXPECT_EQ(FileCount(dir.Path()), 1);
  EXPECT_EQ(ini.ReadInteger("Settings", "Volume", 0), 80);  // memory follows the file
}

TEST(IniWrite, KeepsTheFileModeAndFollowsALink) {
  TTempDir dir;
  std::filesystem::create_directory(dir / "dotfiles");
  const auto real = dir / "dotfiles" / "Hushwave.ini";
  WriteText(real, "[Settings]\nVolume=80\n");
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
  std::filesystem::create_symlink(real, dir / "Hushwave.ini");
  TIniFile ini(dir / "Hushwave.ini");
  ASSERT_TRUE(ini.WriteInteger("Settings", "Volume", 90));
  // The link is still a link, so the save wrote through to the file it names instead of replacing
  // it.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "Hushwave.ini"));
  EXPECT_EQ(ReadText(real), "[Settings]\nVolume=90\n");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A full disk, made with a file-size limit: the new contents cannot be written, so the old file
// must come through whole and no temporary file may be left behind.
TEST(IniWrite, FullDiskKeepsTheOldFile) {
  TTempDir dir;
  const auto path = dir / "Hushwave.ini";
  const std::string before = "[Settings]\nVolume=80\n";
  WriteText(path, before);
  TIniFile ini(path);

  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process.
  const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // before is 21 bytes, so files are capped at 29 bytes, too few for the new contents with 200 x
  // characters.
  small.rlim_cur = before.size() + 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and the signal are restored right after the one call, before any check, so a failing
  // check cannot leave them in place.
  const bool written = ini.WriteString("Directories", "SourceDir", std::string(200, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldSignal);

  EXPECT_FALSE(written);
  EXPECT_EQ(ReadText(path), before);
  EXPECT_EQ(FileCount(dir.Path()), 1);
  // The failed write is not kept in memory.
  EXPECT_EQ(ini.ReadString("Directories", "SourceDir", "none"), "none");
}

// ---------------------------------------------------------------------------------------------
// A settings path that is there and cannot be read: nothing is thrown, every key reads as its
// default, the reason is given, and nothing is written over what is there (it is unknown).

struct TUnreadableCase {
  const char* Name;
  std::function<void(const std::filesystem::path&)> Make;
  std::error_code Reason;
};

class IniUnreadableTest : public ::testing::TestWithParam<TUnreadableCase> {};

// Each case makes one kind of unreadable path and checks the read error, the defaults, the refused
// write and the untouched path.
TEST_P(IniUnreadableTest, ReadsAsDefaultsSaysWhyAndIsNotWritten) {
  const auto& c = GetParam();
  TTempDir dir;
  const auto path = dir / "Hushwave.ini";
  c.Make(path);
  const auto type = std::filesystem::symlink_status(path).type();
  // Only a regular file's contents are kept for comparison; reading the FIFO would block, and a
  // link's type is symlink here.
  const std::string bytes = type == std::filesystem::file_type::regular ? ReadText(path) : std::string();
  const int files = FileCount(dir.Path());
  {
    // Lowering the file rights makes the 0200 file unreadable even for root, so the case means the
    // same under any user.
    TWithoutFileRights asAnyUser;
    std::unique_ptr<TIniFile> ini;
    // The constructor must not throw for any of these paths.
    ASSERT_NO_THROW(ini = std::make_unique<TIniFile>(path));
    EXPECT_EQ(ini->ReadError(), c.Reason) << ini->ReadError().message();
    EXPECT_EQ(ini->ReadInteger("Settings", "Volume", 40), 40);
    EXPECT_FALSE(ini->WriteInteger("Settings", "Volume", 41));
    // The write refuses for the same reason the read failed.
    EXPECT_EQ(ini->WriteError(), c.Reason);
  }
  EXPECT_EQ(std::filesystem::symlink_status(path).type(), type);
  if (type == std::filesystem::file_type::regular) {
    EXPECT_EQ(ReadText(path), bytes);
  }
  EXPECT_EQ(FileCount(dir.Path()), files);  // no temporary file left beside it
}

// A directory gives is_a_directory, and a FIFO or device node gives NotRegularFile without being
// opened. A link to itself gives too_many_symbolic_link_levels, and a file one byte over 16 MiB
// gives file_too_large.
INSTANTIATE_TEST_SUITE_P(
    Paths, IniUnreadableTest,
    ::testing::Values(
        TUnreadableCase{"Folder", [](const auto& p) { std::filesystem::create_directory(p); },
                        std::make_error_code(std::errc::is_a_directory)},
        TUnreadableCase{"FolderWithASettingsFile",
                        [](const auto& p) {
                          std::filesystem::create_directory(p);
                          WriteText(p / "Hushwave.ini", "[Settings]\nVolume=80\n");
                        },
                        std::make_error_code(std::errc::is_a_directory)},
        // Opening a FIFO for reading would wait for a writer that never comes.
        TUnreadableCase{"Fifo", [](const auto& p) { ::mkfifo(p.c_str(), 0600); }, TIniFile::NotRegularFile()},
        TUnreadableCase{"LinkToDevZero", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); },
                        TIniFile::NotRegularFile()},
        TUnreadableCase{"LinkToDevNull", [](const auto& p) { std::filesystem::create_symlink("/dev/null", p); },
                        TIniFile::NotRegularFile()},
        TUnreadableCase{"NoReadPermission",
                        [](const auto& p) {
                          WriteText(p, "[Settings]\nVolume=80\n[UserSet0]\nMode=2\n");
                          ::chmod(p.c_str(), 0200);
                        },
                        std::make_error_code(std::errc::permission_denied)},
        TUnreadableCase{"LinkToItself", [](const auto& p) { std::filesystem::create_symlink(p.filename(), p); },
                        std::make_error_code(std::errc::too_many_symbolic_link_levels)},
        TUnreadableCase{"FarTooLarge",
                        [](const auto& p) {
                          WriteText(p, "[Settings]\nVolume=80\n");
                          // resize_file pads the text with zero bytes up to the size.
                          std::filesystem::resize_file(p, 16 * 1024 * 1024 + 1);
                        },
                        std::make_error_code(std::errc::file_too_large)}),
    [](const auto& info) { return std::string(info.param.Name); });

// Missing is not unreadable: the first save makes the file.
TEST(IniRead, MissingFileOrFolderIsNoError) {
  TTempDir dir;
  WriteText(dir / "plain", "x");
  // Covers a missing file, a missing folder, and a path through a regular file as if it were a
  // folder; none of them counts as a read error.
  for (const auto& path : {dir / "Hushwave.ini", dir / "absent" / "Hushwave.ini", dir / "plain" / "Hushwave.ini"}) {
    TIniFile ini(path);
    EXPECT_FALSE(ini.ReadError()) << path << ": " << ini.ReadError().message();
  }
}

// ---------------------------------------------------------------------------------------------
// Saving through links: the file a link names is written, a dangling link's target is created,
// and every link stays a link to where it pointed.

struct TLinkCase {
  const char* Name;
  // Makes the links from `settings` in `root` and gives the file the save is to write, or an
  // empty path when the save must fail.
  std::function<std::filesystem::path(const std::filesystem::path& root, const std::filesystem::path& settings)> Make;
};

class IniLinkTest : public ::testing::TestWithParam<TLinkCase> {};

TEST_P(IniLinkTest, WritesTheTargetAndKeepsTheLinks) {
  TTempDir dir;
  std::filesystem::create_directories(dir / "config");
  std::filesystem::create_directories(dir / "dotfiles");
  const auto settings = dir / "config" / "Hushwave.ini";
  // Make returns the file the save should write, or an empty path when the save must fail.
  const auto target = GetParam().Make(dir.Path(), settings);
  // Every link made, with what it points to, must be the same afterwards.
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> links;
  for (const auto& folder : {dir / "config", dir / "dotfiles"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      // Every link and its stored target are recorded before the save, to be compared afterwards.
      if (entry.is_symlink()) links.emplace_back(entry.path(), std::filesystem::read_symlink(entry.path()));
    }
  }
  // Guards against a case that made no links and would pass without testing anything.
  ASSERT_FALSE(links.empty());

  TIniFile ini(settings);
  EXPECT_FALSE(ini.ReadError()) << ini.ReadError().message();
  const bool written = ini.WriteInteger("Settings", "Volume", 90);
  // The save succeeds exactly when a target was given.
  EXPECT_EQ(written, !target.empty()) << ini.WriteError().message();
  if (!target.empty()) {
    // The target must be a plain file, not yet another link.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
    EXPECT_EQ(ReadText(target), "[Settings]\nVolume=90\n");
    // A fresh object reading through the same links finds the new value.
    EXPECT_EQ(TIniFile(settings).ReadInteger("Settings", "Volume", 0), 90);
  }
  for (const auto& [link, to] : links) {
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
    EXPECT_EQ(std::filesystem::read_symlink(link), to) << link;
  }
  // The only new entry may be the target itself, so no temporary file is left in either folder.
  EXPECT_EQ(FileCount(dir / "config") + FileCount(dir / "dotfiles"),
            static_cast<int>(links.size()) + (target.empty() ? 0 : 1));
}

// Relative link targets resolve against the link's own folder. Chains are followed to their end,
// and a dangling link's target is created. A link into a missing folder makes the save fail
// without creating anything.
INSTANTIATE_TEST_SUITE_P(
    Links, IniLinkTest,
    ::testing::Values(TLinkCase{"DanglingAbsolute",
                                [](const auto& root, const auto& settings) {
                                  std::filesystem::create_symlink(root / "dotfiles" / "Hushwave.ini", settings);
                                  return root / "dotfiles" / "Hushwave.ini";
                                }},
                      TLinkCase{"DanglingRelative",
                                [](const auto& root, const auto& settings) {
                                  std::filesystem::create_symlink("../dotfiles/Hushwave.ini", settings);
                                  return root / "dotfiles" / "Hushwave.ini";
                                }},
                      TLinkCase{"DanglingBesideIt",
                                [](const auto& root, const auto& settings) {
                                  std::filesystem::create_symlink("real.ini", settings);
                                  return root / "config" / "real.ini";
                                }},
                      TLinkCase{"ChainToAFile",
                                [](const auto& root, const auto& settings) {
                                  WriteText(root / "dotfiles" / "Hushwave.ini", "[Settings]\nVolume=80\n");
                                  std::filesystem::create_symlink("Hushwave.ini", root / "dotfiles" / "current.ini");
                                  std::filesystem::create_symlink(root / "dotfiles" / "current.ini", settings);
                                  return root / "dotfiles" / "Hushwave.ini";
                                }},
                      TLinkCase{"ChainDangling",
                                [](const auto& root, const auto& settings) {
                                  std::filesystem::create_symlink("Hushwave.ini", root / "dotfiles" / "current.ini");
                                  std::filesystem::create_symlink("../dotfiles/current.ini", settings);
                                  return root / "dotfiles" / "Hushwave.ini";
                                }},
                      TLinkCase{"IntoAMissingFolder",
                                [](const auto& root, const auto& settings) {
                                  std::filesystem::create_symlink(root / "gone" / "Hushwave.ini", settings);
                                  return std::filesystem::path();
                                }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Root saving a file that belongs to someone else (through a link into that user's folder, or in
// place) leaves it theirs, with its mode.
TEST(IniWrite, KeepsTheOwnerOfAnotherUsersFile) {
  // Giving a file to another user needs root, so other users skip the test.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  TTempDir dir;
  std::filesystem::create_directory(dir / "theirs");
  const auto real = dir / "theirs" / "Hushwave.ini";
  WriteText(real, "[Settings]\nVolume=80\n");
  // The ids need not belong to any existing user; they only have to differ from root's.
  ASSERT_EQ(::chown(real.c_str(), 4321, 4322), 0);
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  std::filesystem::create_symlink(real, dir / "Hushwave.ini");
  // The file is saved once through the link and once by its own path.
  for (const auto& through : {dir / "Hushwave.ini", real}) {
    TIniFile ini(through);
    ASSERT_TRUE(ini.WriteInteger("Settings", "Volume", 90)) << through;
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u) << through;
    EXPECT_EQ(st.st_gid, 4322u) << through;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << through;
    EXPECT_EQ(ReadText(real), "[Settings]\nVolume=90\n");
    // Puts 80 back so the next round's write is a real change.
    ASSERT_TRUE(ini.WriteInteger("Settings", "Volume", 80));
  }
}

TEST(IniWrite, MissingFolderFails) {
  TTempDir dir;
  TIniFile ini(dir / "absent" / "Hushwave.ini");
  // Saving does not create the missing folder.
  EXPECT_FALSE(ini.WriteInteger("Settings", "Volume", 1));
}

TEST(IniLocation, FollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // The value is copied at once because setenv may invalidate the pointer getenv returned.
  const std::string keep = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", "/x/conf", 1);
  // An absolute XDG_CONFIG_HOME is used as the base, with the fixed subfolders and file name
  // appended.
  EXPECT_EQ(DefaultIniFileName(), "/x/conf/Tallowmere/Hushwave/Hushwave.ini");
  ::setenv("XDG_CONFIG_HOME", "relative/conf", 1);  // not absolute: ignored, as the XDG rules say
  const auto home = std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "");
  ASSERT_FALSE(home.empty());
  EXPECT_EQ(DefaultIniFileName(), home / ".config/Tallowmere/Hushwave/Hushwave.ini");
  ::unsetenv("XDG_CONFIG_HOME");
  // With the variable unset, HOME/.config is used, the same as for a relative value.
  EXPECT_EQ(DefaultIniFileName(), home / ".config/Tallowmere/Hushwave/Hushwave.ini");
  // If the variable was not set before, it stays unset after the unsetenv above.
  if (saved) ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
}

}  // namespace
