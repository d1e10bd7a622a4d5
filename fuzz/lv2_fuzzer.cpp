// Drives the module's LV2 plug-in (the LV2 adapter compiled with the
// module, entered through lv2_descriptor as an LV2 host enters it) with a
// sequence of LV2 host actions read from the input: instantiate at any
// rate, ports connected, moved to other buffers or offsets, aliased
// in place and left null, control values of any bits (NaN, infinities,
// far outside their range), run() of any length from 0 past the adapter's
// own block, deactivate and activate again, the lv2:enabled port (after
// the module's) at any value too. The oracle, for a formula module (no
// memory): after every run, each audio output equals, bit for bit (any NaN
// equals any NaN), what our host computes from the same input samples and
// control values with the same module, crossfaded to the inputs as the
// enabled port switches the bypass.
// AddressSanitizer and UndefinedBehaviorSanitizer watch everything else.
#include <lv2/core/lv2.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "Module.h"
#include "face_oracle.h"
#include "fuzz_input.h"
#include "host_instance.h"
#include "se_face_driver.h"
#include "se_module_facts.h"
#include "se_this_module.h"
#include "se_port_plan.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {


constexpr uint32_t kMostSamples = 5000;  // past the adapter's stretch of 4096
constexpr uint32_t kRoom = kMostSamples + 64;

[[noreturn]] void finding(const char* what, int a = 0, int b = 0) {
    std::fprintf(stderr, "finding: %s (%d, %d)\n", what, a, b);
    std::abort();
}

// The module's ports as the adapter lays them out.
std::vector<seface::Port> lv2Ports() {
    host::Instance instance([](HostCallback callback, void* host_ptr) {
        return (new Module(callback, host_ptr))->getAeffect();
    });
    return seface::portPlan(instance.descriptions(),
                                 seface::portDeclarations(sePinRowsOf<Module>()));
}

class Driver {
public:
    explicit Driver(FuzzInput& in)
        : in_(in), ports_(lv2Ports()), enabled_(seface::moduleFacts().has_bypass ? ports_.size() : kNoPort),
          descriptor_(lv2_descriptor(0)), bypass_(outputBuses().size(), static_cast<int32_t>(kMostSamples)) {
        const size_t count = ports_.size() + (enabled_ != kNoPort ? 1 : 0);
        audio_.assign(2, std::vector<float>(kRoom, 0.0f));
        controls_.assign(count * 2, 0.0f);
        where_.assign(count, nullptr);
        static const double rates[] = {44100, 48000, 96000, 1, 0, -1, 1e12, 8000};
        rate_ = rates[in_.byte() % 8];
        handle_ = descriptor_->instantiate(descriptor_, rate_, "", nullptr);
        if (handle_ != nullptr) descriptor_->activate(handle_);
    }
    ~Driver() {
        if (handle_ != nullptr) {
            descriptor_->deactivate(handle_);
            descriptor_->cleanup(handle_);
        }
    }
    bool alive() const { return handle_ != nullptr; }

    void step() {
        switch (in_.byte() % 6) {
        case 0: connect(); break;
        case 1: set_control(); break;
        case 2: fill_audio(); break;
        case 3:
            descriptor_->deactivate(handle_);
            descriptor_->activate(handle_);
            activated_ = true;
            break;
        default: run(); break;
        }
    }

private:
    // A port to a buffer of ours at an offset, to another port's buffer (in
    // place), or to nothing.
    void connect() {
        const uint32_t p = in_.byte() % where_.size();
        const uint8_t how = in_.byte();
        float* data = nullptr;
        const bool audio = isAudio(p);
        if (how % 4 == 0) data = nullptr;
        else if (!audio) data = &controls_[2 * p + (how & 1)];
        else if (how % 4 == 3) data = where_[in_.byte() % where_.size()];  // in place, or whatever that port has
        else data = audio_[how & 1].data() + in_.byte() % 64;
        const bool is_control_cell = data != nullptr && data >= controls_.data() && data < controls_.data() + controls_.size();
        if (audio && is_control_cell) data = nullptr;  // a one-float cell is no audio buffer
        if (!audio && data != nullptr && !is_control_cell) data = &controls_[2 * p];
        where_[p] = data;
        descriptor_->connect_port(handle_, p, data);
    }

    void set_control() {
        const uint32_t p = in_.byte() % where_.size();
        const float scale = (in_.byte() & 1) ? 1.0f : 1e6f;
        controls_[2 * p + (in_.byte() & 1)] = in_.any_float() * scale;
    }

    void fill_audio() {
        std::vector<float>& buffer = audio_[in_.byte() & 1];
        const uint32_t from = in_.word() % kRoom;
        for (uint32_t i = from; i < kRoom && !in_.empty() && i < from + 256; ++i) buffer[i] = in_.any_float();
    }

    void run() {
        const uint8_t kind = in_.byte();
        const uint32_t samples = kind % 8 == 0 ? in_.word() % (kMostSamples + 1) : in_.byte() % 130;
        // The inputs as they stand before the run (an output in place overwrites them).
        std::vector<std::vector<float>> inputs(ports_.size());
        for (size_t p = 0; p < ports_.size(); ++p) {
            const seface::Port& port = ports_[p];
            if (port.kind == SESlotRole::audio_input) {
                inputs[p].assign(samples, 0.0f);
                if (where_[p] != nullptr) std::copy(where_[p], where_[p] + samples, inputs[p].begin());
            } else if (port.kind == SESlotRole::control_input) {
                const float value = where_[p] != nullptr ? *where_[p] : static_cast<float>(port.default_value);
                inputs[p].assign(samples, value);
            }
        }
        descriptor_->run(handle_, samples);
        if (!SE_FUZZ_STATELESS || samples == 0) return;  // a run of nothing changes nothing
        // The enabled port off engages the bypass: where it stands at the
        // first run after an activation, with a fade when it moves.
        const bool bypassed = enabled_ != kNoPort && where_[enabled_] != nullptr && !(*where_[enabled_] >= 0.5f);
        if (activated_) bypass_.start(rate_, bypassed);
        else bypass_.request(bypassed, 0);
        activated_ = false;
        // A run LV2 leaves undefined is checked for its safety only, not its bits.
        compare(inputs, samples, run_is_defined(samples));
    }

    bool isAudio(size_t p) const {
        return p < ports_.size() && (ports_[p].kind == SESlotRole::audio_input || ports_[p].kind == SESlotRole::audio_output);
    }
    std::vector<size_t> outputBuses() const {
        std::vector<size_t> found;
        for (size_t p = 0; p < ports_.size(); ++p)
            if (ports_[p].kind == SESlotRole::audio_output) found.push_back(p);
        return found;
    }

    // Whether LV2 defines the run's outputs: no output shares memory with
    // another output, or with an input a few samples apart (in place, at
    // the very same address, is allowed). Otherwise an output overwrites
    // what the module has yet to read, or another output's samples.
    bool run_is_defined(uint32_t samples) const {
        for (size_t o = 0; o < ports_.size(); ++o) {
            const float* out = where_[o];
            if (ports_[o].kind != SESlotRole::audio_output || out == nullptr) continue;
            for (size_t p = 0; p < ports_.size(); ++p) {
                const float* other = where_[p];
                const bool input = ports_[p].kind == SESlotRole::audio_input;
                if (p == o || other == nullptr || (input && other == out)) continue;
                if (!input && ports_[p].kind != SESlotRole::audio_output) continue;
                if (other < out + samples && out < other + samples) return false;
            }
        }
        return true;
    }

    // Our host, given the same input samples, every audio input streaming
    // and every value pin set to its control's value; then the bypass.
    void compare(const std::vector<std::vector<float>>& inputs, uint32_t samples, bool defined) {
        FaceRun run;
        for (size_t p = 0; p < ports_.size(); ++p)
            if (ports_[p].kind == SESlotRole::audio_input) run.samples.push_back(&inputs[p]);
        if (!defined) {
            std::vector<std::vector<float>> none;
            bypass_.apply(run, none, static_cast<int32_t>(samples));
            return;
        }
        host::InstanceOptions options;
        options.buffer_samples = static_cast<int32_t>(kMostSamples);
        options.pin_count = static_cast<int32_t>(ports_.size());
        host::Instance ours([](HostCallback callback, void* host_ptr) { return (new Module(callback, host_ptr))->getAeffect(); },
                              options);
        ours.open();
        ours.set_block_size(static_cast<int32_t>(samples));
        for (size_t p = 0; p < ports_.size(); ++p) {
            if (inputs[p].empty()) continue;
            if (ports_[p].datatype != PLUG_AUDIO) {
                ours.set_value(ports_[p].slot, inputs[p][0]);
                continue;
            }
            std::copy(inputs[p].begin(), inputs[p].end(), ours.buffer(ports_[p].slot));
            ours.post_pin_state(ports_[p].slot, STATE_STREAMING, 0);
        }
        ours.run(static_cast<int32_t>(samples));
        const std::vector<size_t> outputs = outputBuses();
        std::vector<std::vector<float>> expected;
        for (size_t p : outputs) expected.emplace_back(ours.buffer(ports_[p].slot), ours.buffer(ports_[p].slot) + samples);
        bypass_.apply(run, expected, static_cast<int32_t>(samples));
        for (size_t b = 0; b < outputs.size(); ++b) {
            const size_t p = outputs[b];
            if (where_[p] == nullptr) continue;
            for (uint32_t i = 0; i < samples; ++i)
                if (!same_bits(where_[p][i], expected[b][i])) finding("LV2 output differs from our host", static_cast<int>(p), static_cast<int>(i));
        }
    }

    static constexpr size_t kNoPort = ~size_t{0};

    FuzzInput& in_;
    std::vector<seface::Port> ports_;
    size_t enabled_;  // the lv2:enabled port, or kNoPort
    const LV2_Descriptor* descriptor_;
    LV2_Handle handle_ = nullptr;
    double rate_ = 0.0;
    BypassOracle bypass_;
    bool activated_ = true;  // no run since the last activation
    std::vector<std::vector<float>> audio_;  // two audio buffers the ports point into
    std::vector<float> controls_;            // two cells per port for control values
    std::vector<float*> where_;              // what each port is connected to
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    Driver driver(in);
    while (driver.alive() && !in.empty()) driver.step();
    return 0;
}
