// The format's rules, each tested once where it is written (protocol/).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "se_engine.h"
#include "se_event_schedule.h"
#include "se_held_value.h"
#include "se_pin_description.h"
#include "se_pin_numbers.h"
#include "se_pin_types.h"
#include "se_readouts.h"
#include "se_samples.h"
#include "se_shared_outputs.h"
#include "se_slot_layout.h"

namespace {

struct Flags {
    int32_t flags = 0;
};
constexpr int32_t kRepeat = PIN_FLAG_AUTO_DUPLICATE, kGui = PIN_FLAG_GUI_SIDE, kBoth = PIN_FLAG_GUI_SIDE | PIN_FLAG_DSP_SIDE;

// "0 1 r2 -": slot 0 is description 0, slot 2 repeats description 2, slot 3 is unbound.
std::string layout(const std::vector<int32_t>& flags, int32_t slots) {
    std::vector<Flags> descriptions;
    for (int32_t f : flags) descriptions.push_back(Flags{f});
    std::string text;
    for (const SESlotBinding& b : seSlotBindings(descriptions, slots)) {
        if (!text.empty()) text += ' ';
        text += b.description < 0 ? "-" : (b.repeated ? "r" : "") + std::to_string(b.description);
    }
    return text;
}

TEST(SlotLayout, BindsAsTheFrameworksOpenDoes) {
    struct Case {
        const char* what;
        std::vector<int32_t> flags;
        int32_t slots;
        const char* expected;
    };
    const Case cases[] = {
        {"one slot per description", {0, 0, 0}, 3, "0 1 2"},
        {"fewer slots than descriptions", {0, 0, 0}, 2, "0 1"},
        {"more slots, nothing repeats", {0, 0}, 4, "0 1 - -"},
        {"the last description repeats", {0, kRepeat}, 4, "0 1 r1 r1"},
        {"a repeat flag before the last does nothing", {kRepeat, 0}, 4, "0 1 - -"},
        {"a GUI-only row takes no slot", {0, kGui, 0}, 3, "0 2 -"},
        {"a GUI-only last row after a repeating one: nothing repeats", {0, kRepeat, kGui}, 4, "0 1 - -"},
        {"a row of both sides takes a slot and may repeat", {0, kBoth | kRepeat}, 3, "0 1 r1"},
        {"no slots", {0, kRepeat}, 0, ""},
        {"no descriptions", {}, 2, "- -"},
    };
    for (const Case& c : cases) EXPECT_EQ(layout(c.flags, c.slots), c.expected) << c.what;
}

TEST(SlotLayout, FetchesInTheFrameworksOrder) {
    std::vector<int32_t> fetched;
    const std::vector<int32_t> flags = {0, kGui, kRepeat};
    seLayOutSlots<Flags>(
        2,
        [&](int32_t index, Flags& d) {
            fetched.push_back(index);
            const bool exists = index >= 0 && index < 3;
            d = exists ? Flags{flags[static_cast<size_t>(index)]} : Flags{};
            return exists;
        },
        [](int32_t, int32_t, const Flags&, bool) {});
    // 0, 1 (GUI), 2 (binds the last slot), 3 asked before the slot test stops, then 2 again.
    EXPECT_THAT(fetched, testing::ElementsAre(0, 1, 2, 3, 2));
}

TEST(PinNumbers, ReadByOneRule) {
    struct Case {
        const char* text;
        int32_t type;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"0", PLUG_AUDIO, true, 0},         {"5", PLUG_AUDIO, true, 5},         {"-0.25", PLUG_FLOAT, true, -0.25},
        {"4800", PLUG_INT, true, 4800},     {"255", PLUG_BYTE, true, 255},      {"-32768", PLUG_SHORT, true, -32768},
        {"inf", PLUG_FLOAT, false, 0},      {"nan", PLUG_FLOAT, false, 0},      {"0x10", PLUG_AUDIO, false, 0},
        {" 2", PLUG_FLOAT, false, 0},       {"2 ", PLUG_FLOAT, false, 0},       {"+2", PLUG_FLOAT, false, 0},
        {"1e3", PLUG_FLOAT, false, 0},      {".5", PLUG_FLOAT, false, 0},       {"5.", PLUG_FLOAT, false, 0},
        {"-", PLUG_FLOAT, false, 0},        {"2.5", PLUG_INT, false, 0},        {"256", PLUG_BYTE, false, 0},
        {"-1", PLUG_BYTE, false, 0},        {"1e39", PLUG_FLOAT, false, 0},     {"99999999999", PLUG_INT, false, 0},
    };
    for (const Case& c : cases) {
        const SEPinNumber n = seReadPinDefault(c.text, c.type);
        EXPECT_TRUE(n.given) << c.text;
        EXPECT_EQ(n.ok, c.ok) << c.text << ": " << n.error;
        EXPECT_EQ(n.value, c.value) << c.text;  // an unreadable text is no number at all, never 0 by accident
        if (!c.ok) {
            EXPECT_THAT(n.error, testing::HasSubstr(std::string("\"") + c.text + "\"")) << c.text;
        }
    }
    EXPECT_FALSE(seReadPinDefault("", PLUG_FLOAT).given);
    EXPECT_TRUE(seReadPinDefault("", PLUG_FLOAT).ok);
}

TEST(PinNumbers, RangesReadByTheSameRule) {
    struct Case {
        const char* text;
        bool given, ok;
        double low, high;
    };
    const Case cases[] = {
        {"range -10,10", true, true, -10, 10},  {"range 1,20000", true, true, 1, 20000},
        {"range 1, 2", true, false, 0, 0},      {"range 2,1", true, false, 0, 0},
        {"range inf,1", true, false, 0, 0},     {"range 1,2x", true, false, 0, 0},
        {"range1,2", true, false, 0, 0},        {"A,B,C", false, true, 0, 0},
        {"", false, true, 0, 0},
    };
    for (const Case& c : cases) {
        const SEPinRange r = seReadPinRange(c.text, PLUG_FLOAT);
        EXPECT_EQ(r.given, c.given) << c.text;
        EXPECT_EQ(r.ok, c.ok) << c.text << ": " << r.error;
        EXPECT_EQ(r.low, c.low) << c.text;
        EXPECT_EQ(r.high, c.high) << c.text;
    }
}

// A row's numbers are written as the rule reads them: what reads back is
// the number the pin's variable would hold, and what cannot be said as a
// plain decimal is written so that the rule refuses it.
TEST(PinNumbers, WrittenByTheSameRule) {
    struct Case {
        double value;
        int32_t type;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0, PLUG_AUDIO, "0"},           {5, PLUG_AUDIO, "5"},           {-10, PLUG_FLOAT, "-10"},
        {-0.0, PLUG_FLOAT, "0"},        {0.1, PLUG_FLOAT, "0.1"},       {-0.25, PLUG_FLOAT, "-0.25"},
        {20000, PLUG_FLOAT, "20000"},   {1000000, PLUG_INT, "1000000"}, {0.123456789, PLUG_FLOAT, "0.12345679"},
        {1.0 / 3, PLUG_FLOAT, "0.33333333"}, {16777217, PLUG_FLOAT, "16777217"}, {-32768, PLUG_SHORT, "-32768"},
        {255, PLUG_BYTE, "255"},        {2.5, PLUG_INT, "2.5"},         {1e-12, PLUG_FLOAT, "1e-12"},
        {1e30, PLUG_FLOAT, "1e30"},     {-1.5e-7, PLUG_FLOAT, "-0.00000015"}, {3e-10, PLUG_FLOAT, "3e-10"}, {inf, PLUG_FLOAT, "inf"},
        {-inf, PLUG_FLOAT, "-inf"},     {std::nan(""), PLUG_FLOAT, "nan"},
    };
    for (const Case& c : cases) {
        const SEPinText text = seDefaultText(c.value, c.type);
        EXPECT_STREQ(text.c_str(), c.text) << c.value;
        const SEPinNumber read = seReadPinDefault(text.c_str(), c.type);
        const bool sayable = std::isfinite(c.value) && std::fabs(c.value) >= 1e-9 && std::fabs(c.value) < 1e18 &&
                             !(sePinType(c.type)->whole && c.value != std::floor(c.value));
        if (c.value == 0 || sayable) {
            EXPECT_TRUE(read.ok) << c.text << ": " << read.error;
            EXPECT_EQ(static_cast<float>(read.value), static_cast<float>(c.value)) << c.text;
        } else {
            EXPECT_FALSE(read.ok) << c.text;
        }
    }
    EXPECT_STREQ(seRangeText(-10, 10, PLUG_AUDIO).c_str(), "range -10,10");
    EXPECT_STREQ(seRangeText(0.5, 1e-12, PLUG_FLOAT).c_str(), "range 0.5,1e-12");
    EXPECT_FALSE(seReadPinRange(seRangeText(0.5, 1e-12, PLUG_FLOAT).c_str(), PLUG_FLOAT).ok);
}

TEST(PinDescription, NamesEveryTextFault) {
    SEPinProperties record{};
    record.datatype = PLUG_FLOAT;
    record.name = "Cutoff";
    record.default_value = "30000";
    record.datatype_extra = "range 1,20000";
    EXPECT_THAT(SEPinDescription::fromRecord(0, record).textFaults(),
                testing::ElementsAre("default \"30000\" lies outside its range 1,20000"));
    record.default_value = "1e3";
    record.datatype_extra = "range 1;2";
    EXPECT_EQ(SEPinDescription::fromRecord(0, record).textFaults().size(), 2u);
    double value = -1;
    EXPECT_FALSE(SEPinDescription::fromRecord(0, record).defaultToWrite(value));
    record.default_value = nullptr;
    EXPECT_TRUE(SEPinDescription::fromRecord(0, record).defaultToWrite(value));
    EXPECT_EQ(value, 0.0);  // no default: the type's zero
}

TEST(PinTypes, WriteAndReadEachType) {
    struct Case {
        int32_t type;
        double written, read;
    };
    const Case cases[] = {
        {PLUG_FLOAT, 0.25, 0.25}, {PLUG_FLOAT, 1e300, INFINITY}, {PLUG_INT, 1e12, INT32_MAX},
        {PLUG_INT, 2.5, 2},       {PLUG_SHORT, -40000, INT16_MIN}, {PLUG_BYTE, 300, 255},
        {PLUG_BYTE, NAN, 0},      {PLUG_AUDIO, 3, 0},            {7, 3, 0},
    };
    for (const Case& c : cases) {
        alignas(8) unsigned char cell[8] = {};
        seWritePinValue(c.type, cell, c.written);
        EXPECT_EQ(seReadPinValue(c.type, cell), c.read) << "type " << c.type << " <- " << c.written;
    }
    EXPECT_EQ(sePinType(-1), nullptr);
    EXPECT_TRUE(sePinType(PLUG_SHORT)->whole);
    EXPECT_FALSE(sePinHoldsValue(PLUG_AUDIO));
}

// Delivery order: earliest stamp first, equal stamps as posted, events
// posted during delivery at the same stop when due.
TEST(EventSchedule, DeliversDueEventsByOneRule) {
    SEEventSchedule schedule;
    auto event = [](uint32_t stamp, int32_t tag) { return SeEvent(stamp, EVT_MIDI, tag, 0, nullptr); };
    schedule.post(event(12, 1));
    schedule.post(event(10, 2));
    schedule.post(event(10, 3));
    schedule.post(event(20, 4));
    std::vector<int32_t> order;
    schedule.deliverDue(12, [&](const SeEvent& e) {
        order.push_back(e.int_parm1);
        if (e.int_parm1 == 2) schedule.post(event(11, 5));  // due: delivered at this stop, by its stamp
        if (e.int_parm1 == 1) schedule.post(event(13, 6));  // not yet due
        return true;
    });
    EXPECT_THAT(order, testing::ElementsAre(2, 3, 5, 1));
    EXPECT_EQ(schedule.nextStop(12, 64), 13u);
    EXPECT_EQ(schedule.nextStop(12, 13), 13u);
    EXPECT_EQ(schedule.size(), 2u);
}

TEST(EventSchedule, WrapsAroundAndKeepsItsCapacity) {
    SEEventSchedule schedule;
    schedule.reserve(2);
    EXPECT_TRUE(schedule.post(SeEvent(0xFFFFFFF0u, EVT_MIDI, 1, 0, nullptr)));
    EXPECT_TRUE(schedule.post(SeEvent(0x10u, EVT_MIDI, 2, 0, nullptr)));
    EXPECT_FALSE(schedule.post(SeEvent(0x11u, EVT_MIDI, 3, 0, nullptr)));
    EXPECT_EQ(schedule.nextStop(0xFFFFFFF8u, 0x20u), 0x10u);  // across the wrap
    std::vector<int32_t> order;
    schedule.deliverDue(0x10u, [&](const SeEvent& e) { return order.push_back(e.int_parm1), true; });
    EXPECT_THAT(order, testing::ElementsAre(1, 2));
}

// A face's own buffers start on a cache line at any length and after
// growing, as a module's widest loads expect.
TEST(Samples, StartOnACacheLine) {
    for (const size_t length : {size_t{1}, size_t{3}, size_t{17}, size_t{1024}, size_t{4097}}) {
        std::vector<SESamples> buffers(4);
        for (SESamples& b : buffers) b.assign(length, 0.5f);
        for (const SESamples& b : buffers) EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % 64, 0u) << length;
        buffers[0].resize(length * 3 + 1, 0.0f);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffers[0].data()) % 64, 0u) << length;
        EXPECT_EQ(buffers[0][0], 0.5f);
    }
}

// A shared buffer (a host's pin, a patch's connection) starts on a cache
// line too, zeroed, and lives while anyone holds it.
TEST(Samples, SharedOnesStartOnACacheLineZeroed) {
    for (const size_t length : {size_t{1}, size_t{3}, size_t{17}, size_t{1024}, size_t{4097}}) {
        std::vector<std::shared_ptr<float>> buffers;
        for (int i = 0; i < 4; ++i) buffers.push_back(seSharedSamples(length));
        for (const std::shared_ptr<float>& b : buffers) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b.get()) % 64, 0u) << length;
            EXPECT_TRUE(std::all_of(b.get(), b.get() + length, [](float x) { return x == 0.0f; })) << length;
        }
        std::shared_ptr<float> kept = buffers[0];
        buffers.clear();
        kept.get()[length - 1] = 1.0f;  // still ours (the sanitizers would see it otherwise)
        EXPECT_EQ(kept.get()[length - 1], 1.0f);
    }
}

TEST(HeldOutput, HoldsTheLastSampleAtAnyBlockLength) {
    float out[16] = {1, 2, 3, 4};
    SEHeldValue held;
    held.hold(out, 4);
    held.fill(out, 4, 4);
    held.fill(out, 0, 16);
    for (float sample : out) EXPECT_EQ(sample, 4.0f);
    out[3] = -1;  // someone wrote the buffer: the host is told to fill again
    held.forget();
    held.fill(out, 0, 8);
    EXPECT_EQ(out[3], 4.0f);
    held.hold(out, 0);  // an empty last call keeps the value held
    EXPECT_EQ(held.value(), 4.0f);
}

// A module that only notes, at each call, what its one input's buffer
// holds over the call: an audio pin given a control.
struct ControlReader {
    SEMod_struct_base2 record{};
    float* input = nullptr;  // the variable the engine binds
    std::vector<std::vector<float>> calls;

    ControlReader() {
        record.object = this;
        record.dispatcher = [](SEMod_struct_base2*, int32_t, int32_t, int32_t, void*, float) -> intptr_t { return 0; };
        record.process_ptr = [](void* object, int32_t offset, int32_t count) {
            auto* self = static_cast<ControlReader*>(object);
            self->calls.emplace_back(self->input + offset, self->input + offset + count);
        };
        record.event_handler_ptr = [](void*, SeEvent*) {};
    }
};

// A control's buffer holds the control's value wherever the module reads
// it: in a block longer than any before, after a value written between
// blocks, and from the sample of a change inside a block.
TEST(Engine, AControlsBufferHoldsItsValueInEveryBlock) {
    ControlReader module;
    std::vector<float> buffer(64, -1.0f);
    SEEngine engine;
    ASSERT_TRUE(engine.create([&](HostCallback, void*) { return &module.record; }));
    SEEngineSlot control;
    control.role = SESlotRole::control_input;
    control.datatype = PLUG_AUDIO;
    control.variable = &module.input;
    control.buffer = buffer.data();
    engine.layOut({control});
    engine.bindAudio();
    const auto all = [](float value, size_t count) { return std::vector<float>(count, value); };

    engine.writeValue(0, 0.5);
    engine.run(16);
    engine.run(32);
    engine.writeValue(0, 0.25);
    engine.run(16);
    ASSERT_TRUE(engine.postValue(0, 0.75, engine.clock() + 8));
    engine.run(16);
    engine.run(16);
    EXPECT_THAT(module.calls, testing::ElementsAre(all(0.5f, 16), all(0.5f, 32), all(0.25f, 16), all(0.25f, 8),
                                                   all(0.75f, 8), all(0.75f, 16)));
}

// Outputs placed in each other's memory for a stretch are marked, and only
// they are copied out; the marking says how long a stretch it holds for.
TEST(SharedOutputs, MarksOutputsInEachOthersMemory) {
    float host[64] = {};
    struct Case {
        const char* what;
        std::vector<float*> starts;
        int32_t samples;
        std::vector<bool> shared;
        int32_t holds_for;
    };
    const Case cases[] = {
        {"apart", {host, host + 32}, 16, {false, false}, 32},
        {"one scratch buffer", {host, host}, 16, {true, true}, 16},
        {"overlapping", {host, host + 8}, 16, {true, true}, 16},
        {"touching", {host, host + 16}, 16, {false, false}, 16},
        {"a third apart", {host, host + 4, host + 40}, 16, {true, true, false}, 16},
        {"no buffer", {host, nullptr}, 16, {false, false}, INT32_MAX},
        {"one output", {host}, 16, {false}, INT32_MAX},
    };
    for (const Case& c : cases) {
        SESharedOutputs shared;
        shared.reserve(c.starts.size());
        for (size_t i = 0; i < c.starts.size(); ++i) shared.place(i, c.starts[i]);
        EXPECT_EQ(shared.mark(c.samples), c.holds_for) << c.what;
        for (size_t i = 0; i < c.starts.size(); ++i) EXPECT_EQ(shared.shared(i), c.shared[i]) << c.what << ", output " << i;
    }
    // Only the shared ones are copied, each from its own buffer.
    std::vector<std::vector<float>> own = {std::vector<float>(4, 1.0f), std::vector<float>(4, 2.0f), std::vector<float>(4, 3.0f)};
    SESharedOutputs shared;
    shared.reserve(3);
    shared.place(0, host);
    shared.place(1, host + 2);
    shared.place(2, host + 40);
    shared.mark(4);
    std::fill(std::begin(host), std::end(host), 0.0f);
    shared.copyOut(4, [&](size_t i) { return own[i].data(); });
    EXPECT_THAT(std::vector<float>(host, host + 6), testing::ElementsAre(1, 1, 2, 2, 2, 2));
    EXPECT_EQ(host[40], 0.0f) << "an output apart is written by the module, not copied";
}

}  // namespace

// A value output moved when its bits did: every face and the tool's trail
// report the same changes. A readout given what it shows reports only a
// value that differs; one given nothing reports its first read.
TEST(Readouts, AValueMovedWhenItsBitsDid) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double shown, now;
        bool moved;
    };
    const Case cases[] = {
        {"the same value", 0.5, 0.5, false},
        {"another value", 0.5, 0.25, true},
        {"0 to -0", 0.0, -0.0, true},
        {"the same NaN", nan, nan, false},
        {"a NaN to a number", nan, 1.0, true},
    };
    for (const Case& c : cases) {
        float variable = static_cast<float>(c.now);  // a NaN keeps its bits both ways
        SEEngineSlot slot;
        slot.role = SESlotRole::value_output;
        slot.datatype = PLUG_FLOAT;
        slot.variable = &variable;
        SEEngine engine;
        engine.layOut({slot});
        SEReadouts shown, fresh;
        shown.watch(0, c.shown);
        fresh.watch(0);
        std::vector<double> told;
        shown.read(engine, [&](size_t, double value) { told.push_back(value); });
        EXPECT_EQ(told.size(), c.moved ? 1u : 0u) << c.name;
        fresh.read(engine, [&](size_t, double value) { told.push_back(value); });
        EXPECT_EQ(told.size(), c.moved ? 2u : 1u) << c.name << ": a first read is always told";
        fresh.read(engine, [&](size_t, double value) { told.push_back(value); });
        EXPECT_EQ(told.size(), c.moved ? 2u : 1u) << c.name << ": nothing moved since";
    }
}
