/*
 * Hands over the program's arguments as UTF-8 strings, converted from the wide command line on
 * Windows and copied from argv elsewhere.
 */
#include "utf8_console.h"

#if defined(_WIN32)
#include <windows.h>

#include "files.h"
#endif

namespace sehost {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
#if defined(_WIN32)
    (void)argc;
    (void)argv;
    SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(narrow(wide[i]));
    // CommandLineToArgvW returns one block, freed as a whole.
    LocalFree(wide);
    return args;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

}  // namespace sehost
