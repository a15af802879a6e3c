#include "krato_File.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <climits>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// Tries at a free temporary name before a write or a new folder gives up.
constexpr int kTemporaryNameTries = 100;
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

// A hidden name in folder that this process has not used yet.
std::string TemporaryName(const std::string& folder, const char* kind) {
  return Join(folder, std::string(".vorpa-") + kind + "-" + std::to_string(ProcessId()) + "-" +
                          std::to_string(g_temporaryCounter++));
}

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
  const std::wstring wideMode = WideFromUtf8(mode);
  if (widePath.empty() || wideMode.empty()) return nullptr;
  return _wfopen(widePath.c_str(), wideMode.c_str());
}

FileEntryKind FileEntryAt(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.empty()) return FileEntryKind::kUnknown;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileEntryKind::kMissing
                                                                          : FileEntryKind::kUnknown;
  }
  // A link (reparse point) is not followed: it counts as something other than a file.
  if (attributes &
      (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
    return FileEntryKind::kOther;
  return FileEntryKind::kFile;
}

NewFileResult WriteNewFile(const std::string& path, const void* data, size_t size) {
  const std::wstring target = WideFromUtf8(path);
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
  if (!CloseHandle(file)) ok = false;
  if (!ok) {
    DeleteFileW(temporary.c_str());
    return NewFileResult::kFailed;
  }
  // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken.
  if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
    return NewFileResult::kWritten;
  const DWORD error = GetLastError();
  DeleteFileW(temporary.c_str());
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? NewFileResult::kExists
                                                                     : NewFileResult::kFailed;
}

bool FolderTakesNewFiles(const std::string& folder) {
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
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

std::string MakePrivateFolder(const std::string& parent, const std::string& prefix) {
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    const std::string path =
        Join(parent, prefix + std::to_string(ProcessId()) + "-" + std::to_string(GetTickCount64()) +
                         "-" + std::to_string(g_temporaryCounter++));
    const std::wstring wide = WideFromUtf8(path);
    if (wide.empty()) return std::string();
    if (CreateDirectoryW(wide.c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::string();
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

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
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

}  // namespace

FILE* OpenFileUtf8(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  return std::fopen(path, mode);
}

FileEntryKind FileEntryAt(const std::string& path) {
  if (path.empty()) return FileEntryKind::kUnknown;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? FileEntryKind::kMissing : FileEntryKind::kUnknown;
  if (S_ISREG(st.st_mode)) return FileEntryKind::kFile;
  struct stat target {};
  if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode))
    return FileEntryKind::kFile;
  return FileEntryKind::kOther;
}

NewFileResult WriteNewFile(const std::string& path, const void* data, size_t size) {
  if (path.empty() || (size > 0 && !data)) return NewFileResult::kFailed;
  std::string temporary;
  const int fd = CreateTemporary(FolderOf(path), "part", temporary);
  if (fd < 0) return NewFileResult::kFailed;
  bool ok = WriteAll(fd, data, size) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  const int moved = ok ? MoveIntoPlace(temporary, path) : EIO;
  if (moved != 0) ::unlink(temporary.c_str());
  if (moved == 0) return NewFileResult::kWritten;
  return moved == EEXIST ? NewFileResult::kExists : NewFileResult::kFailed;
}

bool FolderTakesNewFiles(const std::string& folder) {
  std::string probe;
  const int fd = CreateTemporary(folder, "probe", probe);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

std::string MakePrivateFolder(const std::string& parent, const std::string& prefix) {
  std::string path = Join(parent, prefix + "XXXXXX");
  if (::mkdtemp(path.data()) == nullptr) return std::string();
  // mkdtemp makes the folder with mode 0700; it is checked all the same before it is used.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    ::rmdir(path.c_str());
    return std::string();
  }
  return path;
}

bool RemoveFolderTree(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(folder), error);
  return !error && !std::filesystem::exists(std::filesystem::symlink_status(folder, error));
}

#endif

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
