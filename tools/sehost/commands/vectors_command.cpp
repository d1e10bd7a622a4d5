/*
 * Plays seeded pseudo-random input through a plug-in and stores its audio and value outputs as raw
 * 32-bit floats, so that the results of two builds can be compared byte for byte. add_to binds the
 * options to the struct's fields, which run reads after parsing. run works in blocks of random
 * length: it fills the inputs, sometimes moves parameters, runs the block and appends the outputs
 * to a buffer in memory, written out only after the last block. One generator drives all of this,
 * so changing the order of its draws changes the file for the same seed.
 */
#include "vectors_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include <ostream>

#include "common/exit_status.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/random.h"
#include "common/run_job.h"
#include "common/host_library.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace sehost {

CLI::App* VectorsCommand::add_to(CLI::App& app) {
    CLI::App* vectors = app.add_subcommand(
        "vectors", "run a plug-in over reproducible inputs of every float class, its parameters moved across their "
                   "ranges, and save every output (value outputs too) as raw floats (for comparisons across targets)");
    // CLI11 keeps references to these fields and fills them while parsing, so this object must
    // stay in place until the parse is over.
    vectors->add_option("plugin", plugin, "plug-in file")->required();
    vectors->add_option("-o,--output", output, "file for the output samples; - for standard output")->required();
    vectors->add_option("--seed", seed, "seed of the input generator");
    vectors->add_option("--samples", samples, "samples per input, 1 to 1048576");
    return vectors;
}

int VectorsCommand::run(std::ostream& out, std::ostream& err) const {
    return run_job(err, [&] {
        // Refused before any file or library is touched; 1 << 20 is the 1048576 named in the
        // option's help.
        check_bounds("--samples", samples, 1, 1 << 20);
        const bool to_stdout = output == "-";  // as for render: standard output
        // A target that cannot be written is reported here, before the plug-in is loaded and run.
        if (!to_stdout) check_writable(output);
        // Declared before the instance, which is built from its entries: locals are destroyed in
        // reverse order, so the library goes last.
        std::unique_ptr<PluginLibrary> library = PluginLibrary::load(plugin);
        Instance instance(library->entries());
        instance.open();
        const std::vector<const Port*> inputs = instance.ports().of(SESlotRole::audio_input);
        const std::vector<const Port*> outputs = instance.ports().of(SESlotRole::audio_output);
        if (outputs.empty()) throw HostError(plugin + ": the module has no audio output");

        // Every value output the module writes, reported after each block.
        std::vector<int32_t> value_outputs;
        for (const Port* port : instance.ports().of(SESlotRole::value_output))
            if (port->description.variable_address != nullptr) value_outputs.push_back(port->slot);
        // The values each parameter is moved across: its default, its
        // range's ends, middle and beyond, zero, ±1 and not a number.
        struct Moved {
            int32_t slot;
            std::vector<double> values;
        };
        std::vector<Moved> parameters;
        for (const Port* port : instance.ports().of(SESlotRole::control_input)) {
            if (port->description.variable_address == nullptr) continue;
            const SEPinDescription& pin = port->description;
            Moved moved{port->slot, {0.0, -1.0, 1.0, std::numeric_limits<double>::quiet_NaN()}};
            if (pin.hasDefault()) moved.values.push_back(pin.default_number.value);
            if (pin.range.given && pin.range.ok) {
                // A range of 0 to 10 adds 0, 10, 5, -10 and 20, the last two lying one whole span
                // outside it.
                const double low = pin.range.low, high = pin.range.high, span = high - low;
                for (double v : {low, high, low + span / 2, low - span, high + span}) moved.values.push_back(v);
            }
            parameters.push_back(moved);
        }

        // Blocks of varied length, every input streaming so the full routine
        // runs throughout; now and then a parameter moves, at a block's start.
        Xorshift32 random(seed);
        for (const Port* port : inputs) instance.post_pin_state(port->slot, STATE_STREAMING, instance.sample_clock());
        std::string bytes;
        bytes.reserve(static_cast<size_t>(samples) * 4 * outputs.size());
        for (int32_t done = 0; done < samples;) {
            // The shortest of what is left, a drawn 1 to 97 and the instance's buffer: with 10
            // samples left and a draw of 60, the block has at most 10.
            const int32_t length = std::min<int32_t>(
                {samples - done, 1 + static_cast<int32_t>(random.next() % 97), instance.buffer_samples()});
            for (const Port* port : inputs)
                for (int32_t i = 0; i < length; ++i) instance.buffer(port->slot)[i] = float_of_every_class(random);
            // Each parameter costs one draw per block, and a second one when it moves, which is
            // about one block in eight. Adding a value to a list shifts which value the second
            // draw picks.
            for (const Moved& moved : parameters)
                if (random.next() % 8 == 0) instance.set_value(moved.slot, moved.values[random.next() % moved.values.size()]);
            instance.set_block_size(length);
            instance.run(length);
            // Every output, block by block, then each value output's value.
            // Which NaN an operation yields is not fixed by IEEE; every NaN
            // is written as one pattern.
            auto put = [&bytes](float sample) {
                // Shifting writes the lowest byte first whatever the machine's byte order: 1.0 is
                // 0x3F800000 and becomes 00 00 80 3F. Only a NaN differs from itself, which is
                // what the comparison below relies on.
                uint32_t bits;
                std::memcpy(&bits, &sample, sizeof bits);
                if (sample != sample) bits = 0x7FC00000u;
                for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(bits >> shift));
            };
            // Channels are not interleaved sample by sample: a block of 3 samples with two audio
            // outputs and one value output appends 3 + 3 + 1 floats, 28 bytes.
            for (const Port* port : outputs)
                for (int32_t i = 0; i < length; ++i) put(instance.buffer(port->slot)[i]);
            for (int32_t slot : value_outputs) put(static_cast<float>(instance.value(slot)));
            done += length;
        }
        // Standard output carries the samples; the report goes to standard error.
        std::ostream& report = to_stdout ? err : out;
        if (to_stdout) {
#if defined(_WIN32)
            // In text mode Windows would write each byte 0A as 0D 0A and shift the floats after
            // it. Flushing first lets text already buffered go out in the old mode.
            std::fflush(stdout);
            _setmode(_fileno(stdout), _O_BINARY);
#endif
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.flush();
        } else {
            write_file(output, bytes);
        }
        // The count covers the audio samples and also one float per block for each value output.
        report << plugin << ": " << bytes.size() / 4 << " samples of " << outputs.size() << " output(s)"
            << (value_outputs.empty() ? "" : " and " + std::to_string(value_outputs.size()) + " value output(s)")
            << " written to " << (to_stdout ? std::string("standard output") : output) << "\n";
        return kExitSuccess;
    });
}

}  // namespace sehost
