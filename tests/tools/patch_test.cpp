// sehost patch: modules connected pin to pin. A chain gives what its parts
// give one after the other; states travel from output to input at the
// sample they were stamped with; quiet modules sleep and wake; and a patch
// file no host could run is refused with its place, before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "common/exit_status.h"
#include "host_instance.h"
#include "patch/patch_command.h"
#include "render/render_command.h"
#include "tool_fixture.h"

namespace {

using sehost::kExitFailure;
using sehost::kExitSuccess;
using sehost::kExitUsage;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string module_file(const std::string& name) {
    for (const std::string& file : module_files()) {
        const std::string base = std::filesystem::path(file).stem().string();
        if (base == name) return file;
    }
    ADD_FAILURE() << "no module file " << name;
    return "";
}

// A JSON string.
std::string js(const std::string& text) { return nlohmann::json(text).dump(); }

// The first audio input and every audio output of a module, by name.
struct Pins {
    std::string first_input;
    std::vector<std::string> outputs;
};
Pins pins_of(const std::string& file) {
    auto library = host::PluginLibrary::load(file);
    const auto descriptions = host::Instance(library->entries()).descriptions();
    const auto ports = host::Ports::lay_out(descriptions, host::Ports::default_pin_count(descriptions));
    Pins pins;
    if (ports.count(SESlotRole::audio_input) > 0) pins.first_input = ports.get(SESlotRole::audio_input, 0).name();
    for (const host::Port* port : ports.of(SESlotRole::audio_output)) pins.outputs.push_back(port->name());
    return pins;
}

sehost::patch::PatchCommand patch_run(const std::string& file, const std::string& output, int32_t block, double seconds) {
    sehost::patch::PatchCommand command;
    command.file = file;
    command.output = output;
    command.plan.block = block;
    command.plan.seconds = seconds;
    return command;
}

// tiltbias, fed noise, into each module's first audio input gives to the bit
// what rendering tiltbias and then the module over its output gives.
TEST(Patch, AChainEqualsItsPartsAtEveryBlockSize) {
    const std::string folder = scratch("patch-chain");
    const std::string tiltbias = module_file("tiltbias");
    const double seconds = 0.05;
    for (const std::string& next : module_files()) {
        const Pins pins = pins_of(next);
        if (pins.first_input.empty()) continue;
        const std::string name = std::filesystem::path(next).stem().string();
        std::string outputs;
        for (const std::string& output : pins.outputs) outputs += (outputs.empty() ? "" : ", ") + js("next." + output);
        write_text(folder + "/chain.json",
                   "{\"modules\": {\"amp\": {\"plugin\": " + js(tiltbias) + ", \"values\": {\"Gain\": 0.5, \"Shift\": 0.125}},"
                   " \"next\": {\"plugin\": " + js(next) + "}},"
                   " \"connections\": [[\"amp.Output\", " + js("next." + pins.first_input) + "]],"
                   " \"inputs\": {\"amp.Signal\": \"noise\"}, \"outputs\": [" + outputs + "]}");
        for (const int32_t block : {1, 7, 64, 1024, 4096}) {
            SCOPED_TRACE(name + " at block " + std::to_string(block));
            sehost::render::RenderCommand first;
            first.plugin = tiltbias;
            first.plan.inputs = {"Signal=noise", "Gain=0.5", "Shift=0.125"};
            first.plan.block = block;
            first.plan.seconds = seconds;
            first.output = folder + "/first.wav";
            ASSERT_EQ(run(first).status, kExitSuccess);
            sehost::render::RenderCommand second;
            second.plugin = next;
            second.plan.inputs = {pins.first_input + "=" + first.output};
            second.plan.block = block;
            second.output = folder + "/parts.wav";
            const Outcome parts = run(second);
            ASSERT_EQ(parts.status, kExitSuccess) << parts.err;
            const Outcome whole = run(patch_run(folder + "/chain.json", folder + "/whole.wav", block, seconds));
            ASSERT_EQ(whole.status, kExitSuccess) << whole.err;
            const Sound a = read_sound(folder + "/parts.wav"), b = read_sound(folder + "/whole.wav");
            ASSERT_EQ(a.channels, b.channels);
            ASSERT_EQ(a.samples.size(), b.samples.size());
            EXPECT_EQ(std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(float)), 0);
        }
    }
}

// The state CSV of a run, row by row.
std::vector<std::string> state_rows(const std::string& json, int32_t block, double seconds, const std::string& folder) {
    write_text(folder + "/p.json", json);
    sehost::patch::PatchCommand command = patch_run(folder + "/p.json", folder + "/out.wav", block, seconds);
    command.states = folder + "/states.csv";
    const Outcome o = run(command);
    EXPECT_EQ(o.status, kExitSuccess) << o.err;
    std::vector<std::string> rows;
    std::istringstream lines(read_text(command.states));
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    return rows;
}

bool has(const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// A constant into tiltbias into splitgain: both count one block size and
// sleep; the constant turning into noise at sample 1000 wakes both there,
// and splitgain hears each state at the sample tiltbias stamped it with.
TEST(Patch, StatesTravelAndQuietModulesSleepAndWake) {
    const std::string folder = scratch("patch-states");
    const std::string json =
        "{\"modules\": {\"amp\": {\"plugin\": " + js(module_file("tiltbias")) + "},"
        " \"split\": {\"plugin\": " + js(module_file("splitgain")) + "}},"
        " \"connections\": [[\"amp.Output\", \"split.Signal\"]],"
        " \"inputs\": {\"amp.Signal\": [{\"from\": 0, \"source\": \"0.25\"}, {\"from\": 1000, \"source\": \"noise\"}]},"
        " \"outputs\": [\"split.Output\"]}";
    const std::vector<std::string> rows = state_rows(json, 64, 0.05, folder);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "sample,module,pin,what");
    for (const char* row : {"0,amp,Signal,steady", "0,split,Signal,steady", "64,amp,,sleep", "64,split,,sleep",
                            "1000,amp,,wake", "1000,amp,Signal,streaming", "1000,split,,wake",
                            "1000,split,Signal,streaming"})
        EXPECT_TRUE(has(rows, row)) << row;
    // Asleep from 64 to 1000, and nothing else happens meanwhile.
    for (const std::string& row : rows) {
        const long long sample = std::atoll(row.c_str());
        if (row[0] != 's' && !contains(row, ",,,end")) {
            EXPECT_TRUE(sample == 0 || sample == 64 || sample == 1000) << row;
        }
    }
    // The rows are in time order, each a change told once, and the run's end closes them.
    std::vector<long long> samples;
    for (size_t i = 1; i < rows.size(); ++i) samples.push_back(std::atoll(rows[i].c_str()));
    EXPECT_TRUE(std::is_sorted(samples.begin(), samples.end()));
    EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), rows.size());
    EXPECT_EQ(rows.back(), "2400,,,end");
}

// A chain tells each module of each change once: the state CSV and the
// start-up grow with the number of modules, not with its square (a module
// restates its output whenever it hears of an input, and passing each
// restatement on told module k of a chain about k times).
TEST(Patch, AChainsStatesGrowWithItsLength) {
    const std::string folder = scratch("patch-linear");
    auto rows_of_chain = [&](int length, const char* source) {
        std::string modules, connections;
        for (int i = 0; i < length; ++i) {
            modules += (i ? ", " : "") + std::string("\"m") + std::to_string(i) + "\": {\"plugin\": " + js(module_file("tiltbias")) + "}";
            if (i > 0)
                connections += (i > 1 ? ", " : "") + std::string("[\"m") + std::to_string(i - 1) + ".Output\", \"m" + std::to_string(i) + ".Signal\"]";
        }
        const std::string json = "{\"modules\": {" + modules + "}, \"connections\": [" + connections +
                                 "], \"inputs\": {\"m0.Signal\": " + source + "}, \"outputs\": [\"m" +
                                 std::to_string(length - 1) + ".Output\"]}";
        return state_rows(json, 64, 0.01, folder);
    };
    for (const char* source : {"\"0.25\"", "\"noise\"", "[{\"from\": 0, \"source\": \"0\"}, {\"from\": 200, \"source\": \"noise\"}]"}) {
        SCOPED_TRACE(source);
        const size_t ten = rows_of_chain(10, source).size(), twenty = rows_of_chain(20, source).size(),
                     forty = rows_of_chain(40, source).size();
        EXPECT_EQ(forty - twenty, 2 * (twenty - ten)) << "each module adds the same rows";
    }
}

// A value that changes at a sample reaches the module there, waking it
// from sleep; --values writes each value output's changes at their samples.
TEST(Patch, AValueChangesAtItsSampleAndValueOutputsAreWritten) {
    const std::string folder = scratch("patch-values");
    const std::string lowpass = module_file("lowpass"), chopper = module_file("chopper");
    if (lowpass.empty() || chopper.empty()) GTEST_SKIP() << "no lowpass or chopper example";
    write_text(folder + "/p.json",
               "{\"modules\": {\"lp\": {\"plugin\": " + js(lowpass) + ", \"values\": {\"Cutoff\": [{\"from\": 0, \"value\": 1000},"
               " {\"from\": 3000, \"value\": 300}]}}, \"chop\": {\"plugin\": " + js(chopper) + ", \"values\": {\"Period\": 1000}}},"
               " \"connections\": [[\"lp.Output\", \"chop.Signal\"]], \"inputs\": {\"lp.Input\": \"0.5\"}, \"outputs\": [\"chop.Output\"]}");
    sehost::patch::PatchCommand command = patch_run(folder + "/p.json", folder + "/out.wav", 64, 0.1);
    command.states = folder + "/states.csv";
    command.values = folder + "/values.csv";
    const Outcome o = run(command);
    ASSERT_EQ(o.status, kExitSuccess) << o.err;
    std::vector<std::string> states, values;
    std::istringstream state_lines(read_text(command.states)), value_lines(read_text(command.values));
    for (std::string line; std::getline(state_lines, line);) states.push_back(line);
    for (std::string line; std::getline(value_lines, line);) values.push_back(line);
    // Asleep before the change (3000 lies inside the block from 2944): woken and told at 3000 itself.
    for (const char* row : {"0,lp,Cutoff,static", "3000,lp,,wake", "3000,lp,Cutoff,static"}) EXPECT_TRUE(has(states, row)) << row;
    const auto wake = std::find(states.begin(), states.end(), "3000,lp,,wake");
    ASSERT_NE(wake, states.end());
    EXPECT_TRUE(std::any_of(states.begin(), wake, [](const std::string& row) { return contains(row, ",lp,,sleep"); }));
    // The chopper's Gate: open at 1, then a row at each switch, every 1000 samples, at its very sample.
    ASSERT_GE(values.size(), 5u);
    EXPECT_EQ(values[0], "sample,module,pin,value");
    EXPECT_EQ(values[1], "0,chop,Gate,1");
    EXPECT_EQ(values[2], "1000,chop,Gate,0");
    EXPECT_EQ(values[3], "2000,chop,Gate,1");

    // Two modules' changes inside one block each keep their own sample,
    // though the one run first changes later in the block.
    write_text(folder + "/two.json",
               "{\"modules\": {\"slow\": {\"plugin\": " + js(chopper) + ", \"values\": {\"Period\": 900}},"
               " \"fast\": {\"plugin\": " + js(chopper) + ", \"values\": {\"Period\": 100}}},"
               " \"inputs\": {\"slow.Signal\": \"0.5\", \"fast.Signal\": \"0.5\"}, \"outputs\": [\"slow.Output\", \"fast.Output\"]}");
    sehost::patch::PatchCommand two = patch_run(folder + "/two.json", folder + "/two.wav", 1024, 0.02);
    two.values = folder + "/two.csv";
    ASSERT_EQ(run(two).status, kExitSuccess);
    std::vector<std::string> rows;
    std::istringstream two_lines(read_text(two.values));
    for (std::string line; std::getline(two_lines, line);) rows.push_back(line);
    for (const char* row : {"100,fast,Gate,0", "200,fast,Gate,1", "900,slow,Gate,0"}) EXPECT_TRUE(has(rows, row)) << row;
    for (size_t k = 2; k < rows.size(); ++k) EXPECT_LE(std::atoll(rows[k - 1].c_str()), std::atoll(rows[k].c_str())) << rows[k];
}

// A value changed at sample 24 000 (inside a block of 1024) leaves every
// sample before it as the value held gives it, to the bit, and changes
// those from there on.
TEST(Patch, AValueChangedAtASampleLeavesTheSamplesBeforeIt) {
    const std::string folder = scratch("patch-value-split");
    const std::string gain = module_file("gain");
    if (gain.empty()) GTEST_SKIP() << "no gain example";
    auto output_of = [&](const std::string& name, const std::string& value) {
        write_text(folder + "/" + name + ".json",
                   "{\"modules\": {\"g\": {\"plugin\": " + js(gain) + ", \"values\": {\"Gain\": " + value + "}}},"
                   " \"inputs\": {\"g.Input\": \"noise\"}, \"outputs\": [\"g.Output\"]}");
        const Outcome o = run(patch_run(folder + "/" + name + ".json", folder + "/" + name + ".wav", 1024, 1.0));
        EXPECT_EQ(o.status, kExitSuccess) << o.err;
        return read_sound(folder + "/" + name + ".wav").samples;
    };
    const std::vector<float> held = output_of("held", "0.75");
    const std::vector<float> moved = output_of("moved", "[{\"from\": 0, \"value\": 0.75}, {\"from\": 24000, \"value\": -0.5}]");
    ASSERT_EQ(held.size(), 48000u);
    ASSERT_EQ(moved.size(), held.size());
    EXPECT_EQ(0, std::memcmp(held.data(), moved.data(), 24000 * sizeof(float)));
    for (size_t i = 24000; i < held.size(); ++i) {
        if (held[i] != 0.0f) {
            ASSERT_NE(moved[i], held[i]) << "sample " << i;
        }
    }
}

// A generator at its defaults (no input ever reports a state) feeding a
// mixer whose other input holds 0: the mixer hears that input steady, and
// would sleep on one stale sample if the generator did not say it streams
// from open on. The mix is the generator alone to the bit.
TEST(Patch, AGeneratorAtItsDefaultsKeepsWhatItFeedsAwake) {
    const std::string folder = scratch("patch-generator");
    const std::string oscillator = module_file("oscillator"), mixer = module_file("mixer");
    if (oscillator.empty() || mixer.empty()) GTEST_SKIP() << "no oscillator or mixer example";
    write_text(folder + "/p.json", "{\"modules\": {\"osc\": {\"plugin\": " + js(oscillator) + "}, \"mix\": {\"plugin\": " +
                                       js(mixer) + "}}, \"connections\": [[\"osc.Output\", \"mix.Input\"]],"
                                       " \"inputs\": {\"mix.2\": \"0\"}, \"outputs\": [\"mix.Output\"]}");
    for (const int32_t block : {64, 1024}) {
        SCOPED_TRACE("block " + std::to_string(block));
        sehost::render::RenderCommand alone;
        alone.plugin = oscillator;
        alone.plan.block = block;
        alone.plan.seconds = 1.0;
        alone.output = folder + "/alone.wav";
        ASSERT_EQ(run(alone).status, kExitSuccess);
        const Outcome o = run(patch_run(folder + "/p.json", folder + "/mixed.wav", block, 1.0));
        ASSERT_EQ(o.status, kExitSuccess) << o.err;
        const Sound a = read_sound(folder + "/alone.wav"), b = read_sound(folder + "/mixed.wav");
        ASSERT_EQ(a.samples.size(), 48000u);
        ASSERT_EQ(b.samples.size(), a.samples.size());
        size_t differing = 0;
        for (size_t i = 0; i < a.samples.size(); ++i) differing += std::memcmp(&a.samples[i], &b.samples[i], sizeof(float)) != 0;
        EXPECT_EQ(differing, 0u) << "of " << a.samples.size() << " samples";
    }
}

// Source kinds against connection shapes: which modules end the run asleep.
TEST(Patch, WhoSleepsDependsOnTheSourceAndTheShape) {
    const std::string folder = scratch("patch-shapes");
    const std::string tilt = js(module_file("tiltbias")), split = js(module_file("splitgain")),
                      mixer = js(module_file("mixer")), chopper = js(module_file("chopper"));
    struct Case {
        const char* shape;
        std::string modules, connections;
        const char* fed;  // the input the source feeds
        const char* output;
        std::set<std::string> asleep_constant, asleep_streaming;
    };
    const Case cases[] = {
        {"chain", "\"a\": {\"plugin\": " + tilt + "}, \"s\": {\"plugin\": " + split + "}", "[[\"a.Output\", \"s.Signal\"]]",
         "a.Signal", "s.Output", {"a", "s"}, {}},
        {"fan-out",
         "\"a\": {\"plugin\": " + tilt + "}, \"s1\": {\"plugin\": " + split + "}, \"s2\": {\"plugin\": " + split + "}",
         "[[\"a.Output\", \"s1.Signal\"], [\"a.Output\", \"s2.Signal\"]]", "a.Signal", "s2.Output", {"a", "s1", "s2"}, {}},
        {"repeated pin",
         "\"a\": {\"plugin\": " + tilt + "}, \"b\": {\"plugin\": " + tilt + "}, \"mix\": {\"plugin\": " + mixer + "}",
         "[[\"a.Output\", \"mix.Input\"], [\"b.Output\", \"mix.Input\"]]", "a.Signal", "mix.Output", {"a", "b", "mix"},
         {"b"}},
        {"a module deciding its own state",
         "\"a\": {\"plugin\": " + tilt + "}, \"chop\": {\"plugin\": " + chopper + ", \"values\": {\"Period\": 100}}",
         "[[\"a.Output\", \"chop.Signal\"]]", "a.Signal", "chop.Output", {"a"}, {}},
    };
    std::vector<float> ramp(2400);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 2400.0f;
    write_float_wav(folder + "/ramp.wav", 48000, 1, ramp);
    for (const Case& c : cases)
        for (const char* source : {"0.25", "noise", "ramp.wav"}) {
            const bool constant = std::string(source) == "0.25";
            SCOPED_TRACE(std::string(c.shape) + ", " + source);
            const std::string json = "{\"modules\": {" + c.modules + "}, \"connections\": " + c.connections +
                                     ", \"inputs\": {\"" + c.fed + "\": \"" + source +
                                     "\"}, \"outputs\": [\"" + c.output + "\"]}";
            const std::vector<std::string> rows = state_rows(json, 64, 0.05, folder);
            std::map<std::string, bool> asleep;
            for (const std::string& row : rows) {
                if (contains(row, ",,sleep")) asleep[row.substr(row.find(',') + 1, row.find(",,") - row.find(',') - 1)] = true;
                if (contains(row, ",,wake")) asleep[row.substr(row.find(',') + 1, row.find(",,") - row.find(',') - 1)] = false;
            }
            std::set<std::string> sleeping;
            for (const auto& [id, now] : asleep)
                if (now) sleeping.insert(id);
            EXPECT_EQ(sleeping, constant ? c.asleep_constant : c.asleep_streaming);
        }
    // Each connection into the mixer's repeated pin has a slot of its own: the sum holds both.
    write_text(folder + "/mix.json", "{\"modules\": {\"a\": {\"plugin\": " + tilt + "}, \"b\": {\"plugin\": " + tilt +
                                         "}, \"mix\": {\"plugin\": " + mixer + "}}, \"connections\": [[\"a.Output\", "
                                         "\"mix.Input\"], [\"b.Output\", \"mix.Input\"]], \"inputs\": {\"a.Signal\": 0.25, "
                                         "\"b.Signal\": 0.5}, \"outputs\": [\"mix.Output\", \"a.Output\", \"b.Output\"]}");
    ASSERT_EQ(run(patch_run(folder + "/mix.json", folder + "/mix.wav", 64, 0.01)).status, kExitSuccess);
    const Sound mix = read_sound(folder + "/mix.wav");
    ASSERT_EQ(mix.channels, 3);
    EXPECT_EQ(mix.samples.at(0), mix.samples.at(1) + mix.samples.at(2));
    EXPECT_NE(mix.samples.at(1), 0.0f);
    EXPECT_NE(mix.samples.at(2), 0.0f);
}

// A plug-in file of the other word width (a 32-bit one for a 64-bit host, and the reverse).
std::string other_width_plugin(const std::string& folder) {
    std::string bytes = read_text(plugin_path("probe"));
#if defined(_WIN32)
    uint32_t pe = 0;
    std::memcpy(&pe, bytes.data() + 0x3C, 4);
    // IMAGE_FILE_MACHINE_I386 or IMAGE_FILE_MACHINE_AMD64, little-endian.
    const uint16_t machine = sizeof(void*) == 8 ? 0x014C : 0x8664;
    bytes[pe + 4] = static_cast<char>(machine & 0xFF), bytes[pe + 5] = static_cast<char>(machine >> 8);
#else
    bytes[4] = sizeof(void*) == 8 ? 1 : 2;  // ELFCLASS32 or ELFCLASS64
#endif
    const std::string path = folder + "/other" SE_PLUGIN_SUFFIX;
    write_text(path, bytes);
    return path;
}

// A patch file no host could run: one line naming the place, status 2, nothing written.
TEST(Patch, ABadPatchFileIsRefusedWithItsPlace) {
    const std::string folder = scratch("patch-bad");
    const std::string tilt = js(module_file("tiltbias")), split = js(module_file("splitgain"));
    const std::string two = "\"amp\": {\"plugin\": " + tilt + "}, \"split\": {\"plugin\": " + split + "}";
    auto patch = [&](const std::string& modules, const std::string& connections, const std::string& rest = "") {
        return "{\"modules\": {" + modules + "}, \"connections\": " + connections + rest +
               ", \"outputs\": [\"split.Output\"]}";
    };
    const std::string chain = "[[\"amp.Output\", \"split.Signal\"]]";
    const std::string chopper = js(module_file("chopper"));
    // What the file says wrongly is a usage mistake (2); a file it names that
    // cannot be used fails as the same file on a command line does (1).
    struct Case {
        std::string json, message;
        int status = kExitUsage;
    };
    const Case cases[] = {
        {"{\"modules\": ", "p.json: not JSON: line 1, column 13"},
        {patch(two, "[[\"nope.Output\", \"split.Signal\"]]"), "p.json: connections[0]: \"nope.Output\": no module \"nope\""},
        {patch(two, "[[\"amp.Volume\", \"split.Signal\"]]"), "p.json: connections[0]: \"amp.Volume\": \"amp\" has no pin \"Volume\""},
        {patch(two, "[[\"amp.Output\", \"split.Output\"]]"), "p.json: connections[0]: \"split.Output\" is an output"},
        {patch("\"amp\": {\"plugin\": " + tilt + "}, \"split\": {\"plugin\": " + split + ", \"values\": {\"Signal\": 1}}", chain),
         "p.json: modules.split.values.Signal: \"split.Signal\" is connected (connections[0])"},
        {patch(two, "[[\"amp.Output\", \"split.Signal\"], [\"split.Output\", \"amp.Signal\"]]"),
         "p.json: connections: the connections make a cycle: \"amp\" -> \"split\" -> \"amp\""},
        {patch(two, "[[\"amp.Output\", \"split.Signal\"], [\"amp.Output\", \"split.Signal\"]]"),
         "p.json: connections[1]: \"split.Signal\" is fed by connections[0] already; only a repeating pin takes several"},
        {patch("\"amp\": {\"plugin\": \"missing.so\"}", chain), "p.json: modules.amp.plugin: no file", kExitFailure},
        {patch("\"amp\": {\"plugin\": " + js(other_width_plugin(folder)) + "}", chain),
         "p.json: modules.amp.plugin: " + folder + "/other" SE_PLUGIN_SUFFIX ": not a loadable plug-in", kExitFailure},
        {patch(two, chain, ", \"inputs\": {\"amp.Signal\": \"nosuch.wav\"}"), "p.json: inputs.amp.Signal: ", kExitFailure},
        {patch(two + ", \"chop\": {\"plugin\": " + chopper + ", \"values\": {\"Period\": 2.5}}", chain),
         "p.json: modules.chop.values.Period: \"chop.Period\": 2.5 is not a whole number"},
        {patch(two + ", \"chop\": {\"plugin\": " + chopper + ", \"values\": {\"Period\": 0}}", chain),
         "p.json: modules.chop.values.Period: \"chop.Period\": 0 lies outside its range 1,1000000"},
        {patch(two, chain, ", \"extra\": 1"), "p.json: extra: unknown key"},
        {patch("\"amp\": {\"plugin\": " + tilt + ", \"values\": {\"Gain\": 1e39}}, \"split\": {\"plugin\": " + split + "}", chain),
         "p.json: modules.amp.values.Gain: \"amp.Gain\": 1e+39 is beyond the range of a float sample"},
        {"{\"modules\": {\"amp\": {\"plugin\": " + tilt + "},\n \"amp\": {\"plugin\": " + split + "}}}",
         "p.json: modules: \"amp\" is given twice (line 1, column 14, and line 2, column 2)"},
        {patch("\"amp\": {\"plugin\": " + tilt + ", \"values\": {\"Gain\": 1e400}}, \"split\": {\"plugin\": " + split + "}", chain),
         "p.json: modules.amp.values.Gain: 1e400 is beyond what a number can hold (line 1, column "},
        {patch(two + ", \"chop\": {\"plugin\": " + chopper + ", \"values\": {\"Period\": [{\"from\": 0, \"value\": 10}, {\"from\": 0, \"value\": 20}]}}", chain),
         "p.json: modules.chop.values.Period[1]: each value starts after the one before"},
        {patch(two + ", \"chop\": {\"plugin\": " + chopper + ", \"values\": {\"Period\": [{\"from\": 0, \"value\": 10}, {\"from\": 9, \"value\": 0.5}]}}", chain),
         "p.json: modules.chop.values.Period[1]: \"chop.Period\": 0.5 is not a whole number"},
        {patch(two, chain, ", \"inputs\": {\"amp.Signal\": \"stereo.wav\"}"),
         "p.json: inputs.amp.Signal: " + folder + "/stereo.wav has 2 channels; an input takes one"},
    };
    write_float_wav(folder + "/stereo.wav", 48000, 2, {0.5f, -0.5f, 0.25f, -0.25f});
    for (const auto& [json, message, status] : cases) {
        write_text(folder + "/p.json", json);
        sehost::patch::PatchCommand command = patch_run(folder + "/p.json", folder + "/out.wav", 64, 0.01);
        command.states = folder + "/states.csv";
        const Outcome o = run(command);
        EXPECT_EQ(o.status, status) << json << "\n" << o.err;
        EXPECT_TRUE(contains(o.err, "sehost: " + folder + "/" + message)) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_FALSE(std::filesystem::exists(folder + "/out.wav")) << json;
        EXPECT_FALSE(std::filesystem::exists(folder + "/states.csv"));
    }
}

}  // namespace
