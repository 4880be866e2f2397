#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "game/capture/capture_levels.h"
#include "game/capture/screenshot_capture.h"
#include "game/capture/screenshots_manager.h"
#include "game/capture/trailer1_manager.h"
#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/world/actors/blaster.h"
#include "tests/support/level_session.h"

namespace {

namespace fs = std::filesystem;

// The staging, headless: six pictures asked for, each of a board that stands in that frame, and a
// blaster that stays deaf to the finger all along.
TEST(ScreenshotStagingTest, SixBoardsAreStagedAndPicturedAndTheRunEnds) {
    level_play::LevelSession session("staging");
    session.Load(game::SCREENSHOTS_SCENE);
    auto* blaster = session.Find<game::Blaster>();
    ASSERT_NE(blaster, nullptr);

    std::vector<fs::path> files;
    std::vector<size_t> piecesPictured;
    std::set<std::string> buttonLabels;
    bool blasterWasOn = false;
    bool started = false;
    size_t seenLines = 0;  // the picture requests are the staging's "Capture N to FILE" lines
    ASSERT_TRUE(session.RunUntil(
        [&] {
            auto* level = session.Find<game::ScreenshotsManager>();
            if (!level) return false;
            started = started || session.log.sink().Count("Trigger created - LevelCustom - StagingTouchTiles") > 0;
            if (started) blasterWasOn = blasterWasOn || blaster->isOn;
            for (const auto& button : level->Buttons())
                if (button) buttonLabels.insert(button->id);
            const auto lines = session.log.sink().Lines();
            for (; seenLines < lines.size(); ++seenLines) {
                const std::string& text = lines[seenLines].text;
                const size_t to = text.find(" to ");
                if (!text.starts_with("Capture ") || to == std::string::npos) continue;
                files.push_back(text.substr(to + 4));
                // What stands on the board: its pieces, or the lit ground of the light face.
                size_t pieces = level->Tiles().size() + level->Buttons().size() + level->Lamps().size();
                for (const auto& pixel : level->Ground()->GetPixels())
                    pieces += pixel && pixel->state != game::PixelState::Off;
                piecesPictured.push_back(pieces);
            }
            return session.engine().quitRequested();
        },
        60))
        << session.LogTail();

    ASSERT_EQ(files.size(), size_t{game::ScreenshotsManager::CAPTURES});
    EXPECT_EQ(std::set<fs::path>(files.begin(), files.end()).size(), files.size()) << "every picture a file of its own";
    for (size_t i = 0; i < piecesPictured.size(); ++i) EXPECT_GT(piecesPictured[i], 0u) << "picture " << i << " of an empty board";
    EXPECT_FALSE(blasterWasOn) << "the staged blaster came back on";
    // The single path board carries the level's own button labels.
    for (const char* label : {"A", "B", "C", "D"}) EXPECT_TRUE(buttonLabels.count(label)) << label;
    EXPECT_EQ(session.log.sink().Count(game::ScreenshotsManager::DONE_LOG_LINE), 1);
}

// Picture numbers go on after the highest already in the folder; other files there are not counted.
TEST(ScreenshotCaptureTest, NumbersGoOnAfterTheHighestPictureInTheFolder) {
    struct Case {
        std::vector<std::string> present;
        int firstFree;
    };
    const std::vector<Case> cases = {
        {{}, 0},
        {{"capture-0000.png", "capture-0005.png"}, 6},
        {{"capture-0012.png", "notes.txt", "capture-x.png", "capture-0003.png.bak", "capture-.png"}, 13},
    };
    const fs::path dir = fs::path(::testing::TempDir()) / "capture-numbers";
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& name : c.present) std::ofstream(dir / name) << "x";
        EXPECT_EQ(game::ScreenshotCapture::FirstFreeNumber(dir), c.firstFree) << ::testing::PrintToString(c.present);
    }
    fs::remove_all(dir);
    EXPECT_EQ(game::ScreenshotCapture::FileName(7), "capture-0007.png");
}

// The trailer plays to its end by itself; an idle moment in the middle changes nothing (its script
// has no idle phase to take over), and nothing is drawn once its screens are wiped.
TEST(TrailerTest, TheShowPlaysToItsEndAndNothingIsDrawnAfterTheWipe) {
    game::Trailer1Manager::hasShownVumalaGamesLogo = false;
    level_play::LevelSession session("trailer");
    session.Load(game::TRAILER_SCENE);
    ASSERT_TRUE(session.RunUntil([&] { return session.log.sink().Count("Trailer action ShowMainMenu") > 0; }, 20))
        << session.LogTail();
    session.engine().RunFor(4);
    game::AppManager::Instance->eventManager->CreateTrigger(game::TriggerType::NoUserInput);
    ASSERT_TRUE(session.RunUntil([&] { return session.log.sink().Count("Trailer action LightsOff") > 0; }, 40))
        << session.LogTail();
    session.engine().RunFor(4);

    auto* level = session.Find<game::Trailer1Manager>();
    ASSERT_NE(level, nullptr);
    EXPECT_NEAR(level->finalLabel->textObject->alpha(), 1, 0.01);
    EXPECT_TRUE(level->Tiles().empty()) << "the tiles of the show are gone";

    auto facesShown = [&] {
        int shown = 0;
        for (const auto& line : session.log.sink().Lines()) shown += line.text.starts_with("Request to display ");
        return shown;
    };
    const int before = facesShown();
    game::ScreenChange late;
    late.FaceType = "Laugh";
    late.Text = "One more thing!";
    late.IsCustom = true;
    game::AppManager::Instance->eventManager->RequestScreenChange(late);
    session.engine().RunFor(3);
    EXPECT_EQ(level->typeText->textLabel->text, "");
    EXPECT_EQ(facesShown(), before) << "a face was shown on the wiped screen";
    EXPECT_TRUE(game::Trailer1Manager::hasShownVumalaGamesLogo);
}

}  // namespace
