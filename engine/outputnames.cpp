#include "engine/outputnames.h"

namespace fs = std::filesystem;

const char* ModeSuffix(unsigned mode) {
  static const char* const suffixes[] = {"_rem", "_ext", "_BRF", "_BPF", "_trs"};
  return mode < 5 ? suffixes[mode] : "";
}

std::string KeySuffix(int keyShift) {
  if (keyShift > 0) return "_s" + std::to_string(keyShift);
  if (keyShift < 0) return "_f" + std::to_string(-keyShift);
  return "";
}

fs::path OutputWavePath(const fs::path& source, const fs::path& folder, unsigned mode, int keyShift) {
  return folder / (source.stem().string() + ModeSuffix(mode) + KeySuffix(keyShift) + ".wav");
}

fs::path MidiPath(const fs::path& source, const fs::path& folder) {
  return folder / (source.stem().string() + ".mid");
}

std::string DisplayName(const fs::path& source) {
  const std::string name = source.filename().string();
  std::size_t bytes = 0;
  for (int chars = 0; chars < 25 && bytes < name.size(); ++chars) {
    // Step over one UTF-8 sequence: the lead byte, then its continuation bytes (10xxxxxx).
    ++bytes;
    while (bytes < name.size() && (static_cast<unsigned char>(name[bytes]) & 0xC0) == 0x80) ++bytes;
  }
  return name.substr(0, bytes);
}

const char* CancelPassText(unsigned mode) {
  static const char* const texts[] = {"ボーカル除去処理中...", "ボーカル抽出処理中...", "帯域除去処理中...",
                                      "帯域抽出処理中..."};
  return mode < 4 ? texts[mode] : "";
}
