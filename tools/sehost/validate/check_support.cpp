// What the checks share: instances made for the check's trace, inputs
// filled, outputs read as bits, texts looked at.
#include "check_support.h"

#include <cstring>

namespace sehost::validate {

[[noreturn]] void fail(const std::string& reason) { throw CheckFailure(reason); }

// Comparing bits rather than values tells 0.0 from -0.0 and lets a NaN equal itself; 1.0f gives
// 0x3F800000.
uint32_t bits_of(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The options are taken as given: the trace is fed only if they come from c.options(), as in
// opened().
std::unique_ptr<Instance> make(CheckContext& c, InstanceOptions options) {
    return std::make_unique<Instance>(*c.entries, std::move(options));
}

std::unique_ptr<Instance> opened(CheckContext& c, int32_t buffer_samples) {
    auto instance = make(c, c.options(buffer_samples));
    instance->open();
    return instance;
}

bool is_input(const Instance& i, int32_t slot) { return i.ports().slot(slot).kind == SESlotRole::audio_input; }
bool is_output(const Instance& i, int32_t slot) { return i.ports().slot(slot).kind == SESlotRole::audio_output; }

// Draws slot by slot, so the same generator state, pins and length give the same inputs. The
// buffers must hold at least `samples`.
void fill_audio(Instance& instance, std::mt19937& random, int32_t samples) {
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    for (int32_t slot = 0; slot < instance.pin_count(); ++slot)
        if (is_input(instance, slot))
            for (int32_t i = 0; i < samples; ++i) instance.buffer(slot)[i] = audio(random);
}

void copy_inputs(const Instance& from, Instance& to, int32_t samples) {
    // Stops at the smaller pin count, so the two instances may have been made with different
    // numbers of slots.
    for (int32_t slot = 0; slot < from.pin_count() && slot < to.pin_count(); ++slot)
        if (is_input(from, slot))
            std::memcpy(to.buffer(slot), from.buffer(slot), sizeof(float) * samples);
}

// Every output sample of the instance, slot by slot.
std::vector<uint32_t> output_bits(Instance& instance, int32_t samples) {
    std::vector<uint32_t> bits;
    for (int32_t slot = 0; slot < instance.pin_count(); ++slot) {
        if (!is_output(instance, slot)) continue;
        // Each output adds one run of `samples` entries: with two outputs of 100 samples, sample 3
        // of the second is at index 103.
        const size_t at = bits.size();
        bits.resize(at + static_cast<size_t>(samples));
        std::memcpy(bits.data() + at, instance.buffer(slot), sizeof(float) * samples);
    }
    return bits;
}

std::string printable_problem(const char* text, const char* what) {
    if (text == nullptr) return std::string(what) + " is missing (a null text)";
    // Looks at 1025 bytes at most, so an unterminated text ends the scan, while one of exactly
    // 1024 characters still passes.
    const size_t length = strnlen(text, 1025);
    if (length == 0) return std::string(what) + " is empty";
    if (length > 1024) return std::string(what) + " is longer than 1024 characters (or not terminated)";
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F)
            return std::string(what) + " holds a control character at position " + std::to_string(i);
    return "";
}

}  // namespace sehost::validate
