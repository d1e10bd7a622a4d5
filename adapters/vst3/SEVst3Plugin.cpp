// The VST3 face of a module: compiled, with the module, into <name>.so of
// the module's VST3 bundle, on the format owner's C header alone (nothing
// of the VST3 C++ SDK). The face turns VST3's calls into the engine's
// (se_engine.h) and nothing more:
//   - buses: one mono bus per audio pin slot (a repeating row's fixed
//     copies each a bus), the first of each direction the main one;
//   - parameters: every control of the port plan (se_vst3_parameters.h),
//     a change reaching the module at its sample offset (the engine splits
//     the block there);
//   - activation: the instance is made and opened at the first activation,
//     made anew when the rate or the longest block changes, resumed
//     (MOD_RESUME) otherwise;
//   - state: every parameter's plain value in a versioned blob;
//   - sleep: outputs held, a held 0 flagged as silence.
// One class is the component with its audio processor; the other is its
// edit controller. process() allocates nothing, takes no lock and makes no
// system call.
#include "vst3_c_api.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "SEModuleMain.h"
#include "SEModule_base.h"
#include "SEPinTable.h"
#include "se_engine.h"
#include "se_lv2_ports.h"
#include "se_vst3_declarations.h"
#include "se_vst3_parameters.h"

namespace {

using sevst3::Vst3Parameter;

// Sample rates and block lengths an instance accepts.
constexpr double kLowestRate = 1.0, kHighestRate = 10.0e6;
constexpr int32_t kLongestBlock = 1 << 16;
// Events the module may have waiting (its own posts, parameter points); more are dropped.
constexpr size_t kEventCapacity = 4096;

bool sameId(const char* a, const char* b) { return std::memcmp(a, b, sizeof(Steinberg_TUID)) == 0; }

// A class id made from the plug-in's URI, stable from build to build.
void classId(const char* role, Steinberg_TUID out) {
    const std::string text = std::string(SE_VST3_URI) + "#" + role;
    uint64_t halves[2] = {14695981039346656037ull, 1099511628211ull * 31};
    for (uint64_t& hash : halves)
        for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<char>(halves[0] >> (8 * i));
        out[8 + i] = static_cast<char>(halves[1] >> (8 * i));
    }
}

void copyText(char* out, size_t size, const std::string& text) {
    std::snprintf(out, size, "%s", text.c_str());
}

// UTF-8 into VST3's 128 UTF-16 units (a code point past the plane is a '?').
void copyText16(Steinberg_Vst_String128 out, const std::string& text) {
    size_t o = 0;
    for (size_t i = 0; i < text.size() && o + 1 < 128;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = '?';
        size_t length = 1;
        if (c < 0x80) code = c;
        else if ((c >> 5) == 6 && i + 1 < text.size()) code = (c & 0x1Fu) << 6 | (text[i + 1] & 0x3F), length = 2;
        else if ((c >> 4) == 14 && i + 2 < text.size())
            code = (c & 0x0Fu) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F), length = 3;
        else if ((c >> 3) == 30) length = 4;
        out[o++] = static_cast<char16_t>(code);
        i += length;
    }
    out[o] = 0;
}

// What every instance of the library's module shares: its pins, their
// slots and the parameters, read once from an instance made for that.
struct ModuleFacts {
    std::vector<selv2::Lv2Port> ports;
    std::vector<Vst3Parameter> parameters;  // what a host sets (and saves)
    std::vector<Vst3Parameter> readouts;    // what the module sets: its value outputs
    std::vector<Vst3Parameter> all;         // the parameters, then the readouts, as the controller lists them
    std::vector<int32_t> inputs, outputs;  // the slots of the audio buses, in order
    std::string name;
    bool ok = false;
};

const ModuleFacts& facts() {
    static const ModuleFacts made = [] {
        ModuleFacts f;
        SEEngine engine;
        if (!engine.create([](HostCallback callback, void* host) {
                return static_cast<SEMod_struct_base2*>(makeModule(0, SE_AUDIO_MODULE_TYPE, callback, host));
            }))
            return f;
        const std::vector<SEPinDescription> pins = engine.descriptions();
        f.ports = selv2::layOutLv2Ports(pins, selv2::lv2Declarations(seModulePinRows()));
        f.parameters = sevst3::vst3Parameters(f.ports);
        // A value pin whose default no host can read starts where the module
        // put it: its own value, which a host never overwrites.
        for (Vst3Parameter& p : f.parameters) {
            const selv2::Lv2Port& port = f.ports[static_cast<size_t>(p.slot)];
            if (port.has_default || !sePinHoldsValue(port.datatype)) continue;
            const double own = seReadPinValue(port.datatype, pins[static_cast<size_t>(port.description)].variable_address);
            if (std::isfinite(own)) {
                p.minimum = std::min(p.minimum, own);
                p.maximum = std::max(p.maximum, own);
                p.default_plain = own;
                if (p.steps > 0) p.steps = static_cast<int32_t>(std::min(p.maximum - p.minimum, 2147483646.0));
            }
        }
        f.readouts = sevst3::vst3Readouts(f.ports, f.parameters);
        f.all = f.parameters;
        f.all.insert(f.all.end(), f.readouts.begin(), f.readouts.end());
        for (const selv2::Lv2Port& port : f.ports) {
            if (port.kind == selv2::Lv2PortKind::audio_input) f.inputs.push_back(port.slot);
            if (port.kind == selv2::Lv2PortKind::audio_output) f.outputs.push_back(port.slot);
        }
        SEModuleProperties texts{};
        getModuleProperties(0, &texts);
        f.name = texts.name != nullptr ? texts.name : SE_VST3_NAME;
        f.ok = true;
        return f;
    }();
    return made;
}

// The index of the parameter with `id` in `parameters`, or -1.
int32_t indexOf(const std::vector<Vst3Parameter>& parameters, Steinberg_Vst_ParamID id) {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].id == id) return static_cast<int32_t>(i);
    return -1;
}
int32_t parameterIndex(Steinberg_Vst_ParamID id) { return indexOf(facts().parameters, id); }

// A blob from a host's stream, at most what a state of ours can be.
bool readStream(Steinberg_IBStream* stream, std::vector<uint8_t>& bytes) {
    if (stream == nullptr) return false;
    bytes.clear();
    uint8_t chunk[4096];
    for (;;) {
        Steinberg_int32 read = 0;
        if (stream->lpVtbl->read(stream, chunk, sizeof chunk, &read) != Steinberg_kResultOk || read <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + std::min<Steinberg_int32>(read, sizeof chunk));
        if (bytes.size() > sevst3::kMostStateBytes) return false;
        if (read < static_cast<Steinberg_int32>(sizeof chunk)) break;
    }
    return true;
}

bool writeStream(Steinberg_IBStream* stream, std::vector<uint8_t> bytes) {
    if (stream == nullptr) return false;
    Steinberg_int32 written = 0;
    return stream->lpVtbl->write(stream, bytes.data(), static_cast<Steinberg_int32>(bytes.size()), &written) ==
               Steinberg_kResultOk &&
           written == static_cast<Steinberg_int32>(bytes.size());
}

// One interface of an object, as a host holds it: its table first, then
// the object behind it, which every function of the table finds this way.
template <class Object>
struct Face {
    const void* vtbl;
    Object* self;
};
template <class Object>
Object* self(void* face) {
    return static_cast<Face<Object>*>(face)->self;
}

// ---------------------------------------------------------------- the component and its processor

class Component {
public:
    Component();
    Steinberg_tresult query(const char* iid, void** obj);
    uint32_t addRef() { return ++refs_; }
    uint32_t release() {
        const uint32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    Steinberg_tresult initialize() { return facts().ok ? Steinberg_kResultOk : Steinberg_kResultFalse; }
    Steinberg_tresult terminate() {
        engine_.close();
        return Steinberg_kResultOk;
    }
    int32_t busCount(Steinberg_Vst_MediaType type, Steinberg_Vst_BusDirection dir) const {
        if (type != Steinberg_Vst_MediaTypes_kAudio) return 0;
        return static_cast<int32_t>(dir == Steinberg_Vst_BusDirections_kInput ? facts().inputs.size() : facts().outputs.size());
    }
    Steinberg_tresult busInfo(Steinberg_Vst_MediaType type, Steinberg_Vst_BusDirection dir, int32_t index,
                              Steinberg_Vst_BusInfo* bus) const;
    Steinberg_tresult activateBus(Steinberg_Vst_MediaType type, Steinberg_Vst_BusDirection dir, int32_t index, bool on) {
        if (index < 0 || index >= busCount(type, dir)) return Steinberg_kInvalidArgument;
        const size_t first = dir == Steinberg_Vst_BusDirections_kInput ? 0 : facts_.inputs.size();
        on_[first + static_cast<size_t>(index)] = on ? 1 : 0;
        bound_whole_ = false;
        return Steinberg_kResultOk;
    }
    Steinberg_tresult setActive(bool on);
    Steinberg_tresult setState(Steinberg_IBStream* stream);
    Steinberg_tresult getState(Steinberg_IBStream* stream);

    Steinberg_tresult setBusArrangements(const Steinberg_Vst_SpeakerArrangement* inputs, int32_t ins,
                                         const Steinberg_Vst_SpeakerArrangement* outputs, int32_t outs) const;
    Steinberg_tresult setup(const Steinberg_Vst_ProcessSetup* setup);
    Steinberg_tresult process(Steinberg_Vst_ProcessData* data);

private:
    ~Component() = default;
    bool makeInstance();
    void readChanges(Steinberg_Vst_IParameterChanges* changes, int32_t samples);
    float* busBuffer(const Steinberg_Vst_ProcessData& data, size_t bus) const;
    void bind(const Steinberg_Vst_ProcessData& data, int32_t done);
    bool nothingChanged(const Steinberg_Vst_ProcessData& data) const;
    void pollReadouts(uint32_t clock);
    void reportReadouts(Steinberg_Vst_IParameterChanges* changes, int32_t samples);

    // Hears when the module has handled an event: a value output it set
    // then changed at that sample.
    struct Hook : SEEngineListener {
        explicit Hook(Component& c) : component(c) {}
        void handled(uint32_t clock) override { component.pollReadouts(clock); }
        Component& component;
    };
    // A value output's change, for the host's output parameter changes.
    struct ReadoutPoint {
        size_t readout;
        uint32_t clock;
        double plain;
    };

    Face<Component> component_, processor_, requirements_;
    std::atomic<uint32_t> refs_{1};

    SEEngine engine_;
    double rate_ = 44100.0, opened_rate_ = 0.0;
    int32_t longest_ = 1024, opened_longest_ = 0;
    bool active_ = false;
    const ModuleFacts& facts_ = facts();
    std::vector<uint8_t> on_;                 // per bus, inputs then outputs: switched on
    // Per parameter: its plain value, set by process() and by setState.
    std::unique_ptr<std::atomic<double>[]> values_;
    std::atomic<bool> state_changed_{false};  // setState's values wait for the next process()
    std::vector<std::vector<float>> own_;     // per slot: a control's buffer holding its value
    std::vector<float> silence_, scratch_;
    std::vector<int32_t> told_;               // per slot: the state an audio input was last told, or -1
    std::vector<float*> bound_;               // per bus, inputs then outputs: the buffer bound at the last call
    bool bound_whole_ = false;                // the last call bound them from its first sample
    Hook hook_{*this};
    std::vector<double> readout_told_;        // per readout: the value the host was last told
    std::vector<ReadoutPoint> readout_points_;  // changes not yet told (capacity reserved)
    uint32_t call_start_ = 0;                 // the clock at the current call's first sample
};

Steinberg_tresult Component::busInfo(Steinberg_Vst_MediaType type, Steinberg_Vst_BusDirection dir, int32_t index,
                                     Steinberg_Vst_BusInfo* bus) const {
    if (bus == nullptr || index < 0 || index >= busCount(type, dir)) return Steinberg_kInvalidArgument;
    const bool input = dir == Steinberg_Vst_BusDirections_kInput;
    const int32_t slot = (input ? facts().inputs : facts().outputs)[static_cast<size_t>(index)];
    std::memset(bus, 0, sizeof *bus);
    bus->mediaType = Steinberg_Vst_MediaTypes_kAudio;
    bus->direction = dir;
    bus->channelCount = 1;
    copyText16(bus->name, facts().ports[static_cast<size_t>(slot)].name);
    bus->busType = index == 0 ? Steinberg_Vst_BusTypes_kMain : Steinberg_Vst_BusTypes_kAux;
    bus->flags = Steinberg_Vst_BusInfo_BusFlags_kDefaultActive;
    return Steinberg_kResultOk;
}

// A module takes one mono bus per audio pin: that arrangement, and no other.
Steinberg_tresult Component::setBusArrangements(const Steinberg_Vst_SpeakerArrangement* inputs, int32_t ins,
                                                const Steinberg_Vst_SpeakerArrangement* outputs, int32_t outs) const {
    if (ins != static_cast<int32_t>(facts().inputs.size()) || outs != static_cast<int32_t>(facts().outputs.size()))
        return Steinberg_kResultFalse;
    if ((ins > 0 && inputs == nullptr) || (outs > 0 && outputs == nullptr)) return Steinberg_kInvalidArgument;
    for (int32_t i = 0; i < ins; ++i)
        if (inputs[i] != Steinberg_Vst_SpeakerArr_kMono) return Steinberg_kResultFalse;
    for (int32_t i = 0; i < outs; ++i)
        if (outputs[i] != Steinberg_Vst_SpeakerArr_kMono) return Steinberg_kResultFalse;
    return Steinberg_kResultTrue;
}

Steinberg_tresult Component::setup(const Steinberg_Vst_ProcessSetup* setup) {
    if (setup == nullptr || active_) return Steinberg_kResultFalse;
    if (setup->symbolicSampleSize != Steinberg_Vst_SymbolicSampleSizes_kSample32) return Steinberg_kResultFalse;
    if (!(setup->sampleRate >= kLowestRate && setup->sampleRate <= kHighestRate)) return Steinberg_kResultFalse;
    rate_ = setup->sampleRate;
    longest_ = std::clamp<int32_t>(setup->maxSamplesPerBlock, 1, kLongestBlock);
    return Steinberg_kResultOk;
}

// Makes and opens the instance for the current rate and longest block, as
// a host does: rate and block size told, every control at its value, open.
bool Component::makeInstance() {
    engine_.close();
    if (!engine_.create([](HostCallback callback, void* host) {
            return static_cast<SEMod_struct_base2*>(makeModule(0, SE_AUDIO_MODULE_TYPE, callback, host));
        }))
        return false;
    const std::vector<selv2::Lv2Port>& ports = facts().ports;
    const std::vector<SEPinDescription> pins = engine_.descriptions();
    engine_.layOut(ports.size());
    engine_.reserveEvents(kEventCapacity);
    engine_.outputsAre(SEOutputBuffers::kHostWritten);
    if (!facts_.readouts.empty()) engine_.listen(&hook_);
    own_.assign(ports.size(), {});
    silence_.assign(static_cast<size_t>(longest_), 0.0f);
    scratch_.assign(static_cast<size_t>(longest_), 0.0f);
    told_.assign(ports.size(), -1);
    for (const selv2::Lv2Port& port : ports) {
        SEEngineSlot& slot = engine_.slot(static_cast<size_t>(port.slot));
        slot.variable = !port.repeated && static_cast<size_t>(port.description) < pins.size()
                            ? pins[static_cast<size_t>(port.description)].variable_address
                            : nullptr;
        slot.datatype = port.datatype;
        switch (port.kind) {
        case selv2::Lv2PortKind::audio_input: slot.role = SESlotRole::audio_input; break;
        case selv2::Lv2PortKind::audio_output: slot.role = SESlotRole::audio_output; break;
        case selv2::Lv2PortKind::control_input: slot.role = SESlotRole::control_input; break;
        case selv2::Lv2PortKind::control_output: slot.role = SESlotRole::value_output; break;
        }
        if (slot.role == SESlotRole::control_input && slot.datatype == PLUG_AUDIO)
            own_[static_cast<size_t>(port.slot)].assign(static_cast<size_t>(longest_), 0.0f);
        slot.buffer = !own_[static_cast<size_t>(port.slot)].empty() ? own_[static_cast<size_t>(port.slot)].data()
                      : slot.role == SESlotRole::audio_input ? silence_.data()
                                                             : scratch_.data();
    }
    engine_.rolesSet();
    engine_.dispatch(MOD_SET_SAMPLE_RATE, 0, 0, nullptr, static_cast<float>(rate_));
    engine_.dispatch(MOD_SET_BLOCK_SIZE, 0, longest_);
    const std::vector<Vst3Parameter>& parameters = facts().parameters;
    for (size_t i = 0; i < parameters.size(); ++i) engine_.writeValue(parameters[i].slot, static_cast<float>(values_[i].load()));
    engine_.open();
    // A repeated audio slot's buffer address lives in the framework's
    // storage of the slot: pointed at the host's buffers like a variable.
    auto* module = static_cast<SEModule_base*>(engine_.record()->object);
    for (const selv2::Lv2Port& port : ports) {
        SEEngineSlot& slot = engine_.slot(static_cast<size_t>(port.slot));
        if (slot.variable == nullptr && slot.datatype == PLUG_AUDIO && slot.role != SESlotRole::control_input)
            slot.variable = module->audioBufferVariable(port.slot);
    }
    engine_.bindAudio();
    for (size_t i = 0; i < parameters.size(); ++i)
        engine_.postValue(parameters[i].slot, static_cast<float>(values_[i].load()), engine_.clock());
    opened_rate_ = rate_;
    opened_longest_ = longest_;
    bound_whole_ = false;
    return true;
}

Steinberg_tresult Component::setActive(bool on) {
    bound_whole_ = false;
    if (on && !active_) {
        if (engine_.closed() || rate_ != opened_rate_ || longest_ != opened_longest_) {
            if (!makeInstance()) return Steinberg_kResultFalse;
        } else {
            engine_.dispatch(MOD_RESUME);  // a second activation starts anew, as the host application resumes a module
            std::fill(told_.begin(), told_.end(), -1);
        }
    }
    active_ = on;
    return Steinberg_kResultOk;
}

Steinberg_tresult Component::setState(Steinberg_IBStream* stream) {
    std::vector<uint8_t> bytes;
    const std::vector<Vst3Parameter>& parameters = facts().parameters;
    std::vector<double> plain(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i) plain[i] = values_[i].load();
    if (!readStream(stream, bytes) || !sevst3::vst3ReadStateBlob(bytes, parameters, plain)) return Steinberg_kResultFalse;
    for (size_t i = 0; i < parameters.size(); ++i) values_[i].store(plain[i]);
    state_changed_.store(true);
    return Steinberg_kResultOk;
}

Steinberg_tresult Component::getState(Steinberg_IBStream* stream) {
    const std::vector<Vst3Parameter>& parameters = facts().parameters;
    std::vector<double> plain(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i) plain[i] = values_[i].load();
    return writeStream(stream, sevst3::vst3StateBlob(parameters, plain)) ? Steinberg_kResultOk : Steinberg_kResultFalse;
}

// Each point of each parameter's queue reaches the module at its sample:
// the engine writes the value there and tells the module.
void Component::readChanges(Steinberg_Vst_IParameterChanges* changes, int32_t samples) {
    const std::vector<Vst3Parameter>& parameters = facts().parameters;
    if (state_changed_.exchange(false))
        for (size_t i = 0; i < parameters.size(); ++i)
            engine_.postValue(parameters[i].slot, static_cast<float>(values_[i].load()), engine_.clock());
    if (changes == nullptr) return;
    const int32_t queues = changes->lpVtbl->getParameterCount(changes);
    for (int32_t q = 0; q < queues; ++q) {
        Steinberg_Vst_IParamValueQueue* queue = changes->lpVtbl->getParameterData(changes, q);
        if (queue == nullptr) continue;
        const int32_t index = parameterIndex(queue->lpVtbl->getParameterId(queue));
        if (index < 0) continue;
        const Vst3Parameter& parameter = parameters[static_cast<size_t>(index)];
        const int32_t points = queue->lpVtbl->getPointCount(queue);
        // The value the parameter ends the block with is its latest point's
        // (the later one of two at the same offset), whatever order a host
        // lists them in: the one the module holds then, and the one saved.
        Steinberg_int32 latest = -1;
        for (int32_t k = 0; k < points; ++k) {
            Steinberg_int32 offset = 0;
            Steinberg_Vst_ParamValue normalized = 0;
            if (queue->lpVtbl->getPoint(queue, k, &offset, &normalized) != Steinberg_kResultOk || std::isnan(normalized))
                continue;
            offset = std::clamp<Steinberg_int32>(offset, 0, std::max(samples - 1, 0));
            const double plain = sevst3::vst3ToPlain(parameter, normalized);
            if (offset >= latest) {
                latest = offset;
                values_[static_cast<size_t>(index)].store(plain);
            }
            engine_.postValue(parameter.slot, static_cast<float>(plain), engine_.clock() + static_cast<uint32_t>(offset));
        }
    }
}

// The first channel of a bus, or null (no such bus, no channel, no buffer).
float* busChannel(const Steinberg_Vst_AudioBusBuffers* buses, int32_t count, size_t bus) {
    if (buses == nullptr || static_cast<int32_t>(bus) >= count) return nullptr;
    const Steinberg_Vst_AudioBusBuffers& b = buses[bus];
    if (b.numChannels < 1 || b.Steinberg_Vst_AudioBusBuffers_channelBuffers32 == nullptr) return nullptr;
    return b.Steinberg_Vst_AudioBusBuffers_channelBuffers32[0];
}

// The buffer of every bus that is on, inputs then outputs, as this call hands them over.
inline float* Component::busBuffer(const Steinberg_Vst_ProcessData& data, size_t bus) const {
    if (on_[bus] == 0) return nullptr;
    const size_t inputs = facts_.inputs.size();
    return bus < inputs ? busChannel(data.inputs, data.numInputs, bus) : busChannel(data.outputs, data.numOutputs, bus - inputs);
}

// Points the audio slots at the host's buffers, `done` samples in: an
// input bus with a buffer streams, one without (or switched off) is steady
// silence; an output without a buffer writes into one of ours.
void Component::bind(const Steinberg_Vst_ProcessData& data, int32_t done) {
    const std::vector<int32_t>& inputs = facts_.inputs;
    const std::vector<int32_t>& outputs = facts_.outputs;
    for (size_t b = 0; b < bound_.size(); ++b) bound_[b] = busBuffer(data, b);
    for (size_t b = 0; b < inputs.size(); ++b) {
        float* in = bound_[b] != nullptr ? bound_[b] + done : nullptr;
        const int32_t slot = inputs[b];
        engine_.slot(static_cast<size_t>(slot)).buffer = in != nullptr ? in : silence_.data();
        const int32_t state = in != nullptr ? STATE_STREAMING : STATE_STEADY;
        if (told_[static_cast<size_t>(slot)] != state)
            engine_.postState(slot, static_cast<state_type>(state), engine_.clock());
        told_[static_cast<size_t>(slot)] = state;
    }
    for (size_t b = 0; b < outputs.size(); ++b) {
        float* out = bound_[inputs.size() + b];
        engine_.slot(static_cast<size_t>(outputs[b])).buffer = out != nullptr ? out + done : scratch_.data();
    }
    engine_.bindAudio();
    bound_whole_ = done == 0;
}

// The usual call: buffers where the module already reads and writes them,
// no parameter point, no state waiting, nothing due before its end, no
// longer than one stretch. The engine then only runs the module.
bool Component::nothingChanged(const Steinberg_Vst_ProcessData& data) const {
    const int32_t samples = data.numSamples;
    if (!bound_whole_ || samples <= 0 || samples > longest_ || state_changed_.load(std::memory_order_relaxed)) return false;
    Steinberg_Vst_IParameterChanges* changes = data.inputParameterChanges;
    if (changes != nullptr && changes->lpVtbl->getParameterCount(changes) != 0) return false;
    for (size_t b = 0; b < bound_.size(); ++b)
        if (busBuffer(data, b) != bound_[b]) return false;
    return !engine_.anyDueBefore(engine_.clock() + static_cast<uint32_t>(samples));
}

// Notes each value output whose value moved since the host was told, as
// changed at `clock`. With no room left, the last note takes the value.
void Component::pollReadouts(uint32_t clock) {
    for (size_t r = 0; r < facts_.readouts.size(); ++r) {
        const SEEngineSlot& slot = engine_.slot(static_cast<size_t>(facts_.readouts[r].slot));
        if (slot.variable == nullptr) continue;
        const double plain = seReadPinValue(slot.datatype, slot.variable);
        if (std::memcmp(&plain, &readout_told_[r], sizeof plain) == 0) continue;
        readout_told_[r] = plain;
        if (readout_points_.size() < readout_points_.capacity()) readout_points_.push_back({r, clock, plain});
        else readout_points_.back() = {r, clock, plain};
    }
}

// Tells the host each value output's changes in this call, at their
// samples (a change made in process(), or before the call, at its last or
// first sample).
void Component::reportReadouts(Steinberg_Vst_IParameterChanges* changes, int32_t samples) {
    pollReadouts(call_start_ + static_cast<uint32_t>(std::max(samples - 1, 0)));
    if (changes != nullptr)
        for (const ReadoutPoint& point : readout_points_) {
            const Vst3Parameter& p = facts_.readouts[point.readout];
            const int32_t after = static_cast<int32_t>(point.clock - call_start_);  // clocks wrap around at 32 bits
            Steinberg_int32 queue_index = 0, point_index = 0;
            Steinberg_Vst_IParamValueQueue* queue = changes->lpVtbl->addParameterData(changes, &p.id, &queue_index);
            if (queue != nullptr)
                queue->lpVtbl->addPoint(queue, std::clamp(after, 0, std::max(samples - 1, 0)),
                                        sevst3::vst3ToNormalized(p, point.plain), &point_index);
        }
    readout_points_.clear();
}

Steinberg_tresult Component::process(Steinberg_Vst_ProcessData* data) {
    if (data == nullptr || data->numSamples < 0) return Steinberg_kInvalidArgument;
    if (data->symbolicSampleSize != Steinberg_Vst_SymbolicSampleSizes_kSample32) return Steinberg_kInvalidArgument;
    if (!active_ || engine_.closed()) return Steinberg_kResultFalse;
    const int32_t samples = data->numSamples;
    call_start_ = engine_.clock();
    if (!facts_.readouts.empty()) pollReadouts(call_start_);  // set between calls: from the first sample
    if (nothingChanged(*data)) {
        engine_.run(samples);
    } else {
        readChanges(data->inputParameterChanges, samples);
        for (int32_t done = 0; done < samples && !engine_.closed();) {
            const int32_t length = std::min(samples - done, longest_);
            bind(*data, done);
            engine_.run(length);
            done += length;
        }
    }
    if (!facts_.readouts.empty()) reportReadouts(data->outputParameterChanges, samples);
    // An output the sleeping module holds at exactly 0 is silence.
    const std::vector<int32_t>& outputs = facts_.outputs;
    const size_t flagged = data->outputs != nullptr ? std::min<size_t>(outputs.size(), std::max(data->numOutputs, 0)) : 0;
    const bool sleeping = engine_.sleeping();
    for (size_t b = 0; b < flagged; ++b)
        data->outputs[b].silenceFlags = sleeping && engine_.slot(static_cast<size_t>(outputs[b])).held.value() == 0.0f ? 1 : 0;
    return Steinberg_kResultOk;
}

// The tables: each function finds its object and calls the method.
Steinberg_tresult SMTG_STDMETHODCALLTYPE componentQuery(void* f, const Steinberg_TUID iid, void** obj) {
    return self<Component>(f)->query(iid, obj);
}
Steinberg_uint32 SMTG_STDMETHODCALLTYPE componentAddRef(void* f) { return self<Component>(f)->addRef(); }
Steinberg_uint32 SMTG_STDMETHODCALLTYPE componentRelease(void* f) { return self<Component>(f)->release(); }

const Steinberg_Vst_IComponentVtbl kComponentTable = {
    componentQuery,
    componentAddRef,
    componentRelease,
    [](void* f, Steinberg_FUnknown*) { return self<Component>(f)->initialize(); },
    [](void* f) { return self<Component>(f)->terminate(); },
    [](void*, Steinberg_TUID id) {
        classId("controller", id);
        return Steinberg_kResultOk;
    },
    [](void*, Steinberg_Vst_IoMode) { return Steinberg_kResultOk; },
    [](void* f, Steinberg_Vst_MediaType type, Steinberg_Vst_BusDirection dir) { return self<Component>(f)->busCount(type, dir); },
    [](void* f, Steinberg_Vst_MediaType type, Steinberg_Vst_BusDirection dir, Steinberg_int32 index, Steinberg_Vst_BusInfo* bus) {
        return self<Component>(f)->busInfo(type, dir, index, bus);
    },
    [](void*, Steinberg_Vst_RoutingInfo*, Steinberg_Vst_RoutingInfo*) { return Steinberg_kResultFalse; },
    [](void* f, Steinberg_Vst_MediaType type, Steinberg_Vst_BusDirection dir, Steinberg_int32 index, Steinberg_TBool state) {
        return self<Component>(f)->activateBus(type, dir, index, state != 0);
    },
    [](void* f, Steinberg_TBool state) { return self<Component>(f)->setActive(state != 0); },
    [](void* f, Steinberg_IBStream* stream) { return self<Component>(f)->setState(stream); },
    [](void* f, Steinberg_IBStream* stream) { return self<Component>(f)->getState(stream); },
};

const Steinberg_Vst_IAudioProcessorVtbl kProcessorTable = {
    componentQuery,
    componentAddRef,
    componentRelease,
    [](void* f, Steinberg_Vst_SpeakerArrangement* ins, Steinberg_int32 n_ins, Steinberg_Vst_SpeakerArrangement* outs,
       Steinberg_int32 n_outs) { return self<Component>(f)->setBusArrangements(ins, n_ins, outs, n_outs); },
    [](void* f, Steinberg_Vst_BusDirection dir, Steinberg_int32 index, Steinberg_Vst_SpeakerArrangement* arrangement) {
        if (arrangement == nullptr || index < 0 || index >= self<Component>(f)->busCount(Steinberg_Vst_MediaTypes_kAudio, dir))
            return Steinberg_kInvalidArgument;
        *arrangement = Steinberg_Vst_SpeakerArr_kMono;
        return Steinberg_kResultOk;
    },
    [](void*, Steinberg_int32 size) {
        return size == Steinberg_Vst_SymbolicSampleSizes_kSample32 ? Steinberg_kResultTrue : Steinberg_kResultFalse;
    },
    [](void*) -> Steinberg_uint32 { return 0; },
    [](void* f, Steinberg_Vst_ProcessSetup* setup) { return self<Component>(f)->setup(setup); },
    [](void*, Steinberg_TBool) { return Steinberg_kResultOk; },
    [](void* f, Steinberg_Vst_ProcessData* data) { return self<Component>(f)->process(data); },
    [](void*) -> Steinberg_uint32 { return SE_VST3_TAIL; },
};

const Steinberg_Vst_IProcessContextRequirementsVtbl kRequirementsTable = {
    componentQuery,
    componentAddRef,
    componentRelease,
    [](void*) -> Steinberg_uint32 { return 0; },  // no transport, tempo or time of any kind
};

Component::Component()
    : component_{&kComponentTable, this}, processor_{&kProcessorTable, this}, requirements_{&kRequirementsTable, this} {
    const std::vector<Vst3Parameter>& parameters = facts().parameters;
    values_ = std::make_unique<std::atomic<double>[]>(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i) values_[i].store(parameters[i].default_plain);
    on_.assign(facts_.inputs.size() + facts_.outputs.size(), 1);
    bound_.assign(on_.size(), nullptr);
    for (const Vst3Parameter& p : facts_.readouts) readout_told_.push_back(p.default_plain);
    readout_points_.reserve(kEventCapacity);
}

Steinberg_tresult Component::query(const char* iid, void** obj) {
    if (obj == nullptr) return Steinberg_kInvalidArgument;
    void* face = nullptr;
    if (sameId(iid, Steinberg_FUnknown_iid) || sameId(iid, Steinberg_IPluginBase_iid) || sameId(iid, Steinberg_Vst_IComponent_iid))
        face = &component_;
    else if (sameId(iid, Steinberg_Vst_IAudioProcessor_iid))
        face = &processor_;
    else if (sameId(iid, Steinberg_Vst_IProcessContextRequirements_iid))
        face = &requirements_;
    *obj = face;
    if (face == nullptr) return Steinberg_kNoInterface;
    addRef();
    return Steinberg_kResultOk;
}

// ---------------------------------------------------------------- the edit controller

class Controller {
public:
    Controller();
    Steinberg_tresult query(const char* iid, void** obj);
    uint32_t addRef() { return ++refs_; }
    uint32_t release() {
        const uint32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // Every parameter's value, from a blob of the component's or our own.
    Steinberg_tresult setState(Steinberg_IBStream* stream) {
        std::vector<uint8_t> bytes;
        std::vector<double> plain = plainValues();
        if (!readStream(stream, bytes) || !sevst3::vst3ReadStateBlob(bytes, facts().parameters, plain)) return Steinberg_kResultFalse;
        for (size_t i = 0; i < plain.size(); ++i) normalized_[i] = sevst3::vst3ToNormalized(facts().parameters[i], plain[i]);
        return Steinberg_kResultOk;
    }
    Steinberg_tresult getState(Steinberg_IBStream* stream) {
        return writeStream(stream, sevst3::vst3StateBlob(facts().parameters, plainValues())) ? Steinberg_kResultOk
                                                                                             : Steinberg_kResultFalse;
    }
    Steinberg_tresult info(int32_t index, Steinberg_Vst_ParameterInfo* info) const;
    Steinberg_tresult text(Steinberg_Vst_ParamID id, double normalized, Steinberg_Vst_String128 out) const;
    Steinberg_tresult value(Steinberg_Vst_ParamID id, const Steinberg_Vst_TChar* text, double* normalized) const;
    double toPlain(Steinberg_Vst_ParamID id, double normalized) const {
        const int32_t i = indexOf(facts().all, id);
        return i < 0 ? normalized : sevst3::vst3ToPlain(facts().all[static_cast<size_t>(i)], normalized);
    }
    double toNormalized(Steinberg_Vst_ParamID id, double plain) const {
        const int32_t i = indexOf(facts().all, id);
        return i < 0 ? plain : sevst3::vst3ToNormalized(facts().all[static_cast<size_t>(i)], plain);
    }
    double normalized(Steinberg_Vst_ParamID id) const {
        const int32_t i = indexOf(facts().all, id);
        return i < 0 ? 0.0 : normalized_[static_cast<size_t>(i)];
    }
    // Any parameter, a readout too: a host shows there what the module reported.
    Steinberg_tresult setNormalized(Steinberg_Vst_ParamID id, double value) {
        const int32_t i = indexOf(facts().all, id);
        if (i < 0 || std::isnan(value)) return Steinberg_kInvalidArgument;
        normalized_[static_cast<size_t>(i)] = std::clamp(value, 0.0, 1.0);
        return Steinberg_kResultOk;
    }

private:
    ~Controller() = default;
    // The settable parameters' values (the readouts follow them in normalized_).
    std::vector<double> plainValues() const {
        std::vector<double> plain(facts().parameters.size());
        for (size_t i = 0; i < plain.size(); ++i) plain[i] = sevst3::vst3ToPlain(facts().parameters[i], normalized_[i]);
        return plain;
    }

    Face<Controller> controller_;
    std::atomic<uint32_t> refs_{1};
    std::vector<double> normalized_;  // per parameter of facts().all
};

Steinberg_tresult Controller::info(int32_t index, Steinberg_Vst_ParameterInfo* info) const {
    const std::vector<Vst3Parameter>& parameters = facts().all;
    if (info == nullptr || index < 0 || static_cast<size_t>(index) >= parameters.size()) return Steinberg_kInvalidArgument;
    const Vst3Parameter& p = parameters[static_cast<size_t>(index)];
    std::memset(info, 0, sizeof *info);
    info->id = p.id;
    copyText16(info->title, p.name);
    copyText16(info->shortTitle, p.name);
    copyText16(info->units, sevst3::vst3UnitText(p.unit));
    info->stepCount = p.steps;
    info->defaultNormalizedValue = sevst3::vst3ToNormalized(p, p.default_plain);
    info->unitId = 0;  // the root unit
    info->flags = static_cast<size_t>(index) < facts().parameters.size() ? Steinberg_Vst_ParameterInfo_ParameterFlags_kCanAutomate
                                                                         : Steinberg_Vst_ParameterInfo_ParameterFlags_kIsReadOnly;
    return Steinberg_kResultOk;
}

Steinberg_tresult Controller::text(Steinberg_Vst_ParamID id, double normalized, Steinberg_Vst_String128 out) const {
    const int32_t i = indexOf(facts().all, id);
    if (i < 0 || out == nullptr) return Steinberg_kInvalidArgument;
    const Vst3Parameter& p = facts().all[static_cast<size_t>(i)];
    char buffer[64];
    const double plain = sevst3::vst3ToPlain(p, normalized);
    if (p.steps > 0) std::snprintf(buffer, sizeof buffer, "%.0f", plain);
    else std::snprintf(buffer, sizeof buffer, "%.6g", plain);
    copyText16(out, buffer);
    return Steinberg_kResultOk;
}

Steinberg_tresult Controller::value(Steinberg_Vst_ParamID id, const Steinberg_Vst_TChar* text, double* normalized) const {
    const int32_t i = indexOf(facts().all, id);
    if (i < 0 || text == nullptr || normalized == nullptr) return Steinberg_kInvalidArgument;
    char ascii[128];
    size_t n = 0;
    for (; n + 1 < sizeof ascii && text[n] != 0; ++n) ascii[n] = text[n] < 128 ? static_cast<char>(text[n]) : '?';
    ascii[n] = 0;
    char* end = nullptr;
    const double plain = std::strtod(ascii, &end);
    if (end == ascii || !std::isfinite(plain)) return Steinberg_kResultFalse;
    *normalized = sevst3::vst3ToNormalized(facts().all[static_cast<size_t>(i)], plain);
    return Steinberg_kResultOk;
}

Steinberg_tresult SMTG_STDMETHODCALLTYPE controllerQuery(void* f, const Steinberg_TUID iid, void** obj) {
    return self<Controller>(f)->query(iid, obj);
}
Steinberg_uint32 SMTG_STDMETHODCALLTYPE controllerAddRef(void* f) { return self<Controller>(f)->addRef(); }
Steinberg_uint32 SMTG_STDMETHODCALLTYPE controllerRelease(void* f) { return self<Controller>(f)->release(); }

const Steinberg_Vst_IEditControllerVtbl kControllerTable = {
    controllerQuery,
    controllerAddRef,
    controllerRelease,
    [](void*, Steinberg_FUnknown*) { return facts().ok ? Steinberg_kResultOk : Steinberg_kResultFalse; },
    [](void*) { return Steinberg_kResultOk; },
    [](void* f, Steinberg_IBStream* stream) { return self<Controller>(f)->setState(stream); },  // the component's state
    [](void* f, Steinberg_IBStream* stream) { return self<Controller>(f)->setState(stream); },
    [](void* f, Steinberg_IBStream* stream) { return self<Controller>(f)->getState(stream); },
    [](void*) { return static_cast<Steinberg_int32>(facts().all.size()); },
    [](void* f, Steinberg_int32 index, Steinberg_Vst_ParameterInfo* info) { return self<Controller>(f)->info(index, info); },
    [](void* f, Steinberg_Vst_ParamID id, Steinberg_Vst_ParamValue normalized, Steinberg_Vst_String128 out) {
        return self<Controller>(f)->text(id, normalized, out);
    },
    [](void* f, Steinberg_Vst_ParamID id, Steinberg_Vst_TChar* text, Steinberg_Vst_ParamValue* normalized) {
        return self<Controller>(f)->value(id, text, normalized);
    },
    [](void* f, Steinberg_Vst_ParamID id, Steinberg_Vst_ParamValue normalized) { return self<Controller>(f)->toPlain(id, normalized); },
    [](void* f, Steinberg_Vst_ParamID id, Steinberg_Vst_ParamValue plain) { return self<Controller>(f)->toNormalized(id, plain); },
    [](void* f, Steinberg_Vst_ParamID id) { return self<Controller>(f)->normalized(id); },
    [](void* f, Steinberg_Vst_ParamID id, Steinberg_Vst_ParamValue value) { return self<Controller>(f)->setNormalized(id, value); },
    [](void*, Steinberg_Vst_IComponentHandler*) { return Steinberg_kResultOk; },
    [](void*, Steinberg_FIDString) -> Steinberg_IPlugView* { return nullptr; },  // no editor: a DAW shows its own
};

Controller::Controller() : controller_{&kControllerTable, this} {
    for (const Vst3Parameter& p : facts().all) normalized_.push_back(sevst3::vst3ToNormalized(p, p.default_plain));
}

Steinberg_tresult Controller::query(const char* iid, void** obj) {
    if (obj == nullptr) return Steinberg_kInvalidArgument;
    const bool ours = sameId(iid, Steinberg_FUnknown_iid) || sameId(iid, Steinberg_IPluginBase_iid) ||
                      sameId(iid, Steinberg_Vst_IEditController_iid);
    *obj = ours ? &controller_ : nullptr;
    if (!ours) return Steinberg_kNoInterface;
    addRef();
    return Steinberg_kResultOk;
}

// ---------------------------------------------------------------- the factory

Steinberg_tresult classInfo2(int32_t index, Steinberg_PClassInfo2* info) {
    if (info == nullptr || index < 0 || index > 1 || !facts().ok) return Steinberg_kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    classId(index == 0 ? "component" : "controller", info->cid);
    info->cardinality = Steinberg_PClassInfo_ClassCardinality_kManyInstances;
    copyText(info->category, sizeof info->category, index == 0 ? "Audio Module Class" : "Component Controller Class");
    copyText(info->name, sizeof info->name, facts().name);
    copyText(info->subCategories, sizeof info->subCategories, index == 0 ? "Fx" : "");
    copyText(info->vendor, sizeof info->vendor, "se-modules");
    copyText(info->version, sizeof info->version, SE_VST3_VERSION);
    copyText(info->sdkVersion, sizeof info->sdkVersion, "VST 3.8.1");
    return Steinberg_kResultOk;
}

struct Factory {
    const Steinberg_IPluginFactory2Vtbl* vtbl;
};

Steinberg_tresult SMTG_STDMETHODCALLTYPE factoryQuery(void* f, const Steinberg_TUID iid, void** obj) {
    if (obj == nullptr) return Steinberg_kInvalidArgument;
    const bool ours = sameId(iid, Steinberg_FUnknown_iid) || sameId(iid, Steinberg_IPluginFactory_iid) ||
                      sameId(iid, Steinberg_IPluginFactory2_iid);
    *obj = ours ? f : nullptr;
    return ours ? Steinberg_kResultOk : Steinberg_kNoInterface;
}

const Steinberg_IPluginFactory2Vtbl kFactoryTable = {
    factoryQuery,
    [](void*) -> Steinberg_uint32 { return 1; },  // the factory lives as long as the library
    [](void*) -> Steinberg_uint32 { return 1; },
    [](void*, Steinberg_PFactoryInfo* info) {
        if (info == nullptr) return Steinberg_kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        copyText(info->vendor, sizeof info->vendor, "se-modules");
        info->flags = 16;  // kUnicode: every text of ours is UTF-16
        return Steinberg_kResultOk;
    },
    [](void*) -> Steinberg_int32 { return facts().ok ? 2 : 0; },
    [](void*, Steinberg_int32 index, Steinberg_PClassInfo* info) {
        Steinberg_PClassInfo2 full;
        if (info == nullptr || classInfo2(index, &full) != Steinberg_kResultOk) return Steinberg_kInvalidArgument;
        std::memcpy(info->cid, full.cid, sizeof info->cid);
        info->cardinality = full.cardinality;
        std::memcpy(info->category, full.category, sizeof info->category);
        std::memcpy(info->name, full.name, sizeof info->name);
        return Steinberg_kResultOk;
    },
    [](void*, Steinberg_FIDString cid, Steinberg_FIDString iid, void** obj) -> Steinberg_tresult {
        if (obj == nullptr) return Steinberg_kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || iid == nullptr || !facts().ok) return Steinberg_kInvalidArgument;
        Steinberg_TUID component, controller;
        classId("component", component);
        classId("controller", controller);
        try {
            if (sameId(cid, component)) {
                auto* made = new Component();
                const Steinberg_tresult result = made->query(iid, obj);
                made->release();
                return result;
            }
            if (sameId(cid, controller)) {
                auto* made = new Controller();
                const Steinberg_tresult result = made->query(iid, obj);
                made->release();
                return result;
            }
        } catch (...) {
            return Steinberg_kOutOfMemory;  // no exception leaves the library
        }
        return Steinberg_kNoInterface;
    },
    [](void*, Steinberg_int32 index, Steinberg_PClassInfo2* info) { return classInfo2(index, info); },
};

Factory factory{&kFactoryTable};

}  // namespace

// The three entry points of a VST3 module on Linux.
extern "C" __attribute__((visibility("default"))) Steinberg_IPluginFactory* GetPluginFactory() {
    try {
        facts();
    } catch (...) {
        return nullptr;
    }
    return reinterpret_cast<Steinberg_IPluginFactory*>(&factory);
}
extern "C" __attribute__((visibility("default"))) bool ModuleEntry(void*) { return true; }
extern "C" __attribute__((visibility("default"))) bool ModuleExit() { return true; }
