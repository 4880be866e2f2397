// Every level in the play-through table, and the title, keeps to what the
// level kit promises: every action word its script can raise, sent to the
// level, is answered by the level's code; played to its win by its solver, it
// raises only words it declared, a sound it chose for a tile is still the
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
#include "game/levels/story/social_dialog_manager.h"
#include "tests/support/level_session.h"
#include "tests/support/playthrough.h"
#include "tests/support/title_solver.h"

namespace {

using game::AbstractLevelManager;

constexpr const char* TITLE = "_TitleScreen";

std::vector<std::string> Scenes() {
    std::vector<std::string> scenes{TITLE};
    for (const auto& [scene, solver] : playthrough::Solvers()) scenes.push_back(scene);
    return scenes;
}

/// Plays `scene` to its win (the title: to PLAY).
void PlayToTheWin(level_play::LevelSession& session, const std::string& scene) {
    if (scene == TITLE) {
        ASSERT_TRUE(title_solver::WaitForMenu(session.engine())) << session.LogTail(20);
        title_solver::PressPlay(session.engine(), session.input);
        return;
    }
    playthrough::Solvers().at(scene)(session);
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

/// Every action word a script can raise, once each: phase actions, end actions and end-of-typing
/// actions. The level's own words first, the standard ones (which build, tear down and leave) last.
std::vector<std::string> ScriptActions(const game::LevelConfig& config) {
    std::vector<std::string> actions;
    auto note = [&](const std::string& action) {
        if (!action.empty() && std::find(actions.begin(), actions.end(), action) == actions.end())
            actions.push_back(action);
    };
    for (const auto& phase : config.Phases) {
        note(phase.Action);
        for (const auto& collection : phase.ScreenChangeCollections) {
            note(collection.EndAction);
            for (const auto& change : collection.ScreenChanges) note(change.EndTypingAction);
        }
    }
    std::stable_partition(actions.begin(), actions.end(),
                          [](const std::string& a) { return !game::LevelRegistry::IsStandardAction(a); });
    return actions;
}

/// Loads `scene`, lets its level start, sends it every action word of its script as the bus
/// would, and returns the words nobody answered.
std::vector<std::string> UnansweredActions(level_play::LevelSession& session, const std::string& scene) {
    session.Load(scene);
    session.engine().Step(1);  // the level has started and activated its script
    AbstractLevelManager* level = session.Find<AbstractLevelManager>();
    const game::LevelConfig* config =
        level && level->appManager ? level->appManager->levelConfigManager->currentLevelConfig : nullptr;
    if (!config) return {"(no level or no script in " + scene + ")"};
    std::vector<std::string> unanswered;
    for (const std::string& action : ScriptActions(*config))
        if (!level->AnswerAction(action)) unanswered.push_back(action);
    return unanswered;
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

/// Routines that outlive the tear-down by design: lines being typed, the way out, the scene's own.
bool OutlivesTheBoard(const std::string& name) {
    for (const char* own : {AbstractLevelManager::TYPING_ROUTINE, AbstractLevelManager::LEAVING_ROUTINE,
                            AbstractLevelManager::SCENE_ROUTINE})
        if (name.rfind(own, 0) == 0) return true;
    return false;
}

class EveryLevel : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryLevel, AnswersEveryActionWordOfItsScript) {
    level_play::LevelSession session("kit_suite_words");
    const std::vector<std::string> unanswered = UnansweredActions(session, GetParam());
    EXPECT_TRUE(unanswered.empty()) << "the script of " << GetParam() << " asks for \"" << unanswered.front()
                                    << "\", which the level does not answer";
}

TEST_P(EveryLevel, KeepsToTheKit) {
    const std::string scene = GetParam();
    level_play::LevelSession session("kit_suite");
    session.Load(scene);
    const engine::Ref<AbstractLevelManager> level = session.Find<AbstractLevelManager>();
    ASSERT_TRUE(level);
    const game::LevelControllerInfo* info = game::LevelRegistry::Find(level->typeName());
    ASSERT_NE(info, nullptr) << level->typeName() << " is not in the level table";

    // A sound chosen at creation is the tile's still after it has started.
    ASSERT_TRUE(session.RunUntil([&] { return level && level->IsLevelBuilt(); }, 30)) << session.LogTail(20);
    const auto chosen = ChosenSounds(*level);
    session.engine().Step(2);
    EXPECT_EQ(ChosenSounds(*level), chosen);

    // Played to the win by touches, then left to tear itself down.
    ASSERT_NO_FATAL_FAILURE(PlayToTheWin(session, scene));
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
    std::erase_if(running, OutlivesTheBoard);
    EXPECT_TRUE(running.empty()) << scene << " still runs: " << engine::RunningRoutinesLine(*level);
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, ::testing::ValuesIn(Scenes()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == TITLE ? std::string("TitleScreen") : info.param;
                         });

// The name question as it would be with its one answer misspelt where it is declared, beside the
// operation that answers it: the script's "ShowEnterName" reaches no code.
class MisspeltSocialDialog1Manager : public game::SocialDialog1Manager {
public:
    static game::LevelWords Words() {
        game::LevelWords words = SocialDialog1Manager::Words();
        for (game::LevelAnswer& answer : words.answers)
            if (answer.word == SHOW_ENTER_NAME) answer.word = "ShowEnterNmae";
        return words;
    }
};

TEST(KitSuite, AWordMisspeltWhereItIsAnsweredIsCaught) {
    level_play::LevelSession session("kit_suite_misspelt");
    game::LevelRegistry::Register<MisspeltSocialDialog1Manager>(session.engine().registry(), "SocialDialog1Manager");
    const std::vector<std::string> unanswered = UnansweredActions(session, "_SocialDialog1");
    // The real one again, for whatever runs next in this process.
    game::LevelRegistry::Register<game::SocialDialog1Manager>(session.engine().registry(), "SocialDialog1Manager");
    EXPECT_EQ(unanswered, std::vector<std::string>{game::SocialDialog1Manager::SHOW_ENTER_NAME});
}

}  // namespace
