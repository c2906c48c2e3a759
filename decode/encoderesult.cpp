#include "decode/encoderesult.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/bswap.h>
#include <libavutil/channel_layout.h>
#include <libavutil/crc.h>
#include <libavutil/md5.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/waveread.h"
#include "audio/wavewrite.h"
#include "decode/songinput.h"

namespace {

// Frames read from the WAV file per block: one progress step and one stop test each.
constexpr std::uint32_t ReadBlock = 16384;
constexpr int IoBufferBytes = 1 << 16;

std::error_code SystemError(int number) { return {number, std::generic_category()}; }

void PutLittle32(std::string& to, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) to += static_cast<char>((x >> (8 * i)) & 0xFF);
}
void PutBig32(std::string& to, std::uint32_t x) {
  for (int i = 3; i >= 0; --i) to += static_cast<char>((x >> (8 * i)) & 0xFF);
}

// Writes all of `bytes` at `offset` of `fd`; the system's reason when it could not.
std::error_code WriteAllAt(int fd, const std::uint8_t* bytes, std::size_t size, std::int64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put < 0 ? SystemError(errno) : std::make_error_code(std::errc::io_error);
    done += static_cast<std::size_t>(put);
  }
  return {};
}

// The muxer's output: the held file, written with pwrite at the muxer's own position, so that it
// may go back and fill in its headers (the FLAC stream information, the MP3 LAME header, the MP4
// index) without the file ever being opened by name.
struct TSink {
  int Fd = -1;
  std::int64_t Position = 0;
  std::int64_t End = 0;
  std::error_code Error;
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using TWriteBytes = const std::uint8_t*;
#else
using TWriteBytes = std::uint8_t*;
#endif

int SinkWrite(void* opaque, TWriteBytes bytes, int size) {
  auto& sink = *static_cast<TSink*>(opaque);
  if (const auto problem = WriteAllAt(sink.Fd, bytes, static_cast<std::size_t>(size), sink.Position)) {
    sink.Error = problem;
    return AVERROR(EIO);
  }
  sink.Position += size;
  sink.End = std::max(sink.End, sink.Position);
  return size;
}

std::int64_t SinkSeek(void* opaque, std::int64_t offset, int whence) {
  auto& sink = *static_cast<TSink*>(opaque);
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return sink.End;
    case SEEK_SET: sink.Position = offset; break;
    case SEEK_CUR: sink.Position += offset; break;
    case SEEK_END: sink.Position = sink.End + offset; break;
    default: return AVERROR(EINVAL);
  }
  return sink.Position;
}

struct TOutputClose {
  void operator()(AVFormatContext* p) const {
    if (p->pb != nullptr) {
      av_freep(&p->pb->buffer);
      avio_context_free(&p->pb);
    }
    avformat_free_context(p);
  }
};
struct TFifoFree {
  void operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }
};

// The muxer and the encoder of each format.
struct TPlan {
  const char* Muxer;
  const char* Encoder;
};

TPlan PlanOf(TResultFormat format) {
  switch (format) {
    case TResultFormat::Flac: return {"flac", "flac"};
    case TResultFormat::Mp3: return {"mp3", "libmp3lame"};
    case TResultFormat::Ogg: return {"ogg", "libvorbis"};
    case TResultFormat::Opus: return {"opus", "libopus"};
    case TResultFormat::M4a: return {"ipod", "aac"};
    default: return {nullptr, nullptr};
  }
}

// The rate the encoder runs at: the song's when the encoder takes it, else the lowest it takes
// above the song's, else its highest.
int EncoderRate(const AVCodec* codec, int rate) {
  if (codec->supported_samplerates == nullptr) return rate;
  int above = 0, highest = 0;
  for (const int* r = codec->supported_samplerates; *r != 0; ++r) {
    if (*r == rate) return rate;
    if (*r > rate && (above == 0 || *r < above)) above = *r;
    highest = std::max(highest, *r);
  }
  return above != 0 ? above : highest;
}

// The sample format handed to the encoder: integers of the result's width for FLAC, floating
// point (planar where it takes it) for the lossy encoders.
AVSampleFormat EncoderFormat(const AVCodec* codec, bool lossless, int bits) {
  const AVSampleFormat wanted[] = {lossless ? (bits > 16 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16) : AV_SAMPLE_FMT_FLTP,
                                   lossless ? AV_SAMPLE_FMT_NONE : AV_SAMPLE_FMT_FLT};
  if (codec->sample_fmts == nullptr) return wanted[0];
  for (const AVSampleFormat format : wanted)
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
      if (*f == format) return format;
  return codec->sample_fmts[0];
}

std::uint32_t Big(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t x = 0;
  for (int i = 0; i < width; ++i) x = (x << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return x;
}

}  // namespace

TImageSize ImageSize(const std::string& image) {
  // PNG: the signature, then the IHDR chunk with the width and the height.
  if (image.size() >= 24 && image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && image.compare(12, 4, "IHDR") == 0)
    return {Big(image, 16, 4), Big(image, 20, 4)};
  // JPEG: segments from the start-of-image marker until a start-of-frame, which holds the height
  // and the width (markers C0 … CF but for C4, C8 and CC, which are no frames).
  if (image.size() < 4 || static_cast<std::uint8_t>(image[0]) != 0xFF || static_cast<std::uint8_t>(image[1]) != 0xD8)
    return {};
  for (std::size_t at = 2; at + 9 <= image.size();) {
    if (static_cast<std::uint8_t>(image[at]) != 0xFF) return {};
    const auto marker = static_cast<std::uint8_t>(image[at + 1]);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      return {Big(image, at + 7, 2), Big(image, at + 5, 2)};
    at += 2 + Big(image, at + 2, 2);
  }
  return {};
}

namespace {

// The number of bytes of the UTF-8 coded number that starts with `lead`; 0 when it is none.
std::size_t CodedNumberLength(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  std::size_t ones = 0;
  while (ones < 8 && (lead & (0x80u >> ones)) != 0) ++ones;
  return ones >= 2 && ones <= 7 ? ones : 0;
}

// `x` UTF-8 coded as FLAC codes frame numbers (up to 31 bits in six bytes).
void PutCodedNumber(std::string& to, std::uint32_t x) {
  if (x < 0x80) {
    to += static_cast<char>(x);
    return;
  }
  int bytes = 2;
  while (bytes < 6 && x >= (1u << (5 * bytes + 1))) ++bytes;
  to += static_cast<char>(((0xFF00u >> bytes) & 0xFFu) | (x >> (6 * (bytes - 1))));
  for (int i = bytes - 2; i >= 0; --i) to += static_cast<char>(0x80u | ((x >> (6 * i)) & 0x3Fu));
}

std::uint32_t Crc(AVCRCId id, const std::string& bytes) {
  return av_crc(av_crc_get_table(id), 0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

bool RenumberFlacFrame(const std::uint8_t* frame, std::size_t size, std::uint32_t number, std::string& out) {
  // Sync code with the fixed-block-size bit clear, the block size and rate codes, the channels and
  // sample size, then the frame number.
  if (size < 8 || frame[0] != 0xFF || frame[1] != 0xF8) return false;
  const std::size_t numberLength = CodedNumberLength(frame[4]);
  if (numberLength == 0) return false;
  // The block size and the rate may follow the number, when their codes say so.
  const int sizeCode = frame[2] >> 4;
  const int rateCode = frame[2] & 0x0F;
  const std::size_t extra = (sizeCode == 6   ? 1
                             : sizeCode == 7 ? 2
                                             : 0) +
                            (rateCode == 12                     ? 1
                             : rateCode == 13 || rateCode == 14 ? 2
                                                                : 0);
  const std::size_t crc8At = 4 + numberLength + extra;
  if (crc8At + 3 > size) return false;
  out.assign(reinterpret_cast<const char*>(frame), 4);
  PutCodedNumber(out, number);
  out.append(reinterpret_cast<const char*>(frame) + 4 + numberLength, extra);
  out += static_cast<char>(Crc(AV_CRC_8_ATM, out));
  out.append(reinterpret_cast<const char*>(frame) + crc8At + 1, size - crc8At - 3);
  // The footer's CRC-16 (polynomial 0x8005, most significant bit first) over all that precedes it.
  const std::uint32_t crc16 = av_bswap16(static_cast<std::uint16_t>(Crc(AV_CRC_16_ANSI, out)));
  out += static_cast<char>(crc16 >> 8);
  out += static_cast<char>(crc16 & 0xFF);
  return true;
}

namespace {

// The sample data of a WAV file as it is stored, read by position from its descriptor: a FLAC
// encoder of the same width takes it without any conversion.
struct TStoredSamples {
  int Fd = -1;
  std::int64_t DataOffset = 0;
  std::int64_t Frames = 0;
  int Channels = 2;
  int Width = 2;  // bytes per sample: 2 or 3

  std::size_t FrameBytes() const { return static_cast<std::size_t>(Channels) * static_cast<std::size_t>(Width); }

  // Frames [from, from + count) into `to`; the system's reason when they could not all be read.
  std::error_code Read(std::int64_t from, std::size_t count, std::uint8_t* to) const {
    const std::size_t size = count * FrameBytes();
    const std::int64_t offset = DataOffset + from * static_cast<std::int64_t>(FrameBytes());
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = ::pread(Fd, to + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return got < 0 ? SystemError(errno) : std::make_error_code(std::errc::io_error);
      done += static_cast<std::size_t>(got);
    }
    return {};
  }

  // The stored samples of `count` frames as the encoder's interleaved samples: 16-bit samples as
  // they are, 24-bit ones in the upper bits of 32.
  void Fill(const std::uint8_t* stored, std::size_t count, std::uint8_t* samples) const {
    if (Width == 2) {
      std::memcpy(samples, stored, count * FrameBytes());
      return;
    }
    auto* out = reinterpret_cast<std::int32_t*>(samples);
    for (std::size_t i = 0; i < count * static_cast<std::size_t>(Channels); ++i, stored += 3)
      out[i] = static_cast<std::int32_t>((std::uint32_t{stored[0]} << 8) | (std::uint32_t{stored[1]} << 16) |
                                         (std::uint32_t{stored[2]} << 24));
  }
};

// One FLAC encoder over a span of the stored samples, in frames of the encoder's block size: each
// packet is handed to `take`, and `step(stored bytes, frames, frames done)` is asked after every
// frame whether to go on.
// The frames of a span that starts on a block boundary are those a single encoder of the whole
// song makes there, but for the frame numbers, which count from the span's start.
struct TFlacSpan {
  AVCodecContext& Encoder;
  const TStoredSamples& Stored;
  bool& ReadFailed;  // set when the problem returned is the stored samples'

  template <typename Take, typename Step>
  std::error_code Encode(std::int64_t from, std::int64_t to, Take take, Step step) const {
    std::unique_ptr<AVFrame, TFrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, TPacketFree> packet(av_packet_alloc());
    if (!frame || !packet) return std::make_error_code(std::errc::not_enough_memory);
    const int block = Encoder.frame_size > 0 ? Encoder.frame_size : 4096;
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(block) * Stored.FrameBytes());
    for (std::int64_t at = from; at < to;) {
      const auto count = static_cast<int>(std::min<std::int64_t>(block, to - at));
      if (const auto problem = Send(*frame, stored, at, count)) return problem;
      if (const auto problem = Drain(*packet, take)) return problem;
      at += count;
      if (!step(stored.data(), count, at)) return std::make_error_code(std::errc::operation_canceled);
    }
    if (avcodec_send_frame(&Encoder, nullptr) < 0) return std::make_error_code(std::errc::io_error);
    return Drain(*packet, take);
  }

private:
  // Reads `count` stored frames at `at` into `stored` and sends them to the encoder as one block.
  std::error_code Send(AVFrame& frame, std::vector<std::uint8_t>& stored, std::int64_t at, int count) const {
    if (const auto problem = Stored.Read(at, static_cast<std::size_t>(count), stored.data())) {
      ReadFailed = true;
      return problem;
    }
    frame.nb_samples = count;
    frame.format = Encoder.sample_fmt;
    frame.sample_rate = Encoder.sample_rate;
    if (av_channel_layout_copy(&frame.ch_layout, &Encoder.ch_layout) < 0 || av_frame_get_buffer(&frame, 0) < 0)
      return std::make_error_code(std::errc::not_enough_memory);
    Stored.Fill(stored.data(), static_cast<std::size_t>(count), frame.data[0]);
    frame.pts = at;
    const int sent = avcodec_send_frame(&Encoder, &frame);
    av_frame_unref(&frame);
    return sent < 0 ? std::make_error_code(std::errc::io_error) : std::error_code();
  }

  // Hands every packet the encoder has ready to `take`.
  template <typename Take>
  std::error_code Drain(AVPacket& packet, Take& take) const {
    for (;;) {
      const int got = avcodec_receive_packet(&Encoder, &packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return {};
      if (got < 0) return std::make_error_code(std::errc::io_error);
      const bool kept = take(packet);
      av_packet_unref(&packet);
      if (!kept) return std::make_error_code(std::errc::io_error);
    }
  }
};

// The smallest and largest frame of a FLAC stream, in bytes.
struct TFrameSizes {
  int Smallest = 0;
  int Largest = 0;
  void Add(int size) {
    if (size <= 0) return;
    Smallest = Smallest == 0 ? size : std::min(Smallest, size);
    Largest = std::max(Largest, size);
  }
};

// FLAC's stream information: block sizes, frame sizes, rate, channels, width, length, MD5.
constexpr int StreamInfoBytes = 34;

// Writes the frame sizes, the length in frames and the samples' MD5 into a stream information.
void PutStreamInfo(std::uint8_t* info, const TFrameSizes& sizes, std::int64_t total, AVMD5& md5) {
  for (int i = 0; i < 3; ++i) {
    info[4 + i] = static_cast<std::uint8_t>(sizes.Smallest >> (16 - 8 * i));
    info[7 + i] = static_cast<std::uint8_t>(sizes.Largest >> (16 - 8 * i));
  }
  // 36 bits of length: the low half of byte 13 and bytes 14 … 17.
  const auto length = static_cast<std::uint64_t>(total);
  info[13] = static_cast<std::uint8_t>((info[13] & 0xF0) | ((length >> 32) & 0x0F));
  for (int i = 0; i < 4; ++i) info[14 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  av_md5_final(&md5, info + 18);
}

// The first part's share of a song encoded in two parts, in percent: its thread also takes the MD5
// of all the samples, which costs about a sixth of encoding them.
constexpr std::int64_t FirstPartShare = 42;

// Frames below which a song is encoded by one encoder: the second one's start-up is not worth it.
constexpr std::int64_t SplitAtLeast = 16 * 4096;

// One encoding of a WAV file into a held file.
class TEncodeRun {
public:
  TEncodeRun(TStageHost& host, const TStageFile& result) : Host(host), Result(result) { Sink.Fd = result.Fd; }

  // The encoding, or why it did not finish.
  TStageResult Run(const TStageFile& wave, const TResultOptions& options, int bits, const TSongTags* tags,
                   int threads) {
    Threads = threads;
    if (EncodeAll(wave, options, bits, tags)) return {};
    return Why.value_or(Stopped(Result.Shown));
  }

private:
  bool EncodeAll(const TStageFile& wave, const TResultOptions& options, int bits, const TSongTags* tags) {
    if (!Reader.Open(wave.ReadPath())) return Fail(OpenFailure(Reader, wave.Shown));
    Channels = Reader.Format.nChannels == 1 ? 1 : 2;
    const auto headerRate = static_cast<std::int32_t>(Reader.Format.nSamplesPerSec);
    Rate = headerRate > 0 ? headerRate : SettingLimits::FallbackSampleRate;
    if (::ftruncate(Result.Fd, 0) != 0) return Refuse(SystemError(errno));
    if (!Open(options, bits, tags)) return false;
    if (!WritePicture(tags)) return false;
    if (!(Stored.Fd >= 0 ? PumpStored() : Pump())) return false;
    if (av_write_trailer(Out.get()) < 0) return Refuse(std::make_error_code(std::errc::io_error));
    if (Sink.Error) return Refuse(Sink.Error);
    return true;
  }

  // Keeps the first failure; false, so that a step can return it.
  bool Fail(const TFailure& failure) {
    if (!Why) Why = failure;
    return false;
  }
  bool Refuse(std::error_code reason) {
    if (Sink.Error) reason = Sink.Error;
    return Fail(WriteFailure(Result.Shown, reason));
  }
  bool Unsupported() { return Refuse(std::make_error_code(std::errc::function_not_supported)); }

  bool Open(const TResultOptions& options, int bits, const TSongTags* tags) {
    const TPlan plan = PlanOf(options.Format);
    const AVCodec* codec = plan.Encoder != nullptr ? avcodec_find_encoder_by_name(plan.Encoder) : nullptr;
    AVFormatContext* raw = nullptr;
    if (codec == nullptr || avformat_alloc_output_context2(&raw, nullptr, plan.Muxer, nullptr) < 0)
      return Unsupported();
    Out.reset(raw);
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(IoBufferBytes));
    if (buffer == nullptr) return Refuse(std::make_error_code(std::errc::not_enough_memory));
    raw->pb = avio_alloc_context(buffer, IoBufferBytes, 1, &Sink, nullptr, SinkWrite, SinkSeek);
    if (raw->pb == nullptr) {
      av_free(buffer);
      return Refuse(std::make_error_code(std::errc::not_enough_memory));
    }
    raw->pb->seekable = AVIO_SEEKABLE_NORMAL;
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;

    Encoder.reset(avcodec_alloc_context3(codec));
    if (!Encoder) return Refuse(std::make_error_code(std::errc::not_enough_memory));
    AVCodecContext& enc = *Encoder;
    const bool lossless = options.Format == TResultFormat::Flac;
    enc.sample_rate = EncoderRate(codec, Rate);
    enc.sample_fmt = EncoderFormat(codec, lossless, bits);
    av_channel_layout_default(&enc.ch_layout, Channels);
    enc.time_base = AVRational{1, enc.sample_rate};
    const auto quality = QualityRange(options.Format);
    const auto bitrate = BitrateRange(options.Format);
    if (lossless) {
      enc.bits_per_raw_sample = bits > 16 ? 24 : 16;
      enc.compression_level = options.Quality.value_or(quality->Default);
    } else if (bitrate && (options.Bitrate || (!quality && bitrate->Default > 0))) {
      enc.bit_rate = std::int64_t{options.Bitrate.value_or(bitrate->Default)} * 1000;
    } else if (quality) {
      enc.flags |= AV_CODEC_FLAG_QSCALE;
      enc.global_quality = options.Quality.value_or(quality->Default) * FF_QP2LAMBDA;
    }
    if ((raw->oformat->flags & AVFMT_GLOBALHEADER) != 0) enc.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(&enc, codec, nullptr) < 0) return Unsupported();

    Audio = avformat_new_stream(raw, nullptr);
    if (Audio == nullptr || avcodec_parameters_from_context(Audio->codecpar, &enc) < 0) return Unsupported();
    Audio->time_base = enc.time_base;

    const bool ogg = options.Format == TResultFormat::Ogg || options.Format == TResultFormat::Opus;
    if (tags != nullptr) {
      for (const auto& [key, value] : tags->Fields) {
        av_dict_set(&raw->metadata, key.c_str(), value.c_str(), 0);
        // The Ogg muxer writes each stream's comments.
        if (ogg) av_dict_set(&Audio->metadata, key.c_str(), value.c_str(), 0);
      }
      if (ogg && !tags->Picture.empty()) {
        const std::string picture = Base64(FlacPictureBlock(tags->Picture, tags->PictureMime));
        av_dict_set(&Audio->metadata, "METADATA_BLOCK_PICTURE", picture.c_str(), 0);
      }
      // The muxers take no picture without its size; one whose size cannot be read is left out.
      const TImageSize size = ImageSize(tags->Picture);
      if (!ogg && size.Width > 0 && size.Height > 0) {
        Picture = avformat_new_stream(raw, nullptr);
        if (Picture == nullptr) return Refuse(std::make_error_code(std::errc::not_enough_memory));
        Picture->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        Picture->codecpar->codec_id = tags->PictureMime == "image/png" ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG;
        Picture->codecpar->width = static_cast<int>(size.Width);
        Picture->codecpar->height = static_cast<int>(size.Height);
        Picture->disposition = AV_DISPOSITION_ATTACHED_PIC;
        // The picture type the ID3 and FLAC muxers write: the front cover.
        av_dict_set(&Picture->metadata, "comment", "Cover (front)", 0);
        Picture->time_base = AVRational{1, 90000};
      }
    }

    AVDictionary* muxing = nullptr;
    if (options.Format == TResultFormat::Mp3) av_dict_set(&muxing, "id3v2_version", "4", 0);
    // The edit list's length is counted in the movie's time scale: at the sample rate it is exact,
    // at the default of 1000 a song loses the frames of a millisecond's fraction.
    if (options.Format == TResultFormat::M4a) av_dict_set_int(&muxing, "movie_timescale", enc.sample_rate, 0);
    const int header = avformat_write_header(raw, &muxing);
    av_dict_free(&muxing);
    if (header < 0) return Sink.Error ? Refuse(Sink.Error) : Unsupported();

    SwrContext* swr = nullptr;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, Channels);
    const int made = swr_alloc_set_opts2(&swr, &layout, enc.sample_fmt, enc.sample_rate, &layout, AV_SAMPLE_FMT_DBLP,
                                         Rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    Swr.reset(swr);
    if (made < 0 || swr_init(swr) < 0) return Unsupported();
    Fifo.reset(av_audio_fifo_alloc(enc.sample_fmt, Channels, ReadBlock));
    Frame.reset(av_frame_alloc());
    Packet.reset(av_packet_alloc());
    if (!Fifo || !Frame || !Packet) return Refuse(std::make_error_code(std::errc::not_enough_memory));
    // A FLAC result of the WAV file's own width is made from its samples as they are stored.
    const int storedBits = Reader.Format.wBitsPerSample;
    if (lossless && storedBits == bits && (bits == 16 || bits == 24) && Reader.File != nullptr)
      Stored = {::fileno(Reader.File), Reader.DataOffset, Reader.SampleCount, Channels, bits / 8};
    const bool anySize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
    FrameSize = enc.frame_size > 0 && !anySize ? enc.frame_size : 4096;
    SmallLast = anySize || (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    return true;
  }

  // The cover, for the muxers that take it as a stream of one picture.
  bool WritePicture(const TSongTags* tags) {
    if (Picture == nullptr) return true;
    if (av_new_packet(Packet.get(), static_cast<int>(tags->Picture.size())) < 0)
      return Refuse(std::make_error_code(std::errc::not_enough_memory));
    std::memcpy(Packet->data, tags->Picture.data(), tags->Picture.size());
    Packet->stream_index = Picture->index;
    Packet->flags |= AV_PKT_FLAG_KEY;
    Packet->pts = Packet->dts = 0;
    const bool ok = av_interleaved_write_frame(Out.get(), Packet.get()) >= 0;
    av_packet_unref(Packet.get());
    return ok || Refuse(std::make_error_code(std::errc::io_error));
  }

  // The WAV file through the converter into the queue, and whole frames from there to the encoder.
  bool Pump() {
    // An encoder that takes planar floating point at the song's rate is handed the reader's own
    // floats, the values the converter would make of its doubles.
    const bool floats = Encoder->sample_fmt == AV_SAMPLE_FMT_FLTP && Encoder->sample_rate == Rate;
    std::vector<double> left(floats ? 0 : ReadBlock), right(floats ? 0 : ReadBlock);
    std::vector<float> leftFloat(floats ? ReadBlock : 0), rightFloat(floats ? ReadBlock : 0);
    Host.SetProgress(0);
    for (;;) {
      const std::uint32_t n = floats ? Reader.ReadAsFloatStereo(leftFloat.data(), rightFloat.data(), ReadBlock)
                                     : Reader.ReadAsDoubleStereo(left.data(), right.data(), ReadBlock);
      if (n == 0) break;
      const std::uint8_t* in[2] = {reinterpret_cast<const std::uint8_t*>(left.data()),
                                   reinterpret_cast<const std::uint8_t*>(right.data())};
      void* planes[2] = {leftFloat.data(), rightFloat.data()};
      const bool queued = floats ? av_audio_fifo_write(Fifo.get(), planes, static_cast<int>(n)) == static_cast<int>(n)
                                 : Convert(in, static_cast<int>(n));
      if (!queued || !Encode(false)) return false;
      if (Host.BreakRequested()) return false;
      Host.SetProgress(Reader.GetPosition());
    }
    if (Reader.Error) return Fail({TFailureKind::SourceUnreadable, Result.Shown, Reader.Error});
    if (!(floats || Convert(nullptr, 0)) || !Encode(true)) return false;
    if (avcodec_send_frame(Encoder.get(), nullptr) < 0 || !Drain())
      return Refuse(std::make_error_code(std::errc::io_error));
    Host.SetProgress(0);
    return true;
  }

  // A second encoder set up as the first.
  std::unique_ptr<AVCodecContext, TCodecFree> EncoderLike(const AVCodecContext& first) const {
    std::unique_ptr<AVCodecContext, TCodecFree> enc(avcodec_alloc_context3(first.codec));
    if (!enc) return enc;
    enc->sample_rate = first.sample_rate;
    enc->sample_fmt = first.sample_fmt;
    enc->time_base = first.time_base;
    enc->bits_per_raw_sample = first.bits_per_raw_sample;
    enc->compression_level = first.compression_level;
    if (av_channel_layout_copy(&enc->ch_layout, &first.ch_layout) < 0 ||
        avcodec_open2(enc.get(), first.codec, nullptr) < 0)
      enc.reset();
    return enc;
  }

  // The stored samples straight to the FLAC encoder. With a second thread to spare, a long song is
  // cut on a block boundary (FirstPartShare) and the second part encoded by an encoder of its own
  // at the same time; its frames follow the first part's, renumbered, and the stream information
  // (total length, frame sizes, MD5 of the samples) is made for the whole.
  bool PumpStored() {
    const std::int64_t total = Stored.Frames;
    const int block = Encoder->frame_size > 0 ? Encoder->frame_size : 4096;
    std::int64_t split = total;
    std::unique_ptr<AVCodecContext, TCodecFree> second;
    if (Threads > 1 && total >= SplitAtLeast) {
      second = EncoderLike(*Encoder);
      if (second) split = (total * FirstPartShare / 100 + block - 1) / block * block;
    }
    const bool parted = split < total;
    Host.SetProgress(0);

    TFlacTail tail;
    if (parted) StartTail(tail, *second, split, total, block);
    std::unique_ptr<AVMD5, decltype(&av_free)> md5(parted ? av_md5_alloc() : nullptr, &av_free);
    if (md5) av_md5_init(md5.get());
    TFrameSizes sizes;
    const auto write = [&](AVPacket& packet) {
      // Split, the first encoder's closing account of its part alone has no place in the file.
      if (parted && packet.size == 0) return true;
      sizes.Add(packet.size);
      return WritePacket(packet);
    };
    const auto step = [&](const std::uint8_t* bytes, int count, std::int64_t at) {
      if (md5) av_md5_update(md5.get(), bytes, count * static_cast<int>(Stored.FrameBytes()));
      if (Host.BreakRequested()) return false;
      Host.SetProgress(static_cast<double>(at) / static_cast<double>(split));
      return true;
    };
    bool readFailed = false;
    std::error_code problem = TFlacSpan{*Encoder, Stored, readFailed}.Encode(0, split, write, step);
    if (parted) problem = JoinTail(tail, problem, *md5, split, total, block, readFailed);
    if (problem == std::errc::operation_canceled) return false;
    if (readFailed) return Fail({TFailureKind::SourceUnreadable, Result.Shown, problem});
    if (problem) return Refuse(problem);
    if (parted && !WriteTail(tail.Frames, split, total, block, sizes, *md5)) return false;
    Host.SetProgress(0);
    return true;
  }

  // The second part of a FLAC result in two parts: its encoder's thread and what it made.
  struct TFlacTail {
    std::vector<std::string> Frames;  // renumbered to follow the first part's
    std::error_code Problem;
    bool ReadFailed = false;
    std::atomic<bool> Quit{false};
    std::jthread Worker;
  };

  // Starts encoding frames split … total with `encoder` on a thread of its own.
  void StartTail(TFlacTail& tail, AVCodecContext& encoder, std::int64_t split, std::int64_t total, int block) {
    tail.Worker = std::jthread([&tail, &encoder, split, total, block, this] {
      const auto keep = [&](const AVPacket& packet) {
        // Renumbered here, on the worker: the frame follows the first part's.
        if (packet.size == 0) return true;
        tail.Frames.emplace_back();
        const auto number = static_cast<std::uint32_t>(split / block + static_cast<std::int64_t>(tail.Frames.size()) -
                                                       1);
        return RenumberFlacFrame(packet.data, static_cast<std::size_t>(packet.size), number, tail.Frames.back());
      };
      // The host is asked by the stage's own thread alone; a stop reaches the worker through Quit.
      const auto goOn = [&](const std::uint8_t*, int, std::int64_t) { return !tail.Quit.load(); };
      tail.Problem = TFlacSpan{encoder, Stored, tail.ReadFailed}.Encode(split, total, keep, goOn);
    });
  }

  // Once the first part is done (`problem` says how it ended): the second part's samples join the
  // checksum while its encoder may still be at work, then its thread is waited for. The problem of
  // the whole; `readFailed` says whether it is the stored samples'.
  std::error_code JoinTail(TFlacTail& tail, std::error_code problem, AVMD5& md5, std::int64_t split, std::int64_t total,
                           int block, bool& readFailed) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(block) * Stored.FrameBytes());
    for (std::int64_t at = split; !problem && at < total; at += block) {
      if (Host.BreakRequested()) {
        problem = std::make_error_code(std::errc::operation_canceled);
        break;
      }
      const auto count = static_cast<int>(std::min<std::int64_t>(block, total - at));
      problem = Stored.Read(at, static_cast<std::size_t>(count), bytes.data());
      readFailed = static_cast<bool>(problem);
      if (!problem) av_md5_update(&md5, bytes.data(), count * static_cast<int>(Stored.FrameBytes()));
    }
    tail.Quit = static_cast<bool>(problem);
    tail.Worker.join();
    if (problem) return problem;
    readFailed = tail.ReadFailed;
    return tail.Problem;
  }

  // The second part's frames, renumbered, after the first's; the last carries the whole song's
  // stream information for the muxer to write over the header's.
  bool WriteTail(const std::vector<std::string>& tail, std::int64_t split, std::int64_t total, int block,
                 TFrameSizes sizes, AVMD5& md5) {
    if (Encoder->extradata == nullptr || Encoder->extradata_size != StreamInfoBytes) return Unsupported();
    for (const std::string& frame : tail) sizes.Add(static_cast<int>(frame.size()));
    for (std::size_t i = 0; i < tail.size(); ++i) {
      if (av_new_packet(Packet.get(), static_cast<int>(tail[i].size())) < 0)
        return Refuse(std::make_error_code(std::errc::not_enough_memory));
      std::memcpy(Packet->data, tail[i].data(), tail[i].size());
      Packet->pts = Packet->dts = split + static_cast<std::int64_t>(i) * block;
      Packet->duration = std::min<std::int64_t>(block, total - Packet->pts);
      if (i + 1 == tail.size()) {
        std::uint8_t* info = av_packet_new_side_data(Packet.get(), AV_PKT_DATA_NEW_EXTRADATA, StreamInfoBytes);
        if (info == nullptr) return Refuse(std::make_error_code(std::errc::not_enough_memory));
        std::memcpy(info, Encoder->extradata, StreamInfoBytes);
        PutStreamInfo(info, sizes, total, md5);
      }
      const bool written = WritePacket(*Packet);
      av_packet_unref(Packet.get());
      if (!written) return Refuse(std::make_error_code(std::errc::io_error));
    }
    return true;
  }

  bool WritePacket(AVPacket& packet) {
    packet.stream_index = Audio->index;
    av_packet_rescale_ts(&packet, Encoder->time_base, Audio->time_base);
    return av_interleaved_write_frame(Out.get(), &packet) >= 0;
  }

  // Converts `count` frames (none: what the converter still holds) into the queue.
  bool Convert(const std::uint8_t* const* in, int count) {
    const int room = swr_get_out_samples(Swr.get(), count);
    if (room < 0) return Unsupported();
    if (room == 0) return true;
    std::uint8_t** planes = nullptr;
    if (av_samples_alloc_array_and_samples(&planes, nullptr, Channels, room, Encoder->sample_fmt, 0) < 0)
      return Refuse(std::make_error_code(std::errc::not_enough_memory));
    const int got = swr_convert(Swr.get(), planes, room, const_cast<const std::uint8_t**>(in), count);
    const bool ok = got >= 0 && av_audio_fifo_write(Fifo.get(), reinterpret_cast<void**>(planes), got) == got;
    av_freep(&planes[0]);
    av_freep(&planes);
    return ok || Unsupported();
  }

  // Hands the queue to the encoder in frames of its size; at the end also the last, shorter one
  // (padded with silence for an encoder that takes none shorter).
  bool Encode(bool last) {
    for (;;) {
      const int held = av_audio_fifo_size(Fifo.get());
      if (held == 0 || (held < FrameSize && !last)) return true;
      const int count = std::min(held, FrameSize);
      Frame->nb_samples = SmallLast ? count : FrameSize;
      Frame->format = Encoder->sample_fmt;
      Frame->sample_rate = Encoder->sample_rate;
      if (av_channel_layout_copy(&Frame->ch_layout, &Encoder->ch_layout) < 0 || av_frame_get_buffer(Frame.get(), 0) < 0)
        return Refuse(std::make_error_code(std::errc::not_enough_memory));
      if (count < Frame->nb_samples)
        av_samples_set_silence(Frame->extended_data, count, Frame->nb_samples - count, Channels, Encoder->sample_fmt);
      av_audio_fifo_read(Fifo.get(), reinterpret_cast<void**>(Frame->extended_data), count);
      Frame->pts = Sent;
      Sent += Frame->nb_samples;
      const int sent = avcodec_send_frame(Encoder.get(), Frame.get());
      av_frame_unref(Frame.get());
      if (sent < 0 || !Drain()) return Refuse(std::make_error_code(std::errc::io_error));
    }
  }

  bool Drain() {
    for (;;) {
      const int got = avcodec_receive_packet(Encoder.get(), Packet.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) return false;
      const bool written = WritePacket(*Packet);
      av_packet_unref(Packet.get());
      if (!written) return false;
    }
  }

  TStageHost& Host;
  const TStageFile& Result;
  std::optional<TFailure> Why;
  TWaveRead Reader;
  int Channels = 2;
  int Rate = 0;
  TSink Sink;
  std::unique_ptr<AVFormatContext, TOutputClose> Out;
  std::unique_ptr<AVCodecContext, TCodecFree> Encoder;
  std::unique_ptr<SwrContext, TSwrFree> Swr;
  std::unique_ptr<AVAudioFifo, TFifoFree> Fifo;
  std::unique_ptr<AVFrame, TFrameFree> Frame;
  std::unique_ptr<AVPacket, TPacketFree> Packet;
  AVStream* Audio = nullptr;
  AVStream* Picture = nullptr;
  int FrameSize = 4096;
  bool SmallLast = true;
  std::int64_t Sent = 0;
  TStoredSamples Stored;
  int Threads = 1;
};

// A 24-bit WAV file of the finished WAV file, through the WAV writer's own rounding.
TStageResult WriteWave24(const TStageFile& wave, const TStageFile& result, TStageHost& host) {
  TWaveRead reader;
  if (!reader.Open(wave.ReadPath())) return OpenFailure(reader, wave.Shown);
  const auto headerRate = static_cast<std::int32_t>(reader.Format.nSamplesPerSec);
  TWaveWrite writer;
  if (!OpenWriter(writer, result, headerRate > 0 ? headerRate : SettingLimits::FallbackSampleRate, 24,
                  reader.Format.nChannels == 1 ? 1 : 2))
    return CreateFailure(result.Shown, writer.Error);
  std::vector<double> left(ReadBlock), right(ReadBlock);
  std::optional<TFailure> failure;
  host.SetProgress(0);
  for (;;) {
    const std::uint32_t n = reader.ReadAsDoubleStereo(left.data(), right.data(), ReadBlock);
    if (n == 0) break;
    if (!writer.WriteInDoubleStereo(left.data(), right.data(), n)) {
      failure = WriteFailure(result.Shown, writer.Error);
      break;
    }
    if (host.BreakRequested()) {
      failure = Stopped(wave.Shown);
      break;
    }
    host.SetProgress(reader.GetPosition());
  }
  if (!failure && reader.Error) failure = TFailure{TFailureKind::SourceUnreadable, wave.Shown, reader.Error};
  if (!writer.Close() && !failure) failure = WriteFailure(result.Shown, writer.Error);
  host.SetProgress(0);
  if (failure) return *failure;
  return {};
}

}  // namespace

std::string FlacPictureBlock(const std::string& image, const std::string& mime) {
  std::string block;
  const TImageSize size = ImageSize(image);
  PutBig32(block, 3);  // the front cover
  PutBig32(block, static_cast<std::uint32_t>(mime.size()));
  block += mime;
  PutBig32(block, 0);  // no description
  PutBig32(block, size.Width);
  PutBig32(block, size.Height);
  PutBig32(block, 0);  // colour depth and palette size: not known
  PutBig32(block, 0);
  PutBig32(block, static_cast<std::uint32_t>(image.size()));
  block += image;
  return block;
}

std::string Base64(const std::string& bytes) {
  static constexpr char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t have = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i)
      group = (group << 8) | (i < have ? static_cast<std::uint8_t>(bytes[at + i]) : 0u);
    for (std::size_t i = 0; i < 4; ++i) text += i <= have ? Digits[(group >> (18 - 6 * i)) & 0x3F] : '=';
  }
  return text;
}

TStageResult AppendWaveTags(const TStageFile& wave, const TSongTags& tags) {
  static constexpr std::pair<const char*, const char*> InfoNames[] = {
      {"INAM", "title"}, {"IART", "artist"}, {"IPRD", "album"}, {"ITRK", "track"}, {"ICRD", "date"}, {"IGNR", "genre"}};
  std::string info = "INFO";
  for (const auto& [id, key] : InfoNames) {
    const std::string value = tags.Get(key);
    if (value.empty()) continue;
    // Each entry is a zero-terminated text, padded to an even size.
    info += id;
    PutLittle32(info, static_cast<std::uint32_t>(value.size() + 1));
    info += value;
    info += '\0';
    if ((value.size() + 1) % 2 != 0) info += '\0';
  }
  if (info.size() == 4) return {};
  std::string chunk = "LIST";
  PutLittle32(chunk, static_cast<std::uint32_t>(info.size()));
  chunk += info;

  struct stat status {};
  if (::fstat(wave.Fd, &status) != 0) return WriteFailure(wave.Shown, SystemError(errno));
  const std::int64_t end = status.st_size;
  std::string riffSize;
  PutLittle32(riffSize, static_cast<std::uint32_t>(end + static_cast<std::int64_t>(chunk.size()) - 8));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
  std::error_code problem = WriteAllAt(wave.Fd, bytes, chunk.size(), end);
  if (!problem) problem = WriteAllAt(wave.Fd, reinterpret_cast<const std::uint8_t*>(riffSize.data()), 4, 4);
  if (problem) return WriteFailure(wave.Shown, problem);
  return {};
}

TStageResult EncodeResult(const TStageFile& wave, const TStageFile& result, const TResultOptions& options, int bits,
                          const TSongTags* tags, TStageHost& host, int threads) {
  PrepareLibraries();
  if (IsWaveFormat(options.Format)) {
    // A 24-bit WAV file, or a WAV file that gains its tags in place.
    if (wave.Fd != result.Fd) {
      if (auto written = WriteWave24(wave, result, host); !written) return written;
    }
    if (tags == nullptr) return {};
    return AppendWaveTags(result, *tags);
  }
  TEncodeRun run(host, result);
  TStageResult done = run.Run(wave, options, bits, tags, threads);
  host.SetProgress(0);
  return done;
}

namespace {

// Whether the bytes of an Ogg file end with a whole page that ends its stream.
bool EndsWithLastOggPage(const std::filesystem::path& path) {
  // A page is at most 27 + 255 + 255 × 255 bytes.
  constexpr std::int64_t LongestPage = 27 + 255 + 255 * 255;
  std::error_code ec;
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path, ec));
  if (ec || size < 27) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  const std::int64_t from = std::max<std::int64_t>(0, size - LongestPage);
  std::string tail(static_cast<std::size_t>(size - from), '\0');
  const bool read = fseeko(file, static_cast<off_t>(from), SEEK_SET) == 0 &&
                    std::fread(tail.data(), 1, tail.size(), file) == tail.size();
  std::fclose(file);
  if (!read) return false;
  for (std::size_t at = tail.rfind("OggS"); at != std::string::npos && at + 27 <= tail.size();
       at = at == 0 ? std::string::npos : tail.rfind("OggS", at - 1)) {
    const auto segments = static_cast<std::uint8_t>(tail[at + 26]);
    if (at + 27 + segments > tail.size()) continue;
    std::size_t length = 27 + std::size_t{segments};
    for (std::size_t i = 0; i < segments; ++i) length += static_cast<std::uint8_t>(tail[at + 27 + i]);
    if (at + length == tail.size()) return (static_cast<std::uint8_t>(tail[at + 5]) & 0x04) != 0;
  }
  return false;
}

}  // namespace

bool WholeEncodedResult(const std::filesystem::path& path) {
  std::error_code reason;
  const TFormatInput input = OpenSongInput(path, reason);
  if (!input) return false;
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return false;
  const AVStream* stream = input->streams[index];
  if (std::string(input->iformat->name) == "ogg" && !EndsWithLastOggPage(path)) return false;
  const std::int64_t declared = stream->duration;
  if (declared <= 0 || declared == AV_NOPTS_VALUE) return false;
  std::unique_ptr<AVPacket, TPacketFree> packet(av_packet_alloc());
  if (!packet) return false;
  // The span from the first packet to the end of the last, priming included (Opus counts its
  // pre-skip in the length, MP4 its priming before time 0).
  std::int64_t first = AV_NOPTS_VALUE, end = 0;
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == index && packet->pts != AV_NOPTS_VALUE) {
      first = first == AV_NOPTS_VALUE ? packet->pts : std::min(first, packet->pts);
      end = std::max(end, packet->pts + packet->duration);
    }
    av_packet_unref(packet.get());
  }
  return first != AV_NOPTS_VALUE && end - std::min<std::int64_t>(first, 0) >= declared;
}
