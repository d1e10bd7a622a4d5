// Drives the module's CLAP plug-in (the CLAP face compiled with the module,
// entered through clap_entry as a CLAP host enters it) with a sequence of
// host actions read from the input: activation at any rate and longest
// block, process() of any length from 0 past the longest block with
// parameter events at any time (past the block too) with any value (NaN,
// far outside the range, another event space), inputs marked constant,
// flush() between calls, and state blobs of any bytes in any chunks. The
// oracle, for a formula module (no memory): after every call, each output
// equals, bit for bit (any NaN equals any NaN), what our host computes from
// the same input samples with each control's value in effect at each
// sample, and the bypass crossfading to the inputs where it is engaged,
// under the same rule for subnormal numbers; a constant mask marks only
// zeros; a refused state changes no parameter.
// AddressSanitizer and UndefinedBehaviorSanitizer watch everything else.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Module.h"
#include "clap_host.h"
#include "face_oracle.h"
#include "fuzz_input.h"
#include "host_instance.h"
#include "se_denormals.h"
#include "se_face_driver.h"
#include "se_module_facts.h"
#include "se_parameters.h"
#include "se_port_plan.h"

extern "C" const clap_plugin_entry_t clap_entry;

namespace {

using seface::Parameter;

constexpr int32_t kMostSamples = 5000;

[[noreturn]] void finding(const char* what, int a = 0, int b = 0) {
    std::fprintf(stderr, "finding: %s (%d, %d)\n", what, a, b);
    std::abort();
}

Module* make(HostCallback callback, void* host_ptr) { return new Module(callback, host_ptr); }

const claptest::Library& library() {
    static const claptest::Library linked(&clap_entry);
    return linked;
}

class Driver {
public:
    explicit Driver(FuzzInput& in)
        : in_(in), facts_(seface::moduleFacts()), parameters_(facts_.settable), longest_(in.byte() % 4 * 1100),
          rate_(rates()[in.byte() % 6]), plugin_(library(), longest_, rate_), bypass_(facts_.outputs.size(), kMostSamples) {
        for (const Parameter& p : parameters_) plain_.push_back(p.default_plain);
        if (plugin_.ready()) bypass_.start(rate_, bypassed());
    }
    bool alive() const { return plugin_.ready(); }

    void step() {
        switch (in_.byte() % 8) {
        case 0: flush(); break;
        case 1: setState(); break;
        case 2:
            plugin_.plugin->stop_processing(plugin_.plugin);
            plugin_.plugin->deactivate(plugin_.plugin);
            rate_ = rates()[in_.byte() % 6];
            plugin_.active = plugin_.plugin->activate(plugin_.plugin, rate_, 1, 1 + in_.byte() % 4 * 1100) &&
                             plugin_.plugin->start_processing(plugin_.plugin);
            if (plugin_.active) bypass_.start(rate_, bypassed());
            break;
        default: process(); break;
        }
    }

private:
    static const double* rates() {
        static const double table[] = {44100, 48000, 1, 96000, 0, -1};
        return table;
    }

    // A value as the plug-in takes it; false for none (NaN).
    bool held(size_t i, double value, double& plain) const {
        if (std::isnan(value)) return false;
        const Parameter& p = parameters_[i];
        plain = std::clamp(value, p.minimum, p.maximum);
        if (p.steps > 0) plain = std::round(plain);
        return true;
    }
    // The DAW's bypass: the last parameter, where the module has one.
    bool isBypass(size_t i) const { return facts_.has_bypass && i == parameters_.size() - 1; }
    bool bypassed() const { return facts_.has_bypass && seface::Driver::bypassed(plain_.back()); }
    double anyValue(size_t i) {
        const Parameter& p = parameters_[i];
        const uint8_t how = in_.byte();
        return how % 4 == 0 ? in_.any_float() : p.minimum + (p.maximum - p.minimum) * (in_.byte() / 200.0 - 0.1);
    }

    void flush() {
        if (parameters_.empty()) return;
        claptest::Events events;
        for (int n = in_.byte() % 4; n > 0; --n) {
            const size_t i = in_.byte() % parameters_.size();
            const double value = anyValue(i);
            events.add(parameters_[i].id, in_.byte(), value);
            double plain;
            if (!held(i, value, plain)) continue;
            plain_[i] = plain;
            if (isBypass(i)) bypass_.request(bypassed(), 0);
        }
        const clap_input_events_t list = events.list();
        claptest::Sent sent;
        const clap_output_events_t out = sent.list();
        plugin_.params->flush(plugin_.plugin, &list, &out);
        checkValues("flush");
    }

    void setState() {
        std::vector<uint8_t> blob;
        if (in_.byte() & 1) {
            blob = plugin_.state();
            if (!blob.empty()) blob[in_.byte() % blob.size()] ^= in_.byte();
        }
        for (int n = in_.byte() % 16; n > 0; --n) blob.push_back(in_.byte());
        const std::vector<double> before = plain_;
        const bool taken = plugin_.setState(blob, 1 + in_.byte() % 40);
        std::vector<double> now = plain_;
        if (!seface::readStateBlob(plugin_.state(), parameters_, now)) finding("the state written is unreadable");
        if (!taken && now != before) finding("a refused state changed a parameter");
        plain_ = now;
        if (taken) bypass_.request(bypassed(), 0);
        checkValues("state");
    }

    void checkValues(const char* when) {
        for (size_t i = 0; i < parameters_.size(); ++i)
            if (plugin_.value(parameters_[i].id) != plain_[i]) finding(when, static_cast<int>(i));
    }

    void process() {
        const uint8_t kind = in_.byte();
        const int32_t samples = kind % 8 == 0 ? static_cast<int32_t>(in_.word() % (kMostSamples + 1)) : in_.byte() % 130;
        std::vector<bool> constant(facts_.inputs.size());
        for (size_t b = 0; b < facts_.inputs.size(); ++b) {
            constant[b] = in_.byte() % 4 == 0;
            const float first = in_.empty() ? 0.25f : in_.any_float();
            plugin_.inputs[b].assign(static_cast<size_t>(samples), first);
            if (!constant[b])
                for (float& x : plugin_.inputs[b]) x = in_.empty() ? 0.25f : in_.any_float();
        }
        for (auto& out : plugin_.outputs) out.assign(static_cast<size_t>(samples) + 1, 0.0f);
        // Events in time order (as CLAP lists them), any value, some not ours.
        claptest::Events events;
        std::vector<std::vector<float>> values(parameters_.size());
        for (size_t i = 0; i < parameters_.size(); ++i) values[i].assign(static_cast<size_t>(samples), static_cast<float>(plain_[i]));
        for (int n = parameters_.empty() ? 0 : in_.byte() % 4; n > 0; --n) {
            const size_t i = in_.byte() % parameters_.size();
            const uint32_t time = in_.word() % 6000;
            const double value = anyValue(i);
            const bool ours = in_.byte() % 8 != 0;
            events.add(parameters_[i].id, time, value, ours ? CLAP_CORE_EVENT_SPACE_ID : 0xb33f);
        }
        events.sortByTime();
        for (const clap_event_param_value_t& e : events.values) {
            size_t i = 0;
            while (parameters_[i].id != e.param_id) ++i;  // every event names one of ours
            double plain;
            if (e.header.space_id != CLAP_CORE_EVENT_SPACE_ID || !held(i, e.value, plain)) continue;
            plain_[i] = plain;
            const size_t at = std::min<size_t>(e.header.time, static_cast<size_t>(std::max(samples - 1, 0)));
            if (isBypass(i)) bypass_.request(bypassed(), static_cast<int32_t>(at));
            std::fill(values[i].begin() + static_cast<std::ptrdiff_t>(at), values[i].end(), static_cast<float>(plain));
        }
        const clap_process_status status = plugin_.process(0, samples, &events, nullptr, constant);
        if (status == CLAP_PROCESS_ERROR) finding("process refused", samples);
        for (size_t b = 0; b < facts_.outputs.size(); ++b) {
            if (plugin_.outputs[b][static_cast<size_t>(samples)] != 0.0f) finding("wrote past the block", static_cast<int>(b));
            if ((plugin_.constant_masks[b] & 1u) != 0)
                for (int32_t i = 0; i < samples; ++i)
                    if (plugin_.outputs[b][static_cast<size_t>(i)] != 0.0f) finding("a constant mask on sound", static_cast<int>(b), i);
        }
        checkValues("process");
        if (SE_FUZZ_STATELESS) compare(values, samples);
    }

    // Our host over the same inputs, run with subnormal numbers flushed,
    // as the face runs, its outputs flushed the same way.
    void compare(const std::vector<std::vector<float>>& values, int32_t samples) {
        const SEFlushDenormals flushed;
        FaceRun run{facts_.inputs, facts_.outputs, {}, values};
        for (const std::vector<float>& in : plugin_.inputs) run.samples.push_back(&in);
        std::vector<std::vector<float>> expected = seFaceExpected(
            [](HostCallback c, void* h) { return make(c, h)->getAeffect(); }, facts_, kMostSamples, run, samples, bypass_);
        for (size_t b = 0; b < expected.size(); ++b) {
            seFlushSubnormals(expected[b].data(), samples);
            for (int32_t i = 0; i < samples; ++i)
                if (!same_bits(plugin_.outputs[b][static_cast<size_t>(i)], expected[b][static_cast<size_t>(i)]))
                    finding("CLAP output differs from our host", static_cast<int>(b), i);
        }
    }

    FuzzInput& in_;
    const seface::ModuleFacts& facts_;
    const std::vector<Parameter>& parameters_;  // what the host sets: the controls, then any bypass
    uint32_t longest_;
    double rate_;
    claptest::Plugin plugin_;
    BypassOracle bypass_;
    std::vector<double> plain_;  // each parameter's value now
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    Driver driver(in);
    while (driver.alive() && !in.empty()) driver.step();
    return 0;
}
