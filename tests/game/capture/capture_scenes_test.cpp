#include <gtest/gtest.h>

#include <cmath>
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
#include "engine/physics/physics.h"
#include "engine/render/components.h"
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

// The blaster's picture shows the game: enemies on the board, the turret's shots flying at them and
// at least one of them hit, its burst in the air, in the frame the picture is taken.
TEST(ScreenshotStagingTest, TheBlastersPictureShowsShotsAtTheEnemiesAndAHit) {
    level_play::LevelSession session("staging-blaster");
    session.Load(game::SCREENSHOTS_SCENE);
    const std::string lastCapture = "Capture " + std::to_string(game::ScreenshotsManager::CAPTURES - 1) + " to ";
    auto pictured = [&] {
        for (const auto& line : session.log.sink().Lines())
            if (line.text.starts_with(lastCapture)) return true;
        return false;
    };
    ASSERT_TRUE(session.RunUntil(pictured, 60)) << session.LogTail();

    std::vector<engine::Vector3> enemies;
    for (auto* enemy : session.engine().FindObjectsOfType<game::BlasterEnemy>())
        if (!enemy->IsDestroyed()) enemies.push_back(enemy->transform().position());
    EXPECT_FALSE(enemies.empty()) << "no enemy left to see";
    int bursts = 0;
    for (auto* burst : session.engine().FindObjectsOfType<engine::ParticleBurst>()) bursts += burst->isPlaying();
    EXPECT_GE(bursts, 1) << "no enemy is seen hit";
    const auto bullets = session.engine().FindObjectsOfType<game::BlasterBullet>();
    EXPECT_FALSE(bullets.empty()) << "no shot in the air";
    for (auto* bullet : bullets) {
        const auto* body = bullet->GetComponent<engine::Rigidbody>();
        ASSERT_NE(body, nullptr);
        const engine::Vector3 from = bullet->transform().position();
        engine::Vector3 heading = body->velocity();
        heading.y = 0;
        // The shot is flying at one of the enemies.
        bool atAnEnemy = false;
        for (const engine::Vector3& enemy : enemies) {
            engine::Vector3 to = enemy - from;
            to.y = 0;
            const float cosine = engine::Vector3::Dot(heading.Normalized(), to.Normalized());
            atAnEnemy = atAnEnemy || cosine > std::cos(15.0f * 3.14159265f / 180);
        }
        EXPECT_TRUE(atAnEnemy) << "a shot flies at (" << heading.x << ", " << heading.z << ") from (" << from.x << ", " << from.z << ")";
    }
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

// The README's command for the trailer records the whole of it: its --seconds run past the moment
// the closing label is fully in, with a second of it held for the last shot.
TEST(TrailerTest, TheReadmesCommandRecordsTheClosingLabelWhole) {
    std::ifstream readme(fs::path(WOMPY_CONTENT_DIR).parent_path() / "README.md");
    ASSERT_TRUE(readme);
    std::string line, command;
    while (std::getline(readme, line))
        if (line.find("--scene _Trailer1") != std::string::npos && line.find("--capture-frames") != std::string::npos) command = line;
    ASSERT_FALSE(command.empty()) << "the README gives no command for the trailer";
    const size_t at = command.find("--seconds ");
    ASSERT_NE(at, std::string::npos) << command;
    const double seconds = std::stod(command.substr(at + 10));

    game::Trailer1Manager::hasShownVumalaGamesLogo = false;
    level_play::LevelSession session("trailer-length");
    session.Load(game::TRAILER_SCENE);
    auto* level = session.Find<game::Trailer1Manager>();
    ASSERT_NE(level, nullptr);
    double wholeAt = -1;
    while (session.now() < seconds - 1e-9) {
        session.engine().Step(1);
        if (wholeAt < 0 && level->finalLabel->textObject->alpha() >= 0.999f) wholeAt = session.now();
    }
    ASSERT_GT(wholeAt, 0) << "the closing label is not in by " << seconds << " s";
    EXPECT_LE(wholeAt, seconds - 1) << "the closing label is whole only at " << wholeAt << " s";
}

}  // namespace
