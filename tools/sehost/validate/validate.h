// sehost validate: every check on each plug-in file, each in a child
// process of its own unless asked otherwise.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace sehost::validate {

struct Options {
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
    std::string report;  // internal: a child writes its one check's outcome here
};

// 0 when every check of every file passed.
int run(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace sehost::validate
