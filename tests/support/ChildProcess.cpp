#include "ChildProcess.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace vtest {
namespace {

// Exit codes of the process that enters the new namespace when it cannot.
constexpr int kCannotUnshare = 90;
constexpr int kCannotChooseId = 91;
// A child that a signal ended, as the exit code of the process that waited for it.
constexpr int kSignalled = 128;

// The exit code that hands on how a child ended.
int HandOn(const ChildEnd& end) {
  if (!end.err.empty()) (void)!::write(2, end.err.data(), end.err.size());
  return end.signal != 0 ? kSignalled + end.signal : end.code;
}

}  // namespace

ChildEnd RunInChild(const std::function<int()>& body) {
  ChildEnd end;
  int pipe[2];
  if (::pipe(pipe) != 0) return end;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    ::dup2(pipe[1], 2);
    ::close(pipe[1]);
    ::_exit(body());
  }
  ::close(pipe[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe[0], buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    end.err.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return end;
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  if (WIFEXITED(status)) end.code = WEXITSTATUS(status);
  return end;
}

std::string RunInNewPidNamespace(pid_t id, const std::function<int()>& body, ChildEnd* end) {
  *end = RunInChild([&]() -> int {
    if (::unshare(CLONE_NEWPID) != 0) return kCannotUnshare;
    // The first child is the namespace's process 1.
    return HandOn(RunInChild([&]() -> int {
      if (id == 1) return body();
      // The namespace gives out the id after the last one it gave.
      const std::string last = std::to_string(id - 1);
      const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
      const bool set =
          fd >= 0 && ::write(fd, last.data(), last.size()) == static_cast<ssize_t>(last.size());
      if (fd >= 0) ::close(fd);
      if (!set) return kCannotChooseId;
      return HandOn(
          RunInChild([&]() -> int { return ::getpid() == id ? body() : kCannotChooseId; }));
    }));
  });
  if (end->signal == 0 && end->code >= kSignalled) {
    end->signal = end->code - kSignalled;
    end->code = -1;
  }
  if (end->code == kCannotUnshare)
    return "no new process id namespace can be made here (unshare needs CAP_SYS_ADMIN)";
  if (end->code == kCannotChooseId)
    return "the process id in a new namespace cannot be chosen here (/proc/sys/kernel/ns_last_pid)";
  return std::string();
}

pid_t GoneProcessId() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

void EndAtWritesPast(long bytes) {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  rlimit size{};
  ::getrlimit(RLIMIT_FSIZE, &size);
  size.rlim_cur = static_cast<rlim_t>(bytes);
  ::setrlimit(RLIMIT_FSIZE, &size);
  std::signal(SIGXFSZ, SIG_DFL);
}

bool SetTimesBack(const std::string& path, long seconds) {
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace vtest
