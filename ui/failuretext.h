#pragma once

#include <QString>

#include "engine/failure.h"

// A failure in the window's words: the message for its kind, then, on a line of its own, the file
// concerned when it is not the song itself and the system's reason where there is one.
QString FailureText(const TFailure& failure, const std::filesystem::path& song = {});
// The system's reason alone ("Permission denied"), or "" when there is none.
QString ReasonText(const std::error_code& reason);
