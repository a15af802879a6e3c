// Paths handed to the operating system, and the files the module writes. The module keeps paths
// as UTF-8 text; Windows takes them in wide characters (UTF-16), the other systems take the UTF-8
// bytes as they are.
//
// Files the module writes from a scene (textures) are new files only: what lies at a name is looked
// at without following a link there, an existing entry is never opened for writing, and a new file
// is written under a temporary name of its folder (made exclusively, never through a link) and
// given its name only when it is complete, never over an entry that appeared meanwhile.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Opens the file named by the UTF-8 path as std::fopen does with mode. Null for a null argument or,
// on Windows, a path that is not valid UTF-8.
FILE* OpenFileUtf8(const char* path, const char* mode);

#if defined(_WIN32)
// The UTF-16 form of UTF-8 text; empty for empty or invalid text.
std::wstring WideFromUtf8(const std::string& text);
#endif

// What lies at a path, looked at without following a link at its last component.
enum class FileEntryKind {
  kMissing,  // nothing
  kFile,     // a regular file, or a link to one
  kOther,    // a folder, FIFO, device, socket, a dangling link or one to such an entry
  kUnknown,  // the name cannot be looked at (too long, in a folder that cannot be read ...)
};
FileEntryKind FileEntryAt(const std::string& path);

enum class NewFileResult {
  kWritten,  // the file is there, whole
  kExists,   // an entry appeared at the name meanwhile; it is left as it is
  kFailed,   // nothing was written under the name, and no temporary file is left
};
// Writes size bytes as a new file at path (see above). A short write, a full disk or a file-size
// limit leaves nothing under either name.
NewFileResult WriteNewFile(const std::string& path, const void* data, size_t size);

// True when a new file can be made in the folder: one is made exclusively and removed again.
bool FolderTakesNewFiles(const std::string& folder);

// True when Windows would not keep name (one component, UTF-8) as a plain file of that name: a
// device name with or without a suffix (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 and their
// kin), a ':' (a second data stream of another file), a character Windows refuses in names, or a
// trailing dot or space (which Windows drops).
bool IsWindowsReservedName(const std::string& name);

// A new folder inside parent that only this user may enter (mode 0700 elsewhere than Windows, where
// the user's own temporary folder keeps it), named prefix and a unique ending; empty when none
// could be made.
std::string MakePrivateFolder(const std::string& parent, const std::string& prefix);

// Removes the folder and everything in it, never following a link; true when it is gone.
bool RemoveFolderTree(const std::string& folder);
