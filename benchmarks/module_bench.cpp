// Speed of every module's full routine, called by our host through the
// instance's process entry exactly as the host application calls it,
// against (a) a plain scalar loop at -O2 and (b) the best loop the compiler
// makes of the same arithmetic for this CPU. Also: what a sleeping instance
// costs the host per block.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host_instance.h"
#include "plugin_library.h"
#include "SEKernel.h"
#include "bench_modules.h"
#include "sample_time_reporter.h"

namespace {

const int kSizes[] = {64, 256, 1024, 4096};

void fill_audio(float* buffer, int32_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    for (int32_t i = 0; i < count; ++i) buffer[i] = audio(random);
}

// An opened instance of the plug-in with audio on every audio input. The
// yardstick loops run over the same host buffers as the module, so that all
// three are measured on one memory layout.
std::unique_ptr<host::Instance> audio_instance(const host::PluginLibrary& library, int32_t count) {
    auto instance = std::make_unique<host::Instance>(library.entries());
    instance->open();
    for (const host::Port* port : instance->ports().of(SESlotRole::audio_input))
        fill_audio(instance->buffer(port->slot), count, 1 + port->slot);
    return instance;
}

void module_routine(benchmark::State& state, const BenchModule* subject) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    auto library = host::PluginLibrary::load(subject->file);
    auto instance = audio_instance(*library, count);
    for (auto _ : state) {
        instance->process(0, count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

std::vector<const host::Port*> audio(const host::Instance& instance, SESlotRole kind) {
    return instance.ports().of(kind);
}

// The same with the first output written over the first input's buffer
// (its variable pointed there): the in-place path. The other inputs hold
// 1.0, so that samples rewritten millions of times stay normal numbers
// (repeated scaling by random factors would sink them into subnormals and
// time those instead).
void module_in_place(benchmark::State& state, const BenchModule* subject) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    auto library = host::PluginLibrary::load(subject->file);
    auto instance = audio_instance(*library, count);
    const auto inputs = audio(*instance, SESlotRole::audio_input);
    const auto outputs = audio(*instance, SESlotRole::audio_output);
    for (size_t k = 1; k < inputs.size(); ++k)
        std::fill(instance->buffer(inputs[k]->slot), instance->buffer(inputs[k]->slot) + count, 1.0f);
    *static_cast<float**>(outputs.at(0)->description.variable_address) = instance->buffer(inputs.at(0)->slot);
    for (auto _ : state) {
        instance->process(0, count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// A yardstick over the module's own buffers: its inputs (a parameter as a
// buffer holding its default) and audio outputs in slot order.
void reference_loop(benchmark::State& state, const BenchModule* subject, Yardstick kernel) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    auto library = host::PluginLibrary::load(subject->file);
    auto instance = audio_instance(*library, count);
    std::vector<const float*> in;
    std::vector<float*> out;
    std::vector<std::vector<float>> parameters;
    parameters.reserve(instance->ports().slots());
    for (const host::Port& port : instance->ports().all()) {
        if (port.kind == SESlotRole::audio_input) in.push_back(instance->buffer(port.slot));
        if (port.kind != SESlotRole::control_input) continue;
        parameters.emplace_back(static_cast<size_t>(count), static_cast<float>(instance->value(port.slot)));
        in.push_back(parameters.back().data());
    }
    for (const host::Port* port : audio(*instance, SESlotRole::audio_output)) out.push_back(instance->buffer(port->slot));
    for (auto _ : state) {
        kernel(out.data(), in.data(), count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// An instance whose inputs all went steady: after its one counting block it
// sleeps, and every further block costs the host only its own work.
void sleeping_instance(benchmark::State& state, const BenchModule* subject) {
    auto library = host::PluginLibrary::load(subject->file);
    host::Instance instance(library->entries());
    instance.open();
    instance.set_block_size(1024);
    for (const host::Port* port : instance.ports().of(SESlotRole::audio_input))
        instance.post_pin_state(port->slot, STATE_STEADY, 0);
    instance.run(2048);
    const int64_t calls_before = instance.process_calls();
    for (auto _ : state) instance.run(1024);
    state.counters["process_calls"] = static_cast<double>(instance.process_calls() - calls_before);
    state.counters["sleeping"] = instance.sleeping() ? 1 : 0;
}

// Prints the usual table, then each module's time per sample and its ratio to (b).
class RatioReporter : public SampleTimeReporter {
public:
    void printSummary() const override {
        std::printf("\nthe modules' loops on this CPU: %s\n", seIsaName(seKernelIsa()));
        std::printf("\n%-10s %6s %14s %14s %14s %10s %10s\n", "module", "block", "module ns/smp", "(a) ns/smp",
                    "(b) ns/smp", "module/(b)", "(a)/(b)");
        for (const BenchModule& s : kModules) {
            if (s.plain == nullptr) continue;
            for (int size : kSizes) {
                const std::string suffix = "/" + std::to_string(size);
                const double m = ns_per_sample(std::string(s.name) + "/module" + suffix);
                const double a = ns_per_sample(std::string(s.name) + "/a_plain_O2" + suffix);
                const double b = ns_per_sample(std::string(s.name) + "/b_best_native" + suffix);
                if (!allRan({m, a, b})) continue;
                std::printf("%-10s %6d %14.4f %14.4f %14.4f %9.2fx %9.2fx\n", s.name, size, m, a, b, m / b, a / b);
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (const BenchModule& s : kModules) {
        const std::string name = s.name;
        for (int size : kSizes) {
            benchmark::RegisterBenchmark((name + "/module").c_str(), module_routine, &s)->Arg(size);
            if (s.plain == nullptr) continue;
            benchmark::RegisterBenchmark((name + "/module_in_place").c_str(), module_in_place, &s)->Arg(size);
            benchmark::RegisterBenchmark((name + "/a_plain_O2").c_str(), reference_loop, &s, s.plain)->Arg(size);
            benchmark::RegisterBenchmark((name + "/b_best_native").c_str(), reference_loop, &s, s.native)->Arg(size);
        }
        benchmark::RegisterBenchmark((name + "/sleeping_instance_per_1024_block").c_str(), sleeping_instance, &s);
    }

    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
