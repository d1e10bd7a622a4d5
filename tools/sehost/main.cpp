// sehost: load, check and run plug-ins without the host application.
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>

#include "commands/bench_command.h"
#include "commands/info_command.h"
#include "commands/add_command.h"
#include "commands/new_command.h"
#include "commands/vectors_command.h"
#include "common/exit_status.h"
#include "common/interrupt.h"
#include "common/utf8_console.h"
#include "render/plot_command.h"
#include "render/render_command.h"
#include "patch/patch_command.h"
#include "validate/validate.h"

namespace {

// A word that is neither a command nor a known option, in the place of the command.
bool unknown_command(const CLI::App& app, const std::vector<std::string>& args, std::string& message) {
    // With no words at all the parse fails by itself, and main words that case.
    if (args.size() < 2) return false;
    // Before the command only the program's own four options are accepted; they are left for CLI11
    // to handle.
    if (!args[1].empty() && args[1][0] == '-') {
        for (const char* known : {"-h", "--help", "--help-all", "--version"})
            if (args[1] == known) return false;
        message = "unknown option \"" + args[1] + "\" before the command (sehost --help says more)";
        return true;
    }
    // An empty filter lists all commands; called without an argument, CLI11 would list only the
    // parsed ones, and nothing is parsed yet.
    for (const CLI::App* command : app.get_subcommands({}))
        if (command->get_name() == args[1]) return false;
    message = "no command \"" + args[1] + "\" (the commands: info, validate, render, plot, patch, bench, vectors, new, add; sehost --help says more)";
    return true;
}

CLI::App* command_named(CLI::App& app, const std::string& name) {
    // The filter's type is spelled out because a bare {} would fit both the const and the
    // non-const overload.
    for (CLI::App* command : app.get_subcommands(std::function<bool(CLI::App*)>{}))
        if (command->get_name() == name) return command;
    return nullptr;
}

// The commands the words name, outermost first: {sehost}, {sehost, patch}, {sehost, patch, plot}.
std::vector<CLI::App*> commands_named(CLI::App& app, const std::vector<std::string>& args) {
    std::vector<CLI::App*> chain{&app};
    // Goes at most two levels deep and stops at the first word that names no command: "sehost
    // render a.so" gives {sehost, render}.
    for (size_t i = 1; i < args.size() && i < 3; ++i) {
        CLI::App* inner = command_named(*chain.back(), args[i]);
        if (inner == nullptr) break;
        chain.push_back(inner);
    }
    return chain;
}

std::string command_line_of(const std::vector<CLI::App*>& chain) {
    // chain[0] is the program itself, already in the text, so the loop starts at 1: {sehost,
    // patch, plot} gives "sehost patch plot".
    std::string line = "sehost";
    for (size_t i = 1; i < chain.size(); ++i) line += " " + chain[i]->get_name();
    return line;
}

// A long option that neither the program nor the command given knows ("--ouput"):
// named in place of what its absence made CLI11 say ("--output is required").
bool unknown_long_option(CLI::App& app, const std::vector<std::string>& args, std::string& message) {
    const std::vector<CLI::App*> chain = commands_named(app, args);
    // Without a command there is no set of options to compare with.
    if (chain.size() < 2) return false;
    // The chain counts the program too, so its size is the index of the first word after the
    // commands.
    for (size_t i = chain.size(); i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") break;  // what follows is no option
        // Plain words and short options are passed over; CLI11 judges those.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) continue;
        // "--ouput=x.wav" is looked up as "--ouput"; without an equals sign find gives npos and
        // the whole word is taken.
        const std::string name = arg.substr(0, arg.find('='));
        bool known = false;
        // An option known at any level of the chain is accepted, so a command's options also pass
        // after its subcommand.
        for (const CLI::App* level : chain) known = known || level->get_option_no_throw(name) != nullptr;
        if (known) continue;
        message = "unknown option \"" + name + "\" for " + chain.back()->get_name() + " (" + command_line_of(chain) +
                  " --help lists them)";
        return true;
    }
    return false;
}

// A file the command needs and was not given: CLI11 says "plugin is required".
bool missing_file(CLI::App& app, const std::vector<std::string>& args, std::string& message) {
    static const std::pair<const char*, const char*> kFiles[] = {
        {"plugin is required", "name the plug-in file"},
        {"plugins is required", "name one or more plug-in files"},
        {"states is required", "name the state CSV (written by sehost patch --states)"},
        {"patch is required", "name the patch file"},
        {"folder is required", "name the new project's folder"},
    };
    const std::vector<CLI::App*> chain = commands_named(app, args);
    // The whole sentence must match; for any other name the message stays as CLI11 wrote it.
    for (const auto& [said, meant] : kFiles)
        if (message == said) {
            message = chain.back()->get_name() + ": " + meant + " (" + command_line_of(chain) + " --help says more)";
            return true;
        }
    return false;
}

// An option that takes one value, given more than once: CLI11 says
// "--output: At Most 1 required but received 2".
bool option_given_again(CLI::App& app, const std::vector<std::string>& args, std::string& message) {
    static const std::string kSaid = ": At Most 1 required but received ";
    const size_t at = message.find(kSaid);
    if (at == std::string::npos) return false;
    // "--output: At Most 1 required but received 2" splits into "--output" and "2", and becomes
    // "--output is given twice: give it once"; a 3 becomes "3 times".
    const std::string option = message.substr(0, at), times = message.substr(at + kSaid.size());
    const std::vector<CLI::App*> chain = commands_named(app, args);
    message = option + " is given " + (times == "2" ? std::string("twice") : times + " times") + ": give it once (" +
              command_line_of(chain) + " --help says more)";
    return true;
}

// The option parser's own sentences for a value it cannot read, a value
// missing, and a word it did not expect, in the words of the rest of sehost.
bool parser_sentence(CLI::App& app, const std::vector<std::string>& args, std::string& message) {
    const std::string help = command_line_of(commands_named(app, args)) + " --help says more";
    static const std::string kConvert = "Could not convert: ", kMissing = " required ", kExtra = "The following argument was not expected: ",
                             kExtras = "The following arguments were not expected: ";
    // rfind with position 0 matches only at the start, so it serves as a prefix test.
    if (message.rfind(kConvert, 0) == 0) {
        const std::string rest = message.substr(kConvert.size());
        const size_t equals = rest.find(" = ");
        if (equals == std::string::npos) return false;
        // From "Could not convert: --x = abc" the option is "--x" and the value "abc"; the 3 skips
        // " = ".
        const std::string option = rest.substr(0, equals), value = rest.substr(equals + 3);
        message = option + " \"" + value + "\" is not a number of the kind " + option + " takes (" + help + ")";
        return true;
    }
    if (message.rfind(kExtra, 0) == 0 || message.rfind(kExtras, 0) == 0) {
        // Both prefixes have their first ": " at their very end, so one search serves the singular
        // and the plural.
        const std::string words = message.substr(message.find(": ") + 2);
        message = "\"" + words + "\" is neither an option nor an argument here (" + help + ")";
        return true;
    }
    const size_t missing = message.find(kMissing);
    // " missing" has 8 characters; the size test keeps the subtraction from wrapping on a shorter
    // message.
    if (missing != std::string::npos && message.size() > 8 && message.compare(message.size() - 8, 8, " missing") == 0) {
        const size_t colon = message.find(": ");
        // The option's name is what stands before the colon, so the colon must come ahead of "
        // required ": "--output: 1 required TEXT missing" gives "--output needs a value after it".
        if (colon == std::string::npos || colon > missing) return false;
        message = message.substr(0, colon) + " needs a value after it (" + help + ")";
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    sehost::watch_for_interruption();
#if !defined(_WIN32)
    // A file-size limit (a full quota) makes writes fail with an error, which is reported, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const std::vector<std::string> args = sehost::utf8_arguments(argc, argv);

    CLI::App app{"sehost: loads plug-ins and drives them as the host application does", "sehost"};
    app.set_version_flag("--version", std::string("sehost ") + SE_MODULE_SDK_VERSION + " (module SDK " SE_MODULE_SDK_VERSION ", modules " SE_VERSION ")");
    // Exactly one command is needed; with none, parse throws and the last handler below words the
    // error.
    app.require_subcommand(1);
    app.allow_windows_style_options(false);  // paths like /work/x.sep are files, not options
    app.footer("Exit status: 0 success; 1 the job or a check failed; 2 a wrong command line; 130 interrupted.");

    // These objects register themselves with app and are asked to run after the parse, so they
    // must live until main returns.
    sehost::InfoCommand info;
    sehost::validate::ValidateCommand validate;
    sehost::render::RenderCommand render;
    sehost::render::PlotCommand plot;
    sehost::patch::PatchCommand patch;
    sehost::BenchCommand bench;
    sehost::VectorsCommand vectors;
    sehost::NewCommand new_project;
    sehost::AddCommand add_module;
    CLI::App* info_app = info.add_to(app);
    CLI::App* validate_app = validate.add_to(app);
    CLI::App* render_app = render.add_to(app);
    CLI::App* plot_app = plot.add_to(app);
    CLI::App* patch_app = patch.add_to(app);
    CLI::App* bench_app = bench.add_to(app);
    CLI::App* vectors_app = vectors.add_to(app);
    CLI::App* new_app = new_project.add_to(app);
    CLI::App* add_app = add_module.add_to(app);

    std::string message;
    // Checked before the parse, so a mistyped command gets this sentence and not one of CLI11's.
    if (unknown_command(app, args, message)) {
        std::cerr << "sehost: " << message << "\n";
        return sehost::kExitUsage;
    }
    try {
        // CLI11 takes a vector of arguments in reverse order and without the program's name:
        // {sehost, info, a.so} is passed as {a.so, info}. Stopping one short of rend() drops the
        // name.
        std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);
        app.parse(std::move(reversed));
    } catch (const CLI::CallForHelp& e) {
        // Help and version requests arrive as exceptions derived from ParseError, so their
        // handlers must stand before that one. app.exit prints the text, and its code is mapped to
        // this tool's own statuses.
        return app.exit(e) == 0 ? sehost::kExitSuccess : sehost::kExitUsage;
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e) == 0 ? sehost::kExitSuccess : sehost::kExitUsage;
    } catch (const CLI::CallForVersion& e) {
        app.exit(e);
        return sehost::kExitSuccess;
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        // The rewriters below are tried in turn until one answers true, and one that answers false
        // leaves the text untouched, so an unrecognised error keeps CLI11's wording. The unknown
        // option goes first, since it can be the cause of the complaint CLI11 made.
        if (args.size() < 2) what = "name a command: info, validate, render, plot, patch, bench, vectors, new or add (sehost --help says more)";
        else if (!unknown_long_option(app, args, what) && !option_given_again(app, args, what) &&
                 !parser_sentence(app, args, what))
            missing_file(app, args, what);
        std::cerr << "sehost: " << what << "\n";
        return sehost::kExitUsage;
    }

    // parsed() holds for the command given on the line, and what its run returns becomes the exit
    // status.
    if (info_app->parsed()) return info.run(std::cout, std::cerr);
    if (validate_app->parsed()) return validate.run(std::cout, std::cerr);
    if (render_app->parsed()) return render.run(std::cout, std::cerr);
    if (plot_app->parsed()) return plot.run(std::cout, std::cerr);
    if (patch_app->parsed()) return patch.run(std::cout, std::cerr);
    if (bench_app->parsed()) return bench.run(std::cout, std::cerr);
    if (vectors_app->parsed()) return vectors.run(std::cout, std::cerr);
    if (new_app->parsed()) return new_project.run(std::cout, std::cerr);
    if (add_app->parsed()) return add_module.run(std::cout, std::cerr);
    return sehost::kExitUsage;
}
