// Paths handed to the operating system. The module keeps paths as UTF-8 text; Windows takes them in
// wide characters (UTF-16), the other systems take the UTF-8 bytes as they are.
#pragma once

#include <cstdio>
#include <string>

// Opens the file named by the UTF-8 path as std::fopen does with mode. Null for a null argument or,
// on Windows, a path that is not valid UTF-8.
FILE* OpenFileUtf8(const char* path, const char* mode);

#if defined(_WIN32)
// The UTF-16 form of UTF-8 text; empty for empty or invalid text.
std::wstring WideFromUtf8(const std::string& text);
#endif
