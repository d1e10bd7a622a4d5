// Arguments and console output in UTF-8 on every system: on Windows the
// arguments are taken from the wide command line and the console is told
// to show UTF-8, so that any file name works.
#pragma once

#include <string>
#include <vector>

namespace sehost {

// The program's arguments as UTF-8 (argv itself except on Windows).
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace sehost
