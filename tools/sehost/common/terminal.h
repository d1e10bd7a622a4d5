// What the tool knows of the terminal it writes to.
#pragma once

namespace sehost {

// True when standard output (or standard error) is a terminal.
bool stdout_is_terminal();
bool stderr_is_terminal();

// Colour only on a terminal, and never when NO_COLOR is set to anything non-empty.
bool use_colour(bool terminal);

}  // namespace sehost
