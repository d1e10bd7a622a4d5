#include "json_reading.h"

#include <cstddef>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "common/interrupt.h"

namespace sehost::patch {
namespace {

// Walks the text for the parser and leaves behind how far it has read, so
// that a key can be placed in the file.
struct TrackedChar {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* at;
    const char** read;  // where the parser's copy has got to

    reference operator*() const { return *at; }
    TrackedChar& operator++() {
        *read = ++at;
        return *this;
    }
    TrackedChar operator++(int) {
        TrackedChar before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackedChar& other) const { return at == other.at; }
    bool operator!=(const TrackedChar& other) const { return at != other.at; }
};

std::string line_and_column(const std::string& text, size_t offset) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') ++line, column = 1;
        else ++column;
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Builds the document as the parser reads it. An object's members gather
// in a list of their own and become the object when it closes: an ordered
// object looks a key up by walking its members, and grows by copying them,
// which made reading a patch of many modules quadratic. A set beside each
// open object finds a key given twice.
class Builder : public nlohmann::json_sax<Json> {
public:
    Builder(const std::string& text, const char** read) : text_(text), read_(read) {}

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool value) override { return put(Json(value)); }
    bool number_integer(number_integer_t value) override { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
    bool string(string_t& value) override { return put(Json(std::move(value))); }
    bool binary(binary_t& value) override { return put(Json(std::move(value))); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }

    bool end_object() override {
        stop_if_interrupted();  // a file of tens of thousands of modules takes a while
        Open& done = open_.back();
        Json object = Json::object();
        auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(object.get_ref<Json::object_t&>());
        members.reserve(done.members.size());
        for (auto& [key, value] : done.members) members.emplace_back(std::move(key), std::move(value));
        return close(std::move(object));
    }
    bool end_array() override {
        return close(Json(std::move(open_.back().items)));
    }

    bool key(string_t& key) override {
        Open& object = open_.back();
        const size_t end = static_cast<size_t>(*read_ - text_.data());  // just past the key's closing quote
        const auto [earlier, fresh] = object.keys.emplace(key, end);
        if (!fresh)
            throw JsonFault(object.place, "\"" + key + "\" is given twice (" + line_and_column(text_, key_start(earlier->second)) +
                                              ", and " + line_and_column(text_, key_start(end)) + ")");
        key_ = std::move(key);
        return true;
    }

    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) override {
        const std::string place = open_.empty() ? std::string() : next_place();
        if (error.id == 406)  // a number past what a double holds
            throw JsonFault(place, token + " is beyond what a number can hold (" +
                                       line_and_column(text_, position > token.size() ? position - token.size() : 0) + ")");
        std::string what = error.what();
        const size_t at = what.find("parse error at ");
        if (at != std::string::npos) what = what.substr(at + 15);
        throw JsonFault("", "not JSON: " + what);
    }

    Json take() { return std::move(root_); }

private:
    struct Open {
        bool object;
        std::string place;
        std::string key;  // its key in the object around it
        std::vector<std::pair<std::string, Json>> members;  // an object's, in the file's order
        std::vector<Json> items;                             // an array's
        std::unordered_map<std::string, size_t> keys;        // each key, and where it ends in the text
    };

    // Where the value about to be read sits: "modules.amp", "connections[2]".
    std::string next_place() const {
        const Open& where = open_.back();
        if (!where.object) return where.place + "[" + std::to_string(where.items.size()) + "]";
        return where.place + (where.place.empty() ? "" : ".") + key_;
    }

    // The opening quote of the key whose closing quote ends just before `end`.
    size_t key_start(size_t end) const {
        size_t at = end >= 2 ? end - 2 : 0;
        while (at > 0) {
            if (text_[at] == '"') {
                size_t slashes = 0;
                while (at > slashes && text_[at - 1 - slashes] == '\\') ++slashes;
                if (slashes % 2 == 0) break;
            }
            --at;
        }
        return at;
    }

    bool put(Json value) {
        if (open_.empty()) root_ = std::move(value);
        else if (open_.back().object) open_.back().members.emplace_back(std::move(key_), std::move(value));
        else open_.back().items.push_back(std::move(value));
        return true;
    }
    bool open(bool object) {
        std::string place = open_.empty() ? std::string() : next_place();
        open_.push_back({object, std::move(place), std::move(key_), {}, {}, {}});
        return true;
    }
    bool close(Json value) {
        key_ = std::move(open_.back().key);
        open_.pop_back();
        return put(std::move(value));
    }

    const std::string& text_;
    const char** read_;
    Json root_;
    std::vector<Open> open_;  // the objects and arrays being read, the innermost last
    std::string key_;         // the key of the member being read
};

}  // namespace

Json read_json(const std::string& text) {
    const char* read = text.data();
    Builder builder(text, &read);
    const TrackedChar first{text.data(), &read}, last{text.data() + text.size(), &read};
    Json::sax_parse(first, last, &builder);
    return builder.take();
}

}  // namespace sehost::patch
