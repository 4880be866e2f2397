#include "game/level_base/abstract_level_manager.h"

#include <algorithm>
#include <stdexcept>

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
    ListenToOutOfBounds(true);
    // 4-5: the transition in and the backdrop.
    DoTransitionIn(GetTransitionInDelay());
    if (BackdropLights* lights = BackdropLights::Instance.Get()) {
        lights->gameObject().SetActive(true);
        lights->isLightMoveOn = true;
    }
    // 6-8: announce the level and open the scene.
    // A scene outside the order (the makers' scenes, reached with --scene) is announced as a menu
    // would be: no number, no record.
    const auto& flows = appManager->levelConfigManager->GetSceneFlows();
    const bool ordered = std::any_of(flows.begin(), flows.end(), [&](const SceneFlow& f) { return f.Scene == SceneName(); });
    SceneFlow outside;
    outside.Scene = SceneName();
    outside.IsMenuLevel = true;
    const SceneFlow& flow = ordered || IsPlayableLevel() ? flows[FindSceneFlowIndex(flows, SceneName())] : outside;
    appManager->eventManager->StartLevel(SceneName(), flow, IsPlayableLevel());
    appManager->eventManager->CreateTrigger(TriggerType::OpenScene);
    // Its script's lines for a mouse take the place of the opening ones before the first is typed.
    if (HasMouseOpening() && engine().input().mouseIsTheFinger()) Raise(PLAYED_WITH_MOUSE);
}

void AbstractLevelManager::Update() { durationSeconds += static_cast<float>(engine().time().deltaTime); }

void AbstractLevelManager::OnDestroy() {
    ListenToOutOfBounds(false);
    Unsubscribe();
}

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
    StartRoutine(TypeScreenChange(newestLine), TYPING_ROUTINE);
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
        StartRoutine(BuildLevel(), BUILDING_ROUTINE);
    } else if (action == "DestroyLevel") {
        // Tear-down and the finish run once per scene: a second one would remove removed objects.
        if (isLevelDestroyed) return;
        isLevelDestroyed = true;
        if (IsPlayableLevel())
            appManager->eventManager->FinishLevel(SceneName(), static_cast<int32_t>(durationSeconds));
        ListenToOutOfBounds(false);
        BeforeDestroyLevel();
        StartRoutine(TearDownLevel(), TEARING_DOWN_ROUTINE);
    } else if (action.rfind("GoToNextScene", 0) == 0) {
        if (BeginLeaving()) StartRoutine(ChangeScene(GetNextScene()), LEAVING_ROUTINE);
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
    transitionInRoutines.clear();
    transitionInDueAt = engine().time().time + initialDelay;
    for (ScreenScript* screen : {faceScreen.Get(), textScreen.Get()}) {
        if (!screen) continue;
        for (const auto& pixel : screen->GetAllPixels())
            if (PixelScript* p = pixel.Get())
                if (auto* anim = p->GetComponent<PixelAppearAnimation>())
                    transitionInRoutines.push_back(StartRoutine(anim->Animate(initialDelay)));
    }
}

void AbstractLevelManager::HurryTransitionIn() {
    if (transitionInRoutines.empty() || engine().time().time >= transitionInDueAt) return;
    // Every pixel is still parked off screen, so starting over from there shows no jump.
    for (const auto& routine : transitionInRoutines) StopRoutine(routine);
    for (ScreenScript* screen : {faceScreen.Get(), textScreen.Get()}) {
        if (!screen) continue;
        for (const auto& pixel : screen->GetAllPixels())
            if (PixelScript* p = pixel.Get())
                if (auto* anim = p->GetComponent<PixelAppearAnimation>())
                    anim->transform().SetPosition(anim->originalPosition);
    }
    DoTransitionIn(0);
}

// The pixels' wipes are part of leaving: a listing of the level's routines names them so.
constexpr const char* WIPING_ROUTINE = "leaving the scene: a pixel wipes";

engine::Routine AbstractLevelManager::DoTransitionOut(bool staysInScene) {
    // Also when a level leaves by its own ChangeScene: a later request must not leave again.
    if (!staysInScene) isLeaving = true;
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
                if (auto* anim = p->GetComponent<PixelWipeAnimation>()) StartRoutine(anim->Animate(WIPE_DELAY_BETWEEN_ROWS), WIPING_ROUTINE);
        if (!pixels.empty())
            if (PixelScript* last = pixels.back().Get()) wait = last->animDuration * 2.0 + 1.0;
    }
    if (TypeText* text = typeText.Get())
        if (auto* label = text->textLabel.Get()) label->SetEnabled(false);
    if (ScreenScript* screen = textScreen.Get())
        for (const auto& pixel : screen->GetAllPixels())
            if (PixelScript* p = pixel.Get())
                if (auto* anim = p->GetComponent<PixelWipeAnimation>()) StartRoutine(anim->Animate(WIPE_DELAY_BETWEEN_ROWS), WIPING_ROUTINE);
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

namespace game {

// ---- the frame ----

void AbstractLevelManager::CheckSetUp(const engine::SetUpCheck& check) {
    auto take = [&](auto& ref, const char* path, const char* field) {
        using Target = std::remove_reference_t<decltype(*ref.Get())>;
        if (ref) return;
        engine::GameObject* object = check.FindObject(path);
        if (Target* found = object ? object->GetComponent<Target>() : nullptr) {
            ref = found;
            return;
        }
        check.Fail(field, std::string("the level needs its ") + field + ": the scene sets none and has no \"" +
                              path + "\" with one");
    };
    take(faceScreen, FRAME_FACE_SCREEN, "FaceScreen");
    take(textScreen, FRAME_TEXT_SCREEN, "TextScreen");
    take(typeText, FRAME_TYPED_TEXT, "TypeText");
    take(groundManager, FRAME_GROUND, "GroundManager");
}

AudioManager& AbstractLevelManager::Audio() const {
    AudioManager* audio = AudioManager::Instance.Get();
    if (!audio) throw LevelContentError(name() + ": the level found no audio manager on the app root");
    return *audio;
}

// ---- what the level lays out ----

namespace {

GroundManager& RequireGround(const engine::Ref<GroundManager>& ground, const std::string& level) {
    if (GroundManager* g = ground.Get()) return *g;
    throw LevelContentError(level + ": the level's ground is gone");
}

bool IsDark(const PixelScript& pixel) {
    return pixel.state == PixelState::Off || pixel.state == PixelState::TurningOff;
}

template <class Tile>
bool IsLit(const Tile& tile) {
    return std::none_of(tile.pixels.begin(), tile.pixels.end(), [](const engine::Ref<PixelScript>& ref) {
        const PixelScript* pixel = ref.Get();
        return pixel && IsDark(*pixel);
    });
}

}  // namespace

Touchable* AbstractLevelManager::AddTile(const TileDef& def) {
    TouchableOptions options;
    options.tileTemplate = def.tileTemplate;
    options.offColor = def.offColor;
    options.onColor = def.onColor;
    options.isScaledManually = def.isScaledManually;
    options.colliderScaleMultiplier = def.colliderScaleMultiplier;
    options.sound = def.sound;
    const CellRect& c = def.cells;
    Touchable* tile = RequireGround(groundManager, name()).CreateTouchable(def.id, c.fromX, c.fromY, c.toX, c.toY, options);
    tile->OnTouched.Add(Touched::Bind<&AbstractLevelManager::HandleTouched>(this));
    tiles.emplace_back(tile);
    made.emplace_back(&tile->gameObject());
    return tile;
}

Button* AbstractLevelManager::AddButton(const ButtonDef& def) {
    const CellRect& c = def.cells;
    Button* button =
        RequireGround(groundManager, name()).CreateButton(def.id, def.label, c.fromX, c.fromY, c.toX, c.toY, def.color);
    if (def.sound) button->ChooseSound(*def.sound);
    if (def.fontSize) button->SetFontSize(*def.fontSize);
    button->OnTouched.Add(Touched::Bind<&AbstractLevelManager::HandleTouched>(this));
    buttons.emplace_back(button);
    made.emplace_back(&button->gameObject());
    return button;
}

Collidable* AbstractLevelManager::AddLamp(const LampDef& def) {
    CollidableOptions options;
    options.tileTemplate = def.tileTemplate;
    options.offColor = def.offColor;
    options.onColor = def.onColor;
    options.isOutline = def.isOutline;
    options.isTrigger = def.isTrigger;
    options.isScaledManually = def.isScaledManually;
    options.sound = def.sound;
    const CellRect& c = def.cells;
    Collidable* lamp =
        RequireGround(groundManager, name()).CreateCollidable(def.id, c.fromX, c.fromY, c.toX, c.toY, options);
    lamp->tag = def.tag;
    lamp->OnCollided.Add(Collided::Bind<&AbstractLevelManager::HandleCollided>(this));
    lamps.emplace_back(lamp);
    made.emplace_back(&lamp->gameObject());
    return lamp;
}

void AbstractLevelManager::Own(engine::GameObject& object) { made.emplace_back(&object); }

void AbstractLevelManager::Remove(Touchable& tile, float shrinkSeconds) {
    tile.OnTouched.Remove(Touched::Bind<&AbstractLevelManager::HandleTouched>(this));
    std::erase_if(made, [&](const engine::Ref<engine::GameObject>& o) { return o.Raw() == &tile.gameObject(); });
    std::erase_if(tiles, [&](const engine::Ref<Touchable>& t) { return t.Raw() == &tile; });
    std::erase_if(buttons, [&](const engine::Ref<Button>& b) { return b.Raw() == &tile; });
    if (GroundManager* ground = Ground()) ground->RemoveTile(tile, shrinkSeconds);
}

void AbstractLevelManager::Remove(Collidable& lamp, float shrinkSeconds) {
    lamp.OnCollided.Remove(Collided::Bind<&AbstractLevelManager::HandleCollided>(this));
    std::erase_if(made, [&](const engine::Ref<engine::GameObject>& o) { return o.Raw() == &lamp.gameObject(); });
    std::erase_if(lamps, [&](const engine::Ref<Collidable>& l) { return l.Raw() == &lamp; });
    if (GroundManager* ground = Ground()) ground->RemoveTile(lamp, shrinkSeconds);
}

engine::Routine AbstractLevelManager::RemoveAll(float delaySeconds, float shrinkSeconds) {
    // A copy: Remove takes each piece off the list. What is made meanwhile stays for later.
    const std::vector<engine::Ref<engine::GameObject>> pieces = made;
    for (const auto& ref : pieces) {
        if (delaySeconds > 0) co_await engine::WaitForSeconds{delaySeconds};
        engine::GameObject* object = ref.Get();
        if (!object) continue;
        if (auto* tile = object->GetComponent<Touchable>())
            Remove(*tile, shrinkSeconds);
        else if (auto* lamp = object->GetComponent<Collidable>())
            Remove(*lamp, shrinkSeconds);
        else {
            std::erase_if(made, [&](const engine::Ref<engine::GameObject>& o) { return o.Raw() == object; });
            engine().Destroy(object);
        }
    }
}

engine::Routine AbstractLevelManager::RemoveButtonsFlat(float delaySeconds) {
    for (const auto& ref : std::vector(buttons)) {
        co_await engine::WaitForSeconds{delaySeconds};
        Button* button = ref.Get();
        if (!button) continue;
        if (GroundManager* ground = Ground())
            for (const auto& pixel : button->pixels)
                if (pixel) ground->TurnPixelOff(*pixel);
        Remove(*button);
    }
}

engine::Routine AbstractLevelManager::DestroyLevel() { return RemoveAll(); }

bool AbstractLevelManager::AllLit() const {
    if (tiles.empty() && lamps.empty()) return false;
    // Asked at every contact of the ball levels: the first dark one answers.
    for (const auto& ref : tiles)
        if (const Touchable* tile = ref.Get(); !tile || !IsLit(*tile)) return false;
    for (const auto& ref : lamps)
        if (const Collidable* lamp = ref.Get(); !lamp || !IsLit(*lamp)) return false;
    return true;
}

int AbstractLevelManager::LitCount() const {
    int lit = 0;
    for (const auto& ref : tiles)
        if (const Touchable* tile = ref.Get(); tile && IsLit(*tile)) ++lit;
    for (const auto& ref : lamps)
        if (const Collidable* lamp = ref.Get(); lamp && IsLit(*lamp)) ++lit;
    return lit;
}

// ---- touches ----

void AbstractLevelManager::HandleTouched(Touchable& tile, int touchId, TouchPhase phase, PixelScript& pixel) {
    if (isComplete && !HearsPlayAfterWin()) return;
    OnTouch(tile, touchId, phase, pixel);
    if (phase == TouchPhase::Began) OnTap(tile);
}

void AbstractLevelManager::HandleCollided(Collidable& lamp, PixelScript& pixel, engine::GameObject& by) {
    if (isComplete && !HearsPlayAfterWin()) return;
    OnLampHit(lamp, pixel, by);
}

// ---- the zone below the ground ----

void AbstractLevelManager::ListenToOutOfBounds(bool listen) {
    if (listen) {
        if (heardZone || !outOfBounds) return;
        heardZone = outOfBounds;
        heardZone->OnGoneOutOfBounds.Add(GoneOutOfBounds::Bind<&AbstractLevelManager::HandleOutOfBounds>(this));
        return;
    }
    // A zone that is gone (removed at the win, or first at the scene's end) has no list to leave.
    if (OutOfBounds* zone = heardZone.Get())
        zone->OnGoneOutOfBounds.Remove(GoneOutOfBounds::Bind<&AbstractLevelManager::HandleOutOfBounds>(this));
    heardZone.Reset();
}

void AbstractLevelManager::HandleOutOfBounds(engine::GameObject& body) {
    if (isLevelDestroyed || (isComplete && !HearsPlayAfterWin())) return;
    OnOutOfBounds(body);
}

void AbstractLevelManager::CloseOutOfBounds() {
    ListenToOutOfBounds(false);
    if (OutOfBounds* zone = outOfBounds.Get()) engine().Destroy(&zone->gameObject());
}

// ---- winning and words ----

bool AbstractLevelManager::Complete() {
    if (isComplete) return false;
    isComplete = true;
    if (appManager && appManager->eventManager) appManager->eventManager->CreateTrigger(TriggerType::LevelComplete);
    return true;
}

void AbstractLevelManager::Raise(const LevelWord& word) { RaiseDeclared({word.text}); }

void AbstractLevelManager::Raise(const LevelWord& first, const LevelWord& second) {
    RaiseDeclared({first.text, second.text});
}

void AbstractLevelManager::RaiseCounted(const LevelWord& word, int count) {
    const LevelControllerInfo* info = LevelRegistry::Find(typeName());
    const bool declared = info && std::find(info->words.counted.begin(), info->words.counted.end(),
                                            std::string_view(word.text)) != info->words.counted.end();
    if (!declared || count < 1)
        throw std::logic_error(typeName() + " raises \"" + word.text + "\" with the count " + std::to_string(count) +
                               ", which is not among the counted words it declares");
    RaiseDeclared({word.text + std::to_string(count)});
}

void AbstractLevelManager::RaiseDeclared(const std::vector<std::string>& words) {
    const LevelControllerInfo* info = LevelRegistry::Find(typeName());
    for (const std::string& word : words)
        if (!info || !info->words.Raises(word))
            throw std::logic_error(typeName() + " raises \"" + word + "\", which is not among the words it declares");
    if (appManager && appManager->eventManager) appManager->eventManager->CreateTrigger(TriggerType::LevelCustom, words);
}

engine::Routine AbstractLevelManager::TearDownLevel() {
    co_await DestroyLevel();
    isLevelTornDown = true;
    engine::Log::Info(LEVEL_TORN_DOWN_LOG_LINE, "level");
}

engine::Routine AbstractLevelManager::BuildLevel() {
    co_await ShowLevel();
    isLevelBuilt = true;
    engine::Log::Info(LEVEL_BUILT_LOG_LINE, "level");
}

}  // namespace game
