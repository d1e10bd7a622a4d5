// Files as the tool's user names them: UTF-8 paths on every system (wide
// calls on Windows), and every output written beside its target and renamed
// onto it only once complete, so that a failed or interrupted job leaves the
// old target as it was and nothing half-written.
#pragma once

#include <cstdio>
#include <string>

#include "common/host_library.h"

namespace sehost {

// Deletes a file, if it is there.
void remove_file(const std::string& path);

// A message of a library (libsndfile's may span lines) as one line: line
// breaks become spaces, trailing spaces and full stops go.
std::string one_line(std::string text);

// The system's text for an error number ("No space left on device").
std::string error_text(int error);

// "PATH: cannot write (REASON)" style messages start with the path; a
// folder or a device named as an output is refused before anything is written.
void check_output_target(const std::string& path);

// Refuses what check_output_target refuses, and a target whose folder
// cannot take a new file (missing, or no permission), with errno's reason.
void check_writable(const std::string& path);

class OutputFile {
public:
    // Checks the target (see check_output_target; a file nobody may write is
    // refused) and picks the name beside it. A target that is a symbolic
    // link is written where the link points; a file replaced keeps its mode.
    explicit OutputFile(std::string target);
    // Removes what was written unless committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Where to write: beside the target, in the same folder.
    const std::string& partial() const { return partial_; }
    const std::string& target() const { return target_; }
    // Renames the written file onto the target in one step (replacing an
    // existing file atomically); throws HostError with the reason.
    void commit();

private:
    std::string target_, destination_, partial_;
    bool committed_ = false;
};

// A whole file a user names as input (a patch, a state CSV), at most
// `most_bytes` long; throws UsageError naming the path and the reason (a
// folder, unreadable, too long).
std::string read_input_text(const std::string& path, size_t most_bytes);

// Writes `data` to `path` through an OutputFile; throws HostError naming
// the path and the reason (errno's text).
void write_file(const std::string& path, const std::string& data);

}  // namespace sehost
