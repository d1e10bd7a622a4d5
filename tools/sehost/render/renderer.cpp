#include "renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sehost::render {
namespace {

// The pin that `name` names: a pin name as in the table, or a description index.
int32_t find_pin(const std::vector<PinDescription>& pins, const std::string& name) {
    for (size_t i = 0; i < pins.size(); ++i)
        if (pins[i].name == name) return static_cast<int32_t>(i);
    char* end = nullptr;
    const long index = std::strtol(name.c_str(), &end, 10);
    if (!name.empty() && *end == '\0' && index >= 0 && index < static_cast<long>(pins.size()))
        return static_cast<int32_t>(index);
    std::string names;
    for (const PinDescription& pin : pins) names += (names.empty() ? "" : ", ") + ("\"" + pin.name + "\"");
    throw HostError("no pin named \"" + name + "\" (the pins: " + names + ")");
}

}  // namespace

Renderer::Renderer(const PluginLibrary& library, const RenderPlan& plan) : block_(std::max(1, plan.block)) {
    // The audio-side pins are the slots, in description order.
    Instance probe(library.entries());
    std::vector<PinDescription> pins;
    for (const PinDescription& pin : probe.descriptions())
        if (pin.audio_side()) pins.push_back(pin);

    std::vector<SourceSpec> specs(pins.size());
    std::vector<bool> named(pins.size(), false);
    for (const std::string& input : plan.inputs) {
        const size_t equals = input.find('=');
        if (equals == std::string::npos) throw HostError("\"" + input + "\": write PIN=SOURCE, e.g. Signal=in.wav");
        const int32_t pin = find_pin(pins, input.substr(0, equals));
        if (!pins[pin].audio_input())
            throw HostError("pin \"" + pins[pin].name + "\" is not an audio input");
        specs[pin] = parse_source(input.substr(equals + 1));
        named[pin] = true;
    }
    std::vector<SourceSpec> file_specs;
    for (size_t pin = 0; pin < pins.size(); ++pin) {
        if (pins[pin].datatype != PLUG_AUDIO) continue;
        if (pins[pin].direction == DIR_OUT) {
            if (output_slot_ < 0) {
                output_slot_ = static_cast<int32_t>(pin);
                output_name_ = pins[pin].name;
            }
            continue;
        }
        if (first_input_name_.empty()) first_input_name_ = pins[pin].name;
        if (!named[pin]) {
            // A pin not named gets its default from the pin table.
            specs[pin].kind = SourceSpec::constant;
            specs[pin].value = std::atof(pins[pin].default_value.c_str());
        }
    }
    if (output_slot_ < 0) throw HostError("the module has no audio output");

    std::vector<size_t> file_pins;
    for (size_t pin = 0; pin < pins.size(); ++pin)
        if (specs[pin].kind == SourceSpec::file && pins[pin].audio_input()) {
            file_specs.push_back(specs[pin]);
            file_pins.push_back(pin);
        }
    OpenedSources files = open_sources(file_specs, plan.rate);
    rate_ = files.rate;
    notes_ = files.notes;
    frames_ = plan.seconds > 0 ? static_cast<int64_t>(std::llround(plan.seconds * rate_))
              : files.frames >= 0 ? files.frames
                                  : rate_;
    for (size_t i = 0; i < file_pins.size(); ++i)
        feeds_.push_back(Feed{static_cast<int32_t>(file_pins[i]), std::move(files.sources[i])});
    for (size_t pin = 0; pin < pins.size(); ++pin)
        if (pins[pin].audio_input() && specs[pin].kind != SourceSpec::file)
            feeds_.push_back(Feed{static_cast<int32_t>(pin), make_generator(specs[pin], rate_, frames_)});

    for (int channel = 0; channel < files.channels; ++channel) {
        InstanceOptions options;
        options.buffer_samples = block_;
        auto instance = std::make_unique<Instance>(library.entries(), options);
        instance->set_sample_rate(static_cast<float>(rate_));
        instance->set_block_size(block_);
        instance->open();
        for (const Feed& feed : feeds_) {
            if (feed.source->constant()) {
                // Held steady: the buffer is filled once and its state told once.
                feed.source->read(0, block_, channel, instance->buffer(feed.slot));
                instance->post_pin_state(feed.slot, STATE_STEADY, 0);
            } else {
                instance->post_pin_state(feed.slot, STATE_STREAMING, 0);
            }
        }
        instances_.push_back(std::move(instance));
    }
}

void Renderer::run(const std::function<void(int64_t, int32_t)>& consume) {
    for (int64_t position = 0; position < frames_; position += block_) {
        const int32_t length = static_cast<int32_t>(std::min<int64_t>(block_, frames_ - position));
        for (size_t channel = 0; channel < instances_.size(); ++channel) {
            Instance& instance = *instances_[channel];
            for (const Feed& feed : feeds_)
                if (!feed.source->constant())
                    feed.source->read(position, length, static_cast<int>(channel), instance.buffer(feed.slot));
            instance.run(length);
            instance.clear_trace();
        }
        consume(position, length);
    }
}

const float* Renderer::output(int channel) const { return instances_.at(channel)->buffer(output_slot_); }

int64_t Renderer::process_calls() const {
    int64_t calls = 0;
    for (const auto& instance : instances_) calls += instance->process_calls();
    return calls;
}

const float* Renderer::first_input(int channel) const {
    const Instance& instance = *instances_.at(channel);
    for (int32_t slot = 0; slot < instance.pin_count(); ++slot)
        if (instance.slot(slot).description.audio_input())
            return instance.buffer(slot);
    return nullptr;
}

}  // namespace sehost::render
