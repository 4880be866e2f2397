/*
 * Runs the parts of the game that outlast a single level: drifting point lights, a hold-to-leave
 * menu button and a level label, plus the fade of a scene's main light. The menu and the label are
 * driven by the level-started event of the app root's bus; each adds its handler once, remembers
 * that bus and takes the handler out on destruction. Touch input is polled every frame, and a
 * completed hold goes out through the same bus as a scene change request, after which the menu
 * stays deaf until a level start arrives. Light movements are routines that advance one step per
 * frame and test their references again after each wait.
 */
#include "game/screen/backdrop.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/core/touch_adapter.h"

namespace game {

engine::Ref<BackdropLights> BackdropLights::Instance;
engine::Ref<DirectionalLight> DirectionalLight::Instance;

namespace {

/// The app root's event bus, or null before the root exists (a scene started on its own).
EventManager* Events() {
    AppManager* app = AppManager::Instance;
    return app ? app->eventManager : nullptr;
}

}  // namespace

// ---- lights ----

void BackdropLights::Awake() {
    if (BackdropLights* first = Instance.Get(); first && first != this) {
        // A later scene's copy: the first backdrop carries on.
        engine().Destroy(&gameObject());
        // Leaves before Instance is written, so the surviving backdrop stays registered while this
        // copy is torn down.
        return;
    }
    Instance = this;
    engine().DontDestroyOnLoad(&gameObject());
    if (auto* left = pointLightLeft.Get()) pointLightLeftStartPos = left->transform().position();
    if (auto* right = pointLightRight.Get()) pointLightRightStartPos = right->transform().position();
    // Counted from creation (the first scene's start), so the first slide
    // comes 10 to 15 seconds after the backdrop appears.
    lastLightMovedAt = engine().time().time;
    RecalculateNextMoveTime();
}

void BackdropLights::OnDestroy() {
    // A discarded copy is destroyed too, and must not clear the reference to the backdrop that
    // stays.
    if (Instance.Raw() == this) Instance.Reset();
}

void BackdropLights::RecalculateNextMoveTime() {
    timeUntilNextMoveSeconds =
        engine().visualRandom().Range(LIGHT_MOVE_EVERY_X_SECONDS_MIN, LIGHT_MOVE_EVERY_X_SECONDS_MAX);
}

bool BackdropLights::IsDueLightMove() const {
    // The pause counts from the start of a slide, not its end. Its minimum of 10 s is longer than
    // the 5 s of travel, so a light is home again before the next slide is due.
    return isLightMoveOn && engine().time().time > lastLightMovedAt + timeUntilNextMoveSeconds;
}

void BackdropLights::Update() {
    if (!IsDueLightMove()) return;
    StartRoutine(MoveLight());
    RecalculateNextMoveTime();
}

engine::Routine BackdropLights::MoveLight() {
    lastLightMovedAt = engine().time().time;
    if (engine().visualRandom().Range(0, 2) == 1) {
        co_await MoveLightWithDetails(pointLightRight, pointLightRightStartPos,
                                      pointLightRightStartPos + engine::Vector3{0, 0, -LIGHT_TRAVEL_DISTANCE});
    } else {
        co_await MoveLightWithDetails(pointLightLeft, pointLightLeftStartPos,
                                      pointLightLeftStartPos + engine::Vector3{-LIGHT_TRAVEL_DISTANCE, 0, 0});
    }
}

engine::Routine BackdropLights::MoveLightWithDetails(engine::Ref<engine::Light> light, engine::Vector3 from,
                                                     engine::Vector3 to) {
    float timer = 0;
    // At 2.5 s, t is 0.5 and the light stands 50 of its 100 units out. The reference is tested on
    // every pass because the light may be destroyed between frames.
    while (timer <= LIGHT_TRAVEL_TIME_SECONDS) {
        if (!light) co_return;
        const float t = engine::mathf::Clamp01(timer / LIGHT_TRAVEL_TIME_SECONDS);
        light->transform().SetPosition(from + (to - from) * t);
        timer += static_cast<float>(engine().time().deltaTime);
        co_await engine::NextFrame{};
    }
    if (light) light->transform().SetPosition(from);
}

// ---- menu button ----

// Subscribed once, at the first enable after the app root exists (the start
// step tries again when the backdrop was enabled before the root); enabling
// the backdrop again for every level must not add the handler twice.
void BackdropMenu::Subscribe() {
    if (events) return;
    EventManager* bus = Events();
    // With no bus yet, events stays empty, which lets the next call try again.
    if (!bus) return;
    events = bus;
    bus->OnLevelStarted.Add(LevelStarted::Bind<&BackdropMenu::OnLevelStarted>(this));
}

void BackdropMenu::OnDestroy() {
    if (EventManager* bus = events.Get()) bus->OnLevelStarted.Remove(LevelStarted::Bind<&BackdropMenu::OnLevelStarted>(this));
}

bool BackdropMenu::HitsMenuButton(engine::Vector2 screenPoint) const {
    auto* physics = engine().GetSystem<engine::PhysicsWorld>();
    if (!physics) return false;
    const auto hit = physics->RaycastFromScreen(screenPoint);
    return hit && hit->tag == MENU_BUTTON_TAG;
}

void BackdropMenu::Update() {
    // Stops a finger still resting on the button from asking for the title a second time.
    if (isNavigating) return;
    const TouchAdapter touch = GetTouchAdapter(*this);
    if (!touch.isTouched()) {
        // The finger went without a lift we saw: the hold cannot go on.
        if (isMenuPressed) Release();
        return;
    }
    // A cancelled touch (the window lost focus) ends the hold like a lift.
    if (!HitsMenuButton({touch.screenPosition.x, touch.screenPosition.y}) || touch.phase == TouchPhase::Ended ||
        touch.phase == TouchPhase::Canceled) {
        Release();
        return;
    }
    // Only a touch that begins on the button starts a hold. A finger that slides onto it, or
    // slides off and back, has to be lifted and put down again.
    if (touch.phase == TouchPhase::Began) {
        isMenuPressed = true;
        menuPressStartedAt = engine().time().time;
    }
    if (!isMenuPressed) return;
    // The cast drops the fraction: 0.4 s held shows 3, 1.2 s shows 2, 2.9 s shows 1, and at 3 s
    // nothing is left and the title is requested.
    const int heldSeconds = static_cast<int>(engine().time().time - menuPressStartedAt);
    const int left = COUNTDOWN_FROM - heldSeconds;
    if (left <= 0) {
        Release();
        isNavigating = true;
        RequestTitle();
    } else {
        SetCountdown(std::to_string(left));
        // Uses the unrounded time, so the bar grows smoothly between the countdown's whole
        // numbers: at 1.5 s it is half full while the text reads 2.
        SetFill(static_cast<float>((engine().time().time - menuPressStartedAt) / COUNTDOWN_FROM));
    }
}

void BackdropMenu::SetFill(float fraction) {
    engine::ShapeRenderer* fill = menuFill.Get();
    if (!fill) return;
    engine::Transform& t = fill->transform();
    // The full size, place and opacity must be read before the first change below; read later,
    // they would be those of a partly filled bar.
    if (!fillScale) {
        fillScale = t.localScale();
        fillPosition = t.localPosition();
        fillAlpha = fill->color.a;
    }
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    // Grows from the bar's left end: its middle moves right by half of what it has still to grow.
    t.SetLocalScale({fillScale->x * fraction, fillScale->y, fillScale->z});
    // For a bar 4 wide centred on 0, a fraction of 0.25 gives width 1 and a middle at -1.5, so the
    // left end stays at -2.
    t.SetLocalPosition({fillPosition->x - fillScale->x * (1 - fraction) * 0.5f, fillPosition->y, fillPosition->z});
    fill->color.a = fraction > 0 ? fillAlpha : 0;
}

void BackdropMenu::Release() {
    isMenuPressed = false;
    menuPressStartedAt = 0;
    SetCountdown("");
    SetFill(0);
}

void BackdropMenu::SetCountdown(const std::string& text) {
    if (auto* countdown = menuCountdown.Get()) countdown->text = text;
}

void BackdropMenu::RequestTitle() {
    if (EventManager* bus = Events()) {
        bus->RequestSceneChange(TITLE_SCREEN);
    } else {
        engine::Log::Warning("Menu button held but there is no app root to change the scene", "backdrop");
    }
}

void BackdropMenu::OnLevelStarted(const std::string&, const SceneFlow&, bool isPlayableLevel) {
    // The one place that lets the menu take input again after a completed hold.
    isNavigating = false;
    SetCountdown("");
    SetFill(0);
    if (auto* button = menuButton.Get()) button->SetActive(isPlayableLevel);
}

// ---- level label ----

void BackdropLevelLabel::Subscribe() {
    if (events) return;
    EventManager* bus = Events();
    if (!bus) return;
    events = bus;
    bus->OnLevelStarted.Add(LevelStarted::Bind<&BackdropLevelLabel::OnLevelStarted>(this));
}

void BackdropLevelLabel::OnDestroy() {
    // Uses the remembered bus, not a fresh lookup, so the handler is removed from where it was
    // added; nothing happens if there was no subscription.
    if (EventManager* bus = events.Get())
        bus->OnLevelStarted.Remove(LevelStarted::Bind<&BackdropLevelLabel::OnLevelStarted>(this));
}

void BackdropLevelLabel::OnLevelStarted(const std::string&, const SceneFlow& sceneFlow, bool isPlayableLevel) {
    if (auto* label = levelLabel.Get())
        label->text = isPlayableLevel ? "LEVEL " + std::to_string(sceneFlow.GetLevelNumber()) : "";
}

// ---- scene light ----

void DirectionalLight::Awake() {
    Instance = this;
    if (!light) light = GetComponent<engine::Light>();
}

engine::Routine DirectionalLight::ToIntensity(float toIntensity, float durationSeconds) {
    // The routine may outlive this component, so after each wait self has to be tested before
    // light, which is a member and cannot be read once the component is gone.
    const engine::Ref<DirectionalLight> self(this);
    if (!light) co_return;
    const float from = light->intensity;
    float elapsed = 0;
    // A duration of zero skips the loop, and with it the division, and goes straight to the
    // target.
    while (elapsed < durationSeconds) {
        if (!self || !light) co_return;
        // Clamped so that a curve overshooting 0 to 1 cannot push the intensity past either end.
        // From 1 to 0.2, a curve value of 0.5 gives 0.6.
        const float t = engine::mathf::Clamp01(animationCurve.Evaluate(elapsed / durationSeconds));
        light->intensity = from + (toIntensity - from) * t;
        elapsed += static_cast<float>(engine().time().deltaTime);
        co_await engine::NextFrame{};
    }
    if (!self || !light) co_return;
    // Lands exactly on the target, whatever the curve gave on the last pass.
    light->intensity = toIntensity;
    co_await engine::NextFrame{};
}

}  // namespace game
