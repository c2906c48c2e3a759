#pragma once

// Root passes every permission check on files. A test of a file that the user may not read
// takes that right away, so that it means the same run as root (a container, CI) as run by
// anybody else. For anybody else these change nothing.

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace filerights {

// The rights that let root read, write and search past a file's mode.
constexpr unsigned Rights = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

struct TCaps {
  __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct Data[2]{};
  bool Get() { return ::syscall(SYS_capget, &Header, Data) == 0; }
  bool Set() { return ::syscall(SYS_capset, &Header, Data) == 0; }
};

}  // namespace filerights

// Lowers the rights of the calling thread while the object lives; they stay permitted, so they
// are raised again at its end. Only this thread loses them.
class TWithoutFileRights {
public:
  TWithoutFileRights() {
    filerights::TCaps caps;
    if (!caps.Get()) return;
    Lowered = caps.Data[0].effective & filerights::Rights;
    caps.Data[0].effective &= ~filerights::Rights;
    if (Lowered && !caps.Set()) Lowered = 0;
  }
  ~TWithoutFileRights() {
    filerights::TCaps caps;
    if (!Lowered || !caps.Get()) return;
    caps.Data[0].effective |= Lowered;
    caps.Set();
  }
  TWithoutFileRights(const TWithoutFileRights&) = delete;
  TWithoutFileRights& operator=(const TWithoutFileRights&) = delete;

private:
  unsigned Lowered = 0;
};

// For a child between fork and exec (QProcess's child process modifier): takes the rights out of
// the bounding and inheritable sets, so that the program it runs does not get them even as root.
// Only async-signal-safe calls. False when root's program would still get them (no right to
// change the bounding set).
inline bool DropFileRightsForExec() {
  ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
  ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
  filerights::TCaps caps;
  if (caps.Get()) {
    caps.Data[0].inheritable &= ~filerights::Rights;
    caps.Set();
  }
  // Only a program run as root is given the bounding set's rights by exec.
  if (::getuid() != 0 && ::geteuid() != 0) return true;
  return ::prctl(PR_CAPBSET_READ, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
         ::prctl(PR_CAPBSET_READ, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
}
