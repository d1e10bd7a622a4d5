// What the VST3 face costs: each module's VST3 process() against its own
// process entry called by our host, with the same inputs streaming and the
// same controls held, on the same buffers, at 64 and
// 1024 samples (the goal: within 1.05x at 1024), timed apart and in pairs
// (vst3_vs_entry, the steadier ratio); and what a call costs while the
// module sleeps (the goal: at most 30 ns).
#include "face_bench.h"
#include "vst3_bench_modules.h"
#include "vst3_host.h"

namespace {

using facebench::aligned;
using facebench::BenchModule;
using facebench::Entry;
using facebench::fill_noise;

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
    std::vector<std::shared_ptr<float>> in_, out_;
    std::vector<float*> in_channels_, out_channels_;
    std::vector<Steinberg_Vst_AudioBusBuffers> in_buses_, out_buses_;
};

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
    Vst3Call(const BenchModule& m, int32_t count) : library(m.binary), plugin(library, 4096, 48000.0) {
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

// The module's entry under our host on the VST3 call's buffers.
Entry entryOn(const BenchModule& m, const Vst3Call& vst3, int32_t count) {
    return Entry(m, busNames(vst3.plugin.component, Steinberg_Vst_BusDirections_kInput),
                 busNames(vst3.plugin.component, Steinberg_Vst_BusDirections_kOutput), vst3.block->inputs(),
                 vst3.block->outputs(), count);
}

void our_host(benchmark::State& state, const BenchModule* m) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    const Vst3Call buffers(*m, count);  // the plug-in's buffers, not called
    if (!buffers.ready()) return state.SkipWithError("the bundle does not load");
    Entry entry = entryOn(*m, buffers, count);
    if (!entry.ready()) return state.SkipWithError("the plug-in file does not load");
    facebench::timeCalls(state, count, [&] { entry.call(); });
}

void vst3_process(benchmark::State& state, const BenchModule* m) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    Vst3Call vst3(*m, count);
    if (!vst3.ready()) return state.SkipWithError("the bundle does not load");
    facebench::timeCalls(state, count, [&] { vst3.call(); });
}

// The two above in turn (facebench::timePaired).
void vst3_vs_entry(benchmark::State& state, const BenchModule* m) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    Vst3Call vst3(*m, count);
    if (!vst3.ready()) return state.SkipWithError("the bundle does not load");
    Entry entry = entryOn(*m, vst3, count);  // on the same buffers
    if (!entry.ready()) return state.SkipWithError("the plug-in file does not load");
    facebench::timePaired(state, [&] { entry.call(); }, [&] { vst3.call(); });
}

// Every input bus without a buffer (steady silence): the module settles and
// sleeps, and a call only holds its outputs. Counted per call.
void vst3_asleep(benchmark::State& state, const BenchModule* m) {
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

}  // namespace

int main(int argc, char** argv) {
    std::vector<BenchModule> modules;
    for (const Vst3BenchModule& m : kVst3Modules) modules.push_back({m.name, m.plugin, m.binary});
    for (const BenchModule& m : modules) {
        const std::string name = m.name;
        for (int size : {64, 1024}) {
            benchmark::RegisterBenchmark((name + "/our_host").c_str(), our_host, &m)->Arg(size);
            benchmark::RegisterBenchmark((name + "/vst3_process").c_str(), vst3_process, &m)->Arg(size);
            benchmark::RegisterBenchmark((name + "/vst3_vs_entry").c_str(), vst3_vs_entry, &m)->Arg(size);
        }
        benchmark::RegisterBenchmark((name + "/vst3_asleep").c_str(), vst3_asleep, &m);
    }
    facebench::Reporter reporter("vst3", modules);
    return runBenchmarks(argc, argv, reporter);
}
