/*
 * Checks the camera's conversions between world points, screen points and rays, and how the main
 * camera is chosen. The parameterised tests run against several perspective and orthographic
 * cameras, mostly by converting a point one way and back and comparing within a tolerance. Screen
 * points are in pixels from the bottom left, with z as the distance in front of the camera. The
 * remaining tests pin down the axis directions, the clip depth range and the lookup of the main
 * camera as objects change.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/components.h"

namespace engine {
namespace {

struct CameraCase {
    const char* name;
    Vector3 position;
    Vector3 euler;
    bool orthographic;
    float fieldOfView;
};

class CameraTest : public ::testing::TestWithParam<CameraCase> {
protected:
    // Builds one camera from the current case. The screen is fixed at 720 x 1280, so the tests can
    // use 360, 640 as its centre. The size of 6 is set for perspective cases too, so a case
    // differs only in the values it lists.
    CameraTest() : e(Options()) {
        e.input().SetScreenSize(720, 1280);
        GameObject* o = e.CreateObject("Main Camera");
        o->SetTag("MainCamera");
        cam = o->AddComponent<Camera>();
        const auto& c = GetParam();
        o->transform().SetPosition(c.position);
        o->transform().SetEulerAngles(c.euler);
        cam->orthographic = c.orthographic;
        cam->fieldOfView = c.fieldOfView;
        cam->orthographicSize = 6;
    }
    static EngineOptions Options() {
        EngineOptions o;
        o.contentDir = WOMPY_CONTENT_DIR;
        o.dataDir = ::testing::TempDir() + "/camera_test";
        return o;
    }
    static void ExpectNear(Vector3 a, Vector3 b, float tolerance) {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }
    Engine e;
    // Owned by its game object inside the engine, so it is valid only while e lives.
    Camera* cam = nullptr;
};

TEST_P(CameraTest, ScreenPointsRoundTripThroughTheWorld) {
    for (Vector3 screen : {Vector3{360, 640, 10}, Vector3{0, 0, 1}, Vector3{720, 1280, 50}, Vector3{100.5f, 1000, 3}}) {
        Vector3 world = cam->ScreenToWorldPoint(screen);
        // The tolerance grows with distance: 0.02 pixels up to z = 10, then in proportion, so 0.1
        // at z = 50.
        ExpectNear(cam->WorldToScreenPoint(world), screen, 0.02f * std::max(1.0f, screen.z * 0.1f));
    }
}

TEST_P(CameraTest, WorldPointsInFrontRoundTripThroughTheScreen) {
    const Transform& t = cam->transform();
    for (Vector3 local : {Vector3{0, 0, 5}, Vector3{1, -2, 8}, Vector3{-3, 4, 20}}) {
        // The points are given in the camera's own space, where z is the distance ahead, so the
        // same three lie in front of it however it is turned.
        Vector3 world = t.TransformPoint(local);
        Vector3 screen = cam->WorldToScreenPoint(world);
        EXPECT_NEAR(screen.z, local.z, 1e-3f) << "z is the distance in front of the camera";
        ExpectNear(cam->ScreenToWorldPoint(screen), world, 1e-3f * local.z);
    }
}

TEST_P(CameraTest, RayThroughTheScreenCentreRunsAlongTheView) {
    Ray ray = cam->ScreenPointToRay({360, 640});
    ExpectNear(ray.direction, cam->transform().forward(), 1e-4f);
    // It starts on the near plane, straight ahead of the camera.
    ExpectNear(ray.origin, cam->transform().position() + cam->transform().forward() * cam->nearClipPlane, 1e-3f);
}

TEST_P(CameraTest, RayThroughAPixelPassesThroughTheWorldPointDrawnThere) {
    Vector3 world = cam->transform().TransformPoint({2, 3, 15});
    Vector3 screen = cam->WorldToScreenPoint(world);
    Ray ray = cam->ScreenPointToRay({screen.x, screen.y});
    // The dot product gives the distance along the ray at which it comes closest to the point.
    // GetPoint there matches the point only if the ray really passes through it.
    float along = Vector3::Dot(world - ray.origin, ray.direction);
    ExpectNear(ray.GetPoint(along), world, 2e-3f);
}

TEST_P(CameraTest, ScreenCentreLooksAtThePointStraightAhead) {
    Vector3 ahead = cam->transform().position() + cam->transform().forward() * 12;
    Vector3 s = cam->WorldToScreenPoint(ahead);
    EXPECT_NEAR(s.x, 360, 1e-2f);
    EXPECT_NEAR(s.y, 640, 1e-2f);
}

// The last argument turns each case's name into the test's suffix, so names must be unique and use
// only characters GoogleTest accepts in test names.
INSTANTIATE_TEST_SUITE_P(Cameras, CameraTest,
                         ::testing::Values(CameraCase{"Identity", {0, 0, 0}, {0, 0, 0}, false, 60},
                                           CameraCase{"LookingDown", {7.5f, 20, -10}, {55, 0, 0}, false, 40},
                                           CameraCase{"Turned", {-3, 2, 4}, {10, 135, 5}, false, 75},
                                           CameraCase{"Orthographic", {0, 10, 0}, {90, 0, 0}, true, 60},
                                           CameraCase{"OrthographicTilted", {1, 2, 3}, {30, -40, 0}, true, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CameraAxes, LeftHandedWithYUpAndScreenOriginBottomLeft) {
    EngineOptions o;
    o.contentDir = WOMPY_CONTENT_DIR;
    o.dataDir = ::testing::TempDir() + "/camera_axes";
    Engine e(o);
    e.input().SetScreenSize(720, 1280);
    Camera* cam = e.CreateObject("Cam")->AddComponent<Camera>();
    // Looking along +z: +x is to the right of the screen, +y to the top.
    Vector3 right = cam->WorldToScreenPoint({1, 0, 10}), up = cam->WorldToScreenPoint({0, 1, 10});
    EXPECT_GT(right.x, 360);
    EXPECT_NEAR(right.y, 640, 1e-3f);
    EXPECT_GT(up.y, 640);
    EXPECT_NEAR(up.x, 360, 1e-3f);
    // The projection puts the near plane at depth -1 and the far plane at +1 (GL clip space).
    Matrix4x4 vp = cam->ProjectionMatrix() * cam->ViewMatrix();
    EXPECT_NEAR(vp.MultiplyPoint({0, 0, cam->nearClipPlane}).z, -1, 1e-4f);
    EXPECT_NEAR(vp.MultiplyPoint({0, 0, cam->farClipPlane}).z, 1, 1e-3f);
}

TEST(CameraAxes, MainIsTheActiveCameraTaggedMainCamera) {
    EngineOptions o;
    o.contentDir = WOMPY_CONTENT_DIR;
    o.dataDir = ::testing::TempDir() + "/camera_main";
    Engine e(o);
    // Created first and never tagged, this camera is the one Main falls back to each time the
    // tagged one stops qualifying.
    Camera* other = e.CreateObject("Other")->AddComponent<Camera>();
    GameObject* mainObject = e.CreateObject("Main");
    Camera* tagged = mainObject->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(e), other) << "without a tag, the first active camera";
    mainObject->SetTag("MainCamera");
    EXPECT_EQ(Camera::Main(e), tagged);
    mainObject->SetActive(false);
    EXPECT_EQ(Camera::Main(e), other);
    mainObject->SetActive(true);
    EXPECT_EQ(Camera::Main(e), tagged);
    tagged->SetEnabled(false);
    EXPECT_EQ(Camera::Main(e), other) << "a camera switched off is not the main one";
    tagged->SetEnabled(true);
    // Losing the tag is enough to lose the role, even though the camera stays active and enabled.
    mainObject->SetTag("Untagged");
    EXPECT_EQ(Camera::Main(e), other);
    mainObject->SetTag("MainCamera");
    e.Destroy(mainObject);
    EXPECT_EQ(Camera::Main(e), other) << "destroyed cameras are gone at once";
    // Only the component is destroyed here, not its object. With no camera left, Main returns null
    // instead of an earlier result.
    e.Destroy(other->gameObject().GetComponent<Camera>());
    EXPECT_EQ(Camera::Main(e), nullptr);
    // Both engines are alive at once, so a camera list shared between them would make the last
    // check on e find the second engine's camera.
    Engine second(o);  // a second engine has cameras of its own
    Camera* secondCamera = second.CreateObject("Cam")->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(second), secondCamera);
    EXPECT_EQ(Camera::Main(e), nullptr);
}

}  // namespace
}  // namespace engine
