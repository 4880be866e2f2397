/*
 * Walks the chunks of a RIFF/WAVE file held in memory until it meets the sample data, and works
 * out the frame count from that chunk's size without decoding samples. Format fields are gathered
 * on the way, so the format chunk has to come before the data. The byte helpers check no bounds;
 * ReadWavInfo tests the length before it calls them.
 */
#include "engine/audio/wav_info.h"


namespace engine {

namespace {
// Little-endian. Each byte is widened first, because a top byte of 0x80 or more shifted by 24
// would reach the sign bit of an int.
uint32_t U32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
bool Tag(std::span<const uint8_t> b, size_t at, const char* tag) {
    return b[at] == tag[0] && b[at + 1] == tag[1] && b[at + 2] == tag[2] && b[at + 3] == tag[3];
}
}  // namespace

std::optional<WavInfo> ReadWavInfo(std::span<const uint8_t> bytes, std::string& error) {
    if (bytes.size() < 12 || !Tag(bytes, 0, "RIFF") || !Tag(bytes, 8, "WAVE")) {
        error = "not a RIFF/WAVE file";
        return std::nullopt;
    }
    WavInfo info;
    int format = 0, blockAlign = 0;
    bool haveFormat = false;
    size_t at = 12;
    // Fewer than 8 bytes left cannot hold a chunk header, so they end the walk.
    while (at + 8 <= bytes.size()) {
        uint32_t size = U32(bytes, at + 4);
        size_t body = at + 8;
        // A chunk that runs past the end of the file is a clip cut short (or a header that lies):
        // what is there is not the clip as it was made.
        if (size > bytes.size() - body) {
            error = "the \"" + std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(at + 4)) +
                    "\" chunk claims " + std::to_string(size) + " bytes, but " + std::to_string(bytes.size() - body) +
                    " follow it: the file is cut short";
            return std::nullopt;
        }
        if (Tag(bytes, at, "fmt ")) {
            if (size < 16 || body + 16 > bytes.size()) {
                error = "format chunk is cut short";
                return std::nullopt;
            }
            format = U16(bytes, body);
            info.channels = U16(bytes, body + 2);
            info.sampleRate = static_cast<int>(U32(bytes, body + 4));
            blockAlign = U16(bytes, body + 12);
            info.bitsPerSample = U16(bytes, body + 14);
            // 0xFFFE marks the extensible layout, whose real format code opens the subformat field
            // at offset 24, hence the 26 bytes.
            if (format == 0xFFFE && size >= 26 && body + 26 <= bytes.size()) format = U16(bytes, body + 24);
            haveFormat = true;
        } else if (Tag(bytes, at, "data")) {
            if (!haveFormat) {
                error = "data chunk before the format chunk";
                return std::nullopt;
            }
            if (format != 1 && format != 3) {
                error = "format " + std::to_string(format) + " is neither PCM nor float";
                return std::nullopt;
            }
            // A zero block size would divide by zero below; a rate above INT_MAX turns negative in
            // the cast and is refused here too.
            if (blockAlign <= 0 || info.sampleRate <= 0 || info.channels <= 0) {
                error = "format chunk has zero channels, rate or block size";
                return std::nullopt;
            }
            // 176400 bytes in blocks of 4 make 44100 frames; a partial last block is dropped.
            info.frames = size / static_cast<uint64_t>(blockAlign);
            return info;
        }
        at = body + size + (size & 1);  // chunks are padded to even sizes
    }
    error = haveFormat ? "no data chunk" : "no format chunk";
    return std::nullopt;
}

}  // namespace engine
