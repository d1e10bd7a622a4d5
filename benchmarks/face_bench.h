// What every face's benchmark shares: buffers on cache lines of their own
// (as our host's are, and as DAWs give them), noise, the module's own
// process entry under our host on the face's buffers (the yardstick a face
// is held to), paired timing of the two, and the table of results.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host_instance.h"
#include "plugin_library.h"
#include "sample_time_reporter.h"
#include "se_samples.h"

namespace facebench {

// A module of the build: its name, its plug-in file, and its binary in the format benchmarked.
struct BenchModule {
    const char* name;
    const char* plugin;
    const char* binary;
};

inline std::shared_ptr<float> aligned(const std::vector<float>& from, int32_t count) {
    std::shared_ptr<float> p = seSharedSamples(static_cast<size_t>(count));
    std::copy(from.begin(), from.begin() + std::min<ptrdiff_t>(count, static_cast<ptrdiff_t>(from.size())), p.get());
    return p;
}

inline void fill_noise(std::vector<float>& buffer, int32_t count, std::mt19937& random) {
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    buffer.resize(static_cast<size_t>(count));
    for (float& x : buffer) x = audio(random);
}

// The module's process entry under our host, on a face's buffers: a bus's
// pin streams from (or writes into) the bus's buffer, a control is static
// at its default in a buffer of its own, as in the face. `inputs` and
// `outputs` name the face's audio buses, whose buffers `in` and `out` are.
struct Entry {
    Entry(const BenchModule& m, const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
          const std::vector<std::shared_ptr<float>>& in, const std::vector<std::shared_ptr<float>>& out, int32_t count)
        : count_(count) {
        library = host::PluginLibrary::load(m.plugin);
        if (library == nullptr) return;
        // As many slots as the face opens: a repeating input's copies are buses.
        host::InstanceOptions options;
        options.buffer_samples = count;
        options.pin_count = static_cast<int32_t>(inputs.size() + outputs.size());
        for (const host::PinDescription& pin : host::Instance(library->entries()).descriptions())
            if (pin.audio_side() && (pin.value_pin() || (pin.audio_input() && !named(inputs, pin.name)))) ++*options.pin_count;
        {
            // Where the slots fall (the same at every open), to give each bus's pin the bus's buffer.
            host::Instance layout(library->entries(), options);
            layout.open();
            const auto share = [&](SESlotRole kind, const std::vector<std::string>& names,
                                   const std::vector<std::shared_ptr<float>>& buffers) {
                for (const host::Port* port : layout.ports().of(kind))
                    for (size_t b = 0; b < names.size(); ++b)
                        if (names[b] == port->name() && buffers[b] != nullptr)
                            options.slot_buffers.emplace_back(port->slot, buffers[b]);
            };
            share(SESlotRole::audio_input, inputs, in);
            share(SESlotRole::audio_output, outputs, out);
        }
        instance = std::make_unique<host::Instance>(library->entries(), options);
        instance->open();
        for (const host::Port* port : instance->ports().of(SESlotRole::audio_input)) {
            const bool bus = named(inputs, port->name());
            if (!bus) {
                float* buffer = instance->buffer(port->slot);
                const double held = port->description.hasDefault() ? port->description.default_number.value : 0.0;
                std::fill(buffer, buffer + count, static_cast<float>(held));
            }
            instance->post_pin_state(port->slot, bus ? STATE_STREAMING : STATE_STATIC, instance->sample_clock());
        }
        instance->run(count);  // delivers the states
    }
    bool ready() const { return instance != nullptr; }
    void call() { instance->process(0, count_); }
    static bool named(const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    int32_t count_;
    std::unique_ptr<host::PluginLibrary> library;
    std::unique_ptr<host::Instance> instance;
};

// Runs one call per iteration, `samples` counted each.
template <class Call>
void timeCalls(benchmark::State& state, int32_t samples, Call&& call) {
    for (auto _ : state) {
        call();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * samples);
}

// The entry and the face's call in turn, a batch of each per iteration
// (the first of the two alternating): a load on the machine that comes and
// goes falls on both alike, so their ratio holds steadier than that of
// separate runs. Counters: entry_ns, face_ns and face_per_entry.
template <class EntryCall, class FaceCall>
void timePaired(benchmark::State& state, EntryCall&& entry, FaceCall&& face) {
    using Clock = std::chrono::steady_clock;
    constexpr int kBatch = 32;  // calls a clock reading spans: a call takes tens of nanoseconds
    Clock::duration entry_time{}, face_time{};
    const auto time = [](auto&& call) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            call();
            benchmark::ClobberMemory();
        }
        return Clock::now() - start;
    };
    bool entry_first = false;
    for (auto _ : state) {
        entry_first = !entry_first;
        if (entry_first) entry_time += time(entry);
        face_time += time(face);
        if (!entry_first) entry_time += time(entry);
    }
    const double calls = static_cast<double>(state.iterations()) * kBatch;
    const double entry_ns = std::chrono::duration<double, std::nano>(entry_time).count() / calls;
    const double face_ns = std::chrono::duration<double, std::nano>(face_time).count() / calls;
    state.counters["entry_ns"] = entry_ns;
    state.counters["face_ns"] = face_ns;
    state.counters["face_per_entry"] = entry_ns > 0 ? face_ns / entry_ns : 0.0;
}

// The table every face's benchmark prints after Google Benchmark's:
// per module and block, the entry's and the face's time per sample apart,
// their ratio, and the paired ratio; then a sleeping call's cost. The
// benchmarks are named <module>/our_host, <module>/<face>_process,
// <module>/<face>_vs_entry (at 64 and 1024) and <module>/<face>_asleep.
class Reporter : public SampleTimeReporter {
public:
    Reporter(std::string face, std::vector<BenchModule> modules) : face_(std::move(face)), modules_(std::move(modules)) {}
    // Keeps each paired run's ratio (the median's, with repetitions).
    void ReportRuns(const std::vector<Run>& runs) override {
        SampleTimeReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto ratio = run.counters.find("face_per_entry");
            if (ratio == run.counters.end()) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || run.run_type != Run::RT_Aggregate) paired_[run.run_name.str()] = ratio->second.value;
        }
    }
    void printSummary() const override {
        std::printf("\n%-10s %6s %12s %12s %11s %14s\n", "module", "block", "entry ns/smp", (face_ + " ns/smp").c_str(),
                    (face_ + "/entry").c_str(), "paired ratio");
        for (const BenchModule& m : modules_)
            for (int size : {64, 1024}) {
                const std::string at = "/" + std::to_string(size);
                const double entry = ns_per_sample(std::string(m.name) + "/our_host" + at);
                const double face = ns_per_sample(std::string(m.name) + "/" + face_ + "_process" + at);
                const auto paired = paired_.find(std::string(m.name) + "/" + face_ + "_vs_entry" + at);
                const double ratio = paired != paired_.end() ? paired->second : 0.0;
                if (!allRan({entry, face}) && !allRan({ratio})) continue;
                std::printf("%-10s %6d %12.4f %12.4f %10.3fx %13.3fx\n", m.name, size, entry, face,
                            allRan({entry, face}) ? face / entry : 0.0, ratio);
            }
        std::printf("\n%-10s %22s\n", "module", "asleep ns per call");
        for (const BenchModule& m : modules_) {
            const double asleep = ns_per_sample(std::string(m.name) + "/" + face_ + "_asleep");
            if (!allRan({asleep})) continue;
            std::printf("%-10s %22.1f\n", m.name, asleep);
        }
    }

private:
    std::string face_;
    std::vector<BenchModule> modules_;
    std::map<std::string, double> paired_;
};

}  // namespace facebench
