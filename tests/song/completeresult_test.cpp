#include <sys/stat.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "song/completeresult.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

void PutLittle32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}

// A MIDI file of one track chunk holding only its end: what the chunk lengths must add up to.
std::vector<std::uint8_t> Midi(std::uint8_t tracks = 1) {
  return {'M',  'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    tracks, 0x03,
          0xC0, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F,   0};
}

}  // namespace

// A result counts as complete only when its chunks account for every byte of a regular file.
TEST(CompleteResult, OnlyAWholeFileOfItsFormatIsComplete) {
  TTempDir dir;
  const std::vector<double> samples(7, 0.25);
  WriteWave(dir / "whole.wav", 44100, 8, 1, samples, samples);  // odd data: a pad byte follows
  const auto wave = ReadBytes(dir / "whole.wav");
  // A 44-byte header with a chunk after the data, as a copied source may have.
  std::vector<std::uint8_t> listAfter = {'R', 'I', 'F', 'F', 0,   0,   0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                         ' ', 16,  0,   0,   0,   1,   0,   1,   0,   0x44, 0xAC, 0,   0,   0x88, 0x58,
                                         1,   0,   2,   0,   16,  0,   'd', 'a', 't', 'a',  4,    0,   0,   0,    1,
                                         2,   3,   4,   'L', 'I', 'S', 'T', 2,   0,   0,    0,    'x', 'y'};
  PutLittle32(listAfter, 4, static_cast<std::uint32_t>(listAfter.size() - 8));
  auto noData = listAfter;
  noData[36] = 'd', noData[37] = 'u';  // the data chunk renamed: chunks fit, but no data
  auto longer = wave;
  longer.push_back(0);
  auto riffShort = wave;
  PutLittle32(riffShort, 4, static_cast<std::uint32_t>(wave.size() - 9));

  const struct {
    const char* what;
    std::string name;
    std::function<void(const fs::path&)> make;
    bool complete;
  } cases[] = {
      {"a whole WAV file", "a.wav", [&](const fs::path& p) { WriteBytes(p, wave); }, true},
      {"chunks after the data", "b.wav", [&](const fs::path& p) { WriteBytes(p, listAfter); }, true},
      {"a link to a whole file", "c.wav", [&](const fs::path& p) { fs::create_symlink(dir / "whole.wav", p); }, true},
      {"a whole MIDI file", "d.mid", [&](const fs::path& p) { WriteBytes(p, Midi()); }, true},
      {"missing", "e.wav", [](const fs::path&) {}, false},
      {"empty", "f.wav", [](const fs::path& p) { WriteBytes(p, {}); }, false},
      {"a header alone", "g.wav",
       [&](const fs::path& p) {
         WriteBytes(p, {wave.begin(), wave.begin() + 12});
       },
       false},
      {"cut short in the data", "h.wav",
       [&](const fs::path& p) {
         WriteBytes(p, {wave.begin(), wave.end() - 2});
       },
       false},
      {"longer than its chunks", "i.wav", [&](const fs::path& p) { WriteBytes(p, longer); }, false},
      {"a RIFF size that disagrees", "j.wav", [&](const fs::path& p) { WriteBytes(p, riffShort); }, false},
      {"no data chunk", "k.wav", [&](const fs::path& p) { WriteBytes(p, noData); }, false},
      {"not a WAV file", "l.wav", [&](const fs::path& p) { WriteBytes(p, Midi()); }, false},
      {"a MIDI file cut short", "m.mid",
       [&](const fs::path& p) {
         auto m = Midi();
         m.pop_back(), WriteBytes(p, m);
       },
       false},
      {"a MIDI file short of a track", "n.mid", [&](const fs::path& p) { WriteBytes(p, Midi(2)); }, false},
      {"an empty MIDI file", "o.mid", [](const fs::path& p) { WriteBytes(p, {}); }, false},
      {"a folder", "p.wav", [](const fs::path& p) { fs::create_directory(p); }, false},
      {"a FIFO", "q.wav", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, false},
      {"a link to nothing", "r.wav", [&](const fs::path& p) { fs::create_symlink(dir / "nothing.wav", p); }, false},
  };
  for (const auto& c : cases) {
    c.make(dir / c.name);
    EXPECT_EQ(CompleteResult(dir / c.name), c.complete) << c.what;
  }
  // A result asked of a sample width is complete only at that width.
  EXPECT_TRUE(CompleteResult(dir / "a.wav", 8));
  EXPECT_FALSE(CompleteResult(dir / "a.wav", 24));
}
