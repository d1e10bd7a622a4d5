/*
 * Starts a child process and waits for it against a deadline, and supplies what such a run needs
 * around it: the running program's path, numbered temporary names, the tail of a text file, and a
 * hook called as the process crashes. Each platform has its own branch, and both fill the same
 * ChildResult: started is set once the child exists, and the ending is worded from how the wait
 * came out. Both waits poll, so that the deadline and an interruption are noticed while the child
 * still runs. The name counter and the crash hook are state of the whole process.
 */
#include "process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "files.h"
#include "interrupt.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace sehost {

std::string own_executable() {
#if defined(_WIN32)
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    return narrow(std::wstring(path, length));
#else
    char path[4096];
    // readlink adds no terminating null, so the returned length bounds the string; a failure (-1)
    // gives an empty string.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
#endif
}

std::string temporary_file(const std::string& suffix) {
    // The process id keeps processes apart and the serial keeps calls apart: process 812 asking
    // twice for ".json" gets sehost-812-1.json, then sehost-812-2.json. Only a name is made; no
    // file is created.
    static int serial = 0;
#if defined(_WIN32)
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    return narrow(std::wstring(folder, length)) + "sehost-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++serial) + suffix;
#else
    // An empty TMPDIR counts as unset; otherwise the name would begin "/sehost-" and land in the
    // root folder.
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder ? folder : "/tmp") + "/sehost-" + std::to_string(getpid()) + "-" +
           std::to_string(++serial) + suffix;
#endif
}

namespace {
void (*crash_hook)() = nullptr;
#if defined(_WIN32)
LONG WINAPI on_exception(EXCEPTION_POINTERS*) {
    if (crash_hook != nullptr) crash_hook();
    // Lets the system's own handling go on, so the process still ends with the exception's code,
    // which run_child in a parent turns into a name.
    return EXCEPTION_CONTINUE_SEARCH;
}
#else
void on_signal(int signal) {
    if (crash_hook != nullptr) crash_hook();
    // The signal stays blocked while its handler runs, so this one is delivered as the handler
    // returns. Without it, a signal sent from outside would not come again and the process would
    // carry on.
    raise(signal);  // the handler was reset: the default action ends the process
}
#endif
}  // namespace

void set_crash_hook(void (*hook)()) {
    crash_hook = hook;
#if defined(_WIN32)
    SetUnhandledExceptionFilter(on_exception);
#else
    struct sigaction action {};
    action.sa_handler = on_signal;
    // The default action is restored before the handler is entered, so the same fault inside the
    // hook ends the process instead of calling the hook again.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
#endif
}

namespace {
#if defined(_WIN32)
// An empty name means the code is no known exception; run_child then counts the ending as an
// ordinary exit.
std::string exception_name(DWORD code) {
    switch (code) {
    case 0xC0000005: return "access violation";
    case 0xC0000094: return "integer division by zero";
    case 0xC000008E: return "floating-point division by zero";
    case 0xC0000090: return "invalid floating-point operation";
    case 0xC0000091: return "floating-point overflow";
    case 0xC0000093: return "floating-point underflow";
    case 0xC000008F: return "inexact floating-point result";
    case 0xC00002B4: return "floating-point trap (SSE)";
    case 0xC00002B5: return "floating-point trap";
    case 0xC00000FD: return "stack overflow";
    case 0xC000001D: return "illegal instruction";
    case 0x80000003: return "breakpoint";
    case 0xC0000409: return "stack buffer overrun / abort";
    default: return "";
    }
}

std::string quote(const std::string& arg) {
    // An empty argument must be quoted too, or it would vanish from the command line and shift
    // those after it.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}
#endif
}  // namespace

ChildResult run_child(const std::vector<std::string>& args, double timeout_seconds, const std::string& output_file) {
    ChildResult result;
#if defined(_WIN32)
    std::string command;
    for (const std::string& arg : args) command += (command.empty() ? "" : " ") + quote(arg);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE output = INVALID_HANDLE_VALUE;
    if (!output_file.empty()) {
        // The handle must be inheritable, and CreateProcessW below told to pass handles on; the
        // child can write to the file only with both.
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        output = CreateFileW(widen(output_file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (output != INVALID_HANDLE_VALUE) {
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = output;
            startup.hStdError = output;
            startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        }
    }
    PROCESS_INFORMATION process{};
    std::wstring line = widen(command);
    // CreateProcessW may modify the command line it is given, so it gets a writable buffer with
    // its own terminator.
    line.push_back(L'\0');
    const BOOL created = CreateProcessW(nullptr, line.data(), nullptr, nullptr, output != INVALID_HANDLE_VALUE, 0,
                                        nullptr, nullptr, &startup, &process);
    // The child has its own inherited copy, so the parent's is closed whether or not the start
    // succeeded.
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (!created) return result;
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    for (;;) {
        // Waits up to 20 ms a turn: the child's end is noticed at once, the deadline and an
        // interruption within about that time.
        if (WaitForSingleObject(process.hProcess, 20) != WAIT_TIMEOUT) break;
        const char* stop = interruption();
        if (std::chrono::steady_clock::now() > deadline || stop != nullptr) {
            TerminateProcess(process.hProcess, 1);
            // TerminateProcess only asks for the end; this wait makes sure the process is gone
            // before its exit code is read.
            WaitForSingleObject(process.hProcess, INFINITE);
            result.timed_out = true;
            result.ending = stop != nullptr ? std::string("interrupted (") + stop + ")"
                                            : "no answer within " + std::to_string(static_cast<int>(timeout_seconds)) + " s";
            break;
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // As an int, 0xC0000005 becomes -1073741819; the unsigned code is what the name and the text
    // below are made from.
    result.exit_code = static_cast<int>(code);
    const std::string name = exception_name(code);
    result.exited = name.empty();
    if (!result.timed_out) {
        char text[32];
        std::snprintf(text, sizeof text, "%#010lx", static_cast<unsigned long>(code));
        result.ending = result.exited ? "exit status " + std::to_string(code)
                                      : std::string("exception ") + text + " (" + name + ")";
    }
#else
    std::vector<char*> argv;
    // Built before the fork, so the child allocates nothing before execvp. The pointers refer to
    // the strings in args, which must stay unchanged until then.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        const int sink = output_file.empty() ? open("/dev/null", O_WRONLY)
                                             : open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (sink >= 0) {
            dup2(sink, STDOUT_FILENO);
            dup2(sink, STDERR_FILENO);
        }
        // execvp returns only when it fails. _exit then leaves without running the parent's exit
        // handlers or flushing its copied stdio buffers, and the parent sees a started child with
        // "exit status 127".
        execvp(argv[0], argv.data());
        _exit(127);
    }
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    int status = 0;
    // With WNOHANG the answer is 0 for as long as the child runs.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const char* stop = interruption();
        if (std::chrono::steady_clock::now() > deadline || stop != nullptr) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends soon; it also reaps the child,
            // which would otherwise stay a zombie.
            waitpid(pid, &status, 0);
            result.timed_out = true;
            result.ending = stop != nullptr ? std::string("interrupted (") + stop + ")"
                                            : "no answer within " + std::to_string(static_cast<int>(timeout_seconds)) + " s";
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exit_code = WEXITSTATUS(status);
        result.ending = "exit status " + std::to_string(result.exit_code);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        // The abbreviation comes without its prefix ("SEGV") and is null for an unknown number.
        const char* name = sigabbrev_np(result.signal);
        result.ending = std::string("signal SIG") + (name != nullptr ? name : "?") + " (" + strsignal(result.signal) + ")";
    }
#endif
    return result;
}

}  // namespace sehost

namespace sehost {

std::string last_lines(const std::string& path, size_t lines) {
    std::FILE* file = open_file(path, "rb");
    if (file == nullptr) return "";
    std::string text;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        text.append(chunk, got);
        // Only the last 65536 bytes are held, however much the child printed; the first line kept
        // may therefore lack its beginning.
        if (text.size() > 65536) text.erase(0, text.size() - 65536);
    }
    std::fclose(file);
    std::vector<std::string> kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // Blank lines are dropped before counting, so they use up none of the lines asked for.
        if (!line.empty()) kept.push_back(line.size() > 300 ? line.substr(0, 300) + "..." : line);
        start = end + 1;
    }
    std::string out;
    // With 10 lines kept and 6 wanted this starts at 4; with fewer than wanted it starts at 0, as
    // the unsigned subtraction would wrap.
    for (size_t i = kept.size() > lines ? kept.size() - lines : 0; i < kept.size(); ++i)
        out += (out.empty() ? "" : "; ") + kept[i];
    return out;
}

}  // namespace sehost
