// The convenience layer over SEModule_base for modules whose outputs follow
// their inputs' states: the pin table is data bound to the module's members,
// the framework answers the host's questions from it, sends each output's
// state, and switches between a full routine (while any output streams) and
// a counting routine (one more block size of samples, then a request to
// sleep) when none does.
//
// A module derives from SEAudioModule<Module> (or SEFormulaModule, where a
// per-sample formula computes the outputs) and supplies:
//
//   static const SEModuleTexts texts;            // name, id, about
//   static const SEPinRow pin_table[];           // one row per pin (SEPinTable.h)
//   void process(int32_t offset, int32_t count); // one block (SEFormulaModule has it)
//   state_type outputState(int32_t slot);        // the state rule, per output slot
//   (or state_type outputState();                // ... the same state on every output)
//
// A module with memory (a filter's tail, an envelope's release) keeps
// streaming after its inputs go still: its rule answers STATE_STREAMING
// until isSettled(), and its process routine calls outputSettled() once its
// output has stopped moving (then the rule runs again, and the counting
// routine and sleep follow) or streamAgain() when it must move again. Any
// new input state clears the settled mark before the rule runs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <type_traits>

#include "SEKernel.h"
#include "SEModule_base.h"
#include "SEPinTable.h"
#include "se_slot_layout.h"

// The three texts of a module's description; constants of the library.
struct SEModuleTexts {
    const char* name;   // display name, e.g. "Mixer"
    const char* id;     // unique identifier; may equal the name
    const char* about;  // e.g. the author
};

template <class Derived>
class SEAudioModule : public SEModule_base {
public:
    SEAudioModule(HostCallback callback, void* host_ptr) : SEModule_base(callback, host_ptr) {}

    // Writes name, id and about, and no other field; the export adds the framework version.
    static int32_t getModuleProperties(SEModuleProperties* properties) {
        properties->name = Derived::texts.name;
        properties->id = Derived::texts.id;
        properties->about = Derived::texts.about;
        return 1;
    }

    bool getPinProperties(int32_t index, SEPinProperties* properties) override {
        return seDescribePin(Derived::pin_table, this, index, properties);
    }

    // Builds the pins, then runs the full routine from the first block on,
    // before any input has reported a state; nothing has settled yet.
    void open() override {
        SEModule_base::open();
        settled = false;
        setSubProcess(&SEAudioModule::sub_process);
    }

    // A new input state clears the settled mark; then each output's state
    // is derived and sent, and the routine picked. A host that built fewer
    // slots than the table describes gets no answer: the rule reads the
    // described pins by slot.
    void OnPlugStateChange(SEPin* pin) override {
        if (getPinCount() < describedSlots()) return;
        if (pin != nullptr && directionOfSlot(pin->getIndex()) == DIR_IN) settled = false;
        followOutputStates();
    }

    // Full routine, while any output streams.
    void SE_CDECL sub_process(int32_t offset, int32_t count) { self().process(offset, count); }
    // Counting routine: one more block size of output, then a request to sleep on every call.
    void SE_CDECL sub_process_static(int32_t offset, int32_t count) {
        self().process(offset, count);
        countDownToSleep(static_count, count);
    }

protected:
    // For a module with memory, from inside its process routine: its output
    // no longer changes while the inputs hold still. Ignored while an input
    // streams, and when already settled.
    void outputSettled() {
        if (settled || busiestInput() == STATE_STREAMING) return;
        settled = true;
        followOutputStates();
    }
    // ... or its output must move again (it was settled).
    void streamAgain() {
        if (!settled) return;
        settled = false;
        followOutputStates();
    }
    bool isSettled() const { return settled; }

    // The busiest state among the audio side's inputs, duplicated slots included.
    state_type busiestInput() {
        state_type busiest = STATE_STEADY;
        for (int32_t slot = 0; slot < getPinCount(); ++slot)
            if (directionOfSlot(slot) == DIR_IN) busiest = std::max(busiest, getPin(slot)->getStatus());
        return busiest;
    }

    // The table row behind `slot`, by the format's slot layout; null for
    // a slot the table leaves unbound.
    static const SEPinRow* rowOfSlot(int32_t slot) {
        if (slot < 0) return nullptr;
        const SEPinRow* found = nullptr;
        constexpr int32_t rows = static_cast<int32_t>(std::size(Derived::pin_table));
        seLayOutSlots<SEPinRow>(
            slot + 1,
            [](int32_t index, SEPinRow& row) {
                const bool exists = index >= 0 && index < rows;
                row = exists ? Derived::pin_table[index] : SEPinRow{};
                return exists;
            },
            [&](int32_t bound, int32_t index, const SEPinRow&, bool) {
                if (bound == slot) found = &Derived::pin_table[index];
            });
        return found;
    }
    static EDirection directionOfSlot(int32_t slot) {
        const SEPinRow* row = rowOfSlot(slot);
        return row != nullptr ? row->direction : static_cast<EDirection>(-1);
    }
    // Slots the table describes on the audio side (duplicates not counted).
    static int32_t describedSlots() { return seDescribedSlots(Derived::pin_table); }

    // Samples left before the counting routine asks to sleep.
    int32_t static_count = 0;

private:
    Derived& self() { return static_cast<Derived&>(*this); }

    template <class M, class = void>
    struct HasStatePerOutput : std::false_type {};
    template <class M>
    struct HasStatePerOutput<M, std::void_t<decltype(std::declval<M&>().outputState(int32_t{}))>> : std::true_type {};

    state_type stateOf(int32_t slot) {
        if constexpr (HasStatePerOutput<Derived>::value) return self().outputState(slot);
        else return self().outputState();
    }

    // Sends each output's state, stamped with the current sample clock; the
    // full routine while any streams, else the counting routine from a
    // fresh count of one block size.
    void followOutputStates() {
        state_type busiest = STATE_STEADY;
        const uint32_t clock = SampleClock();
        for (int32_t slot = 0; slot < getPinCount(); ++slot) {
            if (directionOfSlot(slot) != DIR_OUT) continue;
            const state_type state = stateOf(slot);
            getPin(slot)->TransmitStatusChange(clock, state);
            busiest = std::max(busiest, state);
        }
        followBusiestState(busiest, ProcessDelegate(static_cast<ProcessRoutine>(&SEAudioModule::sub_process)),
                           ProcessDelegate(static_cast<ProcessRoutine>(&SEAudioModule::sub_process_static)),
                           static_count);
    }

    bool settled = false;
};

// A module whose audio outputs are a per-sample formula of its audio
// inputs: Formula::apply takes the inputs in table order and gives the
// outputs in table order (a float, or a std::array<float, M>). The
// framework's vector loops (SEKernel.h) run it; the module's build names
// Formula and its header, so that they are compiled for every instruction
// set. Value pins and GUI pins may sit anywhere in the table.
template <class Derived, class FormulaT>
class SEFormulaModule : public SEAudioModule<Derived> {
public:
    using Formula = FormulaT;
    using Shape = SEFormulaShape<Formula>;
    using SEAudioModule<Derived>::SEAudioModule;

    // Binds the formula's inputs and outputs to the table's audio rows. A
    // table whose audio rows do not match the formula binds nothing, and
    // the module then computes nothing (a debug build says so).
    void open() override {
        SEAudioModule<Derived>::open();
        size_t inputs = 0, outputs = 0;
        for (const SEPinRow& row : Derived::pin_table) {
            if (row.datatype != PLUG_AUDIO || row.variable == nullptr) continue;
            float** variable = static_cast<float**>(row.variable(this));
            if (row.direction == DIR_IN && inputs < Shape::inputs) input_variables[inputs] = variable;
            if (row.direction == DIR_OUT && outputs < Shape::outputs) output_variables[outputs] = variable;
            (row.direction == DIR_IN ? inputs : outputs) += 1;
        }
        bound = inputs == Shape::inputs && outputs == Shape::outputs;
#ifndef NDEBUG
        if (!bound)
            std::fprintf(stderr, "%s: the pin table has %zu audio inputs and %zu outputs, the formula %zu and %zu\n",
                         Derived::texts.name, inputs, outputs, Shape::inputs, Shape::outputs);
#endif
    }

    void process(int32_t offset, int32_t count) {
        if (!bound) return;
        float* out[Shape::outputs];
        const float* in[Shape::inputs > 0 ? Shape::inputs : 1];
        for (size_t k = 0; k < Shape::outputs; ++k) out[k] = *output_variables[k];
        for (size_t k = 0; k < Shape::inputs; ++k) in[k] = *input_variables[k];
        seRunFormula<Formula>(offset, count, out, in);
    }

private:
    float** input_variables[Shape::inputs > 0 ? Shape::inputs : 1] = {};
    float** output_variables[Shape::outputs] = {};
    bool bound = false;
};
