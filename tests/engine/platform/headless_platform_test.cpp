/*
 * Runs an Engine under a headless platform, and under a small platform that can be minimised, to
 * check what a Tick does to the frame count, draw calls, touches and frame time. The Engine is
 * built first and passed to the platform, whose constructor supplies a sound backend and input
 * source unless the engine already has them. Results are then read back from the engine or from
 * the platform's own counters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/audio/audio_source.h"
#include "engine/audio/silent_audio_backend.h"
#include "engine/core/engine.h"
#include "engine/platform/headless/headless_platform.h"
#include "engine/render/components.h"

namespace engine {
namespace {

EngineOptions Options(const char* name) {
    EngineOptions o;
    o.contentDir = WOMPY_TEST_DATA_DIR "/render";
    // The data directory is named after the test, so engines in different tests do not share saved
    // files.
    o.dataDir = ::testing::TempDir() + "/" + name;
    return o;
}

TEST(HeadlessPlatform, RunsFramesWithNullRenderingAndSilentSound) {
    Engine e(Options("headless_runs"));
    HeadlessPlatform platform(e, 360, 640);
    EXPECT_NE(platform.renderer(), nullptr);
    EXPECT_NE(e.GetSystem<SilentAudioBackend>(), nullptr);
    EXPECT_EQ(e.input().screenWidth(), 360);
    platform.renderer()->SetCountingEveryFrame(true);
    e.CreateObject("Box")->AddComponent<ShapeRenderer>()->color = {0.3f, 0.3f, 0.3f, 1};
    e.CreateObject("Cam")->AddComponent<Camera>();
    // One shape seen by one camera costs one draw call a frame, so three ticks give a total of 3.
    // ASSERT stops at the first tick that reports false.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(platform.Tick());
    EXPECT_EQ(e.time().frameCount, 3u);
    EXPECT_EQ(platform.renderer()->framesRendered(), 3u);
    EXPECT_EQ(platform.renderer()->totalDrawCalls(), 3u);
    platform.RequestQuit();
    EXPECT_FALSE(platform.Tick());
    EXPECT_EQ(e.time().frameCount, 3u) << "a quit platform runs no more frames";
}

TEST(HeadlessPlatform, KeepsBackendsAndInputTheEngineAlreadyHas) {
    Engine e(Options("headless_keeps"));
    // Both the backend and the input source have to be set before the platform is constructed,
    // because its constructor is where defaults would be added.
    auto* recorder = e.AddSystem(std::make_unique<RecordingAudioBackend>(e));
    ScriptedInput mine;
    e.SetInputSource(&mine);
    HeadlessPlatform platform(e);
    EXPECT_EQ(e.GetSystem<AudioBackend>(), recorder);
    EXPECT_EQ(e.GetInputSource(), &mine);
}

TEST(HeadlessPlatform, ScriptedTouchesReachTheGame) {
    Engine e(Options("headless_touch"));
    HeadlessPlatform platform(e);
    platform.input().TouchDown(0, {10, 20});
    platform.Tick();
    ASSERT_EQ(e.input().touchCount(), 1);
    EXPECT_EQ(e.input().GetTouch(0).phase, TouchPhase::Began);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A window that can be minimised at will.
class MinimisablePlatform : public Platform {
public:
    using Platform::Platform;
    bool PumpEvents() override { return true; }
    // Counts finished frames: it stays at 1 through the five minimised ticks below, which shows
    // that they skip Present as well as the game's frame.
    void Present() override { ++presents; }
    bool CaptureFrame(const std::filesystem::path&) override { return false; }
    bool paused() const override { return minimised; }
    bool minimised = false;
    int presents = 0;
};

TEST(PlatformDriver, AMinimisedWindowRunsNoFramesAndDoesNotCountThePauseAsPlay) {
    EngineOptions o = Options("platform_pause");
    o.fixedFrameStep = false;  // real frame times, as in a window
    Engine e(o);
    MinimisablePlatform platform(e);
    platform.Tick();
    EXPECT_EQ(e.time().frameCount, 1u);
    platform.minimised = true;
    for (int i = 0; i < 5; ++i) platform.Tick();
    EXPECT_EQ(e.time().frameCount, 1u);
    EXPECT_EQ(platform.presents, 1);
    // 120 ms is about seven frames at 60 per second, so a pause counted as play would show clearly
    // in the deltaTime checked below.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    platform.minimised = false;
    platform.Tick();
    EXPECT_EQ(e.time().frameCount, 2u);
    EXPECT_DOUBLE_EQ(e.time().deltaTime, 1.0 / 60.0) << "the first frame after a pause is a normal frame";
}

}  // namespace
}  // namespace engine
