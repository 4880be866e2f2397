#pragma once
// A small world for ground tests: the real ground template (16 x 16 pixels
// from content/prefabs), a camera looking straight down at it, physics for the
// ray casts, scripted input and an exact 1/64 s frame step.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "game/core/audio_manager.h"
#include "game/screen/screen_registration.h"
#include "game/world/ground_manager.h"
#include "game/world/world_registration.h"

namespace world_test {

inline constexpr double FRAME = 1.0 / 64.0;

/// Every touch a tile reported, in order.
struct TouchLog {
    struct Entry {
        std::string tile;
        int touchId;
        game::TouchPhase phase;
        int x, y;  // the pixel's cell
    };
    std::vector<Entry> entries;

    void OnTouched(game::Touchable& tile, int touchId, game::TouchPhase phase, game::PixelScript& pixel) {
        entries.push_back({tile.id, touchId, phase, pixel.x, pixel.y});
    }
    game::Touched Handler() { return game::Touched::Bind<&TouchLog::OnTouched>(this); }
    /// Entries of one tile and phase.
    int Count(const std::string& tile, game::TouchPhase phase) const {
        int n = 0;
        for (const auto& e : entries) n += e.tile == tile && e.phase == phase;
        return n;
    }
    void Clear() { entries.clear(); }
};

class GroundWorld {
public:
    explicit GroundWorld(const std::string& folder) : world(Options(folder)) {
        engine::RegisterRenderComponents(world.registry());
        engine::RegisterAudioComponents(world.registry());
        engine::RegisterPhysicsComponents(world.registry());
        game::RegisterScreenComponents(world.registry());
        game::RegisterWorldComponents(world.registry());
        world.SetFrameStep(FRAME);
        world.SetInputSource(&input);
        physics = world.AddSystem(std::make_unique<engine::PhysicsWorld>(world));
        sound = world.AddSystem(std::make_unique<engine::RecordingAudioBackend>(world));

        engine::GameObject* cam = world.CreateObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->transform().SetPosition({0, 26, 0});
        cam->transform().SetEulerAngles({90, 0, 0});
        camera = cam->AddComponent<engine::Camera>();
        camera->fieldOfView = 60;
    }

    engine::Engine& engine() { return world; }

    /// A template from the content folder.
    engine::Prefab Template(const std::string& name) {
        std::vector<engine::ContentError> errors;
        engine::Prefab prefab{name, world.scenes().LoadPrefab(name, errors)};
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].ToString());
        return prefab;
    }

    /// The scene's ground, lying flat at the origin, after its first frame.
    game::GroundManager& MakeGround() {
        engine::GameObject* o = world.Instantiate(Template("Ground"), {0, 0, 0}, engine::Quaternion::Euler(90, 0, 0));
        ground = o->GetComponent<game::GroundManager>();
        world.Step(1);
        return *ground;
    }

    /// An audio manager with two effect sources and the two clips the tiles use.
    game::AudioManager& MakeAudio() {
        engine::GameObject* o = world.CreateObject("Audio");
        for (const char* n : {"Sfx1Source", "Sfx2Source"})
            world.CreateObject(n, &o->transform())->AddComponent<engine::AudioSource>();
        auto* audio = o->AddComponent<game::AudioManager>();
        audio->sfxButtonPress = {"button_press"};
        audio->sfxLightOn = {"light_on"};
        return *audio;
    }

    game::PixelScript& Pixel(int x, int y) {
        game::PixelScript* p = ground->screen()->GetPixel(x, y);
        EXPECT_NE(p, nullptr) << x << "," << y;
        return *p;
    }
    /// Where the centre of cell (x, y) is on the screen.
    engine::Vector2 At(int x, int y) {
        const engine::Vector3 s = camera->WorldToScreenPoint(Pixel(x, y).transform().position());
        return {s.x, s.y};
    }

    /// Runs frames until `seconds` of game time have passed (rounded up to whole frames).
    void Wait(double seconds) { world.RunFor(seconds); }

    engine::ScriptedInput input;
    engine::PhysicsWorld* physics = nullptr;
    engine::RecordingAudioBackend* sound = nullptr;
    engine::Camera* camera = nullptr;
    game::GroundManager* ground = nullptr;

private:
    static engine::EngineOptions Options(const std::string& folder) {
        engine::EngineOptions o;
        o.contentDir = WOMPY_CONTENT_DIR;
        o.dataDir = ::testing::TempDir() + "/world_" + folder;
        return o;
    }
    engine::Engine world;
};

/// Options that keep every pixel's collider inside its own cell, so a ray names one pixel.
inline game::TouchableOptions Narrow() {
    game::TouchableOptions o;
    o.colliderScaleMultiplier = 1;
    return o;
}

}  // namespace world_test
