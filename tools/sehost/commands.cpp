/*
 * Runs three jobs on a plug-in file: printing its description, rendering repeatable test output
 * and timing its process entry. Each loads the library, builds an Instance over its entries and
 * turns a HostError into a message on err and status 1; other exceptions pass through. Rendering
 * and timing open the instance, fill the input buffers from InputGenerator and post a streaming
 * state for each audio input before the first run. The generator's state advances with each draw,
 * so the order of draws decides the rendered file.
 */
#include "commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <ostream>

#include "host_instance.h"
#include "plugin_library.h"

namespace sehost {
namespace {

std::string datatype_name(EPlugDataType type) {
    switch (type) {
    case PLUG_SHORT: return "short";
    case PLUG_BYTE: return "byte";
    case PLUG_AUDIO: return "audio";
    case PLUG_FLOAT: return "float";
    case PLUG_INT: return "int";
    default: return "type " + std::to_string(static_cast<int32_t>(type));
    }
}

std::string direction_name(EDirection direction) {
    switch (direction) {
    case DIR_IN: return "in";
    case DIR_OUT: return "out";
    default: return "direction " + std::to_string(static_cast<int32_t>(direction));
    }
}

void print_description(const std::string& path, const ModuleEntries& entries, std::ostream& out) {
    const ModuleDescription module = describe_module(entries);
    out << path << "\n";
    out << "  name:  " << module.name << "\n";
    out << "  id:    " << module.id << "\n";
    out << "  about: " << module.about << "\n";
    out << "  sdk:   " << module.sdk_version << "\n";

    Instance instance(entries);
    const std::vector<PinDescription> pins = instance.descriptions();
    // 4 is the width of the heading "name", so the column fits the heading even when the pin names
    // are shorter; the 2 added below is the gap to the next column.
    size_t name_width = 4;
    for (const PinDescription& pin : pins) name_width = std::max(name_width, pin.name.size());
    out << "  pins:\n";
    out << "    " << std::left << std::setw(3) << "#" << std::setw(static_cast<int>(name_width) + 2) << "name"
        << std::setw(5) << "dir" << std::setw(7) << "type" << std::setw(9) << "default"
        << "extra\n";
    for (const PinDescription& pin : pins) {
        out << "    " << std::setw(3) << pin.description_index << std::setw(static_cast<int>(name_width) + 2)
            << pin.name << std::setw(5) << direction_name(pin.direction) << std::setw(7)
            << datatype_name(pin.datatype) << std::setw(9) << (pin.default_value.empty() ? "-" : pin.default_value)
            << (pin.datatype_extra.empty() ? "-" : pin.datatype_extra) << "\n";
    }
}

// A small reproducible generator (xorshift32): the same stream on every target.
class InputGenerator {
public:
    // Zero is a fixed point of xorshift: a state of 0 would yield 0 for ever, so seed 0 becomes 1
    // and gives the same stream as seed 1.
    explicit InputGenerator(uint32_t seed) : state_(seed != 0 ? seed : 1) {}

    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

    // Every float class: specials, subnormals, any bit pattern, ordinary audio values.
    float sample() {
        static const uint32_t specials[] = {
            0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0x00000001, 0x807FFFFF,
            0xBC23D70A, 0xBC23D70B, 0x3F800800, 0xBF800000, 0x3F800000, 0x41C80000, 0x7F7FFFFF,
        };
        // The low two bits of one draw choose the class: about a quarter specials, a quarter raw
        // bit patterns, half ordinary values. The special is picked from bits 8 and up, so the
        // index does not reuse the bits just tested, and only the other cases draw a second
        // number.
        const uint32_t pick = next();
        uint32_t bits;
        switch (pick % 4) {
        case 0: bits = specials[(pick >> 8) % (sizeof specials / sizeof specials[0])]; break;
        case 1: bits = next(); break;
        default: {
            // The cast to signed comes before the subtraction so the result can go negative: a
            // remainder of 0 gives -2.0, 25000 gives 0.5 and 40000 gives 2.0, in steps of 0.0001.
            const float value = static_cast<float>(static_cast<int32_t>(next() % 40001) - 20000) / 10000.0f;
            std::memcpy(&bits, &value, sizeof bits);
        }
        }
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    uint32_t state_;
};

}  // namespace

int run_info(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err) {
    int status = 0;
    for (const std::string& path : paths) {
        // The try sits inside the loop so that a file that fails to load sets the status and the
        // remaining paths are still printed.
        try {
            std::unique_ptr<PluginLibrary> library = PluginLibrary::load(path);
            print_description(path, library->entries(), out);
        } catch (const HostError& error) {
            err << "sehost: " << error.what() << "\n";
            status = 1;
        }
    }
    return status;
}

int run_vectors(const VectorsOptions& options, std::ostream& out, std::ostream& err) {
    try {
        std::unique_ptr<PluginLibrary> library = PluginLibrary::load(options.plugin);
        // Declared after the library, so destroyed before it, while the module's code is still
        // held.
        Instance instance(library->entries());
        const std::vector<PinDescription> pins = instance.descriptions();
        instance.open();

        std::vector<int32_t> inputs;
        int32_t output = -1;
        // Both bounds matter since slot indexes the instance and pins alike. Each audio input is
        // collected, but only the first audio output is kept; -1 marks none found.
        for (int32_t slot = 0; slot < instance.pin_count() && slot < static_cast<int32_t>(pins.size()); ++slot) {
            if (pins[slot].datatype != PLUG_AUDIO) continue;
            if (pins[slot].audio_input()) inputs.push_back(slot);
            else if (output < 0) output = slot;
        }
        if (output < 0) throw HostError(options.plugin + ": the module has no audio output");

        // Blocks of varied length, every input streaming so the full routine runs throughout.
        InputGenerator generator(options.seed);
        for (int32_t slot : inputs) instance.post_pin_state(slot, STATE_STREAMING, instance.sample_clock());
        std::vector<float> rendered;
        rendered.reserve(static_cast<size_t>(options.samples));
        while (static_cast<int32_t>(rendered.size()) < options.samples) {
            const int32_t left = options.samples - static_cast<int32_t>(rendered.size());
            // Each block is 1 to 97 samples, cut to what is still wanted and to what a buffer
            // holds: given large enough buffers, 4096 left and a remainder of 40 make 41, and 10
            // left make 10. This draw comes before the block's samples, so moving it would change
            // the whole stream.
            const int32_t length = std::min<int32_t>({left, 1 + static_cast<int32_t>(generator.next() % 97),
                                                      instance.buffer_samples()});
            for (int32_t slot : inputs)
                for (int32_t i = 0; i < length; ++i) instance.buffer(slot)[i] = generator.sample();
            instance.set_block_size(length);
            instance.run(length);
            rendered.insert(rendered.end(), instance.buffer(output), instance.buffer(output) + length);
        }

        // Which NaN an operation yields is not fixed by IEEE; every NaN is written as one pattern.
        std::ofstream file(options.output_file, std::ios::binary);
        for (float sample : rendered) {
            uint32_t bits;
            std::memcpy(&bits, &sample, sizeof bits);
            // Only a NaN differs from itself.
            if (sample != sample) bits = 0x7FC00000u;
            // Shifting out the bytes fixes little-endian order whatever the machine's own: 1.0f,
            // 0x3F800000, is written as 00 00 80 3F.
            const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                            static_cast<unsigned char>(bits >> 16),
                                            static_cast<unsigned char>(bits >> 24)};
            file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
        }
        if (!file) throw HostError(options.output_file + ": cannot write");
        out << options.plugin << ": " << rendered.size() << " samples written to " << options.output_file << "\n";
        return 0;
    } catch (const HostError& error) {
        err << "sehost: " << error.what() << "\n";
        return 1;
    }
}

int run_bench(const std::string& plugin, int32_t block, std::ostream& out, std::ostream& err) {
    try {
        std::unique_ptr<PluginLibrary> library = PluginLibrary::load(plugin);
        InstanceOptions options;
        options.buffer_samples = block;
        Instance instance(library->entries(), options);
        instance.set_block_size(block);
        instance.open();
        InputGenerator generator(1);
        for (int32_t slot = 0; slot < instance.pin_count(); ++slot) {
            if (!instance.slot(slot).description.audio_input()) continue;
            for (int32_t i = 0; i < block; ++i)
                instance.buffer(slot)[i] = static_cast<float>(static_cast<int32_t>(generator.next() % 20001) - 10000) / 10000.0f;
            instance.post_pin_state(slot, STATE_STREAMING, 0);
        }
        instance.run(block);  // the states reach the module: the full routine runs

        // Enough calls per repetition for about 20 ms, then the median of 15 repetitions.
        int64_t calls = 1;
        // Doubles calls until one batch takes over 20 ms: at 1 microsecond a call, 16384 calls
        // take about 16 ms and 32768 about 33 ms, so it stops at 32768. The limit on calls ends
        // the loop even if the clock shows next to nothing.
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            for (int64_t i = 0; i < calls; ++i) instance.process(0, block);
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(20) || calls > (int64_t{1} << 30)) break;
            calls *= 2;
        }
        std::vector<double> ns_per_sample;
        for (int repetition = 0; repetition < 15; ++repetition) {
            const auto start = std::chrono::steady_clock::now();
            for (int64_t i = 0; i < calls; ++i) instance.process(0, block);
            const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
            ns_per_sample.push_back(ns / (static_cast<double>(calls) * block));
        }
        std::sort(ns_per_sample.begin(), ns_per_sample.end());
        const double median = ns_per_sample[ns_per_sample.size() / 2];
        char line[256];
        // The share is the time spent per second of audio: 10 ns per sample times 44100 is 441000
        // ns, or 0.0441 % of a second.
        std::snprintf(line, sizeof line,
                      "%s: %.3f ns per sample at %d-sample blocks (median of 15 x %lld calls); %.4f %% of real time at 44.1 kHz\n",
                      plugin.c_str(), median, block, static_cast<long long>(calls), median * 44100.0 / 1e9 * 100.0);
        out << line;
        return 0;
    } catch (const HostError& error) {
        err << "sehost: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace sehost
