#include "render_command.h"

#if defined(_WIN32)
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#include <windows.h>
#endif
#include <sndfile.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

#include "common/exit_status.h"
#include "common/files.h"
#include "common/run_job.h"
#include "common/terminal.h"
#include "wav_stream.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace sehost::render {
namespace {

// "1 sample", "2 samples".
std::string counted(long long n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

struct Container {
    const char* extension;
    int format;
    uint64_t most_data_bytes;  // what its size fields can say
};

// A WAV's size fields hold 4 GiB: a longer job is written as RF64, WAV's
// 64-bit form, under the same name.
constexpr uint64_t kMostWavData = 0xFFFFFFFFull - 4096;
const Container kContainers[] = {
    {"wav", SF_FORMAT_WAV, UINT64_MAX},     {"aif", SF_FORMAT_AIFF, 0xFFFFFFFFull - 4096},
    {"aiff", SF_FORMAT_AIFF, 0xFFFFFFFFull - 4096}, {"au", SF_FORMAT_AU, 0xFFFFFFFFull - 4096},
    {"caf", SF_FORMAT_CAF, UINT64_MAX},      {"w64", SF_FORMAT_W64, UINT64_MAX},
    {"flac", SF_FORMAT_FLAC, UINT64_MAX},
};

const Container* container_of(const std::string& path) {
    const size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Container& container : kContainers)
        if (ext == container.extension) return &container;
    return nullptr;
}

struct SampleFormat {
    const char* name;
    int subtype;  // 0: pcm8, which depends on the container
    int bytes;
};

const SampleFormat kFormats[] = {
    {"float", SF_FORMAT_FLOAT, 4}, {"float64", SF_FORMAT_DOUBLE, 8},
    {"pcm8", 0, 1},                 {"pcm16", SF_FORMAT_PCM_16, 2},
    {"pcm24", SF_FORMAT_PCM_24, 3}, {"pcm32", SF_FORMAT_PCM_32, 4},
};

std::string format_names() {
    std::string names;
    for (const SampleFormat& f : kFormats) names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

// The output, written beside the target and renamed onto it only when complete.
class SoundOutput {
public:
    SoundOutput(const std::string& path, int format, int channels, int rate) : file_(path) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        if (!sf_format_check(&info)) throw HostError(path + ": this container cannot hold that sample format");
#if defined(_WIN32)
        handle_ = sf_wchar_open(widen(file_.partial()).c_str(), SFM_WRITE, &info);
#else
        handle_ = sf_open(file_.partial().c_str(), SFM_WRITE, &info);
#endif
        if (handle_ == nullptr) throw HostError(path + ": cannot write (" + one_line(sf_strerror(nullptr)) + ")");
        // Integer formats: samples beyond full scale are clipped, not wrapped.
        sf_command(handle_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        // No PEAK chunk: it would cost a scan of every sample, and nothing reads it.
        sf_command(handle_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    }
    ~SoundOutput() {
        if (handle_ != nullptr) sf_close(handle_);
    }
    void write(const float* interleaved, int32_t frames) {
        if (sf_writef_float(handle_, interleaved, frames) != frames)
            throw HostError(file_.target() + ": cannot write (" + one_line(sf_strerror(handle_)) + ")");
    }
    void finish() {
        const int closed = sf_close(handle_);
        handle_ = nullptr;
        if (closed != 0) throw HostError(file_.target() + ": cannot write (" + one_line(sf_error_number(closed)) + ")");
        file_.commit();
    }

private:
    OutputFile file_;
    SNDFILE* handle_ = nullptr;
};

class Progress {
public:
    explicit Progress(int64_t total) : total_(total), terminal_(is_terminal(stderr)) {}
    void update(int64_t done) {
        if (!terminal_) return;
        const double elapsed = seconds();
        if (elapsed < 1.0 || elapsed - last_ < 0.1) return;
        last_ = elapsed;
        const int filled = static_cast<int>(40 * done / std::max<int64_t>(total_, 1));
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(), std::string(40 - filled, ' ').c_str(),
                     static_cast<int>(100 * done / std::max<int64_t>(total_, 1)));
        shown_ = true;
    }
    void clear() {
        if (shown_) std::fprintf(stderr, "\r%60s\r", "");
        shown_ = false;
    }
    ~Progress() { clear(); }
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

private:
    int64_t total_;
    bool terminal_;
    bool shown_ = false;
    double last_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

CLI::App* RenderCommand::add_to(CLI::App& app) {
    CLI::App* render = app.add_subcommand("render", "run a plug-in over sound files, constants and generators into a sound file");
    render->add_option("plugin", plugin, "plug-in file")->required();
    render->add_option("-i,--input", plan.inputs,
                       "PIN=SOURCE: PIN a pin name or slot number; SOURCE a sound file (file.wav, file.wav:2 for one "
                       "channel, - for standard input), a number (held steady), sine:HZ, noise, ramp:START:END or silence")
        ->allow_extra_args(false);
    render->add_option("-o,--output", output,
                       "the output sound file (.wav, .aiff, .au, .caf, .w64, .flac), or - for a WAV on standard output")
        ->required();
    render->add_option("--rate", plan.rate, "sample rate in Hz, 1 to 4194304 (default: the files', else 48000)");
    render->add_option("--block", plan.block, "block size in samples, 1 to 65536 (default 1024)");
    render->add_option("--format", format, "output samples: " + format_names() + " (default float)");
    render->add_option("--seconds", plan.seconds, "length, above 0 and up to 1e6 (default: the longest file; else 1 s)");
    return render;
}

int sound_file_format(const std::string& output, const std::string& format, int64_t frames, int channels) {
    const Container* container = container_of(output);
    if (container == nullptr) throw UsageError(output + ": name the output .wav, .aiff, .au, .caf, .w64 or .flac");
    const SampleFormat* sample = nullptr;
    for (const SampleFormat& f : kFormats)
        if (format == f.name) sample = &f;
    if (sample == nullptr) throw UsageError("--format is " + format_names() + ", not \"" + format + "\"");
    const int subtype = sample->subtype != 0 ? sample->subtype
                        : container->format == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8
                                                              : SF_FORMAT_PCM_S8;
    const double data_bytes = static_cast<double>(frames) * channels * sample->bytes;
    if (data_bytes > static_cast<double>(container->most_data_bytes))
        throw HostError(output + ": " + std::to_string(frames) + " frames of " + std::to_string(channels) +
                        " channel(s) are more than ." + container->extension + " can hold (4 GiB); write .wav, .w64 or .caf");
    const int type = container->format == SF_FORMAT_WAV && data_bytes > kMostWavData ? SF_FORMAT_RF64 : container->format;
    return type | subtype;
}

int RenderCommand::run(std::ostream& out, std::ostream& err) const {
    return run_job(err, [&] {
        // "-": a WAV on standard output.
        const bool to_stdout = output == "-";
        const std::string container_name = to_stdout ? "-.wav" : output;
        if (!to_stdout) check_output_target(output);
        sound_file_format(container_name, format, 0, 1);  // a wrong name or format is refused before the plug-in loads
        if (!to_stdout) check_writable(output);
        std::unique_ptr<PluginLibrary> library = PluginLibrary::load(plugin);
        Renderer renderer(*library, plan);
        // Every output of every instance: output by output, each with one channel per instance.
        const int instances = renderer.channels(), channels = instances * renderer.outputs();
        const int file_format = sound_file_format(container_name, format, renderer.frames(), channels);
        const bool integer = (file_format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT &&
                             (file_format & SF_FORMAT_SUBMASK) != SF_FORMAT_DOUBLE;
        for (const std::string& note : renderer.notes()) err << "sehost: " << note << "\n";
        // Standard output carries the sound; the report goes to standard error.
        std::ostream& report = to_stdout ? err : out;
        std::unique_ptr<SoundOutput> sound_file;
        std::unique_ptr<WavStream> sound_stream;
        if (to_stdout) {
#if defined(_WIN32)
            _setmode(_fileno(stdout), _O_BINARY);
#endif
            sound_stream = std::make_unique<WavStream>(stdout, format, channels, renderer.rate());
        } else {
            sound_file = std::make_unique<SoundOutput>(output, file_format, channels, renderer.rate());
        }

        int64_t clipped = 0;
        float peak = 0.0f;
        std::vector<float> interleaved;
        Progress progress(renderer.frames());
        renderer.run([&](int64_t position, int32_t frames) {
            interleaved.resize(static_cast<size_t>(frames) * channels);
            for (int c = 0; c < channels; ++c) {
                const float* samples = renderer.output(c % instances, c / instances);
                for (int32_t i = 0; i < frames; ++i) {
                    interleaved[static_cast<size_t>(i) * channels + c] = samples[i];
                    const float magnitude = std::fabs(samples[i]);
                    if (!(magnitude <= 1.0f)) ++clipped;
                    if (magnitude > peak) peak = magnitude;
                }
            }
            if (sound_stream) sound_stream->write(interleaved.data(), frames);
            else sound_file->write(interleaved.data(), frames);
            progress.update(position + frames);
        });
        if (sound_stream) sound_stream->finish();
        else sound_file->finish();
        progress.clear();

        const double audio = static_cast<double>(renderer.frames()) / renderer.rate();
        const double took = progress.seconds();
        char line[512];
        std::snprintf(line, sizeof line, "%s: %s (%lld frames x %s), %.2f s of audio at %d Hz in %.2f s: %.0fx real time",
                      output.c_str(), counted(renderer.frames() * channels, "sample").c_str(),
                      static_cast<long long>(renderer.frames()), counted(channels, "channel").c_str(), audio,
                      renderer.rate(), took, took > 0 ? audio / took : 0.0);
        report << line << "\n";
        if (renderer.outputs() > 1) {
            std::string layout;
            for (int k = 0; k < renderer.outputs(); ++k)
                layout += (k ? ", " : "") + std::string("channel") + (instances > 1 ? "s " : " ") +
                          std::to_string(k * instances + 1) +
                          (instances > 1 ? "-" + std::to_string((k + 1) * instances) : "") + " " + renderer.output_name(k);
            report << output << ": " << layout << "\n";
        }
        if (integer) {
            report << output << ": " << counted(clipped, "sample") << " clipped to full scale\n";
        } else if (clipped > 0) {
            std::snprintf(line, sizeof line, "%s: %s beyond full scale (peak %g, or not a number); a player or an "
                          "integer conversion will clip them", output.c_str(), counted(clipped, "sample").c_str(), peak);
            err << "sehost: warning: " << line << "\n";
        }
        return kExitSuccess;
    });
}

}  // namespace sehost::render
