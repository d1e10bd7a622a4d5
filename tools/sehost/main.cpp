// sehost: load, check and run plug-ins without the host application.
#include <CLI/CLI.hpp>
#include <iostream>

#include "commands.h"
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

    sehost::RenderOptions render_options;
    CLI::App* render = app.add_subcommand("render", "run a plug-in over reproducible inputs and save its output");
    render->add_option("plugin", render_options.plugin, "plug-in file")->required();
    render->add_option("-o,--output", render_options.output_file, "file for the output samples")->required();
    render->add_option("--seed", render_options.seed, "seed of the input generator");
    render->add_option("--samples", render_options.samples, "samples per input")->check(CLI::Range(1, 1 << 20));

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
    if (validate->parsed()) {
        if (validate_options.plugins.empty() && !validate_options.list) {
            std::cerr << "sehost: validate needs at least one plug-in file\n";
            return 2;
        }
        return sehost::validate::run(validate_options, std::cout, std::cerr);
    }
    return sehost::run_render(render_options, std::cout, std::cerr);
}
