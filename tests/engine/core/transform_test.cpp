/*
 * Checks Euler conversion, the direction of rotation and parent-child poses against values worked
 * out by hand.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"

using namespace engine;

namespace {

// Compares each component within eps, because rotating in floats leaves small residues where exact
// arithmetic gives 0.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(TransformTest, EulerAnglesRoundTripAndFollowTheLeftHandedAxes) {
    for (Vector3 e : {Vector3{10, 20, 30}, Vector3{0, 90, 0}, Vector3{45, 0, 0}, Vector3{300, 200, 10}}) {
        SCOPED_TRACE(e.x);
        Quaternion q = Quaternion::Euler(e);
        // Compares rotations, not angles, since different angles can describe one turn: 300
        // degrees about an axis is the same as -60.
        Quaternion back = Quaternion::Euler(q.EulerAngles());
        EXPECT_LT(Quaternion::Angle(q, back), 0.01f);
    }
    // Turning 90 degrees about +y takes forward (+z) to right (+x).
    ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::Forward(), Vector3::Right());
    // Tilting 90 degrees about +x takes forward down to -y.
    ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::Forward(), Vector3::Down());
}

TEST(TransformTest, WorldPoseComposesThroughParents) {
    EngineOptions o;
    o.dataDir = ::testing::TempDir() + "/transform";
    Engine e(o);
    GameObject* p = e.CreateObject("P");
    p->transform().SetPosition({10, 0, 0});
    p->transform().SetLocalEulerAngles({0, 90, 0});
    p->transform().SetLocalScale({2, 2, 2});
    GameObject* c = e.CreateObject("C", &p->transform());
    c->transform().SetLocalPosition({0, 0, 1});
    // The local (0, 0, 1) is scaled by 2 to (0, 0, 2), turned 90 degrees about +y to (2, 0, 0),
    // then moved by the parent's (10, 0, 0).
    ExpectNear(c->transform().position(), {12, 0, 0});
    c->transform().SetPosition({10, 4, 0});
    // The way back: less the parent's position it is (0, 4, 0), the turn about y leaves that
    // alone, and dividing by the scale of 2 gives (0, 2, 0).
    ExpectNear(c->transform().localPosition(), {0, 2, 0});
    ExpectNear(c->transform().lossyScale(), {2, 2, 2});
    // Re-parenting keeps the world pose.
    c->transform().SetParent(nullptr);
    ExpectNear(c->transform().position(), {10, 4, 0});
    EXPECT_EQ(p->transform().childCount(), 0);
}

}  // namespace
