/*
 * Prints a table of pins for each plug-in, joined from three sources: the descriptions the module
 * reports, the slot numbers Ports lays out from them, and the symbols and units that
 * port_labels_beside finds for the file. The slot number is the key between them, so a pin without
 * one gets "-" for slot, symbol and unit. Each file runs as its own job, with the statuses folded
 * into one.
 */
#include "info_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iomanip>
#include <ostream>

#include "common/exit_status.h"
#include "common/run_job.h"
#include "common/host_library.h"
#include "common/port_labels.h"

namespace sehost {
namespace {

std::string datatype_name(EPlugDataType type) {
    // sePinType gives null for a type it does not know; the number is then printed, so the pin
    // still gets its row.
    const SEPinTypeInfo* info = sePinType(type);
    return info != nullptr ? info->name : "type " + std::to_string(static_cast<int32_t>(type));
}

std::string direction_name(EDirection direction) {
    switch (direction) {
    case DIR_IN: return "in";
    case DIR_OUT: return "out";
    default: return "direction " + std::to_string(static_cast<int32_t>(direction));
    }
}

// Joins the names with a comma: a repeating pin off the audio side reads "repeats,gui", a plain
// audio-side pin "-".
std::string flag_names(const PinDescription& pin) {
    std::string names;
    if (pin.flags & PIN_FLAG_AUTO_DUPLICATE) names += "repeats";
    if (!pin.audio_side()) names += std::string(names.empty() ? "" : ",") + "gui";
    return names.empty() ? "-" : names;
}

void print_description(const std::string& path, const ModuleEntries& entries, std::ostream& out) {
    const ModuleDescription module = describe_module(entries);
    out << path << "\n";
    out << "  name:  " << module.name << "\n";
    out << "  id:    " << module.id << "\n";
    out << "  about: " << module.about << "\n";
    out << "  sdk:   " << module.sdk_version << "\n";

    // The instance lives only for this statement, so nothing below can ask it for more; the slot
    // layout is worked out from the descriptions alone.
    const std::vector<PinDescription> pins = Instance(entries).descriptions();
    const Ports ports = Ports::lay_out(pins, Ports::default_pin_count(pins));
    // The symbol and unit of a slot's port, as the module's LV2 bundle gives them.
    const std::optional<PortLabels> labels = port_labels_beside(path);
    // Null covers three cases: no labels for this file, a pin with no slot, and a slot the labels
    // do not list. The pointer leads into labels, so it holds only while that object lives.
    auto label_of = [&labels](const std::optional<int32_t>& slot) -> const PortLabel* {
        if (!labels || !slot) return nullptr;
        const auto found = labels->by_slot.find(*slot);
        return found != labels->by_slot.end() ? &found->second : nullptr;
    };
    size_t name_width = 4, symbol_width = 6;
    for (const PinDescription& pin : pins) {
        name_width = std::max(name_width, pin.name.size());
        if (const PortLabel* label = label_of(ports.slot_of_description(pin.description_index)))
            symbol_width = std::max(symbol_width, label->symbol.size());
    }
    // "slot" is what -i and pin-state events count; GUI-side pins have none.
    out << "  pins:\n";
    out << "    " << std::left << std::setw(5) << "slot" << std::setw(static_cast<int>(name_width) + 2) << "name"
        << std::setw(5) << "dir" << std::setw(7) << "type" << std::setw(9) << "default" << std::setw(9) << "flags"
        << std::setw(static_cast<int>(symbol_width) + 2) << "symbol" << std::setw(10) << "unit" << "extra\n";
    for (const PinDescription& pin : pins) {
        const std::optional<int32_t> slot = ports.slot_of_description(pin.description_index);
        const PortLabel* label = label_of(slot);
        // A label with no unit still shows its scale: "Hz" and logarithmic gives "Hz,log", an
        // empty unit and logarithmic gives "-,log", and no label at all gives "-".
        const std::string unit = label == nullptr ? "-" : (label->unit.empty() ? "-" : label->unit) + (label->logarithmic ? ",log" : "");
        out << "    " << std::setw(5) << (slot ? std::to_string(*slot) : "-")
            << std::setw(static_cast<int>(name_width) + 2) << pin.name << std::setw(5) << direction_name(pin.direction)
            << std::setw(7) << datatype_name(pin.datatype) << std::setw(9)
            << (pin.default_value.empty() ? "-" : pin.default_value) << std::setw(9) << flag_names(pin)
            << std::setw(static_cast<int>(symbol_width) + 2) << (label != nullptr ? label->symbol : "-") << std::setw(10)
            << unit << (pin.datatype_extra.empty() ? "-" : pin.datatype_extra) << "\n";
    }
    if (labels) out << "  symbols and units: " << labels->turtle << "\n";
    else out << "  symbols and units: in the module's LV2 bundle, and there is none beside this file\n";
    if (const PinDescription* repeating = ports.repeating())
        out << "  \"" << repeating->name << "\" repeats: a host may open slots " << ports.slots() << " and on for more of it\n";
}

}  // namespace

CLI::App* InfoCommand::add_to(CLI::App& app) {
    CLI::App* info = app.add_subcommand("info", "print each plug-in's description and pin table");
    info->add_option("plugins", plugins, "plug-in files (.sep on Windows, .so on Linux)")->required();
    return info;
}

int InfoCommand::run(std::ostream& out, std::ostream& err) const {
    int status = kExitSuccess;
    for (const std::string& path : plugins) {
        const int one = run_job(err, [&] {
            std::unique_ptr<PluginLibrary> library = PluginLibrary::load(path);
            print_description(path, library->entries(), out);
            return kExitSuccess;
        });
        // An interrupt ends the whole command at once; after another failing status the remaining
        // files still run, and the largest status seen is returned.
        if (one == kExitInterrupted) return one;
        status = std::max(status, one);
    }
    return status;
}

}  // namespace sehost
