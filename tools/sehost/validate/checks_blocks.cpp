// The checks of blocks: nothing read or written outside a block, and the
// same bits however the samples are split, shared or run side by side.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "check_support.h"
#include "platform.h"

namespace sehost::validate {

// ---------------------------------------------------------------- blocks against protected pages

void check_block_bounds(CheckContext& c) {
    // Compared as bits and never as a float: a NaN is unequal even to itself, so a float
    // comparison would report every untouched sample as changed.
    constexpr uint32_t kSentinel = 0x7FA5A5A5u;  // a NaN nobody computes
    for (int round = 0; round < 48; ++round) {
        // The block is 1 to 4096 samples long and starts 0 to 63 samples into the buffer, which
        // holds exactly offset + count samples. With offset 10 and count 100 that is 110 samples,
        // so the block's last sample is also the buffer's last.
        const int32_t count = 1 + static_cast<int32_t>(c.random() % 4096);
        const int32_t offset = static_cast<int32_t>(c.random() % 64);
        // Even rounds put the buffer's end at the protected page and odd rounds its start, because
        // one placement catches a stray access on one side only.
        const bool at_end = round % 2 == 0;
        InstanceOptions options = c.options(offset + count);
        options.allocate = [at_end](size_t samples) { return guarded_samples(samples, at_end); };
        auto instance = make(c, options);
        instance->open();
        const int32_t length = offset + count;
        fill_audio(*instance, c.random, length);
        std::vector<std::vector<uint32_t>> before;
        for (int32_t slot = 0; slot < instance->pin_count(); ++slot) {
            // Outputs are filled with the sentinel so that a write shows as changed bits; inputs
            // keep their audio. memcpy moves the bit pattern without passing it through a float.
            if (is_output(*instance, slot))
                for (int32_t i = 0; i < length; ++i) std::memcpy(instance->buffer(slot) + i, &kSentinel, 4);
            // One copy is added per slot, inputs included, so that before[slot] lines up with the
            // slot number in the comparison below.
            before.emplace_back(length);
            std::memcpy(before.back().data(), instance->buffer(slot), sizeof(float) * length);
        }
        c.trace.add("process offset " + std::to_string(offset) + " count " + std::to_string(count) +
                    (at_end ? ", buffers end at a protected page" : ", buffers start at a protected page"));
        instance->process(offset, count);
        for (int32_t slot = 0; slot < instance->pin_count(); ++slot) {
            for (int32_t i = 0; i < length; ++i) {
                uint32_t now;
                std::memcpy(&now, instance->buffer(slot) + i, 4);
                // With offset 10 and count 100, samples 10 to 109 are inside. Only an output may
                // change there; an input must keep its bits over the whole buffer. An output
                // sample still equal to the sentinel also passes.
                const bool inside = i >= offset && i < offset + count;
                if (now == before[slot][i] || (inside && is_output(*instance, slot))) continue;
                fail(std::string(is_output(*instance, slot) ? "wrote output" : "wrote input") + " slot " +
                     std::to_string(slot) + " at sample " + std::to_string(i) + ", outside the block [" +
                     std::to_string(offset) + ", " + std::to_string(offset + count) + ")");
            }
        }
    }
}

// ---------------------------------------------------------------- consistency

void check_split_blocks(CheckContext& c) {
    constexpr int32_t kSamples = 4096;
    auto whole = opened(c, kSamples), split = opened(c, kSamples);
    fill_audio(*whole, c.random, kSamples);
    copy_inputs(*whole, *split, kSamples);
    whole->process(0, kSamples);
    for (int32_t at = 0; at < kSamples;) {
        // Blocks are 1 to 300 samples, and the minimum trims the last one: at 4000, a draw of 250
        // becomes 96, so the loop ends exactly on 4096.
        const int32_t count = std::min<int32_t>(kSamples - at, 1 + static_cast<int32_t>(c.random() % 300));
        split->process(at, count);
        at += count;
    }
    if (output_bits(*whole, kSamples) != output_bits(*split, kSamples))
        fail("the output of one block of 4096 samples differs from the same samples split into random blocks");
}

// The input comes from a generator of its own and not from c.random, so a caller can make the same
// audio again from the same seed. `samples` must be a multiple of 64, since the last block is not
// trimmed.
static std::vector<uint32_t> render_alone(CheckContext& c, unsigned seed, int32_t samples) {
    auto instance = opened(c, samples);
    std::mt19937 random(seed);
    fill_audio(*instance, random, samples);
    for (int32_t at = 0; at < samples; at += 64) instance->process(at, 64);
    return output_bits(*instance, samples);
}

// Seeds 1 and 2 give the two instances different audio, and the same audio as in their solo
// renders. Taking turns every 64 samples then exposes anything one instance leaves behind for the
// other to pick up.
void check_instances_independent(CheckContext& c) {
    constexpr int32_t kSamples = 2048;
    const std::vector<uint32_t> a_alone = render_alone(c, 1, kSamples), b_alone = render_alone(c, 2, kSamples);
    auto a = opened(c, kSamples), b = opened(c, kSamples);
    std::mt19937 ra(1), rb(2);
    fill_audio(*a, ra, kSamples);
    fill_audio(*b, rb, kSamples);
    for (int32_t at = 0; at < kSamples; at += 64) {
        a->process(at, 64);
        b->process(at, 64);
    }
    if (output_bits(*a, kSamples) != a_alone || output_bits(*b, kSamples) != b_alone)
        fail("two instances processing in turns give other output than each alone: instances share state "
             "(a static or global variable?)");
}

void check_threads(CheckContext& c) {
    constexpr int32_t kSamples = 2048;
    const std::vector<uint32_t> expected = render_alone(c, 7, kSamples);
    // Each thread writes only its own element, and the elements are read after the joins, so no
    // lock is needed. Differences are counted because an exception leaving a thread's function
    // would end the whole process.
    std::vector<int> differing(4, 0);
    std::vector<std::thread> threads;
    const ModuleEntries entries = *c.entries;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Plain options and a local generator keep the threads away from c.trace and
                // c.random, which have no lock and would be shared between them.
                InstanceOptions options;
                options.buffer_samples = kSamples;
                Instance instance(entries, options);
                instance.open();
                std::mt19937 random(7);
                fill_audio(instance, random, kSamples);
                for (int32_t at = 0; at < kSamples; at += 64) instance.process(at, 64);
                if (output_bits(instance, kSamples) != expected) ++differing[t];
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t)
        if (differing[t] != 0) fail("instances on four threads at once gave other output than one alone");
}

void check_in_place(CheckContext& c) {
    constexpr int32_t kSamples = 1024;
    auto reference = opened(c, kSamples);
    fill_audio(*reference, c.random, kSamples);
    reference->process(0, kSamples);
    for (int32_t out = 0; out < reference->pin_count(); ++out) {
        // The redirection below writes through the variable's address, so an output without one
        // cannot be tested.
        if (!is_output(*reference, out) || reference->ports().slot(out).description.variable_address == nullptr) continue;
        for (int32_t in = 0; in < reference->pin_count(); ++in) {
            if (!is_input(*reference, in)) continue;
            auto shared = opened(c, kSamples);
            // The inputs are copied first, then the module's own pointer for the output is aimed
            // at the input's buffer. The module now overwrites the samples it reads, so a routine
            // that writes a sample before it has finished reading that input there gives a
            // different result.
            copy_inputs(*reference, *shared, kSamples);
            *static_cast<float**>(shared->ports().slot(out).description.variable_address) = shared->buffer(in);
            shared->process(0, kSamples);
            // The shared instance's output landed in its input buffer, so that buffer is compared
            // with the reference's separate output.
            if (std::memcmp(shared->buffer(in), reference->buffer(out), sizeof(float) * kSamples) != 0)
                fail("with output slot " + std::to_string(out) + " given the buffer of input slot " +
                     std::to_string(in) + ", the output differs from separate buffers");
        }
    }
}

}  // namespace sehost::validate
