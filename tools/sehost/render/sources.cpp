/*
 * Turns the text of each pin's source into samples, in three steps. parse_source sorts a text into
 * a number, a generator or a file; open_sources opens the files, settles the common rate, channel
 * count and length, and leaves the entries of constants and generators null; make_generator then
 * builds one of those from a rate and a length. Samples come out block by block through
 * Source::read. The file source reads forward only and noise carries its state from call to call,
 * so blocks must be asked for in order; the other sources depend on the position alone or on
 * nothing.
 */
#include "sources.h"

#if defined(_WIN32)
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#include <windows.h>
#endif
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <random>

#include "common/files.h"
#include "common/random.h"
#include "common/numbers.h"
#include "common/host_library.h"

namespace sehost::render {
namespace {

// Position and channel are ignored, so blocks of any size and in any order come out alike.
class Constant : public Source {
public:
    explicit Constant(float value) : value_(value) {}
    void read(int64_t, int32_t frames, int, float* out) override { std::fill(out, out + frames, value_); }
    bool constant() const override { return true; }

private:
    float value_;
};

// The phase comes from the absolute position, not from a running sum, so blocks join without a
// jump and every instance gets the same wave. At a rate of 48000, 12000 Hz gives a step of pi/2
// and the samples 0, 1, 0, -1 (to rounding).
class Sine : public Source {
public:
    Sine(double frequency, int rate) : step_(2.0 * 3.14159265358979323846 * frequency / rate) {}
    void read(int64_t position, int32_t frames, int, float* out) override {
        for (int32_t i = 0; i < frames; ++i) out[i] = static_cast<float>(std::sin(step_ * static_cast<double>(position + i)));
    }

private:
    double step_;
};

// White noise in [-1, 1), the same on every run and every target.
class Noise : public Source {
public:
    // Each call takes the next `frames` numbers of the sequence whatever the position, so reading
    // the same block twice gives different samples. The number 2147483648 becomes 0.0, and
    // 1073741824 becomes -0.5.
    void read(int64_t, int32_t frames, int, float* out) override {
        for (int32_t i = 0; i < frames; ++i)
            out[i] = static_cast<float>(static_cast<double>(random_.next()) / 2147483648.0 - 1.0);
    }

private:
    Xorshift32 random_{2463534242u};
};

// From `start` to `end` over the whole render.
class Ramp : public Source {
public:
    // N frames have N - 1 steps between them, so the last frame lands on `end`: -2 to 2 over 5
    // frames steps by 1. The lower limit of 1 keeps the divisor positive for a render of one
    // frame, which then holds just `start`.
    Ramp(double start, double end, int64_t frames) : start_(start), step_((end - start) / std::max<double>(1.0, frames - 1.0)) {}
    void read(int64_t position, int32_t frames, int, float* out) override {
        for (int32_t i = 0; i < frames; ++i) out[i] = static_cast<float>(start_ + step_ * static_cast<double>(position + i));
    }

private:
    double start_, step_;
};

// The top byte is widened before its shift because a byte from 0x80 up, shifted by 24, does not
// fit a signed int. The bytes 10 B1 02 00 give 0x0002B110, which is 176400.
uint32_t little_endian_32(const unsigned char* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// A WAV whose data chunk promises more bytes than the file holds was cut
// short (a copy stopped, a recorder crashed). libsndfile reads what is
// there without a word, so the user is told. Sizes that say "unknown"
// (0 or 0xFFFFFFFF, as a stream writes them) promise nothing.
std::string wav_cut_short(const std::string& path, int64_t frames_held) {
    // A second handle, apart from libsndfile's, so that walking the chunks does not move the
    // position the samples are read from. A file that does not open here simply gives no note.
    std::FILE* file = open_file(path, "rb");
    if (file == nullptr) return {};
    unsigned char header[12];
    std::string note;
    uint32_t frame_bytes = 0;
    if (std::fread(header, 1, sizeof header, file) == sizeof header && std::memcmp(header, "RIFF", 4) == 0 &&
        std::memcmp(header + 8, "WAVE", 4) == 0) {
        // The chunks in turn, up to "data"; a few dozen at most in any real file.
        unsigned char chunk[8];
        for (int walked = 0; walked < 64 && std::fread(chunk, 1, sizeof chunk, file) == sizeof chunk; ++walked) {
            const uint32_t size = little_endian_32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && size < 0x10000) {
                unsigned char format[16];
                if (std::fread(format, 1, sizeof format, file) != sizeof format) break;
                frame_bytes = static_cast<uint32_t>(format[12] | format[13] << 8);  // the block align
                // Skips what the chunk holds beyond the 16 bytes just read, plus the pad byte that
                // follows a chunk of odd size: a size of 18 skips 2, a size of 17 skips 1 + 1.
                if (std::fseek(file, static_cast<long>(size - 16 + (size & 1)), SEEK_CUR) != 0) break;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                // frame_bytes is still 0 when no usable "fmt " chunk came before the data; the
                // test also guards the division below.
                if (size != 0 && size != 0xFFFFFFFFu && frame_bytes > 0) {
                    // A data size of 400000 at 4 bytes a frame promises 100000 frames; if
                    // libsndfile found 60000, the note is made.
                    const int64_t promised = size / frame_bytes;
                    if (promised > frames_held)
                        note = path + ": its header promises " + std::to_string(promised) + " samples a channel, the "
                               "file holds " + std::to_string(frames_held) + " (it was cut short); rendered as it is";
                }
                break;
            } else if (size > 0x7FFFFFFFu || std::fseek(file, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
                break;
            }
        }
    }
    std::fclose(file);
    return note;
}

}  // namespace

class SoundFile : public Source {
public:
    SoundFile(const std::string& path, int channel) : path_(path), channel_(channel) {
        // libsndfile wants the format field to be 0 when it opens a file for reading (raw data
        // aside).
        info_ = SF_INFO{};
        if (path != "-") {  // "-" is standard input
            switch (path_kind(path)) {
            case PathKind::missing:
                throw HostError("\"" + path +
                                "\" is neither a number, a generator (sine:HZ, noise, ramp:START:END, silence) nor an "
                                "existing sound file");
            case PathKind::folder: throw HostError(path + ": is a folder, not a sound file");
            default: break;
            }
        }
#if defined(_WIN32)
        // The wide call takes names the ANSI code page cannot spell; "-" must go through sf_open,
        // which reads it as standard input.
        file_ = path == "-" ? sf_open(path.c_str(), SFM_READ, &info_) : sf_wchar_open(widen(path).c_str(), SFM_READ, &info_);
#else
        file_ = sf_open(path.c_str(), SFM_READ, &info_);
#endif
        if (file_ == nullptr) {
            // There is no handle to ask after a failed open; a null one gives libsndfile's latest
            // open error.
            const std::string reason = one_line(sf_strerror(nullptr));
            // libsndfile's words for a header that gives no sample rate or no channels.
            if (reason.find("SF_INFO struct incomplete") != std::string::npos)
                throw HostError(path + ": cannot read it as a sound file (its header gives a sample rate or a channel "
                                       "count of 0)");
            throw HostError(path + ": cannot read it as a sound file (" + reason + ")");
        }
        // The check opens the path again, which standard input does not allow.
        if (path != "-" && (info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) cut_short_ = wav_cut_short(path, info_.frames);
        if (channel_ > info_.channels) {
            // A constructor that throws gets no destructor call, so the handle has to be closed
            // here.
            sf_close(file_);
            throw HostError(path + " has " + std::to_string(info_.channels) + " channel(s); there is no channel " +
                            std::to_string(channel_));
        }
    }
    ~SoundFile() override { sf_close(file_); }

    int channels() const { return info_.channels; }
    int rate() const { return info_.samplerate; }
    int64_t frames() const { return info_.frames; }
    bool picks_one_channel() const { return channel_ > 0; }
    const std::string& path() const { return path_; }
    // Why the file holds fewer samples than its header says, or nothing.
    const std::string& cut_short() const { return cut_short_; }

    // Every instance asks for the same block in turn; the file is read once per block.
    void read(int64_t position, int32_t frames, int channel, float* out) override {
        // The first instance to ask for a block reads it, and the others are served from the
        // buffer. There is no seek: a new position takes the next frames of the file, so blocks
        // must follow each other without gaps or steps back.
        if (position != block_position_ || frames != block_frames_) {
            // Zeroed first, so frames past the file's end stay silent: a block of 512 with 100
            // frames left holds 100 frames of sound and 412 of silence.
            interleaved_.assign(static_cast<size_t>(frames) * info_.channels, 0.0f);
            const sf_count_t got = position < info_.frames ? sf_readf_float(file_, interleaved_.data(), frames) : 0;
            if (got < 0) throw HostError(path_ + ": read error");
            block_position_ = position;
            block_frames_ = frames;
        }
        // A chosen channel feeds every instance; a mono file feeds every instance too.
        const int source = channel_ > 0 ? channel_ - 1 : (info_.channels == 1 ? 0 : channel);
        // Samples lie frame by frame: in a stereo file, frame 3 of the second channel is at 3 * 2
        // + 1 = 7. Without a picked channel, `channel` must be below the file's channel count.
        for (int32_t i = 0; i < frames; ++i) out[i] = interleaved_[static_cast<size_t>(i) * info_.channels + source];
    }

private:
    std::string path_;
    int channel_;
    SF_INFO info_;
    SNDFILE* file_ = nullptr;
    std::vector<float> interleaved_;
    // No block starts at -1, so the first read fills the buffer.
    int64_t block_position_ = -1;
    int32_t block_frames_ = 0;
    std::string cut_short_;
};

// Numbers are tried first, then the generators, and what is left is taken for a file. Whether that
// file exists is found out only when SoundFile opens it.
SourceSpec parse_source(const std::string& text) {
    SourceSpec spec;
    double number = 0;
    if (text.empty()) throw HostError("no source given (a sound file, a number, sine:HZ, noise, ramp:START:END or silence)");
    if (parse_number(text, number)) {
        spec.kind = SourceSpec::constant;
        sample_value("\"" + text + "\"", number);
        spec.value = number;  // as typed: a value pin takes it whole (16777217 stays itself); a buffer holds it as a float
        return spec;
    }
    const size_t colon = text.find(':');
    const std::string head = text.substr(0, colon);
    const std::string rest = colon == std::string::npos ? "" : text.substr(colon + 1);
    if (head == "silence" || head == "noise") {
        // A generator's name with something after it is a mistake, not a file "noise" (unless one exists).
        if (!rest.empty() && path_kind(head) == PathKind::missing)
            throw HostError("\"" + text + "\": the generator " + head + " takes nothing after it; write " + head);
        // "noise" and "noise:" both end up here as the generator. "noise:2" beside an existing
        // file "noise" falls through and is parsed below as channel 2 of that file.
        if (rest.empty()) {
            spec.kind = head == "noise" ? SourceSpec::noise : SourceSpec::silence;
            return spec;
        }
    }
    if (head == "sine") {
        if (!parse_number(rest, spec.value) || spec.value < 0 || spec.value > 1e9)
            throw HostError("\"" + text + "\": write sine:FREQUENCY, a frequency from 0 to 1e9 Hz, e.g. sine:440");
        spec.kind = SourceSpec::sine;
        return spec;
    }
    if (head == "ramp") {
        // For "ramp:-2:2" `rest` is "-2:2"; its colon at index 2 splits it into the start -2 and
        // the end 2.
        const size_t second = rest.find(':');
        if (second == std::string::npos || !parse_number(rest.substr(0, second), spec.value) ||
            !parse_number(rest.substr(second + 1), spec.end))
            throw HostError("\"" + text + "\": write ramp:START:END, e.g. ramp:-2:2");
        sample_value("\"" + text + "\" start", spec.value);
        sample_value("\"" + text + "\" end", spec.end);
        spec.kind = SourceSpec::ramp;
        return spec;
    }
    // A file, perhaps with a channel: "in.wav:2" (a Windows drive letter's colon is no channel).
    spec.kind = SourceSpec::file;
    spec.path = text;
    const size_t last = text.rfind(':');
    double channel = 0;
    // "in.wav:2" has its last colon at 6 and a number after it: channel 2 of "in.wav". In
    // "C:\in.wav" the last colon is at 1 and the whole text stays the path. If no number follows
    // the colon, it also belongs to the name.
    if (last != std::string::npos && last > 1 && parse_number(text.substr(last + 1), channel)) {
        if (channel < 1 || channel > 65535 || channel != std::floor(channel))
            throw HostError("\"" + text + "\": channels count from 1 (to 65535)");
        spec.path = text.substr(0, last);
        spec.channel = static_cast<int>(channel);
    }
    return spec;
}

// The three lists of the result run parallel to `specs`. For an entry that is no file they keep
// null, -1 and 0, and the caller has to fill the null source through make_generator before reading
// it.
OpenedSources open_sources(const std::vector<SourceSpec>& specs, int rate_option) {
    OpenedSources opened;
    std::vector<SoundFile*> files;
    opened.sources.resize(specs.size());
    opened.frames_each.assign(specs.size(), -1);
    opened.channels_each.assign(specs.size(), 0);
    // Counted before anything is opened, so a second "-" is refused before the first has taken any
    // bytes.
    int standard_inputs = 0;
    for (const SourceSpec& spec : specs)
        if (spec.kind == SourceSpec::file && spec.path == "-" && ++standard_inputs == 2)
            throw HostError((spec.origin.empty() ? std::string() : spec.origin + ": ") +
                            "standard input (-) can be read once only: give the other input a file");
    for (size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].kind != SourceSpec::file) continue;
        std::unique_ptr<SoundFile> file;
        try {
            file = std::make_unique<SoundFile>(specs[i].path, specs[i].channel);
        } catch (const HostError& error) {
            // Rethrown as it is when there is no origin to put in front.
            if (specs[i].origin.empty()) throw;
            throw HostError(specs[i].origin + ": " + error.what());
        }
        // A borrowed pointer: opened.sources owns the object from the move below, which leaves its
        // address unchanged.
        files.push_back(file.get());
        opened.frames_each[i] = file->frames();
        opened.channels_each[i] = file->picks_one_channel() ? 1 : file->channels();
        opened.sources[i] = std::move(file);
    }
    for (SoundFile* file : files) {
        // The first file sets the rate and the later ones must match it, as must --rate when
        // given; nothing here resamples.
        if (opened.rate == 0) {
            opened.rate = file->rate();
        } else if (file->rate() != opened.rate) {
            throw HostError(file->path() + " is at " + std::to_string(file->rate()) + " Hz, but " + files[0]->path() +
                            " is at " + std::to_string(opened.rate) + " Hz: resample one of them first");
        }
        if (rate_option != 0 && rate_option != file->rate())
            throw HostError(file->path() + " is at " + std::to_string(file->rate()) + " Hz, not the " +
                            std::to_string(rate_option) + " Hz asked for with --rate");
        opened.frames = std::max<int64_t>(opened.frames, file->frames());
        // Mono files and picked channels feed every instance, so they have no say in the number of
        // instances. Mono with two stereo files gives 2; stereo with a four-channel file is
        // refused.
        if (!file->picks_one_channel() && file->channels() > 1) {
            if (opened.channels > 1 && opened.channels != file->channels())
                throw HostError(file->path() + " has " + std::to_string(file->channels()) +
                                " channels where another file has " + std::to_string(opened.channels) +
                                ": pick one with FILE:CHANNEL");
            opened.channels = file->channels();
        }
    }
    for (SoundFile* file : files)
        if (!file->cut_short().empty()) opened.notes.push_back(file->cut_short());
    // Needs its own pass, because the longest length is known only once every file has been seen:
    // with 1000 and 800 frames, the second gets the note.
    for (SoundFile* file : files)
        if (file->frames() < opened.frames)
            opened.notes.push_back(file->path() + " is shorter than the longest input; it continues as silence");
    // Without a file, --rate decides, or else 48000; `frames` stays -1, so the caller has to
    // choose a length.
    if (opened.rate == 0) opened.rate = rate_option != 0 ? rate_option : 48000;
    return opened;
}

// Generators need the rate and the length, known only once the files are open.
std::unique_ptr<Source> make_generator(const SourceSpec& spec, int rate, int64_t frames) {
    switch (spec.kind) {
    case SourceSpec::constant: return std::make_unique<Constant>(static_cast<float>(spec.value));
    case SourceSpec::silence: return std::make_unique<Constant>(0.0f);
    case SourceSpec::sine: return std::make_unique<Sine>(spec.value, rate);
    case SourceSpec::noise: return std::make_unique<Noise>();
    case SourceSpec::ramp: return std::make_unique<Ramp>(spec.value, spec.end, frames);
    // A file gives null here: open_sources has already made its source.
    default: return nullptr;
    }
}

}  // namespace sehost::render
