// Behaviour both modules share: every code path against the reference,
// buffer handling, the countdown to sleep and the order of messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "SEKernel.h"
#include "module_under_test.h"

using ::testing::ElementsAre;

namespace {

// A code path: the plain loop, one instruction set's loops, or the module's own choice.
struct Path {
    const char* name;
    // Positions start at element 0 of each pointer, so a caller that wants another range shifts
    // the pointers themselves. The arrays hold kOutputs and kInputs pointers.
    void (*run)(float* const* out, const float* const* in, int32_t count);
};

// Making the instruction set a template argument gives each set its own plain function, whose
// address fits Path::run.
template <SEIsa isa>
void run_isa(float* const* out, const float* const* in, int32_t count) {
    seRunFormulaOn<Formula>(isa, 0, count, out, in);
}

// avx2 and avx512 join the list only where the CPU can run them, so on other machines the tests
// pass without covering those loops. The lambda captures nothing, which is what lets it convert to
// the function pointer in Path.
std::vector<Path> available_paths() {
    std::vector<Path> paths{{"plain", &seMapPlain<Formula>},
                            {"sse2", &run_isa<SEIsa::sse2>},
                            {"module", [](float* const* out, const float* const* in, int32_t count) {
                                 seRunFormula<Formula>(0, count, out, in);
                             }}};
    if (seCpuRuns(SEIsa::avx2)) paths.push_back({"avx2", &run_isa<SEIsa::avx2>});
    if (seCpuRuns(SEIsa::avx512)) paths.push_back({"avx512", &run_isa<SEIsa::avx512>});
    return paths;
}

// Samples of every class: any bit pattern (NaNs, infinities, subnormals
// included), specials, and ordinary audio values.
class SampleSource {
public:
    float next() {
        static const uint32_t specials[] = {0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000,
                                            0xFFC00001, 0x00000001, 0x807FFFFF, 0x00800000, 0xBC23D70A,
                                            0xBC23D70B, 0x3F800800, 0x7F7FFFFF, 0xFF7FFFFF};
        switch (random_() % 4) {
        case 0: return float_of(specials[random_() % (sizeof specials / sizeof specials[0])]);
        case 1: return float_of(static_cast<uint32_t>(random_()));
        // The mask clears the exponent bits and keeps the sign and mantissa: 0xBF812345 becomes
        // 0x80012345.
        case 2: return float_of(static_cast<uint32_t>(random_()) & 0x807FFFFFu);  // subnormal or zero
        default: return std::uniform_real_distribution<float>(-2.0f, 2.0f)(random_);
        }
    }

private:
    // Each SampleSource starts from the same seed, so a failing sample turns up at the same index
    // when the same build runs again.
    std::mt19937 random_{20261211};
};

// Buffers for every input and output of the formula, and the pointer
// arrays the loops take.
struct Block {
    explicit Block(size_t samples) : inputs(kInputs, std::vector<float>(samples)), outputs(kOutputs, std::vector<float>(samples)) {}
    void fill(SampleSource& source) {
        for (auto& input : inputs)
            for (float& x : input) x = source.next();
    }
    Inputs inputs_at(size_t i) const {
        Inputs x;
        for (size_t k = 0; k < kInputs; ++k) x[k] = inputs[k][i];
        return x;
    }
    // The array comes back by value. Calling .data() on the temporary is fine inside the call that
    // uses it, but a pointer kept past that statement would dangle.
    std::array<const float*, kInputs> in(size_t from = 0) const {
        std::array<const float*, kInputs> p;
        for (size_t k = 0; k < kInputs; ++k) p[k] = inputs[k].data() + from;
        return p;
    }
    std::array<float*, kOutputs> out(size_t from = 0) {
        std::array<float*, kOutputs> p;
        for (size_t o = 0; o < kOutputs; ++o) p[o] = outputs[o].data() + from;
        return p;
    }
    // Copying a Block copies the samples, so pointers taken from the original still lead to the
    // original. Tests that copy a block must take in() and out() from the copy they mean to run
    // on.
    std::vector<std::vector<float>> inputs, outputs;
};

TEST(EveryPath, MatchesTheReferenceOverEveryFloatClass) {
    constexpr int32_t kSamples = 1 << 14;
    SampleSource source;
    Block block(kSamples);
    block.fill(source);
    for (const Path& path : available_paths()) {
        path.run(block.out().data(), block.in().data(), kSamples);
        int mismatches = 0;
        // The limit is checked once per sample, not per output, so the number of reports can pass
        // 5: with two outputs, 4 mismatches followed by a sample wrong in both gives 6.
        for (int32_t i = 0; i < kSamples && mismatches < 5; ++i) {
            const Outputs expected = reference_of(block.inputs_at(i));
            for (size_t o = 0; o < kOutputs; ++o) {
                if (same_bits(block.outputs[o][i], expected[o])) continue;
                ++mismatches;
                ADD_FAILURE() << path.name << " output " << o << " sample " << i << " gave " << std::hex
                              << bits_of(block.outputs[o][i]) << ", expected " << bits_of(expected[o]);
            }
        }
    }
}

// Every count from 1 to 17 at offsets 0 to 3 (every alignment and loop tail),
// with guard values around the written range.
TEST(EveryPath, WritesExactlyTheRangeAskedFor) {
    constexpr int32_t kGuard = 8;
    // The furthest run starts at 8 + 3 = 11 and ends before 11 + 17 = 28, which leaves 8 of the 36
    // elements as guards behind it. The shortest run at offset 0 writes element 8 alone.
    constexpr int32_t kLength = 3 + 17 + 2 * kGuard;
    const float guard = float_of(0x7FA5A5A5u);
    SampleSource source;
    Block block(kLength);
    block.fill(source);
    for (const Path& path : available_paths()) {
        for (int32_t offset = 0; offset <= 3; ++offset) {
            for (int32_t count = 1; count <= 17; ++count) {
                // Refilled before each run, because the results of an earlier run would otherwise
                // stand where this one expects guards.
                for (auto& output : block.outputs) std::fill(output.begin(), output.end(), guard);
                const int32_t first = kGuard + offset;
                path.run(block.out(first).data(), block.in(first).data(), count);
                for (int32_t i = 0; i < kLength; ++i) {
                    const bool inside = i >= first && i < first + count;
                    const Outputs expected = reference_of(block.inputs_at(i));
                    for (size_t o = 0; o < kOutputs; ++o) {
                        const float got = block.outputs[o][i];
                        // Outside the range the guard has to survive with its exact bit pattern,
                        // so raw bits are compared there instead of going through same_bits.
                        ASSERT_TRUE(inside ? same_bits(got, expected[o]) : bits_of(got) == bits_of(guard))
                            << path.name << " offset " << offset << " count " << count << " output " << o
                            << " element " << i;
                    }
                }
            }
        }
    }
}

// An output handed the buffer of any set of inputs (every subset), and
// every output on an input of its own: the in-place paths.
TEST(EveryPath, OutputsMayBeInputs) {
    // 301 leaves a remainder for vectors of 4, 8 and 16 floats (1, 5 and 13 samples), so in-place
    // runs reach the loop tails too.
    constexpr int32_t kSamples = 301;
    SampleSource source;
    Block original(kSamples);
    original.fill(source);
    struct Sharing {
        std::array<int, kOutputs> input_of;  // per output: the input whose buffer it takes, or -1
        unsigned mask;                       // ... and for output 0: further inputs reading that buffer
    };
    std::vector<Sharing> sharings;
    // Bit k of the mask stands for input k. With two inputs the masks are 1, 2 and 3; each further
    // input doubles the number of runs. Starting at 1 matters, as __builtin_ctz is undefined for
    // 0.
    for (unsigned mask = 1; mask < (1u << kInputs); ++mask) {
        Sharing s;
        s.input_of.fill(-1);
        // The lowest set bit picks the buffer: mask 6 (binary 110) gives 1, so output 0 writes
        // into input 1's buffer and input 2 reads that same buffer.
        s.input_of[0] = __builtin_ctz(mask);
        s.mask = mask;
        sharings.push_back(s);
    }
    // With a single output this sharing would equal mask 1, which the loop above already added.
    // Mask 0 leaves every input reading its own buffer.
    if (kOutputs > 1) {
        Sharing s;
        for (size_t o = 0; o < kOutputs; ++o) s.input_of[o] = static_cast<int>(o % kInputs);
        s.mask = 0;
        sharings.push_back(s);
    }
    for (const Path& path : available_paths()) {
        for (const Sharing& sharing : sharings) {
            // A fresh copy for each run, since an in-place run overwrites its inputs.
            Block block = original;
            // The inputs in mask read output 0's buffer; it holds the first of them.
            std::array<const float*, kInputs> in = block.in();
            std::array<float*, kOutputs> out = block.out();
            // Keeps what each input reads before the run. The expected values must come from here,
            // because afterwards the shared buffers hold results.
            Block before = block;
            for (size_t k = 0; k < kInputs; ++k) {
                if ((sharing.mask >> k) & 1u) {
                    // The snapshot has to follow the redirection: for mask 6, input 2 sees input
                    // 1's samples, not its own.
                    before.inputs[k] = block.inputs[sharing.input_of[0]];
                    in[k] = block.inputs[sharing.input_of[0]].data();
                }
            }
            // Outputs marked -1 keep their own buffers. The checks below read through out, so they
            // find the results in either place.
            for (size_t o = 0; o < kOutputs; ++o)
                if (sharing.input_of[o] >= 0) out[o] = block.inputs[sharing.input_of[o]].data();
            path.run(out.data(), in.data(), kSamples);
            for (int32_t i = 0; i < kSamples; ++i) {
                const Outputs expected = reference_of(before.inputs_at(i));
                for (size_t o = 0; o < kOutputs; ++o)
                    ASSERT_TRUE(same_bits(out[o][i], expected[o]))
                        << path.name << " mask " << sharing.mask << " output " << o << " sample " << i;
            }
        }
    }
}

// Output 0 starting a few samples before or after input 0: the samples are
// computed in order, each from the buffers as they then are.
TEST(EveryPath, PartiallyOverlappingBuffersGiveTheSequentialResult) {
    SampleSource source;
    for (int shift : {-2, -1, 1, 5}) {
        Block block(64);
        block.fill(source);
        Block expected = block;
        // Samples 8 to 47 are written at 6 to 45 for shift -2 and at 13 to 52 for shift 5, all
        // within the 64 elements.
        float* shifted = expected.inputs[0].data() + shift;
        for (int i = 8; i < 48; ++i) {
            // All inputs of a sample are read before its output is stored. With shift 1, sample 9
            // therefore reads what sample 8 just wrote; with a negative shift the writes land on
            // elements already read.
            const Outputs y = reference_of(expected.inputs_at(i));
            shifted[i] = y[0];
            for (size_t o = 1; o < kOutputs; ++o) expected.outputs[o][i] = y[o];
        }
        std::array<float*, kOutputs> out = block.out();
        out[0] = block.inputs[0].data() + shift;
        // Here the start goes in as an argument and the pointers stay at element 0, unlike in the
        // tests that call Path::run. Only the module's own choice of loop is run on overlapping
        // buffers.
        seRunFormula<Formula>(8, 40, out.data(), block.in().data());
        // The whole buffers are compared, so a write outside the 40 samples shows as well.
        for (int i = 0; i < 64; ++i) {
            ASSERT_TRUE(same_bits(block.inputs[0][i], expected.inputs[0][i])) << "shift " << shift << " i " << i;
            for (size_t o = 1; o < kOutputs; ++o)
                ASSERT_TRUE(same_bits(block.outputs[o][i], expected.outputs[o][i])) << "shift " << shift << " i " << i;
        }
    }
}

// Control inputs count too, because the formula takes parameters as arguments alongside the audio
// inputs.
TEST(Module, BindsItsFormulaToItsInputAndOutputPins) {
    ModuleHost h;
    EXPECT_EQ(h.host->ports().of(SESlotRole::audio_input).size() +
                  h.host->ports().of(SESlotRole::control_input).size(),
              kInputs);
    EXPECT_EQ(h.host->ports().of(SESlotRole::audio_output).size(), kOutputs);
}

TEST_P(Arithmetic, ThroughTheModule) {
    const ArithmeticCase& c = GetParam();
    ModuleHost h;
    h.fill_inputs(c.inputs);
    h.host->process(0, 33);  // vector body and scalar tail
    const Outputs expected = as_outputs(c.expected);
    for (size_t o = 0; o < kOutputs; ++o)
        for (int i = 0; i < 33; ++i)
            ASSERT_TRUE(same_bits(h.output(o)[i], expected[o]))
                << "output " << o << ": " << std::hex << bits_of(h.output(o)[i]) << " != " << bits_of(expected[o]);
}

// One streaming output is enough for the state rule test to expect the full routine; the static
// one is expected only when none streams.
bool any_streams(const OutputStates& states) {
    for (state_type s : states)
        if (s == STATE_STREAMING) return true;
    return false;
}

TEST_P(StateRule, DerivesEachOutputsState) {
    const StateCase& c = GetParam();
    ModuleHost h;
    h.fill_inputs(c.values);
    // This has to run before the routine is read, since the notifications it delivers are what may
    // switch process_ptr.
    EXPECT_EQ(settle_states(h, c.states, c.last), c.expected);
    const uintptr_t routine = reinterpret_cast<uintptr_t>(h.host->record()->process_ptr);
    EXPECT_EQ(routine, seMemberEntry(any_streams(c.expected) ? &Module::sub_process : &Module::sub_process_static));
}

// Gives 0.5, 0.25, 0.125 and so on: a different value for each input, all exact in a float.
Inputs some_inputs() {
    Inputs x;
    for (size_t k = 0; k < kInputs; ++k) x[k] = 0.5f / static_cast<float>(1u << k);
    return x;
}

TEST(SubProcess, ReadsAndWritesNothingForCountsBelowOne) {
    ModuleHost h;
    h.fill_inputs(some_inputs());
    for (int32_t count : {0, -1, -1000}) {
        for (size_t o = 0; o < kOutputs; ++o) std::fill(h.output(o), h.output(o) + h.host->buffer_samples(), 7.0f);
        // Starting at 4 leaves room in front, so a stray write before the start would also fall
        // within the checked buffer.
        h.host->process(4, count);
        for (size_t o = 0; o < kOutputs; ++o)
            for (int32_t i = 0; i < h.host->buffer_samples(); ++i) ASSERT_EQ(h.output(o)[i], 7.0f) << count;
    }
}

TEST(SubProcess, DoesNothingWhileABufferIsMissing) {
    for (size_t missing = 0; missing < kInputs; ++missing) {
        // A new host for each input, because the pointer cleared below is not restored.
        ModuleHost h;
        if (!h.input_is_audio(missing)) continue;  // a parameter has no buffer to miss
        h.fill_inputs(some_inputs());
        for (size_t o = 0; o < kOutputs; ++o) std::fill(h.output(o), h.output(o) + 16, 7.0f);
        // The module itself reports where it keeps the buffer pointer of this pin; clearing the
        // pointer at that address takes the buffer away.
        SEPinProperties input{};
        h.host->dispatch(MOD_GET_PIN_PROPERTIES, h.input_slot(missing), 0, &input);
        *static_cast<float**>(input.variable_address) = nullptr;
        h.host->process(0, 16);
        for (size_t o = 0; o < kOutputs; ++o)
            for (int i = 0; i < 16; ++i) EXPECT_EQ(h.output(o)[i], 7.0f) << "input " << missing;
    }
}

TEST(Module, RunsTheFullRoutineRightAfterOpen) {
    ModuleHost h;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h.host->record()->process_ptr), seMemberEntry(&Module::sub_process));
    // The trace has not been cleared, so its first request dates from before the one that
    // announces the routine.
    EXPECT_THAT(std::vector<int32_t>({h.trace.requests().front().opcode, h.trace.requests().back().opcode}),
                ElementsAre(HOST_GET_TOTAL_PIN_COUNT, HOST_PROCESS_CHANGED));
    EXPECT_EQ(h.count(HOST_PROCESS_CHANGED), 1);
}

// A non-streaming notification, then count-down calls of the given sizes:
// which of them ask to sleep.
struct CountdownCase {
    const char* name;
    int32_t block_size;
    std::vector<int32_t> calls;
    // One entry for each entry of calls, in the same order.
    std::vector<bool> sleeps;
};

std::ostream& operator<<(std::ostream& out, const CountdownCase& c) { return out << c.name; }

class Countdown : public ::testing::TestWithParam<CountdownCase> {};

TEST_P(Countdown, AsksToSleepOnEveryCallAtOrBelowZero) {
    const CountdownCase& c = GetParam();
    ModuleHost h;
    h.fill_inputs(some_inputs());
    const Outputs expected = reference_of(some_inputs());
    // Must come before the notification, which is when the countdown takes its length from the
    // block size.
    h.host->set_block_size(c.block_size);
    // The event carries the pin's slot number in its pointer argument; it is not an address to
    // follow.
    h.host->deliver(SeEvent(0, EVT_PIN_STATUS, STATE_STEADY, 0, reinterpret_cast<void*>(intptr_t{h.input_slot(0)})));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(h.host->record()->process_ptr), seMemberEntry(&Module::sub_process_static));
    std::vector<bool> sleeps;
    for (int32_t count : c.calls) {
        // Cleared so that the count below covers this call alone.
        h.trace.clear();
        // Overwrites the previous results; the inputs are constant, so leftovers would otherwise
        // pass for this call's output.
        for (size_t o = 0; o < kOutputs; ++o) std::fill(h.output(o), h.output(o) + h.host->buffer_samples(), 9.0f);
        h.host->process(0, count);
        sleeps.push_back(h.count(HOST_SLEEP) == 1);
        // Each call computes its block, also the ones that ask to sleep.
        if (count > 0) {
            for (size_t o = 0; o < kOutputs; ++o) EXPECT_EQ(h.output(o)[count - 1], expected[o]);
        }
    }
    EXPECT_EQ(sleeps, c.sleeps);
}

// Each call takes its count off the block size. 1024 by 256 runs 768, 512, 256, 0, -256, so the
// fourth and fifth calls ask to sleep. 1024 by 1000 runs 24, -976. In the last case 64 stays 64,
// drops to 1, stays 1 and reaches 0.
INSTANTIATE_TEST_SUITE_P(
    Module, Countdown,
    ::testing::Values(CountdownCase{"1024 by 256", 1024, {256, 256, 256, 256, 256}, {false, false, false, true, true}},
                      CountdownCase{"1024 by 1000", 1024, {1000, 1000}, {false, true}},
                      CountdownCase{"block size 0", 0, {64}, {true}},
                      CountdownCase{"count 0 leaves it", 64, {0, 63, 0, 1}, {false, false, false, true}}));

TEST(Module, EachNonStreamingNotificationRestartsTheCountdown) {
    ModuleHost h;
    h.fill_inputs(some_inputs());
    const SeEvent steady(0, EVT_PIN_STATUS, STATE_STEADY, 0, reinterpret_cast<void*>(intptr_t{h.input_slot(0)}));
    h.host->set_block_size(100);
    // Drops the process change sent at open, which would spoil the count of one below.
    h.trace.clear();
    h.host->deliver(steady);
    h.host->process(0, 60);
    h.host->set_block_size(1000);  // a running countdown keeps its length ...
    // 100 - 60 - 40 reaches 0 here; had the new block size applied, 960 would still have been left
    // before this call.
    h.host->process(0, 40);
    EXPECT_EQ(h.count(HOST_SLEEP), 1);
    h.host->deliver(steady);  // ... until the next notification
    // The second notification changes no state, yet each output's status is sent again.
    EXPECT_EQ(h.count(HOST_SET_PIN_STATUS), static_cast<int>(2 * kOutputs));
    // Only the first notification switched routines; the second found the static one already in
    // place.
    EXPECT_EQ(h.count(HOST_PROCESS_CHANGED), 1);
    h.trace.clear();
    h.host->process(0, 999);
    EXPECT_EQ(h.count(HOST_SLEEP), 0);
    h.host->process(0, 1);
    EXPECT_EQ(h.count(HOST_SLEEP), 1);
}

// The last requests of a trace, at most n.
std::vector<host::Request> last_requests(const ModuleHost& h, size_t n) {
    // Returns a copy, which stays valid when the caller clears the trace. It can be shorter than
    // n, so callers check the size before indexing.
    std::vector<host::Request> all(h.trace.requests().begin(), h.trace.requests().end());
    if (all.size() > n) all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(n));
    return all;
}

TEST(Module, SendsClockThenEachOutputsStatusThenAtMostOneProcessChange) {
    ModuleHost h;
    h.fill_inputs(some_inputs());
    h.host->set_sample_clock(5000);
    h.trace.clear();
    void* const first_input = reinterpret_cast<void*>(intptr_t{h.input_slot(0)});
    h.host->deliver(SeEvent(5000, EVT_PIN_STATUS, STATE_STREAMING, 0, first_input));
    // Whatever the state rule asked of the host comes first; the full
    // routine is already installed, so no process change follows.
    std::vector<host::Request> tail = last_requests(h, 1 + kOutputs);
    ASSERT_EQ(tail.size(), 1 + kOutputs);
    EXPECT_EQ(tail[0].opcode, HOST_GET_SAMPLE_CLOCK);
    for (size_t o = 0; o < kOutputs; ++o) {
        EXPECT_EQ(tail[1 + o].opcode, HOST_SET_PIN_STATUS);
        EXPECT_EQ(tail[1 + o].index, h.output_slot(o));
        // The status carries the sample clock as its time, which is why the clock is asked for
        // first.
        EXPECT_EQ(tail[1 + o].ptr, 5000);
    }
    EXPECT_EQ(h.count(HOST_PROCESS_CHANGED), 0);

    h.trace.clear();
    h.host->deliver(SeEvent(5000, EVT_PIN_STATUS, STATE_STEADY, 0, first_input));
    // One request more than before, as the change from the full to the static routine is announced
    // after the statuses.
    tail = last_requests(h, 2 + kOutputs);
    ASSERT_EQ(tail.size(), 2 + kOutputs);
    EXPECT_EQ(tail.front().opcode, HOST_GET_SAMPLE_CLOCK);
    for (size_t o = 0; o < kOutputs; ++o) EXPECT_EQ(tail[1 + o].opcode, HOST_SET_PIN_STATUS);
    EXPECT_EQ(tail.back().opcode, HOST_PROCESS_CHANGED);
}

TEST(Module, WithFewerSlotsThanDescribedIgnoresStateChanges) {
    // Opened only to learn how many slots the module describes.
    ModuleHost full;
    host::InstanceOptions options;
    options.pin_count = full.host->ports().slots() - 1;
    ModuleHost h(options);
    h.trace.clear();
    // The null pointer stands for slot 0 here. An empty trace means the module did not even ask
    // for the sample clock.
    h.host->deliver(SeEvent(0, EVT_PIN_STATUS, STATE_STREAMING, 0, nullptr));
    EXPECT_TRUE(h.trace.requests().empty());
}

}  // namespace
