/*
 * Checks byte by byte the RIFF/WAVE files the writer produces: the 46-byte header with its 18-byte
 * fmt chunk, how each sample width rounds and clips, mono as the mean of two channels, and the pad
 * byte after odd-sized data. Writers are used as Open, then any number of writes, then Close;
 * reopening or destruction also finishes the file. Files read back through the reader show that
 * every readable code survives a round trip, and the packed-stereo helpers are compared with the
 * writer's general path. Failure tests cover refused channel counts, non-regular targets with
 * their error codes, a full disk and a file-size limit applied in a child process. The small
 * helpers read little-endian fields and take the data from offset 46, where every test expects it.
 */
#include "audio/wavewrite.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "audio/filefailure.h"
#include "audio/waveread.h"
#include "testfiles.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian read of four bytes. The top byte is widened to unsigned before the 24-bit shift,
// so a byte of 0x80 or more cannot overflow a signed int.
std::uint32_t U32At(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t U16At(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// The data chunk's contents as its size field declares them (a pad byte after them is not data).
Bytes DataOf(const Bytes& file) {
  // A file too short to hold a header has no data, so an empty vector is returned instead of
  // reading past its end.
  if (file.size() < 46) return {};
  // The declared size is capped by the bytes actually present after offset 46, so a truncated file
  // yields only what it holds.
  const std::size_t size = std::min<std::size_t>(U32At(file, 42), file.size() - 46);
  return Bytes(file.begin() + 46, file.begin() + 46 + static_cast<std::ptrdiff_t>(size));
}

// Writes the same frames to a new file at 44100 Hz in the given format and returns the whole file.
// Failures are recorded with EXPECT, so the caller still receives whatever bytes were written.
Bytes WriteOneFile(const std::filesystem::path& path, int bits, int channels, const std::vector<double>& left,
                   const std::vector<double>& right) {
  TWaveWrite writer;
  EXPECT_TRUE(writer.Open(path, 44100, bits, channels));
  EXPECT_TRUE(writer.WriteInDoubleStereo(left.data(), right.data(), static_cast<std::uint32_t>(left.size())));
  EXPECT_TRUE(writer.Close());
  return ReadBytes(path);
}

// Field by field: RIFF size 38 (46 - 8), fmt size 18, format 1, 2 channels, 0xAC44 = 44100 Hz,
// 0x02B110 = 176400 bytes per second, block align 4, 16 bits, a zero extension size, then a data
// chunk of size 0.
TEST(WaveWrite, OpenThenCloseGivesTheBare46ByteHeader) {
  TTempDir dir;
  TWaveWrite writer;
  ASSERT_TRUE(writer.Open(dir / "empty.wav", 44100, 16, 2));
  EXPECT_TRUE(writer.IsOpen());
  EXPECT_TRUE(writer.Close());
  EXPECT_FALSE(writer.IsOpen());
  const Bytes expected = {'R', 'I', 'F', 'F', 38, 0, 0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't',  ' ',
                          18,  0,   0,   0,   1,  0, 2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1, 0x02, 0,
                          4,   0,   16,  0,   0,  0, 'd', 'a', 't',  'a',  0,   0,   0,    0};
  EXPECT_EQ(ReadBytes(dir / "empty.wav"), expected);
}

// Block align is channels times bytes per sample, and bytes per second is rate times block align.
// For example, 48000 Hz, 24-bit mono gives 3 and 144000.
TEST(WaveWrite, FormatFieldsFollowRateBitsAndChannels) {
  struct TCase {
    int Rate, Bits, Channels;
    std::uint16_t BlockAlign;
    std::uint32_t BytesPerSec;
  };
  TTempDir dir;
  for (const TCase& c : {TCase{44100, 16, 2, 4, 176400}, TCase{48000, 24, 1, 3, 144000}, TCase{8000, 8, 1, 1, 8000}}) {
    SCOPED_TRACE(std::to_string(c.Rate) + "/" + std::to_string(c.Bits) + "/" + std::to_string(c.Channels));
    TWaveWrite writer;
    ASSERT_TRUE(writer.Open(dir / "f.wav", c.Rate, c.Bits, c.Channels));
    ASSERT_TRUE(writer.Close());
    const Bytes b = ReadBytes(dir / "f.wav");
    // No frames were written, so each case must be exactly the bare header.
    ASSERT_EQ(b.size(), 46u);
    EXPECT_EQ(U16At(b, 22), c.Channels);
    EXPECT_EQ(U32At(b, 24), static_cast<std::uint32_t>(c.Rate));
    EXPECT_EQ(U32At(b, 28), c.BytesPerSec);
    EXPECT_EQ(U16At(b, 32), c.BlockAlign);
    EXPECT_EQ(U16At(b, 34), c.Bits);
  }
}

// The pad byte follows the data but is not part of it: the data size stays 3 and the file reads
// back as 3 frames, while the RIFF size counts the pad (4 + 26 + 8 + 3 + 1 = 42).
TEST(WaveWrite, OddDataIsPaddedOutsideTheDataSize) {
  TTempDir dir;
  const Bytes b = WriteOneFile(dir / "odd.wav", 8, 1, {-1.0, 0.0, 0.5}, {-1.0, 0.0, 0.5});
  // 46 header bytes, 3 data bytes and 1 pad byte.
  ASSERT_EQ(b.size(), 50u);
  EXPECT_EQ(U32At(b, 4), 42u);
  EXPECT_EQ(U32At(b, 42), 3u);
  // In 8-bit offset form, -1 maps to 0, 0 maps to 128 and 0.5 maps to 0.5 × 128 + 128 = 192 =
  // 0xC0.
  EXPECT_EQ(DataOf(b), (Bytes{0x00, 0x80, 0xC0}));
  EXPECT_EQ(b[49], 0x00);

  TWaveRead reader;
  ASSERT_TRUE(reader.Open(dir / "odd.wav"));
  EXPECT_EQ(reader.SampleCount, 3u);
}

// One sample through every width: rounded half up in the offset domain, clipped to the range.
struct TCodeCase {
  std::string Name;
  int Bits;
  double X;
  Bytes Expected;
};

// A half step such as 1/256 at 8 bits lands on 128 + 0.5 = 128.5 and rounds up to 129 = 0x81. Its
// negative, 127.5, rounds up to 128 = 0x80, which is silence. Wider widths store the result minus
// the offset in two's complement, low byte first.
std::vector<TCodeCase> CodeCases() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  return {
      {"Byte_Top", 8, 1.0, {0xFF}},
      {"Byte_Bottom", 8, -1.0, {0x00}},
      {"Byte_Zero", 8, 0.0, {0x80}},
      {"Byte_ClipHigh", 8, 1.5, {0xFF}},
      {"Byte_ClipLow", 8, -2.0, {0x00}},
      {"Byte_HalfStepUp", 8, 1 / 256.0, {0x81}},
      {"Byte_HalfStepDown", 8, -1 / 256.0, {0x80}},
      {"Word_Top", 16, 1.0, {0xFF, 0x7F}},
      {"Word_Bottom", 16, -1.0, {0x00, 0x80}},
      {"Word_Zero", 16, 0.0, {0x00, 0x00}},
      {"Word_ClipHigh", 16, 1.5, {0xFF, 0x7F}},
      {"Word_ClipLow", 16, -2.0, {0x00, 0x80}},
      {"Word_HalfStepUp", 16, 1 / 65536.0, {0x01, 0x00}},
      {"Word_HalfStepDown", 16, -1 / 65536.0, {0x00, 0x00}},
      {"Word_Infinity", 16, inf, {0xFF, 0x7F}},
      {"Word_MinusInfinity", 16, -inf, {0x00, 0x80}},
      {"Word_NaNIsSilence", 16, nan, {0x00, 0x00}},
      {"Triple_Top", 24, 1.0, {0xFF, 0xFF, 0x7F}},
      {"Triple_Bottom", 24, -1.0, {0x00, 0x00, 0x80}},
      {"Triple_Zero", 24, 0.0, {0x00, 0x00, 0x00}},
      {"Triple_HalfStepUp", 24, 1 / 16777216.0, {0x01, 0x00, 0x00}},
      {"Triple_HalfStepDown", 24, -1 / 16777216.0, {0x00, 0x00, 0x00}},
      {"Triple_ClipLow", 24, -2.0, {0x00, 0x00, 0x80}},
  };
}

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const TCodeCase& c, std::ostream* os) { *os << c.Name; }

class WaveWriteCode : public ::testing::TestWithParam<TCodeCase> {};

// Each value goes through both the double path (mono) and the float path (stereo). Every X here
// converts to float exactly, so both paths must produce the same code.
TEST_P(WaveWriteCode, DoubleAndFloatWritesGiveTheCode) {
  const TCodeCase& c = GetParam();
  TTempDir dir;
  // Mono with the same value on both sides: the mean is the value itself.
  EXPECT_EQ(DataOf(WriteOneFile(dir / "d.wav", c.Bits, 1, {c.X}, {c.X})), c.Expected);
  // Stereo with the value on the left and silence on the right.
  Bytes stereo = c.Expected;
  // Wider widths are padded with zero bytes, which is silence in two's complement.
  stereo.resize(2 * c.Expected.size(), 0);
  // At 8 bits silence is 0x80, and the right channel's only byte sits at index 1.
  if (c.Bits == 8) stereo[1] = 0x80;
  const float xf = static_cast<float>(c.X);
  TWaveWrite writer;
  ASSERT_TRUE(writer.Open(dir / "f.wav", 44100, c.Bits, 2));
  const float zero = 0.0f;
  ASSERT_TRUE(writer.WriteInFloatStereo(&xf, &zero, 1));
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(DataOf(ReadBytes(dir / "f.wav")), stereo);
}

// The third argument names each instance after its case, for example
// Samples/WaveWriteCode.Word_Top/...
INSTANTIATE_TEST_SUITE_P(Samples, WaveWriteCode, ::testing::ValuesIn(CodeCases()),
                         [](const auto& info) { return info.param.Name; });

TEST(WaveWrite, StereoTwentyFourBitExtremes) {
  TTempDir dir;
  // 1.0 clips to 0x7FFFFF and -1.0 gives 0x800000, each stored low byte first, left channel then
  // right.
  EXPECT_EQ(DataOf(WriteOneFile(dir / "x.wav", 24, 2, {1.0}, {-1.0})), (Bytes{0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}));
}

// Mono writes the mean of the two channels. The float variant adds them in single precision:
// 1 + 3·2^-25 rounds to 1 + 2^-23 as a float, which moves the 24-bit offset value from
// 12582912.375 (rounds down) to 12582912.5 (rounds up).
TEST(WaveWrite, MonoWritesTheChannelMean) {
  TTempDir dir;
  // Frame one averages to 0 → 00 00. Frame two averages to 0.375, and 0.375 × 32768 = 12288 =
  // 0x3000 → 00 30.
  EXPECT_EQ(DataOf(WriteOneFile(dir / "m16.wav", 16, 1, {1.0, 0.5}, {-1.0, 0.25})), (Bytes{0x00, 0x00, 0x00, 0x30}));

  const double small = std::ldexp(3.0, -25);
  // The mean 0.5 + 3·2^-26 scales to 4194304.375, which rounds down to 0x400000.
  EXPECT_EQ(DataOf(WriteOneFile(dir / "md.wav", 24, 1, {1.0}, {small})), (Bytes{0x00, 0x00, 0x40}));
  const float one = 1.0f;
  const float smallF = static_cast<float>(small);
  TWaveWrite writer;
  ASSERT_TRUE(writer.Open(dir / "mf.wav", 44100, 24, 1));
  ASSERT_TRUE(writer.WriteInFloatStereo(&one, &smallF, 1));
  ASSERT_TRUE(writer.Close());
  // The float mean 0.5 + 2^-24 scales to 4194304.5, which rounds up to 0x400001.
  EXPECT_EQ(DataOf(ReadBytes(dir / "mf.wav")), (Bytes{0x01, 0x00, 0x40}));
}

// Every code the reader can deliver comes back from the writer unchanged, through the double and
// the float paths, in mono and stereo. The files span several of the writer's blocks.
struct TRoundTripCase {
  int Bits;
  int Channels;
  bool Float;
};

void PrintTo(const TRoundTripCase& c, std::ostream* os) {
  *os << c.Bits << "-bit, " << c.Channels << " channel(s), " << (c.Float ? "float" : "double");
}

class WaveRoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

// 24-bit sweeps the whole range in steps of 251, then adds the extremes and the codes next to
// zero. Narrower widths list every code, 256 for 8 bits and 65536 for 16.
std::vector<std::int32_t> CodesFor(int bits) {
  std::vector<std::int32_t> codes;
  if (bits == 24) {
    for (std::int32_t c = -8388608; c <= 8388607; c += 251) codes.push_back(c);
    for (std::int32_t c : {-8388607, -2, -1, 0, 1, 2, 8388606, 8388607}) codes.push_back(c);
  } else {
    const std::int32_t half = 1 << (bits - 1);
    for (std::int32_t c = -half; c < half; ++c) codes.push_back(c);
  }
  return codes;
}

Bytes PackCodes(const std::vector<std::int32_t>& codes, int bits) {
  Bytes b;
  for (std::int32_t c : codes) {
    if (bits == 8) {
      // 8-bit samples are stored unsigned with an offset of 128, so code -128 is byte 0.
      b.push_back(static_cast<std::uint8_t>(c + 128));
    } else {
      // Wider codes are stored low byte first, and the cast keeps only the low 8 bits of each
      // shift.
      for (int i = 0; i < bits / 8; ++i) b.push_back(static_cast<std::uint8_t>(c >> (8 * i)));
    }
  }
  return b;
}

TEST_P(WaveRoundTrip, EveryCodeSurvivesReadThenWrite) {
  const TRoundTripCase& c = GetParam();
  std::vector<std::int32_t> codes = CodesFor(c.Bits);
  // A stereo file needs whole frames, so an odd code count gets one silent code added.
  if (c.Channels == 2 && codes.size() % 2 == 1) codes.push_back(0);
  const Bytes data = PackCodes(codes, c.Bits);
  const auto frames = static_cast<std::uint32_t>(codes.size() / c.Channels);

  TTempDir dir;
  WriteBytes(
      dir / "in.wav",
      TRiffBuilder().Chunk("fmt ", TRiffBuilder::PcmFormat(c.Channels, 44100, c.Bits)).Chunk("data", data).Bytes());
  TWaveRead reader;
  ASSERT_TRUE(reader.Open(dir / "in.wav"));
  ASSERT_EQ(reader.SampleCount, frames);
  TWaveWrite writer;
  ASSERT_TRUE(writer.Open(dir / "out.wav", 44100, c.Bits, c.Channels));
  if (c.Float) {
    std::vector<float> l(frames), r(frames);
    ASSERT_EQ(reader.ReadAsFloatStereo(l.data(), r.data(), frames), frames);
    ASSERT_TRUE(writer.WriteInFloatStereo(l.data(), r.data(), frames));
  } else {
    std::vector<double> l(frames), r(frames);
    ASSERT_EQ(reader.ReadAsDoubleStereo(l.data(), r.data(), frames), frames);
    ASSERT_TRUE(writer.WriteInDoubleStereo(l.data(), r.data(), frames));
  }
  ASSERT_TRUE(writer.Close());
  const Bytes out = ReadBytes(dir / "out.wav");
  // The expected size is header plus data, plus one pad byte when the data length is odd.
  ASSERT_EQ(out.size(), 46 + data.size() + data.size() % 2);
  const Bytes written = DataOf(out);
  ASSERT_EQ(written.size(), data.size());
  // Reports only the first differing byte, instead of flooding the log with thousands of
  // mismatches.
  const auto diff = std::mismatch(data.begin(), data.end(), written.begin());
  EXPECT_TRUE(diff.first == data.end()) << "first differing byte at " << (diff.first - data.begin());
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveRoundTrip,
                         ::testing::Values(TRoundTripCase{8, 1, false}, TRoundTripCase{8, 2, true},
                                           TRoundTripCase{16, 1, true}, TRoundTripCase{16, 2, false},
                                           TRoundTripCase{24, 1, false}, TRoundTripCase{24, 2, false},
                                           TRoundTripCase{24, 2, true}),
                         [](const auto& info) {
                           return "Bits" + std::to_string(info.param.Bits) + "Ch" +
                                  std::to_string(info.param.Channels) + (info.param.Float ? "Float" : "Double");
                         });

// Two channels of random samples within ±1.2, beyond full scale on both sides.
std::pair<std::vector<double>, std::vector<double>> RandomStereo(unsigned seed, std::uint32_t frames) {
  // A fixed seed makes the same samples appear on every run.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.2, 1.2);
  std::vector<double> l(frames), r(frames);
  for (std::uint32_t i = 0; i < frames; ++i) l[i] = dist(rng), r[i] = dist(rng);
  return {l, r};
}

// The stereo packer (the writer's own path for doubles, and the preview's) against the writer's
// general path: a mono file of a channel twice over holds that channel's codes, (x + x) / 2 = x.
TEST(DoubleTo16bitStereo, PacksAsTheWritersGeneralPath) {
  constexpr std::uint32_t Frames = 1000;
  auto [l, r] = RandomStereo(7, Frames);
  // Every boundary and the values without a code: the extremes, half steps, beyond, NaN, infinities.
  constexpr double Nan = std::numeric_limits<double>::quiet_NaN(), Inf = std::numeric_limits<double>::infinity();
  const double edges[] = {-1.0,
                          1.0,
                          0.0,
                          -0.0,
                          32767.0 / 32768,
                          32767.5 / 32768,
                          -32767.5 / 32768,
                          0.5 / 32768,
                          -0.5 / 32768,
                          1.5 / 32768,
                          2.0,
                          -2.0,
                          Nan,
                          Inf,
                          -Inf};
  // Left edges sit in frames 0-14 and right edges in frames 20-34, so no frame carries an edge on
  // both sides.
  for (std::size_t i = 0; i < std::size(edges); ++i) l[i] = edges[i], r[i + 20] = edges[i];

  // Four extra sentinel bytes show whether the packer writes past its 4 × Frames bytes.
  Bytes packed(4 * Frames + 4, 0xAA);
  DoubleTo16bitStereo(packed.data(), l.data(), r.data(), Frames);
  EXPECT_EQ(packed[4 * Frames], 0xAA);
  packed.resize(4 * Frames);

  TTempDir dir;
  const Bytes monoL = DataOf(WriteOneFile(dir / "l.wav", 16, 1, l, l));
  const Bytes monoR = DataOf(WriteOneFile(dir / "r.wav", 16, 1, r, r));
  ASSERT_EQ(monoL.size(), 2 * Frames);
  Bytes expected;
  // Interleaves each frame as left low, left high, right low, right high: the 16-bit stereo
  // layout.
  for (std::uint32_t i = 0; i < Frames; ++i)
    expected.insert(expected.end(), {monoL[2 * i], monoL[2 * i + 1], monoR[2 * i], monoR[2 * i + 1]});
  EXPECT_EQ(packed, expected);
  EXPECT_EQ(DataOf(WriteOneFile(dir / "p.wav", 16, 2, l, r)), expected);
  // The packed frames written as they are give the same file; other formats refuse them.
  {
    TWaveWrite writer;
    ASSERT_TRUE(writer.Open(dir / "w.wav", 44100, 16, 2));
    // Two writes of 600 and 400 frames; 600 frames take 2400 bytes, which is where the second
    // write starts.
    EXPECT_TRUE(writer.WritePacked16Stereo(packed.data(), 600));
    EXPECT_TRUE(writer.WritePacked16Stereo(packed.data() + 2400, Frames - 600));
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(DataOf(ReadBytes(dir / "w.wav")), expected);
    // Reopening the same writer finishes the previous file first, so each Open here starts a new
    // format.
    for (const auto& [bits, channels] : {std::pair{16, 1}, std::pair{24, 2}}) {
      ASSERT_TRUE(writer.Open(dir / "x.wav", 44100, bits, channels));
      EXPECT_FALSE(writer.WritePacked16Stereo(packed.data(), 1)) << bits << "/" << channels;
    }
  }

  Bytes untouched(4, 0xAA);
  // A frame count of zero must leave the buffer untouched.
  DoubleTo16bitStereo(untouched.data(), l.data(), r.data(), 0);
  EXPECT_EQ(untouched, Bytes(4, 0xAA));
}

// The packer at either width the spectral pass writes gives the general path's bytes, and the
// packed frames written as they are make the same file; mono and 8-bit files refuse them.
TEST(DoubleToPackedStereo, PacksAsTheWritersGeneralPathAtEitherWidth) {
  constexpr std::uint32_t Frames = 700;
  auto [l, r] = RandomStereo(11, Frames);
  l[0] = std::numeric_limits<double>::quiet_NaN();
  r[1] = -1.0;
  // A half step below the 24-bit top, which rounds up past it and must clip.
  l[2] = 8388607.5 / 8388608;
  TTempDir dir;
  for (const int bits : {16, 24}) {
    SCOPED_TRACE(bits);
    const Bytes expected = DataOf(WriteOneFile(dir / "general.wav", bits, 2, l, r));
    // A stereo frame takes bits / 4 bytes: 4 at 16 bits and 6 at 24 bits.
    Bytes packed(bits / 4 * Frames);
    DoubleToPackedStereo(bits, packed.data(), l.data(), r.data(), Frames);
    EXPECT_EQ(packed, expected);
    TWaveWrite writer;
    ASSERT_TRUE(writer.Open(dir / "packed.wav", 44100, bits, 2));
    EXPECT_TRUE(writer.WritePackedStereo(packed.data(), 300));
    EXPECT_TRUE(writer.WritePackedStereo(packed.data() + bits / 4 * 300, Frames - 300));
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(DataOf(ReadBytes(dir / "packed.wav")), expected);
  }
  TWaveWrite writer;
  const Bytes some(64, 0);
  for (const auto& [bits, channels] : {std::pair{24, 1}, std::pair{8, 2}}) {
    ASSERT_TRUE(writer.Open(dir / "x.wav", 44100, bits, channels));
    EXPECT_FALSE(writer.WritePackedStereo(some.data(), 1)) << bits << "/" << channels;
  }
}

// Opening a second file finishes the first, and leaving scope finishes the second. 3 stereo 16-bit
// frames give 12 data bytes and a RIFF size of 38 + 12 = 50; 2 frames give 8 and 46.
TEST(WaveWrite, ReopenAndDestructionFinaliseTheFile) {
  TTempDir dir;
  const std::vector<double> l = {0.1, 0.2, 0.3}, r = {0.0, 0.0, 0.0};
  {
    TWaveWrite writer;
    ASSERT_TRUE(writer.Open(dir / "first.wav", 44100, 16, 2));
    ASSERT_TRUE(writer.WriteInDoubleStereo(l.data(), r.data(), 3));
    ASSERT_TRUE(writer.Open(dir / "second.wav", 44100, 16, 2));
    const Bytes first = ReadBytes(dir / "first.wav");
    EXPECT_EQ(U32At(first, 42), 12u);
    EXPECT_EQ(U32At(first, 4), 50u);
    ASSERT_TRUE(writer.WriteInDoubleStereo(l.data(), r.data(), 2));
  }
  const Bytes second = ReadBytes(dir / "second.wav");
  EXPECT_EQ(U32At(second, 42), 8u);
  EXPECT_EQ(U32At(second, 4), 46u);
}

// The refusal happens before anything is created, as the final check shows: no file appears.
TEST(WaveWrite, RefusesChannelCountsItCannotFill) {
  TTempDir dir;
  TWaveWrite writer;
  for (int channels : {0, 3, 6}) {
    EXPECT_FALSE(writer.Open(dir / "c.wav", 44100, 16, channels)) << channels;
    EXPECT_FALSE(writer.IsOpen());
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "c.wav"));
}

// Open accepts a width of 12, but writes refuse it. The file stays a bare header, and Close still
// reports success.
TEST(WaveWrite, UnknownSampleWidthWritesNothing) {
  TTempDir dir;
  TWaveWrite writer;
  ASSERT_TRUE(writer.Open(dir / "w.wav", 44100, 12, 2));
  const double x = 0.5;
  EXPECT_FALSE(writer.WriteInDoubleStereo(&x, &x, 1));
  EXPECT_TRUE(writer.Close());
  EXPECT_EQ(ReadBytes(dir / "w.wav").size(), 46u);
}

TEST(WaveWrite, WritesWithoutAFileFail) {
  TWaveWrite writer;
  const double x = 0.0;
  const float y = 0.0f;
  EXPECT_FALSE(writer.WriteInDoubleStereo(&x, &x, 1));
  EXPECT_FALSE(writer.WriteInFloatStereo(&y, &y, 1));
  // Closing a writer that was never opened reports success.
  EXPECT_TRUE(writer.Close());
}

// Error carries the system's reason, or the writer's own NotRegularFile for a device.
TEST(WaveWrite, UncreatableFileFailsWithTheSystemsReason) {
  TTempDir dir;
  std::filesystem::create_directory(dir / "taken.wav");
  ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
  const std::pair<std::filesystem::path, std::error_code> cases[] = {
      {dir / "no-such-folder" / "x.wav", std::make_error_code(std::errc::no_such_file_or_directory)},
      {dir / "taken.wav", std::make_error_code(std::errc::is_a_directory)},
      // A FIFO nobody reads is refused at once instead of waiting for a reader.
      {dir / "fifo.wav", std::make_error_code(std::errc::no_such_device_or_address)},
      // A device is never written to, not even one that swallows everything.
      {"/dev/null", TFileFailure::NotRegularFile},
  };
  for (const auto& [path, reason] : cases) {
    TWaveWrite writer;
    EXPECT_FALSE(writer.Open(path, 44100, 16, 2)) << path;
    EXPECT_FALSE(writer.IsOpen());
    // The message is printed so that a mismatch shows the actual reason.
    EXPECT_EQ(writer.Error, reason) << path << ": " << writer.Error.message();
  }
}

TEST(WaveWrite, AFifoWithAReaderIsRefusedAndGetsNothing) {
  TTempDir dir;
  const auto fifo = dir / "fifo.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Non-blocking, so this open does not wait for a writer. It is also what gives the FIFO a
  // reader.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  TWaveWrite writer;
  EXPECT_FALSE(writer.Open(fifo, 44100, 16, 2));
  EXPECT_EQ(writer.Error, make_error_code(TFileFailure::NotRegularFile));
  char byte;
  // With no writer, read returns 0; with nothing queued, it returns -1. Either way no header bytes
  // arrived.
  EXPECT_LE(::read(reader, &byte, 1), 0) << "the header went into the FIFO";
  ::close(reader);
}

// 100000 stereo 16-bit frames are 400000 bytes, far beyond a 64 KiB file system, so the write must
// run out of space.
TEST(WaveWrite, AFullDiskReportsFailure) {
  TTinyDisk disk(64 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small file system";
  TWaveWrite writer;
  ASSERT_TRUE(writer.Open(disk.Path() / "big.wav", 44100, 16, 2));
  EXPECT_FALSE(writer.Error);
  const std::vector<double> l(100000, 0.25), r(100000, -0.25);
  EXPECT_FALSE(writer.WriteInDoubleStereo(l.data(), r.data(), 100000));
  // The system's reason for the failed write is kept in Error.
  EXPECT_EQ(writer.Error, std::make_error_code(std::errc::no_space_on_device));
  const std::vector<float> lf(4096, 0.25f), rf(4096, -0.25f);
  // Once the file has failed, further writes keep failing.
  EXPECT_FALSE(writer.WriteInFloatStereo(lf.data(), rf.data(), 4096));
  // The header can still be fixed, but a file that lost frames is no success.
  EXPECT_FALSE(writer.Close());
  EXPECT_FALSE(writer.IsOpen());
}

// With the file size limited to the header plus 1000 bytes, a 4000-byte write stops after 250
// frames. Those frames stay, and Close labels the file with exactly them.
void WriteUnderSizeLimit(const std::filesystem::path& path, const std::vector<double>& l,
                         const std::vector<double>& r) {
  // With SIGXFSZ ignored, going past the size limit makes the write fail instead of killing the
  // process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Runs inside the child that EXPECT_EXIT starts, so the limit and the ignored signal do not
  // reach the test runner.
  rlimit limit{46 + 1000, 46 + 1000};
  // Exit codes 2-4 name the step that went wrong; 4 means the write unexpectedly succeeded.
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::exit(2);
  TWaveWrite writer;
  if (!writer.Open(path, 44100, 16, 2)) std::exit(3);
  if (writer.WriteInDoubleStereo(l.data(), r.data(), static_cast<std::uint32_t>(l.size()))) std::exit(4);
  writer.Close();
  std::exit(0);
}

TEST(WaveWriteDeathTest, FramesBeforeAFailureStayInAValidFile) {
  TTempDir dir;
  std::vector<double> l(1000), r(1000);
  // Ramps reaching ±0.4995, so each kept frame can be checked against its source.
  for (int i = 0; i < 1000; ++i) l[i] = i / 2000.0, r[i] = -i / 2000.0;
  EXPECT_EXIT(WriteUnderSizeLimit(dir / "cut.wav", l, r), ::testing::ExitedWithCode(0), "");

  TWaveRead reader;
  ASSERT_TRUE(reader.Open(dir / "cut.wav"));
  ASSERT_EQ(reader.SampleCount, 250u);
  // Asking for 251 frames shows that the reader stops at the 250 the header declares.
  std::vector<double> left(251), right(251);
  ASSERT_EQ(reader.ReadAsDoubleStereo(left.data(), right.data(), 251), 250u);
  for (int i = 0; i < 250; ++i) {
    // Half a 16-bit step, the most that rounding can move a sample.
    EXPECT_NEAR(left[i], l[i], 1 / 65536.0) << i;
    EXPECT_NEAR(right[i], r[i], 1 / 65536.0) << i;
  }
}

TEST(WaveWrite, JapaneseFileNameRoundTrips) {
  TTempDir dir;
  const std::filesystem::path name = dir.Path() / std::filesystem::path(u8"カラオケ_出力_rem_s2.wav");
  WriteOneFile(name, 16, 2, {0.5, -0.5}, {0.25, -0.25});
  TWaveRead reader;
  ASSERT_TRUE(reader.Open(name));
  double l[2], r[2];
  ASSERT_EQ(reader.ReadAsDoubleStereo(l, r, 2), 2u);
  // 0.5 and -0.25 are whole multiples of 2^-15, so they must come back exactly.
  EXPECT_EQ(l[0], 0.5);
  EXPECT_EQ(r[1], -0.25);
}

}  // namespace

// Through a descriptor the caller holds, the writer gives the bytes it gives by name, leaves the
// caller's descriptor open, and writes where the file is, whatever became of the name. Overwrite
// keeps what lies past the part written; a folder is refused.
TEST(WaveWrite, ThroughADescriptorTheBytesAreThoseByName) {
  // 3 stereo 24-bit frames at 22050 Hz give 18 data bytes, making a 64-byte reference file.
  TTempDir dir;
  const std::vector<double> l = {0.5, -0.25, 0.125}, r = {-1.0, 1.0, 0.0};
  TWaveWrite byName;
  ASSERT_TRUE(byName.Open(dir / "name.wav", 22050, 24, 2));
  ASSERT_TRUE(byName.WriteInDoubleStereo(l.data(), r.data(), 3));
  ASSERT_TRUE(byName.Close());
  const Bytes expected = ReadBytes(dir / "name.wav");

  WriteBytes(dir / "held.wav", Bytes(100, 0xEE));  // longer than the result: emptied first
  // O_CLOEXEC is set here so that F_GETFD can later show the descriptor still open with its flag.
  const int fd = ::open((dir / "held.wav").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // After the rename, only the descriptor still reaches the file.
  std::filesystem::rename(dir / "held.wav", dir / "moved.wav");
  TWaveWrite held;
  ASSERT_TRUE(held.Open(fd, 22050, 24, 2));
  ASSERT_TRUE(held.WriteInDoubleStereo(l.data(), r.data(), 3));
  ASSERT_TRUE(held.Close());
  // The file's earlier 100 bytes are gone, so the default start truncates the file.
  EXPECT_EQ(ReadBytes(dir / "moved.wav"), expected);
  EXPECT_FALSE(std::filesystem::exists(dir / "held.wav"));

  // Rewritten over itself with one frame: the rest of the file stays as it was.
  ASSERT_TRUE(held.Open(fd, 22050, 24, 2, TWaveWrite::TStart::Overwrite));
  ASSERT_TRUE(held.WriteInDoubleStereo(r.data(), l.data(), 1));
  ASSERT_TRUE(held.Close());
  const Bytes rewritten = ReadBytes(dir / "moved.wav");
  ASSERT_EQ(rewritten.size(), expected.size());
  // One 24-bit stereo frame is 6 data bytes.
  EXPECT_EQ(U32At(rewritten, 42), 6u);
  // Bytes after 46 + 6 = 52 are still those of the first, 3-frame write.
  EXPECT_TRUE(std::equal(expected.begin() + 52, expected.end(), rewritten.begin() + 52));
  // F_GETFD on a closed descriptor would return -1, so getting FD_CLOEXEC back proves the writer
  // left the descriptor open.
  EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC) << "the caller's descriptor stays open";
  ::close(fd);

  // A directory descriptor opens fine for reading, so refusing it falls to the writer's Open.
  const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  TWaveWrite refused;
  EXPECT_FALSE(refused.Open(folder, 22050, 24, 2));
  EXPECT_EQ(refused.Error, std::make_error_code(std::errc::is_a_directory));
  ::close(folder);
}
