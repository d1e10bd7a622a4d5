// Child processes with a time limit, this program's own path, temporary
// files, and a hook for crashes.
#pragma once

#include <string>
#include <vector>

namespace sehost {

std::string own_executable();

// A fresh file name in the system's temporary folder.
std::string temporary_file(const std::string& suffix);

struct ChildResult {
    bool started = false;
    bool timed_out = false;
    bool exited = false;    // ended by returning or exit(); else by a signal or exception
    int exit_code = 0;      // exit status, or the Windows exception code
    int signal = 0;         // the signal that ended it (Linux)
    std::string ending;     // e.g. "signal SIGSEGV (segmentation fault)", "exception 0xC0000005 (access violation)"
};
// Runs `args` (args[0] the program, looked up on PATH) with its standard
// output and error going to `output_file` (discarded when empty), and ends
// it after `timeout_seconds`, or at once when this program is interrupted
// (see interrupt.h; the result then says timed_out, with that ending).
ChildResult run_child(const std::vector<std::string>& args, double timeout_seconds,
                      const std::string& output_file = "");

// The last lines of a file (what a child said before it ended), joined by "; ".
std::string last_lines(const std::string& path, size_t lines);

// Calls `hook` when the process crashes (a fault, a trap, an abort), then
// lets the crash end the process as it would have. The hook runs in a
// signal handler or an exception filter: it must be async-signal-safe
// (no allocation, no stdio; write(2) on prepared buffers).
void set_crash_hook(void (*hook)());

}  // namespace sehost
