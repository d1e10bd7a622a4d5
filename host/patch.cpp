#include "patch.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <queue>
#include <set>
#include <string>

#include "patch_wiring.h"
#include "se_samples.h"

namespace host {

// One module of the patch and what it feeds: it passes the states its
// instance sends on an output on to the inputs that output feeds, and
// tells the patch's observer what arrives, sleeps and wakes.
class Patch::Link : public InstanceObserver {
public:
    Link(Patch& patch, int module, std::string id, PatchObserver* observer)
        : patch_(patch), module_(module), id_(std::move(id)), observer_(observer) {}

    void make(const PatchModule& spec, const std::vector<int32_t>& connected,
              std::vector<std::pair<int32_t, std::shared_ptr<float>>> buffers) {
        InstanceOptions options;
        options.buffer_samples = patch_.block_size_;
        options.pin_count = spec.pin_count;
        options.connected_slots = connected;
        options.slot_buffers = std::move(buffers);
        options.observer = this;
        instance_ = std::make_unique<Instance>(spec.make, options);
    }
    void feed(int32_t output, PatchPin input) {
        if (static_cast<size_t>(output) >= feeds_.size()) feeds_.resize(static_cast<size_t>(output) + 1);
        feeds_[static_cast<size_t>(output)].push_back(input);
        sent_.resize(feeds_.size());
    }

    // A state reaches the inputs only when it tells them something: a
    // module restates its output each time it hears of an input, and
    // passing every restatement on would tell module k of a chain about k
    // times. A static state stamped at a new sample is news (a new value);
    // at the same sample, the one value the next block computes is.
    void on_output_state(int32_t output, state_type state, uint32_t clock) override {
        if (output < 0 || static_cast<size_t>(output) >= feeds_.size()) return;
        Sent& last = sent_[static_cast<size_t>(output)];
        if (last.any && last.state == state && (state != STATE_STATIC || last.clock == clock)) return;
        last = {true, state, clock};
        for (const PatchPin& input : feeds_[static_cast<size_t>(output)])
            patch_.links_[static_cast<size_t>(input.module)]->instance().post_pin_state(input.slot, state, clock);
    }
    void on_event(const SeEvent& event) override {
        if (observer_ != nullptr && event.event_type == EVT_PIN_STATUS)
            observer_->on_input_state(instance_->sample_clock(), module_,
                                      static_cast<int32_t>(reinterpret_cast<intptr_t>(event.ptr_parm1)),
                                      static_cast<state_type>(event.int_parm1));
    }
    void on_handled(uint32_t clock) override {
        if (observer_ != nullptr) observer_->on_handled(clock, module_);
    }
    void on_sleep(uint32_t clock) override {
        if (observer_ != nullptr) observer_->on_sleep(clock, module_);
    }
    void on_wake(uint32_t clock) override {
        if (observer_ != nullptr) observer_->on_wake(clock, module_);
    }

    Instance& instance() { return *instance_; }
    const std::string& id() const { return id_; }

private:
    Patch& patch_;
    int module_;
    std::string id_;
    PatchObserver* observer_;
    std::unique_ptr<Instance> instance_;
    std::vector<std::vector<PatchPin>> feeds_;  // per output slot: the inputs it feeds
    struct Sent {
        bool any = false;
        state_type state = STATE_STEADY;
        uint32_t clock = 0;
    };
    std::vector<Sent> sent_;  // per output slot: the last state passed on
};

namespace {

std::string describe(const PatchSpec& spec, const PatchPin& pin) {
    return "\"" + spec.modules[static_cast<size_t>(pin.module)].id + "\" slot " + std::to_string(pin.slot);
}

}  // namespace

// Kahn's order, the patch's own order among the modules ready at once.
std::vector<int> patch_order(const PatchSpec& spec) {
    const size_t n = spec.modules.size();
    std::vector<int> waiting(n, 0);
    std::vector<std::vector<int>> feeds(n), fed_by(n);
    for (const PatchConnection& c : spec.connections) {
        feeds[static_cast<size_t>(c.from.module)].push_back(c.to.module);
        fed_by[static_cast<size_t>(c.to.module)].push_back(c.from.module);
        ++waiting[static_cast<size_t>(c.to.module)];
    }
    // The modules ready to run, the patch's first first: each is placed
    // once and each connection looked at once, whatever order the file lists them in.
    std::priority_queue<int, std::vector<int>, std::greater<int>> ready;
    for (size_t m = 0; m < n; ++m)
        if (waiting[m] == 0) ready.push(static_cast<int>(m));
    std::vector<int> order;
    std::vector<bool> placed(n, false);
    while (!ready.empty()) {
        const int m = ready.top();
        ready.pop();
        placed[static_cast<size_t>(m)] = true;
        order.push_back(m);
        for (const int next : feeds[static_cast<size_t>(m)])
            if (--waiting[static_cast<size_t>(next)] == 0) ready.push(next);
    }
    if (order.size() == n) return order;
    // Every module left is fed by another one left: walking back from any
    // of them comes round to a module already passed, and that is a cycle.
    int at = static_cast<int>(std::find(placed.begin(), placed.end(), false) - placed.begin());
    std::vector<int> walked;
    while (std::find(walked.begin(), walked.end(), at) == walked.end()) {
        walked.push_back(at);
        for (const int from : fed_by[static_cast<size_t>(at)])
            if (!placed[static_cast<size_t>(from)]) {
                at = from;
                break;
            }
    }
    std::vector<int> cycle(std::find(walked.begin(), walked.end(), at), walked.end());
    std::reverse(cycle.begin(), cycle.end());
    std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());  // from its first module
    std::string names;
    for (const int m : cycle) names += "\"" + spec.modules[static_cast<size_t>(m)].id + "\" -> ";
    throw HostError("the connections make a cycle: " + names + "\"" + spec.modules[static_cast<size_t>(cycle[0])].id + "\"");
}

Patch::Patch(const PatchSpec& spec, float rate, int32_t block_size, PatchObserver* observer,
             const std::function<void()>& checkpoint)
    : block_size_(std::max(1, block_size)), checkpoint_(checkpoint) {
    const auto check = [&checkpoint] {
        if (checkpoint) checkpoint();
    };
    const int count = static_cast<int>(spec.modules.size());
    for (const PatchConnection& c : spec.connections)
        for (const PatchPin& pin : {c.from, c.to})
            if (pin.module < 0 || pin.module >= count)
                throw HostError("a connection names module " + std::to_string(pin.module) + " of " + std::to_string(count));
    order_ = patch_order(spec);

    // One buffer per connected output, which the inputs it feeds share from open on.
    std::vector<std::vector<int32_t>> connected(static_cast<size_t>(count));
    std::vector<std::vector<std::pair<int32_t, std::shared_ptr<float>>>> buffers(static_cast<size_t>(count));
    std::map<std::pair<int, int32_t>, std::shared_ptr<float>> shared;
    for (const PatchConnection& c : spec.connections) {
        connected[static_cast<size_t>(c.from.module)].push_back(c.from.slot);
        connected[static_cast<size_t>(c.to.module)].push_back(c.to.slot);
        std::shared_ptr<float>& buffer = shared[{c.from.module, c.from.slot}];
        if (buffer == nullptr) {
            buffer = seSharedSamples(static_cast<size_t>(block_size_));
            buffers[static_cast<size_t>(c.from.module)].emplace_back(c.from.slot, buffer);
        }
        buffers[static_cast<size_t>(c.to.module)].emplace_back(c.to.slot, buffer);
    }
    for (int m = 0; m < count; ++m) {
        check();
        links_.push_back(std::make_unique<Link>(*this, m, spec.modules[static_cast<size_t>(m)].id, observer));
        links_.back()->make(spec.modules[static_cast<size_t>(m)], connected[static_cast<size_t>(m)],
                            std::move(buffers[static_cast<size_t>(m)]));
    }
    // An output's states reach what it feeds from the first one it sends, open included.
    for (const PatchConnection& c : spec.connections) links_[static_cast<size_t>(c.from.module)]->feed(c.from.slot, c.to);
    for (const int m : order_) {
        check();
        Instance& module = instance(m);
        module.set_sample_rate(rate);
        module.set_block_size(block_size_);
        module.open();
    }
    std::vector<const void*> lines;
    for (const int m : order_) {
        lines.clear();
        instance(m).hot_lines(lines);
        Running row{&instance(m), {}};
        for (size_t i = 0; i < kHotLines; ++i) row.line[i] = lines[std::min(i, lines.size() - 1)];
        running_.push_back(row);
    }
    running_count_ = running_.size();
    if (!running_.empty()) running_.resize(running_count_ + kAhead, Running{nullptr, {}});
    for (size_t k = running_count_; k < running_.size(); ++k)
        std::copy(std::begin(running_[running_count_ - 1].line), std::end(running_[running_count_ - 1].line),
                  running_[k].line);
    // Each connection is checked against the slots laid out at open.
    FedInputs fed;
    for (const PatchConnection& c : spec.connections) {
        const Ports& from = instance(c.from.module).ports();
        const Ports& to = instance(c.to.module).ports();
        if (c.from.slot < 0 || c.from.slot >= from.slots() || wire_start_fault(from.slot(c.from.slot)) != WireEndFault::none)
            throw HostError(describe(spec, c.from) + " is no audio output");
        if (c.to.slot < 0 || c.to.slot >= to.slots() || wire_end_fault(to.slot(c.to.slot)) != WireEndFault::none)
            throw HostError(describe(spec, c.to) + " is no audio input");
        if (!fed.feed(c.to)) throw HostError(describe(spec, c.to) + " is fed by two connections");
    }
}

Patch::~Patch() = default;

const std::string& Patch::id(int module) const { return links_.at(static_cast<size_t>(module))->id(); }
Instance& Patch::instance(int module) { return links_.at(static_cast<size_t>(module))->instance(); }
const Instance& Patch::instance(int module) const { return links_.at(static_cast<size_t>(module))->instance(); }

void Patch::run(int32_t samples) {
    samples = std::max(0, std::min(samples, block_size_));
    if (samples > 0) {
        // Every instance was opened with the patch's block size, so each
        // takes the block whole.
        const Running* rows = running_.data();
        for (size_t start = 0; start < running_count_; start += kCheckpointEvery) {
            // A block of a large patch takes a while: the checkpoint is asked between modules too.
            if (start > 0 && checkpoint_) checkpoint_();
            const size_t stop = std::min(running_count_, start + kCheckpointEvery);
            for (size_t k = start; k < stop; ++k) {
                // The records of the module after next, fetched while this one runs:
                // between blocks the buffers push them out of the cache.
                for (const void* line : rows[k + kAhead].line) SEEngine::prefetch(line);
                rows[k].instance->run_block(samples);
            }
        }
    }
    clock_ += static_cast<uint32_t>(samples);
}

}  // namespace host
