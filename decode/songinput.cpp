#include "decode/songinput.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "audio/filefailure.h"

namespace {

// The containers songs come in. Anything else is refused before a demuxer looks at it, so that an
// odd file never reaches the library's many rarely used demuxers. (The mp4 family goes by its
// demuxer's list of names.)
constexpr const char* Containers = "wav,mp3,mov,mp4,m4a,3gp,3g2,mj2,flac,ogg,aac";

// The most the library may allocate at once. A song's packets, frames and tables are a few
// megabytes at most; without a cap a header field of a few bytes (a tag's declared length, say)
// is taken at its word, up to the library's own limit of 2 GiB.
constexpr std::size_t LargestAllocation = std::size_t{256} << 20;

// How much of a file the library may read, and how many packets it may hold, before the first
// packet is decoded: its own defaults, written down so that they stay the bound.
constexpr const char* ProbeBytes = "5000000";
constexpr const char* ProbePackets = "2500";
// Streams a container may declare: cover art, chapters and lyrics leave plenty of room.
constexpr const char* MostStreams = "100";

}  // namespace

void PrepareLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_QUIET);
    av_max_alloc(LargestAllocation);
  });
}

TFormatInput OpenSongInput(const std::filesystem::path& source, std::error_code& reason) {
  PrepareLibraries();
  reason.clear();
  // Only a regular file, as the WAV reader has it: opening a FIFO would wait for a writer that
  // may never come, and opening a device can have effects of its own.
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0) {
    reason = {errno, std::generic_category()};
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    reason = S_ISDIR(info.st_mode) ? std::error_code(EISDIR, std::generic_category())
                                   : make_error_code(TFileFailure::NotRegularFile);
    return nullptr;
  }

  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", Containers, 0);
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "probesize", ProbeBytes, 0);
  av_dict_set(&options, "max_probe_packets", ProbePackets, 0);
  av_dict_set(&options, "max_streams", MostStreams, 0);
  // "file:" keeps a name such as "http:x.mp3" or "concat:a|b" a plain local path.
  const std::string url = "file:" + source.string();
  AVFormatContext* raw = nullptr;
  const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) {
    // A failure to open the file itself (no permission, say) comes back as its negated errno;
    // EINVAL and the library's own tags mean the contents were not understood.
    for (const int e : {EACCES, EPERM, ENOENT, ENOTDIR, ELOOP, ENAMETOOLONG, EIO, EMFILE, ENFILE, ENOMEM})
      if (opened == AVERROR(e)) reason = {e, std::generic_category()};
    return nullptr;
  }
  TFormatInput input(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0) return nullptr;
  return input;
}
