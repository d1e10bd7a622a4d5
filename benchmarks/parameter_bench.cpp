// What a parameter costs a formula: the gain example (Output = Input ×
// Gain, Gain a float parameter) against the same formula with Gain as an
// audio row, both called by our host through the process entry over the
// same kind of buffers. The goal: the parameter at most 1.05× the audio row
// per sample at 1024 samples.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "Module.h"  // the gain example
#include "host_instance.h"
#include "sample_time_reporter.h"

namespace {

// The same formula, Gain as an audio row.
class GainAudioRow : public SEFormulaModule<GainAudioRow, GainFormula> {
public:
    using SEFormulaModule::SEFormulaModule;
    static const SEModuleTexts texts;
    static const SEPinTable<3> pin_table;
    state_type outputState() { return busiestInput(); }

private:
    float* input_buffer = nullptr;
    float* gain_buffer = nullptr;
    float* output_buffer = nullptr;
};
const SEModuleTexts GainAudioRow::texts = {"Gain (audio row)", "bench gain audio row", "benchmark"};
constexpr SEPinTable<3> GainAudioRow::pin_table = {
    seAudioIn<&GainAudioRow::input_buffer>("Input", 0),
    seAudioIn<&GainAudioRow::gain_buffer>("Gain", 1),
    seAudioOut<&GainAudioRow::output_buffer>("Output"),
};

const int kSizes[] = {64, 256, 1024, 4096};
constexpr float kGain = 0.75f;

template <class M>
std::unique_ptr<host::Instance> opened(int32_t count) {
    host::InstanceOptions options;
    options.buffer_samples = count;
    auto instance = std::make_unique<host::Instance>(
        [](HostCallback callback, void* host_ptr) { return (new M(callback, host_ptr))->getAeffect(); }, options);
    instance->open();
    instance->set_block_size(count);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    for (int32_t i = 0; i < count; ++i) instance->buffer(0)[i] = audio(random);
    if (instance->ports().slot(1).kind == SESlotRole::control_input) instance->set_value(1, kGain);
    else std::fill(instance->buffer(1), instance->buffer(1) + count, kGain);
    return instance;
}

template <class M>
void gain(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    auto instance = opened<M>(count);
    for (auto _ : state) {
        instance->process(0, count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

class RatioReporter : public SampleTimeReporter {
public:
    void printSummary() const override {
        std::printf("\n%6s %18s %18s %10s\n", "block", "parameter ns/smp", "audio row ns/smp", "ratio");
        for (int size : kSizes) {
            const std::string suffix = "/" + std::to_string(size);
            const double p = ns_per_sample("gain/parameter" + suffix);
            const double a = ns_per_sample("gain/audio_row" + suffix);
            if (!allRan({p, a})) continue;
            std::printf("%6d %18.4f %18.4f %9.2fx\n", size, p, a, p / a);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (int size : kSizes) {
        benchmark::RegisterBenchmark("gain/parameter", gain<Module>)->Arg(size);
        benchmark::RegisterBenchmark("gain/audio_row", gain<GainAudioRow>)->Arg(size);
    }
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
