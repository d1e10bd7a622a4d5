/*
 * Runs this same program again as a child and gathers what it leaves behind: a JSON report or a
 * crash record, and the tail of its output. run_sandboxed is the parent's side; the other public
 * functions serve the child, and the two sides meet in the file named after --report. The crash
 * path works from static storage filled in advance, because the hook may not allocate.
 */
#include "sandbox.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sehost {
namespace {

// Everything the crash hook needs, prepared before any crash: fixed storage only.
char crash_path[4096];
#if defined(_WIN32)
wchar_t crash_path_wide[4096];
#endif
void (*crash_lines)(LineEmitter, void*) = nullptr;

#if defined(_WIN32)
using Sink = HANDLE;
void put(Sink sink, const char* data, size_t length) {
    DWORD written = 0;
    WriteFile(sink, data, static_cast<DWORD>(length), &written, nullptr);
}
#else
using Sink = int;
void put(Sink sink, const char* data, size_t length) {
    // write may take fewer bytes than asked, so the rest is offered again; on an error the record
    // is simply left short.
    while (length > 0) {
        const ssize_t written = ::write(sink, data, length);
        if (written <= 0) return;
        data += written;
        length -= static_cast<size_t>(written);
    }
}
#endif

// One JSON string per line; trace lines are printable ASCII, anything else becomes '?'.
void emit_line(const char* line, size_t length, void* context) {
    Sink sink = *static_cast<Sink*>(context);
    // The separator goes before each line but the first, so no comma trails: "a", "b". The flag is
    // never reset, which suits one record per process.
    static bool first = true;
    put(sink, first ? "\"" : ", \"", first ? 1 : 3);
    first = false;
    char clean[256];
    size_t n = 0;
    // Lines are cut at 256 characters. Quotes and backslashes become '?' as well, so the string
    // needs no escaping.
    for (size_t i = 0; i < length && n < sizeof clean; ++i) {
        const char c = line[i];
        clean[n++] = (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') ? c : '?';
    }
    put(sink, clean, n);
    put(sink, "\"", 1);
}

void write_crash_record() {
    if (crash_path[0] == '\0') return;
#if defined(_WIN32)
    Sink sink = CreateFileW(crash_path_wide, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (sink == INVALID_HANDLE_VALUE) return;
#else
    Sink sink = ::open(crash_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (sink < 0) return;
#endif
    static const char head[] = "{\"crashed\": true, \"trace\": [";
    put(sink, head, sizeof head - 1);
    if (crash_lines != nullptr) crash_lines(emit_line, &sink);
    put(sink, "]}\n", 3);
#if defined(_WIN32)
    CloseHandle(sink);
#else
    ::close(sink);
#endif
}

}  // namespace

void prepare_crash_record(const std::string& path, void (*lines)(LineEmitter emit, void* context)) {
    std::snprintf(crash_path, sizeof crash_path, "%s", path.c_str());
#if defined(_WIN32)
    const std::wstring wide = widen(path);
    const size_t last = sizeof crash_path_wide / sizeof crash_path_wide[0] - 1;
    // wcsncpy writes no terminator when the source fills the space, hence the explicit one after
    // it.
    std::wcsncpy(crash_path_wide, wide.c_str(), last);
    crash_path_wide[last] = L'\0';
#endif
    crash_lines = lines;
    // Installed last, so the hook finds the path and the line source already set.
    set_crash_hook(write_crash_record);
}

// The hook tests only the first character, so clearing it is enough.
void disarm_crash_record() { crash_path[0] = '\0'; }

void write_report(const std::string& path, const nlohmann::json& report) {
    // The same file may hold a crash record; a report replaces it whole.
    write_file(path, report.dump() + "\n");
}

SandboxResult run_sandboxed(std::vector<std::string> args, double timeout_seconds) {
    const std::string report = temporary_file(".json"), said = temporary_file(".log");
    args.insert(args.begin(), own_executable());
    args.push_back("--report");
    args.push_back(report);
    SandboxResult result;
    result.child = run_child(args, timeout_seconds, said);
    result.said = last_lines(said, 6);
    if (std::FILE* file = open_file(report, "rb")) {
        std::string text;
        char chunk[4096];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
        std::fclose(file);
        // Parsing without exceptions marks broken text, such as a record cut short, as discarded;
        // it is then turned into null.
        result.report = nlohmann::json::parse(text, nullptr, false);
        if (result.report.is_discarded()) result.report = nullptr;
        // A crash record stays in report for the caller but does not count as reported.
        result.reported = result.report.is_object() && !result.report.value("crashed", false);
    }
    remove_file(report);
    remove_file(said);
    return result;
}

}  // namespace sehost
