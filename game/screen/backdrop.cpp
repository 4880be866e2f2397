#include "game/screen/backdrop.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/engine.h"

namespace game {

engine::Ref<BackdropLights> BackdropLights::instance;
engine::Ref<DirectionalLight> DirectionalLight::instance;

namespace {

struct SingleTouch {
    engine::Vector2 position;
    engine::TouchPhase phase;
};

// One finger, or mouse button 0 standing in for it; a press at (0, 0) reads as no touch.
std::optional<SingleTouch> SampleTouch(const engine::Input& input) {
    std::optional<SingleTouch> touch;
    if (!input.touches().empty()) {
        touch = SingleTouch{input.touches()[0].position, input.touches()[0].phase};
    } else if (input.GetMouseButtonDown(0)) {
        touch = SingleTouch{input.mousePosition(), engine::TouchPhase::Began};
    } else if (input.GetMouseButton(0)) {
        touch = SingleTouch{input.mousePosition(), engine::TouchPhase::Moved};
    } else if (input.GetMouseButtonUp(0)) {
        touch = SingleTouch{input.mousePosition(), engine::TouchPhase::Ended};
    }
    if (touch && touch->position == engine::Vector2{0, 0}) touch.reset();
    return touch;
}

// Distance along `ray` to the unit box of `object` (its shape renderer's box), if the ray meets it.
std::optional<float> RayMeetsBox(const engine::Ray& ray, const engine::GameObject& object) {
    const engine::Matrix4x4 toLocal = object.transform().WorldToLocal();
    const engine::Vector3 origin = toLocal.MultiplyPoint3x4(ray.origin);
    const engine::Vector3 direction = toLocal.MultiplyPoint3x4(ray.origin + ray.direction) - origin;
    float enter = 0, leave = std::numeric_limits<float>::max();
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(d[axis]) < 1e-9f) {
            if (o[axis] < -0.5f || o[axis] > 0.5f) return std::nullopt;
            continue;
        }
        float t0 = (-0.5f - o[axis]) / d[axis];
        float t1 = (0.5f - o[axis]) / d[axis];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return std::nullopt;
    }
    return enter;
}

}  // namespace

// ---- lights ----

void BackdropLights::Awake() {
    if (BackdropLights* first = instance.Get(); first && first != this) {
        // A later scene's copy: the first backdrop carries on.
        engine().Destroy(&gameObject());
        return;
    }
    instance = this;
    engine().DontDestroyOnLoad(&gameObject());
    if (auto* left = pointLightLeft.Get()) pointLightLeftStartPos = left->transform().position();
    if (auto* right = pointLightRight.Get()) pointLightRightStartPos = right->transform().position();
    // Counted from creation (the first scene's start), so the first slide
    // comes 10 to 15 seconds after the backdrop appears.
    lastLightMovedAt = engine().time().time;
    RecalculateNextMoveTime();
}

void BackdropLights::OnDestroy() {
    if (instance.Raw() == this) instance.Reset();
}

void BackdropLights::RecalculateNextMoveTime() {
    timeUntilNextMoveSeconds =
        engine().visualRandom().Range(LIGHT_MOVE_EVERY_X_SECONDS_MIN, LIGHT_MOVE_EVERY_X_SECONDS_MAX);
}

bool BackdropLights::IsDueLightMove() const {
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

void BackdropMenu::OnEnable() {}

void BackdropMenu::OnDestroy() {}

bool BackdropMenu::HitsMenuButton(engine::Vector2 screenPoint) const {
    engine::GameObject* button = menuButton.Get();
    if (!button || !button->activeInHierarchy() || button->tag() != MENU_BUTTON_TAG) return false;
    const engine::Camera* camera = engine::Camera::Main(engine());
    if (!camera) return false;
    return RayMeetsBox(camera->ScreenPointToRay(screenPoint), *button).has_value();
}

void BackdropMenu::Update() {
    if (isNavigating) return;
    const auto touch = SampleTouch(engine().input());
    if (!touch) return;
    if (!HitsMenuButton(touch->position) || touch->phase == engine::TouchPhase::Ended) {
        Release();
        return;
    }
    if (touch->phase == engine::TouchPhase::Began) {
        isMenuPressed = true;
        menuPressStartedAt = engine().time().time;
    }
    if (!isMenuPressed) return;
    const int heldSeconds = static_cast<int>(engine().time().time - menuPressStartedAt);
    const int left = COUNTDOWN_FROM - heldSeconds;
    if (left <= 0) {
        Release();
        isNavigating = true;
        RequestTitle();
    } else {
        SetCountdown(std::to_string(left));
    }
}

void BackdropMenu::Release() {
    isMenuPressed = false;
    menuPressStartedAt = 0;
    SetCountdown("");
}

void BackdropMenu::SetCountdown(const std::string& text) {
    if (auto* countdown = menuCountdown.Get()) countdown->text = text;
}

void BackdropMenu::RequestTitle() {}

void BackdropMenu::OnLevelStarted(const std::string&, bool isPlayableLevel) {
    isNavigating = false;
    SetCountdown("");
    if (auto* button = menuButton.Get()) button->SetActive(isPlayableLevel);
}

// ---- level label ----

void BackdropLevelLabel::OnEnable() {}

void BackdropLevelLabel::OnDestroy() {}

void BackdropLevelLabel::OnLevelStarted(int levelNumber, bool isPlayableLevel) {
    if (auto* label = levelLabel.Get()) label->text = isPlayableLevel ? "LEVEL " + std::to_string(levelNumber) : "";
}

// ---- scene light ----

void DirectionalLight::Awake() {
    instance = this;
    if (!light) light = GetComponent<engine::Light>();
}

engine::Routine DirectionalLight::ToIntensity(float toIntensity, float durationSeconds) {
    const engine::Ref<DirectionalLight> self(this);
    if (!light) co_return;
    const float from = light->intensity;
    float elapsed = 0;
    while (elapsed < durationSeconds) {
        if (!self || !light) co_return;
        const float t = engine::mathf::Clamp01(animationCurve.Evaluate(elapsed / durationSeconds));
        light->intensity = from + (toIntensity - from) * t;
        elapsed += static_cast<float>(engine().time().deltaTime);
        co_await engine::NextFrame{};
    }
    if (!self || !light) co_return;
    light->intensity = toIntensity;
    co_await engine::NextFrame{};
}

}  // namespace game
