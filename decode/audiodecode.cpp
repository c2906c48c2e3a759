#include "decode/audiodecode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "audio/filefailure.h"
#include "audio/waveread.h"
#include "audio/wavewrite.h"
#include "decode/songinput.h"

namespace fs = std::filesystem;

namespace {

// What a WAV file's 32-bit size fields can hold, as TWaveWrite counts it.
constexpr std::uint64_t MaxDataBytes = 4294967256u;

// Converted frames per call of the converter: 1 MiB of double planes. Decoders hand out frames of
// at most 65535 (FLAC), so a song's frame is converted in one call.
constexpr int PieceFrames = 65536;

// AAC-LC encoders put 1024 frames of priming before the first real sample; an ADTS stream has no
// field that says so.
constexpr std::int64_t AdtsPriming = 1024;

enum class TOutcome { Done, Cancelled, Unreadable, NoAudio, TooManyChannels, TooLong, RateUnsupported, WriteFailed };

// One decoding run: the library's contexts, the converter to double planes and the writer.
class TDecodeRun {
public:
  explicit TDecodeRun(TStageHost& host) : Host(host) {}

  TOutcome Run(const fs::path& source, const fs::path& wavPath) {
    if (TOutcome o = OpenSource(source); o != TOutcome::Done) return o;
    WavPath = wavPath;
    if (!(Packet = std::unique_ptr<AVPacket, TPacketFree>(av_packet_alloc())) ||
        !(Frame = std::unique_ptr<AVFrame, TFrameFree>(av_frame_alloc())))
      return TOutcome::Unreadable;

    for (;;) {
      // A read error ends the stream like its end does: what was decoded so far is judged by the
      // length check below, so a file cut short is caught either way.
      if (av_read_frame(Format.get(), Packet.get()) < 0) break;
      if (Packet->stream_index == StreamIndex) {
        // A damaged packet is skipped, as players do; a stream that yields nothing is refused below.
        avcodec_send_packet(Codec.get(), Packet.get());
        av_packet_unref(Packet.get());
        if (TOutcome o = Drain(); o != TOutcome::Done) return o;
      } else {
        av_packet_unref(Packet.get());
      }
      ShowProgress();
      if (Host.BreakRequested()) return TOutcome::Cancelled;
    }
    avcodec_send_packet(Codec.get(), nullptr);
    if (TOutcome o = Drain(); o != TOutcome::Done) return o;
    if (TOutcome o = FlushConverter(); o != TOutcome::Done) return o;

    if (Written == 0) return TOutcome::Unreadable;
    // A song cut short is kept as far as it goes, as a WAV file cut short is; the user is told.
    if (EndsEarly()) Host.Warn({TWarningKind::CutShort, source});
    return Writer.Close() ? TOutcome::Done : TOutcome::WriteFailed;
  }

  void CloseOutput() { Writer.Close(); }
  std::error_code Reason;  // why the source could not be opened, as the system said
  const std::error_code& WriteError() const { return Writer.Error; }

private:
  TOutcome OpenSource(const fs::path& source) {
    Format = OpenSongInput(source, Reason);
    if (!Format) return TOutcome::Unreadable;
    AVFormatContext* raw = Format.get();

    for (unsigned i = 0; i < raw->nb_streams; ++i) {
      if (StreamIndex < 0 && raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        StreamIndex = static_cast<int>(i);
      } else {
        raw->streams[i]->discard = AVDISCARD_ALL;
      }
    }
    if (StreamIndex < 0) return TOutcome::NoAudio;
    Stream = raw->streams[StreamIndex];
    if (Stream->codecpar->ch_layout.nb_channels > 2) return TOutcome::TooManyChannels;
    // A stated rate is checked before the decoder sizes anything from it; frames are checked too.
    if (Stream->codecpar->sample_rate != 0 && !IsTakenSampleRate(Stream->codecpar->sample_rate))
      return TOutcome::RateUnsupported;

    const AVCodec* codec = avcodec_find_decoder(Stream->codecpar->codec_id);
    if (codec == nullptr) return TOutcome::Unreadable;
    Codec.reset(avcodec_alloc_context3(codec));
    if (!Codec || avcodec_parameters_to_context(Codec.get(), Stream->codecpar) < 0) return TOutcome::Unreadable;
    Codec->pkt_timebase = Stream->time_base;
    if (avcodec_open2(Codec.get(), codec, nullptr) < 0) return TOutcome::Unreadable;
    if (Codec->ch_layout.nb_channels > 2) return TOutcome::TooManyChannels;

    const std::string container = raw->iformat->name;
    IsAdtsLc = container == "aac" && Stream->codecpar->profile == FF_PROFILE_AAC_LOW;
    // The mp4 family records the exact length in its edit list, but the demuxer leaves the
    // encoder's padding after the last frame in the stream; the length is where it ends.
    IsMp4 = container.find("mp4") != std::string::npos;
    FileSize = raw->pb != nullptr ? avio_size(raw->pb) : -1;
    return TOutcome::Done;
  }

  // Takes every frame the decoder has ready.
  TOutcome Drain() {
    for (;;) {
      const int got = avcodec_receive_frame(Codec.get(), Frame.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return TOutcome::Done;
      if (got < 0) return TOutcome::Done;  // a decoding error; the next packet starts afresh
      const TOutcome o = Convert(Frame.get());
      av_frame_unref(Frame.get());
      if (o != TOutcome::Done) return o;
    }
  }

  // The first frame fixes the output: its rate and channel count. Later frames that differ (a
  // chained Ogg stream, say) are converted to it.
  TOutcome Convert(const AVFrame* frame) {
    const int channels = frame->ch_layout.nb_channels;
    if (channels > 2) return TOutcome::TooManyChannels;
    if (channels < 1 || frame->sample_rate <= 0 || frame->nb_samples <= 0) return TOutcome::Done;
    if (!IsTakenSampleRate(frame->sample_rate)) return TOutcome::RateUnsupported;
    if (!Writer.IsOpen()) {
      OutChannels = channels;
      OutRate = frame->sample_rate;
      if (IsAdtsLc && OutRate == Stream->codecpar->sample_rate) SkipLeft = AdtsPriming;
      if (IsMp4 && Stream->duration > 0)
        Limit = av_rescale_q(Stream->duration, Stream->time_base, AVRational{1, OutRate});
      if (!Writer.Open(WavPath, OutRate, 24, OutChannels)) return TOutcome::WriteFailed;
    }
    if (TOutcome o = ConfigureConverter(frame); o != TOutcome::Done) return o;

    // The frame goes through in pieces of about PieceFrames converted frames, so that the double
    // planes stay small whatever a frame holds. (A song's frames are one piece each.)
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int planes = av_sample_fmt_is_planar(format) ? frame->ch_layout.nb_channels : 1;
    const int step = av_get_bytes_per_sample(format) * (planes == 1 ? frame->ch_layout.nb_channels : 1);
    const auto piece = static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{PieceFrames} * InRate / OutRate, 1, PieceFrames));
    for (int at = 0; at < frame->nb_samples; at += piece) {
      const int count = std::min(piece, frame->nb_samples - at);
      const std::uint8_t* in[2] = {};
      for (int p = 0; p < planes; ++p) in[p] = frame->extended_data[p] + static_cast<std::ptrdiff_t>(at) * step;
      const int room = swr_get_out_samples(Swr.get(), count);
      if (room < 0) return TOutcome::Unreadable;
      Reserve(room);
      std::uint8_t* out[2] = {reinterpret_cast<std::uint8_t*>(Left.data()),
                              reinterpret_cast<std::uint8_t*>(Right.data())};
      const int n = swr_convert(Swr.get(), out, room, in, count);
      if (n < 0) return TOutcome::Unreadable;
      if (TOutcome o = Write(n); o != TOutcome::Done) return o;
    }
    return TOutcome::Done;
  }

  // Positional channels: a stereo source stays left/right whatever its channel mask says, and a
  // mono one stays one channel; nothing is mixed unless the channel count changes mid-stream.
  TOutcome ConfigureConverter(const AVFrame* frame) {
    const int channels = frame->ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    if (Swr && channels == InChannels && frame->sample_rate == InRate && format == InFormat) return TOutcome::Done;
    if (Swr) {
      if (TOutcome o = FlushConverter(); o != TOutcome::Done) return o;
    }
    AVChannelLayout in{}, out{};
    av_channel_layout_default(&in, channels);
    av_channel_layout_default(&out, OutChannels);
    SwrContext* raw = nullptr;
    const int made = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_DBLP, OutRate, &in, format, frame->sample_rate, 0,
                                         nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    Swr.reset(raw);
    if (made < 0 || swr_init(raw) < 0) {
      Swr.reset();
      return TOutcome::Unreadable;
    }
    InChannels = channels;
    InRate = frame->sample_rate;
    InFormat = format;
    return TOutcome::Done;
  }

  // Samples a resampling converter still holds; none when the rate never changed.
  TOutcome FlushConverter() {
    if (!Swr) return TOutcome::Done;
    for (;;) {
      const int room = swr_get_out_samples(Swr.get(), 0);
      if (room <= 0) return TOutcome::Done;
      Reserve(room);
      std::uint8_t* out[2] = {reinterpret_cast<std::uint8_t*>(Left.data()),
                              reinterpret_cast<std::uint8_t*>(Right.data())};
      const int n = swr_convert(Swr.get(), out, room, nullptr, 0);
      if (n <= 0) return TOutcome::Done;
      if (TOutcome o = Write(n); o != TOutcome::Done) return o;
    }
  }

  void Reserve(int frames) {
    const auto size = static_cast<std::size_t>(frames);
    if (Left.size() < size) {
      Left.resize(size);
      Right.resize(size);
    }
  }

  // Writes n converted frames from Left/Right, less the priming still to drop and anything past
  // the recorded length.
  TOutcome Write(int n) {
    std::int64_t first = 0;
    std::int64_t count = n;
    if (SkipLeft > 0) {
      first = std::min(SkipLeft, count);
      SkipLeft -= first;
      count -= first;
    }
    if (Limit >= 0) count = std::min(count, std::max<std::int64_t>(Limit - Written, 0));
    if (count <= 0) return TOutcome::Done;

    const std::uint64_t frameBytes = 3u * static_cast<unsigned>(OutChannels);
    if ((static_cast<std::uint64_t>(Written) + static_cast<std::uint64_t>(count)) * frameBytes > MaxDataBytes)
      return TOutcome::TooLong;
    const double* left = Left.data() + first;
    // A mono writer averages its two inputs, so the one channel goes in twice.
    const double* right = OutChannels == 1 ? left : Right.data() + first;
    if (!Writer.WriteInDoubleStereo(left, right, static_cast<std::uint32_t>(count))) return TOutcome::WriteFailed;
    Written += count;
    return TOutcome::Done;
  }

  // The container's own length, where it states one, against what came out. Encoder delay and
  // padding account for a few thousand frames; a cut file misses far more.
  bool EndsEarly() const {
    if (Stream->duration <= 0 || Stream->duration == AV_NOPTS_VALUE) return false;
    if (av_fmt_ctx_get_duration_estimation_method(Format.get()) == AVFMT_DURATION_FROM_BITRATE) return false;
    const std::int64_t expected = av_rescale_q(Stream->duration, Stream->time_base, AVRational{1, OutRate});
    const std::int64_t slack = std::max<std::int64_t>(OutRate / 5, 8192);
    return Written + slack < expected;
  }

  void ShowProgress() {
    if (FileSize <= 0) return;
    const double f = std::clamp(static_cast<double>(avio_tell(Format->pb)) / static_cast<double>(FileSize), 0.0, 1.0);
    if (f != Position) Host.SetProgress(Position = f);
  }

  TStageHost& Host;
  TFormatInput Format;
  std::unique_ptr<AVCodecContext, TCodecFree> Codec;
  std::unique_ptr<SwrContext, TSwrFree> Swr;
  std::unique_ptr<AVPacket, TPacketFree> Packet;
  std::unique_ptr<AVFrame, TFrameFree> Frame;
  AVStream* Stream = nullptr;
  int StreamIndex = -1;
  bool IsAdtsLc = false;
  bool IsMp4 = false;
  std::int64_t FileSize = -1;
  double Position = 0.0;

  fs::path WavPath;
  TWaveWrite Writer;
  int OutChannels = 0;
  int OutRate = 0;
  int InChannels = 0;
  int InRate = 0;
  AVSampleFormat InFormat = AV_SAMPLE_FMT_NONE;
  std::int64_t SkipLeft = 0;
  std::int64_t Limit = -1;  // frames the container says the stream holds; -1 when it does not say
  std::int64_t Written = 0;
  std::vector<double> Left, Right;
};

}  // namespace

bool IsPlainWave(const fs::path& path) {
  TWaveRead reader;
  return reader.Open(path);
}

TStageResult DecodeToWave(const fs::path& source, const fs::path& wavPath, TStageHost& host) {
  PrepareLibraries();
  host.SetProgress(0);
  std::optional<TFailure> failure;
  {
    TDecodeRun run(host);
    const TOutcome outcome = run.Run(source, wavPath);
    run.CloseOutput();
    switch (outcome) {
      case TOutcome::Unreadable:
        failure = TFailure{run.Reason ? TFailureKind::SourceUnreadable : TFailureKind::SourceUnsupported, source,
                           run.Reason};
        break;
      case TOutcome::NoAudio: failure = TFailure{TFailureKind::NoAudio, source, {}}; break;
      case TOutcome::TooManyChannels: failure = TFailure{TFailureKind::TooManyChannels, source, {}}; break;
      case TOutcome::TooLong: failure = TFailure{TFailureKind::TooLong, source, {}}; break;
      case TOutcome::RateUnsupported: failure = TFailure{TFailureKind::RateUnsupported, source, {}}; break;
      case TOutcome::WriteFailed: failure = WriteFailure(wavPath, run.WriteError()); break;
      case TOutcome::Cancelled: failure = Stopped(source); break;
      case TOutcome::Done: break;
    }
  }
  host.SetProgress(0);
  if (!failure) return {};

  std::error_code ec;
  if (!fs::remove(wavPath, ec) && ec)
    host.Log().Warning("cannot remove the decoded copy " + wavPath.string() + ": " + ec.message());
  return *failure;
}
