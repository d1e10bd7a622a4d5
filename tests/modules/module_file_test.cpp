// The module's built plug-in file, loaded by our host, says what the module
// compiled into this program says: the same description and pin table.
#include <gtest/gtest.h>

#include <cstring>

#include "Module.h"
#include "plugin_library.h"
#include "test_host.h"

namespace {

std::vector<std::string> pin_rows(host::Instance& instance) {
    std::vector<std::string> rows;
    for (const host::PinDescription& pin : instance.descriptions())
        rows.push_back(pin.name + "|" + std::to_string(pin.direction) + "|" + std::to_string(pin.datatype) + "|" +
                       pin.default_value + "|" + pin.datatype_extra + "|" + std::to_string(pin.flags));
    return rows;
}

TEST(ModuleFile, DescribesTheModuleCompiledIntoThisProgram) {
    auto library = host::PluginLibrary::load(SE_MODULE_FILE);
    const host::ModuleDescription file = host::describe_module(library->entries());
    SEModuleProperties expected;
    std::memset(&expected, 0, sizeof expected);
    ASSERT_EQ(Module::getModuleProperties(&expected), 1);
    EXPECT_EQ(file.name, expected.name);
    EXPECT_EQ(file.id, expected.id);
    EXPECT_EQ(file.about, expected.about);
    EXPECT_EQ(file.sdk_version, 2210);

    host::Instance from_file(library->entries());
    TestHost<Module> in_process;
    const std::vector<std::string> rows = pin_rows(from_file);
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(rows, pin_rows(*in_process.host));
}

}  // namespace

// ---------------------------------------------------------------- renders of the file

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>

#include "render/render_command.h"
#include "render/renderer.h"
#include "sound_files.h"

namespace {

// Named for the module: every module's tests may run at once.
std::string temp_path(const std::string& name) {
    return std::string(SE_TEST_PLUGIN_DIR) + "/render-" + std::filesystem::path(SE_MODULE_FILE).stem().string() + "-" + name;
}

// The slots of the module's ports of one kind, first to last.
std::vector<int32_t> slots_of(SESlotRole kind) {
    TestHost<Module> h;
    h.host->open();
    std::vector<int32_t> slots;
    for (const host::Port* port : h.host->ports().of(kind)) slots.push_back(port->slot);
    return slots;
}
std::vector<int32_t> audio_inputs() { return slots_of(SESlotRole::audio_input); }
std::vector<int32_t> audio_outputs() { return slots_of(SESlotRole::audio_output); }

int render(const std::vector<std::string>& inputs, const std::string& output) {
    sehost::render::RenderCommand command;
    command.plugin = SE_MODULE_FILE;
    command.plan.inputs = inputs;
    command.plan.block = 256;
    command.output = output;
    std::ostringstream out, err;
    const int status = command.run(out, err);
    EXPECT_EQ(status, 0) << err.str();
    return status;
}

// A stereo float WAV on the first input, every other input at its default:
// the output file holds exactly the bits our in-process host gives for the
// same samples, in the same blocks, output by output and channel by channel.
TEST(ModuleFileRender, AFloatWavGivesTheBitsOfTheInProcessHost) {
    const std::vector<int32_t> inputs = audio_inputs(), outputs = audio_outputs();
    if (inputs.empty()) GTEST_SKIP() << "no audio input to feed a file (a generator: SameBitsAtEveryBlockSize runs it)";
    ASSERT_FALSE(outputs.empty());
    const int channels = 2 * static_cast<int>(outputs.size());
    constexpr int kFrames = 3000, kRate = 44100;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> audio(-1.5f, 1.5f);
    std::vector<float> in(2 * kFrames);
    for (float& x : in) x = audio(random);
    in[10] = -0.0f;
    in[11] = 1e-40f;
    const std::string in_path = temp_path("in.wav"), out_path = temp_path("out.wav");
    write_float_wav(in_path, kRate, 2, in);
    ASSERT_EQ(render({std::to_string(inputs[0]) + "=" + in_path}, out_path), 0);
    const Sound sound = read_sound(out_path);
    const std::vector<float>& out = sound.samples;
    ASSERT_EQ(sound.channels, channels);
    ASSERT_EQ(out.size(), static_cast<size_t>(channels) * kFrames);

    for (int channel = 0; channel < 2; ++channel) {
        host::InstanceOptions options;
        options.buffer_samples = 256;
        TestHost<Module> h(options);
        h.host->set_sample_rate(kRate);
        h.host->set_block_size(256);
        h.host->open();
        for (const host::Port* port : h.host->ports().of(SESlotRole::audio_input)) {
            if (port->slot == inputs[0]) {
                h.host->post_pin_state(port->slot, STATE_STREAMING, 0);
            } else {
                std::fill(h.host->buffer(port->slot), h.host->buffer(port->slot) + 256,
                          std::stof(port->description.default_value));
                h.host->post_pin_state(port->slot, STATE_STEADY, 0);
            }
        }
        for (int32_t at = 0; at < kFrames; at += 256) {
            const int32_t n = std::min(256, kFrames - at);
            for (int32_t i = 0; i < n; ++i) h.host->buffer(inputs[0])[i] = in[2 * (at + i) + channel];
            h.host->run(n);
            for (size_t k = 0; k < outputs.size(); ++k) {
                for (int32_t i = 0; i < n; ++i) {
                    const float got = out[static_cast<size_t>(channels) * (at + i) + 2 * k + channel];
                    const float expected = h.host->buffer(outputs[k])[i];
                    ASSERT_EQ(std::memcmp(&got, &expected, 4), 0)
                        << "output " << k << " channel " << channel << " frame " << at + i;
                }
            }
        }
    }
}

// Every input held at a constant, once as numbers (the host holds the pins
// steady and the module sleeps) and once as files holding those constants:
// the same bits, with far fewer process calls where the module calls its
// outputs still (one whose output moves by itself keeps running).
TEST(ModuleFileRender, AConstantGivesTheBitsOfAFileHoldingIt) {
    const std::vector<int32_t> inputs = audio_inputs();
    if (inputs.empty()) GTEST_SKIP() << "no audio input to hold at a constant";
    std::vector<std::string> as_numbers, as_files;
    for (size_t k = 0; k < inputs.size(); ++k) {
        const float value = 0.375f - 0.25f * static_cast<float>(k);
        const std::string path = temp_path("constant" + std::to_string(k) + ".wav");
        write_float_wav(path, 48000, 1, std::vector<float>(4800, value));
        as_numbers.push_back(std::to_string(inputs[k]) + "=" + std::to_string(value));
        as_files.push_back(std::to_string(inputs[k]) + "=" + path);
    }
    ASSERT_EQ(render(as_files, temp_path("from-files.wav")), 0);
    sehost::render::RenderPlan plan;
    plan.inputs = as_numbers;
    plan.block = 256;
    plan.seconds = 0.1;
    auto library = host::PluginLibrary::load(SE_MODULE_FILE);
    sehost::render::Renderer renderer(*library, plan);
    std::vector<float> from_numbers;  // frames of every output, as the file interleaves them
    renderer.run([&](int64_t, int32_t frames) {
        for (int32_t i = 0; i < frames; ++i)
            for (int k = 0; k < renderer.outputs(); ++k) from_numbers.push_back(renderer.output(0, k)[i]);
    });
    const std::vector<float> from_files = read_sound(temp_path("from-files.wav")).samples;
    ASSERT_EQ(from_files.size(), from_numbers.size());
    EXPECT_EQ(std::memcmp(from_files.data(), from_numbers.data(), 4 * from_files.size()), 0);
    bool still = true;
    for (int k = 0; k < renderer.outputs(); ++k) still = still && renderer.output_state(0, k) != STATE_STREAMING;
    // 19 blocks: the full routine for the first, then one counting block, then sleep.
    if (still) {
        EXPECT_LE(renderer.process_calls(), 3);
    }
}

// A file on the first input carrying what a module must pass on to the bit
// (infinities, NaN, zeros of both signs, subnormals), every other input held
// at zero, which is where a state rule is tempted to call the output
// constant: the render gives the same bits at every block size, so the
// module sleeps only where its output is really constant.
TEST(ModuleFileRender, SameBitsAtEveryBlockSize) {
    const std::vector<int32_t> inputs = audio_inputs();
    constexpr int kFrames = 9000;
    std::vector<float> in(kFrames);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    for (float& x : in) x = audio(random);
    const float specials[] = {INFINITY, -INFINITY, NAN, -0.0f, 0.0f, 1e-40f, -1e-40f, 3.4e38f, -0.01f};
    for (int k = 0; k < kFrames; k += 97) in[k] = specials[(k / 97) % 9];
    in[5] = INFINITY;
    const std::string in_path = temp_path("specials.wav");
    write_float_wav(in_path, 48000, 1, in);

    // A generator (no audio input) runs alone for as long.
    std::vector<std::string> sources;
    if (!inputs.empty()) sources.push_back(std::to_string(inputs[0]) + "=" + in_path);
    for (size_t k = 1; k < inputs.size(); ++k) sources.push_back(std::to_string(inputs[k]) + "=0");
    std::vector<uint32_t> first;
    for (int32_t block : {1, 64, 1024, 4096}) {
        sehost::render::RenderPlan plan;
        plan.inputs = sources;
        plan.block = block;
        if (inputs.empty()) plan.seconds = kFrames / 48000.0;
        auto library = host::PluginLibrary::load(SE_MODULE_FILE);
        sehost::render::Renderer renderer(*library, plan);
        std::vector<uint32_t> bits;
        renderer.run([&](int64_t, int32_t frames) {
            for (int32_t i = 0; i < frames; ++i) {
                for (int k = 0; k < renderer.outputs(); ++k) {
                    const float x = renderer.output(0, k)[i];
                    uint32_t b;
                    std::memcpy(&b, &x, 4);
                    bits.push_back(x != x ? 0x7FC00000u : b);
                }
            }
        });
        if (first.empty()) {
            first = bits;
            continue;
        }
        ASSERT_EQ(bits.size(), first.size());
        for (size_t i = 0; i < bits.size(); ++i)
            ASSERT_EQ(bits[i], first[i]) << "block " << block << ", sample " << i << " (frame by frame, outputs in turn) differs from block 1";
    }
}

}  // namespace
