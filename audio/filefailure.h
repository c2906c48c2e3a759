#pragma once

#include <system_error>

// Why a file operation of the audio layer failed, as the system reported it: an errno value in
// the generic category ("No space left on device", "Permission denied"), or one of the reasons
// below that the system has no number for.
//
// Every TWaveRead and TWaveWrite that fails to open, read or write a file also records the
// reason for the calling thread, so that whoever runs a stage can say why it failed after the
// stage has returned and its reader and writer are gone. A front end clears the record before
// it starts a file and reads it when the file failed.
enum class TFileFailure {
  NotRegularFile = 1,  // a folder, FIFO, socket or device where a file's contents were expected
};

const std::error_category& FileFailureCategory();
std::error_code make_error_code(TFileFailure failure);

template <>
struct std::is_error_code_enum<TFileFailure> : std::true_type {};

// The reason recorded by the last failure on this thread since ClearFileFailure; empty if none.
std::error_code LastFileFailure();
void RecordFileFailure(std::error_code reason);
void ClearFileFailure();
