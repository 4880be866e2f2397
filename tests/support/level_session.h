#pragma once
// One headless run of the real game on the real content, for playing a level
// scene through by scripted touches: the game's own set-up, a recording sound
// backend, an exact 1/64 s frame step, a phone-sized screen and a log capture.
// Touches go where a player's finger would: onto the screen point of a ground
// cell as the scene's main camera shows it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/render/components.h"
#include "game/app/registration.h"
#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/core/game_data_manager.h"
#include "game/core/level_config_manager.h"
#include "game/levels/story/title_manager.h"
#include "game/screen/pixel_script.h"
#include "game/world/ground_manager.h"
#include "tests/support/test_dir.h"

namespace level_play {

/// Exact in binary, so game times in the tests are exact too.
inline constexpr double FRAME = 1.0 / 64.0;
/// Long enough after a tap that the tile's guard (0.2 s) lets the next one in.
inline constexpr double SECONDS_BETWEEN_TAPS = 0.25;

/// A data folder of the running test's own, emptied (ctest runs tests in parallel processes).
inline std::filesystem::path FreshDataDir(const std::string& prefix) {
    const std::filesystem::path dir = test_dir::ForThisTest(prefix);
    std::filesystem::remove_all(dir);
    return dir;
}

class LevelSession {
public:
    /// A game set up as the executable sets it up (every component type, physics), acting as `platform`
    /// (the web platform plays the demo).
    explicit LevelSession(const std::string& prefix, engine::PlatformKind platform = engine::PlatformKind::Desktop)
        : dataDir(FreshDataDir(prefix)) {
        engine::EngineOptions o;
        o.app.platform = platform;
        o.contentDir = WOMPY_CONTENT_DIR;
        o.dataDir = dataDir;
        o.frameStepSeconds = FRAME;
        game_ = std::make_unique<engine::Engine>(o);
        // Each session is a new run of the game: what the game keeps for one run starts afresh.
        game::TitleLevelManager::hasShownVumalaGamesLogo = false;
        game::SetUpGame(*game_);
        sound = game_->AddSystem(std::make_unique<engine::RecordingAudioBackend>(*game_));
        game_->SetInputSource(&input);
        game_->input().SetScreenSize(720, 1280);
    }
    /// The game goes first, then its data folder: a test leaves no files behind.
    ~LevelSession() {
        game_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dataDir, ignored);
    }
    LevelSession(const LevelSession&) = delete;
    LevelSession& operator=(const LevelSession&) = delete;

    engine::Engine& engine() { return *game_; }
    double now() const { return game_->time().time; }

    /// Loads `scene` now; fails the test on content faults.
    void Load(const std::string& scene) {
        for (const auto& e : game_->LoadSceneNow(scene)) ADD_FAILURE() << e.ToString();
    }

    /// How often the trigger was created so far, by its log line ("Trigger created - LevelComplete - ").
    int TriggerCount(game::TriggerType type, const std::vector<std::string>& parameters = {}) {
        return log.sink().Count(game::EventManager::TriggerLogLine(type, parameters));
    }

    /// The first component of type T in the scene, or nullptr.
    template <class T>
    T* Find() const {
        return game_->FindObjectOfType<T>();
    }

    /// The scene's ground.
    game::GroundManager& Ground() const {
        auto* ground = game_->FindObjectOfType<game::GroundManager>();
        if (!ground) throw std::runtime_error("the scene has no ground");
        return *ground;
    }

    /// Where the centre of ground cell (x, y) is on the screen, as the main camera sees it now.
    engine::Vector2 CellOnScreen(int x, int y) const {
        game::PixelScript* pixel = Ground().screen()->GetPixel(x, y);
        if (!pixel) throw std::runtime_error("no ground cell " + std::to_string(x) + "," + std::to_string(y));
        engine::Camera* camera = engine::Camera::Main(*game_);
        if (!camera) throw std::runtime_error("the scene has no main camera");
        const engine::Vector3 s = camera->WorldToScreenPoint(pixel->transform().position());
        return {s.x, s.y};
    }

    /// A finger comes down on ground cell (x, y), stays one frame, lifts, and the next tap may come.
    void TapCell(int x, int y, int finger = 0) {
        const engine::Vector2 at = CellOnScreen(x, y);
        input.TouchDown(finger, at);
        game_->Step(1);
        input.TouchUp(finger, at);
        game_->Step(1);
        game_->RunFor(SECONDS_BETWEEN_TAPS);
    }

    /// A finger comes down on screen point `at` and stays there; one frame runs (the touch's Began).
    void PressAt(engine::Vector2 at, int finger = 0) {
        input.TouchDown(finger, at);
        held[finger] = at;
        game_->Step(1);
    }
    /// A finger comes down on ground cell (x, y) and stays there; one frame runs.
    void PressCell(int x, int y, int finger = 0) { PressAt(CellOnScreen(x, y), finger); }
    /// A held finger slides to `to` over `frames` frames (at least one), one even step a frame.
    void DragTo(engine::Vector2 to, int frames = 4, int finger = 0) {
        const engine::Vector2 from = HeldAt(finger);
        frames = frames < 1 ? 1 : frames;
        for (int i = 1; i <= frames; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(frames);
            const engine::Vector2 at{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
            input.TouchMove(finger, at);
            held[finger] = at;
            game_->Step(1);
        }
    }
    /// A held finger lifts where it is; one frame runs (the touch's Ended).
    void Release(int finger = 0) {
        input.TouchUp(finger, HeldAt(finger));
        held.erase(finger);
        game_->Step(1);
    }
    /// The platform takes a held finger away (a call comes in); one frame runs (the touch's Canceled).
    void Cancel(int finger = 0) {
        HeldAt(finger);
        input.TouchCancel(finger);
        held.erase(finger);
        game_->Step(1);
    }
    /// A finger held on ground cell (x, y) for `seconds` of game time, then lifted; the next tap may follow.
    void HoldCell(int x, int y, double seconds, int finger = 0) {
        PressCell(x, y, finger);
        game_->RunFor(seconds);
        Release(finger);
        game_->RunFor(SECONDS_BETWEEN_TAPS);
    }
    /// A swipe: down at `from`, a slide to `to` over `frames` frames, a lift there; the next may follow.
    void Swipe(engine::Vector2 from, engine::Vector2 to, int frames = 4, int finger = 0) {
        PressAt(from, finger);
        DragTo(to, frames, finger);
        Release(finger);
        game_->RunFor(SECONDS_BETWEEN_TAPS);
    }
    /// The middle of the screen, a start for swipes that need no particular place.
    engine::Vector2 ScreenCentre() const {
        return {static_cast<float>(game_->input().screenWidth()) / 2, static_cast<float>(game_->input().screenHeight()) / 2};
    }

    /// Runs until `done` (true) or `maxSeconds` of game time have passed (false).
    bool RunUntil(const std::function<bool()>& done, double maxSeconds) { return game_->RunUntil(done, maxSeconds); }

    /// The last `count` log lines, one a line with their game-independent tags, for failure messages.
    std::string LogTail(size_t count = 40) {
        const auto lines = log.sink().Lines();
        std::string out;
        for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
            out += "  [" + lines[i].tag + "] " + lines[i].text + "\n";
        return out;
    }

    /// The save file as it is on disk once every save asked for so far has landed.
    game::StorageService::Loaded SavedRecord() {
        if (game::AppManager::Instance && game::AppManager::Instance->gameDataManager)
            game::AppManager::Instance->gameDataManager->FlushSaves();
        game::StorageService service(game_->storage());
        return service.Load(game::GameDataManager::FILE_NAME);
    }

    std::filesystem::path dataDir;
    engine::ScopedLogCapture log;
    engine::ScriptedInput input;
    engine::RecordingAudioBackend* sound = nullptr;

private:
    engine::Vector2 HeldAt(int finger) const {
        auto it = held.find(finger);
        if (it == held.end()) throw std::logic_error("finger " + std::to_string(finger) + " is not down");
        return it->second;
    }

    std::unique_ptr<engine::Engine> game_;
    /// Where each finger that is down is now.
    std::map<int, engine::Vector2> held;
};

/// Every screen change requested on the app root's bus while it lives: the script's lines and the
/// lines levels build themselves.
class ScreenChangeRecorder {
public:
    ScreenChangeRecorder() {
        if (auto* bus = Bus()) bus->OnScreenChangeRequested.Add(game::ScreenChangeRequested::Bind<&ScreenChangeRecorder::On>(this));
    }
    ~ScreenChangeRecorder() {
        if (auto* bus = Bus()) bus->OnScreenChangeRequested.Remove(game::ScreenChangeRequested::Bind<&ScreenChangeRecorder::On>(this));
    }
    ScreenChangeRecorder(const ScreenChangeRecorder&) = delete;
    ScreenChangeRecorder& operator=(const ScreenChangeRecorder&) = delete;

    /// The lines a level built itself (IsCustom), in order.
    std::vector<game::ScreenChange> CustomLines() const {
        std::vector<game::ScreenChange> custom;
        for (const auto& line : lines)
            if (line.IsCustom) custom.push_back(line);
        return custom;
    }
    std::vector<game::ScreenChange> lines;

private:
    static game::EventManager* Bus() {
        game::AppManager* root = game::AppManager::Instance.Get();
        return root ? root->eventManager : nullptr;
    }
    void On(const game::ScreenChange& change) { lines.push_back(change); }
};

/// Checks times of a routine's steps against their due times: the first no earlier than due and
/// within two frames of it, and each gap no shorter than its due gap and at most a frame longer
/// (a wait ends at the first frame past its time).
inline void ExpectPaced(const std::vector<double>& actual, const std::vector<double>& due) {
    ASSERT_EQ(actual.size(), due.size());
    if (actual.empty()) return;
    EXPECT_GE(actual[0], due[0] - 1e-9);
    EXPECT_LE(actual[0], due[0] + 2 * FRAME + 1e-9);
    for (size_t i = 1; i < actual.size(); ++i) {
        const double gap = actual[i] - actual[i - 1], dueGap = due[i] - due[i - 1];
        EXPECT_GE(gap, dueGap - 1e-9) << "step " << i;
        EXPECT_LE(gap, dueGap + FRAME + 1e-9) << "step " << i;
    }
}

/// The played-level record of `scene` in a save, or nullptr.
inline const game::AppDataLevel* PlayedLevel(const game::AppData& data, const std::string& scene) {
    for (const auto& level : data.playedLevels)
        if (level.name == scene) return &level;
    return nullptr;
}

/// Runs until the level of type Level is built and its board has grown out of the floor (the
/// level's "Board ready"), and returns it; throws when it is not within `maxSeconds`.
template <class Level>
Level& WaitForBoard(LevelSession& session, double maxSeconds = 30) {
    Level* level = nullptr;
    const bool ready = session.RunUntil(
        [&] {
            level = session.Find<Level>();
            return level && level->IsBoardReady();
        },
        maxSeconds);
    if (!ready) throw std::runtime_error("the board of " + session.engine().activeSceneName() + " was not ready; log:\n" + session.LogTail());
    return *level;
}

/// Runs until what `level` has made so far has grown out of the floor; false after `maxSeconds`.
template <class Level>
bool WaitForGrowth(LevelSession& session, const Level& level, double maxSeconds = 5) {
    return session.RunUntil([&] { return level.HasGrownIn(); }, maxSeconds);
}

/// The ending of a level played through: runs until the scene that follows `scene` in the scene
/// order is open, then the save on disk holds `scene` as played and finished.
[[nodiscard]] inline ::testing::AssertionResult ExpectPlayedTo(LevelSession& session, const std::string& scene,
                                                               double maxSeconds = 40) {
    const std::string next = game::AppManager::Instance->levelConfigManager->GetNextScene(scene);
    if (!session.RunUntil([&] { return session.engine().activeSceneName() == next; }, maxSeconds))
        return ::testing::AssertionFailure() << scene << " did not lead on to " << next << ": still in "
                                             << session.engine().activeSceneName() << "; log:\n" << session.LogTail();
    const auto saved = session.SavedRecord();
    if (saved.status != game::StorageService::Loaded::Status::Loaded)
        return ::testing::AssertionFailure() << "the save does not load after " << scene << ": " << saved.error;
    const game::AppDataLevel* played = PlayedLevel(saved.data, scene);
    if (!played) return ::testing::AssertionFailure() << "the save has no record of " << scene;
    if (!played->finishedAtString || played->finishedAtString->empty())
        return ::testing::AssertionFailure() << "the save's record of " << scene << " is not stamped finished";
    return ::testing::AssertionSuccess();
}

}  // namespace level_play
