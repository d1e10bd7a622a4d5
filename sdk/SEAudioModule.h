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
//   static const SEPinTable<N> pin_table;         // one row per pin (SEPinTable.h)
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
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "SEKernel.h"
#include "SEModule_base.h"
#include "SEPinTable.h"
#include "se_held_value.h"
#include "se_pin_types.h"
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
        return seDescribePin(table(), this, index, properties);
    }

    // Builds the pins, then runs the full routine from the first block on,
    // before any input has reported a state; nothing has settled yet. An
    // output whose rule already streams (a generator's, which no input
    // event will ever ask about) says so at once: what it feeds would
    // otherwise take it for steady and sleep on one stale sample. Outputs
    // that follow their inputs say nothing until an input reports.
    void open() override {
        SEModule_base::open();
        settled = false;
        setSubProcess(&SEAudioModule::sub_process);
        announceStreamingOutputs();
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
        constexpr int32_t rows = static_cast<int32_t>(std::size(table()));
        struct Flags {  // all the layout reads of a row
            int32_t flags = 0;
        };
        seLayOutSlots<Flags>(
            slot + 1,
            [](int32_t index, Flags& row) {
                const bool exists = index >= 0 && index < rows;
                row = exists ? Flags{table()[index].flags} : Flags{};
                return exists;
            },
            [&](int32_t bound, int32_t index, const Flags&, bool) {
                if (bound == slot) found = &table()[index];
            });
        return found;
    }
    static EDirection directionOfSlot(int32_t slot) {
        const SEPinRow* row = rowOfSlot(slot);
        return row != nullptr ? row->direction : static_cast<EDirection>(-1);
    }
    // Slots the table describes on the audio side (duplicates not counted).
    static int32_t describedSlots() { return seDescribedSlots(table()); }

    // The module's pin table. A module without one, or with no row in it,
    // is told so here, once; the framework compiles on with a stand-in.
    static constexpr const auto& table() {
        static_assert(SENamesAPinTable<Derived>::value,
                      "a module needs a pin table of at least one row: static const SEPinTable<N> pin_table");
        static_assert(SEHasPinTable<Derived>::value || !SENamesAPinTable<Derived>::value,
                      "a module's pin table is an SEPinTable: static const SEPinTable<N> pin_table");
        if constexpr (SEHasPinTable<Derived>::value) return Derived::pin_table;
        else return kStandInTable;
    }

    // Samples left before the counting routine asks to sleep.
    int32_t static_count = 0;

private:
    Derived& self() { return static_cast<Derived&>(*this); }

    static constexpr SEPinTable<1> kStandInTable = {seGuiPin(PLUG_FLOAT, DIR_IN, "")};

    template <class M, class = void>
    struct HasStatePerOutput : std::false_type {};
    template <class M>
    struct HasStatePerOutput<M, std::void_t<decltype(std::declval<M&>().outputState(int32_t{}))>> : std::true_type {};

    state_type stateOf(int32_t slot) {
        if constexpr (HasStatePerOutput<Derived>::value) return self().outputState(slot);
        else return self().outputState();
    }

    // STATE_STREAMING on every output whose rule answers it now, stamped
    // with the current sample clock (read only when one does).
    void announceStreamingOutputs() {
        if (getPinCount() < describedSlots()) return;
        uint32_t clock = 0;
        bool clock_read = false;
        for (int32_t slot = 0; slot < getPinCount(); ++slot) {
            if (directionOfSlot(slot) != DIR_OUT || stateOf(slot) != STATE_STREAMING) continue;
            if (!clock_read) clock = SampleClock();
            clock_read = true;
            getPin(slot)->TransmitStatusChange(clock, STATE_STREAMING);
        }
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

// A module whose audio outputs are a per-sample formula of its inputs:
// Formula::apply takes the inputs in table order and gives the outputs in
// table order (a float, or a std::array<float, M>). An input is an audio
// row (a sample per sample) or a value row (a float, int, short or byte
// parameter, the same for a whole block): both reach the formula as
// floats, and the same vector loops (SEKernel.h) run it either way. The
// module's build names Formula and its header, so that they are compiled
// for every instruction set. GUI pins and value outputs may sit anywhere
// in the table.
template <class Derived, class FormulaT>
class SEFormulaModule : public SEAudioModule<Derived> {
public:
    using Formula = FormulaT;
    using Shape = SEFormulaShape<Formula>;
    using SEAudioModule<Derived>::SEAudioModule;

    SEFormulaModule(const SEFormulaModule&) = delete;
    SEFormulaModule& operator=(const SEFormulaModule&) = delete;
    ~SEFormulaModule() override { delete[] wide_storage; }

    // Binds the formula's inputs and outputs to the table's rows. A table
    // whose rows do not match the formula binds nothing, and the module
    // then computes nothing (a debug build says so).
    void open() override {
        SEAudioModule<Derived>::open();
        size_t inputs = 0, outputs = 0;
        for (const SEPinRow& row : SEAudioModule<Derived>::table()) {
            if (row.variable == nullptr) continue;
            const bool audio = row.datatype == PLUG_AUDIO;
            if (row.direction == DIR_IN && (audio || sePinHoldsValue(row.datatype))) {
                if (inputs < Shape::inputs) {
                    inputs_[inputs] = Input{row.variable(this), row.datatype, SEHeldValue{}};
                    any_value = any_value || !audio;
                }
                ++inputs;
            } else if (row.direction == DIR_OUT && audio) {
                if (outputs < Shape::outputs) output_variables[outputs] = static_cast<float**>(row.variable(this));
                ++outputs;
            }
        }
        bound = inputs == Shape::inputs && outputs == Shape::outputs;
        if (any_value) reserveConstants(this->getBlockSize());
#ifndef NDEBUG
        if (!bound)
            std::fprintf(stderr, "%s: the pin table has %zu inputs and %zu audio outputs, the formula %zu and %zu\n",
                         Derived::texts.name, inputs, outputs, Shape::inputs, Shape::outputs);
#endif
    }

    // A parameter's samples are held for a whole block: room for one.
    void setBlockSize(int32_t size) override {
        SEAudioModule<Derived>::setBlockSize(size);
        if (any_value) reserveConstants(size);
    }

    void process(int32_t offset, int32_t count) {
        if (!bound || count <= 0) return;
        float* out[Shape::outputs];
        const float* in[Shape::inputs > 0 ? Shape::inputs : 1];
        for (size_t k = 0; k < Shape::outputs; ++k) out[k] = *output_variables[k];
        for (size_t k = 0; k < Shape::inputs; ++k)
            in[k] = inputs_[k].datatype == PLUG_AUDIO ? *static_cast<float* const*>(inputs_[k].variable) : nullptr;
        if (!any_value) return seRunFormula<Formula>(offset, count, out, in);

        // A parameter reaches the loop as a buffer holding its value, filled
        // when the value changes and otherwise left as it is; a block longer
        // than that buffer is run in stretches of its length.
        for (size_t k = 0; k < Shape::outputs; ++k)
            if (out[k] == nullptr) return;
        for (size_t k = 0; k < Shape::inputs; ++k)
            if (inputs_[k].datatype == PLUG_AUDIO && in[k] == nullptr) return;
        for (int32_t done = 0; done < count;) {  // one stretch for a block no longer than the buffers
            const int32_t n = std::min(count - done, capacity);
            float* o[Shape::outputs];
            const float* i[Shape::inputs > 0 ? Shape::inputs : 1];
            for (size_t k = 0; k < Shape::outputs; ++k) o[k] = out[k] + offset + done;
            for (size_t k = 0; k < Shape::inputs; ++k)
                i[k] = inputs_[k].datatype == PLUG_AUDIO ? in[k] + offset + done : constantOf(k, n);
            seRunFormula<Formula>(0, n, o, i);
            done += n;
        }
    }

private:
    struct Input {
        void* variable = nullptr;            // a float* (audio) or the parameter's variable
        EPlugDataType datatype = PLUG_AUDIO;
        SEHeldValue held;                    // the value its buffer holds, and how far
    };
    static constexpr int32_t kSmall = 64;    // without a block-long buffer, stretches of this length
    static constexpr int32_t kLargest = 1 << 14;  // the longest parameter buffer, in samples
    static constexpr size_t kInputs = Shape::inputs > 0 ? Shape::inputs : 1;

    // Parameter k's buffer, holding its current value for `count` samples.
    const float* constantOf(size_t k, int32_t count) {
        Input& input = inputs_[k];
        const float value = input.datatype == PLUG_FLOAT ? *static_cast<const float*>(input.variable)
                                                         : static_cast<float>(seReadPinValue(input.datatype, input.variable));
        input.held.set(value);  // by its bits: -0 and NaN count
        input.held.fill(constants[k], 0, count);
        return constants[k];
    }

    // Block-long parameter buffers where memory allows, else small ones of
    // the module's own; each starts on a cache line, as a host's buffer does.
    void reserveConstants(int32_t size) {
        // Any block size a host may announce: a longer block runs in stretches of the largest.
        const int32_t wanted = std::min(std::max(size, kSmall), kLargest);
        if (wide_storage == nullptr || wanted > wide_capacity) {
            delete[] wide_storage;
            wide_storage = new (std::nothrow) float[kInputs * static_cast<size_t>(wanted) + 16 * kInputs];
            wide_capacity = wide_storage != nullptr ? wanted : 0;
        }
        float* base = wide_storage != nullptr ? wide_storage : small_storage;
        capacity = wide_storage != nullptr ? wide_capacity : kSmall;
        for (size_t k = 0; k < kInputs; ++k) {
            float* start = base + k * static_cast<size_t>(capacity + 16);
            constants[k] = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(start) + 63) & ~uintptr_t{63});
            inputs_[k].held.forget();
        }
    }

    Input inputs_[kInputs] = {};
    float** output_variables[Shape::outputs] = {};
    bool bound = false;
    bool any_value = false;
    float* constants[kInputs] = {};
    int32_t capacity = kSmall;
    float* wide_storage = nullptr;
    int32_t wide_capacity = 0;
    float small_storage[kInputs * (kSmall + 16)] = {};
};
