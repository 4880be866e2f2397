#pragma once
// What the engine needs to know about a WAV clip without decoding it: its
// format and how long it plays.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace engine {

struct WavInfo {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    /// Sample frames (one sample per channel) in the data chunk.
    uint64_t frames = 0;
    /// Playing time in seconds.
    double DurationSeconds() const { return sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0.0; }
};

/// Reads the RIFF/WAVE header of a clip; nullopt with `error` set when it is not a PCM or float WAV.
std::optional<WavInfo> ReadWavInfo(std::span<const uint8_t> bytes, std::string& error);

}  // namespace engine
