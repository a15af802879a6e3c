// Binary files and file-system calls.
//
// BaseFile reads through a 64 KiB buffer; the small typed reads are inline and cost a bounds check
// and a copy while the buffer holds the bytes. Error rules:
//   - Open failure: false, GetError() == OPEN.
//   - A short read returns what it could read, advances the position by that, and sets READ; a
//     typed read that cannot read all its bytes returns false and leaves the value untouched.
//   - Reads go on after an error (the error stays until overwritten).
//   - SetError overwrites the current error.
//   - Seek to a position below 0 or past the end: false, error SEEK, position unchanged.
//   - Writes that fail set WRITE.
// Byte order: V_INTEL is little-endian (the native order here); V_MOTOROLA swaps.
#pragma once

#include <cstring>
#include <string>

#include "c4d_string.h"
#include "c4d_types.h"

class BaseFile {
 public:
  static BaseFile* Alloc();
  static void Free(BaseFile*& file);  // closes the file

  Bool Open(const Filename& name, FILEOPEN mode = FILEOPEN::READ,
            FILEDIALOG dialog = FILEDIALOG::NONE, BYTEORDER order = BYTEORDER::V_INTEL,
            Int32 type = FILE_TYPE_C4DC, Int32 creator = FILE_CREATOR_C4D1);
  Bool Close();
  Bool IsOpen() const { return m_fd >= 0; }

  Bool Seek(Int64 pos, FILESEEK mode = FILESEEK::START);
  Int64 GetPosition() const {
    return m_mode == FILEOPEN::READ ? m_bufStart + m_bufPos : m_writePos + m_bufLen;
  }
  Int64 GetLength() const;

  FILEERROR GetError() const { return m_error; }
  void SetError(FILEERROR error) { m_error = error; }

  // Reads up to len bytes; returns the number read (see the error rules above).
  Int ReadBytes(void* data, Int len, Bool justTry = false) {
    if (len > 0 && m_bufPos + len <= m_bufLen) {
      std::memcpy(data, m_buf + m_bufPos, static_cast<std::size_t>(len));
      m_bufPos += len;
      return len;
    }
    return ReadBytesSlow(data, len, justTry);
  }

  Bool ReadInt16(Int16* v) { return ReadValue(v); }
  Bool ReadUInt16(UInt16* v) { return ReadValue(v); }
  Bool ReadInt32(Int32* v) { return ReadValue(v); }
  Bool ReadUInt32(UInt32* v) { return ReadValue(v); }
  Bool ReadInt64(Int64* v) { return ReadValue(v); }
  Bool ReadUInt64(UInt64* v) { return ReadValue(v); }
  Bool ReadFloat32(Float32* v) { return ReadValue(v); }
  Bool ReadFloat64(Float64* v) { return ReadValue(v); }
  Bool ReadChar(Char* v) { return ReadValue(v); }
  Bool ReadUChar(UChar* v) { return ReadValue(v); }
  // One byte; any non-zero byte is true.
  Bool ReadBool(Bool* v) {
    UChar c;
    if (!ReadValue(&c)) return false;
    *v = c != 0;
    return true;
  }
  Bool ReadVector64(Vector* v) {
    Float64 a[3];
    if (ReadBytes(a, sizeof(a)) != static_cast<Int>(sizeof(a))) return false;
    if (m_swap)
      for (Float64& f : a) SwapBytes(&f, sizeof(f));
    *v = Vector(a[0], a[1], a[2]);
    return true;
  }

  Bool WriteBytes(const void* data, Int len);
  Bool WriteInt16(Int16 v) { return WriteValue(v); }
  Bool WriteUInt16(UInt16 v) { return WriteValue(v); }
  Bool WriteInt32(Int32 v) { return WriteValue(v); }
  Bool WriteUInt32(UInt32 v) { return WriteValue(v); }
  Bool WriteInt64(Int64 v) { return WriteValue(v); }
  Bool WriteUInt64(UInt64 v) { return WriteValue(v); }
  Bool WriteFloat32(Float32 v) { return WriteValue(v); }
  Bool WriteFloat64(Float64 v) { return WriteValue(v); }
  Bool WriteChar(Char v) { return WriteValue(v); }
  Bool WriteUChar(UChar v) { return WriteValue(v); }
  Bool WriteBool(Bool v) { return WriteValue(static_cast<UChar>(v ? 1 : 0)); }

  BaseFile(const BaseFile&) = delete;
  BaseFile& operator=(const BaseFile&) = delete;
  ~BaseFile();

 private:
  BaseFile();
  template <class T>
  Bool ReadValue(T* v) {
    if (m_bufPos + static_cast<Int>(sizeof(T)) <= m_bufLen && !m_swap) {
      std::memcpy(v, m_buf + m_bufPos, sizeof(T));
      m_bufPos += static_cast<Int>(sizeof(T));
      return true;
    }
    T tmp;
    if (ReadBytesSlow(&tmp, static_cast<Int>(sizeof(T)), false) != static_cast<Int>(sizeof(T)))
      return false;
    if (m_swap) SwapBytes(&tmp, sizeof(T));
    *v = tmp;
    return true;
  }
  template <class T>
  Bool WriteValue(T v) {
    if (m_swap) SwapBytes(&v, sizeof(T));
    return WriteBytes(&v, static_cast<Int>(sizeof(T)));
  }
  static void SwapBytes(void* p, std::size_t n) {
    auto* b = static_cast<unsigned char*>(p);
    for (std::size_t i = 0; i < n / 2; ++i) {
      unsigned char t = b[i];
      b[i] = b[n - 1 - i];
      b[n - 1 - i] = t;
    }
  }
  Int ReadBytesSlow(void* data, Int len, Bool justTry);
  Bool FillBuffer();
  Bool FlushWrite();

  static constexpr Int kBufferSize = 64 * 1024;
  UChar* m_buf = nullptr;  // read or write buffer of kBufferSize bytes
  Int64 m_bufStart = 0;    // file offset of m_buf[0] (reading)
  Int m_bufPos = 0;        // read position inside the buffer
  Int m_bufLen = 0;        // valid bytes in the buffer (reading) / pending bytes (writing)
  Int64 m_fileLength = 0;
  Int64 m_writePos = 0;
  int m_fd = -1;
  FILEOPEN m_mode = FILEOPEN::NONE;
  Bool m_swap = false;
  FILEERROR m_error = FILEERROR::NONE;
  std::string m_key;  // file name used as the fault-injection key
};

// File-system calls.
Bool GeFExist(const Filename& name, Bool isDirectory = false);
// Creates one folder level (the parent must exist). True when created or already a folder.
Bool GeFCreateDir(const Filename& name);
// Deletes a file (or an empty folder). No error box.
Bool GeFKill(const Filename& name, Int32 flags = 0);
// The calling module's folder, as kept by its entry at init (empty outside a module).
Filename GeGetPluginPath();
// Host folders: 1 = per-user writable folder, 9 = temporary folder root; others are empty.
Filename GeGetC4DPath(Int32 kind);
// Opens a file with its associated program. Headless: recorded, answers true.
Bool GeExecuteFile(const Filename& path);
// Opens a web page. Headless: recorded.
void GeOpenHTML(const String& url);
