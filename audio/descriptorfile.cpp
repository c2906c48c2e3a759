#include "audio/descriptorfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "audio/filefailure.h"

std::FILE* WritableStream(int fd, bool emptied, std::error_code& error) {
  error.clear();
  struct stat info {};
  // The first and the last branch both report errno (of fstat, and of ftruncate, lseek or fcntl);
  // merged, they would change the order of the checks.
  // NOLINTNEXTLINE(bugprone-branch-clone)
  if (::fstat(fd, &info) != 0) {
    error = {errno, std::generic_category()};
  } else if (S_ISDIR(info.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else if (!S_ISREG(info.st_mode)) {
    error = TFileFailure::NotRegularFile;
  } else if ((emptied && ::ftruncate(fd, 0) != 0) || ::lseek(fd, 0, SEEK_SET) != 0 ||
             ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = {errno, std::generic_category()};
  }
  std::FILE* file = error ? nullptr : ::fdopen(fd, "wb");
  if (file == nullptr) {
    if (!error) error = {errno, std::generic_category()};
    ::close(fd);
  }
  return file;
}

std::FILE* StreamOnDescriptor(int fd, bool emptied, std::error_code& error) {
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    error = {errno, std::generic_category()};
    return nullptr;
  }
  return WritableStream(own, emptied, error);
}
