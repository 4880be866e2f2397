#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <fstream>

#include "audio_test_support.h"
#include "engine/audio/silent_audio_backend.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/sdl_gles/sdl_audio_backend.h"

namespace engine {
namespace {

EngineOptions Options(const char* name) {
    EngineOptions o;
    o.contentDir = testing::MakeSoundContent(name, {{"half", 0.5}});
    o.dataDir = ::testing::TempDir() + "/" + name + "_data";
    return o;
}

TEST(SdlAudio, NoSoundDeviceFallsBackToSilenceWithOneLogLine) {
    // The driver SDL would pick where there is no sound card fails like this one.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    Engine e(Options("sdl_audio_fallback"));
    ScopedLogCapture log;
    auto backend = CreateSdlAudioBackend(e);
    ASSERT_NE(dynamic_cast<SilentAudioBackend*>(backend.get()), nullptr);
    ASSERT_EQ(log.sink().Lines().size(), 1u);
    EXPECT_TRUE(log.sink().ContainsPart("the game runs without sound"));
    EXPECT_EQ(log.sink().Lines()[0].level, LogLevel::Warning);
    // Game logic still sees the clip play for its length.
    int voice = backend->AllocateVoice();
    backend->Play(voice, {"half"}, 1, false);
    EXPECT_TRUE(backend->IsPlaying(voice));
}

TEST(SdlAudio, MixesThroughTheMixerAndKeepsDecodedClips) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // a device that plays into nothing, in real time
    Engine e(Options("sdl_audio_dummy"));
    auto backend = CreateSdlAudioBackend(e);
    auto* mixer = dynamic_cast<SdlMixerAudioBackend*>(backend.get());
    ASSERT_NE(mixer, nullptr) << "SDL's dummy driver should open";
    int a = mixer->AllocateVoice(), b = mixer->AllocateVoice();
    EXPECT_NE(a, b);
    mixer->Play(a, {"half"}, 1, false);
    mixer->Play(b, {"half"}, 0.5f, false);
    mixer->SetMuted(b, true);
    EXPECT_TRUE(mixer->IsPlaying(a));
    EXPECT_TRUE(mixer->IsPlaying(b)) << "a muted voice still plays";
    EXPECT_EQ(mixer->cachedClips(), 1u) << "one decoded clip for both voices";
    mixer->Stop(a);
    EXPECT_FALSE(mixer->IsPlaying(a));
    mixer->Play(a, {"missing"}, 1, false);
    EXPECT_FALSE(mixer->IsPlaying(a));
    // Many sources: voices past the first channels still get channels of their own.
    int last = 0;
    for (int i = 0; i < 40; ++i) last = mixer->AllocateVoice();
    mixer->Play(last, {"half"}, 1, true);
    EXPECT_TRUE(mixer->IsPlaying(last));
}

// A clip whose chunks pass the end of its file is not played by either backend, and the log names it:
// the mixer would play what is left of a clip cut in half, the silent backend would time it by it.
TEST(SdlAudio, AClipCutShortIsNotPlayedAndTheLogSaysWhich) {
    EngineOptions o = Options("sdl_audio_cut");
    const auto whole = testing::MakeWav(22050, 1, 11025);
    auto write = [&](const char* name, std::vector<uint8_t> bytes) {
        std::ofstream(o.contentDir / "sounds" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write("cut.wav", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
    auto huge = whole;
    std::fill_n(huge.begin() + 40, 4, 0xFF);  // the data chunk claims 4 GB
    write("huge.wav", huge);
    struct Case {
        const char* what;
        const char* driver;  // "" for the silent backend
        const char* clip;
    };
    const std::vector<Case> cases = {
        {"mixer, cut in half", "dummy", "cut"},
        {"mixer, 4 GB claimed", "dummy", "huge"},
        {"silent, cut in half", "", "cut"},
        {"silent, 4 GB claimed", "", "huge"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("SDL_AUDIODRIVER", *c.driver ? c.driver : "no_such_driver", 1);
        Engine e(o);
        ScopedLogCapture log;
        auto backend = CreateSdlAudioBackend(e);
        ASSERT_EQ(dynamic_cast<SilentAudioBackend*>(backend.get()) != nullptr, !*c.driver);
        int voice = backend->AllocateVoice();
        backend->Play(voice, {c.clip}, 1, false);
        EXPECT_FALSE(backend->IsPlaying(voice));
        EXPECT_TRUE(log.sink().ContainsPart(std::string("sounds/") + c.clip + ".wav")) << "the log names the clip";
        EXPECT_TRUE(log.sink().ContainsPart("the file is cut short"));
    }
}

}  // namespace
}  // namespace engine
