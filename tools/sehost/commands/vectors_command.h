// sehost vectors: a plug-in's output over reproducible inputs of every
// float class, as raw little-endian floats: the same file on every target.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

namespace sehost {

struct VectorsCommand {
    std::string plugin;
    std::string output;
    uint32_t seed = 1;
    int32_t samples = 4096;

    CLI::App* add_to(CLI::App& app);
    int run(std::ostream& out, std::ostream& err) const;
};

}  // namespace sehost
