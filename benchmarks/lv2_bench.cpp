// What the LV2 adapter costs: each module's LV2 run() against its own
// process entry called by our host, on the same kind of buffers, at 64 and
// 1024 samples; and a sleeping module's run() against merely filling its
// outputs.
#include <benchmark/benchmark.h>
#include <lv2/core/lv2.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_instance.h"
#include "lv2_bench_modules.h"
#include "plugin_library.h"
#include "sample_time_reporter.h"
#include "se_samples.h"

namespace {

// One port as the Turtle text gives it. A field whose text is missing from the port's block keeps
// the value set here, so a port without a default holds 0, and one not marked as an input counts
// as an output.
struct Port {
    uint32_t index = 0;
    bool input = false, audio = false;
    float default_value = 0;
};

// The ports of a bundle, read from the Turtle file the build wrote.
std::vector<Port> read_ports(const char* ttl) {
    std::ifstream in(ttl);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    std::vector<Port> ports;
    // Takes the text from a '[' to the next ']', so a port's block must hold no ']' of its own.
    // Each block found becomes a port, in file order; our_host looks ports up by position, so the
    // file has to list them in index order.
    const std::regex block(R"(\[([^\]]*)\])");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), block); it != std::sregex_iterator(); ++it) {
        const std::string body = (*it)[1];
        Port port;
        port.input = body.find("lv2:InputPort") != std::string::npos;
        port.audio = body.find("lv2:AudioPort") != std::string::npos;
        std::smatch m;
        if (std::regex_search(body, m, std::regex(R"(lv2:index (\d+))"))) port.index = static_cast<uint32_t>(std::stoul(m[1]));
        if (std::regex_search(body, m, std::regex(R"(lv2:default (\S+))"))) port.default_value = std::stof(m[1]);
        ports.push_back(port);
    }
    return ports;
}

struct Lv2Plugin {
    // Each step of the loading yields null when the one before it failed, so callers need to check
    // only the instance. The buffers are made either way, from the port list alone.
    explicit Lv2Plugin(const Lv2BenchModule& m) : ports(read_ports(m.ttl)) {
        // RTLD_NOW binds the library's functions at load, so no lazy binding falls into a timed
        // call. RTLD_LOCAL keeps its symbols out of the way of the other bundles, which export the
        // same lv2_descriptor.
        handle = dlopen(m.binary, RTLD_NOW | RTLD_LOCAL);
        auto entry = handle ? reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(handle, "lv2_descriptor")) : nullptr;
        descriptor = entry ? entry(0) : nullptr;
        instance = descriptor ? descriptor->instantiate(descriptor, 48000.0, "", nullptr) : nullptr;
        // On cache lines of their own, as our host's buffers are.
        storage.assign(ports.size(), SESamples(4096 + 16, 0.0f));
        buffers.resize(ports.size());
        std::mt19937 random(1);
        std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
        for (size_t p = 0; p < ports.size(); ++p) {
            // The plug-in keeps the pointers connected below, so the storage must not be resized
            // after this loop. A span covers 4096 samples, more than the longest block run here
            // (1024).
            buffers[p] = {storage[p].data(), 4096};
            if (ports[p].audio && ports[p].input) for (float& x : buffers[p]) x = audio(random);
            // A control port is a single float, so only the buffer's first element matters.
            if (!ports[p].audio) buffers[p][0] = ports[p].default_value;
            if (instance) descriptor->connect_port(instance, ports[p].index, buffers[p].data());
        }
        if (instance) descriptor->activate(instance);
    }
    // The cleanup code lies in the library, so the instance goes before dlclose. The sample
    // storage is a member, freed only after this body, and so outlives the instance.
    ~Lv2Plugin() {
        if (instance) descriptor->cleanup(instance);
        if (handle) dlclose(handle);
    }
    // A view of a port's samples, which stay owned by storage; begin and end let it be filled by a
    // range-for.
    struct Span {
        float* data_ = nullptr;
        size_t size_ = 0;
        float* begin() const { return data_; }
        float* end() const { return data_ + size_; }
        float* data() const { return data_; }
        float& operator[](size_t i) const { return data_[i]; }
    };
    std::vector<Port> ports;
    std::vector<SESamples> storage;
    std::vector<Span> buffers;
    void* handle = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
};

// The module under our host, told what the adapter tells it: an audio pin
// that is an LV2 control holds its default and is static, the other audio
// inputs stream. Each slot is the bundle's port of the same index. Either
// the process entry alone, or a whole run() of our host (the clock, events
// due, the sleep check: a host's duties, as the adapter's run() has them).
void our_host(benchmark::State& state, const Lv2BenchModule* m, bool whole_run) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    auto library = host::PluginLibrary::load(m->plugin);
    host::Instance instance(library->entries());
    const std::vector<Port> lv2_ports = read_ports(m->ttl);
    // One slot per LV2 port, which makes a slot number usable as an index into lv2_ports below.
    instance.open(static_cast<int32_t>(lv2_ports.size()));
    std::mt19937 random(1);
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    for (const host::Port* port : instance.ports().of(SESlotRole::audio_input)) {
        const Port& lv2 = lv2_ports.at(static_cast<size_t>(port->slot));
        float* buffer = instance.buffer(port->slot);
        if (lv2.audio) std::generate(buffer, buffer + count, [&] { return audio(random); });
        else std::fill(buffer, buffer + count, lv2.default_value);
        instance.post_pin_state(port->slot, lv2.audio ? STATE_STREAMING : STATE_STATIC, instance.sample_clock());
    }
    instance.run(count);  // delivers the states
    for (auto _ : state) {
        if (whole_run) instance.run(count);
        else instance.process(0, count);
        benchmark::ClobberMemory();
    }
    // Items are samples, so the time per item is the time per sample: 1000 iterations at 64 count
    // 64000.
    state.SetItemsProcessed(state.iterations() * count);
}

// Times run() on the noise and defaults the constructor connected; each iteration processes the
// same first samples of every buffer.
void lv2_run(benchmark::State& state, const Lv2BenchModule* m) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    Lv2Plugin plugin(*m);
    if (!plugin.instance) return state.SkipWithError("the bundle does not load");
    plugin.descriptor->run(plugin.instance, count);  // the first run tells the states
    for (auto _ : state) {
        plugin.descriptor->run(plugin.instance, count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Every audio input unconnected (steady silence): the module settles and
// sleeps, and run() only holds its outputs.
void lv2_asleep(benchmark::State& state, const Lv2BenchModule* m) {
    Lv2Plugin plugin(*m);
    if (!plugin.instance) return state.SkipWithError("the bundle does not load");
    for (const Port& port : plugin.ports)
        if (port.audio && port.input) plugin.descriptor->connect_port(plugin.instance, port.index, nullptr);
    // 64 runs of 1024 are 65536 samples, about 1.4 s at 48000 Hz, left untimed. A module still
    // awake after that would have its working cost measured instead.
    for (int i = 0; i < 64; ++i) plugin.descriptor->run(plugin.instance, 1024);
    for (auto _ : state) {
        plugin.descriptor->run(plugin.instance, 1024);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}

// The yardstick for lv2_asleep: the plug-in is loaded for its ports and buffers, but run() is not
// called. Only audio outputs are filled, 1024 samples each.
void fill_outputs(benchmark::State& state, const Lv2BenchModule* m) {
    Lv2Plugin plugin(*m);
    for (auto _ : state) {
        for (size_t p = 0; p < plugin.ports.size(); ++p)
            if (plugin.ports[p].audio && !plugin.ports[p].input)
                std::fill(plugin.buffers[p].begin(), plugin.buffers[p].begin() + 1024, 0.5f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}

// Finds its figures by benchmark name, so the names built here must match those registered in
// main.
class Reporter : public SampleTimeReporter {
public:
    void printSummary() const override {
        std::printf("\n%-10s %6s %12s %12s %12s %10s %10s\n", "module", "block", "entry ns/smp", "run ns/smp",
                    "lv2 ns/smp", "lv2/entry", "lv2/run");
        for (const Lv2BenchModule& m : kLv2Modules)
            for (int size : {64, 1024}) {
                // Google Benchmark appends an Arg to the name, as in "/64"; the sleeping and
                // filling benchmarks take none and are looked up without a suffix.
                const std::string at = "/" + std::to_string(size);
                const double entry = ns_per_sample(std::string(m.name) + "/our_host" + at);
                const double run = ns_per_sample(std::string(m.name) + "/our_host_run" + at);
                const double lv2 = ns_per_sample(std::string(m.name) + "/lv2_run" + at);
                // A row needs all three figures, so a benchmark left out by a filter drops its row
                // instead of giving a ratio to nothing.
                if (!allRan({entry, run, lv2})) continue;
                std::printf("%-10s %6d %12.4f %12.4f %12.4f %9.3fx %9.3fx\n", m.name, size, entry, run, lv2, lv2 / entry,
                            lv2 / run);
            }
        std::printf("\n%-10s %20s %20s %10s\n", "module", "asleep ns/1024", "plain fill ns/1024", "ratio");
        for (const Lv2BenchModule& m : kLv2Modules) {
            // Back from time per sample to time per call: 0.05 ns a sample is 51.2 ns for a run of
            // 1024.
            const double asleep = ns_per_sample(std::string(m.name) + "/lv2_asleep") * 1024;
            const double fill = ns_per_sample(std::string(m.name) + "/fill_outputs") * 1024;
            if (!allRan({asleep, fill})) continue;
            std::printf("%-10s %20.1f %20.1f %9.2fx\n", m.name, asleep, fill, asleep / fill);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The benchmarks run after this loop and keep the pointer &m, so m has to be a reference into
    // kLv2Modules; a copy would be gone by then.
    for (const Lv2BenchModule& m : kLv2Modules) {
        const std::string name = m.name;
        for (int size : {64, 1024}) {
            benchmark::RegisterBenchmark((name + "/our_host").c_str(), our_host, &m, false)->Arg(size);
            benchmark::RegisterBenchmark((name + "/our_host_run").c_str(), our_host, &m, true)->Arg(size);
            benchmark::RegisterBenchmark((name + "/lv2_run").c_str(), lv2_run, &m)->Arg(size);
        }
        benchmark::RegisterBenchmark((name + "/lv2_asleep").c_str(), lv2_asleep, &m);
        benchmark::RegisterBenchmark((name + "/fill_outputs").c_str(), fill_outputs, &m);
    }
    Reporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
