// The audio-side base class. A module derives from it, overrides the virtual
// operations it needs and describes its pins; the framework answers the host
// through the binding record embedded here.
#pragma once

#include <cstdint>

#include "SEConstants.h"
#include "SEDelegate.h"
#include "SEPin.h"
#include "SERecords.h"
#include "se_platform.h"

class SEModule_base;

// A process routine: a non-virtual member routine taking offset and count,
// called by the host as a plain function with the object as first argument.
typedef void (SE_CDECL SEModule_base::*ProcessRoutine)(int32_t offset, int32_t count);
// A parameterless member routine, the target of a delayed call.
typedef void (SEModule_base::*DelayedRoutine)();

typedef my_delegate<ProcessRoutine> ProcessDelegate;
typedef my_delegate<DelayedRoutine> DelayedDelegate;

// The host's dispatcher entry: forwards to record->object's virtual dispatcher.
intptr_t SE_CDECL dispatchEffectClass(SEMod_struct_base2* record, int32_t opcode, int32_t index, int32_t value,
                                      void* ptr, float opt);

// Threads and order. The framework starts no threads and takes no locks.
// Every entry of an instance (dispatcher, process routine, event entry) is
// called by the host on a thread of the host's choosing, never two at once
// for one instance; instances of one library may run on different threads
// at the same time, so a module keeps its state in the instance, never in
// a static. One record is shared by every instance of a library because the
// format makes it so: the process-info record that MOD_GET_PROCESS_INFO
// answers with is rewritten by each such request, so a host that runs
// instances on several threads reads it before it asks again. The host's
// calls come in this order:
//
//   makeModule            constructor                       [any thread, created]
//   MOD_SET_SAMPLE_RATE / MOD_SET_BLOCK_SIZE, any time        [any thread]
//   MOD_GET_PIN_PROPERTIES, any time, also before open        [any thread]
//   MOD_OPEN              open()                            [created -> open]
//   blocks, events, MOD_RESUME, MOD_GUI_NOTIFY, MOD_OPEN again  [open]
//   MOD_CLOSE             close(), then the destructor      [open or created -> gone]
//
// A module may call the host (CallHost and what is built on it) only from
// inside one of these calls: the host answers such nested requests.
// Inside a process routine a module must not allocate or free memory, take
// locks, wait, or make system calls (the routine runs on the host's audio
// thread), and every routine must leave the floating-point environment
// (MXCSR, the x87 control word) as it found it.
class SEModule_base {
public:
    // [makeModule] Sets up the binding record; process_ptr is process_idle.
    // No pins exist yet and CallHost works (host_callback may be null: then
    // every request answers 0). A derived constructor should do no more than
    // initialise members: the pin count and buffers come with open().
    SEModule_base(HostCallback callback, void* host_ptr);
    // [MOD_CLOSE, after close()] Frees the pins. Called once, also for an
    // instance that was never opened.
    virtual ~SEModule_base();
    // An instance is its record's identity towards the host: never copied.
    SEModule_base(const SEModule_base&) = delete;
    SEModule_base& operator=(const SEModule_base&) = delete;

    // Virtual operations, in the slot order the binding fixes (the host's
    // table of them must not change: add none, reorder none).

    // [open; from the event entry, for EVT_PIN_STATUS] Input or output pin
    // `pin` has a new state (pin->getStatus(); a STATE_STATIC report reads
    // STATE_STEADY once this call returns). The place for a state rule:
    // derive each output's state, send it (TransmitStatusChange), pick a
    // process routine (setSubProcess / followBusiestState). May call the host.
    // Pin values are readable (getPin(i)->getValue()); buffers are the
    // current block's.
    virtual void OnPlugStateChange(SEPin* pin);
    // [open; the event entry] One event, at its time stamp (the host splits
    // blocks there): pin states go to the pin and OnPlugStateChange, MIDI to
    // OnMidiData, delayed calls to their routine. Override only to see every
    // event; call the base for the framework's handling.
    virtual void HandleEvent(SeEvent* event);
    // [any state] Every host -> module opcode. The base answers the ones it
    // knows by calling the operations below and deletes the instance on
    // MOD_CLOSE; an override must pass what it does not handle on to it.
    virtual intptr_t dispatcher(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt);
    // [MOD_OPEN, possibly again] Asks the host for the pin count, builds the
    // pins from the descriptions (an earlier open's pins are freed first).
    // An override calls the base first, then installs its process routine
    // with setSubProcess and resets its memory (a second open starts anew).
    // Allocating here is fine; it may call the host.
    virtual void open();
    // [MOD_CLOSE, before the destructor] Nothing in the base. Called also
    // for an instance that was never opened: free in the destructor what
    // the constructor or open() allocated.
    virtual void close();
    // Never called by the framework; kept for the binding's slot order.
    virtual void OnInputStatusChange(int32_t pin_index, state_type state);
    // [MOD_SET_SAMPLE_RATE, any state, before or after open] Stores the rate
    // (44100 until told). An override that derives coefficients calls the
    // base and recomputes them; any float may arrive (0, negative, NaN):
    // keep the last sound value rather than compute from a nonsense one.
    virtual void setSampleRate(float rate);
    // [MOD_SET_BLOCK_SIZE, any state] Stores the block size (1024 until
    // told); any integer may arrive. It bounds no buffer: the host's count
    // is what a process call may use. A countdown already running is left alone.
    virtual void setBlockSize(int32_t size);
    // The stored values; never called by the host.
    virtual float getSampleRate();
    virtual int32_t getBlockSize();
    // [MOD_GET_PIN_PROPERTIES, any state; open() too] Describes pin `index`:
    // writes variable_address, direction, datatype, name (and default,
    // extra, flags where it has them) and answers true; for any other index,
    // negative ones included, writes nothing and answers false. Descriptions
    // run from 0 without gaps, and never change. Must not call the host.
    virtual bool getPinProperties(int32_t index, SEPinProperties* properties);
    // Never called by the framework; kept for the binding's slot order.
    virtual bool getName(char* name);
    virtual bool getUniqueId(char* id);
    // [MOD_RESUME, open] The host resumes the instance (after a pause or a
    // transport jump): a module with memory clears it here. With a positive
    // index, VoiceReset(index) follows.
    virtual void Resume();
    virtual void VoiceReset(int32_t voice);
    // [open; the event entry, for EVT_MIDI] A MIDI message at `time_stamp`
    // with its 16-bit value. May call the host (TransmitMIDI, RunDelayed).
    virtual void OnMidiData(uint32_t time_stamp, uint32_t message, int16_t value);
    // [MOD_GUI_NOTIFY, any state] A message from the module's GUI side; the
    // meaning of (value, index, ptr) is the module's own. `ptr` lives only
    // during the call.
    virtual void OnGuiNotify(int32_t value, int32_t index, void* ptr);

    // The only path to the host; answers 0 without a callback.
    intptr_t CallHost(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    uint32_t SampleClock();

    // Slot `index` of the pin array, or null outside the slots open built.
    SEPin* getPin(int32_t index);
    // Number of slots the last open built.
    int32_t getPinCount() const { return pin_count; }
    // For a host compiled together with the framework (the LV2 adapter):
    // the variable holding audio slot `slot`'s buffer address, which the
    // module reads on every process call (its own variable, or the slot's
    // storage for a repeated slot). Pointing it at a buffer of the host
    // binds the slot without copying a sample. Null for a slot that is no
    // audio pin or has no variable. [after open, between calls of the module]
    float** audioBufferVariable(int32_t slot);
    SEMod_struct_base2* getAeffect() { return &aeffect; }

    // Reads description `index` into a record cleared to zero first.
    bool getPinProperties_clean(int32_t index, SEPinProperties* properties);

    // Process routines. [open; the host's audio thread] A routine computes
    // samples [offset, offset + count) of every output buffer and reads the
    // same range of the inputs, nothing outside it; SampleClock() inside it
    // is the clock of sample `offset`. The host may call it with any count
    // from 0 up, and with an output buffer that is also an input's.
    void SE_CDECL process_idle(int32_t offset, int32_t count);
    // Installs a routine: stores it, points process_ptr at it, tells the host
    // (HOST_PROCESS_CHANGED). A reference without a routine or to a virtual
    // routine is refused: the old routine stays, and a debug build says so
    // on standard error.
    void setSubProcess(ProcessDelegate routine);
    template <class M>
    void setSubProcess(void (SE_CDECL M::*routine)(int32_t, int32_t)) {
        setSubProcess(ProcessDelegate(static_cast<ProcessRoutine>(routine)));
    }
    ProcessDelegate getSubProcess() const { return process_routine; }

    // How a module follows its inputs, once it has sent each output's state
    // (TransmitStatusChange): `full` while `busiest`, the busiest of those
    // states, is STATE_STREAMING; else `countdown` restarts from the block
    // size and `counting` (which calls countDownToSleep) is installed.
    void followBusiestState(state_type busiest, ProcessDelegate full, ProcessDelegate counting, int32_t& countdown);
    // For a counting routine: takes `count` samples off `countdown` and asks
    // the host to sleep on every call that leaves it at or below 0.
    void countDownToSleep(int32_t& countdown, int32_t count);

    // Events.
    void SE_CDECL private_HandleEvent(SeEvent* event);
    void AddEvent(uint32_t time_stamp, int32_t event_type, int32_t int_parm1, int32_t int_parm2, void* ptr_parm1);
    void RunDelayed(uint32_t sample_clock, DelayedDelegate routine);
    template <class M>
    void RunDelayed(uint32_t sample_clock, void (M::*routine)()) {
        RunDelayed(sample_clock, DelayedDelegate(static_cast<DelayedRoutine>(routine)));
    }

protected:
    HostCallback host_callback;       // may be null: then no request reaches a host
    SEMod_struct_base2 aeffect;       // the binding record the host holds
    float sample_rate;                // 44100.0 until MOD_SET_SAMPLE_RATE
    int32_t block_size;               // 1024 until MOD_SET_BLOCK_SIZE
    SEPin* pins;                      // pin array built by open; owned
    ProcessDelegate process_routine;  // current process routine; process_ptr carries its entry
    int32_t pin_count;                // slots in `pins`

private:
    void releasePins();
};
