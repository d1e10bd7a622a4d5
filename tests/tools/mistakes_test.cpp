// One mistake, one exit status, whichever command meets it: each mistake a
// user makes (an unknown pin, a pin given twice, a missing plug-in, sound
// files of two rates, a number its pin cannot take) through render, plot,
// vectors and patch, each exiting as the table in docs/sehost.md says (2 for what
// was typed wrongly, 1 for a file that cannot be used), naming what was
// wrong and leaving nothing behind.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "commands/vectors_command.h"
#include "common/exit_status.h"
#include "patch/patch_command.h"
#include "render/plot_command.h"
#include "render/render_command.h"
#include "tool_fixture.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
std::string js(const std::string& text) { return nlohmann::json(text).dump(); }

struct Mistake {
    const char* name;
    int status;
    const char* says;              // what every command's message names
    const char* module;            // the module each command is given
    bool missing_plugin;           // the module's file is named where there is none
    std::vector<std::string> inputs;  // render's and plot's -i
    std::string patch_module;      // a patch of the one module "a": its entry after "plugin"
    std::string patch_rest;        // the rest of the patch file after "modules"
    std::function<void(sehost::VectorsCommand&)> vectors;  // unset: vectors takes no such thing
    const char* vectors_says = nullptr;  // unset: as the others
};

TEST(Mistakes, EachExitsAlikeInEveryCommand) {
    const std::string folder = scratch("mistakes");
    write_float_wav(folder + "/at48000.wav", 48000, 1, std::vector<float>(480, 0.25f));
    write_float_wav(folder + "/at44100.wav", 44100, 1, std::vector<float>(441, 0.25f));
    const std::string at48000 = folder + "/at48000.wav", at44100 = folder + "/at44100.wav";
    const Mistake mistakes[] = {
        {"an unknown pin", sehost::kExitUsage, "\"Nope\"", "tiltbias", false, {"Nope=1"}, "",
         ", \"inputs\": {\"a.Nope\": \"1\"}", {}},
        {"a pin given twice", sehost::kExitUsage, "Signal", "tiltbias", false, {"Signal=1", "Signal=2"}, "",
         ", \"inputs\": {\"a.Signal\": \"1\", \"a.Signal\": \"2\"}", {}},
        {"a missing plug-in", sehost::kExitFailure, "missing", "tiltbias", true, {}, "", "",
         [](sehost::VectorsCommand&) {}},
        {"sound files of two rates", sehost::kExitFailure, "44100", "tiltbias", false,
         {"Signal=" + at48000, "Gain=" + at44100}, "",
         ", \"inputs\": {\"a.Signal\": " + js(at48000) + ", \"a.Gain\": " + js(at44100) + "}", {}},
        {"a fraction for a whole-number pin", sehost::kExitUsage, "2.5", "chopper", false, {"Period=2.5"},
         ", \"values\": {\"Period\": 2.5}", "", [](sehost::VectorsCommand& v) { v.samples = 0; }, "--samples 0"},
    };
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.name);
        const std::string plugin = m.missing_plugin ? folder + "/missing.sep" : module_file(m.module);
        ASSERT_FALSE(plugin.empty());
        std::vector<std::pair<std::string, Outcome>> outcomes;

        sehost::render::RenderCommand render;
        render.plugin = plugin;
        render.plan.inputs = m.inputs;
        render.output = folder + "/out.wav";
        outcomes.emplace_back("render", run(render));

        sehost::render::PlotCommand plot;
        plot.plugin = plugin;
        plot.wave = true;
        plot.inputs = m.inputs;
        plot.output = folder + "/out.png";
        outcomes.emplace_back("plot", run(plot));

        if (m.vectors) {
            sehost::VectorsCommand vectors;
            vectors.plugin = plugin;
            vectors.output = folder + "/out.raw";
            m.vectors(vectors);
            outcomes.emplace_back("vectors", run(vectors));
        }

        write_text(folder + "/p.json", "{\"modules\": {\"a\": {\"plugin\": " + js(plugin) + m.patch_module + "}}" +
                                           m.patch_rest + ", \"outputs\": [\"a.Output\"]}");
        sehost::patch::PatchCommand patch;
        patch.file = folder + "/p.json";
        patch.output = folder + "/out.wav";
        outcomes.emplace_back("patch", run(patch));

        for (const auto& [command, o] : outcomes) {
            EXPECT_EQ(o.status, m.status) << command << ": " << o.err;
            const char* says = command == "vectors" && m.vectors_says != nullptr ? m.vectors_says : m.says;
            EXPECT_TRUE(contains(o.err, says)) << command << ": " << o.err;
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << command << ": " << o.err;
        }
        EXPECT_EQ(folder_listing(folder), (std::vector<std::string>{"at44100.wav", "at48000.wav", "p.json"}));
    }
}

}  // namespace
