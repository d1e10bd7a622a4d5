/*
 * Gives the tests file helpers and a lookup over SE_MODULE_FILES, a '|'-separated list fixed at
 * compile time, which module_file searches by file stem.
 */
#include "tool_fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

std::string scratch(const std::string& test) {
    // The folder's path depends only on the test name, so two tests passing the same name would
    // empty each other's files.
    const fs::path folder = fs::path(SE_TEST_PLUGIN_DIR) / ("tool-" + test);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

std::vector<std::string> folder_listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> module_files() {
    std::vector<std::string> files;
    std::string list = SE_MODULE_FILES;
    for (size_t start = 0; start <= list.size();) {
        // Clamping turns npos into the list's end, so the last name is kept and start then passes
        // size() and ends the loop. With "a||b" bar is 1, 2, 4 and the empty middle piece is
        // dropped.
        const size_t bar = std::min(list.find('|', start), list.size());
        if (bar > start) files.push_back(list.substr(start, bar - start));
        start = bar + 1;
    }
    return files;
}

std::string module_file(const std::string& name) {
    for (const std::string& file : module_files())
        if (std::filesystem::path(file).stem() == name) return file;
    return {};
}
