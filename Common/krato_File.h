// Paths handed to the operating system, and the files the module writes. The module keeps paths
// as UTF-8 text; Windows takes them in wide characters (UTF-16), the other systems take the UTF-8
// bytes as they are.
//
// Files the module writes from a scene (textures) are new files only: what lies at a name is looked
// at without following a link there, an existing entry is never opened for writing, and a new file
// is written under a temporary name of its folder (made exclusively, never through a link) and
// given its name only when it is complete, never over an entry that appeared meanwhile.
//
// Temporary names carry the mark of the system that made them and the id of the process there
// (".vorpa-KIND-MARK-PID-N"), so that one left by a process that was killed can be told from one
// still being written, also in a folder that other machines or containers write into, and removed
// later.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Opens the file named by the UTF-8 path as std::fopen does with mode ("x" makes it exclusively on
// every platform). Null for a null argument or, on Windows, a path that is not valid UTF-8.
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
// *error (when given) is the system's error number of a kUnknown answer.
FileEntryKind FileEntryAt(const std::string& path, int* error = nullptr);

enum class NewFileResult {
  kWritten,  // the file is there, whole
  kExists,   // an entry appeared at the name meanwhile; it is left as it is
  kFailed,   // nothing was written under the name, and no temporary file is left
};
// Writes size bytes as a new file at path (see above). A short write, a full disk or a file-size
// limit leaves nothing under either name. *error (when given) is the system's error number
// (an errno value) of a kFailed answer.
NewFileResult WriteNewFile(const std::string& path, const void* data, size_t size,
                           int* error = nullptr);

// True when a new file can be made in the folder: one is made exclusively and removed again.
// *error (when given) is the system's error number when not.
bool FolderTakesNewFiles(const std::string& folder, int* error = nullptr);

// The text of the system for an error number (an errno value).
std::string SystemErrorText(int error);

// The longest file name (one component, in bytes) that the file systems take.
constexpr size_t kMaxFileNameBytes = 255;

// name (one component, UTF-8) when it has at most limit bytes; else a shorter name that keeps its
// suffix (from its last dot on, when that is short) and stays distinct: the start of the name, cut
// between characters, then "~" and a hash of the whole name, then the suffix.
std::string FileNameWithin(const std::string& name, size_t limit = kMaxFileNameBytes);

// The mark of the system a process runs on, as temporary names carry it: sixteen hexadecimal
// digits of a hash of the host name and, on Linux, the boot id and the process id namespace, so
// that two machines, two boots or two containers never share one (a process id means something
// only where the mark is the same).
std::string SystemMark();

// A temporary is removed as left over only when it is at least this old (by its modification
// time), so that one that a process of this system is still writing is never taken for one.
constexpr long kStaleTemporarySeconds = 3600;

// A path in folder under a temporary name of this process (".vorpa-KIND-MARK-PID-N", kind in
// lower-case letters, MARK the SystemMark) that it has not handed out before.
std::string TemporaryFileName(const std::string& folder, const char* kind);

// Removes from folder the regular files of the temporary name pattern above that carry this
// system's mark, belong to this user, are at least kStaleTemporarySeconds old and whose process no
// longer exists; nothing else is touched. Answers how many went.
int RemoveStaleTemporaries(const std::string& folder);

// True when Windows would not keep name (one component, UTF-8) as a plain file of that name: a
// device name with or without a suffix (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 and their
// kin), a ':' (a second data stream of another file), a character Windows refuses in names, or a
// trailing dot or space (which Windows drops).
bool IsWindowsReservedName(const std::string& name);

// A new folder inside parent that only this user may enter (mode 0700 elsewhere than Windows, where
// the user's own temporary folder keeps it), named prefix, the SystemMark, "-", the process id, "-"
// and a unique ending; empty when none could be made, with *error (when given) the system's error
// number. Folders of that naming left in parent by processes of this system and user that no
// longer exist, at least kStaleTemporarySeconds old, are removed first.
std::string MakePrivateFolder(const std::string& parent, const std::string& prefix,
                              int* error = nullptr);

// Removes the folder and everything in it; true when it is gone. A link is removed, never followed,
// and the removal never leaves the folder's own mount: a folder mounted inside it (a mount point,
// also a bind mount of the same device) and what lies in it stay, and the answer is false.
bool RemoveFolderTree(const std::string& folder);
