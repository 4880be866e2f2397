#include "game/app/authoring.h"

#include <algorithm>
#include <system_error>

#include "engine/core/log.h"
#include "engine/render/components.h"
#include "engine/render/text_layout.h"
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
    label->richText = false;
    const engine::FontSet* fonts = engine::FontLibrary::Of(engine).Fonts();
    label->text = fonts ? FaultText(*label, *fonts, errors.front().ToString(), errors.size() - 1)
                        : errors.front().ToString();
}

std::string FaultText(const engine::TextMesh& label, const engine::FontSet& fonts, const std::string& fault,
                      size_t others) {
    // A path may break after each "/", so a long file name does not break mid-word.
    std::string breakable;
    for (char c : fault) {
        breakable += c;
        if (c == '/') breakable += "\u200B";
    }
    const std::string note = others == 0 ? std::string()
                             : others == 1 ? "\n(+1 more fault in the log)"
                                           : "\n(+" + std::to_string(others) + " more faults in the log)";
    // Measured at the label's own size: drawn at whole screen pixels it is no larger than its box allows.
    const float scale = std::max(label.fontSize, 1e-6f) / static_cast<float>(std::max(1, fonts.font.lineHeight));
    engine::TextLayoutSettings box;
    box.alignment = label.alignment;
    box.box = {label.boxSize.x / scale, label.boxSize.y / scale};
    box.maxWidth = box.box.x;
    auto fits = [&](const std::string& text) {
        return label.boxSize.y <= 0 ||
               engine::LayoutText(text, fonts, box, label.color, false).height * scale <= label.boxSize.y + 1e-4f;
    };
    if (fits(breakable + note)) return breakable + note;
    // Too long for the text screen: the fault's words as far as they fit, the whole of it in the log.
    const std::string cut = "... (all of it in the log)";
    std::string shown = breakable;
    while (!shown.empty() && !fits(shown + cut + note)) {
        size_t at = shown.find_last_of(' ');
        shown.resize(at == std::string::npos ? 0 : at);
    }
    return shown + cut + note;
}

}  // namespace game
