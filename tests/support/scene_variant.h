#pragma once
// A content folder that is the game's own but for one scene the test writes:
// every other entry is a link to the real content. For checking that a fault
// in a scene's set-up is refused when the scene loads.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/engine.h"
#include "game/app/registration.h"

namespace level_play {

class SceneVariant {
public:
    /// The real content with content/scenes/`scene`.json replaced by `sceneJson`.
    SceneVariant(const std::string& scene, const std::string& sceneJson) {
        namespace fs = std::filesystem;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("scene-variant-") + info->test_suite_name() + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        root = fs::path(::testing::TempDir()) / name;
        fs::remove_all(root);
        const fs::path real(WOMPY_CONTENT_DIR), content = root / "content";
        fs::create_directories(content / "scenes");
        for (const auto& entry : fs::directory_iterator(real))
            if (entry.path().filename() != "scenes") fs::create_symlink(entry.path(), content / entry.path().filename());
        for (const auto& entry : fs::directory_iterator(real / "scenes"))
            if (entry.path().filename() != scene + ".json")
                fs::create_symlink(entry.path(), content / "scenes" / entry.path().filename());
        std::ofstream(content / "scenes" / (scene + ".json")) << sceneJson;
    }
    ~SceneVariant() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    SceneVariant(const SceneVariant&) = delete;
    SceneVariant& operator=(const SceneVariant&) = delete;

    /// The faults of loading `scene` from this content in a game set up as the executable sets it up.
    std::vector<engine::ContentError> Load(const std::string& scene) {
        engine::EngineOptions o;
        o.contentDir = root / "content";
        o.dataDir = root / "data";
        o.frameStepSeconds = 1.0 / 64.0;
        engine::Engine game(o);
        game::SetUpGame(game);
        return game.LoadSceneNow(scene);
    }

    /// The real scene file's text.
    static std::string RealScene(const std::string& scene) {
        std::ifstream in(std::filesystem::path(WOMPY_CONTENT_DIR) / "scenes" / (scene + ".json"));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path root;
};

}  // namespace level_play
