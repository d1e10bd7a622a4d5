// A CLAP host for the tests, through the format's C interface only: loads
// a plug-in's binary (or takes an entry linked into the program), makes its
// plug-in, and hands it buffers, parameter events and state streams as a
// DAW does. One mono channel per audio port.
#pragma once

#include <clap/clap.h>

#include "shared_library.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace claptest {

// A plug-in's binary, loaded and entered; left when it goes.
struct Library {
    // With a linked entry `binary` stays null, so error() returns an empty string, and init is
    // still called, with an empty path.
    explicit Library(const clap_plugin_entry_t* linked) : entry(linked) { start(""); }
    explicit Library(const char* path) : binary(std::make_unique<setest::SharedLibrary>(path)) {
        // A library that did not load, or one without this symbol, gives null here. start() then
        // returns at once, `factory` stays null and Plugin's constructor stops before it creates
        // anything.
        entry = binary->symbol<const clap_plugin_entry_t*>("clap_entry");
        start(path);
    }
    ~Library() {
        // This body runs before the members are destroyed, so deinit is called while `binary`
        // still keeps the plug-in's code loaded. Plugins made from this library must be gone by
        // then.
        if (entry != nullptr && factory != nullptr) entry->deinit();
    }
    void start(const char* path) {
        if (entry == nullptr || !entry->init(path)) return;
        factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    }
    std::string error() const { return binary != nullptr ? binary->error() : std::string(); }

    std::unique_ptr<setest::SharedLibrary> binary;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
};

// An event list: parameter values at their samples, in the order added.
struct Events {
    std::vector<clap_event_param_value_t> values;
    void add(clap_id id, uint32_t time, double value, uint16_t space = CLAP_CORE_EVENT_SPACE_ID) {
        clap_event_param_value_t e{};
        // Fields in order: size, time, space, type, flags. The time counts from the start of the
        // block handed to process(), not from the start of the run.
        e.header = {sizeof e, time, space, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        // In CLAP, -1 is the wildcard for note, port, channel and key, so the value addresses the
        // parameter as a whole rather than one voice.
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        values.push_back(e);
    }
    // CLAP wants a block's events in time order, and add() does not sort. The sort is stable, so
    // values at the same sample keep the order they were added: times 64, 0, 64 become 0, then the
    // first 64, then the second.
    void sortByTime() {
        std::stable_sort(values.begin(), values.end(),
                         [](const clap_event_param_value_t& a, const clap_event_param_value_t& b) { return a.header.time < b.header.time; });
    }
    clap_input_events_t list() const {
        // The C interface takes plain function pointers, so these lambdas capture nothing and find
        // the object again through ctx. The list holds a pointer, not a copy: this Events must
        // outlive it.
        return {const_cast<Events*>(this), [](const clap_input_events_t* l) { return static_cast<uint32_t>(of(l)->values.size()); },
                [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
                    // The header is the first member of the event, so the plug-in can cast this
                    // pointer back to the full parameter event once it has read the type.
                    return i < of(l)->values.size() ? &of(l)->values[i].header : nullptr;
                }};
    }
    static const Events* of(const clap_input_events_t* l) { return static_cast<const Events*>(l->ctx); }
};

// What a plug-in sends back: parameter values at their samples.
struct Sent {
    std::vector<clap_event_param_value_t> values;
    clap_output_events_t list() {
        return {this, [](const clap_output_events_t* l, const clap_event_header_t* e) {
                    // Type and size are checked before the cast, so a shorter event is not read
                    // past its end. Other event types are dropped, yet still reported as accepted.
                    if (e->type == CLAP_EVENT_PARAM_VALUE && e->size >= sizeof(clap_event_param_value_t))
                        static_cast<Sent*>(l->ctx)->values.push_back(*reinterpret_cast<const clap_event_param_value_t*>(e));
                    return true;
                }};
    }
};

// One plug-in, initialised and activated, with buffers per audio port.
struct Plugin {
    Plugin(const Library& library, uint32_t longest = 4096, double rate = 44100.0) {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "tests";
        host.vendor = host.url = "";
        host.version = "1";
        host.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };
        host.request_restart = host.request_process = host.request_callback = [](const clap_host_t*) {};
        if (library.factory == nullptr || library.factory->get_plugin_count(library.factory) != 1) return;
        const clap_plugin_descriptor_t* d = library.factory->get_plugin_descriptor(library.factory, 0);
        // The plug-in is given the address of the member `host`, so this object must stay where it
        // is while the plug-in lives. That is one reason copying is deleted; a second destroy() of
        // the same plug-in is another.
        plugin = library.factory->create_plugin(library.factory, &host, d->id);
        if (plugin == nullptr || !plugin->init(plugin)) return;
        ports = static_cast<const clap_plugin_audio_ports_t*>(plugin->get_extension(plugin, CLAP_EXT_AUDIO_PORTS));
        params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        state_ext = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
        // Audio ports and state are required, parameters are not: value() copes with a null
        // `params`. An early return here leaves ready() false, and the destructor still destroys
        // the plug-in.
        if (ports == nullptr || state_ext == nullptr) return;
        // This makes one empty vector per port. The test must size and fill them before process(),
        // which indexes into them without a check.
        inputs.resize(ports->count(plugin, true));
        outputs.resize(ports->count(plugin, false));
        // The plug-in is promised blocks of 1 to `longest` frames, so the `samples` given to
        // process() must stay in that range.
        active = plugin->activate(plugin, rate, 1, longest) && plugin->start_processing(plugin);
    }
    ~Plugin() {
        if (plugin == nullptr) return;
        // Teardown mirrors the set-up: processing stops, then the plug-in is deactivated, then
        // destroyed.
        if (active) {
            plugin->stop_processing(plugin);
            plugin->deactivate(plugin);
        }
        plugin->destroy(plugin);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    bool ready() const { return active; }

    // One call over samples [from, from + samples) of the inputs and
    // outputs; an input marked constant carries that in its mask.
    clap_process_status process(int32_t from, int32_t samples, const Events* events = nullptr, Sent* sent = nullptr,
                                const std::vector<bool>& constant = {}) {
        // The buffers below store the addresses of these elements, so both vectors get their full
        // size first and must not grow before the call returns.
        std::vector<float*> in(inputs.size()), out(outputs.size());
        std::vector<clap_audio_buffer_t> in_buffers(inputs.size()), out_buffers(outputs.size());
        for (size_t b = 0; b < inputs.size(); ++b) {
            // With `from` 256 and `samples` 64 the plug-in sees elements 256 to 319 as its frames
            // 0 to 63, so the port's vector needs at least 320 elements.
            in[b] = inputs[b].data() + from;
            // Bit 0 of the mask stands for the port's single channel. Ports past the end of
            // `constant` count as not constant.
            in_buffers[b] = {&in[b], nullptr, 1, 0, b < constant.size() && constant[b] ? 1u : 0u};
        }
        for (size_t b = 0; b < outputs.size(); ++b) {
            out[b] = outputs[b].data() + from;
            out_buffers[b] = {&out[b], nullptr, 1, 0, 0};
        }
        // `none` and `ignored` are named locals because the lists point at them during the process
        // call.
        const Events none;
        const clap_input_events_t in_events = (events != nullptr ? *events : none).list();
        Sent ignored;
        const clap_output_events_t out_events = (sent != nullptr ? *sent : ignored).list();
        clap_process_t p{};
        // In CLAP, -1 says that no steady sample time is available. The transport stays null from
        // the zero initialisation.
        p.steady_time = -1;
        p.frames_count = static_cast<uint32_t>(samples);
        p.audio_inputs = in_buffers.data();
        p.audio_outputs = out_buffers.data();
        p.audio_inputs_count = static_cast<uint32_t>(in_buffers.size());
        p.audio_outputs_count = static_cast<uint32_t>(out_buffers.size());
        p.in_events = &in_events;
        p.out_events = &out_events;
        const clap_process_status status = plugin->process(plugin, &p);
        constant_masks.clear();
        // The output masks went in as 0, so a set bit here was written by the plug-in during this
        // call.
        for (const clap_audio_buffer_t& b : out_buffers) constant_masks.push_back(b.constant_mask);
        return status;
    }

    std::vector<uint8_t> state() const {
        struct Out {
            std::vector<uint8_t> bytes;
        } out;
        const clap_ostream_t stream{&out, [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
                                        auto* o = static_cast<Out*>(s->ctx);
                                        const auto* bytes = static_cast<const uint8_t*>(data);
                                        // A plug-in may save in several writes; they are appended
                                        // in order, and each is reported as fully written.
                                        o->bytes.insert(o->bytes.end(), bytes, bytes + size);
                                        return static_cast<int64_t>(size);
                                    }};
        // A failed save gives an empty vector, the same result as a successful save that wrote
        // nothing.
        return state_ext->save(plugin, &stream) ? out.bytes : std::vector<uint8_t>{};
    }
    // Loads a blob handed over `chunk` bytes at a time.
    bool setState(const std::vector<uint8_t>& blob, size_t chunk = 4096) {
        struct In {
            const std::vector<uint8_t>* bytes;
            size_t at, chunk;
        } in{&blob, 0, chunk};
        const clap_istream_t stream{&in, [](const clap_istream_t* s, void* data, uint64_t size) -> int64_t {
                                        auto* i = static_cast<In*>(s->ctx);
                                        // The smallest of what is asked, the chunk and what is
                                        // left. A 10-byte blob with chunk 4, read in large
                                        // requests, arrives as 4, 4 and 2 bytes, then 0, which
                                        // CLAP reads as the end of the stream. A chunk of 0 would
                                        // therefore end it at once.
                                        const size_t n = std::min<size_t>({size, i->chunk, i->bytes->size() - i->at});
                                        if (n > 0) std::memcpy(data, i->bytes->data() + i->at, n);
                                        i->at += n;
                                        return static_cast<int64_t>(n);
                                    }};
        return state_ext->load(plugin, &stream);
    }
    double value(clap_id id) const {
        double v = 0.0;
        // -12345.0 marks a value that could not be read, either because the plug-in has no
        // parameter extension or because it refused the id.
        return params != nullptr && params->get_value(plugin, id, &v) ? v : -12345.0;
    }

    clap_host_t host{};
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_audio_ports_t* ports = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state_ext = nullptr;
    bool active = false;
    std::vector<std::vector<float>> inputs, outputs;  // per port, the whole run
    std::vector<uint64_t> constant_masks;             // per output, after the last call
};

}  // namespace claptest
