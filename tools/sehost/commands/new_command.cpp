#include "new_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <ostream>
#include <random>
#include <system_error>

#include "common/exit_status.h"
#include "common/files.h"
#include "common/process.h"
#include "common/run_job.h"

namespace sehost {
namespace {

namespace fs = std::filesystem;

// Paths as the user types them: UTF-8 on every system.
fs::path path_from_utf8(const std::string& text) { return fs::u8path(text); }
std::string utf8_from_path(const fs::path& path) { return path.u8string(); }

// C++'s keywords and alternative tokens, and the names C++20 gives a meaning
// at the start of a line: none may name a module's folder and formula.
const char* const kReservedWords[] = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
    "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
    "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
    "friend", "goto", "if", "import", "inline", "int", "long", "module", "mutable", "namespace", "new", "noexcept",
    "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
    "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static", "static_assert",
    "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef",
    "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor",
    "xor_eq",
};

// Targets the build makes itself: a module of that name would clash with them.
const char* const kBuildTargets[] = {"all", "clean", "help", "install", "test", "package", "preinstall",
                                     "edit_cache", "rebuild_cache", "list_install_components", "Module"};

// The modules the SDK makes itself (its own and its examples): a project's
// module of the same name would be the same plug-in to a DAW (the same LV2
// URI, VST3 class id and CLAP id).
bool sdk_module_named(const std::string& name) {
    const std::string names = "," SE_SDK_MODULE_NAMES ",";
    return names.find("," + name + ",") != std::string::npos;
}

// The SDK this sehost belongs to: <prefix>/bin/sehost beside
// <prefix>/lib/cmake/SEModuleSDK. Empty when it is not in one.
std::string own_sdk_prefix() {
    const std::string self = own_executable();
    if (self.empty()) return {};
    std::error_code error;
    const fs::path prefix = fs::weakly_canonical(path_from_utf8(self), error).parent_path().parent_path();
    if (error || !fs::exists(prefix / "lib/cmake/SEModuleSDK/SEModuleSDKConfig.cmake", error)) return {};
    return utf8_from_path(prefix);
}

// Records the SDK in CMake's user package registry (~/.cmake/packages), as
// CMake's export(PACKAGE) does: find_package then finds it with no path in
// the project. One entry per SDK folder; a moved SDK's stale entry is
// skipped by find_package. Returns where it wrote, empty when it could not
// (no home folder, or one it may not write in): the project stands either way.
std::string register_sdk(const std::string& prefix) {
#ifdef _WIN32
    (void)prefix;
    return {};  // CMake keeps Windows's registry elsewhere; the SDK is built for Linux
#else
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return {};
    const fs::path registry = path_from_utf8(home) / ".cmake" / "packages" / "SEModuleSDK";
    // FNV-1a of the folder: the same SDK keeps its one entry.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : prefix) hash = (hash ^ c) * 1099511628211ull;
    char entry[32];
    std::snprintf(entry, sizeof entry, "sdk-%016llx", static_cast<unsigned long long>(hash));
    try {
        fs::create_directories(registry);
        write_file(utf8_from_path(registry / entry), prefix + "/lib/cmake/SEModuleSDK\n");
    } catch (const std::exception&) {
        return {};
    }
    return utf8_from_path(registry / entry);
#endif
}

std::string sdk_major_minor() {
    const std::string version = SE_MODULE_SDK_VERSION;
    return version.substr(0, version.rfind('.'));
}

// Characters a URI (or a CMake string, or Turtle) cannot carry as they
// stand: CMake splits lists at ; and expands $.
bool has_unsafe_uri_character(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || std::string("<>\"\\{}|^`;$").find(c) != std::string::npos) return true;
    return false;
}

}  // namespace

std::string identity_fault(const ProjectFacts& facts) {
    const std::string& prefix = facts.id_prefix;
    const size_t colon = prefix.find(':');
    const bool scheme = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(prefix[0])) &&
                        std::all_of(prefix.begin(), prefix.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
                            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '.' || c == '-';
                        });
    if (!scheme || has_unsafe_uri_character(prefix))
        return "--id-prefix \"" + prefix + "\" is not the start of a URI (a scheme, a colon, no spaces, quotes or "
               "angle brackets), e.g. urn:acme-audio: or https://acme.example/plugins/";
    if (prefix.compare(0, 15, "urn:se-modules:") == 0)
        return "--id-prefix \"" + prefix + "\" is the SDK's own: a DAW would take your plug-ins for ours";
    if (facts.vendor.empty() || facts.vendor.find_first_of("\"\\") != std::string::npos ||
        std::any_of(facts.vendor.begin(), facts.vendor.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; }))
        return "--vendor \"" + facts.vendor + "\" must be a name without quotes, backslashes or control characters";
    if (has_unsafe_uri_character(facts.contact))
        return "--contact \"" + facts.contact + "\" is neither a web address nor an e-mail address";
    return {};
}

std::string unique_id_prefix() {
    std::random_device random;
    char digits[17];
    std::snprintf(digits, sizeof digits, "%08x%08x", static_cast<unsigned>(random()), static_cast<unsigned>(random()));
    return std::string("urn:modules-") + digits + ":";
}

std::string module_name_fault(const std::string& name) {
    if (name.empty()) return "a module needs a name";
    const bool identifier =
        (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_') &&
        std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
    if (!identifier) return "\"" + name + "\" is not a C++ identifier (letters, digits and _, not starting with a digit)";
    for (const char* word : kReservedWords)
        if (name == word) return "\"" + name + "\" is a reserved word of C++";
    if (name[0] == '_' || name.find("__") != std::string::npos)
        return "\"" + name + "\" is reserved to the compiler (a leading _ or a double __)";
    if (name.compare(0, 3, "se_") == 0) return "\"" + name + "\" starts with se_, which the SDK's own targets use";
    for (const char* target : kBuildTargets)
        if (name == target) return "\"" + name + "\" names a target the build makes itself";
    if (sdk_module_named(name))
        return "\"" + name + "\" is the name of one of the SDK's own modules: a DAW would take yours for it";
    if (name.size() > 64) return "\"" + name + "\" is longer than 64 characters";
    return {};
}

CLI::App* NewCommand::add_to(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "new", "write a new project of modules on the module SDK: its build, presets that build and check it "
               "natively and for 32-bit Windows, and a first module with its tests");
    command->add_option("folder", folder, "the project's folder: new, or empty")->required();
    command->add_option("--name", name, "the first module's name, a C++ identifier (default: the folder's name)");
    command->add_option("--shape", shape, "formula (a per-sample formula; the default) or audio (a process routine)");
    command->add_option("--vendor", vendor, "who makes the project's plug-ins, as DAWs show it");
    command->add_option("--contact", contact, "the vendor's web address or e-mail address");
    command->add_option("--id-prefix", id_prefix,
                        "what the plug-ins' ids start with (LV2 URI, VST3 class ids, CLAP id), unique to the project, "
                        "e.g. urn:acme-audio: (default: one made up at random)");
    command->add_option("--sdk", sdk, "the installed SDK the project is made on, recorded for find_package (default: the one this sehost belongs to)");
    return command;
}

int NewCommand::run(std::ostream& out, std::ostream& err) const {
    return run_job(err, [&] {
        // Everything is checked before anything is written.
        const fs::path where = path_from_utf8(folder);
        std::error_code error;
        if (fs::exists(where, error)) {
            if (!fs::is_directory(where, error)) throw UsageError(folder + ": is a file, not a folder");
            if (!fs::is_empty(where, error)) throw UsageError(folder + ": the folder is not empty");
        }
        ProjectFacts facts;
        facts.name = name.empty() ? utf8_from_path(where.lexically_normal().filename().empty()
                                                       ? where.lexically_normal().parent_path().filename()
                                                       : where.lexically_normal().filename())
                                  : name;
        if (const std::string fault = module_name_fault(facts.name); !fault.empty())
            throw UsageError(fault + (name.empty() ? ": give the module's name with --name" : ""));
        if (shape != "formula" && shape != "audio")
            throw UsageError("--shape is formula or audio, not \"" + shape + "\"");
        facts.shape = shape;
        facts.vendor = vendor.empty() ? "unnamed vendor" : vendor;
        facts.contact = contact;
        facts.id_prefix = id_prefix.empty() ? unique_id_prefix() : id_prefix;
        if (const std::string fault = identity_fault(facts); !fault.empty()) throw UsageError(fault);
        facts.sdk_version = sdk_major_minor();
        facts.sdk_prefix = sdk.empty() ? own_sdk_prefix() : sdk;
        if (facts.sdk_prefix.empty())
            throw UsageError("this sehost is not part of an installed module SDK: name the SDK's folder with --sdk");
        if (!fs::exists(path_from_utf8(facts.sdk_prefix) / "lib/cmake/SEModuleSDK/SEModuleSDKConfig.cmake", error))
            throw UsageError(facts.sdk_prefix + ": no module SDK there (no lib/cmake/SEModuleSDK)");
        facts.sdk_prefix = utf8_from_path(fs::absolute(path_from_utf8(facts.sdk_prefix)).lexically_normal());
        if (facts.sdk_prefix.size() > 1 && facts.sdk_prefix.back() == '/') facts.sdk_prefix.pop_back();

        const bool made = !fs::exists(where, error);
        try {
            for (const ProjectFile& file : project_files(facts)) {
                const fs::path path = where / path_from_utf8(file.path);
                fs::create_directories(path.parent_path());
                write_file(utf8_from_path(path), file.text);
                if (file.path == "ci/run")
                    fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                                    fs::perm_options::add);
            }
        } catch (...) {
            // Nothing half-made stays behind: the folder as it was.
            if (made) fs::remove_all(where, error);
            else
                for (const fs::directory_entry& entry : fs::directory_iterator(where, error)) fs::remove_all(entry, error);
            throw;
        }
        out << "wrote " << folder << ": module " << facts.name << " (" << facts.shape << "), on the SDK in "
            << facts.sdk_prefix << "\n";
        if (const std::string entry = register_sdk(facts.sdk_prefix); !entry.empty())
            out << "recorded the SDK for find_package in " << entry << "\n";
        else
            out << "could not record the SDK in CMake's user package registry: set CMAKE_PREFIX_PATH to " << facts.sdk_prefix << " to build the project\n";
        out << "  cd " << folder << " && cmake --workflow --preset native\n";
        return kExitSuccess;
    });
}

}  // namespace sehost
