// What a user types, read or refused with a reason: sources, numbers, output paths.
#include <gtest/gtest.h>

#include <cmath>

#include "common/exit_status.h"
#include "common/files.h"
#include "common/numbers.h"
#include "plugin_library.h"
#include "render/render_command.h"
#include "render/sources.h"
#include "tool_fixture.h"

namespace {

using sehost::render::SourceSpec;

// What one text must parse to. `value` is 0 for kinds without a number, and `channel` is 0 when
// the text names none.
struct SourceCase {
    const char* text;
    SourceSpec::Kind kind;
    double value;
    int channel;
};

// The last colon part is a channel only where it reads as one: "in.wav:2" gives channel 2, while
// the colon of "C:\in.wav" stays in the path. A misspelt generator such as "sin:440" therefore
// becomes a file with channel 440.
TEST(ParseSource, ReadsEveryKind) {
    const SourceCase cases[] = {
        {"0.5", SourceSpec::constant, 0.5, 0},     {"-2", SourceSpec::constant, -2, 0},
        {"1e3", SourceSpec::constant, 1000, 0},    {"3.4e38", SourceSpec::constant, 3.4e38, 0},
        {"16777217", SourceSpec::constant, 16777217, 0},  // as typed: a whole-number pin takes it whole
        {"sine:440", SourceSpec::sine, 440, 0},    {"noise", SourceSpec::noise, 0, 0},
        {"ramp:-2:2", SourceSpec::ramp, -2, 0},    {"silence", SourceSpec::silence, 0, 0},
        {"in.wav", SourceSpec::file, 0, 0},        {"in.wav:2", SourceSpec::file, 0, 2},
        {"C:\\in.wav", SourceSpec::file, 0, 0},    {"-", SourceSpec::file, 0, 0},
        // Neither a number nor a generator: taken as a file, which then must exist.
        {"abc", SourceSpec::file, 0, 0},           {"0.5abc", SourceSpec::file, 0, 0},
        {"nan", SourceSpec::file, 0, 0},           {"sin:440", SourceSpec::file, 0, 440},
    };
    for (const SourceCase& c : cases) {
        const SourceSpec spec = sehost::render::parse_source(c.text);
        EXPECT_EQ(spec.kind, c.kind) << c.text;
        // Compared exactly as doubles: 16777217 is 2^24 + 1, which a float would round to
        // 16777216. For a ramp this is its start.
        EXPECT_EQ(spec.value, c.value) << c.text;
        EXPECT_EQ(spec.channel, c.channel) << c.text;
    }
}

TEST(ParseSource, RefusesWithTheReason) {
    // Each text with a part of the message it must raise. A float ends near 3.403e38, so 1e39 is
    // refused where 3.4e38 was read above.
    const std::pair<const char*, const char*> cases[] = {
        {"", "no source given"},
        {"1e39", "beyond the range of a float"},
        {"-1e39", "beyond the range of a float"},
        {"sine:nan", "sine:FREQUENCY"},
        {"sine:inf", "sine:FREQUENCY"},
        {"sine:-5", "sine:FREQUENCY"},
        {"ramp:1", "ramp:START:END"},
        {"ramp:0:1e40", "beyond the range of a float"},
        {"in.wav:0", "channels count from 1"},
        {"in.wav:1.5", "channels count from 1"},
    };
    for (const auto& [text, reason] : cases) {
        try {
            sehost::render::parse_source(text);
            // Reached only when nothing was thrown.
            ADD_FAILURE() << '"' << text << "\" was accepted";
        } catch (const host::HostError& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << text << ": " << error.what();
        }
    }
}

TEST(Numbers, OnlyWholeFiniteDecimals) {
    double value = 0;
    // The limit is a double's, not a float's: 1e300 passes here and 1e400 below does not.
    for (const char* good : {"0", "-0.5", "1e300", "+2", ".5"}) EXPECT_TRUE(sehost::parse_number(good, value)) << good;
    // Several of these are forms strtod would take, such as leading space, "nan", "inf" and
    // hexadecimal; the whole text has to be a plain decimal.
    for (const char* bad : {"", " 1", "1 ", "nan", "inf", "-inf", "0x10", "1e400", "0.5abc", "1,5"})
        EXPECT_FALSE(sehost::parse_number(bad, value)) << bad;
}

TEST(Numbers, BoundsNameTheOptionAndStayShort) {
    try {
        // 309 nines come to nearly 1e309, past the largest double of about 1.8e308.
        sehost::bounded_number("--range start", std::string(309, '9'), -1, 1);
        ADD_FAILURE();
    } catch (const sehost::UsageError& error) {
        const std::string what = error.what();
        EXPECT_NE(what.find("--range start"), std::string::npos) << what;
        // Shorter than the 309 digits typed, so the message cannot repeat them in full.
        EXPECT_LT(what.size(), 120u) << what;
    }
    // NaN compares false with both bounds, so it needs refusing in its own right.
    EXPECT_THROW(sehost::check_bounds("--seconds", NAN, 0, 1), sehost::UsageError);
    EXPECT_THROW(sehost::check_bounds("--seconds", 1e300, 0, 1e6), sehost::UsageError);
    EXPECT_NO_THROW(sehost::check_bounds("--seconds", 1, 0, 1e6));
}

TEST(OutputFile, ReplacesTheTargetOnlyWhenCommitted) {
    const std::string folder = scratch("output-file");
    const std::string target = folder + "/out.txt";
    write_text(target, "old");
    {
        // Data goes to the partial path first; the target is touched only by a commit, which this
        // scope never makes.
        sehost::OutputFile output(target);
        write_text(output.partial(), "half");
        // Gone without a commit: the old target stays, nothing beside it.
    }
    EXPECT_EQ(read_text(target), "old");
    // The listing would show a partial file left behind.
    EXPECT_EQ(folder_listing(folder), std::vector<std::string>{"out.txt"});
    // The committed way: it replaces an existing target and also leaves no partial file.
    sehost::write_file(target, "new");
    EXPECT_EQ(read_text(target), "new");
    EXPECT_EQ(folder_listing(folder), std::vector<std::string>{"out.txt"});
}

TEST(OutputFile, RefusesAFolderAndSaysWhyAWriteFails) {
    const std::string folder = scratch("output-refusals");
    try {
        // The target is the existing folder itself.
        sehost::write_file(folder, "x");
        ADD_FAILURE();
    } catch (const host::HostError& error) {
        EXPECT_NE(std::string(error.what()).find("is a folder"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(folder_listing(folder).empty());  // the folder is untouched
    try {
        // The parent folder does not exist and is not made; the message carries the system's
        // reason.
        sehost::write_file(folder + "/missing/out.bin", "x");
        ADD_FAILURE();
    } catch (const host::HostError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot write (No such file or directory)"), std::string::npos)
            << error.what();
    }
}

}  // namespace

namespace {

// The container holds the job, or the job is refused before anything is written.
TEST(SoundFileFormat, WavGrowsIntoRf64AndSmallContainersRefuse) {
    using sehost::render::sound_file_format;
    // 2^30 samples of 4 bytes are exactly 4 GiB, one byte more than a 32-bit size field can count.
    constexpr int64_t k4GiBOfFloats = int64_t{1} << 30;
    EXPECT_EQ(sound_file_format("a.wav", "float", 48000, 2), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // The extension is matched whatever its case. WAV keeps 8-bit samples unsigned, AIFF signed,
    // so "pcm8" maps to a different subtype in each.
    EXPECT_EQ(sound_file_format("a.WAV", "pcm8", 1, 1), SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    EXPECT_EQ(sound_file_format("a.wav", "float", k4GiBOfFloats, 1), SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    // The same length at 2 bytes a sample is 2 GiB, so plain WAV still holds it.
    EXPECT_EQ(sound_file_format("a.wav", "pcm16", k4GiBOfFloats, 1), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // W64 has 64-bit sizes, so even 2^30 * 8 channels * 8 bytes = 64 GiB fits.
    EXPECT_EQ(sound_file_format("a.w64", "float64", k4GiBOfFloats, 8), SF_FORMAT_W64 | SF_FORMAT_DOUBLE);
    EXPECT_EQ(sound_file_format("a.aif", "pcm8", 1, 1), SF_FORMAT_AIFF | SF_FORMAT_PCM_S8);
    // A known container that is too small raises HostError, while an unknown extension or sample
    // format, below, raises UsageError.
    EXPECT_THROW(sound_file_format("a.aiff", "float", k4GiBOfFloats, 1), host::HostError);
    // 2^30 * 2 channels * 3 bytes = 6 GiB.
    EXPECT_THROW(sound_file_format("a.au", "pcm24", k4GiBOfFloats, 2), host::HostError);
    EXPECT_THROW(sound_file_format("a.mp3", "float", 1, 1), sehost::UsageError);
    EXPECT_THROW(sound_file_format("a.wav", "pcm12", 1, 1), sehost::UsageError);
    // FLAC holds whole numbers of up to 24 bits: the default float is refused with what it holds.
    EXPECT_EQ(sound_file_format("a.flac", "pcm24", 1, 1), SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    for (const char* format : {"float", "float64", "pcm32"})
        EXPECT_THROW(sound_file_format("a.flac", format, 1, 1), sehost::UsageError) << format;
}

}  // namespace

#include "common/terminal.h"

namespace {

// Colour only on a terminal, and never under NO_COLOR (any non-empty value).
TEST(Terminal, NoColorTurnsColourOff) {
#if defined(_WIN32)
    // On Windows an empty value removes the variable, so set("") tests it unset; elsewhere it is
    // present but empty. Both must leave colour on.
    auto set = [](const char* value) { _putenv_s("NO_COLOR", value); };
#else
    // The final 1 overwrites a value inherited from the environment.
    auto set = [](const char* value) { setenv("NO_COLOR", value, 1); };
#endif
    set("");
    EXPECT_TRUE(sehost::use_colour(true));
    // Off a terminal there is no colour, even with NO_COLOR empty.
    EXPECT_FALSE(sehost::use_colour(false));
    set("1");
    // The variable belongs to the whole process, so it is emptied again afterwards for the tests
    // that follow.
    EXPECT_FALSE(sehost::use_colour(true));
    set("");
}

}  // namespace
