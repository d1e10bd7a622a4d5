// Runs a plug-in over its sources block by block: one instance per channel,
// each input pin fed from its source (a constant held steady, so that the
// module counts down and sleeps as under the host application), the sample
// rate and block size told to the module, memory the same for any length.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "common/value_trail.h"
#include "common/host_library.h"
#include "input_feed.h"
#include "sources.h"

namespace sehost::render {

struct RenderPlan {
    std::vector<std::string> inputs;  // "PIN=SOURCE", PIN a pin name or a slot number
    std::vector<std::string> sets;    // the same, given by plot's --set: errors name that option
    std::optional<int> rate;          // unset: the files', else 48000
    int32_t block = 1024;
    std::optional<double> seconds;    // unset: the longest file; generators alone: 1 s
};

// The bounds of a plan's numbers, checked before anything is opened.
constexpr int kMaxRate = 1 << 22;
constexpr int32_t kMaxBlock = 1 << 16;
constexpr double kMaxSeconds = 1e6;  // eleven and a half days

// Holds a run's numbers to the bounds the help states; one left out keeps
// its default. Throws UsageError naming the option.
void check_run_numbers(const std::optional<int>& rate, int32_t block, const std::optional<double>& seconds);
// --seconds at `rate` as a count of frames; UsageError when that is less than one.
int64_t frames_of(double seconds, int rate);

class Renderer {
public:
    // Throws HostError naming the pin, file or problem.
    Renderer(const PluginLibrary& library, const RenderPlan& plan);

    // Instances: one per channel of the multichannel input files (1 without).
    int channels() const { return static_cast<int>(instances_.size()); }
    // The module's audio outputs, in slot order.
    int outputs() const { return static_cast<int>(output_slots_.size()); }
    int rate() const { return rate_; }
    int64_t frames() const { return frames_; }
    const std::vector<std::string>& notes() const { return notes_; }
    const std::string& output_name(int output = 0) const { return output_names_.at(static_cast<size_t>(output)); }
    // The value outputs the module writes, in slot order, and the value one
    // holds in an instance now.
    int value_outputs() const { return static_cast<int>(value_output_slots_.size()); }
    const std::string& value_output_name(int output) const { return value_output_names_.at(static_cast<size_t>(output)); }
    double value_output(int channel, int output) const;
    // A channel's value outputs so far, each change at its sample (output k
    // of a row is value output k): a row for each first value at sample 0,
    // as the module holds it once open, then one per change.
    const ValueTrail& value_trail(int channel) const { return *trails_.at(static_cast<size_t>(channel)); }
    // The module's audio inputs, in slot order, as the instances were fed.
    int inputs() const { return static_cast<int>(input_slots_.size()); }
    const std::string& input_name(int input = 0) const { return input_names_.at(static_cast<size_t>(input)); }

    // Processes every block; after each, `consume(position, frames)` may read
    // output(channel, k) and input(channel, k) (frames samples each).
    void run(const std::function<void(int64_t position, int32_t frames)>& consume);
    const float* output(int channel, int output = 0) const;
    // The state the module last reported on an output.
    state_type output_state(int channel, int output = 0) const;
    // Process calls the instances received so far (none while one sleeps).
    int64_t process_calls() const;
    const float* input(int channel, int input = 0) const;

private:
    struct Feed {
        int32_t slot;
        InputFeed input;
    };
    // Tells a channel's trail of each event its module handled.
    struct Watch : InstanceObserver {
        ValueTrail* trail = nullptr;
        const Instance* instance = nullptr;
        void on_handled(uint32_t clock) override { trail->look_at_clock(clock, instance); }
    };
    std::vector<std::unique_ptr<ValueTrail>> trails_;
    std::vector<std::unique_ptr<Watch>> watches_;
    std::vector<std::unique_ptr<Instance>> instances_;
    std::vector<std::vector<Feed>> feeds_;  // per channel
    std::vector<int32_t> output_slots_;
    std::vector<int32_t> input_slots_;
    std::vector<int32_t> value_output_slots_;
    std::vector<std::string> value_output_names_;
    int32_t block_;
    int rate_ = 0;
    int64_t frames_ = 0;
    std::vector<std::string> notes_;
    std::vector<std::string> output_names_;
    std::vector<std::string> input_names_;
};

}  // namespace sehost::render
