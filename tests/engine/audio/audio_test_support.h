#pragma once
// Sound clips made by the tests themselves: a content folder with WAV files of known lengths.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine::testing {

/// A 16-bit PCM WAV of `frames` sample frames of a quiet tone.
std::vector<uint8_t> MakeWav(int sampleRate, int channels, uint32_t frames);

/// A fresh content folder holding sounds/<name>.wav for each (name, seconds) at 22050 Hz mono.
std::filesystem::path MakeSoundContent(const std::string& folderName,
                                       const std::vector<std::pair<std::string, double>>& clips);

}  // namespace engine::testing
