// The module's VST3 plug-in (its bundle's binary, loaded as a VST3 host
// loads it, through the format's C interfaces): the bits of our host for
// any block length, a parameter change landing at its sample inside a
// block, the state saved and refused, and silence flagged while asleep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Module.h"
#include "bypass_check.h"
#include "sample_bits.h"
#include "se_port_plan.h"
#include "se_this_module.h"
#include "se_vst3_parameters.h"
#include "face_reference.h"
#include "test_host.h"
#include "vst3_host.h"

namespace {

using seface::Port;
using seface::Parameter;

using vst3test::Changes;

const vst3test::Library& library() {
    static const vst3test::Library loaded(SE_VST3_BINARY);
    return loaded;
}

std::vector<Port> ports() {
    TestHost<Module> h;
    return seface::portPlan(h.host->descriptions(), seface::portDeclarations(sePinRowsOf<Module>()));
}

// The module's component, with its port plan and parameters beside it.
struct Plugin : vst3test::Plugin {
    explicit Plugin(int32_t longest = 4096)
        : vst3test::Plugin(library(), longest), layout(ports()), parameters(seface::parameters(layout)) {}
    std::vector<Port> layout;
    std::vector<Parameter> parameters;
};

// A value of its own for each parameter, inside its range, as VST3 carries
// it; the second one away from the default, whatever the range.
double normalizedFor(const Parameter& p, size_t index, bool second) {
    double n = sevst3::vst3ToNormalized(p, p.minimum + (p.maximum - p.minimum) * (second ? 0.8 - 0.1 * index : 0.3 + 0.1 * index));
    if (second && sevst3::vst3ToPlain(p, n) == p.default_plain)
        n = sevst3::vst3ToNormalized(p, p.default_plain == p.minimum ? p.maximum : p.minimum);
    return n;
}

// Each parameter's plain value as normalizedFor gives it.
std::vector<double> plainValues(const Plugin& vst, bool second) {
    std::vector<double> plain;
    for (size_t i = 0; i < vst.parameters.size(); ++i)
        plain.push_back(sevst3::vst3ToPlain(vst.parameters[i], normalizedFor(vst.parameters[i], i, second)));
    return plain;
}

// Our host over the same inputs: each control at its first value from
// sample 0, then (at `change`, when inside the run) at its second; the same
// block lengths as the VST3 calls.
std::vector<std::vector<float>> ourHost(const Plugin& vst, int32_t samples, int32_t change, int32_t block) {
    facetest::Reference<Module> ours(vst.layout, vst.parameters, samples);
    std::vector<facetest::Move> moves = {{0, plainValues(vst, false)}};
    if (change >= 0 && change < samples) moves.push_back({change, plainValues(vst, true)});
    return ours.run(vst.inputs, samples, moves, block);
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
    ASSERT_TRUE(library().loaded()) << library().error();
    ASSERT_NE(library().factory, nullptr);
    Plugin vst;
    ASSERT_NE(vst.component, nullptr);
    ASSERT_NE(vst.processor, nullptr);
    // One mono bus per audio slot, as the port plan lays them out.
    size_t audio_inputs = 0, audio_outputs = 0;
    for (const Port& port : vst.layout) {
        audio_inputs += port.kind == SESlotRole::audio_input;
        audio_outputs += port.kind == SESlotRole::audio_output;
    }
    EXPECT_EQ(vst.inputs.size(), audio_inputs);
    EXPECT_EQ(vst.outputs.size(), audio_outputs);
    EXPECT_EQ(vst.processor->lpVtbl->canProcessSampleSize(vst.processor, Steinberg_Vst_SymbolicSampleSizes_kSample64),
              Steinberg_kResultFalse);
}

// A DAW lists the plug-in by its class ids, vendor and sub-category: the ids
// made from the project's id prefix (the released modules' exactly as they
// shipped), the project's vendor, the sub-category of the module's
// category (declared, or a generator when it has no audio input).
TEST(Vst3Bundle, NamesItsClassesByTheProjectsIdentity) {
    ASSERT_NE(library().factory, nullptr);
    Steinberg_IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ(library().factory->lpVtbl->queryInterface(library().factory, Steinberg_IPluginFactory2_iid,
                                                       reinterpret_cast<void**>(&factory2)),
              Steinberg_kResultOk);
    std::string ids;
    Steinberg_PClassInfo2 info{};
    for (int32_t index = 0; index < 2; ++index) {
        ASSERT_EQ(factory2->lpVtbl->getClassInfo2(factory2, index, &info), Steinberg_kResultOk);
        ids += vst3test::classIdText(info.cid) + (index == 0 ? " " : "");
        EXPECT_STREQ(info.vendor, SE_MODULE_VENDOR);
    }
    const std::map<std::string, std::string> released = {
        {"urn:se-modules:tiltbias", "664A1F38A84FC6A3AEC99D39B8AE0A88 67CAF8FDC3EE2E937F10E4DD554BFCC6"},
        {"urn:se-modules:splitgain", "63E9844E357DB02F6B32513563B8DAF7 C46D1B11E8D5CC2F5CAAAEDF07EB0C1A"},
    };
    if (released.count(SE_MODULE_URI)) {
        EXPECT_EQ(ids, released.at(SE_MODULE_URI));
    }
    ASSERT_EQ(factory2->lpVtbl->getClassInfo2(factory2, 0, &info), Steinberg_kResultOk);
    factory2->lpVtbl->release(factory2);
    const std::map<std::string, std::string> sub_category = {
        {"effect", "Fx"}, {"generator", "Fx|Generator"}, {"analyser", "Fx|Analyzer"}};
    std::string category = SE_MODULE_CATEGORY;
    if (category.empty()) category = Plugin().inputs.empty() ? "generator" : "effect";
    EXPECT_STREQ(info.subCategories, sub_category.at(category).c_str());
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

// The same on the buffers of the last call, after a call like the last
// (which runs with nothing else looked at): the change still lands at its
// sample. The input repeats every 1000 samples, so that each call's
// buffers hold the stretch our host runs there.
TEST(Vst3Bundle, AChangeOnTheLastCallsBuffersLandsAtItsSample) {
    if (ports().empty()) GTEST_SKIP();
    Plugin probe;
    if (probe.parameters.empty()) GTEST_SKIP() << "no parameter";
    for (const int32_t change : {0, 300}) {
        Plugin vst;
        fillNoise(vst, 3000, 12);
        for (auto& in : vst.inputs)
            for (size_t i = 1000; i < in.size(); ++i) in[i] = in[i - 1000];
        Changes first, second;
        for (size_t i = 0; i < vst.parameters.size(); ++i) {
            first.add(vst.parameters[i].id, 0, normalizedFor(vst.parameters[i], i, false));
            second.add(vst.parameters[i].id, change, normalizedFor(vst.parameters[i], i, true));
        }
        ASSERT_EQ(vst.process(0, 1000, &first), Steinberg_kResultOk);
        ASSERT_EQ(vst.process(0, 1000), Steinberg_kResultOk);
        ASSERT_EQ(vst.process(0, 1000, &second), Steinberg_kResultOk);
        const std::vector<std::vector<float>> expected = ourHost(vst, 3000, 2000 + change, 1000);
        for (size_t b = 0; b < expected.size(); ++b)
            for (size_t i = 0; i < 1000; ++i)
                ASSERT_TRUE(same_bits(vst.outputs[b][i], expected[b][2000 + i]))
                    << "a change at sample " << change << ": output bus " << b << ", sample " << i;
    }
}

// A call that hands over other buffers (here the same ones, further on)
// and nothing else is followed there, not run on the buffers of the last.
TEST(Vst3Bundle, FollowsBuffersTheHostMoves) {
    Plugin vst;
    ASSERT_NE(vst.processor, nullptr);
    fillNoise(vst, 1000, 9);
    Changes first;
    for (size_t i = 0; i < vst.parameters.size(); ++i) first.add(vst.parameters[i].id, 0, normalizedFor(vst.parameters[i], i, false));
    ASSERT_EQ(vst.process(0, 500, &first), Steinberg_kResultOk);
    ASSERT_EQ(vst.process(500, 500), Steinberg_kResultOk);
    expectSameBits(vst, ourHost(vst, 1000, -1, 500), "buffers moved between calls");
}

// The state holds every parameter; a blob of another version, a short one
// or garbage is refused and changes nothing.
TEST(Vst3Bundle, KeepsItsStateAndRefusesAnyOther) {
    Plugin vst;
    ASSERT_NE(vst.component, nullptr);
    fillNoise(vst, 64, 1);
    Changes changes;
    for (size_t i = 0; i < vst.parameters.size(); ++i) changes.add(vst.parameters[i].id, 0, normalizedFor(vst.parameters[i], i, true));
    Steinberg_Vst_ParamID bypass = 0;
    const bool has_bypass = vst.bypassId(library(), bypass);
    if (has_bypass) changes.add(bypass, 0, 1.0);
    vst.process(0, 64, &changes);
    const std::vector<uint8_t> saved = vst.state();
    ASSERT_EQ(saved.size(), seface::kStateHeader + seface::kStateEntry * (vst.parameters.size() + (has_bypass ? 1 : 0)));

    Plugin other;
    const std::vector<uint8_t> fresh = other.state();
    EXPECT_EQ(other.setState(saved), Steinberg_kResultOk);
    EXPECT_EQ(other.state(), saved);
    if (has_bypass) {
        EXPECT_NE(saved, fresh) << "the bypass and every parameter are part of the state";
    }
    EXPECT_EQ(other.setState(fresh), Steinberg_kResultOk);

    std::vector<uint8_t> version = saved, truncated = saved, longer = saved, not_a_number = saved, garbage(40);
    version[4] = 2;
    truncated.pop_back();
    longer.push_back(0);
    std::mt19937 random(5);
    for (uint8_t& byte : garbage) byte = static_cast<uint8_t>(random());
    if (!vst.parameters.empty()) std::memset(not_a_number.data() + seface::kStateHeader + 4, 0xFF, 8);
    for (const auto& [name, blob] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"another version", version}, {"a short one", truncated}, {"one too long", longer},
             {"garbage", garbage}, {"nothing", {}}, {"a value that is no number", not_a_number}}) {
        if (name == "a value that is no number" && vst.parameters.empty()) continue;
        EXPECT_EQ(other.setState(blob), Steinberg_kResultFalse) << name;
        EXPECT_EQ(other.state(), fresh) << name;
    }
}

// The controller lists the module's parameters, one bypass (on or off,
// automatable, off at first) for a module with an audio output and a
// control, and the
// value outputs, each id its own.
TEST(Vst3Bundle, ListsOneBypassBesideItsParameters) {
    Plugin vst;
    ASSERT_TRUE(vst.ready());
    const std::vector<Steinberg_Vst_ParameterInfo> infos = vst.parameterInfos(library());
    std::vector<Steinberg_Vst_ParamID> ids;
    int bypasses = 0;
    for (const Steinberg_Vst_ParameterInfo& info : infos) {
        EXPECT_EQ(std::count(ids.begin(), ids.end(), info.id), 0) << info.id << ": an id twice";
        ids.push_back(info.id);
        if ((info.flags & Steinberg_Vst_ParameterInfo_ParameterFlags_kIsBypass) == 0) continue;
        ++bypasses;
        EXPECT_EQ(info.flags, Steinberg_Vst_ParameterInfo_ParameterFlags_kIsBypass |
                                  Steinberg_Vst_ParameterInfo_ParameterFlags_kCanAutomate);
        EXPECT_EQ(info.stepCount, 1);
        EXPECT_EQ(info.defaultNormalizedValue, 0.0);
    }
    EXPECT_EQ(bypasses, vst.outputs.empty() || vst.parameters.empty() ? 0 : 1);
    for (const Parameter& p : vst.parameters) EXPECT_EQ(std::count(ids.begin(), ids.end(), p.id), 1) << p.name;
}

// The host's bypass, engaged inside one block and released inside a later
// one: the module's bits before, a short fade to the input of the same
// number (silence where there is none), the input's bits, and back.
TEST(Vst3Bundle, BypassPassesTheInputThroughWithAFade) {
    constexpr int32_t kSamples = 6000, kBlock = 1000, kOn = 1500, kOff = 3700;
    constexpr double kRate = 44100.0;  // our host's
    Plugin vst(4096);
    Steinberg_Vst_ParamID bypass = 0;
    if (!vst.bypassId(library(), bypass)) GTEST_SKIP() << "no audio output, no bypass";
    fillNoise(vst, kSamples, 8);
    const std::vector<std::vector<float>> wet = ourHost(vst, kSamples, -1, kBlock);
    for (int32_t from = 0; from < kSamples; from += kBlock) {
        Changes changes;
        if (from == 0)
            for (size_t i = 0; i < vst.parameters.size(); ++i) changes.add(vst.parameters[i].id, 0, normalizedFor(vst.parameters[i], i, false));
        for (const auto& [at, on] : {std::pair<int32_t, double>{kOn, 1.0}, {kOff, 0.0}})
            if (at >= from && at < from + kBlock) changes.add(bypass, at - from, on);
        vst.process(from, kBlock, &changes);
    }
    for (size_t b = 0; b < vst.outputs.size(); ++b) {
        const std::vector<float> dry = b < vst.inputs.size() ? vst.inputs[b] : std::vector<float>(kSamples, 0.0f);
        facetest::expectBypassRun(vst.outputs[b], wet[b], dry, kOn, kOff, kRate, "output bus " + std::to_string(b));
    }
}

// Every value output is a read-only parameter the module sets: each change
// reaches the host at its sample, as our host, run a sample at a time,
// reads the value there. Noise drives the audio inputs, and every
// parameter moves inside a block (to a value of its own at 2300, back to
// its default at 7700), so an output that follows a value input moves as
// one that follows the audio or the module's own time does.
TEST(Vst3Bundle, ReportsItsValueOutputsAtTheirSamples) {
    constexpr int32_t kSamples = 12000, kBlock = 1000;
    const std::vector<std::pair<int32_t, bool>> moves = {{2300, true}, {7700, false}};  // sample, away from the default
    Plugin vst;
    ASSERT_NE(vst.processor, nullptr);
    const std::vector<Parameter> readouts = seface::readouts(vst.layout, vst.parameters);
    if (readouts.empty()) GTEST_SKIP() << "no value output";
    auto moved = [&](size_t i, bool away) {
        const Parameter& p = vst.parameters[i];
        return away ? normalizedFor(p, i, true) : sevst3::vst3ToNormalized(p, p.default_plain);
    };
    fillNoise(vst, kSamples, 4);
    // Through VST3: each readout's value at each sample, from the points reported.
    std::vector<std::vector<std::pair<int32_t, double>>> points(readouts.size());
    for (int32_t from = 0; from < kSamples; from += kBlock) {
        Changes in, out;
        for (const auto& [at, away] : moves)
            if (at >= from && at < from + kBlock)
                for (size_t i = 0; i < vst.parameters.size(); ++i) in.add(vst.parameters[i].id, at - from, moved(i, away));
        ASSERT_EQ(vst.process(from, kBlock, &in, &out), Steinberg_kResultOk);
        for (const vst3test::Queue& queue : out.queues)
            for (size_t r = 0; r < readouts.size(); ++r)
                if (readouts[r].id == queue.id)
                    for (const auto& [offset, normalized] : queue.points) {
                        ASSERT_TRUE(offset >= 0 && offset < kBlock) << offset;
                        points[r].emplace_back(from + offset, sevst3::vst3ToPlain(readouts[r], normalized));
                    }
    }
    facetest::Reference<Module> ours(vst.layout, vst.parameters, 1);
    std::vector<double> defaults;
    for (const Parameter& p : vst.parameters) defaults.push_back(p.default_plain);
    ours.setAll(defaults);
    for (const Port& port : vst.layout)
        if (port.kind == SESlotRole::audio_input) ours.h.host->post_pin_state(port.slot, STATE_STREAMING, 0);
    int changes = 0;
    std::vector<double> told(readouts.size());
    std::vector<size_t> next(readouts.size(), 0);
    for (size_t r = 0; r < readouts.size(); ++r) told[r] = readouts[r].default_plain;
    for (int32_t s = 0; s < kSamples; ++s) {
        for (const auto& [at, away] : moves)
            if (at == s)
                for (size_t i = 0; i < vst.parameters.size(); ++i)
                    ours.set(vst.parameters[i], sevst3::vst3ToPlain(vst.parameters[i], moved(i, away)));
        size_t b = 0;
        for (const Port& port : vst.layout)
            if (port.kind == SESlotRole::audio_input) ours.h.host->buffer(port.slot)[0] = vst.inputs[b++][static_cast<size_t>(s)];
        ours.h.host->run(1);
        for (size_t r = 0; r < readouts.size(); ++r) {
            for (; next[r] < points[r].size() && points[r][next[r]].first <= s; ++next[r]) told[r] = points[r][next[r]].second;
            const double value = ours.h.host->value(readouts[r].slot);
            ASSERT_EQ(told[r], value) << readouts[r].name << " at sample " << s;
            changes += s > 0 && next[r] > 0 && points[r][next[r] - 1].first == s;
        }
    }
    EXPECT_GT(changes, 0) << "no value output moved in " << kSamples << " samples of noise and moving parameters";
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
