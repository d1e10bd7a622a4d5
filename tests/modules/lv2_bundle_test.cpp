// The module's LV2 plug-in (its bundle's binary, loaded as an LV2 host
// loads it): the same bits as our host for any block length, nothing
// allocated in run(), and defined behaviour for whatever an LV2 host does
// wrong.
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <random>
#include <vector>

#include "Module.h"
#include "bypass_check.h"
#include "sample_bits.h"
#include "se_this_module.h"
#include "se_port_plan.h"
#include "test_host.h"

// Allocations counted while `counting` is set: through the sanitizers' hooks
// where a sanitizer owns malloc, else by wrapping glibc's.
namespace {
volatile bool counting = false;
volatile long allocations = 0;
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
namespace {
void on_malloc(const volatile void*, size_t) {
    if (counting) allocations = allocations + 1;
}
void on_free(const volatile void*) {
    if (counting) allocations = allocations + 1;
}
const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
}  // namespace
#else
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
extern "C" void* malloc(size_t size) {
    if (counting) allocations = allocations + 1;
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t n, size_t size) {
    if (counting) allocations = allocations + 1;
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t size) {
    if (counting) allocations = allocations + 1;
    return __libc_realloc(p, size);
}
extern "C" void free(void* p) {
    if (counting && p != nullptr) allocations = allocations + 1;
    __libc_free(p);
}
#endif

namespace {

using seface::Port;

struct Bundle {
    Bundle() {
        handle = dlopen(SE_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
        auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(handle, "lv2_descriptor"));
        descriptor = entry != nullptr ? entry(0) : nullptr;
    }
    ~Bundle() {
        if (handle != nullptr) dlclose(handle);
    }
    void* handle = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
};

const Bundle& bundle() {
    static const Bundle loaded;
    return loaded;
}

// The ports as the bundle lays them out, from the module compiled into this program.
std::vector<Port> ports() {
    TestHost<Module> h;
    return seface::portPlan(h.host->descriptions(),
                                 seface::portDeclarations(sePinRowsOf<Module>()));
}

// One LV2 instance with a buffer per port, every port connected.
struct Lv2Run {
    explicit Lv2Run(int32_t samples, double rate = 44100.0) : layout(ports()), buffers(layout.size()) {
        instance = bundle().descriptor->instantiate(bundle().descriptor, rate, "", nullptr);
        for (size_t p = 0; p < layout.size(); ++p) {
            buffers[p].assign(static_cast<size_t>(std::max(samples, 1)), 0.0f);
            if (layout[p].kind == SESlotRole::control_input) buffers[p][0] = static_cast<float>(layout[p].default_value);
            if (instance != nullptr) bundle().descriptor->connect_port(instance, static_cast<uint32_t>(p), buffers[p].data());
        }
        if (instance != nullptr) bundle().descriptor->activate(instance);
    }
    ~Lv2Run() {
        if (instance != nullptr) {
            bundle().descriptor->deactivate(instance);
            bundle().descriptor->cleanup(instance);
        }
    }
    void run(uint32_t samples) { bundle().descriptor->run(instance, samples); }

    std::vector<Port> layout;
    std::vector<std::vector<float>> buffers;
    LV2_Handle instance = nullptr;
};

// Noise on every audio input, each control at a value of its own.
void fill_inputs(Lv2Run& lv2, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    for (size_t p = 0; p < lv2.layout.size(); ++p) {
        if (lv2.layout[p].kind == SESlotRole::audio_input)
            for (float& x : lv2.buffers[p]) x = audio(random);
        if (lv2.layout[p].kind == SESlotRole::control_input) lv2.buffers[p][0] = 0.25f + 0.5f * static_cast<float>(p);
    }
}

// What our host gives for the same inputs: every audio input streaming, the
// controls static from the first sample, in one run. Its audio outputs, then
// a one-sample "output" per value output holding the value it ends with.
std::vector<std::vector<float>> our_host(const Lv2Run& lv2, int32_t samples) {
    host::InstanceOptions options;
    options.buffer_samples = std::max(samples, 1);
    options.pin_count = static_cast<int32_t>(lv2.layout.size());
    TestHost<Module> h(options);
    h.host->set_sample_rate(44100.0f);
    h.host->set_block_size(4096);
    h.host->open();
    for (const Port& port : lv2.layout) {
        const std::vector<float>& in = lv2.buffers[static_cast<size_t>(port.slot)];
        if (port.kind == SESlotRole::audio_input) {
            std::copy(in.begin(), in.end(), h.host->buffer(port.slot));
            h.host->post_pin_state(port.slot, STATE_STREAMING, 0);
        } else if (port.kind == SESlotRole::control_input && port.datatype == PLUG_AUDIO) {
            std::fill(h.host->buffer(port.slot), h.host->buffer(port.slot) + samples, in[0]);
            h.host->post_pin_state(port.slot, STATE_STATIC, 0);
        } else if (port.kind == SESlotRole::control_input) {
            h.host->set_value(port.slot, in[0]);
        }
    }
    h.host->set_block_size(std::max(samples, 1));
    if (samples > 0) h.host->run(samples);
    std::vector<std::vector<float>> outputs;
    for (const Port& port : lv2.layout)
        if (port.kind == SESlotRole::audio_output)
            outputs.emplace_back(h.host->buffer(port.slot), h.host->buffer(port.slot) + samples);
    for (const Port& port : lv2.layout)
        if (port.kind == SESlotRole::value_output)
            outputs.push_back({static_cast<float>(h.host->value(port.slot))});
    return outputs;
}

// The port symbols of the 1.0.0 bundles: projects an LV2 host saved name
// ports by them, so they never change. A module that came later is not here.
TEST(Lv2Bundle, KeepsThePortSymbolsOfVersion1) {
    const std::map<std::string, std::vector<std::string>> released = {
        {"urn:se-modules:tiltbias", {"signal", "gain", "shift", "output"}},
        {"urn:se-modules:splitgain", {"signal", "pos_scale", "neg_scale", "output"}},
        {"urn:se-modules:balance", {"left", "right", "balance", "left_out", "right_out"}},
        {"urn:se-modules:chopper", {"signal", "period", "output", "gate"}},
        {"urn:se-modules:lowpass", {"input", "cutoff", "output"}},
        {"urn:se-modules:mixer", {"output", "input", "input_2", "input_3", "input_4"}},
    };
    const auto symbols = released.find(SE_MODULE_URI);
    if (symbols == released.end()) GTEST_SKIP() << SE_MODULE_URI << " came after 1.0.0";
    std::vector<std::string> now;
    for (const Port& port : ports()) now.push_back(port.symbol);
    EXPECT_EQ(now, symbols->second);
}

// The plug-in's Turtle file in its bundle, written from what the binary says of itself.
std::string pluginTurtle() {
    const std::string binary = SE_LV2_BINARY;
    std::ifstream file(binary.substr(0, binary.size() - 3) + ".ttl");
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Every control with a range carries it, input or output, and a pin with a
// unit says it. A host draws its knob or meter from these.
TEST(Lv2Bundle, ItsTurtleGivesEveryControlItsRangeAndUnit) {
    // Each unit a row may name, as LV2's units vocabulary writes it.
    const std::map<SEPinUnit, std::string> lv2_units = {{SEPinUnit::hertz, "units:hz"},
                                                        {SEPinUnit::samples, "units:frame"},
                                                        {SEPinUnit::decibels, "units:db"},
                                                        {SEPinUnit::seconds, "units:s"}};
    // The deliverables' knobs and ranges as the 1.0.0 bundles gave them.
    const std::map<std::string, std::map<std::string, std::string>> released = {
        {"urn:se-modules:tiltbias",
         {{"gain", "lv2:minimum -10.0 ;\n        lv2:maximum 10.0"}, {"shift", "lv2:minimum -10.0 ;\n        lv2:maximum 10.0"}}},
        {"urn:se-modules:splitgain",
         {{"pos_scale", "lv2:minimum -10.0 ;\n        lv2:maximum 10.0"},
          {"neg_scale", "lv2:minimum -10.0 ;\n        lv2:maximum 10.0"}}},
    };
    const auto knobs = released.find(SE_MODULE_URI);
    const std::string ttl = pluginTurtle();
    ASSERT_FALSE(ttl.empty()) << SE_LV2_BINARY;
    for (const Port& port : ports()) {
        const size_t at = ttl.find("lv2:symbol \"" + port.symbol + "\"");
        ASSERT_NE(at, std::string::npos) << port.symbol;
        const size_t start = ttl.rfind('[', at);
        const std::string block = ttl.substr(start, ttl.find(']', at) - start);
        const bool control = port.kind == SESlotRole::control_input || port.kind == SESlotRole::value_output;
        auto says = [&](const std::string& what) { return block.find(what) != std::string::npos; };
        EXPECT_EQ(says("lv2:minimum"), control && port.has_range) << port.symbol << ":\n" << block;
        EXPECT_EQ(says("lv2:maximum"), control && port.has_range) << port.symbol << ":\n" << block;
        // The unit the module's own row names, shown beside a control.
        std::string unit;
        const auto named = lv2_units.find(Module::pin_table[port.description].hints.unit);
        if (control && named != lv2_units.end()) unit = named->second;
        EXPECT_EQ(says("units:unit"), !unit.empty()) << port.symbol << ":\n" << block;
        EXPECT_TRUE(unit.empty() || says("units:unit " + unit)) << port.symbol << ":\n" << block;
        // A knob its row marks logarithmic moves by ratios.
        const bool logarithmic = control && Module::pin_table[port.description].hints.logarithmic;
        EXPECT_EQ(says("lv2:portProperty pprops:logarithmic"), logarithmic) << port.symbol << ":\n" << block;
        if (knobs != released.end() && knobs->second.count(port.symbol)) {
            EXPECT_TRUE(says("lv2:ControlPort") && says(knobs->second.at(port.symbol))) << port.symbol << ":\n" << block;
        }
    }
}

// A host tells a newer release of the plug-in by its minor and micro
// version: those of the project the module is built in.
TEST(Lv2Bundle, ItsTurtleNumbersTheReleaseByTheProjectsVersion) {
    unsigned major = 0, minor = 0, micro = 0;
    ASSERT_EQ(std::sscanf(SE_MODULE_VERSION, "%u.%u.%u", &major, &minor, &micro), 3) << SE_MODULE_VERSION;
    EXPECT_NE(pluginTurtle().find("lv2:minorVersion " + std::to_string(minor) + " ;\n    lv2:microVersion " +
                                  std::to_string(micro) + " ;"),
              std::string::npos)
        << pluginTurtle();
}

// A module with an audio output and a control has the port LV2 hosts
// switch a plug-in off with, after the module's own: on at first, off passing the input of
// the same number through (silence where there is none), with a fade
// either way. A block is the smallest step an LV2 host takes.
TEST(Lv2Bundle, ItsEnabledPortBypassesWithAFade) {
    constexpr int32_t kSamples = 6000, kBlock = 1000, kOff = 2000, kOn = 4000;
    Lv2Run lv2(kSamples);
    ASSERT_NE(lv2.instance, nullptr);
    std::vector<size_t> ins, outs;
    bool controls = false;
    for (size_t p = 0; p < lv2.layout.size(); ++p) {
        if (lv2.layout[p].kind == SESlotRole::audio_input) ins.push_back(p);
        if (lv2.layout[p].kind == SESlotRole::audio_output) outs.push_back(p);
        controls = controls || lv2.layout[p].kind == SESlotRole::control_input;
    }
    const std::string ttl = pluginTurtle();
    const size_t designation = ttl.find("lv2:designation lv2:enabled");
    if (outs.empty() || !controls) {
        EXPECT_EQ(designation, std::string::npos) << "a module without audio output or control has no switch of its own";
        return;
    }
    ASSERT_NE(designation, std::string::npos) << ttl;
    const size_t start = ttl.rfind('[', designation);
    const std::string block = ttl.substr(start, ttl.find(']', designation) - start);
    EXPECT_NE(block.find("lv2:index " + std::to_string(lv2.layout.size()) + " ;"), std::string::npos) << block;
    EXPECT_NE(block.find("lv2:default 1.0"), std::string::npos) << block;
    EXPECT_NE(block.find("lv2:toggled"), std::string::npos) << block;

    fill_inputs(lv2, 9);
    const std::vector<std::vector<float>> wet = our_host(lv2, kSamples);
    float enabled = 1.0f;
    bundle().descriptor->connect_port(lv2.instance, static_cast<uint32_t>(lv2.layout.size()), &enabled);
    for (int32_t from = 0; from < kSamples; from += kBlock) {
        enabled = from >= kOff && from < kOn ? 0.0f : 1.0f;
        for (size_t p : ins) bundle().descriptor->connect_port(lv2.instance, static_cast<uint32_t>(p), lv2.buffers[p].data() + from);
        for (size_t p : outs) bundle().descriptor->connect_port(lv2.instance, static_cast<uint32_t>(p), lv2.buffers[p].data() + from);
        lv2.run(kBlock);
    }
    for (size_t b = 0; b < outs.size(); ++b) {
        const std::vector<float> dry = b < ins.size() ? lv2.buffers[ins[b]] : std::vector<float>(kSamples, 0.0f);
        facetest::expectBypassRun(lv2.buffers[outs[b]], wet[b], dry, kOff, kOn, 44100.0, "output " + lv2.layout[outs[b]].symbol);
    }
}

TEST(Lv2Bundle, ExportsItsDescriptor) {
    ASSERT_NE(bundle().handle, nullptr) << dlerror();
    ASSERT_NE(bundle().descriptor, nullptr);
    EXPECT_STREQ(bundle().descriptor->URI, SE_MODULE_URI);
}

// Any block length, also past the stretch the adapter hands the module at
// once: the bits of our host for the same inputs in one block.
TEST(Lv2Bundle, GivesOurHostsBitsForAnyBlockLength) {
    ASSERT_NE(bundle().descriptor, nullptr);
    for (int32_t samples : {1, 7, 64, 4095, 4096, 4097, 6000, 10000}) {
        Lv2Run lv2(samples);
        ASSERT_NE(lv2.instance, nullptr);
        fill_inputs(lv2, static_cast<uint32_t>(samples));
        const std::vector<std::vector<float>> expected = our_host(lv2, samples);
        lv2.run(static_cast<uint32_t>(samples));
        size_t o = 0;
        for (size_t p = 0; p < lv2.layout.size(); ++p) {
            if (lv2.layout[p].kind != SESlotRole::audio_output) continue;
            for (int32_t i = 0; i < samples; ++i)
                ASSERT_TRUE(same_bits(lv2.buffers[p][i], expected[o][i]))
                    << samples << " samples: port " << p << ", sample " << i << ": " << lv2.buffers[p][i]
                    << " != " << expected[o][i];
            ++o;
        }
        for (size_t p = 0; p < lv2.layout.size(); ++p) {  // then each value output, as the run ends
            if (lv2.layout[p].kind != SESlotRole::value_output) continue;
            EXPECT_TRUE(same_bits(lv2.buffers[p][0], expected[o][0])) << samples << " samples: value output " << p;
            ++o;
        }
    }
}

// A host that runs a long signal in blocks of its own, copying each block
// into the same buffers: the bits of our host running it in one go, events
// the module asks for included, whichever block they fall in.
TEST(Lv2Bundle, GivesOurHostsBitsRunInBlocks) {
    ASSERT_NE(bundle().descriptor, nullptr);
    constexpr int32_t kSamples = 10000;
    Lv2Run whole(kSamples);
    fill_inputs(whole, 7);
    const std::vector<std::vector<float>> expected = our_host(whole, kSamples);
    for (uint32_t block : {1u, 64u, 333u, 4096u, 5000u}) {
        Lv2Run blocks(static_cast<int32_t>(block));
        ASSERT_NE(blocks.instance, nullptr);
        for (size_t p = 0; p < blocks.layout.size(); ++p)
            if (blocks.layout[p].kind == SESlotRole::control_input) blocks.buffers[p][0] = whole.buffers[p][0];
        std::vector<std::vector<float>> got(expected.size());
        for (uint32_t done = 0; done < static_cast<uint32_t>(kSamples); done += block) {
            const uint32_t n = std::min(block, static_cast<uint32_t>(kSamples) - done);
            for (size_t p = 0; p < blocks.layout.size(); ++p)
                if (blocks.layout[p].kind == SESlotRole::audio_input)
                    std::copy(whole.buffers[p].begin() + done, whole.buffers[p].begin() + done + n, blocks.buffers[p].begin());
            blocks.run(n);
            size_t o = 0;
            for (size_t p = 0; p < blocks.layout.size(); ++p) {
                if (blocks.layout[p].kind != SESlotRole::audio_output) continue;
                got[o].insert(got[o].end(), blocks.buffers[p].begin(), blocks.buffers[p].begin() + n);
                ++o;
            }
            for (size_t p = 0; p < blocks.layout.size(); ++p) {  // a value output: where it stands now
                if (blocks.layout[p].kind != SESlotRole::value_output) continue;
                got[o++] = {blocks.buffers[p][0]};
            }
        }
        for (size_t o = 0; o < expected.size(); ++o)
            for (size_t i = 0; i < expected[o].size(); ++i)
                ASSERT_TRUE(same_bits(got[o][i], expected[o][i]))
                    << "blocks of " << block << ": output " << o << ", sample " << i;
    }
}

TEST(Lv2Bundle, RunAllocatesNothing) {
    ASSERT_NE(bundle().descriptor, nullptr);
    allocations = 0;  // the counter sees an allocation at all (called, not a new-expression the optimiser may drop)
    counting = true;
    void* volatile probe = ::operator new(16);
    ::operator delete(probe);
    counting = false;
    ASSERT_GT(allocations, 0);
    Lv2Run lv2(20000);
    fill_inputs(lv2, 1);
    lv2.run(64);  // the first run tells the module its inputs' states
    long during = 0;
    for (uint32_t samples : {0u, 1u, 333u, 4096u, 20000u}) {
        for (size_t p = 0; p < lv2.layout.size(); ++p)
            if (lv2.layout[p].kind == SESlotRole::control_input) lv2.buffers[p][0] += 0.125f;  // a control moves
        allocations = 0;
        counting = true;
        lv2.run(samples);
        counting = false;
        during += allocations;
    }
    EXPECT_EQ(during, 0) << "allocations or frees inside run()";
}

// An LV2 host may connect other buffers between runs, and a long block
// leaves the module on its last stretch: every run reads and writes where
// the host says then. Two instances get the same inputs run by run, one on
// buffers that move every run, the other on buffers that stay.
TEST(Lv2Bundle, FollowsBuffersTheHostMovesBetweenRuns) {
    ASSERT_NE(bundle().descriptor, nullptr);
    Lv2Run staying(5000), moving(5000);
    ASSERT_NE(moving.instance, nullptr);
    uint32_t seed = 1;
    for (uint32_t samples : {300u, 5000u, 100u, 100u, 4097u, 64u}) {
        fill_inputs(staying, seed++);
        std::vector<std::vector<float>> moved = staying.buffers;  // the same inputs, elsewhere
        for (size_t p = 0; p < moved.size(); ++p) {
            if (moving.layout[p].kind == SESlotRole::audio_output) std::fill(moved[p].begin(), moved[p].end(), 123.0f);
            bundle().descriptor->connect_port(moving.instance, static_cast<uint32_t>(p), moved[p].data());
        }
        staying.run(samples);
        moving.run(samples);
        for (size_t p = 0; p < moved.size(); ++p) {
            if (moving.layout[p].kind != SESlotRole::audio_output) continue;
            for (uint32_t i = 0; i < samples; ++i)
                ASSERT_TRUE(same_bits(moved[p][i], staying.buffers[p][i]))
                    << samples << " samples: port " << p << ", sample " << i;
        }
    }
}

// What an LV2 host may get wrong: a sample rate nobody can work at is
// refused at instantiate; everything else gets defined behaviour.
TEST(Lv2Bundle, RefusesASampleRateNoModuleCanUse) {
    ASSERT_NE(bundle().descriptor, nullptr);
    for (double rate : {0.0, -44100.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e12, 0.5}) {
        LV2_Handle instance = bundle().descriptor->instantiate(bundle().descriptor, rate, "", nullptr);
        EXPECT_EQ(instance, nullptr) << rate;
        if (instance != nullptr) bundle().descriptor->cleanup(instance);
    }
    for (double rate : {8000.0, 44100.0, 192000.0}) {
        LV2_Handle instance = bundle().descriptor->instantiate(bundle().descriptor, rate, "", nullptr);
        EXPECT_NE(instance, nullptr) << rate;
        if (instance != nullptr) bundle().descriptor->cleanup(instance);
    }
}

TEST(Lv2Bundle, RunsWithEveryPortLeftUnconnected) {
    ASSERT_NE(bundle().descriptor, nullptr);
    LV2_Handle instance = bundle().descriptor->instantiate(bundle().descriptor, 48000.0, "", nullptr);
    ASSERT_NE(instance, nullptr);
    bundle().descriptor->activate(instance);
    for (uint32_t samples : {0u, 256u, 5000u}) bundle().descriptor->run(instance, samples);
    const std::vector<Port> layout = ports();
    for (size_t p = 0; p < layout.size(); ++p) bundle().descriptor->connect_port(instance, static_cast<uint32_t>(p), nullptr);
    bundle().descriptor->connect_port(instance, 9999, nullptr);  // no such port
    bundle().descriptor->run(instance, 300);
    bundle().descriptor->deactivate(instance);
    bundle().descriptor->activate(instance);  // again: the module resumes
    bundle().descriptor->run(instance, 300);
    bundle().descriptor->cleanup(instance);
}

// With every audio input unconnected (steady silence) and the controls
// still, the module may sleep: run() then only holds the outputs at their
// last value. A control that moves wakes it: its output then is what an
// instance given that value from the start settles to.
void unconnect_inputs(Lv2Run& lv2) {
    for (size_t p = 0; p < lv2.layout.size(); ++p)
        if (lv2.layout[p].kind == SESlotRole::audio_input)
            bundle().descriptor->connect_port(lv2.instance, static_cast<uint32_t>(p), nullptr);
}

void move_controls(Lv2Run& lv2, float value = 0.75f) {
    for (size_t p = 0; p < lv2.layout.size(); ++p)
        if (lv2.layout[p].kind == SESlotRole::control_input) lv2.buffers[p][0] = value;
}

// Outputs the module says move by themselves (a generator's) are left out.
TEST(Lv2Bundle, HoldsAStillOutputAndWakesWhenAControlMoves) {
    ASSERT_NE(bundle().descriptor, nullptr);
    const std::vector<int32_t> alone = outputs_moving_alone<Module>();
    auto held = [&](const Port& port) {
        return port.kind == SESlotRole::audio_output && std::find(alone.begin(), alone.end(), port.slot) == alone.end();
    };
    const std::vector<Port> layout = ports();
    if (std::none_of(layout.begin(), layout.end(), held)) GTEST_SKIP() << "every output moves by itself";
    Lv2Run moved(4096), fresh(4096);
    unconnect_inputs(moved);
    unconnect_inputs(fresh);
    move_controls(fresh);
    for (int block = 0; block < 40; ++block) {  // long enough for any module here to settle and sleep
        moved.run(4096);
        fresh.run(4096);
    }
    for (size_t p = 0; p < moved.layout.size(); ++p) {
        if (!held(moved.layout[p])) continue;
        const float last = moved.buffers[p][4095];
        std::fill(moved.buffers[p].begin(), moved.buffers[p].end(), 123.0f);
        moved.run(4096);
        for (float x : moved.buffers[p]) ASSERT_TRUE(same_bits(x, last)) << "port " << p << " while still";
    }
    move_controls(moved);
    for (int block = 0; block < 40; ++block) moved.run(4096);
    for (size_t p = 0; p < moved.layout.size(); ++p) {
        if (!held(moved.layout[p])) continue;
        ASSERT_TRUE(same_bits(moved.buffers[p][4095], fresh.buffers[p][4095])) << "port " << p << " after the move";
    }
}

// An LV2 host may hand the outputs it does not listen to one scratch
// buffer. Each output still holds its own last sample once the module
// sleeps: given buffers of their own again, the outputs are those of an
// instance that never shared. The controls are set where outputs differ
// (an infinite balance gives one side NaN and the other 0).
TEST(Lv2Bundle, OutputsThatShareABufferHoldTheirOwnSamples) {
    ASSERT_NE(bundle().descriptor, nullptr);
    for (float value : {0.75f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        Lv2Run sharing(4096), apart(4096);
        std::vector<float> scratch(4096);
        for (Lv2Run* lv2 : {&sharing, &apart}) {
            unconnect_inputs(*lv2);
            move_controls(*lv2, value);
        }
        for (size_t p = 0; p < sharing.layout.size(); ++p)
            if (sharing.layout[p].kind == SESlotRole::audio_output)
                bundle().descriptor->connect_port(sharing.instance, static_cast<uint32_t>(p), scratch.data());
        for (uint32_t samples : {4096u, 100u, 4096u, 7u}) {  // long enough for any module here to settle and sleep
            for (int block = 0; block < 10; ++block) {
                sharing.run(samples);
                apart.run(samples);
            }
        }
        for (size_t p = 0; p < sharing.layout.size(); ++p)
            if (sharing.layout[p].kind == SESlotRole::audio_output)
                bundle().descriptor->connect_port(sharing.instance, static_cast<uint32_t>(p), sharing.buffers[p].data());
        sharing.run(4096);
        apart.run(4096);
        for (size_t p = 0; p < sharing.layout.size(); ++p) {
            if (sharing.layout[p].kind != SESlotRole::audio_output) continue;
            for (size_t i = 0; i < 4096; ++i)
                ASSERT_TRUE(same_bits(sharing.buffers[p][i], apart.buffers[p][i]))
                    << "controls at " << value << ": port " << p << ", sample " << i << ": " << sharing.buffers[p][i]
                    << " != " << apart.buffers[p][i];
        }
    }
}

}  // namespace
