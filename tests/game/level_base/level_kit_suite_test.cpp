// Every level in the play-through table, played to its win by its solver, keeps
// to what the level kit promises: it raises only words it declared, its script
// asks only for actions it answers, a sound it chose for a tile is still the
// tile's once the tile has started, and after its tear-down nothing on the
// ground can be touched or run into and none of its own routines still runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "game/core/level_config_manager.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/level_base/level_registry.h"
#include "tests/support/level_session.h"
#include "tests/support/playthrough.h"

namespace {

using game::AbstractLevelManager;

std::vector<std::string> Scenes() {
    std::vector<std::string> scenes;
    for (const auto& [scene, solver] : playthrough::Solvers()) scenes.push_back(scene);
    return scenes;
}

/// The LevelCustom words raised so far, read from the log (a trigger's words are joined by commas).
std::vector<std::string> RaisedWords(level_play::LevelSession& session) {
    const std::string prefix = game::EventManager::TriggerLogLine(game::TriggerType::LevelCustom, {});
    std::vector<std::string> words;
    for (const auto& line : session.log.sink().Lines()) {
        if (line.text.rfind(prefix, 0) != 0) continue;
        const std::string joined = line.text.substr(prefix.size());
        for (size_t start = 0;;) {
            const size_t comma = joined.find(',', start);
            words.push_back(joined.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return words;
}

/// Every action word a script can raise: phase actions, end actions and end-of-typing actions.
std::vector<std::string> ScriptActions(const game::LevelConfig& config) {
    std::vector<std::string> actions;
    for (const auto& phase : config.Phases) {
        actions.push_back(phase.Action);
        for (const auto& collection : phase.ScreenChangeCollections) {
            actions.push_back(collection.EndAction);
            for (const auto& change : collection.ScreenChanges) actions.push_back(change.EndTypingAction);
        }
    }
    std::erase(actions, "");
    return actions;
}

/// The names of the sounds a level chose for what it made, by the tile's id.
std::map<std::string, std::string> ChosenSounds(const AbstractLevelManager& level) {
    std::map<std::string, std::string> sounds;
    for (const auto& tile : level.Tiles())
        if (tile && tile->HasChosenSound()) sounds[tile->id] = tile->sfxOn.name;
    for (const auto& button : level.Buttons())
        if (button && button->HasChosenSound()) sounds[button->id] = button->sfxOn.name;
    for (const auto& lamp : level.Lamps())
        if (lamp && lamp->HasChosenSound()) sounds[lamp->id] = lamp->sfxOn.name;
    return sounds;
}

bool IsBaseRoutine(const std::string& name) {
    for (const char* own : {AbstractLevelManager::TYPING_ROUTINE, AbstractLevelManager::LEAVING_ROUTINE})
        if (name.rfind(own, 0) == 0) return true;
    return false;
}

class EveryLevel : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryLevel, KeepsToTheKit) {
    const std::string scene = GetParam();
    level_play::LevelSession session("kit_suite");
    session.Load(scene);
    const engine::Ref<AbstractLevelManager> level = session.Find<AbstractLevelManager>();
    ASSERT_TRUE(level);
    const game::LevelControllerInfo* info = game::LevelRegistry::Find(level->typeName());
    ASSERT_NE(info, nullptr) << level->typeName() << " is not in the level table";

    // Every action word of the script is one the level base or the level answers.
    session.engine().Step(1);  // the level has started and activated its script
    ASSERT_NE(level->appManager, nullptr);
    const game::LevelConfig* config = level->appManager->levelConfigManager->currentLevelConfig;
    ASSERT_NE(config, nullptr);
    for (const std::string& action : ScriptActions(*config))
        EXPECT_TRUE(game::LevelRegistry::IsStandardAction(action) ||
                    std::find(info->words.answers.begin(), info->words.answers.end(), action) !=
                        info->words.answers.end())
            << "the script of " << scene << " asks for \"" << action << "\", which nobody answers";

    // A sound chosen at creation is the tile's still after it has started.
    ASSERT_TRUE(session.RunUntil([&] { return level && level->IsLevelBuilt(); }, 30)) << session.LogTail(20);
    const auto chosen = ChosenSounds(*level);
    session.engine().Step(2);
    EXPECT_EQ(ChosenSounds(*level), chosen);

    // Played to the win by touches, then left to tear itself down.
    playthrough::Solvers().at(scene)(session);
    ASSERT_TRUE(session.RunUntil([&] { return !level || level->IsLevelTornDown(); }, 60)) << session.LogTail(20);
    ASSERT_TRUE(level) << scene << " left its scene before its tear-down was seen";

    for (const std::string& word : RaisedWords(session))
        EXPECT_TRUE(info->words.Raises(word))
            << scene << " raised \"" << word << "\", which is not among its declared words";

    int touchable = 0, solid = 0;
    for (game::GroundManager* ground : session.engine().FindObjectsOfType<game::GroundManager>())
        for (const auto& pixel : ground->GetPixels()) {
            if (pixel->isTouchable) ++touchable;
            if (auto* collider = pixel->GetComponent<engine::Collider>(); collider && collider->enabled()) ++solid;
        }
    EXPECT_EQ(touchable, 0) << "ground pixels still touchable after the tear-down of " << scene;
    EXPECT_EQ(solid, 0) << "ground pixels still solid after the tear-down of " << scene;
    EXPECT_TRUE(level->Tiles().empty() && level->Buttons().empty() && level->Lamps().empty());

    std::vector<std::string> running = level->RunningRoutines();
    std::erase_if(running, IsBaseRoutine);
    EXPECT_TRUE(running.empty()) << scene << " still runs: " << engine::RunningRoutinesLine(*level);
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, ::testing::ValuesIn(Scenes()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
