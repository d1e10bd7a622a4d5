/*
 * Hands UTF-8 paths to the system: on Windows each goes through widen to a wide-character
 * function, elsewhere its bytes are passed on unchanged. path_kind sorts what a path names, and
 * open_file opens it.
 */
#include "paths.h"

#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace host {

#if defined(_WIN32)
std::wstring widen(const std::string& utf8) {
    // An empty text returns early because MultiByteToWideChar treats a source length of 0 as an
    // error.
    if (utf8.empty()) return std::wstring();
    // This first call only measures. As the source length is passed explicitly, no terminator is
    // counted or written.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}
#endif

PathKind path_kind(const std::string& path) {
#if defined(_WIN32)
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::folder;
    return (attributes & FILE_ATTRIBUTE_DEVICE) ? PathKind::other : PathKind::regular;
#else
    struct stat info {};
    // stat follows symbolic links, so a link to a folder is a folder and a dangling link is
    // missing.
    if (stat(path.c_str(), &info) != 0) return PathKind::missing;
    if (S_ISDIR(info.st_mode)) return PathKind::folder;
    return S_ISREG(info.st_mode) ? PathKind::regular : PathKind::other;
#endif
}

std::FILE* open_file(const std::string& path, const char* mode) {
#if defined(_WIN32)
    return _wfopen(widen(path).c_str(), widen(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace host
