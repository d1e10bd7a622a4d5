// The checks of what a module does over time: its process entry, events
// inside blocks, value pins set across their range, sleep, and its speed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "check_support.h"
#include "common/emulation.h"

namespace sehost::validate {

// ---------------------------------------------------------------- routines, events, states

void check_process_entry(CheckContext& c) {
    // Every HOST_PROCESS_CHANGED must come with a new process_ptr.
    struct EntryWatch : InstanceObserver {
        TraceRing* trace = nullptr;
        Instance* current = nullptr;
        uintptr_t last = 0;
        std::string problem;
        void on_request(const Request& r) override {
            trace->on_request(r);
            if (r.opcode != HOST_PROCESS_CHANGED || current == nullptr || current->record() == nullptr) return;
            const uintptr_t entry = reinterpret_cast<uintptr_t>(current->record()->process_ptr);
            if (entry == last && problem.empty()) problem = "HOST_PROCESS_CHANGED was sent while process_ptr stayed the same";
            last = entry;
        }
        void on_event(const SeEvent& e) override { trace->on_event(e); }
    } watch;
    watch.trace = &c.trace;
    InstanceOptions options = c.options(1024);
    options.observer = &watch;
    auto instance = make(c, options);
    watch.current = instance.get();
    watch.last = reinterpret_cast<uintptr_t>(instance->record()->process_ptr);
    instance->open();
    const uintptr_t entry = reinterpret_cast<uintptr_t>(instance->record()->process_ptr);
    if (entry == 0) fail("after MOD_OPEN the record's process_ptr is 0");
    if ((entry & 1) != 0) fail("after MOD_OPEN the record's process_ptr is odd: a virtual routine's slot, not an address");
    fill_audio(*instance, c.random, 1024);
    for (state_type state : {STATE_STREAMING, STATE_STEADY, STATE_STREAMING, STATE_STATIC, STATE_STEADY}) {
        for (int32_t slot = 0; slot < instance->pin_count(); ++slot) instance->post_pin_state(slot, state, instance->sample_clock());
        instance->run(1024);
    }
    if (!watch.problem.empty()) fail(watch.problem);
}

void check_events_in_block(CheckContext& c) {
    // Counts the delayed calls the module asks for, and keeps the trace.
    struct DelayedCalls : InstanceObserver {
        TraceRing* trace = nullptr;
        int asked = 0;
        void on_request(const Request& r) override {
            trace->on_request(r);
            if (r.opcode == HOST_ADD_EVENT && r.has_event && r.event.event_type == EVT_DELAYED_CALL) ++asked;
        }
        void on_event(const SeEvent& e) override { trace->on_event(e); }
    } calls;
    calls.trace = &c.trace;
    InstanceOptions options = c.options(1024);
    options.observer = &calls;
    auto instance = make(c, options);
    instance->open();
    instance->set_block_size(256);
    for (int round = 0; round < 16; ++round) {
        fill_audio(*instance, c.random, 1024);
        for (int k = 0; k < 6; ++k) {
            const int32_t slot = static_cast<int32_t>(c.random() % static_cast<uint32_t>(std::max(instance->pin_count(), 1)));
            instance->post_pin_state(slot, static_cast<state_type>(c.random() % 3),
                                     instance->sample_clock() + c.random() % 1024);
            instance->post_event(SeEvent(instance->sample_clock() + c.random() % 1024, EVT_MIDI,
                                         static_cast<int32_t>(0x90 + c.random() % 16), 0x40, nullptr));
        }
        instance->run(1024);
    }
    instance->run(4096);  // delayed calls due by now come back
    c.info.push_back(std::to_string(calls.asked) + " delayed calls asked for and delivered at their time stamps");
}

// Every audio input held at a value of its own for the whole buffer: what
// a host means when it reports an input steady.
static void hold_inputs(Instance& instance, std::mt19937& random, int32_t samples) {
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    for (int32_t slot = 0; slot < instance.pin_count(); ++slot)
        if (is_input(instance, slot)) std::fill(instance.buffer(slot), instance.buffer(slot) + samples, audio(random));
}

// An instance in blocks of 1024 with every input held still and reported steady from sample 0.
static std::unique_ptr<Instance> held_still(CheckContext& c) {
    auto instance = opened(c, 1024);
    instance->set_block_size(1024);
    hold_inputs(*instance, c.random, 1024);
    for (int32_t slot = 0; slot < instance->pin_count(); ++slot)
        if (is_input(*instance, slot)) instance->post_pin_state(slot, STATE_STEADY, 0);
    return instance;
}

void check_sleep(CheckContext& c) {
    auto instance = held_still(c);
    // Whether any audio output moves while every input holds still (a
    // module that acts by itself, like a gate or an oscillator).
    std::vector<std::pair<int32_t, uint32_t>> first;  // output slot, its first sample's bits
    bool moves = false;
    int64_t samples = 0;
    while (!instance->sleeping() && samples < 16 * 1024) {
        instance->run(1024);
        for (const Port* port : instance->ports().of(SESlotRole::audio_output)) {
            const float* out = instance->buffer(port->slot);
            if (samples == 0) first.emplace_back(port->slot, bits_of(out[0]));
            for (const auto& [slot, bits] : first)
                if (slot == port->slot)
                    for (int32_t i = 0; i < 1024 && !moves; ++i) moves = bits_of(out[i]) != bits;
        }
        samples += 1024;
    }
    // Every output's state by name, the value outputs' too.
    std::string states;
    for (int32_t slot = 0; slot < instance->pin_count(); ++slot) {
        const Port& port = instance->ports().slot(slot);
        if (port.kind == SESlotRole::audio_output || port.kind == SESlotRole::value_output)
            states += (states.empty() ? " " : ", ") + port.name() + " " + state_name(instance->pin_status(slot));
    }
    c.info.push_back("with every input steady:" + states +
                     (instance->sleeping() ? "; asks to sleep within " + std::to_string(samples) + " samples"
                      : moves              ? "; does not ask to sleep: its output moves by itself"
                                           : "; does not ask to sleep"));
    if (!instance->sleeping() && !moves)
        c.warnings.push_back("with every input steady the module never asks to sleep within " + std::to_string(samples) +
                             " samples: the host keeps calling it for output that does not change");
}

// A host puts to sleep whatever an output's state says is still: a module
// downstream of an output that moves while it reports steady or static
// holds one stale sample. Every audio output is watched over 16 blocks
// with every input held still; where the state sent before a block and
// after it both say still, no sample of the block may differ from the one
// before it.
void check_output_states(CheckContext& c) {
    auto instance = held_still(c);
    const std::vector<const Port*> outputs = instance->ports().of(SESlotRole::audio_output);
    std::vector<float> last(outputs.size());
    for (int block = 0; block < 16; ++block) {
        std::vector<state_type> before;
        for (const Port* port : outputs) before.push_back(instance->pin_status(port->slot));
        instance->run(1024);
        for (size_t o = 0; o < outputs.size(); ++o) {
            const float* out = instance->buffer(outputs[o]->slot);
            const bool still = before[o] != STATE_STREAMING && instance->pin_status(outputs[o]->slot) != STATE_STREAMING;
            for (int32_t i = block == 0 ? 1 : 0; i < 1024 && still; ++i) {
                const float previous = i == 0 ? last[o] : out[i - 1];
                if (bits_of(out[i]) != bits_of(previous))
                    fail(outputs[o]->name() + " moves at sample " + std::to_string(block * 1024 + i) + " while its state says " +
                         state_name(instance->pin_status(outputs[o]->slot)) +
                         ": a module it feeds sleeps on a stale sample (a generator sends STATE_STREAMING)");
            }
            last[o] = out[1023];
        }
    }
}

// The values a host may write into a value pin: its default, the ends of
// the range its description gives ("range LOW,HIGH") and past them, zero,
// the type's extremes, and not a number.
static std::vector<double> values_to_send(const PinDescription& pin) {
    std::vector<double> values{0.0, -1.0, 1.0, 1e9, -1e9, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()};
    if (pin.hasDefault()) values.insert(values.begin(), pin.default_number.value);
    if (pin.range.given && pin.range.ok) {
        const double low = pin.range.low, high = pin.range.high;
        const double step = std::max(1.0, std::fabs(high - low));
        for (double v : {low, high, (low + high) / 2, low - step, high + step}) values.push_back(v);
    }
    return values;
}

void check_value_pins(CheckContext& c) {
    auto instance = opened(c, 1024);
    std::vector<const Port*> pins;
    for (const Port* port : instance->ports().of(SESlotRole::control_input))
        if (port->description.variable_address != nullptr) pins.push_back(port);
    if (pins.empty()) {
        c.info.push_back("no value inputs: nothing to set");
        return;
    }
    instance->set_block_size(256);
    int sent = 0;
    for (const Port* port : pins) {
        for (double value : values_to_send(port->description)) {
            char line[128];
            std::snprintf(line, sizeof line, "slot %d (\"%s\") set to %g", port->slot, port->name().c_str(), value);
            c.trace.add(line);
            instance->set_value(port->slot, value);
            fill_audio(*instance, c.random, 1024);
            instance->run(512);
            hold_inputs(*instance, c.random, 1024);
            instance->run(512);
            ++sent;
        }
    }
    c.info.push_back(std::to_string(pins.size()) + " value input(s); " + std::to_string(sent) +
                     " values sent across and past their ranges, each followed by blocks");
}

void check_speed(CheckContext& c) {
    auto instance = opened(c, 1024);
    fill_audio(*instance, c.random, 1024);
    std::vector<double> runs;
    for (int repetition = 0; repetition < 7; ++repetition) {
        const auto start = std::chrono::steady_clock::now();
        for (int call = 0; call < 200; ++call) instance->process(0, 1024);
        runs.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                       (200.0 * 1024));
    }
    std::sort(runs.begin(), runs.end());
    char text[128];
    std::snprintf(text, sizeof text, "%.3f ns per sample at 1024-sample blocks; %.4f %% of real time at 44.1 kHz",
                  runs[3], runs[3] * 44100.0 / 1e9 * 100.0);
    c.info.push_back(text);
    const std::string note = emulated_timing_note();
    if (!note.empty()) c.info.push_back(note);
}

}  // namespace sehost::validate
