// Drives one instance of the module compiled into this fuzzer with a
// sequence of host actions read from the input, every one of them something
// a host may do, and checks after each block what the module wrote:
// - nothing outside [offset, offset + count) of any buffer, nothing in an input;
// - for a formula module, every sample of every output equal to the formula
//   of the inputs (whatever their number);
// - every state the module sends on a pin is one of the three states.
// AddressSanitizer and UndefinedBehaviorSanitizer watch everything else.
#include <array>
#include <cstdlib>
#include <cstdio>
#include <type_traits>
#include <utility>
#include <vector>

#include "Module.h"
#include "fuzz_input.h"
#include "host_instance.h"

namespace {

template <class M, class = void>
struct HasFormula : std::false_type {};
template <class M>
struct HasFormula<M, std::void_t<typename M::Formula>> : std::true_type {};

template <class Formula, size_t... I>
auto apply_at(const std::vector<const float*>& in, int32_t i, std::index_sequence<I...>) {
    return Formula::apply(in[I][i]...);
}
[[maybe_unused]] inline float output_of(float value, size_t) { return value; }
template <size_t M>
float output_of(const std::array<float, M>& values, size_t o) { return values[o]; }

// Whether output o's sample i, as written, is the formula of the inputs'
// samples before the block.
template <class M>
bool formula_holds(const std::vector<const float*>& before, size_t o, float written, int32_t i) {
    if constexpr (HasFormula<M>::value) {
        using Formula = typename M::Formula;
        const auto values = apply_at<Formula>(before, i, std::make_index_sequence<SEFormulaShape<Formula>::inputs>());
        return same_bits(written, output_of(values, o));
    }
    return true;
}

// Whether the formula's inputs (audio and value pins) and outputs all have slots.
template <class M>
bool formula_bound(const host::Ports& ports) {
    if constexpr (HasFormula<M>::value) {
        using Shape = SEFormulaShape<typename M::Formula>;
        const int32_t inputs = ports.count(SESlotRole::audio_input) + ports.count(SESlotRole::control_input);
        return inputs == static_cast<int32_t>(Shape::inputs) &&
               ports.count(SESlotRole::audio_output) == static_cast<int32_t>(Shape::outputs);
    }
    return false;
}

constexpr int32_t kBufferSamples = 64;

[[noreturn]] void finding(const char* what, int32_t a = 0, int32_t b = 0) {
    std::fprintf(stderr, "finding: %s (%d, %d)\n", what, a, b);
    std::abort();
}

class Driver {
public:
    explicit Driver(FuzzInput& in) : in_(in) {
        host::InstanceOptions options;
        options.observer = &trace_;
        options.pin_count = in_.byte() % 9;
        options.buffer_samples = kBufferSamples;
        host_.emplace(
            [](HostCallback callback, void* host_ptr) { return (new Module(callback, host_ptr))->getAeffect(); },
            options);
    }

    void step() {
        switch (in_.byte() % 17) {
        case 0: open(); break;
        case 1: host_->set_sample_rate(in_.any_float()); break;
        case 2: host_->set_block_size(static_cast<int32_t>(in_.word())); break;
        case 3: describe(); break;
        case 4: unknown_opcode(); break;
        case 5: host_->dispatch(MOD_RESUME, static_cast<int32_t>(in_.word())); break;
        case 6: {
            int32_t payload = 0;
            host_->dispatch(MOD_GUI_NOTIFY, static_cast<int32_t>(in_.word()), static_cast<int32_t>(in_.word()),
                            (in_.byte() & 1) ? &payload : nullptr);
            break;
        }
        case 7: process_info(); break;
        case 8: write_samples(); break;
        case 9: process(); break;
        case 10: pin_state(); break;
        case 11: midi(); break;
        case 12: run(); break;
        case 13: host_->post_pin_state(static_cast<int8_t>(in_.byte()), static_cast<state_type>(in_.byte() % 3),
                                       host_->sample_clock() + in_.byte() % 96);
            break;
        case 14: host_->set_sample_clock(in_.word()); break;
        case 15: set_value(); break;
        default: fill_input(); break;
        }
    }

private:
    int32_t slots() const { return opened_ ? std::max(host_->pin_count(), 0) : 0; }

    void open() {
        const bool again = in_.byte() & 1;
        if (again) host_->open(in_.byte() % 9);  // a second open with a new count
        else host_->open();
        opened_ = true;
    }

    // Any index, into a null or a real record; a refusal leaves the record alone.
    void describe() {
        const int32_t index = static_cast<int8_t>(in_.byte());
        const bool real = in_.byte() & 1;
        SEPinProperties record;
        std::memset(&record, in_.byte(), sizeof record);
        const SEPinProperties before = record;
        const intptr_t answer = host_->dispatch(MOD_GET_PIN_PROPERTIES, index, 0, real ? &record : nullptr);
        if (answer == 0 && std::memcmp(&record, &before, sizeof record) != 0) finding("refused description written", index);
        if (!real && answer != 0) finding("description into a null record", index);
    }

    void unknown_opcode() {
        static const int32_t opcodes[] = {4, 5, 7, 9, 10, 11, 14, 15, 100, -1, INT32_MIN, INT32_MAX};
        const int32_t opcode = opcodes[in_.byte() % (sizeof opcodes / sizeof opcodes[0])];
        if (host_->dispatch(opcode, static_cast<int32_t>(in_.word()), static_cast<int32_t>(in_.word()), nullptr,
                            in_.any_float()) != 0)
            finding("unknown opcode answered", opcode);
    }

    void process_info() {
        const auto* info = reinterpret_cast<const ProcessRoutineInfo*>(host_->dispatch(MOD_GET_PROCESS_INFO));
        if (info == nullptr || info->first != SE_PROCESS_INFO_FIRST || info->last != SE_PROCESS_INFO_LAST)
            finding("process info record");
    }

    void write_samples() {
        if (slots() == 0) return;
        const int32_t slot = in_.byte() % slots();
        const int32_t at = in_.byte() % kBufferSamples;
        host_->buffer(slot)[at] = in_.any_float();
    }

    void fill_input() {
        if (slots() == 0) return;
        float* buffer = host_->buffer(in_.byte() % slots());
        for (int32_t i = 0; i < kBufferSamples && !in_.empty(); ++i) buffer[i] = in_.any_float();
    }

    // A block at any offset and count inside the buffers (counts below 1 too).
    void process() {
        const int32_t offset = in_.byte() % (kBufferSamples + 1);
        const int32_t count = static_cast<int32_t>(in_.byte() % (kBufferSamples - offset + 3)) - 2;
        std::vector<std::vector<float>> before;
        for (int32_t slot = 0; slot < slots(); ++slot)
            before.emplace_back(host_->buffer(slot), host_->buffer(slot) + kBufferSamples);
        host_->process(offset, count);
        check_block(before, offset, count);
    }

    // The formula's inputs before the block, in slot order: an audio pin's
    // samples, a value pin's value (as the module reads its variable) in
    // every sample.
    std::vector<std::vector<float>> formula_inputs(const std::vector<std::vector<float>>& before) const {
        std::vector<std::vector<float>> inputs;
        const host::Ports& ports = host_->ports();
        for (int32_t slot = 0; slot < ports.slots(); ++slot) {
            const SESlotRole kind = ports.slot(slot).kind;
            if (kind == SESlotRole::audio_input) inputs.push_back(before[slot]);
            if (kind == SESlotRole::control_input)
                inputs.emplace_back(kBufferSamples, static_cast<float>(host_->value(slot)));
        }
        return inputs;
    }

    void check_block(const std::vector<std::vector<float>>& before, int32_t offset, int32_t count) {
        const host::Ports& ports = host_->ports();
        const bool formula_applies = formula_bound<Module>(ports) && slots() >= ports.slots() && count > 0;
        const std::vector<std::vector<float>> formula_in = formula_applies ? formula_inputs(before) : decltype(before){};
        std::vector<const float*> inputs;
        for (const std::vector<float>& samples : formula_in) inputs.push_back(samples.data());
        const std::vector<const host::Port*> outputs = ports.of(SESlotRole::audio_output);
        for (int32_t slot = 0; slot < slots(); ++slot) {
            const bool output = ports.slot(slot).description.direction == DIR_OUT;
            const float* now = host_->buffer(slot);
            for (int32_t i = 0; i < kBufferSamples; ++i) {
                const bool inside = output && i >= offset && i < offset + count;
                if (!inside && bits_of(now[i]) != bits_of(before[slot][i])) finding("wrote outside its block", slot, i);
            }
        }
        if (!formula_applies) return;
        for (size_t o = 0; o < outputs.size(); ++o) {
            const float* now = host_->buffer(outputs[o]->slot);
            for (int32_t i = offset; i < offset + count; ++i)
                if (!formula_holds<Module>(inputs, o, now[i], i)) finding("sample differs from the formula", outputs[o]->slot, i);
        }
    }

    // A value pin set as a host sets it (its variable, then a state event),
    // to any value: inside its range, outside it, or not a number at all.
    void set_value() {
        if (slots() == 0) return;
        const std::vector<const host::Port*> values = host_->ports().of(SESlotRole::control_input);
        if (values.empty()) return;
        const host::Port* port = values[in_.byte() % values.size()];
        if (port->slot >= slots()) return;
        host_->set_value(port->slot, static_cast<double>(in_.any_float()) * ((in_.byte() & 1) ? 1.0 : 1e6));
    }

    // Delivered at the start of a new block at the current clock, as a host does.
    void pin_state() {
        const int32_t slot = static_cast<int8_t>(in_.byte());
        const int32_t state = (in_.byte() & 1) ? static_cast<int32_t>(in_.word()) : in_.byte() % 3;
        host_->set_sample_clock(host_->sample_clock());
        host_->deliver(SeEvent(host_->sample_clock(), EVT_PIN_STATUS, state, 0, reinterpret_cast<void*>(intptr_t{slot})));
    }

    void midi() {
        host_->set_sample_clock(host_->sample_clock());
        host_->deliver(SeEvent(host_->sample_clock() + in_.byte(), EVT_MIDI, static_cast<int32_t>(in_.word()),
                               static_cast<int32_t>(in_.word()), nullptr));
    }

    // Blocks with events (delayed calls the module asked for among them) at their time stamps.
    void run() { host_->run(1 + in_.byte() % (2 * kBufferSamples)); }

    FuzzInput& in_;
    // Every state the module sends is one of the three.
    struct StateChecker : host::InstanceObserver {
        void on_request(const host::Request& r) override {
            if (r.opcode == HOST_SET_PIN_STATUS && (r.value < STATE_STEADY || r.value > STATE_STREAMING))
                finding("unknown state sent", r.index, r.value);
        }
    } trace_;
    std::optional<host::Instance> host_;
    bool opened_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    Driver driver(in);
    while (!in.empty()) driver.step();
    return 0;  // the instance is closed when the driver goes
}
