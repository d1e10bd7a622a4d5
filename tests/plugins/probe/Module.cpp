/*
 * Doubles audio in the routine open() selects, while the handlers for pin state and MIDI send
 * their events on the output pin.
 */
#include "Module.h"

#include "SEPinTable.h"

Module::Module(HostCallback callback, void* host_ptr) : SEModule_base(callback, host_ptr) {}

int32_t Module::getModuleProperties(SEModuleProperties* properties) {
    properties->name = "Probe";
    properties->id = "SE Probe";
    properties->about = "framework test module";
    return 1;
}

bool Module::getPinProperties(int32_t index, SEPinProperties* properties) {
    // Rows keep the order of PinIndex, because the handlers look pins up by those numbers.
    static constexpr SEPinTable<2> pins = {
        seAudioIn<&Module::in_buffer>("In"),
        seAudioOut<&Module::out_buffer>("Out"),
    };
    return seDescribePin(pins, this, index, properties);
}

void Module::open() {
    SEModule_base::open();
    setSubProcess(&Module::sub_process);
}

void SE_CDECL Module::sub_process(int32_t offset, int32_t count) {
    // Offset 4 with count 3 writes samples 4, 5 and 6.
    for (int32_t i = offset; i < offset + count; ++i) out_buffer[i] = in_buffer[i] * 2.0f;
}

void Module::OnPlugStateChange(SEPin* pin) {
    if (pin->getIndex() == IN_PIN && getPin(OUT_PIN) != nullptr)
        getPin(OUT_PIN)->TransmitStatusChange(SampleClock(), pin->getStatus());
}

void Module::OnMidiData(uint32_t time_stamp, uint32_t, int16_t value) {
    midi_value = value;
    // The value waits in midi_value meanwhile: a message stamped 100 schedules its send for 110.
    RunDelayed(time_stamp + 10, &Module::send_midi_value);
}

void Module::send_midi_value() {
    // The cast keeps the bits, so -1 goes out as 0xFFFF.
    if (getPin(OUT_PIN) != nullptr) getPin(OUT_PIN)->TransmitMIDI(SampleClock(), static_cast<uint16_t>(midi_value));
}
