#include "krato_File.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <climits>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#endif

#include <cerrno>

namespace {

// Tries at a free temporary name before a write or a new folder gives up.
constexpr int kTemporaryNameTries = 100;
// The start of every temporary file name of the module: ".vorpa-KIND-MARK-PID-N".
constexpr const char* kTemporaryPrefix = ".vorpa-";
// The hexadecimal digits of a system's mark.
constexpr size_t kSystemMarkLength = 16;
// The longest suffix that a shortened file name keeps (".jpg", ".tiff" ...).
constexpr size_t kMaxKeptSuffixBytes = 16;
// The random ending of a private folder's name (mkdtemp's six characters).
constexpr size_t kPrivateFolderEndingLength = 6;
// Characters Windows refuses in a file name, besides the control characters.
constexpr const char* kWindowsRefusedCharacters = "<>:\"/\\|?*";
// Device names of Windows that take any suffix ("NUL.jpg" is the NUL device).
constexpr const char* kWindowsDeviceNames[] = {"CON",    "PRN",     "AUX",   "NUL",
                                               "CONIN$", "CONOUT$", "CLOCK$"};
// The serial and printer ports: COM and LPT followed by one digit or a superscript 1, 2 or 3.
constexpr const char* kWindowsPortNames[] = {"COM", "LPT"};
constexpr const char* kSuperscriptDigits[] = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

std::atomic<unsigned> g_temporaryCounter{0};

bool IsSeparator(char c) {
#if defined(_WIN32)
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

std::string FolderOf(const std::string& path) {
  size_t slash = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i)
    if (IsSeparator(path[i])) slash = i;
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || IsSeparator(folder.back())) return folder + name;
  return folder + "/" + name;
}

unsigned long ProcessId() {
#if defined(_WIN32)
  return static_cast<unsigned long>(GetCurrentProcessId());
#else
  return static_cast<unsigned long>(::getpid());
#endif
}

// FNV-1a of the text, as sixteen lower-case hexadecimal digits.
std::string HashText(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  std::string hex(kSystemMarkLength, '0');
  for (size_t i = kSystemMarkLength; i-- > 0; hash >>= 4) hex[i] = "0123456789abcdef"[hash & 15];
  return hex;
}

// The mark and the process id that start a name of this process: "MARK-PID-".
std::string ProcessMark() {
  return SystemMark() + "-" + std::to_string(ProcessId()) + "-";
}

// A hidden name in folder that this process has not used yet.
std::string TemporaryName(const std::string& folder, const char* kind) {
  return Join(folder, std::string(kTemporaryPrefix) + kind + "-" + ProcessMark() +
                          std::to_string(g_temporaryCounter++));
}

#if !defined(_WIN32)
// Reads a process id of at most ten decimal digits at text[at...]; moves at past it. 0 when none.
unsigned long ReadProcessId(const std::string& text, size_t& at) {
  const size_t start = at;
  unsigned long id = 0;
  while (at < text.size() && at - start < 10 && text[at] >= '0' && text[at] <= '9')
    id = id * 10 + static_cast<unsigned long>(text[at++] - '0');
  if (at == start || (at < text.size() && text[at] >= '0' && text[at] <= '9')) return 0;
  return id;
}

// Reads "MARK-PID-" at text[at...] where MARK is mark; moves at past it. The process id, or 0 when
// the text is not that (another system's mark, no process id).
unsigned long ReadMarkedProcessId(const std::string& text, const std::string& mark, size_t& at) {
  if (text.compare(at, mark.size(), mark) != 0) return 0;
  at += mark.size();
  if (at >= text.size() || text[at++] != '-') return 0;
  const unsigned long id = ReadProcessId(text, at);
  if (id == 0 || at >= text.size() || text[at++] != '-') return 0;
  return id;
}

// The process id of a temporary file name of the module made on the system of the mark
// (".vorpa-KIND-MARK-PID-N" exactly); 0 when the name is not one.
unsigned long TemporaryFileOwner(const std::string& name, const std::string& mark) {
  const size_t prefix = std::strlen(kTemporaryPrefix);
  if (name.compare(0, prefix, kTemporaryPrefix) != 0) return 0;
  size_t at = prefix;
  while (at < name.size() && name[at] >= 'a' && name[at] <= 'z') ++at;
  if (at == prefix || at >= name.size() || name[at++] != '-') return 0;
  const unsigned long id = ReadMarkedProcessId(name, mark, at);
  if (id == 0 || at >= name.size()) return 0;
  for (; at < name.size(); ++at)
    if (name[at] < '0' || name[at] > '9') return 0;
  return id;
}

// The process id of a private folder's name made on the system of the mark (prefix, MARK, "-",
// PID, "-" and six letters or digits exactly); 0 when the name is not one.
unsigned long PrivateFolderOwner(const std::string& name, const std::string& prefix,
                                 const std::string& mark) {
  if (prefix.empty() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  size_t at = prefix.size();
  const unsigned long id = ReadMarkedProcessId(name, mark, at);
  if (id == 0) return 0;
  if (name.size() - at != kPrivateFolderEndingLength) return 0;
  for (; at < name.size(); ++at) {
    const char c = name[at];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return 0;
  }
  return id;
}
#endif

}  // namespace

#if defined(_WIN32)

std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int wide =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (wide <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(wide), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), wide) !=
      wide)
    return std::wstring();
  return out;
}

FILE* OpenFileUtf8(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  const std::wstring widePath = WideFromUtf8(path);
  std::wstring wideMode = WideFromUtf8(mode);
  if (widePath.empty() || wideMode.empty()) return nullptr;
  const size_t exclusive = wideMode.find(L'x');
  if (exclusive == std::wstring::npos) return _wfopen(widePath.c_str(), wideMode.c_str());
  // Not every C runtime of Windows knows "x" (an unknown mode can end the process): the file is
  // made exclusively by the system and then handed to the runtime.
  wideMode.erase(exclusive, 1);
  if (wideMode.empty() || wideMode[0] != L'w') {
    errno = EINVAL;
    return nullptr;
  }
  const bool binary = wideMode.find(L'b') != std::wstring::npos;
  const bool update = wideMode.find(L'+') != std::wstring::npos;
  const int fd =
      _wopen(widePath.c_str(),
             _O_CREAT | _O_EXCL | (update ? _O_RDWR : _O_WRONLY) | (binary ? _O_BINARY : _O_TEXT),
             _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  FILE* file = _wfdopen(fd, wideMode.c_str());
  if (!file) _close(fd);
  return file;
}

namespace {

// The errno value closest to a Windows error.
int ErrnoFromWindows(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    default: return EIO;
  }
}

void SetError(int* out, int error) {
  if (out) *out = error;
}

}  // namespace

FileEntryKind FileEntryAt(const std::string& path, int* errorOut) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.empty()) {
    SetError(errorOut, EINVAL);
    return FileEntryKind::kUnknown;
  }
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return FileEntryKind::kMissing;
    SetError(errorOut, ErrnoFromWindows(error));
    return FileEntryKind::kUnknown;
  }
  // A link (reparse point) is not followed: it counts as something other than a file.
  if (attributes &
      (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
    return FileEntryKind::kOther;
  return FileEntryKind::kFile;
}

NewFileResult WriteNewFile(const std::string& path, const void* data, size_t size, int* errorOut) {
  const std::wstring target = WideFromUtf8(path);
  SetError(errorOut, EINVAL);
  if (target.empty() || (size > 0 && !data)) return NewFileResult::kFailed;
  const std::string folder = FolderOf(path);
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int i = 0; i < kTemporaryNameTries && file == INVALID_HANDLE_VALUE; ++i) {
    temporary = WideFromUtf8(TemporaryName(folder, "part"));
    if (temporary.empty()) return NewFileResult::kFailed;
    // CREATE_NEW never opens what is there, a link included.
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      SetError(errorOut, ErrnoFromWindows(error));
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
        return NewFileResult::kFailed;
    }
  }
  if (file == INVALID_HANDLE_VALUE) return NewFileResult::kFailed;
  const auto* bytes = static_cast<const unsigned char*>(data);
  bool ok = true;
  while (ok && size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    ok = WriteFile(file, bytes, chunk, &written, nullptr) && written > 0;
    bytes += written;
    size -= written;
  }
  ok = ok && FlushFileBuffers(file);
  if (!ok) SetError(errorOut, ErrnoFromWindows(GetLastError()));
  if (!CloseHandle(file)) ok = false;
  if (!ok) {
    DeleteFileW(temporary.c_str());
    return NewFileResult::kFailed;
  }
  // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken.
  if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
    return NewFileResult::kWritten;
  const DWORD error = GetLastError();
  SetError(errorOut, ErrnoFromWindows(error));
  DeleteFileW(temporary.c_str());
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? NewFileResult::kExists
                                                                     : NewFileResult::kFailed;
}

bool FolderTakesNewFiles(const std::string& folder, int* errorOut) {
  SetError(errorOut, EEXIST);
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    const std::wstring probe = WideFromUtf8(TemporaryName(folder, "probe"));
    if (probe.empty()) return false;
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return true;
    }
    const DWORD error = GetLastError();
    SetError(errorOut, ErrnoFromWindows(error));
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

std::string SystemMark() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof(name);
  return HashText(GetComputerNameA(name, &size) ? std::string(name, size) : std::string());
}

// Windows keeps a process id in use while any handle to the process is open, and the module's
// temporaries there go with the user's temporary folder: leftovers are not looked for.
int RemoveStaleTemporaries(const std::string& folder) {
  (void)folder;
  return 0;
}

std::string MakePrivateFolder(const std::string& parent, const std::string& prefix, int* errorOut) {
  SetError(errorOut, EEXIST);
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    const std::string path =
        Join(parent, prefix + ProcessMark() + std::to_string(GetTickCount64()) + "-" +
                         std::to_string(g_temporaryCounter++));
    const std::wstring wide = WideFromUtf8(path);
    if (wide.empty()) return std::string();
    if (CreateDirectoryW(wide.c_str(), nullptr)) return path;
    const DWORD error = GetLastError();
    SetError(errorOut, ErrnoFromWindows(error));
    if (error != ERROR_ALREADY_EXISTS) return std::string();
  }
  return std::string();
}

bool RemoveFolderTree(const std::string& folder) {
  const std::wstring wide = WideFromUtf8(folder);
  if (wide.empty()) return false;
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(wide), error);
  return !error && !std::filesystem::exists(std::filesystem::path(wide), error);
}

#else

namespace {

void SetError(int* out, int error) {
  if (out) *out = error;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Gives the complete file at from the name to, unless to is taken: 0, EEXIST or another errno.
int MoveIntoPlace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
#endif
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK &&
      errno != ENOSYS)
    return errno;
  // A file system without hard links: the name is looked at, then taken.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// A new file made exclusively at a temporary name of folder, never through a link; -1 when none.
int CreateTemporary(const std::string& folder, const char* kind, std::string& name) {
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    name = TemporaryName(folder, kind);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// True when no process of the id exists (one of another user still counts as existing).
bool ProcessIsGone(unsigned long id) {
  if (id == 0 || id == ProcessId() || id > static_cast<unsigned long>(INT32_MAX)) return false;
  return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

#if defined(__linux__)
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
#endif

// Calls remove for every entry of folder whose name owner() gives (for this system's mark) a
// process id of that no longer exists, when the entry (not followed through a link) is of the
// kind, belongs to this user and is at least kStaleTemporarySeconds old.
template <typename Owner, typename Remove>
int RemoveEntriesOfGoneProcesses(const std::string& folder, mode_t kind, Owner owner,
                                 Remove remove) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  const std::string mark = SystemMark();
  const time_t oldest = std::time(nullptr) - kStaleTemporarySeconds;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const unsigned long id = owner(name, mark);
    if (id == 0) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if ((st.st_mode & S_IFMT) != kind || st.st_uid != ::geteuid() || st.st_mtime > oldest) continue;
    if (ProcessIsGone(id)) stale.push_back(name);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : stale)
    if (remove(Join(folder, name))) ++removed;
  return removed;
}

// The mount an open folder lies on: its device and, where the system tells it, the mount's id
// (which tells a bind mount of the same device apart).
struct MountOf {
  dev_t device = 0;
  std::uint64_t id = 0;
  bool hasId = false;
  bool operator==(const MountOf& other) const {
    return device == other.device && hasId == other.hasId && id == other.id;
  }
};

bool MountOfFolder(int fd, MountOf* mount) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  mount->device = st.st_dev;
#if defined(__linux__) && defined(STATX_MNT_ID)
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID)) {
    mount->id = sx.stx_mnt_id;
    mount->hasId = true;
  }
#endif
  return true;
}

// Removes everything inside the open folder, on its mount only and never through a link; true
// when all of it went.
bool RemoveFolderContents(int folder, const MountOf& mount) {
  const int listing = ::dup(folder);
  if (listing < 0) return false;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  bool all = true;
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      all = all && errno == ENOENT;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      // A link is removed as the entry it is.
      if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) all = false;
      continue;
    }
    const int sub = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    MountOf inner{};
    // A folder mounted here (another device, or a bind mount) is left with what it holds.
    const bool same = sub >= 0 && MountOfFolder(sub, &inner) && inner == mount;
    if (!same || !RemoveFolderContents(sub, mount) ||
        ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0)
      all = false;
    if (sub >= 0) ::close(sub);
  }
  return all;
}

}  // namespace

FILE* OpenFileUtf8(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  return std::fopen(path, mode);
}

FileEntryKind FileEntryAt(const std::string& path, int* errorOut) {
  if (path.empty()) {
    SetError(errorOut, ENOENT);
    return FileEntryKind::kUnknown;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileEntryKind::kMissing;
    SetError(errorOut, errno);
    return FileEntryKind::kUnknown;
  }
  if (S_ISREG(st.st_mode)) return FileEntryKind::kFile;
  struct stat target {};
  if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode))
    return FileEntryKind::kFile;
  return FileEntryKind::kOther;
}

NewFileResult WriteNewFile(const std::string& path, const void* data, size_t size, int* errorOut) {
  if (path.empty() || (size > 0 && !data)) {
    SetError(errorOut, EINVAL);
    return NewFileResult::kFailed;
  }
  std::string temporary;
  const int fd = CreateTemporary(FolderOf(path), "part", temporary);
  if (fd < 0) {
    SetError(errorOut, errno);
    return NewFileResult::kFailed;
  }
  int error = 0;
  if (!WriteAll(fd, data, size) || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  const int moved = error == 0 ? MoveIntoPlace(temporary, path) : error;
  if (moved != 0) ::unlink(temporary.c_str());
  if (moved == 0) return NewFileResult::kWritten;
  if (moved == EEXIST) return NewFileResult::kExists;
  SetError(errorOut, moved);
  return NewFileResult::kFailed;
}

bool FolderTakesNewFiles(const std::string& folder, int* errorOut) {
  std::string probe;
  const int fd = CreateTemporary(folder, "probe", probe);
  if (fd < 0) {
    SetError(errorOut, errno);
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

int RemoveStaleTemporaries(const std::string& folder) {
  return RemoveEntriesOfGoneProcesses(
      folder, S_IFREG, TemporaryFileOwner,
      [](const std::string& path) { return ::unlink(path.c_str()) == 0; });
}

std::string MakePrivateFolder(const std::string& parent, const std::string& prefix, int* errorOut) {
  RemoveEntriesOfGoneProcesses(
      parent, S_IFDIR,
      [&prefix](const std::string& name, const std::string& mark) {
        return PrivateFolderOwner(name, prefix, mark);
      },
      RemoveFolderTree);
  std::string path =
      Join(parent, prefix + ProcessMark() + std::string(kPrivateFolderEndingLength, 'X'));
  if (::mkdtemp(path.data()) == nullptr) {
    SetError(errorOut, errno);
    return std::string();
  }
  // mkdtemp makes the folder with mode 0700; it is checked all the same before it is used.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    ::rmdir(path.c_str());
    SetError(errorOut, EPERM);
    return std::string();
  }
  return path;
}

bool RemoveFolderTree(const std::string& folder) {
  if (folder.empty()) return false;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlink(folder.c_str()) == 0 || errno == ENOENT;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  MountOf mount{};
  const bool emptied = MountOfFolder(fd, &mount) && RemoveFolderContents(fd, mount);
  ::close(fd);
  return emptied && ::rmdir(folder.c_str()) == 0;
}

std::string SystemMark() {
  std::string identity;
  char name[256] = {};
  if (::gethostname(name, sizeof(name) - 1) == 0) identity = name;
#if defined(__linux__)
  // Process ids are those of one boot of one kernel, and of one process id namespace in it.
  identity += "\n" + FirstLineOf("/proc/sys/kernel/random/boot_id");
  struct stat ns {};
  if (::stat("/proc/self/ns/pid", &ns) == 0)
    identity += "\n" + std::to_string(ns.st_dev) + ":" + std::to_string(ns.st_ino);
#endif
  return HashText(identity);
}

#endif

std::string TemporaryFileName(const std::string& folder, const char* kind) {
  return TemporaryName(folder, kind);
}

std::string SystemErrorText(int error) {
  return std::strerror(error);
}

std::string FileNameWithin(const std::string& name, size_t limit) {
  if (name.size() <= limit) return name;
  // A hash of the whole name keeps two long names that start alike apart.
  const std::string hex = HashText(name);
  std::string suffix;
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxKeptSuffixBytes)
    suffix = name.substr(dot);
  std::string tail = "~" + hex + suffix;
  if (tail.size() >= limit) {
    suffix.clear();
    tail = "~" + hex;
  }
  if (tail.size() >= limit) return tail.substr(0, limit);
  // The start is cut before a character, never inside the bytes of one.
  size_t cut = std::min(limit - tail.size(), name.size() - suffix.size());
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut) + tail;
}

bool IsWindowsReservedName(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 32 || std::strchr(kWindowsRefusedCharacters, c))
      return true;
  if (name.back() == '.' || name.back() == ' ') return true;
  // The device is named by the text before the first dot, without the spaces that end it.
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const char* device : kWindowsDeviceNames)
    if (stem == device) return true;
  for (const char* port : kWindowsPortNames) {
    if (stem.compare(0, 3, port) != 0) continue;
    const std::string number = stem.substr(std::min<size_t>(3, stem.size()));
    if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
    for (const char* digit : kSuperscriptDigits)
      if (number == digit) return true;
  }
  return false;
}
