#pragma once
// The content the content fuzz target reads scenes and templates into: a
// folder of the process's own holding the game's templates and sounds, and an engine
// with every component type the game registers, so that a fuzzed scene gets
// as far into the game's own fields and references as the game's scenes do.
// The corpus test builds each corpus input the same way.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/value.h"
#include "game/app/registration.h"

namespace fuzz {

class FuzzContent {
public:
    /// A fresh folder under the temporary folder with the templates of `gameContent`.
    explicit FuzzContent(const std::filesystem::path& gameContent) {
        namespace fs = std::filesystem;
        dir = fs::temp_directory_path() / ("wompy-content-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "scenes");
        fs::copy(gameContent / "prefabs", dir / "prefabs", fs::copy_options::recursive);
        // Read only: the clips the templates name, so that naming them is no fault.
        fs::create_directory_symlink(fs::absolute(gameContent / "sounds"), dir / "sounds");
        Put("scenes/UsesTemplate.json",
            R"({"Objects": [{"Prefab": "Fuzz"}, {"Components": [{"Type": "AudioSource", "Clip": "button_press"}]}]})");
        engine::EngineOptions o;
        o.contentDir = dir;
        o.dataDir = dir / "data";
        world = std::make_unique<engine::Engine>(o);
        game::RegisterAllComponents(world->registry());
    }
    ~FuzzContent() {
        world.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    FuzzContent(const FuzzContent&) = delete;
    FuzzContent& operator=(const FuzzContent&) = delete;

    /// The faults of `text` read as a scene file.
    std::vector<engine::ContentError> ValidateScene(std::string_view text) {
        Put("scenes/Fuzz.json", text);
        world->scenes().ClearCache();
        return world->ValidateScene("Fuzz");
    }
    /// The faults of a scene that names `text`, read as a template file.
    std::vector<engine::ContentError> ValidateTemplate(std::string_view text) {
        Put("prefabs/Fuzz.json", text);
        world->scenes().ClearCache();
        return world->ValidateScene("UsesTemplate");
    }

private:
    void Put(const std::string& name, std::string_view text) {
        std::ofstream(dir / name, std::ios::binary | std::ios::trunc)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    std::filesystem::path dir;
    std::unique_ptr<engine::Engine> world;
};

}  // namespace fuzz
