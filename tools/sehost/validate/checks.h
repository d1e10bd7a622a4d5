// The validator's checks: each has a stable name, a one-line description,
// and a routine that throws CheckFailure with a reason a module writer
// understands, or returns normally; informational lines go to `info`.
#pragma once

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/host_library.h"

namespace sehost::validate {

class CheckFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by a check that cannot measure what it proves here; it is then skipped with this reason.
class CheckSkipped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The last requests and events any instance of the check saw, kept as
// text in fixed storage: a crash handler writes them out without allocating.
class TraceRing : public InstanceObserver {
public:
    static constexpr size_t kLines = 24, kLineBytes = 120;
    void add(const char* line);
    void add(const std::string& line) { add(line.c_str()); }
    void on_request(const Request& r) override;
    void on_event(const SeEvent& e) override;
    std::vector<std::string> lines() const;
    // Oldest first, for a crash handler: calls `write(line, length)` per line; async-signal-safe.
    template <class Write>
    void each_line(Write write) const {
        for (size_t k = 0; k < used_; ++k) {
            const char* line = lines_[(next_ + kLines - used_ + k) % kLines];
            size_t length = 0;
            while (length < kLineBytes && line[length] != '\0') ++length;
            write(line, length);
        }
    }

private:
    char lines_[kLines][kLineBytes] = {};
    size_t next_ = 0, used_ = 0;
};

struct CheckContext {
    std::string path;
    std::mt19937 random;
    TraceRing trace;
    std::vector<std::string> info;
    std::vector<std::string> warnings;       // the check passes with a warning when any are given
    const ModuleEntries* entries = nullptr;  // set once the file is loaded

    // Options for an instance whose requests and events feed the trace.
    InstanceOptions options(int32_t buffer_samples = 4096);
};

// Where a check's rule comes from.
enum class Rule {
    format,      // what every plug-in of the format must do: any host relies on it
    convention,  // what this framework's plug-ins do; another plug-in may do otherwise and still work
    report,      // figures for the module writer; fails only on a crash, warns where a host would suffer
};

struct Check {
    const char* name;
    const char* description;
    Rule rule;
    void (*run)(CheckContext& context);
};

const std::vector<Check>& all_checks();

}  // namespace sehost::validate
