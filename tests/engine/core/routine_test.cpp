/*
 * Tests coroutine routines owned by components: how they start, wait, resume, end and are stopped.
 * StartRoutine runs the body at once up to its first wait and later parts run inside Engine::Step,
 * so the tests start routines, step the engine and compare what the routines wrote. They write to
 * vectors passed by reference, which must live as long as the routine may run. The fixture's frame
 * of 0.125 s is the unit for working out when a wait ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"

using namespace engine;

namespace {

struct Host : Component {};

class RoutineTest : public ::testing::Test {
protected:
    RoutineTest() : e(Options()) { host = e.CreateObject("Host")->AddComponent<Host>(); }
    // Static because the constructor calls it to build e, before the other members exist.
    static EngineOptions Options() {
        EngineOptions o;
        o.frameStepSeconds = 0.125;  // exact in binary, so the clock lands exactly on a wait's time
        o.dataDir = ::testing::TempDir() + "/routine";
        return o;
    }
    Engine e;
    Host* host;
    std::vector<std::string> steps;
};

Routine Waits(std::vector<std::string>& steps, double seconds) {
    steps.push_back("begin");
    co_await WaitForSeconds{seconds};
    steps.push_back("after");
}

TEST_F(RoutineTest, RunsAtOnceUpToItsFirstWait) {
    host->StartRoutine(Waits(steps, 1.0));
    EXPECT_EQ(steps, std::vector<std::string>{"begin"});
}

TEST_F(RoutineTest, TimeWaitIsDueOnlyOnceTheClockIsLaterThanItsTime) {
    struct Case {
        double wait;
        int framesBefore;  // frames that must pass without resuming (0.125 s each)
    };
    // 0.25 s is reached exactly at frame 2: not later than the wait's time, so not yet due.
    for (Case c : {Case{0.0, 0}, Case{0.25, 2}, Case{0.3, 2}}) {
        SCOPED_TRACE(c.wait);
        // A fresh engine for each case, so that its clock starts at zero.
        Engine eng(Options());
        auto* h = eng.CreateObject("H")->AddComponent<Host>();
        std::vector<std::string> s;
        h->StartRoutine(Waits(s, c.wait));
        for (int i = 0; i < c.framesBefore; ++i) {
            eng.Step();
            ASSERT_EQ(s.size(), 1u) << "resumed early at frame " << i + 1;
        }
        eng.Step();
        EXPECT_EQ(s.size(), 2u);
    }
}

TEST_F(RoutineTest, StopOneLeavesTheOthersAndStopAllEndsEveryRoutineOfTheOwner) {
    std::vector<std::string> a, b, c;
    // 0.05 s is shorter than one frame, so any of these routines still running is due at the next
    // Step.
    auto ha = host->StartRoutine(Waits(a, 0.05));
    host->StartRoutine(Waits(b, 0.05));
    auto* other = e.CreateObject("Other")->AddComponent<Host>();
    other->StartRoutine(Waits(c, 0.05));
    other->StopRoutine(ha);  // not other's routine: no effect
    EXPECT_TRUE(ha.IsRunning());
    host->StopRoutine(ha);
    EXPECT_FALSE(ha.IsRunning());
    e.Step();
    // One entry means "begin" only; b, which was not stopped, has "after" as well.
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(b.size(), 2u);
    std::vector<std::string> d, f;
    host->StartRoutine(Waits(d, 0.05));
    host->StartRoutine(Waits(f, 0.05));
    host->StopAllRoutines();
    e.Step();
    EXPECT_EQ(d.size(), 1u);
    EXPECT_EQ(f.size(), 1u);
    EXPECT_EQ(c.size(), 2u) << "another component's routine is untouched";
}

struct Probe {
    bool* destroyed;
    // Runs when the coroutine frame holding the Probe is destroyed, which makes the release of
    // that frame visible to the test.
    ~Probe() { *destroyed = true; }
};

Routine HoldsProbe(bool* destroyed, bool* resumed) {
    Probe p{destroyed};
    co_await WaitForSeconds{0.05};
    *resumed = true;
}

TEST_F(RoutineTest, OwnerDestroyedMidWaitNeverResumesAndTheFrameIsFreed) {
    bool destroyed = false, resumed = false;
    host->StartRoutine(HoldsProbe(&destroyed, &resumed));
    e.Destroy(&host->gameObject());
    // Three frames are 0.375 s, well past the 0.05 s wait, so a routine still alive would have
    // resumed by now.
    e.Step(3);
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(destroyed) << "locals of the stopped routine were destroyed";
}

Routine Inner(std::vector<std::string>& s) {
    s.push_back("inner-begin");
    co_await NextFrame{};
    s.push_back("inner-end");
}

Routine Outer(std::vector<std::string>& s) {
    s.push_back("outer-begin");
    // Inner starts at once within this statement, and Outer goes on only after it has ended.
    co_await Inner(s);
    s.push_back("outer-end");
}

TEST_F(RoutineTest, AwaitingARoutineRunsItInsideAndResumesWhenItEnds) {
    host->StartRoutine(Outer(steps));
    EXPECT_EQ(steps, (std::vector<std::string>{"outer-begin", "inner-begin"}));
    e.Step();
    // A single Step finishes both: the outer routine resumes in the frame the inner one ends, not
    // one later.
    EXPECT_EQ(steps, (std::vector<std::string>{"outer-begin", "inner-begin", "inner-end", "outer-end"}));
}

// The handle is taken by value, so the coroutine frame keeps its own copy through the wait.
Routine WaitsFor(RoutineHandle other, std::vector<std::string>& s) {
    co_await other;
    s.push_back("released");
}

TEST_F(RoutineTest, WaitingOnAStartedRoutineResumesWhenItEndsOrIsStopped) {
    std::vector<std::string> slow;
    // Ten seconds would take over 80 frames, so only the stop below can release the waiter.
    auto h = host->StartRoutine(Waits(slow, 10));
    auto* waiter = e.CreateObject("Waiter")->AddComponent<Host>();
    waiter->StartRoutine(WaitsFor(h, steps));
    e.Step(2);
    EXPECT_TRUE(steps.empty());
    host->StopRoutine(h);
    e.Step();
    EXPECT_EQ(steps, std::vector<std::string>{"released"});
}

Routine Frames(std::vector<std::string>& s, int n) {
    for (int i = 0; i < n; ++i) {
        co_await NextFrame{};
        s.push_back("frame");
    }
}

Routine EndOfFrameOnce(std::vector<std::string>& s) {
    co_await EndOfFrame{};
    s.push_back("end-of-frame");
}

struct LateNoter : Component {
    std::vector<std::string>* s;
    void LateUpdate() override { s->push_back("late"); }
};

TEST_F(RoutineTest, NextFrameResumesOncePerFrameAndEndOfFrameAfterLateCallbacks) {
    host->StartRoutine(Frames(steps, 3));
    e.Step(1);
    EXPECT_EQ(steps.size(), 1u);
    e.Step(2);
    EXPECT_EQ(steps.size(), 3u);
    steps.clear();
    auto* late = e.CreateObject("Late")->AddComponent<LateNoter>();
    // Must be set before the next Step, because LateUpdate writes through the pointer without
    // checking it.
    late->s = &steps;
    e.Step();  // the late noter starts
    steps.clear();
    host->StartRoutine(EndOfFrameOnce(steps));
    e.Step();
    EXPECT_EQ(steps, (std::vector<std::string>{"late", "end-of-frame"}));
}

Routine Throws() {
    // Waiting first moves the exception out of StartRoutine and into a frame of the engine.
    co_await NextFrame{};
    throw std::runtime_error("no face named Grin");
}

TEST_F(RoutineTest, AFailingRoutineLogsAndEndsWithoutStoppingTheFrame) {
    ScopedLogCapture capture;
    auto h = host->StartRoutine(Throws());
    e.Step();
    EXPECT_FALSE(h.IsRunning());
    EXPECT_TRUE(capture.sink().ContainsPart("no face named Grin"));
}

Routine Order(std::vector<std::string>& s, std::string name, double wait) {
    co_await WaitForSeconds{wait};
    s.push_back(name);
}

TEST_F(RoutineTest, DueRoutinesResumeInTheOrderTheyBeganWaiting) {
    // The three waits end within the same 0.125 s frame, and their lengths would order them
    // second, third, first. The expected order shows that the start of the wait decides.
    host->StartRoutine(Order(steps, "first", 0.05));
    host->StartRoutine(Order(steps, "second", 0.01));
    host->StartRoutine(Order(steps, "third", 0.02));
    e.Step();
    EXPECT_EQ(steps, (std::vector<std::string>{"first", "second", "third"}));
}

}  // namespace

namespace {

Routine ReadsTheClock(std::vector<double>& times) {
    // GameTime hands back a value through co_await, so the first reading is already stored when
    // StartRoutine returns.
    times.push_back(co_await GameTime{});
    co_await NextFrame{};
    times.push_back(co_await GameTime{});
}

TEST_F(RoutineTest, GameTimeReadsTheClockWithoutWaiting) {
    std::vector<double> times;
    e.Step(2);
    host->StartRoutine(ReadsTheClock(times));
    ASSERT_EQ(times.size(), 1u) << "reading the clock does not suspend";
    // Two frames of 0.125 s have passed; the next Step brings the clock to 0.375.
    EXPECT_DOUBLE_EQ(times[0], 0.25);
    e.Step();
    ASSERT_EQ(times.size(), 2u);
    EXPECT_DOUBLE_EQ(times[1], 0.375);
}

}  // namespace
