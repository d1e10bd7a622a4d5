#include "Module.h"

#include "SESamples.h"

const SEModuleTexts Module::texts = {"Chopper", "SE Example Chopper", "framework example"};

constexpr SEPinTable<4> Module::pin_table = {
    seAudioIn<&Module::signal_buffer>("Signal", 0).symbol("signal"),
    seValueIn<&Module::period>("Period", 4800).range(1, 1000000).symbol("period").inUnit(SEPinUnit::samples),
    seAudioOut<&Module::output_buffer>("Output").symbol("output").madeByArithmetic(),
    seValueOut<&Module::gate>("Gate").range(0, 1).symbol("gate"),
};

// The gate starts open, with the first switch one Period away: on every
// open, and when the host resumes the instance after a pause or a jump.
void Module::open() {
    SEAudioModule::open();
    start();
}

void Module::Resume() { start(); }

void Module::start() {
    gate = 1;
    last_switch = SampleClock();
    scheduleSwitch();
}

// A new Period counts from the last switch: the next one moves to
// last switch + Period, or happens now if that is past.
void Module::OnPlugStateChange(SEPin* pin) {
    SEAudioModule::OnPlugStateChange(pin);
    if (pin != nullptr && pin->getIndex() == PERIOD) scheduleSwitch();
}

void Module::scheduleSwitch() {
    next_switch = last_switch + static_cast<uint32_t>(periodSamples(period));
    if (static_cast<int32_t>(next_switch - SampleClock()) <= 0) return switchNow();  // clocks wrap around at 32 bits
    RunDelayed(next_switch, &Module::switchGate);
}

// A delayed call cannot be taken back: one asked for before a new Period
// or a Resume still comes. Only a call at or after the switch asked for
// last switches the gate (a host that delivers it late gets the switch
// late rather than none); the others find the clock short of it.
void Module::switchGate() {
    if (static_cast<int32_t>(SampleClock() - next_switch) >= 0) switchNow();
}

void Module::switchNow() {
    gate = 1 - gate;
    last_switch = SampleClock();
    scheduleSwitch();
}

// Silence is +0, whatever Signal holds (NaN and infinities too); an open
// gate hands Signal on as arithmetic would (so Output is made by arithmetic).
void Module::process(int32_t offset, int32_t count) {
    const float* in = signal_buffer;
    float* out = output_buffer;
    if (in == nullptr || out == nullptr) return;
    if (gate != 0) return sePassSamples(out + offset, in + offset, count);
    for (int32_t i = offset; i < offset + count; ++i) out[i] = 0.0f;
}
