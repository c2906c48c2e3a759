#include "audio/waveread.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/filefailure.h"
#include "testfiles.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Pcm16(std::initializer_list<int> codes) {
  Bytes b;
  for (int c : codes) PutU16(b, static_cast<std::uint16_t>(c));
  return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Three 16-bit stereo frames, the payload of most header cases.
const Bytes ThreeFrames = Pcm16({100, -100, 200, -200, 300, -300});
const std::vector<double> ThreeLeft = {100 / 32768.0, 200 / 32768.0, 300 / 32768.0};

Bytes StereoFmt16() { return TRiffBuilder::PcmFormat(2, 44100, 16); }
Bytes StereoFmt18(int cbSize = 0) { return TRiffBuilder::PcmFormat(2, 44100, 16, true, cbSize); }

Bytes FormatWith(int tag, int channels, int bits, int blockAlign) {
  Bytes f;
  PutU16(f, static_cast<std::uint16_t>(tag));
  PutU16(f, static_cast<std::uint16_t>(channels));
  PutU32(f, 44100);
  PutU32(f, static_cast<std::uint32_t>(44100 * blockAlign));
  PutU16(f, static_cast<std::uint16_t>(blockAlign));
  PutU16(f, static_cast<std::uint16_t>(bits));
  return f;
}

Bytes ListChunkBody(const std::string& text) {
  Bytes b{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M'};
  PutU32(b, static_cast<std::uint32_t>(text.size()));
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

struct THeaderCase {
  std::string Name;
  Bytes File;
  bool Opens = false;
  std::uint32_t SampleCount = 0;  // as Open reports it
  std::vector<double> Left = {};  // every frame the reads deliver, left channel
  bool CutShort = false;          // the data chunk declares more than the file holds
};

std::vector<THeaderCase> HeaderCases() {
  std::vector<THeaderCase> cases;
  auto good = [&](std::string name, Bytes file, std::uint32_t count = 3, std::vector<double> left = ThreeLeft,
                  bool cutShort = false) {
    cases.push_back({std::move(name), std::move(file), true, count, std::move(left), cutShort});
  };
  auto bad = [&](std::string name, Bytes file) { cases.push_back({std::move(name), std::move(file)}); };

  good("Fmt16", TRiffBuilder().Chunk("fmt ", StereoFmt16()).Chunk("data", ThreeFrames).Bytes());
  good("Fmt18CbSize0", TRiffBuilder().Chunk("fmt ", StereoFmt18()).Chunk("data", ThreeFrames).Bytes());
  good("Fmt40TailSkipped",
       TRiffBuilder().Chunk("fmt ", Join({StereoFmt18(), Bytes(22, 0x55)})).Chunk("data", ThreeFrames).Bytes());
  good("ListChunksAroundData", TRiffBuilder()
                                   .Chunk("LIST", ListChunkBody("abcd"))
                                   .Chunk("fmt ", StereoFmt16())
                                   .Chunk("LIST", ListChunkBody("before"))
                                   .Chunk("data", ThreeFrames)
                                   .Chunk("LIST", ListChunkBody("after!"))
                                   .Bytes());
  good("DataBeforeFmt", TRiffBuilder().Chunk("data", ThreeFrames).Chunk("fmt ", StereoFmt16()).Bytes());
  // An odd-length INFO text (5 bytes of body + 8) with and without the RIFF pad byte after it.
  good("OddChunkPadded", TRiffBuilder()
                             .Chunk("LIST", ListChunkBody("abcde"), true)
                             .Chunk("fmt ", StereoFmt16())
                             .Chunk("data", ThreeFrames)
                             .Bytes());
  good("OddChunkUnpadded", TRiffBuilder()
                               .Chunk("LIST", ListChunkBody("abcde"), false)
                               .Chunk("fmt ", StereoFmt16())
                               .Chunk("data", ThreeFrames)
                               .Bytes());
  // A 17-byte "fmt ": its odd byte is no cbSize, and the pad rule applies to it too.
  good("Fmt17Padded",
       TRiffBuilder().Chunk("fmt ", Join({StereoFmt16(), {7}}), true).Chunk("data", ThreeFrames).Bytes());
  good("Fmt17Unpadded",
       TRiffBuilder().Chunk("fmt ", Join({StereoFmt16(), {7}}), false).Chunk("data", ThreeFrames).Bytes());
  // 8-bit mono, 3 frames: an odd data chunk, padded, then a LIST chunk.
  good("OddDataChunkThenList",
       TRiffBuilder()
           .Chunk("fmt ", TRiffBuilder::PcmFormat(1, 8000, 8))
           .Chunk("data", {0, 128, 255})
           .Chunk("LIST", ListChunkBody("x!"))
           .Bytes(),
       3, {-1.0, 0.0, 0.9921875});
  // A data chunk of `declared` bytes of which the file holds three frames and `tail` bytes more,
  // under a RIFF size of `riffSize`.
  auto declaring = [](std::uint32_t declared, Bytes tail = {}, std::optional<std::uint32_t> riffSize = {}) {
    Bytes file = TRiffBuilder().Chunk("fmt ", StereoFmt16()).Bytes();
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    PutU32(file, declared);
    file.insert(file.end(), ThreeFrames.begin(), ThreeFrames.end());
    file.insert(file.end(), tail.begin(), tail.end());
    if (riffSize) std::copy_n(reinterpret_cast<const std::uint8_t*>(&*riffSize), 4, file.begin() + 4);
    return file;
  };
  // A file cut short (a download broken off): what it holds is read, and it says so. Declared 10
  // frames, it holds 3 and half of a fourth.
  good("TruncatedData", declaring(40, {0x11, 0x22}), 3, ThreeLeft, true);
  // Declared at 2 GiB, a size whose frames would lie beyond 32-bit signed offsets.
  good("DataChunkOf2GiB", declaring(0x80000000u), 3, ThreeLeft, true);
  // A streaming writer leaves the sizes unset: the data runs to the end of the file, cut short by
  // nothing.
  good("StreamedDataSizeUnset", declaring(0xFFFFFFFFu));
  good("StreamedSizesZero", declaring(0, {}, 0u));
  good("StreamedSizesZeroRiffUnset", declaring(0, {}, 0xFFFFFFFFu));
  // An empty data chunk in a file whose RIFF size was written is empty, whatever follows it.
  good("EmptyDataChunk", declaring(0), 0, {});

  bad("CbSize2", TRiffBuilder().Chunk("fmt ", StereoFmt18(2)).Chunk("data", ThreeFrames).Bytes());
  {
    Bytes ext = FormatWith(0xFFFE, 2, 16, 4);
    PutU16(ext, 22);
    ext.resize(40, 0);
    bad("Extensible", TRiffBuilder().Chunk("fmt ", ext).Chunk("data", ThreeFrames).Bytes());
  }
  bad("Pcm32", TRiffBuilder().Chunk("fmt ", TRiffBuilder::PcmFormat(2, 44100, 32)).Chunk("data", ThreeFrames).Bytes());
  bad("Pcm12", TRiffBuilder().Chunk("fmt ", FormatWith(1, 2, 12, 4)).Chunk("data", ThreeFrames).Bytes());
  bad("FloatTag", TRiffBuilder().Chunk("fmt ", FormatWith(3, 2, 16, 4)).Chunk("data", ThreeFrames).Bytes());
  bad("BlockAlign0", TRiffBuilder().Chunk("fmt ", FormatWith(1, 2, 16, 0)).Chunk("data", ThreeFrames).Bytes());
  bad("BlockAlignMismatch", TRiffBuilder().Chunk("fmt ", FormatWith(1, 2, 16, 6)).Chunk("data", ThreeFrames).Bytes());
  bad("Channels0", TRiffBuilder().Chunk("fmt ", FormatWith(1, 0, 16, 0)).Chunk("data", ThreeFrames).Bytes());
  bad("Channels3",
      TRiffBuilder().Chunk("fmt ", TRiffBuilder::PcmFormat(3, 44100, 16)).Chunk("data", ThreeFrames).Bytes());
  {
    Bytes fmt14 = StereoFmt16();
    fmt14.resize(14);
    bad("Fmt14", TRiffBuilder().Chunk("fmt ", fmt14).Chunk("data", ThreeFrames).Bytes());
  }
  bad("NoData", TRiffBuilder().Chunk("fmt ", StereoFmt16()).Chunk("LIST", ListChunkBody("ab")).Bytes());
  bad("NoFmt", TRiffBuilder().Chunk("data", ThreeFrames).Bytes());
  bad("LaterFmtUnreadable",
      TRiffBuilder().Chunk("fmt ", StereoFmt16()).Chunk("data", ThreeFrames).Chunk("fmt ", StereoFmt18(2)).Bytes());
  {
    Bytes file = TRiffBuilder().Chunk("fmt ", StereoFmt16()).Chunk("data", ThreeFrames).Bytes();
    Bytes rifx = file;
    rifx[3] = 'X';
    bad("NotRiff", rifx);
    Bytes avi = file;
    avi[8] = 'A', avi[9] = 'V', avi[10] = 'I', avi[11] = ' ';
    bad("NotWave", avi);
    bad("CutInsideRiffHeader", Bytes(file.begin(), file.begin() + 10));
    bad("CutInsideFmt", Bytes(file.begin(), file.begin() + 30));
  }
  bad("Empty", {});
  return cases;
}

void PrintTo(const THeaderCase& c, std::ostream* os) { *os << c.Name; }

class WaveReadHeader : public ::testing::TestWithParam<THeaderCase> {};

TEST_P(WaveReadHeader, OpensAndReadsExactlyTheDataFrames) {
  const THeaderCase& c = GetParam();
  TTempDir dir;
  WriteBytes(dir / "case.wav", c.File);

  TWaveRead reader;
  ASSERT_EQ(reader.Open(dir / "case.wav"), c.Opens);
  EXPECT_EQ(reader.IsOpen(), c.Opens);
  if (!c.Opens) return;

  EXPECT_EQ(reader.SampleCount, c.SampleCount);
  EXPECT_EQ(reader.CutShort, c.CutShort);
  const std::size_t n = c.Left.size();
  // One entry more than the data holds, so an overlong read shows, and a sentinel beyond it.
  std::vector<double> left(n + 2, 9.0), right(n + 2, 9.0);
  EXPECT_EQ(reader.ReadAsDoubleStereo(left.data(), right.data(), static_cast<std::uint32_t>(n + 1)), n);
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(left[i], c.Left[i]) << "frame " << i;
    EXPECT_EQ(right[i], reader.Format.nChannels == 1 ? c.Left[i] : -c.Left[i]) << "frame " << i;
  }
  EXPECT_EQ(left[n], 9.0);
  EXPECT_EQ(reader.ReadAsDoubleStereo(left.data(), right.data(), 1), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveReadHeader, ::testing::ValuesIn(HeaderCases()),
                         [](const auto& info) { return info.param.Name; });

TEST(WaveRead, MissingFileFailsAndHoldsNothing) {
  TTempDir dir;
  TWaveRead reader;
  EXPECT_FALSE(reader.Open(dir / "absent.wav"));
  EXPECT_FALSE(reader.IsOpen());
  double l = 5, r = 5;
  EXPECT_EQ(reader.ReadAsDoubleStereo(&l, &r, 1), 0u);
  EXPECT_EQ(reader.GetPosition(), 0.0);
  EXPECT_EQ(reader.GetSamplePosition(), 0u);
}

// What is not a regular file is refused before it is opened: opening a FIFO for reading would
// wait for a writer (this test would hang), and a device may act on being opened.
TEST(WaveRead, OnlyRegularFilesAreOpenedAndTheReasonIsKept) {
  TTempDir dir;
  std::filesystem::create_directory(dir / "folder.wav");
  ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "fifo.wav", dir / "link.wav");
  const std::pair<std::filesystem::path, std::error_code> cases[] = {
      {dir / "absent.wav", std::make_error_code(std::errc::no_such_file_or_directory)},
      {dir / "folder.wav", std::make_error_code(std::errc::is_a_directory)},
      {dir / "fifo.wav", TFileFailure::NotRegularFile},
      {dir / "link.wav", TFileFailure::NotRegularFile},
      {"/dev/zero", TFileFailure::NotRegularFile},
  };
  for (const auto& [path, reason] : cases) {
    TWaveRead reader;
    EXPECT_FALSE(reader.Open(path)) << path;
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.Error, reason) << path << ": " << reader.Error.message();
  }
  EXPECT_EQ(make_error_code(TFileFailure::NotRegularFile).message(), "not a regular file");
}

// Rates from 1 kHz to 384 kHz are taken, and 0 (a header that states none); any other is refused,
// in whichever "fmt " chunk it stands, and the reader says that the rate was the reason.
TEST(WaveRead, TakesSampleRatesFrom1kHzTo384kHzAndNamesAnyOtherAsTheReason) {
  const struct {
    const char* Name;
    std::vector<std::uint32_t> Rates;  // one "fmt " chunk each, in this order
    bool Opens;
  } cases[] = {
      {"none stated", {0}, true},
      {"lowest", {1000}, true},
      {"highest", {384000}, true},
      {"later fmt replaces earlier", {22050, 48000}, true},
      {"below", {999}, false},
      {"above", {384001}, false},
      {"far above", {4294967271u}, false},
      {"second fmt declares it", {44100, 4294967271u}, false},
      {"first fmt declares it", {4294967271u, 44100}, false},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRiffBuilder riff;
    for (const std::uint32_t rate : c.Rates) riff.Chunk("fmt ", TRiffBuilder::PcmFormat(2, static_cast<int>(rate), 16));
    WriteBytes(dir / "rate.wav", riff.Chunk("data", ThreeFrames).Bytes());
    TWaveRead reader;
    EXPECT_EQ(reader.Open(dir / "rate.wav"), c.Opens);
    EXPECT_EQ(reader.RateRefused, !c.Opens);
    EXPECT_FALSE(reader.Error);
    if (c.Opens) EXPECT_EQ(reader.Format.nSamplesPerSec, c.Rates.back());
  }
  // A format refused for what it is does not blame its rate, and a later success clears the flag.
  WriteBytes(dir / "pcm32.wav",
             TRiffBuilder().Chunk("fmt ", TRiffBuilder::PcmFormat(2, 4000000, 32)).Chunk("data", ThreeFrames).Bytes());
  TWaveRead reader;
  EXPECT_FALSE(reader.Open(dir / "pcm32.wav"));
  EXPECT_FALSE(reader.RateRefused);
  WriteBytes(dir / "far.wav",
             TRiffBuilder().Chunk("fmt ", TRiffBuilder::PcmFormat(2, 2000000, 16)).Chunk("data", ThreeFrames).Bytes());
  EXPECT_FALSE(reader.Open(dir / "far.wav"));
  EXPECT_TRUE(reader.RateRefused);
  WriteBytes(dir / "good.wav", TRiffBuilder().Chunk("fmt ", StereoFmt16()).Chunk("data", ThreeFrames).Bytes());
  EXPECT_TRUE(reader.Open(dir / "good.wav"));
  EXPECT_FALSE(reader.RateRefused);
}

// A file that someone else cuts while it is read: the reads deliver what is left and then say so,
// as Open says it of a file that was cut before. Read whole, a file is not cut.
TEST(WaveRead, AFileCutWhileItIsReadSaysSo) {
  TTempDir dir;
  std::vector<double> ramp(20000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<double>(i) / 40000.0;
  WriteWave(dir / "song.wav", 44100, 16, 2, ramp, ramp);
  TWaveRead reader;
  ASSERT_TRUE(reader.Open(dir / "song.wav"));
  std::vector<double> whole(20001), l(20001), r(20001);
  ASSERT_EQ(reader.ReadAsDoubleStereo(whole.data(), r.data(), 20001), 20000u);
  EXPECT_EQ(reader.ReadAsDoubleStereo(l.data(), r.data(), 1), 0u);
  EXPECT_FALSE(reader.CutShort);

  ASSERT_TRUE(reader.Open(dir / "song.wav"));
  ASSERT_EQ(reader.ReadAsDoubleStereo(l.data(), r.data(), 100), 100u);
  EXPECT_FALSE(reader.CutShort);
  // 10000 frames and half of one more stay, far beyond what the stream's buffer holds already.
  std::filesystem::resize_file(dir / "song.wav", static_cast<std::uintmax_t>(reader.DataOffset) + 4 * 10000 + 2);
  ASSERT_EQ(reader.ReadAsDoubleStereo(l.data(), r.data(), 20000), 9900u);
  EXPECT_TRUE(reader.CutShort);
  EXPECT_FALSE(reader.Error);
  EXPECT_TRUE(std::equal(l.begin(), l.begin() + 9900, whole.begin() + 100));
  EXPECT_EQ(reader.ReadAsDoubleStereo(l.data(), r.data(), 20000), 0u);
}

TEST(WaveRead, FailedReopenDropsThePreviousFile) {
  TTempDir dir;
  WriteBytes(dir / "good.wav", TRiffBuilder().Chunk("fmt ", StereoFmt16()).Chunk("data", ThreeFrames).Bytes());
  WriteBytes(dir / "bad.wav", {'R', 'I', 'F', 'F'});
  TWaveRead reader;
  ASSERT_TRUE(reader.Open(dir / "good.wav"));
  EXPECT_FALSE(reader.Open(dir / "bad.wav"));
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(reader.SampleCount, 0u);
  // The file could be read; only its contents were refused, so the system has no reason to give.
  EXPECT_FALSE(reader.Error) << reader.Error.message();
  EXPECT_FALSE(reader.Open(dir / "absent.wav"));
  EXPECT_TRUE(reader.Error);
  // A later success does not carry the earlier reason along.
  ASSERT_TRUE(reader.Open(dir / "good.wav"));
  EXPECT_EQ(reader.SampleCount, 3u);
  EXPECT_FALSE(reader.Error);
}

// Raw codes and what each read delivers for them.
struct TScaleCase {
  std::string Name;
  int Channels;
  int Bits;
  Bytes Data;
  std::vector<double> Left, Right, Mono;
};

std::vector<TScaleCase> ScaleCases() {
  const double top24 = 8388607.0 / 8388608.0;          // 0.9999998807907104
  const double bottom24Mono = -8388608.0 / 8388607.0;  // −1.0000001192093038
  return {
      {"Mono8", 1, 8, {0, 128, 255}, {-1.0, 0.0, 0.9921875}, {-1.0, 0.0, 0.9921875}, {-1.0, 0.0, 0.9921875}},
      {"Mono16",
       1,
       16,
       Pcm16({-32768, 32767, 0}),
       {-1.0, 0.999969482421875, 0.0},
       {-1.0, 0.999969482421875, 0.0},
       {-1.0, 0.999969482421875, 0.0}},
      // 24-bit: stereo reads scale by 2^-31, the mono read by 1 / (2^31 − 256).
      {"Mono24",
       1,
       24,
       {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00},
       {top24, -1.0, 1 / 8388608.0},
       {top24, -1.0, 1 / 8388608.0},
       {1.0, bottom24Mono, 1 / 8388607.0}},
      {"Stereo8", 2, 8, {255, 0, 64, 192}, {0.9921875, -0.5}, {-1.0, 0.5}, {(0.9921875 - 1.0) * 0.5, 0.0}},
      {"Stereo16",
       2,
       16,
       Pcm16({32767, -32768, 1000, 3000}),
       {0.999969482421875, 1000 / 32768.0},
       {-1.0, 3000 / 32768.0},
       {(0.999969482421875 - 1.0) * 0.5, 2000 / 32768.0}},
      {"Stereo24",
       2,
       24,
       {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0xC0},
       {top24, 0.5},
       {-1.0, -0.5},
       {(1.0 + bottom24Mono) * 0.5, 0.0}},
  };
}

void PrintTo(const TScaleCase& c, std::ostream* os) { *os << c.Name; }

class WaveReadScale : public ::testing::TestWithParam<TScaleCase> {};

TEST_P(WaveReadScale, EveryReadDeliversItsScale) {
  const TScaleCase& c = GetParam();
  TTempDir dir;
  WriteBytes(
      dir / "s.wav",
      TRiffBuilder().Chunk("fmt ", TRiffBuilder::PcmFormat(c.Channels, 44100, c.Bits)).Chunk("data", c.Data).Bytes());
  const auto n = static_cast<std::uint32_t>(c.Left.size());

  TWaveRead reader;
  ASSERT_TRUE(reader.Open(dir / "s.wav"));
  ASSERT_EQ(reader.SampleCount, n);
  std::vector<double> left(n), right(n), mono(n);
  ASSERT_EQ(reader.ReadAsDoubleStereo(left.data(), right.data(), n), n);
  EXPECT_EQ(left, c.Left);
  EXPECT_EQ(right, c.Right);

  reader.Rewind();
  std::vector<float> leftF(n), rightF(n);
  ASSERT_EQ(reader.ReadAsFloatStereo(leftF.data(), rightF.data(), n), n);
  for (std::uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(leftF[i], static_cast<float>(c.Left[i]));
    EXPECT_EQ(rightF[i], static_cast<float>(c.Right[i]));
  }

  reader.Rewind();
  ASSERT_EQ(reader.ReadAsDoubleMono(mono.data(), n), n);
  EXPECT_EQ(mono, c.Mono);
}

INSTANTIATE_TEST_SUITE_P(Codes, WaveReadScale, ::testing::ValuesIn(ScaleCases()),
                         [](const auto& info) { return info.param.Name; });

// Ten 16-bit stereo frames; frame k holds (k, −k).
class WaveReadTenFrames : public ::testing::Test {
protected:
  void SetUp() override {
    Bytes data;
    for (int k = 0; k < 10; ++k) {
      PutU16(data, static_cast<std::uint16_t>(k));
      PutU16(data, static_cast<std::uint16_t>(-k));
    }
    WriteBytes(Dir / "ten.wav", TRiffBuilder().Chunk("fmt ", StereoFmt16()).Chunk("data", data).Bytes());
    ASSERT_TRUE(Reader.Open(Dir / "ten.wav"));
  }

  double NextLeft() {
    double l = -1, r = -1;
    return Reader.ReadAsDoubleStereo(&l, &r, 1) == 1 ? l * 32768.0 : -1.0;
  }

  TTempDir Dir;
  TWaveRead Reader;
};

TEST_F(WaveReadTenFrames, CountsOfFourReturnFourFourTwoZero) {
  std::vector<double> a(4), b(4);
  const std::vector<std::pair<std::string, std::function<std::uint32_t()>>> reads = {
      {"DoubleStereo", [&] { return Reader.ReadAsDoubleStereo(a.data(), b.data(), 4); }},
      {"FloatStereo",
       [&] {
         std::vector<float> fa(4), fb(4);
         return Reader.ReadAsFloatStereo(fa.data(), fb.data(), 4);
       }},
      {"DoubleMono", [&] { return Reader.ReadAsDoubleMono(a.data(), 4); }},
  };
  for (const auto& [name, read] : reads) {
    SCOPED_TRACE(name);
    Reader.Rewind();
    // A braced list is evaluated left to right: the four reads in turn.
    const std::vector<std::uint32_t> counts = {read(), read(), read(), read()};
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{4, 4, 2, 0}));
  }
}

TEST_F(WaveReadTenFrames, PositionsFollowTheReads) {
  EXPECT_EQ(Reader.GetPosition(), 0.0);
  EXPECT_EQ(Reader.GetSamplePosition(), 0u);
  EXPECT_EQ(NextLeft(), 0.0);
  EXPECT_EQ(NextLeft(), 1.0);
  EXPECT_EQ(Reader.GetSamplePosition(), 2u);
  EXPECT_DOUBLE_EQ(Reader.GetPosition(), 0.2);

  std::vector<double> l(8), r(8);
  EXPECT_EQ(Reader.ReadAsDoubleStereo(l.data(), r.data(), 8), 8u);
  EXPECT_EQ(Reader.GetPosition(), 1.0);
  EXPECT_EQ(Reader.GetSamplePosition(), 10u);

  Reader.Rewind();
  EXPECT_EQ(Reader.GetSamplePosition(), 0u);
  EXPECT_EQ(NextLeft(), 0.0);
}

TEST_F(WaveReadTenFrames, SetPositionMovesWithinRangeOnly) {
  Reader.SetPosition(0.55);  // trunc(10 × 0.55) = 5
  EXPECT_EQ(Reader.GetSamplePosition(), 5u);
  EXPECT_EQ(NextLeft(), 5.0);

  for (double outside :
       {1.5, -0.1, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    Reader.SetPosition(outside);
    EXPECT_EQ(Reader.GetSamplePosition(), 6u) << outside;
  }

  Reader.SetPosition(0.0);
  EXPECT_EQ(NextLeft(), 0.0);
  Reader.SetPosition(1.0);
  EXPECT_EQ(Reader.GetPosition(), 1.0);
  EXPECT_EQ(NextLeft(), -1.0);  // nothing left to read
}

TEST_F(WaveReadTenFrames, ClosedReaderReportsNothing) {
  NextLeft();
  Reader.Close();
  Reader.Close();
  EXPECT_FALSE(Reader.IsOpen());
  EXPECT_EQ(Reader.GetPosition(), 0.0);
  EXPECT_EQ(Reader.GetSamplePosition(), 0u);
  Reader.SetPosition(0.5);
  Reader.Rewind();
  EXPECT_EQ(NextLeft(), -1.0);
}

TEST(WaveRead, EmptyDataChunkReadsNothingAndStaysAtZero) {
  TTempDir dir;
  WriteBytes(dir / "e.wav", TRiffBuilder().Chunk("fmt ", StereoFmt16()).Chunk("data", {}).Bytes());
  TWaveRead reader;
  ASSERT_TRUE(reader.Open(dir / "e.wav"));
  EXPECT_EQ(reader.SampleCount, 0u);
  double l, r;
  EXPECT_EQ(reader.ReadAsDoubleStereo(&l, &r, 1), 0u);
  reader.SetPosition(1.0);
  EXPECT_EQ(reader.GetPosition(), 0.0);
  EXPECT_EQ(reader.GetSamplePosition(), 0u);
}

// Reads that span many scratch-fulls deliver every frame in order.
TEST(WaveRead, LongReadCrossesBlockBoundaries) {
  TTempDir dir;
  constexpr int Frames = 50000;  // 300000 bytes of 24-bit stereo
  Bytes data;
  for (int k = 0; k < Frames; ++k) {
    for (int v : {k, -k}) {
      const auto code = static_cast<std::uint32_t>(v * 100);
      data.insert(data.end(), {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8),
                               static_cast<std::uint8_t>(code >> 16)});
    }
  }
  WriteBytes(dir / "long.wav",
             TRiffBuilder().Chunk("fmt ", TRiffBuilder::PcmFormat(2, 48000, 24)).Chunk("data", data).Bytes());
  TWaveRead reader;
  ASSERT_TRUE(reader.Open(dir / "long.wav"));
  std::vector<double> left(Frames), right(Frames);
  reader.SetPosition(0.0);
  ASSERT_EQ(reader.ReadAsDoubleStereo(left.data(), right.data(), Frames), static_cast<std::uint32_t>(Frames));
  for (int k = 0; k < Frames; k += 997) {
    EXPECT_EQ(left[k], k * 100 / 8388608.0) << k;
    EXPECT_EQ(right[k], -k * 100 / 8388608.0) << k;
  }
  EXPECT_EQ(left[Frames - 1], (Frames - 1) * 100 / 8388608.0);
}

TEST(WaveRead, OpensAJapaneseFileName) {
  TTempDir dir;
  const std::filesystem::path name = dir.Path() / std::filesystem::path(u8"歌声テスト_ボーカル.wav");
  WriteBytes(name, TRiffBuilder().Chunk("fmt ", StereoFmt16()).Chunk("data", ThreeFrames).Bytes());
  TWaveRead reader;
  ASSERT_TRUE(reader.Open(name));
  EXPECT_EQ(reader.SampleCount, 3u);
}

}  // namespace
