#include "plot_command.h"

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>

#include "renderer.h"
#include "validate/platform.h"

namespace sehost::render {
namespace {

struct Curve {
    std::string title;
    std::vector<std::pair<double, double>> points;
};

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

std::string gnuplot_script(const PlotCommand& command, const std::string& title, const std::string& x_label,
                           const std::string& y_label, const std::vector<Curve>& curves) {
    std::ostringstream s;
    s.precision(9);
    for (size_t i = 0; i < curves.size(); ++i) {
        s << "$curve" << i << " << EOD\n";
        for (const auto& [x, y] : curves[i].points) s << x << " " << y << "\n";
        s << "EOD\n";
    }
    s << "set terminal pngcairo size " << command.width << "," << command.height << " enhanced font \"sans,10\"\n";
    s << "set output " << quoted(command.output) << "\n";
    s << "set title " << quoted(title) << " noenhanced\n";
    s << "set xlabel " << quoted(x_label) << " noenhanced\nset ylabel " << quoted(y_label) << " noenhanced\n";
    s << "set grid\nset key top left opaque box noenhanced\n";
    s << "plot ";
    for (size_t i = 0; i < curves.size(); ++i)
        s << (i ? ", " : "") << "$curve" << i << " using 1:2 with lines linewidth 2 title " << quoted(curves[i].title);
    s << "\n";
    return s.str();
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

}  // namespace

int run_plot(const PlotCommand& command, std::ostream& out, std::ostream& err) {
    try {
        std::unique_ptr<PluginLibrary> library = PluginLibrary::load(command.plugin);
        const std::string module = describe_module(library->entries()).name;
        std::vector<Curve> curves;
        std::string title, x_label, y_label;
        if (command.transfer) {
            // The first audio input sweeps the range.
            std::string swept;
            for (const PinDescription& pin : Instance(library->entries()).descriptions())
                if (swept.empty() && pin.audio_side() && pin.audio_input()) swept = pin.name;
            if (swept.empty()) throw HostError(command.plugin + ": the module has no audio input to sweep");
            const std::vector<std::string> groups = command.sets.empty() ? std::vector<std::string>{""} : command.sets;
            for (const std::string& group : groups) {
                RenderPlan plan;
                plan.inputs = command.inputs;
                std::stringstream items(group);
                for (std::string item; std::getline(items, item, ',');)
                    if (!item.empty()) plan.inputs.push_back(item);
                Curve curve;
                curve.title = plan.inputs.empty() ? "defaults" : join(plan.inputs);
                constexpr int kPoints = 1001;
                plan.rate = kPoints;
                plan.seconds = 1.0;
                plan.block = kPoints;
                // Named last, so the sweep wins over any constant given for that pin.
                plan.inputs.push_back(swept + "=ramp:" + std::to_string(command.from) + ":" + std::to_string(command.to));
                Renderer renderer(*library, plan);
                renderer.run([&](int64_t, int32_t frames) {
                    for (int32_t i = 0; i < frames; ++i)
                        curve.points.emplace_back(renderer.first_input(0)[i], renderer.output(0)[i]);
                });
                curves.push_back(curve);
                x_label = renderer.first_input_name();
                y_label = renderer.output_name();
            }
            title = module + ": " + y_label + " against " + x_label;
        } else {
            RenderPlan plan;
            plan.inputs = command.inputs;
            plan.seconds = command.seconds;
            Renderer renderer(*library, plan);
            Curve input{renderer.first_input_name(), {}}, output{renderer.output_name(), {}};
            renderer.run([&](int64_t position, int32_t frames) {
                for (int32_t i = 0; i < frames; ++i) {
                    const double ms = 1000.0 * static_cast<double>(position + i) / renderer.rate();
                    input.points.emplace_back(ms, renderer.first_input(0)[i]);
                    output.points.emplace_back(ms, renderer.output(0)[i]);
                }
            });
            curves = {input, output};
            title = module + (command.inputs.empty() ? "" : ": " + join(command.inputs));
            x_label = "time (ms)";
            y_label = "sample value";
        }

        const std::string script = gnuplot_script(command, title, x_label, y_label, curves);
        const std::string script_file = command.script.empty() ? validate::temporary_file(".gp") : command.script;
        {
            std::ofstream file(script_file, std::ios::trunc);
            file << script;
            if (!file) throw HostError(script_file + ": cannot write");
        }
        if (!command.script.empty()) {
            out << command.script << ": gnuplot script for " << command.output << "\n";
            return 0;
        }
        const validate::ChildResult gnuplot = validate::run_child({"gnuplot", script_file}, 60);
        std::remove(script_file.c_str());
        if (!gnuplot.started || !gnuplot.exited || gnuplot.exit_code != 0)
            throw HostError(command.output + ": gnuplot could not draw it (" +
                            (gnuplot.ending.empty() ? std::string("is gnuplot installed?") : gnuplot.ending) + ")");
        out << command.output << "\n";
        return 0;
    } catch (const HostError& error) {
        err << "sehost: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace sehost::render
