#pragma once

#include <filesystem>
#include <string>

#include "audio/wavewrite.h"

// A file a stage reads or writes: a file by its name, or a result in the making that the pipeline
// holds open, which the stage must reach through that descriptor and never by a name someone
// could have replaced. Failures name `Shown`: the file itself, or the result a descriptor is for.
struct TStageFile {
  // NOLINTNEXTLINE(google-explicit-constructor): a plain path is the usual case
  TStageFile(const std::filesystem::path& path) : Path(path), Shown(path) {}
  // NOLINTNEXTLINE(google-explicit-constructor): the benchmarks name their files by C strings
  TStageFile(const char* path) : TStageFile(std::filesystem::path(path)) {}
  TStageFile(int fd, std::filesystem::path shown) : Fd(fd), Shown(std::move(shown)) {}

  bool Held() const { return Fd >= 0; }
  // The name a reader opens: the file's own, or the descriptor's entry in /proc, which leads to
  // the file the descriptor holds whatever has become of its name.
  std::filesystem::path ReadPath() const {
    return Held() ? std::filesystem::path("/proc/self/fd") / std::to_string(Fd) : Path;
  }

  std::filesystem::path Path;  // empty when held
  int Fd = -1;
  std::filesystem::path Shown;
};

// Opens `writer` on `file`: by its name, or through its descriptor from the start of the file.
inline bool OpenWriter(TWaveWrite& writer, const TStageFile& file, int sampleRate, int bitsPerSample, int channels,
                       TWaveWrite::TStart start = TWaveWrite::TStart::Fresh) {
  return file.Held() ? writer.Open(file.Fd, sampleRate, bitsPerSample, channels, start)
                     : writer.Open(file.Path, sampleRate, bitsPerSample, channels);
}
