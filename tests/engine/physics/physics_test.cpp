#include <gtest/gtest.h>
#include <cstdio>
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
using namespace engine;

struct Counter : Component {
    int begins = 0, sensors = 0;
    void OnContactBegin(const Contact&) override { ++begins; }
    void OnSensorEnter(const Contact&) override { ++sensors; }
};

static void RunCase(bool smooth, float speed, int dirMode, bool cube) {
    EngineOptions o; o.dataDir = ::testing::TempDir() + "/px";
    Engine e(o);
    e.SetFrameStep(0.02);
    PhysicsSettings s; s.smoothSeams = smooth;
    auto* w = e.AddSystem(std::make_unique<PhysicsWorld>(e, s));
    std::vector<Counter*> boxes;
    for (int x = 0; x < 16; ++x) for (int z = 0; z < 16; ++z) {
        auto* b = e.CreateObject("p");
        b->transform().SetPosition({x + 0.5f, -0.5f, z + 0.5f});
        b->AddComponent<BoxCollider>();
        boxes.push_back(b->AddComponent<Counter>());
    }
    auto* ball = e.CreateObject("ball");
    Vector3 start = dirMode == 0 ? Vector3{0.5f, 0.5f, 8.5f} : Vector3{0.5f, 0.5f, 0.5f};
    if (cube) start.y = 0.25f;
    ball->transform().SetPosition(start);
    if (cube) { ball->AddComponent<BoxCollider>()->size = {0.5f,0.5f,0.5f}; }
    else ball->AddComponent<SphereCollider>();
    auto* rb = ball->AddComponent<Rigidbody>();
    if (cube) rb->SetFreezeRotation(true);
    auto* bc = ball->AddComponent<Counter>();
    e.Step(20);
    Vector3 dir = dirMode == 0 ? Vector3{1,0,0} : Vector3{0.7071f,0,0.7071f};
    if (!cube) rb->SetVelocity(dir * speed);
    float maxVy = 0, minVx = 1e9, maxVx = 0; int steps = 0; int falls = 0;
    while (Vector3::Dot(ball->transform().position(), dir) < 14.5f && steps < 2000) {
        if (cube) rb->MovePosition(rb->position() + dir * speed * 0.02f);
        e.Step(1); ++steps;
        Vector3 v = rb->velocity();
        maxVy = std::max(maxVy, std::fabs(v.y));
        if (v.y < -0.045f && v.y > -0.05f) ++falls;
        float along = Vector3::Dot(v, dir);
        minVx = std::min(minVx, along); maxVx = std::max(maxVx, along);
        if (getenv("TRACE") && speed == 3.0f && dirMode == 0 && !cube && smooth) printf("t=%d x=%.4f y=%.5f vx=%.4f vy=%.4f wz=%.3f\n", steps, ball->transform().position().x, ball->transform().position().y, v.x, v.y, rb->angularVelocity().z);
    }
    int touched = 0, multi = 0; for (auto* c : boxes) { if (c->begins) ++touched; if (c->begins > 1) ++multi; }
    printf("smooth=%d speed=%.1f dir=%d cube=%d: steps=%d maxVy=%.4f vAlong=[%.3f,%.3f] y=%.4f touched=%d multi=%d ballBegins=%d falls=%d\n",
        smooth, speed, dirMode, cube, steps, maxVy, minVx, maxVx, ball->transform().position().y, touched, multi, bc->begins, falls);
    (void)w;
}

TEST(Explore, Seams) {
    for (bool cube : {false, true})
    for (int dir : {0, 1})
    for (float sp : {1.0f, 3.0f, 6.0f})
    for (bool sm : {false, true}) RunCase(sm, sp, dir, cube);
}
