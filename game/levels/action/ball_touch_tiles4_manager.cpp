/*
 * Leads a ball over a course that opens in phases. ShowLevel builds the tiles, brings the ball and
 * the bots through Reset, and then offers the cheat button. After that OnLampHit drives play: it
 * lights tiles, pops up messages, starts the blinking path, begins the end phase and checks the
 * win. The flags `isPathPart2Active` and `isEndActive` hold the phase, and BallStart reads them to
 * place each new ball. `part2Wave` holds the blinking, which must be stopped before other code
 * scales those tiles for good.
 */
#include "game/levels/action/ball_touch_tiles4_manager.h"

#include <algorithm>
#include <functional>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "game/core/audio_manager.h"
#include "game/screen/object_animations.h"
#include "game/screen/pixel_script.h"
#include "game/world/actors/walkers.h"

namespace game {

namespace {

// Gives nullptr both for a missing object and for one without a ScaleAnimation, so callers need a
// single test.
ScaleAnimation* ScalerOf(engine::GameObject* object) { return object ? object->GetComponent<ScaleAnimation>() : nullptr; }

void ScaleNow(engine::GameObject* object, engine::Vector3 scale) {
    if (object) object->transform().SetLocalScale(scale);
}

}  // namespace

// The only tag asked for, which is why OnTagTouched looks at neither the tag nor the object it is
// given.
BallTouchTiles4Manager::BallTouchTiles4Manager() { touchedTags = {CHEAT_BUTTON_TAG}; }

void BallTouchTiles4Manager::Start() {
    BallTouchTilesManager::Start();
    botHomes.clear();
    for (const auto& bot : bots) {
        // An empty entry still gets a zero position, so that `botHomes[i]` belongs to `bots[i]`:
        // if `bots[1]` is empty, home 2 is still that of bot 2. The position is read here, before
        // play can move the bot.
        botHomes.push_back(bot ? bot->transform().position() : engine::Vector3{});
        if (bot) bot->SetActive(false);
    }
}

// ---- the course ----

engine::Routine BallTouchTiles4Manager::ShowLevel() {
    ScaleNow(cheatButton.Get(), engine::Vector3::Zero());
    for (const auto& message : messages) ScaleNow(message.Get(), engine::Vector3::Zero());
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    BuildTiles();
    // Awaited, so the cheat delay starts only when the reset has settled: the button comes 1.5 + 8
    // = 9.5 s after the first ball is made.
    co_await Reset();
    co_await engine::WaitForSeconds{CHEAT_DELAY_SECONDS};
    isCheatOffered = true;
    if (ScaleAnimation* grow = ScalerOf(cheatButton.Get())) grow->AnimateSync(grow->onScale, CHEAT_SCALE_SECONDS);
}

void BallTouchTiles4Manager::BuildTiles() {
    // A copy: the ground's list may not change while tiles are made.
    const std::vector<engine::Ref<PixelScript>> pixels = Ground() ? Ground()->GetPixels() : decltype(pixels){};
    for (const auto& ref : pixels) {
        PixelScript* pixel = ref.Get();
        if (!pixel) continue;
        const engine::Transform* parent = pixel->transform().parent();
        const std::string group = parent ? parent->gameObject().name() : "";
        // The parent's name alone decides this, by exact match. A pixel with no parent, or under a
        // parent with another name, gets a tile that starts hidden, so renaming a parent in the
        // scene changes the course.
        const bool shown = group == SET_START || group == SET_BOT_PLATFORMS || group == SET_END;
        Collidable* tile = AddLamp({.id = TileId(pixel->x, pixel->y),
                                    .cells = OneCell(*pixel),
                                    .colors = GREY_AND_WHITE,
                                    .isScaledManually = !shown,
                                    .tag = group});
        // The order of the ground's pixel list becomes the order in which the path tiles appear or
        // blink.
        if (group == SET_PATH_PART1) setPathPart1.emplace_back(tile);
        if (group == SET_PATH_PART2) setPathPart2.emplace_back(tile);
    }
}

engine::Vector3 BallTouchTiles4Manager::BallStart() const {
    // The end phase is tested first, then part 2, then the plain start. Only x and z of the marker
    // count: one at (3,0,7) puts the ball at (3,1,7).
    const engine::GameObject* marker = (isEndActive ? startEndAt : isPathPart2Active ? startPart2At : startAt).Get();
    if (!marker) return {0, 1, 0};
    const engine::Vector3 at = marker->transform().position();
    return {at.x, 1, at.z};
}

engine::Routine BallTouchTiles4Manager::Reset() {
    // The new ball must exist before the loop over the bots, which hands it to each cube as its
    // target.
    co_await RespawnBall();
    for (const auto& ref : tilesToReset) {
        const PixelScript* pixel = ref.Get();
        if (auto* tile = pixel ? dynamic_cast<Collidable*>(pixel->collidable.Get()) : nullptr) tile->TurnOffNow();
    }
    // The bots come back onto their platforms, standing, and turn to watch the new ball.
    for (size_t i = 0; i < bots.size(); ++i) {
        engine::GameObject* bot = bots[i].Get();
        if (!bot) continue;
        bot->SetActive(true);
        // A bot added to the list after Start has no stored home and stays where it is.
        if (i < botHomes.size()) bot->transform().SetPosition(botHomes[i]);
        if (auto* body = bot->GetComponent<engine::Rigidbody>()) {
            // Moving a body doesn't stop it: without these two calls a bot knocked about in the
            // last try would go on drifting or spinning at home.
            body->SetVelocity(engine::Vector3::Zero());
            body->SetAngularVelocity(engine::Vector3::Zero());
        }
        if (auto* cube = bot->GetComponent<BotCube>()) {
            cube->speed = 0;
            cube->target = ball;
        }
    }
    co_await engine::WaitForSeconds{RESET_SETTLE_SECONDS};
}

// ---- the cheat button ----

void BallTouchTiles4Manager::OnTagTouched(const std::string&, engine::GameObject&, const TouchAdapter& touch) {
    if (touch.phase == TouchPhase::Began) OnCheatPressed();
}

void BallTouchTiles4Manager::OnCheatPressed() {
    // Offered once: a press while it shrinks away counts no more.
    if (!isCheatOffered || IsComplete()) return;
    isCheatOffered = false;
    Audio().PlaySfx(Audio().sfxButtonPress);
    Raise(CHEAT_PRESSED);
    StartRoutine(ShowTilesInPath1());
    if (ScaleAnimation* shrink = ScalerOf(cheatButton.Get())) shrink->AnimateSync(engine::Vector3::Zero(), CHEAT_SCALE_SECONDS);
}

engine::Routine BallTouchTiles4Manager::ShowTilesInPath1() {
    // Loops over a copy, so a change to the member during the waits can't upset the iteration.
    // Tile k, counted from 1, starts to grow after k * 0.5 s, just as the one before it is due to
    // be done.
    for (const auto& ref : std::vector(setPathPart1)) {
        co_await engine::WaitForSeconds{PATH1_TILE_SECONDS};
        // Looked up after the wait, since the tile may have gone in the meantime.
        Collidable* tile = ref.Get();
        if (tile && !tile->pixels.empty() && tile->pixels.front() && Ground())
            Ground()->ScaleToOn(*tile->pixels.front(), PATH1_TILE_SECONDS);
    }
}

// ---- play ----

bool BallTouchTiles4Manager::IsFirstPixel(const Collidable& tile, const engine::Ref<engine::GameObject>& marker) const {
    // Compares object addresses, so the marker must be the pixel's own game object and not one
    // placed near it. An unset marker matches nothing.
    return marker && !tile.pixels.empty() && tile.pixels.front() && &tile.pixels.front()->gameObject() == marker.Raw();
}

void BallTouchTiles4Manager::OnLampHit(Collidable& tile, PixelScript&, engine::GameObject& by) {
    // The bots on their platforms touch tiles too; only the ball plays.
    if (!IsBall(by)) return;
    if (!tile.ArePixelsOn()) tile.TurnOnNow();
    const PixelScript* first = tile.pixels.empty() ? nullptr : tile.pixels.front().Get();
    // Stops at the shorter list: with three pixels and two messages the third pixel shows nothing.
    // The test of `first` keeps a tile without a pixel from matching empty entries. There is no
    // early exit, so a pixel listed twice pops up both its messages.
    for (size_t i = 0; first && i < tilesToActivateMessages.size() && i < messages.size(); ++i)
        if (tilesToActivateMessages[i].Raw() == first)
            if (ScaleAnimation* grow = ScalerOf(messages[i].Get())) grow->AnimateSync(grow->onScale, MESSAGE_SECONDS);
    // The flag that AnimatePart2 sets keeps later touches of this pixel from starting another
    // wave.
    if (IsFirstPixel(tile, startPart2At) && !isPathPart2Active && !isEndActive) part2Wave = StartRoutine(AnimatePart2());
    if (IsFirstPixel(tile, startEndAt) && !isEndActive) BeginEnd();
    if (AllLit() && Complete()) CloseOutOfBounds();
}

engine::Routine BallTouchTiles4Manager::AnimatePart2() {
    // From here a lost ball comes back at the start of part 2.
    isPathPart2Active = true;
    std::vector<engine::RoutineHandle> blinks;
    for (const auto& tile : std::vector(setPathPart2)) {
        engine::StartChild blink{AnimatePart2Tile(tile), "a tile of path 2 blinks"};
        blinks.push_back(co_await blink);
        // Tile i, counted from 0, starts i * 0.2 s into the wave, so tile 5 is 1 s behind tile 0.
        co_await engine::WaitForSeconds{DELAY_BETWEEN_PART2_TILES};
    }
    // The blinks are the wave's children: they go on while it waits, and end with it.
    engine::WaitForAll blinking{std::move(blinks)};
    co_await blinking;
}

// Takes the Ref by value: the list the wave loops over is a temporary that dies with the loop,
// while this routine goes on. One cycle is 0.5 s growing, 2 s shown, 0.5 s shrinking and 2 s
// hidden, 5 s in all.
engine::Routine BallTouchTiles4Manager::AnimatePart2Tile(engine::Ref<Collidable> tile) {
    while (tile) {
        co_await tile->ScaleOn(true, PART2_SCALE_SECONDS, 0);
        co_await engine::WaitForSeconds{DELAY_BETWEEN_PART2_ON_OFF};
        // The tile may be removed during the wait, and the next line goes through the reference.
        if (!tile) co_return;
        co_await tile->ScaleOn(false, PART2_SCALE_SECONDS, 0);
        co_await engine::WaitForSeconds{DELAY_BETWEEN_PART2_ON_OFF};
    }
}

void BallTouchTiles4Manager::StopBlinking() {
    isPathPart2Active = false;
    // The end phase may have begun: every tile's blink stops with the wave, before it hides its tile.
    StopRoutine(part2Wave);
}

void BallTouchTiles4Manager::BeginEnd() {
    StopBlinking();
    // Moves BallStart on to the end marker, and keeps OnLampHit from starting the wave again or
    // coming here twice.
    isEndActive = true;
    // The grow takes over from any scaling a stopped cycle left running: a newer scaling of a
    // pixel ends the older one.
    for (const auto& ref : setPathPart2)
        if (Collidable* tile = ref.Get()) StartRoutine(tile->ScaleOn(true, PART2_SCALE_SECONDS, 0));
}

// ---- the tear-down ----

engine::Routine BallTouchTiles4Manager::DestroyLevel() {
    StopBlinking();
    GroundManager* ground = Ground();
    engine::GameObject* lastBall = ball.Get();
    // The shrinking of the ball, bots and messages is not awaited, so it runs while the tiles are
    // being removed.
    if (ground && lastBall && ScalerOf(lastBall)) ground->ScaleToOff(*lastBall, TEAR_DOWN_SCALE_SECONDS);
    // The `cref` wrappers let one loop serve both lists without copying them.
    for (const auto& group : {std::cref(bots), std::cref(messages)})
        for (const auto& ref : group.get())
            if (engine::GameObject* object = ref.Get(); object && ground && ScalerOf(object))
                ground->ScaleToOff(*object, TEAR_DOWN_SCALE_SECONDS);
    co_await RemoveAll(DESTROY_TILE_DELAY_SECONDS, 0);
    // Gone from sight: the ball and the bots leave no bodies behind.
    if (engine::GameObject* gone = ball.Get()) engine().Destroy(gone);
    ball.Reset();
    for (const auto& bot : bots)
        if (bot) bot->SetActive(false);
}

}  // namespace game
