#pragma once

// Texts of the key change beside the shared ones in engine/messages.h.
namespace KeyChangeMessages {
// Below 500 Hz the shortest pitch period searched, 2 ms, is less than one sample.
inline constexpr const char* RateTooLow =
    "サンプリング周波数が低すぎるため、キーチェンジできません。\n"
    "500Hz以上のWAVファイルを使用して下さい。";
}  // namespace KeyChangeMessages
