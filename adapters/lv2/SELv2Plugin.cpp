// The LV2 face of a module: compiled, with the module, into <name>.so of
// the module's LV2 bundle. It turns LV2's calls into the engine's
// (se_engine.h), which answers the module's requests, keeps its events and
// runs its blocks as a host of the format does: ports laid out by the slot
// layout, each control that moved told as a static input of its new value
// (a control of an audio pin reaching the module as a buffer holding it), a
// connected audio input streaming and an unconnected one steady silence,
// and no call while the module sleeps (its outputs hold their last sample).
//
// instantiate allocates everything; run() allocates nothing, takes no lock
// and makes no system call, for any block length.
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "SEModuleMain.h"
#include "SEModule_base.h"
#include "se_engine.h"
#include "SEPinTable.h"
#include "se_lv2_ports.h"
#include "se_lv2_module_facts.h"
#include "se_lv2_turtle.h"
#include "se_pin_types.h"
#include "se_samples.h"
#include "se_shared_outputs.h"

namespace {

using selv2::Lv2Port;
using selv2::Lv2PortKind;

// The longest stretch handed to the module in one go; longer LV2 blocks are
// run as several. Also the block size the module is told.
constexpr int32_t kStretch = 4096;
// Events the module may have waiting (delayed calls, its own posts); more are dropped.
constexpr size_t kEventCapacity = 256;
// Sample rates an instance accepts.
constexpr double kLowestRate = 1.0, kHighestRate = 10.0e6;

using Samples = SESamples;  // ours start on a cache line

SEMod_struct_base2* makeInstance(HostCallback callback, void* host) {
    return static_cast<SEMod_struct_base2*>(makeModule(0, SE_AUDIO_MODULE_TYPE, callback, host));
}

SESlotRole roleOf(Lv2PortKind kind) {
    switch (kind) {
    case Lv2PortKind::audio_input: return SESlotRole::audio_input;
    case Lv2PortKind::audio_output: return SESlotRole::audio_output;
    case Lv2PortKind::control_input: return SESlotRole::control_input;
    default: return SESlotRole::value_output;
    }
}

class Lv2Instance {
public:
    static Lv2Instance* create(double rate);
    // The bundle's two Turtle files, from the module's description and pin
    // table; false and the reason when the format's rules cannot read them.
    static bool describeBundle(std::string& manifest, std::string& plugin, std::string& error);

    void connect(uint32_t port, void* data) {
        if (port >= data_.size()) return;
        data_[port] = data;
        bound_at_ = kUnbound;
    }
    void activate();
    void run(uint32_t samples);

private:
    explicit Lv2Instance(double rate) : rate_(rate) {}
    bool open();
    void beginStretch(uint32_t done, uint32_t length);
    void bind(uint32_t done, uint32_t length);
    bool controlMoved(uint32_t port) const;
    bool nothingChanged(uint32_t samples) const;
    void runStretches(uint32_t samples);
    void copyShared(int32_t length);
    void reportValues();
    float controlValue(size_t port) const;

    double rate_;
    SEEngine engine_;
    std::vector<Lv2Port> ports_;
    std::vector<void*> data_;             // per port: the LV2 host's buffer or value, or null
    std::vector<Samples> own_;            // per slot: a buffer of ours for a control of an audio pin, or an output
    Samples silence_, scratch_;
    std::vector<float> last_control_;     // per port: the value last told
    std::vector<float> fallback_;         // per port: a control's value while the LV2 host gives none
    std::vector<int32_t> told_state_;     // per port: the state an audio input was last told, or -1
    // The ports by kind, so that a run touches only what it needs.
    std::vector<uint32_t> controls_, audio_inputs_, audio_outputs_, value_outputs_;
    SESharedOutputs shared_;              // per audio output: the LV2 host placed it in another's memory
    // Where in the LV2 buffers the module's buffer variables point: set
    // again only for another stretch of a long block, or after the LV2 host
    // connected a port or activated, or for a stretch longer than the
    // outputs are apart.
    static constexpr uint32_t kUnbound = ~0u;
    uint32_t bound_at_ = kUnbound;
    uint32_t bound_for_ = 0;              // the longest stretch the binding holds for
    bool told_ = false;                   // input states told since activate
    bool activated_ = false;
};

Lv2Instance* Lv2Instance::create(double rate) {
    if (!(rate >= kLowestRate && rate <= kHighestRate)) return nullptr;  // a rate no module can work at
    auto* instance = new (std::nothrow) Lv2Instance(rate);
    if (instance == nullptr) return nullptr;
    if (!instance->open()) {
        delete instance;
        return nullptr;
    }
    return instance;
}

bool Lv2Instance::open() {
    if (!engine_.create(makeInstance)) return false;
    const std::vector<SEPinDescription> pins = engine_.descriptions();
    ports_ = selv2::layOutLv2Ports(pins, selv2::lv2Declarations(seModulePinRows()));

    const size_t n = ports_.size();
    engine_.layOut(n);
    engine_.reserveEvents(kEventCapacity);
    engine_.outputsAre(SEOutputBuffers::kHostWritten);
    data_.assign(n, nullptr);
    own_.assign(n, {});
    last_control_.assign(n, 0.0f);
    fallback_.assign(n, 0.0f);
    told_state_.assign(n, -1);
    silence_.assign(kStretch, 0.0f);
    scratch_.assign(kStretch, 0.0f);
    for (const Lv2Port& port : ports_) {
        SEEngineSlot& slot = engine_.slot(static_cast<size_t>(port.slot));
        const SEPinDescription& pin = pins[static_cast<size_t>(port.description)];
        slot.variable = port.repeated ? nullptr : pin.variable_address;
        slot.datatype = port.datatype;
        slot.role = roleOf(port.kind);
        // A control of an audio pin reads a buffer of ours holding its value;
        // other audio slots get the LV2 host's buffers once open is done.
        if (port.datatype == PLUG_AUDIO && port.kind == Lv2PortKind::control_input) own_[port.slot].assign(kStretch, 0.0f);
        // An output the LV2 host gives no buffer writes into one of its own:
        // what it holds while the module sleeps is its own last sample.
        if (port.kind == Lv2PortKind::audio_output) own_[port.slot].assign(kStretch, 0.0f);
        slot.buffer = own_[port.slot].empty() ? scratch_.data() : own_[port.slot].data();
    }
    engine_.rolesSet();
    engine_.dispatch(MOD_SET_SAMPLE_RATE, 0, 0, nullptr, static_cast<float>(rate_));
    engine_.dispatch(MOD_SET_BLOCK_SIZE, 0, kStretch);
    // Value pins start at their defaults, as a host writes them before open;
    // one without a readable default keeps the module's own value. That is
    // also what an unconnected control holds.
    for (const Lv2Port& port : ports_) {
        if (port.kind != Lv2PortKind::control_input) continue;
        void* variable = engine_.slot(static_cast<size_t>(port.slot)).variable;
        if (port.has_default) seWritePinValue(port.datatype, variable, port.default_value);
        fallback_[port.slot] = static_cast<float>(
            port.has_default || !sePinHoldsValue(port.datatype) ? port.default_value : seReadPinValue(port.datatype, variable));
    }
    engine_.open();
    // A duplicated audio slot has no variable of the module's: its buffer
    // address lives in the framework's storage of the slot, which the module
    // reads on every call. The framework hands that variable to a host
    // compiled with it, and the face points it at the LV2 host's buffers as
    // it does a described pin's variable: no sample is copied.
    auto* module = static_cast<SEModule_base*>(engine_.record()->object);
    for (const Lv2Port& port : ports_) {
        SEEngineSlot& slot = engine_.slot(static_cast<size_t>(port.slot));
        if (slot.variable == nullptr && port.datatype == PLUG_AUDIO && port.kind != Lv2PortKind::control_input)
            slot.variable = module->audioBufferVariable(port.slot);
        const uint32_t p = static_cast<uint32_t>(port.slot);
        if (port.kind == Lv2PortKind::control_input) controls_.push_back(p);
        if (port.kind == Lv2PortKind::audio_input) audio_inputs_.push_back(p);
        if (port.kind == Lv2PortKind::audio_output) audio_outputs_.push_back(p);
        if (port.kind == Lv2PortKind::control_output && port.datatype != PLUG_AUDIO && slot.variable != nullptr)
            value_outputs_.push_back(p);
    }
    shared_.reserve(audio_outputs_.size());
    return true;
}

bool Lv2Instance::describeBundle(std::string& manifest, std::string& plugin, std::string& error) {
    SEEngine engine;
    if (!engine.create(makeInstance)) {
        error = "the module could not be made";
        return false;
    }
    const std::vector<SEPinDescription> pins = engine.descriptions();
    const selv2::Lv2Declarations declared = selv2::lv2Declarations(seModulePinRows());
    for (const std::string& fault : selv2::lv2Faults(pins, declared)) error += (error.empty() ? "" : "; ") + fault;
    if (!error.empty()) return false;
    SEModuleProperties texts{};
    getModuleProperties(0, &texts);
    selv2::Lv2PluginFacts facts;
    facts.uri = seLv2Uri;
    facts.plugin_class = seLv2Class;
    facts.name = texts.name != nullptr ? texts.name : seLv2Name;
    facts.about = texts.about != nullptr ? texts.about : "";
    manifest = selv2::lv2ManifestTurtle(seLv2Uri, seLv2Name);
    plugin = selv2::lv2PluginTurtle(facts, selv2::layOutLv2Ports(pins, declared));
    return true;
}

// A second activation starts anew, as the host application resumes a module.
void Lv2Instance::activate() {
    if (activated_) engine_.dispatch(MOD_RESUME);
    activated_ = true;
    told_ = false;
    bound_at_ = kUnbound;
}

float Lv2Instance::controlValue(size_t port) const {
    const float* value = static_cast<const float*>(data_[port]);
    return value != nullptr ? *value : fallback_[port];
}

// Tells the module what changed: a control that moved is a static input of
// its new value from now on. Binds its buffers to this stretch of the LV2
// host's, where they are not bound there already.
void Lv2Instance::beginStretch(uint32_t done, uint32_t length) {
    for (uint32_t p : controls_) {
        if (told_ && !controlMoved(p)) continue;
        last_control_[p] = controlValue(p);
        engine_.postValue(static_cast<int32_t>(p), last_control_[p], engine_.clock());
    }
    if (done != bound_at_ || length > bound_for_) bind(done, length);
    told_ = true;
}

// Points the module's buffer variables at the LV2 host's buffers, `done`
// samples in, for a stretch of `length`, and tells the states of the audio
// inputs: a connected one streams, an unconnected one is steady silence.
// An output without a buffer, or in another output's memory, writes into
// one of ours. A module that asks for a slot's buffer (HOST_GET_PIN_BUFFER)
// is answered the same address.
void Lv2Instance::bind(uint32_t done, uint32_t length) {
    for (uint32_t p : audio_inputs_) {
        float* lv2 = static_cast<float*>(data_[p]);
        const int32_t state = lv2 != nullptr ? STATE_STREAMING : STATE_STEADY;
        engine_.slot(p).buffer = lv2 != nullptr ? lv2 + done : silence_.data();
        if (!told_ || told_state_[p] != state)
            engine_.postState(static_cast<int32_t>(p), static_cast<state_type>(state), engine_.clock());
        told_state_[p] = state;
    }
    for (size_t o = 0; o < audio_outputs_.size(); ++o) {
        float* lv2 = static_cast<float*>(data_[audio_outputs_[o]]);
        shared_.place(o, lv2 != nullptr ? lv2 + done : nullptr);
    }
    bound_for_ = static_cast<uint32_t>(shared_.mark(static_cast<int32_t>(length)));
    for (size_t o = 0; o < audio_outputs_.size(); ++o) {
        const uint32_t p = audio_outputs_[o];
        float* lv2 = static_cast<float*>(data_[p]);
        engine_.slot(p).buffer = lv2 != nullptr && !shared_.shared(o) ? lv2 + done : own_[p].data();
    }
    engine_.bindAudio();
    bound_at_ = done;
}

// What the module wrote into our buffers for outputs the LV2 host placed
// in another's memory, copied to where the host wants it.
void Lv2Instance::copyShared(int32_t length) {
    shared_.copyOut(length, [this](size_t o) { return own_[audio_outputs_[o]].data(); });
}

bool Lv2Instance::controlMoved(uint32_t port) const {
    const float value = controlValue(port);
    return std::memcmp(&value, &last_control_[port], sizeof value) != 0;  // by its bits: -0 and NaN count
}

// The usual run: one stretch, the buffers where the module already reads
// and writes them, no event due before its end, no control moved.
bool Lv2Instance::nothingChanged(uint32_t samples) const {
    if (samples > static_cast<uint32_t>(kStretch) || samples > bound_for_ || bound_at_ != 0 || !told_) return false;
    if (engine_.anyDueBefore(engine_.clock() + samples)) return false;
    for (uint32_t p : controls_)
        if (controlMoved(p)) return false;
    return true;
}

void Lv2Instance::run(uint32_t samples) {
    if (samples == 0) return;
    if (nothingChanged(samples)) {
        engine_.run(static_cast<int32_t>(samples));  // only the clock moves
        copyShared(static_cast<int32_t>(samples));
    } else {
        runStretches(samples);
    }
    reportValues();
}

// A value output (a float, int, short or byte the module writes) reaches
// the LV2 host as a control output holding its value at the end of the run.
void Lv2Instance::reportValues() {
    for (uint32_t p : value_outputs_)
        if (data_[p] != nullptr) {
            const SEEngineSlot& slot = engine_.slot(p);
            *static_cast<float*>(data_[p]) = static_cast<float>(seReadPinValue(slot.datatype, slot.variable));
        }
}

// Kept out of run(), whose usual path then stays short.
[[gnu::noinline]] void Lv2Instance::runStretches(uint32_t samples) {
    for (uint32_t done = 0; done < samples;) {
        const int32_t length = static_cast<int32_t>(std::min<uint32_t>(samples - done, kStretch));
        beginStretch(done, static_cast<uint32_t>(length));
        engine_.run(length);
        copyShared(length);
        done += static_cast<uint32_t>(length);
    }
}

// ---------------------------------------------------------------- the LV2 entry points

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    try {
        return Lv2Instance::create(rate);
    } catch (...) {
        return nullptr;  // no exception leaves the library
    }
}

void connectPort(LV2_Handle instance, uint32_t port, void* data) { static_cast<Lv2Instance*>(instance)->connect(port, data); }
void activate(LV2_Handle instance) { static_cast<Lv2Instance*>(instance)->activate(); }
void run(LV2_Handle instance, uint32_t samples) { static_cast<Lv2Instance*>(instance)->run(samples); }
void deactivate(LV2_Handle) {}
void cleanup(LV2_Handle instance) { delete static_cast<Lv2Instance*>(instance); }
const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor descriptor = {seLv2Uri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}

// The bundle's files as the plug-in describes itself, for the build that
// writes them (se_lv2_ttl): file `index` (0 manifest.ttl, 1 the plug-in's
// own .ttl) as its name and text; false past the last. A description the
// format's rules cannot read gives a null name and the reason as text.
extern "C" __attribute__((visibility("default"))) bool se_lv2_bundle_file(uint32_t index, const char** name,
                                                                          const char** text) {
    static std::string names[2], texts[2], error;
    static bool described = false, ok = false;
    if (!described) {
        try {
            ok = Lv2Instance::describeBundle(texts[0], texts[1], error);
        } catch (...) {
            error = "out of memory";
        }
        names[0] = "manifest.ttl";
        names[1] = std::string(seLv2Name) + ".ttl";
        described = true;
    }
    if (index > 1 || name == nullptr || text == nullptr) return false;
    *name = ok ? names[index].c_str() : nullptr;
    *text = ok ? texts[index].c_str() : error.c_str();
    return true;
}
