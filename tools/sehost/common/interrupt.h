// Interruption: the signal handlers (console handler on Windows) only raise
// a flag; long jobs poll it between blocks, stop, clean up what they wrote
// and leave with kExitInterrupted.
#pragma once

namespace sehost {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (Ctrl-C, Ctrl-Break
// and console close on Windows). Once per program.
void watch_for_interruption();

// The name of the signal that arrived ("SIGINT", ...), or null while none has.
const char* interruption();

// Throws Interrupted when a signal has arrived.
void stop_if_interrupted();

// For tests: behave as if `name` had arrived (null clears).
void simulate_interruption(const char* name);

}  // namespace sehost
