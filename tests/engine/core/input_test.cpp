#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/replay.h"

using namespace engine;

namespace {

TEST(InputTest, TouchPhasesFollowTheFinger) {
    Input in;
    using K = InputEvent::Kind;
    struct Frame {
        std::vector<InputEvent> events;
        std::vector<TouchPhase> phases;
    };
    const std::vector<Frame> frames = {
        {{{K::TouchDown, 3, {10, 10}}}, {TouchPhase::Began}},
        {{}, {TouchPhase::Stationary}},
        {{{K::TouchMove, 3, {12, 10}}, {K::TouchDown, 4, {50, 50}}}, {TouchPhase::Moved, TouchPhase::Began}},
        {{{K::TouchUp, 3, {12, 10}}, {K::TouchCancel, 4, {}}}, {TouchPhase::Ended, TouchPhase::Canceled}},
        {{}, {}},
        // Down and up within one frame still shows Began, then Ended.
        {{{K::TouchDown, 5, {1, 1}}, {K::TouchUp, 5, {1, 1}}}, {TouchPhase::Began}},
        {{}, {TouchPhase::Ended}},
        {{}, {}},
        // Two taps of one finger between two frames: each press and lift gets its own frame.
        {{{K::TouchDown, 0, {1, 1}}, {K::TouchUp, 0, {1, 1}}, {K::TouchDown, 0, {2, 2}}, {K::TouchUp, 0, {2, 2}}},
         {TouchPhase::Began}},
        {{}, {TouchPhase::Ended}},
        // The second tap's press; a new finger waits behind the second tap's lift, keeping order.
        {{{K::TouchDown, 1, {3, 3}}}, {TouchPhase::Began}},
        {{}, {TouchPhase::Ended, TouchPhase::Began}},
        {{}, {TouchPhase::Stationary}},
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        in.BeginFrame(frames[i].events);
        std::vector<TouchPhase> got;
        for (const auto& t : in.touches()) got.push_back(t.phase);
        EXPECT_EQ(got, frames[i].phases);
    }
}

TEST(InputTest, MouseButtonsAndAxes) {
    Input in;
    using K = InputEvent::Kind;
    in.BeginFrame({{K::MouseDown, 0, {5, 6}}, {K::KeyDown, static_cast<int>(Key::Left), {}}});
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    EXPECT_TRUE(in.GetMouseButton(0));
    EXPECT_EQ(in.mousePosition(), Vector2(5, 6));
    EXPECT_FLOAT_EQ(in.GetAxis("Horizontal"), -1);
    in.BeginFrame({});
    EXPECT_FALSE(in.GetMouseButtonDown(0));
    EXPECT_TRUE(in.GetMouseButton(0));
    in.BeginFrame({{K::MouseUp, 0, {5, 6}}, {K::KeyUp, static_cast<int>(Key::Left), {}}});
    EXPECT_TRUE(in.GetMouseButtonUp(0));
    EXPECT_FALSE(in.GetMouseButton(0));
    EXPECT_FLOAT_EQ(in.GetAxis("Horizontal"), 0);
}

TEST(InputTest, QuickClicksBetweenFramesArriveOneChangeAFrameInOrder) {
    Input in;
    using K = InputEvent::Kind;
    in.BeginFrame({{K::MouseMove, 0, {1, 1}}, {K::MouseDown, 0, {1, 1}}, {K::MouseMove, 0, {1, 1}},
                   {K::MouseUp, 0, {1, 1}}, {K::MouseMove, 0, {9, 9}}, {K::MouseDown, 0, {9, 9}},
                   {K::MouseUp, 0, {9, 9}}, {K::KeyDown, static_cast<int>(Key::A), {}}},
                  10.0);
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    EXPECT_FALSE(in.GetMouseButtonUp(0));
    EXPECT_EQ(in.mousePosition(), Vector2(1, 1));
    in.BeginFrame({}, 11.0);
    EXPECT_TRUE(in.GetMouseButtonUp(0));
    EXPECT_EQ(in.mousePosition(), Vector2(1, 1)) << "the lift is where the first click was";
    EXPECT_DOUBLE_EQ(in.eventTime(), 11.0);
    in.BeginFrame({}, 12.0);
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    EXPECT_EQ(in.mousePosition(), Vector2(9, 9));
    EXPECT_DOUBLE_EQ(in.eventTime(), 10.0) << "a waiting press keeps the moment it happened";
    EXPECT_FALSE(in.GetKey(Key::A));
    in.BeginFrame({}, 13.0);
    EXPECT_TRUE(in.GetMouseButtonUp(0));
    EXPECT_TRUE(in.GetKeyDown(Key::A));
    EXPECT_EQ(in.waitingEvents(), 0u);
}

TEST(InputTest, AnEventsAgeDatesItsPress) {
    Input in;
    InputEvent down{InputEvent::Kind::TouchDown, 0, {4, 4}};
    down.age = 0.25;
    in.BeginFrame({down}, 2.0);
    EXPECT_DOUBLE_EQ(in.eventTime(), 1.75);
    in.BeginFrame({}, 2.5);
    EXPECT_DOUBLE_EQ(in.eventTime(), 2.5);
}

// Moves by what it reads from input each frame, and uses the game random stream.
struct Walker : Component {
    Vector3 pos;
    void Update() override {
        auto& in = engine().input();
        pos.x += in.GetAxis("Horizontal");
        for (const auto& t : in.touches())
            if (t.phase == TouchPhase::Began) pos.y += t.position.x + engine().random().Range(0, 10);
    }
};

TEST(ReplayTest, RecordedRunPlaysBackToTheSameState) {
    auto run = [](InputSource& source, ReplayRecorder* recorder) {
        EngineOptions o;
        o.seed = 77;
        o.dataDir = ::testing::TempDir() + "/replay";
        Engine e(o);
        e.SetInputSource(&source);
        if (recorder) recorder->Attach(e, false);
        auto* w = e.CreateObject("W")->AddComponent<Walker>();
        for (int f = 0; f < 120; ++f) {
            if (auto* s = dynamic_cast<ScriptedInput*>(&source)) {
                if (f == 10) s->KeyDown(Key::Right);
                if (f == 30) s->KeyUp(Key::Right);
                if (f == 40) s->TouchDown(0, {123.25f, 400});
                if (f == 41) s->TouchUp(0, {123.25f, 400});
            }
            e.RunFrame();
        }
        return w->pos;
    };
    ScriptedInput script;
    ReplayRecorder recorder;
    Vector3 live = run(script, &recorder);
    std::string text = recorder.replay().ToText();
    std::string error;
    auto parsed = Replay::FromText(text, error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->seed, 77u);
    ReplayInput playback(*parsed);
    Vector3 replayed = run(playback, nullptr);
    EXPECT_EQ(live, replayed);
    EXPECT_GT(live.x, 0);
}

TEST(ReplayTest, MalformedLinesAreRefusedWithTheirLineNumber) {
    struct Case {
        const char* text;
        const char* error;
    };
    for (Case c : {Case{"hello\n", "line 1: not a replay file"}, Case{"wompy-replay 1\n5 touch-down x 1 2\n", "line 2: bad event"},
                   Case{"wompy-replay 1\nabc key-down Left\n", "line 2: expected a frame number"},
                   Case{"wompy-replay 1\n3 key-down Banana\n", "line 2: bad event"},
                   // Sizes and positions that no window can have, which a cast to pixels would not survive.
                   Case{"wompy-replay 1\nseed 2\n7 resize nan nan\n", "line 3: bad event"},
                   Case{"wompy-replay 1\n7 resize 1e30 1e30\n", "line 2: bad event"},
                   Case{"wompy-replay 1\n7 resize inf 600\n", "line 2: bad event"},
                   Case{"wompy-replay 1\n7 resize 0 600\n", "line 2: bad event"},
                   Case{"wompy-replay 1\n7 resize -800 600\n", "line 2: bad event"},
                   Case{"wompy-replay 1\n7 touch-down 0 nan 5\n", "line 2: bad event"},
                   Case{"wompy-replay 1\n7 mouse-move 1 -inf\n", "line 2: bad event"}}) {
        std::string error;
        EXPECT_FALSE(Replay::FromText(c.text, error));
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
    }
}

// A replay names the physics it was recorded with, so that it plays back with that physics; files
// made before it did were made with the first, and a newer one than the game's is refused by name.
TEST(ReplayTest, AReplayKeepsThePhysicsItWasRecordedWith) {
    struct Case {
        const char* name;
        std::string text;
        int physics;  // 0: refused
    };
    const std::string newer = std::to_string(PHYSICS_VERSION + 1);
    for (const Case& c : {Case{"written before it was named", "wompy-replay 1\nseed 3\n5 key-down Left\n", 1},
                          Case{"the first", "wompy-replay 1\nphysics 1\n", 1},
                          Case{"today's", "wompy-replay 1\nphysics " + std::to_string(PHYSICS_VERSION) + "\n", PHYSICS_VERSION},
                          Case{"a newer game's", "wompy-replay 1\nphysics " + newer + "\n", 0},
                          Case{"none", "wompy-replay 1\nphysics 0\n", 0}, Case{"not a number", "wompy-replay 1\nphysics x\n", 0}}) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto replay = Replay::FromText(c.text, error);
        if (c.physics == 0) {
            EXPECT_FALSE(replay);
            EXPECT_EQ(error.substr(0, 7), "line 2:");
            continue;
        }
        ASSERT_TRUE(replay) << error;
        EXPECT_EQ(replay->physics, c.physics);
        auto again = Replay::FromText(replay->ToText(), error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(again->physics, c.physics);
    }
    std::string error;
    EXPECT_FALSE(Replay::FromText("wompy-replay 1\nphysics " + newer + "\n", error));
    EXPECT_NE(error.find("newer than this game's"), std::string::npos) << error;

    EngineOptions o;
    o.dataDir = ::testing::TempDir() + "/replay_physics";
    Engine e(o);
    ReplayRecorder today, first;
    today.Attach(e, false);
    first.Attach(e, false, 1);
    EXPECT_EQ(today.replay().physics, PHYSICS_VERSION);
    EXPECT_EQ(first.replay().physics, 1);
}

}  // namespace

namespace {

TEST(ReplayTest, PlaybackHoldsTheWallClockWhereRecordingBegan) {
    EngineOptions o;
    o.dataDir = ::testing::TempDir() + "/replay_clock";
    DateTime christmasEve;
    christmasEve.year = 2026;
    christmasEve.month = 12;
    christmasEve.day = 24;
    christmasEve.hour = 23;
    christmasEve.minute = 30;
    Engine recording(o);
    recording.SetWallClock(std::make_unique<FixedWallClock>(christmasEve, 60));
    ReplayRecorder recorder;
    recorder.Attach(recording, false);
    recording.Step(2);
    std::string error;
    auto replay = Replay::FromText(recorder.replay().ToText(), error);
    ASSERT_TRUE(replay) << error;

    Engine playing(o);  // the system clock, whatever today is
    ReplayInput input(*replay);
    input.Attach(playing);
    DateTime now = playing.wallClock().LocalNow();
    EXPECT_EQ(now.month, 12);
    EXPECT_EQ(now.day, 24);
    EXPECT_EQ(now.hour, 23);
    EXPECT_EQ(now.utcOffsetMinutes, 60);
    EXPECT_EQ(playing.wallClock().UtcNow().hour, 22);
}

}  // namespace
