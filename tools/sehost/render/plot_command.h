// sehost plot: a plug-in's transfer curve, or a render's input and output
// over time, drawn by gnuplot into a PNG.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace sehost::render {

struct PlotCommand {
    std::string plugin;
    bool transfer = false;              // else: waveform
    std::vector<std::string> inputs;    // PIN=SOURCE, as for render
    std::vector<std::string> sets;      // transfer: "PIN=V,PIN=V", one curve each
    double from = -2, to = 2;           // transfer: the first input's sweep
    double seconds = 0.01;              // waveform: length
    int width = 800, height = 500;
    std::string output;                 // the PNG
    std::string script;                 // write the gnuplot script (data inside) here instead of running gnuplot
};

int run_plot(const PlotCommand& command, std::ostream& out, std::ostream& err);

}  // namespace sehost::render
