/*
 * Turns stages, failure kinds, failures and stage results into readable text for test output.
 * GoogleTest finds the PrintTo overloads by argument-dependent lookup when it prints these values
 * in a failed assertion, and each of them ends in StageName or FailureKindName.
 */
#include "recordinghost.h"

#include <gtest/gtest.h>

std::string TRecordingHost::StageName(TStage stage) {
  switch (stage) {
    case TStage::Decode: return "Decode";
    case TStage::SpectralPass: return "SpectralPass";
    case TStage::Transcription: return "Transcription";
    case TStage::KeyChange: return "KeyChange";
    case TStage::WritingWave: return "WritingWave";
    case TStage::Normalize: return "Normalize";
    case TStage::Encode: return "Encode";
  }
  // Reached only for a value outside the named enumerators: a stage cast from 9 prints as "stage
  // 9", so the message still shows which value came.
  return "stage " + std::to_string(static_cast<int>(stage));
}

std::string FailureKindName(TFailureKind kind) {
  switch (kind) {
    case TFailureKind::SourceUnreadable: return "SourceUnreadable";
    case TFailureKind::SourceUnsupported: return "SourceUnsupported";
    case TFailureKind::MonoSource: return "MonoSource";
    case TFailureKind::TooManyChannels: return "TooManyChannels";
    case TFailureKind::NoAudio: return "NoAudio";
    case TFailureKind::TooLong: return "TooLong";
    case TFailureKind::DecodeError: return "DecodeError";
    case TFailureKind::RateUnsupported: return "RateUnsupported";
    case TFailureKind::OutputNotWritable: return "OutputNotWritable";
    case TFailureKind::OutputFolderGone: return "OutputFolderGone";
    case TFailureKind::DiskFull: return "DiskFull";
    case TFailureKind::WriteFailed: return "WriteFailed";
    case TFailureKind::TempFolder: return "TempFolder";
    case TFailureKind::OutOfMemory: return "OutOfMemory";
    case TFailureKind::Cancelled: return "Cancelled";
  }
  // Same fallback as for stages: an unnamed value prints as "kind " followed by its number.
  return "kind " + std::to_string(static_cast<int>(kind));
}

void PrintTo(TFailureKind kind, std::ostream* out) { *out << FailureKindName(kind); }

void PrintTo(const TFailure& failure, std::ostream* out) {
  *out << FailureKindName(failure.Kind) << " " << failure.Path;
  // The reason's message is added only when Reason tests true, so a failure without a reason
  // prints as its kind and path alone.
  if (failure.Reason) *out << " (" << failure.Reason.message() << ")";
}

void PrintTo(TStage stage, std::ostream* out) { *out << TRecordingHost::StageName(stage); }

void PrintTo(const TStageResult& result, std::ostream* out) {
  if (result) {
    *out << "done";
  } else {
    PrintTo(result.Failure(), out);
  }
}
