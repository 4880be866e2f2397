#pragma once
// The fourth ball level: the rules of the other ball levels (the ball lights
// the tiles it rolls over, all lit wins, a lost ball bursts and comes back)
// on a course with hidden ways. From the start area the way on is hidden
// until the player presses the cheat button, which grows out of the floor
// 8 s after the board; it shows path 1 tile by tile. From the bots' platform
// path 2 blinks tile by tile once the ball has reached its first pixel; the
// ball must ride the wave to the end area, and reaching it makes path 2 stay
// for good. A lost ball comes back where the phase it was in began. Messages
// pop up where the ball reaches chosen tiles.
//
// Only the ball counts: the bots on their platforms light nothing and show
// no message. Once the end phase has begun nothing hides path 2 again: every
// blink cycle looks before it hides its tile, the end's grow takes over from
// any scaling still running, and the blinking never starts again.
//
// The camera stays where the level frame puts it: the course fits its view,
// and the backdrop's menu button, which stands in the world, stays in reach.

#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/levels/action/ball_touch_tiles_manager.h"

namespace game {

class BallTouchTiles4Manager final : public BallTouchTilesManager {
public:
    static constexpr float DELAY_BETWEEN_PART2_TILES = 0.2f;
    static constexpr float DELAY_BETWEEN_PART2_ON_OFF = 2.0f;
    /// Seconds a tile of path 2 takes to show or hide, and a message to pop up.
    static constexpr float PART2_SCALE_SECONDS = 0.5f;
    static constexpr float MESSAGE_SECONDS = 0.5f;
    /// Path 1 shows one tile every this many seconds, each growing as long.
    static constexpr float PATH1_TILE_SECONDS = 0.5f;
    /// After the ball is down, the cheat button waits this long, then grows in over a second.
    static constexpr float CHEAT_DELAY_SECONDS = 8;
    static constexpr float CHEAT_SCALE_SECONDS = 1;
    /// The reset ends this long after the new ball is down.
    static constexpr float RESET_SETTLE_SECONDS = 1.5f;
    static constexpr float TEAR_DOWN_SCALE_SECONDS = 0.5f;
    static constexpr const char* CHEAT_BUTTON_TAG = "CustomButton";
    static constexpr LevelWord CHEAT_PRESSED{"CheatPressed"};
    /// The groups of the course: the names of the pixels' parents.
    static constexpr const char* SET_START = "SetStart";
    static constexpr const char* SET_BOT_PLATFORMS = "SetBotPlatforms";
    static constexpr const char* SET_END = "SetEnd";
    static constexpr const char* SET_PATH_PART1 = "SetPathPart1";
    static constexpr const char* SET_PATH_PART2 = "SetPathPart2";

    /// Where the ball starts in path part 1, in part 2, and in the end phase (ground pixels).
    engine::Ref<engine::GameObject> startAt;
    engine::Ref<engine::GameObject> startPart2At;
    engine::Ref<engine::GameObject> startEndAt;
    /// Pixels whose tiles go dark again at every reset.
    std::vector<engine::Ref<PixelScript>> tilesToReset;
    /// Bots that turn to watch the ball; each carries a BotCube and a ScaleAnimation.
    std::vector<engine::Ref<engine::GameObject>> bots;
    /// Shown by growing them; each carries a ScaleAnimation.
    std::vector<engine::Ref<engine::GameObject>> messages;
    /// Tagged "CustomButton", with a ScaleAnimation.
    engine::Ref<engine::GameObject> cheatButton;
    /// The pixel at index i shows messages[i] when the ball reaches its tile.
    std::vector<engine::Ref<PixelScript>> tilesToActivateMessages;

    std::vector<engine::Ref<Collidable>> setPathPart1;
    std::vector<engine::Ref<Collidable>> setPathPart2;
    bool isPathPart2Active = false;
    bool isEndActive = false;

    BallTouchTiles4Manager();
    static void Reflect(engine::FieldList<BallTouchTiles4Manager>& f) {
        ReflectBallTouchTiles(f);
        f("startAt", &BallTouchTiles4Manager::startAt)("startPart2At", &BallTouchTiles4Manager::startPart2At)(
            "startEndAt", &BallTouchTiles4Manager::startEndAt)("tilesToReset", &BallTouchTiles4Manager::tilesToReset)(
            "bots", &BallTouchTiles4Manager::bots)("messages", &BallTouchTiles4Manager::messages)(
            "cheatButton", &BallTouchTiles4Manager::cheatButton)(
            "tilesToActivateMessages", &BallTouchTiles4Manager::tilesToActivateMessages);
    }
    static LevelWords Words() { return {.raises = {CHEAT_PRESSED}}; }

    /// The cheat button is there to be pressed: grown in (or growing) and not pressed yet.
    bool IsCheatOffered() const { return isCheatOffered; }
    /// A press on the cheat button: the sound, "CheatPressed", path 1 shown, the button shrinks away.
    void OnCheatPressed();
    /// Where the ball starts in the phase the level is in.
    engine::Vector3 BallStart() const override;
    /// Only the ball: lights the tile, shows its message, starts path 2 or the end phase, checks the win.
    void OnLampHit(Collidable& tile, PixelScript& pixel, engine::GameObject& by) override;

protected:
    void Start() override;
    /// A touch that begins on the cheat button presses it.
    void OnTagTouched(const std::string& tag, engine::GameObject& button, const TouchAdapter& touch) override;
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;
    void BuildTiles() override;
    engine::Routine ResetBall() override { return Reset(); }

private:
    engine::Routine Reset();
    engine::Routine ShowTilesInPath1();
    /// Routine: path 2's tiles start blinking one after another, each its own child routine, and
    /// blink until the wave is stopped.
    engine::Routine AnimatePart2();
    engine::Routine AnimatePart2Tile(engine::Ref<Collidable> tile);
    void BeginEnd();
    void StopBlinking();
    bool IsFirstPixel(const Collidable& tile, const engine::Ref<engine::GameObject>& marker) const;

    bool isCheatOffered = false;
    engine::RoutineHandle part2Wave;
    /// Where each bot stands in the scene: a reset puts it back there.
    std::vector<engine::Vector3> botHomes;
};

}  // namespace game
