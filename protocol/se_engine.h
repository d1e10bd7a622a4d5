// The host inside every face: what a host of this format does for one
// instance, whatever format the instance is shown in. A face (the VST3
// plug-in, the LV2 plug-in, our host) lays out the slots, points them at its
// buffers and tells the engine what changed; the engine answers the
// module's requests, keeps the event schedule and runs a block as the
// format's rules say: it stops at every event inside it, delivers what is
// due, calls the module's process routine or, while the module sleeps,
// holds its outputs.
//
// What a face writes: make the instance (create), read its descriptions,
// lay out its slots (layOut: one SEEngineSlot each, its role, data type,
// variable and first buffer), write each control's value (writeValue) and
// open; then per block point every audio slot's `buffer` at the block's samples
// (bindAudio writes them into the module's variables), post what changed
// (postState, postValue, each at its clock) and call run(count).
// What it gets: every request answered, events delivered in order at their
// sample, a value change written at its sample (the block split there), a
// control of an audio pin as a buffer holding its value, outputs held while
// the module sleeps, and each state the module sends on a slot through the
// listener.
//
// create, layOut and reserveEvents allocate; nothing else does, and no call
// locks or makes a system call: run() may be called on an audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "SEConstants.h"
#include "SERecords.h"
#include "se_event_schedule.h"
#include "se_held_value.h"
#include "se_host_answers.h"
#include "se_pin_description.h"
#include "se_pin_types.h"
#include "se_sleep.h"
#include "se_slot_role.h"

// The engine's record of one pin slot: what it answers about the slot, and
// what it knows to drive it.
struct SEEngineSlot {
    float* buffer = nullptr;           // HOST_GET_PIN_BUFFER; an audio slot's variable points here
    int32_t connected = 1;             // HOST_IS_PIN_CONNECTED
    state_type status = STATE_STEADY;  // the last state the module sent on the slot (HOST_SET_PIN_STATUS)
    void* variable = nullptr;          // the module's variable: float** for an audio slot, the value else; null: none
    int32_t datatype = PLUG_AUDIO;
    SESlotRole role = SESlotRole::audio_input;
    // An audio output: its last sample while the module sleeps. A control of
    // an audio pin: the value its buffer (one of the face's, nobody else
    // writes it) holds.
    SEHeldValue held;
};

// Told as things happen; every method may be left as it is.
class SEEngineListener {
public:
    virtual ~SEEngineListener() = default;
    // Every request the module sends, before it is answered.
    virtual void request(int32_t /*opcode*/, int32_t /*index*/, int32_t /*value*/, void* /*ptr*/, float /*opt*/) {}
    // The module sent `state` on `slot` at `clock` (HOST_SET_PIN_STATUS).
    virtual void outputState(int32_t /*slot*/, state_type /*state*/, uint32_t /*clock*/) {}
    // An event reaches the module (a copy; the module gets its own).
    virtual void delivered(const SeEvent& /*event*/) {}
    // The module's event entry returned from an event stamped `clock`:
    // what the module set then, it set at that sample.
    virtual void handled(uint32_t /*clock*/) {}
    // The module went to sleep at the end of a call, or woke.
    virtual void slept(uint32_t /*clock*/) {}
    virtual void woke(uint32_t /*clock*/) {}
};

class SEEngine {
public:
    SEEngine() = default;
    SEEngine(const SEEngine&) = delete;
    SEEngine& operator=(const SEEngine&) = delete;
    ~SEEngine() { close(); }

    // Makes the instance: `make(callback, host_ptr)` answers its record (a
    // plug-in's makeModule(0, 1, ...), or a module compiled in). False when
    // it answers none. A host that hands the module a pointer of its own
    // gives its own callback too, which passes every request to answer().
    // An instance made after another starts afresh: nothing of the last
    // one's waits, its clock starts at 0, and it is awake.
    template <class Make>
    bool create(Make&& make, HostCallback callback = &SEEngine::callback, void* host_ptr = nullptr) {
        close();
        queue_.clear();
        answers_ = SEInstanceAnswers{};
        record_ = make(callback, host_ptr != nullptr ? host_ptr : static_cast<void*>(this));
        if (record_ != nullptr) {
            answers_.process_entry = record_->process_ptr;
            answers_.object = record_->object;  // a block's call reads it here, not in the record
        }
        return record_ != nullptr;
    }
    SEMod_struct_base2* record() const { return record_; }
    bool closed() const { return record_ == nullptr; }
    // MOD_CLOSE, once; the instance is gone afterwards. Answers the module's answer.
    intptr_t close() {
        if (record_ == nullptr) return 0;
        SEMod_struct_base2* record = record_;
        record_ = nullptr;
        return record->dispatcher(record, MOD_CLOSE, 0, 0, nullptr, 0.0f);
    }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        if (record_ == nullptr) return 0;
        if (opcode == MOD_CLOSE) return close();
        return record_->dispatcher(record_, opcode, index, value, ptr, opt);
    }
    // The module's pin descriptions (MOD_GET_PIN_PROPERTIES on cleared records).
    std::vector<SEPinDescription> descriptions() {
        return seReadDescriptions(
            [this](int32_t index, SEPinProperties& record) { return dispatch(MOD_GET_PIN_PROPERTIES, index, 0, &record) != 0; });
    }
    // MOD_OPEN; the process routine the module installs (and reports with
    // HOST_PROCESS_CHANGED) is the one run() calls.
    void open() { dispatch(MOD_OPEN); }

    // The slots as a host lays them out before open, one record each (its
    // role, data type, variable, buffer, whether it is connected), answered
    // as the pin count (a host may answer another count: setPinCount).
    // Slots may be pointed at other buffers later (bindAudio); their roles
    // stay. Allocates.
    void layOut(std::vector<SEEngineSlot> plan) {
        slots_ = std::move(plan);
        answers_.pin_count = static_cast<int32_t>(slots_.size());
        controls_.clear();
        outputs_.clear();
        for (size_t i = 0; i < slots_.size(); ++i) {
            const SEEngineSlot& s = slots_[i];
            if (s.role == SESlotRole::control_input && s.datatype == PLUG_AUDIO) controls_.push_back(static_cast<int32_t>(i));
            if (s.role == SESlotRole::audio_output) outputs_.push_back(static_cast<int32_t>(i));
        }
        controls_ready_ = controls_.empty() ? kAllSamples : 0;
    }
    void setPinCount(int32_t count) { answers_.pin_count = count; }
    int32_t pinCount() const { return answers_.pin_count; }
    size_t slots() const { return slots_.size(); }
    SEEngineSlot& slot(size_t index) { return slots_[index]; }
    const SEEngineSlot& slot(size_t index) const { return slots_[index]; }
    // Room for `capacity` waiting events, allocated now; more are dropped.
    void reserveEvents(size_t capacity) { queue_.reserve(capacity); }
    // Whose buffers the audio outputs are: ours (nobody writes them while
    // the module sleeps) or the host's (filled again on every call).
    void outputsAre(SEOutputBuffers buffers) { buffers_ = buffers; }
    void listen(SEEngineListener* listener) { listener_ = listener; }

    uint32_t clock() const { return answers_.clock; }
    void setClock(uint32_t clock) { answers_.clock = clock; }
    // The clock every slot's block starts at, as the module asks it
    // (HOST_GET_BLOCK_START_CLOCK); run() sets it to the clock.
    void setBlockStart(uint32_t clock) { answers_.block_start = clock; }
    bool sleeping() const { return answers_.sleeping; }
    // Whether the next block only holds the outputs: the module sleeps and
    // nothing waits to be delivered, so none of its code runs.
    bool onlyHolds() const { return answers_.sleeping && queue_.empty(); }
    SEInstanceAnswers& answers() { return answers_; }

    // Points every audio slot's variable at its buffer.
    void bindAudio() {
        for (SEEngineSlot& s : slots_)
            if (s.datatype == PLUG_AUDIO && s.variable != nullptr) *static_cast<float**>(s.variable) = s.buffer;
    }

    // Queues an event for its time stamp.
    bool post(const SeEvent& event) { return queue_.post(event); }
    // Tells the module that input `slot` is in `state` from `clock` on.
    bool postState(int32_t slot, state_type state, uint32_t clock) {
        return post(SeEvent(clock, EVT_PIN_STATUS, state, 0, reinterpret_cast<void*>(intptr_t{slot})));
    }
    // Sets control `slot` to `value` at `clock`: the value is written there
    // (the block splits at that sample) and the module is told the input
    // is static. The value waits whole, as a double in the event's two
    // integers, so a whole-number pin past 2^24 gets the very number.
    // False when the schedule is full.
    bool postValue(int32_t slot, double value, uint32_t clock) {
        int32_t halves[2];
        static_assert(sizeof halves == sizeof value, "a double fills the event's two integers");
        std::memcpy(halves, &value, sizeof halves);
        SeEvent change(clock, EVT_PIN_STATUS, halves[0], halves[1], reinterpret_cast<void*>(intptr_t{slot}));
        change.next = valueChangeMark();
        return post(change);
    }
    // Writes control `slot`'s value now, as a host writes defaults before
    // open, without telling the module.
    void writeValue(int32_t slot, double value) {
        if (slot < 0 || static_cast<size_t>(slot) >= slots_.size()) return;
        SEEngineSlot& s = slots_[static_cast<size_t>(slot)];
        if (s.datatype == PLUG_AUDIO) {
            s.held.set(static_cast<float>(value));
            controls_ready_ = 0;
        } else if (s.variable != nullptr) seWritePinValue(s.datatype, s.variable, value);
    }
    // True when an event is due before `end`.
    bool anyDueBefore(uint32_t end) const { return queue_.anyBefore(end); }

    // Delivers the events due now, by the format's schedule.
    void deliverDue() {
        queue_.deliverDue(answers_.clock, [this](const SeEvent& event) {
            if (record_ == nullptr) return false;
            deliver(event);
            return record_ != nullptr;
        });
    }
    // Calls the event entry at once with a copy of `event`.
    void deliver(const SeEvent& event) {
        if (record_ == nullptr) return;
        SeEvent copy = event;
        if (event.next == valueChangeMark()) {
            const int32_t index = static_cast<int32_t>(reinterpret_cast<intptr_t>(event.ptr_parm1));
            const int32_t halves[2] = {event.int_parm1, event.int_parm2};
            double value;
            std::memcpy(&value, halves, sizeof value);
            writeValue(index, value);
            copy = SeEvent(event.time_stamp, EVT_PIN_STATUS, STATE_STATIC, 0, event.ptr_parm1);
        }
        if (seWakeOnEvent(answers_, copy) && listener_ != nullptr) listener_->woke(answers_.clock);
        if (listener_ != nullptr) listener_->delivered(copy);
        record_->event_handler_ptr(record_->object, &copy);
        if (listener_ != nullptr) listener_->handled(event.time_stamp);
    }

    // Runs samples [0, count) of the bound buffers from the clock: stops at
    // every event inside, delivers what is due, and calls the module (or
    // holds its outputs while it sleeps) for each stretch between stops.
    // The block starts at the clock. Moves the clock by `count`. Answers
    // the process calls made.
    int32_t run(int32_t count) {
        answers_.block_start = answers_.clock;
        // The common block: nothing waiting, and awake with every control's
        // buffer holding its value already, or asleep. One stretch, and
        // nothing else looked at.
        if (count > 0 && record_ != nullptr && queue_.empty() && (answers_.sleeping || count <= controls_ready_)) {
            const bool called = runStretch(0, count);
            answers_.clock += static_cast<uint32_t>(count);
            return called ? 1 : 0;
        }
        return runSplit(count);
    }

    // The memory a block with nothing due reads, one address per cache
    // line: the engine's fields and the module's variables (which its
    // call reads). They stay where they are from open on. A host that
    // runs many instances one after the other (a patch) asks the
    // processor for the next ones' lines while one runs (prefetch), so
    // that, pushed out of the cache by the buffers in between, they are
    // there when their turn comes.
    void hotLines(std::vector<const void*>& lines) const {
        const size_t first = lines.size();
        addLines(lines, first, this,
                 static_cast<size_t>(reinterpret_cast<const char*>(&slots_) - reinterpret_cast<const char*>(this)));
        for (const SEEngineSlot& s : slots_)
            if (s.variable != nullptr) addLines(lines, first, s.variable, 1);
    }
    // Appends the cache lines of [at, at + bytes) that lines[first..] lacks.
    static void addLines(std::vector<const void*>& lines, size_t first, const void* at, size_t bytes) {
        const uintptr_t end = reinterpret_cast<uintptr_t>(at) + bytes;
        for (uintptr_t line = reinterpret_cast<uintptr_t>(at) & ~(kCacheLine - 1); line < end; line += kCacheLine) {
            const void* address = reinterpret_cast<const void*>(line);
            bool known = false;
            for (size_t i = first; i < lines.size() && !known; ++i) known = lines[i] == address;
            if (!known) lines.push_back(address);
        }
    }
    static void prefetch(const void* line) {
#if defined(__GNUC__)
        __builtin_prefetch(line);
#else
        (void)line;
#endif
    }
    static constexpr uintptr_t kCacheLine = 64;  // on the processors this runs on

    // Process calls made so far, the samples they processed, and the
    // samples run while the module slept.
    int64_t processCalls() const { return process_calls_; }
    int64_t samplesProcessed() const { return samples_processed_; }
    int64_t samplesAsleep() const { return samples_asleep_; }

    // Answers one request of the module (every request comes here).
    intptr_t answer(SEMod_struct_base2* record, int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
        if (listener_ != nullptr) listener_->request(opcode, index, value, ptr, opt);
        SEEngineSlot* s = index >= 0 && static_cast<size_t>(index) < slots_.size() ? &slots_[static_cast<size_t>(index)] : nullptr;
        const bool was_sleeping = answers_.sleeping;
        const intptr_t answer =
            seAnswerRequest(answers_, s, record, opcode, value, ptr, [this](const SeEvent& event) { queue_.post(event); });
        if (listener_ != nullptr) {
            // Stamped with the clock the module gives (its sample clock when it sent it).
            if (opcode == HOST_SET_PIN_STATUS && s != nullptr)
                listener_->outputState(index, s->status, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr)));
            if (was_sleeping && !answers_.sleeping) listener_->woke(answers_.clock);
        }
        return answer;
    }

    static intptr_t SE_CDECL callback(SEMod_struct_base2* record, int32_t opcode, int32_t index, int32_t value,
                                      void* ptr, float opt) {
        return static_cast<SEEngine*>(record->host_ptr)->answer(record, opcode, index, value, ptr, opt);
    }
private:
    // A block with something due, or with controls to fill: stops at every
    // event inside. Kept out of run() so that the common block's path
    // stays short.
    [[gnu::noinline]] int32_t runSplit(int32_t count) {
        int32_t calls = 0;
        int32_t position = 0;
        while (position < count && record_ != nullptr) {
            uint32_t end = answers_.clock + static_cast<uint32_t>(count - position);
            if (!queue_.empty()) {
                deliverDue();
                if (record_ == nullptr) break;
                end = queue_.nextStop(answers_.clock, end);
            }
            const int32_t segment = static_cast<int32_t>(end - answers_.clock);
            calls += runStretch(position, segment) ? 1 : 0;
            position += segment;
            answers_.clock += static_cast<uint32_t>(segment);
        }
        return calls;
    }

    // One stretch without stops: the module's call, or its held outputs.
    // Answers whether the module was called.
    bool runStretch(int32_t position, int32_t count) {
        const bool called = !answers_.sleeping;
        if (called)
            ++process_calls_;  // and the samples after the call: two adds, not merged into a vector one
        else
            samples_asleep_ += count;
        if (called && position + count > controls_ready_) fillControls(position, count);
        const bool fell_asleep =
            seRunStretch(answers_, position, count, buffers_, [this](auto&& visit) { visitOutputs(visit); });
        if (called) samples_processed_ += count;
        if (fell_asleep && listener_ != nullptr) listener_->slept(answers_.clock + static_cast<uint32_t>(count));
        return called;
    }

    // Each control's buffer filled with its value over the stretch.
    [[gnu::noinline]] void fillControls(int32_t position, int32_t count) {
        for (const int32_t c : controls_) {
            SEEngineSlot& s = slots_[static_cast<size_t>(c)];
            s.held.fill(s.buffer, position, count);
        }
        // Each control's buffer now holds its value up to here, if it did up to `position`.
        if (position <= controls_ready_) controls_ready_ = position + count;
    }
    // visit(held, buffer) for each audio output: its held value, filled or taken.
    template <class Visit>
    void visitOutputs(Visit& visit) {
        for (const int32_t o : outputs_) visit(slots_[static_cast<size_t>(o)].held, slots_[static_cast<size_t>(o)].buffer);
    }

    // A value change waits in the schedule as a pin-state event marked in
    // its `next` field (which no module reads and every other event leaves
    // null); delivered, it writes the value and reaches the module as the
    // static state it is.
    static void* valueChangeMark() {
        static char mark;
        return &mark;
    }

    static constexpr int32_t kAllSamples = INT32_MAX;

    // What a block reads first, together: a block with nothing due reads nothing else of the engine.
    SEMod_struct_base2* record_ = nullptr;
    SEInstanceAnswers answers_;
    int32_t controls_ready_ = kAllSamples;  // every control's buffer holds its value in [0, controls_ready_)
    int64_t process_calls_ = 0, samples_processed_ = 0, samples_asleep_ = 0;
    SEEventSchedule queue_;

    std::vector<SEEngineSlot> slots_;
    std::vector<int32_t> controls_;  // controls of audio pins: their buffers hold their value
    std::vector<int32_t> outputs_;   // audio outputs: held while the module sleeps
    SEOutputBuffers buffers_ = SEOutputBuffers::kHostWritten;
    SEEngineListener* listener_ = nullptr;
};
