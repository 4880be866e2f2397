#include "game/levels/lights_on/lights_on_manager.h"

#include <charconv>
#include <stdexcept>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/app_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/event_manager.h"

namespace game {

namespace {

const engine::Color TILE_OFF_COLOR{0.3f, 0.3f, 0.3f, 1};
const engine::Color TILE_ON_COLOR{1, 1, 1, 1};

constexpr const char* RESET_BUTTON_ID = "resetButton";
constexpr const char* RESET_BUTTON_TEXT = "reset";
constexpr int RESET_FROM_X = 4, RESET_FROM_Y = 13, RESET_TO_X = 11, RESET_TO_Y = 14;

bool IsDark(const PixelScript& pixel) {
    return pixel.state == PixelState::Off || pixel.state == PixelState::TurningOff;
}

/// A tile counts as lit when none of its pixels is dark, so one just switched on counts at once.
bool IsLit(const Touchable& touchable) {
    for (const auto& ref : touchable.pixels)
        if (const PixelScript* pixel = ref.Get(); pixel && IsDark(*pixel)) return false;
    return true;
}

std::optional<int> ParseInt(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

LightsOnManager::LightsOnManager(Layout layout, bool logsTileNotOn, bool destroysTileByTile)
    : touchableDefinitions(std::move(layout)), logsTileNotOn(logsTileNotOn), destroysTileByTile(destroysTileByTile) {}

LightsOnManager::Layout LightsOnManager::LayoutFromRows(
    const std::array<std::array<const char*, WIDTH>, HEIGHT>& rows) {
    Layout layout;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) layout[x][y] = rows[y][x];
    return layout;
}

std::string LightsOnManager::TouchableId(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

std::optional<LightsOnManager::TouchablePosition> LightsOnManager::ParseTouchableId(const std::string& id) {
    const size_t comma = id.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const auto x = ParseInt(std::string_view(id).substr(0, comma));
    const auto y = ParseInt(std::string_view(id).substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return TouchablePosition{*x, *y};
}

LightsOnManager::TouchablePosition LightsOnManager::GetTouchablePosition(const Touchable& touchable) {
    if (auto position = ParseTouchableId(touchable.id)) return *position;
    throw std::invalid_argument("lights-on tile id \"" + touchable.id + "\" is not of the form x,y");
}

Touchable* LightsOnManager::GetTouchableAt(int x, int y) const {
    if (x < 0 || x >= WIDTH || y < 0 || y >= HEIGHT) return nullptr;
    return touchables[x][y].Get();
}

// ---- building and tearing down ----

engine::Routine LightsOnManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    GroundManager* ground = groundManager.Get();
    if (!ground) throw LevelContentError(name() + ": the lights-on level has no groundManager");

    touchables = {};
    touchablesList.clear();
    TouchableOptions options;
    options.offColor = TILE_OFF_COLOR;
    options.onColor = TILE_ON_COLOR;
    for (int x = 0; x < WIDTH; ++x)
        for (int y = 0; y < HEIGHT; ++y) {
            if (touchableDefinitions[x][y] == NO_TILE) continue;
            const GroundRect r = TouchableRect(x, y);
            // Made dark; the reset below lights the tiles that start lit.
            Touchable* tile = ground->CreateTouchable(TouchableId(x, y), r.fromX, r.fromY, r.toX, r.toY, options);
            tile->OnTouched.Add(Touched::Bind<&LightsOnManager::TouchableTouched>(this));
            touchables[x][y] = tile;
            touchablesList.emplace_back(tile);
        }

    Button* reset =
        ground->CreateButton(RESET_BUTTON_ID, RESET_BUTTON_TEXT, RESET_FROM_X, RESET_FROM_Y, RESET_TO_X, RESET_TO_Y);
    reset->OnTouched.Add(Touched::Bind<&LightsOnManager::ResetButtonTapped>(this));
    resetButton = reset;

    // The button takes its click sound when it starts, at its first frame: replace it after that.
    co_await engine::WaitForSeconds{0.01};
    if (Button* button = resetButton.Get()) {
        if (AudioManager* audio = AudioManager::Instance.Get()) button->sfxOn = audio->sfxResetLevel;
        button->SetFontSize(RESET_FONT_SIZE);
    }
    ResetLevel();
}

engine::Routine LightsOnManager::DestroyLevel() {
    co_await engine::WaitForSeconds{DESTROY_DELAY_SECONDS};
    GroundManager* ground = groundManager.Get();
    if (!ground) co_return;
    const std::vector<engine::Ref<Touchable>> tiles = touchablesList;
    for (const auto& ref : tiles) {
        if (destroysTileByTile) {
            co_await engine::WaitForSeconds{DESTROY_TILE_DELAY_SECONDS};
            if (!groundManager) co_return;
        }
        if (Touchable* tile = ref.Get()) ground->DestroyTouchable(*tile);
    }
    if (Button* button = resetButton.Get()) ground->DestroyTouchable(*button);
}

// ---- play ----

void LightsOnManager::TouchableTouched(Touchable& touchable, int, TouchPhase touchPhase, PixelScript&) {
    if (touchPhase != TouchPhase::Began) return;
    if (AudioManager* audio = AudioManager::Instance.Get()) audio->PlaySfx(audio->sfxButtonPress);
    ToggleTouchableLightAndAdjacent(touchable);

    EventManager* bus = appManager ? appManager->eventManager : nullptr;
    // Whatever the board shows now: the script only wants to know that the player has begun.
    if (!hasRaisedFirstTileLit) {
        hasRaisedFirstTileLit = true;
        if (bus) bus->CreateTrigger(TriggerType::LevelCustom, {"FirstTileLit"});
    }
    if (!isComplete && CheckLevelComplete()) {
        isComplete = true;
        if (bus) bus->CreateTrigger(TriggerType::LevelComplete);
    }
}

void LightsOnManager::ResetButtonTapped(Touchable&, int, TouchPhase touchPhase, PixelScript&) {
    if (touchPhase != TouchPhase::Began) return;
    ResetLevel();
}

void LightsOnManager::ResetLevel() {
    for (int x = 0; x < WIDTH; ++x)
        for (int y = 0; y < HEIGHT; ++y)
            if (Touchable* tile = GetTouchableAt(x, y))
                SetTouchableLightState(*tile, touchableDefinitions[x][y] == STARTS_LIT);
}

void LightsOnManager::ToggleTouchableLightAndAdjacent(Touchable& touchable) {
    ToggleSingleTouchableLight(&touchable);
    ToggleAdjacentTo(touchable);
}

void LightsOnManager::ToggleSingleTouchableLight(Touchable* touchable) {
    if (!touchable) return;
    SetTouchableLightState(*touchable, !IsLit(*touchable));
}

void LightsOnManager::ToggleAdjacentTo(Touchable& touchable) {
    const TouchablePosition p = GetTouchablePosition(touchable);
    ToggleSingleTouchableLight(GetTouchableAt(p.x - 1, p.y));
    ToggleSingleTouchableLight(GetTouchableAt(p.x + 1, p.y));
    ToggleSingleTouchableLight(GetTouchableAt(p.x, p.y - 1));
    ToggleSingleTouchableLight(GetTouchableAt(p.x, p.y + 1));
}

bool LightsOnManager::CheckLevelComplete() {
    for (int x = 0; x < WIDTH; ++x)
        for (int y = 0; y < HEIGHT; ++y) {
            if (touchableDefinitions[x][y] == NO_TILE) continue;
            const Touchable* tile = GetTouchableAt(x, y);
            if (tile && IsLit(*tile)) continue;
            if (logsTileNotOn) engine::Log::Info((tile ? tile->id : TouchableId(x, y)) + "is not on", "lights_on");
            return false;
        }
    return true;
}

// ---- the two boards ----

LightsOn1Manager::LightsOn1Manager()
    : LightsOnManager(LayoutFromRows({{{NO_TILE, STARTS_LIT, NO_TILE},
                                       {STARTS_LIT, STARTS_DARK, STARTS_LIT},
                                       {NO_TILE, STARTS_LIT, NO_TILE}}}),
                      true, true) {}

LightsOn2Manager::LightsOn2Manager()
    : LightsOnManager(LayoutFromRows({{{STARTS_DARK, STARTS_DARK, STARTS_DARK},
                                       {STARTS_DARK, STARTS_DARK, STARTS_DARK},
                                       {STARTS_DARK, STARTS_DARK, STARTS_DARK}}}),
                      false, false) {}

}  // namespace game
