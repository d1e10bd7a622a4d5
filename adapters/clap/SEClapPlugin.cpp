// The CLAP face of a module: compiled, with the module, into <name>.clap,
// which exports clap_entry only. One plug-in per file, its id the module's
// URI (what its LV2 URI and VST3 class ids are made from too). It turns
// CLAP's calls into the face driver's (se_face_driver.h):
//   - audio ports: one mono port per audio bus of the port plan;
//   - parameters: the driver's (ids, names, units, plain ranges, defaults;
//     whole-number pins stepped), the bypass flagged as the host's, value
//     outputs read-only, their changes sent at the sample they happen;
//   - process(): each parameter event posted at its sample (the driver
//     splits the block there), the buffers handed over (a constant input
//     told steady), a held zero flagged in the constant mask;
//   - state: the driver's versioned blob;
//   - no subnormal number in an output (se_denormals.h), as CLAP hosts and
//     their validator expect.
// Main-thread calls allocate; process() and flush() allocate nothing, take
// no lock and make no system call.
#include <clap/clap.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "se_denormals.h"
#include "se_face_driver.h"
#include "se_module_facts.h"

namespace {

using seface::Parameter;

const seface::ModuleFacts& facts() { return seface::moduleFacts(); }

// ---------------------------------------------------------------- the descriptor

// The features a DAW files the plug-in under, by the module's category.
const char* const kEffectFeatures[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_MONO, nullptr};
const char* const kGeneratorFeatures[] = {CLAP_PLUGIN_FEATURE_INSTRUMENT, CLAP_PLUGIN_FEATURE_SYNTHESIZER,
                                          CLAP_PLUGIN_FEATURE_MONO, nullptr};
const char* const kAnalyserFeatures[] = {CLAP_PLUGIN_FEATURE_ANALYZER, CLAP_PLUGIN_FEATURE_MONO, nullptr};

const char* const* features(seface::ModuleCategory category) {
    switch (category) {
    case seface::ModuleCategory::generator: return kGeneratorFeatures;
    case seface::ModuleCategory::analyser: return kAnalyserFeatures;
    case seface::ModuleCategory::effect: break;
    }
    return kEffectFeatures;
}

// The project's web address, or its e-mail address as the support address.
const clap_plugin_descriptor_t& descriptor() {
    static const std::string name = facts().name;
    static const std::string contact = seModuleContact;
    static const std::string url = seface::contactIsEmail(contact) ? "" : contact;
    static const std::string support = seface::contactIsEmail(contact) ? "mailto:" + contact : "";
    static const clap_plugin_descriptor_t made = {
        CLAP_VERSION_INIT,
        seModuleUri,      // id
        name.c_str(),     // name
        seModuleVendor,   // vendor
        url.c_str(),      // url
        "",               // manual_url
        support.c_str(),  // support_url
        seModuleVersion,  // version
        "",               // description
        features(facts().category),
    };
    return made;
}

void copyText(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

// ---------------------------------------------------------------- the plug-in

class ClapPlugin {
public:
    explicit ClapPlugin(const clap_host_t* host) : host_(host) {
        plugin_.desc = &descriptor();
        plugin_.plugin_data = this;
        plugin_.init = [](const clap_plugin_t* p) { return refusedIfThrown([p] { return self(p)->init(); }); };
        plugin_.destroy = [](const clap_plugin_t* p) { delete self(p); };
        plugin_.activate = [](const clap_plugin_t* p, double rate, uint32_t, uint32_t longest) {
            return refusedIfThrown([=] { return self(p)->activate(rate, longest); });
        };
        plugin_.deactivate = [](const clap_plugin_t* p) { self(p)->active_ = false; };
        plugin_.start_processing = [](const clap_plugin_t*) { return true; };
        plugin_.stop_processing = [](const clap_plugin_t*) {};
        plugin_.reset = [](const clap_plugin_t* p) { self(p)->reset(); };
        plugin_.process = [](const clap_plugin_t* p, const clap_process_t* process) { return self(p)->process(process); };
        plugin_.get_extension = [](const clap_plugin_t*, const char* id) { return extension(id); };
        plugin_.on_main_thread = [](const clap_plugin_t*) {};
    }
    const clap_plugin_t* plugin() const { return &plugin_; }
    static ClapPlugin* self(const clap_plugin_t* p) { return static_cast<ClapPlugin*>(p->plugin_data); }
    // A main-thread call that allocates (an instance made, a blob read)
    // answers false when memory runs out: no exception leaves the library.
    template <class Call>
    static bool refusedIfThrown(Call&& call) {
        try {
            return call();
        } catch (...) {
            return false;
        }
    }

    // ---- main thread
    // The instance is made now, at a rate of its own, so that flush() reaches
    // the module before the host activates it; activate() makes it again
    // for the host's rate.
    bool init() {
        if (host_->get_extension != nullptr)
            host_params_ = static_cast<const clap_host_params_t*>(host_->get_extension(host_, CLAP_EXT_PARAMS));
        if (!facts().ok || !driver_.open(kInitialRate, kInitialLongest)) return false;
        driver_.announceValues();
        driver_.deliverNow();
        tellReadouts(nullptr, 1);
        return true;
    }
    bool activate(double rate, uint32_t longest) {
        if (active_ || !seface::rateAccepted(rate) || longest < 1) return false;
        const int32_t blocks = static_cast<int32_t>(std::min<uint32_t>(longest, seface::kLongestBlock));
        // The instance init made only shows values; the first activation
        // makes the one that runs, as every face opens it.
        if (!activated_ || !driver_.openedFor(rate, blocks)) {
            if (!driver_.open(rate, blocks)) return false;
            driver_.announceValues();
            activated_ = true;
        } else {
            driver_.resume();  // a second activation starts anew, as the host application resumes a module
        }
        active_ = true;
        return true;
    }
    bool save(const clap_ostream_t* stream) const {
        const std::vector<uint8_t> blob = driver_.saveState();
        for (size_t done = 0; done < blob.size();) {
            const int64_t wrote = stream->write(stream, blob.data() + done, blob.size() - done);
            if (wrote <= 0) return false;
            done += static_cast<size_t>(wrote);
        }
        return true;
    }
    // A blob of ours, read to its end; anything else changes nothing.
    bool load(const clap_istream_t* stream) {
        std::vector<uint8_t> blob;
        uint8_t chunk[4096];
        for (;;) {
            const int64_t read = stream->read(stream, chunk, sizeof chunk);
            if (read < 0) return false;
            if (read == 0) break;
            blob.insert(blob.end(), chunk, chunk + std::min<int64_t>(read, sizeof chunk));
            if (blob.size() > seface::kMostStateBytes) return false;
        }
        if (!driver_.loadState(blob)) return false;
        // The module takes the values at the next call; the instance init
        // made, which no call runs on, takes them now, and its value
        // outputs follow.
        if (!activated_) {
            driver_.beginCall();
            driver_.deliverNow();
            tellReadouts(nullptr, 1);
        }
        // The host shows the loaded values once told they changed.
        if (host_params_ != nullptr && host_params_->rescan != nullptr && !facts().all.empty())
            host_params_->rescan(host_, CLAP_PARAM_RESCAN_VALUES);
        return true;
    }

    // ---- parameters (any thread reads them)
    bool info(uint32_t index, clap_param_info_t* info) const {
        const std::vector<Parameter>& all = facts().all;
        if (info == nullptr || index >= all.size()) return false;
        const Parameter& p = all[index];
        std::memset(info, 0, sizeof *info);
        info->id = p.id;
        const bool readout = index >= facts().settable.size();
        const bool bypass = facts().has_bypass && index == facts().parameters.size();
        info->flags = (readout ? CLAP_PARAM_IS_READONLY : CLAP_PARAM_IS_AUTOMATABLE) | (p.steps > 0 ? CLAP_PARAM_IS_STEPPED : 0) |
                      (bypass ? CLAP_PARAM_IS_BYPASS : 0);
        copyText(info->name, sizeof info->name, p.name);
        info->min_value = p.minimum;
        info->max_value = p.maximum;
        // A value output starts where the module puts it at open.
        info->default_value = readout ? seface::openedReadouts()[index - facts().settable.size()] : p.default_plain;
        return true;
    }
    bool value(clap_id id, double* out) const {
        if (out == nullptr) return false;
        const int32_t i = seface::indexOf(facts().settable, id);
        if (i >= 0) {
            *out = driver_.value(static_cast<size_t>(i));
            return true;
        }
        const int32_t r = seface::indexOf(facts().readouts, id);
        if (r < 0) return false;
        *out = readouts_told_[static_cast<size_t>(r)].load(std::memory_order_relaxed);
        return true;
    }
    static bool toText(clap_id id, double value, char* out, uint32_t size) {
        const int32_t i = seface::indexOf(facts().all, id);
        if (i < 0 || out == nullptr || size == 0) return false;
        const Parameter& p = facts().all[static_cast<size_t>(i)];
        const char* unit = seface::unitText(p.unit);
        if (p.steps > 0) std::snprintf(out, size, "%.0f%s%s", value, *unit ? " " : "", unit);
        else std::snprintf(out, size, "%.6g%s%s", value, *unit ? " " : "", unit);
        return true;
    }
    static bool fromText(clap_id id, const char* text, double* out) {
        const int32_t i = seface::indexOf(facts().all, id);
        if (i < 0 || text == nullptr || out == nullptr) return false;
        char* end = nullptr;
        const double plain = std::strtod(text, &end);
        if (end == text || !std::isfinite(plain)) return false;
        *out = held(facts().all[static_cast<size_t>(i)], plain);
        return true;
    }
    // Events outside a process call: an instance the host activated takes
    // them at the next call's first sample; the one init made, which no
    // call runs on, at once, and the value outputs they move are sent back.
    void flush(const clap_input_events_t* in, const clap_output_events_t* out) {
        if (!driver_.isOpen()) return;
        if (!activated_) driver_.beginCall();
        for (uint32_t e = 0, n = in != nullptr ? in->size(in) : 0; e < n; ++e) {
            size_t index = 0;
            double plain = 0.0;
            if (parameterEvent(in->get(in, e), index, plain)) driver_.postParameter(index, plain, 0, 1);
        }
        if (activated_) return;
        driver_.deliverNow();
        tellReadouts(out, 1);
    }

    // ---- audio thread
    clap_process_status process(const clap_process_t* p);
    [[gnu::noinline]] void processInFull(const clap_process_t* p, int32_t samples, uint32_t events);
    [[gnu::noinline]] clap_process_status finish(const clap_process_t* p, int32_t samples);
    void reset() {
        if (driver_.isOpen()) driver_.resume();
    }

private:
    static const void* extension(const char* id);
    // A plain value as the parameter takes it: held to its range, a
    // whole-number one rounded to its step.
    static double held(const Parameter& p, double plain) {
        const double v = std::clamp(plain, p.minimum, p.maximum);
        return p.steps > 0 ? std::round(v) : v;
    }
    // A parameter value event of ours: the parameter's index and its value.
    // NaN is no value.
    static bool parameterEvent(const clap_event_header_t* header, size_t& index, double& plain) {
        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != CLAP_EVENT_PARAM_VALUE ||
            header->size < sizeof(clap_event_param_value_t))
            return false;
        const auto* event = reinterpret_cast<const clap_event_param_value_t*>(header);
        const int32_t i = seface::indexOf(facts().settable, event->param_id);
        if (i < 0 || std::isnan(event->value)) return false;
        index = static_cast<size_t>(i);
        plain = held(facts().settable[index], event->value);
        return true;
    }
    void tellReadouts(const clap_output_events_t* out, uint32_t samples);
    static constexpr double kInitialRate = 44100.0;
    static constexpr int32_t kInitialLongest = 1024;

    clap_plugin_t plugin_{};
    const clap_host_t* host_;
    const clap_host_params_t* host_params_ = nullptr;
    const seface::ModuleFacts& facts_ = facts();
    seface::Driver driver_{facts_};
    bool active_ = false;
    bool activated_ = false;  // the instance running is the host's (not init's)
    // Per value output: the value the host was last told.
    std::unique_ptr<std::atomic<double>[]> readouts_told_ = std::make_unique<std::atomic<double>[]>(facts_.readouts.size());
    // Per output bus: whether its samples may be copies, and so subnormal.
    const std::vector<uint8_t> may_copy_ = outputsThatMayCopy(facts_);
    const bool any_may_copy_ = std::find(may_copy_.begin(), may_copy_.end(), 1) != may_copy_.end();

    static std::vector<uint8_t> outputsThatMayCopy(const seface::ModuleFacts& f) {
        std::vector<uint8_t> may;
        for (int32_t slot : f.outputs)
            may.push_back(!(seArithmeticFlushes && f.ports[static_cast<size_t>(slot)].made_by_arithmetic));
        return may;
    }
};

// The first channel of a port, or null. A port whose every channel is
// constant is told steady at its value.
inline seface::BusBuffer portBuffer(const clap_audio_buffer_t* ports, uint32_t count, size_t port) {
    if (ports == nullptr || port >= count) return {};
    const clap_audio_buffer_t& b = ports[port];
    if (b.channel_count < 1 || b.data32 == nullptr) return {};
    return {b.data32[0], (b.constant_mask & 1u) != 0};
}

// The buses of a call: a port's first channel.
struct CallInputs {
    const clap_process_t* p;
    seface::BusBuffer operator()(size_t b) const { return portBuffer(p->audio_inputs, p->audio_inputs_count, b); }
};
struct CallOutputs {
    const clap_process_t* p;
    seface::BusBuffer operator()(size_t b) const { return {portBuffer(p->audio_outputs, p->audio_outputs_count, b).samples}; }
};

clap_process_status ClapPlugin::process(const clap_process_t* p) {
    if (p == nullptr || !active_ || !driver_.isOpen()) return CLAP_PROCESS_ERROR;
    const int32_t samples = static_cast<int32_t>(std::min<uint32_t>(p->frames_count, INT32_MAX));
    const uint32_t events = p->in_events != nullptr ? p->in_events->size(p->in_events) : 0;
    if (events == 0 && driver_.steady(samples, CallInputs{p}, CallOutputs{p})) {
        // A call that only holds the outputs does no arithmetic: the
        // processor's modes are left alone (reading them is a fair part of
        // such a call).
        if (driver_.onlyHolds()) {
            driver_.runSteady(samples);
        } else {
            const SEFlushDenormals flushed;  // no subnormal sample leaves a CLAP call
            driver_.runSteady(samples);
        }
    } else {
        const SEFlushDenormals flushed;
        processInFull(p, samples, events);
    }
    if (!facts_.readouts.empty()) tellReadouts(p->out_events, static_cast<uint32_t>(samples));
    // Awake, no output is silent; made by arithmetic, no sample is subnormal.
    if (driver_.sleeping() || any_may_copy_ || driver_.passedInput()) return finish(p, samples);
    const size_t outputs = p->audio_outputs != nullptr ? std::min<size_t>(facts_.outputs.size(), p->audio_outputs_count) : 0;
    for (size_t b = 0; b < outputs; ++b) p->audio_outputs[b].constant_mask = 0;
    return CLAP_PROCESS_CONTINUE;
}

// A call that is not steady: its events posted at their samples, its
// buffers bound.
void ClapPlugin::processInFull(const clap_process_t* p, int32_t samples, uint32_t events) {
    driver_.beginCall();
    for (uint32_t e = 0; e < events; ++e) {
        const clap_event_header_t* header = p->in_events->get(p->in_events, e);
        size_t index = 0;
        double plain = 0.0;
        if (parameterEvent(header, index, plain))
            driver_.postParameter(index, plain, static_cast<int32_t>(std::min<uint32_t>(header->time, INT32_MAX)), samples);
    }
    driver_.process(samples, CallInputs{p}, CallOutputs{p});
}

// The outputs' constant masks and the call's status. An output held at
// exactly 0 is constant; a host may stop calling only while every output
// is. What a module copied from its input, and what the bypass passed
// through, may be subnormal, which no CLAP output is.
clap_process_status ClapPlugin::finish(const clap_process_t* p, int32_t samples) {
    bool quiet = true;
    for (size_t b = 0; b < facts_.outputs.size(); ++b) {
        const bool silent = driver_.outputSilent(b);
        if (!silent && (may_copy_[b] || driver_.passedInput())) {
            const seface::BusBuffer out = portBuffer(p->audio_outputs, p->audio_outputs_count, b);
            if (out.samples != nullptr) seFlushSubnormals(out.samples, samples);
        }
        quiet = quiet && silent;
        if (b < p->audio_outputs_count && p->audio_outputs != nullptr) {
            const uint32_t channels = p->audio_outputs[b].channel_count;
            p->audio_outputs[b].constant_mask = silent ? (channels >= 64 ? ~0ull : (1ull << channels) - 1) : 0;
        }
    }
    return quiet && driver_.sleeping() ? CLAP_PROCESS_SLEEP : CLAP_PROCESS_CONTINUE;
}

// Each value output's changes in this call, at their samples, as
// read-only parameters' value events.
void ClapPlugin::tellReadouts(const clap_output_events_t* out, uint32_t samples) {
    if (facts_.readouts.empty()) return;
    for (const seface::ReadoutPoint& point : driver_.endCall(static_cast<int32_t>(samples))) {
        readouts_told_[point.readout].store(point.plain, std::memory_order_relaxed);
        if (out == nullptr) continue;
        clap_event_param_value_t event{};
        event.header.size = sizeof event;
        const int32_t after = static_cast<int32_t>(point.clock - driver_.callStart());  // clocks wrap around at 32 bits
        event.header.time = static_cast<uint32_t>(std::clamp<int64_t>(after, 0, std::max<int64_t>(samples, 1) - 1));
        event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
        event.header.type = CLAP_EVENT_PARAM_VALUE;
        event.param_id = facts_.readouts[point.readout].id;
        event.note_id = -1;
        event.port_index = event.channel = event.key = -1;
        event.value = point.plain;
        out->try_push(out, &event.header);
    }
    driver_.clearReadouts();
}

// ---------------------------------------------------------------- extensions

const clap_plugin_audio_ports_t kAudioPorts = {
    [](const clap_plugin_t*, bool input) -> uint32_t {
        return static_cast<uint32_t>(input ? facts().inputs.size() : facts().outputs.size());
    },
    [](const clap_plugin_t*, uint32_t index, bool input, clap_audio_port_info_t* info) {
        const std::vector<int32_t>& buses = input ? facts().inputs : facts().outputs;
        if (info == nullptr || index >= buses.size()) return false;
        std::memset(info, 0, sizeof *info);
        info->id = index;
        copyText(info->name, sizeof info->name, facts().ports[static_cast<size_t>(buses[index])].name);
        info->flags = index == 0 ? CLAP_AUDIO_PORT_IS_MAIN : 0;
        info->channel_count = 1;
        info->port_type = CLAP_PORT_MONO;
        info->in_place_pair = CLAP_INVALID_ID;
        return true;
    },
};

const clap_plugin_params_t kParams = {
    [](const clap_plugin_t*) { return static_cast<uint32_t>(facts().all.size()); },
    [](const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) { return ClapPlugin::self(p)->info(index, info); },
    [](const clap_plugin_t* p, clap_id id, double* out) { return ClapPlugin::self(p)->value(id, out); },
    [](const clap_plugin_t*, clap_id id, double value, char* out, uint32_t size) {
        return ClapPlugin::toText(id, value, out, size);
    },
    [](const clap_plugin_t*, clap_id id, const char* text, double* out) { return ClapPlugin::fromText(id, text, out); },
    [](const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
        ClapPlugin::self(p)->flush(in, out);
    },
};

const clap_plugin_state_t kState = {
    [](const clap_plugin_t* p, const clap_ostream_t* stream) {
        return stream != nullptr && ClapPlugin::refusedIfThrown([=] { return ClapPlugin::self(p)->save(stream); });
    },
    [](const clap_plugin_t* p, const clap_istream_t* stream) {
        return stream != nullptr && ClapPlugin::refusedIfThrown([=] { return ClapPlugin::self(p)->load(stream); });
    },
};

const clap_plugin_latency_t kLatency = {[](const clap_plugin_t*) -> uint32_t { return 0; }};
const clap_plugin_tail_t kTail = {[](const clap_plugin_t*) -> uint32_t { return seModuleTail; }};

const void* ClapPlugin::extension(const char* id) {
    if (id == nullptr) return nullptr;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPorts;
    // A module without controls or value outputs has no parameters to show.
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return facts().all.empty() ? nullptr : &kParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatency;
    if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &kTail;
    return nullptr;
}

// ---------------------------------------------------------------- factory and entry

const clap_plugin_factory_t kFactory = {
    [](const clap_plugin_factory_t*) -> uint32_t { return facts().ok ? 1 : 0; },
    [](const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t* {
        return index == 0 && facts().ok ? &descriptor() : nullptr;
    },
    [](const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t* {
        if (host == nullptr || id == nullptr || std::strcmp(id, seModuleUri) != 0 || !facts().ok) return nullptr;
        try {
            auto* made = new ClapPlugin(host);
            return made->plugin();
        } catch (...) {
            return nullptr;  // no exception leaves the library
        }
    },
};

}  // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {
    CLAP_VERSION_INIT,
    [](const char*) { return true; },
    [] {},
    [](const char* id) -> const void* { return id != nullptr && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr; },
};
