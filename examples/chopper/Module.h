// Chopper: Output is Signal while the gate is open and silence while it is
// shut; the gate opens and shuts every Period samples, on the sample. Gate
// tells the host which: 1 open, 0 shut.
//
// A module that acts at a time of its own choosing: each switch is a
// delayed call the module asks for at the previous one, and the host splits
// its blocks there, so a switch lands on its sample whatever block size the
// host uses.
#pragma once

#include "SEAudioModule.h"

class Module : public SEAudioModule<Module> {
public:
    using SEAudioModule::SEAudioModule;

    static const SEModuleTexts texts;
    static const SEPinTable<4> pin_table;

    enum Pin { SIGNAL, PERIOD, OUTPUT, GATE };

    void open() override;
    void Resume() override;
    void OnPlugStateChange(SEPin* pin) override;

    void process(int32_t offset, int32_t count);
    // The gate moves by itself: Output streams whatever Signal does.
    state_type outputState() { return STATE_STREAMING; }

    // Samples between two switches for a Period the host wrote (at least 1).
    static int32_t periodSamples(int32_t period) { return period < 1 ? 1 : period; }

private:
    void start();
    void scheduleSwitch();
    void switchGate();
    void switchNow();

    float* signal_buffer = nullptr;
    float* output_buffer = nullptr;
    int32_t period = 4800;       // samples, written by the host
    int32_t gate = 1;            // 1 open, 0 shut; read by the host
    uint32_t last_switch = 0;    // the clock of the last switch (or of the start)
    uint32_t next_switch = 0;    // the clock of the switch asked for last
};
