#pragma once

#include <filesystem>
#include <string>

// Names the per-file pipeline gives its outputs and status texts. Pure functions, so that the
// front ends can show a user where a result will go before anything runs.

// "_rem", "_ext", "_BRF", "_BPF", "_trs" for modes 0 … 4.
const char* ModeSuffix(unsigned mode);
// "_s2" for +2, "_f3" for -3, "" for 0.
std::string KeySuffix(int keyShift);
// <folder>/<source name without its last extension><mode suffix><key suffix>.wav
std::filesystem::path OutputWavePath(const std::filesystem::path& source, const std::filesystem::path& folder,
                                     unsigned mode, int keyShift);
// <folder>/<source name without its last extension>.mid — no suffixes.
std::filesystem::path MidiPath(const std::filesystem::path& source, const std::filesystem::path& folder);
// The source's file name cut to its first 25 characters (code points, never a split character).
std::string DisplayName(const std::filesystem::path& source);
// The text of the cancel pass of a spectral mode, e.g. "ボーカル除去処理中...".
const char* CancelPassText(unsigned mode);

namespace StageText {
inline constexpr const char* Transcription = "MIDIファイル出力中...";
inline constexpr const char* KeyChange = "キーチェンジ処理中...";
inline constexpr const char* Normalize = "ノーマライズ処理中...";
inline constexpr const char* WritingWave = "WAVファイル書き出し中...";
}  // namespace StageText
