// Sample buffers a host or a face owns (a control's held value, an output
// of its own, silence) start on a cache line, as a host's usually do: a
// module's widest load (512 bits) then never straddles two lines, which
// would cost it a split load on every vector.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

template <class T>
struct SECacheLineAllocator {
    using value_type = T;
    static constexpr std::size_t kLine = 64;  // bytes, on the processors this runs on
    SECacheLineAllocator() = default;
    template <class U>
    SECacheLineAllocator(const SECacheLineAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(kLine))); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t(kLine)); }
    bool operator==(const SECacheLineAllocator&) const { return true; }
    bool operator!=(const SECacheLineAllocator&) const { return false; }
};

using SESamples = std::vector<float, SECacheLineAllocator<float>>;

// A buffer of `samples` zeroed floats on a cache line of its own, shared by
// whoever holds it (a host's pin buffer, or one a patch's output and the
// inputs it feeds share), released with the last holder.
inline std::shared_ptr<float> seSharedSamples(std::size_t samples) {
    constexpr std::align_val_t kLine{SECacheLineAllocator<float>::kLine};
    float* at = static_cast<float*>(::operator new[](samples * sizeof(float), kLine));
    std::fill(at, at + samples, 0.0f);
    return std::shared_ptr<float>(at, [](float* p) { ::operator delete[](p, kLine); });
}
