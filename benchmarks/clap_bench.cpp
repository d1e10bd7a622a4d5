// What the CLAP face costs: each module's CLAP process() against its own
// process entry called by our host, with the same inputs streaming and the
// same controls held, on the same buffers, at 64 and 1024 samples, timed
// apart and in pairs (clap_vs_entry, the steadier ratio); and what a call
// costs while the module sleeps. The goals, every face's: a fixed cost of
// at most 10 ns a call at 1024 samples (paired), within 1.05x wherever the
// module's own call takes 200 ns or more, at most 30 ns asleep.
#include <xmmintrin.h>

#include "clap_bench_modules.h"
#include "clap_host.h"
#include "face_bench.h"

namespace {

using facebench::aligned;
using facebench::BenchModule;
using facebench::Entry;
using facebench::fill_noise;

// The names of the plug-in's audio ports in one direction, by index.
std::vector<std::string> portNames(const claptest::Plugin& plugin, bool input) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < plugin.ports->count(plugin.plugin, input); ++i) {
        clap_audio_port_info_t info{};
        plugin.ports->get(plugin.plugin, i, input, &info);
        names.push_back(info.name);
    }
    return names;
}

// The module's CLAP plug-in, its inputs streaming noise, called with one
// process record made once, on buffers on cache lines of their own.
struct ClapCall {
    ClapCall(const BenchModule& m, int32_t count, bool silent = false) : library(m.binary), plugin(library, 4096, 48000.0) {
        if (!plugin.ready()) return;
        std::mt19937 random(1);
        for (auto& in : plugin.inputs) {
            fill_noise(in, count, random);
            if (silent) std::fill(in.begin(), in.end(), 0.0f);
            in_.push_back(aligned(in, count));
        }
        for (size_t b = 0; b < plugin.outputs.size(); ++b) out_.push_back(aligned(std::vector<float>(static_cast<size_t>(count)), count));
        for (const auto& b : in_) in_channels_.push_back(b.get());
        for (const auto& b : out_) out_channels_.push_back(b.get());
        for (float*& channel : in_channels_) in_buffers_.push_back({&channel, nullptr, 1, 0, silent ? 1u : 0u});
        for (float*& channel : out_channels_) out_buffers_.push_back({&channel, nullptr, 1, 0, 0});
        in_events_ = events_.list();
        out_events_ = sent_.list();
        process_.steady_time = -1;
        process_.frames_count = static_cast<uint32_t>(count);
        process_.audio_inputs = in_buffers_.data();
        process_.audio_outputs = out_buffers_.data();
        process_.audio_inputs_count = static_cast<uint32_t>(in_buffers_.size());
        process_.audio_outputs_count = static_cast<uint32_t>(out_buffers_.size());
        process_.in_events = &in_events_;
        process_.out_events = &out_events_;
        ready_ = true;
        call();  // the first call tells the states
    }
    bool ready() const { return ready_; }
    void call() {
        plugin.plugin->process(plugin.plugin, &process_);
        sent_.values.clear();
    }
    claptest::Library library;
    claptest::Plugin plugin;
    std::vector<std::shared_ptr<float>> in_, out_;

private:
    std::vector<float*> in_channels_, out_channels_;
    std::vector<clap_audio_buffer_t> in_buffers_, out_buffers_;
    claptest::Events events_;
    claptest::Sent sent_;
    clap_input_events_t in_events_{};
    clap_output_events_t out_events_{};
    clap_process_t process_{};
    bool ready_ = false;
};

Entry entryOn(const BenchModule& m, const ClapCall& clap, int32_t count) {
    return Entry(m, portNames(clap.plugin, true), portNames(clap.plugin, false), clap.in_, clap.out_, count);
}

void our_host(benchmark::State& state, const BenchModule* m) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    const ClapCall buffers(*m, count);  // the plug-in's buffers, not called
    if (!buffers.ready()) return state.SkipWithError("the plug-in does not load");
    Entry entry = entryOn(*m, buffers, count);
    if (!entry.ready()) return state.SkipWithError("the plug-in file does not load");
    facebench::timeCalls(state, count, [&] { entry.call(); });
}

void clap_call(benchmark::State& state, const BenchModule* m) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    ClapCall clap(*m, count);
    if (!clap.ready()) return state.SkipWithError("the plug-in does not load");
    facebench::timeCalls(state, count, [&] { clap.call(); });
}

// The two above in turn (facebench::timePaired).
void clap_vs_entry(benchmark::State& state, const BenchModule* m) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    ClapCall clap(*m, count);
    if (!clap.ready()) return state.SkipWithError("the plug-in does not load");
    Entry entry = entryOn(*m, clap, count);  // on the same buffers
    if (!entry.ready()) return state.SkipWithError("the plug-in file does not load");
    facebench::timePaired(state, [&] { entry.call(); }, [&] { clap.call(); });
}

// A benchmark on a thread that flushes subnormal numbers already, as a
// DAW's audio thread usually does: the face then leaves the processor's
// modes as they are. The entry runs under them too.
template <void (*bench)(benchmark::State&, const BenchModule*)>
void flushing(benchmark::State& state, const BenchModule* m) {
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8040);  // flush-to-zero, denormals-are-zero
    bench(state, m);
    _mm_setcsr(saved);
}

// Every input constant at 0 (told steady): the module settles and sleeps,
// and a call only holds its outputs. Counted per call.
void clap_asleep(benchmark::State& state, const BenchModule* m) {
    ClapCall clap(*m, 1024, true);
    if (!clap.ready()) return state.SkipWithError("the plug-in does not load");
    for (int i = 0; i < 64; ++i) clap.call();
    for (auto _ : state) {
        clap.call();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<BenchModule> modules(std::begin(kClapModules), std::end(kClapModules));
    for (const BenchModule& m : modules) {
        const std::string name = m.name;
        for (int size : {64, 1024}) {
            benchmark::RegisterBenchmark((name + "/our_host").c_str(), our_host, &m)->Arg(size);
            benchmark::RegisterBenchmark((name + "/clap_process").c_str(), clap_call, &m)->Arg(size);
            benchmark::RegisterBenchmark((name + "/clap_vs_entry").c_str(), clap_vs_entry, &m)->Arg(size);
        }
        benchmark::RegisterBenchmark((name + "/clap_vs_entry_flushing").c_str(), flushing<clap_vs_entry>, &m)->Arg(1024);
        benchmark::RegisterBenchmark((name + "/clap_asleep").c_str(), clap_asleep, &m);
        benchmark::RegisterBenchmark((name + "/clap_asleep_flushing").c_str(), flushing<clap_asleep>, &m);
    }
    facebench::Reporter reporter("clap", modules);
    return runBenchmarks(argc, argv, reporter);
}
