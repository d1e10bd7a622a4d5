/*
 * Adds one module folder to an existing project in two phases: the checks on the project, name and
 * shape throw UsageError before the first write, and the files then come as text from module_files
 * and are written one by one. add_to binds the options to the struct's own members, so the same
 * object must stay alive until parsing is done and run is called.
 */
#include "add_command.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "common/exit_status.h"
#include "common/files.h"
#include "common/run_job.h"
#include "new_command.h"

namespace sehost {

namespace fs = std::filesystem;

CLI::App* AddCommand::add_to(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "add", "add a module to a project on the module SDK: its folder under modules/, which builds and passes "
               "its tests as written");
    command->add_option("project", project, "the project's folder (holding CMakeLists.txt and modules/)")->required();
    command->add_option("--name", name, "the module's name, a C++ identifier")->required();
    command->add_option("--shape", shape, "formula (a per-sample formula; the default) or audio (a process routine)");
    return command;
}

int AddCommand::run(std::ostream& out, std::ostream& err) const {
    return run_job(err, [&] {
        // Everything is checked before anything is written.
        const fs::path root = fs::u8path(project);
        // The error_code overloads report failure by returning false rather than throwing, so a
        // project path that cannot be examined ends in the UsageError below.
        std::error_code error;
        const fs::path modules = root / "modules";
        if (!fs::is_regular_file(root / "CMakeLists.txt", error) || !fs::is_directory(modules, error))
            throw UsageError(project + ": not a project of modules (no CMakeLists.txt and modules/ folder)");
        // The search text stops before the closing parenthesis so that a call with further
        // arguments, such as find_package(SEModuleSDK REQUIRED), matches too.
        if (read_input_text((root / "CMakeLists.txt").u8string(), 1 << 20).find("find_package(SEModuleSDK") ==
            std::string::npos)
            throw UsageError(project + ": its CMakeLists.txt does not build on the module SDK (no find_package(SEModuleSDK))");
        if (const std::string fault = module_name_fault(name); !fault.empty()) throw UsageError(fault);
        if (shape != "formula" && shape != "audio") throw UsageError("--shape is formula or audio, not \"" + shape + "\"");
        const fs::path folder = modules / fs::u8path(name);
        if (fs::exists(folder, error)) throw UsageError(project + ": it has a module " + name + " already");

        ProjectFacts facts;
        facts.name = name;
        facts.shape = shape;
        try {
            for (const ProjectFile& file : module_files(facts)) {
                const fs::path path = root / fs::u8path(file.path);
                fs::create_directories(path.parent_path());
                write_file(path.u8string(), file.text);
            }
        } catch (...) {
            // The folder was found absent by the check above, so removing it whole takes only what
            // this run wrote. The error_code overload keeps a failed clean-up from replacing the
            // exception being rethrown.
            fs::remove_all(folder, error);  // nothing half-made stays behind
            throw;
        }
        out << "added module " << name << " (" << shape << ") to " << project
            << ": the project's next configure finds it\n";
        return kExitSuccess;
    });
}

}  // namespace sehost
