// What the validator needs of the operating system: buffers against
// protected pages, the heap's bytes in use, the floating-point control
// state, this program's own path, and a child process with a time limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sehost::validate {

// `samples` zeroed floats with an inaccessible page right after the last
// one (at_end) or right before the first one (!at_end): a read or write past
// that end faults at once.
std::shared_ptr<float> guarded_samples(size_t samples, bool at_end);

// Bytes the C/C++ heap has handed out and not taken back (from the
// sanitizer's allocator in a sanitizer build); -1 where unknown.
int64_t heap_bytes_in_use();

// The control bits of MXCSR, and on 32-bit x86 the x87 control word.
struct FpEnvironment {
    uint32_t mxcsr = 0;
    uint32_t x87 = 0;
    bool operator==(const FpEnvironment& o) const { return mxcsr == o.mxcsr && x87 == o.x87; }
};
FpEnvironment read_fp_environment();
std::string describe(const FpEnvironment& env);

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
// Runs `args` (args[0] the program, looked up on PATH) with its standard output and error
// discarded, and ends it after `timeout_seconds`.
ChildResult run_child(const std::vector<std::string>& args, double timeout_seconds);

// Calls `hook` when the process crashes (a fault, a trap, an abort), then
// lets the crash end the process as it would have. The hook should do
// little: it runs in a signal handler or an exception filter.
void set_crash_hook(void (*hook)());

// True when standard output is a terminal.
bool stdout_is_terminal();

}  // namespace sehost::validate
