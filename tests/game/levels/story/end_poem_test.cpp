// The end poem: the game is completed as the poem begins, the poem's end
// clears the stage, the camera glides to the label with the face still in
// view, the last face is smug and the closing scene follows.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/render/components.h"
#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "tests/support/end_poem_solver.h"
#include "tests/support/level_session.h"

namespace {

using game::EndPoemManager;

// Whether every pixel of `screen` is in front of the camera and inside the screen.
bool InView(const engine::Camera& camera, game::ScreenScript& screen, engine::Vector2 size) {
    for (const auto& pixel : screen.GetAllPixels()) {
        const engine::Vector3 at = camera.WorldToScreenPoint(pixel->transform().position());
        if (at.z <= 0 || at.x < 0 || at.x > size.x || at.y < 0 || at.y > size.y) return false;
    }
    return true;
}

TEST(EndPoem, CompletesTheGameGlidesToTheLabelAndEndsSmug) {
    level_play::LevelSession session("end_poem");
    session.Load("_EndPoem");
    level_play::ScreenChangeRecorder lines;
    EndPoemManager* level = session.Find<EndPoemManager>();
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 10));
    // On disk as the poem begins: leaving now still leaves the game completed.
    EXPECT_TRUE(session.SavedRecord().data.hasCompletedGame);
    EXPECT_EQ(level->Tiles().size(), 27u) << "the heart the poem is recited on";

    engine::Camera* camera = engine::Camera::Main(session.engine());
    ASSERT_NE(camera, nullptr);
    EXPECT_FALSE(camera->orthographic);
    ASSERT_TRUE(level->cameraFollow && level->cameraFollow->enabled()) << "the rig works on a perspective camera";
    const engine::Vector3 cameraStart = camera->transform().position();
    const engine::Vector2 screen{720, 1280};
    const engine::Vector3 labelAtStart = camera->WorldToScreenPoint(level->panToLabel->transform().position());
    EXPECT_TRUE(labelAtStart.y < 0 || labelAtStart.y > screen.y) << "the label waits out of view";

    end_poem::Listen(session);
    EXPECT_TRUE(level->Tiles().empty());
    auto isLastFace = [](const game::ScreenChange& c) { return c.FaceType == EndPoemManager::LAST_FACE && c.Text.empty(); };
    ASSERT_TRUE(session.RunUntil([&] { return !lines.lines.empty() && isLastFace(lines.lines.back()); }, 30))
        << session.LogTail();

    // The glide is over: the label in the middle, the face and the text screen still in view.
    const engine::Vector3 label = camera->WorldToScreenPoint(level->panToLabel->transform().position());
    EXPECT_NEAR(label.x, screen.x / 2, 2);
    EXPECT_NEAR(label.y, screen.y / 2, 2);
    EXPECT_GT((camera->transform().position() - cameraStart).Magnitude(), 5) << "the camera moved away";
    EXPECT_TRUE(InView(*camera, *level->faceScreen.Get(), screen)) << "the last face must be seen";
    EXPECT_TRUE(InView(*camera, *level->textScreen.Get(), screen));

    ASSERT_TRUE(session.RunUntil([&] { return session.engine().activeSceneName() != "_EndPoem"; }, 10))
        << session.LogTail();
    EXPECT_EQ(session.engine().activeSceneName(), "HelloMrQuarn");
    const auto saved = session.SavedRecord().data;
    EXPECT_TRUE(saved.hasCompletedGame);
    EXPECT_EQ(level_play::PlayedLevel(saved, "_EndPoem"), nullptr) << "a story scene keeps no record";
}

TEST(EndPoem, TheOrderReachesItAndTheScriptLeavesOnlyByTheGlide) {
    level_play::LevelSession session("end_poem_order");
    session.Load("_EndPoem");
    auto* content = game::AppManager::Instance->levelConfigManager;
    const auto& flows = content->GetSceneFlows();
    const size_t at = game::FindSceneFlowIndex(flows, "_EndPoem");
    ASSERT_GT(at, 0u);
    // Not a menu entry: the walk from the scene before it comes here.
    EXPECT_FALSE(flows[at].IsMenuLevel);
    EXPECT_EQ(game::ChooseNextScene(flows, flows[at - 1].Scene, false).scene, "_EndPoem");

    const game::LevelConfig& script = content->GetCurrentOrByName("_EndPoem");
    std::vector<std::string> opening, endActions, all;
    for (const auto& phase : script.Phases) {
        if (phase.TriggeredBy == "OpenScene") opening.push_back(phase.Action);
        all.push_back(phase.Action);
        for (const auto& collection : phase.ScreenChangeCollections) {
            endActions.push_back(collection.EndAction);
            all.push_back(collection.EndAction);
            for (const auto& change : collection.ScreenChanges) all.push_back(change.EndTypingAction);
        }
    }
    EXPECT_EQ(opening, std::vector<std::string>{"ShowLevel"});
    EXPECT_NE(std::find(endActions.begin(), endActions.end(), EndPoemManager::MOVE_TO_RIP), endActions.end());
    for (const auto& action : all) EXPECT_NE(action.rfind("GoToNextScene", 0), 0u) << action;
}

}  // namespace
