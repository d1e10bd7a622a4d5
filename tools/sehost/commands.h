// The sehost commands, each writing its report to `out` and its errors to `err`.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace sehost {

// Prints each plug-in's description and pin table. 0 when every file loaded.
int run_info(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err);

struct VectorsOptions {
    std::string plugin;
    std::string output_file;
    uint32_t seed = 1;
    int32_t samples = 4096;
};

// Drives the plug-in's first output over reproducible inputs of every float
// class in blocks of varied length and writes the output samples
// (little-endian floats) to a file: the same file on every target.
int run_vectors(const VectorsOptions& options, std::ostream& out, std::ostream& err);

// Times the plug-in's process entry as the host calls it, with audio on every
// input: the median of repetitions, in ns per sample and share of real time.
int run_bench(const std::string& plugin, int32_t block, std::ostream& out, std::ostream& err);

}  // namespace sehost
