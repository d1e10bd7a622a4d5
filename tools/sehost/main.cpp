// sehost: load, check and run plug-ins without the host application.
#include <CLI/CLI.hpp>
#include <iostream>

#include "commands.h"
#include "render/plot_command.h"
#include "render/render_command.h"

#include <cstdio>
#include "validate/validate.h"

int main(int argc, char** argv) {
    CLI::App app{"sehost: loads plug-ins and drives them as the host application does"};
    app.set_version_flag("--version", std::string("sehost ") + SE_VERSION);
    app.require_subcommand(1);
    // Paths like /work/x.sep are files, not Windows-style options.
    app.allow_windows_style_options(false);

    std::vector<std::string> info_paths;
    CLI::App* info = app.add_subcommand("info", "print each plug-in's description and pin table");
    info->add_option("plugins", info_paths, "plug-in files (.sep on Windows, .so on Linux)")->required();

    sehost::render::RenderCommand render_command;
    CLI::App* render = app.add_subcommand("render", "run a plug-in over sound files, constants and generators into a sound file");
    render->add_option("plugin", render_command.plugin, "plug-in file")->required();
    render->add_option("-i,--input", render_command.plan.inputs,
                       "PIN=SOURCE: PIN a pin name or index; SOURCE a sound file (file.wav, file.wav:2 for one channel), "
                       "a number (held steady), sine:HZ, noise, ramp:START:END or silence")
        ->allow_extra_args(false);
    render->add_option("-o,--output", render_command.output, "the output sound file (.wav, .aiff, .au, .caf, .w64, .flac)")
        ->required();
    render->add_option("--rate", render_command.plan.rate, "sample rate in Hz (default: the files', else 48000)")
        ->check(CLI::Range(1, 1 << 22));
    render->add_option("--block", render_command.plan.block, "block size in samples (default 1024)")->check(CLI::Range(1, 1 << 16));
    render->add_option("--format", render_command.format, "output samples: float (default), pcm16 or pcm24");
    render->add_option("--seconds", render_command.plan.seconds, "length (default: the longest file; else 1 s)")
        ->check(CLI::PositiveNumber);

    sehost::VectorsOptions vectors_options;
    CLI::App* vectors = app.add_subcommand("vectors", "run a plug-in over reproducible inputs of every float class and save its output as raw floats (for comparisons across targets)");
    vectors->add_option("plugin", vectors_options.plugin, "plug-in file")->required();
    vectors->add_option("-o,--output", vectors_options.output_file, "file for the output samples")->required();
    vectors->add_option("--seed", vectors_options.seed, "seed of the input generator");
    vectors->add_option("--samples", vectors_options.samples, "samples per input")->check(CLI::Range(1, 1 << 20));

    sehost::render::PlotCommand plot_command;
    std::string plot_size = "800x500", plot_range = "-2:2";
    CLI::App* plot = app.add_subcommand("plot", "draw a plug-in's transfer curve or a render's waveform into a PNG (with gnuplot)");
    plot->add_option("plugin", plot_command.plugin, "plug-in file")->required();
    auto* transfer = plot->add_flag("--transfer", plot_command.transfer, "the output against the first audio input, swept over --range");
    auto* wave = plot->add_flag("--wave", "the first input and the output over time");
    transfer->excludes(wave);
    plot->add_option("-i,--input", plot_command.inputs, "PIN=SOURCE, as for render (constants for a transfer curve)");
    plot->add_option("--set", plot_command.sets, "PIN=V,PIN=V...: one more curve with these constants")->allow_extra_args(false);
    plot->add_option("--range", plot_range, "the sweep of the first input, START:END (default -2:2)");
    plot->add_option("--seconds", plot_command.seconds, "waveform length (default 0.01 s)")->check(CLI::PositiveNumber);
    plot->add_option("--size", plot_size, "WIDTHxHEIGHT in pixels (default 800x500)");
    plot->add_option("-o,--output", plot_command.output, "the PNG")->required();
    plot->add_option("--script", plot_command.script, "write the gnuplot script (data inside) here instead of running gnuplot");

    std::string bench_plugin;
    int32_t bench_block = 1024;
    CLI::App* bench = app.add_subcommand("bench", "time a plug-in's process entry as the host calls it");
    bench->add_option("plugin", bench_plugin, "plug-in file")->required();
    bench->add_option("--block", bench_block, "block size in samples (default 1024)")->check(CLI::Range(1, 1 << 16));

    sehost::validate::Options validate_options;
    CLI::App* validate = app.add_subcommand("validate", "check plug-ins against the rules of the format, each check in a child process");
    validate->add_option("plugins", validate_options.plugins, "plug-in files");
    validate->add_flag("--list", validate_options.list, "list the checks with a line each, and stop");
    validate->add_option("--only", validate_options.only, "run only these checks (names, comma-separated)")->delimiter(',');
    validate->add_option("--skip", validate_options.skip, "leave these checks out")->delimiter(',');
    validate->add_flag("--only-failed", validate_options.only_failed, "list only the checks that failed");
    validate->add_option("--json", validate_options.json, "write the results as JSON to a file, or - for standard output");
    validate->add_flag("--trace", validate_options.trace, "show the last host requests and events of each failed check");
    validate->add_option("--seed", validate_options.seed, "seed of the random inputs and block sizes");
    validate->add_option("--timeout", validate_options.timeout, "seconds a check may take before it counts as hung")
        ->check(CLI::PositiveNumber);
    validate->add_flag("--in-process", validate_options.in_process, "run every check in this process (for debuggers)");
    validate->add_option("--report", validate_options.report, "")->group("");  // a child's report file

    CLI11_PARSE(app, argc, argv);

    if (info->parsed()) return sehost::run_info(info_paths, std::cout, std::cerr);
    if (vectors->parsed()) return sehost::run_vectors(vectors_options, std::cout, std::cerr);
    if (bench->parsed()) return sehost::run_bench(bench_plugin, bench_block, std::cout, std::cerr);
    if (plot->parsed()) {
        if (std::sscanf(plot_size.c_str(), "%dx%d", &plot_command.width, &plot_command.height) != 2 ||
            std::sscanf(plot_range.c_str(), "%lf:%lf", &plot_command.from, &plot_command.to) != 2) {
            std::cerr << "sehost: --size is WIDTHxHEIGHT and --range START:END\n";
            return 2;
        }
        if (!plot_command.transfer && !wave->as<bool>()) {
            std::cerr << "sehost: plot needs --transfer or --wave\n";
            return 2;
        }
        return sehost::render::run_plot(plot_command, std::cout, std::cerr);
    }
    if (render->parsed()) return sehost::render::run_render(render_command, std::cout, std::cerr);
    if (validate->parsed()) {
        if (validate_options.plugins.empty() && !validate_options.list) {
            std::cerr << "sehost: validate needs at least one plug-in file\n";
            return 2;
        }
        return sehost::validate::run(validate_options, std::cout, std::cerr);
    }
    return 2;
}
