// The fuzz targets start from the committed corpus: it must reach what the
// targets are there to test. The save target compares the quick reader with
// the general one only for saves laid out as the game writes them, so the
// corpus holds game-written saves of many shapes; the content target builds
// scenes and templates with the game's own components and templates, so every
// corpus scene and template must get past their names.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_content.h"
#include "game/core/app_data.h"
#include "game/core/app_data_reader.h"

namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = WOMPY_SOURCE_DIR;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

game::AppDataLevel Level(const std::string& name, int32_t attempts, bool finished, int32_t duration = 0) {
    game::AppDataLevel level;
    level.name = name;
    level.attemptNumber = attempts;
    level.firstStartedAtString = "2027-02-01T10:00:00.0000000Z";
    level.startedAtString = "2027-02-03T21:14:05.5000000Z";
    if (finished) level.finishedAtString = "2027-02-03T21:15:40.1234567Z";
    level.durationSeconds = duration;
    return level;
}

game::AppData FirstRun() {
    game::AppData data;
    data.createdAtString = data.updatedAtString = "2027-02-01T09:59:58.0000001Z";
    data.latestVersionOpened = "0.1.0";
    return data;
}

// Records as the game's own runs leave them, each of another shape: first run, a few levels, the
// whole game, a long-lived record, the web demo, the story's answers, older files written back,
// long and empty strings.
std::vector<std::pair<std::string, game::AppData>> GameWrittenSaves() {
    std::vector<std::pair<std::string, game::AppData>> saves;
    saves.emplace_back("game_first_run", FirstRun());

    game::AppData started = FirstRun();
    started.currentLevel = "TwoButtons1";
    started.playedLevels = {Level("TwoButtons1", 1, false)};
    saves.emplace_back("game_first_level", started);

    game::AppData whole = FirstRun();
    for (int i = 0; i < 39; ++i) whole.playedLevels.push_back(Level("Level" + std::to_string(i), 1 + i % 4, true));
    whole.currentLevel = std::string();
    whole.unlockedSecretLevels = std::vector<std::string>{"SecretLevel"};
    whole.specialDialogsSeen = std::vector<game::SpecialDialogType>{game::SpecialDialogType::LateNight,
                                                                    game::SpecialDialogType::Christmas};
    whole.hasCompletedGame = true;
    whole.sessionType = game::SessionType::Standard;
    saves.emplace_back("game_whole_game", whole);

    game::AppData longLived = whole;
    for (int i = 0; i < 300; ++i) longLived.playedLevels.push_back(Level("Extra" + std::to_string(i), 900 + i, i % 3 != 0, i));
    longLived.sessionType = game::SessionType::Upgrade;
    saves.emplace_back("game_long_lived", longLived);

    game::AppData demo = FirstRun();
    demo.isDemoMode = true;
    demo.hasCompletedDemo = true;
    for (const char* scene : {"TwoButtons1", "LightsOn1", "LightsOn2", "TouchTiles1"})
        demo.playedLevels.push_back(Level(scene, 1, true));
    demo.currentLevel = "TouchTiles1";
    saves.emplace_back("game_web_demo", demo);

    game::AppData answers = started;
    answers.humanShowedWompySympathy = true;
    answers.humanForgaveWompy = true;
    answers.hasShownMakeYourMindUp = true;
    answers.isMusicEnabled = answers.isSoundEnabled = false;
    answers.specialDialogsSeen = std::vector<game::SpecialDialogType>{
        game::SpecialDialogType::ChristmasEve, game::SpecialDialogType::Christmas,  game::SpecialDialogType::NewYear,
        game::SpecialDialogType::Haloween,     game::SpecialDialogType::BonfireNight, game::SpecialDialogType::EarlyMorning,
        game::SpecialDialogType::LateNight};
    answers.unlockedSecretLevels = std::vector<std::string>{"SecretLevel", "TwoWords", "SecretLevel"};
    saves.emplace_back("game_story_answers", answers);

    // A file from before the lists, written back as it was read: absent lists, the old flag, null actions.
    game::AppData older = started;
    older.unlockedSecretLevels.reset();
    older.specialDialogsSeen.reset();
    older.unlockedSecretLevel = true;
    older.playedLevels.push_back(Level("LightsOn1", 2, true));
    older.playedLevels.back().actions.reset();
    saves.emplace_back("game_older_written_back", older);

    game::AppData strings = started;
    strings.latestVersionOpened = std::string(2000, 'v');
    strings.playedLevels.push_back(Level(std::string(600, 'L') + "_Träumerei_夜", 1, true));
    strings.playedLevels.push_back(Level("", 0, false));
    strings.playedLevels.back().name.reset();
    strings.playedLevels.back().finishedAtString = "";
    strings.unlockedSecretLevels = std::vector<std::string>{"", std::string(300, 's')};
    saves.emplace_back("game_long_and_empty_strings", strings);
    return saves;
}

// Every shape is in the save corpus as the game writes it, and takes the quick reader's path, where
// the fuzz target holds the two readers to the same record. WOMPY_UPDATE_FUZZ_CORPUS=1 writes them
// after a deliberate change of the writer.
TEST(FuzzCorpusTest, TheSaveCorpusHoldsGameWrittenSavesOfEveryShape) {
    const bool update = std::getenv("WOMPY_UPDATE_FUZZ_CORPUS") != nullptr;
    for (const auto& [name, record] : GameWrittenSaves()) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = game::SaveBytes(record);
        game::AppData read;
        EXPECT_TRUE(game::detail::ReadUsualLayout(bytes, read)) << "not the quick reader's layout";
        EXPECT_EQ(read, record);
        const fs::path file = SOURCE / "fuzz/corpus/nrbf" / (name + ".bin");
        if (update) std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(ReadText(file), std::string(bytes.begin(), bytes.end())) << file << " is missing or stale";
    }
}

// Every scene and template of the content corpus builds in the fuzz target's content without
// meeting a component type or a template the game would know: a fuzzed copy of it then reaches
// the game's own fields.
TEST(FuzzCorpusTest, EveryCorpusSceneAndTemplateBuildsAsTheGamesOwn) {
    fuzz::FuzzContent content(SOURCE / "content");
    int built = 0;
    for (const auto& entry : fs::directory_iterator(SOURCE / "fuzz/corpus/content")) {
        const std::string input = ReadText(entry.path());
        if (input.empty()) continue;
        const int loader = static_cast<unsigned char>(input[0]) % 5;
        if (loader != 2 && loader != 3) continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string_view file = std::string_view(input).substr(1);
        for (const auto& e : loader == 2 ? content.ValidateScene(file) : content.ValidateTemplate(file)) ADD_FAILURE() << e.ToString();
        ++built;
    }
    EXPECT_GE(built, 6);
}

// The CI run of the fuzz targets reaches the save size limit and stops at undefined behaviour.
TEST(FuzzCorpusTest, TheFuzzRunReachesTheSaveLimitAndStopsAtUndefinedBehaviour) {
    const std::string script = ReadText(SOURCE / "scripts/fuzz.sh");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(script, m, std::regex(R"(max_len=\(\[nrbf\]=(\d+))"))) << "no -max_len for the save target";
    EXPECT_GT(std::stoull(m[1]), game::MAX_SAVE_BYTES) << "inputs stop short of the largest save";
    EXPECT_NE(script.find("halt_on_error=1"), std::string::npos) << "UBSan reports and carries on";
}

}  // namespace
