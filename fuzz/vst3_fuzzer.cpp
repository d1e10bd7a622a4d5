// Drives the module's VST3 plug-in (the VST3 face compiled with the module,
// entered through GetPluginFactory as a VST3 host enters it) with a
// sequence of host actions read from the input: set-ups at any rate and
// longest block, activation on and off, buses switched on and off,
// process() of any length from 0 past the longest block, parameter points
// at any offset with any value (NaN, far outside 0..1), and state blobs of
// any bytes. The oracle, for a formula module (no memory): after every
// call, each output of a bus that is on equals, bit for bit (any NaN equals
// any NaN), what our host computes from the same input samples with each
// control's value in effect at each sample, and the bypass crossfading to
// the inputs where it is engaged.
// AddressSanitizer and UndefinedBehaviorSanitizer watch everything else.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Module.h"
#include "face_oracle.h"
#include "fuzz_input.h"
#include "host_instance.h"
#include "se_face_driver.h"
#include "se_module_facts.h"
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

Module* make(HostCallback callback, void* host_ptr) { return new Module(callback, host_ptr); }

class Driver {
public:
    explicit Driver(FuzzInput& in)
        : in_(in), facts_(seface::moduleFacts()), parameters_(facts_.settable), longest_(1 + in.byte() % 4 * 1100),
          rate_(rates()[in.byte() % 6]), plugin_(factoryLibrary(), longest_, rate_),
          bypass_(facts_.outputs.size(), kMostSamples) {
        for (const Parameter& p : parameters_) plain_.push_back(p.default_plain);
        input_on_.assign(facts_.inputs.size(), true);
        output_on_.assign(facts_.outputs.size(), true);
        // A rate the set-up refuses leaves the face at its own.
        if (!seface::rateAccepted(rate_)) rate_ = 44100.0;
        bypass_.start(rate_, bypassed());
    }
    bool alive() const { return plugin_.ready(); }

    void step() {
        switch (in_.byte() % 8) {
        case 0: toggleBus(); break;
        case 1: setState(); break;
        case 2:
            plugin_.component->lpVtbl->setActive(plugin_.component, 0);
            plugin_.component->lpVtbl->setActive(plugin_.component, 1);
            bypass_.start(rate_, bypassed());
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

    // The DAW's bypass: the last parameter, where the module has one.
    bool isBypass(size_t i) const { return facts_.has_bypass && i == parameters_.size() - 1; }
    bool bypassed() const { return facts_.has_bypass && seface::Driver::bypassed(plain_.back()); }

    void toggleBus() {
        const bool input = in_.byte() & 1;
        const auto count = static_cast<int32_t>(input ? facts_.inputs.size() : facts_.outputs.size());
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
        if (taken) bypass_.request(bypassed(), 0);
    }

    void process() {
        const uint8_t kind = in_.byte();
        const int32_t samples = kind % 8 == 0 ? static_cast<int32_t>(in_.word() % (kMostSamples + 1)) : in_.byte() % 130;
        for (size_t b = 0; b < facts_.inputs.size(); ++b) {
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
            const Point point{std::clamp(offset, 0, std::max(samples - 1, 0)), i, sevst3::vst3ToPlain(parameters_[i], normalized)};
            points.push_back(point);
            if (isBypass(i)) bypass_.request(seface::Driver::bypassed(point.plain), point.at);
        }
        std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.at < b.at; });
        for (const Point& p : points) {
            plain_[p.parameter] = p.plain;
            std::fill(values[p.parameter].begin() + p.at, values[p.parameter].end(), static_cast<float>(p.plain));
        }
        if (plugin_.process(0, samples, &changes) != Steinberg_kResultOk) finding("process refused", samples);
        for (size_t b = 0; b < facts_.outputs.size(); ++b)
            if (plugin_.outputs[b][static_cast<size_t>(samples)] != 0.0f) finding("wrote past the block", static_cast<int>(b));
        if (SE_FUZZ_STATELESS) compare(values, samples);
    }

    // Our host over the same inputs (a bus that is off: silence).
    void compare(const std::vector<std::vector<float>>& values, int32_t samples) {
        FaceRun run{facts_.inputs, facts_.outputs, {}, values};
        for (size_t b = 0; b < facts_.inputs.size(); ++b) run.samples.push_back(input_on_[b] ? &plugin_.inputs[b] : nullptr);
        std::vector<std::vector<float>> expected = seFaceExpected(
            [](HostCallback c, void* h) { return make(c, h)->getAeffect(); }, facts_, kMostSamples, run, samples, bypass_);
        for (size_t b = 0; b < expected.size(); ++b) {
            if (!output_on_[b]) continue;
            for (int32_t i = 0; i < samples; ++i)
                if (!same_bits(plugin_.outputs[b][static_cast<size_t>(i)], expected[b][static_cast<size_t>(i)]))
                    finding("VST3 output differs from our host", static_cast<int>(b), i);
        }
    }

    FuzzInput& in_;
    const seface::ModuleFacts& facts_;
    const std::vector<Parameter>& parameters_;  // what the host sets: the controls, then any bypass
    int32_t longest_;
    double rate_;
    vst3test::Plugin plugin_;
    BypassOracle bypass_;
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
