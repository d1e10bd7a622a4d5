// A look at a plug-in file's headers before the system loader sees it: a
// truncated or damaged library can crash the loader itself (a read past the
// end of a mapped file), so such a file is refused here with a clear reason.
#pragma once

#include <string>

namespace sehost {

// Throws HostError naming the file when it is not a complete library of
// this platform's kind (ELF on Linux, PE on Windows, of this program's word
// size) whose headers and section data all lie inside the file.
void check_plugin_file(const std::string& path);

}  // namespace sehost
