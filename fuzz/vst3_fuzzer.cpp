// Drives the module's VST3 plug-in (the VST3 face compiled with the module,
// entered through GetPluginFactory as a VST3 host enters it) with a
// sequence of host actions read from the input: set-ups at any rate and
// longest block, activation on and off, buses switched on and off,
// process() of any length from 0 past the longest block, parameter points
// at any offset with any value (NaN, far outside 0..1), and state blobs of
// any bytes. The oracle, for a formula module (no memory): after every
// call, each output of a bus that is on equals, bit for bit (any NaN equals
// any NaN), what our host computes from the same input samples with each
// control's value in effect at each sample.
// AddressSanitizer and UndefinedBehaviorSanitizer watch everything else.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Module.h"
#include "fuzz_input.h"
#include "host_instance.h"
#include "se_port_plan.h"
#include "se_vst3_parameters.h"
#include "vst3_host.h"

extern "C" Steinberg_IPluginFactory* GetPluginFactory();

namespace {

using seface::Parameter;

constexpr int32_t kMostSamples = 5000;

[[noreturn]] void finding(const char* what, int a = 0, int b = 0) {
    std::fprintf(stderr, "finding: %s (%d, %d)\n", what, a, b);
    std::abort();
}

bool same_bits(float a, float b) { return (a != a && b != b) || bits_of(a) == bits_of(b); }

Module* make(HostCallback callback, void* host_ptr) { return new Module(callback, host_ptr); }

std::vector<seface::Port> ports() {
    sehost::Instance instance([](HostCallback c, void* h) { return make(c, h)->getAeffect(); });
    return seface::portPlan(instance.descriptions(), seface::portDeclarations(sePinRowsOf<Module>()));
}

class Driver {
public:
    explicit Driver(FuzzInput& in)
        : in_(in), ports_(ports()), parameters_(seface::parameters(ports_)),
          plugin_(factoryLibrary(), 1 + in.byte() % 4 * 1100, rates()[in.byte() % 6]) {
        for (const Parameter& p : parameters_) plain_.push_back(p.default_plain);
        for (const auto& port : ports_) {
            if (port.kind == SESlotRole::audio_input) inputs_.push_back(port.slot);
            if (port.kind == SESlotRole::audio_output) outputs_.push_back(port.slot);
        }
        input_on_.assign(inputs_.size(), true);
        output_on_.assign(outputs_.size(), true);
    }
    bool alive() const { return plugin_.ready(); }

    void step() {
        switch (in_.byte() % 8) {
        case 0: toggleBus(); break;
        case 1: setState(); break;
        case 2:
            plugin_.component->lpVtbl->setActive(plugin_.component, 0);
            plugin_.component->lpVtbl->setActive(plugin_.component, 1);
            break;
        default: process(); break;
        }
    }

private:
    static const double* rates() {
        static const double table[] = {44100, 48000, 1, 96000, 0, -1};
        return table;
    }
    // The face linked into this program, as a host's library.
    static const vst3test::Library& factoryLibrary() {
        static const vst3test::Library library(GetPluginFactory());
        return library;
    }

    void toggleBus() {
        const bool input = in_.byte() & 1;
        const auto count = static_cast<int32_t>(input ? inputs_.size() : outputs_.size());
        if (count == 0) return;
        const int32_t bus = in_.byte() % count;
        const bool on = in_.byte() & 1;
        plugin_.component->lpVtbl->activateBus(plugin_.component, Steinberg_Vst_MediaTypes_kAudio,
                                               input ? Steinberg_Vst_BusDirections_kInput : Steinberg_Vst_BusDirections_kOutput,
                                               bus, on);
        (input ? input_on_ : output_on_)[static_cast<size_t>(bus)] = on;
    }

    void setState() {
        std::vector<uint8_t> blob;
        if (in_.byte() & 1) {
            blob = plugin_.state();
            if (!blob.empty()) blob[in_.byte() % blob.size()] ^= in_.byte();
        }
        for (int n = in_.byte() % 16; n > 0; --n) blob.push_back(in_.byte());
        const std::vector<double> before = plain_;
        const bool taken = plugin_.setState(blob) == Steinberg_kResultOk;
        std::vector<double> now = plain_;
        if (!seface::readStateBlob(plugin_.state(), parameters_, now)) finding("the state written is unreadable");
        if (!taken && now != before) finding("a refused state changed a parameter");
        plain_ = now;
    }

    void process() {
        const uint8_t kind = in_.byte();
        const int32_t samples = kind % 8 == 0 ? static_cast<int32_t>(in_.word() % (kMostSamples + 1)) : in_.byte() % 130;
        for (size_t b = 0; b < inputs_.size(); ++b) {
            plugin_.inputs[b].assign(static_cast<size_t>(samples), 0.0f);
            for (float& x : plugin_.inputs[b]) x = in_.empty() ? 0.25f : in_.any_float();
        }
        for (auto& out : plugin_.outputs) out.assign(static_cast<size_t>(samples) + 1, 0.0f);
        // Points at any offset, in any order, with any value.
        vst3test::Changes changes;
        std::vector<std::vector<float>> values(parameters_.size());
        for (size_t i = 0; i < parameters_.size(); ++i)
            values[i].assign(static_cast<size_t>(samples), static_cast<float>(plain_[i]));
        struct Point {
            int32_t at;
            size_t parameter;
            double plain;
        };
        std::vector<Point> points;
        for (int n = parameters_.empty() ? 0 : in_.byte() % 4; n > 0; --n) {
            const size_t i = in_.byte() % parameters_.size();
            const int32_t offset = static_cast<int32_t>(in_.word() % 6000) - 500;
            const uint8_t how = in_.byte();
            const double normalized = how % 4 == 0 ? in_.any_float() : how % 4 == 1 ? 1.0 / (1 + in_.byte()) : in_.byte() / 255.0;
            changes.add(parameters_[i].id, offset, normalized);
            if (normalized != normalized) continue;  // NaN: passed over
            points.push_back({std::clamp(offset, 0, std::max(samples - 1, 0)), i, sevst3::vst3ToPlain(parameters_[i], normalized)});
        }
        std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.at < b.at; });
        for (const Point& p : points) {
            plain_[p.parameter] = p.plain;
            std::fill(values[p.parameter].begin() + p.at, values[p.parameter].end(), static_cast<float>(p.plain));
        }
        if (plugin_.process(0, samples, &changes) != Steinberg_kResultOk) finding("process refused", samples);
        for (size_t b = 0; b < outputs_.size(); ++b)
            if (plugin_.outputs[b][static_cast<size_t>(samples)] != 0.0f) finding("wrote past the block", static_cast<int>(b));
        if (SE_FUZZ_STATELESS && samples > 0) compare(values, samples);
    }

    // Our host: the same input samples (a bus that is off: silence),
    // everything streaming, each control of an audio pin holding its value
    // at each sample; the run is cut where a value pin changes, which is
    // set there.
    void compare(const std::vector<std::vector<float>>& values, int32_t samples) {
        sehost::InstanceOptions options;
        options.buffer_samples = kMostSamples;
        options.pin_count = static_cast<int32_t>(ports_.size());
        sehost::Instance ours([](HostCallback c, void* h) { return make(c, h)->getAeffect(); }, options);
        ours.open();
        ours.set_block_size(samples);
        for (int32_t slot : inputs_) ours.post_pin_state(slot, STATE_STREAMING, 0);
        for (const Parameter& p : parameters_)
            if (p.datatype == PLUG_AUDIO) ours.post_pin_state(p.slot, STATE_STREAMING, 0);
        std::vector<std::vector<float>> expected(outputs_.size(), std::vector<float>(static_cast<size_t>(samples)));
        for (int32_t from = 0; from < samples;) {
            int32_t to = from + 1;
            while (to < samples && !valuePinMoves(values, to)) ++to;
            for (size_t b = 0; b < inputs_.size(); ++b) {
                float* buffer = ours.buffer(inputs_[b]);
                if (input_on_[b]) std::copy(plugin_.inputs[b].begin() + from, plugin_.inputs[b].begin() + to, buffer);
                else std::fill(buffer, buffer + (to - from), 0.0f);
            }
            for (size_t i = 0; i < parameters_.size(); ++i) {
                if (parameters_[i].datatype == PLUG_AUDIO)
                    std::copy(values[i].begin() + from, values[i].begin() + to, ours.buffer(parameters_[i].slot));
                else if (from == 0 || valuePinMoves(values, from))
                    ours.set_value(parameters_[i].slot, values[i][static_cast<size_t>(from)]);
            }
            ours.run(to - from);
            for (size_t b = 0; b < outputs_.size(); ++b)
                std::copy(ours.buffer(outputs_[b]), ours.buffer(outputs_[b]) + (to - from), expected[b].begin() + from);
            from = to;
        }
        for (size_t b = 0; b < outputs_.size(); ++b) {
            if (!output_on_[b]) continue;
            for (int32_t i = 0; i < samples; ++i)
                if (!same_bits(plugin_.outputs[b][static_cast<size_t>(i)], expected[b][static_cast<size_t>(i)]))
                    finding("VST3 output differs from our host", static_cast<int>(b), i);
        }
    }

    // Whether a value pin's control takes another value at sample `at`.
    bool valuePinMoves(const std::vector<std::vector<float>>& values, int32_t at) const {
        for (size_t i = 0; i < parameters_.size(); ++i) {
            if (parameters_[i].datatype == PLUG_AUDIO) continue;
            const float now = values[i][static_cast<size_t>(at)], before = values[i][static_cast<size_t>(at - 1)];
            if (bits_of(now) != bits_of(before)) return true;
        }
        return false;
    }

    FuzzInput& in_;
    std::vector<seface::Port> ports_;
    std::vector<Parameter> parameters_;
    vst3test::Plugin plugin_;
    std::vector<int32_t> inputs_, outputs_;  // the slots of the buses
    std::vector<bool> input_on_, output_on_;
    std::vector<double> plain_;              // each parameter's value now
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    Driver driver(in);
    while (driver.alive() && !in.empty()) driver.step();
    return 0;
}
