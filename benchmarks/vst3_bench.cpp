// What the VST3 face costs: each module's VST3 process() against its own
// process entry called by our host, on the same kind of buffers, at 64 and
// 1024 samples (the goal: within 1.05x at 1024); and what a call costs while
// the module sleeps (the goal: at most 30 ns).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "host_instance.h"
#include "plugin_library.h"
#include "sample_time_reporter.h"
#include "vst3_bench_modules.h"
#include "vst3_host.h"

namespace {

// One process call's record, made once: what a DAW hands over each block.
struct Block {
    Block(vst3test::Plugin& plugin, int32_t count) {
        for (auto& in : plugin.inputs) in_.push_back(in.empty() ? nullptr : in.data());
        for (auto& out : plugin.outputs) out_.push_back(out.data());
        for (float*& channel : in_) in_buses_.push_back(bus(channel));
        for (float*& channel : out_) out_buses_.push_back(bus(channel));
        data.processMode = Steinberg_Vst_ProcessModes_kRealtime;
        data.symbolicSampleSize = Steinberg_Vst_SymbolicSampleSizes_kSample32;
        data.numSamples = count;
        data.numInputs = static_cast<int32_t>(in_buses_.size());
        data.numOutputs = static_cast<int32_t>(out_buses_.size());
        data.inputs = in_buses_.data();
        data.outputs = out_buses_.data();
    }
    static Steinberg_Vst_AudioBusBuffers bus(float*& channel) {
        Steinberg_Vst_AudioBusBuffers b{};
        b.numChannels = 1;
        b.Steinberg_Vst_AudioBusBuffers_channelBuffers32 = channel != nullptr ? &channel : nullptr;
        return b;
    }
    Steinberg_Vst_ProcessData data{};

private:
    std::vector<float*> in_, out_;
    std::vector<Steinberg_Vst_AudioBusBuffers> in_buses_, out_buses_;
};

void fill_noise(std::vector<float>& buffer, int32_t count, std::mt19937& random) {
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    buffer.resize(static_cast<size_t>(count));
    for (float& x : buffer) x = audio(random);
}

// The module's process entry under our host, every audio input streaming.
void our_host(benchmark::State& state, const Vst3BenchModule* m) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    auto library = sehost::PluginLibrary::load(m->plugin);
    sehost::Instance instance(library->entries());
    instance.open();
    std::mt19937 random(1);
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    for (const sehost::Port* port : instance.ports().of(sehost::PortKind::audio_input)) {
        float* buffer = instance.buffer(port->slot);
        std::generate(buffer, buffer + count, [&] { return audio(random); });
        instance.post_pin_state(port->slot, STATE_STREAMING, instance.sample_clock());
    }
    instance.run(count);  // delivers the states
    for (auto _ : state) {
        instance.process(0, count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void vst3_process(benchmark::State& state, const Vst3BenchModule* m) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    vst3test::Library library(m->binary);
    vst3test::Plugin plugin(library, 4096, 48000.0);
    if (!plugin.ready()) return state.SkipWithError("the bundle does not load");
    std::mt19937 random(1);
    for (auto& in : plugin.inputs) fill_noise(in, count, random);
    for (auto& out : plugin.outputs) out.assign(static_cast<size_t>(count), 0.0f);
    Block block(plugin, count);
    Steinberg_Vst_IAudioProcessor* processor = plugin.processor;
    processor->lpVtbl->process(processor, &block.data);  // the first call tells the states
    for (auto _ : state) {
        processor->lpVtbl->process(processor, &block.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Every input bus without a buffer (steady silence): the module settles and
// sleeps, and a call only holds its outputs. Counted per call.
void vst3_asleep(benchmark::State& state, const Vst3BenchModule* m) {
    vst3test::Library library(m->binary);
    vst3test::Plugin plugin(library, 4096, 48000.0);
    if (!plugin.ready()) return state.SkipWithError("the bundle does not load");
    for (auto& out : plugin.outputs) out.assign(1024, 0.0f);
    Block block(plugin, 1024);
    Steinberg_Vst_IAudioProcessor* processor = plugin.processor;
    for (int i = 0; i < 64; ++i) processor->lpVtbl->process(processor, &block.data);
    for (auto _ : state) {
        processor->lpVtbl->process(processor, &block.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

class Reporter : public SampleTimeReporter {
public:
    void printSummary() const override {
        std::printf("\n%-10s %6s %12s %12s %11s\n", "module", "block", "entry ns/smp", "vst3 ns/smp", "vst3/entry");
        for (const Vst3BenchModule& m : kVst3Modules)
            for (int size : {64, 1024}) {
                const std::string at = "/" + std::to_string(size);
                const double entry = ns_per_sample(std::string(m.name) + "/our_host" + at);
                const double vst3 = ns_per_sample(std::string(m.name) + "/vst3_process" + at);
                if (!allRan({entry, vst3})) continue;
                std::printf("%-10s %6d %12.4f %12.4f %10.3fx\n", m.name, size, entry, vst3, vst3 / entry);
            }
        std::printf("\n%-10s %22s\n", "module", "asleep ns per call");
        for (const Vst3BenchModule& m : kVst3Modules) {
            const double asleep = ns_per_sample(std::string(m.name) + "/vst3_asleep");
            if (!allRan({asleep})) continue;
            std::printf("%-10s %22.1f\n", m.name, asleep);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (const Vst3BenchModule& m : kVst3Modules) {
        const std::string name = m.name;
        for (int size : {64, 1024}) {
            benchmark::RegisterBenchmark((name + "/our_host").c_str(), our_host, &m)->Arg(size);
            benchmark::RegisterBenchmark((name + "/vst3_process").c_str(), vst3_process, &m)->Arg(size);
        }
        benchmark::RegisterBenchmark((name + "/vst3_asleep").c_str(), vst3_asleep, &m);
    }
    Reporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
