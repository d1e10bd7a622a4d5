/*
 * Turns a parsed patch into a runnable one and steps it to its end. Construction goes in a fixed
 * order because each stage needs the one before: sound files settle the rate, rate and files
 * settle the length, both shape the generators, and only then is the patch made and given its
 * values and source states. A run repeats one cycle per block: sources fill their inputs, the
 * modules run, and the caller reads the buffers before the next block reuses them. Outputs are
 * looked up in the PatchFile, which is held by reference and must outlive the runner.
 */
#include "patch_runner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/exit_status.h"
#include "common/interrupt.h"
#include "common/numbers.h"
#include "render/renderer.h"
#include "render/input_feed.h"

namespace sehost::patch {

// An input no connection feeds, and its sources over time.
struct PatchRunner::Feed {
    PatchPin pin;
    render::InputFeed input;
};

PatchRunner::PatchRunner(const PatchFile& file, const RunPlan& plan, PatchObserver* observer) : file_(file) {
    render::check_run_numbers(plan.rate, plan.block, plan.seconds);
    // Every file first: they set the rate and the length.
    std::vector<render::SourceSpec> file_specs;
    // Grows in step with file_specs, so index k leads from an opened file back to the feed and
    // part that named it.
    std::vector<std::pair<size_t, size_t>> file_parts;  // feed, part
    for (size_t f = 0; f < file.feeds.size(); ++f)
        for (size_t p = 0; p < file.feeds[f].sources.size(); ++p)
            if (file.feeds[f].sources[p].spec.kind == render::SourceSpec::file) {
                file_specs.push_back(file.feeds[f].sources[p].spec);
                file_parts.emplace_back(f, p);
            }
    render::OpenedSources files;
    try {
        files = render::open_sources(file_specs, plan.rate.value_or(0));
    } catch (const HostError& error) {
        throw HostError(file.path + ": " + error.what());  // a sound file the patch names, at its place
    }
    for (size_t k = 0; k < file_specs.size(); ++k)
        if (files.channels_each[k] > 1)
            throw UsageError(file.path + ": " + file_specs[k].origin + ": " + file_specs[k].path + " has " +
                             std::to_string(files.channels_each[k]) +
                             " channels; an input takes one: pick it with FILE:CHANNEL");
    rate_ = files.rate;
    // -1 means that no file was named; a file without samples that starts at 0 gives 0 instead,
    // and the check below refuses it.
    int64_t longest = -1;
    for (size_t k = 0; k < file_parts.size(); ++k)
        longest = std::max(longest, file.feeds[file_parts[k].first].sources[file_parts[k].second].from + files.frames_each[k]);
    // A given length wins, then the end of the file that ends last, then rate_ samples, which is
    // one second. A file of 48000 samples taking over at 24000 makes the run 72000 long.
    frames_ = plan.seconds ? render::frames_of(*plan.seconds, rate_) : longest >= 0 ? longest : rate_;
    if (frames_ < 1) throw HostError("the input files hold no samples: nothing to run");
    notes_ = file.notes;

    std::vector<std::vector<render::InputFeed::Part>> parts(file.feeds.size());
    for (size_t f = 0; f < file.feeds.size(); ++f)
        for (const TimedSource& timed : file.feeds[f].sources) {
            render::InputFeed::Part part;
            part.from = timed.from;
            // File parts stay without a source until the loop below. A generator starting at or
            // past the end of the run still gets a length of 1, not zero or less.
            if (timed.spec.kind != render::SourceSpec::file)
                part.source = render::make_generator(timed.spec, rate_, std::max<int64_t>(1, frames_ - timed.from));
            parts[f].push_back(std::move(part));
        }
    // Must come before the feeds are built, since they take the parts by move.
    for (size_t k = 0; k < file_parts.size(); ++k)
        parts[file_parts[k].first][file_parts[k].second].source = std::move(files.sources[k]);
    for (size_t f = 0; f < file.feeds.size(); ++f) feeds_.push_back({file.feeds[f].pin, render::InputFeed(std::move(parts[f]))});

    patch_ = std::make_unique<Patch>(file.spec, static_cast<float>(rate_), plan.block, observer, stop_if_interrupted);
    // A value from sample 0 is written before the first block; a later one
    // reaches the module at its sample, the block split there.
    for (const ValueSetting& setting : file.values) {
        Instance& instance = patch_->instance(setting.pin.module);
        // A value due at or after the end of the run is dropped.
        if (setting.from == 0) instance.set_value(setting.pin.slot, setting.value);
        else if (setting.from < frames_) instance.post_value(setting.pin.slot, setting.value, static_cast<uint32_t>(setting.from));
    }
    // Each source tells its input what it is from where it starts.
    for (const Feed& feed : feeds_) feed.input.announce(patch_->instance(feed.pin.module), feed.pin.slot, frames_);
}

// Defined here, where Feed is a complete type; the header only declares it.
PatchRunner::~PatchRunner() = default;

void PatchRunner::write_sources(int64_t position, int32_t frames) {
    for (Feed& feed : feeds_) feed.input.write(patch_->instance(feed.pin.module).buffer(feed.pin.slot), position, frames);
}

void PatchRunner::run(const std::function<void(int64_t, int32_t)>& consume) {
    const int32_t block = patch_->block_size();
    for (int64_t position = 0; position < frames_; position += block) {
        stop_if_interrupted();
        // The last block may be short: 2500 samples in blocks of 1024 run as 1024, 1024 and 452.
        const auto frames = static_cast<int32_t>(std::min<int64_t>(block, frames_ - position));
        write_sources(position, frames);
        patch_->run(frames);
        consume(position, frames);
    }
}

const float* PatchRunner::output(int k) const {
    // at() throws std::out_of_range when the file names no k-th output; a negative k becomes a
    // huge index and throws too.
    const PatchPin& pin = file_.outputs.at(static_cast<size_t>(k));
    return patch_->instance(pin.module).buffer(pin.slot);
}

ModuleTally PatchRunner::tally(int module) const {
    const Instance& instance = patch_->instance(module);
    return {instance.process_calls(), instance.samples_processed(), instance.samples_asleep()};
}

state_type PatchRunner::connection_state(const PatchConnection& connection) const {
    return patch_->instance(connection.from.module).pin_status(connection.from.slot);
}

}  // namespace sehost::patch
