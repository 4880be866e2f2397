/*
 * Keeps the running scene in step with the content files by comparing modification times and
 * swapping content in two stages. Poll decides when to look, Reload reads and checks the files and
 * parks a sound result in `pending`, and a later Poll hands it over once the scene version has
 * moved. Faulty content never reaches `pending`; ShowFault takes over the level's text label
 * instead, and the next handover forgets that label.
 */
#include "game/app/authoring.h"

#include <system_error>

#include "engine/core/log.h"
#include "engine/render/components.h"
#include "game/app/content_errors.h"
#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

namespace {

constexpr const char* WATCHED_FOLDERS[] = {"LevelConfigs", "scenes", "prefabs"};
constexpr const char* WATCHED_FILES[] = {"scene-flows.json"};

}  // namespace

ContentReloader::ContentReloader(engine::Engine& engine, std::filesystem::path contentDir)
    : engine(engine), contentDir(std::move(contentDir)) {
    // Taken up front, so the first look does not mistake the files already there for edits.
    stamps = Stamp();
}

// An added or removed file makes the map differ just as a new time does. A file whose time cannot
// be read is left out.
std::map<std::filesystem::path, std::filesystem::file_time_type> ContentReloader::Stamp() const {
    std::map<std::filesystem::path, std::filesystem::file_time_type> found;
    std::error_code ec;
    auto note = [&](const std::filesystem::path& file) {
        const auto when = std::filesystem::last_write_time(file, ec);
        if (!ec) found[file] = when;
    };
    // Looks at .json files directly in each folder, not in subfolders; a missing folder adds
    // nothing.
    for (const char* folder : WATCHED_FOLDERS)
        for (std::filesystem::directory_iterator it(contentDir / folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".json") note(it->path());
    for (const char* file : WATCHED_FILES) note(contentDir / file);
    return found;
}

void ContentReloader::Poll() {
    // The fresh scripts replace the old only once the old scene is gone: until then its lines,
    // which the phase sequencer still points at, must stay where they are.
    if (pending && engine.sceneVersion() != pendingSinceScene) {
        if (AppManager* root = AppManager::Instance.Get(); root && root->levelConfigManager)
            root->levelConfigManager->SetContent(std::move(*pending));
        pending.reset();
        faultLabel.Reset();
    }
    const bool asked = engine.input().GetKeyDown(RELOAD_KEY);
    const double now = engine.time().time;
    // With the last look at 10.0, a Poll at 10.4 returns here and one at 10.5 looks; the key skips
    // the wait.
    if (!asked && now - lastLookAt < LOOK_EVERY_SECONDS) return;
    lastLookAt = now;
    auto fresh = Stamp();
    if (!asked && fresh == stamps) return;
    // Stored before the outcome is known, so a faulty file is reported once and not again at every
    // look until it changes.
    stamps = std::move(fresh);
    Reload();
}

std::vector<engine::ContentError> ContentReloader::Reload() {
    AppManager* root = AppManager::Instance.Get();
    LevelConfigManager* levels = root ? root->levelConfigManager : nullptr;
    if (!levels) return {};
    LevelContent content = LoadLevelContent(engine.resources());
    std::vector<engine::ContentError> errors = LevelContentErrors(content);
    const std::string scene = engine.activeSceneName();
    // The scene is checked only when the scripts are sound, so one call returns faults of one kind
    // or the other.
    if (errors.empty()) {
        // The scene and its templates as they are on disk now; nothing of the running one changes yet.
        engine.scenes().ClearCache();
        errors = engine.ValidateScene(scene);
    }
    if (!errors.empty()) {
        for (const auto& e : errors) engine::Log::Error(e.ToString(), "authoring");
        ShowFault(errors);
        return errors;
    }
    // The version is noted before LoadScene, so the load requested below shows up in Poll as a
    // change.
    pending = std::move(content);
    pendingSinceScene = engine.sceneVersion();
    engine::Log::Info("content reloaded; restarting " + scene, "authoring");
    engine.LoadScene(scene);
    return errors;
}

void ContentReloader::ShowFault(const std::vector<engine::ContentError>& errors) {
    // The label is kept because the TypeText that leads to it is destroyed below; a second fault
    // could not find it that way.
    if (!faultLabel) {
        AbstractLevelManager* level = engine.FindObjectOfType<AbstractLevelManager>();
        TypeText* typed = level ? level->typeText.Get() : nullptr;
        if (!typed || !typed->textLabel) return;
        faultLabel = typed->textLabel;
        // The script would type over the fault: the typing goes until a sound reload restarts the scene.
        typed->StopAnimation();
        engine.Destroy(typed);
    }
    engine::TextMesh* label = faultLabel.Get();
    label->SetEnabled(true);
    // Markup in a fault's message must show as typed, not be applied.
    label->richText = false;
    label->text = errors.front().ToString();
    if (errors.size() > 1) label->text += "\n(+" + std::to_string(errors.size() - 1) + " more in the log)";
}

}  // namespace game
