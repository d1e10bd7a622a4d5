// What the tool's tests share: a scratch folder, the plug-ins, and the
// commands run in this process with their output and status.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "common/files.h"
#include "plugin_paths.h"
#include "sound_files.h"

// A folder of its own for each test, emptied first.
std::string scratch(const std::string& test);
// The files in a folder (names only), sorted.
std::vector<std::string> folder_listing(const std::string& folder);
std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& text);
// Every module's plug-in file of this target (the build lists them).
std::vector<std::string> module_files();
// The plug-in file of the module named `name` (its folder's name); empty when there is none.
std::string module_file(const std::string& name);

struct Outcome {
    int status = -1;
    std::string out, err;
};
// Runs a command struct's run() and keeps what it printed.
template <class Command>
Outcome run(const Command& command) {
    std::ostringstream out, err;
    Outcome outcome;
    outcome.status = command.run(out, err);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}
