/*
 * Pins down when the engine calls a component's callbacks and when objects appear, vanish and are
 * freed. Recorder components append "object.callback" entries to a journal, and the tests compare
 * their order or filter them with Only(). Creating an active object runs Awake and OnEnable inside
 * the call, Start waits for a frame, and a destroyed object leaves lookups at once but memory only
 * at the frame's end. The last test checks that exceptions thrown by callbacks are logged while
 * the frame goes on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"

using namespace engine;

namespace {

// Points at the running test's log, or is null outside a test, in which case Note() writes
// nothing. It is global because components made by the scene loader cannot be handed a log.
std::vector<std::string>* journal = nullptr;

// Writes every callback it receives to the journal, tagged with its object's name.
struct Recorder : Component {
    // Optional hooks that let a test act from inside a callback. Each runs after its entry is
    // written, so the journal shows the callback before anything the hook causes.
    std::function<void(Recorder&)> onAwake, onStart, onUpdate, onDestroy;
    void Note(const char* what) {
        if (journal) journal->push_back(gameObject().name() + "." + what);
    }
    void Awake() override {
        Note("Awake");
        if (onAwake) onAwake(*this);
    }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override {
        Note("Start");
        if (onStart) onStart(*this);
    }
    void Update() override {
        Note("Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override {
        Note("OnDestroy");
        if (onDestroy) onDestroy(*this);
    }
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { journal = &log; }
    // Runs after the test body, so a local Engine has already been destroyed and its last
    // callbacks could still reach the log.
    void TearDown() override { journal = nullptr; }
    EngineOptions Options() {
        EngineOptions o;
        o.contentDir = WOMPY_TEST_DATA_DIR "/engine_content";
        o.dataDir = ::testing::TempDir() + "/lifecycle";
        return o;
    }
    // Matches any part of an entry: "New." finds every callback of the object New, and "B.Update"
    // just one kind.
    std::vector<std::string> Only(const std::string& what) {
        std::vector<std::string> out;
        for (auto& l : log)
            if (l.find(what) != std::string::npos) out.push_back(l);
        return out;
    }
    std::vector<std::string> log;
};

TEST_F(LifecycleTest, SceneCreationStepsAllRunBeforeAnyStart) {
    Engine e(Options());
    // The scene names its components by string, so the type has to be registered before the scene
    // is loaded.
    e.registry().Register<Recorder>("Recorder");
    ASSERT_TRUE(e.LoadSceneNow("TwoObjects").empty());
    EXPECT_EQ(log, (std::vector<std::string>{"A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable"}));
    log.clear();
    e.Step();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "A.Start");
    EXPECT_EQ(log[1], "B.Start");
}

TEST_F(LifecycleTest, ObjectMadeDuringPlayAwakesInsideTheCallAndStartsBeforeItsFirstUpdate) {
    Engine e(Options());
    GameObject* maker = e.CreateObject("Maker");
    auto* r = maker->AddComponent<Recorder>();
    // Without this flag Maker would create another child in each later frame, and the counts after
    // the second Step would be off.
    bool made = false;
    r->onUpdate = [&](Recorder& self) {
        if (made) return;
        made = true;
        GameObject* child = self.engine().CreateObject("New");
        child->AddComponent<Recorder>();
        journal->push_back("after-create");
    };
    e.Step();
    auto it = std::find(log.begin(), log.end(), "after-create");
    ASSERT_NE(it, log.end());
    // The two entries just before the marker must be the child's, which shows that they were
    // written inside AddComponent and not later in the frame.
    EXPECT_EQ(*(it - 2), "New.Awake");
    EXPECT_EQ(*(it - 1), "New.OnEnable");
    EXPECT_EQ(Only("New.Update").size(), 0u) << "no per-frame step in the frame it was made";
    EXPECT_EQ(Only("New.LateUpdate").size(), 0u);
    log.clear();
    e.Step();
    auto news = Only("New.");
    ASSERT_GE(news.size(), 2u);
    EXPECT_EQ(news[0], "New.Start");
    EXPECT_EQ(Only("New.Update").size(), 1u);
}

TEST_F(LifecycleTest, DestroyIsImmediateForLookupsAndCallbacksAndFreedAtFrameEnd) {
    Engine e(Options());
    GameObject* a = e.CreateObject("A");
    auto* r = a->AddComponent<Recorder>();
    GameObject* b = e.CreateObject("B");
    b->AddComponent<Recorder>();
    // A Ref notices the destruction, whereas the plain pointer b would still hold the old address.
    Ref<GameObject> refB(b);
    r->onUpdate = [&](Recorder& self) {
        self.engine().Destroy(b);
        EXPECT_FALSE(refB) << "handle reads empty at once";
        EXPECT_EQ(self.engine().Find("B"), nullptr);
        self.engine().Destroy(b);  // twice is harmless
        self.engine().Destroy(&self.gameObject());
        self.engine().Destroy(&self.gameObject());
    };
    e.Step();
    // A was created first and so updates first; B is gone before the update pass reaches it.
    EXPECT_EQ(Only("B.Update").size(), 0u) << "B was destroyed before its turn";
    EXPECT_EQ(Only("B.OnDestroy").size(), 1u);
    EXPECT_EQ(Only("A.OnDestroy").size(), 1u);
    EXPECT_EQ(Only("A.LateUpdate").size(), 0u);
    // Both objects were destroyed during the frame, so the count falls from 2 to 0 once Step
    // returns.
    EXPECT_EQ(e.ObjectCount(), 0u) << "memory freed at the end of the frame";
}

TEST_F(LifecycleTest, DestroyingAParentDestroysChildrenAndInactiveObjectsNeverAwake) {
    Engine e(Options());
    GameObject* parent = e.CreateObject("P");
    GameObject* child = e.CreateObject("C", &parent->transform());
    child->SetActive(false);
    child->AddComponent<Recorder>();
    EXPECT_TRUE(Only("C.Awake").empty()) << "an inactive object has no creation step yet";
    child->SetActive(true);
    EXPECT_EQ(Only("C.Awake").size(), 1u);
    child->SetActive(false);
    EXPECT_EQ(Only("C.OnDisable").size(), 1u);
    e.Destroy(parent);
    // The pointer can still be read because no Step has run since Destroy, and objects are freed
    // only at a frame's end.
    EXPECT_FALSE(child->IsAlive());
    // The child was inactive when destroyed, but it had been awake once, so it still gets its
    // OnDestroy.
    EXPECT_EQ(Only("C.OnDestroy").size(), 1u);
}

TEST_F(LifecycleTest, SceneLoadDestroysSceneObjectsButKeepsKeptAliveOnes) {
    Engine e(Options());
    e.registry().Register<Recorder>("Recorder");
    ASSERT_TRUE(e.LoadSceneNow("TwoObjects").empty());
    // A is kept across the load and B is not, so one load shows both outcomes.
    GameObject* keeper = e.Find("A");
    e.DontDestroyOnLoad(keeper);
    Ref<GameObject> b(e.Find("B"));
    e.Step();
    e.LoadScene("Other");
    EXPECT_EQ(e.activeSceneName(), "TwoObjects") << "the load happens at the end of the frame";
    e.Step();
    EXPECT_EQ(e.activeSceneName(), "Other");
    EXPECT_TRUE(keeper->IsAlive());
    EXPECT_FALSE(b);
    EXPECT_NE(e.Find("OtherObject"), nullptr);
    EXPECT_EQ(Only("A.OnDestroy").size(), 0u);
}

TEST_F(LifecycleTest, FixedStepsFollowAccumulatedTime) {
    EngineOptions o = Options();
    o.frameStepSeconds = 0.05;
    o.fixedDeltaTime = 0.02;
    Engine e(o);
    e.CreateObject("F")->AddComponent<Recorder>();
    // Each 0.05 s frame covers two and a half fixed steps, so the remainder has to carry over:
    // rounding down per frame would give 8 instead of 10.
    e.Step(4);  // 0.2 s of game time is 10 fixed steps
    EXPECT_EQ(Only("F.FixedUpdate").size(), 10u);
    EXPECT_EQ(e.time().fixedStepCount, 10u);
}

TEST_F(LifecycleTest, DisabledComponentGetsNoCallbacksAndStartsWhenEnabled) {
    Engine e(Options());
    GameObject* o = e.CreateObject("D");
    auto* r = o->AddComponent<Recorder>();
    // AddComponent has already run Awake and OnEnable by now, so what the disabled state holds
    // back is Start and the per-frame callbacks.
    r->SetEnabled(false);
    e.Step(2);
    EXPECT_TRUE(Only("D.Start").empty());
    EXPECT_TRUE(Only("D.Update").empty());
    r->SetEnabled(true);
    e.Step();
    EXPECT_EQ(Only("D.Start").size(), 1u);
    EXPECT_EQ(Only("D.Update").size(), 1u);
}

}  // namespace

namespace {

struct Fails : Component {
    int updates = 0;
    void Start() override { throw std::runtime_error("no level script for Nowhere"); }
    void Update() override {
        // Counted before the throw, so the test can see that Update is called again in each frame
        // even after Start and earlier updates failed.
        ++updates;
        throw std::runtime_error("boom");
    }
};
struct Counts : Component {
    int updates = 0;
    void Update() override { ++updates; }
};

TEST(GuardedCallbacksTest, AThrowingCallbackFailsOnlyItselfAndIsLogged) {
    ScopedLogCapture capture;
    EngineOptions o;
    o.dataDir = ::testing::TempDir() + "/guarded";
    Engine e(o);
    auto* bad = e.CreateObject("Bad")->AddComponent<Fails>();
    auto* good = e.CreateObject("Good")->AddComponent<Counts>();
    e.Step(3);
    EXPECT_EQ(good->updates, 3) << "the frame went on past the failing component";
    EXPECT_EQ(bad->updates, 3);
    EXPECT_TRUE(capture.sink().ContainsPart("Start failed: no level script for Nowhere"));
    EXPECT_TRUE(capture.sink().ContainsPart("Update failed: boom"));
}

}  // namespace
