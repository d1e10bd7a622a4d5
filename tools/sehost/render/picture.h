// Pictures drawn by a program of the system (gnuplot, Graphviz's dot): the
// size and kind a user asks for, and a drawing written beside its target,
// checked complete and renamed onto it, so that a failed or interrupted
// drawing leaves nothing half-written.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sehost::render {

struct Picture {
    int width = 800, height = 500;
    bool svg = false;
};

// "--size WIDTHxHEIGHT" and the output's .png or .svg; throws UsageError.
Picture parse_picture(const std::string& size, const std::string& output);

// Text in double quotes as gnuplot and dot read it.
std::string gnuplot_quoted(const std::string& text);

// Draws `output`: `command(partial, script_file)` writes its script (if it
// needs one) and answers the command line that draws into `partial`.
// Throws HostError naming the program when it is missing or fails, or
// when its picture is incomplete.
void draw_picture(const std::string& program, const std::string& output, bool svg,
                  const std::function<std::vector<std::string>(const std::string& partial, const std::string& script_file)>& command);

}  // namespace sehost::render
