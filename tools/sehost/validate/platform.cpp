/*
 * Provides page-guarded sample buffers, a count of heap bytes in use and a snapshot of the
 * floating-point control registers, with the code for each picked at compile time by operating
 * system, C library, processor and sanitizer. The functions share no state. A caller can compare
 * two counts or two snapshots taken around some work to see what it changed.
 */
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
    // Rounds the bytes up to whole pages, then adds a guard page at each end: with 4096-byte
    // pages, 1025 samples are 4100 bytes, so 2 data pages and 4 in all.
    const size_t data_pages = (bytes + page - 1) / page;
    const size_t total = (data_pages + 2) * page;
#if defined(_WIN32)
    auto* base = static_cast<char*>(VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (base == nullptr) throw std::bad_alloc();
    DWORD old;
    VirtualProtect(base, page, PAGE_NOACCESS, &old);
    VirtualProtect(base + total - page, page, PAGE_NOACCESS, &old);
    // The pointer handed out is not the start of the mapping, so the deleter ignores its argument
    // and frees from the captured base.
    auto release = [base](float*) { VirtualFree(base, 0, MEM_RELEASE); };
#else
    auto* base = static_cast<char*>(mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base == MAP_FAILED) throw std::bad_alloc();
    mprotect(base, page, PROT_NONE);
    mprotect(base + total - page, page, PROT_NONE);
    auto release = [base, total](float*) { munmap(base, total); };
#endif
    // The chosen end lies flush against its guard page and any slack of a partial page falls on
    // the other side. Those 4100 bytes in 8192 start 4092 bytes into the data pages when at_end is
    // set.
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
        // The lock keeps other threads from altering the heap during the walk, which a null lpData
        // starts at the first block. A heap that cannot be locked is left out of the sum.
        if (!HeapLock(heaps[i])) continue;
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
#elif defined(__GLIBC__)
    // uordblks covers blocks in use inside the arenas, hblkhd the large ones mapped on their own,
    // so the total needs both.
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

// "MXCSR 0x1f80", and on 32-bit x86, where it is read, ", x87 control word 0x037f".
std::string describe(const FpEnvironment& env) {
    char text[64];
#if defined(__i386__)
    std::snprintf(text, sizeof text, "MXCSR 0x%04x, x87 control word 0x%04x", static_cast<unsigned>(env.mxcsr),
                  static_cast<unsigned>(env.x87));
#else
    std::snprintf(text, sizeof text, "MXCSR 0x%04x", static_cast<unsigned>(env.mxcsr));
#endif
    return text;
}

}  // namespace sehost::validate
