/*
 * Runs a turret that aims and fires while touched, the coloured bullets it makes, and the enemies
 * that walk at a target. A touch flows from the turret's Update through turning the pivot to
 * FireBullet, which hands the current colour to the new bullet. The bullet ends itself by age or
 * on meeting a screen tile, whereas an enemy only reports what it meets and leaves the outcome to
 * its listeners. Bullets and enemies each set a flag as they start to go, so a second hit cannot
 * end them twice.
 */
#include "game/world/actors/blaster.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "game/screen/object_animations.h"
#include "game/world/actors/walkers.h"
#include "game/core/touch_adapter.h"

namespace game {

namespace {

// A renderer on the object itself wins over one on its children.
engine::ShapeRenderer* RendererOf(engine::GameObject& object) {
    if (auto* renderer = object.GetComponent<engine::ShapeRenderer>()) return renderer;
    return object.GetComponentInChildren<engine::ShapeRenderer>();
}

}  // namespace

const char* BulletColorWord(BulletColor color) { return color == BulletColor::Blue ? "blue" : "orange"; }

BulletColor OtherColor(BulletColor color) {
    return color == BulletColor::Blue ? BulletColor::Orange : BulletColor::Blue;
}

// The first match in list order wins. The result refers into the caller's list, so it must not
// outlive that list or a change to it.
const Material& MaterialFor(const std::vector<Material>& materials, BulletColor color, const std::string& owner) {
    for (const Material& m : materials)
        if (MaterialNameContains(m, BulletColorWord(color))) return m;
    throw std::invalid_argument(owner + " has no material whose name holds \"" + BulletColorWord(color) + "\"");
}

// ---- the turret ----

void Blaster::Start() {
    turretPosition = transform().position();
    if (const engine::Camera* camera = engine::Camera::Main(engine()))
        screenPosition = camera->WorldToScreenPoint(turretPosition);
    // A level plane at the turret's height, on which touches are later turned into aim points. It
    // is set once, so it does not follow a turret that moves.
    xyPlane = engine::Plane(engine::Vector3::Up(), turretPosition);
    bulletColor = BulletColor::Blue;
    isOn = startsOn;
}

void Blaster::Update() {
    if (!isOn) return;
    const TouchAdapter touch = GetTouchAdapter(*this);
    if (!touch.isTouched()) return;
    if (touch.phase == TouchPhase::Began) {
        auto* physics = engine().GetSystem<engine::PhysicsWorld>();
        const auto hit = physics ? physics->RaycastFromScreen({touch.screenPosition.x, touch.screenPosition.y})
                                 : std::nullopt;
        // Tapping the turret switches colour and then carries on below, so the shot fired by that
        // same touch already has the new colour.
        if (hit && hit->tag == BLASTER_TAG) {
            ChangeColor();
            UpdateIndicator();
        }
    }
    if (touch.phase == TouchPhase::Ended) {
        // Lifting re-arms the immediate first shot of the next touch.
        lastFiredAt = 0;
        return;
    }
    RotateBlasterPivot(touch.screenPosition);
    // Zero means no shot yet in this touch, so the first one goes out without waiting for the
    // interval.
    if (lastFiredAt == 0 || engine().time().time > lastFiredAt + TIME_BETWEEN_BULLETS) FireBullet();
}

void Blaster::RotateBlasterPivot(engine::Vector3 touchPoint) {
    engine::GameObject* turning = pivot.Get();
    const engine::Camera* camera = engine::Camera::Main(engine());
    if (!turning || !camera) return;
    const auto meets = engine::RayPlaneIntersection(camera->ScreenPointToRay({touchPoint.x, touchPoint.y}), xyPlane);
    // A view ray that never meets the plane leaves the pivot at its last angle.
    if (!meets) return;
    const engine::Vector3 v = *meets - transform().position();
    const float angle = std::atan2(v.x, v.z) * engine::RAD2DEG;  // from +z towards +x
    // The half turn points the pivot's local -z at the finger: a touch towards +x gives an angle
    // of 90 and a yaw of 270.
    turning->transform().SetRotation(engine::Quaternion::Euler(0, angle + 180, 0));
}

BlasterBullet* Blaster::FireBullet() {
    engine::GameObject* exit = barrel.Get();
    if (!exit) {
        engine::Log::Error("Blaster on " + name() + " has no barrel to fire from", "actors");
        return nullptr;
    }
    const engine::Vector3 from = exit->transform().position();
    engine::GameObject* made = engine().Instantiate(bulletTemplate, from);
    // Stamped before the result is checked, so a failed spawn also waits out the interval.
    lastFiredAt = engine().time().time;
    if (!made) return nullptr;
    auto* bullet = made->GetComponent<BlasterBullet>();
    if (!bullet) {
        engine::Log::Error("the bullet template \"" + bulletTemplate.name + "\" has no BlasterBullet", "actors");
        engine().Destroy(made);
        return nullptr;
    }
    // The shot follows the line from the turret's centre to the barrel, not the touch point, so
    // the pivot must be turned before firing.
    const engine::Vector3 direction = (from - transform().position()).Normalized();
    // Must be called on each new bullet: until then it neither has its colour nor ages.
    bullet->InitWithColor(bulletColor);
    if (auto* body = made->GetComponent<engine::Rigidbody>()) body->AddForce(direction * bulletForce);
    return bullet;
}

void Blaster::ChangeColor() {
    // With a fixed colour a tap on the turret changes nothing, and the indicator just gets the
    // same material again.
    if (!isColorFixed) bulletColor = OtherColor(bulletColor);
}

void Blaster::UpdateIndicator() {
    engine::GameObject* shown = indicator.Get();
    engine::ShapeRenderer* renderer = shown ? RendererOf(*shown) : nullptr;
    if (renderer) MaterialFor(materials, bulletColor, "Blaster on " + name()).ApplyTo(*renderer);
}

// ---- bullets ----

void BlasterBullet::InitWithColor(BulletColor color) {
    bulletColor = color;
    if (engine::ShapeRenderer* renderer = RendererOf(gameObject()))
        MaterialFor(materials, color, "BlasterBullet on " + name()).ApplyTo(*renderer);
    initAt = engine().time().time;
    isOn = true;
}

void BlasterBullet::Update() {
    if (isDestroying || !isOn) return;
    if (engine().time().time > initAt + SECONDS_TO_EXPIRE) StartRoutine(DestroyWithAnim(true));
}

engine::Routine BlasterBullet::DestroyWithAnim(bool isWithAnim) {
    if (isDestroying) co_return;
    // Set before the wait below, because expiry and contacts can still arrive while the bullet
    // shrinks.
    isDestroying = true;
    if (isWithAnim)
        if (auto* scale = GetComponent<ScaleAnimation>())
            co_await scale->Animate(engine::Vector3::Zero(), SCALE_OFF_DURATION);
    // Without a ScaleAnimation, or when none is asked for, the bullet goes at once.
    engine().Destroy(&gameObject());
}

void BlasterBullet::OnContactBegin(const Contact& contact) {
    const engine::GameObject* other = contact.other.Get();
    // Contact with anything but a screen tile leaves the bullet flying.
    if (isDestroying || !other || other->tag() != SCREEN_TILE_TAG) return;
    if (auto* body = GetComponent<engine::Rigidbody>()) {
        // Stops the bullet so that it shrinks where it hit instead of bouncing on.
        body->SetVelocity(engine::Vector3::Zero());
        body->SetAngularVelocity(engine::Vector3::Zero());
    }
    StartRoutine(DestroyWithAnim(true));
}

// ---- enemies ----

void BlasterEnemy::Init(engine::GameObject* target, float speed, BulletColor enemyColor) {
    moveToTarget = GetComponent<MoveToTarget>();
    color = enemyColor;
    // An enemy without a walker is still coloured and can still report contacts; it just gets no
    // target.
    if (MoveToTarget* walker = moveToTarget.Get()) {
        walker->target = target;
        walker->speed = speed;
    } else {
        engine::Log::Error("BlasterEnemy on " + name() + " has no MoveToTarget to walk with", "actors");
    }
    // Kept in the enemy because DestroyWithAnim later tints the explosion with its colour.
    material = MaterialFor(materials, color, "BlasterEnemy on " + name());
    if (engine::ShapeRenderer* renderer = RendererOf(gameObject())) material.ApplyTo(*renderer);
}

void BlasterEnemy::DestroyWithAnim(bool withAnim) {
    if (isDestroyed) return;
    // From here on Report stays silent, so listeners hear nothing more from an enemy on its way
    // out.
    isDestroyed = true;
    if (withAnim && explosionTemplate) {
        if (engine::GameObject* burst = engine().Instantiate(explosionTemplate, transform().position()))
            if (auto* particles = burst->GetComponentInChildren<engine::ParticleBurst>())
                particles->startColor = material.color;
    }
    engine().Destroy(&gameObject());
}

// Solid contacts and sensor entries both end up here, so listeners cannot tell which kind it was.
void BlasterEnemy::Report(const Contact& contact) {
    engine::GameObject* other = contact.other.Get();
    if (isDestroyed || !other || OnCollided.Count() == 0) return;
    OnCollided.Raise(gameObject(), *other);
}

void BlasterEnemy::OnContactBegin(const Contact& contact) { Report(contact); }

void BlasterEnemy::OnSensorEnter(const Contact& contact) { Report(contact); }

}  // namespace game
