/*
 * Checks the life of the root object that carries the game's managers: the first one loaded
 * survives scene changes, a copy in a later scene removes itself without leaving a trace, and the
 * static instances read empty after the game is destroyed. Further tests cover the registered
 * component types and the level content the root loads, including which scene follows which. Scene
 * changes are requested with LoadScene and looked at after the engine has stepped.
 */
#include <gtest/gtest.h>

#include "core_test_support.h"
#include "game/core/analytics_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/game_data_manager.h"
#include "game/core/level_config_manager.h"
#include "game/core/level_phase_manager.h"
#include "game/core/trigger_manager.h"

using namespace game;

namespace {

TEST(AppRootTest, TheFirstRootFindsItsManagersAndOutlivesItsScene) {
    coretest::TestGame g(coretest::FreshDataDir());
    g.Load("LevelA");
    // Kept as a reference so that its address can be compared after the scene change; an equal
    // address means the same object, not a rebuilt one.
    AppManager& app = g.app();
    EXPECT_NE(app.eventManager, nullptr);
    EXPECT_NE(app.triggerManager, nullptr);
    EXPECT_NE(app.levelPhaseManager, nullptr);
    EXPECT_NE(app.screenFileManager, nullptr);
    EXPECT_NE(app.levelConfigManager, nullptr);
    EXPECT_NE(app.gameDataManager, nullptr);
    EXPECT_NE(app.audioManager, nullptr);
    // The static instance and the root's own pointer must name one object, or callers using
    // different routes would act on different managers.
    EXPECT_EQ(AudioManager::Instance.Get(), app.audioManager);
    EXPECT_NE(AnalyticsManager::Instance.Get(), nullptr);

    g.engine->Step(2);
    EXPECT_TRUE(g.engine->Find("LevelObject"));
    g.engine->LoadScene("LevelB");
    g.engine->Step(1);
    EXPECT_EQ(g.engine->activeSceneName(), "LevelB");
    EXPECT_EQ(&g.app(), &app);
    // Catches a second root that lives on beside the first, which the address comparison alone
    // would not notice.
    EXPECT_EQ(g.engine->FindObjectsOfType<AppManager>().size(), 1u);
}

TEST(AppRootTest, ALaterScenesCopyRemovesItselfAndTheFirstCarriesOn) {
    coretest::TestGame g(coretest::FreshDataDir());
    g.Load("LevelA");
    g.engine->Step(1);
    AppManager& app = g.app();
    // State that must survive: save data, phase state, loaded scripts.
    app.gameDataManager->appData.humanForgaveWompy = true;
    // The level's config is made active before OpenScene is raised, and afterwards a phase must be
    // current. Its pointer is compared after the scene change, so a phase manager that was reset
    // or moved on would show.
    app.levelConfigManager->ActivateLevelConfig();
    app.eventManager->CreateTrigger(TriggerType::OpenScene);
    const LevelPhase* phase = app.levelPhaseManager->currentLevelPhase;
    ASSERT_NE(phase, nullptr);
    // Handler counts are taken before the second scene loads. A copy that subscribed and did not
    // unsubscribe would raise them, and each event would then be handled twice.
    const size_t levelStartedHandlers = app.eventManager->OnLevelStarted.Count();
    const size_t triggerHandlers = app.eventManager->OnTriggerCreated.Count();

    g.engine->LoadScene("LevelB");
    // Several frames, so that the copy has time to start, remove itself and reveal any late
    // effect.
    g.engine->Step(3);

    EXPECT_EQ(&g.app(), &app);
    EXPECT_EQ(g.engine->FindObjectsOfType<AppManager>().size(), 1u);
    EXPECT_EQ(g.engine->FindObjectsOfType<AnalyticsManager>().size(), 1u);
    EXPECT_EQ(g.engine->FindObjectsOfType<AudioManager>().size(), 1u);
    EXPECT_EQ(AudioManager::Instance.Get(), app.audioManager);
    EXPECT_TRUE(app.gameDataManager->appData.humanForgaveWompy);
    EXPECT_EQ(app.levelPhaseManager->currentLevelPhase, phase);
    // The copy's own idle time (99 s) never took effect.
    EXPECT_EQ(app.triggerManager->secondsUntilNoUserInputTrigger, 20.0f);
    // Nobody of the copy subscribed.
    EXPECT_EQ(app.eventManager->OnLevelStarted.Count(), levelStartedHandlers);
    EXPECT_EQ(app.eventManager->OnTriggerCreated.Count(), triggerHandlers);
}

// The inner block destroys the game while the process goes on; the statics have to notice that,
// because nothing here resets them by hand.
TEST(AppRootTest, TheInstancesReadEmptyOnceTheGameIsGone) {
    {
        coretest::TestGame g(coretest::FreshDataDir());
        g.Load("LevelA");
        ASSERT_TRUE(AppManager::Instance);
    }
    // A later game in the same process must not meet the old root.
    EXPECT_FALSE(AppManager::Instance);
    EXPECT_EQ(AudioManager::Instance.Get(), nullptr);
    EXPECT_EQ(AnalyticsManager::Instance.Get(), nullptr);
}

TEST(AppRootTest, RegisteredTypesCarryTheirAuthoredFields) {
    // A bare registry without a game: the names have to be known from registration alone. A scene
    // refers to types and fields by these strings, so renaming one in code breaks authored
    // content.
    engine::ComponentRegistry registry;
    RegisterCoreComponents(registry);
    for (const char* type : {"AppManager", "EventManager", "TriggerManager", "LevelPhaseManager", "LevelConfigManager",
                             "GameDataManager", "AudioManager", "AnalyticsManager"})
        EXPECT_NE(registry.Find(type), nullptr) << type;
    const auto* trigger = registry.Find("TriggerManager");
    EXPECT_NE(trigger->FindField("secondsUntilNoUserInputTrigger"), nullptr);
    EXPECT_NE(trigger->FindField("secondsBetweenNoUserInputTriggers"), nullptr);
    const auto* audio = registry.Find("AudioManager");
    for (const char* field : {"musicTitle", "musicGame", "sfxButtonPress", "sfxSecondaryButtonPress", "sfxLightOn",
                              "sfxTextType", "sfxLevelComplete", "sfxResetLevel", "sfxWipeScreen", "sfxIntro"})
        EXPECT_NE(audio->FindField(field), nullptr) << field;
}

// Reads the content before any frame has been stepped, so it must be complete as soon as the scene
// is loaded.
TEST(AppRootTest, LevelContentIsLoadedAtCreation) {
    coretest::TestGame g(coretest::FreshDataDir());
    g.Load("LevelA");
    LevelConfigManager& content = *g.app().levelConfigManager;
    EXPECT_TRUE(content.loadErrors.empty());
    EXPECT_EQ(content.levelConfigs.size(), 2u);
    content.ActivateLevelConfig();
    ASSERT_NE(content.currentLevelConfig, nullptr);
    EXPECT_EQ(content.currentLevelConfig->SceneName, "LevelA");
    // Compares addresses: asking for the active level returns the current config itself, not an
    // equal copy.
    EXPECT_EQ(&content.GetCurrentOrByName("LevelA"), content.currentLevelConfig);
    EXPECT_EQ(content.GetCurrentOrByName("LevelB").SceneName, "LevelB");
    // _Menu is a valid next scene but has no level config, so looking it up throws instead of
    // returning the current one.
    EXPECT_THROW(content.GetCurrentOrByName("_Menu"), LevelContentError);
    // The order is LevelA, LevelB, _Menu. An unknown name throws, so a misspelt scene cannot
    // quietly lead somewhere.
    EXPECT_EQ(content.GetNextScene("LevelA"), "LevelB");
    EXPECT_EQ(content.GetNextScene("LevelB"), "_Menu");
    EXPECT_EQ(content.GetNextSceneOverride("LevelB", 0), "_Menu");
    // LevelB has a single override, at index 0, which makes 1 the first index out of range.
    EXPECT_THROW(content.GetNextSceneOverride("LevelB", 1), std::out_of_range);
    EXPECT_THROW(content.GetNextScene("Nowhere"), LevelContentError);
}

// The end-of-demo flag counts only in demo mode. The same content is asked twice: first it leads
// on to LevelB and leaves the save data alone, then it leads to _Menu and marks the demo as
// completed.
TEST(AppRootTest, TheEndOfTheDemoMarksTheSaveData) {
    coretest::TestGame g(coretest::FreshDataDir());
    g.Load("LevelA");
    LevelConfigManager& content = *g.app().levelConfigManager;
    AppData& data = g.app().gameDataManager->appData;
    content.sceneFlows[1].IsEndOfDemo = true;
    // Has to be asked before demo mode is switched on, as the call itself writes hasCompletedDemo.
    EXPECT_EQ(content.GetNextScene("LevelA"), "LevelB");  // not a demo
    EXPECT_FALSE(data.hasCompletedDemo);
    data.isDemoMode = true;
    EXPECT_EQ(content.GetNextScene("LevelA"), "_Menu");
    EXPECT_TRUE(data.hasCompletedDemo);
}

}  // namespace
