#pragma once

#include "engine/messages.h"

// Every text the preview's start can show, in one place; the texts it shares with the file
// stages come from the engine's list so the two never drift apart.
namespace PreviewMessages {
inline constexpr const char* EmptyList = "まずソースファイルを追加して下さい。";
inline constexpr const char* KeyOnlyNotice = "キーチェンジはプレビューに反映されません。";
inline constexpr const char* SmallFrameWarning =
    "小さいフレームサイズでは再生時に音飛びが発生する可能性があります。8192以上でお使い下さい。";
inline constexpr const char* ReversedBand = Messages::ReversedBand;
inline constexpr const char* UnreadableFile = Messages::BrokenWave;
inline constexpr const char* MonoSource = Messages::MonoSource;
inline constexpr const char* FormatNotPlayable = "このフォーマットは現在のサウンドデバイスでは再生できません。";
inline constexpr const char* DeviceUnusable = "サウンドデバイスを使用できません。";
}  // namespace PreviewMessages
