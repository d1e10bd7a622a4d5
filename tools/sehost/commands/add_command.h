// sehost add: one more module in a project `sehost new` wrote (or any
// project on the module SDK with a modules/ folder): the module's folder,
// written as `sehost new` writes a project's first module. The project's
// next configure finds it; nothing else of the project changes.
#pragma once

#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

namespace sehost {

struct AddCommand {
    std::string project;
    std::string name;
    std::string shape = "formula";

    CLI::App* add_to(CLI::App& app);
    int run(std::ostream& out, std::ostream& err) const;
};

}  // namespace sehost
