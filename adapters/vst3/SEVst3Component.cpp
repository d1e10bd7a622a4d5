// The VST3 face's component with its audio processor: buses, activation,
// the state, and process(), which turns a VST3 call into the face
// driver's (se_face_driver.h): each parameter point posted at its sample,
// the buses' buffers handed over, value outputs reported at their samples
// and held zeros flagged as silence. process() allocates nothing, takes no
// lock and makes no system call.
#include "se_vst3_face.h"

namespace sevst3 {
namespace {

// Serves a host as one reference-counted object behind three interfaces: the tables further down
// find the object and call its methods. setup() only stores the rate and the longest block,
// setActive() opens or resumes the driver with them, and process() then runs it, so a host's calls
// come in that order. State goes to and from the driver as bytes. The module's facts fix the buses
// and parameters, and on_ remembers which buses are switched on, which process() reads to decide
// what buffers the driver gets.
class Component {
public:
    Component();
    Steinberg_tresult query(const char* iid, void** obj);
    uint32_t addRef() { return ++refs_; }
    // The decision rests on the value this decrement returned, not on a second read of refs_, so
    // just one caller sees zero when several release at once. No member is touched after the
    // delete. The destructor is private, so an object is ended here and not by a stray delete or a
    // local variable.
    uint32_t release() {
        const uint32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    Steinberg_tresult initialize() { return facts().ok ? Steinberg_kResultOk : Steinberg_kResultFalse; }
    // Closes the driver but leaves active_ as it was, which is why process() asks isOpen() as well
    // as active_.
    Steinberg_tresult terminate() {
        driver_.close();
        return Steinberg_kResultOk;
    }
    // Other media types, such as events, count as zero buses. busInfo() and activateBus() check
    // their index against this count, so they refuse every index of those types without a test of
    // their own. A direction that is not input is taken as output.
    int32_t busCount(Steinberg_Vst_MediaType type, Steinberg_Vst_BusDirection dir) const {
        if (type != Steinberg_Vst_MediaTypes_kAudio) return 0;
        return static_cast<int32_t>(dir == Steinberg_Vst_BusDirections_kInput ? facts().inputs.size() : facts().outputs.size());
    }
    Steinberg_tresult busInfo(Steinberg_Vst_MediaType type, Steinberg_Vst_BusDirection dir, int32_t index,
                              Steinberg_Vst_BusInfo* bus) const;
    // on_ is one flat list, inputs first. With two inputs, output 0 is on_[2]. process() uses the
    // same offset, so the two must change together.
    Steinberg_tresult activateBus(Steinberg_Vst_MediaType type, Steinberg_Vst_BusDirection dir, int32_t index, bool on) {
        if (index < 0 || index >= busCount(type, dir)) return Steinberg_kInvalidArgument;
        const size_t first = dir == Steinberg_Vst_BusDirections_kInput ? 0 : facts_.inputs.size();
        on_[first + static_cast<size_t>(index)] = on ? 1 : 0;
        return Steinberg_kResultOk;
    }
    Steinberg_tresult setActive(bool on);
    // The driver is handed the bytes only when the whole read succeeded; either failure is
    // reported to the host as false.
    Steinberg_tresult setState(Steinberg_IBStream* stream) {
        std::vector<uint8_t> bytes;
        return readStream(stream, bytes) && driver_.loadState(bytes) ? Steinberg_kResultOk : Steinberg_kResultFalse;
    }
    Steinberg_tresult getState(Steinberg_IBStream* stream) {
        return writeStream(stream, driver_.saveState()) ? Steinberg_kResultOk : Steinberg_kResultFalse;
    }

    Steinberg_tresult setBusArrangements(const Steinberg_Vst_SpeakerArrangement* inputs, int32_t ins,
                                         const Steinberg_Vst_SpeakerArrangement* outputs, int32_t outs) const;
    Steinberg_tresult setup(const Steinberg_Vst_ProcessSetup* setup);
    Steinberg_tresult process(Steinberg_Vst_ProcessData* data);

private:
    ~Component() = default;
    void readChanges(Steinberg_Vst_IParameterChanges* changes, int32_t samples);
    void reportReadouts(Steinberg_Vst_IParameterChanges* changes, int32_t samples);
    void flagSilence(Steinberg_Vst_ProcessData& data) const;

    // Each face pairs one function table with this object. query() hands out the address of one of
    // them, and all three share refs_, so a reference taken through one interface keeps the others
    // alive.
    Face<Component> component_, processor_, requirements_;
    // Starts at one, so the new object already holds a reference before query() adds one for
    // whoever asked.
    std::atomic<uint32_t> refs_{1};

    // Must stay declared above driver_: members are initialised in declaration order, and driver_
    // is built from this reference.
    const ModuleFacts& facts_ = facts();
    seface::Driver driver_{facts_};
    // This rate and the block length below are what setActive() opens the driver with if setup()
    // has not been called.
    double rate_ = 44100.0;
    int32_t longest_ = 1024;
    bool active_ = false;
    std::vector<uint8_t> on_;  // per bus, inputs then outputs: switched on
};

Steinberg_tresult Component::busInfo(Steinberg_Vst_MediaType type, Steinberg_Vst_BusDirection dir, int32_t index,
                                     Steinberg_Vst_BusInfo* bus) const {
    if (bus == nullptr || index < 0 || index >= busCount(type, dir)) return Steinberg_kInvalidArgument;
    const bool input = dir == Steinberg_Vst_BusDirections_kInput;
    // The bus lists hold slots, not ports in order. If inputs were {0, 3}, bus 1 would take its
    // name from ports[3].
    const int32_t slot = (input ? facts().inputs : facts().outputs)[static_cast<size_t>(index)];
    // Cleared first, so that whatever is not set below, including the rest of the name field,
    // reads as zero.
    std::memset(bus, 0, sizeof *bus);
    bus->mediaType = Steinberg_Vst_MediaTypes_kAudio;
    bus->direction = dir;
    bus->channelCount = 1;
    copyText16(bus->name, facts().ports[static_cast<size_t>(slot)].name);
    bus->busType = index == 0 ? Steinberg_Vst_BusTypes_kMain : Steinberg_Vst_BusTypes_kAux;
    // Matches the constructor, which starts each entry of on_ at 1. Change one and the host's idea
    // of a fresh bus no longer agrees with process().
    bus->flags = Steinberg_Vst_BusInfo_BusFlags_kDefaultActive;
    return Steinberg_kResultOk;
}

// A module takes one mono bus per audio pin: that arrangement, and no other.
Steinberg_tresult Component::setBusArrangements(const Steinberg_Vst_SpeakerArrangement* inputs, int32_t ins,
                                                const Steinberg_Vst_SpeakerArrangement* outputs, int32_t outs) const {
    if (ins != static_cast<int32_t>(facts().inputs.size()) || outs != static_cast<int32_t>(facts().outputs.size()))
        return Steinberg_kResultFalse;
    // Null is allowed for a direction without buses; the counts are known to match by now.
    if ((ins > 0 && inputs == nullptr) || (outs > 0 && outputs == nullptr)) return Steinberg_kInvalidArgument;
    for (int32_t i = 0; i < ins; ++i)
        if (inputs[i] != Steinberg_Vst_SpeakerArr_kMono) return Steinberg_kResultFalse;
    for (int32_t i = 0; i < outs; ++i)
        if (outputs[i] != Steinberg_Vst_SpeakerArr_kMono) return Steinberg_kResultFalse;
    return Steinberg_kResultTrue;
}

// Nothing is opened here: the values are checked and kept for the next setActive(true). A refused
// setup leaves the earlier rate and length in place.
Steinberg_tresult Component::setup(const Steinberg_Vst_ProcessSetup* setup) {
    // Refused while active, because setActive() compares the rate and length with the driver's
    // only on the step from inactive to active.
    if (setup == nullptr || active_) return Steinberg_kResultFalse;
    if (setup->symbolicSampleSize != Steinberg_Vst_SymbolicSampleSizes_kSample32) return Steinberg_kResultFalse;
    if (!seface::rateAccepted(setup->sampleRate)) return Steinberg_kResultFalse;
    rate_ = setup->sampleRate;
    // Keeps the length between 1 and kLongestBlock: a host's 0 becomes 1, and anything above the
    // limit becomes the limit.
    longest_ = std::clamp<int32_t>(setup->maxSamplesPerBlock, 1, seface::kLongestBlock);
    return Steinberg_kResultOk;
}

// The instance is made at the first activation, and again when the rate or
// the longest block changed; any other activation resumes it.
Steinberg_tresult Component::setActive(bool on) {
    // Runs for switching on and off alike, before the driver is opened or resumed.
    driver_.unbind();
    // A second activation in a row neither reopens nor resumes the driver.
    if (on && !active_) {
        if (!driver_.openedFor(rate_, longest_)) {
            // Leaves before active_ is set, so after a failed open process() goes on refusing
            // calls.
            if (!driver_.open(rate_, longest_)) return Steinberg_kResultFalse;
            driver_.announceValues();
        } else {
            driver_.resume();
        }
    }
    active_ = on;
    return Steinberg_kResultOk;
}

// Each point of each parameter's queue reaches the module at its sample.
void Component::readChanges(Steinberg_Vst_IParameterChanges* changes, int32_t samples) {
    const int32_t queues = changes->lpVtbl->getParameterCount(changes);
    for (int32_t q = 0; q < queues; ++q) {
        Steinberg_Vst_IParamValueQueue* queue = changes->lpVtbl->getParameterData(changes, q);
        if (queue == nullptr) continue;
        const int32_t index = parameterIndex(queue->lpVtbl->getParameterId(queue));
        // A negative index is an id that settable has no entry for; its whole queue is passed over
        // and the other queues are still read.
        if (index < 0) continue;
        const Parameter& parameter = facts_.settable[static_cast<size_t>(index)];
        const int32_t points = queue->lpVtbl->getPointCount(queue);
        // The value the parameter ends the block with is its latest point's
        // (the later one of two at the same offset), whatever order a host
        // lists them in: the one the module holds then, and the one saved.
        Steinberg_int32 latest = -1;
        // latest starts at -1, below any clamped offset, so the first valid point is always taken
        // and -1 afterwards means there was none.
        double last = 0.0;
        for (int32_t k = 0; k < points; ++k) {
            Steinberg_int32 offset = 0;
            Steinberg_Vst_ParamValue normalized = 0;
            // NaN has to be caught here, since no comparison or clamp further on would stop it.
            if (queue->lpVtbl->getPoint(queue, k, &offset, &normalized) != Steinberg_kResultOk || std::isnan(normalized))
                continue;
            // Brings the point inside the block: at 64 samples an offset of 64 becomes 63. The max
            // keeps the upper bound at 0 for an empty block, where samples - 1 would put it below
            // the lower one, which std::clamp does not allow.
            offset = std::clamp<Steinberg_int32>(offset, 0, std::max(samples - 1, 0));
            const double plain = vst3ToPlain(parameter, normalized);
            // Equal offsets replace, smaller ones do not. Offsets listed as 10, 40, 40, 20 end
            // with the second 40's value, though all four points are posted.
            if (offset >= latest) {
                latest = offset;
                last = plain;
            }
            driver_.postParameter(static_cast<size_t>(index), plain, offset, samples);
        }
        if (latest >= 0) driver_.setValue(static_cast<size_t>(index), last);
    }
}

// The first channel of a bus, or null (no such bus, no channel, no buffer).
inline float* busChannel(const Steinberg_Vst_AudioBusBuffers* buses, int32_t count, size_t bus) {
    // A count of zero or less also ends here, as no bus number is below it.
    if (buses == nullptr || static_cast<int32_t>(bus) >= count) return nullptr;
    const Steinberg_Vst_AudioBusBuffers& b = buses[bus];
    if (b.numChannels < 1 || b.Steinberg_Vst_AudioBusBuffers_channelBuffers32 == nullptr) return nullptr;
    return b.Steinberg_Vst_AudioBusBuffers_channelBuffers32[0];
}

// Tells the host each value output's changes in this call, at their samples.
void Component::reportReadouts(Steinberg_Vst_IParameterChanges* changes, int32_t samples) {
    // Called even when the host takes no output changes, and the readouts are cleared below in
    // that case too, so they do not pile up from call to call.
    const std::vector<seface::ReadoutPoint>& points = driver_.endCall(samples);
    if (changes != nullptr)
        for (const seface::ReadoutPoint& point : points) {
            const Parameter& p = facts_.readouts[point.readout];
            // Subtracting before the cast gives the right distance across the wrap: a call
            // starting at 4294967290 with a point at clock 4 yields 10.
            const int32_t after = static_cast<int32_t>(point.clock - driver_.callStart());  // clocks wrap around at 32 bits
            Steinberg_int32 queue_index = 0, point_index = 0;
            Steinberg_Vst_IParamValueQueue* queue = changes->lpVtbl->addParameterData(changes, &p.id, &queue_index);
            // The offset is held inside the block, as in readChanges(). If the host gives no
            // queue, that point is dropped and the next one is still tried.
            if (queue != nullptr)
                queue->lpVtbl->addPoint(queue, std::clamp(after, 0, std::max(samples - 1, 0)), vst3ToNormalized(p, point.plain),
                                        &point_index);
        }
    driver_.clearReadouts();
}

// An output the sleeping module holds at exactly 0 is silence.
void Component::flagSilence(Steinberg_Vst_ProcessData& data) const {
    // A negative count is raised to 0 before it becomes a size_t; otherwise -1 would turn into a
    // huge number and the loop would run past the host's buses.
    const size_t flagged = data.outputs != nullptr ? std::min<size_t>(facts_.outputs.size(), std::max(data.numOutputs, 0)) : 0;
    // Bit 0 stands for the bus's one channel. It is written either way, so a flag left in the
    // host's struct is cleared when the output sounds.
    for (size_t b = 0; b < flagged; ++b) data.outputs[b].silenceFlags = driver_.outputSilent(b) ? 1 : 0;
}

Steinberg_tresult Component::process(Steinberg_Vst_ProcessData* data) {
    // Zero samples is a valid call: parameter changes are still read then.
    if (data == nullptr || data->numSamples < 0) return Steinberg_kInvalidArgument;
    if (data->symbolicSampleSize != Steinberg_Vst_SymbolicSampleSizes_kSample32) return Steinberg_kInvalidArgument;
    if (!active_ || !driver_.isOpen()) return Steinberg_kResultFalse;
    const int32_t samples = data->numSamples;
    const size_t inputs = facts_.inputs.size();
    // A bus that is switched off reaches the driver just like one the host gave no buffer for: as
    // null.
    const auto in = [&](size_t b) {
        return seface::BusBuffer{on_[b] != 0 ? busChannel(data->inputs, data->numInputs, b) : nullptr};
    };
    const auto out = [&](size_t b) {
        return seface::BusBuffer{on_[inputs + b] != 0 ? busChannel(data->outputs, data->numOutputs, b) : nullptr};
    };
    Steinberg_Vst_IParameterChanges* changes = data->inputParameterChanges;
    // Any queue at all counts as a change, even one without points, and sends the call down the
    // full path.
    const bool changed = changes != nullptr && changes->lpVtbl->getParameterCount(changes) > 0;
    // The short path needs both: no parameter queue, and a driver that calls itself steady for
    // these buffers and this length. The driver is not asked when something changed.
    if (!changed && driver_.steady(samples, in, out)) {
        driver_.runSteady(samples);
    } else {
        // Begins the call before any point is posted into it; process() comes last, when the
        // points are in place.
        driver_.beginCall();
        if (changed) readChanges(changes, samples);
        driver_.process(samples, in, out);
    }
    if (!facts_.readouts.empty()) reportReadouts(data->outputParameterChanges, samples);
    // Comes after either path, so the flags describe the block just run.
    flagSilence(*data);
    return Steinberg_kResultOk;
}

// The tables: each function finds its object and calls the method.
const Steinberg_Vst_IComponentVtbl kComponentTable = {
    Unknown<Component>::query,
    Unknown<Component>::addRef,
    Unknown<Component>::release,
    [](void* f, Steinberg_FUnknown*) { return self<Component>(f)->initialize(); },
    [](void* f) { return self<Component>(f)->terminate(); },
    [](void*, Steinberg_TUID id) {
        // Names the class of the controller that belongs to this component, so the host can make
        // it separately.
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

// Entries are matched to the interface by position, so their order is fixed; two entries of the
// same signature would compile when swapped. Latency is reported as 0 samples and the tail as
// seModuleTail, while the call that starts or stops processing is accepted without any work.
const Steinberg_Vst_IAudioProcessorVtbl kProcessorTable = {
    Unknown<Component>::query,
    Unknown<Component>::addRef,
    Unknown<Component>::release,
    [](void* f, Steinberg_Vst_SpeakerArrangement* ins, Steinberg_int32 n_ins, Steinberg_Vst_SpeakerArrangement* outs,
       Steinberg_int32 n_outs) { return self<Component>(f)->setBusArrangements(ins, n_ins, outs, n_outs); },
    [](void* f, Steinberg_Vst_BusDirection dir, Steinberg_int32 index, Steinberg_Vst_SpeakerArrangement* arrangement) {
        // Each bus that exists is mono, the one layout setBusArrangements() accepts, so only the
        // index and the pointer need checking.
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
    [](void*) -> Steinberg_uint32 { return seModuleTail; },
};

const Steinberg_Vst_IProcessContextRequirementsVtbl kRequirementsTable = {
    Unknown<Component>::query,
    Unknown<Component>::addRef,
    Unknown<Component>::release,
    [](void*) -> Steinberg_uint32 { return 0; },  // no transport, tempo or time of any kind
};

// Defined after the tables because it takes their addresses. The size of on_ is fixed here, one
// entry per bus, and activateBus() and process() index it on that basis.
Component::Component()
    : component_{&kComponentTable, this}, processor_{&kProcessorTable, this}, requirements_{&kRequirementsTable, this} {
    on_.assign(facts_.inputs.size() + facts_.outputs.size(), 1);
}

// The base interfaces are answered with the component's face, so asking for FUnknown gives the
// same pointer each time, whichever interface was asked.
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
    // *obj is already null at this point, and no reference is counted for a refused interface.
    if (face == nullptr) return Steinberg_kNoInterface;
    addRef();
    return Steinberg_kResultOk;
}

}  // namespace

// The way in from outside: Component itself lies in an unnamed namespace.
Steinberg_tresult makeComponent(const char* iid, void** obj) { return handOut<Component>(iid, obj); }

}  // namespace sevst3
