// sehost bench: times a plug-in's process entry as the host calls it, with
// audio on every input: the median of repetitions, in ns per sample and
// share of real time.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace CLI {
class App;
}

namespace sehost {

struct BenchCommand {
    std::string plugin;
    int32_t block = 1024;

    CLI::App* add_to(CLI::App& app);
    int run(std::ostream& out, std::ostream& err) const;
};

}  // namespace sehost
