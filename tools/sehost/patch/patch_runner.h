// Runs a patch file's patch over its sources block by block, as the host
// application runs it: the sources write the inputs no connection feeds
// (a file or generator streaming, a constant held: render::source_state),
// then every module runs in dependency order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/host_library.h"
#include "patch_file.h"

namespace sehost::patch {

struct RunPlan {
    std::optional<int> rate;        // unset: the files', else 48000
    int32_t block = 1024;
    std::optional<double> seconds;  // unset: the longest file (from where it starts); generators alone: 1 s
};

// What each module did in a run.
struct ModuleTally {
    int64_t process_calls = 0;
    int64_t samples_processed = 0;
    int64_t samples_asleep = 0;
};

class PatchRunner {
public:
    // Opens every source and makes and opens the patch; `observer`, if
    // given, hears every state, sleep and wake. Throws HostError or UsageError.
    PatchRunner(const PatchFile& file, const RunPlan& plan, PatchObserver* observer = nullptr);
    ~PatchRunner();

    int rate() const { return rate_; }
    int64_t frames() const { return frames_; }
    const std::vector<std::string>& notes() const { return notes_; }
    Patch& patch() { return *patch_; }

    // Runs every block; after each, `consume(position, frames)` may read output(k).
    void run(const std::function<void(int64_t position, int32_t frames)>& consume);
    // The k-th output the file names, for the block just run.
    const float* output(int k) const;
    ModuleTally tally(int module) const;
    // The state last sent on a connection's output.
    state_type connection_state(const PatchConnection& connection) const;

private:
    struct Feed;
    void write_sources(int64_t position, int32_t frames);

    const PatchFile& file_;
    int rate_ = 0;
    int64_t frames_ = 0;
    std::vector<std::string> notes_;
    std::vector<Feed> feeds_;
    std::unique_ptr<Patch> patch_;
};

}  // namespace sehost::patch
