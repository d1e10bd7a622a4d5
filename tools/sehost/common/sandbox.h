// The sandbox: a job run in a child process of this program, with a time
// limit and a JSON report. A crash, an abort, a trap or a hang in the child
// ends only the child; the parent reads what the child reported, or the
// crash record the child's crash hook wrote, and what it printed.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process.h"

namespace sehost {

struct SandboxResult {
    ChildResult child;
    bool reported = false;   // the child wrote a complete report
    nlohmann::json report;   // that report, or the crash record ({"crashed": true, "trace": [...]}), or null
    std::string said;        // the last lines the child printed (a sanitizer's reason, say)
};

// Runs this program with `args` and "--report FILE" added, for at most `timeout_seconds`.
SandboxResult run_sandboxed(std::vector<std::string> args, double timeout_seconds);

// In the child: writes the report as JSON, complete or not at all.
void write_report(const std::string& path, const nlohmann::json& report);

// In the child: on a crash, the hook writes {"crashed": true, "trace": [LINES]}
// to `path` with write(2) alone; `lines` is called inside the crash handler
// and must itself be async-signal-safe (it calls `emit` once per line).
using LineEmitter = void (*)(const char* line, size_t length, void* context);
void prepare_crash_record(const std::string& path, void (*lines)(LineEmitter emit, void* context));
// Once the report is written: a later crash (at exit) leaves it alone.
void disarm_crash_record();

}  // namespace sehost
