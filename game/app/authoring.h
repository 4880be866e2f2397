#pragma once
// For content authors playing in a window: an edit to a level script, the
// scene order, a scene or a template is picked up while the game runs (or at
// once with F5). Good content restarts the scene with it; content with a fault
// keeps the scene as it was and puts the fault, with its file and JSON path,
// on the text screen and in the log.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/value.h"
#include "engine/render/components.h"
#include "engine/render/text_layout.h"
#include "game/core/level_config_manager.h"

namespace game {

/// What the text screen's `label` shows of a content fault: `fault` wrapped at words and at the
/// "/" of paths, cut short where it would run out of the label's box, and how many `others` the
/// log holds besides.
std::string FaultText(const engine::TextMesh& label, const engine::FontSet& fonts, const std::string& fault,
                      size_t others);

class ContentReloader {
public:
    /// The key that reloads at once.
    static constexpr engine::Key RELOAD_KEY = engine::Key::F5;
    /// Game seconds between looks at the files.
    static constexpr double LOOK_EVERY_SECONDS = 0.5;

    ContentReloader(engine::Engine& engine, std::filesystem::path contentDir);

    /// Call once a frame, after it: reloads when F5 went down or a watched file changed since the
    /// last look, and puts fresh content in place once the scene it restarts has been loaded.
    void Poll();
    /// Reads the scripts, the scene order and the active scene again; applies them and restarts the
    /// scene when they are sound, else shows the first fault. Returns every fault found.
    std::vector<engine::ContentError> Reload();

private:
    /// Modification times of every watched file, by path.
    std::map<std::filesystem::path, std::filesystem::file_time_type> Stamp() const;
    void ShowFault(const std::vector<engine::ContentError>& errors);

    engine::Engine& engine;
    std::filesystem::path contentDir;
    std::map<std::filesystem::path, std::filesystem::file_time_type> stamps;
    double lastLookAt = 0;
    /// Content read and found sound, waiting for the scene it restarts to be loaded.
    std::optional<LevelContent> pending;
    uint64_t pendingSinceScene = 0;
    /// The text screen's label showing a fault, once one was shown in this scene.
    engine::Ref<engine::TextMesh> faultLabel;
};

}  // namespace game
