// Collidable tiles: contacts from the physics world, lights, the running-line scaling.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/game/world/world_fixture.h"

namespace {

using engine::Vector3;
using game::PixelState;
using world_test::GroundWorld;

/// A level's rule in miniature: a tile lights up when a ball runs into it.
struct LightOnHit {
    std::vector<std::pair<std::string, engine::GameObject*>> hits;
    // Records each contact, whatever the other object is, but lights the tile only for an object
    // tagged Player. Handlers are bound to this object's address, so it must not move while a tile
    // can still call it.
    void OnCollided(game::Collidable& tile, game::PixelScript&, engine::GameObject& other) {
        hits.emplace_back(tile.id, &other);
        if (other.tag() == "Player") tile.TurnOnNow();
    }
};

class CollidableTest : public ::testing::Test {
protected:
    CollidableTest() : w("collidable") {}
    void SetUp() override {
        w.MakeAudio();
        w.MakeGround();
    }
    // The ball starts at rest above the given cell, so the fall alone makes the contact. The
    // Player tag is what lets LightOnHit light the tile; without it the hit would only be
    // recorded.
    engine::GameObject* DropBall(int x, int y, float height = 2) {
        engine::GameObject* ball = w.engine().CreateObject("Ball");
        ball->SetTag("Player");
        ball->transform().SetPosition(w.Pixel(x, y).transform().position() + Vector3(0, height, 0));
        ball->transform().SetLocalScale({0.5f, 0.5f, 0.5f});
        ball->AddComponent<engine::SphereCollider>();
        ball->AddComponent<engine::Rigidbody>();
        return ball;
    }
    GroundWorld w;
    LightOnHit rule;
};

TEST_F(CollidableTest, BallLandingOnASolidTileLightsIt) {
    game::CollidableOptions lamp;
    lamp.offColor = engine::Color{0.3f, 0.3f, 0.3f, 1};
    lamp.onColor = engine::Color{1, 1, 1, 1};
    game::Collidable* tile = w.ground->CreateCollidable("lamp", 4, 4, 7, 7, lamp);
    tile->OnCollided.Add(game::Collided::Bind<&LightOnHit::OnCollided>(&rule));
    // A new tile takes about half a second to grow; the ball is dropped after that, onto pixels at
    // their full size.
    w.Wait(0.6);
    EXPECT_FALSE(tile->ArePixelsOn());

    engine::GameObject* ball = DropBall(5, 5);
    w.Wait(1.5);
    ASSERT_FALSE(rule.hits.empty());
    EXPECT_EQ(rule.hits[0].first, "lamp");
    EXPECT_EQ(rule.hits[0].second, ball);
    EXPECT_GT(ball->transform().position().y, 0.1f);  // resting on the tile, not through it
    // Turning on starts a colour blend, so the exact On state and colour are checked only after
    // extra time.
    w.Wait(0.5);
    for (const auto& p : tile->pixels) {
        EXPECT_EQ(p->state, PixelState::On);
        EXPECT_EQ(p->CurrentColor(), (engine::Color{1, 1, 1, 1}));
    }
    // Each contact calls TurnOnNow again, and the sound plays even when the tile is already lit,
    // so the sounds match the hits and not the number of tiles.
    EXPECT_EQ(w.sound->Count("light_on"), static_cast<int>(rule.hits.size()));
}

TEST_F(CollidableTest, TriggerTileLetsTheBallThroughAndReportsTheEntry) {
    game::CollidableOptions sensor;
    sensor.isTrigger = true;
    game::Collidable* tile = w.ground->CreateCollidable("gate", 4, 4, 7, 7, sensor);
    tile->OnCollided.Add(game::Collided::Bind<&LightOnHit::OnCollided>(&rule));
    w.Wait(0.6);
    engine::GameObject* ball = DropBall(5, 5);
    w.Wait(1.5);
    EXPECT_FALSE(rule.hits.empty());
    EXPECT_LT(ball->transform().position().y, -1.0f);
}

TEST_F(CollidableTest, ContactWithoutSubscribersIsDropped) {
    game::Collidable* tile = w.ground->CreateCollidable("quiet", 4, 4, 7, 7);
    w.Wait(0.6);
    DropBall(5, 5);
    w.Wait(1.5);
    // A tile does not light itself on contact; that is left to a subscriber, and here there is
    // none.
    EXPECT_FALSE(tile->ArePixelsOn());
}

TEST_F(CollidableTest, TurnOnSoundsBeforeAnyPixelChangesAndTurningOffIsSilent) {
    game::Collidable* tile = w.ground->CreateCollidable("row", 0, 2, 15, 3);
    w.Wait(0.6);
    EXPECT_EQ(tile->sfxOn.name, "light_on");
    w.sound->Clear();
    tile->TurnOffNow();
    EXPECT_EQ(w.sound->played().size(), 0u);
    tile->TurnOnNow();
    EXPECT_EQ(w.sound->Count("light_on"), 1);
    for (const auto& p : tile->pixels) EXPECT_EQ(p->CurrentColor(), p->offColor);  // the blend begins next frame
    // ArePixelsOn already answers true while the colours are still the dark ones: it follows the
    // request to turn on, not the progress of the blend.
    EXPECT_TRUE(tile->ArePixelsOn());
    // An empty sound record makes turning on silent, so the count stays at one.
    tile->sfxOn = {};
    tile->TurnOnNow();
    EXPECT_EQ(w.sound->Count("light_on"), 1);
}

TEST_F(CollidableTest, ScaleOnGrowsThePixelsOneAfterAnotherInListOrder) {
    game::CollidableOptions manual;
    // Manual scaling leaves the pixels shrunk after creation, so the growth seen below comes from
    // ScaleOn alone.
    manual.isScaledManually = true;
    game::Collidable* line = w.ground->CreateCollidable("line", 0, 0, 9, 0, manual);
    ASSERT_EQ(line->pixels.size(), 10u);
    line->StartRoutine(line->ScaleOn(true, 0.1f, 0));
    // -1 marks a pixel not yet at full size. The loop ends when the last pixel has grown or after
    // 2 s; if that last one never grew, its -1 would break the sorted order checked afterwards.
    std::vector<double> grownAt(10, -1);
    const double start = w.engine().time().time;
    while (w.engine().time().time - start < 2 && grownAt.back() < 0) {
        w.engine().Step(1);
        for (size_t i = 0; i < 10; ++i)
            if (grownAt[i] < 0 && line->pixels[i]->transform().localScale() == Vector3(0.9f, 0.9f, 0.25f))
                grownAt[i] = w.engine().time().time - start;
    }
    EXPECT_TRUE(std::is_sorted(grownAt.begin(), grownAt.end()));
    EXPECT_GT(grownAt.front(), 0.09);
    EXPECT_NEAR(grownAt.back(), 1.0, 0.25);  // ten pixels of 0.1 s, plus a frame or two each
}

}  // namespace
