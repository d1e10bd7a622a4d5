// sehost new: a module developer's own project, written from nothing: the
// build on the installed module SDK, presets that build, test and check
// its modules natively, for 32-bit Windows and for 32-bit Linux, and a
// first module (a formula, or a process routine) that builds and passes its
// tests as written.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace sehost {

// The project's shape, as the command writes it.
struct ProjectFacts {
    std::string name;        // the first module: a C++ identifier, its folder's and its plug-in's name
    std::string shape;       // "formula" or "audio"
    std::string sdk_prefix;  // the SDK it is made on (recorded in CMake's user package registry, never in the project)
    std::string sdk_version; // "major.minor" the project asks find_package for
    std::string vendor;      // who makes its plug-ins
    std::string contact;     // a web address or an e-mail address; may be empty
    std::string id_prefix;   // its plug-ins' ids start with it: unique to the project
};

struct ProjectFile {
    std::string path;  // relative to the project's folder, with '/'
    std::string text;
};

// Every file of a new project, from its facts: the project's own, then
// its first module's.
std::vector<ProjectFile> project_files(const ProjectFacts& facts);
// The files of one module (modules/<name>/...), of facts' name and shape.
std::vector<ProjectFile> module_files(const ProjectFacts& facts);

// Why the project's identity cannot stand as given (a prefix that is not
// the start of a URI, or ours; texts a build file or Turtle cannot hold);
// empty when it can.
std::string identity_fault(const ProjectFacts& facts);

// A prefix no other project has: urn:modules-<16 random hex digits>:.
std::string unique_id_prefix();

// Why `name` cannot name a module (not an identifier, a reserved word, a
// name the build itself uses); empty when it can.
std::string module_name_fault(const std::string& name);

struct NewCommand {
    std::string folder;
    std::string name;
    std::string shape = "formula";
    std::string sdk;
    std::string vendor;
    std::string contact;
    std::string id_prefix;

    CLI::App* add_to(CLI::App& app);
    int run(std::ostream& out, std::ostream& err) const;
};

}  // namespace sehost
