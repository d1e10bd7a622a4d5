// A job's sound, block by block, into a sound file (written beside the
// target and renamed onto it only when complete) or as a WAV on standard
// output ("-"), with a progress bar on a terminal and a report at the end:
// what was written, and samples a player would clip.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace sehost::render {

// The sample formats, "float, float64, pcm8, ...", for help texts.
std::string sample_format_names();

// The libsndfile format for `frames` frames of `channels` channels written
// to `output` as `format`: the container from the name's extension (a WAV
// whose data outgrows 4 GiB becomes RF64); throws UsageError for a name or
// format it does not know, HostError for a job the container cannot hold.
int sound_file_format(const std::string& output, const std::string& format, int64_t frames, int channels);

class SoundWriter {
public:
    // Refuses a target that is a folder or a device, a folder that takes no
    // new file, an unknown container or format: before any work is done.
    static void check(const std::string& output, const std::string& format);

    SoundWriter(std::string output, const std::string& format, int channels, int rate, int64_t frames);
    ~SoundWriter();
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;

    // The next `frames` frames: channels[c] holds channel c's samples.
    void write(const float* const* channels, int32_t frames);
    // Completes the file and reports it; answers the stream the report
    // went to (standard error when the sound went to standard output).
    std::ostream& finish(std::ostream& out, std::ostream& err);

private:
    class Target;
    class Progress;
    std::string output_;
    int channels_, rate_;
    int64_t frames_, written_ = 0;
    bool integer_;
    int64_t clipped_ = 0;     // finite samples past ±1
    int64_t not_finite_ = 0;  // NaN and infinite samples
    float peak_ = 0.0f;
    std::unique_ptr<Target> target_;
    std::unique_ptr<Progress> progress_;
    std::unique_ptr<float[]> interleaved_;
    int32_t interleaved_frames_ = 0;
};

}  // namespace sehost::render
