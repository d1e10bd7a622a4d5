#include "common/port_labels.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace sehost {
namespace {

std::string unit_text(const std::string& lv2_unit) {
    if (lv2_unit == "hz") return "Hz";
    if (lv2_unit == "frame") return "samples";
    if (lv2_unit == "db") return "dB";
    return lv2_unit;  // "s", or one we do not name
}

}  // namespace

std::map<int32_t, PortLabel> read_port_labels(const std::string& turtle) {
    static const std::regex block(R"(\[([^\]]*)\])");
    static const std::regex index(R"(lv2:index\s+(\d+))");
    static const std::regex symbol(R"(lv2:symbol\s+"([^"]*)\")");
    static const std::regex unit(R"(units:unit\s+units:(\w+))");
    std::map<int32_t, PortLabel> labels;
    for (auto it = std::sregex_iterator(turtle.begin(), turtle.end(), block); it != std::sregex_iterator(); ++it) {
        const std::string body = (*it)[1];
        std::smatch found;
        if (!std::regex_search(body, found, index) || body.find("lv2:designation lv2:enabled") != std::string::npos)
            continue;
        const int32_t slot = std::stoi(found[1]);
        PortLabel label;
        if (std::regex_search(body, found, symbol)) label.symbol = found[1];
        if (std::regex_search(body, found, unit)) label.unit = unit_text(found[1]);
        label.logarithmic = body.find("pprops:logarithmic") != std::string::npos;
        labels[slot] = label;
    }
    return labels;
}

std::optional<PortLabels> port_labels_beside(const std::string& binary) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file = fs::absolute(binary, error);
    if (error) return std::nullopt;
    const std::string name = file.stem().string();
    const fs::path turtle = file.parent_path().parent_path() / "lv2" / (name + ".lv2") / (name + ".ttl");
    std::ifstream in(turtle);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return PortLabels{turtle.string(), read_port_labels(text.str())};
}

}  // namespace sehost
