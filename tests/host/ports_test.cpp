// The port model: which slot is what, laid out from descriptions and a pin count.
#include <gtest/gtest.h>

#include "observer.h"
#include "ports.h"

namespace {

// The index is the description's own number, not its slot: after a GUI-only pin the two part, as
// for "In", description 3 in slot 2.
host::PinDescription pin(int32_t index, const char* name, EDirection direction, EPlugDataType type, int32_t flags = 0) {
    host::PinDescription p;
    p.description_index = index;
    p.name = name;
    p.direction = direction;
    p.datatype = type;
    p.flags = flags;
    return p;
}

// A GUI-only description takes no slot; the last audio-side one repeats.
const std::vector<host::PinDescription> kMixerLike = {
    pin(0, "Out", DIR_OUT, PLUG_AUDIO),
    pin(1, "Label", DIR_IN, PLUG_INT, PIN_FLAG_GUI_SIDE),
    pin(2, "Level", DIR_IN, PLUG_FLOAT, PIN_FLAG_GUI_SIDE | PIN_FLAG_DSP_SIDE),
    pin(3, "In", DIR_IN, PLUG_AUDIO, PIN_FLAG_AUTO_DUPLICATE),
};

TEST(Ports, SlotsFollowTheAudioSideDescriptions) {
    EXPECT_EQ(host::Ports::default_pin_count(kMixerLike), 3);
    // Five slots from three audio-side descriptions: "Out" in 0, "Level" in 1, "In" in 2, and "In"
    // again in 3 and 4. That makes three audio inputs, the last of them (number 2, counted from 0)
    // in slot 4.
    const host::Ports ports = host::Ports::lay_out(kMixerLike, 5);
    ASSERT_EQ(ports.slots(), 5);
    EXPECT_EQ(ports.count(SESlotRole::audio_output), 1);
    EXPECT_EQ(ports.count(SESlotRole::control_input), 1);
    EXPECT_EQ(ports.count(SESlotRole::audio_input), 3);
    EXPECT_EQ(ports.get(SESlotRole::control_input, 0).name(), "Level");
    EXPECT_EQ(ports.slot(1).description.description_index, 2);
    // Slots past the descriptions repeat "In", without a variable of their own.
    EXPECT_FALSE(ports.slot(2).repeats);
    EXPECT_TRUE(ports.slot(3).repeats);
    EXPECT_EQ(ports.get(SESlotRole::audio_input, 2).slot, 4);
    EXPECT_EQ(ports.slot(4).description.variable_address, nullptr);
    EXPECT_EQ(ports.slot_of_description(3), 2);
    // "Label" is GUI-only, so the answer is empty rather than a neighbour's slot.
    EXPECT_FALSE(ports.slot_of_description(1).has_value());
    ASSERT_NE(ports.repeating(), nullptr);
    EXPECT_EQ(ports.repeating()->name, "In");
}

TEST(Ports, CountsBelowTheDescriptionsAndWithoutRepeats) {
    EXPECT_EQ(host::Ports::lay_out(kMixerLike, 0).slots(), 0);
    // A negative count is held to zero slots.
    EXPECT_EQ(host::Ports::lay_out(kMixerLike, -3).slots(), 0);
    // Neither pin has the auto-duplicate flag, so of the four slots asked for, those past the two
    // descriptions exist but stay unbound.
    const std::vector<host::PinDescription> plain = {pin(0, "In", DIR_IN, PLUG_AUDIO), pin(1, "Out", DIR_OUT, PLUG_AUDIO)};
    const host::Ports ports = host::Ports::lay_out(plain, 4);
    EXPECT_EQ(ports.slot(3).kind, SESlotRole::unbound);
    EXPECT_EQ(ports.repeating(), nullptr);
}

struct FindCase {
    const char* name;
    // Lets a number past the laid-out slots be found, as a host might name a repeat not yet there.
    bool extend;
    int32_t slot;  // -1: nothing found
};

TEST(Ports, FindsByNameOrSlotNumber) {
    const host::Ports ports = host::Ports::lay_out(kMixerLike, 3);
    // Slots 0 to 2 are laid out, so "3" needs the extension, which reaches up to 4095. A GUI-only
    // name, an empty one, a sign, an exponent and a number too big for 64 bits all find nothing.
    const FindCase cases[] = {
        {"In", false, 2},         {"Out", false, 0},        {"1", false, 1},          {"2", false, 2},
        {"3", false, -1},         {"3", true, 3},           {"4095", true, 4095},     {"4096", true, -1},
        {"Label", false, -1},     {"", false, -1},          {"-1", true, -1},         {"1e2", true, -1},
        {"99999999999999999999", true, -1},
    };
    for (const FindCase& c : cases) {
        const std::optional<host::Port> port = ports.find(c.name, c.extend);
        EXPECT_EQ(port ? port->slot : -1, c.slot) << '"' << c.name << '"' << (c.extend ? " extended" : "");
    }
    // Slot 7 lies beyond the three laid out, so it can only be a repeat of "In".
    EXPECT_TRUE(ports.find("7", true)->repeats);
}

TEST(RequestLog, KeepsOnlyTheLastOnes) {
    // With room for three, the five requests push out opcodes 1 and 2 and leave 3, 4 and 5, oldest
    // first.
    host::RequestLog log(3);
    for (int32_t opcode = 1; opcode <= 5; ++opcode) {
        host::Request request;
        request.opcode = opcode;
        log.on_request(request);
    }
    // Must stop the test on a wrong size, since front() and back() are undefined on an empty
    // container.
    ASSERT_EQ(log.requests().size(), 3u);
    EXPECT_EQ(log.requests().front().opcode, 3);
    EXPECT_EQ(log.requests().back().opcode, 5);
}

}  // namespace
