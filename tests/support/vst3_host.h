// A VST3 host for the tests, through the format's C interfaces only: loads
// a bundle's binary, makes its component and processor, and hands them
// buffers, parameter points and state streams as a DAW does.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shared_library.h"
#include "vst3_c_api.h"

namespace vst3test {

// A bundle's binary, loaded and entered; unloaded when it goes. Linux
// enters a binary through ModuleEntry/ModuleExit, Windows through
// InitDll/ExitDll.
struct Library {
    // A factory linked into the program itself.
    explicit Library(Steinberg_IPluginFactory* linked) : factory(linked) {}
    // Enters the binary before asking it for anything: the platform's entry function has to return
    // true, and only then is GetPluginFactory called. When either step fails, `factory` stays null
    // and a Plugin made from this library is not ready().
    explicit Library(const char* path) : binary(std::make_unique<setest::SharedLibrary>(path)) {
        auto get = binary->symbol<Steinberg_IPluginFactory* (*)()>("GetPluginFactory");
#if defined(_WIN32)
        auto init = binary->symbol<bool (*)()>("InitDll");
        entered = init != nullptr && init();
#else
        auto entry = binary->symbol<bool (*)(void*)>("ModuleEntry");
        // The ELF entry takes the library's own handle, where InitDll takes nothing.
        entered = entry != nullptr && entry(binary->handle());
#endif
        if (entered && get != nullptr) factory = get();
    }
    // The body runs before the members are destroyed, so the binary is still mapped when its exit
    // function is looked up and called. A linked factory, or a binary whose entry failed, has
    // `entered` false and gets no exit call.
    ~Library() {
        if (!entered) return;
#if defined(_WIN32)
        if (auto exit = binary->symbol<bool (*)()>("ExitDll")) exit();
#else
        if (auto exit = binary->symbol<bool (*)()>("ModuleExit")) exit();
#endif
    }
    // False for a factory linked into the program, which has no binary though its `factory` can be
    // used.
    bool loaded() const { return binary != nullptr && binary->loaded(); }
    std::string error() const { return binary != nullptr ? binary->error() : std::string(); }

    // Null for a linked factory.
    std::unique_ptr<setest::SharedLibrary> binary;
    // True only after the entry function returned true; it decides whether the destructor calls
    // the exit function.
    bool entered = false;
    Steinberg_IPluginFactory* factory = nullptr;
};

// A class id as a DAW reads and saves it: on Windows the first eight bytes
// are a GUID's little-endian fields of 4, 2 and 2 bytes, elsewhere the bytes
// read in order.
inline std::string classIdText(const Steinberg_TUID id) {
    // A copy, because the swaps below must not touch the caller's id. Its size is used for the
    // copy since `id` is a mere pointer here.
    char bytes[16];
    std::memcpy(bytes, id, sizeof bytes);
#if defined(_WIN32)
    // Reverses the 4-byte field and then the two 2-byte ones; the last eight bytes stay. Bytes 00
    // 01 02 03 04 05 06 07 come out as 03 02 01 00 05 04 07 06.
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
    std::swap(bytes[4], bytes[5]);
    std::swap(bytes[6], bytes[7]);
#endif
    std::string text;
    // Two digits and the terminating null.
    char hex[3];
    for (char byte : bytes) {
        // Without the cast a char that is signed would widen with its sign: A5 would become
        // FFFFFFA5 and be cut to "FF".
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(byte));
        text += hex;
    }
    return text;
}

// A stream over bytes in memory, as a host saves a project.
struct MemoryStream {
    // Must stay the first member: a C interface pointer is the address of an object that begins
    // with its table pointer, which is what lets stream() simply cast `this`.
    const Steinberg_IBStreamVtbl* vtbl = &kTable;
    std::vector<uint8_t> bytes;
    // One position shared by reading, writing, seeking and telling. It starts at 0, so a stream
    // filled through `bytes` is read from its beginning.
    size_t at = 0;

    static MemoryStream* of(void* self) { return static_cast<MemoryStream*>(self); }
    static const Steinberg_IBStreamVtbl kTable;
    Steinberg_IBStream* stream() { return reinterpret_cast<Steinberg_IBStream*>(this); }
};
// The entries are matched by position, so their order is the interface's: queryInterface, addRef,
// release, read, write, seek, tell. The reference count is a constant 1 because the C++ owner
// decides the lifetime; a plug-in's release frees nothing.
const Steinberg_IBStreamVtbl MemoryStream::kTable = {
    [](void*, const Steinberg_TUID, void**) { return Steinberg_kNoInterface; },
    [](void*) -> Steinberg_uint32 { return 1; },
    [](void*) -> Steinberg_uint32 { return 1; },
    [](void* self, void* buffer, Steinberg_int32 n, Steinberg_int32* read) {
        MemoryStream* s = of(self);
        // A negative request counts as 0 and a long one stops at the end: with 10 bytes and `at`
        // 8, asking for 4 gives 2. The call still returns ok, so the reader learns of a short read
        // from `read` alone.
        const size_t count = std::min(static_cast<size_t>(std::max(n, 0)), s->bytes.size() - s->at);
        if (count > 0) std::memcpy(buffer, s->bytes.data() + s->at, count);
        s->at += count;
        if (read != nullptr) *read = static_cast<Steinberg_int32>(count);
        return Steinberg_kResultOk;
    },
    [](void* self, void* buffer, Steinberg_int32 n, Steinberg_int32* written) {
        MemoryStream* s = of(self);
        const auto* from = static_cast<const uint8_t*>(buffer);
        s->bytes.insert(s->bytes.begin() + static_cast<std::ptrdiff_t>(s->at), from, from + n);
        s->at += static_cast<size_t>(n);
        if (written != nullptr) *written = n;
        return Steinberg_kResultOk;
    },
    [](void* self, Steinberg_int64 pos, Steinberg_int32, Steinberg_int64* result) {
        of(self)->at = static_cast<size_t>(pos);
        if (result != nullptr) *result = pos;
        return Steinberg_kResultOk;
    },
    [](void* self, Steinberg_int64* pos) {
        *pos = static_cast<Steinberg_int64>(of(self)->at);
        return Steinberg_kResultOk;
    },
};

// Parameter points for one process call, as a host hands them over.
struct Queue {
    // First member for the same reason as in MemoryStream: a Queue is handed out by casting its
    // address.
    const Steinberg_Vst_IParamValueQueueVtbl* vtbl = &kTable;
    Steinberg_Vst_ParamID id = 0;
    // Sample offset and normalized value, in the order they were added; nothing here sorts them.
    std::vector<std::pair<int32_t, double>> points;
    static const Steinberg_Vst_IParamValueQueueVtbl kTable;
};
// Entries by position: the three of the base interface, then parameter id, point count, get point
// and add point.
const Steinberg_Vst_IParamValueQueueVtbl Queue::kTable = {
    [](void*, const Steinberg_TUID, void**) { return Steinberg_kNoInterface; },
    [](void*) -> Steinberg_uint32 { return 1; },
    [](void*) -> Steinberg_uint32 { return 1; },
    [](void* self) { return static_cast<Queue*>(self)->id; },
    [](void* self) { return static_cast<Steinberg_int32>(static_cast<Queue*>(self)->points.size()); },
    [](void* self, Steinberg_int32 index, Steinberg_int32* offset, Steinberg_Vst_ParamValue* value) {
        const auto& points = static_cast<Queue*>(self)->points;
        // An index outside the points leaves the outputs unwritten.
        if (index < 0 || static_cast<size_t>(index) >= points.size()) return Steinberg_kInvalidArgument;
        *offset = points[static_cast<size_t>(index)].first;
        *value = points[static_cast<size_t>(index)].second;
        return Steinberg_kResultOk;
    },
    [](void* self, Steinberg_int32 offset, Steinberg_Vst_ParamValue value, Steinberg_int32* index) {
        auto& points = static_cast<Queue*>(self)->points;
        points.emplace_back(offset, value);
        // The new point goes last whatever its offset, so its index is the new size less one.
        if (index != nullptr) *index = static_cast<Steinberg_int32>(points.size() - 1);
        return Steinberg_kResultOk;
    },
};
// The same record is what a plug-in writes its output changes into.
struct Changes {
    // First member, so that process() can pass a Changes as the C interface by a cast.
    const Steinberg_Vst_IParameterChangesVtbl* vtbl = &kTable;
    std::deque<Queue> queues;  // a queue handed out stays where it is
    // Finds the queue of a parameter or makes an empty one, so each id has one queue. Adding to
    // one id at offsets 0 and 64 gives one queue of two points, not two queues.
    Queue& of(Steinberg_Vst_ParamID id) {
        for (Queue& q : queues)
            if (q.id == id) return q;
        queues.push_back(Queue{});
        queues.back().id = id;
        return queues.back();
    }
    void add(Steinberg_Vst_ParamID id, int32_t offset, double normalized) { of(id).points.emplace_back(offset, normalized); }
    static const Steinberg_Vst_IParameterChangesVtbl kTable;
};
// Entries by position: the three of the base interface, then queue count, queue by index and add
// queue. The pointers handed out belong to the Changes and end with it.
const Steinberg_Vst_IParameterChangesVtbl Changes::kTable = {
    [](void*, const Steinberg_TUID, void**) { return Steinberg_kNoInterface; },
    [](void*) -> Steinberg_uint32 { return 1; },
    [](void*) -> Steinberg_uint32 { return 1; },
    [](void* self) { return static_cast<Steinberg_int32>(static_cast<Changes*>(self)->queues.size()); },
    [](void* self, Steinberg_int32 index) {
        auto& queues = static_cast<Changes*>(self)->queues;
        return index >= 0 && static_cast<size_t>(index) < queues.size()
                   ? reinterpret_cast<Steinberg_Vst_IParamValueQueue*>(&queues[static_cast<size_t>(index)])
                   : nullptr;
    },
    [](void* self, const Steinberg_Vst_ParamID* id, Steinberg_int32* index) -> Steinberg_Vst_IParamValueQueue* {
        if (id == nullptr) return nullptr;
        auto* changes = static_cast<Changes*>(self);
        // Asking twice for one id returns the same queue, with the points it already holds.
        Queue& queue = changes->of(*id);
        // of() returns the queue without its place, so the place is found by comparing addresses.
        if (index != nullptr)
            for (size_t i = 0; i < changes->queues.size(); ++i)
                if (&changes->queues[i] == &queue) *index = static_cast<Steinberg_int32>(i);
        return reinterpret_cast<Steinberg_Vst_IParamValueQueue*>(&queue);
    },
};

// One component with its processor, set up, active and processing, with a
// buffer per bus (`inputs`, `outputs`; resize them before process()).
struct Plugin {
    // Takes the plug-in through the states the format prescribes: create, initialize, set up,
    // activate, start processing. `longest` is the block size promised to the plug-in, so no
    // process() call may ask for more samples.
    explicit Plugin(const Library& library, int32_t longest = 4096, double rate = 44100.0) {
        Steinberg_IPluginFactory* f = library.factory;
        if (f == nullptr) return;
        Steinberg_PClassInfo info;
        // A factory may list classes of other kinds, such as edit controllers; the category picks
        // out the audio component.
        for (int32_t i = 0; i < f->lpVtbl->countClasses(f); ++i)
            if (f->lpVtbl->getClassInfo(f, i, &info) == Steinberg_kResultOk &&
                std::string(info.category) == "Audio Module Class")
                f->lpVtbl->createInstance(f, info.cid, Steinberg_Vst_IComponent_iid, reinterpret_cast<void**>(&component));
        // The processor stays null as well, so ready() is false. The destructor copes with that;
        // process(), state() and setState() use the pointers unchecked and need a ready plug-in.
        if (component == nullptr) return;
        component->lpVtbl->initialize(component, nullptr);
        // A second interface with a reference of its own, which the destructor releases apart from
        // the component's.
        component->lpVtbl->queryInterface(component, Steinberg_Vst_IAudioProcessor_iid, reinterpret_cast<void**>(&processor));
        Steinberg_Vst_ProcessSetup setup{Steinberg_Vst_ProcessModes_kRealtime, Steinberg_Vst_SymbolicSampleSizes_kSample32,
                                         longest, rate};
        // Has to come before setActive: the format allows the setup to change only while the
        // component is inactive.
        processor->lpVtbl->setupProcessing(processor, &setup);
        component->lpVtbl->setActive(component, 1);
        processor->lpVtbl->setProcessing(processor, 1);
        // One entry for each audio bus, still without samples.
        inputs.resize(static_cast<size_t>(
            component->lpVtbl->getBusCount(component, Steinberg_Vst_MediaTypes_kAudio, Steinberg_Vst_BusDirections_kInput)));
        outputs.resize(static_cast<size_t>(
            component->lpVtbl->getBusCount(component, Steinberg_Vst_MediaTypes_kAudio, Steinberg_Vst_BusDirections_kOutput)));
    }
    // Undoes the constructor in reverse: processing stops before the component is deactivated, and
    // terminate comes before the last release.
    ~Plugin() {
        if (processor != nullptr) {
            processor->lpVtbl->setProcessing(processor, 0);
            processor->lpVtbl->release(processor);
        }
        if (component != nullptr) {
            component->lpVtbl->setActive(component, 0);
            component->lpVtbl->terminate(component);
            component->lpVtbl->release(component);
        }
    }
    bool ready() const { return processor != nullptr; }
    // One process call over samples [from, from + count) of `inputs` and
    // `outputs`; an empty input is a bus without a buffer.
    // The plug-in's output changes go to `reported`, when given.
    Steinberg_tresult process(int32_t from, int32_t count, Changes* changes = nullptr, Changes* reported = nullptr) {
        // Sized once and not grown afterwards, since the buses below keep addresses of elements of
        // `in` and `out`.
        std::vector<float*> in(inputs.size()), out(outputs.size());
        std::vector<Steinberg_Vst_AudioBusBuffers> in_buses(inputs.size()), out_buses(outputs.size());
        for (size_t b = 0; b < inputs.size(); ++b) {
            in[b] = inputs[b].empty() ? nullptr : inputs[b].data() + from;
            in_buses[b] = {};
            in_buses[b].numChannels = 1;
            // The format wants an array of channel pointers; with one channel per bus, the single
            // element `in[b]` serves as that array.
            in_buses[b].Steinberg_Vst_AudioBusBuffers_channelBuffers32 = in[b] != nullptr ? &in[b] : nullptr;
        }
        for (size_t b = 0; b < outputs.size(); ++b) {
            // Unlike an input, an output has no empty form: each must hold at least from + count
            // samples.
            out[b] = outputs[b].data() + from;
            // Also zeroes the silence flags, so those read after the call are what the plug-in
            // set.
            out_buses[b] = {};
            out_buses[b].numChannels = 1;
            out_buses[b].Steinberg_Vst_AudioBusBuffers_channelBuffers32 = &out[b];
        }
        Steinberg_Vst_ProcessData data{};
        data.processMode = Steinberg_Vst_ProcessModes_kRealtime;
        data.symbolicSampleSize = Steinberg_Vst_SymbolicSampleSizes_kSample32;
        data.numSamples = count;
        data.numInputs = static_cast<int32_t>(inputs.size());
        data.numOutputs = static_cast<int32_t>(outputs.size());
        data.inputs = in_buses.data();
        data.outputs = out_buses.data();
        // A null pointer stays null through the cast, which tells the plug-in that no changes come
        // with this block.
        data.inputParameterChanges = reinterpret_cast<Steinberg_Vst_IParameterChanges*>(changes);
        data.outputParameterChanges = reinterpret_cast<Steinberg_Vst_IParameterChanges*>(reported);
        const Steinberg_tresult result = processor->lpVtbl->process(processor, &data);
        // Kept for the latest call only, one per output bus. Bit 0 stands for the bus's one
        // channel.
        silence_flags.clear();
        for (const auto& bus : out_buses) silence_flags.push_back(bus.silenceFlags);
        return result;
    }
    // What getState wrote, from the first byte; its result code is not passed on, so a test judges
    // by the bytes.
    std::vector<uint8_t> state() {
        MemoryStream s;
        component->lpVtbl->getState(component, s.stream());
        return s.bytes;
    }
    // Takes bytes such as state() returned and returns the plug-in's own verdict on them.
    Steinberg_tresult setState(std::vector<uint8_t> bytes) {
        MemoryStream s;
        s.bytes = std::move(bytes);
        return component->lpVtbl->setState(component, s.stream());
    }
    // The parameters the plug-in's edit controller lists, as it lists them.
    std::vector<Steinberg_Vst_ParameterInfo> parameterInfos(const Library& library) const {
        std::vector<Steinberg_Vst_ParameterInfo> infos;
        Steinberg_TUID cid;
        Steinberg_Vst_IEditController* controller = nullptr;
        // The controller is a class of its own, made by the same factory, so `library` has to be
        // the one this Plugin came from. A failure at any step gives an empty list.
        if (component == nullptr || component->lpVtbl->getControllerClassId(component, cid) != Steinberg_kResultOk ||
            library.factory->lpVtbl->createInstance(library.factory, cid, Steinberg_Vst_IEditController_iid,
                                                    reinterpret_cast<void**>(&controller)) != Steinberg_kResultOk ||
            controller == nullptr)
            return infos;
        controller->lpVtbl->initialize(controller, nullptr);
        for (Steinberg_int32 i = 0; i < controller->lpVtbl->getParameterCount(controller); ++i) {
            Steinberg_Vst_ParameterInfo info{};
            // Entries the controller refuses are left out, so a place in the list need not be the
            // controller's index.
            if (controller->lpVtbl->getParameterInfo(controller, i, &info) == Steinberg_kResultOk) infos.push_back(info);
        }
        controller->lpVtbl->terminate(controller);
        controller->lpVtbl->release(controller);
        return infos;
    }
    // The id of the parameter flagged as the host's bypass; false for none.
    bool bypassId(const Library& library, Steinberg_Vst_ParamID& id) const {
        // Makes and drops a controller on each call. The first flagged parameter wins, and `id` is
        // left as it was when there is none.
        for (const Steinberg_Vst_ParameterInfo& info : parameterInfos(library))
            if ((info.flags & Steinberg_Vst_ParameterInfo_ParameterFlags_kIsBypass) != 0) {
                id = info.id;
                return true;
            }
        return false;
    }

    Steinberg_Vst_IComponent* component = nullptr;
    Steinberg_Vst_IAudioProcessor* processor = nullptr;
    // One channel of samples per bus, which process() lends to the plug-in without copying.
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<Steinberg_uint64> silence_flags;
};

}  // namespace vst3test
