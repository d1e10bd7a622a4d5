#include "platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SE_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SE_SANITIZER_HEAP 1
#endif
#endif
#ifdef SE_SANITIZER_HEAP
// The sanitizer runtime's count of bytes its allocator has handed out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace sehost::validate {

std::shared_ptr<float> guarded_samples(size_t samples, bool at_end) {
    const size_t bytes = samples * sizeof(float);
#if defined(_WIN32)
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
#else
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
    const size_t data_pages = (bytes + page - 1) / page;
    const size_t total = (data_pages + 2) * page;
#if defined(_WIN32)
    auto* base = static_cast<char*>(VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (base == nullptr) throw std::bad_alloc();
    DWORD old;
    VirtualProtect(base, page, PAGE_NOACCESS, &old);
    VirtualProtect(base + total - page, page, PAGE_NOACCESS, &old);
    auto release = [base](float*) { VirtualFree(base, 0, MEM_RELEASE); };
#else
    auto* base = static_cast<char*>(mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base == MAP_FAILED) throw std::bad_alloc();
    mprotect(base, page, PROT_NONE);
    mprotect(base + total - page, page, PROT_NONE);
    auto release = [base, total](float*) { munmap(base, total); };
#endif
    char* data = at_end ? base + total - page - bytes : base + page;
    return std::shared_ptr<float>(reinterpret_cast<float*>(data), release);
}

int64_t heap_bytes_in_use() {
#if defined(SE_SANITIZER_HEAP)
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#elif defined(_WIN32)
    int64_t total = 0;
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    for (DWORD i = 0; i < count && i < 64; ++i) {
        PROCESS_HEAP_ENTRY entry;
        entry.lpData = nullptr;
        if (!HeapLock(heaps[i])) continue;
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

FpEnvironment read_fp_environment() {
    FpEnvironment env;
#if defined(__i386__) || defined(__x86_64__)
    // The control bits only (DAZ, exception masks, rounding, flush-to-zero);
    // bits 0-5 are sticky exception flags that any arithmetic may raise.
    env.mxcsr = _mm_getcsr() & 0xFFC0u;
#endif
#if defined(__i386__)
    uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    env.x87 = word;
#endif
    return env;
}

std::string describe(const FpEnvironment& env) {
    char text[64];
    std::snprintf(text, sizeof text, "MXCSR %#06x, x87 control word %#06x", static_cast<unsigned>(env.mxcsr),
                  static_cast<unsigned>(env.x87));
    return text;
}

std::string own_executable() {
#if defined(_WIN32)
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, length);
#else
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
#endif
}

std::string temporary_file(const std::string& suffix) {
    static int serial = 0;
#if defined(_WIN32)
    char folder[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    return std::string(folder, length) + "sehost-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++serial) + suffix;
#else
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
    return EXCEPTION_CONTINUE_SEARCH;
}
#else
void on_signal(int signal) {
    if (crash_hook != nullptr) crash_hook();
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
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
#endif
}

bool stdout_is_terminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

namespace {
#if defined(_WIN32)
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

ChildResult run_child(const std::vector<std::string>& args, double timeout_seconds) {
    ChildResult result;
#if defined(_WIN32)
    std::string command;
    for (const std::string& arg : args) command += (command.empty() ? "" : " ") + quote(arg);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return result;
    result.started = true;
    const DWORD waited = WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeout_seconds * 1000));
    if (waited == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        result.timed_out = true;
        result.ending = "no answer within " + std::to_string(static_cast<int>(timeout_seconds)) + " s";
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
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
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timed_out = true;
            result.ending = "no answer within " + std::to_string(static_cast<int>(timeout_seconds)) + " s";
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
        const char* name = sigabbrev_np(result.signal);
        result.ending = std::string("signal SIG") + (name != nullptr ? name : "?") + " (" + strsignal(result.signal) + ")";
    }
#endif
    return result;
}

}  // namespace sehost::validate
