// The layer every face stands on: what a plug-in format's face does with
// the engine (se_engine.h), whatever the format. A face translates its
// format's calls into the driver's and nothing more:
//   - open(rate, longest): the instance made and opened from the port plan,
//     as a host does (roles, buffers of its own, every control at its
//     value, repeated slots pointed at by the framework's variables);
//   - per call: a call with no events of the format's own asks steady()
//     first, and runSteady() runs a call like the last (the same buffers,
//     no value set since) with nothing else looked at. Any other
//     call posts what the format's events say (postParameter at a sample,
//     or the format's own posting), then process() with the format's
//     buffers, which runs the call in stretches no longer than the longest
//     block: each stretch bound (an input told streaming, steady or a new
//     constant when that changes; an output the host gave no buffer, or
//     placed in another output's memory, written into one of ours and
//     copied out), the engine run;
//   - readouts(): every value output's changes (which, at which clock, its
//     value), each at the sample the module made it;
//   - the parameter values a host sets and saves, which the audio thread
//     and the main thread share (saveState, loadState: the versioned blob),
//     the module's controls and the bypass (se_bypass.h).
// open allocates; nothing the audio thread calls does, takes a lock or
// makes a system call.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "SEModule_base.h"
#include "se_bypass.h"
#include "se_engine.h"
#include "se_module_facts.h"
#include "se_readouts.h"
#include "se_samples.h"
#include "se_shared_outputs.h"

namespace seface {

// Sample rates and block lengths an instance accepts.
inline constexpr double kLowestRate = 1.0, kHighestRate = 10.0e6;
inline constexpr int32_t kLongestBlock = 1 << 16;
inline bool rateAccepted(double rate) { return rate >= kLowestRate && rate <= kHighestRate; }
// Events the module may have waiting (its own posts, parameter changes); more are dropped.
inline constexpr size_t kEventCapacity = 4096;

// A buffer of the host's for one audio bus of a call: null for none. A
// constant one (every sample the first) may be told steady.
struct BusBuffer {
    float* samples = nullptr;
    bool constant = false;
};

// One change of a value output: the readout's index, the clock of the
// sample it changed at, its value.
struct ReadoutPoint {
    size_t readout;
    uint32_t clock;
    double plain;
};

class Driver : SEEngineListener {
public:
    explicit Driver(const ModuleFacts& facts = moduleFacts()) : facts_(facts) {
        values_ = std::make_unique<std::atomic<double>[]>(facts_.settable.size());
        for (size_t i = 0; i < facts_.settable.size(); ++i) values_[i].store(facts_.settable[i].default_plain);
        for (const Parameter& r : facts_.readouts) readouts_.watch(r.slot, r.default_plain);
        readout_points_.reserve(kEventCapacity);
        bound_.assign(inputs_ + outputs_, BoundBus{});
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    const ModuleFacts& facts() const { return facts_; }
    SEEngine& engine() { return engine_; }
    const SEEngine& engine() const { return engine_; }
    bool isOpen() const { return !engine_.closed(); }
    bool openedFor(double rate, int32_t longest) const { return isOpen() && rate == rate_ && longest == longest_; }
    int32_t longest() const { return longest_; }
    void close() { engine_.close(); }

    // Makes and opens the instance for `rate` and blocks of up to `longest`
    // samples, as a host does: rate and block size told, every control at
    // its value (the parameters' values, which a face may have set), open.
    // The module is not told of the values: announceValues() does.
    bool open(double rate, int32_t longest) {
        engine_.close();
        if (!rateAccepted(rate)) return false;
        longest = std::clamp<int32_t>(longest, 1, kLongestBlock);
        if (!engine_.create(makeInstance)) return false;
        const std::vector<Port>& ports = facts_.ports;
        const std::vector<SEPinDescription> pins = engine_.descriptions();
        engine_.reserveEvents(kEventCapacity);
        engine_.outputsAre(SEOutputBuffers::kHostWritten);
        if (!facts_.readouts.empty()) engine_.listen(this);
        own_.assign(ports.size(), {});
        silence_.assign(static_cast<size_t>(longest), 0.0f);
        scratch_.assign(static_cast<size_t>(longest), 0.0f);
        told_.assign(ports.size(), kUntold);
        shared_.reserve(facts_.outputs.size());
        std::vector<SEEngineSlot> plan(ports.size());
        for (const Port& port : ports) {
            SEEngineSlot& slot = plan[static_cast<size_t>(port.slot)];
            slot.variable = !port.repeated && static_cast<size_t>(port.description) < pins.size()
                                ? pins[static_cast<size_t>(port.description)].variable_address
                                : nullptr;
            slot.datatype = port.datatype;
            slot.role = port.kind;
            // A control of an audio pin reads a buffer holding its value; an
            // output the host gives no buffer writes into one of its own,
            // whose last sample is what it holds while the module sleeps.
            SESamples& own = own_[static_cast<size_t>(port.slot)];
            if ((slot.role == SESlotRole::control_input && slot.datatype == PLUG_AUDIO) || slot.role == SESlotRole::audio_output)
                own.assign(static_cast<size_t>(longest), 0.0f);
            slot.buffer = !own.empty() ? own.data() : slot.role == SESlotRole::audio_input ? silence_.data() : scratch_.data();
        }
        engine_.layOut(std::move(plan));
        engine_.dispatch(MOD_SET_SAMPLE_RATE, 0, 0, nullptr, static_cast<float>(rate));
        engine_.dispatch(MOD_SET_BLOCK_SIZE, 0, longest);
        for (size_t i = 0; i < facts_.parameters.size(); ++i) engine_.writeValue(facts_.parameters[i].slot, values_[i].load());
        bypass_.prepare(rate, longest, facts_.outputs.size());
        if (facts_.has_bypass) bypass_.jump(bypassed(values_[facts_.parameters.size()].load()));
        engine_.open();
        // A repeated audio slot's buffer address lives in the framework's
        // storage of the slot: pointed at the host's buffers like a variable.
        auto* module = static_cast<SEModule_base*>(engine_.record()->object);
        for (const Port& port : ports) {
            SEEngineSlot& slot = engine_.slot(static_cast<size_t>(port.slot));
            if (slot.variable == nullptr && slot.datatype == PLUG_AUDIO && slot.role != SESlotRole::control_input)
                slot.variable = module->audioBufferVariable(port.slot);
        }
        engine_.bindAudio();
        rate_ = rate;
        longest_ = longest;
        unbind();
        return true;
    }

    // Tells the module every parameter's value, as static inputs from now
    // on; the bypass follows its value from the next sample.
    void announceValues() {
        for (size_t i = 0; i < facts_.parameters.size(); ++i)
            engine_.postValue(facts_.parameters[i].slot, values_[i].load(), engine_.clock());
        if (facts_.has_bypass) {
            steady_ = false;
            bypass_.request(bypassed(values_[facts_.parameters.size()].load()), 0);
        }
    }
    // A second start, as the host application resumes a module: the input
    // states are told anew, and the bypass stands at its value (the sound
    // stopped in between: there is nothing to fade from).
    void resume() {
        engine_.dispatch(MOD_RESUME);
        if (facts_.has_bypass) bypass_.jump(bypassed(values_[facts_.parameters.size()].load()));
        retell();
    }
    // The input states are told again at the next call.
    void retell() {
        std::fill(told_.begin(), told_.end(), kUntold);
        unbind();
    }
    // The next call binds its buffers from its first sample.
    void unbind() {
        holds_for_ = 0;
        steady_ = false;
    }

    // ---- parameters: any thread reads them; the audio thread sets them
    // as it posts, the main thread with a state.
    double value(size_t parameter) const { return values_[parameter].load(std::memory_order_relaxed); }
    // Parameter `i` (of facts().settable) to `plain` at `offset` samples
    // into the call (held to 0..samples-1), the module told there, or the
    // bypass switched there.
    void postParameter(size_t i, double plain, int32_t offset, int32_t samples) {
        values_[i].store(plain, std::memory_order_relaxed);
        offset = std::clamp(offset, 0, std::max(samples - 1, 0));
        if (i >= facts_.parameters.size()) {
            steady_ = false;
            return bypass_.request(bypassed(plain), offset);
        }
        engine_.postValue(facts_.parameters[i].slot, plain, engine_.clock() + static_cast<uint32_t>(offset));
    }
    // The bypass at `plain` from the next sample, with no fade (a host's
    // first setting).
    void setBypassNow(double plain) {
        if (!facts_.has_bypass) return;
        values_[facts_.parameters.size()].store(plain, std::memory_order_relaxed);
        bypass_.jump(bypassed(plain));
        steady_ = false;
    }
    // A bypass parameter's value that engages it.
    static bool bypassed(double plain) { return plain >= 0.5; }
    // The value parameter `i` holds from now on (as saved), the module told already.
    void setValue(size_t i, double plain) { values_[i].store(plain, std::memory_order_relaxed); }
    // Between calls (a host's flush): the values posted reach the module
    // now, at the clock; the value outputs they move are noted there.
    void deliverNow() {
        engine_.deliverDue();
        if (!facts_.readouts.empty()) pollReadouts(engine_.clock());
    }
    // Sets a value while the instance is not processing (a host's flush, a
    // control set before a start): the module is told at the next call.
    void setPending(size_t i, double plain) {
        values_[i].store(plain, std::memory_order_relaxed);
        pending_.store(true);
    }
    std::vector<uint8_t> saveState() const {
        std::vector<double> plain(facts_.settable.size());
        for (size_t i = 0; i < plain.size(); ++i) plain[i] = values_[i].load();
        return stateBlob(facts_.settable, plain);
    }
    // A blob of ours sets every parameter it names (the module is told at
    // the next call); any other changes nothing and answers false.
    bool loadState(const std::vector<uint8_t>& blob) {
        std::vector<double> plain(facts_.settable.size());
        for (size_t i = 0; i < plain.size(); ++i) plain[i] = values_[i].load();
        if (!readStateBlob(blob, facts_.settable, plain)) return false;
        for (size_t i = 0; i < plain.size(); ++i) values_[i].store(plain[i]);
        pending_.store(true);
        return true;
    }

    // ---- a call (the audio thread)

    // Starts a call: values set outside a call reach the module at its
    // first sample; the readouts start from the values last told.
    void beginCall() {
        call_start_ = engine_.clock();
        calls_at_begin_ = engine_.processCalls();
        if (pending_.load(std::memory_order_relaxed) && pending_.exchange(false)) announceValues();
        if (!facts_.readouts.empty()) pollReadouts(call_start_);  // set between calls: from the first sample
    }
    // The usual call: each bus with the buffer it was bound to, a call no
    // longer than the binding holds for, nothing due before its end.
    // `in(b)` and `out(b)` give the call's buffers (BusBuffer).
    template <class In, class Out>
    bool bound(int32_t samples, In&& in, Out&& out) const {
        if (static_cast<uint32_t>(samples - 1) >= static_cast<uint32_t>(holds_for_)) return false;  // 0 too
        if (bypass_.active()) return false;
        return sameBuffers(in, out) && !engine_.anyDueBefore(engine_.clock() + static_cast<uint32_t>(samples));
    }
    // Whether a call is steady, as most calls of a running instance are:
    // the buffers of the last call, no longer than their binding holds for,
    // no value set between calls, no bypass engaged, fading or switching,
    // and no output in another's memory.
    // runSteady() runs it (the engine delivers what falls due in it) with
    // nothing else looked at; process() runs any other call. A face asks
    // only for a call that brings no events of the format's.
    template <class In, class Out>
    bool steady(int32_t samples, In&& in, Out&& out) const {
        if (!steady_ || static_cast<uint32_t>(samples - 1) >= static_cast<uint32_t>(holds_for_)) return false;
        return !pending_.load(std::memory_order_relaxed) && sameBuffers(in, out);
    }
    // Runs a steady call (steady() said so). Nothing ran the module since
    // the last call (what runs it between calls makes the next call not
    // steady, or reads the value outputs itself): endCall() finds every
    // change of the call.
    void runSteady(int32_t samples) {
        call_start_ = engine_.clock();
        calls_at_begin_ = engine_.processCalls();
        bypassed_call_ = false;
        engine_.run(samples);
    }
    // Runs a call whose buffers are bound (bound() said so).
    void runBound(int32_t samples) {
        engine_.run(samples);
        shared_.copyOut(samples, [this](size_t b) { return own_[static_cast<size_t>(facts_.outputs[b])].data(); });
    }
    // Runs a call of `samples` on the buffers `in(b)` and `out(b)` give,
    // in stretches no longer than the longest block.
    template <class In, class Out>
    void process(int32_t samples, In&& in, Out&& out) {
        bypassed_call_ = bypass_.active();
        if (bound(samples, in, out)) return runBound(samples);
        for (int32_t done = 0; done < samples && !engine_.closed();) {
            const int32_t length = std::min(samples - done, longest_);
            bind(in, out, done, length);
            if (bypassed_call_) keepDry(in, done, length);
            runBound(length);
            if (bypassed_call_) mixDry(out, done, length);
            done += length;
        }
        bypass_.endCall(samples);
        steady_ = !shared_.any() && !bypass_.active();
    }
    // Whether output bus `b` was exactly 0 over the whole call and will
    // stay so until an input or a control changes: the module slept
    // through the call (no process call ran in it) on a held 0. A module
    // that falls asleep at the end of a call on a last sample of 0 wrote
    // other samples before it.
    // (Zero by its bits: a face that runs with denormals-are-zero would
    // take a held subnormal for 0 in a comparison.)
    bool outputSilent(size_t b) const {
        if (bypassed_call_ || !engine_.sleeping() || engine_.processCalls() != calls_at_begin_) return false;
        const float held = engine_.slot(static_cast<size_t>(facts_.outputs[b])).held.value();
        uint32_t bits;
        std::memcpy(&bits, &held, sizeof bits);
        return (bits & 0x7FFFFFFFu) == 0;
    }
    bool sleeping() const { return engine_.sleeping(); }
    // Whether a steady call now would run none of the module's code, only
    // hold its outputs (SEEngine::onlyHolds).
    bool onlyHolds() const { return engine_.onlyHolds(); }
    // Whether the current call passes (some of) an input through, the
    // bypass engaged or fading: its outputs hold copies of input samples.
    bool passedInput() const { return bypassed_call_; }

    // Ends a call of `samples`: the value outputs' changes since beginCall,
    // each at its clock (a change made before the first call at its first
    // sample, one made in a process call at its last). Cleared by the next
    // beginCall.
    const std::vector<ReadoutPoint>& endCall(int32_t samples) {
        if (!facts_.readouts.empty()) pollReadouts(call_start_ + static_cast<uint32_t>(std::max(samples - 1, 0)));
        return readout_points_;
    }
    void clearReadouts() { readout_points_.clear(); }
    // The clock of the current call's first sample.
    uint32_t callStart() const { return call_start_; }
    // Value output `r`'s value as last read.
    double readoutValue(size_t r) const { return readouts_.value(r); }
    // Notes each value output whose value moved since last read, as
    // changed at `clock`. With no room left, the last note takes the value.
    void pollReadouts(uint32_t clock) {
        readouts_.read(engine_, [this, clock](size_t r, double plain) {
            if (readout_points_.size() < readout_points_.capacity()) readout_points_.push_back({r, clock, plain});
            else readout_points_.back() = {r, clock, plain};
        });
    }

private:
    // Points the audio slots at the host's buffers, `done` samples in, for
    // a stretch of `length`: an input with a buffer streams (or, constant,
    // is steady at its value), one without is steady silence; an output
    // without a buffer, or in another output's memory, writes into one of
    // ours.
    template <class In, class Out>
    void bind(In& in, Out& out, int32_t done, int32_t length) {
        const std::vector<int32_t>& inputs = facts_.inputs;
        const std::vector<int32_t>& outputs = facts_.outputs;
        for (size_t b = 0; b < inputs_; ++b) {
            const BusBuffer buffer = in(b);
            const size_t slot = static_cast<size_t>(inputs[b]);
            BoundBus& bound = bound_[b];
            bound.samples = buffer.samples;
            bound.steady = buffer.constant;
            engine_.slot(slot).buffer = buffer.samples != nullptr ? buffer.samples + done : silence_.data();
            int32_t state = buffer.samples == nullptr ? STATE_STEADY : buffer.constant ? kSteadyAt : STATE_STREAMING;
            if (state == kSteadyAt) {
                // Steady at a value: told again when the value moves.
                uint32_t bits;
                std::memcpy(&bits, buffer.samples, sizeof bits);
                if (bits != bound.constant_bits) told_[slot] = kUntold;
                bound.constant_bits = bits;
            }
            if (told_[slot] != state)
                engine_.postState(static_cast<int32_t>(slot), state == kSteadyAt ? STATE_STEADY : static_cast<state_type>(state),
                                  engine_.clock());
            told_[slot] = state;
        }
        for (size_t b = 0; b < outputs_; ++b) {
            float* host = bound_[inputs_ + b].samples = out(b).samples;
            shared_.place(b, host != nullptr ? host + done : nullptr);
        }
        const int32_t holds_for = shared_.mark(length);
        for (size_t b = 0; b < outputs_; ++b) {
            float* host = bound_[inputs_ + b].samples;
            engine_.slot(static_cast<size_t>(outputs[b])).buffer =
                host != nullptr && !shared_.shared(b) ? host + done : own_[static_cast<size_t>(outputs[b])].data();
        }
        engine_.bindAudio();
        holds_for_ = done == 0 ? std::min(longest_, holds_for) : 0;
    }
    // Whether every bus has the buffer it was bound to, a constant input
    // still at the value it was told.
    template <class In, class Out>
    bool sameBuffers(In& in, Out& out) const {
        const BoundBus* bound = bound_.data();
        for (size_t b = 0; b < inputs_; ++b) {
            const BusBuffer buffer = in(b);
            if (buffer.samples != bound[b].samples || buffer.constant != bound[b].steady) return false;
            if (buffer.constant && buffer.samples != nullptr) {
                uint32_t bits;
                std::memcpy(&bits, buffer.samples, sizeof bits);
                if (bits != bound[b].constant_bits) return false;
            }
        }
        for (size_t b = 0; b < outputs_; ++b)
            if (out(b).samples != bound[inputs_ + b].samples) return false;
        return true;
    }

    // The bypass's dry signal of a stretch: output bus b's is input bus b's.
    template <class In>
    void keepDry(In& in, int32_t done, int32_t length) {
        for (size_t b = 0; b < facts_.outputs.size(); ++b) {
            const float* input = b < facts_.inputs.size() ? in(b).samples : nullptr;
            bypass_.keepDry(b, input != nullptr ? input + done : nullptr, length);
        }
    }
    template <class Out>
    void mixDry(Out& out, int32_t done, int32_t length) {
        bypass_.advance(done, length);
        for (size_t b = 0; b < facts_.outputs.size(); ++b) {
            float* host = out(b).samples;
            bypass_.mix(b, host != nullptr ? host + done : nullptr, length);
        }
    }

    // The module handled an event: a value output it set then changed at that sample.
    void handled(uint32_t clock) override { pollReadouts(clock); }

    static constexpr int32_t kUntold = -1;
    static constexpr int32_t kSteadyAt = -2;  // steady at the value of a constant buffer

    // A bus as last bound: the host's buffer (null for none); for an input
    // given as constant, that and the bits of the value it was told steady at.
    struct BoundBus {
        float* samples = nullptr;
        uint32_t constant_bits = 0;
        bool steady = false;
    };

    SEEngine engine_;
    const ModuleFacts& facts_;
    const size_t inputs_ = facts_.inputs.size(), outputs_ = facts_.outputs.size();  // audio buses
    int32_t holds_for_ = 0;  // calls of 1..holds_for_ samples keep the binding (0: bind)
    bool steady_ = false;    // the next call may be steady, buffers and length aside
    std::vector<BoundBus> bound_;  // per bus, inputs then outputs
    double rate_ = 0.0;
    int32_t longest_ = 0;
    std::unique_ptr<std::atomic<double>[]> values_;  // per settable parameter: its plain value
    BypassFade bypass_;
    bool bypassed_call_ = false;  // the current call passes (some of) its input through
    std::atomic<bool> pending_{false};               // values set outside a call wait for the next
    std::vector<SESamples> own_;  // per slot: a control's buffer holding its value, or an output's own
    SESamples silence_, scratch_;
    std::vector<int32_t> told_;   // per slot: the state an audio input was last told, or kUntold
    SESharedOutputs shared_;      // per output bus: the host placed it in another's memory
    SEReadouts readouts_;                        // per readout: its value as last read
    std::vector<ReadoutPoint> readout_points_;   // changes since the call began (capacity reserved)
    uint32_t call_start_ = 0;
    int64_t calls_at_begin_ = 0;  // the engine's process calls when the current call began
};

// What each value output holds once the module is open, before any call:
// a host that shows value outputs before it processes shows these. (Read
// once, from an instance opened at 44 100 Hz for that.)
inline const std::vector<double>& openedReadouts() {
    static const std::vector<double> values = [] {
        const ModuleFacts& facts = moduleFacts();
        std::vector<double> opened;
        for (const Parameter& r : facts.readouts) opened.push_back(r.default_plain);
        Driver driver(facts);
        if (driver.open(44100.0, 64)) {
            driver.pollReadouts(0);
            for (size_t r = 0; r < opened.size(); ++r) opened[r] = driver.readoutValue(r);
        }
        return opened;
    }();
    return values;
}

}  // namespace seface
