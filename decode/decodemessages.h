#pragma once

// Texts of the decoding step beside the shared ones in engine/messages.h.
namespace DecodeMessages {
// Status text of the decoding step, after the file's display name and "：".
inline constexpr const char* StageText = "デコード中...";

// Not a file we can read at all: not a known container, zero length, nothing decodable in it.
inline constexpr const char* Unreadable =
    "音声ファイルが壊れているか、未対応のフォーマットです。\n"
    "対応しているのはWAV、MP3、M4A(AAC)、FLAC、Ogg Vorbis、Opusです。";
// A container without an audio stream: a video without sound, an M4A holding only cover art.
inline constexpr const char* NoAudio = "ファイルに音声が含まれていません。";
inline constexpr const char* TooManyChannels =
    "3チャンネル以上の音声ファイルには対応していません。\n"
    "モノラルかステレオのファイルを使用して下さい。";
// The file ends well before the length its header promises (a download cut short, say).
inline constexpr const char* Truncated = "音声ファイルが途中で切れているか、壊れています。";
// More sound than a WAV file's 32-bit size fields can describe (about four hours of 24-bit stereo).
inline constexpr const char* TooLong = "音声ファイルが長すぎるため、処理できません。";
// The decoded copy could not be written to the temporary folder (full disk and the like).
inline constexpr const char* TempWriteFailed =
    "一時ファイルを書き込めません。\nディスクの空き容量を確認して下さい。";
}  // namespace DecodeMessages
