// sehost render: sound files, constants and generators in, a sound file out.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "renderer.h"
#include "sound_writer.h"

namespace CLI {
class App;
}

namespace sehost::render {

struct RenderCommand {
    std::string plugin;
    RenderPlan plan;
    std::string output;
    std::string format = "float";  // float, float64, pcm8, pcm16, pcm24, pcm32
    std::string values;            // a CSV of the value outputs' changes; empty: none

    CLI::App* add_to(CLI::App& app);
    // kExitSuccess, or one message naming the file, pin or option and the
    // reason, a non-zero status (see exit_status.h), and the output as it was.
    int run(std::ostream& out, std::ostream& err) const;
};

}  // namespace sehost::render
