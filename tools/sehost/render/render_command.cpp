#include "render_command.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#define se_isatty _isatty
#define se_fileno _fileno
#else
#include <unistd.h>
#define se_isatty isatty
#define se_fileno fileno
#endif

namespace sehost::render {
namespace {

int container_of(const std::string& path) {
    const size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "wav") return SF_FORMAT_WAV;
    if (ext == "aif" || ext == "aiff") return SF_FORMAT_AIFF;
    if (ext == "au") return SF_FORMAT_AU;
    if (ext == "caf") return SF_FORMAT_CAF;
    if (ext == "w64") return SF_FORMAT_W64;
    if (ext == "flac") return SF_FORMAT_FLAC;
    return 0;
}

// The output, written beside the target and renamed onto it only when complete.
class OutputFile {
public:
    OutputFile(const std::string& path, int format, int channels, int rate) : path_(path), partial_(path + ".partial") {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        if (!sf_format_check(&info)) throw HostError(path + ": this container cannot hold that sample format");
        file_ = sf_open(partial_.c_str(), SFM_WRITE, &info);
        if (file_ == nullptr) throw HostError(path + ": cannot write (" + std::string(sf_strerror(nullptr)) + ")");
        // Integer formats: samples beyond full scale are clipped, not wrapped.
        sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        // No PEAK chunk: it would cost a scan of every sample, and nothing reads it.
        sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    }
    ~OutputFile() {
        if (file_ != nullptr) sf_close(file_);
        if (!done_) std::remove(partial_.c_str());
    }
    void write(const float* interleaved, int32_t frames) {
        if (sf_writef_float(file_, interleaved, frames) != frames)
            throw HostError(path_ + ": cannot write (" + std::string(sf_strerror(file_)) + ")");
    }
    void finish() {
        const int closed = sf_close(file_);
        file_ = nullptr;
        if (closed != 0) throw HostError(path_ + ": cannot write");
        std::remove(path_.c_str());
        if (std::rename(partial_.c_str(), path_.c_str()) != 0) throw HostError(path_ + ": cannot write");
        done_ = true;
    }

private:
    std::string path_, partial_;
    SNDFILE* file_ = nullptr;
    bool done_ = false;
};

class Progress {
public:
    explicit Progress(int64_t total) : total_(total), terminal_(se_isatty(se_fileno(stderr)) != 0) {}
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
    }
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    int64_t total_;
    bool terminal_;
    bool shown_ = false;
    double last_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

int run_render(const RenderCommand& command, std::ostream& out, std::ostream& err) {
    try {
        const int container = container_of(command.output);
        if (container == 0)
            throw HostError(command.output + ": name the output .wav, .aiff, .au, .caf, .w64 or .flac");
        const int subtype = command.format == "pcm16" ? SF_FORMAT_PCM_16
                            : command.format == "pcm24" ? SF_FORMAT_PCM_24
                            : command.format == "float" ? SF_FORMAT_FLOAT
                                                        : 0;
        if (subtype == 0) throw HostError("--format is float, pcm16 or pcm24, not \"" + command.format + "\"");

        std::unique_ptr<PluginLibrary> library = PluginLibrary::load(command.plugin);
        Renderer renderer(*library, command.plan);
        for (const std::string& note : renderer.notes()) err << "sehost: " << note << "\n";
        OutputFile output(command.output, container | subtype, renderer.channels(), renderer.rate());

        const int channels = renderer.channels();
        const bool integer = subtype != SF_FORMAT_FLOAT;
        int64_t clipped = 0;
        std::vector<float> interleaved;
        Progress progress(renderer.frames());
        renderer.run([&](int64_t position, int32_t frames) {
            interleaved.resize(static_cast<size_t>(frames) * channels);
            for (int c = 0; c < channels; ++c) {
                const float* samples = renderer.output(c);
                for (int32_t i = 0; i < frames; ++i) {
                    interleaved[static_cast<size_t>(i) * channels + c] = samples[i];
                    if (integer && !(std::fabs(samples[i]) <= 1.0f)) ++clipped;
                }
            }
            output.write(interleaved.data(), frames);
            progress.update(position + frames);
        });
        output.finish();
        progress.clear();

        const double audio = static_cast<double>(renderer.frames()) / renderer.rate();
        const double took = progress.seconds();
        char line[256];
        std::snprintf(line, sizeof line, "%s: %lld samples (%lld frames x %d channels), %.2f s of audio at %d Hz in %.2f s: %.0fx real time",
                      command.output.c_str(), static_cast<long long>(renderer.frames() * channels),
                      static_cast<long long>(renderer.frames()), channels, audio, renderer.rate(), took,
                      took > 0 ? audio / took : 0.0);
        out << line << "\n";
        if (integer) out << command.output << ": " << clipped << " samples clipped to full scale\n";
        return 0;
    } catch (const HostError& error) {
        err << "sehost: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace sehost::render
