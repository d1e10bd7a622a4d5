/*
 * Finds the LV2 description that lies beside a plug-in binary and reads each port's symbol, unit
 * and logarithmic flag from it, keyed by port index. port_labels_beside works out the path and
 * loads the text, and read_port_labels walks its bracketed blocks. This is a plain text search,
 * not a Turtle parser, so it depends on the prefixes being spelled lv2:, units: and pprops:.
 */
#include "common/port_labels.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace sehost {
namespace {

std::string unit_text(const std::string& lv2_unit) {
    if (lv2_unit == "hz") return "Hz";
    if (lv2_unit == "frame") return "samples";
    if (lv2_unit == "db") return "dB";
    return lv2_unit;  // "s", or one we do not name
}

// The word after `key` in `text` (up to white space or ';'), or nothing.
std::string word_after(const std::string& text, const std::string& key) {
    // The first match counts: from "lv2:index 3 ;" the key "lv2:index" gives "3". A missing key
    // and a key with nothing after it both give empty text.
    size_t at = text.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' && text[end] != '\r' && text[end] != ';')
        ++end;
    return text.substr(at, end - at);
}

// The ']' that closes the block opened at `open`, past any quoted text
// (a pin named "Gain [dB]"), or npos.
size_t block_end(const std::string& text, size_t open) {
    bool quoted = false;
    for (size_t at = open + 1; at < text.size(); ++at) {
        // Skips the character after a backslash, so that an escaped quote does not end the quoted
        // text.
        if (quoted && text[at] == '\\') ++at;
        else if (text[at] == '"') quoted = !quoted;
        else if (!quoted && text[at] == ']') return at;
    }
    return std::string::npos;
}

}  // namespace

std::map<int32_t, PortLabel> read_port_labels(const std::string& turtle) {
    std::map<int32_t, PortLabel> labels;
    for (size_t open = turtle.find('['); open != std::string::npos; open = turtle.find('[', open + 1)) {
        const size_t close = block_end(turtle, open);
        // An unclosed block ends the scan, and the labels read so far are kept.
        if (close == std::string::npos) break;
        const std::string body = turtle.substr(open + 1, close - open - 1);
        const std::string index = word_after(body, "lv2:index");
        // Nine digits at most keep std::stoi from overflowing: 999999999 fits an int32_t. Blocks
        // without a usable index are not ports, and the enabled port is left out on purpose of the
        // map.
        if (index.empty() || index.size() > 9 || index.find_first_not_of("0123456789") != std::string::npos ||
            body.find("lv2:designation lv2:enabled") != std::string::npos)
            continue;
        PortLabel label;
        const std::string symbol = word_after(body, "lv2:symbol");
        // The quotes are stripped, so "gain" in quotes becomes gain; a word without both quotes
        // leaves the symbol unset.
        if (symbol.size() >= 2 && symbol.front() == '"' && symbol.back() == '"') label.symbol = symbol.substr(1, symbol.size() - 2);
        const std::string unit = word_after(body, "units:unit");
        // "units:hz" loses its six-character prefix and becomes "Hz"; a unit written any other way
        // is left unset.
        if (unit.rfind("units:", 0) == 0) label.unit = unit_text(unit.substr(6));
        label.logarithmic = body.find("pprops:logarithmic") != std::string::npos;
        // If two blocks give the same index, the later one wins.
        labels[std::stoi(index)] = label;
        // Resumes after the closing bracket, so a '[' inside this port's quoted name is not taken
        // for a new block.
        open = close;
    }
    return labels;
}

std::optional<PortLabels> port_labels_beside(const std::string& binary) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Made absolute because a bare file name has no parent folders to climb.
    const fs::path file = fs::absolute(binary, error);
    if (error) return std::nullopt;
    const std::string name = file.stem().string();
    // For /a/vst/Gain.so this is /a/lv2/Gain.lv2/Gain.ttl.
    const fs::path turtle = file.parent_path().parent_path() / "lv2" / (name + ".lv2") / (name + ".ttl");
    std::ifstream in(turtle);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // A file that opens but describes no ports still gives a result, with an empty map; nullopt
    // means that no file could be opened or the path not resolved.
    return PortLabels{turtle.string(), read_port_labels(text.str())};
}

}  // namespace sehost
