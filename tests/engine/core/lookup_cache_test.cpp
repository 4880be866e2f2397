// The object model keeps world poses, active flags, per-type component lists
// and per-step call lists between frames; each must follow every change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"

using namespace engine;

namespace {

EngineOptions Options() {
    EngineOptions o;
    o.dataDir = ::testing::TempDir() + "/lookup_cache";
    return o;
}

// Compares with a tolerance, since rotations by 90 degrees leave small rounding errors in the
// coordinates.
void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

struct Marker : Component {
    int id = 0;
};
// Derives from Marker, so a search for Marker must find it as well, while a search for OtherMarker
// must not return plain Markers.
struct OtherMarker : Marker {};

// The ids in the order the engine returns the components, so a comparison checks both membership
// and order.
std::vector<int> Ids(const Engine& e) {
    std::vector<int> ids;
    for (Marker* m : e.FindObjectsOfType<Marker>()) ids.push_back(m->id);
    return ids;
}

TEST(WorldPoseCache, FollowsEveryChangeOfTheObjectOrAnAncestor) {
    Engine e(Options());
    GameObject* root = e.CreateObject("root");
    GameObject* mid = e.CreateObject("mid", &root->transform());
    GameObject* leaf = e.CreateObject("leaf", &mid->transform());
    leaf->transform().SetLocalPosition({1, 0, 0});
    ExpectNear(leaf->transform().position(), {1, 0, 0});
    const uint64_t before = leaf->transform().changeStamp();

    struct Case {
        const char* what;
        std::function<void()> change;
        Vector3 expected;
    };
    // The changes build on one another. The leaf sits at local (1, 0, 0): a quarter turn about y
    // sends x to -z, giving (0, 5, -1); doubling the root's scale gives (0, 5, -2); a second
    // quarter turn gives (-2, 5, 0). Placed directly under the root with its local position kept,
    // it lands at 2 * 1 on x and 5 on y. Leaving the parent with the world pose kept changes
    // nothing.
    std::vector<Case> cases = {
        {"the root moves", [&] { root->transform().SetPosition({0, 5, 0}); }, {1, 5, 0}},
        {"the middle turns", [&] { mid->transform().SetLocalEulerAngles({0, 90, 0}); }, {0, 5, -1}},
        {"the root grows", [&] { root->transform().SetLocalScale({2, 2, 2}); }, {0, 5, -2}},
        {"the middle rotates by a step", [&] { mid->transform().Rotate({0, 90, 0}); }, {-2, 5, 0}},
        {"the leaf moves under a new parent", [&] { leaf->transform().SetParent(&root->transform(), false); },
         {2, 5, 0}},
        {"the leaf leaves its parent", [&] { leaf->transform().SetParent(nullptr, true); }, {2, 5, 0}},
        {"the old parent moves without it", [&] { root->transform().SetPosition({9, 9, 9}); }, {2, 5, 0}},
    };
    uint64_t stamp = before;
    for (const Case& c : cases) {
        leaf->transform().position();  // read first, so a stale cached value would show
        leaf->transform().rotation();
        c.change();
        ExpectNear(leaf->transform().position(), c.expected);
        // The matrix is checked apart from position(), so neither may lag behind the other.
        ExpectNear(leaf->transform().LocalToWorld().MultiplyPoint3x4({}), c.expected);
        if (std::string(c.what) != "the old parent moves without it") {
            // The stamp must also change when the leaf leaves its parent, although its world
            // position stays (2, 5, 0).
            EXPECT_NE(leaf->transform().changeStamp(), stamp) << c.what;
        } else {
            EXPECT_EQ(leaf->transform().changeStamp(), stamp) << "a former parent is no ancestor";
        }
        stamp = leaf->transform().changeStamp();
    }
}

TEST(ActiveInHierarchyCache, FollowsActivationAndReparenting) {
    Engine e(Options());
    GameObject* a = e.CreateObject("a");
    GameObject* b = e.CreateObject("b");
    GameObject* child = e.CreateObject("child", &a->transform());
    EXPECT_TRUE(child->activeInHierarchy());
    // The child's own flag stays true until the last step; up to there its state changes only
    // through its parents.
    a->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    child->transform().SetParent(&b->transform());
    EXPECT_TRUE(child->activeInHierarchy()) << "moved under an active parent";
    b->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    // Without a parent only the object's own flag counts, so it is active again although b is
    // still off.
    child->transform().SetParent(nullptr);
    EXPECT_TRUE(child->activeInHierarchy());
    child->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
}

TEST(ComponentsOfTypeCache, KeepsObjectOrderAndFollowsAddsDestroysAndActivation) {
    Engine e(Options());
    GameObject* first = e.CreateObject("first");
    first->AddComponent<Marker>()->id = 1;
    GameObject* second = e.CreateObject("second");
    second->AddComponent<OtherMarker>()->id = 2;
    EXPECT_EQ(Ids(e), (std::vector<int>{1, 2}));

    first->AddComponent<Marker>()->id = 3;  // an older object: its components come before the newer one's
    EXPECT_EQ(Ids(e), (std::vector<int>{1, 3, 2}));
    GameObject* third = e.CreateObject("third");
    third->AddComponent<Marker>()->id = 4;
    EXPECT_EQ(Ids(e), (std::vector<int>{1, 3, 2, 4}));
    EXPECT_EQ(e.FindObjectsOfType<OtherMarker>().size(), 1u);

    // Components of inactive objects are left out of the list, and return to their old place when
    // the object is active again.
    second->SetActive(false);
    EXPECT_EQ(Ids(e), (std::vector<int>{1, 3, 4}));
    second->SetActive(true);
    // GetComponent returns the first match, which is the Marker with id 1; id 3 on the same object
    // stays.
    e.Destroy(first->GetComponent<Marker>());
    EXPECT_EQ(Ids(e), (std::vector<int>{3, 2, 4})) << "dead at once";
    e.Destroy(second);
    // The list is read again after the memory is released, when an entry left behind would point
    // to a freed component.
    e.Step();  // freed
    EXPECT_EQ(Ids(e), (std::vector<int>{3, 4}));
    EXPECT_EQ(e.FindObjectOfType<Marker>()->id, 3);
    EXPECT_EQ(e.FindObjectOfType<OtherMarker>(), nullptr);
}

// Shared by the component types below and never reset by them, so a test sets them to zero before
// it counts.
int updates = 0, lateUpdates = 0, fixedUpdates = 0;
struct NoSteps : Component {};
struct UpdatesOnly : Component {
protected:
    // Protected here and private in AllSteps: a step must be found and called whatever access the
    // override has.
    void Update() override { ++updates; }
};
// Overrides nothing itself; the Update it inherits must still count as overridden.
struct InheritsUpdate : UpdatesOnly {};
struct AllSteps : Component {
private:
    void Update() override { ++updates; }
    void LateUpdate() override { ++lateUpdates; }
    void FixedUpdate() override { ++fixedUpdates; }
};

TEST(StepLists, OnlyTheStepsAComponentOverridesAreCalledAndAllOfThoseAre) {
    Engine e(Options());
    e.SetFrameStep(0.02);  // one fixed step per frame
    GameObject* o = e.CreateObject("o");
    o->AddComponent<NoSteps>();
    o->AddComponent<UpdatesOnly>();
    o->AddComponent<InheritsUpdate>();
    o->AddComponent<AllSteps>();
    updates = lateUpdates = fixedUpdates = 0;
    e.Step(3);
    // Three of the four components have an Update, so 3 frames make 9 calls. Only AllSteps has the
    // other two steps, 3 calls each.
    EXPECT_EQ(updates, 9);
    EXPECT_EQ(lateUpdates, 3);
    EXPECT_EQ(fixedUpdates, 3);
    // A component made without its type known (no AddComponent<T>) is given every step.
    o->AddComponent(std::make_unique<AllSteps>());
    updates = lateUpdates = fixedUpdates = 0;
    e.Step(1);
    // The second AllSteps raises Update to 4 calls a frame and the other steps to 2.
    EXPECT_EQ(updates, 4);
    EXPECT_EQ(lateUpdates, 2);
    EXPECT_EQ(fixedUpdates, 2);
}

TEST(SceneVersion, MovesOnWithEveryChangeALookupCouldSee) {
    Engine e(Options());
    GameObject* o = e.CreateObject("o");
    Marker* m = o->AddComponent<Marker>();
    // Destroying m comes last because an earlier entry still uses it. The enabled flag is changed
    // while the object is inactive, and even then the version must move.
    std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"tag", [&] { o->SetTag("MainCamera"); }},
        {"name", [&] { o->SetName("renamed"); }},
        {"active", [&] { o->SetActive(false); }},
        {"enabled", [&] { m->SetEnabled(false); }},
        {"parent", [&] { o->transform().SetParent(&e.CreateObject("p")->transform()); }},
        {"component", [&] { o->AddComponent<Marker>(); }},
        {"destroy", [&] { e.Destroy(m); }},
    };
    for (auto& [what, change] : changes) {
        // Read afresh before each change, so one that leaves the version alone cannot hide behind
        // an earlier one.
        const uint64_t before = e.sceneVersion();
        change();
        EXPECT_NE(e.sceneVersion(), before) << what;
    }
}

}  // namespace
