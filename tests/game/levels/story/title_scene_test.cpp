// The title scene played by touches: the logo, the dialog chosen by date and
// history, the level select, the sound toggle and its remark, and PLAY
// leading on to the next scene, with what the save file keeps of it all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/render/components.h"
#include "game/core/audio_manager.h"
#include "game/screen/pixel_animations.h"
#include "game/screen/screen_script.h"
#include "game/screen/type_text.h"
#include "tests/game/levels/story/title_fixture.h"
#include "tests/support/title_solver.h"

namespace {

using game::SpecialDialogType;
using game::TitleLevelManager;
using title_test::CustomTriggers;
using title_test::Local;
using title_test::TitleRun;

class TitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new process starts without the logo shown; the tests share one process.
        TitleLevelManager::hasShownVumalaGamesLogo = false;
        folder = title_test::TestFolder();
        content = title_test::ContentWithStandIns(folder);
        dataDir = folder / "data";
    }

    /// A run opened on the title, listened to.
    std::unique_ptr<TitleRun> Start(engine::DateTime localNow = title_test::OrdinaryNoon(),
                                    engine::PlatformKind platform = engine::PlatformKind::Desktop) {
        auto run = std::make_unique<TitleRun>(content, dataDir, localNow, platform);
        visitStartsAt = triggers.words.size();
        run->OpenTitle();
        triggers.Listen(*run);
        return run;
    }
    /// Back on the title in the same run, as the backdrop's menu button brings the player.
    void Revisit(TitleRun& run) {
        visitStartsAt = triggers.words.size();
        run.OpenTitle();
    }
    /// Runs until this visit has chosen a conversation; its word, or "" after `maxSeconds`.
    std::string RunToConversation(TitleRun& run, double maxSeconds = 30) {
        auto chosen = [&]() -> std::string {
            for (size_t i = visitStartsAt; i < triggers.words.size(); ++i)
                if (triggers.words[i].rfind(title_test::CONVERSATION, 0) == 0) return triggers.words[i];
            return "";
        };
        run.engine().RunUntil([&] { return !chosen().empty(); }, maxSeconds);
        return chosen();
    }
    /// The special dialogs raised so far, without their prefix.
    std::vector<std::string> SpecialDialogs() const {
        std::vector<std::string> out;
        for (const auto& w : triggers.Starting(title_test::SPECIAL)) out.push_back(w.substr(13));
        return out;
    }
    static std::string ShownText(TitleRun& run) {
        auto* text = run.engine().FindObjectOfType<game::TypeText>();
        return text ? text->ShownText() : "";
    }
    /// How many face screen pixels have flown home.
    static int FacePixelsHome(TitleRun& run) {
        int home = 0;
        for (const auto& pixel : run.Title().faceScreen->GetAllPixels()) {
            auto* appear = pixel->GetComponent<game::PixelAppearAnimation>();
            home += appear && (pixel->transform().position() - appear->originalPosition).Magnitude() < 1e-3f;
        }
        return home;
    }
    static std::string ToggleText(TitleRun& run) { return run.Title().soundToggleButton->text; }
    static std::string LevelLabel(TitleRun& run) { return run.Title().levelSelectLabel->text; }

    std::filesystem::path folder, content, dataDir;
    CustomTriggers triggers;
    size_t visitStartsAt = 0;
    engine::ScopedLogCapture log;
};

TEST_F(TitleTest, FirstEverVisitShowsTheLogoGreetsAndPlayStartsTheFirstLevel) {
    auto run = Start();
    engine::Engine& world = run->engine();
    const auto logo = TitleLevelManager::FULL_LOGO;
    // The logo: the maker's sound, faded fully in, and out again; the screens wait until it has
    // gone, so none of it is ever drawn over a screen pixel that is home.
    float brightest = 0;
    int homeWhileTheLogoShows = 0;
    world.RunUntil(
        [&] {
            const float alpha = run->Title().vumalaGamesLabel->textObject->color.a;
            brightest = std::max(brightest, alpha);
            if (alpha > 0) homeWhileTheLogoShows = std::max(homeWhileTheLogoShows, FacePixelsHome(*run));
            return triggers.Count("FinishedInitialLoad") > 0;
        },
        10);
    EXPECT_EQ(brightest, 1.0f);
    EXPECT_EQ(homeWhileTheLogoShows, 0);
    EXPECT_EQ(run->sound->Count("intro"), 1);
    // 0.6 s, a 1.5 s fade in, 2.5 s on show and a 1 s fade out.
    EXPECT_GE(triggers.TimeOf("FinishedInitialLoad"), 5.6);
    EXPECT_LT(triggers.TimeOf("FinishedInitialLoad"), 5.8);
    EXPECT_EQ(FacePixelsHome(*run), 0);
    ASSERT_TRUE(world.RunUntil([&] { return FacePixelsHome(*run) == 256; }, logo.transitionInDelay + 1.5 - world.time().time));
    EXPECT_TRUE(TitleLevelManager::hasShownVumalaGamesLogo);

    EXPECT_EQ(RunToConversation(*run), "ShowConversationFirstPlay");
    EXPECT_TRUE(SpecialDialogs().empty());
    EXPECT_TRUE(world.RunUntil([&] { return ShownText(*run) == "Oh! Hello there, human."; }, 5));

    ASSERT_TRUE(title_solver::WaitForMenu(world));
    EXPECT_EQ(run->Title().vumalaGamesLabel->textObject->color.a, 0);
    EXPECT_FALSE(run->Title().doShowLevelSelect);
    EXPECT_FALSE(run->Title().previousLevelButton);
    EXPECT_FALSE(run->Title().nextLevelButton);
    EXPECT_FALSE(run->Title().levelSelectLabel->gameObject().activeSelf());
    EXPECT_EQ(ToggleText(*run), TitleLevelManager::SOUND_ON_TEXT);
    EXPECT_TRUE(log.sink().Contains("currentLevel TwoButtons1"));
    EXPECT_TRUE(log.sink().Contains("playedLevelNames 0"));

    const int presses = run->sound->Count("button_press");
    ASSERT_TRUE(title_solver::PlayAndLeave(world, run->input));
    EXPECT_EQ(world.activeSceneName(), "TwoButtons1");
    EXPECT_NE(world.Find(title_test::STAND_IN_MARKER), nullptr);
    EXPECT_EQ(run->sound->Count("button_press"), presses + 1);
    EXPECT_TRUE(log.sink().Contains("wiping screens"));

    // The title is not a level: it leaves no played record and no current level.
    const game::AppData saved = title_test::ReadSave(dataDir);
    EXPECT_EQ(saved.sessionType, game::SessionType::First);
    EXPECT_EQ(saved.latestVersionOpened, title_test::VERSION);
    EXPECT_TRUE(saved.playedLevels.empty());
    EXPECT_FALSE(saved.currentLevel.has_value());
    EXPECT_TRUE(saved.isSoundEnabled);
    EXPECT_TRUE(saved.isMusicEnabled);
}

TEST_F(TitleTest, ALaterVisitInTheSameRunSkipsTheLogo) {
    auto run = Start();
    ASSERT_TRUE(title_solver::WaitForMenu(run->engine()));
    ASSERT_TRUE(title_solver::PlayAndLeave(run->engine(), run->input));

    Revisit(*run);
    EXPECT_EQ(run->Title().vumalaGamesLabel->textObject->color.a, 0);
    const double openedAt = run->engine().time().time;
    ASSERT_TRUE(run->engine().RunUntil([&] { return triggers.Count("FinishedInitialLoad") == 2; }, 5));
    const double waited = triggers.TimeOf("FinishedInitialLoad", 1) - openedAt;
    EXPECT_GT(waited, 0.6);
    EXPECT_LT(waited, 0.7);
    // No wait for a logo: the screens are home within a second and a half.
    run->engine().RunFor(1.5 - waited);
    EXPECT_EQ(FacePixelsHome(*run), 256);
    EXPECT_EQ(run->sound->Count("intro"), 1);
    EXPECT_EQ(run->Title().vumalaGamesLabel->textObject->color.a, 0);
    // Back on the title in the first run, after playing nothing that counts: still the first play.
    EXPECT_EQ(RunToConversation(*run), "ShowConversationFirstPlay");
}

TEST_F(TitleTest, ATapDuringTheLogoEndsItAndBringsTheScreensIn) {
    struct Case {
        const char* what;
        double tapAt;       // seconds after the title opened
        bool introPlayed;   // the maker's sound had started before the tap
        double homeWithin;  // every screen pixel is home this long after the tap
    };
    // The screens' fly-in takes at most 0.8 s of spread and 0.6 s of flight once it starts; it
    // starts once the logo has faded out.
    const float flyInFrom = TitleLevelManager::FULL_LOGO.transitionInDelay;
    const Case cases[] = {
        {"before the logo appears", 0.3, false, 1.5},
        {"while it fades in", 1.5, true, 1.5},
        {"while it is on show", 3.0, true, 1.5},
        {"while it fades out", flyInFrom - 0.5, true, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TitleLevelManager::hasShownVumalaGamesLogo = false;
        std::filesystem::remove_all(dataDir);
        triggers = {};
        auto run = Start();
        engine::Engine& world = run->engine();
        const double openedAt = world.time().time;
        world.RunFor(c.tapAt);
        EXPECT_EQ(triggers.Count("FinishedInitialLoad"), 0);
        title_solver::Tap(world, run->input, title_solver::CellOnScreen(world, 8, 8));
        const double tappedAt = openedAt + c.tapAt;
        // The tap ends the logo at once and is nothing else: no sound toggled, no sound of a button.
        ASSERT_EQ(triggers.Count("FinishedInitialLoad"), 1);
        EXPECT_LT(triggers.TimeOf("FinishedInitialLoad") - tappedAt, 0.05);
        EXPECT_TRUE(TitleLevelManager::hasShownVumalaGamesLogo);
        EXPECT_TRUE(log.sink().Contains("logo skipped"));
        EXPECT_EQ(run->sound->Count("intro"), c.introPlayed ? 1 : 0);
        EXPECT_TRUE(run->Data().isSoundEnabled);
        world.RunFor(TitleLevelManager::LOGO_SKIPPED_FADE_OUT_SECONDS + 0.1 - title_solver::SECONDS_BETWEEN_TAPS);
        EXPECT_EQ(run->Title().vumalaGamesLabel->textObject->color.a, 0);
        ASSERT_TRUE(world.RunUntil([&] { return FacePixelsHome(*run) == 256; }, c.homeWithin));
        EXPECT_EQ(RunToConversation(*run), "ShowConversationFirstPlay");
        // The logo is over for the run: the title as it was after a full showing.
        ASSERT_TRUE(title_solver::WaitForMenu(world));
        EXPECT_EQ(run->sound->Count("intro"), c.introPlayed ? 1 : 0);
    }
}

TEST_F(TitleTest, APlayerWhoseSaveIsFoundGetsAShortLogo) {
    title_test::WriteSave(dataDir, title_test::EarlierRun());
    auto run = Start();
    engine::Engine& world = run->engine();
    const double openedAt = world.time().time;
    const auto logo = TitleLevelManager::SHORT_LOGO;
    world.Step(1);  // the screens' pixels leave for their fly-in
    float brightest = 0;
    double firstPixelHome = -1, allPixelsHome = -1;
    ASSERT_TRUE(world.RunUntil(
        [&] {
            brightest = std::max(brightest, run->Title().vumalaGamesLabel->textObject->color.a);
            const int home = FacePixelsHome(*run);
            if (home > 0 && firstPixelHome < 0) firstPixelHome = world.time().time - openedAt;
            if (home == 256 && allPixelsHome < 0) allPixelsHome = world.time().time - openedAt;
            return triggers.Count("FinishedInitialLoad") > 0 && allPixelsHome >= 0;
        },
        5));
    EXPECT_EQ(brightest, 1.0f);
    // The screens wait out the short logo's delay only (then at most 0.8 s of spread and 0.6 s of flight).
    EXPECT_GT(firstPixelHome, logo.transitionInDelay);
    EXPECT_LT(allPixelsHome, logo.transitionInDelay + 1.5);
    EXPECT_EQ(run->sound->Count("intro"), 1);
    // 0.6 s, the fade in, the time on show and the fade out.
    const double shown = triggers.TimeOf("FinishedInitialLoad") - openedAt;
    EXPECT_GE(shown, logo.GoneAfterSeconds());
    EXPECT_LT(shown, logo.GoneAfterSeconds() + 0.2);
    EXPECT_FALSE(log.sink().Contains("logo skipped"));
    EXPECT_EQ(RunToConversation(*run), "ShowConversationSubsequentPlayNotCheated");
}

// A run that keeps none of the player's progress says so on the title from its first frame, and
// still in the menu, with the reason in plain words; a run that saves shows no such line. Until now
// such a run looked exactly like one that saves.
TEST_F(TitleTest, ARunThatKeepsNoProgressSaysSoOnTheTitleAndInTheMenu) {
    struct Faults {
        int readError = 0;    // of the save file's read
        int renameError = 0;  // of setting a damaged save aside
        bool writesFail = false;
        static int Injected(const char* operation, const std::string& file, void* context) {
            const auto* self = static_cast<Faults*>(context);
            if (file != "appData.json.bin") return 0;
            if (std::string(operation) == "read") return self->readError;
            if (std::string(operation) == "rename") return self->renameError;
            return 0;
        }
        static bool Step(const char* step, void* context) {
            return !(static_cast<Faults*>(context)->writesFail && std::string(step) == "write");
        }
    };
    struct Case {
        const char* what;
        bool damagedSave;
        bool otherGameHoldsTheFolder;
        Faults faults;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"another game holds the data folder", false, true, {}, "another game is using the data folder"},
        {"the save file cannot be read", false, false, {.readError = EIO}, "the save file cannot be read"},
        {"a damaged save cannot be set aside", true, false, {.renameError = EROFS},
         "the save file is damaged and cannot be set aside"},
        {"the disk takes no write", false, false, {.writesFail = true},
         "the save cannot be written (interrupted while writing)"},
    };
    auto label = [](TitleRun& run) -> engine::TextMesh& { return *run.Title().notSavingLabel.Get(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TitleLevelManager::hasShownVumalaGamesLogo = false;
        std::filesystem::remove_all(dataDir);
        title_test::WriteSave(dataDir, title_test::EarlierRun());
        if (c.damagedSave) std::ofstream(dataDir / "appData.json.bin", std::ios::trunc) << "not a save";
        engine::Storage other(dataDir);
        std::string error;
        if (c.otherGameHoldsTheFolder) {
            ASSERT_TRUE(other.TryLock(error)) << error;
        }
        Faults faults = c.faults;
        TitleRun run(content, dataDir);
        run.engine().storage().SetErrorHook(&Faults::Injected, &faults);
        run.engine().storage().SetFaultHook(&Faults::Step, &faults);
        run.OpenTitle();
        run.engine().Step(1);
        if (c.faults.writesFail) {
            // The first save fails on the save writer's thread; the line follows its answer.
            game::AppManager::Instance->gameDataManager->FlushSaves();
            run.engine().RunFor(TitleLevelManager::NOT_SAVING_CHECK_SECONDS + 0.05);
        }
        ASSERT_NE(run.Title().notSavingLabel.Get(), nullptr) << "the title has no line for it";
        const std::string said = std::string(TitleLevelManager::NOT_SAVING_TEXT) + c.reason + ".";
        EXPECT_TRUE(label(run).gameObject().activeInHierarchy()) << "shown with the logo";
        EXPECT_EQ(label(run).text, said);
        ASSERT_TRUE(run.engine().RunUntil([&] { return run.Title().startButton.Get() != nullptr; }, 30));
        run.engine().Step(1);
        EXPECT_TRUE(label(run).gameObject().activeInHierarchy()) << "still shown in the menu";
        EXPECT_EQ(label(run).text, said);
        if (c.faults.writesFail) {
            // Once a write goes through again, the line goes with the fault.
            faults.writesFail = false;
            run.Title().ToggleSound();
            game::AppManager::Instance->gameDataManager->FlushSaves();
            run.engine().RunFor(TitleLevelManager::NOT_SAVING_CHECK_SECONDS + 0.05);
            EXPECT_FALSE(label(run).gameObject().activeInHierarchy());
        }
    }
    // A run that saves says nothing of it.
    TitleLevelManager::hasShownVumalaGamesLogo = false;
    std::filesystem::remove_all(dataDir);
    auto saving = Start();
    saving->engine().RunUntil([&] { return saving->Title().startButton.Get() != nullptr; }, 30);
    EXPECT_FALSE(label(*saving).gameObject().activeInHierarchy());
}

class TitleMusicTest : public TitleTest {
protected:
    static bool MusicPlaying() {
        game::AudioManager* audio = game::AudioManager::Instance.Get();
        return audio && audio->musicSource && audio->musicSource->isPlaying() &&
               audio->musicSource->clip == audio->musicTitle;
    }
};

TEST_F(TitleMusicTest, TheTitlePlaysItsMusicAfterTheLogoUntilALevelStarts) {
    auto run = Start();
    engine::Engine& world = run->engine();
    // The logo has the stage with its own sound.
    ASSERT_TRUE(world.RunUntil([&] { return triggers.Count("FinishedInitialLoad") > 0; }, 10));
    EXPECT_EQ(run->sound->Count("intro"), 1);
    world.Step(1);
    EXPECT_EQ(run->sound->Count("title_music"), 1);
    EXPECT_TRUE(MusicPlaying());
    const auto started = std::find_if(run->sound->played().begin(), run->sound->played().end(),
                                      [](const auto& p) { return p.clip == "title_music"; });
    ASSERT_NE(started, run->sound->played().end());
    EXPECT_TRUE(started->loop);

    // It plays on through the menu and while PLAY tears the menu down, and stops as the level loads.
    ASSERT_TRUE(title_solver::WaitForMenu(world));
    EXPECT_TRUE(MusicPlaying());
    title_solver::PressPlay(world, run->input);
    EXPECT_TRUE(MusicPlaying());
    ASSERT_TRUE(world.RunUntil([&] { return world.activeSceneName() != title_test::TITLE; }, 10));
    EXPECT_FALSE(MusicPlaying());

    // Back on the title: the music again, from the start, without a logo.
    Revisit(*run);
    ASSERT_TRUE(world.RunUntil([&] { return triggers.Count("FinishedInitialLoad") == 2; }, 5));
    world.Step(1);
    EXPECT_EQ(run->sound->Count("title_music"), 2);
    EXPECT_TRUE(MusicPlaying());
}

TEST_F(TitleMusicTest, TheSoundToggleStopsAndRestartsTheMusic) {
    TitleLevelManager::hasShownVumalaGamesLogo = true;
    auto run = Start();
    engine::Engine& world = run->engine();
    ASSERT_TRUE(title_solver::WaitForMenu(world));
    ASSERT_TRUE(MusicPlaying());
    title_solver::TapSoundToggle(world, run->input);
    EXPECT_FALSE(MusicPlaying());
    title_solver::TapSoundToggle(world, run->input);
    EXPECT_TRUE(MusicPlaying());
    EXPECT_EQ(run->sound->Count("title_music"), 2);
}

TEST_F(TitleMusicTest, WithMusicOffInTheSaveTheTitleIsQuiet) {
    game::AppData data = title_test::EarlierRun();
    data.isSoundEnabled = data.isMusicEnabled = false;
    title_test::WriteSave(dataDir, data);
    TitleLevelManager::hasShownVumalaGamesLogo = true;
    auto run = Start();
    ASSERT_TRUE(title_solver::WaitForMenu(run->engine()));
    EXPECT_EQ(run->sound->Count("title_music"), 0);
    EXPECT_FALSE(MusicPlaying());
}

TEST_F(TitleTest, ConversationIsChosenFromTheSaveFile) {
    struct Case {
        const char* what;
        bool hasFile;
        game::AppData data;
        const char* expected;
    };
    auto played = [](game::AppData data, std::vector<std::string> scenes) {
        for (const auto& s : scenes) data.playedLevels.push_back(title_test::Played(s));
        if (!scenes.empty()) data.currentLevel = scenes.back();
        return data;
    };
    game::AppData upgraded = title_test::EarlierRun();
    upgraded.latestVersionOpened = "1.3.9";
    game::AppData completed = played(title_test::EarlierRun(), {"TwoButtons1"});
    completed.hasCompletedGame = true;
    game::AppData demo = title_test::EarlierRun();
    demo.hasCompletedDemo = true;
    demo.hasCompletedGame = true;
    game::AppData firstRunBack;  // a save whose run never finished starting: no version yet
    firstRunBack = played(firstRunBack, {"TwoButtons1"});
    const Case cases[] = {
        {"no save file", false, {}, "ShowConversationFirstPlay"},
        {"first run, back from a level", true, firstRunBack, "ShowConversationFirstReturnToMenu"},
        {"a later run", true, played(title_test::EarlierRun(), {"TwoButtons1"}),
         "ShowConversationSubsequentPlayNotCheated"},
        {"the first run after an update", true, upgraded, "ShowConversationSubsequentPlayNotCheated"},
        {"a later run with a record of SinglePath2", true, played(title_test::EarlierRun(), {"TwoButtons1", "SinglePath2"}),
         "ShowConversationSubsequentPlayCheated"},
        {"the game completed", true, completed, "ShowConversationGameCompleted"},
        {"the demo completed", true, demo, "ShowConversationDemoCompleted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dataDir);
        if (c.hasFile) title_test::WriteSave(dataDir, c.data);
        TitleLevelManager::hasShownVumalaGamesLogo = true;  // the logo is not what this is about
        triggers = {};
        auto run = Start();
        EXPECT_EQ(RunToConversation(*run, 5), c.expected);
    }
}

TEST_F(TitleTest, EachSpecialDialogIsShownOnceThenTheConversationFollows) {
    // 24 December at 05:00: Christmas Eve first, and the script then greets as usual.
    auto run = Start(Local(2026, 12, 24, 5));
    run->HoldOffIdleRemarks();
    EXPECT_EQ(RunToConversation(*run), "ShowConversationFirstPlay");
    EXPECT_EQ(SpecialDialogs(), std::vector<std::string>{"ChristmasEve"});
    EXPECT_LT(triggers.TimeOf("SpecialDialogChristmasEve"), triggers.TimeOf("ShowConversationFirstPlay"));
    EXPECT_EQ(title_test::ReadSave(dataDir).specialDialogsSeen,
              std::vector<SpecialDialogType>{SpecialDialogType::ChristmasEve});

    // Back on the title ten minutes later: still early morning.
    run->clock->AdvanceSeconds(600);
    Revisit(*run);
    RunToConversation(*run);
    EXPECT_EQ(SpecialDialogs(), (std::vector<std::string>{"ChristmasEve", "EarlyMorning"}));

    // Once more: nothing special is left for today.
    Revisit(*run);
    EXPECT_EQ(RunToConversation(*run), "ShowConversationFirstPlay");
    EXPECT_EQ(SpecialDialogs().size(), 2u);
    run.reset();

    // Next year's Christmas Eve at noon: seen once per save file, not once a year.
    auto nextYear = Start(Local(2027, 12, 24, 12));
    nextYear->HoldOffIdleRemarks();
    EXPECT_EQ(RunToConversation(*nextYear), "ShowConversationSubsequentPlayNotCheated");
    EXPECT_EQ(SpecialDialogs().size(), 2u);
    EXPECT_EQ(title_test::ReadSave(dataDir).specialDialogsSeen,
              (std::vector<SpecialDialogType>{SpecialDialogType::ChristmasEve, SpecialDialogType::EarlyMorning}));
}

TEST_F(TitleTest, ASpecialDialogSaysItsOwnLinesBeforeTheGreeting) {
    auto run = Start(Local(2026, 10, 31, 21));
    run->HoldOffIdleRemarks();
    ASSERT_TRUE(run->engine().RunUntil([&] { return ShownText(*run) == "BOO!"; }, 15));
    EXPECT_EQ(triggers.Starting(title_test::CONVERSATION).size(), 0u);
    EXPECT_EQ(RunToConversation(*run), "ShowConversationFirstPlay");
}

class TitleLevelSelectTest : public TitleTest {
protected:
    /// A save of a later run with `played` behind the player and `current` last started.
    void Save(std::vector<std::string> played, std::string current) {
        game::AppData data = title_test::EarlierRun();
        for (const auto& scene : played) data.playedLevels.push_back(title_test::Played(scene));
        data.currentLevel = std::move(current);
        title_test::WriteSave(dataDir, data);
        TitleLevelManager::hasShownVumalaGamesLogo = true;
    }
};

TEST_F(TitleLevelSelectTest, ArrowsWrapAroundThePlayedLevelsAndPlayStartsTheOneShown) {
    Save({"LightsOn2", "TwoButtons1", "LightsOn1"}, "LightsOn2");
    auto run = Start();
    engine::Engine& world = run->engine();
    ASSERT_TRUE(title_solver::WaitForMenu(world));
    ASSERT_TRUE(run->Title().doShowLevelSelect);
    EXPECT_TRUE(run->Title().levelSelectLabel->gameObject().activeSelf());
    EXPECT_EQ(LevelLabel(*run), "LEVEL 3");

    const int secondary = run->sound->Count("secondary_button_press");
    title_solver::PressNext(world, run->input);
    EXPECT_EQ(LevelLabel(*run), "LEVEL 1");
    title_solver::PressPrevious(world, run->input);
    EXPECT_EQ(LevelLabel(*run), "LEVEL 3");
    title_solver::PressPrevious(world, run->input);
    EXPECT_EQ(LevelLabel(*run), "LEVEL 2");
    EXPECT_EQ(run->sound->Count("secondary_button_press"), secondary + 3);

    // Forward from LEVEL 2 to LEVEL 1 takes two steps round the end.
    ASSERT_TRUE(title_solver::SelectLevel(world, run->input, "TwoButtons1"));
    EXPECT_EQ(LevelLabel(*run), "LEVEL 1");
    EXPECT_EQ(run->sound->Count("secondary_button_press"), secondary + 5);

    const int presses = run->sound->Count("button_press");
    ASSERT_TRUE(title_solver::PlayAndLeave(world, run->input));
    EXPECT_EQ(world.activeSceneName(), "TwoButtons1");
    EXPECT_EQ(run->sound->Count("button_press"), presses + 1);
    // Choosing a level is not playing it: the save is as the levels left it.
    const game::AppData saved = title_test::ReadSave(dataDir);
    EXPECT_EQ(saved.currentLevel, "LightsOn2");
    EXPECT_EQ(saved.playedLevels.size(), 3u);
}

TEST_F(TitleLevelSelectTest, TheLevelSelectLiesInsideTheViewAndMirroredAtEveryWindowShape) {
    Save({"TwoButtons1", "LightsOn1"}, "LightsOn1");
    auto run = Start();
    engine::Engine& world = run->engine();
    ASSERT_TRUE(title_solver::WaitForMenu(world));
    engine::Camera* camera = engine::Camera::Main(world);
    ASSERT_NE(camera, nullptr);
    // The horizontal screen span of a button's cells, each cell a whole unit wide.
    auto span = [&](const game::Button* button) {
        float left = 1e9f, right = -1e9f;
        for (const auto& pixel : button->pixels)
            for (float dx : {-0.5f, 0.5f}) {
                const engine::Vector3 edge = pixel->transform().position() + engine::Vector3{dx, 0, 0};
                const float x = camera->WorldToScreenPoint(edge).x;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        return std::pair{left, right};
    };
    // Windows and pages of every shape: the game view is the letterboxed part of each.
    const std::pair<int, int> windows[] = {{720, 1280}, {360, 640}, {1080, 2340}, {1284, 2778},
                                           {768, 1024}, {1920, 1080}, {1280, 1024}, {500, 500}};
    for (const auto& [w, h] : windows) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const engine::Viewport view = engine::Viewport::Letterbox(w, h, engine::PlatformOptions{}.aspect);
        world.input().SetScreenSize(view.width, view.height);
        const auto [prevLeft, prevRight] = span(run->Title().previousLevelButton.Get());
        const auto [nextLeft, nextRight] = span(run->Title().nextLevelButton.Get());
        const float width = static_cast<float>(view.width);
        EXPECT_GT(prevLeft, 0);
        EXPECT_LT(nextRight, width);
        // Mirror images about the middle of the view, to a tenth of a pixel's slack per 100.
        EXPECT_NEAR(prevLeft, width - nextRight, width * 1e-3f);
        EXPECT_NEAR(prevRight, width - nextLeft, width * 1e-3f);
        // The label between them sits in the middle.
        const float label = camera->WorldToScreenPoint(run->Title().levelSelectLabel->transform().position()).x;
        EXPECT_NEAR(label, width / 2, width * 1e-3f);
    }
}

TEST_F(TitleLevelSelectTest, ButtonsIgnoreTouchesOncePlayIsPressed) {
    Save({"TwoButtons1", "LightsOn1"}, "LightsOn1");
    auto run = Start();
    engine::Engine& world = run->engine();
    ASSERT_TRUE(title_solver::WaitForMenu(world));
    EXPECT_EQ(LevelLabel(*run), "LEVEL 2");
    const engine::Vector2 next = title_solver::ButtonOnScreen(world, run->Title().nextLevelButton.Get());
    title_solver::PressPlay(world, run->input);
    EXPECT_TRUE(run->Title().isLevelChosen);
    title_solver::Tap(world, run->input, next);
    EXPECT_EQ(run->Title().SelectedSceneFlow()->Scene, "LightsOn1");
    ASSERT_TRUE(world.RunUntil([&] { return world.activeSceneName() == "LightsOn1"; }, 5));
}

TEST_F(TitleLevelSelectTest, OnePlayedLevelGetsNoSelectAndPlayResumesIt) {
    Save({"LightsOn1"}, "LightsOn1");
    auto run = Start();
    engine::Engine& world = run->engine();
    ASSERT_TRUE(title_solver::WaitForMenu(world));
    EXPECT_FALSE(run->Title().doShowLevelSelect);
    EXPECT_FALSE(run->Title().nextLevelButton);
    EXPECT_FALSE(run->Title().levelSelectLabel->gameObject().activeSelf());
    // Where the arrows would be, the floor is bare: a tap there does nothing.
    title_solver::Tap(world, run->input, title_solver::CellOnScreen(world, 14, 13));
    EXPECT_EQ(run->Title().SelectedSceneFlow()->Scene, "LightsOn1");
    ASSERT_TRUE(title_solver::PlayAndLeave(world, run->input));
    EXPECT_EQ(world.activeSceneName(), "LightsOn1");
}

TEST_F(TitleLevelSelectTest, ASolverReachesEveryOfferedLevelFromTheOpeningTitle) {
    for (const char* scene : {"LightsOn2", "TwoButtons1", "LightsOn1"}) {
        SCOPED_TRACE(scene);
        std::filesystem::remove_all(dataDir);
        Save({"TwoButtons1", "LightsOn1", "LightsOn2"}, "LightsOn1");
        auto run = Start();
        ASSERT_TRUE(title_solver::PlayFromTitle(run->engine(), run->input, scene));
        EXPECT_EQ(run->engine().activeSceneName(), scene);
    }
}

TEST_F(TitleLevelSelectTest, APlayedListWithNothingTheGameStillHasStartsFromTheBeginning) {
    Save({"RetiredLevel", "AnotherRetiredLevel"}, "RetiredLevel");
    auto run = Start();
    engine::Engine& world = run->engine();
    ASSERT_TRUE(title_solver::WaitForMenu(world));
    EXPECT_EQ(run->Title().SelectedSceneFlow(), nullptr);
    EXPECT_EQ(LevelLabel(*run), "");
    title_solver::PressNext(world, run->input);  // nothing to step through
    EXPECT_EQ(run->Title().SelectedSceneFlow(), nullptr);
    ASSERT_TRUE(title_solver::PlayAndLeave(world, run->input));
    EXPECT_EQ(world.activeSceneName(), "TwoButtons1");
}

/// Whether each touch that began had been marked handled by the time later subscribers saw it.
struct HandledTouches {
    std::vector<bool> began;
    void On(std::span<game::TouchAdapter> touches) {
        if (!touches.empty() && touches[0].phase == game::TouchPhase::Began) began.push_back(touches[0].handled);
    }
};

class TitleSoundTest : public TitleTest {
protected:
    std::unique_ptr<TitleRun> StartAtMenu() {
        TitleLevelManager::hasShownVumalaGamesLogo = true;
        auto run = Start();
        EXPECT_TRUE(title_solver::WaitForMenu(run->engine()));
        return run;
    }
    void Toggle(TitleRun& run, int times) {
        for (int i = 0; i < times; ++i) title_solver::TapSoundToggle(run.engine(), run.input);
    }
};

TEST_F(TitleSoundTest, ToggleSwitchesSoundAndMusicTogetherAndShowsTheSetting) {
    auto run = StartAtMenu();
    HandledTouches seen;
    run->Title().groundManager->OnScreenTouched.Add(game::ScreenTouched::Bind<&HandledTouches::On>(&seen));
    EXPECT_EQ(ToggleText(*run), TitleLevelManager::SOUND_ON_TEXT);
    title_solver::Tap(run->engine(), run->input, title_solver::CellOnScreen(run->engine(), 1, 1));  // bare floor
    EXPECT_EQ(ToggleText(*run), TitleLevelManager::SOUND_ON_TEXT);
    Toggle(*run, 1);
    EXPECT_TRUE(log.sink().Contains("SoundToggle"));  // the object the touch ray hit
    // The toggle keeps its touch from the ground.
    EXPECT_EQ(seen.began, (std::vector<bool>{false, true}));
    EXPECT_EQ(ToggleText(*run), TitleLevelManager::SOUND_OFF_TEXT);
    game::AppData saved = title_test::ReadSave(dataDir);
    EXPECT_FALSE(saved.isSoundEnabled);
    EXPECT_FALSE(saved.isMusicEnabled);

    // With sound off, PLAY clicks silently; the setting outlives the run.
    const size_t sounds = run->sound->played().size();
    ASSERT_TRUE(title_solver::PlayAndLeave(run->engine(), run->input));
    EXPECT_EQ(run->sound->played().size(), sounds);
    run.reset();

    auto next = StartAtMenu();
    EXPECT_EQ(ToggleText(*next), TitleLevelManager::SOUND_OFF_TEXT);
    Toggle(*next, 1);
    EXPECT_EQ(ToggleText(*next), TitleLevelManager::SOUND_ON_TEXT);
    saved = title_test::ReadSave(dataDir);
    EXPECT_TRUE(saved.isSoundEnabled);
    EXPECT_TRUE(saved.isMusicEnabled);
}

TEST_F(TitleSoundTest, TheTenthToggleOfAVisitDrawsARemarkOnceEverAndTheToggleGoes) {
    auto run = StartAtMenu();
    Toggle(*run, 9);
    EXPECT_EQ(triggers.Count("MakeUpYourMind"), 0);
    Toggle(*run, 1);
    EXPECT_EQ(triggers.Count("MakeUpYourMind"), 1);
    EXPECT_EQ(run->Title().countSoundToggles, 10);
    EXPECT_TRUE(title_test::ReadSave(dataDir).hasShownMakeYourMindUp);
    // Ten toggles leave sound as it was.
    EXPECT_TRUE(title_test::ReadSave(dataDir).isSoundEnabled);

    // The remark's third line puts the toggle away; after that a tap where it was does nothing.
    engine::GameObject& toggle = run->Title().soundToggleButton->gameObject();
    const engine::Vector2 where = title_solver::OnScreen(run->engine(), toggle.transform().position());
    ASSERT_TRUE(run->engine().RunUntil(
        [&] { return toggle.transform().localScale() == engine::Vector3::Zero(); }, 15));
    EXPECT_TRUE(log.sink().Contains("HideSoundToggle"));
    title_solver::Tap(run->engine(), run->input, where);
    EXPECT_EQ(run->Title().countSoundToggles, 10);
    EXPECT_TRUE(title_test::ReadSave(dataDir).isSoundEnabled);
    run.reset();

    // A later visit may toggle ten times without a word.
    auto later = StartAtMenu();
    Toggle(*later, 10);
    EXPECT_EQ(triggers.Count("MakeUpYourMind"), 1);
}

TEST_F(TitleSoundTest, CountingStartsAgainOnEveryVisit) {
    auto run = StartAtMenu();
    Toggle(*run, 9);
    ASSERT_TRUE(title_solver::PlayAndLeave(run->engine(), run->input));
    Revisit(*run);
    ASSERT_TRUE(title_solver::WaitForMenu(run->engine()));
    Toggle(*run, 9);
    EXPECT_EQ(triggers.Count("MakeUpYourMind"), 0);
    Toggle(*run, 1);
    EXPECT_EQ(triggers.Count("MakeUpYourMind"), 1);
}

TEST_F(TitleTest, TheWebPlayerShowsTheLoadingNoticeUntilTheTitleStarts) {
    auto run = Start(title_test::OrdinaryNoon(), engine::PlatformKind::Web);
    EXPECT_TRUE(run->Title().loadingLabel->gameObject().activeSelf());
    run->engine().Step(1);
    EXPECT_FALSE(run->Title().loadingLabel->gameObject().activeSelf());
    run.reset();

    auto desktop = Start();
    EXPECT_FALSE(desktop->Title().loadingLabel->gameObject().activeSelf());
}

}  // namespace
