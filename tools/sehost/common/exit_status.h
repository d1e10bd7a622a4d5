// The exit statuses of every sehost command, and the errors that carry them.
#pragma once

#include <stdexcept>
#include <string>

namespace sehost {

enum ExitStatus : int {
    kExitSuccess = 0,      // the job was done; every check passed
    kExitFailure = 1,      // the job failed (bad input, a file that cannot be read or written) or a check failed
    kExitUsage = 2,        // the command line itself is wrong: unknown command or option, a value out of bounds
    kExitInterrupted = 130,  // interrupted (Ctrl-C, SIGTERM, SIGHUP; Ctrl-Break or a closed console on Windows)
};

// A wrong command line: an option's value out of its bounds, options that exclude each other.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user or the system asked the program to stop.
class Interrupted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace sehost
