// A pin's default and range, read from the texts of its description by one
// rule, the way pin tables write them (and the framework writes them from a
// row's numbers by the same rule, at the end of this file):
//
//   default_value   "0", "5", "-0.25", "4800"         a plain decimal number
//   datatype_extra  "range -10,10", "range 1,20000"   "range " LOW "," HIGH
//
// A plain decimal number is an optional '-', one or more digits, and
// optionally '.' and one or more digits: no sign '+', no spaces, no
// exponent, no hexadecimal, no "inf" or "nan". A pin of a whole-number
// type takes whole numbers only, and every number must fit the pin's type.
// A range needs LOW < HIGH. A text the rule cannot read is an error that
// names what is wrong; it never becomes 0 or an infinity. An empty text is
// no default (no range); a datatype_extra that does not begin with "range"
// is no range either (it qualifies the type some other way).
#pragma once

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "se_pin_types.h"

struct SEPinNumber {
    bool given = false;  // the text is not empty
    bool ok = true;      // given and read, or not given
    double value = 0.0;  // when given and ok
    std::string error;   // when not ok: what is wrong, e.g. "\"inf\" is not a plain decimal number"
};

struct SEPinRange {
    bool given = false;  // the text begins with "range"
    bool ok = true;
    double low = 0.0, high = 0.0;
    std::string error;
};

namespace sepinnumbers {

// The length of a plain decimal number at the start of `text`, or 0.
inline size_t plainDecimalLength(const char* text, bool& fraction) {
    size_t at = text[0] == '-' ? 1 : 0;
    const size_t digits_from = at;
    while (text[at] >= '0' && text[at] <= '9') ++at;
    if (at == digits_from) return 0;
    fraction = false;
    if (text[at] == '.') {
        const size_t after_point = ++at;
        while (text[at] >= '0' && text[at] <= '9') ++at;
        if (at == after_point) return 0;
        fraction = true;
    }
    return at;
}

// Reads a plain decimal number of `length` characters. strtod reads a
// decimal point by the C locale's rule, which a host may have changed: the
// text is rewritten with the locale's own point first.
inline double decimalValue(const char* text, size_t length) {
    std::string number(text, length);
    const char* point = std::localeconv()->decimal_point;
    const size_t dot = number.find('.');
    if (dot != std::string::npos && point != nullptr && point[0] != '\0' && point[0] != '.') number.replace(dot, 1, point);
    return std::strtod(number.c_str(), nullptr);
}

inline std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Reads one number of `type` from the start of `text`; `length` is set to
// the characters read. Empty error: read.
inline std::string readNumber(const char* text, int32_t type, double& value, size_t& length) {
    bool fraction = false;
    length = plainDecimalLength(text, fraction);
    if (length == 0) return "is not a plain decimal number";
    value = decimalValue(text, length);
    const SEPinTypeInfo* info = sePinType(type);
    if (info == nullptr) return "";
    if (info->whole && fraction) return std::string("is not a whole number, which a pin of type ") + info->name + " takes";
    if (value < info->lowest || value > info->highest) return std::string("does not fit a pin of type ") + info->name;
    return "";
}

}  // namespace sepinnumbers

// The default of a pin of `type` (a data type of the table, or any other
// value: then only the number rule applies) from its default_value text.
inline SEPinNumber seReadPinDefault(const std::string& text, int32_t type) {
    SEPinNumber result;
    if (text.empty()) return result;
    result.given = true;
    size_t length = 0;
    std::string error = sepinnumbers::readNumber(text.c_str(), type, result.value, length);
    if (error.empty() && length != text.size()) error = "is not a plain decimal number";
    if (!error.empty()) {
        result.ok = false;
        result.value = 0.0;
        result.error = "default " + sepinnumbers::quoted(text) + " " + error;
    }
    return result;
}

// The range of a pin of `type` from its datatype_extra text.
inline SEPinRange seReadPinRange(const std::string& text, int32_t type) {
    SEPinRange result;
    static const std::string kWord = "range";
    if (text.compare(0, kWord.size(), kWord) != 0) return result;
    result.given = true;
    auto fail = [&](const std::string& why) {
        result.ok = false;
        result.low = result.high = 0.0;
        result.error = "range " + sepinnumbers::quoted(text) + " " + why;
        return result;
    };
    const char* at = text.c_str() + kWord.size();
    if (*at++ != ' ') return fail("is not \"range LOW,HIGH\"");
    size_t length = 0;
    std::string error = sepinnumbers::readNumber(at, type, result.low, length);
    if (!error.empty()) return fail("has a low end that " + error);
    at += length;
    if (*at++ != ',') return fail("is not \"range LOW,HIGH\"");
    error = sepinnumbers::readNumber(at, type, result.high, length);
    if (!error.empty()) return fail("has a high end that " + error);
    if (at[length] != '\0') return fail("is not \"range LOW,HIGH\"");
    if (!(result.low < result.high)) return fail("is empty: LOW is not below HIGH");
    return result;
}

// ---- Writing: a row's numbers as the texts the rule above reads ----------
//
// A number is written as the shortest plain decimal (at most nine decimals)
// that reads back as the same value of the pin's type: 5 -> "5", 0.1 ->
// "0.1", -0.25 -> "-0.25", 20000 -> "20000". Zero of either sign is "0".
// A number no such text says (an infinity, NaN, 1e-12, 1e30, a fraction
// for a whole-number type) is written all the same ("inf", "1e-12", "2.5"),
// so that the rule refuses it and a host names the pin, instead of quietly
// writing another number. Everything here runs at compile time: a pin
// table's texts are part of the table.

// A text written into the row that holds it; empty: none. A text given as
// it stands (a host's reading tested with "inf") is pointed to instead.
struct SEPinText {
    static constexpr size_t kCapacity = 56;  // "range " and two numbers of up to 20 characters
    char chars[kCapacity] = {};
    size_t length = 0;
    const char* given = nullptr;

    constexpr void append(char c) {
        if (length + 1 < kCapacity) chars[length++] = c;
    }
    constexpr void append(const char* text) {
        while (*text != '\0') append(*text++);
    }
    // The text, or null when there is none. Points into this object.
    constexpr const char* c_str() const { return given != nullptr ? given : length != 0 ? chars : nullptr; }
};

namespace sepinnumbers {

constexpr int kMostDecimals = 9;
constexpr double kDigitsBelow = 1e18;  // a count of digits that fits 64 bits

// The digits of `number`, with a point before the last `decimals` of them.
constexpr void appendDigits(SEPinText& text, unsigned long long number, int decimals) {
    char reversed[24] = {};
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0 || count <= decimals);
    for (int at = count - 1; at >= 0; --at) {
        text.append(reversed[at]);
        if (at == decimals && decimals > 0) text.append('.');
    }
}

constexpr bool sameValueOfType(double a, double b, bool as_float) {
    return as_float ? static_cast<float>(a) == static_cast<float>(b) : a == b;
}

// A positive number no plain decimal says, as "d.ddddddddeN": shown to a
// developer in the refusal, never read as a number.
constexpr void appendWithExponent(SEPinText& text, double magnitude) {
    int exponent = 0;
    while (magnitude >= 10.0) magnitude /= 10.0, ++exponent;
    while (magnitude < 1.0) magnitude *= 10.0, --exponent;
    unsigned long long digits = static_cast<unsigned long long>(magnitude * 1e8 + 0.5);
    if (digits >= 1000000000ULL) digits /= 10, ++exponent;  // 9.999999999 rounded up
    int decimals = 8;
    while (decimals > 0 && digits % 10 == 0) digits /= 10, --decimals;
    appendDigits(text, digits, decimals);
    text.append('e');
    if (exponent < 0) text.append('-');
    appendDigits(text, static_cast<unsigned long long>(exponent < 0 ? -exponent : exponent), 0);
}

}  // namespace sepinnumbers

// Appends `value`, as a pin of `type` reads it, to `text`.
constexpr void seAppendPinNumber(SEPinText& text, double value, int32_t type) {
    if (value != value) return text.append("nan");
    if (value - value != 0.0) return text.append(value < 0 ? "-inf" : "inf");
    if (value == 0.0) return text.append('0');
    if (value < 0) text.append('-');
    const double magnitude = value < 0 ? -value : value;
    const bool as_float = !sePinTypeIsWhole(type);
    double scale = 1.0;
    for (int decimals = 0; decimals <= sepinnumbers::kMostDecimals; ++decimals, scale *= 10.0) {
        if (magnitude * scale >= sepinnumbers::kDigitsBelow) break;
        const unsigned long long digits = static_cast<unsigned long long>(magnitude * scale + 0.5);
        if (sepinnumbers::sameValueOfType(static_cast<double>(digits) / scale, magnitude, as_float))
            return sepinnumbers::appendDigits(text, digits, decimals);
    }
    sepinnumbers::appendWithExponent(text, magnitude);
}

// The default_value text of a pin of `type` whose default is `value`.
constexpr SEPinText seDefaultText(double value, int32_t type) {
    SEPinText text;
    seAppendPinNumber(text, value, type);
    return text;
}

// The datatype_extra text of a pin of `type` ranging from `low` to `high`.
constexpr SEPinText seRangeText(double low, double high, int32_t type) {
    SEPinText text;
    text.append("range ");
    seAppendPinNumber(text, low, type);
    text.append(',');
    seAppendPinNumber(text, high, type);
    return text;
}
