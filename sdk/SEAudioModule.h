// The shape every module of this framework has so far: each pin description
// names one audio buffer, the output follows a state rule, and the module
// computes its output in a full routine while the output streams and in a
// counting routine (one more block size of samples, then a request to sleep)
// while it does not.
//
// A module derives from SEAudioModule<Module, PinCount> (or from
// SEFormulaModule, for three inputs and one output joined by a formula) and
// supplies, as members of its own class:
//
//   enum Pin { ..., OUTPUT, ... };              // the pin table's order; OUTPUT names the output
//   static const SEModuleTexts texts;           // name, id, about
//   static const SEPinDescription pin_table[];  // one row per pin, in Pin order
//   void process(int32_t offset, int32_t count);  // the formula over one block (SEFormulaModule has it)
//   state_type outputState();                   // the state rule
//
// The framework binds row i of the pin table to buffers[i], into which the
// host writes the address of that pin's sample buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SEKernel.h"
#include "SEModule_base.h"
#include "SEPinTable.h"

// The three texts of a module's description; constants of the library.
struct SEModuleTexts {
    const char* name;   // display name, e.g. "Mixer"
    const char* id;     // unique identifier; may equal the name
    const char* about;  // e.g. the author
};

template <class Derived, size_t PinCount>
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
        static_assert(sizeof Derived::pin_table / sizeof Derived::pin_table[0] == PinCount,
                      "one pin table row per buffer");
        return describe_pin(Derived::pin_table, buffers, index, properties);
    }

    // Builds the pins, then runs the full routine from the first block on,
    // before any input has reported a state.
    void open() override {
        SEModule_base::open();
        setSubProcess(&SEAudioModule::sub_process);
    }

    // Sends the state the module's rule derives on OUTPUT and picks the
    // routine for it. A host that built fewer slots than the table describes
    // gets no answer: the rule reads the described pins by index.
    void OnPlugStateChange(SEPin*) override {
        if (getPinCount() < static_cast<int32_t>(PinCount)) return;
        followOutputState(getPin(Derived::OUTPUT), self().outputState(), &SEAudioModule::sub_process,
                          &SEAudioModule::sub_process_static, static_count);
    }

    // Full routine, while OUTPUT streams.
    void SE_CDECL sub_process(int32_t offset, int32_t count) { self().process(offset, count); }
    // Counting routine: one more block size of output, then a request to sleep on every call.
    void SE_CDECL sub_process_static(int32_t offset, int32_t count) {
        self().process(offset, count);
        countDownToSleep(static_count, count);
    }

protected:
    // The host writes each described pin's buffer address here, indexed by Pin.
    float* buffers[PinCount] = {};
    // Samples left before the counting routine asks to sleep.
    int32_t static_count = 0;

private:
    Derived& self() { return static_cast<Derived&>(*this); }
};

// Three audio inputs (pins 0, 1, 2) and one audio output (pin 3), joined
// sample by sample by Formula::apply, run through the framework's
// vector loop (see SEKernel.h). The module's build names Formula and its
// header, so that the loop is compiled for every instruction set.
template <class Derived, class FormulaT>
class SEFormulaModule : public SEAudioModule<Derived, 4> {
public:
    using Formula = FormulaT;
    using SEAudioModule<Derived, 4>::SEAudioModule;

    void process(int32_t offset, int32_t count) {
        static_assert(Derived::OUTPUT == 3, "the formula's inputs are pins 0, 1 and 2; its output is pin 3");
        float* const* b = this->buffers;
        se_kernel::run3<Formula>(offset, count, b[3], b[0], b[1], b[2]);
    }
};
