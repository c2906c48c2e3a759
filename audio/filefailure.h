#pragma once

#include <system_error>

// Reasons a file operation failed that the system has no number for. They travel as
// std::error_code beside the system's own errno values.
enum class TFileFailure {
  NotRegularFile = 1,  // a folder, FIFO, socket or device where a file's contents were expected
  Replaced,            // a file being written was taken from under its name by another
};

const std::error_category& FileFailureCategory();
std::error_code make_error_code(TFileFailure failure);

template <>
struct std::is_error_code_enum<TFileFailure> : std::true_type {};
