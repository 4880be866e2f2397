#include <gtest/gtest.h>

#include <algorithm>

#include "audio_test_support.h"
#include "engine/audio/wav_info.h"

namespace engine {
namespace {

TEST(WavInfo, ReadsFormatAndLength) {
    auto bytes = testing::MakeWav(22050, 2, 11025);
    std::string error;
    auto info = ReadWavInfo(bytes, error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->channels, 2);
    EXPECT_EQ(info->sampleRate, 22050);
    EXPECT_EQ(info->bitsPerSample, 16);
    EXPECT_EQ(info->frames, 11025u);
    EXPECT_DOUBLE_EQ(info->DurationSeconds(), 0.5);
}

TEST(WavInfo, SkipsChunksItDoesNotKnow) {
    auto bytes = testing::MakeWav(8000, 1, 800);
    // A LIST chunk of odd size (padded) between format and data.
    std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    bytes.insert(bytes.begin() + 36, list.begin(), list.end());
    std::string error;
    auto info = ReadWavInfo(bytes, error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->frames, 800u);
}

TEST(WavInfo, RefusesWhatIsNotAPlayableWav) {
    auto good = testing::MakeWav(8000, 1, 10);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "not a RIFF/WAVE file"});
    auto png = good;
    png[0] = 0x89;
    cases.push_back({"other file", png, "not a RIFF/WAVE file"});
    auto compressed = good;
    compressed[20] = 2;  // ADPCM
    cases.push_back({"compressed", compressed, "neither PCM nor float"});
    cases.push_back({"no data", std::vector<uint8_t>(good.begin(), good.begin() + 36), "no data chunk"});
    cases.push_back({"cut header", std::vector<uint8_t>(good.begin(), good.begin() + 30), "cut short"});
    // Chunks are checked against the file: a clip cut in half, or one whose data claims 4 GB, is no
    // clip the game can play as it was made.
    cases.push_back({"cut in half", std::vector<uint8_t>(good.begin(), good.end() - 10), "claims 20 bytes, but 10 follow it"});
    auto huge = good;
    std::fill_n(huge.begin() + 40, 4, 0xFF);  // the data chunk's size
    cases.push_back({"data claims 4 GB", huge, "claims 4294967295 bytes, but 20 follow it"});
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadWavInfo(c.bytes, error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
}  // namespace engine
