/*
 * Writes rendered channels into a sound file or a WAV stream on standard output, and reports on
 * the result. The name and format are first resolved to a libsndfile format, which also refuses
 * combinations or sizes the container cannot hold. SoundWriter::write then interleaves each block,
 * counts samples beyond full scale and passes the block to the chosen target while the progress
 * bar advances. finish() must come last: it completes the target before anything is reported, and
 * a file that never gets there does not replace the old one.
 */
#include "sound_writer.h"

#if defined(_WIN32)
// Must come before sndfile.h, which declares sf_wchar_open only when this is defined.
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#include <windows.h>
#endif
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "common/exit_status.h"
#include "common/files.h"
#include "common/terminal.h"
#include "common/words.h"
#include "common/host_library.h"
#include "wav_stream.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace sehost::render {
namespace {

struct Container {
    const char* extension;
    int format;
    uint64_t most_data_bytes;  // what its size fields can say
};

// A WAV's size fields hold 4 GiB: a longer job is written as RF64, WAV's
// 64-bit form, under the same name.
constexpr uint64_t kMostWavData = 0xFFFFFFFFull - 4096;
// WAV has no limit here because sound_file_format switches it to RF64 when it grows too long; AIFF
// and AU have no such way out and are refused instead.
const Container kContainers[] = {
    {"wav", SF_FORMAT_WAV, UINT64_MAX},     {"aif", SF_FORMAT_AIFF, 0xFFFFFFFFull - 4096},
    {"aiff", SF_FORMAT_AIFF, 0xFFFFFFFFull - 4096}, {"au", SF_FORMAT_AU, 0xFFFFFFFFull - 4096},
    {"caf", SF_FORMAT_CAF, UINT64_MAX},      {"w64", SF_FORMAT_W64, UINT64_MAX},
    {"flac", SF_FORMAT_FLAC, UINT64_MAX},
};

// Takes what follows the last dot, in lower case, so Take.WAV is a WAV. No dot gives an empty
// extension, and a dot in a folder name, as in out.d/take, gives d/take; neither matches, and the
// answer is null.
const Container* container_of(const std::string& path) {
    const size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // can have in non-ASCII names.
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

// The help and the error messages list the names in this order, and --format must match one
// exactly, including case.
const SampleFormat kFormats[] = {
    {"float", SF_FORMAT_FLOAT, 4}, {"float64", SF_FORMAT_DOUBLE, 8},
    {"pcm8", 0, 1},                 {"pcm16", SF_FORMAT_PCM_16, 2},
    {"pcm24", SF_FORMAT_PCM_24, 3}, {"pcm32", SF_FORMAT_PCM_32, 4},
};

std::string format_names_list() {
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
        // There is no handle to ask after a failed open; with a null one, libsndfile gives the
        // error of the last open.
        if (handle_ == nullptr) throw HostError(path + ": cannot write (" + one_line(sf_strerror(nullptr)) + ")");
        // Integer formats: samples beyond full scale are clipped, not wrapped.
        sf_command(handle_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        // No PEAK chunk: it would cost a scan of every sample, and nothing reads it.
        sf_command(handle_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    }
    ~SoundOutput() {
        // Reached with an open handle when the job fails before finish(). The file is closed
        // before file_ is destroyed, since members go after this body, and nothing is committed.
        if (handle_ != nullptr) sf_close(handle_);
    }
    void write(const float* interleaved, int32_t frames) {
        // The count is in frames, not samples, and a short count means a failed write, such as a
        // full disk.
        if (sf_writef_float(handle_, interleaved, frames) != frames)
            throw HostError(file_.target() + ": cannot write (" + one_line(sf_strerror(handle_)) + ")");
    }
    void finish() {
        const int closed = sf_close(handle_);
        // Cleared before the check below can throw, so the destructor does not close the handle a
        // second time. The error text is then looked up by number, as the handle is gone.
        handle_ = nullptr;
        if (closed != 0) throw HostError(file_.target() + ": cannot write (" + one_line(sf_error_number(closed)) + ")");
        // Commits after a successful close, because closing is when libsndfile completes the
        // header.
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
        // Nothing is drawn in the first second, so short jobs show no bar; after that it is
        // redrawn at most ten times a second.
        if (elapsed < 1.0 || elapsed - last_ < 0.1) return;
        last_ = elapsed;
        // The bar has 40 cells: 300 of 1200 frames fill 10 and show 25%. The max avoids dividing
        // by a total of zero.
        const int filled = static_cast<int>(40 * done / std::max<int64_t>(total_, 1));
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(), std::string(40 - filled, ' ').c_str(),
                     static_cast<int>(100 * done / std::max<int64_t>(total_, 1)));
        shown_ = true;
    }
    void clear() {
        // Blanks the line with 60 spaces, more than the 47 characters the bar takes, and returns
        // to its start.
        if (shown_) std::fprintf(stderr, "\r%60s\r", "");
        shown_ = false;
    }
    // Also clears the bar when an exception unwinds the job, so the error message does not land on
    // the same line.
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

std::string sample_format_names() { return format_names_list(); }

// Turns a file name and format name into libsndfile's combined format number. frames and channels
// matter for the size limit alone; with 0 frames the call just tests the names.
int sound_file_format(const std::string& output, const std::string& format, int64_t frames, int channels) {
    const Container* container = container_of(output);
    if (container == nullptr) throw UsageError(output + ": name the output .wav, .aiff, .au, .caf, .w64 or .flac");
    const SampleFormat* sample = nullptr;
    for (const SampleFormat& f : kFormats)
        if (format == f.name) sample = &f;
    if (sample == nullptr) throw UsageError("--format is " + format_names_list() + ", not \"" + format + "\"");
    // Eight-bit samples are unsigned in WAV and signed in the other containers, so pcm8 can be
    // settled only once the container is known.
    const int subtype = sample->subtype != 0 ? sample->subtype
                        : container->format == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8
                                                              : SF_FORMAT_PCM_S8;
    // FLAC holds whole numbers of 8 to 24 bits only.
    if (container->format == SF_FORMAT_FLAC &&
        (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE || subtype == SF_FORMAT_PCM_32))
        throw UsageError(output + ": FLAC holds pcm8, pcm16 or pcm24 samples, not " + format + " (add --format pcm24)");
    // Computed in double, so a huge frame count cannot overflow an integer. Stereo float takes 8
    // bytes a frame: 600 million frames are 4.8e9 bytes, which makes a .wav RF64 and is an error
    // for .aiff.
    const double data_bytes = static_cast<double>(frames) * channels * sample->bytes;
    if (data_bytes > static_cast<double>(container->most_data_bytes))
        throw HostError(output + ": " + std::to_string(frames) + " frames of " + std::to_string(channels) +
                        " channel(s) are more than ." + container->extension + " can hold (4 GiB); write .wav, .w64 or .caf");
    const int type = container->format == SF_FORMAT_WAV && data_bytes > kMostWavData ? SF_FORMAT_RF64 : container->format;
    return type | subtype;
}


// Holds exactly one of file and stream, chosen by the output name, and sends the calls to
// whichever is set.
class SoundWriter::Target {
public:
    Target(const std::string& output, int format, const std::string& format_name, int channels, int rate) {
        if (output == "-") {
#if defined(_WIN32)
            // In text mode Windows would turn each byte 10 within the samples into two bytes, so
            // the switch comes before the stream writes anything.
            _setmode(_fileno(stdout), _O_BINARY);
#endif
            stream = std::make_unique<WavStream>(stdout, format_name, channels, rate);
        } else {
            file = std::make_unique<SoundOutput>(output, format, channels, rate);
        }
    }
    void write(const float* interleaved, int32_t frames) {
        if (stream) stream->write(interleaved, frames);
        else file->write(interleaved, frames);
    }
    void finish() {
        if (stream) stream->finish();
        else file->finish();
    }
    std::unique_ptr<SoundOutput> file;
    std::unique_ptr<WavStream> stream;
};

// Within SoundWriter the plain name means this nested class, so the base has to be written as
// render::Progress.
class SoundWriter::Progress : public render::Progress {
public:
    using render::Progress::Progress;
};

void SoundWriter::check(const std::string& output, const std::string& format) {
    const bool to_stdout = output == "-";
    if (!to_stdout) check_output_target(output);
    // Standard output is checked as if it were a .wav, since a WAV is what it carries. The length
    // is not known yet, so the size limit is left to the constructor.
    sound_file_format(to_stdout ? "-.wav" : output, format, 0, 1);
    if (!to_stdout) check_writable(output);
}

SoundWriter::SoundWriter(std::string output, const std::string& format, int channels, int rate, int64_t frames)
    : output_(std::move(output)), channels_(channels), rate_(rate), frames_(frames) {
    // Uses output_ because the parameter has been moved from. With the real length the size limit
    // applies here, before the target is opened.
    const int file_format = sound_file_format(output_ == "-" ? "-.wav" : output_, format, frames, channels);
    // Affects just the wording of the warning in finish(): whole-number files hold clipped
    // samples, float files keep the excess.
    integer_ = (file_format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT && (file_format & SF_FORMAT_SUBMASK) != SF_FORMAT_DOUBLE;
    target_ = std::make_unique<Target>(output_, file_format, format, channels, rate);
    progress_ = std::make_unique<Progress>(frames);
}

// Defined here, where Target and Progress are complete types, as their owning pointers need in
// order to delete them.
SoundWriter::~SoundWriter() = default;

void SoundWriter::write(const float* const* channels, int32_t frames) {
    if (frames > interleaved_frames_) {
        // Grows when a block is larger than any before and is reused otherwise, so a short last
        // block allocates nothing. The contents start uninitialized; the loops below fill the part
        // that is written.
        interleaved_.reset(new float[static_cast<size_t>(frames) * static_cast<size_t>(channels_)]);
        interleaved_frames_ = frames;
    }
    float* interleaved = interleaved_.get();
    for (int c = 0; c < channels_; ++c) {
        const float* samples = channels[c];
        for (int32_t i = 0; i < frames; ++i) {
            // Frames lie side by side: with 2 channels, sample 3 of channel 1 goes to index 3 * 2
            // + 1 = 7.
            interleaved[static_cast<size_t>(i) * channels_ + c] = samples[i];
            const float magnitude = std::fabs(samples[i]);
            // Written as a negation so that NaN, which fails every comparison, gets in here too.
            // Exactly 1.0 counts as within full scale.
            if (!(magnitude <= 1.0f)) {
                if (std::isfinite(magnitude)) ++clipped_;
                else ++not_finite_;
            }
            // Infinity is kept out, or the reported peak would say nothing about the finite
            // samples.
            if (magnitude > peak_ && std::isfinite(magnitude)) peak_ = magnitude;
        }
    }
    target_->write(interleaved, frames);
    written_ += frames;
    progress_->update(written_);
}

std::ostream& SoundWriter::finish(std::ostream& out, std::ostream& err) {
    // Comes first because it can throw: a file that could not be completed must not be reported as
    // written.
    target_->finish();
    progress_->clear();
    // Standard output carries the sound; the report goes to standard error.
    std::ostream& report = output_ == "-" ? err : out;
    const double audio = static_cast<double>(frames_) / rate_;
    const double took = progress_->seconds();
    char line[512];
    // "300x real time", "0.25x real time": two digits for a slow job.
    const double speed = took > 0 ? audio / took : 0.0;
    std::snprintf(line, sizeof line, "%s: %s (%lld frames x %s), %.2f s of audio at %d Hz in %.2f s: %.*fx real time",
                  output_.c_str(), counted(frames_ * channels_, "sample").c_str(), static_cast<long long>(frames_),
                  counted(channels_, "channel").c_str(), audio, rate_, took, speed < 10 ? 2 : 0, speed);
    report << line << "\n";
    // Samples past full scale are a warning, on standard error, for every format.
    if (clipped_ > 0 || not_finite_ > 0) {
        std::string found;
        if (clipped_ > 0) {
            // The buffer can be used again because the report line has already been printed.
            std::snprintf(line, sizeof line, "%s beyond full scale (peak %g)", counted(clipped_, "sample").c_str(), peak_);
            found = line;
        }
        if (not_finite_ > 0)
            found += (found.empty() ? "" : " and ") + counted(not_finite_, "sample") + " not a number or infinite";
        const char* them = clipped_ + not_finite_ == 1 ? "it" : "them";
        err << "sehost: warning: " << output_ << ": " << found << "; "
            << (integer_ ? std::string("the file holds ") + them + " clipped to full scale" +
                               (not_finite_ > 0 ? " (not a number as 0)" : "")
                         : std::string("a player or an integer conversion will clip ") + them)
            << "\n";
    }
    // Handed back so the caller can add its own lines to the same stream as this report.
    return report;
}

}  // namespace sehost::render
