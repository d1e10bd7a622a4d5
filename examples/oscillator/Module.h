// Oscillator: a sawtooth rising from -1 to 1 once per cycle at Frequency,
// a generator: it has no audio input, and its Output moves by itself.
//
//   Output[n] = 2 × phase[n] − 1,   phase[n+1] = phase[n] + Frequency / rate, taken modulo 1
//
// Its state rule answers STATE_STREAMING whatever its inputs do, so the
// framework says so from open on: a module it feeds knows it streams
// before any input has reported, and never sleeps on a stale sample.
#pragma once

#include "SEAudioModule.h"

class Module : public SEAudioModule<Module> {
public:
    using SEAudioModule::SEAudioModule;

    static const SEModuleTexts texts;
    static const SEPinTable<2> pin_table;

    void open() override;
    void Resume() override;

    void process(int32_t offset, int32_t count);
    // A generator's output moves by itself: it always streams.
    state_type outputState() { return STATE_STREAMING; }

    // The phase step for a Frequency and a sample rate.
    static double increment(float frequency, float rate);

private:
    float frequency = 440.0f;  // Hz, written by the host
    float* output_buffer = nullptr;
    double phase = 0.0;        // in [0, 1): where in its cycle the next sample is
};
