/*
 * Turns a patch's JSON text into a PatchFile: loaded plug-ins, the connection graph, what feeds
 * each unconnected audio input, value settings and the output order. One Reader does a single pass
 * over the parsed text. It loads the modules first, since pins can only be looked up in their
 * descriptions, then resolves connections, values and inputs to module and slot numbers. Those
 * steps may raise a module's pin count, so the final slot layout is made after them, and defaults
 * are filled in from that layout. The first fault ends the reading with an exception that names
 * the file and the place in it.
 */
#include "patch_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "common/exit_status.h"
#include "common/files.h"
#include "common/interrupt.h"
#include "common/numbers.h"
#include "common/host_library.h"
#include "json_reading.h"

namespace sehost::patch {
namespace {

// A leading slash of either kind or a colon in second position counts, so "C:amp.dll" is taken as
// absolute too.
bool absolute(const std::string& path) {
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() > 1 && path[1] == ':');
}

// Keeps the final separator so that a relative path can simply be appended: "patches/lead.json"
// gives "patches/", and "lead.json" gives an empty string.
std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string listed(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
}

// A pin the file names, found among a module's slots.
struct Named {
    // The module's index, which is the same in ids_, descriptions_, described_, file_.libraries
    // and file_.spec.modules.
    int module = 0;
    Port port;
    // A slot number fixes the slot even on a repeating pin, while the repeating pin's name lets
    // read_connections choose a free one.
    bool by_slot = false;  // named by its slot number
};

// Serves one read only, because read() moves the result out. The per-module vectors run in
// parallel: read_modules must append to all of them for each module, or the indexes held in Named
// and PatchPin point at the wrong entries.
class Reader {
public:
    Reader(std::string name, std::string folder) : name_(std::move(name)), folder_(std::move(folder)) {
        file_.path = name_;
    }

    // The order of the steps matters. Connections come before values and inputs so that settable
    // can refuse a connected pin. All three may raise pin counts, so they come before lay_out, and
    // feed_the_rest needs both the final layout and the record of what is already fed.
    PatchFile read(const std::string& text) {
        Json top;
        try {
            top = read_json(text);
        } catch (const JsonFault& fault) {
            fail(fault.place, fault.what());
        }
        if (!top.is_object()) fail("", "a patch is a JSON object with \"modules\", \"connections\", \"inputs\" and \"outputs\"");
        only_keys(top, "", {"modules", "connections", "inputs", "outputs"});
        read_modules(top);
        read_connections(top);
        read_values(top);
        read_inputs(top);
        lay_out();
        feed_the_rest();
        read_outputs(top);
        // A member is not moved by a plain return, and PatchFile cannot be copied because it owns
        // its libraries through unique_ptr.
        return std::move(file_);
    }

private:
    // What the file says is wrong: the patch is mistyped (exit 2).
    [[noreturn]] void fail(const std::string& place, const std::string& why) const {
        // An empty place is left out together with its colon: "lead.json: connections[2]: reason",
        // or just "lead.json: reason".
        throw UsageError(name_ + ": " + (place.empty() ? "" : place + ": ") + why);
    }
    // A file the patch names cannot be used (exit 1, as for the same file on a command line).
    [[noreturn]] void fail_file(const std::string& place, const std::string& why) const {
        throw HostError(name_ + ": " + (place.empty() ? "" : place + ": ") + why);
    }

    // Stops at the first key not in the list, so a misspelt key is reported rather than ignored.
    // The key joins the place: "plugn" in module amp is reported at "modules.amp.plugn".
    void only_keys(const Json& object, const std::string& place, const std::vector<std::string>& keys) const {
        for (const auto& item : object.items())
            if (std::find(keys.begin(), keys.end(), item.key()) == keys.end()) {
                std::vector<std::string> known;
                for (const std::string& key : keys) known.push_back(quoted(key));
                fail(place.empty() ? item.key() : place + "." + item.key(),
                     "unknown key (the keys here: " + listed(known) + ")");
            }
    }

    // Works by plain joining, so folder_ has to be empty or end in a separator. A lone "-" passes
    // through unchanged instead of becoming a file of that name in the folder.
    std::string path_from_file(const std::string& path) const {
        return absolute(path) || path == "-" ? path : folder_ + path;
    }

    void read_modules(const Json& top) {
        if (!top.contains("modules") || !top["modules"].is_object() || top["modules"].empty())
            fail("modules", "name at least one module: {\"ID\": {\"plugin\": \"FILE\"}}");
        for (const auto& item : top["modules"].items()) {
            stop_if_interrupted();  // loading thousands of modules takes a while
            const std::string& id = item.key();
            const std::string place = "modules." + id;
            // find() splits a pin's name at the first dot, so a module whose id held a dot could
            // never be reached.
            if (id.empty() || id.find('.') != std::string::npos)
                fail(place, "a module's id is not empty and has no \".\" (pins are named ID.PIN)");
            const Json& module = item.value();
            if (!module.is_object() || !module.contains("plugin") || !module["plugin"].is_string())
                fail(place, "a module is {\"plugin\": \"FILE\"}, with \"values\" if any");
            only_keys(module, place, {"plugin", "values"});
            const std::string plugin = path_from_file(module["plugin"].get<std::string>());
            // Checked before loading so that a missing file gets its own message; a file that
            // exists but cannot be used is reported with the loader's reason below.
            if (path_kind(plugin) == PathKind::missing) fail_file(place + ".plugin", "no file " + quoted(plugin));
            try {
                file_.libraries.push_back(PluginLibrary::load(plugin));
                // This instance exists only for the length of the statement, to obtain the pin
                // descriptions; the ones the patch runs are made later through spec.make.
                descriptions_.push_back(Instance(file_.libraries.back()->entries()).descriptions());
            } catch (const HostError& error) {
                fail_file(place + ".plugin", error.what());
            }
            // Taken before the id is appended, so the size is the new module's own index: the
            // first module gets 0.
            index_[id] = static_cast<int>(ids_.size());
            ids_.push_back(id);
            // A first layout, used to look up pins while reading. The one the patch opens with is
            // made in lay_out(), once the pin counts are settled.
            described_.push_back(Ports::lay_out(descriptions_.back(), Ports::default_pin_count(descriptions_.back())));
            PatchModule spec;
            spec.id = id;
            const ModuleEntries entries = file_.libraries.back()->entries();
            // The entries are captured by value, so the function outlives this loop, but they lead
            // into the loaded plug-in: the library in file_.libraries must stay loaded for as long
            // as modules are made from it.
            spec.make = [entries](HostCallback callback, void* host_ptr) {
                return static_cast<SEMod_struct_base2*>(entries.make_module(0, SE_AUDIO_MODULE_TYPE, callback, host_ptr));
            };
            // The starting count; read_connections and give() only ever raise it.
            spec.pin_count = described_.back().slots();
            file_.spec.modules.push_back(spec);
        }
    }

    std::string pin_names(int module) const {
        std::vector<std::string> names;
        for (const Port& port : described_[static_cast<size_t>(module)].all())
            if (port.kind != SESlotRole::unbound) names.push_back(quoted(port.name()));
        return listed(names);
    }

    // "ID.PIN" as a module and a slot of it.
    Named find(const std::string& text, const std::string& place) const {
        // Splits at the first dot, so a pin name may itself contain dots: "amp.Level.L" is pin
        // "Level.L" of module "amp".
        const size_t dot = text.find('.');
        if (dot == std::string::npos) fail(place, quoted(text) + ": name a pin as ID.PIN, e.g. amp.Signal");
        const std::string id = text.substr(0, dot), pin = text.substr(dot + 1);
        const auto module = index_.find(id);
        if (module == index_.end())
            fail(place, quoted(text) + ": no module " + quoted(id) + " (the modules: " + listed(quoted_ids()) + ")");
        const std::optional<Port> port = described_[static_cast<size_t>(module->second)].find(pin, true);
        if (!port)
            fail(place, quoted(text) + ": " + quoted(id) + " has no pin " + quoted(pin) + " (its pins: " +
                            pin_names(module->second) + (described_[static_cast<size_t>(module->second)].repeating()
                                                              ? ", or a slot number of the repeating one"
                                                              : "") + ")");
        Named named;
        named.module = module->second;
        named.port = *port;
        // Judged from the text alone: a pin written purely in digits counts as named by slot.
        named.by_slot = pin.find_first_not_of("0123456789") == std::string::npos;
        return named;
    }

    std::vector<std::string> quoted_ids() const {
        std::vector<std::string> names;
        for (const std::string& id : ids_) names.push_back(quoted(id));
        return names;
    }

    // Slots of a repeating pin are told apart by number, as in "mix.3", since the pin's name would
    // fit several of them.
    std::string text_of(const Named& named) const {
        return ids_[static_cast<size_t>(named.module)] + "." +
               (named.port.repeats ? std::to_string(named.port.slot) : named.port.name());
    }

    // Works in two stages: first every pair is resolved and checked, then slots are handed out.
    // The second stage needs the whole list, because a numbered slot further down takes precedence
    // over a pin named earlier. Without connections, connected_ stays empty and every audio input
    // is left to the later steps.
    void read_connections(const Json& top) {
        if (!top.contains("connections")) return;
        if (!top["connections"].is_array()) fail("connections", "a list of [\"ID.OUTPUT\", \"ID.INPUT\"] pairs");
        struct Pending {
            Named from, to;
            // Kept with the pair because a clash over slots only shows up after the list has been
            // read.
            std::string place;
        };
        std::vector<Pending> pending;
        const Json& list = top["connections"];
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string place = "connections[" + std::to_string(i) + "]";
            const Json& pair = list[i];
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
                fail(place, "a connection is [\"ID.OUTPUT\", \"ID.INPUT\"]");
            Pending c{find(pair[0].get<std::string>(), place), find(pair[1].get<std::string>(), place), place};
            if (wire_start_fault(c.from.port) == WireEndFault::wrong_direction)
                fail(place, quoted(text_of(c.from)) + " is an input: a connection goes from an output to an input");
            if (wire_end_fault(c.to.port) == WireEndFault::wrong_direction)
                fail(place, quoted(text_of(c.to)) + " is an output: a connection goes from an output to an input");
            // Direction has been checked at both ends by now, so a pair written backwards is
            // reported as such before anything is said about value pins.
            for (const Named* end : {&c.from, &c.to})
                if ((end == &c.from ? wire_start_fault(end->port) : wire_end_fault(end->port)) == WireEndFault::not_audio)
                    fail(place, quoted(text_of(*end)) + " is a value pin: connections join audio pins (give a value in \"values\")");
            pending.push_back(c);
        }
        // Slots named by number first; a repeating pin named by its name
        // then gives each further connection the next free slot.
        FedInputs fed;
        // Claims one slot for one connection. A slot takes a single feed, so a second claim fails
        // and names the place of the first.
        auto take = [&](const Pending& c, int32_t slot) {
            if (const std::string* earlier = fed.fed_by({c.to.module, slot}))
                fail(c.place, quoted(text_of(c.to)) + " is fed by " + *earlier +
                                  " already; only a repeating pin takes several connections");
            fed.feed({c.to.module, slot}, c.place);
            PatchConnection connection;
            connection.from = {c.from.module, c.from.port.slot};
            connection.to = {c.to.module, slot};
            file_.spec.connections.push_back(connection);
            PatchModule& module = file_.spec.modules[static_cast<size_t>(c.to.module)];
            // Opens the module wide enough for the slot: with 3 slots, a connection to slot 5
            // raises the count to 6, while one to slot 1 leaves it at 3.
            module.pin_count = std::max(module.pin_count, slot + 1);
        };
        // If the repeating pin In is at slot 3, a connection to "mix.In" listed before one to
        // "mix.3" does not take slot 3 from it; the named one moves on to another free slot.
        for (const Pending& c : pending)
            if (c.to.by_slot || !is_repeating(c.to)) take(c, c.to.port.slot);
        for (const Pending& c : pending) {
            if (c.to.by_slot || !is_repeating(c.to)) continue;
            const int32_t slot = fed.free_slot({c.to.module, c.to.port.slot}, described_[static_cast<size_t>(c.to.module)].slots());
            // Tested before take(), which would otherwise raise the pin count past the limit.
            if (slot >= Ports::kMostSlots)
                fail(c.place, quoted(text_of(c.to)) + ": more than " + std::to_string(Ports::kMostSlots) + " slots");
            take(c, slot);
        }
        // settable() and feed_the_rest() consult this to leave connected inputs alone, so it must
        // be set before either runs.
        connected_ = fed;
        try {
            // Called only for its check: the order it returns is dropped, and a failure is
            // reported as a mistake in the patch's connections.
            patch_order(file_.spec);
        } catch (const HostError& error) {
            fail("connections", error.what());
        }
    }

    // Compares description indexes rather than slots, so each slot sharing the repeating
    // description counts, not just the first. A module without a repeating pin gives false.
    bool is_repeating(const Named& named) const {
        const PinDescription* repeating = described_[static_cast<size_t>(named.module)].repeating();
        return repeating != nullptr && repeating->description_index == named.port.description.description_index;
    }

    // Lays out each module's slots again at its final pin count. Anything that raises a pin count
    // has to run before this, or file_.ports would lack the added slots.
    void lay_out() {
        for (size_t m = 0; m < ids_.size(); ++m)
            file_.ports.push_back(Ports::lay_out(descriptions_[m], file_.spec.modules[m].pin_count));
    }

    // A pin given a value or a source: an input no connection feeds, named once.
    Named settable(const std::string& text, const std::string& place) {
        // Values and inputs both pass through here and share set_, so a pin given in both sections
        // is refused with the place of the first. The key is the slot, so naming the same pin once
        // by name and once by number is caught as well.
        const Named named = find(text, place);
        if (!named.port.input()) fail(place, quoted(text_of(named)) + " is an output: only inputs take a value or a source");
        if (const std::string* fed = connected_.fed_by({named.module, named.port.slot}))
            fail(place, quoted(text_of(named)) + " is connected (" + *fed + "): it takes no value or source");
        const auto key = std::make_pair(named.module, named.port.slot);
        if (set_.count(key) != 0) fail(place, quoted(text_of(named)) + " is given at " + set_[key] + " already");
        set_[key] = place;
        return named;
    }

    // Sorts settings by the kind of pin, not by the section they came from: a value pin adds to
    // file_.values, any other input becomes a feed. An audio input listed under "values" is
    // therefore held at that number.
    void give(const Named& named, std::vector<TimedSource> sources, const std::string& place) {
        const PatchPin pin{named.module, named.port.slot};
        PatchModule& module = file_.spec.modules[static_cast<size_t>(named.module)];
        module.pin_count = std::max(module.pin_count, named.port.slot + 1);
        if (named.port.kind == SESlotRole::control_input) {
            // Each timed part becomes a setting of its own: 1000 from sample 0 and 300 from 24000
            // add two entries for the same pin.
            for (const TimedSource& source : sources) {
                if (source.spec.kind != render::SourceSpec::constant)
                    fail(place, quoted(text_of(named)) + " is a value, not audio: give it a number");
                try {
                    // Only tests that the pin can take the number; the number itself is stored as
                    // given. The fault is reported at the part's origin, so in a timed list it
                    // points to the element, such as "[1]".
                    pin_value(quoted(text_of(named)), named.port.description, source.spec.value);
                } catch (const UsageError& error) {
                    fail(source.spec.origin, error.what());
                }
                file_.values.push_back({pin, source.spec.value, source.from});
            }
            return;
        }
        // Only constants are checked here, since their sample value is known without reading any
        // audio.
        for (const TimedSource& source : sources)
            if (source.spec.kind == render::SourceSpec::constant) {
                try {
                    sample_value(quoted(text_of(named)), source.spec.value);
                } catch (const HostError& error) {
                    fail(place, error.what());
                }
            }
        // The true marks a feed the file names, as opposed to the defaults added by
        // feed_the_rest().
        file_.feeds.push_back({pin, std::move(sources), true});
    }

    // Runs after read_modules has checked the shape of "modules", so the entries are used without
    // testing them again. Pins here are written without the id, which is put in front to form the
    // ID.PIN that find() expects.
    void read_values(const Json& top) {
        for (const auto& module : top["modules"].items()) {
            if (!module.value().contains("values")) continue;
            const std::string place = "modules." + module.key() + ".values";
            if (!module.value()["values"].is_object()) fail(place, "values are {\"PIN\": NUMBER, ...}");
            for (const auto& item : module.value()["values"].items()) {
                const std::string at = place + "." + item.key();
                std::vector<TimedSource> sources;
                // Wraps a number as a constant source, so that values and inputs can share give().
                // The origin keeps the exact place for messages raised later.
                auto number = [&](const Json& given, const std::string& where, int64_t from) {
                    if (!given.is_number() || !std::isfinite(given.get<double>())) fail(where, "a value is a number");
                    TimedSource source;
                    source.from = from;
                    source.spec.kind = render::SourceSpec::constant;
                    source.spec.value = given.get<double>();
                    source.spec.origin = where;
                    sources.push_back(source);
                };
                // An empty list goes to the other branch, where it is refused for not being a
                // number.
                if (item.value().is_array() && !item.value().empty()) {
                    // A value that changes: [{"from": 0, "value": 1000}, {"from": 24000, "value": 300}].
                    for (size_t i = 0; i < item.value().size(); ++i) {
                        const std::string where = at + "[" + std::to_string(i) + "]";
                        const Json& part = item.value()[i];
                        if (!part.is_object() || !part.contains("from") || !part.contains("value") || !part["from"].is_number_unsigned())
                            fail(where, "a timed value is {\"from\": SAMPLE, \"value\": NUMBER}");
                        only_keys(part, where, {"from", "value"});
                        // Limits the start before the cast, as an unsigned number above INT64_MAX
                        // would not fit the signed field. Two starts beyond the limit become
                        // equal, so the second is refused below.
                        const auto from = static_cast<int64_t>(std::min<uint64_t>(part["from"].get<uint64_t>(), INT64_MAX));
                        if (i == 0 && from != 0) fail(where, "the first value starts at \"from\": 0");
                        // Starts must strictly rise: 0, 24000 passes, and 0, 24000, 24000 fails at
                        // "[2]". Reading back() is valid here because the part before has been
                        // added by then.
                        if (i > 0 && from <= sources.back().from) fail(where, "each value starts after the one before");
                        number(part["value"], where, from);
                    }
                } else {
                    number(item.value(), at, 0);
                }
                give(settable(module.key() + "." + item.key(), at), std::move(sources), at);
            }
        }
    }

    // Parses the text with render's own parser. Only file sources have their path resolved against
    // the patch's folder, and the origin records where in the patch the source stands.
    TimedSource source_of(const std::string& text, const std::string& place) const {
        TimedSource timed;
        try {
            timed.spec = render::parse_source(text);
        } catch (const HostError& error) {
            fail(place, error.what());
        }
        if (timed.spec.kind == render::SourceSpec::file) timed.spec.path = path_from_file(timed.spec.path);
        timed.spec.origin = place;
        return timed;
    }

    void read_inputs(const Json& top) {
        if (!top.contains("inputs")) return;
        if (!top["inputs"].is_object()) fail("inputs", "inputs are {\"ID.PIN\": \"SOURCE\", ...}");
        for (const auto& item : top["inputs"].items()) {
            const std::string place = "inputs." + item.key();
            const Json& given = item.value();
            std::vector<TimedSource> sources;
            if (given.is_string()) {
                sources.push_back(source_of(given.get<std::string>(), place));
            } else if (given.is_number()) {
                // A bare number is turned back into text, so 0.5 and "0.5" go through the same
                // parser.
                sources.push_back(source_of(given.dump(), place));
            } else if (given.is_array() && !given.empty()) {
                for (size_t i = 0; i < given.size(); ++i) {
                    const std::string at = place + "[" + std::to_string(i) + "]";
                    const Json& part = given[i];
                    if (!part.is_object() || !part.contains("from") || !part.contains("source") ||
                        !part["from"].is_number_unsigned() || !part["source"].is_string())
                        fail(at, "a timed source is {\"from\": SAMPLE, \"source\": \"SOURCE\"}");
                    only_keys(part, at, {"from", "source"});
                    TimedSource timed = source_of(part["source"].get<std::string>(), at);
                    timed.from = static_cast<int64_t>(std::min<uint64_t>(part["from"].get<uint64_t>(), INT64_MAX));
                    // Together with the next check this leaves no gap: the input has a source from
                    // sample 0, and each one lasts until the next begins.
                    if (i == 0 && timed.from != 0) fail(at, "the first source starts at \"from\": 0");
                    if (i > 0 && timed.from <= sources.back().from) fail(at, "each source starts after the one before");
                    sources.push_back(timed);
                }
            } else {
                fail(place, "a source is \"SOURCE\" (as render -i takes it) or a list of {\"from\": SAMPLE, \"source\": \"SOURCE\"}");
            }
            give(settable(item.key(), place), std::move(sources), place);
        }
    }

    // Every audio input neither connected nor given: its default, held.
    void feed_the_rest() {
        // Uses the final layout, so slots added by a high slot number are covered too: if a
        // connection to slot 5 widens a module, its unfed audio inputs below 5 each get a feed
        // here.
        for (size_t m = 0; m < ids_.size(); ++m)
            for (const Port* port : file_.ports[m].of(SESlotRole::audio_input)) {
                const auto key = std::make_pair(static_cast<int>(m), port->slot);
                if (connected_.fed_by({key.first, key.second}) != nullptr || set_.count(key) != 0) continue;
                TimedSource timed;
                timed.spec.kind = render::SourceSpec::constant;
                // A pin that declares no default is held at 0. An unreadable default does not stop
                // the reading: it leaves a note for the user, and the feed is still added.
                timed.spec.value = port->description.hasDefault() ? port->description.default_number.value : 0.0;
                if (!port->description.default_number.ok)
                    file_.notes.push_back(ids_[m] + "." + port->name() + ": its " + port->description.default_number.error +
                                          "; run from silence (give it in \"inputs\")");
                file_.feeds.push_back({{static_cast<int>(m), port->slot}, {timed}, false});
            }
    }

    void read_outputs(const Json& top) {
        if (!top.contains("outputs") || !top["outputs"].is_array() || top["outputs"].empty())
            fail("outputs", "name the outputs to write, in channel order: [\"ID.OUTPUT\", ...]");
        const Json& list = top["outputs"];
        // The position in the list is the channel number. Repeats are not refused, so an output
        // listed twice is written to two channels.
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string place = "outputs[" + std::to_string(i) + "]";
            if (!list[i].is_string()) fail(place, "an output is \"ID.OUTPUT\"");
            const Named named = find(list[i].get<std::string>(), place);
            // Inputs and value outputs are both refused, as only audio can be written as a
            // channel.
            if (named.port.kind != SESlotRole::audio_output) fail(place, quoted(text_of(named)) + " is no audio output");
            file_.outputs.push_back({named.module, named.port.slot});
        }
    }

    std::string name_, folder_;
    PatchFile file_;
    // In index order; index_ is the reverse lookup, from id to index.
    std::vector<std::string> ids_;
    std::map<std::string, int> index_;
    // Kept after the first layout because lay_out() needs them again at the final pin counts.
    std::vector<std::vector<PinDescription>> descriptions_;
    std::vector<Ports> described_;                          // each module at its default pin count
    FedInputs connected_;  // inputs fed by a connection, and where
    std::map<std::pair<int, int32_t>, std::string> set_;        // inputs given a value or source, and where
};

}  // namespace

// Looks the slot up in the final layout, so ports must be filled first. A module index out of
// range throws std::out_of_range.
std::string PatchFile::pin_name(const PatchPin& pin) const {
    const Port& port = ports.at(static_cast<size_t>(pin.module)).slot(pin.slot);
    return spec.modules.at(static_cast<size_t>(pin.module)).id + "." +
           (port.repeats ? std::to_string(pin.slot) : port.name());
}

// The name is used for messages and as the result's path; nothing is opened by it. The folder is
// put directly in front of relative paths, so it must end in a separator unless it is empty.
PatchFile read_patch_text(const std::string& text, const std::string& name, const std::string& folder) {
    return Reader(name, folder).read(text);
}

// The size limit is 64 << 20, or 67108864 bytes. A path without a separator gives an empty folder,
// which leaves the relative paths in the patch as they are written.
PatchFile read_patch_file(const std::string& path) {
    return read_patch_text(read_input_text(path, size_t{64} << 20), path, folder_of(path));
}

}  // namespace sehost::patch
