// sehost render: sound files, constants and generators in, a sound file out.
#pragma once

#include <iosfwd>
#include <string>

#include "renderer.h"

namespace sehost::render {

struct RenderCommand {
    std::string plugin;
    RenderPlan plan;
    std::string output;
    std::string format = "float";  // float, pcm16, pcm24
};

// 0 on success; on any error one message naming the file or pin, a
// non-zero status, and no output file left behind.
int run_render(const RenderCommand& command, std::ostream& out, std::ostream& err);

}  // namespace sehost::render
