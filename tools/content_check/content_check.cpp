#include "tools/content_check/content_check.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/app/content_errors.h"
#include "game/app/registration.h"
#include "game/capture/capture_levels.h"
#include "game/core/level_config_manager.h"
#include "game/core/level_content.h"
#include "game/level_base/level_registry.h"
#include "game/screen/screen_file_manager.h"
#include "game/app/asset_check.h"
#include "tools/content_check/text_fit.h"
#include "tools/content_check/voice_check.h"

namespace game {

namespace {

using engine::ContentError;

std::string ScriptFile(const LevelConfig& config, const std::map<std::string, std::string>& files) {
    auto it = files.find(config.SceneName);
    return it != files.end() ? it->second : "LevelConfigs/" + config.SceneName + ".json";
}

/// The level controller types named anywhere in an object tree (templates included).
void FindControllers(const engine::ObjectData& o, std::vector<std::string>& out) {
    for (const auto& c : o.components)
        if (c.type && LevelRegistry::Find(c.type->name)) out.push_back(c.type->name);
    if (o.prefab) FindControllers(*o.prefab, out);
    for (const auto& child : o.children) FindControllers(child, out);
}

std::set<std::string> FaceNames(const engine::Resources& resources, std::vector<ContentError>& errors) {
    std::set<std::string> names;
    // As the game loads them: each bad image is reported and the others still count.
    auto textures = ScreenFileManager::LoadGoodTextures(resources, "faces", errors);
    try {
        ScreenFileLoaderService service;
        for (auto type : {ScreenFileType::Static, ScreenFileType::FrameAnimation})
            for (const auto& file : service.Load(type, textures)) names.insert(file.Name);
    } catch (const std::exception& e) {
        errors.push_back({"faces", "", e.what()});
    }
    return names;
}

bool IsBuildOrLeaveWord(const std::string& action) {
    return action == "ShowLevel" || action == "DestroyLevel" || action.rfind("GoToNextScene", 0) == 0;
}

/// A build or leave word that only an idle remark carries is lost when the next idle remark (or
/// any other trigger) comes first: the board is never built, or the level never left.
void CheckIdleOnlyWords(const LevelConfig& config, const std::string& file, std::vector<ContentError>& errors) {
    struct Carrier {
        std::string path;
        bool idle;
    };
    std::map<std::string, std::vector<Carrier>> carriers;  // "GoToNextScene…" words count as one
    auto note = [&](const std::string& action, const std::string& path, bool idle) {
        if (!IsBuildOrLeaveWord(action)) return;
        const std::string key = IsGoToNextScene(action) ? "GoToNextScene" : action;
        carriers[key].push_back({path, idle});
    };
    for (size_t p = 0; p < config.Phases.size(); ++p) {
        const LevelPhase& phase = config.Phases[p];
        const bool idle = phase.TriggeredBy.substr(0, phase.TriggeredBy.find('|')) == "NoUserInput";
        const std::string at = "/Phases/" + std::to_string(p);
        note(phase.Action, at + "/Action", false);  // raised as the phase begins: nothing cuts it
        for (size_t c = 0; c < phase.ScreenChangeCollections.size(); ++c) {
            const auto& coll = phase.ScreenChangeCollections[c];
            const std::string cat = at + "/ScreenChangeCollections/" + std::to_string(c);
            note(coll.EndAction, cat + "/EndAction", idle);
            for (size_t s = 0; s < coll.ScreenChanges.size(); ++s)
                note(coll.ScreenChanges[s].EndTypingAction,
                     cat + "/ScreenChanges/" + std::to_string(s) + "/EndTypingAction", idle);
        }
    }
    for (const auto& [word, list] : carriers) {
        if (!std::all_of(list.begin(), list.end(), [](const Carrier& c) { return c.idle; })) continue;
        for (const Carrier& c : list)
            errors.push_back({file, c.path, "\"" + word + "\" is carried only by an idle remark, which the next remark can cut off"});
    }
}

void CheckAction(const std::string& action, const LevelControllerInfo* level, const std::string& file,
                 const std::string& path, std::vector<ContentError>& errors) {
    if (action.empty() || LevelRegistry::IsStandardAction(action)) return;
    if (!level) return;  // reported once per scene: no level controller
    if (!level->words.AnswerTo(action))
        errors.push_back({file, path, "action \"" + action + "\" is not answered by " + level->typeName +
                                          " nor by the level base"});
}

void CheckScript(const LevelConfig& config, const std::string& file, const LevelControllerInfo* level,
                 const std::set<std::string>& faces, std::vector<ContentError>& errors) {
    for (auto& e : MissingFaceErrors(config, file, faces)) errors.push_back(std::move(e));
    for (size_t p = 0; p < config.Phases.size(); ++p) {
        const LevelPhase& phase = config.Phases[p];
        std::string at = "/Phases/" + std::to_string(p);
        // Split "LevelCustom|A|B" into the type and its parameters.
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
            size_t bar = phase.TriggeredBy.find('|', start);
            parts.push_back(phase.TriggeredBy.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        // A bad trigger type, words on a trigger that carries none and empty words are the
        // script's own faults, reported once with the script's format.
        auto type = TriggerTypeFromName(parts[0]);
        if (type && level) {
            if (*type == TriggerType::LevelCustom) {
                for (size_t i = 1; i < parts.size(); ++i)
                    if (!parts[i].empty() && !level->words.Raises(parts[i]))
                        errors.push_back({file, at + "/TriggeredBy",
                                          "\"" + parts[i] + "\" is never raised by " + level->typeName});
                if (parts.size() == 1)
                    errors.push_back({file, at + "/TriggeredBy", "a LevelCustom trigger needs its words"});
            } else if (*type == TriggerType::LevelComplete && !level->words.raisesLevelComplete) {
                errors.push_back({file, at + "/TriggeredBy", level->typeName + " never completes its level"});
            }
        }
        CheckAction(phase.Action, level, file, at + "/Action", errors);
        for (size_t c = 0; c < phase.ScreenChangeCollections.size(); ++c) {
            const auto& coll = phase.ScreenChangeCollections[c];
            std::string cat = at + "/ScreenChangeCollections/" + std::to_string(c);
            CheckAction(coll.EndAction, level, file, cat + "/EndAction", errors);
            for (size_t s = 0; s < coll.ScreenChanges.size(); ++s) {
                const auto& change = coll.ScreenChanges[s];
                std::string sat = cat + "/ScreenChanges/" + std::to_string(s);
                CheckAction(change.EndTypingAction, level, file, sat + "/EndTypingAction", errors);
            }
        }
    }
}

}  // namespace

std::vector<ContentError> CheckContent(const std::filesystem::path& contentDir,
                                       const std::function<void(engine::ComponentRegistry&)>& registerMore) {
    std::vector<ContentError> errors;
    if (!std::filesystem::is_directory(contentDir)) {
        errors.push_back({contentDir.string(), "", "no content folder"});
        return errors;
    }
    // The checker saves nothing, but the engine wants a data folder: one of this run's own, gone after.
    struct ScratchFolder {
        std::filesystem::path path;
        ~ScratchFolder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } scratch{std::filesystem::temp_directory_path() / ("wompy-content-check-" + std::to_string(::getpid()))};
    engine::EngineOptions o;
    o.contentDir = contentDir;
    o.dataDir = scratch.path;
    engine::Engine e(o);
    SetUpGame(e);
    if (registerMore) registerMore(e.registry());

    // Formats: every script and the scene order.
    LevelContent content = LoadLevelContent(e.resources());
    errors.insert(errors.end(), content.errors.begin(), content.errors.end());
    std::map<std::string, std::string> scriptFiles;  // scene name -> file
    std::map<std::string, int> scriptCount;
    for (const auto& entry : e.resources().List("LevelConfigs", ".json")) {
        auto text = e.resources().LoadText(entry.name);
        if (!text) continue;
        auto parsed = LoadLevelConfig(*text, entry.name + ".json");
        if (!parsed.Ok()) continue;  // already reported by the loader
        scriptFiles[parsed.value->SceneName] = entry.name + ".json";
        scriptCount[parsed.value->SceneName]++;
    }
    for (const auto& config : content.levelConfigs) {
        auto more = CheckLevelConfig(config, ScriptFile(config, scriptFiles));
        errors.insert(errors.end(), more.begin(), more.end());
    }
    for (const auto& [scene, n] : scriptCount)
        if (n > 1) errors.push_back({scriptFiles[scene], "/SceneName", "scene \"" + scene + "\" has " +
                                                                           std::to_string(n) + " level scripts"});
    {
        SceneFlowCollection flows;
        flows.SceneFlows = content.sceneFlows;
        auto more = CheckSceneFlows(flows, "scene-flows.json");
        errors.insert(errors.end(), more.begin(), more.end());
    }

    // Scenes in the order need a script and a scene file; scripts and level scenes need an entry.
    std::set<std::string> sceneFiles;
    for (const auto& n : e.scenes().SceneNames()) sceneFiles.insert(n);
    std::set<std::string> ordered;
    for (size_t i = 0; i < content.sceneFlows.size(); ++i) {
        const std::string& scene = content.sceneFlows[i].Scene;
        ordered.insert(scene);
        std::string at = "/SceneFlows/" + std::to_string(i) + "/Scene";
        if (!scriptCount.count(scene))
            errors.push_back({"scene-flows.json", at, "scene \"" + scene + "\" has no level script"});
        if (!sceneFiles.count(scene))
            errors.push_back({"scene-flows.json", at, "scene \"" + scene + "\" has no scene file"});
        for (size_t k = 0; k < content.sceneFlows[i].NextSceneOverrides.size(); ++k) {
            const std::string& next = content.sceneFlows[i].NextSceneOverrides[k];
            bool known = std::any_of(content.sceneFlows.begin(), content.sceneFlows.end(),
                                     [&](const SceneFlow& f) { return f.Scene == next; });
            if (!known)
                errors.push_back({"scene-flows.json",
                                  "/SceneFlows/" + std::to_string(i) + "/NextSceneOverrides/" + std::to_string(k),
                                  "scene \"" + next + "\" is not in the scene order"});
        }
    }
    // The makers' scenes are reached with --scene only; every other script belongs to the order.
    auto belongs = [&](const std::string& scene) { return ordered.count(scene) || game::IsMakersScene(scene); };
    for (const auto& [scene, file] : scriptFiles)
        if (!belongs(scene)) errors.push_back({file, "/SceneName", "scene \"" + scene + "\" is not in the scene order"});

    // Every scene file must build; a level scene names exactly one level controller.
    std::set<std::string> faces = FaceNames(e.resources(), errors);
    std::map<std::string, const LevelControllerInfo*> controllers;
    for (const auto& scene : sceneFiles) {
        auto built = e.ValidateScene(scene);
        errors.insert(errors.end(), built.begin(), built.end());
        std::vector<ContentError> ignored;
        auto data = e.scenes().LoadScene(scene, ignored);
        if (!data) continue;
        std::vector<std::string> found;
        for (const auto& o : data->objects) FindControllers(o, found);
        std::string file = "scenes/" + scene + ".json";
        if (found.size() > 1) errors.push_back({file, "", "the scene has " + std::to_string(found.size()) + " level controllers"});
        if (!found.empty()) {
            controllers[scene] = LevelRegistry::Find(found[0]);
            if (!belongs(scene)) errors.push_back({file, "", "level scene \"" + scene + "\" is not in the scene order"});
        } else if (ordered.count(scene)) {
            errors.push_back({file, "", "scene \"" + scene + "\" of the scene order has no level controller"});
        }
    }

    // The font, the sprites and the sound clips.
    for (auto& fault : CheckFontsAndSounds(e.resources())) errors.push_back(std::move(fault));

    // Words of each script against its scene's controller.
    for (const auto& config : content.levelConfigs) {
        auto it = controllers.find(config.SceneName);
        CheckScript(config, ScriptFile(config, scriptFiles), it == controllers.end() ? nullptr : it->second, faces, errors);
        CheckIdleOnlyWords(config, ScriptFile(config, scriptFiles), errors);
    }
    // Every line must fit the text screen, and is said once in the whole game; every level but the
    // closing one has words for a player who stops.
    auto fileOf = [&](const LevelConfig& config) { return ScriptFile(config, scriptFiles); };
    CheckLinesFit(e, content.levelConfigs, fileOf, errors);
    CheckLinesAreSaidOnce(content.levelConfigs, fileOf, errors);
    CheckIdleRemarks(content.levelConfigs, content.sceneFlows, fileOf, errors);

    // Each fault once, in the order met.
    std::vector<ContentError> unique;
    std::set<std::string> seen;
    for (auto& error : errors)
        if (seen.insert(error.ToString()).second) unique.push_back(std::move(error));
    return unique;
}

}  // namespace game
