// sehost validate: every check on each plug-in file, each in a sandbox of
// its own (a child process with a time limit) unless asked otherwise.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace sehost::validate {

struct ValidateCommand {
    std::vector<std::string> plugins;
    bool list = false;
    std::vector<std::string> only;  // check names; empty: all
    std::vector<std::string> skip;
    bool only_failed = false;
    std::string json;  // file, "-" for standard output, empty: none
    bool trace = false;
    uint32_t seed = 1;
    double timeout = 20.0;
    bool in_process = false;
    std::string report;  // in a sandbox: where the one check's outcome goes

    CLI::App* add_to(CLI::App& app);
    // kExitSuccess when every check of every file passed (warnings and skips included).
    int run(std::ostream& out, std::ostream& err) const;
};

}  // namespace sehost::validate
