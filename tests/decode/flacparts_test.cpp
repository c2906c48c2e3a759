// FLAC results encoded in two parts at once, and the renumbering of frames that joins the parts.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decode/encoderesult.h"
#include "recordinghost.h"
#include "songfiles.h"
#include "testfiles.h"

namespace fs = std::filesystem;
using namespace songfiles;

namespace {

// The FLAC result of `wave` at `bits`, encoded with `threads` threads, as bytes.
std::vector<std::uint8_t> EncodeFlac(const fs::path& wave, const fs::path& result, int bits, int threads) {
  const int fd = ::open(result.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  TRecordingHost host;
  TResultOptions options;
  options.Format = TResultFormat::Flac;
  const TStageResult encoded = EncodeResult(wave, TStageFile(fd, result), options, bits, nullptr, host, threads);
  EXPECT_TRUE(encoded) << testing::PrintToString(encoded.FailureIfAny());
  ::close(fd);
  return ReadBytes(result);
}

// Where the first audio frame starts: after "fLaC" and the metadata blocks.
std::size_t FirstFrame(const std::vector<std::uint8_t>& file) {
  std::size_t at = 4;
  for (bool last = false; !last && at + 4 <= file.size();) {
    last = (file[at] & 0x80) != 0;
    at += 4 + ((std::size_t{file[at + 1]} << 16) | (std::size_t{file[at + 2]} << 8) | file[at + 3]);
  }
  return at;
}

bool FlacTestPasses(const fs::path& file) { return std::system(("flac -t -s " + Quote(file)).c_str()) == 0; }

}  // namespace

// Two encoders, each on its part of the song, write the very file one encoder writes, which the
// reference decoder checks frame by frame (CRCs, numbering, length, MD5). At 30 s the second
// part's frame numbers take two bytes where its own encoder wrote one; a song of a second is not
// split.
TEST(FlacPartsTest, TwoEncodersWriteTheFileOfOne) {
  struct TCase {
    int Bits, Channels;
    double Seconds;
  };
  for (const TCase c : {TCase{16, 2, 30.0}, TCase{24, 1, 30.0}, TCase{16, 2, 1.0}}) {
    SCOPED_TRACE(testing::Message() << c.Bits << " bits, " << c.Channels << " channels, " << c.Seconds << " s");
    const TTempDir dir;
    const fs::path wave = dir / "song.wav";
    WriteSong(wave, MakeSong(44100, c.Channels, c.Seconds), c.Bits);
    const std::vector<std::uint8_t> one = EncodeFlac(wave, dir / "one.flac", c.Bits, 1);
    const std::vector<std::uint8_t> two = EncodeFlac(wave, dir / "two.flac", c.Bits, 2);
    ASSERT_FALSE(one.empty());
    EXPECT_TRUE(one == two);
    EXPECT_TRUE(FlacTestPasses(dir / "two.flac"));
  }
}

// A stop while the two parts are encoded ends the stage at once, without a failure, and takes the
// second part's thread with it.
TEST(FlacPartsTest, StopEndsBothParts) {
  const TTempDir dir;
  const fs::path wave = dir / "song.wav";
  WriteSong(wave, MakeSong(44100, 2, 30.0), 16);
  const fs::path result = dir / "stopped.flac";
  const int fd = ::open(result.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  TRecordingHost host;
  host.OnProgress = [&](int position) { host.Break = position >= 30; };
  TResultOptions options;
  options.Format = TResultFormat::Flac;
  const TStageResult encoded = EncodeResult(wave, TStageFile(fd, result), options, 16, nullptr, host, 2);
  ::close(fd);
  // A stop, not a failure.
  EXPECT_TRUE(WasStopped(encoded));
  // Progress went no further than the stop.
  ASSERT_FALSE(host.Progress.empty());
  EXPECT_LT(*std::max_element(host.Progress.begin(), host.Progress.end()), 40);
}

// A frame renumbered gets its number coded as FLAC codes it, and both CRCs made anew: taken back
// to its own number it is the frame the encoder wrote, byte for byte.
TEST(FlacPartsTest, RenumberedFramesCarryTheNumberAndValidCrcs) {
  const TTempDir dir;
  const fs::path wave = dir / "short.wav";
  // Shorter than a block: one frame, whose header also carries its block size.
  WriteSong(wave, MakeSong(44100, 2, 0.05), 16);
  const std::vector<std::uint8_t> file = EncodeFlac(wave, dir / "short.flac", 16, 1);
  const std::size_t at = FirstFrame(file);
  ASSERT_LT(at + 8, file.size());
  const std::uint8_t* frame = file.data() + at;
  const std::size_t size = file.size() - at;
  const std::string original(reinterpret_cast<const char*>(frame), size);

  std::string same;
  ASSERT_TRUE(RenumberFlacFrame(frame, size, 0, same));
  EXPECT_TRUE(same == original);

  const struct {
    std::uint32_t Number;
    std::string Coded;
  } numbers[] = {{127, "\x7F"},          {128, "\xC2\x80"},           {2047, "\xDF\xBF"},
                 {2048, "\xE0\xA0\x80"}, {65536, "\xF0\x90\x80\x80"}, {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"}};
  for (const auto& [number, coded] : numbers) {
    SCOPED_TRACE(number);
    std::string renumbered, back;
    ASSERT_TRUE(RenumberFlacFrame(frame, size, number, renumbered));
    EXPECT_EQ(renumbered.substr(4, coded.size()), coded);
    EXPECT_EQ(renumbered.size(), size - 1 + coded.size());
    ASSERT_TRUE(
        RenumberFlacFrame(reinterpret_cast<const std::uint8_t*>(renumbered.data()), renumbered.size(), 0, back));
    EXPECT_TRUE(back == original);
  }
  // Anything but a fixed-block-size frame is refused.
  std::string out;
  EXPECT_FALSE(RenumberFlacFrame(file.data(), file.size(), 1, out));
}
