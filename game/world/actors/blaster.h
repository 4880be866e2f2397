#pragma once
// The blaster: a turret that turns towards the finger and fires a stream of
// coloured bullets while the screen is held (a tap on the turret switches the
// colour), the bullets, and the coloured enemies that walk at it. Levels
// decide what a hit means; these pieces only report and remove themselves.
//
// Lifetime. Bullets and enemies remove their own objects (a bullet after its
// time or on the floor, an enemy whose walker fell off the world), so levels
// hold them through engine::Ref. Destroying is guarded: a bullet or an enemy
// that two contacts of one physics step ask to destroy goes once, with one
// explosion, and an enemy on its way out reports no more contacts.

#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/core/event_manager.h"
#include "game/world/actors/material.h"

namespace game {

class MoveToTarget;
class BlasterBullet;

enum class BulletColor { Blue = 0, Orange = 1 };

/// The word a colour's materials carry in their names: "blue" or "orange".
const char* BulletColorWord(BulletColor color);
/// The other colour.
BulletColor OtherColor(BulletColor color);
/// The first material of `materials` that belongs to `color`. Throws std::invalid_argument when
/// there is none (a template must hold one for each colour).
const Material& MaterialFor(const std::vector<Material>& materials, BulletColor color, const std::string& owner);

class Blaster : public engine::Component {
public:
    /// Not applied: the turret turns freely.
    static constexpr float MIN_ANGLE = -180;
    static constexpr float MAX_ANGLE = -90;
    /// Seconds between two shots while the screen is held.
    static constexpr double TIME_BETWEEN_BULLETS = 0.15;
    /// Tag of the turret's collider: a touch that begins on it switches the colour.
    static constexpr const char* BLASTER_TAG = "Blaster";

    /// The part that turns.
    engine::Ref<engine::GameObject> pivot;
    /// The part whose look shows the current colour.
    engine::Ref<engine::GameObject> indicator;
    /// Where bullets leave.
    engine::Ref<engine::GameObject> barrel;
    /// A bullet: a BlasterBullet, a Rigidbody and a ScaleAnimation.
    engine::Prefab bulletTemplate;
    /// One per colour, found by name.
    std::vector<Material> materials;
    /// Taps on the turret keep the colour (the indicator is still refreshed).
    bool isColorFixed = false;
    /// Newtons given to each bullet for one physics step.
    float bulletForce = 500;
    /// The turret reacts to touches; levels switch it.
    bool isOn = true;
    /// Whether the turret reacts from its start on: a level that grows the turret in first
    /// keeps it off (false) and switches it on once it is there.
    bool startsOn = true;

    static void Reflect(engine::FieldList<Blaster>& f) {
        f("pivot", &Blaster::pivot)("indicator", &Blaster::indicator)("barrel", &Blaster::barrel)(
            "bulletTemplate", &Blaster::bulletTemplate)("materials", &Blaster::materials)(
            "isColorFixed", &Blaster::isColorFixed)("bulletForce", &Blaster::bulletForce)("isOn", &Blaster::isOn)("startsOn", &Blaster::startsOn);
    }

    /// Makes a bullet at the barrel in the current colour and pushes it out along the barrel.
    /// Returns it, or nullptr when the template could not be made.
    BlasterBullet* FireBullet();
    /// Turns the pivot towards the point of the turret's plane under a screen position (pixels);
    /// keeps its rotation when that ray misses the plane.
    void RotateBlasterPivot(engine::Vector3 touchPoint);
    /// The current colour.
    BulletColor GetColor() const { return bulletColor; }
    /// Game time of the last shot; 0 when the next shot goes at once.
    double LastFiredAt() const { return lastFiredAt; }

protected:
    void Start() override;
    void Update() override;

private:
    void ChangeColor();
    void UpdateIndicator();

    engine::Vector3 screenPosition{};
    engine::Vector3 turretPosition{};
    engine::Plane xyPlane;
    BulletColor bulletColor = BulletColor::Blue;
    double lastFiredAt = 0;
};

class BlasterBullet : public engine::Component {
public:
    /// Seconds of the shrink before a bullet disappears.
    static constexpr float SCALE_OFF_DURATION = 0.2f;
    /// A bullet's lifetime in seconds.
    static constexpr double SECONDS_TO_EXPIRE = 5;
    /// Tag of the ground's pixels: a bullet that touches one stops and goes.
    static constexpr const char* SCREEN_TILE_TAG = "ScreenTile";

    /// One per colour, found by name.
    std::vector<Material> materials;
    /// The bullet has been fired.
    bool isOn = false;

    static void Reflect(engine::FieldList<BlasterBullet>& f) { f("materials", &BlasterBullet::materials); }

    /// Takes the colour and its look, and starts the bullet's life now.
    void InitWithColor(BulletColor color);
    BulletColor GetColor() const { return bulletColor; }
    /// Routine: shrinks the bullet over 0.2 s (with `isWithAnim`), then destroys its object.
    /// A second call while the first runs does nothing.
    engine::Routine DestroyWithAnim(bool isWithAnim);
    /// Its destruction has begun: levels count no hit by it any more.
    bool IsDestroying() const { return isDestroying; }

    void OnContactBegin(const Contact& contact) override;

protected:
    void Update() override;

private:
    BulletColor bulletColor = BulletColor::Blue;
    double initAt = 0;
    bool isDestroying = false;
};

/// Subscriber of BlasterEnemy::OnCollided: the enemy's object and the other object.
using EnemyCollided = EventHandler<engine::GameObject&, engine::GameObject&>;

/// A coloured cube that walks at a target (with the MoveToTarget on its object) and reports every
/// contact; it bursts in its colour when destroyed with the animation.
class BlasterEnemy : public engine::Component {
public:
    /// Raised for every solid contact and every sensor entry, until the enemy is destroyed.
    Event<EnemyCollided> OnCollided;
    /// One per colour, found by name.
    std::vector<Material> materials;
    /// A particle burst.
    engine::Prefab explosionTemplate;

    static void Reflect(engine::FieldList<BlasterEnemy>& f) {
        f("materials", &BlasterEnemy::materials)("explosionTemplate", &BlasterEnemy::explosionTemplate);
    }

    /// Sends the enemy walking at `target` at `speed` units per second, in `color`.
    void Init(engine::GameObject* target, float speed, BulletColor color);
    BulletColor GetColor() const { return color; }
    /// Removes the enemy at once; with `withAnim`, an explosion in its colour is left where it was.
    /// Does nothing for an enemy already destroyed.
    void DestroyWithAnim(bool withAnim);
    /// Its destruction has begun (or it is gone).
    bool IsDestroyed() const { return isDestroyed; }

    void OnContactBegin(const Contact& contact) override;
    void OnSensorEnter(const Contact& contact) override;

private:
    void Report(const Contact& contact);

    engine::Ref<MoveToTarget> moveToTarget;
    BulletColor color = BulletColor::Blue;
    Material material;
    bool isDestroyed = false;
};

}  // namespace game

template <>
struct engine::EnumNames<game::BulletColor> {
    static std::vector<std::pair<game::BulletColor, const char*>> Names() {
        return {{game::BulletColor::Blue, "Blue"}, {game::BulletColor::Orange, "Orange"}};
    }
};
