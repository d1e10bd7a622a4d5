// The module's built plug-in file, loaded by our host, says what the module
// compiled into this program says: the same description and pin table.
#include <gtest/gtest.h>

#include <cstring>

#include "Module.h"
#include "plugin_library.h"
#include "test_host.h"

namespace {

std::vector<std::string> pin_rows(sehost::Instance& instance) {
    std::vector<std::string> rows;
    for (const sehost::PinDescription& pin : instance.descriptions())
        rows.push_back(pin.name + "|" + std::to_string(pin.direction) + "|" + std::to_string(pin.datatype) + "|" +
                       pin.default_value + "|" + pin.datatype_extra + "|" + std::to_string(pin.flags));
    return rows;
}

TEST(ModuleFile, DescribesTheModuleCompiledIntoThisProgram) {
    auto library = sehost::PluginLibrary::load(SE_MODULE_FILE);
    const sehost::ModuleDescription file = sehost::describe_module(library->entries());
    SEModuleProperties expected;
    std::memset(&expected, 0, sizeof expected);
    ASSERT_EQ(Module::getModuleProperties(&expected), 1);
    EXPECT_EQ(file.name, expected.name);
    EXPECT_EQ(file.id, expected.id);
    EXPECT_EQ(file.about, expected.about);
    EXPECT_EQ(file.sdk_version, 2210);

    sehost::Instance from_file(library->entries());
    TestHost<Module> in_process;
    const std::vector<std::string> rows = pin_rows(from_file);
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(rows, pin_rows(*in_process.host));
}

}  // namespace

// ---------------------------------------------------------------- sehost render and plot on the file

#include <sndfile.h>

#include <fstream>
#include <random>
#include <sstream>

#include "render/plot_command.h"
#include "render/render_command.h"
#include "render/renderer.h"

namespace {

std::string temp_path(const std::string& name) { return std::string(SE_TEST_PLUGIN_DIR) + "/render-" + name; }

void write_float_wav(const std::string& path, int rate, int channels, const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
    sf_close(file);
}

std::vector<float> read_wav(const std::string& path, int& channels) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    channels = info.channels;
    return samples;
}

bool file_exists(const std::string& path) { return std::ifstream(path).good(); }

// The description index of the module's first audio input, and of the others.
std::vector<int32_t> audio_inputs() {
    TestHost<Module> h;
    std::vector<int32_t> inputs;
    for (const sehost::PinDescription& pin : h.host->descriptions())
        if (pin.direction == DIR_IN && pin.datatype == PLUG_AUDIO) inputs.push_back(pin.description_index);
    return inputs;
}

int render(const std::vector<std::string>& inputs, const std::string& output, std::string* errors = nullptr,
           const std::string& format = "float") {
    sehost::render::RenderCommand command;
    command.plugin = SE_MODULE_FILE;
    command.plan.inputs = inputs;
    command.plan.block = 256;
    command.output = output;
    command.format = format;
    std::ostringstream out, err;
    const int status = sehost::render::run_render(command, out, err);
    if (errors != nullptr) *errors = err.str();
    return status;
}

// A stereo float WAV on the first input, every other input at its default:
// the output file holds exactly the bits our in-process host gives for the
// same samples, in the same blocks, channel by channel.
TEST(ModuleFileRender, AFloatWavGivesTheBitsOfTheInProcessHost) {
    const std::vector<int32_t> inputs = audio_inputs();
    ASSERT_FALSE(inputs.empty());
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
    int channels = 0;
    const std::vector<float> out = read_wav(out_path, channels);
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(out.size(), in.size());

    for (int channel = 0; channel < 2; ++channel) {
        sehost::InstanceOptions options;
        options.buffer_samples = 256;
        TestHost<Module> h(options);
        h.host->set_sample_rate(kRate);
        h.host->set_block_size(256);
        h.host->open();
        int32_t output_slot = -1;
        for (int32_t slot = 0; slot < h.host->pin_count(); ++slot) {
            const sehost::PinDescription& pin = h.host->slot(slot).description;
            if (pin.direction == DIR_OUT && output_slot < 0) output_slot = slot;
            if (pin.direction != DIR_IN) continue;
            if (slot == inputs[0]) {
                h.host->post_pin_state(slot, STATE_STREAMING, 0);
            } else {
                std::fill(h.host->buffer(slot), h.host->buffer(slot) + 256, std::stof(pin.default_value));
                h.host->post_pin_state(slot, STATE_STEADY, 0);
            }
        }
        for (int32_t at = 0; at < kFrames; at += 256) {
            const int32_t n = std::min(256, kFrames - at);
            for (int32_t i = 0; i < n; ++i) h.host->buffer(inputs[0])[i] = in[2 * (at + i) + channel];
            h.host->run(n);
            for (int32_t i = 0; i < n; ++i) {
                const float got = out[2 * (at + i) + channel], expected = h.host->buffer(output_slot)[i];
                ASSERT_EQ(std::memcmp(&got, &expected, 4), 0) << "channel " << channel << " frame " << at + i;
            }
        }
    }
}

// Every input held at a constant, once as numbers (the host holds the pins
// steady and the module sleeps) and once as files holding those constants:
// the same bits, with far fewer process calls.
TEST(ModuleFileRender, AConstantGivesTheBitsOfAFileHoldingIt) {
    const std::vector<int32_t> inputs = audio_inputs();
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
    auto library = sehost::PluginLibrary::load(SE_MODULE_FILE);
    sehost::render::Renderer renderer(*library, plan);
    std::vector<float> from_numbers;
    renderer.run([&](int64_t, int32_t frames) {
        from_numbers.insert(from_numbers.end(), renderer.output(0), renderer.output(0) + frames);
    });
    int channels = 0;
    const std::vector<float> from_files = read_wav(temp_path("from-files.wav"), channels);
    ASSERT_EQ(from_files.size(), from_numbers.size());
    EXPECT_EQ(std::memcmp(from_files.data(), from_numbers.data(), 4 * from_files.size()), 0);
    // 19 blocks: the full routine for the first, then one counting block, then sleep.
    EXPECT_LE(renderer.process_calls(), 3);
}

struct BadInput {
    const char* name;
    std::vector<std::string> inputs;  // "{in}" is the first audio input's index
    std::string output;
    const char* message;  // the error names this
};

TEST(ModuleFileRender, BadInputIsAClearErrorAndLeavesNoOutput) {
    const std::vector<int32_t> inputs = audio_inputs();
    const std::string first = std::to_string(inputs[0]);
    const std::string text = temp_path("text.wav"), at44 = temp_path("44k.wav"), at48 = temp_path("48k.wav");
    std::ofstream(text) << "not a sound file\n";
    write_float_wav(at44, 44100, 1, std::vector<float>(100, 0.5f));
    write_float_wav(at48, 48000, 1, std::vector<float>(100, 0.5f));
    std::vector<BadInput> cases = {
        {"missing file", {first + "=" + temp_path("missing.wav")}, "out.wav", "missing.wav"},
        {"not a sound file", {first + "=" + text}, "out.wav", "text.wav"},
        {"unknown pin", {"No Such Pin=0.5"}, "out.wav", "no pin named \"No Such Pin\""},
        {"no such channel", {first + "=" + at44 + ":2"}, "out.wav", "there is no channel 2"},
        {"unknown output type", {first + "=0.5"}, "out.xyz", "out.xyz"},
        {"output not writable", {first + "=0.5"}, "no-such-folder/out.wav", "no-such-folder/out.wav: cannot write"},
    };
    if (inputs.size() >= 2)
        cases.push_back({"different sample rates", {first + "=" + at44, std::to_string(inputs[1]) + "=" + at48},
                         "out.wav", "48000 Hz"});
    for (const BadInput& c : cases) {
        const std::string output = temp_path(c.output);
        std::remove(output.c_str());
        std::string errors;
        EXPECT_EQ(render(c.inputs, output, &errors), 1) << c.name;
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.name << ": " << errors;
        EXPECT_FALSE(file_exists(output)) << c.name;
        EXPECT_FALSE(file_exists(output + ".partial")) << c.name;
    }
}

TEST(ModuleFileRender, FilesOfDifferentLengthsRunToTheLongest) {
    const std::vector<int32_t> inputs = audio_inputs();
    if (inputs.size() < 2) GTEST_SKIP() << "one audio input";
    const std::string longer = temp_path("long.wav"), shorter = temp_path("short.wav");
    write_float_wav(longer, 48000, 1, std::vector<float>(1000, 0.5f));
    write_float_wav(shorter, 48000, 1, std::vector<float>(300, 0.5f));
    std::string errors;
    ASSERT_EQ(render({std::to_string(inputs[0]) + "=" + longer, std::to_string(inputs[1]) + "=" + shorter},
                     temp_path("lengths.wav"), &errors), 0);
    EXPECT_NE(errors.find("short.wav is shorter than the longest input; it continues as silence"), std::string::npos);
    int channels = 0;
    EXPECT_EQ(read_wav(temp_path("lengths.wav"), channels).size(), 1000u);
}

TEST(ModuleFileRender, IntegerOutputReportsClippedSamples) {
    const std::vector<int32_t> inputs = audio_inputs();
    sehost::render::RenderCommand command;
    command.plugin = SE_MODULE_FILE;
    command.plan.inputs = {std::to_string(inputs[0]) + "=ramp:-40:40"};
    command.plan.seconds = 0.01;
    command.output = temp_path("pcm16.wav");
    command.format = "pcm16";
    std::ostringstream out, err;
    ASSERT_EQ(sehost::render::run_render(command, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("samples clipped to full scale"), std::string::npos) << out.str();
}

// The PNG is written, at the size asked for (gnuplot draws it; not on Windows).
TEST(ModuleFilePlot, WritesAPngOfTheAskedSize) {
#if defined(_WIN32)
    GTEST_SKIP() << "gnuplot runs on Linux";
#endif
    for (bool transfer : {true, false}) {
        sehost::render::PlotCommand command;
        command.plugin = SE_MODULE_FILE;
        command.transfer = transfer;
        command.width = 321;
        command.height = 203;
        command.output = temp_path(transfer ? "transfer.png" : "wave.png");
        std::remove(command.output.c_str());
        std::ostringstream out, err;
        ASSERT_EQ(sehost::render::run_plot(command, out, err), 0) << err.str();
        std::ifstream png(command.output, std::ios::binary);
        unsigned char header[24] = {};
        png.read(reinterpret_cast<char*>(header), sizeof header);
        EXPECT_EQ(std::memcmp(header, "\x89PNG\r\n\x1a\n", 8), 0);
        const uint32_t width = (header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19];
        const uint32_t height = (header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23];
        EXPECT_EQ(width, 321u);
        EXPECT_EQ(height, 203u);
    }
}

}  // namespace
