// Our host and the LV2, VST3 and CLAP faces follow the same rules, with a
// module that shows in its output how it was treated
// (tests/plugins/protocol_probe): the slot layout, unreadable defaults, the
// event order and a sleeping module's output. Each case runs through every
// host; the faces' halves load the probe's binaries as those hosts do
// (x86_64 Linux only).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Module.h"
#include "test_host.h"

#ifdef SE_PROBE_LV2
#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include "se_lv2_faults.h"
#include "se_lv2_turtle.h"
#include "se_port_plan.h"
#include "se_this_module.h"

using seface::Port;
#endif

#ifdef SE_PROBE_VST3
#include "se_vst3_parameters.h"
#include "vst3_host.h"
#endif

#ifdef SE_PROBE_CLAP
#include "clap_host.h"
#include "se_parameters.h"
#include "se_port_plan.h"
#endif

namespace {

constexpr float kOwnValues = 3 * 7.0f;  // the value pins keep the module's own 7 each
constexpr float kCode = (1 * 4 + 3) * 4 + 2;  // A, then C (stamped earlier), then B, all at clock 10
constexpr uint32_t kEventsAt = 10;

// Our host, with Input and Extra given and told their states at clock 0.
struct OurHost {
    explicit OurHost(float input, float extra, state_type input_state, state_type extra_state) {
        h.host->open();
        h.host->set_block_size(64);
        std::fill_n(h.host->buffer(Module::INPUT), h.host->buffer_samples(), input);
        std::fill_n(h.host->buffer(Module::EXTRA), h.host->buffer_samples(), extra);
        h.host->post_pin_state(Module::INPUT, input_state, 0);
        h.host->post_pin_state(Module::EXTRA, extra_state, 0);
    }
    // Runs `samples` in one block of that size; the output as the host sees it.
    std::vector<float> run(int32_t samples) {
        h.host->set_block_size(samples);
        h.host->run(samples);
        const float* out = h.host->buffer(Module::OUTPUT);
        return std::vector<float>(out, out + samples);
    }
    TestHost<Module> h;
};

#ifdef SE_PROBE_LV2
// The LV2 adapter: Input is a control (declared so for LV2), Extra an
// audio port (unconnected: steady silence), the value pins controls left
// unconnected (their defaults).
struct Lv2Host {
    Lv2Host(float input, const float* extra) : input_(input) {
        handle_ = dlopen(SE_PROBE_LV2, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) return;
        auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(handle_, "lv2_descriptor"));
        descriptor_ = entry != nullptr ? entry(0) : nullptr;
        if (descriptor_ == nullptr) return;
        instance_ = descriptor_->instantiate(descriptor_, 48000.0, "", nullptr);
        if (instance_ == nullptr) return;
        out_.assign(4096, -1.0f);
        descriptor_->connect_port(instance_, Module::INPUT, &input_);
        descriptor_->connect_port(instance_, Module::OUTPUT, out_.data());
        descriptor_->connect_port(instance_, Module::EXTRA, const_cast<float*>(extra));
        descriptor_->activate(instance_);
    }
    ~Lv2Host() {
        if (instance_ != nullptr) descriptor_->cleanup(instance_);
        if (handle_ != nullptr) dlclose(handle_);
    }
    bool ready() const { return instance_ != nullptr; }
    std::vector<float> run(uint32_t samples) {
        descriptor_->run(instance_, samples);
        return std::vector<float>(out_.begin(), out_.begin() + samples);
    }

private:
    float input_;
    void* handle_ = nullptr;
    const LV2_Descriptor* descriptor_ = nullptr;
    LV2_Handle instance_ = nullptr;
    std::vector<float> out_;
};
#endif

#ifdef SE_PROBE_VST3
// The VST3 face: Input is a parameter (a control, as for LV2) set at the
// first sample, Extra an input bus (without a buffer: steady silence), the
// value pins parameters left at their defaults.
struct Vst3Host {
    Vst3Host(float input, const float* extra) : library_(SE_PROBE_VST3), plugin_(library_, 4096, 48000.0) {
        if (!plugin_.ready()) return;
        TestHost<Module> h;
        const auto ports = seface::portPlan(h.host->descriptions(), seface::portDeclarations(sePinRowsOf<Module>()));
        for (const seface::Parameter& p : seface::parameters(ports))
            if (p.slot == Module::INPUT) changes_.add(p.id, 0, sevst3::vst3ToNormalized(p, input));
        size_t in = 0, out = 0;
        for (const auto& port : ports) {
            if (port.kind == SESlotRole::audio_input) {
                if (port.slot == Module::EXTRA && extra != nullptr) plugin_.inputs[in].assign(extra, extra + 4096);
                ++in;
            }
            if (port.kind == SESlotRole::audio_output) {
                if (port.slot == Module::OUTPUT) output_ = out;
                plugin_.outputs[out].assign(4096, -1.0f);
                ++out;
            }
        }
    }
    bool ready() const { return plugin_.ready(); }
    std::vector<float> run(int32_t samples) {
        plugin_.process(0, samples, first_ ? &changes_ : nullptr);
        first_ = false;
        const std::vector<float>& out = plugin_.outputs[output_];
        return std::vector<float>(out.begin(), out.begin() + samples);
    }

private:
    vst3test::Library library_;
    vst3test::Plugin plugin_;
    vst3test::Changes changes_;
    size_t output_ = 0;
    bool first_ = true;
};
#endif

#ifdef SE_PROBE_CLAP
// The CLAP face: Input is a parameter (a control, as for LV2 and VST3) set
// at the first sample, Extra an input port (without a buffer: steady
// silence), the value pins parameters left at their defaults.
struct ClapHost {
    ClapHost(float input, const float* extra) : library_(SE_PROBE_CLAP), plugin_(library_, 4096, 48000.0) {
        if (!plugin_.ready()) return;
        TestHost<Module> h;
        const auto ports = seface::portPlan(h.host->descriptions(), seface::portDeclarations(sePinRowsOf<Module>()));
        for (const seface::Parameter& p : seface::parameters(ports))
            if (p.slot == Module::INPUT) events_.add(p.id, 0, input);
        size_t in = 0, out = 0;
        for (const auto& port : ports) {
            if (port.kind == SESlotRole::audio_input) {
                if (port.slot == Module::EXTRA && extra != nullptr) plugin_.inputs[in].assign(extra, extra + 4096);
                ++in;
            }
            if (port.kind == SESlotRole::audio_output) {
                if (port.slot == Module::OUTPUT) output_ = out;
                plugin_.outputs[out].assign(4096, -1.0f);
                ++out;
            }
        }
    }
    bool ready() const { return plugin_.ready(); }
    std::vector<float> run(int32_t samples) {
        plugin_.process(0, samples, first_ ? &events_ : nullptr);
        first_ = false;
        const std::vector<float>& out = plugin_.outputs[output_];
        return std::vector<float>(out.begin(), out.begin() + samples);
    }

private:
    claptest::Library library_;
    claptest::Plugin plugin_;
    claptest::Events events_;
    size_t output_ = 0;
    bool first_ = true;
};
#endif

// A GUI-only last row after a repeating one: nothing repeats, and every
// host leaves the slots past the table unbound, as the framework does.
TEST(HostsAgree, NoSlotRepeatsAfterAGuiOnlyLastRow) {
    host::InstanceOptions options;
    options.pin_count = 8;
    TestHost<Module> h(options);
    h.host->open();
    for (int32_t slot : {6, 7}) {
        EXPECT_EQ(h.module->getPin(slot)->getDatatype(), SEPin::UNBOUND_TYPE) << "the framework, slot " << slot;
        EXPECT_EQ(h.host->ports().slot(slot).kind, SESlotRole::unbound) << "our host, slot " << slot;
    }
    EXPECT_EQ(h.host->ports().repeating(), nullptr);
#ifdef SE_PROBE_LV2
    const auto ports = seface::portPlan(h.host->descriptions(),
                                             seface::portDeclarations(sePinRowsOf<Module>()));
    EXPECT_EQ(ports.size(), 6u) << "the LV2 layout";
#endif
}

// Defaults of "inf", "0x10" and " 2" are unreadable: no host writes them,
// each value pin keeps the module's own value, and each is named.
TEST(HostsAgree, UnreadableDefaultsAreNeverWritten) {
    TestHost<Module> h;
    h.host->open();
    for (int32_t slot : {Module::INF, Module::HEX, Module::SPACED}) {
        EXPECT_EQ(h.host->value(slot), 7.0) << "slot " << slot;
        EXPECT_EQ(h.host->ports().slot(slot).description.textFaults().size(), 1u) << "slot " << slot;
    }
    OurHost ours(0.0f, 0.0f, STATE_STEADY, STATE_STEADY);
    EXPECT_EQ(ours.run(8)[0], kOwnValues);
#ifdef SE_PROBE_LV2
    Lv2Host lv2(0.0f, nullptr);
    ASSERT_TRUE(lv2.ready());
    EXPECT_EQ(lv2.run(8)[0], kOwnValues);
    // Nor does the plug-in describe such a pin to an LV2 host: it writes no
    // Turtle, and says which pins keep it from doing so.
    void* binary = dlopen(SE_PROBE_LV2, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(binary, nullptr) << dlerror();
    auto bundle_file = reinterpret_cast<bool (*)(uint32_t, const char**, const char**)>(dlsym(binary, "se_lv2_bundle_file"));
    ASSERT_NE(bundle_file, nullptr);
    const char* name = "";
    const char* text = nullptr;
    ASSERT_TRUE(bundle_file(0, &name, &text));
    EXPECT_EQ(name, nullptr);
    for (const char* pin : {"pin \"Inf\"", "pin \"Hex\"", "pin \"Spaced\""}) EXPECT_THAT(text, testing::HasSubstr(pin));
    EXPECT_FALSE(bundle_file(2, &name, &text));
    dlclose(binary);
#endif
#ifdef SE_PROBE_VST3
    Vst3Host vst3(0.0f, nullptr);
    ASSERT_TRUE(vst3.ready());
    EXPECT_EQ(vst3.run(8)[0], kOwnValues);
#endif
#ifdef SE_PROBE_CLAP
    ClapHost clap(0.0f, nullptr);
    ASSERT_TRUE(clap.ready());
    EXPECT_EQ(clap.run(8)[0], kOwnValues);
#endif
}

#ifdef SE_PROBE_LV2
// A symbol a row gives is the port's whatever the pin is called (LV2 hosts
// save projects by symbol); one LV2 does not accept, or one two pins would
// share, is a fault naming the pin. Symbols made from names just get a number.
TEST(Lv2Ports, ASymbolGivenInARowIsKeptOrRefused) {
    auto pin = [](int32_t index, const char* name) {
        SEPinProperties record{};
        record.name = name;
        record.direction = DIR_IN;
        record.datatype = PLUG_AUDIO;
        record.default_value = "0";
        return SEPinDescription::fromRecord(index, record);
    };
    const std::vector<SEPinDescription> pins = {pin(0, "Gain (renamed)"), pin(1, "Shift"), pin(2, "shift")};
    auto given = [](const char* symbol) {
        SEControlHints hints;
        hints.symbol = symbol;
        return hints;
    };
    seface::PortDeclarations declared;
    declared.hints = {given("gain")};  // pin 0's row, whatever the pin is called
    const std::vector<Port> ports = seface::portPlan(pins, declared);
    EXPECT_EQ(ports[0].symbol, "gain");
    EXPECT_EQ(ports[2].symbol, "shift_2");
    EXPECT_TRUE(selv2::lv2Faults(pins, declared).empty());

    struct Case {
        const char* symbol;
        const char* fault;
    };
    for (const Case& c : {Case{"9lives", "pin \"Gain (renamed)\": its symbol \"9lives\" is not an LV2 symbol"},
                          Case{"pos scale", "its symbol \"pos scale\" is not an LV2 symbol"},
                          Case{"", "its symbol \"\" is not an LV2 symbol"}}) {
        declared.hints = {given(c.symbol)};
        EXPECT_THAT(selv2::lv2Faults(pins, declared), testing::ElementsAre(testing::HasSubstr(c.fault))) << c.symbol;
    }
    declared.hints = {SEControlHints{}, given("gain_renamed")};  // pin 1 takes the symbol pin 0's name makes
    EXPECT_THAT(selv2::lv2Faults(pins, declared),
                testing::ElementsAre("pin \"Shift\": its symbol \"gain_renamed\" is an earlier pin's too"));
}

// A row marked logarithmic: a control whose range lies above 0 is so shown
// (LV2's port property, VST3's normalised values by ratios, the middle of
// 20..20000 at their geometric mean); one that cannot be (a range reaching
// 0 in its description, a whole-number pin) stays linear.
TEST(Lv2Ports, ALogarithmicRowIsShownByRatios) {
    auto pin = [](int32_t index, EPlugDataType type, const char* range) {
        SEPinProperties record{};
        record.name = "Frequency";
        record.direction = DIR_IN;
        record.datatype = type;
        record.default_value = "440";
        record.datatype_extra = range;
        return SEPinDescription::fromRecord(index, record);
    };
    SEControlHints logarithmic;
    logarithmic.logarithmic = true;
    seface::PortDeclarations declared;
    declared.hints = {logarithmic, logarithmic, logarithmic};
    const std::vector<Port> ports = seface::portPlan(
        {pin(0, PLUG_FLOAT, "range 20,20000"), pin(1, PLUG_FLOAT, "range 0,20000"), pin(2, PLUG_INT, "range 20,20000")}, declared);
    EXPECT_TRUE(ports[0].logarithmic);
    EXPECT_FALSE(ports[1].logarithmic);
    const std::vector<seface::Parameter> parameters = seface::parameters(ports);
    EXPECT_TRUE(parameters[0].logarithmic);
    EXPECT_FALSE(parameters[1].logarithmic);
    EXPECT_FALSE(parameters[2].logarithmic) << "a stepped parameter steps by whole numbers";
    selv2::Lv2PluginFacts facts;
    facts.uri = "urn:test:frequency";
    const std::string ttl = selv2::lv2PluginTurtle(facts, ports);
    EXPECT_EQ(ttl.find("pprops:logarithmic"), ttl.rfind("pprops:logarithmic", ttl.find("lv2:index 1"))) << ttl;
    EXPECT_NE(ttl.find("@prefix pprops: <http://lv2plug.in/ns/ext/port-props#>"), std::string::npos);
#ifdef SE_PROBE_VST3
    const seface::Parameter& frequency = parameters[0];
    struct Case {
        double normalized, plain;
    };
    for (const Case& c : {Case{0.0, 20.0}, Case{1.0, 20000.0}, Case{0.5, std::sqrt(20.0 * 20000.0)}, Case{1.0 / 3, 200.0}}) {
        EXPECT_NEAR(sevst3::vst3ToPlain(frequency, c.normalized), c.plain, 1e-9 * c.plain) << c.normalized;
        EXPECT_NEAR(sevst3::vst3ToNormalized(frequency, c.plain), c.normalized, 1e-12) << c.plain;
    }
    EXPECT_EQ(sevst3::vst3ToPlain(frequency, 0.0), 20.0);
    EXPECT_EQ(sevst3::vst3ToPlain(frequency, 1.0), 20000.0);
    EXPECT_EQ(sevst3::vst3ToPlain(parameters[1], 0.5), 10000.0) << "a linear parameter";
#endif
}

// A repeating row's fixed copies: 1 to the most a host lists, else the pin is named.
TEST(Lv2Ports, FixedCopiesOfARepeatingRowAreBounded) {
    SEPinProperties record{};
    record.name = "Input";
    record.direction = DIR_IN;
    record.datatype = PLUG_AUDIO;
    record.flags = PIN_FLAG_AUTO_DUPLICATE;
    const std::vector<SEPinDescription> pins = {SEPinDescription::fromRecord(0, record)};
    seface::PortDeclarations declared;
    for (int32_t copies : {1, 4, seface::kMostFixedCopies}) {
        declared.duplicates = copies;
        EXPECT_TRUE(selv2::lv2Faults(pins, declared).empty()) << copies;
        EXPECT_EQ(seface::portPlan(pins, declared).size(), static_cast<size_t>(copies));
    }
    for (int32_t copies : {0, -3, seface::kMostFixedCopies + 1, INT32_MAX}) {
        declared.duplicates = copies;
        EXPECT_THAT(selv2::lv2Faults(pins, declared),
                    testing::ElementsAre("pin \"Input\": its " + std::to_string(copies) + " fixed copies are not 1 to " +
                                         std::to_string(seface::kMostFixedCopies)));
    }
}
#endif

// Events posted while one is delivered, stamped now and earlier: delivered
// at the same stop, earliest stamp first, in both hosts.
TEST(HostsAgree, EventsPostedDuringDeliveryByOneOrder) {
    const float extra = 0.5f;
    std::vector<float> expected(64, extra + kOwnValues);
    for (size_t i = kEventsAt; i < expected.size(); ++i) expected[i] += kCode;
    OurHost ours(0.0f, extra, STATE_STEADY, STATE_STREAMING);
    EXPECT_EQ(ours.run(64), expected);
#ifdef SE_PROBE_LV2
    const std::vector<float> extra_samples(4096, extra);
    Lv2Host lv2(0.0f, extra_samples.data());
    ASSERT_TRUE(lv2.ready());
    EXPECT_EQ(lv2.run(64), expected);
#endif
#ifdef SE_PROBE_VST3
    Vst3Host vst3(0.0f, std::vector<float>(4096, extra).data());
    ASSERT_TRUE(vst3.ready());
    EXPECT_EQ(vst3.run(64), expected);
#endif
#ifdef SE_PROBE_CLAP
    ClapHost clap(0.0f, std::vector<float>(4096, extra).data());
    ASSERT_TRUE(clap.ready());
    EXPECT_EQ(clap.run(64), expected);
#endif
}

// Asleep on a steady input at block size 64, then run at 256: every output
// sample holds the last one the module wrote.
TEST(HostsAgree, ASleepingModuleHoldsItsOutputWhenBlocksGrow) {
    const float input = 0.25f, held = input + kOwnValues + kCode;
    OurHost ours(input, 0.0f, STATE_STATIC, STATE_STEADY);
    EXPECT_EQ(ours.run(64).back(), held);
    EXPECT_TRUE(ours.h.host->sleeping());
    EXPECT_THAT(ours.run(256), testing::Each(held));
#ifdef SE_PROBE_LV2
    Lv2Host lv2(input, nullptr);
    ASSERT_TRUE(lv2.ready());
    EXPECT_EQ(lv2.run(64).back(), held);
    for (int i = 0; i < 20; ++i) lv2.run(256);  // past the adapter's block size of 4096: asleep
    EXPECT_THAT(lv2.run(256), testing::Each(held));
#endif
#ifdef SE_PROBE_VST3
    Vst3Host vst3(input, nullptr);
    ASSERT_TRUE(vst3.ready());
    EXPECT_EQ(vst3.run(64).back(), held);
    for (int i = 0; i < 20; ++i) vst3.run(256);  // past the block size of 4096 it was told: asleep
    EXPECT_THAT(vst3.run(256), testing::Each(held));
#endif
#ifdef SE_PROBE_CLAP
    ClapHost clap(input, nullptr);
    ASSERT_TRUE(clap.ready());
    EXPECT_EQ(clap.run(64).back(), held);
    for (int i = 0; i < 20; ++i) clap.run(256);  // past the block size of 4096 it was told: asleep
    EXPECT_THAT(clap.run(256), testing::Each(held));
#endif
}

}  // namespace
