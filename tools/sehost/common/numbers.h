// Numbers a user types: whole decimal texts only, finite, within the bounds
// each option states; errors name the option and say why.
#pragma once

#include <string>

#include "se_pin_description.h"

namespace sehost {

// True for a whole finite decimal number ("0.5", "-2", "1e3"); not "nan", "inf", "0.5abc" or "".
bool parse_number(const std::string& text, double& value);

// A value as a short text for messages ("1e+300", "0.5"): never hundreds of digits.
std::string show_number(double value);

// `text` as a number in [low, high]; throws UsageError naming `option` otherwise.
double bounded_number(const std::string& option, const std::string& text, double low, double high);

// Checks an option's parsed value; throws UsageError naming `option`.
void check_bounds(const std::string& option, double value, double low, double high);

// A number for value pin `pin`: one its type holds, a whole number for a
// whole-number type, and within the pin's range when it states one. Throws
// UsageError naming `what` otherwise (the host would write another number
// than the one given: 2.5 as 2, 1e12 as 2147483647).
double pin_value(const std::string& what, const SEPinDescription& pin, double value);

// A sample value: a finite number a float holds (|x| <= 3.4028235e38); throws HostError naming `what`.
float sample_value(const std::string& what, double value);

}  // namespace sehost
