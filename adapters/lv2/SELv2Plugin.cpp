// The LV2 face of a module: compiled, with the module, into <name>.so of
// the module's LV2 bundle. Inside, the adapter is a host of the module's own
// format, built on the framework and the format's rules alone (protocol/):
// it answers the module's requests as our host library does
// (se_host_answers.h), lays out its ports by the slot layout, delivers
// events by the same schedule (se_event_schedule.h), and drives it as the
// host application does: the process routine on the LV2 host's buffers,
// states from what LV2 tells us, and no call while the module sleeps (its
// outputs hold their last sample, se_held_output.h).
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
#include "se_event_schedule.h"
#include "se_held_output.h"
#include "se_sleep.h"
#include "se_host_answers.h"
#include "se_lv2_declarations.h"
#include "SEPinTable.h"
#include "se_lv2_ports.h"
#include "se_lv2_turtle.h"
#include "se_pin_types.h"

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

void fillSamples(float* out, int32_t count, float value) { SEHeldOutput::fillSamples(out, count, value); }

// Buffers of ours start on a cache line, as our host's do: a 512-bit load
// then never straddles two lines.
template <class T>
struct CacheLineAllocator {
    using value_type = T;
    CacheLineAllocator() = default;
    template <class U>
    CacheLineAllocator(const CacheLineAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(64))); }
    void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t(64)); }
    bool operator==(const CacheLineAllocator&) const { return true; }
    bool operator!=(const CacheLineAllocator&) const { return false; }
};
using Samples = std::vector<float, CacheLineAllocator<float>>;

struct Slot {
    float* buffer = nullptr;  // answered to HOST_GET_PIN_BUFFER: where the slot's variable points
    int32_t connected = 1;
    state_type status = STATE_STEADY;
    uint32_t block_start = 0;  // every slot's block starts with the stretch: set when asked
};

class Lv2Instance {
public:
    static Lv2Instance* create(double rate);
    // The bundle's two Turtle files, from the module's description and pin
    // table; false and the reason when the format's rules cannot read them.
    static bool describeBundle(std::string& manifest, std::string& plugin, std::string& error);
    ~Lv2Instance();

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
    void bindDuplicatedAudio();
    static intptr_t SE_CDECL callback(SEMod_struct_base2* record, int32_t opcode, int32_t index, int32_t value,
                                      void* ptr, float opt);
    intptr_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr, float opt = 0) {
        return record_->dispatcher(record_, opcode, index, value, ptr, opt);
    }
    void post(const SeEvent& event) { queue_.post(event); }  // dropped past the reserved capacity
    void postState(int32_t slot, state_type state) {
        post(SeEvent(answers_.clock, EVT_PIN_STATUS, state, 0, reinterpret_cast<void*>(intptr_t{slot})));
    }
    void deliverDue();
    void beginStretch(uint32_t done);
    void bind(uint32_t done);
    void processStretch(int32_t length);
    void processSegment(int32_t position, int32_t count);
    bool controlMoved(uint32_t port) const;
    bool nothingChanged(uint32_t samples) const;
    void runStretches(uint32_t samples);
    void reportValues();
    void fillControls(int32_t length);
    float controlValue(size_t port) const;

    double rate_;
    SEMod_struct_base2* record_ = nullptr;
    SEInstanceAnswers answers_;
    std::vector<Lv2Port> ports_;
    std::vector<void*> variables_;        // per slot: the module's variable, or null
    std::vector<Slot> slots_;
    std::vector<void*> data_;             // per port: the LV2 host's buffer or value, or null
    std::vector<Samples> own_;            // per slot: a buffer of ours for a control of an audio pin
    Samples silence_, scratch_;
    std::vector<float> last_control_;     // per port: the value last told
    std::vector<int32_t> filled_;         // per port: samples of a control's buffer holding that value
    std::vector<float> fallback_;         // per port: a control's value while the LV2 host gives none
    std::vector<SEHeldOutput> held_;      // per port: an output's last sample, held while asleep
    std::vector<int32_t> told_state_;     // per port: the state an audio input was last told, or -1
    std::vector<float*> out_;             // per port: where an audio output goes in the current stretch
    // The ports by kind, so that a run touches only what it needs.
    std::vector<uint32_t> controls_, audio_inputs_, audio_outputs_, value_outputs_;
    // Where in the LV2 buffers the module's buffer variables point: set
    // again only for another stretch of a long block, or after the LV2 host
    // connected a port or activated.
    static constexpr uint32_t kUnbound = ~0u;
    uint32_t bound_at_ = kUnbound;
    int32_t controls_filled_ = 0;         // samples that every control buffer holds its value for
    uint32_t stretch_start_ = 0;          // the clock at the start of the current stretch
    SEEventSchedule queue_;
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
    record_ = static_cast<SEMod_struct_base2*>(makeModule(0, 1, &Lv2Instance::callback, this));
    if (record_ == nullptr) return false;
    const std::vector<SEPinDescription> pins = seReadDescriptions(
        [this](int32_t index, SEPinProperties& record) { return dispatch(MOD_GET_PIN_PROPERTIES, index, 0, &record); });
    ports_ = selv2::layOutLv2Ports(pins, selv2::lv2Declarations(seModulePinRows()));

    const size_t n = ports_.size();
    slots_.assign(n, Slot{});
    variables_.assign(n, nullptr);
    data_.assign(n, nullptr);
    own_.assign(n, {});
    last_control_.assign(n, 0.0f);
    filled_.assign(n, 0);
    fallback_.assign(n, 0.0f);
    held_.assign(n, SEHeldOutput{});
    told_state_.assign(n, -1);
    out_.assign(n, nullptr);
    silence_.assign(kStretch, 0.0f);
    scratch_.assign(kStretch, 0.0f);
    queue_.reserve(kEventCapacity);
    for (const Lv2Port& port : ports_) {
        const SEPinDescription& pin = pins[static_cast<size_t>(port.description)];
        const bool first_of_its_pin = port.slot == 0 || ports_[port.slot - 1].description != port.description;
        variables_[port.slot] = first_of_its_pin ? pin.variable_address : nullptr;
        // A control of an audio pin reads a buffer of ours holding its value;
        // other audio slots get the LV2 host's buffers once open is done.
        if (port.datatype == PLUG_AUDIO && port.kind == Lv2PortKind::control_input) own_[port.slot].assign(kStretch, 0.0f);
        slots_[port.slot].buffer = own_[port.slot].empty() ? scratch_.data() : own_[port.slot].data();
    }
    answers_.pin_count = static_cast<int32_t>(n);
    dispatch(MOD_SET_SAMPLE_RATE, 0, 0, nullptr, static_cast<float>(rate_));
    dispatch(MOD_SET_BLOCK_SIZE, 0, kStretch);
    // Value pins start at their defaults, as a host writes them before open;
    // one without a readable default keeps the module's own value. That is
    // also what an unconnected control holds.
    for (const Lv2Port& port : ports_) {
        if (port.kind != Lv2PortKind::control_input) continue;
        void* variable = variables_[port.slot];
        if (port.has_default) seWritePinValue(port.datatype, variable, port.default_value);
        fallback_[port.slot] = static_cast<float>(
            port.has_default || !sePinHoldsValue(port.datatype) ? port.default_value : seReadPinValue(port.datatype, variable));
    }
    dispatch(MOD_OPEN);
    answers_.process_entry = record_->process_ptr;
    bindDuplicatedAudio();
    for (const Lv2Port& port : ports_) {
        const uint32_t p = static_cast<uint32_t>(port.slot);
        if (port.kind == Lv2PortKind::control_input) controls_.push_back(p);
        if (port.kind == Lv2PortKind::audio_input) audio_inputs_.push_back(p);
        if (port.kind == Lv2PortKind::audio_output) audio_outputs_.push_back(p);
        if (port.kind == Lv2PortKind::control_output && port.datatype != PLUG_AUDIO && variables_[p] != nullptr)
            value_outputs_.push_back(p);
    }
    return true;
}

// A duplicated audio slot has no variable of the module's: its buffer
// address lives in the framework's storage of the slot, which the module
// reads on every call. The framework hands that variable to a host compiled
// with it (audioBufferVariable), and the adapter points it at the LV2
// host's buffers as it does a described pin's variable: no sample is copied.
void Lv2Instance::bindDuplicatedAudio() {
    auto* module = static_cast<SEModule_base*>(record_->object);
    for (const Lv2Port& port : ports_) {
        const size_t p = static_cast<size_t>(port.slot);
        if (variables_[p] != nullptr || port.datatype != PLUG_AUDIO || port.kind == Lv2PortKind::control_input) continue;
        variables_[p] = module->audioBufferVariable(port.slot);
    }
}

bool Lv2Instance::describeBundle(std::string& manifest, std::string& plugin, std::string& error) {
    Lv2Instance instance(48000.0);
    instance.record_ = static_cast<SEMod_struct_base2*>(makeModule(0, 1, &Lv2Instance::callback, &instance));
    if (instance.record_ == nullptr) {
        error = "the module could not be made";
        return false;
    }
    const std::vector<SEPinDescription> pins = seReadDescriptions(
        [&](int32_t index, SEPinProperties& record) { return instance.dispatch(MOD_GET_PIN_PROPERTIES, index, 0, &record); });
    const selv2::Lv2Declarations declared = selv2::lv2Declarations(seModulePinRows());
    for (const std::string& fault : selv2::lv2Faults(pins, declared)) error += (error.empty() ? "" : "; ") + fault;
    if (!error.empty()) return false;
    SEModuleProperties texts{};
    getModuleProperties(0, &texts);
    selv2::Lv2PluginFacts facts;
    facts.uri = SE_LV2_URI;
    facts.plugin_class = SE_LV2_CLASS;
    facts.name = texts.name != nullptr ? texts.name : SE_LV2_NAME;
    facts.about = texts.about != nullptr ? texts.about : "";
    manifest = selv2::lv2ManifestTurtle(SE_LV2_URI, SE_LV2_NAME);
    plugin = selv2::lv2PluginTurtle(facts, selv2::layOutLv2Ports(pins, declared));
    return true;
}

Lv2Instance::~Lv2Instance() {
    if (record_ != nullptr) dispatch(MOD_CLOSE);
}

intptr_t SE_CDECL Lv2Instance::callback(SEMod_struct_base2* record, int32_t opcode, int32_t index, int32_t value,
                                        void* ptr, float) {
    auto* self = static_cast<Lv2Instance*>(record->host_ptr);
    Slot* slot = index >= 0 && static_cast<size_t>(index) < self->slots_.size() ? &self->slots_[index] : nullptr;
    if (slot != nullptr) slot->block_start = self->stretch_start_;
    return seAnswerRequest(self->answers_, slot, record, opcode, value, ptr,
                           [self](const SeEvent& event) { self->post(event); });
}

// A second activation starts anew, as the host application resumes a module.
void Lv2Instance::activate() {
    if (activated_) dispatch(MOD_RESUME);
    activated_ = true;
    told_ = false;
    bound_at_ = kUnbound;
}

float Lv2Instance::controlValue(size_t port) const {
    const float* value = static_cast<const float*>(data_[port]);
    return value != nullptr ? *value : fallback_[port];
}

// The events due now, by the format's schedule.
void Lv2Instance::deliverDue() {
    queue_.deliverDue(answers_.clock, [this](const SeEvent& event) {
        SeEvent copy = event;
        seWakeOnEvent(answers_, copy);
        record_->event_handler_ptr(record_->object, &copy);
        return true;
    });
}

// Tells the module what changed: a control that moved is a static input of
// its new value. Binds its buffers to this stretch of the LV2 host's, where
// they are not bound there already.
void Lv2Instance::beginStretch(uint32_t done) {
    for (uint32_t p : controls_) {
        if (told_ && !controlMoved(p)) continue;
        const float value = controlValue(p);
        last_control_[p] = value;
        filled_[p] = 0;
        controls_filled_ = 0;
        const Lv2Port& port = ports_[p];
        if (port.datatype == PLUG_AUDIO) {
            if (variables_[p] != nullptr) *static_cast<float**>(variables_[p]) = own_[p].data();
        } else {
            seWritePinValue(port.datatype, variables_[p], value);
        }
        postState(port.slot, STATE_STATIC);
    }
    if (done != bound_at_) bind(done);
    told_ = true;
    stretch_start_ = answers_.clock;
}

// Points the module's buffer variables at the LV2 host's buffers, `done`
// samples in, and tells the states of the audio inputs: a connected one
// streams, an unconnected one is steady silence. A module that asks for a
// slot's buffer (HOST_GET_PIN_BUFFER) is answered the same address.
void Lv2Instance::bind(uint32_t done) {
    for (uint32_t p : audio_inputs_) {
        float* lv2 = static_cast<float*>(data_[p]);
        const int32_t state = lv2 != nullptr ? STATE_STREAMING : STATE_STEADY;
        slots_[p].buffer = lv2 != nullptr ? lv2 + done : silence_.data();
        if (variables_[p] != nullptr) *static_cast<float**>(variables_[p]) = slots_[p].buffer;
        if (!told_ || told_state_[p] != state) postState(static_cast<int32_t>(p), static_cast<state_type>(state));
        told_state_[p] = state;
    }
    for (uint32_t p : audio_outputs_) {
        float* lv2 = static_cast<float*>(data_[p]);
        out_[p] = lv2 != nullptr ? lv2 + done : scratch_.data();
        slots_[p].buffer = out_[p];
        if (variables_[p] != nullptr) *static_cast<float**>(variables_[p]) = out_[p];
    }
    bound_at_ = done;
}

// A control of an audio pin reaches the module as a buffer holding its
// value: filled when the value changes, as far as a stretch the module
// works on needs, and left as it is while the value holds.
void Lv2Instance::fillControls(int32_t length) {
    for (uint32_t p : controls_) {
        if (ports_[p].datatype != PLUG_AUDIO || filled_[p] >= length) continue;
        fillSamples(own_[p].data() + filled_[p], length - filled_[p], last_control_[p]);
        filled_[p] = length;
    }
    controls_filled_ = std::max(controls_filled_, length);
}

void Lv2Instance::processStretch(int32_t length) {
    if (controls_filled_ < length) fillControls(length);
    int32_t position = 0;
    while (position < length) {
        int32_t segment = length - position;
        if (!queue_.empty()) {
            deliverDue();
            // The stretch is split at every event inside it.
            const uint32_t end = queue_.nextStop(answers_.clock, answers_.clock + static_cast<uint32_t>(segment));
            segment = static_cast<int32_t>(end - answers_.clock);
        }
        processSegment(position, segment);
        position += segment;
    }
}

// One call of the module's process routine, or, while it sleeps, its
// outputs holding their last value.
void Lv2Instance::processSegment(int32_t position, int32_t count) {
    seRunStretch(answers_, record_->object, position, count, SEOutputBuffers::kHostWritten, [this](auto&& visit) {
        for (uint32_t p : audio_outputs_) visit(held_[p], out_[p]);
    });
    answers_.clock += static_cast<uint32_t>(count);
}

bool Lv2Instance::controlMoved(uint32_t port) const {
    const float value = controlValue(port);
    return std::memcmp(&value, &last_control_[port], sizeof value) != 0;  // by its bits: -0 and NaN count
}

// The usual run: no longer than the control buffers are filled (so one
// stretch), the buffers where the module already reads and writes them, no
// event due before its end, no control moved.
bool Lv2Instance::nothingChanged(uint32_t samples) const {
    if (samples > static_cast<uint32_t>(controls_filled_) || bound_at_ != 0 || !told_) return false;
    if (queue_.anyBefore(answers_.clock + samples)) return false;
    for (uint32_t p : controls_)
        if (controlMoved(p)) return false;
    return true;
}

void Lv2Instance::run(uint32_t samples) {
    if (samples == 0) return;
    if (nothingChanged(samples)) {
        stretch_start_ = answers_.clock;  // only the clock moves
        processSegment(0, static_cast<int32_t>(samples));
    } else {
        runStretches(samples);
    }
    reportValues();
}

// A value output (a float, int, short or byte the module writes) reaches
// the LV2 host as a control output holding its value at the end of the run.
void Lv2Instance::reportValues() {
    for (uint32_t p : value_outputs_)
        if (data_[p] != nullptr)
            *static_cast<float*>(data_[p]) = static_cast<float>(seReadPinValue(ports_[p].datatype, variables_[p]));
}

// Kept out of run(), whose usual path then stays short.
[[gnu::noinline]] void Lv2Instance::runStretches(uint32_t samples) {
    for (uint32_t done = 0; done < samples;) {
        const int32_t length = static_cast<int32_t>(std::min<uint32_t>(samples - done, kStretch));
        beginStretch(done);
        processStretch(length);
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

const LV2_Descriptor descriptor = {SE_LV2_URI, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData};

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
        names[1] = std::string(SE_LV2_NAME) + ".ttl";
        described = true;
    }
    if (index > 1 || name == nullptr || text == nullptr) return false;
    *name = ok ? names[index].c_str() : nullptr;
    *text = ok ? texts[index].c_str() : error.c_str();
    return true;
}
