/*
 * Turns typed text into numbers and refuses those that an option, a value pin or a float sample
 * cannot take. bounded_number parses the text and then hands the result to check_bounds, while
 * pin_value and sample_value start from a number already parsed. No check rounds to a whole number
 * or clamps: a value passes or an exception carries the reason, with numbers shortened by
 * show_number.
 */
#include "numbers.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "exit_status.h"
#include "common/host_library.h"

namespace sehost {

bool parse_number(const std::string& text, double& value) {
    // Without the empty test, strtod would stop at once on the terminator and "" would pass as 0.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    // strtod also reads "nan", "inf" and hexadecimal floats; a user's number is decimal.
    if (text.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Text left over fails, as in "1e", where strtod stops before the "e"; so does "1e999", which
    // overflows to infinity. value may have been overwritten even when the result is false.
    return end != nullptr && *end == '\0' && std::isfinite(value);
}

// Whole numbers as whole numbers ("4194304", not "4.1943e+06"), others
// with six significant digits.
std::string show_number(double value) {
    char text[40];
    // 1048576 prints in full, while 1e15 and above fall to the short form, so the text always fits
    // the array. NaN and infinity also take the second branch.
    if (std::isfinite(value) && value == std::nearbyint(value) && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

void check_bounds(const std::string& option, double value, double low, double high) {
    // Tested first because a NaN compares false with both bounds and would slip through the next
    // test. The bounds themselves are allowed.
    if (!std::isfinite(value)) throw UsageError(option + " must be a finite number");
    if (value < low || value > high)
        throw UsageError(option + " " + show_number(value) + " is out of bounds: " + show_number(low) + " to " +
                         show_number(high));
}

double bounded_number(const std::string& option, const std::string& text, double low, double high) {
    double value = 0;
    if (!parse_number(text, value)) {
        // Long input is cut to 40 characters to keep the message readable.
        const std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
        throw UsageError(option + " \"" + shown + "\" is not a number");
    }
    check_bounds(option, value, low, high);
    return value;
}

double pin_value(const std::string& what, const SEPinDescription& pin, double value) {
    const SEPinTypeInfo* type = sePinType(pin.datatype);
    // An unknown type has no limits to test against, so the value passes unchecked, even against
    // the pin's range.
    if (type == nullptr) return value;
    const std::string shown = what + ": " + show_number(value);
    const std::string a_pin = (type->name[0] == 'i' ? "an " : "a ") + std::string(type->name) + " pin";
    if (!std::isfinite(value) || value < type->lowest || value > type->highest)
        throw UsageError(shown + " is beyond what " + a_pin + " holds (" +
                         show_number(type->lowest) + " to " + show_number(type->highest) + ")");
    if (type->whole && value != std::nearbyint(value))
        throw UsageError(shown + " is not a whole number, and " + a_pin + " holds whole numbers");
    // A range that is absent or not marked ok is ignored; the message quotes the pin's own range
    // text.
    if (pin.range.given && pin.range.ok && (value < pin.range.low || value > pin.range.high))
        throw UsageError(shown + " lies outside its " + pin.datatype_extra);
    return value;
}

float sample_value(const std::string& what, double value) {
    // Checked before the cast, since converting a double beyond a float's range is undefined in
    // C++.
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX)
        throw HostError(what + ": " + show_number(value) + " is beyond the range of a float sample (±3.40282e+38)");
    return static_cast<float>(value);
}

}  // namespace sehost
