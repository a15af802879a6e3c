// The host's own files (documents, preferences): written beside the target and renamed over it,
// folders locked while a file in them is read and rewritten, damaged files kept aside, and the
// texts that stand for numbers JSON cannot hold.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

  std::string tmp = FolderOf(target) + "/." + LastComponent(target) + ".XXXXXX";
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
  if (err == 0 && ::fchmod(fd, existed ? (old.st_mode & 07777) : 0644) != 0) err = errno;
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

bool ReadWholeFile(const std::string& path, std::string* bytes, int* error) {
  *error = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return false;
  }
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

FolderLock::FolderLock(const std::string& file) {
  m_fd = ::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m_fd < 0) return;
  while (::flock(m_fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(m_fd);
    m_fd = -1;
    return;
  }
}

FolderLock::~FolderLock() {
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
