/*
 * Checks the backend that makes no sound but keeps a clip playing for as long as its WAV file
 * lasts. The fixture writes clips of known length, plays them through an AudioSource and moves the
 * engine's clock to just before or after the expected end. The last test uses the game's own
 * sounds instead.
 */
#include <gtest/gtest.h>

#include "audio_test_support.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/silent_audio_backend.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {
namespace {

class SilentBackendTest : public ::testing::Test {
protected:
    SilentBackendTest() : e(Options()) {
        backend = e.AddSystem(std::make_unique<SilentAudioBackend>(e));
        source = e.CreateObject("Source")->AddComponent<AudioSource>();
    }
    // Static because it runs while e is being constructed, before the other members exist.
    static EngineOptions Options() {
        EngineOptions o;
        // A folder per test: ctest runs the tests of this fixture in parallel processes.
        std::string name = std::string("silent_backend_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        o.contentDir = testing::MakeSoundContent(name, {{"half", 0.5}, {"tick", 0.05}});
        o.dataDir = ::testing::TempDir() + "/" + name + "_data";
        return o;
    }
    Engine e;
    SilentAudioBackend* backend;
    AudioSource* source;
};

TEST_F(SilentBackendTest, AClipPlaysForItsRealLength) {
    source->clip = {"half"};
    source->Play();
    e.RunFor(0.45);
    EXPECT_TRUE(source->isPlaying());
    // 0.55 s in all, just past the clip's 0.5 s.
    e.RunFor(0.1);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(SilentBackendTest, ReplayingRestartsAndLoopsLastUntilStopped) {
    source->clip = {"half"};
    source->Play();
    e.RunFor(0.4);
    source->Play();
    // 0.8 s after the first Play, which would have ended at 0.5 s. Only the restart at 0.4 s keeps
    // the clip going, until 0.9 s.
    e.RunFor(0.4);
    EXPECT_TRUE(source->isPlaying()) << "started again 0.4 s ago";
    source->clip = {"tick"};
    source->loop = true;
    source->Play();
    // Forty times the length of the 0.05 s clip.
    e.RunFor(2);
    EXPECT_TRUE(source->isPlaying());
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(SilentBackendTest, ClipLengthsAreReadOnceAndMissingClipsWarnOnce) {
    EXPECT_NEAR(backend->ClipLength("half"), 0.5, 1e-6);
    ScopedLogCapture log;
    source->clip = {"nowhere"};
    source->Play();
    // The second Play of the missing clip must not add a second warning.
    source->Play();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(log.sink().Count("Sound clip not found: sounds/nowhere.wav"), 1);
}

TEST(SilentBackendContent, TheGamesSoundsHaveLengths) {
    EngineOptions o;
    o.contentDir = WOMPY_CONTENT_DIR;
    o.dataDir = ::testing::TempDir() + "/silent_backend_game";
    Engine e(o);
    SilentAudioBackend backend(e);
    for (const auto& entry : e.resources().List("sounds", ".wav")) {
        // ClipLength takes names without the folder: "sounds/light_on" becomes "light_on". A name
        // without a slash stays whole, because npos + 1 wraps to 0.
        std::string name = entry.name.substr(entry.name.find('/') + 1);
        EXPECT_GT(backend.ClipLength(name), 0.01) << name;
    }
}

}  // namespace
}  // namespace engine
