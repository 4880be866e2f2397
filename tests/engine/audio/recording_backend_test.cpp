/*
 * Checks the audio backend that notes down each play instead of sounding it. The fixture adds the
 * backend to an engine and plays through an ordinary AudioSource, so the tests follow the same
 * path as game code. They then read the recorded list, or run the engine's clock forward to see
 * when a clip ends.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"

namespace engine {
namespace {

class RecordingBackendTest : public ::testing::Test {
protected:
    RecordingBackendTest() : e(Options()) {
        RegisterAudioComponents(e.registry());
        backend = e.AddSystem(std::make_unique<RecordingAudioBackend>(e));
        source = e.CreateObject("Sfx1Source")->AddComponent<AudioSource>();
    }
    static EngineOptions Options() {
        EngineOptions o;
        o.contentDir = WOMPY_CONTENT_DIR;
        o.dataDir = ::testing::TempDir() + "/recording_backend";
        return o;
    }
    // The engine takes over the backend and creates the source, so the two pointers below are
    // borrowed and valid only as long as it lives.
    Engine e;
    RecordingAudioBackend* backend;
    AudioSource* source;
};

TEST_F(RecordingBackendTest, RecordsEachPlayWithItsTimeAndSettings) {
    e.Step(3);
    source->clip = {"button_press"};
    source->volume = 0.5f;
    source->Play();
    source->clip = {"light_on"};
    source->loop = true;
    source->SetMute(true);
    source->Play();
    ASSERT_EQ(backend->played().size(), 2u);
    // The source's clip, loop and mute have changed since this play, so the record must hold the
    // settings of its own moment.
    const auto& first = backend->played()[0];
    EXPECT_EQ(first.clip, "button_press");
    EXPECT_DOUBLE_EQ(first.time, e.time().time);
    EXPECT_FLOAT_EQ(first.volume, 0.5f);
    EXPECT_FALSE(first.loop);
    EXPECT_TRUE(backend->played()[1].loop);
    EXPECT_TRUE(backend->played()[1].muted);
    EXPECT_EQ(backend->Count("button_press"), 1);
    EXPECT_EQ(backend->Count("wipe_screen"), 0);
}

TEST_F(RecordingBackendTest, AOneShotPlaysForItsAssumedLength) {
    backend->assumedLength = 0.1;
    source->clip = {"button_press"};
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    // Goes 0.05 s past the assumed 0.1 s, while the loop below is given ten times that length and
    // must still play.
    e.RunFor(0.15);
    EXPECT_FALSE(source->isPlaying());
    source->loop = true;
    source->Play();
    e.RunFor(1);
    EXPECT_TRUE(source->isPlaying()) << "a loop plays until stopped";
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(RecordingBackendTest, ASourceWithoutAClipPlaysNothing) {
    source->Play();
    EXPECT_TRUE(backend->played().empty());
    EXPECT_FALSE(source->isPlaying());
}

}  // namespace
}  // namespace engine
