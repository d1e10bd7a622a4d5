// A WAV file written to a stream that cannot seek (standard output into a
// pipe): its size fields say "unknown" (0xFFFFFFFF), as sox writes one, and
// the samples follow as they come.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sehost::render {

class WavStream {
public:
    // format: "float", "float64", "pcm8", "pcm16", "pcm24" or "pcm32"; writes the header.
    WavStream(std::FILE* stream, const std::string& format, int channels, int rate);
    // Interleaved frames; integer formats are clipped at full scale (NaN becomes 0).
    void write(const float* interleaved, int32_t frames);
    void finish();

private:
    void put(const void* data, size_t bytes);
    std::FILE* stream_;
    int bits_;
    bool integer_;
    int channels_;
    std::vector<unsigned char> block_;
};

}  // namespace sehost::render
