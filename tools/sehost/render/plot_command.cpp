/*
 * Draws a module's behaviour as curves, in one of two ways that meet in the same gnuplot script. A
 * transfer plot renders a ramp on the first audio input and pairs each input sample with the
 * output sample at the same index, which is only meaningful if the module has no memory, so the
 * base curve is tested for that before it is kept. A wave plot renders over time and thins each
 * signal to the picture's width while the blocks go by. Either way the finished curves are written
 * into the script as data, and the script is saved for the user or handed to gnuplot.
 */
#include "plot_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>

#include "common/exit_status.h"
#include "common/files.h"
#include "common/interrupt.h"
#include "common/numbers.h"
#include "common/process.h"
#include "common/run_job.h"
#include "picture.h"
#include "renderer.h"

namespace sehost::render {
namespace {

// Points are drawn in the order they are stored, joined by lines, so whoever fills a curve must
// add them from left to right.
struct Curve {
    std::string title;
    std::vector<std::pair<double, double>> points;
};

// NaN compares unequal to itself, so without the second half a module that answers NaN both times
// would be taken for one with memory.
bool same_value(double a, double b) { return a == b || (a != a && b != b); }

// A transfer curve is the output as a function of the inputs. A module with
// memory (a filter, an envelope) answers the same input with other output
// depending on what came before: held at a point of the sweep from the
// start, its output is not what the sweep gave there. Then the curve would
// show its start-up, not a transfer: refuse it and say so.
template <class PlanHeldAt>
void refuse_memory(const PluginLibrary& library, const std::string& plugin, const std::vector<Curve>& sweep,
                   PlanHeldAt plan_held_at) {
    // Tests a quarter, a half and three quarters of the way through: points 250, 500 and 750 of a
    // sweep of 1001. Each test costs a renderer of its own, so the module starts afresh with the
    // input already at that point.
    const size_t points = sweep.front().points.size();
    for (size_t at : {points / 4, points / 2, 3 * points / 4}) {
        // Holds only for an empty sweep, where there is no point to compare with.
        if (at >= points) continue;
        Renderer held(library, plan_held_at(sweep.front().points[at].first));
        bool differs = false;
        // Each held sample, from the first on, must equal the sweep's value exactly; no tolerance
        // is needed, since a function of the inputs repeats its result for the same input. The
        // flag gathers over all blocks and outputs, and is judged only after the run.
        held.run([&](int64_t, int32_t frames) {
            for (int k = 0; k < held.outputs(); ++k)
                for (int32_t i = 0; i < frames; ++i)
                    differs = differs || !same_value(held.output(0, k)[i], sweep[k].points[at].second);
        });
        // An output the module still calls streaming after a block with every
        // input held moves by itself: it depends on time. (A module with
        // memory settles, and says so, by then.)
        for (int k = 0; k < held.outputs(); ++k)
            if (held.output_state(0, k) == STATE_STREAMING)
                throw HostError(plugin + ": the module's output \"" + held.output_name(k) +
                                "\" moves by itself with every input held (it depends on time, not only on its "
                                "inputs), so it has no transfer curve; draw its response with --wave");
        // Judged after the streaming check, because an output that moves by itself will often
        // differ as well, and the message about time then names the cause more closely.
        if (differs)
            throw HostError(plugin + ": the module has memory (its output depends on earlier samples, not only on its "
                            "inputs), so it has no transfer curve; draw its response with --wave");
    }
}

// Builds a script that needs no other file: each curve becomes a named data block ($curve0,
// $curve1 and so on), defined before the plot line that refers to it. The output path is a
// parameter because it may be the final picture or the partial file that is renamed later.
std::string gnuplot_script(const Picture& picture, const std::string& output, const std::string& title,
                           const std::string& x_label, const std::string& y_label, const std::vector<Curve>& curves) {
    std::ostringstream s;
    // Nine significant digits are enough to tell any two float samples apart.
    s.precision(9);
    for (size_t i = 0; i < curves.size(); ++i) {
        s << "$curve" << i << " << EOD\n";
        for (const auto& [x, y] : curves[i].points) s << x << " " << y << "\n";
        s << "EOD\n";
    }
    if (picture.svg) s << "set terminal svg size " << picture.width << "," << picture.height << " enhanced font \"sans,10\"\n";
    else s << "set terminal pngcairo size " << picture.width << "," << picture.height << " enhanced font \"sans,10\"\n";
    s << "set output " << gnuplot_quoted(output) << "\n";
    // Titles and labels turn enhanced text off, so that an underscore in a pin or module name is
    // printed as it is and does not start a subscript.
    s << "set title " << gnuplot_quoted(title) << " noenhanced\n";
    s << "set xlabel " << gnuplot_quoted(x_label) << " noenhanced\nset ylabel " << gnuplot_quoted(y_label) << " noenhanced\n";
    s << "set grid\nset key top left opaque box noenhanced\n";
    s << "plot ";
    for (size_t i = 0; i < curves.size(); ++i)
        s << (i ? ", " : "") << "$curve" << i << " using 1:2 with lines linewidth 2 title " << gnuplot_quoted(curves[i].title);
    // An empty "set output" makes gnuplot close the picture, so that its end is written.
    s << "\nset output\n";
    return s.str();
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

void parse_range(const std::string& range, double& from, double& to) {
    // Starting at index 1 also means that ":2" is refused for want of a colon, not for an empty
    // start.
    const size_t colon = range.find(':', range.empty() ? 0 : 1);  // "-2:2": the first character may be a sign
    if (colon == std::string::npos) throw UsageError("--range \"" + range + "\": write START:END, e.g. -2:2");
    from = bounded_number("--range start", range.substr(0, colon), -3.4e38, 3.4e38);
    to = bounded_number("--range end", range.substr(colon + 1), -3.4e38, 3.4e38);
    // Equal ends are refused too, as they leave no width to sweep.
    if (!(from < to)) throw UsageError("--range " + range + ": the start must lie below the end");
}

// A transfer curve holds every other input at a number: a sound file or a
// generator there is a mistake worth naming, and so is the swept input.
void refuse_non_numbers(const std::vector<std::string>& items, const Ports& ports, int32_t swept_slot) {
    for (const std::string& item : items) {
        const size_t equals = item.find('=');
        // Items without an equals sign are passed over here; this function judges only the source
        // and the pin of a PIN=SOURCE pair.
        if (equals == std::string::npos) continue;
        if (parse_source(item.substr(equals + 1)).kind != SourceSpec::constant)
            throw UsageError("plot --transfer: " + item + " is not a constant; a transfer curve holds every other input "
                             "at a number (use --wave to draw a render of a sound file or a generator)");
        // The pin is compared by slot, not by its text, so any spelling that find resolves to the
        // swept input is caught. A name that find does not resolve passes this check.
        const std::optional<Port> port = ports.find(item.substr(0, equals), true);
        if (port && port->slot == swept_slot)
            throw UsageError("plot --transfer: " + item + " sets the swept input \"" + port->name() +
                             "\", which runs over --range");
    }
}

// The waveform of one signal, at most two points per pixel column (its
// lowest and highest sample), as audio editors draw: memory stays bounded
// for any length.
class Waveform {
public:
    // At least one column, so that the frame count is only used as a divisor when it is above 2
    // and can't be zero.
    Waveform(std::string title, int64_t frames, int columns) : frames_(frames), columns_(std::max(1, columns)) {
        curve_.title = std::move(title);
    }
    void add(int64_t position, double ms, float value) {
        // Short signals keep every sample: 480 frames in 800 columns lie below the limit of 1600,
        // so each is a column of its own. With 48000 frames, 60 samples share a column: position
        // 59 gives 59 * 800 / 48000 = 0 and position 60 gives 1.
        const int64_t column = frames_ <= 2 * columns_ ? position : position * columns_ / frames_;
        // A new column first stores the finished one, then restarts the lowest and highest at this
        // sample. Samples must therefore come in rising order; going back to an earlier column
        // would add it a second time.
        if (column != column_) flush(), column_ = column, start_ms_ = ms, lo_ = hi_ = value;
        lo_ = std::min(lo_, value), hi_ = std::max(hi_, value);
    }
    // The curve, once every sample was added.
    Curve finish() {
        flush();
        // Marks that no column is open, so that a second call does not add the last one again.
        column_ = -1;
        return curve_;
    }

private:
    // Both points take the time of the column's first sample, which draws a vertical stroke from
    // the lowest to the highest value. A column with a single value needs one point, and before
    // the first sample there is nothing to store.
    void flush() {
        if (column_ < 0) return;
        curve_.points.emplace_back(start_ms_, lo_);
        if (hi_ != lo_) curve_.points.emplace_back(start_ms_, hi_);
    }
    Curve curve_;
    int64_t frames_;
    int64_t columns_;
    int64_t column_ = -1;
    double start_ms_ = 0;
    float lo_ = 0, hi_ = 0;
};

}  // namespace

// The options are bound to this object's fields, so it must stay alive until the command line is
// parsed and run() has read them.
CLI::App* PlotCommand::add_to(CLI::App& app) {
    CLI::App* plot = app.add_subcommand("plot", "draw a plug-in's transfer curve or a render's waveform into a PNG or SVG (with gnuplot)");
    plot->add_option("plugin", plugin, "plug-in file")->required();
    plot->add_flag("--transfer", transfer, "the output against the first audio input, swept over --range");
    plot->add_flag("--wave", wave, "every audio input and output, and each value output, over time (first channel)");
    plot->add_option("-i,--input", inputs, "PIN=SOURCE, as for render (numbers only for a transfer curve)");
    // Without allow_extra_args(false) a vector option goes on taking the arguments after it, and
    // "--set A=1 plugin" would swallow the plug-in's path.
    plot->add_option("--set", sets, "PIN=V,PIN=V...: one more transfer curve with these constants")->allow_extra_args(false);
    plot->add_option("--range", range, "the sweep of the first input, START:END (default -2:2)");
    plot->add_option("--seconds", seconds, "waveform length, above 0 and up to 1e6 (default 0.01 s)");
    plot->add_option("--size", size, "WIDTHxHEIGHT in pixels, 16 to 16384 each (default 800x500)");
    plot->add_option("-o,--output", output, "the picture: .png or .svg")->required();
    plot->add_option("--script", script, "write the gnuplot script (data inside) here instead of running gnuplot");
    return plot;
}

int PlotCommand::run(std::ostream& out, std::ostream& err) const {
    return run_job(err, [&] {
        // Equal flags mean both or neither, and either is an error.
        if (transfer == wave) throw UsageError("plot needs one of --transfer and --wave");
        const Picture picture = parse_picture(size, output);
        double from = 0, to = 0;
        if (transfer) {
            parse_range(range, from, to);
        } else {
            // The bounds are inclusive, so a tiny positive number stands in for "above 0".
            check_bounds("--seconds", seconds, 1e-9, kMaxSeconds);
        }
        // Asked before the module is loaded and rendered, so that a bad path fails early. With
        // --script it is the script that gets written, not the picture.
        check_writable(script.empty() ? output : script);

        std::unique_ptr<PluginLibrary> library = PluginLibrary::load(plugin);
        const std::string module = describe_module(library->entries()).name;
        std::vector<Curve> curves;
        std::string title, x_label, y_label;
        if (transfer) {
            // The first audio input sweeps the range; the base curve first, then one per --set.
            const std::vector<PinDescription> pins = Instance(library->entries()).descriptions();
            // Pins are laid out before any render, because the swept input's name and slot are
            // needed to check the user's items and to build the plans.
            const Ports ports = Ports::lay_out(pins, Ports::default_pin_count(pins));
            if (ports.count(SESlotRole::audio_input) == 0)
                throw HostError(plugin + ": the module has no audio input to sweep");
            const std::string swept = ports.get(SESlotRole::audio_input, 0).name();
            const int32_t swept_slot = ports.get(SESlotRole::audio_input, 0).slot;
            refuse_non_numbers(inputs, ports, swept_slot);
            // All groups are checked before the first render, so a mistake in the last --set does
            // not surface after the work for the others.
            for (const std::string& group : sets) {
                std::vector<std::string> items;
                std::stringstream split(group);
                for (std::string item; std::getline(split, item, ',');) items.push_back(item);
                refuse_non_numbers(items, ports, swept_slot);
            }
            // The empty group stands for the base curve: it adds no constants and is the one
            // tested for memory below.
            std::vector<std::string> groups{""};
            groups.insert(groups.end(), sets.begin(), sets.end());
            // One instance, 1001 points in one block: the sweep is a ramp over one "second".
            constexpr int kPoints = 1001;
            // Rate and block are both 1001 and the length is 1 s, which makes 1001 samples in a
            // single block. The swept input's source is a parameter, so the same plan serves the
            // ramp and the constants of the memory test.
            auto plan_for = [&](const std::string& group, const std::string& swept_source) {
                RenderPlan plan;
                plan.inputs = inputs;
                std::stringstream items(group);
                for (std::string item; std::getline(items, item, ',');)
                    if (!item.empty()) plan.sets.push_back(item);
                plan.rate = kPoints;
                plan.seconds = 1.0;
                plan.block = kPoints;
                plan.inputs.push_back(swept + "=" + swept_source);
                return plan;
            };
            for (const std::string& group : groups) {
                RenderPlan plan = plan_for(group, "ramp:" + show_number(from) + ":" + show_number(to));
                // The legend names what sets this curve apart from the module's defaults: the
                // --input items, then the group's own. With neither it reads "defaults".
                std::vector<std::string> given = inputs;
                std::stringstream items(group);
                for (std::string item; std::getline(items, item, ',');)
                    if (!item.empty()) given.push_back(item);
                const std::string title = given.empty() ? "defaults" : join(given);
                Renderer renderer(*library, plan);
                // One curve per output.
                std::vector<Curve> drawn(static_cast<size_t>(renderer.outputs()));
                for (int k = 0; k < renderer.outputs(); ++k)
                    drawn[k].title = renderer.outputs() > 1 ? renderer.output_name(k) + ": " + title : title;
                // x is taken from the input buffer, not computed from the range, so each point
                // pairs the output with the value the module was given.
                renderer.run([&](int64_t, int32_t frames) {
                    for (int k = 0; k < renderer.outputs(); ++k)
                        for (int32_t i = 0; i < frames; ++i)
                            drawn[k].points.emplace_back(renderer.input(0)[i], renderer.output(0, k)[i]);
                });
                if (group.empty()) refuse_memory(*library, plugin, drawn, [&](double x) {
                    char held[32];
                    // Nine digits bring back the same float, so the held input equals the swept
                    // one and an exact comparison is fair. 0.1 as a float is written 0.100000001.
                    std::snprintf(held, sizeof held, "%.9g", x);
                    // Two blocks: a module with memory that settled in the first says so in the second.
                    RenderPlan plan = plan_for(group, held);
                    // At a rate of 1001 this is 2002 samples, two blocks of 1001.
                    plan.seconds = 2.0;
                    return plan;
                });
                curves.insert(curves.end(), drawn.begin(), drawn.end());
                x_label = renderer.input_name();
                // Cleared for each group, or the output names would pile up once per --set.
                y_label.clear();
                for (int k = 0; k < renderer.outputs(); ++k) y_label += (k ? ", " : "") + renderer.output_name(k);
            }
            title = module + ": " + y_label + " against " + x_label;
        } else {
            RenderPlan plan;
            plan.inputs = inputs;
            plan.seconds = seconds;
            Renderer renderer(*library, plan);
            const std::string channel =
                renderer.channels() > 1 ? " (channel 1 of " + std::to_string(renderer.channels()) + ")" : "";
            // Each input as the module received it, each output, then each
            // value output, changing at its sample.
            std::vector<Waveform> waveforms;
            for (int k = 0; k < renderer.inputs(); ++k)
                waveforms.emplace_back(renderer.input_name(k) + channel, renderer.frames(), picture.width);
            for (int k = 0; k < renderer.outputs(); ++k)
                waveforms.emplace_back(renderer.output_name(k) + channel, renderer.frames(), picture.width);
            for (int k = 0; k < renderer.value_outputs(); ++k)
                waveforms.emplace_back(renderer.value_output_name(k) + " (value)" + channel, renderer.frames(), picture.width);
            // Waveforms are stored as inputs, outputs, value outputs, so value output k sits at
            // signals + k. The callback below relies on this order.
            const int signals = renderer.inputs() + renderer.outputs();
            // Each value output is drawn at 0 until its first row in the trail.
            std::vector<float> held(static_cast<size_t>(renderer.value_outputs()), 0.0f);
            // Lives outside the callback, so that each block goes on in the trail where the last
            // one stopped.
            size_t seen = 0;  // rows of the trail drawn so far
            renderer.run([&](int64_t position, int32_t frames) {
                // Counts from the start of the run, not of the block: at 48000 Hz sample 48 is 1
                // ms, whichever block it falls in.
                auto ms = [&](int32_t i) { return 1000.0 * static_cast<double>(position + i) / renderer.rate(); };
                for (int k = 0; k < signals; ++k) {
                    const float* samples =
                        k < renderer.inputs() ? renderer.input(0, k) : renderer.output(0, k - renderer.inputs());
                    for (int32_t i = 0; i < frames; ++i) waveforms[k].add(position + i, ms(i), samples[i]);
                }
                const std::vector<ValueTrail::Row>& rows = renderer.value_trail(0).rows();
                for (int32_t i = 0; i < frames; ++i) {
                    // Takes each row that is due by this sample, so of several changes to one
                    // output at the same sample the last one is drawn. The value then holds until
                    // the next row.
                    for (; seen < rows.size() && rows[seen].sample <= position + i; ++seen)
                        held[static_cast<size_t>(rows[seen].output)] = static_cast<float>(rows[seen].value);
                    for (int k = 0; k < renderer.value_outputs(); ++k)
                        waveforms[signals + k].add(position + i, ms(i), held[static_cast<size_t>(k)]);
                }
            });
            // finish() also stores the column still open, which would otherwise be lost from the
            // right edge.
            for (Waveform& waveform : waveforms) curves.push_back(waveform.finish());
            title = module + (inputs.empty() ? "" : ": " + join(inputs)) + channel;
            x_label = "time (ms)";
            y_label = "sample value";
        }

        if (!script.empty()) {
            // The script names the final picture here, as the user will run it by hand; below it
            // names the partial file, which draw_picture checks and commits.
            write_file(script, gnuplot_script(picture, output, title, x_label, y_label, curves));
            out << script << ": gnuplot script for " << output << "\n";
            return kExitSuccess;
        }
        draw_picture("gnuplot", output, picture.svg, [&](const std::string& partial, const std::string& script_file) {
            write_file(script_file, gnuplot_script(picture, partial, title, x_label, y_label, curves));
            return std::vector<std::string>{"gnuplot", script_file};
        });
        out << output << "\n";
        return kExitSuccess;
    });
}

}  // namespace sehost::render
