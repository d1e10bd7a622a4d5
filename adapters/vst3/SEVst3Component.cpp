// The VST3 face's component with its audio processor: buses, activation,
// the state, and process(), which turns a VST3 call into the engine's
// (se_engine.h): the buffers bound, each parameter point posted at its
// sample, the engine run, value outputs reported at their samples and
// held zeros flagged as silence. process() allocates nothing, takes no lock
// and makes no system call.
#include "se_vst3_face.h"

namespace sevst3 {
namespace {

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
        holds_for_ = 0;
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
    void bind(const Steinberg_Vst_ProcessData& data, int32_t done, int32_t length);
    void copyShared(int32_t length);
    [[gnu::always_inline]] bool nothingChanged(const Steinberg_Vst_ProcessData& data) const;  // in process(), not a call away
    struct Bound;
    static bool sameBuffers(const Steinberg_Vst_AudioBusBuffers* buses, int32_t count, const std::vector<Bound>& bound);
    // Kept out of process(), whose usual call then stays short.
    [[gnu::noinline]] void processChanged(const Steinberg_Vst_ProcessData& data);
    void runChanged(const Steinberg_Vst_ProcessData& data, int32_t samples);
    void flagSilence(Steinberg_Vst_ProcessData& data) const;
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
    const bool reports_ = !facts_.readouts.empty();  // the module has value outputs, which the host is told of
    std::vector<uint8_t> on_;                 // per bus, inputs then outputs: switched on
    // Per parameter: its plain value, set by process() and by setState.
    std::unique_ptr<std::atomic<double>[]> values_;
    std::atomic<bool> state_changed_{false};  // setState's values wait for the next process()
    std::vector<SESamples> own_;  // per slot: a control's buffer holding its value, or an output's own
    SESamples silence_, scratch_;
    std::vector<int32_t> told_;               // per slot: the state an audio input was last told, or -1
    std::vector<float*> bound_;               // per bus, inputs then outputs: the buffer bound at the last call
    // What the next call must hand over for the binding to hold: each bus
    // that is on with the buffer it had, and calls of 1 .. `holds_for`
    // samples (0: a binding from a call's first sample is needed).
    struct Bound {
        int32_t bus;
        float* buffer;
    };
    std::vector<Bound> bound_inputs_, bound_outputs_;
    int32_t holds_for_ = 0;
    SESharedOutputs shared_;                  // per output bus: the host placed it in another's memory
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
    shared_.reserve(facts_.outputs.size());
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
        // A control of an audio pin reads a buffer holding its value; an
        // output the host gives no buffer writes into one of its own, whose
        // last sample is what it holds while the module sleeps.
        if ((slot.role == SESlotRole::control_input && slot.datatype == PLUG_AUDIO) || slot.role == SESlotRole::audio_output)
            own_[static_cast<size_t>(port.slot)].assign(static_cast<size_t>(longest_), 0.0f);
        slot.buffer = !own_[static_cast<size_t>(port.slot)].empty() ? own_[static_cast<size_t>(port.slot)].data()
                      : slot.role == SESlotRole::audio_input ? silence_.data()
                                                             : scratch_.data();
    }
    engine_.rolesSet();
    engine_.dispatch(MOD_SET_SAMPLE_RATE, 0, 0, nullptr, static_cast<float>(rate_));
    engine_.dispatch(MOD_SET_BLOCK_SIZE, 0, longest_);
    const std::vector<Vst3Parameter>& parameters = facts().parameters;
    for (size_t i = 0; i < parameters.size(); ++i) engine_.writeValue(parameters[i].slot, values_[i].load());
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
        engine_.postValue(parameters[i].slot, values_[i].load(), engine_.clock());
    opened_rate_ = rate_;
    opened_longest_ = longest_;
    holds_for_ = 0;
    return true;
}

Steinberg_tresult Component::setActive(bool on) {
    holds_for_ = 0;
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
            engine_.postValue(parameters[i].slot, values_[i].load(), engine_.clock());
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
            engine_.postValue(parameter.slot, plain, engine_.clock() + static_cast<uint32_t>(offset));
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

// Points the audio slots at the host's buffers, `done` samples in, for a
// stretch of `length`: an input bus with a buffer streams, one without (or
// switched off) is steady silence; an output without a buffer, or in
// another output's memory, writes into one of ours.
void Component::bind(const Steinberg_Vst_ProcessData& data, int32_t done, int32_t length) {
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
        shared_.place(b, out != nullptr ? out + done : nullptr);
    }
    const int32_t holds_for = shared_.mark(length);
    for (size_t b = 0; b < outputs.size(); ++b) {
        float* out = bound_[inputs.size() + b];
        engine_.slot(static_cast<size_t>(outputs[b])).buffer =
            out != nullptr && !shared_.shared(b) ? out + done : own_[static_cast<size_t>(outputs[b])].data();
    }
    engine_.bindAudio();
    holds_for_ = done == 0 ? std::min(longest_, holds_for) : 0;
    bound_inputs_.clear();
    bound_outputs_.clear();
    for (size_t b = 0; b < bound_.size(); ++b)
        if (on_[b] != 0) {
            const bool input = b < inputs.size();
            (input ? bound_inputs_ : bound_outputs_)
                .push_back({static_cast<int32_t>(input ? b : b - inputs.size()), bound_[b]});
        }
}

// What the module wrote into our buffers for outputs the host placed in
// another's memory, copied to where the host wants it.
void Component::copyShared(int32_t length) {
    shared_.copyOut(length, [this](size_t b) { return own_[static_cast<size_t>(facts_.outputs[b])].data(); });
}

// Whether each of these buses that is on has the buffer it was bound to.
bool Component::sameBuffers(const Steinberg_Vst_AudioBusBuffers* buses, int32_t count, const std::vector<Bound>& bound) {
    if (bound.empty()) return true;
    if (buses == nullptr || count <= bound.back().bus) return false;
    for (const Bound& b : bound)
        if (busChannel(buses, count, static_cast<size_t>(b.bus)) != b.buffer) return false;
    return true;
}

// The usual call: buffers where the module already reads and writes them,
// no parameter point, no state waiting, nothing due before its end, no
// longer than one stretch. The engine then only runs the module.
inline bool Component::nothingChanged(const Steinberg_Vst_ProcessData& data) const {
    const int32_t samples = data.numSamples;
    if (static_cast<uint32_t>(samples - 1) >= static_cast<uint32_t>(holds_for_)) return false;  // 0 too
    if (state_changed_.load(std::memory_order_relaxed)) return false;
    Steinberg_Vst_IParameterChanges* changes = data.inputParameterChanges;
    if (changes != nullptr && changes->lpVtbl->getParameterCount(changes) != 0) return false;
    if (!sameBuffers(data.inputs, data.numInputs, bound_inputs_) || !sameBuffers(data.outputs, data.numOutputs, bound_outputs_))
        return false;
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

// Any other call: the parameter points posted, the buffers bound again,
// in stretches no longer than the longest block.
void Component::runChanged(const Steinberg_Vst_ProcessData& data, int32_t samples) {
    readChanges(data.inputParameterChanges, samples);
    for (int32_t done = 0; done < samples && !engine_.closed();) {
        const int32_t length = std::min(samples - done, longest_);
        bind(data, done, length);
        engine_.run(length);
        copyShared(length);
        done += length;
    }
}

// An output the sleeping module holds at exactly 0 is silence.
void Component::flagSilence(Steinberg_Vst_ProcessData& data) const {
    const std::vector<int32_t>& outputs = facts_.outputs;
    const size_t flagged = data.outputs != nullptr ? std::min<size_t>(outputs.size(), std::max(data.numOutputs, 0)) : 0;
    const bool sleeping = engine_.sleeping();
    for (size_t b = 0; b < flagged; ++b)
        data.outputs[b].silenceFlags = sleeping && engine_.slot(static_cast<size_t>(outputs[b])).held.value() == 0.0f ? 1 : 0;
}

Steinberg_tresult Component::process(Steinberg_Vst_ProcessData* data) {
    if (data == nullptr || data->numSamples < 0) return Steinberg_kInvalidArgument;
    if (data->symbolicSampleSize != Steinberg_Vst_SymbolicSampleSizes_kSample32) return Steinberg_kInvalidArgument;
    if (!active_ || engine_.closed()) return Steinberg_kResultFalse;
    if (!reports_ && nothingChanged(*data)) {
        engine_.run(data->numSamples);
        copyShared(data->numSamples);
    } else {
        processChanged(*data);
    }
    flagSilence(*data);
    return Steinberg_kResultOk;
}

// A call with something to do besides running the module: parameter
// points, buffers to bind, value outputs to report. (Only a module that
// reports comes here with nothing changed: process() checked the others.)
void Component::processChanged(const Steinberg_Vst_ProcessData& data) {
    const int32_t samples = data.numSamples;
    call_start_ = engine_.clock();
    if (reports_) pollReadouts(call_start_);  // set between calls: from the first sample
    if (reports_ && nothingChanged(data)) {
        engine_.run(samples);
        copyShared(samples);
    } else {
        runChanged(data, samples);
    }
    if (reports_) reportReadouts(data.outputParameterChanges, samples);
}

// The tables: each function finds its object and calls the method.
const Steinberg_Vst_IComponentVtbl kComponentTable = {
    Unknown<Component>::query,
    Unknown<Component>::addRef,
    Unknown<Component>::release,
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
    Unknown<Component>::query,
    Unknown<Component>::addRef,
    Unknown<Component>::release,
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
    [](void*) -> Steinberg_uint32 { return seVst3Tail; },
};

const Steinberg_Vst_IProcessContextRequirementsVtbl kRequirementsTable = {
    Unknown<Component>::query,
    Unknown<Component>::addRef,
    Unknown<Component>::release,
    [](void*) -> Steinberg_uint32 { return 0; },  // no transport, tempo or time of any kind
};

Component::Component()
    : component_{&kComponentTable, this}, processor_{&kProcessorTable, this}, requirements_{&kRequirementsTable, this} {
    const std::vector<Vst3Parameter>& parameters = facts().parameters;
    values_ = std::make_unique<std::atomic<double>[]>(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i) values_[i].store(parameters[i].default_plain);
    on_.assign(facts_.inputs.size() + facts_.outputs.size(), 1);
    bound_.assign(on_.size(), nullptr);
    bound_inputs_.reserve(facts_.inputs.size());  // bind() in process() allocates nothing
    bound_outputs_.reserve(facts_.outputs.size());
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

}  // namespace

Steinberg_tresult makeComponent(const char* iid, void** obj) { return handOut<Component>(iid, obj); }

}  // namespace sevst3
