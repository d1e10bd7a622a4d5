// Our host's own behaviour, seen from a module.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scripted_module.h"

using ::testing::ElementsAre;

namespace {

TEST(HostInstance, RecordsEveryRequestAndAnswersUnknownOnesWithZero) {
    int marker = 0;
    ScriptedHost h;
    EXPECT_EQ(h.module->CallHost(99, 1, 2, &marker, 0.0f), 0);
    EXPECT_EQ(h.module->CallHost(-5), 0);
    ASSERT_EQ(h.trace.requests().size(), 2u);
    EXPECT_EQ(h.trace.requests()[0].opcode, 99);
    EXPECT_EQ(h.trace.requests()[0].index, 1);
    EXPECT_EQ(h.trace.requests()[0].value, 2);
    EXPECT_EQ(h.trace.requests()[0].ptr, reinterpret_cast<intptr_t>(&marker));
    EXPECT_EQ(h.trace.requests()[1].opcode, -5);
}

TEST(HostInstance, CallsTheRoutineItWasLastToldOf) {
    ScriptedHost h;
    h.module->setSubProcess(&ScriptedModule::routine_a);
    // A record rewritten without HOST_PROCESS_CHANGED is not looked at.
    h.module->record().process_ptr =
        reinterpret_cast<ProcessEntry>(seMemberEntry(&ScriptedModule::routine_b));
    h.host->process(0, 1);
    h.module->CallHost(HOST_PROCESS_CHANGED);
    h.host->process(0, 2);
    EXPECT_THAT(h.log, ElementsAre("a 0 1", "b 0 2"));
}

// Value pins: the host writes each into its variable by its type, at open
// its default (here none: 0), and a new value with a STATE_STATIC event.
TEST(HostInstance, WritesValuePinsByTheirType) {
    float f = 9;
    int32_t i = 9;
    int16_t s = 9;
    uint8_t b = 9;
    const std::vector<SEPinProperties> pins = {describe_pin(PLUG_FLOAT, &f), describe_pin(PLUG_INT, &i),
                                         describe_pin(PLUG_SHORT, &s), describe_pin(PLUG_BYTE, &b),
                                         describe_pin(PLUG_AUDIO)};
    ScriptedHost h(pins);
    h.host->open();
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(b, 0);
    h.host->set_value(0, 0.25);
    h.host->set_value(1, 1e12);
    h.host->set_value(2, -40000);
    h.host->set_value(3, 2.5);
    EXPECT_EQ(f, 0.25f);
    EXPECT_EQ(i, INT32_MAX);
    EXPECT_EQ(s, INT16_MIN);
    EXPECT_EQ(b, 2);  // to nearest, ties to even
    h.host->set_value(3, 300);
    EXPECT_EQ(b, 255);
    EXPECT_THROW(h.host->set_value(4, 1), host::HostError);  // an audio pin
    EXPECT_THROW(h.host->set_value(7, 1), host::HostError);
    h.trace.clear();
    h.host->run(1);
    ASSERT_EQ(h.trace.events().size(), 5u);
    EXPECT_EQ(h.trace.events()[0].event_type, EVT_PIN_STATUS);
    EXPECT_EQ(h.trace.events()[0].int_parm1, STATE_STATIC);
}

// A value set at a later sample arrives there as given: a whole-number pin
// past 2^24, which a float would round, gets the very number.
TEST(HostInstance, AValueSetAtALaterSampleArrivesWhole) {
    int32_t i = 9;
    float f = 9;
    ScriptedHost h({describe_pin(PLUG_INT, &i), describe_pin(PLUG_FLOAT, &f)});
    h.host->open();
    h.host->post_value(0, 16777217, 5);
    h.host->post_value(1, 0.1, 5);
    h.host->run(5);
    EXPECT_EQ(i, 0);  // not yet: the change is due at sample 5
    h.host->run(1);
    EXPECT_EQ(i, 16777217);
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(h.host->value(0), 16777217.0);
}

TEST(HostInstance, AnswersClockBlockStartPinCountAndBuffers) {
    float* variable = nullptr;
    host::InstanceOptions options;
    options.pin_count = 3;
    ScriptedHost h({describe_pin(PLUG_AUDIO, &variable)}, options);
    h.host->open();
    EXPECT_EQ(variable, h.host->buffer(0));
    EXPECT_EQ(h.module->CallHost(HOST_GET_TOTAL_PIN_COUNT), 3);
    EXPECT_EQ(h.module->CallHost(HOST_GET_PIN_BUFFER, 2), reinterpret_cast<intptr_t>(h.host->buffer(2)));
    EXPECT_EQ(h.module->CallHost(HOST_GET_PIN_BUFFER, 3), 0);
    h.host->set_block_size(10);
    h.host->run(25);
    EXPECT_EQ(h.module->SampleClock(), 25u);
    EXPECT_EQ(h.module->CallHost(HOST_GET_BLOCK_START_CLOCK, 1), 20);
}

// A second open with fewer slots leaves no described variable pointing at
// a buffer of the first open.
TEST(HostInstance, ASecondOpenClearsTheVariablesOfPinsWithoutASlot) {
    float* first = nullptr;
    float* second = nullptr;
    ScriptedHost h({describe_pin(PLUG_AUDIO, &first), describe_pin(PLUG_AUDIO, &second)});
    h.host->open();
    EXPECT_EQ(second, h.host->buffer(1));
    h.host->open(1);
    EXPECT_EQ(first, h.host->buffer(0));
    EXPECT_EQ(second, nullptr);
}

TEST(HostInstance, EventsInThePastAreDeliveredFirstInTimeOrder) {
    ScriptedHost h({describe_pin(PLUG_AUDIO), describe_pin(PLUG_AUDIO)});
    h.host->open();
    h.host->set_sample_clock(100);
    h.host->post_pin_state(1, STATE_STATIC, 90);
    h.host->post_pin_state(0, STATE_STREAMING, 50);
    h.host->run(1);
    EXPECT_THAT(h.log, ElementsAre("state 0 2", "state 1 1"));
}

TEST(HostInstance, AClosedInstanceCannotBeDriven) {
    ScriptedHost h;
    h.host->close();
    EXPECT_THROW(h.host->dispatch(MOD_OPEN), host::HostError);
    EXPECT_THROW(h.host->process(0, 1), host::HostError);
}

TEST(HostInstance, APluginThatMakesNoInstanceIsAnError) {
    EXPECT_THROW(host::Instance([](HostCallback, void*) -> SEMod_struct_base2* { return nullptr; }),
                 host::HostError);
}

}  // namespace

namespace {

class RepostingModule : public ScriptedModule {
public:
    using ScriptedModule::ScriptedModule;
    // Asks to be called again "now", every time.
    void again() {
        ++calls;
        RunDelayed(SampleClock(), &RepostingModule::again);
    }
    int calls = 0;
};

// A module that keeps posting for "now" is called a bounded number of
// times at each stop; the host then moves on, and the rest wait.
TEST(HostInstance, EventsPostedForNowAreBoundedPerStop) {
    TestHost<RepostingModule> h;
    h.host->open();
    h.host->set_block_size(8);
    h.module->RunDelayed(0, &RepostingModule::again);
    h.host->run(8);
    EXPECT_EQ(h.module->calls, SEEventSchedule::kMostPerStop);
    h.host->run(8);
    EXPECT_EQ(h.module->calls, 2 * SEEventSchedule::kMostPerStop);
}

// A module that reads its input's current value whenever a state arrives.
class ValueReadingModule : public ScriptedModule {
public:
    using ScriptedModule::ScriptedModule;
    void OnPlugStateChange(SEPin* pin) override { values.push_back(pin->getValue()); }
    std::vector<float> values;
};

// An event stamped at the end of a run is the next block's: it is delivered
// when that block's buffer is there, and reads that block's first sample
// (never the element past the last block, nor a stale one).
TEST(HostInstance, EventsAtTheEndOfARunBelongToTheNextBlock) {
    for (int32_t block : {8, 5}) {
        host::InstanceOptions options;
        options.buffer_samples = 8;
        TestHost<ValueReadingModule> h(options, [](ValueReadingModule& m) { m.descriptions = {describe_pin(PLUG_AUDIO)}; });
        h.host->open();
        h.host->set_block_size(block);
        for (int i = 0; i < 8; ++i) h.host->buffer(0)[i] = static_cast<float>(i);
        h.host->post_pin_state(0, STATE_STREAMING, static_cast<uint32_t>(block));
        h.host->run(block);
        EXPECT_TRUE(h.module->values.empty()) << block;
        h.host->buffer(0)[0] = 100.0f;  // the next block's first sample
        h.host->run(1);
        EXPECT_THAT(h.module->values, ElementsAre(100.0f)) << block;
    }
}

}  // namespace
