#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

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
    // One Input lives through the whole table, so each row depends on the rows before it,
    // including events still waiting from them.
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        in.BeginFrame(frames[i].events);
        std::vector<TouchPhase> got;
        // Phases are compared in the order the touches are listed. A lifted or cancelled finger is
        // listed for one last frame and is gone in the next.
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
    // A frame without events separates the two queries: the press is reported for one frame, while
    // the held state lasts until the lift.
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
    // Eight events spread over four frames: the first press, its lift, the second press, then the
    // second lift together with key A. The key has no conflict of its own; it waits because it
    // stands behind mouse events that do, and order is kept.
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
    // This frame delivers a lift and no press, so the time reported is the frame's own.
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
    // The age is in seconds before the frame's time, so the press is dated 2.0 - 0.25 = 1.75. The
    // following frame has no press and reports its own 2.5.
    down.age = 0.25;
    in.BeginFrame({down}, 2.0);
    EXPECT_DOUBLE_EQ(in.eventTime(), 1.75);
    in.BeginFrame({}, 2.5);
    EXPECT_DOUBLE_EQ(in.eventTime(), 2.5);
}

// Presses are listed the frame they arrive, all of them and each at its own moment, while the
// touches show them one change a frame.
TEST(InputTest, EveryPressSinceTheLastFrameIsListedWithItsMoment) {
    using K = InputEvent::Kind;
    auto aged = [](InputEvent e, double age) {
        e.age = age;
        return e;
    };
    struct Case {
        const char* name;
        std::vector<InputEvent> events;  // one frame's, at real time 10
        std::vector<Press> presses;
    };
    const Case cases[] = {
        {"three taps of one finger between two frames",
         {aged({K::TouchDown, 0, {1, 1}}, 0.09), aged({K::TouchUp, 0, {1, 1}}, 0.08),
          aged({K::TouchDown, 0, {2, 2}}, 0.05), aged({K::TouchUp, 0, {2, 2}}, 0.04),
          aged({K::TouchDown, 0, {3, 3}}, 0.01)},
         {{{1, 1}, 9.91, false, 0}, {{2, 2}, 9.95, false, 0}, {{3, 3}, 9.99, false, 0}}},
        {"a finger the window also reports as the left button is one press",
         {{K::TouchDown, 0, {5, 5}}, {K::MouseMove, 0, {5, 5}}, {K::MouseDown, 0, {5, 5}}},
         {{{5, 5}, 10, false, 0}}},
        {"two fingers", {{K::TouchDown, 0, {5, 5}}, {K::TouchDown, 1, {7, 7}}},
         {{{5, 5}, 10, false, 0}, {{7, 7}, 10, false, 1}}},
        {"the two finger buttons of a mouse, not the middle one",
         {{K::MouseDown, 0, {5, 5}}, {K::MouseDown, 1, {6, 6}}, {K::MouseDown, 2, {7, 7}}},
         {{{5, 5}, 10, true, 0}, {{6, 6}, 10, true, 1}}},
        {"lifts, moves and keys are no presses",
         {{K::TouchMove, 0, {5, 5}}, {K::TouchUp, 0, {5, 5}}, {K::MouseUp, 0, {5, 5}},
          {K::KeyDown, static_cast<int>(Key::Space), {}}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input in;
        in.BeginFrame(c.events, 10.0);
        ASSERT_EQ(in.presses().size(), c.presses.size());
        for (size_t i = 0; i < c.presses.size(); ++i) {
            EXPECT_EQ(in.presses()[i].position, c.presses[i].position);
            EXPECT_NEAR(in.presses()[i].at, c.presses[i].at, 1e-9);
            EXPECT_EQ(in.presses()[i].isMouse, c.presses[i].isMouse);
            EXPECT_EQ(in.presses()[i].id, c.presses[i].id);
        }
        // The next frame lists only its own, though the touches still have taps to show.
        in.BeginFrame({}, 10.1);
        EXPECT_TRUE(in.presses().empty());
    }
}

// Whether the player points with a mouse, read from the events alone (so a replay reads the same):
// a mouse that moves or presses while no finger is on the screen; a finger going down undoes it.
// A phone's window also reports its first finger as the left button, which does not count.
TEST(InputTest, APointerIsAMouseOnlyWhenItMovesOrPressesWithoutAFinger) {
    using K = InputEvent::Kind;
    struct Case {
        const char* name;
        std::vector<std::vector<InputEvent>> frames;
        bool isMouse;
    };
    const Case cases[] = {
        {"nothing yet", {{}}, false},
        {"a mouse hovering", {{{K::MouseMove, 0, {5, 5}}}}, true},
        {"a mouse click", {{{K::MouseMove, 0, {5, 5}}, {K::MouseDown, 0, {5, 5}}}, {{K::MouseUp, 0, {5, 5}}}}, true},
        {"a right click", {{{K::MouseDown, 1, {5, 5}}}}, true},
        {"a finger mirrored as the left button",
         {{{K::TouchDown, 0, {5, 5}}, {K::MouseMove, 0, {5, 5}}, {K::MouseDown, 0, {5, 5}}},
          {{K::TouchMove, 0, {6, 6}}, {K::MouseMove, 0, {6, 6}}},
          {{K::TouchUp, 0, {6, 6}}, {K::MouseMove, 0, {6, 6}}, {K::MouseUp, 0, {6, 6}}},
          {}},
         false},
        {"a quick mirrored tap between two frames",
         {{{K::TouchDown, 0, {5, 5}}, {K::MouseMove, 0, {5, 5}}, {K::MouseDown, 0, {5, 5}}, {K::TouchUp, 0, {5, 5}},
           {K::MouseMove, 0, {5, 5}}, {K::MouseUp, 0, {5, 5}}},
          {},
          {}},
         false},
        {"a mouse, then a finger", {{{K::MouseMove, 0, {5, 5}}}, {{K::TouchDown, 0, {5, 5}}}}, false},
        {"a finger, then the mouse once it lifted",
         {{{K::TouchDown, 0, {5, 5}}}, {{K::TouchUp, 0, {5, 5}}}, {}, {{K::MouseMove, 0, {9, 9}}}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input in;
        for (const auto& frame : c.frames) in.BeginFrame(frame);
        EXPECT_EQ(in.pointerIsMouse(), c.isMouse);
    }
}

// Moves by what it reads from input each frame, and uses the game random stream.
struct Walker : Component {
    Vector3 pos;
    void Update() override {
        auto& in = engine().input();
        // The axis is added once per frame, so a key event replayed one frame early or late would
        // change x.
        pos.x += in.GetAxis("Horizontal");
        for (const auto& t : in.touches())
            if (t.phase == TouchPhase::Began) pos.y += t.position.x + engine().random().Range(0, 10);
    }
};

TEST(ReplayTest, RecordedRunPlaysBackToTheSameState) {
    // Runs the same 120 frames for recording and for playback, returning where the Walker ends up.
    // The seed is fixed because the touch at frame 40 adds a random number to y, which matches
    // only if both runs draw from the same point of the stream.
    auto run = [](InputSource& source, ReplayRecorder* recorder) {
        EngineOptions o;
        o.seed = 77;
        o.dataDir = ::testing::TempDir() + "/replay";
        Engine e(o);
        e.SetInputSource(&source);
        if (recorder) recorder->Attach(e, false);
        auto* w = e.CreateObject("W")->AddComponent<Walker>();
        for (int f = 0; f < 120; ++f) {
            // Only the live run is scripted here. The cast gives null for a ReplayInput, whose
            // events must come from the recording alone.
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
    // Playback uses the replay parsed from text, so the comparison below covers writing and
    // reading the format as well as the recording.
    ReplayInput playback(*parsed);
    Vector3 replayed = run(playback, nullptr);
    EXPECT_EQ(live, replayed);
    // Two runs that ignored their input would also be equal; this makes sure the key press really
    // moved the Walker.
    EXPECT_GT(live.x, 0);
}

// A live window dates each press by how long before its poll it happened; levels that time taps
// (the race) read that moment, so a recording keeps it and plays it back, and a replay made before
// ages were kept still plays as it always did.
TEST(ReplayTest, APressPlaysBackAtTheMomentItWasMade) {
    struct LiveTaps : InputSource {
        void Poll(uint64_t frame, std::vector<InputEvent>& out) override {
            if (frame % 6 != 3) return;
            InputEvent down{InputEvent::Kind::TouchDown, 0, {50, 60}};
            down.age = 0.013 * static_cast<double>(frame % 5 + 1);  // taps between slow frames
            InputEvent up{InputEvent::Kind::TouchUp, 0, {50, 60}};
            out.push_back(down);
            out.push_back(up);
        }
    };
    auto moments = [](InputSource& source, ReplayRecorder* recorder) {
        EngineOptions o;
        o.dataDir = ::testing::TempDir() + "/replay_ages";
        Engine e(o);
        e.SetInputSource(&source);
        if (recorder) recorder->Attach(e, true);
        std::vector<double> at;
        for (int f = 0; f < 60; ++f) {
            e.RunFrame();
            for (const Press& p : e.input().presses()) at.push_back(p.at);
        }
        return at;
    };
    LiveTaps live;
    ReplayRecorder recorder;
    const std::vector<double> made = moments(live, &recorder);
    ASSERT_EQ(made.size(), 10u);
    const std::string text = recorder.replay().ToText();
    EXPECT_NE(text.find(" touch-down 0 50 60 ago 0.026\n"), std::string::npos) << text;
    std::string error;
    auto parsed = Replay::FromText(text, error);
    ASSERT_TRUE(parsed) << error;
    ReplayInput playback(*parsed);
    EXPECT_EQ(moments(playback, nullptr), made);

    // Lines without an age read as before; an age that no poll can have is a bad line.
    EXPECT_TRUE(Replay::FromText("wompy-replay 1\n3 touch-down 0 50 60\n", error)) << error;
    for (const char* bad : {"ago -0.5", "ago 0", "ago nan", "ago 61", "ago", "ago 0.1 0.2"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Replay::FromText(std::string("wompy-replay 1\n3 touch-down 0 50 60 ") + bad + "\n", error));
        EXPECT_EQ(error.substr(0, 7), "line 2:") << error;
    }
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
        // Only the start of the message is compared, so it may go on with details after the
        // expected words.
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
    // The clock is set before the recorder is attached, so that the recording begins with this
    // date and its offset of 60 minutes.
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
    // Read without stepping the engine: attaching the replay is enough to put the recorded time in
    // place.
    DateTime now = playing.wallClock().LocalNow();
    EXPECT_EQ(now.month, 12);
    EXPECT_EQ(now.day, 24);
    EXPECT_EQ(now.hour, 23);
    EXPECT_EQ(now.utcOffsetMinutes, 60);
    // 23:30 local time at an offset of +60 minutes is 22:30 UTC.
    EXPECT_EQ(playing.wallClock().UtcNow().hour, 22);
}

}  // namespace

namespace {

// What a replay may hold is bounded by what a device and a run can have: a line past a bound is
// refused with its number, as any other bad line, and so is a clock no calendar shows.
TEST(ReplayTest, LinesPastWhatARunCanHaveAreRefusedWithTheirLineNumber) {
    const std::string head = "wompy-replay 1\n";
    const std::string lastFrame = std::to_string(Replay::MAX_FRAME);
    const std::string pastLast = std::to_string(Replay::MAX_FRAME + 1);
    struct Case {
        std::string text;
        const char* error;
    };
    const std::vector<Case> cases = {
        {head + "seed -1\n", "line 2: bad seed"},
        {head + "seed 18446744073709551616\n", "line 2: bad seed"},
        {head + "seed 7 8\n", "line 2: bad seed"},
        {head + "step 0.5s\n", "line 2: bad step"},
        {head + "dt 5 0.01 0.02\n", "line 2: bad frame step"},
        // Fingers: a device reports ten or so; twenty thousand took minutes a frame.
        {head + "3 touch-down 10 10 10\n", "line 2: finger 10"},
        {head + "3 touch-move -1 10 10\n", "line 2: finger -1"},
        {head + "seed 1\n3 touch-cancel 20000\n", "line 3: finger 20000"},
        // Frames: one event far off ran for a quarter of an hour, and the last one wrapped to none.
        {head + pastLast + " key-down A\n", "line 2: frame " },
        {head + "18446744073709551615 key-down A\n", "line 2: frame "},
        {head + "dt " + pastLast + " 0.01\n", "line 2: frame "},
        {head + "99999999999999999999999 key-down A\n", "line 2: frame "},
        // Clocks: only dates that exist, and times that stay inside years 1 to 9999 in UTC too.
        {head + "clock 0000-01-01T00:00:00.0000000Z\n", "line 2: bad clock"},
        {head + "clock 2025-02-29T12:00:00.0000000Z\n", "line 2: bad clock"},
        {head + "clock 2026-04-31T12:00:00.0000000Z\n", "line 2: bad clock"},
        {head + "clock 1900-02-29T12:00:00.0000000Z\n", "line 2: bad clock"},
        {head + "clock 2026-01-01T12:00:60.0000000Z\n", "line 2: bad clock"},
        {head + "clock 2026-01-01T12:00:00.0000000+01:60\n", "line 2: bad clock"},
        {head + "clock 2026-01-01T12:00:00.0000000+15:00\n", "line 2: bad clock"},
        {head + "clock 9999-12-31T23:30:00.0000000-01:00\n", "line 2: bad clock"},
        {head + "clock 0001-01-01T00:30:00.0000000+01:00\n", "line 2: bad clock"},
        {head + "clock +026-01-01T12:00:00.0000000Z\n", "line 2: bad clock"},
        {"", "line 1: empty replay"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(Replay::FromText(c.text, error));
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << error;
    }
    // The bounds themselves are inside.
    for (const std::string& good : {head + "seed 18446744073709551615\n", head + "3 touch-down 9 10 10\n",
                                    head + lastFrame + " key-down A\n", head + "clock 2024-02-29T12:00:00.0000000+01:00\n",
                                    head + "clock 0001-01-01T00:00:00.0000000Z\n", head + "clock 9999-12-31T23:59:59.9999999Z\n"}) {
        std::string error;
        EXPECT_TRUE(Replay::FromText(good, error)) << good << error;
    }
}

// A replay file is read only when it is a file of a size a replay can have: a device, a pipe with
// no writer or a folder is refused at once, never read until memory or patience runs out.
TEST(ReplayTest, OnlyAFileOfAReplaysSizeIsRead) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / "replay_files";
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::ofstream(dir / "good") << "wompy-replay 1\nseed 3\n";
    std::ofstream(dir / "huge") << "wompy-replay 1\n";
    fs::resize_file(dir / "huge", Replay::MAX_FILE_BYTES + 1);  // sparse: takes no room
    struct Case {
        fs::path file;
        const char* error;  // "" when it reads
    };
    const std::vector<Case> cases = {
        {dir / "good", ""},
        {dir / "folder", "it is a folder, not a file"},
        {dir / "pipe", "it is not a regular file"},
        {"/dev/zero", "it is not a regular file"},
        {dir / "huge", "more than the"},
        {dir / "missing", "there is no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        auto replay = Replay::FromFile(c.file, error);
        if (!*c.error) {
            ASSERT_TRUE(replay) << error;
            EXPECT_EQ(replay->seed, 3u);
            continue;
        }
        EXPECT_FALSE(replay);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    fs::remove_all(dir);
}

// However many fingers a source reports down at once, the frame holds no more than a device has.
TEST(InputTest, NoMoreFingersThanADeviceHas) {
    Input input;
    std::vector<InputEvent> down;
    for (int finger = 0; finger < 3 * MAX_FINGERS; ++finger) down.push_back({InputEvent::Kind::TouchDown, finger, {1, 1}});
    input.BeginFrame(down);
    EXPECT_EQ(input.touchCount(), MAX_FINGERS);
}

}  // namespace
