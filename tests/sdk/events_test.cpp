// Events in both directions: pin states, MIDI, delayed calls, posted events,
// and how our host delivers them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scripted_module.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A module with two audio pins, opened before each test so that slots 0 and 1 exist when an event
// names them.
class Events : public ::testing::Test {
protected:
    Events() : h({describe_pin(PLUG_AUDIO, &a), describe_pin(PLUG_AUDIO, &b)}) { h.host->open(); }

    // The pointer argument carries a plain number: the slot for a pin state, or the routine's
    // entry word for a delayed call.
    void send(int32_t type, int32_t parm1, int32_t parm2, intptr_t ptr, uint32_t time = 0) {
        h.host->deliver(SeEvent(time, type, parm1, parm2, reinterpret_cast<void*>(ptr)));
    }

    // The pin descriptions hold the addresses of a and b. Declared before h, they are destroyed
    // after it and stay valid while the host is torn down.
    float* a = nullptr;
    float* b = nullptr;
    ScriptedHost h;
};

TEST_F(Events, PinStatusIsRecordedAndTold) {
    send(EVT_PIN_STATUS, STATE_STREAMING, 0, 1);
    EXPECT_THAT(h.log, ElementsAre("state 1 2"));
    EXPECT_EQ(h.module->getPin(1)->getStatus(), STATE_STREAMING);
    send(EVT_PIN_STATUS, STATE_STREAMING, 0, 1);  // the same state is told again
    EXPECT_THAT(h.log, ElementsAre("state 1 2", "state 1 2"));
}

// The module reads STATE_STATIC during its callback, but once that returns the slot holds
// STATE_STEADY. Code that asks later can't tell that the state arrived as static.
TEST_F(Events, StaticIsSeenOnlyWhileTheModuleIsTold) {
    send(EVT_PIN_STATUS, STATE_STATIC, 0, 0);
    EXPECT_THAT(h.module->statuses_seen, ElementsAre(STATE_STATIC));
    EXPECT_EQ(h.module->getPin(0)->getStatus(), STATE_STEADY);
}

// Two pins give slots 0 and 1, so slot 2 is the first one past the end.
TEST_F(Events, PinStatusNamingNoBuiltSlotIsIgnored) {
    for (intptr_t slot : {intptr_t{2}, intptr_t{-1}, intptr_t{1000}}) send(EVT_PIN_STATUS, STATE_STREAMING, 0, slot);
    EXPECT_THAT(h.log, IsEmpty());
}

// Values beyond the known states, negative ones included, reach the module as state 2, the number
// logged for STATE_STREAMING above.
TEST_F(Events, AnUnknownStateIsTakenAsStreaming) {
    for (int32_t state : {3, -1, 0x7FFFFFFF}) send(EVT_PIN_STATUS, state, 0, 0);
    EXPECT_THAT(h.log, ElementsAre("state 0 2", "state 0 2", "state 0 2"));
}

// In 0x12348000 the upper half is dropped and 0x8000 is read as signed, giving -32768. For -1 the
// low half is 0xFFFF, which is -1 again.
TEST_F(Events, MidiValueIsTheSignedLowSixteenBits) {
    send(EVT_MIDI, 0x90, 0x12348000, 0, 77);
    send(EVT_MIDI, 0x80, 0x7FFF, 0, 78);
    send(EVT_MIDI, 0x80, -1, 0, 79);
    EXPECT_THAT(h.log, ElementsAre("midi 77 144 -32768", "midi 78 128 32767", "midi 79 128 -1"));
}

TEST_F(Events, DelayedCallsReachPlainAndVirtualRoutines) {
    send(EVT_DELAYED_CALL, 0, 0, static_cast<intptr_t>(seMemberEntry(&ScriptedModule::delayed_plain)));
    const uintptr_t virtual_entry = seMemberEntry(&ScriptedModule::delayed_virtual);
    ASSERT_EQ(virtual_entry & 1, 1u);  // a virtual routine travels as 1 + its slot offset
    send(EVT_DELAYED_CALL, 0, 0, static_cast<intptr_t>(virtual_entry));
    send(EVT_DELAYED_CALL, 0, 0, 0);  // no routine: ignored
    EXPECT_THAT(h.log, ElementsAre("delayed_plain", "delayed_virtual"));
}

// The arguments would be a valid change of pin 1 to streaming, so its steady state shows that the
// type alone decides.
TEST_F(Events, OtherEventTypesAreIgnored) {
    for (int32_t type : {1, 3, 6, 22, -1}) send(type, STATE_STREAMING, 1, 1);
    EXPECT_THAT(h.log, IsEmpty());
    EXPECT_EQ(h.module->getPin(1)->getStatus(), STATE_STEADY);
}

TEST_F(Events, AddEventHandsTheHostACompleteRecord) {
    // Drops the requests made while the fixture opened the module, so that index 0 is the one sent
    // here.
    h.trace.clear();
    h.module->AddEvent(100, EVT_MIDI, 0x90, 5, nullptr);
    ASSERT_EQ(h.trace.requests().size(), 1u);
    const host::Request& r = h.trace.requests()[0];
    EXPECT_EQ(r.opcode, HOST_ADD_EVENT);
    EXPECT_EQ(r.index, 0);
    EXPECT_EQ(r.value, 0);
    ASSERT_TRUE(r.has_event);
    EXPECT_EQ(r.event.time_stamp, 100u);
    EXPECT_EQ(r.event.event_type, EVT_MIDI);
    EXPECT_EQ(r.event.int_parm1, 0x90);
    EXPECT_EQ(r.event.int_parm2, 5);
    EXPECT_EQ(r.event.ptr_parm1, nullptr);
    EXPECT_EQ(r.event.next, nullptr);
}

TEST_F(Events, RunDelayedSendsTheEntryWordAloneAndComesBackAtItsTime) {
    h.trace.clear();
    const uintptr_t entry = seMemberEntry(&ScriptedModule::delayed_plain);
    // The delegate's second word, 4, has no place in the event: both integer fields are 0 and the
    // pointer holds the entry alone.
    h.module->RunDelayed(40, DelayedDelegate(entry, 4));
    ASSERT_EQ(h.trace.requests().size(), 1u);
    const SeEvent& posted = h.trace.requests()[0].event;
    EXPECT_EQ(posted.time_stamp, 40u);
    EXPECT_EQ(posted.event_type, EVT_DELAYED_CALL);
    EXPECT_EQ(posted.int_parm1, 0);
    EXPECT_EQ(posted.int_parm2, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(posted.ptr_parm1), entry);

    // Our host delivers it when the clock reaches 40, splitting the block there.
    h.module->setSubProcess(&ScriptedModule::routine_a);
    // The event at 40 falls inside the block of 64, so the routine runs for 40 samples, then the
    // call is made, then it runs from offset 40 for the other 24.
    h.host->set_block_size(64);
    h.host->run(64);
    EXPECT_THAT(h.log, ElementsAre("a 0 40", "delayed_plain", "a 40 24"));
}

// The run of 32 samples must leave the call count at 1. The state event then lands 4 samples into
// the next block of 16, so processing resumes at offset 4 with 12 samples left.
TEST_F(Events, ASleepingInstanceIsSkippedUntilAStateEventWakesIt) {
    h.module->setSubProcess(&ScriptedModule::routine_sleep);
    h.host->set_block_size(16);
    h.host->run(16);  // the routine asks to sleep during this block
    EXPECT_TRUE(h.host->sleeping());
    h.host->run(32);
    EXPECT_EQ(h.host->process_calls(), 1);
    h.host->post_pin_state(0, STATE_STREAMING, h.host->sample_clock() + 4);
    h.host->run(16);
    EXPECT_THAT(h.log, ElementsAre("sleep 0 16", "state 0 2", "sleep 4 12"));
}

}  // namespace
