/*
 * Plays small made-up scenes in a real engine to test what a level gets from AbstractLevelManager:
 * answering action words, leaving a scene, cutting lines, hearing falls, raising words and making
 * coloured pixels. SetUp writes a content folder, and Start() then builds an engine on it, loads a
 * scene with a ProbeLevelManager and subscribes to the event bus. Tests act on the level or the
 * bus, step the engine, and read the probe's counters, the fixture's lists, the captured log and
 * the recorded sounds. Start() has to come before any use of the engine or Level(). The last test
 * checks LevelWords alone, without an engine.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/app/registration.h"
#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/level_base/level_registry.h"
#include "game/screen/type_text.h"

namespace {

namespace fs = std::filesystem;

// Counts what the base asks of it; its script decides when.
class ProbeLevelManager : public game::AbstractLevelManager {
public:
    static constexpr game::LevelWord READY{"Ready"}, STEADY{"Steady"}, TAP{"Tap"}, GO{"Go"};
    // GO is left out of both lists on purpose: it is the undeclared word that must be refused. TAP
    // is in the counted list alone, so it is not valid without a number.
    static game::LevelWords Words() { return {.raises = {READY, STEADY}, .counted = {TAP}}; }
    static void Reflect(engine::FieldList<ProbeLevelManager>& f) {
        ReflectLevelBase(f);
        ReflectOutOfBounds(f);
    }
    // The counters belong to one manager. A newly loaded scene has its own manager, which starts
    // again from zero.
    int shown = 0, destroyed = 0;
    std::vector<std::string> fell;
    using AbstractLevelManager::CloseOutOfBounds;

protected:
    // Keeps the names in the order of the falls, so a test sees which body was reported and how
    // often.
    void OnOutOfBounds(engine::GameObject& body) override { fell.push_back(body.name()); }
    // Returns without waiting, so showing takes no time of its own and tests need no extra frames
    // for it.
    engine::Routine ShowLevel() override {
        ++shown;
        co_return;
    }
    // Finishes at once as well; tests rely on this when they look for the finished event right
    // after AnswerAction, without a step.
    engine::Routine DestroyLevel() override {
        ++destroyed;
        co_return;
    }
};

// Play, Next and _Menu share this scene and differ in their scripts and flow entries. Stone has no
// components: it is there to be passed as the fallen body.
const char* SCENE = R"({"Objects": [{"Prefab": "AppRoot"}, {"Prefab": "Backdrop"}, {"Prefab": "LevelFrame"},
  {"Name": "OutOfBounds", "Prefab": "OutOfBounds"}, {"Name": "Stone"},
  {"Name": "Level", "Components": [{"Type": "ProbeLevelManager", "FaceScreen": "LevelFrame/FaceScreen",
    "TextScreen": "LevelFrame/TextScreen", "TypeText": "LevelFrame/TypedText", "OutOfBounds": "OutOfBounds"}]}]})";

// Makes a script with one phase: opening the scene types "Hi." and then raises the action "Typed".
// The out word decides how the scene is left. Both arguments are pasted in as they are, so they
// must not need JSON escaping.
std::string Script(const std::string& scene, const std::string& out) {
    return R"({"SceneName": ")" + scene + R"(", "TransitionOut": ")" + out + R"(", "Phases": [
      {"Id": 1, "TriggeredBy": "OpenScene", "ScreenChangeCollections": [{"CollectionType": "Sequence",
        "ScreenChanges": [{"FaceType": "Smile", "Text": "Hi.", "EndTypingAction": "Typed"}]}]}]})";
}

// A content folder of the game's templates, faces and sounds with scenes and scripts of the test's own.
class LevelBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root = fs::path(::testing::TempDir()) / ("level_base_" + name);
        // There is no TearDown, so an earlier run's folder may still be here, and creating the
        // links again over existing ones would throw. Removing a link leaves the real content
        // folder it points to untouched.
        fs::remove_all(root);
        fs::create_directories(root / "content" / "scenes");
        fs::create_directories(root / "content" / "LevelConfigs");
        for (const char* d : {"prefabs", "faces", "fonts", "sounds"})
            fs::create_directory_symlink(fs::path(WOMPY_CONTENT_DIR) / d, root / "content" / d);
        for (const char* s : {"Play", "Next", "_Menu"}) Write("scenes/" + std::string(s) + ".json", SCENE);
        Write("LevelConfigs/Play.json", Script("Play", "None"));
        // Next is the one scene here that wipes its screens on leaving; tests that need a delayed
        // scene change start from it.
        Write("LevelConfigs/Next.json", Script("Next", "WipeScreens"));
        Write("LevelConfigs/_Menu.json", Script("_Menu", "None"));
        // The order of this list is what "next scene" means: Play leads to Next, and Next, being
        // last, leads round to _Menu.
        Write("scene-flows.json",
              R"({"SceneFlows": [{"Scene": "_Menu", "IsMenuLevel": true}, {"Scene": "Play"}, {"Scene": "Next"}]})");
    }
    // The folder must exist already, since a stream that fails to open writes nothing and reports
    // nothing.
    void Write(const std::string& name, const std::string& text) { std::ofstream(root / "content" / name) << text; }
    // May be called again within a test, and then replaces the engine, the scene and the sound
    // recorder. The captured log and the data folder carry over from one call to the next.
    void Start(const std::string& scene) {
        engine::EngineOptions o;
        o.contentDir = root / "content";
        o.dataDir = root / "data";
        // 1/64 has an exact binary form, so adding up frame times brings in no rounding drift.
        o.frameStepSeconds = 1.0 / 64.0;
        // The new engine is built before the assignment destroys the previous one, so for a moment
        // both exist. The game is set up after that, on the new one.
        e = std::make_unique<engine::Engine>(o);
        game::SetUpGame(*e);
        // Must come before the load, because the scene names this type in its JSON.
        game::LevelRegistry::Register<ProbeLevelManager>(e->registry(), "ProbeLevelManager");
        sound = e->AddSystem(std::make_unique<engine::RecordingAudioBackend>(*e));
        // Load errors are recorded as test failures but do not stop Start(), so all of them are
        // listed.
        auto errors = e->LoadSceneNow(scene);
        for (const auto& err : errors) ADD_FAILURE() << err.ToString();
        e->Step();  // start steps
        // Empties what an earlier Start() collected. The handlers are added after the first step,
        // so events raised during loading or in that step are not recorded.
        finished.clear();
        actions.clear();
        auto* bus = game::AppManager::Instance->eventManager;
        // The handler gets the fixture as an untyped pointer and casts it back, since the lambda
        // captures nothing.
        bus->OnLevelFinished.Add(game::LevelFinished(this, [](void* t, const std::string& n, int32_t s) {
            static_cast<LevelBaseTest*>(t)->finished.emplace_back(n, s);
        }));
        bus->OnActionStarted.Add(game::ActionStarted(this, [](void* t, const std::string& a) {
            static_cast<LevelBaseTest*>(t)->actions.push_back(a);
        }));
    }
    // Looks the manager up on each call, so after a scene change it gives the new scene's. Do not
    // keep the reference across a change, and call it only while a scene with a ProbeLevelManager
    // is loaded.
    ProbeLevelManager& Level() { return *e->FindObjectOfType<ProbeLevelManager>(); }

    fs::path root;
    // Declared before the engine and so destroyed after it: log lines written while the engine
    // shuts down still have a place to go.
    engine::ScopedLogCapture log;
    std::unique_ptr<engine::Engine> e;
    // Owned by the engine and valid until the next Start(), which sets it anew.
    engine::RecordingAudioBackend* sound = nullptr;
    // Scene name and played whole seconds of each finished level.
    std::vector<std::pair<std::string, int32_t>> finished;
    std::vector<std::string> actions;
};

TEST_F(LevelBaseTest, StartOpensTheSceneAndTypedLinesRaiseTheirEndAction) {
    Start("Play");
    EXPECT_TRUE(log.sink().Contains("Trigger created - OpenScene - "));
    ASSERT_TRUE(e->RunUntil([&] { return !actions.empty(); }, 5));
    EXPECT_EQ(actions[0], "Typed");
    auto* text = e->FindObjectOfType<game::TypeText>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->ShownText(), "Hi.");
}

// The table pins down how words are matched: a longer word that begins with GoToNextScene still
// changes the scene, while the same letters in lower case are not answered. In _Menu, marked as a
// menu level, DestroyLevel tears the level down but reports no finished level.
TEST_F(LevelBaseTest, StandardActionWords) {
    struct Case {
        std::string scene, action;
        int shown, destroyed;
        bool finishes;
        std::string nextScene;  // "" when the scene stays
        bool answered = true;
    };
    const std::vector<Case> cases = {
        {"Play", "ShowLevel", 1, 0, false, ""},
        {"Play", "DestroyLevel", 0, 1, true, ""},
        {"_Menu", "DestroyLevel", 0, 1, false, ""},
        {"Play", "GoToNextScene", 0, 0, false, "Next"},
        {"Play", "GoToNextSceneAfterTheWin", 0, 0, false, "Next"},
        {"Play", "gotonextscene", 0, 0, false, "", false},
        {"Play", "Dance", 0, 0, false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene + " " + c.action);
        Start(c.scene);
        EXPECT_EQ(Level().AnswerAction(c.action), c.answered);
        // Three frames are enough for a scene change here, because neither Play nor _Menu wipes
        // its screens.
        e->Step(3);
        // When the scene has changed, Level() is the manager of the new scene, so these counts of
        // 0 are read from that one.
        EXPECT_EQ(Level().shown, c.shown);
        EXPECT_EQ(Level().destroyed, c.destroyed);
        EXPECT_EQ(!finished.empty(), c.finishes);
        EXPECT_EQ(e->activeSceneName(), c.nextScene.empty() ? c.scene : c.nextScene);
    }
}

TEST_F(LevelBaseTest, ALevelPlayedForTwelvePointNineSecondsReportsTwelve) {
    Start("Play");
    // Start() has already used a frame, so only the rest is run, bringing the clock to about 12.9
    // s.
    e->RunFor(12.9 - e->time().time);
    Level().AnswerAction("DestroyLevel");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, "Play");
    // The fraction is cut off: rounding would give 13.
    EXPECT_EQ(finished[0].second, 12);
}

TEST_F(LevelBaseTest, TransitionOutWipesOnlyWhenTheScriptAsks) {
    // Without "WipeScreens": no sound, no log line, the next scene loads right away.
    Start("Play");
    // It is the script of the scene being left that counts: Play says "None", though Next itself
    // asks for a wipe.
    Level().AnswerAction("GoToNextScene");
    e->Step(1);
    EXPECT_EQ(e->activeSceneName(), "Next");
    EXPECT_FALSE(log.sink().Contains("wiping screens"));
    EXPECT_EQ(sound->Count("wipe_screen"), 0);

    // With it: the wipe sound, the log line, and the load after the face pixels' wipe time (x2, +1 s).
    log.sink().Clear();
    // The new engine brings a new sound recorder with a count of zero; the log is the fixture's,
    // so it had to be cleared by hand.
    Start("Next");
    double asked = e->time().time;
    Level().AnswerAction("GoToNextScene");
    // Line and sound are expected before any step: the wipe begins inside AnswerAction.
    EXPECT_TRUE(log.sink().Contains("wiping screens"));
    EXPECT_EQ(sound->Count("wipe_screen"), 1);
    ASSERT_TRUE(e->RunUntil([&] { return e->activeSceneName() == "_Menu"; }, 5));
    double waited = e->time().time - asked;
    // The wait is at least 0.2 * 2 + 1 = 1.4 s. Scene changes happen on whole frames, so the upper
    // bound allows three more, 3/64 s, or about 1.447 s.
    EXPECT_GE(waited, 0.2 * 2 + 1);
    EXPECT_LE(waited, 0.2 * 2 + 1 + 3.0 / 64);
}

// An opening line still in its pause when the player's trigger brings the next line.
std::string CutScript(const std::string& triggeredBy) {
    // Both collections of the second phase hold the same line, so the result is the same whichever
    // of them is played.
    return R"({"SceneName": "Play", "Phases": [
      {"Id": 1, "TriggeredBy": "OpenScene", "ScreenChangeCollections": [{"CollectionType": "Sequence",
        "ScreenChanges": [{"FaceType": "Smile", "Text": "Older line.", "InitialTextDelay": 0.6,
                           "EndTypingAction": "OlderTyped"}]}]},
      {"Id": 2, "TriggeredBy": ")" + triggeredBy + R"(", "ScreenChangeCollections": [{"CollectionType": "Random",
        "ScreenChanges": [{"FaceType": "Happy", "Text": "Newest.", "EndTypingAction": "NewestTyped"}]},
        {"CollectionType": "Sequence", "ScreenChanges": [{"FaceType": "Happy", "Text": "Newest.",
          "EndTypingAction": "NewestTyped"}]}]}]})";
}

TEST_F(LevelBaseTest, ANewerLineStopsOneStillInItsPauseForGood) {
    struct Case {
        game::TriggerType type;
        std::vector<std::string> parameters;
        // The trigger as the script writes it: the type, then a bar and the parameter if there is
        // one.
        std::string triggeredBy;
    };
    const std::vector<Case> cases = {
        {game::TriggerType::LevelComplete, {}, "LevelComplete"},
        {game::TriggerType::LevelCustom, {"Poke"}, "LevelCustom|Poke"},
        {game::TriggerType::NoUserInput, {}, "NoUserInput"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.triggeredBy);
        // Written before Start(), so that the new engine finds this case's script.
        Write("LevelConfigs/Play.json", CutScript(c.triggeredBy));
        Start("Play");
        // With the frame from Start() that makes 7 frames, about 0.11 s, far from the end of the
        // pause.
        e->Step(6);  // the older line is in its 0.6 s pause
        game::AppManager::Instance->eventManager->CreateTrigger(c.type, c.parameters);
        // The cut line ends at the cut, as one cut while typing does.
        EXPECT_EQ(actions, std::vector<std::string>{"OlderTyped"});
        // Runs well past the 0.6 s pause: if the older line were merely delayed, it would show up
        // by now or raise its action a second time.
        e->RunFor(3);
        auto* text = e->FindObjectOfType<game::TypeText>();
        EXPECT_EQ(text->ShownText(), "Newest.");
        EXPECT_EQ(actions, (std::vector<std::string>{"OlderTyped", "NewestTyped"}));
    }
}

TEST_F(LevelBaseTest, TheFirstLeaveWinsAndTheLevelIsTornDownOnce) {
    // The wipe leaves 1.4 s between asking and loading, time in which the other requests can try
    // to get in.
    Start("Next");  // wipes its screens on the way out
    Level().AnswerAction("DestroyLevel");
    Level().AnswerAction("DestroyLevel");
    EXPECT_EQ(Level().destroyed, 1);
    EXPECT_EQ(finished.size(), 1u);

    auto* bus = game::AppManager::Instance->eventManager;
    Level().AnswerAction("GoToNextScene");
    e->Step(2);
    // Asks for a different scene than the one already chosen, so the scene that loads in the end
    // tells which request won.
    bus->RequestSceneChange("Play");  // a menu hold during the win's wipe
    Level().AnswerAction("GoToNextScene");
    game::ScreenChange late;
    late.FaceType = "Smile";
    late.Text = "Too late.";
    bus->RequestScreenChange(late);
    // Still within the wipe, so the text looked at next belongs to the scene being left.
    e->RunFor(0.5);
    EXPECT_NE(e->FindObjectOfType<game::TypeText>()->ShownText(), "Too late.");
    ASSERT_TRUE(e->RunUntil([&] { return e->activeSceneName() != "Next"; }, 5));
    EXPECT_EQ(e->activeSceneName(), "_Menu");
    EXPECT_EQ(sound->Count("wipe_screen"), 1);
    // Longer than a whole wipe, so a second scene change that was only queued would have happened
    // by now.
    e->RunFor(3);
    EXPECT_EQ(e->activeSceneName(), "_Menu");
}

// The zone below the ground reaches the level while it is played: not once it is won, not from the
// start of its tear-down, and not after the level closed it.
TEST_F(LevelBaseTest, FallsOutOfBoundsReachTheLevelOnlyWhilePlayed) {
    struct Case {
        std::string before;  // what happens before the stone falls
        bool heard;
        // Whether the zone object still exists after one step; of these cases, closing is the one
        // that removes it.
        bool zoneStays;
    };
    const std::vector<Case> cases = {
        {"nothing", true, true},
        {"win", false, true},
        {"tear-down", false, true},
        {"close", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        Start("Play");
        // A Ref turns false once its object is gone, which lets the test watch the zone without
        // keeping it alive.
        const engine::Ref<game::OutOfBounds> zone = Level().outOfBounds;
        ASSERT_TRUE(zone);
        if (c.before == "win") Level().Complete();
        if (c.before == "tear-down") Level().AnswerAction("DestroyLevel");
        if (c.before == "close") Level().CloseOutOfBounds();
        // Gives a removal one frame to take effect before the Ref is tested.
        e->Step(1);
        EXPECT_EQ(static_cast<bool>(zone), c.zoneStays);
        // Raises the fall directly, without physics. When the zone is gone there is nothing to
        // raise, and fell stays empty.
        if (zone) zone->RaiseOutOfBounds(*e->Find("Stone"));
        EXPECT_EQ(Level().fell, c.heard ? std::vector<std::string>{"Stone"} : std::vector<std::string>{});
    }
}

// A level raises only what it declared: single words, two at once, counted words with a count.
TEST_F(LevelBaseTest, RaisedWordsAreCheckedAgainstTheDeclaredOnes) {
    using P = ProbeLevelManager;
    struct Case {
        std::string name;
        std::function<void(P&)> raise;
        std::string logged;  // "" when it must throw and raise nothing
    };
    // Two words make one trigger joined by a comma, and a count is put straight after its word:
    // Tap and 18 give Tap18. In the READY, GO row the first word is fine, yet nothing may be
    // raised, so both must be checked before either goes out. RaiseOnce returns true the first
    // time and false the second, leaving a single log line.
    const std::vector<Case> cases = {
        {"one word", [](P& l) { l.Raise(P::READY); }, "Ready"},
        {"two words, one trigger", [](P& l) { l.Raise(P::READY, P::STEADY); }, "Ready,Steady"},
        {"a counted word", [](P& l) { l.RaiseCounted(P::TAP, 18); }, "Tap18"},
        {"an undeclared word", [](P& l) { l.Raise(P::GO); }, ""},
        {"an undeclared second word", [](P& l) { l.Raise(P::READY, P::GO); }, ""},
        {"a count of zero", [](P& l) { l.RaiseCounted(P::TAP, 0); }, ""},
        {"a plain word counted", [](P& l) { l.RaiseCounted(P::READY, 1); }, ""},
        {"a counted word without its count", [](P& l) { l.Raise(P::TAP); }, ""},
        {"a word raised once, twice", [](P& l) { EXPECT_TRUE(l.RaiseOnce(P::STEADY) && !l.RaiseOnce(P::STEADY)); }, "Steady"},
        {"an undeclared word raised once", [](P& l) { l.RaiseOnce(P::GO); }, ""},
    };
    // The start that all LevelCustom log lines share, up to where their words begin.
    const std::string prefix = game::EventManager::TriggerLogLine(game::TriggerType::LevelCustom, {});
    // Counts the lines that start with the prefix. The log keeps lines from earlier cases, so a
    // refused word is judged by the count staying the same, not by its being zero.
    auto raisedSoFar = [&] {
        const auto lines = log.sink().Lines();
        return std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.text.rfind(prefix, 0) == 0; });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start("Play");
        const auto before = raisedSoFar();
        if (c.logged.empty()) {
            EXPECT_THROW(c.raise(Level()), std::logic_error);
            EXPECT_EQ(raisedSoFar(), before);
        } else {
            c.raise(Level());
            // Counts over the lines of all cases so far, so a logged text must not repeat one from
            // an earlier row.
            EXPECT_EQ(log.sink().Count(prefix + c.logged), 1);
        }
    }
}

// What a definition leaves unset, the pixels keep: the colours the scene or the template gave them.
// Given, a colour replaces theirs; a tile's, a lamp's and a button's alike.
TEST_F(LevelBaseTest, UnsetColoursKeepThePixelsOwnAndSetOnesReplaceThem) {
    // Four different colours, so a swap of off and on, or of given and own, shows up as a
    // mismatch.
    const engine::Color SCENE_OFF{0.1f, 0.2f, 0.6f, 1}, SCENE_ON{0.9f, 0.7f, 0.1f, 1};
    const engine::Color GIVEN_OFF{0.3f, 0.3f, 0.3f, 1}, GIVEN_ON{1, 1, 1, 1};
    using Made = std::vector<engine::Ref<game::PixelScript>>;
    struct Case {
        std::string what;
        std::function<Made(ProbeLevelManager&, game::CellRect)> make;
        // Empty means the definition gives no such colour, and the pixel is then expected to keep
        // the scene's.
        std::optional<engine::Color> off, on;  // what the definition gives
    };
    // Returns a function with the colours bound in, so each table row can say what to make while
    // the loop supplies the cells. The lamp and button helpers work alike.
    auto tile = [](game::TileColors colors) {
        return [colors](ProbeLevelManager& l, game::CellRect cells) {
            return l.AddTile({.id = "tile", .cells = cells, .colors = colors})->pixels;
        };
    };
    auto lamp = [](game::TileColors colors) {
        return [colors](ProbeLevelManager& l, game::CellRect cells) {
            return l.AddLamp({.id = "lamp", .cells = cells, .colors = colors})->pixels;
        };
    };
    // A button takes a single colour, and it replaces the off colour; the on colour stays the
    // pixel's own.
    auto button = [](std::optional<engine::Color> color) {
        return [color](ProbeLevelManager& l, game::CellRect cells) {
            return l.AddButton({.id = "button", .label = "B", .cells = cells, .color = color})->pixels;
        };
    };
    // The lamp given both uses GREY_AND_WHITE, so that constant has to equal GIVEN_OFF and
    // GIVEN_ON.
    const std::vector<Case> cases = {
        {"a tile given nothing", tile({}), std::nullopt, std::nullopt},
        {"a tile given both", tile({GIVEN_OFF, GIVEN_ON}), GIVEN_OFF, GIVEN_ON},
        {"a tile given its dark colour", tile({GIVEN_OFF, std::nullopt}), GIVEN_OFF, std::nullopt},
        {"a lamp given nothing", lamp({}), std::nullopt, std::nullopt},
        {"a lamp given both", lamp(game::GREY_AND_WHITE), GIVEN_OFF, GIVEN_ON},
        {"a lamp given its lit colour", lamp({std::nullopt, GIVEN_ON}), std::nullopt, GIVEN_ON},
        {"a button given nothing", button(std::nullopt), std::nullopt, std::nullopt},
        {"a button given its colour", button(GIVEN_OFF), GIVEN_OFF, std::nullopt},
    };
    // All cases share one level, so each gets cells that no other case has touched.
    Start("Play");
    game::GroundManager& ground = *Level().Ground();
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Three cells side by side in one row, x from 0 to 2. The eight cases use rows 0, 2, 4 and
        // so on up to 14, with a free row between them.
        const game::CellRect cells{0, row, 2, row};
        row += 2;
        for (int x = cells.fromX; x <= cells.toX; ++x) {
            game::PixelScript* pixel = ground.GetPixel(x, cells.fromY);
            // The pixels must have their own colours before the object is made, since keeping or
            // replacing those is what is tested.
            pixel->offColor = SCENE_OFF;
            pixel->onColor = SCENE_ON;
        }
        const Made pixels = c.make(Level(), cells);
        // Stops the test on a wrong count; an empty list would otherwise pass the loop below
        // without checking anything.
        ASSERT_EQ(pixels.size(), 3u);
        for (const auto& pixel : pixels) {
            EXPECT_EQ(pixel->offColor, c.off.value_or(SCENE_OFF));
            EXPECT_EQ(pixel->onColor, c.on.value_or(SCENE_ON));
        }
    }
}

TEST(LevelWordsTest, CountedWordsTakeACountFromOneUp) {
    const game::LevelWords words{{"Tapped"}, {}, true, {"Tap"}};
    // A count is plain digits from 1 up: no leading zero, no sign and nothing after it, and the
    // word's case matters. "Tapped" is valid as a plain word of its own, although it also begins
    // with the counted word "Tap".
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Tapped", true}, {"Tap1", true},   {"Tap50", true}, {"Tap1000", true}, {"Tap", false},
        {"Tap0", false},  {"Tap01", false}, {"Tap-1", false}, {"Tap1x", false}, {"tap1", false},
    };
    for (const auto& [word, raised] : cases) EXPECT_EQ(words.Raises(word), raised) << word;
}

}  // namespace
