// What the tool knows of the terminal it writes to.
#pragma once

#include <cstdio>

namespace sehost {

// True when the stream (stdout, stderr) goes to a terminal.
bool is_terminal(std::FILE* stream);

// Colour only on a terminal, and never when NO_COLOR is set to anything non-empty.
bool use_colour(bool terminal);

}  // namespace sehost
