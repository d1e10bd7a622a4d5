// The module's VST3 plug-in (its bundle's binary, loaded as a VST3 host
// loads it, through the format's C interfaces): the bits of our host for
// any block length, a parameter change landing at its sample inside a
// block, the state saved and refused, and silence flagged while asleep.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Module.h"
#include "sample_bits.h"
#include "se_lv2_ports.h"
#include "se_vst3_parameters.h"
#include "test_host.h"
#include "vst3_c_api.h"

namespace {

using selv2::Lv2Port;
using selv2::Lv2PortKind;
using sevst3::Vst3Parameter;

struct Library {
    Library() {
        handle = dlopen(SE_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
        auto get = reinterpret_cast<Steinberg_IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
        if (entry == nullptr || get == nullptr || !entry(handle)) return;
        factory = get();
    }
    ~Library() {
        if (handle == nullptr) return;
        if (auto exit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"))) exit();
        dlclose(handle);
    }
    void* handle = nullptr;
    Steinberg_IPluginFactory* factory = nullptr;
};

const Library& library() {
    static const Library loaded;
    return loaded;
}

std::vector<Lv2Port> ports() {
    TestHost<Module> h;
    return selv2::layOutLv2Ports(h.host->descriptions(), selv2::lv2Declarations(sePinRowsOf<Module>()));
}

// A stream over bytes in memory, as a host saves a project.
struct MemoryStream {
    const Steinberg_IBStreamVtbl* vtbl = &kTable;
    std::vector<uint8_t> bytes;
    size_t at = 0;

    static MemoryStream* of(void* self) { return static_cast<MemoryStream*>(self); }
    static const Steinberg_IBStreamVtbl kTable;
    Steinberg_IBStream* stream() { return reinterpret_cast<Steinberg_IBStream*>(this); }
};
const Steinberg_IBStreamVtbl MemoryStream::kTable = {
    [](void*, const Steinberg_TUID, void**) { return Steinberg_kNoInterface; },
    [](void*) -> Steinberg_uint32 { return 1; },
    [](void*) -> Steinberg_uint32 { return 1; },
    [](void* self, void* buffer, Steinberg_int32 n, Steinberg_int32* read) {
        MemoryStream* s = of(self);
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
    const Steinberg_Vst_IParamValueQueueVtbl* vtbl = &kTable;
    Steinberg_Vst_ParamID id = 0;
    std::vector<std::pair<int32_t, double>> points;
    static const Steinberg_Vst_IParamValueQueueVtbl kTable;
};
const Steinberg_Vst_IParamValueQueueVtbl Queue::kTable = {
    [](void*, const Steinberg_TUID, void**) { return Steinberg_kNoInterface; },
    [](void*) -> Steinberg_uint32 { return 1; },
    [](void*) -> Steinberg_uint32 { return 1; },
    [](void* self) { return static_cast<Queue*>(self)->id; },
    [](void* self) { return static_cast<Steinberg_int32>(static_cast<Queue*>(self)->points.size()); },
    [](void* self, Steinberg_int32 index, Steinberg_int32* offset, Steinberg_Vst_ParamValue* value) {
        const auto& points = static_cast<Queue*>(self)->points;
        if (index < 0 || static_cast<size_t>(index) >= points.size()) return Steinberg_kInvalidArgument;
        *offset = points[static_cast<size_t>(index)].first;
        *value = points[static_cast<size_t>(index)].second;
        return Steinberg_kResultOk;
    },
    [](void*, Steinberg_int32, Steinberg_Vst_ParamValue, Steinberg_int32*) { return Steinberg_kResultFalse; },
};
struct Changes {
    const Steinberg_Vst_IParameterChangesVtbl* vtbl = &kTable;
    std::vector<Queue> queues;
    void add(Steinberg_Vst_ParamID id, int32_t offset, double normalized) {
        for (Queue& q : queues)
            if (q.id == id) {
                q.points.emplace_back(offset, normalized);
                return;
            }
        queues.push_back(Queue{});
        queues.back().id = id;
        queues.back().points.emplace_back(offset, normalized);
    }
    static const Steinberg_Vst_IParameterChangesVtbl kTable;
};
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
    [](void*, const Steinberg_Vst_ParamID*, Steinberg_int32*) -> Steinberg_Vst_IParamValueQueue* { return nullptr; },
};

// One component with its processor, set up, active and processing.
struct Plugin {
    explicit Plugin(int32_t longest = 4096, double rate = 44100.0) : layout(ports()), parameters(sevst3::vst3Parameters(layout)) {
        Steinberg_IPluginFactory* f = library().factory;
        if (f == nullptr) return;
        Steinberg_PClassInfo info;
        for (int32_t i = 0; i < f->lpVtbl->countClasses(f); ++i)
            if (f->lpVtbl->getClassInfo(f, i, &info) == Steinberg_kResultOk &&
                std::string(info.category) == "Audio Module Class")
                f->lpVtbl->createInstance(f, info.cid, Steinberg_Vst_IComponent_iid, reinterpret_cast<void**>(&component));
        if (component == nullptr) return;
        component->lpVtbl->initialize(component, nullptr);
        component->lpVtbl->queryInterface(component, Steinberg_Vst_IAudioProcessor_iid, reinterpret_cast<void**>(&processor));
        Steinberg_Vst_ProcessSetup setup{Steinberg_Vst_ProcessModes_kRealtime, Steinberg_Vst_SymbolicSampleSizes_kSample32,
                                         longest, rate};
        processor->lpVtbl->setupProcessing(processor, &setup);
        component->lpVtbl->setActive(component, 1);
        processor->lpVtbl->setProcessing(processor, 1);
        for (const Lv2Port& port : layout) {
            if (port.kind == Lv2PortKind::audio_input) inputs.emplace_back();
            if (port.kind == Lv2PortKind::audio_output) outputs.emplace_back();
        }
    }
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
    // One process call over samples [from, from + count) of `inputs` and `outputs`.
    Steinberg_tresult process(int32_t from, int32_t count, Changes* changes = nullptr) {
        std::vector<float*> in(inputs.size()), out(outputs.size());
        std::vector<Steinberg_Vst_AudioBusBuffers> in_buses(inputs.size()), out_buses(outputs.size());
        for (size_t b = 0; b < inputs.size(); ++b) {
            in[b] = inputs[b].data() + from;
            in_buses[b] = {};
            in_buses[b].numChannels = 1;
            in_buses[b].Steinberg_Vst_AudioBusBuffers_channelBuffers32 = &in[b];
        }
        for (size_t b = 0; b < outputs.size(); ++b) {
            out[b] = outputs[b].data() + from;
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
        data.inputParameterChanges = reinterpret_cast<Steinberg_Vst_IParameterChanges*>(changes);
        const Steinberg_tresult result = processor->lpVtbl->process(processor, &data);
        silence_flags.clear();
        for (const auto& bus : out_buses) silence_flags.push_back(bus.silenceFlags);
        return result;
    }
    std::vector<uint8_t> state() {
        MemoryStream s;
        component->lpVtbl->getState(component, s.stream());
        return s.bytes;
    }
    Steinberg_tresult setState(std::vector<uint8_t> bytes) {
        MemoryStream s;
        s.bytes = std::move(bytes);
        return component->lpVtbl->setState(component, s.stream());
    }

    std::vector<Lv2Port> layout;
    std::vector<Vst3Parameter> parameters;
    Steinberg_Vst_IComponent* component = nullptr;
    Steinberg_Vst_IAudioProcessor* processor = nullptr;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<Steinberg_uint64> silence_flags;
};

// A value of its own for each parameter, inside its range, as VST3 carries it.
double normalizedFor(const Vst3Parameter& p, size_t index, bool second) {
    return sevst3::vst3ToNormalized(p, p.minimum + (p.maximum - p.minimum) * (second ? 0.8 - 0.1 * index : 0.3 + 0.1 * index));
}

// Our host over the same inputs: every audio input streaming, each control
// static at its plain value from sample 0, then (at `change`, when inside
// the run) at its second value; the same block lengths as the VST3 calls.
std::vector<std::vector<float>> ourHost(const Plugin& vst, int32_t samples, int32_t change, int32_t block) {
    sehost::InstanceOptions options;
    options.buffer_samples = std::max(samples, 1);
    options.pin_count = static_cast<int32_t>(vst.layout.size());
    TestHost<Module> h(options);
    h.host->set_sample_rate(44100.0f);
    h.host->set_block_size(4096);
    h.host->open();
    auto setControls = [&](bool second) {
        for (size_t i = 0; i < vst.parameters.size(); ++i) {
            const Vst3Parameter& p = vst.parameters[i];
            const float plain = static_cast<float>(sevst3::vst3ToPlain(p, normalizedFor(p, i, second)));
            if (p.datatype == PLUG_AUDIO) {
                std::fill(h.host->buffer(p.slot), h.host->buffer(p.slot) + std::max(samples, 1), plain);
                h.host->post_pin_state(p.slot, STATE_STATIC, h.host->sample_clock());
            } else {
                h.host->set_value(p.slot, plain);
            }
        }
    };
    size_t b = 0;
    for (const Lv2Port& port : vst.layout)
        if (port.kind == Lv2PortKind::audio_input) {
            std::copy(vst.inputs[b].begin(), vst.inputs[b].end(), h.host->buffer(port.slot));
            h.host->post_pin_state(port.slot, STATE_STREAMING, 0);
            ++b;
        }
    setControls(false);
    std::vector<std::vector<float>> outputs(vst.outputs.size(), std::vector<float>(static_cast<size_t>(samples)));
    // Run in pieces: our host runs each from buffer position 0.
    for (int32_t done = 0; done < samples;) {
        if (done == change) setControls(true);
        int32_t length = std::min(block, samples - done);
        if (done < change && done + length > change) length = change - done;
        b = 0;
        for (const Lv2Port& port : vst.layout)
            if (port.kind == Lv2PortKind::audio_input) {
                std::copy(vst.inputs[b].begin() + done, vst.inputs[b].begin() + done + length, h.host->buffer(port.slot));
                ++b;
            }
        h.host->run(length);
        b = 0;
        for (const Lv2Port& port : vst.layout)
            if (port.kind == Lv2PortKind::audio_output) {
                std::copy(h.host->buffer(port.slot), h.host->buffer(port.slot) + length, outputs[b].begin() + done);
                ++b;
            }
        done += length;
    }
    return outputs;
}

void fillNoise(Plugin& vst, int32_t samples, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    for (auto& in : vst.inputs) {
        in.resize(static_cast<size_t>(samples));
        for (float& x : in) x = audio(random);
    }
    for (auto& out : vst.outputs) out.assign(static_cast<size_t>(samples), 0.0f);
}

void expectSameBits(const Plugin& vst, const std::vector<std::vector<float>>& expected, const std::string& what) {
    for (size_t b = 0; b < expected.size(); ++b)
        for (size_t i = 0; i < expected[b].size(); ++i)
            ASSERT_TRUE(same_bits(vst.outputs[b][i], expected[b][i]))
                << what << ": output bus " << b << ", sample " << i << ": " << vst.outputs[b][i] << " != " << expected[b][i];
}

TEST(Vst3Bundle, MakesItsComponent) {
    ASSERT_NE(library().handle, nullptr) << dlerror();
    ASSERT_NE(library().factory, nullptr);
    Plugin vst;
    ASSERT_NE(vst.component, nullptr);
    ASSERT_NE(vst.processor, nullptr);
    EXPECT_EQ(vst.component->lpVtbl->getBusCount(vst.component, Steinberg_Vst_MediaTypes_kAudio, Steinberg_Vst_BusDirections_kOutput),
              static_cast<int32_t>(vst.outputs.size()));
    EXPECT_EQ(vst.processor->lpVtbl->canProcessSampleSize(vst.processor, Steinberg_Vst_SymbolicSampleSizes_kSample64),
              Steinberg_kResultFalse);
}

// Any block length, also past the longest the host announced: the bits of
// our host, with every parameter set at sample 0.
TEST(Vst3Bundle, GivesOurHostsBitsForAnyBlockLength) {
    for (int32_t samples : {1, 7, 64, 4095, 4096, 4097, 10000}) {
        Plugin vst(4096);
        ASSERT_NE(vst.processor, nullptr);
        fillNoise(vst, samples, static_cast<uint32_t>(samples));
        Changes changes;
        for (size_t i = 0; i < vst.parameters.size(); ++i)
            changes.add(vst.parameters[i].id, 0, normalizedFor(vst.parameters[i], i, false));
        ASSERT_EQ(vst.process(0, samples, &changes), Steinberg_kResultOk);
        expectSameBits(vst, ourHost(vst, samples, -1, 4096), std::to_string(samples) + " samples");
    }
}

// A change at sample 300 of a block of 1000 reaches the module there: the
// same bits as our host told of it at that sample; and not before it.
TEST(Vst3Bundle, AParameterChangeLandsAtItsSample) {
    if (ports().empty()) GTEST_SKIP();
    Plugin probe;
    if (probe.parameters.empty()) GTEST_SKIP() << "no parameter";
    for (const int32_t change : {0, 1, 300, 999}) {
        Plugin vst;
        fillNoise(vst, 2000, 11);
        Changes first, second;
        for (size_t i = 0; i < vst.parameters.size(); ++i) {
            first.add(vst.parameters[i].id, 0, normalizedFor(vst.parameters[i], i, false));
            second.add(vst.parameters[i].id, change, normalizedFor(vst.parameters[i], i, true));
        }
        ASSERT_EQ(vst.process(0, 1000, &first), Steinberg_kResultOk);
        ASSERT_EQ(vst.process(1000, 1000, &second), Steinberg_kResultOk);
        expectSameBits(vst, ourHost(vst, 2000, 1000 + change, 1000), "a change at sample " + std::to_string(change));
    }
}

// The state holds every parameter; a blob of another version, a short one
// or garbage is refused and changes nothing.
TEST(Vst3Bundle, KeepsItsStateAndRefusesAnyOther) {
    Plugin vst;
    ASSERT_NE(vst.component, nullptr);
    fillNoise(vst, 64, 1);
    Changes changes;
    for (size_t i = 0; i < vst.parameters.size(); ++i) changes.add(vst.parameters[i].id, 0, normalizedFor(vst.parameters[i], i, true));
    vst.process(0, 64, &changes);
    const std::vector<uint8_t> saved = vst.state();
    ASSERT_EQ(saved.size(), sevst3::kStateHeader + sevst3::kStateEntry * vst.parameters.size());

    Plugin other;
    const std::vector<uint8_t> fresh = other.state();
    EXPECT_EQ(other.setState(saved), Steinberg_kResultOk);
    EXPECT_EQ(other.state(), saved);
    EXPECT_EQ(other.setState(fresh), Steinberg_kResultOk);

    std::vector<uint8_t> version = saved, truncated = saved, longer = saved, not_a_number = saved, garbage(40);
    version[4] = 2;
    truncated.pop_back();
    longer.push_back(0);
    std::mt19937 random(5);
    for (uint8_t& byte : garbage) byte = static_cast<uint8_t>(random());
    if (!vst.parameters.empty()) std::memset(not_a_number.data() + sevst3::kStateHeader + 4, 0xFF, 8);
    for (const auto& [name, blob] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"another version", version}, {"a short one", truncated}, {"one too long", longer},
             {"garbage", garbage}, {"nothing", {}}, {"a value that is no number", not_a_number}}) {
        if (name == "a value that is no number" && vst.parameters.empty()) continue;
        EXPECT_EQ(other.setState(blob), Steinberg_kResultFalse) << name;
        EXPECT_EQ(other.state(), fresh) << name;
    }
}

// While the module sleeps (every input bus without a buffer: steady
// silence), an output flagged silent holds exactly 0.
TEST(Vst3Bundle, FlagsOnlyTrueSilence) {
    Plugin vst;
    ASSERT_NE(vst.processor, nullptr);
    fillNoise(vst, 512, 3);
    Steinberg_Vst_ProcessData data{};
    std::vector<float*> out(vst.outputs.size());
    std::vector<Steinberg_Vst_AudioBusBuffers> buses(vst.outputs.size());
    for (int call = 0; call < 8; ++call) {
        for (size_t b = 0; b < out.size(); ++b) {
            out[b] = vst.outputs[b].data();
            buses[b] = {};
            buses[b].numChannels = 1;
            buses[b].Steinberg_Vst_AudioBusBuffers_channelBuffers32 = &out[b];
        }
        data.symbolicSampleSize = Steinberg_Vst_SymbolicSampleSizes_kSample32;
        data.numSamples = 512;
        data.numOutputs = static_cast<int32_t>(buses.size());
        data.outputs = buses.data();
        ASSERT_EQ(vst.processor->lpVtbl->process(vst.processor, &data), Steinberg_kResultOk);
        for (size_t b = 0; b < buses.size(); ++b) {
            if (buses[b].silenceFlags == 0) continue;
            for (float x : vst.outputs[b]) ASSERT_EQ(x, 0.0f) << "call " << call << ", bus " << b;
        }
    }
}

}  // namespace
