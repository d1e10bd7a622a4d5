// sehost info: each plug-in's description and its pins, slot by slot.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace sehost {

struct InfoCommand {
    std::vector<std::string> plugins;

    CLI::App* add_to(CLI::App& app);
    // kExitSuccess when every file loaded.
    int run(std::ostream& out, std::ostream& err) const;
};

}  // namespace sehost
