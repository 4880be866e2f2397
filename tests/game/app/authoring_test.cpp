// An author edits content while the game runs: a sound edit restarts the scene
// with it, a broken one leaves the scene running and shows the fault.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/render/components.h"
#include "engine/render/text_layout.h"
#include "game/app/authoring.h"
#include "game/app/registration.h"
#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/levels/story/title_manager.h"

namespace {

namespace fs = std::filesystem;

// The broken-edit cases spell this name out in their expected faults, so a change here has to be
// made there too.
constexpr const char* SCENE = "TwoButtons1";

// Returns the whole file, or an empty string when it can't be opened.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a running game on a content folder of its own, with a reloader watching that
// folder. Tests change files there and then look at the live scene, the loaded scripts and the
// log.
class AuthoringTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The real content, with the folders an author edits as copies of their own.
        dir = fs::path(::testing::TempDir()) / "authoring" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        const fs::path real = WOMPY_CONTENT_DIR;
        fs::create_directories(dir);
        for (const auto& entry : fs::directory_iterator(real)) {
            const std::string name = entry.path().filename().string();
            // Only these entries are real copies. The others are links, so writing through one
            // would change the game's own content: a test that edits something else has to add it
            // here first.
            if (name == "LevelConfigs" || name == "scenes" || name == "scene-flows.json")
                fs::copy(entry.path(), dir / name, fs::copy_options::recursive);
            else
                fs::create_symlink(entry.path(), dir / name);
        }
        engine::EngineOptions o;
        o.contentDir = dir;
        o.dataDir = dir.string() + "-data";
        // A 64th of a second is exact in binary, so frame times add up without rounding and
        // Play(2.0 / 64) is two frames.
        o.frameStepSeconds = 1.0 / 64;
        game_ = std::make_unique<engine::Engine>(o);
        // This flag is static and would otherwise carry over from an earlier test in the same
        // process.
        game::TitleLevelManager::hasShownVumalaGamesLogo = false;
        game::SetUpGame(*game_);
        game_->SetInputSource(&input);
        ASSERT_TRUE(game_->LoadSceneNow(SCENE).empty());
        game_->RunFor(1);
        reloader.emplace(*game_, dir);
    }
    void TearDown() override {
        // The reloader was built on the engine, so it goes first. The engine in turn goes before
        // the input source it was given a pointer to, which lives as long as the fixture.
        reloader.reset();
        game_.reset();
        fs::remove_all(dir);
        fs::remove_all(dir.string() + "-data");
    }

    fs::path Script() const { return dir / "LevelConfigs" / (std::string(SCENE) + ".json"); }
    /// Rewrites the script with its first line of text replaced.
    void EditFirstLine(const std::string& replacement) {
        // The text is read in full before the file is opened for writing, because opening it
        // empties it.
        std::string text = ReadFile(Script());
        // The searched text is 9 characters long, so the position lands on the first character of
        // the value. The script must be written with one space after the colon, and neither the
        // old value nor the replacement may hold a quote.
        const size_t at = text.find("\"Text\": \"") + 9;
        text.replace(at, text.find('"', at) - at, replacement);
        std::ofstream(Script()) << text;
    }
    const game::LevelConfig& Loaded() const {
        return game::AppManager::Instance->levelConfigManager->GetCurrentOrByName(SCENE);
    }
    // Matches what EditFirstLine changes only while the first "Text" in the file belongs to the
    // first change of the first phase.
    std::string FirstLine() const { return Loaded().Phases.front().ScreenChangeCollections.front().ScreenChanges.front().Text; }
    game::AbstractLevelManager* Level() const { return game_->FindObjectOfType<game::AbstractLevelManager>(); }
    /// Runs frames, polling as the window's loop does.
    void Play(double seconds) {
        // Counts game time, not real time, and rounds up to whole frames: 0.1 s is 6.4 frames, so
        // 7 are run.
        const double until = game_->time().time + seconds;
        while (game_->time().time < until) {
            game_->Step(1);
            reloader->Poll();
        }
    }

    fs::path dir;
    std::unique_ptr<engine::Engine> game_;
    engine::ScriptedInput input;
    std::optional<game::ContentReloader> reloader;
    engine::ScopedLogCapture log;
};

TEST_F(AuthoringTest, AnEditedScriptIsPickedUpAndTheSceneStartsAgainWithIt) {
    // The Ref turns false once its object is destroyed, which is how the tests tell a restarted
    // scene from one that went on running.
    const engine::Ref<game::AbstractLevelManager> before = Level();
    EditFirstLine("Freshly written, human.");
    Play(1.1);
    ASSERT_NE(Level(), nullptr);
    EXPECT_EQ(FirstLine(), "Freshly written, human.");
    EXPECT_FALSE(before) << "the scene was started again";
    ASSERT_NE(Level(), nullptr);
    EXPECT_EQ(game_->activeSceneName(), SCENE);
}

TEST_F(AuthoringTest, F5ReloadsAtOnce) {
    const engine::Ref<game::AbstractLevelManager> before = Level();
    input.KeyDown(engine::Key::F5);
    // No file was changed and only two frames pass, so the restart can only come from the key.
    Play(2.0 / 64);
    EXPECT_FALSE(before);
    EXPECT_NE(Level(), nullptr);
}

TEST_F(AuthoringTest, ABrokenEditKeepsTheSceneAndShowsItsFault) {
    const std::string good = FirstLine();
    const engine::Ref<game::AbstractLevelManager> before = Level();
    // Taken before anything breaks: the fault has to appear on the label of the scene that is
    // still running.
    const engine::Ref<engine::TextMesh> label = before->typeText->textLabel;
    struct Case {
        const char* name;
        fs::path file;
        std::string text;
        const char* fault;  // the start of the fault shown
        // With two unknown prefabs the label shows the fault of /Objects/0 and says there are
        // more, while the log lists both.
        size_t faults;      // all of them, in the log
    };
    const Case cases[] = {
        // Its scene then has no script, but that follows from the fault and is not one of its own.
        {"not JSON", Script(), "{\"SceneName\": ", "LevelConfigs/TwoButtons1.json: ", 1},
        {"a scene that does not build", dir / "scenes" / (std::string(SCENE) + ".json"),
         R"({"Objects": [{"Prefab": "NoSuchTemplate"}, {"Prefab": "NoSuchOther"}]})",
         "scenes/TwoButtons1.json: /Objects/0/Prefab: ", 2},
    };
    const engine::FontSet* fonts = engine::FontLibrary::Of(*game_).Fonts();
    ASSERT_NE(fonts, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string saved = ReadFile(c.file);
        std::ofstream(c.file) << c.text;
        // Called directly, so the faults can be compared with the label and the log without
        // waiting for a poll.
        const auto faults = reloader->Reload();
        ASSERT_FALSE(faults.empty());
        Play(0.1);
        EXPECT_TRUE(before) << "the running scene stays";
        EXPECT_EQ(FirstLine(), good) << "the loaded scripts stay";
        EXPECT_EQ(faults.size(), c.faults);
        const engine::TextMesh* shown = label.Get();
        ASSERT_NE(shown, nullptr);
        std::string seen = shown->text;  // as read: without the places a path may break
        // U+200B takes three bytes in UTF-8, hence the 3. Without these marks the path reads as
        // one piece and can be compared with the expected start.
        for (size_t at; (at = seen.find("\u200B")) != std::string::npos;) seen.erase(at, 3);
        EXPECT_EQ(seen.rfind(c.fault, 0), 0u) << seen;
        // Both sides are yes or no: the note about more faults must be there for two and absent
        // for one.
        EXPECT_EQ(seen.find("more fault") != std::string::npos, c.faults > 1) << seen;
        for (const auto& fault : faults) EXPECT_TRUE(log.sink().Contains(fault.ToString())) << "the log has every fault";
        // Inside the text screen, broken only between words or after a path's "/".
        const engine::TextLayout layout = engine::LayoutTextMesh(*shown, *fonts);
        EXPECT_LE(layout.height, shown->boxSize.y + 1e-4f) << seen;
        // Parsed from the same text as the layout, so that a line's first and count can be used as
        // indices into these characters.
        const auto chars = engine::ParseRichText(shown->text, shown->color, false);
        for (size_t i = 0; i + 1 < layout.lines.size(); ++i) {
            // This is the character just after line i: with first 0 and count 12 it is number 12.
            // The last line has no break after it, so the loop stops one short.
            const char32_t at = chars.at(layout.lines[i].first + layout.lines[i].count).ch;
            EXPECT_TRUE(at == ' ' || at == '\n' || at == engine::ZERO_WIDTH_SPACE)
                << "line " << i << " breaks inside a word: " << seen;
        }
        // Puts the good file back, so the next case has one broken file and the final reload finds
        // none.
        std::ofstream(c.file) << saved;
    }
    // Mended, it loads again.
    EXPECT_TRUE(reloader->Reload().empty());
}

}  // namespace
