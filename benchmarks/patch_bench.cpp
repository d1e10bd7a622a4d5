// What a patch costs our host: patches of 10, 100 and 1000 instances of
// every module in the build's list that has an audio input and an audio
// output, as a chain (each feeding the next, first output to first input)
// and as a fan-out (one feeding all the others), run block by block at 1024
// samples, awake (a streaming source) and asleep (a constant source: every
// module counts one block and sleeps). Next to them, the same instances'
// process calls alone, made directly, and the start-up of a chain (making,
// sizing and opening every instance) of 100 to 10 000, and the two timed
// in pairs (awake_vs_alone), the figure for the overhead. Reported per
// instance per block (per instance for the start-up); the goals at 1024
// samples on x86_64: an asleep instance costs the host at most 20 ns, an
// awake one's host overhead is at most 5 % of its process time, and the
// start-up grows linearly. Allocations made while the patch runs are
// counted too: memory grows with the connections, not with the blocks.
//
// --benchmark_filter=tiltbias/ runs one module's.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "patch.h"
#include "patch_bench_modules.h"
#include "plugin_library.h"
#include "sample_time_reporter.h"

namespace {

std::atomic<int64_t> g_allocations{0};

constexpr int32_t kBlock = 1024;
enum Shape { kChain, kFanOut };

// A module of the list, loaded once, with the slots a patch joins.
struct Subject {
    std::string name;
    std::unique_ptr<host::PluginLibrary> library;
    int32_t pins = 0;                 // the slots it opens with
    int32_t input = -1, output = -1;  // its first audio input and output
    std::vector<int32_t> other_inputs;  // the audio inputs held at their defaults
};

// Answers null for a module without an audio input or output.
std::unique_ptr<Subject> subject_of(const PatchBenchModule& module) {
    auto subject = std::make_unique<Subject>();
    subject->name = module.name;
    subject->library = host::PluginLibrary::load(module.plugin);
    host::Instance probe(subject->library->entries());
    probe.open();
    const auto inputs = probe.ports().of(SESlotRole::audio_input);
    const auto outputs = probe.ports().of(SESlotRole::audio_output);
    if (inputs.empty() || outputs.empty()) return nullptr;
    subject->pins = probe.pin_count();
    subject->input = inputs.front()->slot;
    subject->output = outputs.front()->slot;
    for (size_t k = 1; k < inputs.size(); ++k) subject->other_inputs.push_back(inputs[k]->slot);
    return subject;
}

host::PatchSpec spec_of(const Subject& subject, Shape shape, int instances) {
    host::PatchSpec spec;
    const host::ModuleEntries& entries = subject.library->entries();
    for (int m = 0; m < instances; ++m) {
        host::PatchModule module;
        module.id = subject.name + std::to_string(m);
        module.pin_count = subject.pins;
        module.make = [&entries](HostCallback callback, void* host_ptr) {
            return static_cast<SEMod_struct_base2*>(entries.make_module(0, SE_AUDIO_MODULE_TYPE, callback, host_ptr));
        };
        spec.modules.push_back(module);
    }
    for (int m = 1; m < instances; ++m)
        spec.connections.push_back({{shape == kChain ? m - 1 : 0, subject.output}, {m, subject.input}});
    return spec;
}

// The patch with its source: noise streaming into the first input, or a constant held there.
std::unique_ptr<host::Patch> patch_of(const Subject& subject, Shape shape, int instances, bool awake) {
    auto patch = std::make_unique<host::Patch>(spec_of(subject, shape, instances), 48000.0f, kBlock);
    host::Instance& first = patch->instance(0);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int32_t i = 0; i < kBlock; ++i) first.buffer(subject.input)[i] = awake ? noise(random) : 0.25f;
    first.post_pin_state(subject.input, awake ? STATE_STREAMING : STATE_STATIC, 0);
    // The other inputs at their defaults, held; told once.
    for (int m = 0; m < instances; ++m)
        for (const int32_t slot : subject.other_inputs) patch->instance(m).post_pin_state(slot, STATE_STATIC, 0);
    for (int warm = 0; warm < 3; ++warm) patch->run(kBlock);
    return patch;
}

void run_patch(benchmark::State& state, const Subject& subject, Shape shape, bool awake) {
    const int instances = static_cast<int>(state.range(0));
    auto patch = patch_of(subject, shape, instances, awake);
    int asleep = 0;
    for (int m = 0; m < instances; ++m) asleep += patch->instance(m).sleeping() ? 1 : 0;
    const int64_t allocations = g_allocations.load();
    for (auto _ : state) {
        patch->run(kBlock);
        benchmark::ClobberMemory();
    }
    state.counters["allocations_per_block"] =
        static_cast<double>(g_allocations.load() - allocations) / static_cast<double>(state.iterations());
    state.counters["asleep"] = asleep;
    state.counters["ns_per_instance_block"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * instances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each instance's routine and object, in run order, gathered beforehand:
// nothing between the calls but the loop.
struct AloneCall {
    ProcessEntry entry;
    void* object;
};
std::vector<AloneCall> alone_calls(host::Patch& patch) {
    std::vector<AloneCall> calls;
    for (const int m : patch.order()) {
        SEMod_struct_base2* record = patch.instance(m).record();
        calls.push_back({record->process_ptr, record->object});
    }
    return calls;
}
void call_alone(const std::vector<AloneCall>& calls) {
    for (const AloneCall& call : calls) call.entry(call.object, 0, kBlock);
    benchmark::ClobberMemory();
}

// The same instances' process routines, called directly over the patch's buffers: their work alone.
void process_alone(benchmark::State& state, const Subject& subject, Shape shape) {
    const int instances = static_cast<int>(state.range(0));
    auto patch = patch_of(subject, shape, instances, true);
    const std::vector<AloneCall> calls = alone_calls(*patch);
    for (auto _ : state) call_alone(calls);
    state.counters["ns_per_instance_block"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * instances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The host's overhead awake, measured in pairs: each iteration times one
// block of the patch and then the same instances' process calls alone
// (as process_alone makes them), so that a machine whose speed wanders
// (a shared virtual machine) slows both alike. Reports both per instance
// per block and the overhead in per cent of the calls alone.
void awake_vs_alone(benchmark::State& state, const Subject& subject, Shape shape) {
    using Clock = std::chrono::steady_clock;
    const int instances = static_cast<int>(state.range(0));
    auto patch = patch_of(subject, shape, instances, true);
    const std::vector<AloneCall> calls = alone_calls(*patch);
    Clock::duration in_patch{}, alone{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        patch->run(kBlock);
        benchmark::ClobberMemory();
        const Clock::time_point between = Clock::now();
        call_alone(calls);
        in_patch += between - start;
        alone += Clock::now() - between;
    }
    const double blocks = static_cast<double>(state.iterations()) * instances;
    const double patch_ns = std::chrono::duration<double, std::nano>(in_patch).count();
    const double alone_ns = std::chrono::duration<double, std::nano>(alone).count();
    state.counters["awake_ns"] = patch_ns / blocks;
    state.counters["alone_ns"] = alone_ns / blocks;
    state.counters["overhead_pct"] = alone_ns > 0 ? 100.0 * (patch_ns - alone_ns) / alone_ns : 0.0;
}

// Making, sizing and opening a chain, and closing it: linear when each
// instance costs the same whatever the chain's length.
void start_up(benchmark::State& state, const Subject& subject) {
    const int instances = static_cast<int>(state.range(0));
    const host::PatchSpec spec = spec_of(subject, kChain, instances);
    for (auto _ : state) {
        host::Patch patch(spec, 48000.0f, kBlock);
        benchmark::DoNotOptimize(patch.order().data());
    }
    state.counters["per_instance"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * instances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// Every allocation of the process, counted.
void* operator new(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
    static std::vector<std::unique_ptr<Subject>> subjects;
    for (const PatchBenchModule& module : kPatchBenchModules)
        if (auto subject = subject_of(module)) subjects.push_back(std::move(subject));
    for (const auto& owned : subjects) {
        const Subject* subject = owned.get();
        for (const auto& [shape, name] : {std::pair<Shape, const char*>{kChain, "chain"}, {kFanOut, "fan_out"}}) {
            const std::string prefix = subject->name + "/" + name;
            for (const bool awake : {true, false})
                benchmark::RegisterBenchmark((prefix + (awake ? "/awake" : "/asleep")).c_str(),
                                             [subject, shape = shape, awake](benchmark::State& s) { run_patch(s, *subject, shape, awake); })
                    ->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((prefix + "/process_alone").c_str(),
                                         [subject, shape = shape](benchmark::State& s) { process_alone(s, *subject, shape); })
                ->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((prefix + "/awake_vs_alone").c_str(),
                                         [subject, shape = shape](benchmark::State& s) { awake_vs_alone(s, *subject, shape); })
                ->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark((subject->name + "/start_up").c_str(),
                                     [subject](benchmark::State& s) { start_up(s, *subject); })
            ->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
    }
    SampleTimeReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
