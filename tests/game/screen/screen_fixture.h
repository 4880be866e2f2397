#pragma once
// A small world for screen tests: an engine on an exact 1/64 s frame step,
// pixels and screens built in code with plain black/white colours.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "game/core/app_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/event_manager.h"
#include "game/screen/pixel_script.h"
#include "game/screen/screen_file_manager.h"
#include "game/screen/screen_registration.h"
#include "game/screen/screen_script.h"

namespace screen_test {

// 1/64 s is exact in binary, so sums of frame times hit round numbers.
inline constexpr double FRAME = 1.0 / 64.0;
inline const engine::Color DARK{0, 0, 0, 1};
inline const engine::Color LIT{1, 1, 1, 1};

class ScreenWorld {
public:
    explicit ScreenWorld(const std::string& folder = "screen", std::string contentDir = WOMPY_CONTENT_DIR)
        : world(Options(folder, std::move(contentDir))) {
        engine::RegisterRenderComponents(world.registry());
        engine::RegisterAudioComponents(world.registry());
        engine::RegisterPhysicsComponents(world.registry());
        game::RegisterScreenComponents(world.registry());
        world.SetFrameStep(FRAME);
    }

    engine::Engine& engine() { return world; }

    /// A pixel object (box renderer + PixelScript) under `parent`.
    game::PixelScript* MakePixel(engine::Transform* parent, const std::string& name, float animDuration = 0.25f) {
        engine::GameObject* o = world.CreateObject(name, parent);
        o->AddComponent<engine::ShapeRenderer>();
        auto* p = o->AddComponent<game::PixelScript>();
        p->animDuration = animDuration;
        p->animCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
        p->offColor = DARK;
        p->onColor = LIT;
        return p;
    }

    /// A screen of `rows` x `columns` pixels; the rows are children, found by the screen.
    game::ScreenScript* MakeScreen(int rows, int columns, float animDuration = 0.25f, const std::string& name = "Screen") {
        engine::GameObject* screen = world.CreateObject(name);
        for (int r = 0; r < rows; ++r) {
            engine::GameObject* row = world.CreateObject("Row" + std::to_string(r), &screen->transform());
            auto* rowScript = row->AddComponent<game::PixelRowScript>();
            for (int c = 0; c < columns; ++c)
                rowScript->pixels.emplace_back(MakePixel(&row->transform(), "P" + std::to_string(c), animDuration));
        }
        return screen->AddComponent<game::ScreenScript>();
    }

    /// Installs a recording sound backend and an audio manager with three effect sources.
    engine::RecordingAudioBackend* MakeAudio(std::vector<engine::SoundClip> typingClips = {{"text_type_1"}, {"text_type_2"}}) {
        auto* backend = world.AddSystem(std::make_unique<engine::RecordingAudioBackend>(world));
        engine::GameObject* o = world.CreateObject("Audio");
        o->SetActive(false);  // the pool is gathered from children at creation
        for (int n = 1; n <= 3; ++n)
            world.CreateObject("Sfx" + std::to_string(n) + "Source", &o->transform())->AddComponent<engine::AudioSource>();
        o->AddComponent<game::AudioManager>()->sfxTextType = std::move(typingClips);
        o->SetActive(true);
        return backend;
    }

    /// An app root with just its event bus.
    game::EventManager* MakeAppRoot() {
        engine::GameObject* o = world.CreateObject("AppRoot");
        o->SetActive(false);
        o->AddComponent<game::AppManager>();
        auto* events = o->AddComponent<game::EventManager>();
        o->SetActive(true);
        return events;
    }

private:
    static engine::EngineOptions Options(const std::string& folder, std::string contentDir) {
        engine::EngineOptions o;
        o.contentDir = std::move(contentDir);
        o.dataDir = ::testing::TempDir() + "/" + folder;
        return o;
    }
    engine::Engine world;
};

/// A grid from picture rows written top first, '#' lit: row 0 of the grid is the last line.
inline game::Array2D<bool> Grid(const std::vector<std::string>& picture) {
    const int height = static_cast<int>(picture.size());
    const int width = height ? static_cast<int>(picture[0].size()) : 0;
    game::Array2D<bool> grid(height, width);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) grid.Set(r, c, picture[static_cast<size_t>(height - 1 - r)][static_cast<size_t>(c)] == '#');
    return grid;
}

inline game::ScreenFile StaticFile(const std::string& name, const std::vector<std::string>& picture) {
    game::ScreenFile file;
    file.FileType = game::ScreenFileType::Static;
    file.Name = name;
    game::ScreenFileAnimationFrame frame;
    frame.Pixels = Grid(picture);
    frame.Height = frame.Pixels.NumRows();
    frame.Width = frame.Pixels.NumColumns();
    file.Frames.push_back(std::move(frame));
    return file;
}

/// A blinking animation with the built-in timings (open 2..5 s, closed 0.15 s).
inline game::ScreenFile BlinkFile(const std::string& name, const std::vector<std::string>& open,
                                  const std::vector<std::string>& closed) {
    auto configs = game::ScreenFileAnimationConfigService().GetConfigs();
    game::ScreenFile file;
    file.FileType = game::ScreenFileType::FrameAnimation;
    file.Name = name;
    file.AnimationNames = {"blink"};
    for (int i = 0; i < 2; ++i) {
        game::ScreenFileAnimationFrame frame;
        frame.AnimationName = "blink";
        frame.AnimationFrameName = i == 0 ? "eyesopen" : "eyesclosed";
        frame.Pixels = Grid(i == 0 ? open : closed);
        frame.Height = frame.Pixels.NumRows();
        frame.Width = frame.Pixels.NumColumns();
        frame.LengthConfig = configs[0].FrameLengths[static_cast<size_t>(i)];
        file.Frames.push_back(std::move(frame));
    }
    return file;
}

/// The screen's lit pattern as picture rows, top first ('#' for a pixel whose state is On).
inline std::vector<std::string> Shown(const game::ScreenScript& screen, int rows, int columns) {
    std::vector<std::string> out(static_cast<size_t>(rows), std::string(static_cast<size_t>(columns), '.'));
    for (const auto& ref : screen.GetAllPixels())
        if (const auto* p = ref.Get(); p && p->state == game::PixelState::On)
            out[static_cast<size_t>(p->y)][static_cast<size_t>(p->x)] = '#';
    return out;
}

}  // namespace screen_test
