#pragma once
// The backdrop behind every level: two point lights that now and then slide
// across the scene, the level-number label and the menu button that leads
// back to the title when held. It lives from the first scene to the end of
// the run. The scene's main light, whose brightness levels may animate, is
// here too.

#include <functional>
#include <optional>
#include <string>

#include "engine/core/curve.h"
#include "engine/core/fields.h"
#include "engine/core/input.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/render/components.h"
#include "game/core/level_content.h"

namespace game {

class EventManager;

/// The backdrop root's first component: a later copy of the backdrop removes
/// itself here, before its other components set anything up.
class BackdropLights : public engine::Component {
public:
    static constexpr float LIGHT_TRAVEL_DISTANCE = 100;
    static constexpr float LIGHT_TRAVEL_TIME_SECONDS = 5;
    static constexpr float LIGHT_MOVE_EVERY_X_SECONDS_MIN = 10;
    static constexpr float LIGHT_MOVE_EVERY_X_SECONDS_MAX = 15;

    /// The one backdrop of the run; empty before the first is created and after it dies.
    static engine::Ref<BackdropLights> Instance;

    engine::Ref<engine::Light> pointLightLeft;
    engine::Ref<engine::Light> pointLightRight;
    /// Slides happen only while true; each level start sets it.
    bool isLightMoveOn = false;
    engine::Vector3 pointLightLeftStartPos;
    engine::Vector3 pointLightRightStartPos;
    /// Game-clock seconds at the start of the latest slide.
    double lastLightMovedAt = 0;
    float timeUntilNextMoveSeconds = 0;

    static void Reflect(engine::FieldList<BackdropLights>& f) {
        f("pointLightLeft", &BackdropLights::pointLightLeft)("pointLightRight", &BackdropLights::pointLightRight)(
            "isLightMoveOn", &BackdropLights::isLightMoveOn);
    }

    /// Routine: one slide of one light, picked at random.
    engine::Routine MoveLight();
    /// Routine: slides `light` from `from` to `to` over 5 s, then puts it back at `from`.
    engine::Routine MoveLightWithDetails(engine::Ref<engine::Light> light, engine::Vector3 from, engine::Vector3 to);
    /// True when slides are on and the pause since the last slide has passed.
    bool IsDueLightMove() const;
    /// Draws a new pause in [10, 15] seconds.
    void RecalculateNextMoveTime();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
};

/// The menu button: held for three seconds it asks for the title scene.
class BackdropMenu : public engine::Component {
public:
    static constexpr int COUNTDOWN_FROM = 3;
    static constexpr const char* TITLE_SCREEN = "_TitleScreen";
    static constexpr const char* MENU_BUTTON_TAG = "MenuButton";

    engine::Ref<engine::GameObject> menuButton;
    engine::Ref<engine::TextMesh> menuCountdown;
    /// A bar across the button's face that fills from its left edge as the hold goes on, so a player
    /// sees that holding works; optional. Its scene width and colour are the full bar's.
    engine::Ref<engine::ShapeRenderer> menuFill;
    /// Game-clock seconds when the current hold began; 0 when not held.
    double menuPressStartedAt = 0;
    bool isMenuPressed = false;
    /// The title has been asked for; input is ignored until the next level starts.
    bool isNavigating = false;

    static void Reflect(engine::FieldList<BackdropMenu>& f) {
        f("menuButton", &BackdropMenu::menuButton)("menuCountdown", &BackdropMenu::menuCountdown)(
            "menuFill", &BackdropMenu::menuFill);
    }

    /// Level-started handler: resets the menu; the button shows only on playable levels.
    void OnLevelStarted(const std::string& name, const SceneFlow& sceneFlow, bool isPlayableLevel);

    /// Whether the ray from the main camera through `screenPoint` first meets an object tagged "MenuButton".
    bool HitsMenuButton(engine::Vector2 screenPoint) const;

protected:
    void OnEnable() override { Subscribe(); }
    void Start() override {
        Subscribe();
        SetFill(0);
    }
    void OnDestroy() override;
    void Update() override;

private:
    void Subscribe();
    void Release();
    /// Shows the hold `fraction` (0 to 1) done on the fill bar; 0 hides it.
    void SetFill(float fraction);
    /// The fill bar's scene width, place and opacity, read when it is first shown.
    std::optional<engine::Vector3> fillScale, fillPosition;
    float fillAlpha = 1;
    void SetCountdown(const std::string& text);
    void RequestTitle();

    engine::Ref<EventManager> events;  // where the handler was added, to take it out again
};

/// The "LEVEL n" label.
class BackdropLevelLabel : public engine::Component {
public:
    engine::Ref<engine::TextMesh> levelLabel;

    static void Reflect(engine::FieldList<BackdropLevelLabel>& f) { f("levelLabel", &BackdropLevelLabel::levelLabel); }

    /// Level-started handler: "LEVEL n" on playable levels, nothing on menus and story scenes.
    void OnLevelStarted(const std::string& name, const SceneFlow& sceneFlow, bool isPlayableLevel);

protected:
    void OnEnable() override { Subscribe(); }
    void Start() override { Subscribe(); }
    void OnDestroy() override;

private:
    void Subscribe();

    engine::Ref<EventManager> events;
};

/// The scene's main light, whose brightness levels animate.
class DirectionalLight : public engine::Component {
public:
    /// The latest created.
    static engine::Ref<DirectionalLight> Instance;

    engine::AnimationCurve animationCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    engine::Ref<engine::Light> light;

    static void Reflect(engine::FieldList<DirectionalLight>& f) {
        f("animationCurve", &DirectionalLight::animationCurve);
    }

    /// Routine: brings the light's intensity to `toIntensity` over `durationSeconds` along the curve.
    engine::Routine ToIntensity(float toIntensity, float durationSeconds);

protected:
    void Awake() override;
};

}  // namespace game
