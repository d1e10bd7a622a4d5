// The fuzz targets' oracle for a face: what our host computes from the
// same input samples, every audio input streaming, each control of an
// audio pin holding its value at each sample, the run cut where a value
// pin changes (which is set there). For a formula module (no memory) a
// face's every output sample must equal it, bit for bit. Where the DAW's
// bypass is engaged or fading, the face crossfades to its inputs: the
// oracle follows the same fade, switched where the host switched it.
#pragma once

#include <algorithm>
#include <vector>

#include "fuzz_input.h"
#include "host_instance.h"
#include "se_bypass.h"
#include "se_module_facts.h"
#include "se_parameters.h"

struct FaceRun {
    std::vector<int32_t> inputs, outputs;           // the slots of the audio buses
    std::vector<const std::vector<float>*> samples;  // per input bus: its samples, or null for silence
    std::vector<std::vector<float>> values;          // per parameter: its value at each sample
};

// Whether a value pin's control takes another value at sample `at`.
inline bool seValuePinMoves(const std::vector<seface::Parameter>& parameters, const std::vector<std::vector<float>>& values,
                            int32_t at) {
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].datatype == PLUG_AUDIO) continue;
        if (bits_of(values[i][static_cast<size_t>(at)]) != bits_of(values[i][static_cast<size_t>(at - 1)])) return true;
    }
    return false;
}

// Our host's outputs, per output bus, for `samples` of a run; `make` makes
// the module's instance, `slots` is the face's slot count.
template <class Make>
std::vector<std::vector<float>> seOracleOutputs(Make&& make, int32_t slots, int32_t room,
                                                const std::vector<seface::Parameter>& parameters, const FaceRun& run,
                                                int32_t samples) {
    host::InstanceOptions options;
    options.buffer_samples = room;
    options.pin_count = slots;
    host::Instance ours(make, options);
    ours.open();
    ours.set_block_size(samples);
    for (int32_t slot : run.inputs) ours.post_pin_state(slot, STATE_STREAMING, 0);
    for (const seface::Parameter& p : parameters)
        if (p.datatype == PLUG_AUDIO) ours.post_pin_state(p.slot, STATE_STREAMING, 0);
    std::vector<std::vector<float>> expected(run.outputs.size(), std::vector<float>(static_cast<size_t>(samples)));
    for (int32_t from = 0; from < samples;) {
        int32_t to = from + 1;
        while (to < samples && !seValuePinMoves(parameters, run.values, to)) ++to;
        for (size_t b = 0; b < run.inputs.size(); ++b) {
            float* buffer = ours.buffer(run.inputs[b]);
            if (run.samples[b] != nullptr) std::copy(run.samples[b]->begin() + from, run.samples[b]->begin() + to, buffer);
            else std::fill(buffer, buffer + (to - from), 0.0f);
        }
        for (size_t i = 0; i < parameters.size(); ++i) {
            if (parameters[i].datatype == PLUG_AUDIO)
                std::copy(run.values[i].begin() + from, run.values[i].begin() + to, ours.buffer(parameters[i].slot));
            else if (from == 0 || seValuePinMoves(parameters, run.values, from))
                ours.set_value(parameters[i].slot, run.values[i][static_cast<size_t>(from)]);
        }
        ours.run(to - from);
        for (size_t b = 0; b < run.outputs.size(); ++b)
            std::copy(ours.buffer(run.outputs[b]), ours.buffer(run.outputs[b]) + (to - from), expected[b].begin() + from);
        from = to;
    }
    return expected;
}

// The bypass as a face's host has set it: engaged at once (no fade) when
// the instance starts, an activation after a pause included; a switch in a
// call at its sample; one between calls (a state, a flush) at the next
// call's first sample.
class BypassOracle {
public:
    BypassOracle(size_t outputs, int32_t room) : outputs_(outputs), room_(room) {}
    void start(double rate, bool on) {
        fade_.prepare(rate, room_, outputs_);
        fade_.jump(on);
    }
    void request(bool on, int32_t at) { fade_.request(on, at); }
    // The outputs of a call of `samples` over `run`'s inputs (output bus b
    // passes input bus b), once the module's samples are in `outputs`.
    void apply(const FaceRun& run, std::vector<std::vector<float>>& outputs, int32_t samples) {
        if (fade_.active()) {
            for (size_t b = 0; b < outputs.size(); ++b)
                fade_.keepDry(b, b < run.samples.size() && run.samples[b] != nullptr ? run.samples[b]->data() : nullptr, samples);
            fade_.advance(0, samples);
            for (size_t b = 0; b < outputs.size(); ++b) fade_.mix(b, outputs[b].data(), samples);
        }
        fade_.endCall(samples);
    }

private:
    size_t outputs_;
    int32_t room_;
    seface::BypassFade fade_;
};

// What a face must output for a call of `samples` over `run` (nothing for
// an empty call): our host's outputs, then the bypass, which follows the
// call either way.
template <class Make>
std::vector<std::vector<float>> seFaceExpected(Make&& make, const seface::ModuleFacts& facts, int32_t room, const FaceRun& run,
                                               int32_t samples, BypassOracle& bypass) {
    std::vector<std::vector<float>> expected;
    if (samples > 0)
        expected = seOracleOutputs(make, static_cast<int32_t>(facts.ports.size()), room, facts.parameters, run, samples);
    bypass.apply(run, expected, samples);
    return expected;
}
