#include "files.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "exit_status.h"
#include "common/host_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace sehost {

std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    return text;
}

std::string error_text(int error) { return std::strerror(error); }

#if defined(_WIN32)
namespace {
// Windows opens a device for these names, in any folder and with any
// extension ("nul.wav", "C:\\out\\con.txt"): nothing a file can be written to.
bool windows_device_name(const std::string& path) {
    const size_t slash = path.find_last_of("/\\:");
    std::string stem = path.substr(slash == std::string::npos ? 0 : slash + 1);
    stem = stem.substr(0, stem.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (stem == device) return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
}
}  // namespace
#endif

void check_output_target(const std::string& path) {
    if (path.empty()) throw HostError("an output needs a file name");
#if defined(_WIN32)
    if (windows_device_name(path))
        throw HostError(path + ": names a Windows device (CON, NUL, PRN, AUX, COM1-9, LPT1-9 with any extension), not a "
                               "file; name another file");
#endif
    switch (path_kind(path)) {
    case PathKind::folder: throw HostError(path + ": is a folder; name a file to write");
    case PathKind::other: throw HostError(path + ": is not a regular file (a device or a pipe); name a file to write");
    default: break;
    }
}

namespace {
int process_id() {
#if defined(_WIN32)
    return static_cast<int>(GetCurrentProcessId());
#else
    return static_cast<int>(getpid());
#endif
}
}  // namespace

void remove_file(const std::string& path) {
#if defined(_WIN32)
    DeleteFileW(widen(path).c_str());
#else
    unlink(path.c_str());
#endif
}

void check_writable(const std::string& path) {
    OutputFile probe(path);
    std::FILE* file = open_file(probe.partial(), "wb");
    if (file == nullptr) throw HostError(path + ": cannot write (" + error_text(errno) + ")");
    std::fclose(file);
}

namespace {

std::string folder_part(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where writing `path` lands: through a symbolic link (or a chain of them)
// to the file it points to, which may not exist yet.
std::string where_it_points(const std::string& path) {
#if defined(_WIN32)
    return path;
#else
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
        std::string link(4096, '\0');
        const ssize_t length = readlink(at.c_str(), &link[0], link.size());
        if (length <= 0 || static_cast<size_t>(length) >= link.size()) return at;
        link.resize(static_cast<size_t>(length));
        at = link[0] == '/' ? link : folder_part(at) + link;
    }
    throw HostError(path + ": too many symbolic links");
#endif
}

// A file nobody may write is not replaced (as cp and sox refuse it, also for root).
void refuse_read_only(const std::string& target, const std::string& path) {
#if defined(_WIN32)
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    const bool read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
    struct stat info {};
    const bool read_only = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                           ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0);
#endif
    if (read_only)
        throw HostError(target + ": cannot write (the file is read-only; make it writable or remove it first)");
}

int g_partials = 0;

}  // namespace

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {
    check_output_target(target_);
    destination_ = where_it_points(target_);
    check_output_target(destination_);
    refuse_read_only(target_, destination_);
    // Beside the destination, so that the rename never crosses file systems;
    // a short name of its own, which fits wherever the destination's name
    // does; the process id and a count keep two writers apart.
    partial_ = folder_part(destination_) + ".sehost-" + std::to_string(process_id()) + "-" + std::to_string(++g_partials) +
               ".partial";
}

OutputFile::~OutputFile() {
    if (!committed_) remove_file(partial_);
}

void OutputFile::commit() {
    check_output_target(destination_);  // it may have become a folder meanwhile
#if defined(_WIN32)
    if (!MoveFileExW(widen(partial_).c_str(), widen(destination_).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD code = GetLastError();
        throw HostError(target_ + ": cannot write (Windows error " + std::to_string(code) + ")");
    }
#else
    // A file replaced keeps its permissions, and its owner where this process may give it.
    struct stat old {};
    if (stat(destination_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        chmod(partial_.c_str(), old.st_mode & 07777);
        if (chown(partial_.c_str(), old.st_uid, old.st_gid) != 0) {
            // Not ours to give: the new file is this user's, as any new file would be.
        }
    }
    if (std::rename(partial_.c_str(), destination_.c_str()) != 0)
        throw HostError(target_ + ": cannot write (" + error_text(errno) + ")");
#endif
    committed_ = true;
}

void write_file(const std::string& path, const std::string& data) {
    OutputFile output(path);
    std::FILE* file = open_file(output.partial(), "wb");
    if (file == nullptr) throw HostError(path + ": cannot write (" + error_text(errno) + ")");
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size() && std::fflush(file) == 0;
    const int error = errno;
    if (std::fclose(file) != 0 || !written) throw HostError(path + ": cannot write (" + error_text(written ? errno : error) + ")");
    output.commit();
}

std::string read_input_text(const std::string& path, size_t most_bytes) {
    if (path_kind(path) == PathKind::folder) throw UsageError(path + ": a folder, not a file");
    std::FILE* file = open_file(path, "rb");
    if (file == nullptr) throw UsageError(path + ": cannot read (" + error_text(errno) + ")");
    std::string text;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() <= most_bytes) text.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) throw UsageError(path + ": cannot read");
    if (text.size() > most_bytes)
        throw UsageError(path + ": longer than " + std::to_string(most_bytes >> 20) + " MiB, which is more than this file can be");
    return text;
}

}  // namespace sehost
