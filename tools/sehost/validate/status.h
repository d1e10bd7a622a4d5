// What a check comes to: one type from the check to the console and the JSON.
#pragma once

#include <string>

namespace sehost::validate {

enum class Status {
    pass,       // everything the check proves held
    warning,    // it held, with something a module writer should look at
    skipped,    // not run, or could not measure here; the reason says which
    fail,       // the plug-in broke a rule; the reason says which
    crashed,    // the plug-in ended the process (a fault, an abort, a trap)
    timed_out,  // the check did not end within the time limit
};

// "pass", "warning", "skipped", "fail", "crashed", "timed-out": the words of the console and the JSON.
const char* status_name(Status status);
// False for a name that is none of them.
bool status_from_name(const std::string& name, Status& status);
// Fail, crashed and timed out make a file's validation fail.
inline bool is_failure(Status status) {
    return status == Status::fail || status == Status::crashed || status == Status::timed_out;
}

}  // namespace sehost::validate
