#include "files.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "exit_status.h"
#include "plugin_library.h"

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

void check_output_target(const std::string& path) {
    if (path.empty()) throw HostError("an output needs a file name");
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

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {
    check_output_target(target_);
    // Same folder, so that the rename never crosses file systems; the process
    // id keeps two jobs writing the same target apart.
    partial_ = target_ + "." + std::to_string(process_id()) + ".partial";
}

OutputFile::~OutputFile() {
    if (!committed_) remove_file(partial_);
}

void OutputFile::commit() {
    check_output_target(target_);  // it may have become a folder meanwhile
#if defined(_WIN32)
    if (!MoveFileExW(widen(partial_).c_str(), widen(target_).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD code = GetLastError();
        throw HostError(target_ + ": cannot write (Windows error " + std::to_string(code) + ")");
    }
#else
    if (std::rename(partial_.c_str(), target_.c_str()) != 0)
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
