// Paths as users type them: UTF-8 on every system, passed to the wide
// calls on Windows so that any file name works.
#pragma once

#include <cstdio>
#include <string>

namespace host {

#if defined(_WIN32)
// A UTF-8 text as UTF-16, for the system's wide calls.
std::wstring widen(const std::string& utf8);
// A UTF-16 text as UTF-8.
std::string narrow(const std::wstring& wide);
#endif

enum class PathKind { missing, regular, folder, other };
PathKind path_kind(const std::string& path);

// fopen with a UTF-8 path. Null on failure, with errno set.
std::FILE* open_file(const std::string& path, const char* mode);

}  // namespace host
