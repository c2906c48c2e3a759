/*
 * Reads a song's tags and cover through the shared opener, keeps the fields in TagKeys order,
 * rewrites the title for a result, and judges how many bits the source carries. ReadSongTags takes
 * the container's tags, falls back to an audio stream's when those gave nothing, and keeps the
 * first JPEG or PNG cover it meets.
 */
#include "decode/songtags.h"

extern "C" {
#include <libavutil/dict.h>
}

#include "audio/waveread.h"
#include "decode/songinput.h"

namespace fs = std::filesystem;

namespace {

// This list decides both which fields are read and the order Set keeps them in.
constexpr const char* TagKeys[] = {"title", "artist", "album", "album_artist", "track", "disc", "date", "genre"};

// The tags of `dictionary`, by our names; the library's lookup ignores letter case, so "TITLE" of
// a Vorbis comment and "title" of an ID3 frame are the same.
void TakeFields(const AVDictionary* dictionary, TSongTags& tags) {
  for (const char* key : TagKeys) {
    const AVDictionaryEntry* entry = av_dict_get(dictionary, key, nullptr, 0);
    if (entry != nullptr && entry->value != nullptr && entry->value[0] != '\0') tags.Set(key, entry->value);
  }
}

}  // namespace

std::string TSongTags::Get(const std::string& key) const {
  for (const auto& [name, value] : Fields)
    if (name == key) return value;
  return {};
}

void TSongTags::Set(const std::string& key, const std::string& value) {
  for (auto& [name, old] : Fields) {
    if (name == key) {
      old = value;
      return;
    }
  }
  // Kept in the order of TagKeys, so that every result lists its tags alike.
  auto at = Fields.begin();
  // Walks the known keys while stepping past fields already present. For example, with title and
  // album stored, setting artist passes title, then stops, so artist goes in before album.
  for (const char* known : TagKeys) {
    if (known == key) break;
    if (at != Fields.end() && at->first == known) ++at;
  }
  Fields.insert(at, {key, value});
}

TSongTags ReadSongTags(const fs::path& source) {
  TSongTags tags;
  std::error_code reason;
  const TFormatInput input = OpenSongInput(source, reason);
  if (!input) return tags;
  TakeFields(input->metadata, tags);
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream* stream = input->streams[i];
    // Audio streams are tried in turn until one gives a field; once any field is set, later
    // streams add none.
    if (tags.Fields.empty() && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) TakeFields(stream->metadata, tags);
    const bool picture = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 && stream->attached_pic.size > 0;
    const AVCodecID codec = stream->codecpar->codec_id;
    // Only the first attached picture coded as JPEG or PNG is kept; any other picture is ignored.
    if (tags.Picture.empty() && picture && (codec == AV_CODEC_ID_MJPEG || codec == AV_CODEC_ID_PNG)) {
      const AVPacket& image = stream->attached_pic;
      tags.Picture.assign(reinterpret_cast<const char*>(image.data), static_cast<std::size_t>(image.size));
      tags.PictureMime = codec == AV_CODEC_ID_PNG ? "image/png" : "image/jpeg";
    }
  }
  return tags;
}

TSongTags ResultTags(TSongTags song, const fs::path& source, TMode mode, int keyShift, TTitleLanguage language) {
  std::string title = song.Get("title");
  // With no title tag, "song.mp3" is titled "song".
  if (title.empty()) title = source.stem().string();
  song.Set("title", ResultTitle(title, mode, keyShift, language));
  return song;
}

int SourcePrecision(const fs::path& source) {
  TWaveRead wave;
  if (wave.Open(source)) return wave.Format.wBitsPerSample > 16 ? 24 : 16;
  std::error_code reason;
  const TFormatInput input = OpenSongInput(source, reason);
  if (!input) return 16;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVCodecParameters* audio = input->streams[i]->codecpar;
    if (audio->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    // A declared width of 16 or fewer decides it first, so a 16-bit FLAC decoded into 32-bit
    // samples still counts as 16.
    if (audio->bits_per_raw_sample > 0 && audio->bits_per_raw_sample <= 16) return 16;
    // Only the first audio stream is judged.
    switch (static_cast<AVSampleFormat>(audio->format)) {
      case AV_SAMPLE_FMT_U8:
      case AV_SAMPLE_FMT_U8P:
      case AV_SAMPLE_FMT_S16:
      case AV_SAMPLE_FMT_S16P: return 16;
      default: return 24;
    }
  }
  return 16;
}
