// BaseFile and the file-system calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime_internal.h"

using vorpa::host::Fault;
using vorpa::host::detail::FaultFires;

BaseFile::BaseFile() = default;

// Close runs before the buffer is freed, because in write mode it flushes the pending bytes out of
// m_buf.
BaseFile::~BaseFile() {
  Close();
  delete[] m_buf;
}

// Gives null when allocation fails instead of throwing.
BaseFile* BaseFile::Alloc() {
  return new (std::nothrow) BaseFile();
}

// Takes the pointer by reference and sets it to null, so the caller keeps no dangling pointer; a
// null file is deleted harmlessly.
void BaseFile::Free(BaseFile*& file) {
  delete file;
  file = nullptr;
}

// The dialog, type and creator are not used. Any file already open is closed first, which flushes
// its pending writes. m_key is the name's file string and is the key for fault injection.
Bool BaseFile::Open(const Filename& name, FILEOPEN mode, FILEDIALOG dialog, BYTEORDER order,
                    Int32 type, Int32 creator) {
  (void)dialog, (void)type, (void)creator;
  Close();
  m_error = FILEERROR::NONE;
  m_key = name.GetFileString().GetUtf8();
  m_swap = order == BYTEORDER::V_MOTOROLA;
  // An empty name or an injected open fault fails before any descriptor exists, so there is
  // nothing to close.
  if (name.IsEmpty() || FaultFires(Fault::FileOpen, m_key)) {
    m_error = FILEERROR::OPEN;
    return false;
  }
  const std::string path = name.GetUtf8();
  int fd = -1;
  if (mode == FILEOPEN::READ) {
    int error = 0;
    std::string kind;
    // The error and kind that OpenRegularFile reports are not passed on; only the descriptor is
    // used.
    fd = vorpa::host::detail::OpenRegularFile(path, &error, &kind);
    struct stat st {};
    // If fstat fails, the descriptor is closed here so it does not leak, and the fd < 0 check
    // below reports OPEN.
    if (fd >= 0 && ::fstat(fd, &st) != 0) {
      ::close(fd);
      fd = -1;
    }
    // The length is taken once, at open; FillBuffer reads nothing at or beyond it.
    if (fd >= 0) m_fileLength = st.st_size;
  } else if (mode == FILEOPEN::WRITE) {
    // Creates or truncates the file with mode 0644; O_CLOEXEC keeps the descriptor out of child
    // processes.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    m_fileLength = 0;
  } else {
    m_error = FILEERROR::OPEN;
    return false;
  }
  if (fd < 0) {
    m_error = FILEERROR::OPEN;
    return false;
  }
  // One buffer serves reading and writing. It is allocated on the first successful open, kept
  // across reopens and freed only by the destructor.
  if (!m_buf) m_buf = new UChar[kBufferSize];
  m_fd = fd;
  m_mode = mode;
  // In read mode m_bufStart is the file offset of m_buf[0]. In write mode m_writePos is the offset
  // where the buffered bytes will land.
  m_bufStart = 0;
  m_bufPos = 0;
  m_bufLen = 0;
  m_writePos = 0;
  return true;
}

// A file that is not open closes trivially. A failed flush still closes the descriptor, and the
// answer is false if either step failed.
Bool BaseFile::Close() {
  if (m_fd < 0) return true;
  Bool ok = true;
  if (m_mode == FILEOPEN::WRITE) ok = FlushWrite();
  if (::close(m_fd) != 0) {
    ok = false;
    m_error = FILEERROR::CLOSE;
  }
  m_fd = -1;
  m_mode = FILEOPEN::NONE;
  m_bufPos = m_bufLen = 0;
  m_bufStart = 0;
  return ok;
}

// In write mode the length counts bytes still in the buffer. Example: 10 bytes written at offset 0
// and not flushed gives max(0, 0 + 10) = 10.
Int64 BaseFile::GetLength() const {
  if (m_fd < 0) return 0;
  if (m_mode == FILEOPEN::WRITE) return std::max<Int64>(m_fileLength, m_writePos + m_bufLen);
  return m_fileLength;
}

// The target must lie in [0, GetLength()], so seeking to the end is allowed and seeking past it is
// refused. Example: with length 100, a target of 100 succeeds and 101 fails.
Bool BaseFile::Seek(Int64 pos, FILESEEK mode) {
  if (m_fd < 0) {
    m_error = FILEERROR::SEEK;
    return false;
  }
  if (mode == FILESEEK::RELATIVE_) pos += GetPosition();
  if (pos < 0 || pos > GetLength() || FaultFires(Fault::FileSeek, m_key)) {
    m_error = FILEERROR::SEEK;
    return false;
  }
  if (m_mode == FILEOPEN::READ) {
    // A target inside the buffered block, or just at its end, only moves m_bufPos. Any other
    // target empties the buffer at the new offset, so the next read fills from there.
    if (pos >= m_bufStart && pos <= m_bufStart + m_bufLen) {
      m_bufPos = pos - m_bufStart;
    } else {
      m_bufStart = pos;
      m_bufPos = 0;
      m_bufLen = 0;
    }
    return true;
  }
  // Pending bytes must reach their old offset before m_writePos moves; otherwise they would be
  // written at the new place.
  if (!FlushWrite()) return false;
  m_writePos = pos;
  return true;
}

Bool BaseFile::FillBuffer() {
  // Keeps the position; reads the next block from the current position.
  const Int64 pos = m_bufStart + m_bufPos;
  // pread leaves the descriptor's offset alone, so the position lives only in m_bufStart +
  // m_bufPos. Rebasing keeps it even when the read fails.
  m_bufStart = pos;
  m_bufPos = 0;
  m_bufLen = 0;
  if (pos >= m_fileLength) return false;
  if (FaultFires(Fault::FileRead, m_key)) return false;
  const ssize_t n = ::pread(m_fd, m_buf, static_cast<size_t>(kBufferSize), static_cast<off_t>(pos));
  // End of file (0) and errors both end the fill with an empty buffer; a short read leaves
  // m_bufLen below kBufferSize.
  if (n <= 0) return false;
  m_bufLen = n;
  return true;
}

// justTry is not used. Returns the number of bytes copied and sets READ when fewer than len
// arrive.
Int BaseFile::ReadBytesSlow(void* data, Int len, Bool justTry) {
  (void)justTry;
  if (len <= 0) return 0;
  if (m_fd < 0 || m_mode != FILEOPEN::READ) {
    m_error = FILEERROR::READ;
    return 0;
  }
  auto* out = static_cast<UChar*>(data);
  Int done = 0;
  while (done < len) {
    Int avail = m_bufLen - m_bufPos;
    if (avail <= 0) {
      const Int rest = len - done;
      // A remainder of at least one buffer skips the buffer: pread writes straight into the
      // caller's memory, and the buffer stays empty at the new position.
      if (rest >= kBufferSize) {
        // Large read: straight into the caller's memory.
        const Int64 pos = m_bufStart + m_bufPos;
        if (FaultFires(Fault::FileRead, m_key)) break;
        const ssize_t n =
            ::pread(m_fd, out + done, static_cast<size_t>(rest), static_cast<off_t>(pos));
        if (n <= 0) break;
        done += n;
        m_bufStart = pos + n;
        m_bufPos = 0;
        m_bufLen = 0;
        continue;
      }
      if (!FillBuffer()) break;
      avail = m_bufLen;
    }
    const Int n = std::min(avail, len - done);
    std::memcpy(out + done, m_buf + m_bufPos, static_cast<size_t>(n));
    m_bufPos += n;
    done += n;
  }
  if (done < len) m_error = FILEERROR::READ;
  return done;
}

// A fault or a failed write drops the pending bytes, so a later Close or Seek does not try them
// again. Partial writes loop, and EINTR is retried.
Bool BaseFile::FlushWrite() {
  if (m_bufLen <= 0) return true;
  if (FaultFires(Fault::FileWrite, m_key)) {
    m_bufLen = 0;
    m_error = FILEERROR::WRITE;
    return false;
  }
  Int off = 0;
  while (off < m_bufLen) {
    const ssize_t n = ::pwrite(m_fd, m_buf + off, static_cast<size_t>(m_bufLen - off),
                               static_cast<off_t>(m_writePos + off));
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      m_bufLen = 0;
      m_error = FILEERROR::WRITE;
      return false;
    }
    off += n;
  }
  // Example: 20 bytes pending at m_writePos 100 move it to 120, and the length becomes at least
  // 120.
  m_writePos += m_bufLen;
  m_fileLength = std::max<Int64>(m_fileLength, m_writePos);
  m_bufLen = 0;
  return true;
}

Bool BaseFile::WriteBytes(const void* data, Int len) {
  // A negative length, or a null pointer with a positive length, is refused without setting
  // m_error. Zero bytes with null data succeed.
  if (len < 0 || (len > 0 && !data)) return false;
  if (m_fd < 0 || m_mode != FILEOPEN::WRITE) {
    m_error = FILEERROR::WRITE;
    return false;
  }
  const auto* in = static_cast<const UChar*>(data);
  while (len > 0) {
    // A full buffer is flushed only when more bytes arrive. A write that exactly fills it stays
    // buffered until the next write, Seek or Close.
    if (m_bufLen == kBufferSize && !FlushWrite()) return false;
    const Int n = std::min(len, kBufferSize - m_bufLen);
    std::memcpy(m_buf + m_bufLen, in, static_cast<size_t>(n));
    m_bufLen += n;
    in += n;
    len -= n;
  }
  return true;
}

// ------------------------------------------------------------------------------------------------

Bool GeFExist(const Filename& name, Bool isDirectory) {
  // stat follows symbolic links. The answer is true only when the type matches the request: a
  // directory for isDirectory, a regular file otherwise.
  if (name.IsEmpty()) return false;
  struct stat st {};
  if (::stat(name.GetUtf8().c_str(), &st) != 0) return false;
  return isDirectory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

Bool GeFCreateDir(const Filename& name) {
  if (name.IsEmpty()) return false;
  if (FaultFires(Fault::CreateDir, name.GetFileString().GetUtf8())) return false;
  const std::string path = name.GetUtf8();
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  // mkdir makes one level only. A directory that already exists counts as success; a non-directory
  // of that name does not.
  return errno == EEXIST && GeFExist(name, true);
}

Bool GeFKill(const Filename& name, Int32 flags) {
  (void)flags;
  if (name.IsEmpty()) return false;
  // The flags are not used. std::remove deletes a file, or on POSIX an empty directory.
  return std::remove(name.GetUtf8().c_str()) == 0;
}

// Only the prefs and startup-write kinds are answered, from the session options under its mutex;
// any other kind gives an empty Filename.
Filename GeGetC4DPath(Int32 kind) {
  auto& s = vorpa::host::detail::S();
  std::lock_guard lock(s.mutex);
  if (kind == C4D_PATH_PREFS) return Filename(String(s.options.userDir));
  if (kind == C4D_PATH_STARTUPWRITE) return Filename(String(s.options.tempDir));
  return Filename();
}

// Nothing is launched. The path is recorded for the session, and the answer is always true.
Bool GeExecuteFile(const Filename& path) {
  auto& s = vorpa::host::detail::S();
  std::lock_guard lock(s.mutex);
  s.rec.executedFiles.push_back(path.GetUtf8());
  return true;
}

// The URL is only recorded for the session.
void GeOpenHTML(const String& url) {
  auto& s = vorpa::host::detail::S();
  std::lock_guard lock(s.mutex);
  s.rec.openedPages.push_back(url.GetUtf8());
}
