#include "game/levels/gestures/rotation_manager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "game/core/audio_manager.h"
#include "game/screen/object_animations.h"

namespace game {

namespace {

bool IsBase(int x, int y) {
    return x >= RotationManager::BASE_FROM && x <= RotationManager::BASE_TO && y >= RotationManager::BASE_FROM &&
           y <= RotationManager::BASE_TO;
}

bool IsDark(const PixelScript& pixel) { return pixel.state == PixelState::Off || pixel.state == PixelState::TurningOff; }

}  // namespace

void RotationManager::CheckSetUp(const engine::SetUpCheck& check) {
    AbstractLevelManager::CheckSetUp(check);
    if (!barrel || !barrel->GetComponent<ScaleAnimation>())
        check.Fail("Barrel", "the level needs its barrel: an object with a ScaleAnimation");
}

void RotationManager::Start() {
    AbstractLevelManager::Start();
    // Hidden from the first frame on: the barrel belongs to the board, which the script shows later.
    if (engine::GameObject* b = barrel.Get()) b->transform().SetLocalScale(engine::Vector3::Zero());
}

float RotationManager::TurnAngle(engine::Vector2 centre, engine::Vector2 from, engine::Vector2 to) {
    // Both arms and the turn between them in the screen's own plane: the camera's tilt has no say.
    const engine::Vector2 a = from - centre, b = to - centre;
    const float cross = a.x * b.y - a.y * b.x, dot = a.x * b.x + a.y * b.y;
    if (cross == 0 && dot == 0) return 0;
    return std::atan2(cross, dot) * engine::RAD2DEG;
}

float RotationManager::LitRows(float degrees) {
    const float rows = degrees / MAX_DEGREES * (GRID_SIZE - 1);
    // The last row waits for the full counter, then everything is lit.
    return rows == GRID_SIZE - 1 ? GRID_SIZE : rows;
}

Collidable* RotationManager::TileAt(int x, int y) const {
    const size_t index = static_cast<size_t>(GRID_SIZE * x + y);
    if (x < 0 || y < 0 || x >= GRID_SIZE || y >= GRID_SIZE || index >= Lamps().size()) return nullptr;
    return Lamps()[index].Get();
}

engine::Routine RotationManager::ShowLevel() {
    if (engine::GameObject* b = barrel.Get()) b->transform().SetLocalScale(engine::Vector3::Zero());
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    if (const engine::Camera* camera = engine::Camera::Main(engine()); camera && barrel)
        barrelPosition = camera->WorldToScreenPoint(barrel->transform().position());
    for (int x = 0; x < GRID_SIZE; ++x)
        for (int y = 0; y < GRID_SIZE; ++y)
            AddLamp({.id = std::to_string(GRID_SIZE * x + y),
                     .cells = OneCell(x, y),
                     // The barrel's base always looks lit.
                     .colors = {IsBase(x, y) ? TILE_ON_COLOR : TILE_OFF_COLOR, TILE_ON_COLOR},
                     // The level sounds once for all the rows that light in a frame.
                     .sound = engine::SoundClip{}});
    if (engine::GameObject* b = barrel.Get())
        if (auto* scale = b->GetComponent<ScaleAnimation>()) scale->AnimateSync(scale->onScale, BARREL_SCALE_SECONDS);
}

engine::Routine RotationManager::DestroyLevel() {
    co_await engine::WaitForSeconds{DESTROY_DELAY_SECONDS};
    if (engine::GameObject* b = barrel.Get())
        if (auto* scale = b->GetComponent<ScaleAnimation>()) scale->AnimateSync(engine::Vector3::Zero(), BARREL_SCALE_SECONDS);
    co_await engine::WaitForSeconds{BARREL_SCALE_SECONDS};
    co_await RemoveAll(0);
}

void RotationManager::OnScreenTouch(const TouchAdapter& touch) {
    if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) {
        lastTouchPosition = engine::Vector3::Zero();
        return;
    }
    // A touch that begins only marks its place, wherever the last one lifted.
    if (touch.phase != TouchPhase::Began && !(lastTouchPosition == engine::Vector3::Zero()))
        Turn(TurnAngle({barrelPosition.x, barrelPosition.y}, {lastTouchPosition.x, lastTouchPosition.y},
                       {touch.screenPosition.x, touch.screenPosition.y}));
    lastTouchPosition = touch.screenPosition;
}

void RotationManager::Turn(float degrees) {
    if (engine::GameObject* b = barrel.Get()) {
        // Counter-clockwise on the screen is counter-clockwise seen from above, which about the
        // barrel's up axis is a negative angle in this left-handed world: the barrel goes with the finger.
        engine::Transform& t = b->transform();
        t.SetRotation(t.rotation() * engine::Quaternion::AngleAxis(-degrees, engine::Vector3::Up()));
    }
    degreesRotated = std::clamp(degreesRotated + 2 * degrees, 0.0f, MAX_DEGREES);
    HighlightTiles();
}

void RotationManager::HighlightTiles() {
    const float rows = LitRows(degreesRotated);
    bool lightsUp = false;
    for (const auto& ref : Lamps()) {
        const Collidable* tile = ref.Get();
        if (!tile) continue;
        for (const auto& p : tile->pixels) {
            PixelScript* pixel = p.Get();
            if (!pixel) continue;
            const bool on = rows > static_cast<float>(pixel->y);
            if (on == !IsDark(*pixel)) continue;
            if (on) lightsUp = true;
            pixel->state = on ? PixelState::TurningOn : PixelState::TurningOff;
        }
    }
    if (lightsUp) Audio().PlaySfx(Audio().sfxLightOn);
    if (rows == GRID_SIZE) Complete();
}

}  // namespace game
