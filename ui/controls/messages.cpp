#include "ui/controls/messages.h"

#include <algorithm>
#include <cctype>
#include <string>

bool NamedWave(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".wav";
}

bool OutputBusy(const std::error_code& reason) {
  return reason == std::errc::device_or_resource_busy || reason == std::errc::text_file_busy;
}

const char* FailureMessage(const TFailure& failure) {
  using namespace Messages;
  switch (failure.Kind) {
    case TFailureKind::SourceUnreadable: return SourceUnreadable;
    case TFailureKind::SourceUnsupported: return NamedWave(failure.Path) ? BrokenWave : AudioUnreadable;
    case TFailureKind::MonoSource: return MonoSource;
    case TFailureKind::TooManyChannels: return TooManyChannels;
    case TFailureKind::NoAudio: return NoAudio;
    case TFailureKind::TooLong: return TooLong;
    case TFailureKind::DecodeError: return Truncated;
    case TFailureKind::RateUnsupported: return RateUnsupported;
    case TFailureKind::OutputNotWritable: return OutputBusy(failure.Reason) ? OutputLocked : OutputNotWritable;
    case TFailureKind::OutputFolderGone: return OutputFolderGone;
    case TFailureKind::DiskFull: return DiskFull;
    case TFailureKind::WriteFailed: return WriteFailed;
    case TFailureKind::TempFolder: return TempWriteFailed;
    case TFailureKind::OutOfMemory: return KeyChangeNoMemory;
    case TFailureKind::Cancelled: return Cancelled;
  }
  return WriteFailed;
}

const char* WarningMessage(const TWarning& warning) {
  switch (warning.Kind) {
    case TWarningKind::CutShort: return Messages::CutShort;
  }
  return "";
}

const char* StageText(TStage stage, TMode mode) {
  switch (stage) {
    case TStage::Decode: return "デコード中...";
    case TStage::SpectralPass:
      switch (mode) {
        case TMode::RemoveVocal: return "ボーカル除去処理中...";
        case TMode::ExtractVocal: return "ボーカル抽出処理中...";
        case TMode::RemoveBand: return "帯域除去処理中...";
        case TMode::ExtractBand: return "帯域抽出処理中...";
        case TMode::KeyOnly: return "";
      }
      return "";
    case TStage::Transcription: return "MIDIファイル出力中...";
    case TStage::KeyChange: return "キーチェンジ処理中...";
    case TStage::WritingWave: return "WAVファイル書き出し中...";
    case TStage::Normalize: return "ノーマライズ処理中...";
    case TStage::Encode: return "エンコード中...";
  }
  return "";
}

const char* TranscriptionProblemText(TTranscriptionProblem problem) {
  switch (problem) {
    case TTranscriptionProblem::None: return "";
    case TTranscriptionProblem::NumberFormat: return Messages::NumberFormat;
    case TTranscriptionProblem::ThresholdRange: return Messages::ThresholdRange;
    case TTranscriptionProblem::TempoRange: return Messages::TempoRange;
    case TTranscriptionProblem::VelocityRange: return Messages::VelocityRange;
  }
  return "";
}

const char* PreviewNoticeText(TPreviewNotice notice) {
  using namespace Messages;
  switch (notice) {
    case TPreviewNotice::EmptyList: return EmptyList;
    case TPreviewNotice::SmallFrameWarning: return SmallFrameWarning;
    case TPreviewNotice::ReversedBand: return ReversedBand;
    case TPreviewNotice::UnreadableFile: return BrokenWave;
    case TPreviewNotice::MonoSource: return MonoSource;
    case TPreviewNotice::FormatNotPlayable: return FormatNotPlayable;
    case TPreviewNotice::DeviceUnusable: return DeviceUnusable;
  }
  return "";
}
