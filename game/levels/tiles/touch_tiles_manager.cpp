#include "game/levels/tiles/touch_tiles_manager.h"

#include <charconv>

#include "engine/core/engine.h"
#include "game/core/audio_manager.h"

namespace game {

// ---- the common pattern ----

std::vector<TileDef> TouchTilesManager::LayoutTiles(Layout layout) {
    std::vector<TileDef> defs;
    if (layout == Layout::NineTiles) {
        for (int x : {1, 6, 11})
            for (int y : {1, 6, 11})
                defs.push_back({.id = TileId(x, y), .cells = CellRect::Square(x, y, 3), .colors = GREY_AND_WHITE});
    } else {
        for (int x : {1, 5, 9, 13})
            for (int y : {1, 5, 9, 13})
                defs.push_back({.id = std::to_string(defs.size()), .cells = CellRect::Square(x, y, 2), .colors = GREY_AND_WHITE});
    }
    return defs;
}

void TouchTilesManager::CreateTouchables() {
    for (const TileDef& def : LayoutTiles(layout)) {
        Touchable* tile = AddTile(def);
        // Pixels an earlier board lit keep their state: the new tile starts dark all the same.
        SetTouchableLightState(*tile, false);
    }
}

engine::Routine TouchTilesManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    CreateTouchables();
}

engine::Routine TouchTilesManager::DestroyLevel() { return RemoveAll(TILE_REMOVE_DELAY_SECONDS, 0); }

// ---- TouchTiles1: a tile lights itself ----

void TouchTiles1Manager::OnTouch(Touchable& tile, int, TouchPhase phase, PixelScript&) {
    if (!Presses(phase)) return;
    if (!tile.ArePixelsOn()) tile.TurnOnNow();
    RaiseOnce(FIRST_TILE_LIT);
    if (AllLit()) Complete();
}

// ---- TouchTiles2: a tile lights its mirror image ----

std::string TouchTiles2Manager::MirrorId(const std::string& id) {
    int k = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), k);
    // Trailing characters and numbers outside 0 to 15 are refused; the result then matches no
    // tile, and TileById returns nullptr.
    if (error != std::errc() || end != id.data() + id.size() || k < 0 || k >= TILE_COUNT) return {};
    // Tile 6 at (5, 9) gives 9, the tile at (9, 5), its point reflection through the middle. No
    // tile is its own mirror, because 15 is odd.
    return std::to_string(TILE_COUNT - 1 - k);
}

void TouchTiles2Manager::OnTouch(Touchable& tile, int, TouchPhase phase, PixelScript&) {
    if (!Presses(phase)) return;
    if (Touchable* mirror = TileById(MirrorId(tile.id)); mirror && !mirror->ArePixelsOn()) mirror->TurnOnNow();
    RaiseOnce(FIRST_TILE_LIT);
    if (AllLit()) Complete();
}

// ---- TouchTiles3: the lamps ----

void TouchTiles3Manager::CheckSetUp(const engine::SetUpCheck& check) {
    TouchTilesManager::CheckSetUp(check);
    if (!activateLight) check.Fail("ActivateLight", "the lamps level needs its activate lamp (a PixelScript)");
    if (!deactivateLight) check.Fail("DeactivateLight", "the lamps level needs its deactivate lamp (a PixelScript)");
}

engine::Routine TouchTiles3Manager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    for (auto [lamp, color] : {std::pair{activateLight.Get(), ACTIVATE_LAMP_COLOR}, std::pair{deactivateLight.Get(), DEACTIVATE_LAMP_COLOR}}) {
        if (!lamp) continue;
        lamp->onColor = color;
        lamp->gameObject().SetActive(true);
    }
    // The rehearsal: the tiles light as usual, but the board cannot be won.
    CreateTouchables();
    co_await engine::WaitForSeconds{REHEARSAL_SECONDS};
    co_await RemoveAll(TILE_REMOVE_DELAY_SECONDS, 0);
    co_await engine::WaitForSeconds{PAUSE_SECONDS};
    CreateTouchables();
}

engine::Routine TouchTiles3Manager::Play() {
    // The activate lamp burns from the moment the real game begins, not a frame later.
    ToggleLamps();
    for (;;) {
        co_await engine::WaitForSeconds{TIME_BETWEEN_TOGGLE};
        // Once won the rule no longer matters.
        if (IsComplete()) co_return;
        ToggleLamps();
    }
}

void TouchTiles3Manager::ToggleLamps() {
    isActivateLightOn = !isActivateLightOn;
    auto show = [](PixelScript* lamp, bool isOn) {
        if (!lamp) return;
        lamp->state = isOn ? PixelState::On : PixelState::Off;
        lamp->ChangeColor();
    };
    show(activateLight.Get(), isActivateLightOn);
    show(deactivateLight.Get(), !isActivateLightOn);
}

void TouchTiles3Manager::OnTouch(Touchable& tile, int, TouchPhase phase, PixelScript&) {
    if (!Presses(phase)) return;
    // The rehearsal lights tiles as usual, but the board cannot be won.
    if (!IsLevelBuilt() || isActivateLightOn) {
        if (!tile.ArePixelsOn()) tile.TurnOnNow();
    } else {
        // The wrong lamp: every lit tile goes dark, even for a touch on a dark one.
        for (const auto& ref : Tiles())
            if (Touchable* t = ref.Get(); t && t->ArePixelsOn()) t->TurnOffNow();
        Audio().PlaySfx(Audio().sfxResetLevel);
    }
    if (IsLevelBuilt() && AllLit()) Complete();
}

// ---- TouchTiles4: pairs ----

engine::Routine TouchTiles4Manager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    CreateTouchables();
    // Pairs are drawn from the tiles on the ground, so the tiles must exist first.
    MakePairs();
}

void TouchTiles4Manager::MakePairs() {
    touchableIdPairs.clear();
    nextTouchableIdMustBe.clear();
    std::vector<std::string> left;
    for (const auto& ref : Tiles()) left.push_back(ref->id);
    auto take = [&] {
        // The result indexes the list directly, so the upper bound has to be exclusive.
        const int i = engine().random().Range(0, static_cast<int>(left.size()));
        std::string id = left[static_cast<size_t>(i)];
        left.erase(left.begin() + i);
        return id;
    };
    // Each id is removed as it is drawn, so sixteen tiles give eight pairs with no tile in two of
    // them.
    while (left.size() >= 2) {
        std::string first = take();
        touchableIdPairs.push_back({first, take()});
    }
}

Touchable* TouchTiles4Manager::GetPairedTouchable(const Touchable& tile) const {
    for (const auto& pair : touchableIdPairs) {
        if (pair[0] == tile.id) return TileById(pair[1]);
        if (pair[1] == tile.id) return TileById(pair[0]);
    }
    return nullptr;
}

// With tiles 3 and 12 paired, touching 3 lights 12 and makes 12 the awaited id; touching 12 then
// lights 3 and clears it. An empty awaited id means a new pair may be started.
void TouchTiles4Manager::OnTap(Touchable& tile) {
    Touchable* partner = GetPairedTouchable(tile);
    if (nextTouchableIdMustBe.empty()) {
        // Between pairs, a touch on a lit tile counts as wrong and costs all progress.
        if (tile.ArePixelsOn() || !partner) return WrongTouch();
        // The partner lights, not the tile touched: the player must find it and touch it next.
        nextTouchableIdMustBe = partner->id;
        partner->TurnOnNow();
    } else if (tile.id == nextTouchableIdMustBe) {
        nextTouchableIdMustBe.clear();
        if (partner) partner->TurnOnNow();
    } else {
        return WrongTouch();
    }
    if (AllLit()) Complete();
}

void TouchTiles4Manager::WrongTouch() {
    Audio().PlaySfx(Audio().sfxResetLevel);
    Reset();
}

// The pairs are kept, so what the player has learned about them still holds after a mistake.
void TouchTiles4Manager::Reset() {
    nextTouchableIdMustBe.clear();
    for (const auto& ref : Tiles())
        if (Touchable* tile = ref.Get()) tile->TurnOffNow();
}

}  // namespace game
