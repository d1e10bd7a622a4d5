// A patch file's JSON, read as a host must read a file someone typed: the
// keys of each object in the file's own order, a key given twice refused
// with both places, a number no double holds refused with its place, and
// time and memory that grow with the file's size alone (a patch of tens of
// thousands of modules reads in a moment).
#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace sehost::patch {

using Json = nlohmann::ordered_json;

// Why a text is no patch JSON: `place` is the key path where it went wrong
// ("modules.amp.values.Gain", empty for the top), `why` says what, with
// its line and column.
struct JsonFault : std::runtime_error {
    JsonFault(std::string place_, const std::string& why) : std::runtime_error(why), place(std::move(place_)) {}
    std::string place;
};

// Parses `text`. Throws JsonFault.
Json read_json(const std::string& text);

}  // namespace sehost::patch
