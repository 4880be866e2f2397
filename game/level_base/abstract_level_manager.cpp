#include "game/level_base/abstract_level_manager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/components.h"
#include "game/core/app_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/event_manager.h"
#include "game/core/level_config_manager.h"
#include "game/screen/backdrop.h"
#include "game/screen/pixel_animations.h"
#include "game/screen/pixel_script.h"
#include "game/screen/screen_file_manager.h"
#include "game/screen/screen_script.h"
#include "game/screen/type_text.h"

namespace game {

namespace {
const std::string EMPTY;
}  // namespace

const std::string& AbstractLevelManager::SceneName() const {
    if (appManager && appManager->levelConfigManager && appManager->levelConfigManager->currentLevelConfig)
        return appManager->levelConfigManager->currentLevelConfig->SceneName;
    return EMPTY;
}

bool AbstractLevelManager::IsPlayableLevel() const { return IsPlayableSceneName(SceneName()); }

void AbstractLevelManager::Start() {
    // 1-2: the app root and this scene's script.
    appManager = AppManager::Instance.Get();
    if (!appManager) throw LevelContentError("the level of " + engine().activeSceneName() + " found no app root");
    appManager->levelConfigManager->ActivateLevelConfig();
    // 3: subscriptions.
    Subscribe();
    // 4-5: the transition in and the backdrop.
    DoTransitionIn(GetTransitionInDelay());
    if (BackdropLights* lights = BackdropLights::Instance.Get()) {
        lights->gameObject().SetActive(true);
        lights->isLightMoveOn = true;
    }
    // 6-8: announce the level and open the scene.
    const auto& flows = appManager->levelConfigManager->GetSceneFlows();
    const SceneFlow& flow = flows[FindSceneFlowIndex(flows, SceneName())];
    appManager->eventManager->StartLevel(SceneName(), flow, IsPlayableLevel());
    appManager->eventManager->CreateTrigger(TriggerType::OpenScene);
}

void AbstractLevelManager::Update() { durationSeconds += static_cast<float>(engine().time().deltaTime); }

void AbstractLevelManager::OnDestroy() { Unsubscribe(); }

void AbstractLevelManager::Subscribe() {
    if (subscribed || !appManager || !appManager->eventManager) return;
    auto* bus = appManager->eventManager;
    bus->OnScreenChangeRequested.Add(ScreenChangeRequested::Bind<&AbstractLevelManager::HandleScreenChange>(this));
    bus->OnActionStarted.Add(ActionStarted::Bind<&AbstractLevelManager::HandleAction>(this));
    bus->OnSceneChangeRequested.Add(SceneChangeRequested::Bind<&AbstractLevelManager::HandleSceneChange>(this));
    subscribed = true;
}

void AbstractLevelManager::Unsubscribe() {
    if (!subscribed) return;
    subscribed = false;
    // The app root may already be gone when the engine shuts down.
    AppManager* root = AppManager::Instance.Get();
    if (!root || root != appManager || !root->eventManager) return;
    auto* bus = root->eventManager;
    bus->OnScreenChangeRequested.Remove(ScreenChangeRequested::Bind<&AbstractLevelManager::HandleScreenChange>(this));
    bus->OnActionStarted.Remove(ActionStarted::Bind<&AbstractLevelManager::HandleAction>(this));
    bus->OnSceneChangeRequested.Remove(SceneChangeRequested::Bind<&AbstractLevelManager::HandleSceneChange>(this));
}

void AbstractLevelManager::HandleScreenChange(const ScreenChange& screenChange) {
    // The screens are on their way out: nothing more is drawn on them.
    if (isLeaving) return;
    // The lookup throws for a face with no image: the change is neither shown nor typed.
    const ScreenFile& face = appManager->screenFileManager->Get(screenChange.FaceType);
    if (faceScreen) faceScreen->Display(face);
    std::shared_ptr<ShownLine> cut = std::move(newestLine);
    newestLine = std::make_shared<ShownLine>(ShownLine{screenChange});
    StartRoutine(TypeScreenChange(newestLine));
    // A line cut short ends now, whether it was typing or still in its pause; its own routine
    // finds it finished when it wakes. After the new line started, so that what the cut line's
    // end action sets off comes after it.
    if (cut) FinishTyping(*cut);
}

engine::Routine AbstractLevelManager::TypeScreenChange(std::shared_ptr<ShownLine> line) {
    if (TypeText* text = typeText.Get()) {
        text->StopAnimation();
        co_await text->Animate(line->screenChange);
    }
    FinishTyping(*line);
}

void AbstractLevelManager::FinishTyping(ShownLine& line) {
    if (line.finished) return;
    line.finished = true;
    if (!appManager || !appManager->eventManager) return;
    appManager->eventManager->FinishScreenChangeTyping(line.screenChange);
    if (!line.screenChange.EndTypingAction.empty())
        appManager->eventManager->StartAction(line.screenChange.EndTypingAction);
}

bool AbstractLevelManager::BeginLeaving() {
    if (isLeaving) {
        engine::Log::Info("The scene is already being left");
        return false;
    }
    isLeaving = true;
    return true;
}

void AbstractLevelManager::OnActionStarted(const std::string& action) {
    if (action == "ShowLevel") {
        StartRoutine(ShowLevel());
    } else if (action == "DestroyLevel") {
        // Tear-down and the finish run once per scene: a second one would remove removed objects.
        if (isLevelDestroyed) return;
        isLevelDestroyed = true;
        if (IsPlayableLevel())
            appManager->eventManager->FinishLevel(SceneName(), static_cast<int32_t>(durationSeconds));
        BeforeDestroyLevel();
        StartRoutine(DestroyLevel());
    } else if (action.rfind("GoToNextScene", 0) == 0) {
        if (BeginLeaving()) StartRoutine(ChangeScene(GetNextScene()));
    }
}

std::string AbstractLevelManager::GetNextScene() { return appManager->levelConfigManager->GetNextScene(SceneName()); }

engine::Routine AbstractLevelManager::ChangeScene(std::string sceneName) {
    co_await DoTransitionOut();
    engine().LoadScene(sceneName);
}

void AbstractLevelManager::DoTransitionIn(float initialDelay) {
    const LevelConfig* config = appManager->levelConfigManager->currentLevelConfig;
    if (!config || config->TransitionIn != "AppearFromOffScreen") return;
    for (ScreenScript* screen : {faceScreen.Get(), textScreen.Get()}) {
        if (!screen) continue;
        for (const auto& pixel : screen->GetAllPixels())
            if (PixelScript* p = pixel.Get())
                if (auto* anim = p->GetComponent<PixelAppearAnimation>()) StartRoutine(anim->Animate(initialDelay));
    }
}

engine::Routine AbstractLevelManager::DoTransitionOut() {
    // Also when a level leaves by its own ChangeScene: a later request must not leave again.
    isLeaving = true;
    if (TypeText* text = typeText.Get()) text->Clear();
    const LevelConfig* config = appManager ? appManager->levelConfigManager->currentLevelConfig : nullptr;
    if (!config || config->TransitionOut != "WipeScreens") co_return;
    if (AudioManager* audio = AudioManager::Instance.Get()) audio->PlaySfx(audio->sfxWipeScreen);
    engine::Log::Info("wiping screens");
    double wait = 0;
    if (ScreenScript* face = faceScreen.Get()) {
        face->isScreenOn = false;
        const auto& pixels = face->GetAllPixels();
        for (const auto& pixel : pixels)
            if (PixelScript* p = pixel.Get())
                if (auto* anim = p->GetComponent<PixelWipeAnimation>()) StartRoutine(anim->Animate(WIPE_DELAY_BETWEEN_ROWS));
        if (!pixels.empty())
            if (PixelScript* last = pixels.back().Get()) wait = last->animDuration * 2.0 + 1.0;
    }
    if (TypeText* text = typeText.Get())
        if (auto* label = text->textLabel.Get()) label->SetEnabled(false);
    if (ScreenScript* screen = textScreen.Get())
        for (const auto& pixel : screen->GetAllPixels())
            if (PixelScript* p = pixel.Get())
                if (auto* anim = p->GetComponent<PixelWipeAnimation>()) StartRoutine(anim->Animate(WIPE_DELAY_BETWEEN_ROWS));
    if (wait > 0) co_await engine::WaitForSeconds{wait};
}

void AbstractLevelManager::SetPixelLightState(PixelScript* pixel, bool isOn) {
    if (pixel) pixel->state = isOn ? PixelState::TurningOn : PixelState::TurningOff;
}

engine::Routine AbstractLevelManager::MoveTo(engine::Ref<engine::GameObject> object, engine::Vector3 position,
                                             engine::AnimationCurve curve, float duration) {
    if (!object) co_return;
    engine::Vector3 start = object->transform().localPosition();
    float elapsed = 0;
    while (elapsed < duration) {
        float t = engine::mathf::Clamp01(curve.Evaluate(elapsed / duration));
        object->transform().SetLocalPosition(engine::Vector3::Lerp(start, position, t));
        co_await engine::NextFrame{};
        if (!object) co_return;
        elapsed += static_cast<float>(engine().time().deltaTime);
    }
    object->transform().SetLocalPosition(position);
}

engine::Routine AbstractLevelManager::RotateTo(engine::Ref<engine::GameObject> object, engine::Vector3 angle,
                                               engine::AnimationCurve curve, float duration) {
    if (!object) co_return;
    engine::Vector3 start = object->transform().eulerAngles();
    float elapsed = 0;
    while (elapsed < duration) {
        float t = engine::mathf::Clamp01(curve.Evaluate(elapsed / duration));
        // Plain per-component blend: 350 to 10 degrees runs back through 180, as designed.
        object->transform().SetEulerAngles(engine::Vector3::Lerp(start, angle, t));
        co_await engine::NextFrame{};
        if (!object) co_return;
        elapsed += static_cast<float>(engine().time().deltaTime);
    }
    object->transform().SetEulerAngles(angle);
}

}  // namespace game
