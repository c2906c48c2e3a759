#pragma once

#include <cstdio>
#include <system_error>

// Streams for the writers, on files checked to be regular files before anything is written.

// A stream on `fd`, which it takes over (closed on failure): only a regular file is taken, a
// folder is refused as such. `emptied` empties the file first; otherwise what is not overwritten
// stays. The stream starts at the beginning of the file and its writes wait (O_NONBLOCK, which an
// open may have used, is cleared). Nothing on failure, with `error` set.
std::FILE* WritableStream(int fd, bool emptied, std::error_code& error);

// A stream on a file the caller holds open (a result being written, say), for a writer that must
// write through that file and never look its name up again. The stream has a descriptor of its
// own (a duplicate: closing the stream leaves the caller's open) whose file offset is shared with
// the caller's.
std::FILE* StreamOnDescriptor(int fd, bool emptied, std::error_code& error);
