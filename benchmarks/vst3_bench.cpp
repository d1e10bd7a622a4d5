// What the VST3 face costs: each module's VST3 process() against its own
// process entry called by our host, with the same inputs streaming and the
// same controls held, on the same kind of buffers, at 64 and
// 1024 samples (the goal: within 1.05x at 1024), timed apart and in pairs
// (vst3_vs_entry, the steadier ratio); and what a call costs while the
// module sleeps (the goal: at most 30 ns).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host_instance.h"
#include "plugin_library.h"
#include "sample_time_reporter.h"
#include "vst3_bench_modules.h"
#include "vst3_host.h"

namespace {

// One process call's record, made once: what a DAW hands over each block.
// The plug-in's buffers are copied into buffers on cache lines of their
// own, as our host's are (and as DAWs give them).
struct Block {
    Block(vst3test::Plugin& plugin, int32_t count) {
        for (auto& in : plugin.inputs) in_.push_back(in.empty() ? nullptr : aligned(in, count));
        for (auto& out : plugin.outputs) out_.push_back(aligned(out, count));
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
    struct Free {
        void operator()(float* p) const { ::operator delete[](p, std::align_val_t{64}); }
    };
    float* aligned(const std::vector<float>& from, int32_t count) {
        float* p = static_cast<float*>(::operator new[](sizeof(float) * static_cast<size_t>(count), std::align_val_t{64}));
        std::fill(p, p + count, 0.0f);
        std::copy(from.begin(), from.begin() + std::min<ptrdiff_t>(count, static_cast<ptrdiff_t>(from.size())), p);
        storage_.emplace_back(p);
        return p;
    }
    std::vector<std::unique_ptr<float, Free>> storage_;
    std::vector<float*> in_, out_;
    std::vector<Steinberg_Vst_AudioBusBuffers> in_buses_, out_buses_;
};

void fill_noise(std::vector<float>& buffer, int32_t count, std::mt19937& random) {
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    buffer.resize(static_cast<size_t>(count));
    for (float& x : buffer) x = audio(random);
}

// The names of the component's input buses: the audio inputs a VST3 host
// streams (the others are parameters, held by the face).
std::set<std::string> inputBusNames(Steinberg_Vst_IComponent* component) {
    std::set<std::string> names;
    const int32_t count = component->lpVtbl->getBusCount(component, Steinberg_Vst_MediaTypes_kAudio,
                                                         Steinberg_Vst_BusDirections_kInput);
    for (int32_t i = 0; i < count; ++i) {
        Steinberg_Vst_BusInfo info{};
        component->lpVtbl->getBusInfo(component, Steinberg_Vst_MediaTypes_kAudio, Steinberg_Vst_BusDirections_kInput, i,
                                      &info);
        std::string name;
        for (const Steinberg_char16* c = info.name; *c != 0; ++c) name += static_cast<char>(*c);
        names.insert(name);
    }
    return names;
}

// The module's process entry under our host, its inputs as the VST3 face
// gives them: a bus streams, a control is static at its default.
struct Entry {
    Entry(const Vst3BenchModule& m, int32_t count) {
        std::set<std::string> buses;
        int32_t outputs = 0;
        {
            vst3test::Library vst3(m.binary);
            vst3test::Plugin plugin(vst3);
            if (!plugin.ready()) return;
            buses = inputBusNames(plugin.component);
            outputs = static_cast<int32_t>(plugin.outputs.size());
        }
        library = sehost::PluginLibrary::load(m.plugin);
        // As many slots as the face opens: a repeating input's copies are buses.
        sehost::InstanceOptions options;
        options.pin_count = static_cast<int32_t>(buses.size()) + outputs;
        for (const sehost::PinDescription& pin : sehost::Instance(library->entries()).descriptions())
            if (pin.audio_side() && (pin.value_pin() || (pin.audio_input() && buses.count(pin.name) == 0)))
                ++*options.pin_count;
        instance = std::make_unique<sehost::Instance>(library->entries(), options);
        instance->open();
        std::mt19937 random(1);
        std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
        for (const sehost::Port* port : instance->ports().of(sehost::PortKind::audio_input)) {
            float* buffer = instance->buffer(port->slot);
            const bool bus = buses.count(port->name()) != 0;
            const float held = port->description.hasDefault() ? static_cast<float>(port->description.default_number.value) : 0.0f;
            std::generate(buffer, buffer + count, [&] { return bus ? audio(random) : held; });
            instance->post_pin_state(port->slot, bus ? STATE_STREAMING : STATE_STATIC, instance->sample_clock());
        }
        instance->run(count);  // delivers the states
    }
    bool ready() const { return instance != nullptr; }
    std::unique_ptr<sehost::PluginLibrary> library;
    std::unique_ptr<sehost::Instance> instance;
};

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

void our_host(benchmark::State& state, const Vst3BenchModule* m) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    Entry entry(*m, count);
    if (!entry.ready()) return state.SkipWithError("the bundle does not load");
    for (auto _ : state) {
        entry.instance->process(0, count);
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
    Entry entry(*m, count);
    Vst3Call vst3(*m, count);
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
        if (entry_first) entry_time += time([&] { entry.instance->process(0, count); });
        vst3_time += time([&] { vst3.call(); });
        if (!entry_first) entry_time += time([&] { entry.instance->process(0, count); });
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
