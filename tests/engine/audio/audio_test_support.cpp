/*
 * Makes sound files for the audio tests, so that they know each clip's exact length. MakeWav
 * builds a whole WAV file in memory, and MakeSoundContent writes one per clip into a content
 * folder.
 */
#include "audio_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace engine::testing {

std::vector<uint8_t> MakeWav(int sampleRate, int channels, uint32_t frames) {
    std::vector<uint8_t> out;
    // Writes the lowest byte first, as WAV requires, whatever the machine's own byte order: 16
    // becomes 16, 0, 0, 0.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    const uint32_t dataBytes = frames * static_cast<uint32_t>(channels) * 2;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header counts as 36.
    u32(36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(sampleRate));
    u32(static_cast<uint32_t>(sampleRate * channels * 2));
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(dataBytes);
    for (uint32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            u16(static_cast<uint16_t>(static_cast<int16_t>(1000 * std::sin(f * 0.05))));
    return out;
}

std::filesystem::path MakeSoundContent(const std::string& folderName,
                                       const std::vector<std::pair<std::string, double>>& clips) {
    std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / folderName;
    // Deletes what an earlier call with the same name made, so tests that may run at once need
    // different names.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "sounds");
    for (const auto& [name, seconds] : clips) {
        // Rounds to whole frames: 0.05 s is 1102.5 frames and becomes 1103.
        auto bytes = MakeWav(22050, 1, static_cast<uint32_t>(std::lround(seconds * 22050)));
        std::ofstream(root / "sounds" / (name + ".wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return root;
}

}  // namespace engine::testing
