/*
 * Turns a system error, or a reader's state after a failed open, into the failure kind that front
 * ends report, keeping full-disk reasons apart from other write and create errors.
 */
#include "engine/failure.h"

#include "audio/waveread.h"

namespace {
// The first two compare through std::errc equivalence, while EDQUOT counts only as a raw value in
// the generic category.
bool IsDiskFull(const std::error_code& reason) {
  return reason == std::errc::no_space_on_device || reason == std::errc::file_too_large ||
         (reason.category() == std::generic_category() && reason.value() == EDQUOT);
}
}  // namespace

TFailure WriteFailure(const std::filesystem::path& path, std::error_code reason) {
  return {IsDiskFull(reason) ? TFailureKind::DiskFull : TFailureKind::WriteFailed, path, reason};
}

TFailure CreateFailure(const std::filesystem::path& path, std::error_code reason) {
  return {IsDiskFull(reason) ? TFailureKind::DiskFull : TFailureKind::OutputNotWritable, path, reason};
}

// A system error wins; without one, a refused rate gives RateUnsupported, and anything else gives
// SourceUnsupported with an empty reason.
TFailure OpenFailure(const TWaveRead& reader, const std::filesystem::path& path) {
  if (reader.Error) return {TFailureKind::SourceUnreadable, path, reader.Error};
  return {reader.RateRefused ? TFailureKind::RateUnsupported : TFailureKind::SourceUnsupported, path, {}};
}
