// One module instance driven the way the host application drives it: the
// dispatcher, blocks through process_ptr, events through event_handler_ptr,
// and an answer to every request the instance sends. Our host's face of the
// engine (se_engine.h) that the plug-in formats' faces use too: the engine
// answers, schedules and runs; this class owns the buffers, lays out the
// slots by our host's port list and reports to an observer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SERecords.h"
#include "se_engine.h"
#include "observer.h"
#include "plugin_library.h"
#include "ports.h"

namespace host {

struct InstanceOptions {
    // Pin count answered to HOST_GET_TOTAL_PIN_COUNT (any value, negative
    // ones included); unset: one pin per audio-side description.
    std::optional<int32_t> pin_count;
    // Capacity of every pin buffer in samples (fixed at open; a block never exceeds it).
    int32_t buffer_samples = 4096;
    // Where pin buffers come from: `samples` zeroed floats, released with the
    // last reference. Unset: ordinary heap memory. (A validator places them
    // against protected pages.)
    std::function<std::shared_ptr<float>(size_t samples)> allocate;
    // Told of every request and every delivered event (a RequestLog keeps
    // the last ones); not owned, and must outlive the instance. Unset: none.
    InstanceObserver* observer = nullptr;
    // Slots answered as connected (HOST_IS_PIN_CONNECTED) from open on; unset: none.
    std::vector<int32_t> connected_slots;
    // Slots given a buffer (at least buffer_samples long) instead of one of
    // their own, from open on: how a patch lets an output and the inputs it
    // feeds share one. A module may keep a pin's buffer address from open.
    std::vector<std::pair<int32_t, std::shared_ptr<float>>> slot_buffers;
};

// What the host keeps for one pin slot of the instance: the engine's record
// (its buffer, buffer_samples long; what it answers; the last state the
// module sent). What the slot is: ports().
using PinSlot = SEEngineSlot;

// Makes an instance of a module compiled into this program, given the
// host's callback and host pointer; answers its record.
using MakeInstance = std::function<SEMod_struct_base2*(HostCallback callback, void* host_ptr)>;

class Instance : private SEEngineListener {
public:
    // Creates an instance through makeModule(0, 1); throws HostError when the
    // plug-in returns no record.
    explicit Instance(const ModuleEntries& entries, InstanceOptions options = {});
    // The same for a module compiled into this program.
    explicit Instance(const MakeInstance& make, InstanceOptions options = {});
    // Closes the instance if it is still alive.
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    SEMod_struct_base2* record() const { return engine_.record(); }
    // The engine under the instance, to read from (its slots, its readouts).
    const SEEngine& engine() const { return engine_; }
    bool closed() const { return engine_.closed(); }

    // Any opcode, straight to the dispatcher.
    intptr_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    // The module's pin descriptions, read through MOD_GET_PIN_PROPERTIES on
    // cleared records until the module answers false.
    std::vector<PinDescription> descriptions();

    // Lays out the pins, hands each pin's buffer to its module variable and
    // sends MOD_OPEN. A described audio pin that gets no slot has its
    // variable cleared, so that no buffer of an earlier open stays behind.
    void open();
    // The same with another pin count (a second open, say); unset: one per description.
    void open(std::optional<int32_t> pin_count) {
        options_.pin_count = pin_count;
        open();
    }
    // MOD_CLOSE; the instance is gone afterwards.
    void close();
    void set_sample_rate(float rate) { dispatch(MOD_SET_SAMPLE_RATE, 0, 0, nullptr, rate); }
    void set_block_size(int32_t size);

    // The slots laid out at the last open: which are inputs and outputs,
    // audio or values, and the description behind each.
    const Ports& ports() const { return ports_; }

    // The pin count this host answers; slots exist for 0 .. pin_count() - 1
    // (none for a count of 0 or less).
    int32_t pin_count() const { return engine_.pinCount(); }
    int32_t buffer_samples() const { return options_.buffer_samples; }
    // Throws std::out_of_range for an index outside the slots. A slot's
    // buffer is fixed at open (write into it, do not point it elsewhere):
    // the module's variables are bound to it then, once.
    PinSlot& slot(int32_t index);
    const PinSlot& slot(int32_t index) const;
    // The sample buffer of a pin slot (buffer_samples() long).
    float* buffer(int32_t index) { return slot(index).buffer; }
    const float* buffer(int32_t index) const { return slot(index).buffer; }
    // The last state the module sent on a slot.
    state_type pin_status(int32_t index) const { return slot(index).status; }

    uint32_t sample_clock() const { return engine_.clock(); }
    // Moves the clock; every pin's buffer starts there (a new block).
    void set_sample_clock(uint32_t clock);
    // Where the pins' buffers start, the clock left as it is (a block under way).
    void set_block_start(uint32_t clock) { engine_.setBlockStart(clock); }

    // Queues an event for delivery at its time stamp during run().
    void post_event(const SeEvent& event);
    // Queues a pin-state change at the given clock.
    void post_pin_state(int32_t slot, state_type state, uint32_t clock);
    // Writes `value` into the variable of value pin `slot` (a float, int,
    // short or byte, as its description says) and queues STATE_STATIC on it
    // at the current clock, as a host tells a module of a new value. Open
    // writes each value pin's default first (SEPinDescription::defaultToWrite).
    // Throws HostError for a slot that is no value input with a variable.
    void set_value(int32_t slot, double value);
    // The same at a later clock: `value` is written at that sample (the
    // block splits there) and the module told STATE_STATIC, as a host
    // delivers a parameter's change inside a block. The value arrives as
    // given (a whole number past 2^24 too). Throws HostError as set_value does.
    void post_value(int32_t slot, double value, uint32_t clock);
    // What value pin `slot` (an input or an output) holds now, as a number.
    // Throws HostError for a slot that is no value pin with a variable.
    double value(int32_t slot) const;
    // Calls the event entry at once with a copy of the event.
    void deliver(const SeEvent& event);

    // Calls the current process routine once, as it stands, without clock logic.
    void process(int32_t offset, int32_t count);
    // Runs `samples` samples in blocks of the block size, from buffer
    // position 0, delivering queued events at their time stamps (the
    // format's schedule, se_event_schedule.h) and skipping the instance
    // while it sleeps, its audio outputs holding their last sample. Events
    // due at the end of the run belong to the next block and wait for the
    // next run.
    void run(int32_t samples);
    // One block of `length` samples, at most the block size (what run()
    // splits into), for a host that splits them itself (a patch).
    // The buffers were bound at open and never move.
    void run_block(int32_t length) { engine_.run(std::min(length, run_block_)); }

    bool sleeping() const { return engine_.sleeping(); }
    // Appends the cache lines a block with nothing due reads (SEEngine::hotLines).
    void hot_lines(std::vector<const void*>& lines) const {
        const size_t first = lines.size();
        engine_.hotLines(lines);
        SEEngine::addLines(lines, first, &run_block_, sizeof run_block_);
    }
    // Process calls made by run() so far, the samples they processed, and
    // the samples run() ran while the instance slept.
    int64_t process_calls() const { return engine_.processCalls(); }
    int64_t samples_processed() const { return engine_.samplesProcessed(); }
    int64_t samples_asleep() const { return engine_.samplesAsleep(); }

private:
    // The module's callback: host_ptr is this instance.
    static intptr_t SE_CDECL host_callback(SEMod_struct_base2* record, int32_t opcode, int32_t index, int32_t value,
                                           void* ptr, float opt);
    // What the engine tells, passed on to the observer.
    void request(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) override;
    void outputState(int32_t slot, state_type state, uint32_t clock) override;
    void delivered(const SeEvent& event) override;
    void handled(uint32_t clock) override;
    void slept(uint32_t clock) override;
    void woke(uint32_t clock) override;
    std::shared_ptr<float> allocate(size_t samples) const;

    InstanceOptions options_;
    int32_t run_block_ = 1024;  // what run() splits into: the block size, within the buffers
    SEEngine engine_;
    std::vector<std::shared_ptr<float>> storage_;  // per slot: the buffer its record points at
    Ports ports_;
    int32_t block_size_ = 1024;
};

// A pin state as the tools print it: "steady", "static", "streaming".
inline const char* state_name(state_type state) {
    switch (state) {
    case STATE_STEADY: return "steady";
    case STATE_STATIC: return "static";
    case STATE_STREAMING: return "streaming";
    default: return "unknown";
    }
}
// The state a tool's text names (what state_name prints); none for another word.
inline std::optional<state_type> state_named(const std::string& name) {
    for (const state_type state : {STATE_STEADY, STATE_STATIC, STATE_STREAMING})
        if (name == state_name(state)) return state;
    return std::nullopt;
}

}  // namespace host
