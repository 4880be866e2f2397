#pragma once
// The race: three lanes of one-pixel tiles on a freely laid out ground, one
// for the player's cube and one for each of two bot cubes. After a countdown
// Wompy says "Go!"; the player drives the cube by tapping fast (taps of the
// countdown are ignored), the bots at speeds that change at random every 2 s.
// The level clears only its own lines ("Go!", "You lost"), never the script's. A cube lights every tile it
// touches, and the first lane all lit wins (a tie goes to the player). A bot's
// win is "You lost" and the race starts again; so does a race in which every
// cube has reached its finish and no lane is all lit (a tile was missed).
//
// Lanes come from the names of the ground's pixels: a name beginning with
// "Human" is the player's lane, "Bot1" and "Bot2" the bots'; each lane runs
// in the pixels' scene order from its start to its finish. A pixel of no lane,
// or a lane without pixels, is refused when the scene loads.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/core/level_content.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/world/cameras/camera_follow.h"

namespace game {

class Race1Manager final : public AbstractLevelManager {
public:
    enum class PlayerType { Human = 0, Bot1 = 1, Bot2 = 2 };
    static constexpr int PLAYERS = 3;

    static constexpr float MIN_BOT_SPEED = 1.5f;
    static constexpr float MAX_BOT_SPEED = 2.5f;
    static constexpr float SPEED_DURATION = 2.0f;
    static constexpr int COUNTDOWN = 3;
    static constexpr float SHOW_DELAY_SECONDS = 3.5f;
    static constexpr float SWING_SECONDS = 2;
    static constexpr float TILE_PAIR_DELAY_SECONDS = 0.025f;
    static constexpr float CUBE_HEIGHT = 1.625f;
    static constexpr float CUBE_GROW_SECONDS = 0.5f;
    static constexpr float LOSER_SHRINK_SECONDS = 1;
    /// How long the cubes take to shrink away when the level is torn down.
    static constexpr float CUBE_SHRINK_SECONDS = 1;
    static constexpr float RESET_AFTER_LOSS_SECONDS = 2.5f;
    static constexpr float CLEAR_GO_SECONDS = 2;
    /// A cube nearer its finish than this (on the ground plane) has arrived.
    static constexpr float ARRIVED_DISTANCE = 0.05f;
    static constexpr const char* GO_TEXT = "Go!";
    static constexpr const char* LOST_TEXT = "You lost";
    static constexpr const char* FACE = "Smile";

    /// Carries the text screen, which swings aside when the level starts; may be empty.
    engine::Ref<engine::GameObject> textScreenPivot;
    engine::AnimationCurve rotateScreenCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    engine::Prefab humanCubeTemplate;
    engine::Prefab botCubeTemplate;
    /// Keeps the leading cube in view; may be empty (the whole track fits the view).
    engine::Ref<CameraFollowObjectPerspective> cameraFollow;

    /// Each lane's tiles, start to finish, by PlayerType.
    std::array<std::vector<engine::Ref<Collidable>>, PLAYERS> lanes;
    /// Each player's cube, by PlayerType.
    std::array<engine::Ref<engine::GameObject>, PLAYERS> players;

    static void Reflect(engine::FieldList<Race1Manager>& f) {
        ReflectLevelBase(f);
        f("textScreenPivot", &Race1Manager::textScreenPivot)("rotateScreenCurve", &Race1Manager::rotateScreenCurve)(
            "humanCubeTemplate", &Race1Manager::humanCubeTemplate)("botCubeTemplate", &Race1Manager::botCubeTemplate)(
            "cameraFollow", &Race1Manager::cameraFollow);
    }

    /// The lane a ground pixel's object name puts it in, or none.
    static std::optional<PlayerType> GetGroundType(const std::string& pixelName);
    void CheckSetUp(const engine::SetUpCheck& check) override;

    /// Any body on a tile lights it.
    void OnLampHit(Collidable& tile, PixelScript& pixel, engine::GameObject& by) override;
    /// Routine: (after `delayBeforeResetSeconds` and the reset sound) cubes back at their starts,
    /// lanes dark, the countdown started.
    engine::Routine Reset(float delayBeforeResetSeconds);
    /// Whether every tile of the lane is lit.
    bool IsLaneLit(PlayerType lane) const;
    /// Where the lane's cube starts: a cube's height above the lane's first pixel.
    engine::Vector3 StartOf(PlayerType lane) const;

protected:
    /// The lanes and the cubes, then the first reset.
    engine::Routine ShowLevel() override;
    /// Race after race until the player wins one: a race the bots win, or one nobody can win,
    /// is followed by a reset.
    engine::Routine Play() override;
    engine::Routine DestroyLevel() override;

private:
    /// Routine: the countdown, "Go!", then every frame the bots' speeds and the lanes, until the
    /// race is decided; then its end.
    engine::Routine Race();
    void SetPlayerTargets();
    /// The bots take new speeds when theirs have lasted SPEED_DURATION.
    void ChangeBotSpeeds();
    /// The first lane all lit (the player's first, for a tie) wins; with every cube at its
    /// finish and no lane all lit, nobody can. True once the race is decided either way.
    bool IsDecided();
    void EndRace();
    /// Routine: a frame after the end, the cubes have nowhere to go.
    engine::Routine StopTheCubes();
    bool AllArrived() const;
    PixelScript* Finish(PlayerType lane) const;
    /// Empties the text screen if it shows the level's own last line, and only then.
    void ClearOwnLine();
    /// Routine: after `delay`, clears "Go!" (`go`) if nothing has replaced it.
    engine::Routine ClearGo(ScreenChange go, float delay);

    /// When the bots last took new speeds.
    float lastBotSpeedChangeAt = 0;
    /// The winner of the race just decided; none when nobody could win it.
    std::optional<PlayerType> winningPlayer;
};

}  // namespace game
