// A module compiled into the test program, driven by our host from a
// script, as a module test needs it: per-sample audio inputs, parameter
// values and input states set at given samples, and a schedule of block
// lengths. What comes out is each audio output as the host sees it (a
// sleeping module's output holding its last sample) and, for each sample,
// whether the module was asleep (not called) in the block holding it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "test_host.h"

struct DriveScript {
    struct Value {
        size_t at;     // sample index in the run
        int32_t slot;  // a value input
        double value;  // set as a host sets it: the variable, then STATE_STATIC
    };
    struct State {
        size_t at;
        int32_t slot;  // any input
        state_type state;
    };
    std::map<int32_t, std::vector<float>> audio;  // audio input slot -> its samples; the longest sets the run's length
    size_t samples = 0;  // the run's length where no audio input is longer (a generator has none)
    std::vector<Value> values;
    std::vector<State> states;
    std::vector<int32_t> blocks = {256};  // block lengths, used in turn; a change in the script splits a block
};

struct Driven {
    std::map<int32_t, std::vector<float>> outputs;  // audio output slot -> its samples
    std::vector<bool> asleep;                       // per sample
};

// Runs the script on an opened instance, from its current clock.
template <class M>
Driven drive(TestHost<M>& h, const DriveScript& script) {
    size_t length = script.samples;
    for (const auto& [slot, samples] : script.audio) length = std::max(length, samples.size());
    Driven driven;
    std::vector<int32_t> outputs;
    for (const host::Port* port : h.host->ports().of(SESlotRole::audio_output)) outputs.push_back(port->slot);
    size_t turn = 0;
    int32_t block_size = -1;
    for (size_t at = 0; at < length;) {
        for (const DriveScript::Value& v : script.values)
            if (v.at == at) h.host->set_value(v.slot, v.value);
        for (const DriveScript::State& s : script.states)
            if (s.at == at) h.host->post_pin_state(s.slot, s.state, h.host->sample_clock());
        // The host's block size follows the schedule; a block the script
        // splits is run shorter, as a host splits a block at an event.
        const int32_t block = std::max(1, std::min(script.blocks[turn++ % script.blocks.size()], h.host->buffer_samples()));
        if (block != block_size) h.host->set_block_size(block_size = block);
        size_t end = std::min(length, at + static_cast<size_t>(block));
        for (const DriveScript::Value& v : script.values)
            if (v.at > at && v.at < end) end = v.at;
        for (const DriveScript::State& s : script.states)
            if (s.at > at && s.at < end) end = s.at;
        const int32_t n = static_cast<int32_t>(end - at);
        for (const auto& [slot, samples] : script.audio) {
            float* buffer = h.host->buffer(slot);
            for (size_t i = at; i < end; ++i) buffer[i - at] = i < samples.size() ? samples[i] : 0.0f;
        }
        const int64_t calls = h.host->process_calls();
        h.host->run(n);
        for (int32_t slot : outputs)
            driven.outputs[slot].insert(driven.outputs[slot].end(), h.host->buffer(slot), h.host->buffer(slot) + n);
        driven.asleep.insert(driven.asleep.end(), static_cast<size_t>(n), h.host->process_calls() == calls);
        at = end;
    }
    return driven;
}
