/*
 * Measures how long a plug-in takes per sample by calling its process entry in timed batches. The
 * block size is checked first and then sizes the buffers; the audio inputs are filled once and
 * marked streaming, and one untimed run delivers those states. A calibration loop then settles how
 * many calls make a batch, and 15 batches give the median reported.
 */
#include "bench_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>

#include "common/emulation.h"
#include "common/exit_status.h"
#include "common/interrupt.h"
#include "common/numbers.h"
#include "common/random.h"
#include "common/run_job.h"
#include "common/host_library.h"

namespace sehost {

CLI::App* BenchCommand::add_to(CLI::App& app) {
    CLI::App* bench = app.add_subcommand("bench", "time a plug-in's process entry as the host calls it");
    bench->add_option("plugin", plugin, "plug-in file")->required();
    bench->add_option("--block", block, "block size in samples, 1 to 65536 (default 1024)");
    return bench;
}

int BenchCommand::run(std::ostream& out, std::ostream& err) const {
    return run_job(err, [&] {
        check_bounds("--block", block, 1, 1 << 16);
        std::unique_ptr<PluginLibrary> library = PluginLibrary::load(plugin);
        InstanceOptions options;
        options.buffer_samples = block;
        Instance instance(library->entries(), options);
        instance.set_block_size(block);
        instance.open();
        // A fixed seed, so that repeated runs time the same input.
        Xorshift32 random(1);
        for (const Port* port : instance.ports().of(SESlotRole::audio_input)) {
            // Values run from -1.0 to 1.0 in steps of 0.0001: a remainder of 0 gives -1.0 and
            // 15000 gives 0.5.
            for (int32_t i = 0; i < block; ++i)
                instance.buffer(port->slot)[i] = static_cast<float>(static_cast<int32_t>(random.next() % 20001) - 10000) / 10000.0f;
            instance.post_pin_state(port->slot, STATE_STREAMING, 0);
        }
        instance.run(block);  // the states reach the module: the full routine runs

        // Enough calls per repetition for about 20 ms, then the median of 15 repetitions.
        int64_t calls = 1;
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            for (int64_t i = 0; i < calls; ++i) instance.process(0, block);
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(20) || calls > (int64_t{1} << 30)) break;
            calls *= 2;
        }
        std::vector<double> ns_per_sample;
        for (int repetition = 0; repetition < 15; ++repetition) {
            // Polled between batches and before the clock starts, so its cost stays out of the
            // measured time.
            stop_if_interrupted();
            const auto start = std::chrono::steady_clock::now();
            for (int64_t i = 0; i < calls; ++i) instance.process(0, block);
            const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
            // Divides by all samples in the batch: 32768 calls taking 33.5 ms at 1024 samples come
            // to about 1 ns per sample.
            ns_per_sample.push_back(ns / (static_cast<double>(calls) * block));
        }
        std::sort(ns_per_sample.begin(), ns_per_sample.end());
        // Index 7 of the 15 sorted values: a few batches slowed by other work leave it nearly
        // unmoved, where a mean would rise.
        const double median = ns_per_sample[ns_per_sample.size() / 2];
        char line[512];
        std::snprintf(line, sizeof line,
                      "%s: %.3f ns per sample at %d-sample blocks (median of 15 x %lld calls); %.4f %% of real time at 44.1 kHz\n",
                      plugin.c_str(), median, block, static_cast<long long>(calls), median * 44100.0 / 1e9 * 100.0);
        out << line;
        const std::string note = emulated_timing_note();
        if (!note.empty()) out << plugin << ": " << note << "\n";
        return kExitSuccess;
    });
}

}  // namespace sehost
