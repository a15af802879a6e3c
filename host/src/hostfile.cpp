// The host's own files (documents, preferences): written beside the target and renamed over it,
// locked while they are read and rewritten, damaged files kept aside, and the texts that stand for
// numbers JSON cannot hold.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "host_scene.h"
#include "runtime_internal.h"

namespace vorpa::host {
namespace {

// What a file of the given mode is when it is not a regular file; "" for a regular file.
std::string KindOf(mode_t mode) {
  if (S_ISREG(mode)) return std::string();
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

std::string NonRegularFileKind(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::string();
  return KindOf(st.st_mode);
}

}  // namespace vorpa::host

namespace vorpa::host::detail {

namespace {

constexpr const char* kNaNText = "nan";
constexpr const char* kInfinityText = "inf";
constexpr const char* kNegativeInfinityText = "-inf";
// The host's temporary beside a file it replaces: "." NAME kTemporaryMark MARK "-" PID "-" and the
// six letters or digits of mkstemp, where MARK is the system's (SystemMark).
constexpr const char* kTemporaryMark = ".vorpa-tmp-";
constexpr size_t kTemporaryEndingLength = 6;
// The hexadecimal digits of a system's mark.
constexpr size_t kSystemMarkLength = 16;
// The longest name of one folder entry that the file systems take.
constexpr size_t kMaxNameBytes = 255;
// Where the system reports the process's file mode creation mask, and the mask when it does not.
constexpr const char* kProcessStatusFile = "/proc/self/status";
constexpr const char* kUmaskField = "Umask:";
constexpr mode_t kUsualUmask = 022;
// A new file may be read and written by all, less what the mask takes away.
constexpr mode_t kNewFileMode = 0666;
// How long a host sleeps between two tries at a lock another host holds.
constexpr int kLockRetryMs = 20;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write to path lands in: a symbolic link is followed, so that the link stays.
std::string WriteTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// The first line of a small text file; "" when it cannot be read.
std::string FirstLineOf(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  char text[128];
  ssize_t n;
  do {
    n = ::read(fd, text, sizeof(text));
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return std::string();
  const std::string all(text, static_cast<size_t>(n));
  return all.substr(0, all.find('\n'));
}

// The process id of a host temporary's name made on the system of the mark; 0 when the name is not
// exactly one.
unsigned long TemporaryOwner(const std::string& name, const std::string& systemMark) {
  const size_t mark = name.rfind(kTemporaryMark);
  if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) return 0;
  size_t at = mark + std::strlen(kTemporaryMark);
  if (name.compare(at, systemMark.size(), systemMark) != 0) return 0;
  at += systemMark.size();
  if (at >= name.size() || name[at++] != '-') return 0;
  const size_t digits = at;
  unsigned long id = 0;
  while (at < name.size() && at - digits < 10 && name[at] >= '0' && name[at] <= '9')
    id = id * 10 + static_cast<unsigned long>(name[at++] - '0');
  if (at == digits || at >= name.size() || name[at++] != '-') return 0;
  if (name.size() - at != kTemporaryEndingLength) return 0;
  for (; at < name.size(); ++at) {
    const char c = name[at];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return 0;
  }
  return id;
}

// A template for mkstemp beside target, cut to the longest name the file systems take.
std::string TemporaryTemplate(const std::string& target) {
  const std::string ending = kTemporaryMark + SystemMark() + "-" + std::to_string(::getpid()) +
                             "-" + std::string(kTemporaryEndingLength, 'X');
  std::string name = LastComponent(target);
  if (1 + name.size() + ending.size() > kMaxNameBytes)
    name.resize(kMaxNameBytes - 1 - ending.size());
  return FolderOf(target) + "/." + name + ending;
}

// The mode of a new file: what the process's file mode creation mask leaves of read and write for
// all. The mask is read as the system reports it, for setting it to learn it would change it for a
// moment under the other threads' feet; where it is not reported, the usual mask.
mode_t NewFileMode() {
  mode_t mask = kUsualUmask;
  std::ifstream status(kProcessStatusFile);
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(kUmaskField, 0) == 0) {
      mask = static_cast<mode_t>(std::strtoul(line.c_str() + std::strlen(kUmaskField), nullptr, 8));
      break;
    }
  return kNewFileMode & ~mask & 0777;
}

bool WriteAll(int fd, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string ErrnoText(int error) {
  return std::strerror(error);
}

bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* error) {
  return ReplaceFileStreamed(
      path,
      [&](const ByteWriter& write, std::string*) { return write(bytes.data(), bytes.size()); },
      error);
}

bool ReplaceFileStreamed(
    const std::string& path,
    const std::function<bool(const ByteWriter& write, std::string* why)>& produce,
    std::string* error) {
  const std::string target = WriteTarget(path);
  auto fail = [&](int err, const std::string& tmp) {
    if (!tmp.empty()) ::unlink(tmp.c_str());
    if (error) *error = "cannot write " + path + ": " + ErrnoText(err);
    return false;
  };
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) return fail(EISDIR, std::string());
  // A FIFO, a device or a socket is never replaced by a regular file.
  if (existed && !S_ISREG(old.st_mode)) {
    if (error) *error = "cannot write " + path + ": it is " + KindOf(old.st_mode);
    return false;
  }
  // A file the user may not write is not replaced (by the rename that the folder would allow).
  if (existed && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return fail(errno, std::string());

  RemoveStaleHostTemporaries(FolderOf(target));
  std::string tmp = TemporaryTemplate(target);
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return fail(errno, std::string());
  int err = 0;
  std::string why;
  const ByteWriter write = [&](const char* data, size_t size) {
    if (WriteAll(fd, data, size)) return true;
    err = errno;
    return false;
  };
  if (FaultFires(Fault::FileWrite, LastComponent(target))) {
    err = ENOSPC;
  } else if (!produce(write, &why) && err == 0) {
    ::close(fd);
    ::unlink(tmp.c_str());
    if (error) *error = "cannot write " + path + ": " + why;
    return false;
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  // The owner first (a change of owner clears the set-id bits), where the system allows it: the
  // superuser keeps the owner, a member of the file's group keeps the group.
  if (err == 0 && existed && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0)
    (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  if (err == 0 && ::fchmod(fd, existed ? (old.st_mode & 07777) : NewFileMode()) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return fail(err, tmp);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(errno, tmp);
  // Make the new name last as well.
  const int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::string SystemMark() {
  std::string identity;
  char name[256] = {};
  if (::gethostname(name, sizeof(name) - 1) == 0) identity = name;
  // Process ids are those of one boot of one kernel, and of one process id namespace in it.
  identity += "\n" + FirstLineOf("/proc/sys/kernel/random/boot_id");
  struct stat ns {};
  if (::stat("/proc/self/ns/pid", &ns) == 0)
    identity += "\n" + std::to_string(ns.st_dev) + ":" + std::to_string(ns.st_ino);
  // FNV-1a of the identity, as hexadecimal digits.
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : identity) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  std::string hex(kSystemMarkLength, '0');
  for (size_t i = kSystemMarkLength; i-- > 0; hash >>= 4) hex[i] = "0123456789abcdef"[hash & 15];
  return hex;
}

int RemoveStaleHostTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  const std::string mark = SystemMark();
  const time_t oldest = std::time(nullptr) - kStaleTemporarySeconds;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const unsigned long id = TemporaryOwner(name, mark);
    if (id == 0 || id > static_cast<unsigned long>(INT_MAX) ||
        id == static_cast<unsigned long>(::getpid()))
      continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_mtime > oldest)
      continue;
    // Only a process that no longer exists (not one of another user) leaves its file behind.
    if (::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH) stale.push_back(name);
  }
  int removed = 0;
  for (const std::string& name : stale)
    if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0) ++removed;
  ::closedir(dir);
  return removed;
}

int OpenRegularFile(const std::string& path, int* error, std::string* kind) {
  *error = 0;
  kind->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *error = errno;
    ::close(fd);
    return -1;
  }
  *kind = KindOf(st.st_mode);
  const int flags = ::fcntl(fd, F_GETFL);
  if (!kind->empty() || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *error = kind->empty() ? errno : EINVAL;
    ::close(fd);
    return -1;
  }
  return fd;
}

bool ReadWholeFile(const std::string& path, std::string* bytes, int* error, std::string* kind) {
  std::string what;
  const int fd = OpenRegularFile(path, error, &what);
  if (kind) *kind = what;
  if (fd < 0) return false;
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = errno;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  *bytes = std::move(text);
  return true;
}

FileLock::FileLock(const std::string& file, bool create, int waitMs) {
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    // Never waits for a FIFO's writer; a folder or a device is not locked.
    const int fd =
        ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0),
               kNewFileMode);
    if (fd < 0) return;
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      ::close(fd);
      return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The lock counts only on the file that still has the name.
      struct stat named {};
      if (::stat(file.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
          named.st_ino == held.st_ino) {
        m_fd = fd;
        return;
      }
      ::close(fd);
      continue;
    }
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK && error != EINTR) return;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long waited =
        (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
    if (waited >= waitMs) {
      m_timedOut = true;
      return;
    }
    const timespec pause{0, kLockRetryMs * 1000000L};
    ::nanosleep(&pause, nullptr);
  }
}

FileLock::~FileLock() {
  if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
}

std::string KeepAside(const std::string& path, bool move, std::string* error) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path + ".damaged-" + stamp;
  std::string aside = base;
  struct stat st {};
  for (int n = 2; ::lstat(aside.c_str(), &st) == 0; ++n) aside = base + "-" + std::to_string(n);
  if (move) {
    if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
    if (error) *error = ErrnoText(errno);
    return std::string();
  }
  std::string bytes;
  int readError = 0;
  if (!ReadWholeFile(path, &bytes, &readError)) {
    if (error) *error = ErrnoText(readError);
    return std::string();
  }
  std::string writeError;
  if (ReplaceFile(aside, bytes, &writeError)) {
    if (::stat(path.c_str(), &st) == 0) ::chmod(aside.c_str(), st.st_mode & 07777);
    return aside;
  }
  if (error) *error = writeError;
  return std::string();
}

const char* NonFiniteText(double v) {
  if (std::isnan(v)) return kNaNText;
  if (std::isinf(v)) return v > 0 ? kInfinityText : kNegativeInfinityText;
  return nullptr;
}

bool NonFiniteFromText(const std::string& text, double* v) {
  if (text == kNaNText)
    *v = std::nan("");
  else if (text == kInfinityText)
    *v = HUGE_VAL;
  else if (text == kNegativeInfinityText)
    *v = -HUGE_VAL;
  else
    return false;
  return true;
}

}  // namespace vorpa::host::detail
