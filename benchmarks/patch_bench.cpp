// What a patch costs our host: patches of 10, 100 and 1000 tiltbias
// instances, as a chain (each feeding the next) and as a fan-out (one
// feeding all the others), run block by block at 1024 samples, awake (a
// streaming source) and asleep (a constant source: every module counts one
// block and sleeps). Next to them, the same instances' process calls alone,
// made directly. Reported per instance per block; the goals at 1024 samples
// on x86_64: an asleep instance costs the host at most 20 ns, and an awake
// one's host overhead is at most 5 % of its process time. Allocations made
// while the patch runs are counted too: memory grows with the connections,
// not with the blocks.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "Module.h"  // tiltbias
#include "patch.h"
#include "sample_time_reporter.h"

namespace {

std::atomic<int64_t> g_allocations{0};

constexpr int32_t kBlock = 1024;
enum Shape { kChain, kFanOut };

sehost::PatchSpec spec_of(Shape shape, int instances) {
    sehost::PatchSpec spec;
    for (int m = 0; m < instances; ++m) {
        sehost::PatchModule module;
        module.id = "t" + std::to_string(m);
        module.make = [](HostCallback callback, void* host_ptr) { return (new Module(callback, host_ptr))->getAeffect(); };
        module.pin_count = 4;
        spec.modules.push_back(module);
    }
    // Slots: Signal 0, Gain 1, Shift 2, Output 3.
    for (int m = 1; m < instances; ++m) spec.connections.push_back({{shape == kChain ? m - 1 : 0, 3}, {m, 0}});
    return spec;
}

// The patch with its source: noise streaming into the first Signal, or a constant held there.
std::unique_ptr<sehost::Patch> patch_of(Shape shape, int instances, bool awake) {
    auto patch = std::make_unique<sehost::Patch>(spec_of(shape, instances), 48000.0f, kBlock);
    sehost::Instance& first = patch->instance(0);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int32_t i = 0; i < kBlock; ++i) first.buffer(0)[i] = awake ? noise(random) : 0.25f;
    first.post_pin_state(0, awake ? STATE_STREAMING : STATE_STATIC, 0);
    // The other inputs: Gain and Shift at their defaults, held; told once.
    for (int m = 0; m < instances; ++m)
        for (int32_t slot : {1, 2}) patch->instance(m).post_pin_state(slot, STATE_STATIC, 0);
    for (int warm = 0; warm < 3; ++warm) patch->run(kBlock);
    return patch;
}

void run_patch(benchmark::State& state, Shape shape, bool awake) {
    const int instances = static_cast<int>(state.range(0));
    auto patch = patch_of(shape, instances, awake);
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

// The same instances' process routines, called directly over the patch's buffers: their work alone.
void process_alone(benchmark::State& state, Shape shape) {
    const int instances = static_cast<int>(state.range(0));
    auto patch = patch_of(shape, instances, true);
    for (auto _ : state) {
        for (const int m : patch->order()) patch->instance(m).process(0, kBlock);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_instance_block"] = benchmark::Counter(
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
    for (const auto& [shape, name] : {std::pair<Shape, const char*>{kChain, "chain"}, {kFanOut, "fan_out"}}) {
        for (const bool awake : {true, false})
            benchmark::RegisterBenchmark((std::string(name) + (awake ? "/awake" : "/asleep")).c_str(),
                                         [shape = shape, awake](benchmark::State& s) { run_patch(s, shape, awake); })
                ->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string(name) + "/process_alone").c_str(),
                                     [shape = shape](benchmark::State& s) { process_alone(s, shape); })
            ->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
    }
    SampleTimeReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
