/*
 * Maps the engine's failures, warnings and stages, the transcription settings' problems and the
 * preview's notices to the bilingual texts in Messages. Each function returns a reference to one
 * of those constexpr objects. Two failure kinds choose between two texts by looking into the
 * failure itself: the source's extension and the output's error code. Each switch is followed by a
 * fallback return for a value outside its listed enumerators.
 */
#include "ui/controls/messages.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

bool NamedWave(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // The extension is compared case-insensitively, so ".WAV" counts. Passing each byte as unsigned
  // char keeps std::tolower defined for bytes above 127. A path without an extension yields "" and
  // is not taken as a wave.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".wav";
}

bool OutputBusy(const std::error_code& reason) {
  // The error_code is compared with the portable std::errc conditions, so either busy code gets
  // the message of a file held open by another program.
  return reason == std::errc::device_or_resource_busy || reason == std::errc::text_file_busy;
}

}  // namespace

const TMessage& FailureMessage(const TFailure& failure) {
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
    // Every out-of-memory failure gets the key change's memory text, whatever stage raised it.
    case TFailureKind::OutOfMemory: return KeyChangeNoMemory;
    case TFailureKind::Cancelled: return Cancelled;
  }
  // Reached only for a Kind outside the listed enumerators.
  return WriteFailed;
}

const TMessage& WarningMessage(const TWarning& warning) {
  switch (warning.Kind) {
    case TWarningKind::CutShort: return Messages::CutShort;
  }
  return Messages::None;
}

const TMessage& StageText(TStage stage, TMode mode) {
  using namespace Messages;
  switch (stage) {
    case TStage::Decode: return Decoding;
    case TStage::SpectralPass:
      switch (mode) {
        case TMode::RemoveVocal: return RemovingVocal;
        case TMode::ExtractVocal: return ExtractingVocal;
        case TMode::RemoveBand: return RemovingBand;
        case TMode::ExtractBand: return ExtractingBand;
        // KeyOnly has no spectral pass of its own, so its status line shows no text.
        case TMode::KeyOnly: return None;
      }
      return None;
    case TStage::Transcription: return WritingMidi;
    case TStage::KeyChange: return ChangingKey;
    case TStage::WritingWave: return WritingWave;
    case TStage::Normalize: return Normalizing;
    case TStage::Encode: return Encoding;
  }
  return None;
}

const TMessage& TranscriptionProblemText(TTranscriptionProblem problem) {
  using namespace Messages;
  switch (problem) {
    case TTranscriptionProblem::None: return None;
    case TTranscriptionProblem::NumberFormat: return NumberFormat;
    case TTranscriptionProblem::ThresholdRange: return ThresholdRange;
    case TTranscriptionProblem::TempoRange: return TempoRange;
    case TTranscriptionProblem::VelocityRange: return VelocityRange;
  }
  return None;
}

const TMessage& PreviewNoticeText(TPreviewNotice notice) {
  using namespace Messages;
  switch (notice) {
    case TPreviewNotice::EmptyList: return EmptyList;
    case TPreviewNotice::SmallFrameWarning: return SmallFrameWarning;
    case TPreviewNotice::ReversedBand: return ReversedBand;
    // An unreadable file in the preview gets the WAV message whatever its extension, unlike
    // FailureMessage.
    case TPreviewNotice::UnreadableFile: return BrokenWave;
    case TPreviewNotice::MonoSource: return MonoSource;
    case TPreviewNotice::FormatNotPlayable: return FormatNotPlayable;
    case TPreviewNotice::DeviceUnusable: return DeviceUnusable;
  }
  return None;
}
