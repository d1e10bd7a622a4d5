// Every plug-in file of this target driven far longer and wider than the
// other tests: create/open/close cycles with the process's memory watched,
// a thousand live instances, and four threads each driving instances of
// their own (ThreadSanitizer watches those in the tsan build, LeakSanitizer
// the whole program in the native one).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#endif

#include "host_instance.h"
#include "plugin_library.h"

namespace {

std::vector<std::string> plugin_files() {
    std::vector<std::string> files;
    std::stringstream list(SE_SOAK_PLUGINS);
    for (std::string file; std::getline(list, file, '|');) files.push_back(file);
    return files;
}

// Resident memory of this process in bytes.
size_t resident_bytes() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.WorkingSetSize;
#else
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

host::InstanceOptions small_buffers() {
    host::InstanceOptions options;
    options.buffer_samples = 256;
    return options;
}

// An opened instance whose inputs stream random audio for `blocks` blocks;
// answers every output sample it wrote, in order.
std::vector<float> drive(host::Instance& instance, unsigned seed, int blocks) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    std::vector<float> written;
    instance.set_block_size(64);
    const std::vector<const host::Port*> inputs = instance.ports().of(SESlotRole::audio_input);
    const std::vector<const host::Port*> outputs = instance.ports().of(SESlotRole::audio_output);
    for (const host::Port* port : inputs) instance.post_pin_state(port->slot, STATE_STREAMING, instance.sample_clock());
    for (int block = 0; block < blocks; ++block) {
        for (const host::Port* port : inputs)
            for (int i = 0; i < 64; ++i) instance.buffer(port->slot)[i] = audio(random);
        instance.run(64);
        for (const host::Port* port : outputs)
            written.insert(written.end(), instance.buffer(port->slot), instance.buffer(port->slot) + 64);
    }
    return written;
}

class Soak : public ::testing::TestWithParam<std::string> {};

TEST_P(Soak, CreateOpenCloseCyclesKeepMemoryFlat) {
    auto library = host::PluginLibrary::load(GetParam());
    const int cycles = SE_SOAK_CYCLES;
    size_t settled = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        host::Instance instance(library->entries(), small_buffers());
        instance.open();
        instance.process(0, 16);
        if (cycle == cycles / 10) settled = resident_bytes();
    }
    const size_t end = resident_bytes();
    const long long growth = static_cast<long long>(end) - static_cast<long long>(settled);
    std::printf("%s: %d cycles; resident memory %zu KiB after %d cycles, %zu KiB at the end (%+lld KiB)\n",
                GetParam().c_str(), cycles, settled / 1024, cycles / 10, end / 1024, growth / 1024);
#if !SE_SOAK_UNDER_ASAN
    // A leak of even 16 bytes per cycle shows as more than this.
    EXPECT_LT(growth, 512 * 1024) << "memory grew over " << cycles << " cycles";
#endif
}

TEST_P(Soak, AThousandLiveInstances) {
    auto library = host::PluginLibrary::load(GetParam());
    std::vector<std::unique_ptr<host::Instance>> live;
    for (int i = 0; i < 1000; ++i) {
        live.push_back(std::make_unique<host::Instance>(library->entries(), small_buffers()));
        live.back()->open();
    }
    // Each driven once, from its first block: a module with memory gives
    // the same only from the same start.
    host::Instance alone(library->entries(), small_buffers());
    alone.open();
    const std::vector<float> first = drive(alone, 1, 4);
    for (auto& instance : live) EXPECT_EQ(drive(*instance, 1, 4), first);
    // Closed in an order other than that of creation.
    for (size_t i = 0; i < live.size(); i += 2) live[i].reset();
    live.clear();
}

TEST_P(Soak, FourThreadsEachDrivingInstancesOfTheirOwn) {
    auto library = host::PluginLibrary::load(GetParam());
    constexpr int kThreads = 4;
    constexpr int kInstances = 8;
    std::vector<std::vector<float>> expected(kInstances);
    for (int i = 0; i < kInstances; ++i) {
        host::Instance instance(library->entries(), small_buffers());
        instance.open();
        expected[i] = drive(instance, 100 + i, 50);
    }
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round) {
                for (int i = 0; i < kInstances; ++i) {
                    host::Instance instance(library->entries(), small_buffers());
                    instance.open();
                    const std::vector<float> got = drive(instance, 100 + i, 50);
                    if (got.size() != expected[i].size() ||
                        std::memcmp(got.data(), expected[i].data(), got.size() * sizeof(float)) != 0)
                        ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

INSTANTIATE_TEST_SUITE_P(EveryPlugin, Soak, ::testing::ValuesIn(plugin_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(info.param.find_last_of("/\\") + 1);
                             name = name.substr(0, name.find('.'));
                             return name;
                         });

}  // namespace
