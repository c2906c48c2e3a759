#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <filesystem>
#include <memory>
#include <system_error>

// Opening a song with FFmpeg's libraries under the rules every reader of songs keeps: a regular
// local file only, one of the containers songs come in, and the library's reads and allocations
// bounded. Shared by the decoder and the reader of a song's tags.

// Once per process, before the library is first used: no messages, and the cap on allocations.
void PrepareLibraries();

struct TFormatClose {
  void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
using TFormatInput = std::unique_ptr<AVFormatContext, TFormatClose>;

// Owners of the library's other objects.
struct TCodecFree {
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct TSwrFree {
  void operator()(SwrContext* p) const { swr_free(&p); }
};
struct TPacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TFrameFree {
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};

// The song at `source` opened, its streams found; nothing when it cannot be, with `reason` set to
// the system's reason where the file itself could not be opened (empty when its contents were not
// understood).
TFormatInput OpenSongInput(const std::filesystem::path& source, std::error_code& reason);
