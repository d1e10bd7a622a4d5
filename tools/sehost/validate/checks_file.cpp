// The checks of the file and of what the module says of itself: its exports,
// its description, the framework's conventions, its pin descriptions.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "check_support.h"

namespace sehost::validate {

// ---------------------------------------------------------------- file and description

void check_exports(CheckContext& c) {
    // The checks of the module's properties below call get_module_properties without testing it
    // for null themselves.
    if (c.entries->get_module_properties == nullptr || c.entries->make_module == nullptr)
        fail("an export is missing");
}

void check_module_description(CheckContext& c) {
    SEModuleProperties p;
    // Zeroed first, so a field the module leaves unwritten reads as null or 0 and not as whatever
    // was on the stack.
    std::memset(&p, 0, sizeof p);
    if (c.entries->get_module_properties(0, &p) != 1) fail("getModuleProperties(0, ...) answered other than 1");
    // printable_problem returns an empty string for a text it accepts; the first one it objects to
    // ends the check.
    for (const auto& [text, what] : {std::pair{p.name, "the name"}, {p.id, "the id"}, {p.about, "the about text"}}) {
        const std::string problem = printable_problem(text, what);
        if (!problem.empty()) fail(problem);
    }
    c.info.push_back(std::string("name \"") + p.name + "\", id \"" + p.id + "\"");
}

void check_framework_conventions(CheckContext& c) {
    SEModuleProperties p;
    std::memset(&p, 0, sizeof p);
    // The answer is not looked at here, since check_module_description judges it. If nothing was
    // written, the version stays 0 and the comparison below fails.
    c.entries->get_module_properties(0, &p);
    if (p.sdk_version != SE_SDK_VERSION)
        fail("getModuleProperties wrote framework version " + std::to_string(p.sdk_version) + ", not 2210");
    // The one module sits at index 0, so the two indices after it and the one before it must all
    // answer 0.
    for (int32_t index : {1, 2, -1}) {
        SEModuleProperties other;
        std::memset(&other, 0, sizeof other);
        if (c.entries->get_module_properties(index, &other) != 0)
            fail("getModuleProperties answered for index " + std::to_string(index) + "; a library holds one module");
    }
}

void check_pin_descriptions(CheckContext& c) {
    // The instance is created but not opened: a module must be able to describe its pins before
    // MOD_OPEN.
    auto instance = make(c, c.options());
    const std::vector<PinDescription> pins = instance->descriptions();
    if (pins.empty()) fail("the module describes no pin (MOD_GET_PIN_PROPERTIES refused index 0)");
    if (pins.size() >= 4096) fail("the module describes 4096 pins or more: its descriptions seem to have no end");
    // With 5 descriptions, at 0 to 4, the indices tried are -1, the lowest int32, 6 and 12. An
    // answer at 6 or 12 would be a description lying beyond a gap, which a host that stops at the
    // first refusal would not find.
    for (int32_t index : {-1, std::numeric_limits<int32_t>::min(), static_cast<int32_t>(pins.size()) + 1,
                          static_cast<int32_t>(pins.size()) + 7}) {
        SEPinProperties record;
        std::memset(&record, 0, sizeof record);
        if (instance->dispatch(MOD_GET_PIN_PROPERTIES, index, 0, &record) != 0)
            fail("pin description " + std::to_string(index) + " answered after the last one (" +
                 std::to_string(pins.size() - 1) + "): descriptions must run from 0 without gaps");
    }
    // Every fault of every description, each naming its pin.
    std::vector<std::string> faults;
    // Faults are collected and not thrown one by one, so a module writer sees them all in a single
    // run. One pin can add several.
    for (const PinDescription& pin : pins) {
        const std::string which = "pin " + std::to_string(pin.description_index) + " (\"" + pin.name + "\")";
        if (pin.name.empty()) faults.push_back("pin " + std::to_string(pin.description_index) + " has no name");
        // sePinType gives null for a data type it does not know.
        if (sePinType(pin.datatype) == nullptr)
            faults.push_back(which + " has an unknown data type " + std::to_string(pin.datatype));
        if (pin.direction != DIR_IN && pin.direction != DIR_OUT)
            faults.push_back(which + " has an unknown direction " + std::to_string(pin.direction));
        for (const std::string& fault : pin.textFaults()) faults.push_back(which + ": its " + fault);
        // Only the last description repeats (the slot layout): a repeat
        // flag anywhere else, or on a last description of the GUI side
        // alone, binds no slot.
        const bool last = static_cast<size_t>(pin.description_index) + 1 == pins.size();
        // With 5 descriptions only index 4 is the last, as 4 + 1 == 5. The flag on index 3 is a
        // fault even for an audio-side pin, and on index 4 it is one only when the pin has no
        // audio side.
        if ((pin.flags & PIN_FLAG_AUTO_DUPLICATE) != 0 && (!last || !pin.audio_side()))
            faults.push_back(which + " asks to repeat over the slots past the descriptions, but " +
                             (last ? "it belongs to the GUI side alone" : "only the last description can") +
                             ": no slot repeats it");
    }
    // fail throws and ends the check, so the faults are first joined into one message.
    if (!faults.empty()) {
        std::string all = faults.front();
        for (size_t k = 1; k < faults.size(); ++k) all += "; " + faults[k];
        fail(all);
    }
    c.info.push_back(std::to_string(pins.size()) + " pin descriptions");
}

}  // namespace sehost::validate
