/*
 * Writes a WAV front to back to a stream, without ever seeking. The constructor fixes the sample
 * layout and sends the header, each write converts one block of interleaved floats into block_ and
 * sends it, and finish flushes. The header therefore goes out before any sample, and finish must
 * come last for a late write error to be noticed. Failures are thrown as HostError.
 */
#include "wav_stream.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "common/files.h"
#include "common/host_library.h"

namespace sehost::render {
namespace {

void little_endian(std::vector<unsigned char>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

WavStream::WavStream(std::FILE* stream, const std::string& format, int channels, int rate)
    : stream_(stream), channels_(channels) {
    integer_ = format.rfind("pcm", 0) == 0;
    // "float", "pcm32" and any name not listed fall to 32 bits; integer_ tells float from integer.
    bits_ = format == "float64" ? 64 : format == "pcm8" ? 8 : format == "pcm16" ? 16 : format == "pcm24" ? 24 : 32;
    const int frame_bytes = channels * bits_ / 8;
    std::vector<unsigned char> header;
    auto text = [&](const char* four) { header.insert(header.end(), four, four + 4); };
    text("RIFF");
    little_endian(header, 0xFFFFFFFFu, 4);
    text("WAVE");
    text("fmt ");
    little_endian(header, 16, 4);
    little_endian(header, integer_ ? 1 : 3, 2);  // PCM, or IEEE float
    little_endian(header, static_cast<uint64_t>(channels), 2);
    little_endian(header, static_cast<uint64_t>(rate), 4);
    // Bytes a second: 16-bit stereo at 48000 Hz has 4 bytes a frame, so 192000.
    little_endian(header, static_cast<uint64_t>(rate) * static_cast<uint64_t>(frame_bytes), 4);
    little_endian(header, static_cast<uint64_t>(frame_bytes), 2);
    little_endian(header, static_cast<uint64_t>(bits_), 2);
    text("data");
    little_endian(header, 0xFFFFFFFFu, 4);
    put(header.data(), header.size());
}

void WavStream::write(const float* interleaved, int32_t frames) {
    const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels_);
    block_.clear();
    block_.reserve(count * static_cast<size_t>(bits_ / 8));
    for (size_t i = 0; i < count; ++i) {
        const float x = interleaved[i];
        if (!integer_) {
            if (bits_ == 32) {
                uint32_t bits;
                std::memcpy(&bits, &x, 4);
                little_endian(block_, bits, 4);
            } else {
                const double wide = x;
                uint64_t bits;
                std::memcpy(&bits, &wide, 8);
                little_endian(block_, bits, 8);
            }
            continue;
        }
        // As libsndfile converts for a file: to 32 bits, clipped, rounded;
        // then the top `bits` of them (an arithmetic shift, rounding down).
        const double scaled = x != x ? 0.0 : static_cast<double>(x) * 2147483648.0;
        // Limited before the conversion, since lrint returns a long, which has 32 bits on Windows.
        // 1.0 scales to 2147483648, one past the largest value, and becomes 2147483647.
        const int64_t word = scaled >= 2147483647.0 ? INT64_C(2147483647)
                             : scaled <= -2147483648.0 ? INT64_C(-2147483648)
                                                       : static_cast<int64_t>(std::lrint(scaled));
        // For pcm16, 0.5 gives 1073741824 >> 16 = 16384, and 1.0 gives 32767.
        const int64_t value = word >> (32 - bits_);
        // WAV stores 8-bit samples unsigned, so silence is 128 and the range -128 to 127 becomes 0
        // to 255.
        little_endian(block_, static_cast<uint64_t>(bits_ == 8 ? value + 128 : value), bits_ / 8);
    }
    put(block_.data(), block_.size());
}

void WavStream::finish() {
    // Buffered bytes may fail only now. The stream stays open.
    if (std::fflush(stream_) != 0) throw HostError("standard output: cannot write (" + error_text(errno) + ")");
}

void WavStream::put(const void* data, size_t bytes) {
    if (std::fwrite(data, 1, bytes, stream_) != bytes)
        throw HostError("standard output: cannot write (" + error_text(errno) + ")");
}

}  // namespace sehost::render
