// The validator's checks: each has a stable name, a one-line description,
// and a routine that throws CheckFailure with a reason a module writer
// understands, or returns normally; informational lines go to `info`.
#pragma once

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "host_instance.h"
#include "plugin_library.h"

namespace sehost::validate {

class CheckFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The last requests and events any instance of the check saw, kept as text.
class TraceRing {
public:
    void add(std::string line);
    std::vector<std::string> lines() const;

private:
    static constexpr size_t kSize = 24;
    std::vector<std::string> ring_;
    size_t next_ = 0;
};

struct CheckContext {
    std::string path;
    std::mt19937 random;
    TraceRing trace;
    std::vector<std::string> info;
    const ModuleEntries* entries = nullptr;  // set once the file is loaded

    // Options for an instance whose requests and events feed the trace.
    InstanceOptions options(int32_t buffer_samples = 4096);
};

struct Check {
    const char* name;
    const char* description;
    bool informational;  // reports figures; fails only on a crash
    void (*run)(CheckContext& context);
};

const std::vector<Check>& all_checks();

}  // namespace sehost::validate
