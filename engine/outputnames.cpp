/*
 * Builds result file names from a source's stem, a mode suffix, a signed key suffix and the
 * format's extension, and cuts a song's file name for display by UTF-8 code points;
 * SongResultPaths adds a MIDI path only for an extracted vocal with WriteMidi set.
 */
#include "engine/outputnames.h"

namespace fs = std::filesystem;

const char* ModeSuffix(TMode mode) {
  switch (mode) {
    case TMode::RemoveVocal: return "_rem";
    case TMode::ExtractVocal: return "_ext";
    case TMode::RemoveBand: return "_BRF";
    case TMode::ExtractBand: return "_BPF";
    case TMode::KeyOnly: return "_trs";
  }
  // Reached only for a value outside the listed enumerators, which then adds no suffix.
  return "";
}

std::string KeySuffix(int keyShift) {
  if (keyShift > 0) return "_s" + std::to_string(keyShift);
  if (keyShift < 0) return "_f" + std::to_string(-keyShift);
  return "";
}

fs::path OutputPath(const fs::path& source, const fs::path& folder, TMode mode, int keyShift, TResultFormat format) {
  // stem() drops only the last extension: song.v1.wav with RemoveVocal, shift −3 and WAV gives
  // song.v1_rem_f3.wav.
  return folder / (source.stem().string() + ModeSuffix(mode) + KeySuffix(keyShift) + ResultExtension(format));
}

fs::path OutputWavePath(const fs::path& source, const fs::path& folder, TMode mode, int keyShift) {
  return OutputPath(source, folder, mode, keyShift, TResultFormat::Wav);
}

fs::path MidiPath(const fs::path& source, const fs::path& folder) { return folder / (source.stem().string() + ".mid"); }

TSongResultPaths SongResultPaths(const fs::path& source, const fs::path& folder, const TSettings& settings,
                                 int keyShift, TResultFormat format) {
  TSongResultPaths paths{OutputPath(source, folder, settings.Mode, keyShift, format), {}};
  if (settings.Mode == TMode::ExtractVocal && settings.WriteMidi) paths.Midi = MidiPath(source, folder);
  return paths;
}

std::string DisplayName(const fs::path& source) {
  const std::string name = source.filename().string();
  std::size_t bytes = 0;
  // chars counts code points and bytes their length: for a name of 30 two-byte characters the loop
  // stops at 25 characters with bytes = 50, so substr never splits a sequence.
  for (int chars = 0; chars < 25 && bytes < name.size(); ++chars) {
    // Step over one UTF-8 sequence: the lead byte, then its continuation bytes (10xxxxxx).
    ++bytes;
    while (bytes < name.size() && (static_cast<unsigned char>(name[bytes]) & 0xC0) == 0x80) ++bytes;
  }
  return name.substr(0, bytes);
}
