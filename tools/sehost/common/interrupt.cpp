#include "interrupt.h"

#include <atomic>
#include <csignal>
#include <string>

#include "exit_status.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace sehost {
namespace {

// Set from a handler: a lock-free atomic, written once per signal.
std::atomic<const char*> arrived{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

#if defined(_WIN32)
BOOL WINAPI on_console(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT: arrived = "Ctrl-C"; return TRUE;
    case CTRL_BREAK_EVENT: arrived = "Ctrl-Break"; return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        arrived = "console closed";
        // The system ends the process when this handler returns: give the job time to clean up.
        Sleep(4000);
        return TRUE;
    default: return FALSE;
    }
}
#endif

extern "C" void on_signal(int signal) {
    arrived = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

}  // namespace

void watch_for_interruption() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(on_console, TRUE);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
#else
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
#endif
}

const char* interruption() { return arrived.load(); }

void stop_if_interrupted() {
    if (const char* name = arrived.load()) throw Interrupted(std::string("interrupted (") + name + ")");
}

void simulate_interruption(const char* name) { arrived = name; }

}  // namespace sehost
