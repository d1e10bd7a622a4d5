// What the VST3 face costs: each module's VST3 process() against its own
// process entry called by our host, with the same inputs streaming and the
// same controls held, on the same buffers, at 64 and
// 1024 samples (the goal: within 1.05x at 1024), timed apart and in pairs
// (vst3_vs_entry, the steadier ratio); and what a call costs while the
// module sleeps (the goal: at most 30 ns).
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
#include "vst3_bench_modules.h"
#include "vst3_host.h"

namespace {

// One process call's record, made once: what a DAW hands over each block.
// The plug-in's buffers are copied into buffers on cache lines of their
// own, as our host's are (and as DAWs give them); the module's entry under
// our host may run on the same buffers (Entry), so that where they lie
// falls on both alike.
struct Block {
    Block(vst3test::Plugin& plugin, int32_t count) {
        for (auto& in : plugin.inputs) in_.push_back(in.empty() ? nullptr : aligned(in, count));
        for (auto& out : plugin.outputs) out_.push_back(aligned(out, count));
        for (const std::shared_ptr<float>& channel : in_) in_channels_.push_back(channel.get());
        for (const std::shared_ptr<float>& channel : out_) out_channels_.push_back(channel.get());
        for (float*& channel : in_channels_) in_buses_.push_back(bus(channel));
        for (float*& channel : out_channels_) out_buses_.push_back(bus(channel));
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
    // Each bus's buffer, by bus index (none for an input without one).
    const std::vector<std::shared_ptr<float>>& inputs() const { return in_; }
    const std::vector<std::shared_ptr<float>>& outputs() const { return out_; }
    Steinberg_Vst_ProcessData data{};

private:
    static std::shared_ptr<float> aligned(const std::vector<float>& from, int32_t count) {
        std::shared_ptr<float> p = seSharedSamples(static_cast<size_t>(count));
        std::copy(from.begin(), from.begin() + std::min<ptrdiff_t>(count, static_cast<ptrdiff_t>(from.size())), p.get());
        return p;
    }
    std::vector<std::shared_ptr<float>> in_, out_;
    std::vector<float*> in_channels_, out_channels_;
    std::vector<Steinberg_Vst_AudioBusBuffers> in_buses_, out_buses_;
};

void fill_noise(std::vector<float>& buffer, int32_t count, std::mt19937& random) {
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    buffer.resize(static_cast<size_t>(count));
    for (float& x : buffer) x = audio(random);
}

// The names of the component's audio buses in one direction, by index: the
// audio inputs a VST3 host streams (the others are parameters, held by the
// face), or its outputs.
std::vector<std::string> busNames(Steinberg_Vst_IComponent* component, Steinberg_Vst_BusDirection direction) {
    std::vector<std::string> names;
    const int32_t count = component->lpVtbl->getBusCount(component, Steinberg_Vst_MediaTypes_kAudio, direction);
    for (int32_t i = 0; i < count; ++i) {
        Steinberg_Vst_BusInfo info{};
        component->lpVtbl->getBusInfo(component, Steinberg_Vst_MediaTypes_kAudio, direction, i, &info);
        std::string name;
        for (const Steinberg_char16* c = info.name; *c != 0; ++c) name += static_cast<char>(*c);
        names.push_back(name);
    }
    return names;
}

// The module's VST3 plug-in, its input buses streaming noise, called with
// one record made once.
struct Vst3Call {
    Vst3Call(const Vst3BenchModule& m, int32_t count) : library(m.binary), plugin(library, 4096, 48000.0) {
        if (!plugin.ready()) return;
        std::mt19937 random(1);
        for (auto& in : plugin.inputs) fill_noise(in, count, random);
        for (auto& out : plugin.outputs) out.assign(static_cast<size_t>(count), 0.0f);
        block = std::make_unique<Block>(plugin, count);
        call();  // the first call tells the states
    }
    bool ready() const { return block != nullptr; }
    void call() { plugin.processor->lpVtbl->process(plugin.processor, &block->data); }
    vst3test::Library library;
    vst3test::Plugin plugin;
    std::unique_ptr<Block> block;
};

// The module's process entry under our host, on the VST3 call's buffers: a
// bus's pin streams from (or writes into) the bus's buffer, a control is
// static at its default in a buffer of its own, as in the face.
struct Entry {
    Entry(const Vst3BenchModule& m, const Vst3Call& vst3, int32_t count) : count_(count) {
        if (!vst3.ready()) return;
        const std::vector<std::string> inputs = busNames(vst3.plugin.component, Steinberg_Vst_BusDirections_kInput);
        const std::vector<std::string> outputs = busNames(vst3.plugin.component, Steinberg_Vst_BusDirections_kOutput);
        library = sehost::PluginLibrary::load(m.plugin);
        // As many slots as the face opens: a repeating input's copies are buses.
        sehost::InstanceOptions options;
        options.buffer_samples = count;
        options.pin_count = static_cast<int32_t>(inputs.size() + outputs.size());
        for (const sehost::PinDescription& pin : sehost::Instance(library->entries()).descriptions())
            if (pin.audio_side() && (pin.value_pin() || (pin.audio_input() && !named(inputs, pin.name)))) ++*options.pin_count;
        {
            // Where the slots fall (the same at every open), to give each bus's pin the bus's buffer.
            sehost::Instance layout(library->entries(), options);
            layout.open();
            const auto share = [&](sehost::PortKind kind, const std::vector<std::string>& names,
                                   const std::vector<std::shared_ptr<float>>& buffers) {
                for (const sehost::Port* port : layout.ports().of(kind))
                    for (size_t b = 0; b < names.size(); ++b)
                        if (names[b] == port->name() && buffers[b] != nullptr)
                            options.slot_buffers.emplace_back(port->slot, buffers[b]);
            };
            share(sehost::PortKind::audio_input, inputs, vst3.block->inputs());
            share(sehost::PortKind::audio_output, outputs, vst3.block->outputs());
        }
        instance = std::make_unique<sehost::Instance>(library->entries(), options);
        instance->open();
        for (const sehost::Port* port : instance->ports().of(sehost::PortKind::audio_input)) {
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
    std::unique_ptr<sehost::PluginLibrary> library;
    std::unique_ptr<sehost::Instance> instance;
};

void our_host(benchmark::State& state, const Vst3BenchModule* m) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    const Vst3Call buffers(*m, count);  // the plug-in's buffers, not called
    Entry entry(*m, buffers, count);
    if (!entry.ready()) return state.SkipWithError("the bundle does not load");
    for (auto _ : state) {
        entry.call();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void vst3_process(benchmark::State& state, const Vst3BenchModule* m) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    Vst3Call vst3(*m, count);
    if (!vst3.ready()) return state.SkipWithError("the bundle does not load");
    for (auto _ : state) {
        vst3.call();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The two above in turn, a batch of each per iteration (the first of the
// two alternating): a load on the machine that comes and goes falls on
// both alike, so their ratio holds steadier than that of separate runs.
void vst3_vs_entry(benchmark::State& state, const Vst3BenchModule* m) {
    using Clock = std::chrono::steady_clock;
    constexpr int kBatch = 32;  // calls a clock reading spans: a call takes tens of nanoseconds
    const int32_t count = static_cast<int32_t>(state.range(0));
    Vst3Call vst3(*m, count);
    Entry entry(*m, vst3, count);  // on the same buffers
    if (!entry.ready() || !vst3.ready()) return state.SkipWithError("the bundle does not load");
    Clock::duration entry_time{}, vst3_time{};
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
        if (entry_first) entry_time += time([&] { entry.call(); });
        vst3_time += time([&] { vst3.call(); });
        if (!entry_first) entry_time += time([&] { entry.call(); });
    }
    const double calls = static_cast<double>(state.iterations()) * kBatch;
    const double entry_ns = std::chrono::duration<double, std::nano>(entry_time).count() / calls;
    const double vst3_ns = std::chrono::duration<double, std::nano>(vst3_time).count() / calls;
    state.counters["entry_ns"] = entry_ns;
    state.counters["vst3_ns"] = vst3_ns;
    state.counters["vst3_per_entry"] = entry_ns > 0 ? vst3_ns / entry_ns : 0.0;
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
    // Keeps each paired run's ratio (the median's, with repetitions).
    void ReportRuns(const std::vector<Run>& runs) override {
        SampleTimeReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto ratio = run.counters.find("vst3_per_entry");
            if (ratio == run.counters.end()) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || run.run_type != Run::RT_Aggregate) paired_[run.run_name.str()] = ratio->second.value;
        }
    }
    void printSummary() const override {
        std::printf("\n%-10s %6s %12s %12s %11s %14s\n", "module", "block", "entry ns/smp", "vst3 ns/smp", "vst3/entry",
                    "paired ratio");
        for (const Vst3BenchModule& m : kVst3Modules)
            for (int size : {64, 1024}) {
                const std::string at = "/" + std::to_string(size);
                const double entry = ns_per_sample(std::string(m.name) + "/our_host" + at);
                const double vst3 = ns_per_sample(std::string(m.name) + "/vst3_process" + at);
                const auto paired = paired_.find(std::string(m.name) + "/vst3_vs_entry" + at);
                const double ratio = paired != paired_.end() ? paired->second : 0.0;
                if (!allRan({entry, vst3}) && !allRan({ratio})) continue;
                std::printf("%-10s %6d %12.4f %12.4f %10.3fx %13.3fx\n", m.name, size, entry, vst3,
                            allRan({entry, vst3}) ? vst3 / entry : 0.0, ratio);
            }
        std::printf("\n%-10s %22s\n", "module", "asleep ns per call");
        for (const Vst3BenchModule& m : kVst3Modules) {
            const double asleep = ns_per_sample(std::string(m.name) + "/vst3_asleep");
            if (!allRan({asleep})) continue;
            std::printf("%-10s %22.1f\n", m.name, asleep);
        }
    }

private:
    std::map<std::string, double> paired_;
};

}  // namespace

int main(int argc, char** argv) {
    for (const Vst3BenchModule& m : kVst3Modules) {
        const std::string name = m.name;
        for (int size : {64, 1024}) {
            benchmark::RegisterBenchmark((name + "/our_host").c_str(), our_host, &m)->Arg(size);
            benchmark::RegisterBenchmark((name + "/vst3_process").c_str(), vst3_process, &m)->Arg(size);
            benchmark::RegisterBenchmark((name + "/vst3_vs_entry").c_str(), vst3_vs_entry, &m)->Arg(size);
        }
        benchmark::RegisterBenchmark((name + "/vst3_asleep").c_str(), vst3_asleep, &m);
    }
    Reporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
