// The sehost commands, run in this process on the tests' probe plug-in
// (Out = In × 2) and on the built modules: every job either done or refused
// with one message naming the file, pin or option, the status of the exit
// status table, and no file half-written or destroyed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "commands/info_command.h"
#include "common/port_labels.h"
#include "commands/vectors_command.h"
#include "common/exit_status.h"
#include "common/interrupt.h"
#include "host_instance.h"
#include "render/plot_command.h"
#include "render/render_command.h"
#include "tool_fixture.h"
#include "validate/platform.h"
#include "validate/validate.h"

namespace {

using sehost::kExitFailure;
using sehost::kExitInterrupted;
using sehost::kExitSuccess;
using sehost::kExitUsage;

// Builds the smallest useful render: the probe fed a constant for 0.01 s, which comes to 480
// samples at the 48000 Hz used when no rate is given. With the default input of 0.25 the doubled
// output is 0.5, the value most tests here look for. Callers change the returned command before
// they run it.
sehost::render::RenderCommand probe_render(const std::string& output, std::vector<std::string> inputs = {"In=0.25"}) {
    sehost::render::RenderCommand command;
    command.plugin = plugin_path("probe");
    command.plan.inputs = std::move(inputs);
    command.plan.seconds = 0.01;
    command.output = output;
    return command;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---------------------------------------------------------------- plug-in files

TEST(PluginArgument, AFolderIsRefusedByEveryCommand) {
    // The folder's name ends in the platform's plug-in suffix, so the refusal has to come from
    // what lies at the path, not from how it is spelt.
    const std::string folder = scratch("plugin-folder"), plugin = folder + "/d" SE_PLUGIN_SUFFIX;
    sehost::write_file(folder + "/keep", "");
    std::filesystem::create_directory(plugin);
    sehost::InfoCommand info;
    info.plugins = {plugin};
    auto render = probe_render(folder + "/out.wav");
    render.plugin = plugin;
    sehost::VectorsCommand vectors;
    vectors.plugin = plugin;
    vectors.output = folder + "/v.bin";
    sehost::validate::ValidateCommand validate;
    validate.plugins = {plugin};
    validate.in_process = true;
    // The four commands run one after another while the list is built, before the first
    // expectation is checked, so the listing after the loop covers what any of them could have
    // left behind.
    for (const Outcome& o : {run(info), run(render), run(vectors), run(validate)}) {
        EXPECT_EQ(o.status, kExitFailure);
        // Both streams are searched because the commands differ in where they say it: validate
        // puts a plug-in it cannot load into its report on standard output, the others use
        // standard error.
        EXPECT_TRUE(contains(o.err + o.out, plugin + ": not a loadable plug-in: a folder")) << o.err << o.out;
    }
    EXPECT_EQ(folder_listing(folder), (std::vector<std::string>{"d" SE_PLUGIN_SUFFIX, "keep"}));
}

// ---------------------------------------------------------------- render

struct RenderCase {
    const char* name;
    std::vector<std::string> inputs;
    // Copied into the plan as it is, so an unset value really reaches the command as "not given"
    // and replaces the 0.01 that probe_render filled in.
    std::optional<double> seconds;  // unset: not given
    std::optional<int> rate;
    int32_t block;
    const char* format;
    const char* output;  // in the scratch folder
    // In the table below, kExitUsage goes with a request that is wrong as written, such as a
    // bound, a format or a pin, and kExitFailure with something the disk or the source text
    // decides, such as an unreadable file or a word that is no number.
    int status;
    const char* message;  // the one line names this
};

// Runs a table of refusals against targets that already exist. Each case must give its status, one
// line on standard error that contains the given text, an unchanged folder listing and unchanged
// old contents.
TEST(Render, BadInputIsRefusedAndTheOldTargetStays) {
    const std::string folder = scratch("render-refusals");
    write_text(folder + "/text.wav", "not a sound file\n");
    // A WAV header of one float channel at 0 Hz, with four samples.
    std::string zero_rate("RIFF\x34\0\0\0WAVEfmt \x10\0\0\0\x03\0\x01\0\0\0\0\0\0\0\0\0\x04\0\x20\0data\x10\0\0\0", 44);
    // The header's length of 44 is passed to the string explicitly, since a plain C string would
    // end at its first NUL byte. The sixteen zero bytes added here are the four float samples. The
    // file then has 60 bytes, which agrees with the RIFF size field of 0x34 = 52, the length
    // without the first eight bytes.
    write_text(folder + "/zero-rate.wav", zero_rate + std::string(16, '\0'));
    // Some rows depend on arithmetic. 0.1 s at 1 Hz is a tenth of a sample, so nothing could be
    // written. 300 s at 4194304 Hz is 1258291200 samples, or 5033164800 bytes as floats, past the
    // 4294967296 of 4 GiB. The row for "box" has no extension either, yet expects the folder
    // message, so the folder has to be noticed before the missing extension is complained about.
    const RenderCase cases[] = {
        {"seconds overflow", {"In=0.5"}, 1e300, {}, 1024, "float", "out.wav", kExitUsage, "--seconds 1e+300 is out of bounds"},
        {"seconds nan", {"In=0.5"}, NAN, {}, 1024, "float", "out.wav", kExitUsage, "--seconds must be a finite number"},
        {"less than a sample", {"In=0.5"}, 0.1, 1, 1024, "float", "out.wav", kExitUsage, "less than one sample"},
        {"negative rate", {"In=0.5"}, 0.01, -5, 1024, "float", "out.wav", kExitUsage, "--rate -5 is out of bounds: 1 to 4194304"},
        {"rate 0", {"In=0.5"}, 0.01, 0, 1024, "float", "out.wav", kExitUsage, "--rate 0 is out of bounds: 1 to 4194304"},
        {"rate past the top", {"In=0.5"}, 0.01, 4194305, 1024, "float", "out.wav", kExitUsage, "--rate 4194305 is out of bounds: 1 to 4194304"},
        {"seconds 0", {"In=0.5"}, 0.0, {}, 1024, "float", "out.wav", kExitUsage, "--seconds 0 is out of bounds: above 0 to 1000000"},
        {"block 0", {"In=0.5"}, 0.01, {}, 0, "float", "out.wav", kExitUsage, "--block 0 is out of bounds"},
        {"format", {"In=0.5"}, 0.01, {}, 1024, "pcm12", "out.wav", kExitUsage, "--format is float, float64, pcm8"},
        {"container", {"In=0.5"}, 0.01, {}, 1024, "float", "out.xyz", kExitUsage, "out.xyz: name the output"},
        {"a word", {"In=abc"}, 0.01, {}, 1024, "float", "out.wav", kExitFailure, "-i In=abc: \"abc\" is neither a number"},
        {"number and text", {"In=0.5abc"}, 0.01, {}, 1024, "float", "out.wav", kExitFailure, "-i In=0.5abc: \"0.5abc\" is neither"},
        {"misspelt generator", {"In=sin:440"}, 0.01, {}, 1024, "float", "out.wav", kExitFailure, "-i In=sin:440: \"sin\" is neither"},
        {"empty", {"In="}, 0.01, {}, 1024, "float", "out.wav", kExitUsage, "-i In=: no source given"},
        {"no equals sign", {"In"}, 0.01, {}, 1024, "float", "out.wav", kExitUsage, "-i \"In\": write PIN=SOURCE"},
        {"beyond float", {"In=1e39"}, 0.01, {}, 1024, "float", "out.wav", kExitUsage, "-i In=1e39: \"1e39\": 1e+39 is beyond"},
        {"sine nan", {"In=sine:nan"}, 0.01, {}, 1024, "float", "out.wav", kExitUsage, "-i In=sine:nan"},
        {"twice", {"In=0.5", "0=0.25"}, 0.01, {}, 1024, "float", "out.wav", kExitUsage, "-i 0=0.25: pin \"In\" (slot 0) is given twice"},
        {"unknown pin", {"Gain=0.5"}, 0.01, {}, 1024, "float", "out.wav", kExitUsage, "-i Gain=0.5: no pin named \"Gain\" (the inputs: \"In\")"},
        {"an output pin", {"Out=0.5"}, 0.01, {}, 1024, "float", "out.wav", kExitUsage, "pin \"Out\" is not an input"},
        {"a generator with more", {"In=noise:3"}, 0.01, {}, 1024, "float", "out.wav", kExitUsage, "-i In=noise:3: \"noise:3\": the generator noise takes nothing after it"},
        {"a header of 0 Hz", {"In=" + folder + "/zero-rate.wav"}, 0.01, {}, 1024, "float", "out.wav", kExitFailure, "zero-rate.wav: cannot read it as a sound file (its header gives a sample rate or a channel count of 0)"},
        {"not a sound file", {"In=" + folder + "/text.wav"}, 0.01, {}, 1024, "float", "out.wav", kExitFailure, "text.wav: cannot read it as a sound file"},
        {"a folder as input", {"In=" + folder}, 0.01, {}, 1024, "float", "out.wav", kExitFailure, ": is a folder, not a sound file"},
        {"a folder as output", {"In=0.5"}, 0.01, {}, 1024, "float", "box", kExitFailure, "box: is a folder; name a file"},
#if defined(_WIN32)
        {"a device name", {"In=0.5"}, 0.01, {}, 1024, "float", "nul.wav", kExitFailure, "nul.wav: names a Windows device"},
        {"a device name in capitals", {"In=0.5"}, 0.01, {}, 1024, "float", "CON.wav", kExitFailure, "CON.wav: names a Windows device"},
#endif
        {"no such folder", {"In=0.5"}, 0.01, {}, 1024, "float", "missing/out.wav", kExitFailure, "missing/out.wav: cannot write"},
        // 4 GiB of float samples: refused before anything is written, with the containers that hold it.
        {"aiff past 4 GiB", {"In=0.5"}, 300, 4194304, 1024, "float", "out.aiff", kExitFailure, "more than .aiff can hold (4 GiB); write .wav"},
        {"au past 4 GiB", {"In=0.5"}, 300, 4194304, 1024, "float", "out.au", kExitFailure, "more than .au can hold"},
    };
    // The fixtures are laid out afresh for each row, so that damage done by one case is not blamed
    // on the next.
    for (const RenderCase& c : cases) {
        // From the second round on the folder already exists; create_directory then returns false
        // and does not throw.
        std::filesystem::create_directory(folder + "/box");
        write_text(folder + "/box/inside", "kept");
        // The names that rows write to in this folder start out as "old" files. A command that
        // opened its target before checking its options would truncate one of them.
        for (const char* name : {"out.wav", "out.xyz", "out.aiff", "out.au"}) write_text(folder + "/" + name, "old");
        // Taken after the fixtures are in place and before the run, so a temporary file left
        // behind shows up as a difference.
        const std::vector<std::string> before = folder_listing(folder);
        auto command = probe_render(folder + "/" + c.output, c.inputs);
        // These assignments overwrite what probe_render set, including its 0.01 s, so the row
        // alone decides length, rate, block and format.
        command.plan.seconds = c.seconds;
        command.plan.rate = c.rate;
        command.plan.block = c.block;
        command.format = c.format;
        const Outcome o = run(command);
        EXPECT_EQ(o.status, c.status) << c.name << ": " << o.err;
        EXPECT_TRUE(contains(o.err, c.message)) << c.name << ": " << o.err;
        // One newline means one message: a refusal that also printed a warning or a second error
        // would fail here.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.name << ": " << o.err;
        EXPECT_EQ(folder_listing(folder), before) << c.name;
        // Checked for each row, also for those that name another output, so a command that falls
        // back to a different target is caught as well.
        EXPECT_EQ(read_text(folder + "/out.wav"), "old") << c.name;
        EXPECT_EQ(read_text(folder + "/box/inside"), "kept") << c.name;
    }
}

// Replaces a three-byte file with a real sound file and checks that none of the old content or any
// helper file survives.
TEST(Render, ReplacesAnExistingTargetWhole) {
    const std::string folder = scratch("render-replace");
    write_text(folder + "/out.wav", "old");
    const Outcome o = run(probe_render(folder + "/out.wav"));
    // ASSERT stops the test here, because reading the target as sound makes no sense when the
    // render failed and "old" is still in it.
    ASSERT_EQ(o.status, kExitSuccess) << o.err;
    const Sound sound = read_sound(folder + "/out.wav");
    // 0.01 s × 48000 Hz = 480 frames of one channel.
    ASSERT_EQ(sound.samples.size(), 480u);
    EXPECT_TRUE(contains(o.out, ": 480 samples (480 frames x 1 channel), ")) << o.out;
    EXPECT_EQ(sound.samples[0], 0.5f);
    // An exact listing: the output is the one file in the folder, so whatever was written on the
    // way has been renamed or removed.
    EXPECT_EQ(folder_listing(folder), std::vector<std::string>{"out.wav"});
}

// What was at the target: a read-only file stays as it was; a file's mode
// survives its replacement; a symbolic link keeps pointing at the new
// samples; a name as long as the file system allows works; the output may
// be the file an input is read from.
TEST(Render, ReplacingAnOutputKeepsWhatTheTargetWas) {
    namespace fs = std::filesystem;
    const std::string folder = scratch("render-targets");
    // 480 samples at 48000 Hz are exactly the 0.01 s that probe_render asks for, so the input is
    // neither padded nor cut.
    write_float_wav(folder + "/in.wav", 48000, 1, std::vector<float>(480, 0.25f));
    auto over_input = probe_render(folder + "/in.wav", {"In=" + folder + "/in.wav"});
    const Outcome same = run(over_input);
    ASSERT_EQ(same.status, kExitSuccess) << same.err;
    // 0.5 is twice the 0.25 that was in the file, so the input was read before its own path was
    // replaced.
    EXPECT_EQ(read_sound(folder + "/in.wav").samples.at(0), 0.5f);
#if !defined(_WIN32)
    // On POSIX systems a rename needs write permission on the folder, not on the file it replaces.
    // Replacing by rename would therefore overwrite a read-only target without complaint unless
    // the tool looks at the target's permissions itself.
    write_text(folder + "/locked.wav", "old");
    fs::permissions(folder + "/locked.wav", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Outcome locked = run(probe_render(folder + "/locked.wav"));
    EXPECT_EQ(locked.status, kExitFailure);
    EXPECT_TRUE(contains(locked.err, "locked.wav: cannot write (the file is read-only")) << locked.err;
    EXPECT_EQ(read_text(folder + "/locked.wav"), "old");

    // A newly made file takes its mode from the umask, often readable by others. The owner-only
    // mode has to be carried over from the old file, or private audio would become readable after
    // a second render.
    write_text(folder + "/private.wav", "old");
    fs::permissions(folder + "/private.wav", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(run(probe_render(folder + "/private.wav")).status, kExitSuccess);
    EXPECT_EQ(fs::status(folder + "/private.wav").permissions(), fs::perms::owner_read | fs::perms::owner_write);

    fs::create_directories(folder + "/real");
    write_text(folder + "/real/target.wav", "old");
    // A relative link target is resolved from the folder that holds the link, so this points to
    // real/target.wav inside the scratch folder whatever the working directory is.
    fs::create_symlink("real/target.wav", folder + "/link.wav");
    ASSERT_EQ(run(probe_render(folder + "/link.wav")).status, kExitSuccess);
    // Renaming a new file onto the link's own path would replace the link by a plain file and
    // leave real/target.wav with its old text; the two expectations here tell these outcomes
    // apart.
    EXPECT_TRUE(fs::is_symlink(folder + "/link.wav"));
    EXPECT_EQ(read_sound(folder + "/real/target.wav").samples.size(), 480u);

    // 251 letters and the four of ".wav" fill a file name of 255. A temporary name made by adding
    // something to the target's name would be too long for the file system, so the render can
    // succeed only if its working name is chosen another way.
    const std::string longest = folder + "/" + std::string(251, 'x') + ".wav";  // 255 characters
    const Outcome long_name = run(probe_render(longest));
    EXPECT_EQ(long_name.status, kExitSuccess) << long_name.err;
    EXPECT_EQ(read_sound(longest).samples.size(), 480u);
    // Removed so that the expected listing below need not spell out the long name. That listing
    // shows "real" but not the file inside it, so folder_listing reports the top level alone.
    fs::remove(longest);
    EXPECT_EQ(folder_listing(folder),
              (std::vector<std::string>{"in.wav", "link.wav", "locked.wav", "private.wav", "real"}));
#endif
}

// An interruption is pending from before the run starts, and the command must end with its own
// status, one exact message and the old file untouched.
TEST(Render, AnInterruptionLeavesNothingAndKeepsTheOldTarget) {
    const std::string folder = scratch("render-interrupted");
    write_text(folder + "/out.wav", "old");
    auto command = probe_render(folder + "/out.wav", {"In=noise"});
    // Ten seconds instead of 0.01 gives the render far more blocks to work through, so it has room
    // to notice the interruption before it would be done.
    command.plan.seconds = 10;
    sehost::simulate_interruption("SIGINT");
    const Outcome o = run(command);
    // The simulated signal is state of the whole process, not of the command. Without this reset
    // each later test in the program would find itself interrupted, so it comes before the
    // expectations.
    sehost::simulate_interruption(nullptr);
    EXPECT_EQ(o.status, kExitInterrupted);
    EXPECT_EQ(o.err, "sehost: interrupted (SIGINT); nothing was written\n");
    EXPECT_EQ(read_text(folder + "/out.wav"), "old");
    EXPECT_EQ(folder_listing(folder), std::vector<std::string>{"out.wav"});
}

// Renders the same 0.5 in the six sample formats and reads back both the format and the value.
TEST(Render, EverySampleFormat) {
    const std::string folder = scratch("render-formats");
    // The right-hand side is the libsndfile subtype expected in a WAV file. Eight-bit samples are
    // unsigned there, hence PCM_U8 for "pcm8".
    const std::pair<const char*, int> cases[] = {
        {"float", SF_FORMAT_FLOAT}, {"float64", SF_FORMAT_DOUBLE}, {"pcm8", SF_FORMAT_PCM_U8},
        {"pcm16", SF_FORMAT_PCM_16}, {"pcm24", SF_FORMAT_PCM_24},  {"pcm32", SF_FORMAT_PCM_32},
    };
    for (const auto& [name, subtype] : cases) {
        auto command = probe_render(folder + "/" + name + ".wav");
        command.format = name;
        const Outcome o = run(command);
        ASSERT_EQ(o.status, kExitSuccess) << name << ": " << o.err;
        const Sound sound = read_sound(folder + "/" + name + ".wav");
        // libsndfile packs container and subtype into one integer, so this one comparison checks
        // both.
        EXPECT_EQ(sound.format, SF_FORMAT_WAV | subtype) << name;
        // 0.5 is a power of two and has an exact value in each of these formats, in 8 bits as 64
        // of 128, so no tolerance is needed even for the coarsest.
        EXPECT_EQ(sound.samples.at(0), 0.5f) << name;
    }
    // The same word "pcm8" must become a signed subtype here, because AIFF stores 8-bit samples
    // signed. The subtype thus depends on the container as well as on --format.
    auto aiff = probe_render(folder + "/out.aiff");
    aiff.format = "pcm8";
    ASSERT_EQ(run(aiff).status, kExitSuccess);
    EXPECT_EQ(read_sound(folder + "/out.aiff").format, SF_FORMAT_AIFF | SF_FORMAT_PCM_S8);
}

// Collects the warnings of renders that succeed: each run must exit with success and still tell
// the user, on standard error, what is unusual about the samples.
TEST(Render, SaysWhatAUserShouldKnow) {
    const std::string folder = scratch("render-notes");
    // 100 samples, well short of the 480 that 0.01 s needs; the last part of this test renders it.
    write_float_wav(folder + "/short.wav", 48000, 1, std::vector<float>(100, 0.75f));
    // Float output past full scale is written as it is, with a warning.
    auto loud = probe_render(folder + "/loud.wav", {"In=ramp:-3:3"});
    // The ramp runs from -3 to 3 and the probe doubles it, so the largest magnitude in the output
    // is 6, the peak named in the warning.
    Outcome o = run(loud);
    ASSERT_EQ(o.status, kExitSuccess) << o.err;
    EXPECT_TRUE(contains(o.err, "warning: " + folder + "/loud.wav:")) << o.err;
    EXPECT_TRUE(contains(o.err, "beyond full scale (peak 6")) << o.err;
    // What was found is named: a NaN is no peak.
    write_float_wav(folder + "/nan.wav", 48000, 1, {0.1f, std::nanf(""), 0.15f});
    // The three input samples become 0.2, NaN and 0.3. The finite ones stay inside full scale, so
    // exactly one sample is worth a warning and no peak may be mentioned.
    o = run(probe_render(folder + "/odd.wav", {"In=" + folder + "/nan.wav"}));
    ASSERT_EQ(o.status, kExitSuccess) << o.err;
    EXPECT_TRUE(contains(o.err, "odd.wav: 1 sample not a number or infinite; a player or an integer conversion will clip it"))
        << o.err;
    EXPECT_FALSE(contains(o.err, "peak")) << o.err;
    // Integer output warns of its clipped samples, on the same stream.
    loud.format = "pcm16";
    // The same command again, now replacing its own earlier float output. In an integer format the
    // excess cannot be stored, so the wording changes from a hint to a statement that the file is
    // clipped.
    o = run(loud);
    EXPECT_TRUE(contains(o.err, "samples beyond full scale (peak 6); the file holds them clipped to full scale\n")) << o.err;
    EXPECT_FALSE(contains(o.out, "clipped")) << o.out;
    // A WAV cut short (its header promises more than it holds) is rendered as it is, and the tool says so.
    write_float_wav(folder + "/cut.wav", 48000, 1, std::vector<float>(400, 0.25f));
    // Takes 1200 bytes off the end, 300 samples of 4 bytes, and leaves the header as it was. It
    // still promises 400 samples where 100 remain, the two numbers the warning must give.
    std::filesystem::resize_file(folder + "/cut.wav", std::filesystem::file_size(folder + "/cut.wav") - 4 * 300);
    o = run(probe_render(folder + "/from-cut.wav", {"In=" + folder + "/cut.wav"}));
    ASSERT_EQ(o.status, kExitSuccess) << o.err;
    EXPECT_TRUE(contains(o.err, "cut.wav: its header promises 400 samples a channel, the file holds 100 (it was cut short)"))
        << o.err;
    // A file shorter than --seconds is padded, and the tool says so.
    auto padded = probe_render(folder + "/padded.wav", {"In=" + folder + "/short.wav"});
    o = run(padded);
    ASSERT_EQ(o.status, kExitSuccess) << o.err;
    EXPECT_TRUE(contains(o.err, "the input files end before --seconds 0.01")) << o.err;
    // The output keeps the length asked for, 480 samples, although the file supplied 100; the
    // remaining 380 are the padding.
    EXPECT_EQ(read_sound(folder + "/padded.wav").samples.size(), 480u);
}

// A value output's changes beside the audio: the chopper's Gate, switching
// every Period samples, each at its sample though it falls inside a block.
TEST(Render, WritesTheValueOutputsChanges) {
    const std::string folder = scratch("render-values");
    // module_file returns an empty string when there is no such module, which has to be ruled out
    // before the name is used as a plug-in path.
    const std::string chopper = module_file("chopper");
    ASSERT_FALSE(chopper.empty());
    sehost::render::RenderCommand render;
    render.plugin = chopper;
    render.plan.inputs = {"Signal=0.5", "Period=100"};
    // 0.4 s at 1000 Hz makes 400 samples, so with a Period of 100 the Gate changes at 100, 200 and
    // 300, and the next change would fall just past the end.
    render.plan.rate = 1000;
    render.plan.seconds = 0.4;
    // No multiple of 64 equals 100, 200 or 300: sample 100, for example, is the 36th after the
    // block start at 64. A host that noted changes by block would write 64 or 128 instead.
    render.plan.block = 64;
    render.output = folder + "/out.wav";
    render.values = folder + "/gate.csv";
    const Outcome o = run(render);
    ASSERT_EQ(o.status, kExitSuccess) << o.err;
    // The first row is the Gate's starting value at sample 0, which counts as a change, so three
    // switches give four rows.
    EXPECT_EQ(read_text(folder + "/gate.csv"),
              "sample,channel,pin,value\n0,1,Gate,1\n100,1,Gate,0\n200,1,Gate,1\n300,1,Gate,0\n");
    EXPECT_TRUE(contains(o.out, "gate.csv: 4 value changes")) << o.out;
    // "-" is standard output, as for -o; the report then goes to standard error.
    render.values = "-";
    const Outcome piped = run(render);
    ASSERT_EQ(piped.status, kExitSuccess) << piped.err;
    // Compared with the file from the first run: the two routes must give the same bytes, and
    // standard output must hold no line of the report, or a program reading the pipe would take it
    // for data.
    EXPECT_EQ(piped.out, read_text(folder + "/gate.csv"));
    EXPECT_TRUE(contains(piped.err, "standard output: 4 value changes")) << piped.err;

    // A module without a value output has nothing to write: refused before anything is.
    auto probe = probe_render(folder + "/probe.wav");
    probe.values = folder + "/none.csv";
    const Outcome refused = run(probe);
    EXPECT_EQ(refused.status, kExitUsage);
    EXPECT_TRUE(contains(refused.err, "--values: ")) << refused.err;
    EXPECT_TRUE(contains(refused.err, "has no value output")) << refused.err;
    // The refused run named probe.wav and none.csv, and neither may appear: the lack of a value
    // output is found before the sound file is created.
    EXPECT_EQ(folder_listing(folder), (std::vector<std::string>{"gate.csv", "out.wav"}));
}

// Names outside any ANSI code page (Japanese, Cyrillic): the plug-in, the
// input and the output all open, and a message shows the name as typed.
TEST(Render, PathsInAnyScript) {
    namespace fs = std::filesystem;
    const std::string folder = scratch("unicode");
    const std::string plugin = folder + "/プローブ" SE_PLUGIN_SUFFIX, input = folder + "/вход.wav",
                      output = folder + "/出力.wav";
    // u8path reads the bytes as UTF-8. On Windows a path made from a plain narrow string would be
    // taken in the ANSI code page, and the copy would get another name than the one the command is
    // given.
    fs::copy_file(plugin_path("probe"), fs::u8path(plugin));
    write_float_wav(folder + "/in.wav", 48000, 1, std::vector<float>(100, 0.25f));
    // The sound file is written under a plain name and then renamed, so the test's own sound
    // writer never has to open a name outside ASCII; the renaming after the render spares the
    // reader the same.
    fs::rename(folder + "/in.wav", fs::u8path(input));
    auto command = probe_render(output, {"In=" + input});
    command.plugin = plugin;
    command.plan.seconds.reset();  // as long as the input file
    const Outcome o = run(command);
    ASSERT_EQ(o.status, kExitSuccess) << o.err;
    fs::rename(fs::u8path(output), folder + "/out.wav");
    // With --seconds unset the output is as long as its input: 100 samples, each 0.25 doubled.
    EXPECT_EQ(read_sound(folder + "/out.wav").samples, std::vector<float>(100, 0.5f));

    command.plan.inputs = {"In=" + folder + "/нет.wav"};
    const Outcome missing = run(command);
    EXPECT_EQ(missing.status, kExitFailure);
    // The name must come back byte for byte in UTF-8. A message passed through a narrower code
    // page would show question marks or other letters and fail to match.
    EXPECT_TRUE(contains(missing.err, "\"" + folder + "/нет.wav\" is neither")) << missing.err;
}

// Every output reaches the file: output by output, one channel per instance.
TEST(Render, WritesEveryOutput) {
    const std::string folder = scratch("render-outputs");
    std::vector<float> stereo;
    // Frames are interleaved: each round adds one frame, 0.5 on the left and -0.25 on the right,
    // 100 frames in all.
    for (int i = 0; i < 100; ++i) stereo.insert(stereo.end(), {0.5f, -0.25f});
    write_float_wav(folder + "/stereo.wav", 48000, 2, stereo);
    sehost::render::RenderCommand command;
    command.plugin = plugin_path("sum_difference");
    // The stereo file makes the host run two instances, one per channel, and the constant B goes
    // to both. No --seconds is given, so the file sets the length.
    command.plan.inputs = {"A=" + folder + "/stereo.wav", "B=0.125"};
    command.output = folder + "/out.wav";
    const Outcome o = run(command);
    ASSERT_EQ(o.status, kExitSuccess) << o.err;
    EXPECT_TRUE(contains(o.out, "channels 1-2 Sum, channels 3-4 Difference")) << o.out;
    const Sound sound = read_sound(command.output);
    ASSERT_EQ(sound.channels, 4);
    // 100 frames of four channels, two outputs times two instances.
    ASSERT_EQ(sound.samples.size(), 400u);
    // The first frame, worked out: Sum is 0.5 + 0.125 = 0.625 and -0.25 + 0.125 = -0.125,
    // Difference is 0.5 - 0.125 = 0.375 and -0.25 - 0.125 = -0.375. The order also shows that
    // channels are grouped by output, not by instance.
    EXPECT_EQ(std::vector<float>(sound.samples.begin(), sound.samples.begin() + 4),
              (std::vector<float>{0.625f, -0.125f, 0.375f, -0.375f}));
}

// A value pin (a float the host writes into the module's variable) takes a
// number, by name or slot; its default until then.
TEST(Render, SetsValuePins) {
    const std::string folder = scratch("render-values");
    sehost::render::RenderCommand command;
    command.plugin = plugin_path("sum_difference");
    command.plan.seconds = 0.001;
    command.output = folder + "/out.wav";
    // The first sample is from Sum, 0.5 + 0.25 = 0.75 times Scale. Left unset it stays 0.75, so
    // the default is 1; a Scale of 2 gives 1.5, and -1, set through slot number 4, gives -0.75.
    for (const auto& [scale, expected] : {std::pair<const char*, float>{nullptr, 0.75f}, {"Scale=2", 1.5f}, {"4=-1", -0.75f}}) {
        // Assigned anew in each round, or the Scale of the round before would still be in the list
        // and the pin would be given twice.
        command.plan.inputs = {"A=0.5", "B=0.25"};
        if (scale != nullptr) command.plan.inputs.push_back(scale);
        const Outcome o = run(command);
        ASSERT_EQ(o.status, kExitSuccess) << o.err;
        EXPECT_EQ(read_sound(command.output).samples.at(0), expected) << (scale ? scale : "default");
    }
    // A generator makes a stream of samples, while a value pin holds one number for the whole
    // render, so the pair is a usage error and not something to sample once.
    command.plan.inputs = {"Scale=sine:440"};
    const Outcome o = run(command);
    EXPECT_EQ(o.status, kExitUsage);
    EXPECT_TRUE(contains(o.err, "pin \"Scale\" is a value, not audio: give it a number")) << o.err;
}

// A number the host would write as another one is refused, naming the pin:
// a fraction for a whole-number pin, one past what its type or its range holds.
TEST(Render, RefusesAValueThePinCannotTake) {
    const std::string folder = scratch("render-pin-values");
    const std::string chopper = module_file("chopper"), lowpass = module_file("lowpass");
    if (chopper.empty() || lowpass.empty()) GTEST_SKIP() << "no chopper or lowpass example";
    // The plug-in member is a reference to one of the two local strings above, which live as long
    // as the table. The rows also fix the order of the checks: 1e12 breaks both the int type and
    // the pin's range, and the message must be about the type. The bounds themselves belong to the
    // range, as 1000000 and 20000 are taken and 1000001 and 20000.5 are not.
    const struct {
        const std::string& plugin;
        const char* set;
        const char* message;  // empty: taken
    } cases[] = {
        {chopper, "Period=4800", ""},
        {chopper, "Period=1000000", ""},
        {chopper, "Period=2.5", "pin \"Period\": 2.5 is not a whole number, and an int pin holds whole numbers"},
        {chopper, "Period=1e12", "pin \"Period\": 1000000000000 is beyond what an int pin holds (-2147483648 to 2147483647)"},
        {chopper, "Period=-5", "pin \"Period\": -5 lies outside its range 1,1000000"},
        {chopper, "Period=1000001", "pin \"Period\": 1000001 lies outside its range 1,1000000"},
        {lowpass, "Cutoff=20000", ""},
        {lowpass, "Cutoff=20000.5", "pin \"Cutoff\": 20000.5 lies outside its range 1,20000"},
    };
    for (const auto& c : cases) {
        sehost::render::RenderCommand command;
        command.plugin = c.plugin;
        command.plan.seconds = 0.001;
        command.plan.inputs = {c.set};
        command.output = folder + "/out.wav";
        // Accepted rows leave an out.wav behind. Without this removal the check that a refused row
        // wrote nothing would find the file of an earlier one; removing a file that is not there
        // is no error.
        std::filesystem::remove(command.output);
        const Outcome o = run(command);
        if (*c.message == '\0') {
            EXPECT_EQ(o.status, kExitSuccess) << c.set << ": " << o.err;
        } else {
            EXPECT_EQ(o.status, kExitUsage) << c.set;
            // The message must open with the option as the user typed it, so that the faulty one
            // can be found among several -i options.
            EXPECT_TRUE(contains(o.err, std::string("-i ") + c.set + ": " + c.message)) << o.err;
            EXPECT_FALSE(std::filesystem::exists(command.output)) << c.set;
        }
    }
}

// Standard input can feed one input only.
TEST(Render, StandardInputIsReadOnce) {
    const std::string folder = scratch("render-stdin");
    sehost::render::RenderCommand command;
    command.plugin = plugin_path("sum_difference");
    // Two pins ask for the same stream. The first may have it, so the error names the second, B,
    // the one that would find nothing left to read.
    command.plan.inputs = {"A=-", "B=-"};
    command.output = folder + "/out.wav";
    const Outcome o = run(command);
    EXPECT_EQ(o.status, kExitFailure);
    EXPECT_TRUE(contains(o.err, "-i B=-: standard input (-) can be read once only")) << o.err;
    EXPECT_EQ(folder_listing(folder), std::vector<std::string>{});
}

// Slots of an auto-duplicated pin can be named by number, and each feeds its own slot.
TEST(Render, NamesAnySlotOfARepeatingPin) {
    // Looks through the built modules for the first whose repeating pin is an audio input, tests
    // that one and returns. The skip after the loop is thus reached only when no module fits.
    for (const std::string& file : module_files()) {
        auto library = host::PluginLibrary::load(file);
        const auto descriptions = host::Instance(library->entries()).descriptions();
        const host::Ports ports = host::Ports::lay_out(descriptions, host::Ports::default_pin_count(descriptions));
        if (ports.repeating() == nullptr || ports.repeating()->datatype != PLUG_AUDIO || ports.repeating()->direction != DIR_IN)
            continue;
        const std::string folder = scratch("render-slots");
        // A slot number past the layout with the default pin count, so the render has to add pins
        // until that slot exists instead of refusing the number.
        const std::string past = std::to_string(ports.slots() + 2);
        sehost::render::RenderCommand command;
        command.plugin = file;
        command.plan.seconds = 0.001;
        command.output = folder + "/one.wav";
        // The reference render has no inputs set and the default pins.
        ASSERT_EQ(run(command).status, kExitSuccess);
        command.plan.inputs = {past + "=0.5"};
        command.output = folder + "/more.wav";
        const Outcome o = run(command);
        ASSERT_EQ(o.status, kExitSuccess) << file << ": " << o.err;
        // It is enough that the samples differ: if the value were dropped or the extra slot not
        // connected, both files would hold the same output.
        EXPECT_NE(read_sound(folder + "/one.wav").samples, read_sound(folder + "/more.wav").samples) << file;
        return;
    }
    GTEST_SKIP() << "no module with an auto-duplicated audio input";
}

// The floating-point environment as validate reports it: the x87 control
// word only where it is read (32-bit x86), never a made-up 0.
TEST(Validate, ShowsTheFloatingPointEnvironmentItReads) {
    sehost::validate::FpEnvironment env;
    env.mxcsr = 0x1f80;
    // Set on each platform, also where it is not read, so that the second expectation shows the
    // field being left out of the text and not merely being empty.
    env.x87 = 0x037f;
#if defined(__i386__)
    EXPECT_EQ(sehost::validate::describe(env), "MXCSR 0x1f80, x87 control word 0x037f");
#else
    EXPECT_EQ(sehost::validate::describe(env), "MXCSR 0x1f80");
#endif
}

// A module whose output moves by itself (the chopper's gate) does not sleep,
// and rightly: no warning of "output that does not change".
TEST(Validate, AModuleThatActsByItselfIsNotWarnedForNotSleeping) {
    const std::string chopper = module_file("chopper");
    ASSERT_FALSE(chopper.empty()) << "the chopper example is among the module files";
    sehost::validate::ValidateCommand validate;
    validate.plugins = {chopper};
    // Running the one check keeps the output small and the exit status about sleeping alone.
    validate.only = {"sleep"};
    validate.in_process = true;
    const Outcome o = run(validate);
    EXPECT_EQ(o.status, kExitSuccess) << o.out;
    EXPECT_TRUE(contains(o.out, "does not ask to sleep: its output moves by itself")) << o.out;
    // The opposite verdict must be absent: a report with both lines would tell the module's author
    // to add a sleep that would stop the gate.
    EXPECT_FALSE(contains(o.out, "does not change")) << o.out;
    // Every output's state by name, the value output's too.
    EXPECT_TRUE(contains(o.out, "with every input steady: Output streaming, Gate ")) << o.out;
}

// ---------------------------------------------------------------- vectors, info

TEST(Vectors, WritesEveryOutputOrNothing) {
    const std::string folder = scratch("vectors");
    sehost::VectorsCommand vectors;
    vectors.plugin = plugin_path("probe");
    vectors.samples = 1000;
    vectors.output = folder + "/v.bin";
    ASSERT_EQ(run(vectors).status, kExitSuccess);
    // 1000 samples of 4 bytes for the probe's one output, without any header.
    EXPECT_EQ(read_text(vectors.output).size(), 4000u);
    vectors.output = folder;
    const Outcome o = run(vectors);
    EXPECT_EQ(o.status, kExitFailure);
    EXPECT_TRUE(contains(o.err, "is a folder")) << o.err;
    // The path is made valid again, so that the count of 0 is the one fault left and the usage
    // status can only come from it.
    vectors.output = folder + "/v.bin";
    vectors.samples = 0;
    EXPECT_EQ(run(vectors).status, kExitUsage);
}

TEST(Info, ShowsSlotsAndWhichPinRepeats) {
    sehost::InfoCommand info;
    // The built modules and the probe go into one command, so a plug-in that cannot be read would
    // spoil the status for the whole list.
    info.plugins = module_files();
    info.plugins.push_back(plugin_path("probe"));
    const Outcome o = run(info);
    ASSERT_EQ(o.status, kExitSuccess) << o.err;
    EXPECT_TRUE(contains(o.out, "slot")) << o.out;
    for (const std::string& file : module_files()) {
        auto library = host::PluginLibrary::load(file);
        const auto descriptions = host::Instance(library->entries()).descriptions();
        // One pin for the repeating description is enough here, since the test asks which
        // description repeats and not how many slots there are.
        const host::Ports ports = host::Ports::lay_out(descriptions, 1);
        if (ports.repeating() != nullptr) {
            EXPECT_TRUE(contains(o.out, "\"" + ports.repeating()->name + "\" repeats")) << o.out;
        }
    }
}

// A port's symbol and unit come from the module's LV2 bundle: the ports'
// blocks, not the maintainer's, nor the host's on/off switch.
TEST(Info, ReadsEachPortsSymbolAndUnitFromTheTurtle) {
    // The text is built to mislead a simple reader. The maintainer's block has brackets but no
    // port index, port 1 has no name, port 2 has brackets and escaped quotes inside its name, and
    // port 3 is the host's on/off switch.
    const std::string turtle = R"(<urn:x> doap:maintainer [ foaf:name "Us" ] ;
    lv2:port [ a lv2:InputPort , lv2:AudioPort ; lv2:index 0 ; lv2:symbol "input" ; lv2:name "Input" ] ,
    [ a lv2:InputPort , lv2:ControlPort ; lv2:index 1 ; lv2:symbol "cutoff" ; units:unit units:hz ;
      lv2:portProperty pprops:logarithmic ] ,
    [ a lv2:InputPort , lv2:ControlPort ; lv2:index 2 ; lv2:symbol "delay" ; lv2:name "Delay [\"a\"]" ;
      units:unit units:frame ] ,
    [ a lv2:InputPort , lv2:ControlPort ; lv2:index 3 ; lv2:symbol "enabled" ; lv2:designation lv2:enabled ] .)";
    const std::map<int32_t, sehost::PortLabel> labels = sehost::read_port_labels(turtle);
    // Three of the four ports: the one with the lv2:enabled designation is left out, and the
    // maintainer's block has not become an entry.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels.at(0).symbol, "input");
    EXPECT_EQ(labels.at(0).unit, "");
    EXPECT_EQ(labels.at(1).symbol, "cutoff");
    // Units are translated for display: units:hz is shown as "Hz" and units:frame as "samples",
    // while a port without a unit has an empty string.
    EXPECT_EQ(labels.at(1).unit, "Hz");
    EXPECT_TRUE(labels.at(1).logarithmic);
    EXPECT_EQ(labels.at(2).unit, "samples");
    EXPECT_FALSE(labels.at(2).logarithmic);
    // A block that never closes, or a huge one, is read without harm.
    EXPECT_TRUE(sehost::read_port_labels("[ lv2:index 7 ; lv2:symbol \"x").empty());
    // The comment holds 1048576 opening brackets inside a quoted string, where they open nothing.
    // A reader that recursed for each could run out of stack, and one that counted them would
    // never see the block close. If the port is missing, at() throws and the test fails.
    EXPECT_EQ(sehost::read_port_labels("[ lv2:index 1 ; lv2:symbol \"big\" ; rdfs:comment \"" + std::string(1 << 20, '[') +
                                       "\" ]").at(1).symbol, "big");
}

#if defined(SE_LV2_BUNDLES)
// Beside a build's module binaries lie their LV2 bundles: info names the
// Turtle it read and shows every slot's symbol.
TEST(Info, ShowsEachPinsSymbolFromItsBundle) {
    for (const std::string& file : module_files()) {
        // Gives no value when no bundle lies beside the binary, which is a failure here because
        // this test is compiled only for builds that make the bundles.
        const std::optional<sehost::PortLabels> labels = sehost::port_labels_beside(file);
        ASSERT_TRUE(labels.has_value()) << file << ": no LV2 bundle beside it";
        sehost::InfoCommand info;
        info.plugins = {file};
        const Outcome o = run(info);
        EXPECT_TRUE(contains(o.out, "symbols and units: " + labels->turtle)) << o.out;
        // One row per description: a repeating one shows its first slot's.
        auto library = host::PluginLibrary::load(file);
        const auto descriptions = host::Instance(library->entries()).descriptions();
        // The default pin count gives the layout info is expected to show. Descriptions without a
        // slot in it are passed over by the test below.
        const host::Ports ports = host::Ports::lay_out(descriptions, host::Ports::default_pin_count(descriptions));
        for (const auto& pin : descriptions)
            if (const std::optional<int32_t> slot = ports.slot_of_description(pin.description_index)) {
                // at() throws when the Turtle has no entry for this slot, so a port missing from
                // the bundle fails the test instead of being searched for as an empty symbol.
                const std::string& symbol = labels->by_slot.at(*slot).symbol;
                // The spaces on both sides keep a short symbol from matching inside a longer word
                // of the output.
                EXPECT_TRUE(contains(o.out, " " + symbol + " ")) << symbol << " in\n" << o.out;
            }
    }
}
#endif

// ---------------------------------------------------------------- plot

#if !defined(_WIN32)
sehost::render::PlotCommand probe_plot(const std::string& output) {
    sehost::render::PlotCommand plot;
    plot.plugin = plugin_path("probe");
    plot.transfer = true;
    plot.size = "320x200";
    plot.output = output;
    return plot;
}

TEST(Plot, BadOptionsAreRefusedBeforeAnyPictureIsMade) {
    const std::string folder = scratch("plot-refusals");
    write_float_wav(folder + "/in.wav", 48000, 1, std::vector<float>(100, 0.5f));
    struct Case {
        const char* name;
        // Applied to a fresh plot in each round, so that a row differs from a valid command in one
        // thing. std::function is needed since one row captures the folder, which a plain function
        // pointer could not hold.
        std::function<void(sehost::render::PlotCommand&)> change;
        int status;
        const char* message;
    };
    // Two rows lean on the starting state. "Both kinds" sets only wave because transfer is already
    // on, and "range digits" writes 309 nines, about 1e309, beyond the largest double of about
    // 1.8e308.
    const Case cases[] = {
        {"range nan", [](auto& p) { p.range = "nan:1"; }, kExitUsage, "--range start \"nan\" is not a number"},
        {"range words", [](auto& p) { p.range = "a:b"; }, kExitUsage, "--range start \"a\""},
        {"range reversed", [](auto& p) { p.range = "2:-2"; }, kExitUsage, "the start must lie below the end"},
        {"range digits", [](auto& p) { p.range = "-" + std::string(309, '9') + ":1"; }, kExitUsage, "--range start"},
        {"huge size", [](auto& p) { p.size = "100000x100000"; }, kExitUsage, "--size width 100000 is out of bounds"},
        {"size words", [](auto& p) { p.size = "big"; }, kExitUsage, "--size \"big\": write WIDTHxHEIGHT"},
        {"nan constant", [](auto& p) { p.inputs = {"In=nan"}; }, kExitUsage, "In=nan is not a constant"},
        {"sound file in a transfer", [&](auto& p) { p.inputs = {"In=" + folder + "/in.wav"}; }, kExitUsage,
         "is not a constant"},
        {"generator in a transfer", [](auto& p) { p.sets = {"In=sine:4"}; }, kExitUsage, "In=sine:4 is not a constant"},
        {"the swept input set", [](auto& p) { p.sets = {"In=1"}; }, kExitUsage,
         "In=1 sets the swept input \"In\", which runs over --range"},
        {"the swept input by slot", [](auto& p) { p.inputs = {"0=1"}; }, kExitUsage, "0=1 sets the swept input"},
        {"an unknown pin in a set", [](auto& p) { p.sets = {"Volume=1"}; }, kExitUsage,
         "--set Volume=1: no pin named \"Volume\""},
        {"picture type", [](auto& p) { p.output += ".gif"; }, kExitUsage, "name the picture .png or .svg"},
        {"neither kind", [](auto& p) { p.transfer = false; }, kExitUsage, "plot needs one of --transfer and --wave"},
        {"both kinds", [](auto& p) { p.wave = true; }, kExitUsage, "plot needs one of --transfer and --wave"},
    };
    for (const Case& c : cases) {
        auto plot = probe_plot(folder + "/out.png");
        c.change(plot);
        const Outcome o = run(plot);
        EXPECT_EQ(o.status, c.status) << c.name << ": " << o.err;
        EXPECT_TRUE(contains(o.err, c.message)) << c.name << ": " << o.err;
        // The number of 309 digits is longer than this limit by itself, so a message that quotes
        // the user's text has to shorten it.
        EXPECT_LT(o.err.size(), 300u) << c.name << ": " << o.err;
        // in.wav is the test's own input; neither out.png nor any script or temporary file may
        // have joined it.
        EXPECT_EQ(folder_listing(folder), std::vector<std::string>{"in.wav"}) << c.name;
    }
}

// A module whose output moves by itself (the chopper) has no transfer curve,
// whatever its Period: the same reason either way.
TEST(Plot, AModuleThatDependsOnTimeHasNoTransferCurve) {
    const std::string folder = scratch("plot-time");
    const std::string chopper = module_file("chopper");
    ASSERT_FALSE(chopper.empty());
    // Once with the default Period and once with a very short one, so the outcome cannot hinge on
    // whether a switch happens to fall within the time the plot observes.
    for (const std::vector<std::string>& inputs : {std::vector<std::string>{}, std::vector<std::string>{"Period=10"}}) {
        sehost::render::PlotCommand plot;
        plot.plugin = chopper;
        plot.transfer = true;
        plot.inputs = inputs;
        plot.output = folder + "/t.png";
        const Outcome o = run(plot);
        EXPECT_EQ(o.status, kExitFailure) << o.err;
        EXPECT_TRUE(contains(o.err, "moves by itself with every input held (it depends on time")) << o.err;
        EXPECT_EQ(folder_listing(folder), std::vector<std::string>{});
    }
}

// A value output is drawn beside the audio: the chopper's Gate.
TEST(Plot, AWaveShowsTheValueOutputs) {
    const std::string folder = scratch("plot-values");
    const std::string chopper = module_file("chopper");
    ASSERT_FALSE(chopper.empty());
    sehost::render::PlotCommand plot;
    plot.plugin = chopper;
    plot.wave = true;
    plot.inputs = {"Period=1500"};  // a switch in every other block of 1024
    plot.seconds = 0.1;
    // No size is given, so this picture has the default one, unlike those made from probe_plot.
    plot.output = folder + "/w.png";
    // Asking for the gnuplot script makes the plotted points readable as text, so the test can
    // look at numbers instead of pixels.
    plot.script = folder + "/w.gp";
    ASSERT_EQ(run(plot).status, kExitSuccess);
    const std::string script = read_text(plot.script);
    EXPECT_TRUE(contains(script, "title \"Gate (value)\"")) << script.substr(script.size() - 400);
    // Its curve (after Signal's and Output's) goes from open to shut and back.
    const size_t start = script.find("$curve2 << EOD\n");
    // Has to be checked first: with no such block, substr would be called with npos and throw.
    ASSERT_NE(start, std::string::npos);
    // The opening line "$curve2 << EOD\n" is 15 characters long and contains the end marker
    // itself. The search starts after it, or the block would seem to end on its first line.
    const std::string gate = script.substr(start, script.find("EOD\n", start + 15) - start);
    EXPECT_TRUE(contains(gate, " 1\n") && contains(gate, " 0\n")) << gate.substr(0, 300);
    // It shuts at sample 1500 (31.25 ms), inside the block from 1024 (21.3 ms):
    // drawn in the picture's column of that sample, not at the block's start.
    std::istringstream points(gate.substr(gate.find('\n') + 1));
    double ms = -1, value = 1;
    // Reads pairs of time and value until the first 0 and leaves its time in ms. If the points run
    // out first, value keeps the last one read, or its starting 1, and the next expectation fails.
    while (value != 0 && points >> ms >> value) {}
    EXPECT_EQ(value, 0);
    EXPECT_GT(ms, 31.0);
    EXPECT_LE(ms, 31.25);
}

TEST(Plot, WritesPngAndSvgOfTheAskedSize) {
    const std::string folder = scratch("plot-pictures");
    auto png = probe_plot(folder + "/t.png");
    ASSERT_EQ(run(png).status, kExitSuccess);
    const std::string data = read_text(folder + "/t.png");
    // The width and height sit in bytes 16 to 23 of a PNG file, so they are there to be read only
    // if the data is longer than 24 bytes.
    ASSERT_GT(data.size(), 24u);
    EXPECT_EQ(data.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // PNG numbers are big-endian. The two low bytes are enough: 320 is 0x0140, so byte 18 is 1 and
    // byte 19 is 0x40. The casts matter because a plain char may be signed and would turn a high
    // byte negative.
    EXPECT_EQ(static_cast<unsigned char>(data[19]) | static_cast<unsigned char>(data[18]) << 8, 320);
    EXPECT_EQ(static_cast<unsigned char>(data[23]) | static_cast<unsigned char>(data[22]) << 8, 200);
    auto svg = probe_plot(folder + "/w.svg");
    svg.transfer = false;
    svg.wave = true;
    ASSERT_EQ(run(svg).status, kExitSuccess);
    const std::string text = read_text(folder + "/w.svg");
    EXPECT_TRUE(contains(text, "<svg")) << text.substr(0, 200);
    EXPECT_TRUE(contains(text, "width=\"320\"")) << text.substr(0, 400);
    EXPECT_EQ(folder_listing(folder), (std::vector<std::string>{"t.png", "w.svg"}));
}

// Without gnuplot the reason is given, the old picture stays and nothing is left beside it.
TEST(Plot, AFailedDrawingLeavesTheOldPicture) {
    const std::string folder = scratch("plot-gnuplot");
    write_text(folder + "/t.png", "old");
    // Copied into a string, since setenv may overwrite or free the text getenv points to.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // The scratch folder holds nothing but t.png, so no gnuplot can be found through PATH while
    // this is in force.
    setenv("PATH", folder.c_str(), 1);
    const Outcome o = run(probe_plot(folder + "/t.png"));
    // PATH belongs to the whole process and is put back before any expectation is checked, so
    // later plots find gnuplot again whatever the result here.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(o.status, kExitFailure);
    EXPECT_TRUE(contains(o.err, "t.png: gnuplot could not draw it (is gnuplot installed?")) << o.err;
    EXPECT_EQ(read_text(folder + "/t.png"), "old");
    EXPECT_EQ(folder_listing(folder), std::vector<std::string>{"t.png"});
}

// Every output in both kinds of picture, and every input in a waveform.
TEST(Plot, DrawsEveryInputAndOutput) {
    const std::string folder = scratch("plot-outputs");
    sehost::render::PlotCommand plot;
    plot.plugin = plugin_path("sum_difference");
    plot.output = folder + "/t.png";
    plot.script = folder + "/t.gp";
    for (bool transfer : {true, false}) {
        // The two switches are always set as opposites, as the command takes exactly one of them.
        // The second round replaces both the picture and the script of the first.
        plot.transfer = transfer;
        plot.wave = !transfer;
        ASSERT_EQ(run(plot).status, kExitSuccess);
        const std::string script = read_text(plot.script);
        // No closing quote is searched for, because the title may go on after the output's name,
        // as in "Sum: defaults".
        EXPECT_TRUE(contains(script, "title \"Sum")) << script.substr(script.size() - 300);
        EXPECT_TRUE(contains(script, "title \"Difference")) << script.substr(script.size() - 300);
        if (plot.wave) {
            EXPECT_TRUE(contains(script, "title \"A\"")) << script.substr(script.size() - 300);
            EXPECT_TRUE(contains(script, "title \"B\"")) << script.substr(script.size() - 300);
        }
    }
}

TEST(Plot, SetsAddCurvesToTheBaseAndWavesSayTheirChannel) {
    const std::string folder = scratch("plot-script");
    // A set of the other inputs adds a curve per output beside the base (the swept input itself is refused).
    auto plot = probe_plot(folder + "/t.png");
    plot.plugin = plugin_path("sum_difference");
    plot.sets = {"B=0.5"};
    plot.script = folder + "/t.gp";
    ASSERT_EQ(run(plot).status, kExitSuccess);
    const std::string script = read_text(folder + "/t.gp");
    // Two outputs times two settings, the base and B=0.5, make four curves, numbered 0 to 3.
    EXPECT_TRUE(contains(script, "$curve0") && contains(script, "$curve3")) << script.substr(0, 200);
    EXPECT_TRUE(contains(script, "title \"Sum: defaults\"")) << script.substr(script.size() - 400);
    EXPECT_TRUE(contains(script, "title \"Sum: B=0.5\"")) << script.substr(script.size() - 400);

    std::vector<float> stereo(2 * 48000);
    // Even places are the first channel and odd ones the second, so the channels hold -0.25 and
    // 0.25 throughout.
    for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = (i % 2) ? 0.25f : -0.25f;
    write_float_wav(folder + "/stereo.wav", 48000, 2, stereo);
    auto wave = probe_plot(folder + "/w.png");
    wave.transfer = false;
    wave.wave = true;
    wave.seconds = 1;
    wave.inputs = {"In=" + folder + "/stereo.wav"};
    wave.script = folder + "/w.gp";
    ASSERT_EQ(run(wave).status, kExitSuccess);
    const std::string wave_script = read_text(folder + "/w.gp");
    // The plot draws one channel of the stereo file and has to say which, or the picture would
    // pass for the whole of it.
    EXPECT_TRUE(contains(wave_script, "(channel 1 of 2)")) << wave_script.substr(wave_script.size() - 400);
    // A second of audio drawn in 320 columns: at most two points a column per curve.
    EXPECT_LT(std::count(wave_script.begin(), wave_script.end(), '\n'), 2 * 2 * 320 + 40);
}
#endif

// ---------------------------------------------------------------- vectors

// "-" is standard output, as for render: the samples go there, the report to
// standard error, and no file named "-" is made.
TEST(Vectors, DashIsStandardOutput) {
    sehost::VectorsCommand vectors;
    vectors.plugin = plugin_path("probe");
    vectors.output = "-";
    vectors.samples = 100;
    const Outcome o = run(vectors);
    ASSERT_EQ(o.status, kExitSuccess) << o.err;
    // An exact size: 400 bytes leaves no room for a line of the report among the samples.
    EXPECT_EQ(o.out.size(), 100u * 4u);
    EXPECT_TRUE(contains(o.err, "written to standard output")) << o.err;
    // The path is relative to the working directory, where a command that took the dash for a file
    // name would have created it.
    EXPECT_FALSE(std::filesystem::exists("-"));
}

// ---------------------------------------------------------------- validate

TEST(Validate, RefusesUnknownChecksAndUnwritableReportsBeforeRunningAny) {
    const std::string folder = scratch("validate-refusals");
    sehost::validate::ValidateCommand validate;
    validate.plugins = {plugin_path("probe")};
    // One fault at a time: each step below clears the one before it, so that the message belongs
    // to the step being tested.
    validate.skip = {"bogus"};
    Outcome o = run(validate);
    EXPECT_EQ(o.status, kExitUsage);
    EXPECT_TRUE(contains(o.err, "--skip: no check named \"bogus\"")) << o.err;
    validate.skip.clear();
    // The folder "missing" does not exist, so the report could never be written. That must come
    // out before the checks run, or their work would be lost at the end.
    validate.json = folder + "/missing/report.json";
    validate.in_process = true;
    o = run(validate);
    EXPECT_EQ(o.status, kExitFailure);
    EXPECT_TRUE(o.out.empty()) << o.out;  // no check ran
    validate.json = folder;
    o = run(validate);
    EXPECT_TRUE(contains(o.err, "is a folder")) << o.err;
    validate.json.clear();
    // Each list is valid alone; together they select one check and then remove it. Running nothing
    // and reporting success would look like a passed validation.
    validate.only = {"exports"};
    validate.skip = {"exports"};
    o = run(validate);
    EXPECT_EQ(o.status, kExitUsage);
    EXPECT_TRUE(contains(o.err, "--only and --skip leave no check to run")) << o.err;
}

// A library that is no plug-in of this format: said once, not once per check.
TEST(Validate, ALibraryThatIsNoPluginIsSaidOnce) {
    sehost::validate::ValidateCommand validate;
    validate.plugins = {plugin_path("not_a_plugin")};
    validate.in_process = true;
    const Outcome o = run(validate);
    EXPECT_EQ(o.status, kExitFailure);
    // The whole output is compared, the plug-in's path and then one indented line, so a second
    // copy of the message from another check cannot slip in.
    EXPECT_EQ(o.out, plugin_path("not_a_plugin") + "\n  sehost: " + plugin_path("not_a_plugin") +
                         ": not a plug-in (no export named getModuleProperties)\n")
        << o.out;
}

// Pin texts no host may read and a repeat the slot layout ignores: one
// failure that names every pin and what is wrong with it.
TEST(Validate, NamesEveryPinWhoseDescriptionNoHostCanUse) {
    sehost::validate::ValidateCommand validate;
    validate.plugins = {plugin_path("protocol_probe")};
    validate.only = {"pin-descriptions"};
    validate.in_process = true;
    const Outcome o = run(validate);
    EXPECT_EQ(o.status, kExitFailure);
    // The C function strtod accepts "inf", "0x10" and " 2", so a host that simply converts these
    // defaults would not notice them. All four faults must be in the one report; stopping at the
    // first would hide the others.
    for (const char* fault : {"pin 1 (\"Inf\"): its default \"inf\" is not a plain decimal number",
                              "pin 2 (\"Hex\"): its default \"0x10\" is not a plain decimal number",
                              "pin 3 (\"Spaced\"): its default \" 2\" is not a plain decimal number",
                              "pin 5 (\"Extra\") asks to repeat over the slots past the descriptions, but only the last "
                              "description can"})
        EXPECT_TRUE(contains(o.out, fault)) << fault << "\n" << o.out;
}

TEST(Validate, ReportsTypedStatusesAsJson) {
    const std::string folder = scratch("validate-json");
    sehost::validate::ValidateCommand validate;
    // The second path does not exist. It must get an entry of its own with an error and must not
    // keep the probe from being checked.
    validate.plugins = {plugin_path("probe"), folder + "/missing" SE_PLUGIN_SUFFIX};
    validate.only = {"exports", "framework-conventions", "sleep"};
    validate.json = folder + "/report.json";
    validate.in_process = true;  // this test program is no sehost to start children of
    const Outcome o = run(validate);
    EXPECT_EQ(o.status, kExitFailure);  // the missing file
    const nlohmann::json report = nlohmann::json::parse(read_text(validate.json));
    // Programs that read the report go by this name, so a change to it breaks them.
    EXPECT_EQ(report["format"], "sehost-validate-2");
    EXPECT_EQ(report["ok"], false);
    // The sizes are asserted before the entries are used, because operator[] on a const
    // nlohmann::json does not check that an element exists.
    ASSERT_EQ(report["plugins"].size(), 2u);
    const nlohmann::json& probe = report["plugins"][0];
    // A warning leaves the probe's own "ok" true, while the whole report is not ok because of the
    // missing file.
    EXPECT_EQ(probe["ok"], true);
    ASSERT_EQ(probe["checks"].size(), 3u);  // only what ran
    EXPECT_EQ(probe["checks"][0]["name"], "exports");
    EXPECT_EQ(probe["checks"][0]["status"], "pass");
    // The probe passes its input's state on, so with steady inputs it never asks to sleep: a warning, not a failure.
    EXPECT_EQ(probe["checks"][2]["status"], "warning");
    EXPECT_TRUE(contains(probe["checks"][2]["reason"].get<std::string>(), "never asks to sleep"));
    EXPECT_TRUE(contains(report["plugins"][1]["error"].get<std::string>(), "no such file"));
    EXPECT_TRUE(contains(o.out, "(1 with a warning)")) << o.out;
}

}  // namespace
