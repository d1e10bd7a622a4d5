/*
 * Checks what the user asked of a picture, quotes text for scripts and runs the drawing program.
 * The program draws into a partial file, which is committed to its target only after exit status 0
 * and a look at the file's last bytes; each failure throws before that commit. What the program
 * printed goes to a temporary log, kept just long enough to quote its last lines in an error.
 */
#include "picture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/exit_status.h"
#include "common/files.h"
#include "common/interrupt.h"
#include "common/numbers.h"
#include "common/process.h"
#include "common/host_library.h"

namespace sehost::render {
namespace {

// A complete picture ends as its format says: a PNG with its IEND chunk, an SVG with its closing tag.
bool complete_picture(const std::string& path, bool svg) {
    std::FILE* file = open_file(path, "rb");
    if (file == nullptr) return false;
    char tail[16] = {};
    size_t got = 0;
    // A file shorter than 16 bytes fails the seek, leaves got at 0 and so counts as incomplete.
    if (std::fseek(file, -static_cast<long>(sizeof tail), SEEK_END) == 0) got = std::fread(tail, 1, sizeof tail, file);
    std::fclose(file);
    const std::string end(tail, got);
    // Searched for rather than compared at the very end, because a line break may follow the tag.
    if (svg) return end.find("</svg>") != std::string::npos;
    static const char iend[] = {'\0', '\0', '\0', '\0', 'I', 'E', 'N', 'D', '\xAE', 'B', '`', '\x82'};
    return got == sizeof tail && std::equal(iend, iend + 12, tail + 4);
}

}  // namespace

Picture parse_picture(const std::string& size, const std::string& output) {
    Picture picture;
    const size_t x = size.find('x');
    if (x == std::string::npos) throw UsageError("--size \"" + size + "\": write WIDTHxHEIGHT, e.g. 800x500");
    // Split at the first x: "800x500x2" leaves the height "500x2", which the digit check refuses.
    const std::string width = size.substr(0, x), height = size.substr(x + 1);
    for (const std::string& part : {width, height})
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos)
            throw UsageError("--size \"" + size + "\": width and height are whole numbers of pixels, e.g. 800x500");
    picture.width = static_cast<int>(bounded_number("--size width", width, 16, 16384));
    picture.height = static_cast<int>(bounded_number("--size height", height, 16, 16384));
    std::string ext = output.size() >= 4 ? output.substr(output.size() - 4) : "";
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".svg") picture.svg = true;
    else if (ext != ".png") throw UsageError(output + ": name the picture .png or .svg");
    return picture;
}

std::string gnuplot_quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') out += "\\n";       // a line break in a label, not in the script
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out + "\"";
}

void draw_picture(const std::string& program, const std::string& output, bool svg,
                  const std::function<std::vector<std::string>(const std::string&, const std::string&)>& command) {
    OutputFile picture_file(output);
    const std::string script_file = temporary_file(".txt"), said = temporary_file(".log");
    const ChildResult child = run_child(command(picture_file.partial(), script_file), 120, said);
    // The log is read before it is removed, and both temporary files go before the checks that
    // throw, so a failed drawing does not leave them behind.
    const std::string reason = last_lines(said, 2);
    remove_file(script_file);
    remove_file(said);
    // Comes before the child's result is judged, so that an interruption is not reported as a
    // failed drawing.
    stop_if_interrupted();
    // Exit status 127 is how a shell reports a command it did not find, so it gets the same hint
    // as a child that never started.
    if (!child.started || !child.exited || child.exit_code != 0)
        throw HostError(output + ": " + program + " could not draw it (" +
                        (!child.started || (child.exited && child.exit_code == 127)
                             ? "is " + program + " installed?"
                             : child.ending.empty() ? "exit status " + std::to_string(child.exit_code) : child.ending) +
                        (reason.empty() ? "" : ": " + reason) + ")");
    if (!complete_picture(picture_file.partial(), svg))
        throw HostError(output + ": cannot write (" + program + "'s picture is incomplete" +
                        (reason.empty() ? ", is the disk full?" : ": " + reason) + ")");
    picture_file.commit();
}

}  // namespace sehost::render
