#pragma once
// A small world for actor and camera tests: the game's own set-up (every
// component type, physics), a recording sound backend, scripted input, a
// phone-sized screen, an exact 1/64 s frame step, a main camera and a flat
// floor of fixed unit boxes whose tops form the plane y = 0.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "game/app/registration.h"

namespace actor_test {

inline constexpr double FRAME = 1.0 / 64.0;

class ActorWorld {
public:
    explicit ActorWorld(const std::string& folder) : world(Options(folder)) {
        game::SetUpGame(world);
        world.SetFrameStep(FRAME);
        world.SetInputSource(&input);
        world.input().SetScreenSize(720, 1280);
        physics = world.GetSystem<engine::PhysicsWorld>();
        sound = world.AddSystem(std::make_unique<engine::RecordingAudioBackend>(world));
    }

    engine::Engine& engine() { return world; }

    /// A camera tagged "MainCamera" at `position`, turned by Euler angles (degrees).
    engine::Camera& MakeCamera(engine::Vector3 position, engine::Vector3 euler, engine::Transform* parent = nullptr) {
        engine::GameObject* o = world.CreateObject("Main Camera", parent);
        o->SetTag("MainCamera");
        o->transform().SetPosition(position);
        o->transform().SetEulerAngles(euler);
        camera = o->AddComponent<engine::Camera>();
        camera->fieldOfView = 50;
        return *camera;
    }

    /// Fixed unit boxes over x and z in [-half, half), tops at y = 0.
    void MakeFloor(int half) {
        for (int x = -half; x < half; ++x)
            for (int z = -half; z < half; ++z) {
                engine::GameObject* o = world.CreateObject("Floor");
                o->transform().SetPosition({x + 0.5f, -0.5f, z + 0.5f});
                o->AddComponent<engine::BoxCollider>();
            }
    }

    /// A template from the content folder.
    engine::Prefab Template(const std::string& name) {
        std::vector<engine::ContentError> errors;
        engine::Prefab prefab{name, world.scenes().LoadPrefab(name, errors)};
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].ToString());
        return prefab;
    }
    engine::GameObject* Make(const std::string& prefab, engine::Vector3 at) { return world.Instantiate(Template(prefab), at); }

    /// Where a world point shows on the screen.
    engine::Vector2 OnScreen(engine::Vector3 world) const {
        const engine::Vector3 s = camera->WorldToScreenPoint(world);
        return {s.x, s.y};
    }

    void Wait(double seconds) { world.RunFor(seconds); }

    engine::ScriptedInput input;
    engine::PhysicsWorld* physics = nullptr;
    engine::RecordingAudioBackend* sound = nullptr;
    engine::Camera* camera = nullptr;

private:
    static engine::EngineOptions Options(const std::string& folder) {
        engine::EngineOptions o;
        o.contentDir = WOMPY_CONTENT_DIR;
        o.dataDir = std::filesystem::path(::testing::TempDir()) / ("actors_" + folder);
        return o;
    }
    engine::Engine world;
};

/// Horizontal angle (degrees, from +z towards +x) of a vector.
inline float Heading(engine::Vector3 v) { return std::atan2(v.x, v.z) * engine::RAD2DEG; }

}  // namespace actor_test
