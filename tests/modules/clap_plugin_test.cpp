// The module's CLAP plug-in (its .clap, loaded as a CLAP host loads it,
// through the format's C interface): the ports and parameters of the port
// plan, the bits of our host for any block length, a parameter event
// landing at its sample inside a block, the state saved and refused, value
// outputs sent at their samples, the constant mask and process status
// while asleep, and a host that reuses its buffers getting what one that
// moves them gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

#include "Module.h"
#include "bypass_check.h"
#include "clap_host.h"
#include "face_reference.h"
#include "sample_bits.h"
#include "se_parameters.h"
#include "se_port_plan.h"

namespace {

using seface::Parameter;
using seface::Port;

const claptest::Library& library() {
    static const claptest::Library loaded(SE_CLAP_BINARY);
    return loaded;
}

std::vector<Port> modulePorts() {
    TestHost<Module> h;
    return seface::portPlan(h.host->descriptions(), seface::portDeclarations(sePinRowsOf<Module>()));
}

// The module's plug-in, with its port plan and parameters beside it.
struct Plugin : claptest::Plugin {
    explicit Plugin(uint32_t longest = 4096, double rate = 44100.0)
        : claptest::Plugin(library(), longest, rate), layout(modulePorts()), parameters(seface::parameters(layout)) {}
    std::vector<Port> layout;
    std::vector<Parameter> parameters;

    // The parameter the plug-in flags as the host's bypass, or null.
    bool bypass(clap_param_info_t& found) const {
        for (uint32_t i = 0; params != nullptr && i < params->count(plugin); ++i)
            if (params->get_info(plugin, i, &found) && (found.flags & CLAP_PARAM_IS_BYPASS) != 0) return true;
        return false;
    }
};

// A plain value of its own for each parameter, inside its range; the
// second one away from the default, whatever the range.
double plainFor(const Parameter& p, size_t index, bool second) {
    double v = p.minimum + (p.maximum - p.minimum) * (second ? 0.8 - 0.1 * index : 0.3 + 0.1 * index);
    if (p.steps > 0) v = std::round(v);
    if (second && v == p.default_plain) v = p.default_plain == p.minimum ? p.maximum : p.minimum;
    return v;
}
std::vector<double> plainValues(const Plugin& clap, bool second) {
    std::vector<double> plain;
    for (size_t i = 0; i < clap.parameters.size(); ++i) plain.push_back(plainFor(clap.parameters[i], i, second));
    return plain;
}
void addEvents(claptest::Events& events, const Plugin& clap, uint32_t at, bool second) {
    for (size_t i = 0; i < clap.parameters.size(); ++i) events.add(clap.parameters[i].id, at, plainFor(clap.parameters[i], i, second));
}

void fillNoise(Plugin& clap, int32_t samples, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    for (auto& in : clap.inputs) {
        in.resize(static_cast<size_t>(samples));
        for (float& x : in) x = audio(random);
    }
    for (auto& out : clap.outputs) out.assign(static_cast<size_t>(samples), 0.0f);
}

std::vector<std::vector<float>> ourHost(const Plugin& clap, int32_t samples, const std::vector<facetest::Move>& moves,
                                        int32_t block) {
    facetest::Reference<Module> ours(clap.layout, clap.parameters, samples);
    return ours.run(clap.inputs, samples, moves, block);
}

void expectSameBits(const Plugin& clap, const std::vector<std::vector<float>>& expected, const std::string& what) {
    for (size_t b = 0; b < expected.size(); ++b)
        for (size_t i = 0; i < expected[b].size(); ++i)
            ASSERT_TRUE(same_bits(clap.outputs[b][i], expected[b][i]))
                << what << ": output port " << b << ", sample " << i << ": " << clap.outputs[b][i] << " != " << expected[b][i];
}

// One mono port per audio slot; the parameters of the port plan (the same
// as VST3's), the bypass of a module with an audio output, then the value
// outputs, read-only.
TEST(ClapPlugin, ShowsThePortPlanAndItsParameters) {
    ASSERT_NE(library().factory, nullptr) << library().error();
    Plugin clap;
    ASSERT_TRUE(clap.ready());
    size_t audio_inputs = 0, audio_outputs = 0;
    for (const Port& port : clap.layout) {
        audio_inputs += port.kind == SESlotRole::audio_input;
        audio_outputs += port.kind == SESlotRole::audio_output;
    }
    EXPECT_EQ(clap.inputs.size(), audio_inputs);
    EXPECT_EQ(clap.outputs.size(), audio_outputs);
    const std::vector<Parameter> readouts = seface::readouts(clap.layout, clap.parameters);
    const size_t bypasses = audio_outputs > 0 && !clap.parameters.empty() ? 1 : 0;
    if (clap.parameters.empty() && readouts.empty() && bypasses == 0) {
        EXPECT_EQ(clap.params, nullptr);
        return;
    }
    ASSERT_NE(clap.params, nullptr);
    ASSERT_EQ(clap.params->count(clap.plugin), clap.parameters.size() + bypasses + readouts.size());
    std::vector<clap_id> ids;
    for (uint32_t i = 0; i < clap.params->count(clap.plugin); ++i) {
        clap_param_info_t info{};
        ASSERT_TRUE(clap.params->get_info(clap.plugin, i, &info));
        EXPECT_EQ(std::count(ids.begin(), ids.end(), info.id), 0) << info.name << ": its id is another's";
        ids.push_back(info.id);
        if (bypasses > 0 && i == clap.parameters.size()) {  // on or off, automatable, off at first
            EXPECT_EQ(info.flags, CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED);
            EXPECT_STREQ(info.name, "Bypass");
            EXPECT_EQ(info.min_value, 0.0);
            EXPECT_EQ(info.max_value, 1.0);
            EXPECT_EQ(info.default_value, 0.0);
            continue;
        }
        EXPECT_EQ(info.flags & CLAP_PARAM_IS_BYPASS, 0u) << info.name;
        const bool readout = i >= clap.parameters.size() + bypasses;
        const Parameter& p = readout ? readouts[i - clap.parameters.size() - bypasses] : clap.parameters[i];
        EXPECT_EQ(info.id, p.id) << p.name;
        EXPECT_EQ(std::string(info.name), p.name);
        EXPECT_EQ(info.min_value, p.minimum) << p.name;
        EXPECT_EQ(info.max_value, p.maximum) << p.name;
        if (!readout) {
            EXPECT_EQ(info.default_value, p.default_plain) << p.name;
        }
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_READONLY) != 0, readout) << p.name;
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, p.steps > 0) << p.name;
    }
}

// A DAW's plug-in folder may have any letters in its name.
TEST(ClapPlugin, LoadsFromAFolderWithLettersBeyondAscii) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / fs::u8path("se-plug-ins-\u00e4\u00f6\u00df-" + fs::u8path(SE_CLAP_BINARY).filename().u8string());
    fs::create_directories(folder);
    const fs::path copy = folder / fs::u8path(SE_CLAP_BINARY).filename();
    fs::copy_file(fs::u8path(SE_CLAP_BINARY), copy, fs::copy_options::overwrite_existing);
    {
        const claptest::Library loaded(copy.u8string().c_str());
        EXPECT_NE(loaded.factory, nullptr) << copy.u8string() << " " << loaded.error();
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// Any block length, also past the longest the host announced: the bits of
// our host, with every parameter set at sample 0.
TEST(ClapPlugin, GivesOurHostsBitsForAnyBlockLength) {
    for (int32_t samples : {1, 7, 64, 4095, 4096, 4097, 10000}) {
        Plugin clap(4096);
        ASSERT_TRUE(clap.ready());
        fillNoise(clap, samples, static_cast<uint32_t>(samples));
        claptest::Events events;
        addEvents(events, clap, 0, false);
        clap.process(0, samples, &events);
        expectSameBits(clap, ourHost(clap, samples, {{0, plainValues(clap, false)}}, 4096), std::to_string(samples) + " samples");
    }
}

// Events at samples 0, 1, 300 and 999 of a block of 1000 reach the module
// there: the same bits as our host told of them at those samples.
TEST(ClapPlugin, AParameterEventLandsAtItsSample) {
    Plugin probe;
    if (probe.parameters.empty()) GTEST_SKIP() << "no parameter";
    for (const uint32_t change : {0u, 1u, 300u, 999u}) {
        Plugin clap;
        fillNoise(clap, 2000, 11);
        claptest::Events first, second;
        addEvents(first, clap, 0, false);
        addEvents(second, clap, change, true);
        clap.process(0, 1000, &first);
        clap.process(1000, 1000, &second);
        const std::vector<facetest::Move> moves = {{0, plainValues(clap, false)},
                                                   {1000 + static_cast<int32_t>(change), plainValues(clap, true)}};
        expectSameBits(clap, ourHost(clap, 2000, moves, 1000), "an event at sample " + std::to_string(change));
    }
}

// NaN is no value, a value outside the range is held to it, and an event
// of another space is not ours: none of them moves the module elsewhere.
TEST(ClapPlugin, HoldsValuesToTheirRangeAndPassesOverNaN) {
    Plugin probe;
    if (probe.parameters.empty()) GTEST_SKIP() << "no parameter";
    Plugin clap;
    fillNoise(clap, 512, 2);
    claptest::Events events;
    for (const Parameter& p : clap.parameters) {
        events.add(p.id, 0, p.maximum + 1000.0);
        events.add(p.id, 100, std::nan(""));
        events.add(p.id, 200, p.minimum - 1000.0);
        events.add(p.id, 300, p.maximum, 0xb33f);
    }
    clap.process(0, 512, &events);
    std::vector<double> high, low;
    for (const Parameter& p : clap.parameters) {
        high.push_back(p.maximum);
        low.push_back(p.minimum);
    }
    expectSameBits(clap, ourHost(clap, 512, {{0, high}, {200, low}}, 512), "values out of range");
    for (const Parameter& p : clap.parameters) EXPECT_EQ(clap.value(p.id), p.minimum) << p.name;
}

// The state holds every parameter, read in any chunks; a blob of another
// version, a short one or garbage is refused and changes nothing.
TEST(ClapPlugin, KeepsItsStateAndRefusesAnyOther) {
    Plugin clap;
    ASSERT_TRUE(clap.ready());
    fillNoise(clap, 64, 1);
    claptest::Events events;
    addEvents(events, clap, 0, true);
    clap.process(0, 64, &events);
    clap_param_info_t bypass{};
    const bool has_bypass = clap.bypass(bypass);
    if (has_bypass) {
        claptest::Events engage;
        engage.add(bypass.id, 0, 1.0);
        clap.process(0, 64, &engage);
    }
    const std::vector<uint8_t> saved = clap.state();
    ASSERT_EQ(saved.size(), seface::kStateHeader + seface::kStateEntry * (clap.parameters.size() + (has_bypass ? 1 : 0)));

    Plugin other;
    const std::vector<uint8_t> fresh = other.state();
    EXPECT_TRUE(other.setState(saved, 17));
    EXPECT_EQ(other.state(), saved);
    for (size_t i = 0; i < clap.parameters.size(); ++i) EXPECT_EQ(other.value(clap.parameters[i].id), plainFor(clap.parameters[i], i, true));
    if (has_bypass) {
        EXPECT_EQ(other.value(bypass.id), 1.0) << "the bypass is part of the state";
    }
    EXPECT_TRUE(other.setState(fresh));

    std::vector<uint8_t> version = saved, truncated = saved, longer = saved, garbage(40);
    version[4] = 2;
    truncated.pop_back();
    longer.push_back(0);
    std::mt19937 random(5);
    for (uint8_t& byte : garbage) byte = static_cast<uint8_t>(random());
    for (const auto& [name, blob] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"another version", version}, {"a short one", truncated}, {"one too long", longer}, {"garbage", garbage}, {"nothing", {}}}) {
        EXPECT_FALSE(other.setState(blob)) << name;
        EXPECT_EQ(other.state(), fresh) << name;
    }
}

// Every value output is a read-only parameter the module sets: each change
// reaches the host at its sample, as our host, run a sample at a time,
// reads the value there. Noise drives the audio inputs, and every
// parameter moves inside a block.
TEST(ClapPlugin, SendsItsValueOutputsAtTheirSamples) {
    constexpr int32_t kSamples = 12000, kBlock = 1000;
    Plugin clap;
    ASSERT_TRUE(clap.ready());
    const std::vector<Parameter> readouts = seface::readouts(clap.layout, clap.parameters);
    if (readouts.empty()) GTEST_SKIP() << "no value output";
    fillNoise(clap, kSamples, 4);
    std::vector<double> defaults;
    for (const Parameter& p : clap.parameters) defaults.push_back(p.default_plain);
    const std::vector<facetest::Move> moves = {{0, defaults}, {2300, plainValues(clap, true)}, {7700, defaults}};
    std::vector<std::vector<std::pair<int32_t, double>>> points(readouts.size());
    std::vector<double> told(readouts.size());
    for (size_t r = 0; r < readouts.size(); ++r) told[r] = clap.value(readouts[r].id);  // before any call
    for (int32_t from = 0; from < kSamples; from += kBlock) {
        claptest::Events in;
        claptest::Sent out;
        for (const facetest::Move& move : moves)
            if (move.sample > 0 && move.sample >= from && move.sample < from + kBlock)
                for (size_t i = 0; i < clap.parameters.size(); ++i)
                    in.add(clap.parameters[i].id, static_cast<uint32_t>(move.sample - from), move.plain[i]);
        clap.process(from, kBlock, &in, &out);
        uint32_t last = 0;
        for (const clap_event_param_value_t& e : out.values) {
            ASSERT_GE(e.header.time, last) << "events out of order";
            ASSERT_LT(e.header.time, static_cast<uint32_t>(kBlock));
            last = e.header.time;
            for (size_t r = 0; r < readouts.size(); ++r)
                if (readouts[r].id == e.param_id) points[r].emplace_back(from + static_cast<int32_t>(e.header.time), e.value);
        }
    }
    facetest::Reference<Module> ours(clap.layout, clap.parameters, 1);
    const std::vector<int32_t> ins = ours.slots(SESlotRole::audio_input);
    for (int32_t slot : ins) ours.h.host->post_pin_state(slot, STATE_STREAMING, 0);
    int changes = 0;
    std::vector<size_t> next(readouts.size(), 0);
    for (int32_t s = 0; s < kSamples; ++s) {
        for (const facetest::Move& move : moves)
            if (move.sample == s) ours.setAll(move.plain);
        for (size_t b = 0; b < ins.size(); ++b) ours.h.host->buffer(ins[b])[0] = clap.inputs[b][static_cast<size_t>(s)];
        ours.h.host->run(1);
        for (size_t r = 0; r < readouts.size(); ++r) {
            for (; next[r] < points[r].size() && points[r][next[r]].first <= s; ++next[r]) told[r] = points[r][next[r]].second;
            ASSERT_EQ(told[r], ours.h.host->value(readouts[r].slot)) << readouts[r].name << " at sample " << s;
            changes += s > 0 && next[r] > 0 && points[r][next[r] - 1].first == s;
        }
    }
    EXPECT_GT(changes, 0) << "no value output moved in " << kSamples << " samples of noise and moving parameters";
}

// The host's bypass, engaged inside one block and released inside a later
// one: the module's bits before, a short fade to the input of the same
// number (silence where there is none), then the input's bits, and back.
// The module runs on underneath: once released, its bits again.
TEST(ClapPlugin, BypassPassesTheInputThroughWithAFade) {
    constexpr int32_t kSamples = 6000, kBlock = 1000, kOn = 1500, kOff = 3700;
    constexpr double kRate = 44100.0;  // our host's
    Plugin clap(4096, kRate);
    ASSERT_TRUE(clap.ready());
    clap_param_info_t bypass{};
    if (!clap.bypass(bypass)) {
        EXPECT_TRUE(clap.outputs.empty() || clap.parameters.empty()) << "a module with an audio output and a control has a bypass";
        return;
    }
    fillNoise(clap, kSamples, 8);
    const std::vector<std::vector<float>> wet = ourHost(clap, kSamples, {{0, plainValues(clap, false)}}, kBlock);
    for (int32_t from = 0; from < kSamples; from += kBlock) {
        claptest::Events events;
        if (from == 0) addEvents(events, clap, 0, false);
        for (const auto& [at, on] : {std::pair<int32_t, double>{kOn, 1.0}, {kOff, 0.0}})
            if (at >= from && at < from + kBlock) events.add(bypass.id, static_cast<uint32_t>(at - from), on);
        clap.process(from, kBlock, &events);
    }
    for (size_t b = 0; b < clap.outputs.size(); ++b) {
        const std::vector<float> dry = b < clap.inputs.size() ? clap.inputs[b] : std::vector<float>(kSamples, 0.0f);
        facetest::expectBypassRun(clap.outputs[b], wet[b], dry, kOn, kOff, kRate, "output port " + std::to_string(b));
    }
}

// A pause (deactivate, activate) in the middle of the bypass's fade: the
// sound stopped, so the next call starts fully bypassed, the input's bits
// from its first sample.
TEST(ClapPlugin, AnActivationAfterAPauseFindsTheBypassWhereItStands) {
    constexpr int32_t kFading = 50, kAfter = 400;  // the fade takes 5 ms: some 220 samples
    constexpr double kRate = 44100.0;
    Plugin clap(4096, kRate);
    ASSERT_TRUE(clap.ready());
    clap_param_info_t bypass{};
    if (!clap.bypass(bypass)) return;
    fillNoise(clap, kFading + kAfter, 5);
    claptest::Events events;
    events.add(bypass.id, 0, 1.0);
    clap.process(0, kFading, &events);
    clap.plugin->stop_processing(clap.plugin);
    clap.plugin->deactivate(clap.plugin);
    ASSERT_TRUE(clap.plugin->activate(clap.plugin, kRate, 1, 4096) && clap.plugin->start_processing(clap.plugin));
    clap.process(kFading, kAfter);
    for (size_t b = 0; b < clap.outputs.size(); ++b)
        for (int32_t i = kFading; i < kFading + kAfter; ++i) {
            const float dry = b < clap.inputs.size() ? clap.inputs[b][static_cast<size_t>(i)] : 0.0f;
            ASSERT_TRUE(same_bits(clap.outputs[b][static_cast<size_t>(i)], dry)) << "output port " << b << ", sample " << i;
        }
}

// Input full of subnormal numbers and of samples whose products underflow;
// up to `only_subnormal` nothing else (a filter's memory stays at 0 there),
// then audio mixed in as well.
void fillSubnormal(Plugin& clap, int32_t samples, int32_t only_subnormal) {
    fillNoise(clap, samples, 17);
    std::mt19937 random(17);
    for (auto& in : clap.inputs)
        for (int32_t i = 0; i < samples; ++i) {
            const uint32_t bits = static_cast<uint32_t>(random());
            float& x = in[static_cast<size_t>(i)];
            if (i < only_subnormal || bits % 4 < 2) x = float_of(bits & 0x807FFFFFu);  // subnormal or zero
            else if (bits % 4 == 2) x = float_of((bits & 0x807FFFFFu) | 0x00800000u);
        }
}

void expectNoSubnormal(const Plugin& clap, const std::string& what) {
    for (size_t b = 0; b < clap.outputs.size(); ++b)
        for (size_t i = 0; i < clap.outputs[b].size(); ++i)
            ASSERT_FALSE(std::fpclassify(clap.outputs[b][i]) == FP_SUBNORMAL)
                << what << ": output port " << b << ", sample " << i << ": " << clap.outputs[b][i];
}

// No subnormal sample leaves a call, whatever the module makes of such
// input: a copy of its input (or the bypass's) is cleared by the face, an
// output the module declares made by arithmetic must never hold one. Every
// parameter moves, to subnormal values too, and the bypass engages in the
// last calls; calls like the last (which take a shorter path) end it.
TEST(ClapPlugin, LetsNoSubnormalSampleOut) {
    constexpr int32_t kBlock = 512, kCalls = 8;
    Plugin clap;
    ASSERT_TRUE(clap.ready());
    fillSubnormal(clap, kBlock * kCalls, 3 * kBlock);
    clap_param_info_t bypass{};
    const bool has_bypass = clap.bypass(bypass);
    for (int32_t call = 0; call < kCalls; ++call) {
        claptest::Events events;
        if (call % 3 == 2)
            for (const Parameter& p : clap.parameters) events.add(p.id, 7, 1e-40);
        else addEvents(events, clap, static_cast<uint32_t>(call * 37), call % 3 == 1);
        if (has_bypass && call >= kCalls - 3) events.add(bypass.id, 100, call == kCalls - 1 ? 0.0 : 1.0);
        clap.process(call * kBlock, kBlock, &events);
    }
    // Then calls like the last, on the same buffers of subnormal input
    // only: the parameters set once (to subnormal values, then to their
    // own), the calls after that with nothing new.
    for (const bool tiny : {true, false}) {
        claptest::Events values;
        if (tiny)
            for (const Parameter& p : clap.parameters) values.add(p.id, 0, 1e-40);
        else addEvents(values, clap, 0, true);
        for (int32_t call = 0; call < kCalls; ++call) clap.process(0, kBlock, call == 0 ? &values : nullptr);
    }
    expectNoSubnormal(clap, "the test's own thread");
}

#if defined(__SSE__) || defined(_M_X64)
// On a thread that flushes subnormal numbers already (a DAW's), with one of
// the two modes or with none: the call flushes, and leaves the processor's
// modes as it found them.
TEST(ClapPlugin, LeavesTheThreadsFlushModesAsItFoundThem) {
    constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040, kFlags = 0x003F;
    const unsigned before = _mm_getcsr();
    for (const unsigned modes : {0u, kFlushToZero, kDenormalsAreZero, kFlushToZero | kDenormalsAreZero}) {
        Plugin clap;
        ASSERT_TRUE(clap.ready());
        fillSubnormal(clap, 1024, 1024);
        const unsigned thread = (before & ~(kFlushToZero | kDenormalsAreZero)) | modes;
        _mm_setcsr(thread);
        clap.process(0, 1024);
        const unsigned after = _mm_getcsr();
        _mm_setcsr(before);
        EXPECT_EQ(after & ~kFlags, thread & ~kFlags) << "modes " << std::hex << modes;
        expectNoSubnormal(clap, "modes " + std::to_string(modes));
    }
}
#endif

// While the module sleeps (every input constant at 0, told steady), an
// output marked constant holds exactly 0, and the host may stop calling
// only while every output is so marked.
TEST(ClapPlugin, MarksOnlyTrueSilenceAndSleepsOnlyInIt) {
    Plugin clap;
    ASSERT_TRUE(clap.ready());
    fillNoise(clap, 512 * 8, 3);
    for (auto& in : clap.inputs) std::fill(in.begin(), in.end(), 0.0f);
    const std::vector<bool> constant(clap.inputs.size(), true);
    for (int call = 0; call < 8; ++call) {
        const clap_process_status status = clap.process(call * 512, 512, nullptr, nullptr, constant);
        bool all_constant = true;
        for (size_t b = 0; b < clap.outputs.size(); ++b) {
            all_constant = all_constant && (clap.constant_masks[b] & 1u) != 0;
            if ((clap.constant_masks[b] & 1u) == 0) continue;
            for (int32_t i = 0; i < 512; ++i) ASSERT_EQ(clap.outputs[b][static_cast<size_t>(call * 512 + i)], 0.0f) << "call " << call;
        }
        if (status == CLAP_PROCESS_SLEEP) {
            EXPECT_TRUE(all_constant) << "call " << call;
        }
        else EXPECT_EQ(status, CLAP_PROCESS_CONTINUE) << "call " << call;
    }
}

// A host that calls with the same buffers every time (as most do) gets the
// bits and the value outputs of one that moves them at every call (which
// never finds a call like the last), whatever happens between the calls:
// values set by a flush, a state loaded, a constant input whose value moves
// in the same buffer, the bypass switched, an event inside a call.
TEST(ClapPlugin, ACallOnTheLastCallsBuffersNoticesWhatChanged) {
    constexpr int32_t kCall = 64, kCalls = 28;
    // What happens before which call: values flushed (first ones, then
    // second ones), the state of the first ones loaded, input 0 constant at
    // one value long enough to sleep on, then at another in the same
    // buffer, then streaming again; the bypass on and off; events inside.
    constexpr int32_t kFirstValues = 4, kSaved = 6, kSecondValues = 8, kLoaded = 10, kConstant = 12, kMoved = 15,
                      kStreaming = 18, kBypassOn = 19, kBypassOff = 22, kInside = 25;
    Plugin still(kCall), moving(kCall);  // a module falls asleep one block of kCall after its inputs hold still
    ASSERT_TRUE(still.ready() && moving.ready());
    fillNoise(moving, kCall * kCalls, 9);
    fillNoise(still, kCall, 9);
    clap_param_info_t bypass{};
    const bool has_bypass = still.bypass(bypass);
    const auto flush = [](Plugin& clap, const claptest::Events& events) {
        if (clap.params == nullptr) return;
        const clap_input_events_t in = events.list();
        claptest::Sent sent;
        const clap_output_events_t out = sent.list();
        clap.params->flush(clap.plugin, &in, &out);
    };
    std::vector<uint8_t> first_values;
    for (int32_t call = 0; call < kCalls; ++call) {
        const int32_t from = call * kCall;
        claptest::Events between, inside;
        std::vector<bool> constant(moving.inputs.size(), false);
        if (call == kFirstValues || call == kSecondValues) addEvents(between, still, 0, call == kSecondValues);
        if (has_bypass && (call == kBypassOn || call == kBypassOff)) between.add(bypass.id, 0, call == kBypassOn ? 1.0 : 0.0);
        if (call == kInside) addEvents(inside, still, 10, true);
        if (!moving.inputs.empty() && call >= kConstant && call < kStreaming) {
            std::fill_n(moving.inputs[0].begin() + from, kCall, call < kMoved ? 0.25f : 0.5f);
            constant[0] = true;
        }
        for (Plugin* clap : {&still, &moving}) flush(*clap, between);
        if (call == kSaved) first_values = still.state();
        if (call == kLoaded) {
            ASSERT_TRUE(still.setState(first_values));
            ASSERT_TRUE(moving.setState(first_values));
        }
        for (size_t b = 0; b < still.inputs.size(); ++b)
            std::copy_n(moving.inputs[b].begin() + from, kCall, still.inputs[b].begin());
        claptest::Sent still_sent, moving_sent;
        const clap_process_status still_status = still.process(0, kCall, &inside, &still_sent, constant);
        const clap_process_status moving_status = moving.process(from, kCall, &inside, &moving_sent, constant);
        ASSERT_EQ(still_status, moving_status) << "call " << call;
        ASSERT_EQ(still.constant_masks, moving.constant_masks) << "call " << call;
        ASSERT_EQ(still_sent.values.size(), moving_sent.values.size()) << "value outputs told in call " << call;
        for (size_t k = 0; k < still_sent.values.size(); ++k) {
            const clap_event_param_value_t &a = still_sent.values[k], &b = moving_sent.values[k];
            EXPECT_TRUE(a.param_id == b.param_id && a.header.time == b.header.time && std::memcmp(&a.value, &b.value, sizeof a.value) == 0)
                << "value output told in call " << call << ": " << a.param_id << " at " << a.header.time << ", " << b.param_id
                << " at " << b.header.time;
        }
        for (size_t b = 0; b < still.outputs.size(); ++b)
            for (int32_t i = 0; i < kCall; ++i)
                ASSERT_TRUE(same_bits(still.outputs[b][static_cast<size_t>(i)], moving.outputs[b][static_cast<size_t>(from + i)]))
                    << "call " << call << ", output port " << b << ", sample " << i;
    }
}

}  // namespace
