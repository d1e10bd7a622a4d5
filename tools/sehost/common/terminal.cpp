/*
 * Tells whether a stream is a terminal and whether to colour it; the macros give both systems'
 * names for the same calls one spelling.
 */
#include "terminal.h"

#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#define se_isatty _isatty
#define se_fileno _fileno
#else
#include <unistd.h>
#define se_isatty isatty
#define se_fileno fileno
#endif

namespace sehost {

bool is_terminal(std::FILE* stream) { return se_isatty(se_fileno(stream)) != 0; }

bool use_colour(bool terminal) {
    const char* no_colour = std::getenv("NO_COLOR");
    return terminal && (no_colour == nullptr || *no_colour == '\0');
}

}  // namespace sehost
