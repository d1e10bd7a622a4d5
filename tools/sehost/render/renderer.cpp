/*
 * Turns a plan's PIN=SOURCE texts into running plug-in instances and drives them block by block.
 * The constructor does all that can be refused: it checks the numbers, matches texts to pins,
 * opens the files, settles rate and length in that order, then opens one instance per channel with
 * its feeds and value trail. run() then writes the inputs, processes and records value changes for
 * all channels before handing the block to the caller. The accessors index the slot lists the
 * constructor filled, so output k means the same pin in each channel.
 */
#include "renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/exit_status.h"
#include "common/interrupt.h"
#include "common/numbers.h"

namespace sehost::render {
namespace {

std::string pin_names(const Ports& ports) {
    std::string names;
    for (const Port& port : ports.all())
        if (port.input() && !port.repeats) names += (names.empty() ? "" : ", ") + ("\"" + port.name() + "\"");
    // Repeated pins are left out of the loop above and offered by slot number here, since a slot
    // past the described ones is how a plan asks for more of them.
    if (ports.repeating() != nullptr) names += ", or a slot number up to " + std::to_string(Ports::kMostSlots - 1) + " for \"" +
                                               ports.repeating()->name + "\"";
    return names;
}

}  // namespace

void check_run_numbers(const std::optional<int>& rate, int32_t block, const std::optional<double>& seconds) {
    if (rate) check_bounds("--rate", *rate, 1, kMaxRate);
    check_bounds("--block", block, 1, kMaxBlock);
    if (seconds) {
        check_bounds("--seconds", *seconds, 0, kMaxSeconds);
        // Zero is the lower bound passed to the check above, so it has to be refused separately to
        // make the range exclusive.
        if (*seconds == 0) throw UsageError("--seconds 0 is out of bounds: above 0 to " + show_number(kMaxSeconds));
    }
}

int64_t frames_of(double seconds, int rate) {
    // Rounds to the nearest frame: 0.01 s at 44100 Hz is 441 frames, while 0.00001 s at 48000 Hz
    // is 0.48, rounds to 0 and is refused. At the largest length and rate the count is about
    // 4.2e12, beyond 32 bits but well inside int64_t.
    const double frames = std::round(seconds * rate);
    if (frames < 1)
        throw UsageError("--seconds " + show_number(seconds) + " at " + std::to_string(rate) + " Hz is less than one sample");
    return static_cast<int64_t>(frames);
}

Renderer::Renderer(const PluginLibrary& library, const RenderPlan& plan) : block_(plan.block) {
    check_run_numbers(plan.rate, plan.block, plan.seconds);
    // A temporary instance with default options serves just to read the pin descriptions; the
    // instances that render are made at the end, once the pin count is known.
    std::vector<PinDescription> descriptions = Instance(library.entries()).descriptions();
    const Ports described = Ports::lay_out(descriptions, Ports::default_pin_count(descriptions));

    // Which slot each -i names; a slot of a repeating description widens the instance.
    struct Named {
        Port port;
        SourceSpec spec;
    };
    std::vector<Named> named;
    int32_t pin_count = described.slots();
    // Both options go through one list, so the checks below treat them alike and a pin named by -i
    // and again by --set counts as given twice.
    std::vector<std::pair<std::string, std::string>> given;  // (the option, "PIN=SOURCE")
    for (const std::string& input : plan.inputs) given.emplace_back("-i", input);
    for (const std::string& input : plan.sets) given.emplace_back("--set", input);
    for (const auto& [option, input] : given) {
        // The first equals sign splits the text, so a source may contain more of them:
        // Signal=a=b.wav names pin Signal and source a=b.wav.
        const size_t equals = input.find('=');
        if (equals == std::string::npos)
            throw UsageError(option + " \"" + input + "\": write PIN=SOURCE, e.g. Signal=" +
                             (option == "-i" ? "in.wav" : "0.5"));
        const std::string name = input.substr(0, equals), text = input.substr(equals + 1);
        const std::optional<Port> port = described.find(name, true);
        if (!port) throw UsageError(option + " " + input + ": no pin named \"" + name + "\" (the inputs: " + pin_names(described) + ")");
        if (!port->input()) throw UsageError(option + " " + input + ": pin \"" + port->name() + "\" is not an input");
        // Compares slots, not the text given, so a pin named once by name and once by slot number
        // is still caught.
        for (const Named& earlier : named)
            if (earlier.port.slot == port->slot)
                throw UsageError(option + " " + input + ": pin \"" + port->name() + "\" (slot " + std::to_string(port->slot) +
                                ") is given twice");
        try {
            named.push_back({*port, parse_source(text)});
            named.back().spec.origin = option + " " + input;
        } catch (const HostError& error) {
            throw UsageError(option + " " + input + ": " + error.what());
        }
        // A value pin takes one number for the whole run, so files and generators are refused.
        // pin_value's result is not kept here; the number itself reaches the module through
        // set_value after the instance opens.
        if (port->kind == SESlotRole::control_input) {
            if (named.back().spec.kind != SourceSpec::constant)
                throw UsageError(option + " " + input + ": pin \"" + port->name() + "\" is a value, not audio: give it a number");
            pin_value(option + " " + input + ": pin \"" + port->name() + "\"", port->description, named.back().spec.value);
        }
        // Slots count from 0, so naming slot 6 needs 7 pins; with 4 described slots the count
        // grows from 4 to 7.
        pin_count = std::max(pin_count, port->slot + 1);
    }
    // Laid out again at the final width, so that pins added by a high slot number are listed, and
    // fed, like the described ones.
    const Ports ports = Ports::lay_out(descriptions, pin_count);
    if (ports.count(SESlotRole::audio_output) == 0) throw HostError("the module has no audio output");
    for (const Port* port : ports.of(SESlotRole::audio_output)) {
        output_slots_.push_back(port->slot);
        output_names_.push_back(port->name());
    }
    for (const Port* port : ports.of(SESlotRole::audio_input)) {
        input_slots_.push_back(port->slot);
        input_names_.push_back(port->name());
    }
    for (const Port* port : ports.of(SESlotRole::value_output))
        if (port->description.variable_address != nullptr) {
            // An output without a variable address is skipped, so value output indexes count the
            // listed outputs and are not slot numbers. The trails watch the slots in this same
            // order, which ties a trail row's output number to its name.
            value_output_slots_.push_back(port->slot);
            value_output_names_.push_back(port->name());
        }

    // Every audio input gets a source: the one named, else its default held steady.
    std::vector<SourceSpec> specs;
    // Runs parallel to specs, and later to sources: index k is the same audio input in all three.
    std::vector<int32_t> slots;
    std::vector<std::string> default_notes;
    for (const Port* port : ports.of(SESlotRole::audio_input)) {
        SourceSpec spec;
        auto given = std::find_if(named.begin(), named.end(), [&](const Named& n) { return n.port.slot == port->slot; });
        if (given != named.end()) {
            spec = given->spec;
        } else {
            // A missing default is silence; an unreadable one too, and the user is told.
            spec.kind = SourceSpec::constant;
            spec.value = port->description.hasDefault() ? port->description.default_number.value : 0.0;
            if (!port->description.default_number.ok)
                default_notes.push_back("pin \"" + port->name() + "\": its " + port->description.default_number.error +
                                        "; rendered from silence (give it with -i)");
        }
        specs.push_back(spec);
        slots.push_back(port->slot);
    }
    std::vector<SourceSpec> file_specs;
    // Remembers where each file source belongs among all inputs. If inputs 0 and 2 are files this
    // holds 0 and 2, and the second opened file goes back to sources[2].
    std::vector<size_t> file_inputs;
    for (size_t k = 0; k < specs.size(); ++k)
        if (specs[k].kind == SourceSpec::file) {
            file_specs.push_back(specs[k]);
            file_inputs.push_back(k);
        }
    // The files are opened together because they jointly decide the rate, length and channel
    // count; a rate of 0 stands for none asked for.
    OpenedSources files = open_sources(file_specs, plan.rate.value_or(0));
    rate_ = files.rate;
    notes_ = files.notes;
    notes_.insert(notes_.end(), default_notes.begin(), default_notes.end());
    if (plan.seconds) {
        // A given length wins over the files': a shorter one cuts them off, a longer one adds
        // silence and a note.
        frames_ = frames_of(*plan.seconds, rate_);
        if (files.frames >= 0 && files.frames < frames_)
            notes_.push_back("the input files end before --seconds " + show_number(*plan.seconds) +
                             "; the rest is rendered from silence");
    } else {
        // With no length from files, as many frames as the rate make one second, for example 48000
        // at 48000 Hz.
        frames_ = files.frames >= 0 ? files.frames : rate_;
    }
    if (frames_ < 1) throw HostError("the input files hold no samples: nothing to render");
    std::vector<std::shared_ptr<Source>> sources(specs.size());
    for (size_t i = 0; i < file_inputs.size(); ++i) sources[file_inputs[i]] = std::move(files.sources[i]);
    // Generators wait until here because they need the final rate and frame count.
    for (size_t k = 0; k < specs.size(); ++k)
        if (specs[k].kind != SourceSpec::file) sources[k] = make_generator(specs[k], rate_, frames_);

    for (int channel = 0; channel < files.channels; ++channel) {
        InstanceOptions options;
        options.buffer_samples = block_;
        options.pin_count = pin_count;
        // Made even when there are no value outputs, because run() and value_trail() index this
        // list by channel.
        trails_.push_back(std::make_unique<ValueTrail>());
        if (!value_output_slots_.empty()) {
            // The Watch must exist before its instance, whose options take its address. The
            // instances are declared after the watches and trails in the class, so they are
            // destroyed first and do not outlive what they point to.
            watches_.push_back(std::make_unique<Watch>());
            watches_.back()->trail = trails_.back().get();
            options.observer = watches_.back().get();
        }
        auto instance = std::make_unique<Instance>(library.entries(), options);
        instance->set_sample_rate(static_cast<float>(rate_));
        instance->set_block_size(block_);
        instance->open();
        for (const Named& n : named)
            if (n.port.kind == SESlotRole::control_input) instance->set_value(n.port.slot, n.spec.value);
        // Every input fed from the first sample, each channel's from its own channel.
        feeds_.emplace_back();
        for (size_t k = 0; k < specs.size(); ++k) {
            // The channels' feeds share the source through its shared_ptr and differ in the
            // channel number they read.
            feeds_.back().push_back(Feed{slots[k], InputFeed({{0, sources[k]}}, channel)});
            feeds_.back().back().input.announce(*instance, slots[k], frames_);
        }
        if (!watches_.empty()) watches_.back()->instance = instance.get();
        for (const int32_t slot : value_output_slots_) trails_.back()->watch(*instance, slot);
        // Records the starting values at sample 0, after the control inputs have been set and
        // before the first block runs.
        trails_.back()->look(0);
        instances_.push_back(std::move(instance));
    }
}

void Renderer::run(const std::function<void(int64_t, int32_t)>& consume) {
    for (int64_t position = 0; position < frames_; position += block_) {
        stop_if_interrupted();
        // The last block may be short: 2500 frames in blocks of 1024 run as 1024, 1024 and 452.
        const int32_t length = static_cast<int32_t>(std::min<int64_t>(block_, frames_ - position));
        // All channels finish a block before the next begins. They share sources, so their feeds
        // ask for the same stretch, and consume needs the outputs of all channels at one position.
        for (size_t channel = 0; channel < instances_.size(); ++channel) {
            Instance& instance = *instances_[channel];
            for (Feed& feed : feeds_[channel]) feed.input.write(instance.buffer(feed.slot), position, length);
            instance.run(length);
            // Looks again after the process call, to catch changes that no handled event reported;
            // these are placed at the block's start.
            trails_[channel]->look(position);
        }
        consume(position, length);
    }
}

// Points into the instance's own buffer, which later blocks reuse, so read or copy the samples
// inside consume. A bad index throws std::out_of_range.
const float* Renderer::output(int channel, int output) const {
    return instances_.at(static_cast<size_t>(channel))->buffer(output_slots_.at(static_cast<size_t>(output)));
}

state_type Renderer::output_state(int channel, int output) const {
    return instances_.at(static_cast<size_t>(channel))->pin_status(output_slots_.at(static_cast<size_t>(output)));
}

int64_t Renderer::process_calls() const {
    int64_t calls = 0;
    for (const auto& instance : instances_) calls += instance->process_calls();
    return calls;
}

double Renderer::value_output(int channel, int output) const {
    return instances_.at(static_cast<size_t>(channel))->value(value_output_slots_.at(static_cast<size_t>(output)));
}

const float* Renderer::input(int channel, int input) const {
    return instances_.at(static_cast<size_t>(channel))->buffer(input_slots_.at(static_cast<size_t>(input)));
}

}  // namespace sehost::render
