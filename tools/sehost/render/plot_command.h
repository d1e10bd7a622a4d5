// sehost plot: a plug-in's transfer curve, or a render's input and output
// over time, drawn by gnuplot into a PNG or an SVG.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace sehost::render {

struct PlotCommand {
    std::string plugin;
    bool transfer = false;              // else: waveform
    bool wave = false;
    std::vector<std::string> inputs;    // PIN=SOURCE, as for render
    std::vector<std::string> sets;      // transfer: "PIN=V,PIN=V", one more curve each
    std::string range = "-2:2";         // transfer: the first input's sweep, START:END
    double seconds = 0.01;              // waveform: length
    std::string size = "800x500";       // WIDTHxHEIGHT in pixels
    std::string output;                 // .png or .svg
    std::string script;                 // write the gnuplot script (data inside) here instead of running gnuplot

    CLI::App* add_to(CLI::App& app);
    int run(std::ostream& out, std::ostream& err) const;
};

}  // namespace sehost::render
