// Routines started from routines, routines bound to other objects, and the waits that combine them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"

using namespace engine;

namespace {

// Lets a test plug behaviour into the frame loop without writing a component type for it. The two
// callbacks start out empty, and calling an empty std::function throws, hence the check before
// each call.
struct Host : Component {
    std::function<void()> onUpdate, onLateUpdate;
    void Update() override {
        if (onUpdate) onUpdate();
    }
    void LateUpdate() override {
        if (onLateUpdate) onLateUpdate();
    }
};

// The data folder the engine makes, removed once the engine is gone.
struct DataDir {
    std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "routine_tree";
    ~DataDir() { std::filesystem::remove_all(path); }
};

class RoutineTreeTest : public ::testing::Test {
protected:
    RoutineTreeTest() : e(Options(dir)) {
        host = e.CreateObject("Host")->AddComponent<Host>();
        e.Step();  // let the host start, so per-frame callbacks run from the next frame on
    }
    static EngineOptions Options(const DataDir& d) {
        EngineOptions o;
        o.frameStepSeconds = 0.125;  // exact in binary, so the clock lands exactly on a wait's time
        o.dataDir = d.path;
        return o;
    }
    // The number of the current frame. The tests read it before stepping and then expect events at
    // that number plus a count of steps.
    uint64_t Frame() const { return e.time().frameCount; }

    // The order of these members matters. The engine's options are built from dir, so dir must
    // come first, and since members are destroyed in reverse, the engine is gone before ~DataDir
    // removes its folder.
    DataDir dir;
    Engine e;
    Host* host;
};

// Never ends by itself, so whenever it is no longer running, something else ended it. A start runs
// it to its first wait with the count unchanged; each frame that resumes it then adds one. The
// counter is held by reference and must outlive the routine.
Routine Ticker(int& ticks) {
    for (;;) {
        co_await NextFrame{};
        ++ticks;
    }
}

Routine Sleeps(double seconds, bool* done = nullptr) {
    co_await WaitForSeconds{seconds};
    if (done) *done = true;
}

// ---- children, plain starts and bound routines: who survives what ----

enum class How { Child, Plain, FromHandler };
// The order here is also the order of the columns in Row::survives and of the events and
// eventNames arrays in the test below; a new event has to go into all of them at the same place.
enum class Event { ParentStopped, ParentFinished, OwnerDestroyed, BoundDestroyed, Nothing };

// Shared between a test and the routines it starts: the test picks how the child is started, the
// parent routine fills in child, and the ticker counts in ticks. Routines hold it by reference, so
// it has to stay in place while they run.
struct Tree {
    How how = How::Child;
    bool bound = false;
    Host* parentHost = nullptr;
    Host* handlerHost = nullptr;
    GameObject* boundObject = nullptr;
    std::function<void()> onAction{};  // an event handler, called from inside the parent routine
    RoutineHandle child{};
    int ticks = 0;
    bool finish = false;
};

// Starts the child, then lives until told to finish.
Routine Parent(Tree& t) {
    if (t.how == How::Child) {
        // Awaiting StartChild ties the ticker to this routine and gives back its handle. Binding
        // adds a second object whose end also ends the ticker.
        if (t.bound)
            t.child = co_await StartChild(Ticker(t.ticks), BoundTo{t.boundObject});
        else
            t.child = co_await StartChild(Ticker(t.ticks));
    } else if (t.how == How::Plain) {
        // Goes through the component instead of StartChild, so the ticker belongs to parentHost
        // and not to this routine. It therefore outlives the routine but not the component.
        t.child = t.bound ? t.parentHost->StartRoutine(Ticker(t.ticks), BoundTo{t.boundObject})
                          : t.parentHost->StartRoutine(Ticker(t.ticks));
    } else {
        // The handler starts the ticker on handlerHost. Although the call is made from inside this
        // routine, the owner is the component whose StartRoutine was called, so neither this
        // routine's end nor its owner's touches the ticker.
        t.onAction();
    }
    // Keeps the parent alive after it has started the child, so that stopping it, finishing it and
    // destroying its owner are separate events.
    co_await WaitUntil{[&t] { return t.finish; }};
}

TEST_F(RoutineTreeTest, WhetherARoutineStartedFromARoutineOutlivesWhatEndsAroundIt) {
    struct Row {
        How how;
        bool bound;
        const char* what;
        // Still running after: parent stopped, parent finished, parent's owner destroyed,
        // bound object destroyed, nothing happening.
        bool survives[5];
    };
    // Read each row as a set of ties. A child falls with its parent in the first three columns, a
    // plain start falls only with its own component, and binding turns the fourth column to false
    // and changes nothing else.
    const Row rows[] = {
        {How::Child, false, "child", {false, false, false, true, true}},
        {How::Child, true, "bound child", {false, false, false, false, true}},
        {How::Plain, false, "plain start on the parent's owner", {true, true, false, true, true}},
        {How::Plain, true, "bound plain start on the parent's owner", {true, true, false, false, true}},
        {How::FromHandler, false, "plain start in an event handler", {true, true, true, true, true}},
        {How::FromHandler, true, "bound plain start in an event handler", {true, true, true, false, true}},
    };
    const Event events[] = {Event::ParentStopped, Event::ParentFinished, Event::OwnerDestroyed, Event::BoundDestroyed,
                            Event::Nothing};
    const char* eventNames[] = {"parent stopped", "parent finished", "owner destroyed", "bound destroyed", "nothing"};
    for (const Row& row : rows)
        for (int ev = 0; ev < 5; ++ev) {
            SCOPED_TRACE(std::string(row.what) + ", " + eventNames[ev]);
            DataDir d;
            // Each pairing of a row and an event gets its own engine, since most events destroy or
            // stop something that the next pairing needs.
            Engine eng(Options(d));
            Tree t{.how = row.how,
                   .bound = row.bound,
                   .parentHost = eng.CreateObject("Parent")->AddComponent<Host>(),
                   .handlerHost = eng.CreateObject("Handler")->AddComponent<Host>(),
                   .boundObject = eng.CreateObject("Bound")};
            t.onAction = [&t] {
                t.child = t.bound ? t.handlerHost->StartRoutine(Ticker(t.ticks), BoundTo{t.boundObject})
                                  : t.handlerHost->StartRoutine(Ticker(t.ticks));
            };
            // StartRoutine runs Parent up to its WaitUntil before returning, so t.child is already
            // filled in on the next line, without a step.
            RoutineHandle parent = t.parentHost->StartRoutine(Parent(t));
            ASSERT_TRUE(t.child.IsRunning());
            eng.Step();
            switch (events[ev]) {
                case Event::ParentStopped: t.parentHost->StopRoutine(parent); break;
                case Event::ParentFinished:
                    // Setting the flag does not end the parent by itself. The condition is looked
                    // at in a routine step, so one has to pass before the parent can return.
                    t.finish = true;
                    eng.Step();
                    ASSERT_FALSE(parent.IsRunning());
                    break;
                // Destroys the whole object and the Host on it. The pointer in t.parentHost must
                // not be used after this.
                case Event::OwnerDestroyed: eng.Destroy(&t.parentHost->gameObject()); break;
                case Event::BoundDestroyed: eng.Destroy(t.boundObject); break;
                case Event::Nothing: break;
            }
            // Checked before any further step: a routine that falls with the event has to be over
            // as soon as the call that caused it returns.
            EXPECT_EQ(t.child.IsRunning(), row.survives[ev]) << "right after the event";
            eng.Step();
            // The count is taken a step after the event and compared three steps later. A
            // surviving ticker must have moved on by then, and an ended one must have stood still.
            int ticks = t.ticks;
            eng.Step(3);
            EXPECT_EQ(t.child.IsRunning(), row.survives[ev]);
            EXPECT_EQ(t.ticks > ticks, row.survives[ev]) << "resumed after the event";
        }
}

Routine Nests(int depth, std::vector<RoutineHandle>& handles, int& ticks) {
    // The child runs to its own first wait before its handle comes back, and by then it has pushed
    // the handles of everything below it. Nests(3) thus stores depth 0, then 1, then 2; the top
    // routine is not in the list.
    if (depth > 0) handles.push_back(co_await StartChild(Nests(depth - 1, handles, ticks)));
    for (;;) {
        co_await NextFrame{};
        ++ticks;
    }
}

TEST_F(RoutineTreeTest, StoppingARoutineEndsItsChildrenAllTheWayDownAndStoppingAChildLeavesTheParent) {
    std::vector<RoutineHandle> nested;
    int ticks = 0;
    RoutineHandle top = host->StartRoutine(Nests(3, nested, ticks));
    ASSERT_EQ(nested.size(), 3u);
    for (auto& h : nested) EXPECT_TRUE(h.IsRunning());

    // Handles come back deepest first. A component stops any routine it owns, children too.
    host->StopRoutine(nested[0]);
    EXPECT_FALSE(nested[0].IsRunning());
    EXPECT_TRUE(nested[1].IsRunning()) << "a child's end leaves its parent running";
    e.Step();
    // Four routines were started and the deepest was stopped before its first tick, so one step
    // adds three.
    EXPECT_EQ(ticks, 3);

    // Only the top is stopped by hand. The two nested routines still running end through their
    // parents, and the count stays at 3 over two more steps.
    host->StopRoutine(top);
    for (auto& h : nested) EXPECT_FALSE(h.IsRunning());
    e.Step(2);
    EXPECT_EQ(ticks, 3);
}

Routine StartsChildThen(Tree& t, std::function<void()> then) {
    t.child = co_await StartChild(Ticker(t.ticks));
    // Called with the child already running and before the parent first waits, so an exception
    // thrown here ends a parent that has a live child.
    then();
    co_await NextFrame{};
}

TEST_F(RoutineTreeTest, AChildEndsWhenItsParentFailsOrItsOwnerIsDeactivated) {
    // Has to exist before the failing routine starts, because the failure happens, and is logged,
    // inside StartRoutine.
    ScopedLogCapture capture;
    Tree failing{.parentHost = host};
    // The exception does not come out of StartRoutine. It ends the routine, and its child with it,
    // and its message goes to the log.
    host->StartRoutine(StartsChildThen(failing, [] { throw std::runtime_error("no face named Grin"); }));
    EXPECT_FALSE(failing.child.IsRunning());
    EXPECT_TRUE(capture.sink().ContainsPart("no face named Grin"));

    Tree hidden{.parentHost = host};
    host->StartRoutine(StartsChildThen(hidden, [] {}));
    ASSERT_TRUE(hidden.child.IsRunning());
    // Deactivating the object ends the child at once, with no step in between.
    host->gameObject().SetActive(false);
    EXPECT_FALSE(hidden.child.IsRunning());
}

Routine DestroysThenStartsChild(Engine& eng, GameObject* owner, Tree& t, bool& after) {
    // The owner passed in is the object this very routine runs on. The call returns and the body
    // carries on to its next co_await, which is where it stops for good: the child is not started
    // and the line after is not reached.
    eng.Destroy(owner);
    t.child = co_await StartChild(Ticker(t.ticks));
    after = true;
}

TEST_F(RoutineTreeTest, ARoutineWhoseOwnerWentStartsNoChildAndGoesNoFurther) {
    Tree t{.parentHost = host};
    bool after = false;
    host->StartRoutine(DestroysThenStartsChild(e, &host->gameObject(), t, after));
    EXPECT_FALSE(t.child.IsRunning());
    EXPECT_FALSE(after);
    e.Step(2);
    // No tick after two steps shows that the ticker was not merely missing from the handle but did
    // not run at all.
    EXPECT_EQ(t.ticks, 0);
}

// ---- bound routines ----

Routine NotesAfter(double seconds, std::vector<std::string>& log, std::string what, std::function<void()> act = {}) {
    co_await WaitForSeconds{seconds};
    // Written before act is called, so the entry is there even when act destroys something that
    // other routines depend on.
    log.push_back(what);
    if (act) act();
}

TEST_F(RoutineTreeTest, ABoundRoutineIsNeverResumedAfterItsObjectWentEvenEarlierInTheSameStep) {
    std::vector<std::string> log;
    GameObject* target = e.CreateObject("Target");
    // Both are due in the same step; the first, which began waiting earlier, destroys the target.
    host->StartRoutine(NotesAfter(0.1, log, "destroyer", [&] { e.Destroy(target); }));
    RoutineHandle bound = host->StartRoutine(NotesAfter(0.1, log, "bound"), BoundTo{Ref<GameObject>(target)});
    e.Step();
    // A wait of 0.1 s is over in the first step, at 0.125 s, for both routines. The second was
    // already due when the first destroyed its target, and still it leaves no entry.
    EXPECT_EQ(log, std::vector<std::string>{"destroyer"});
    EXPECT_FALSE(bound.IsRunning());
}

TEST_F(RoutineTreeTest, ARoutineBoundToAComponentEndsWithItAndOneBoundToSomethingGoneNeverRuns) {
    auto* other = e.CreateObject("Other")->AddComponent<Host>();
    // Taken while the component exists. Further down it serves as a reference to something gone,
    // which the raw pointer could not.
    Ref<Component> otherRef(other);
    int ticks = 0;
    RoutineHandle h = host->StartRoutine(Ticker(ticks), BoundTo{otherRef});
    e.Step();
    EXPECT_EQ(ticks, 1);
    e.Destroy(other);  // only the component: its object stays
    EXPECT_FALSE(h.IsRunning());
    e.Step(2);
    EXPECT_EQ(ticks, 1);

    bool ran = false;
    // The flag is a parameter and not a capture: a coroutine keeps its parameters in its own
    // frame, while a lambda's captures stay in the lambda object and are lost with it.
    auto body = [](bool& r) -> Routine {
        r = true;
        co_return;
    };
    EXPECT_FALSE(host->StartRoutine(body(ran), BoundTo{otherRef}).IsRunning());
    EXPECT_FALSE(host->StartRoutine(body(ran), BoundTo{nullptr}).IsRunning());
    // A normal start runs the body at least to its first wait, so an unset flag means that neither
    // body was ever entered.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(host->RunningRoutines().empty());
}

Routine WaitsOn(RoutineHandle other, uint64_t& resumedAt, Engine& eng) {
    // Waiting on a handle ends when that routine is over, however it came to its end; here the
    // other one never returns by itself.
    co_await other;
    resumedAt = eng.time().frameCount;
}

TEST_F(RoutineTreeTest, ARoutineWaitingOnABoundOneIsReleasedWhenTheBoundObjectGoes) {
    GameObject* target = e.CreateObject("Target");
    int ticks = 0;
    RoutineHandle bound = host->StartRoutine(Ticker(ticks), BoundTo{target});
    uint64_t resumedAt = 0;
    host->StartRoutine(WaitsOn(bound, resumedAt, e));
    e.Step();
    e.Destroy(target);
    e.Step();
    // The waiting routine resumes in the step after the destruction and not inside Destroy;
    // otherwise resumedAt would be one frame lower.
    EXPECT_EQ(resumedAt, Frame());
}

// ---- WaitUntil ----

Routine Until(std::function<bool()> pred, double timeout, std::vector<std::string>& log, Engine& eng) {
    log.push_back("waiting");
    // The result tells the two ways out apart: true when the condition held, false when the
    // timeout passed first. An infinite timeout leaves the condition as the only one of the two.
    bool met = co_await WaitUntil{std::move(pred), timeout};
    log.push_back(std::string(met ? "met" : "timed out") + " at " + std::to_string(eng.time().frameCount));
}

TEST_F(RoutineTreeTest, WaitUntilResumesInTheFirstRoutineStepInWhichItsConditionHolds) {
    struct Case {
        const char* who;  // who makes the condition true, in the frame after the start
        int resumedAfter;  // frames after that frame's start: 0 = the same frame
    };
    const double forever = std::numeric_limits<double>::infinity();
    // Per-frame callbacks run before the routines' step and late-frame callbacks after it. A flag
    // set by a late callback in frame N + 1 is therefore first seen in N + 2. A routine started
    // later than the waiting one still sets the flag in time for the same frame.
    for (Case c : {Case{"test between frames", 0}, Case{"per-frame callback", 0}, Case{"earlier routine", 0},
                   Case{"later routine", 0}, Case{"late-frame callback", 1}}) {
        SCOPED_TRACE(c.who);
        DataDir d;
        Engine eng(Options(d));
        auto* h = eng.CreateObject("H")->AddComponent<Host>();
        // Lets the component start first, so that its callbacks run in the very next frame, the
        // one the cases count from.
        eng.Step();
        bool flag = false;
        std::string who = c.who;
        // The setting routines write to their own list, so that the comparison below sees only the
        // entries of the waiting routine.
        std::vector<std::string> log, other;
        // Start order decides who comes first among routines in a step, so this start has to stay
        // above the waiting one and its twin below it.
        if (who == "earlier routine") h->StartRoutine(NotesAfter(0.1, other, "set", [&] { flag = true; }));
        h->StartRoutine(Until([&] { return flag; }, forever, log, eng));
        if (who == "later routine") h->StartRoutine(NotesAfter(0.1, other, "set", [&] { flag = true; }));
        if (who == "per-frame callback") h->onUpdate = [&] { flag = true; };
        if (who == "late-frame callback") h->onLateUpdate = [&] { flag = true; };
        // Set after the start, so the routine has already found the condition false once and is
        // waiting.
        if (who == "test between frames") flag = true;
        uint64_t frame = eng.time().frameCount + 1;
        eng.Step(3);
        EXPECT_EQ(log, (std::vector<std::string>{"waiting", "met at " + std::to_string(frame + c.resumedAfter)}));
    }
}

TEST_F(RoutineTreeTest, WaitUntilDoesNotWaitForATrueConditionAndGivesUpAtItsTimeout) {
    std::vector<std::string> log;
    host->StartRoutine(Until([] { return true; }, 1.0, log, e));
    // Both entries carry the current frame although no step was taken: a condition that already
    // holds lets the routine straight through.
    EXPECT_EQ(log, (std::vector<std::string>{"waiting", "met at " + std::to_string(Frame())}));

    // 0.25 s after the start is reached exactly two frames later: not past it, so not yet over.
    struct Case {
        bool trueAtTimeout;
        std::string expected;
    };
    // In both cases the third step brings the clock to 0.375 s, past the timeout of 0.25 s. If the
    // condition has become true by then, it wins over the timeout.
    for (Case c : {Case{false, "timed out"}, Case{true, "met"}}) {
        log.clear();
        bool flag = false;
        uint64_t start = Frame();
        host->StartRoutine(Until([&] { return flag; }, 0.25, log, e));
        e.Step(2);
        EXPECT_EQ(log.size(), 1u);
        flag = c.trueAtTimeout;
        e.Step();
        EXPECT_EQ(log, (std::vector<std::string>{"waiting", c.expected + " at " + std::to_string(start + 3)}));
    }
}

TEST_F(RoutineTreeTest, AFailingConditionEndsItsRoutineAndAGoneBoundObjectIsNotAskedAgain) {
    ScopedLogCapture capture;
    std::vector<std::string> log;
    bool fail = false;
    RoutineHandle h = host->StartRoutine(
        Until(
            [&]() -> bool {
                if (fail) throw std::runtime_error("no tile 17");
                return false;
            },
            10, log, e));
    e.Step();
    fail = true;
    e.Step();
    EXPECT_FALSE(h.IsRunning());
    EXPECT_TRUE(capture.sink().ContainsPart("no tile 17"));

    GameObject* tile = e.CreateObject("Tile");
    int asked = 0;
    // The comma expression counts the call and then yields false, so asked shows how often the
    // condition was evaluated.
    host->StartRoutine(Until([&] { return ++asked, false; }, 10, log, e), BoundTo{tile});
    e.Step();
    int before = asked;
    e.Destroy(tile);
    e.Step(2);
    EXPECT_EQ(asked, before);
}

// ---- waiting for several ----

Routine WaitsForAny(std::vector<RoutineHandle> hs, std::vector<std::string>& log, Engine& eng,
                    RoutineHandle thenOn = {}) {
    // The result is the position of the ended routine in the list that was passed in, not its
    // place in the order of starting.
    size_t i = co_await WaitForAny(std::move(hs));
    log.push_back("any " + std::to_string(i) + " at " + std::to_string(eng.time().frameCount));
    // An empty handle converts to false, so callers that leave thenOn out get no second wait.
    if (thenOn) {
        co_await thenOn;
        log.push_back("then at " + std::to_string(eng.time().frameCount));
    }
}

Routine WaitsForAll(std::vector<RoutineHandle> hs, std::vector<std::string>& log, Engine& eng) {
    co_await WaitForAll(std::move(hs));
    log.push_back("all at " + std::to_string(eng.time().frameCount));
}

TEST_F(RoutineTreeTest, WaitForAnyAndAllResumeWhenTheFirstAndTheLastEnded) {
    // Ends in the routine steps of frames +3 and +1 (0.375 > 0.3, 0.125 > 0.1), and one is stopped.
    RoutineHandle slow = host->StartRoutine(Sleeps(0.3));
    RoutineHandle fast = host->StartRoutine(Sleeps(0.1));
    RoutineHandle stopped = host->StartRoutine(Sleeps(10));
    uint64_t f = Frame();
    std::vector<std::string> log;
    host->StartRoutine(WaitsForAny({slow, fast}, log, e));
    host->StartRoutine(WaitsForAll({slow, fast, stopped}, log, e));
    e.Step(4);
    // After four steps both sleepers with short waits are over, yet there is no "all" entry, since
    // the third routine is still waiting. Being stopped later counts as an end just as returning
    // does.
    EXPECT_EQ(log, std::vector<std::string>{"any 1 at " + std::to_string(f + 1)});
    host->StopRoutine(stopped);
    e.Step();
    EXPECT_EQ(log.back(), "all at " + std::to_string(f + 5));
}

TEST_F(RoutineTreeTest, WaitForAnyAndAllDoNotWaitForRoutinesThatAlreadyEnded) {
    RoutineHandle running = host->StartRoutine(Sleeps(10));
    RoutineHandle ended = host->StartRoutine(Sleeps(0));
    e.Step(2);  // ended and collected
    ASSERT_FALSE(ended.IsRunning());
    std::vector<std::string> log;
    std::string now = std::to_string(Frame());
    host->StartRoutine(WaitsForAny({running, ended}, log, e));
    // An empty handle counts as ended here, so it holds nothing up.
    host->StartRoutine(WaitsForAll({ended, RoutineHandle{}}, log, e));
    host->StartRoutine(WaitsForAll({}, log, e));
    host->StartRoutine(WaitsForAny({}, log, e));
    // No step has been taken since the starts, so all four went through their wait at once, in
    // starting order. An empty list satisfies both kinds of wait, and WaitForAny then gives 0.
    EXPECT_EQ(log, (std::vector<std::string>{"any 1 at " + now, "all at " + now, "all at " + now, "any 0 at " + now}));
}

TEST_F(RoutineTreeTest, AWaitForAnyLeavesNoHoldOnTheOthersForTheRoutinesNextWait) {
    RoutineHandle first = host->StartRoutine(Sleeps(0.1));   // ends at +1
    RoutineHandle second = host->StartRoutine(Sleeps(0.2));  // ends at +2: must not release the next wait
    RoutineHandle third = host->StartRoutine(Sleeps(0.45));  // ends at +4
    uint64_t f = Frame();
    std::vector<std::string> log;
    host->StartRoutine(WaitsForAny({first, second}, log, e, third));
    e.Step(5);
    // If the end of the second routine still reached the waiting one, the last entry would read f
    // + 2 instead of f + 4.
    EXPECT_EQ(log, (std::vector<std::string>{"any 0 at " + std::to_string(f + 1), "then at " + std::to_string(f + 4)}));
}

// ---- a wait with a timeout ----

struct Probe {
    bool* destroyed;
    // The object lives in the coroutine's frame, so this runs both when the body returns and when
    // a suspended routine is stopped and its frame destroyed.
    ~Probe() { *destroyed = true; }
};

Routine Works(double seconds, bool* freed) {
    Probe p{freed};
    co_await WaitForSeconds{seconds};
}

Routine Bounded(std::function<WithTimeout()> make, std::vector<std::string>& log, Engine& eng) {
    // The wait is made inside the routine, so work that WithTimeout is to start itself does not
    // exist before this point. The result is true if the work ended in time.
    bool done = co_await make();
    log.push_back(std::string(done ? "finished" : "timed out") + " at " + std::to_string(eng.time().frameCount));
}

TEST_F(RoutineTreeTest, WithTimeoutWaitsAtMostItsTimeAndStopsWhatOverran) {
    struct Case {
        bool handle;    // given a started routine rather than one to start
        double work;    // seconds the routine takes
        std::string expected;
        int frames;     // after the start
    };
    // The timeout is 0.3 s: over in the routine step of frame +3, like a 0.3 s wait.
    for (Case c : {Case{false, 0.1, "finished", 1}, Case{false, 1.0, "timed out", 3}, Case{true, 0.1, "finished", 1},
                   Case{true, 1.0, "timed out", 3}, Case{false, 0.3, "finished", 3}}) {
        SCOPED_TRACE(std::to_string(c.handle) + " " + std::to_string(c.work));
        bool freed = false;
        RoutineHandle work;
        std::vector<std::string> log;
        // The work sits on a different component from the waiting routine in the handle cases, so
        // they also show that a timeout stops a routine owned by somebody else.
        auto* other = e.CreateObject("Worker")->AddComponent<Host>();
        uint64_t f = Frame();
        std::function<WithTimeout()> make;
        if (c.handle) {
            work = other->StartRoutine(Works(c.work, &freed));
            make = [&] { return WithTimeout{0.3, work}; };
        } else {
            make = [&] { return WithTimeout{0.3, Works(c.work, &freed)}; };
        }
        host->StartRoutine(Bounded(make, log, e));
        // Work of 1.0 s would need eight steps. After five, the probe can only have been destroyed
        // because the timeout stopped the routine. When work and timeout are both 0.3 s, they fall
        // in the same step and the work counts as finished.
        e.Step(5);
        EXPECT_EQ(log, std::vector<std::string>{c.expected + " at " + std::to_string(f + c.frames)});
        EXPECT_TRUE(freed) << "the routine ended and its frame was freed";
        EXPECT_TRUE(host->RunningRoutines().empty());
        EXPECT_TRUE(other->RunningRoutines().empty());
    }
}

TEST_F(RoutineTreeTest, WithTimeoutOnARoutineThatIsAlreadyOverDoesNotWait) {
    RoutineHandle gone = host->StartRoutine(Sleeps(0));
    e.Step(2);
    std::vector<std::string> log;
    std::string now = std::to_string(Frame());
    host->StartRoutine(Bounded([&] { return WithTimeout{1.0, gone}; }, log, e));
    // Even a negative wait suspends the routine, so this one needs a step before it is over,
    // unlike the handle above it.
    host->StartRoutine(Bounded([&] { return WithTimeout{1.0, Sleeps(-1)}; }, log, e));
    EXPECT_EQ(log.size(), 1u) << "a started routine runs to its first wait before it is checked";
    e.Step();
    host->StartRoutine(Bounded([&] { return WithTimeout{1.0, RoutineHandle{}}; }, log, e));
    EXPECT_EQ(log.front(), "finished at " + now);
    // An empty handle gives "timed out" without waiting, whereas the handle of an ended routine
    // gives "finished". WaitForAll makes no such difference.
    EXPECT_EQ(log.back(), "timed out at " + std::to_string(Frame())) << "no routine at all never finished";
}

// ---- the listing ----

int startHereLine = 0, childLine = 0;

struct Lister : Component {
    // The default name of a routine holds the line of the call that started it, so the assignment
    // of __LINE__ and the start must stay on one source line.
    RoutineHandle StartHere(int& ticks) { startHereLine = __LINE__; return StartRoutine(Ticker(ticks)); }
};

Routine WithChild(int& ticks) {
    co_await StartChild(Ticker(ticks), "sparkle");
    // Kept on one line for the same reason: the expected name is built from childLine.
    childLine = __LINE__; co_await StartChild(Ticker(ticks));
    co_await NextFrame{};
}

TEST_F(RoutineTreeTest, AComponentListsItsRunningRoutinesByWhereTheyStartedOrTheirName) {
    auto* lister = e.CreateObject("Level")->AddComponent<Lister>();
    int ticks = 0;
    EXPECT_EQ(RunningRoutinesLine(*lister), "Level runs no routine");
    lister->StartHere(ticks);
    RoutineHandle named = lister->StartRoutine(WithChild(ticks), "blink");
    // A routine without a name is listed as function and line. A child is listed behind its
    // parent's name and " > ", whether it has a name of its own or not.
    std::vector<std::string> expected = {"Lister::StartHere:" + std::to_string(startHereLine), "blink",
                                         "blink > sparkle", "blink > WithChild:" + std::to_string(childLine)};
    EXPECT_EQ(lister->RunningRoutines(), expected);
    EXPECT_EQ(named.Name(), "blink");
    const int lambdaLine = __LINE__; auto lambda = [&] { return lister->StartRoutine(Ticker(ticks)); };
    RoutineHandle fromLambda = lambda();
    // A start inside a lambda is named after the function around it, here the TestBody method of
    // the class that TEST_F generates.
    EXPECT_EQ(fromLambda.Name(), "RoutineTreeTest_AComponentListsItsRunningRoutinesByWhereTheyStartedOrTheirName_Test::"
                                 "TestBody:" + std::to_string(lambdaLine));
    lister->StopRoutine(fromLambda);

    e.Step(2);  // "blink" finished, and its children with it
    EXPECT_EQ(lister->RunningRoutines(), std::vector<std::string>{expected[0]});
    EXPECT_EQ(RunningRoutinesLine(*lister), "Level runs 1 routine: " + expected[0]);
    GameObject* gem = e.CreateObject("Gem");
    lister->StartRoutine(Ticker(ticks), BoundTo{gem}, "shine");
    EXPECT_EQ(RunningRoutinesLine(*lister), "Level runs 2 routines: " + expected[0] + ", shine");
    // Ending the bound routine also takes it off the list at once, with no step needed.
    e.Destroy(gem);
    EXPECT_EQ(lister->RunningRoutines(), std::vector<std::string>{expected[0]});
    e.Destroy(&lister->gameObject());
    EXPECT_TRUE(lister->RunningRoutines().empty());
}

}  // namespace
