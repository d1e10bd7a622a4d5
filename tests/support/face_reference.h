// What our host makes of the same inputs a format's face was given: the
// reference every face's bits are held to. Every audio input streams; each
// control is static at its plain value from sample 0 and moves at the
// samples a run says; the run is cut in blocks of the same length as the
// face's calls, and at every move.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "se_parameters.h"
#include "se_port_plan.h"
#include "test_host.h"

namespace facetest {

// From `sample` on, each parameter holds its value in `plain`.
struct Move {
    int32_t sample;
    std::vector<double> plain;
};

template <class M>
struct Reference {
    Reference(const std::vector<seface::Port>& layout, const std::vector<seface::Parameter>& parameters, int32_t room)
        : layout_(layout), parameters_(parameters), room_(std::max(room, 1)), h(options(layout, room_)) {
        h.host->set_sample_rate(44100.0f);
        h.host->set_block_size(4096);
        h.host->open();
    }
    void set(const seface::Parameter& p, double value) {
        const float plain = static_cast<float>(value);
        if (p.datatype == PLUG_AUDIO) {
            std::fill(h.host->buffer(p.slot), h.host->buffer(p.slot) + room_, plain);
            h.host->post_pin_state(p.slot, STATE_STATIC, h.host->sample_clock());
        } else {
            h.host->set_value(p.slot, plain);
        }
    }
    void setAll(const std::vector<double>& plain) {
        for (size_t i = 0; i < parameters_.size(); ++i) set(parameters_[i], plain[i]);
    }
    // The slots of the audio ports of one direction, in order.
    std::vector<int32_t> slots(SESlotRole role) const {
        std::vector<int32_t> found;
        for (const seface::Port& port : layout_)
            if (port.kind == role) found.push_back(port.slot);
        return found;
    }

    // Runs `inputs` (one per audio input) through, in blocks of `block`,
    // the moves made at their samples; the outputs, one per audio output.
    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& inputs, int32_t samples,
                                        const std::vector<Move>& moves, int32_t block) {
        const std::vector<int32_t> ins = slots(SESlotRole::audio_input), outs = slots(SESlotRole::audio_output);
        for (int32_t slot : ins) h.host->post_pin_state(slot, STATE_STREAMING, 0);
        std::vector<std::vector<float>> outputs(outs.size(), std::vector<float>(static_cast<size_t>(samples)));
        size_t next = 0;
        for (int32_t done = 0; done < samples;) {
            for (; next < moves.size() && moves[next].sample <= done; ++next) setAll(moves[next].plain);
            int32_t length = std::min(block - done % block, samples - done);
            if (next < moves.size()) length = std::min(length, moves[next].sample - done);
            for (size_t b = 0; b < ins.size(); ++b)
                std::copy(inputs[b].begin() + done, inputs[b].begin() + done + length, h.host->buffer(ins[b]));
            h.host->run(length);
            for (size_t b = 0; b < outs.size(); ++b)
                std::copy(h.host->buffer(outs[b]), h.host->buffer(outs[b]) + length, outputs[b].begin() + done);
            done += length;
        }
        return outputs;
    }

private:
    static host::InstanceOptions options(const std::vector<seface::Port>& layout, int32_t room) {
        host::InstanceOptions o;
        o.buffer_samples = room;
        o.pin_count = static_cast<int32_t>(layout.size());
        return o;
    }
    std::vector<seface::Port> layout_;
    std::vector<seface::Parameter> parameters_;
    int32_t room_;

public:
    TestHost<M> h;
};

}  // namespace facetest
