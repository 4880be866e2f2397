/*
 * Runs a race of three cubes along lanes of tiles, again and again until the player's cube wins.
 * ShowLevel sorts the ground's pixels into `lanes`, then sets the cubes into `players`; both are
 * indexed by PlayerType, and a lane's first and last tile serve as its start and finish. Play
 * alternates Race and Reset: Race hands out targets and polls the lanes once a frame, and EndRace
 * acts on the `winningPlayer` that IsDecided stored. Tiles are lit by touch in OnLampHit, apart
 * from that loop, so the lit tiles are what links the cubes' driving to the result.
 */
#include "game/levels/action/race1_manager.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "game/core/app_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/event_manager.h"
#include "game/level_base/object_motion.h"
#include "game/screen/object_animations.h"
#include "game/screen/pixel_script.h"
#include "game/world/actors/walkers.h"

namespace game {

namespace {

// In the order of PlayerType's values, since GetGroundType casts the index of the matching name
// straight to a PlayerType.
constexpr const char* LANE_NAMES[Race1Manager::PLAYERS] = {"Human", "Bot1", "Bot2"};

size_t Index(Race1Manager::PlayerType p) { return static_cast<size_t>(p); }

// Height is left out because a cube starts CUBE_HEIGHT (1.625) above its pixel; counted in, that
// alone would keep it farther from its finish than ARRIVED_DISTANCE (0.05).
float FlatDistance(engine::Vector3 a, engine::Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

// ---- the lanes ----

std::optional<Race1Manager::PlayerType> Race1Manager::GetGroundType(const std::string& pixelName) {
    // A match at position 0 is a prefix test, and case counts: "Bot1 (4)" is in lane 1, while "My
    // Bot1" and "bot1" are in none.
    for (int i = 0; i < PLAYERS; ++i)
        if (pixelName.rfind(LANE_NAMES[i], 0) == 0) return static_cast<PlayerType>(i);
    return std::nullopt;
}

void Race1Manager::CheckSetUp(const engine::SetUpCheck& check) {
    AbstractLevelManager::CheckSetUp(check);
    GroundManager* ground = groundManager.Get();
    if (!ground) return;
    std::array<int, PLAYERS> counts{};
    for (const PixelScript* pixel : ground->gameObject().GetComponentsInChildren<PixelScript>(true)) {
        const std::optional<PlayerType> lane = GetGroundType(pixel->name());
        if (lane)
            ++counts[Index(*lane)];
        else
            check.Fail("GroundManager", "the ground's pixel \"" + pixel->name() +
                                            "\" is in no lane: its name must begin with Human, Bot1 or Bot2");
    }
    for (int i = 0; i < PLAYERS; ++i)
        if (counts[i] == 0)
            check.Fail("GroundManager", std::string("the ground has no pixel of the ") + LANE_NAMES[i] +
                                            " lane (a pixel whose name begins with " + LANE_NAMES[i] + ")");
}

bool Race1Manager::IsLaneLit(PlayerType lane) const {
    const auto& tiles = lanes[Index(lane)];
    // Without this an empty lane would pass the loop below untested and count as lit, winning the
    // race at once.
    if (tiles.empty()) return false;
    for (const auto& tile : tiles)
        if (!tile || !tile->ArePixelsOn()) return false;
    return true;
}

// The last pixel of the last tile ShowLevel added to the lane. A lane without one gives nullptr,
// which SetPlayerTargets turns into no target and AllArrived skips.
PixelScript* Race1Manager::Finish(PlayerType lane) const {
    const auto& tiles = lanes[Index(lane)];
    if (tiles.empty() || !tiles.back() || tiles.back()->pixels.empty()) return nullptr;
    return tiles.back()->pixels.back().Get();
}

engine::Vector3 Race1Manager::StartOf(PlayerType lane) const {
    const auto& tiles = lanes[Index(lane)];
    const PixelScript* start = !tiles.empty() && tiles.front() && !tiles.front()->pixels.empty()
                                   ? tiles.front()->pixels.front().Get()
                                   : nullptr;
    // A lane with no first pixel falls back to the origin, so its cube starts at (0, 1.625, 0).
    const engine::Vector3 at = start ? start->transform().position() : engine::Vector3{};
    return at + engine::Vector3{0, CUBE_HEIGHT, 0};
}

// ---- building and tearing down ----

engine::Routine Race1Manager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    if (textScreenPivot) {
        // Neither swing is awaited, so turn and move run together while the tiles are being laid.
        StartRoutine(RotateTo(textScreenPivot, {0, -90, 0}, rotateScreenCurve, SWING_SECONDS));
        StartRoutine(MoveTo(textScreenPivot, {-3.75f, 0, 0}, rotateScreenCurve, SWING_SECONDS));
    }
    // A copy: the ground's list may not change while tiles are made.
    const std::vector<engine::Ref<PixelScript>> pixels = Ground() ? Ground()->GetPixels() : decltype(pixels){};
    int made = 0;
    for (const auto& ref : pixels) {
        PixelScript* pixel = ref.Get();
        if (!pixel) continue;
        // Checked when the scene loaded: every pixel is in a lane.
        const PlayerType lane = GetGroundType(pixel->name()).value_or(PlayerType::Bot2);
        // The lanes keep the colours the scene gave their pixels.
        lanes[Index(lane)].push_back(AddLamp({.id = TileId(pixel->x, pixel->y), .cells = OneCell(*pixel)}));
        // The pause follows every second tile: five tiles wait after the second and the fourth,
        // 0.05 s in all.
        if (++made % 2 == 0) co_await engine::WaitForSeconds{TILE_PAIR_DELAY_SECONDS};
    }
    // The cubes come after the tiles because StartOf reads the first tile of each lane.
    for (int i = 0; i < PLAYERS; ++i) {
        const engine::Prefab& cube = static_cast<size_t>(i) == Index(PlayerType::Human) ? humanCubeTemplate : botCubeTemplate;
        engine::GameObject* player = engine().Instantiate(cube, StartOf(static_cast<PlayerType>(i)));
        if (!player) {
            engine::Log::Error(name() + ": the cube template \"" + cube.name + "\" could not be made", "action");
            // The slot in `players` stays empty; the loops over the cubes skip it, and the race
            // goes on with the others.
            continue;
        }
        if (auto* body = player->GetComponent<engine::Rigidbody>()) body->SetFreezeRotation(true);
        // Made at no size; the Reset below grows the cube to full size at its start.
        player->transform().SetLocalScale(engine::Vector3::Zero());
        players[i] = player;
    }
    // A delay of 0 skips both the wait and the reset sound, which belong to a lost race.
    co_await Reset(0);
}

engine::Routine Race1Manager::DestroyLevel() {
    // The track goes from under the cubes: each is held where it stands and shrinks away, rather
    // than dropping through the floor in front of the player.
    for (const auto& ref : players) {
        engine::GameObject* player = ref.Get();
        if (!player) continue;
        if (auto* body = player->GetComponent<engine::Rigidbody>()) {
            body->SetVelocity(engine::Vector3::Zero());
            body->isKinematic = true;
        }
        if (GroundManager* ground = Ground()) ground->ScaleToOff(*player, CUBE_SHRINK_SECONDS);
    }
    co_await RemoveAll(TILE_PAIR_DELAY_SECONDS, 1);
}

// ---- the race ----

void Race1Manager::OnLampHit(Collidable& tile, PixelScript&, engine::GameObject&) {
    // Who touched the tile is not asked: IsLaneLit looks at the tiles alone, so a lane's win goes
    // to the lane's player whichever cube lit them.
    if (!tile.ArePixelsOn()) tile.TurnOnNow();
}

void Race1Manager::ClearOwnLine() {
    // Only the level's own words go: a line of the script (the instructions, the win) stays.
    if (ShowsOwnLine()) Say(FACE, "");
}

engine::Routine Race1Manager::Reset(float delayBeforeResetSeconds) {
    if (delayBeforeResetSeconds > 0) {
        co_await engine::WaitForSeconds{delayBeforeResetSeconds};
        Audio().PlaySfx(Audio().sfxResetLevel);
    }
    // Cleared after the wait, so "You lost" can be read for the whole delay.
    ClearOwnLine();
    for (int i = 0; i < PLAYERS; ++i) {
        engine::GameObject* player = players[i].Get();
        if (!player) continue;
        player->transform().SetPosition(StartOf(static_cast<PlayerType>(i)));
        player->transform().SetRotation(engine::Quaternion::Identity());
        if (auto* body = player->GetComponent<engine::Rigidbody>()) {
            body->SetVelocity(engine::Vector3::Zero());
            body->SetAngularVelocity(engine::Vector3::Zero());
        }
        if (GroundManager* ground = Ground()) ground->ScaleToOn(*player, CUBE_GROW_SECONDS);
    }
    for (const auto& lane : lanes)
        for (const auto& tile : lane)
            if (tile) tile->TurnOffNow();
    co_await engine::WaitForSeconds{0.1f};
    // EndRace may have left the camera on a bot that won.
    if (CameraFollowObjectPerspective* follow = cameraFollow.Get())
        follow->SetObjectToFollow(players[Index(PlayerType::Human)].Get());
    // IsDecided leaves this field alone when it ends a race through AllArrived, so a winner kept
    // from the race before would be taken by EndRace for the new one's.
    winningPlayer.reset();
}

engine::Routine Race1Manager::Play() {
    for (;;) {
        co_await Race();
        // EndRace has already called Complete if the player won, so a won race is not followed by
        // a reset.
        if (IsComplete()) co_return;
        co_await Reset(RESET_AFTER_LOSS_SECONDS);
    }
}

engine::Routine Race1Manager::Race() {
    co_await engine::WaitForSeconds{COUNTDOWN};
    SetPlayerTargets();
    // ClearGo runs beside the race and gets the change Say returned, so it can tell "Go!" from a
    // later line such as "You lost" and leave that one standing.
    StartRoutine(ClearGo(Say(FACE, GO_TEXT), CLEAR_GO_SECONDS));
    for (;;) {
        ChangeBotSpeeds();
        if (IsDecided()) break;
        co_await engine::NextFrame{};
    }
    EndRace();
}

engine::Routine Race1Manager::ClearGo(ScreenChange go, float delay) {
    co_await engine::WaitForSeconds{delay};
    if (Shows(go)) Say(FACE, "");
}

void Race1Manager::SetPlayerTargets() {
    for (int i = 0; i < PLAYERS; ++i) {
        engine::GameObject* player = players[i].Get();
        PixelScript* finish = Finish(static_cast<PlayerType>(i));
        // A missing cube is skipped, but a missing finish is not: the target is then passed on as
        // nullptr, replacing the one from an earlier race.
        if (!player) continue;
        player->transform().SetRotation(engine::Quaternion::Euler(0, -90, 0));
        engine::GameObject* target = finish ? &finish->gameObject() : nullptr;
        if (auto* bot = player->GetComponent<BotCube>()) {
            bot->speed = MIN_BOT_SPEED;
            bot->target = target;
        }
        // Taps of the countdown are ignored: the cube counts from the start signal on.
        if (auto* human = player->GetComponent<CubeRepeatTapToMove>()) human->SetTarget(target);
    }
}

void Race1Manager::ChangeBotSpeeds() {
    const float now = static_cast<float>(engine().time().time);
    // With a last change at 10.0 the speeds hold up to and including 12.0. The time is not reset
    // between races, but the countdown alone lasts 3 s, so the first call of a race already draws
    // new speeds over the MIN_BOT_SPEED set by SetPlayerTargets.
    if (now <= lastBotSpeedChangeAt + SPEED_DURATION) return;
    for (const auto& player : players)
        if (auto* bot = player ? player->GetComponent<BotCube>() : nullptr)
            bot->speed = engine().random().Range(MIN_BOT_SPEED, MAX_BOT_SPEED);
    lastBotSpeedChangeAt = now;
}

engine::Routine Race1Manager::StopTheCubes() {
    // EndRace starts this routine first; the frame's wait lets it finish turning and shrinking the
    // cubes before their targets are emptied.
    co_await engine::NextFrame{};
    for (const auto& player : players) {
        if (auto* bot = player ? player->GetComponent<BotCube>() : nullptr) bot->target.Reset();
        if (auto* human = player ? player->GetComponent<CubeRepeatTapToMove>() : nullptr) human->target.Reset();
    }
}

bool Race1Manager::AllArrived() const {
    for (int i = 0; i < PLAYERS; ++i) {
        const engine::GameObject* player = players[i].Get();
        const PixelScript* finish = Finish(static_cast<PlayerType>(i));
        // A missing cube or finish counts as arrived, so it cannot keep a race open for ever. A
        // cube 0.04 from its finish has arrived, one at 0.06 has not.
        if (player && finish &&
            FlatDistance(player->transform().position(), finish->transform().position()) > ARRIVED_DISTANCE)
            return false;
    }
    return true;
}

bool Race1Manager::IsDecided() {
    // Lit lanes are looked at before arrivals, so a cube that lights its last tile on reaching the
    // finish wins, even if all the others are there too.
    for (int i = 0; i < PLAYERS; ++i)
        if (IsLaneLit(static_cast<PlayerType>(i))) {
            winningPlayer = static_cast<PlayerType>(i);
            return true;
        }
    // Everyone is at the finish and no lane is all lit (a tile was missed): nobody will win this one.
    return AllArrived();
}

void Race1Manager::EndRace() {
    StartRoutine(StopTheCubes(), "stopping the cubes");
    for (int i = 0; i < PLAYERS; ++i) {
        engine::GameObject* player = players[i].Get();
        if (!player) continue;
        // The winner stays at full size and turns to face the opposite way from its heading in the
        // race (90 against -90 degrees). With no winner this is false for every cube, and all of
        // them shrink until Reset grows them back.
        if (winningPlayer && Index(*winningPlayer) == static_cast<size_t>(i)) {
            player->transform().SetRotation(engine::Quaternion::Euler(0, 90, 0));
            if (CameraFollowObjectPerspective* follow = cameraFollow.Get()) follow->SetObjectToFollow(player);
        } else if (GroundManager* ground = Ground()) {
            ground->ScaleToOff(*player, LOSER_SHRINK_SECONDS);
        }
    }
    // An empty `winningPlayer` equals no PlayerType, so a race nobody won passes both branches: no
    // win, no line, and Play goes on to the reset.
    if (winningPlayer == PlayerType::Human)
        Complete();
    else if (winningPlayer)
        Say(FACE, LOST_TEXT);
}

}  // namespace game
