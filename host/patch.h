// Modules connected pin to pin and run as the host application runs them:
// an output and every input it feeds share one buffer; modules run in
// dependency order, each block; a state a module sends on an output
// reaches every input it feeds at the sample it was stamped with; a
// sleeping module is not called, and a state change on any of its inputs
// wakes it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host_instance.h"

namespace host {

// One end of a connection: a module of the patch and one of its slots.
struct PatchPin {
    int module = 0;
    int32_t slot = 0;
};

// An audio output feeding an audio input.
struct PatchConnection {
    PatchPin from, to;
};

struct PatchModule {
    std::string id;      // the name the patch gives it, for messages and reports
    MakeInstance make;   // makes its instance
    int32_t pin_count = 0;  // slots to open it with (a repeating pin takes one per connection)
};

struct PatchSpec {
    std::vector<PatchModule> modules;
    std::vector<PatchConnection> connections;
};

// The modules in the order a block runs them: each after every module that
// feeds it; of the modules ready at once, the first in the patch's own order. Throws HostError naming
// the modules of a cycle when the connections make one.
std::vector<int> patch_order(const PatchSpec& spec);

// What a patch tells while it runs, each at the sample it happens.
class PatchObserver {
public:
    virtual ~PatchObserver() = default;
    // A state arrived at an input slot of a module (from a module upstream or a source).
    virtual void on_input_state(uint32_t /*clock*/, int /*module*/, int32_t /*slot*/, state_type) {}
    // A module's event entry returned from an event stamped `clock`.
    virtual void on_handled(uint32_t /*clock*/, int /*module*/) {}
    virtual void on_sleep(uint32_t /*clock*/, int /*module*/) {}
    virtual void on_wake(uint32_t /*clock*/, int /*module*/) {}
};

// Several observers told the same, in order.
class PatchObservers : public PatchObserver {
public:
    explicit PatchObservers(std::vector<PatchObserver*> observers) : observers_(std::move(observers)) {}
    void on_input_state(uint32_t clock, int module, int32_t slot, state_type state) override {
        for (PatchObserver* o : observers_) o->on_input_state(clock, module, slot, state);
    }
    void on_handled(uint32_t clock, int module) override {
        for (PatchObserver* o : observers_) o->on_handled(clock, module);
    }
    void on_sleep(uint32_t clock, int module) override {
        for (PatchObserver* o : observers_) o->on_sleep(clock, module);
    }
    void on_wake(uint32_t clock, int module) override {
        for (PatchObserver* o : observers_) o->on_wake(clock, module);
    }

private:
    std::vector<PatchObserver*> observers_;
};

class Patch {
public:
    // Makes, sizes and opens every module and shares the connections'
    // buffers. Throws HostError for a connection that is not from an audio
    // output to an audio input of the patch, for an input fed twice, and
    // for a cycle (naming the modules on it). `checkpoint`, if given, is
    // called before each module is made and before each is opened, and
    // between every 256 modules of a block: what it throws abandons the
    // patch (the modules made so far are closed), so a large patch can be
    // given up at any point.
    Patch(const PatchSpec& spec, float rate, int32_t block_size, PatchObserver* observer = nullptr,
          const std::function<void()>& checkpoint = {});
    ~Patch();
    Patch(const Patch&) = delete;
    Patch& operator=(const Patch&) = delete;

    int modules() const { return static_cast<int>(links_.size()); }
    const std::string& id(int module) const;
    Instance& instance(int module);
    const Instance& instance(int module) const;
    // The modules in the order each block runs them: every module after those that feed it.
    const std::vector<int>& order() const { return order_; }
    int32_t block_size() const { return block_size_; }

    // Runs one block of `samples` (1 to the block size) through every
    // module in order. A source writes the inputs it feeds before.
    void run(int32_t samples);
    uint32_t clock() const { return clock_; }

private:
    class Link;
    std::vector<std::unique_ptr<Link>> links_;
    std::vector<int> order_;
    // What each block walks: the instances in run order, each with the
    // cache lines its block reads: the first few (a module's engine and
    // variables fill about four; one with more pins has the rest fetched
    // by the processor as it needs them), the last repeated where it reads
    // fewer. kAhead more rows at the end (no instance, the last one's
    // lines) let the walk fetch ahead without asking where the end is.
    static constexpr size_t kHotLines = 4;
    static constexpr size_t kAhead = 2;  // a block of the cheapest module outlasts a fetch from memory
    static constexpr size_t kCheckpointEvery = 256;  // instances run between two checkpoints
    struct Running {
        Instance* instance;
        const void* line[kHotLines];
    };
    std::vector<Running> running_;
    size_t running_count_ = 0;  // the rows with an instance
    int32_t block_size_;
    uint32_t clock_ = 0;
    std::function<void()> checkpoint_;
};

}  // namespace host
