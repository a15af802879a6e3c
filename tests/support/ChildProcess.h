// Processes of a test's own: a body run in a child process, also as a process of a new process id
// namespace (as a process in a container runs), a run killed while it writes, and file times set
// back.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace vtest {

// How a child process ended, and what it wrote to its error stream.
struct ChildEnd {
  int code = -1;   // the exit code; -1 when a signal ended it
  int signal = 0;  // the signal that ended it; 0 when it exited
  std::string err;
};

// Runs body in a new process (fork) and waits for it; the process exits with body's answer. Its
// error stream is read into ChildEnd::err.
ChildEnd RunInChild(const std::function<int()>& body);

// Runs body in a new process that has the id `id` in a new process id namespace of its own, as a
// process in a container does (1: the namespace's first process). Answers "" when it ran (*end
// says how it ended), or why that cannot be done here.
std::string RunInNewPidNamespace(pid_t id, const std::function<int()>& body, ChildEnd* end);

// A process id that no process of this namespace has now (one that existed and ended).
pid_t GoneProcessId();

// For a child process: from now on a write past `bytes` bytes of a file ends the process with
// SIGXFSZ, as a run killed while it writes (no core file is written).
void EndAtWritesPast(long bytes);

// Sets the modification and access times of the entry (not followed through a link) back by
// seconds; false when that cannot be done.
bool SetTimesBack(const std::string& path, long seconds);

}  // namespace vtest
