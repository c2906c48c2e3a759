#pragma once

#include <filesystem>
#include <system_error>

// Why a song could not be processed: what went wrong, with which file, and the reason the system
// gave where a system call was the cause. The engine, the decoder and the preview report only this;
// each front end turns it into its own words.
enum class TFailureKind {
  SourceUnreadable,   // the song cannot be opened or read (missing, no permission, not a regular file)
  SourceUnsupported,  // the song's contents are in no format we take (a broken WAV, an unknown container)
  MonoSource,         // a spectral mode needs two channels
  TooManyChannels,    // more than two channels
  NoAudio,            // no audio stream, or not a single frame of sound
  TooLong,            // more frames than a WAV file's size fields can hold
  DecodeError,        // the decoder failed part way through the song
  RateUnsupported,    // a sample rate outside 1 kHz … 384 kHz (IsTakenSampleRate), or none for a key change
  OutputNotWritable,  // a result cannot be created (no permission, read-only, not a regular file, no folder)
  OutputFolderGone,   // the output folder went away before the results could be put there
  DiskFull,           // the disk (or the user's quota) filled up; names the folder that is full
  WriteFailed,        // any other failure while writing a result
  TempFolder,         // the private temporary folder cannot be made or written
  OutOfMemory,
  Cancelled,  // stopped by the user; nothing is wrong with the song
};

struct TFailure {
  TFailureKind Kind;
  std::filesystem::path Path;  // the file concerned: the song, a result or a temporary file
  std::error_code Reason;      // empty when no system call failed
  friend bool operator==(const TFailure&, const TFailure&) = default;
};

// Something the user should know about a song that was processed all the same.
enum class TWarningKind {
  CutShort,  // the song ends before its header or container says; it was processed as far as it goes
};

struct TWarning {
  TWarningKind Kind;
  std::filesystem::path Path;
  friend bool operator==(const TWarning&, const TWarning&) = default;
};

class TWaveRead;
// Why `reader` did not open `path`: the system's reason, the sample rate, or contents in no format
// it reads.
TFailure OpenFailure(const TWaveRead& reader, const std::filesystem::path& path);

// A failure to write `path` with `reason`: DiskFull for a full disk or quota, else WriteFailed.
TFailure WriteFailure(const std::filesystem::path& path, std::error_code reason);
// A failure to create `path`: OutputNotWritable, unless the disk is full.
TFailure CreateFailure(const std::filesystem::path& path, std::error_code reason);
