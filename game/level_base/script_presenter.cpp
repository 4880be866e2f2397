/*
 * Carries lines from the event bus to a level's face and text screens, and runs the screens' ways
 * in and out. A request on the bus reaches Show, which draws the face and starts TypeLine;
 * FinishTyping then reports the line to the bus and starts its end action, at most once per line.
 * Say sends the level's own lines round the same path, so Listen has to come first.
 */
#include "game/level_base/script_presenter.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/components.h"
#include "game/core/app_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/level_config_manager.h"
#include "game/screen/pixel_animations.h"
#include "game/screen/pixel_script.h"
#include "game/screen/screen_file_manager.h"
#include "game/screen/screen_script.h"
#include "game/screen/type_text.h"

namespace game {

// Keeps references, not copies: the level and its three fields must outlive the presenter, whose
// destructor still reads the typed text to restore its speed.
ScriptPresenter::ScriptPresenter(engine::Component& level, const engine::Ref<ScreenScript>& face,
                                 const engine::Ref<ScreenScript>& text, const engine::Ref<TypeText>& typed)
    : level(level), faceScreen(face), textScreen(text), typeText(typed) {}

void ScriptPresenter::Listen(AppManager& appRoot) {
    root = &appRoot;
    if (EventManager* bus = appRoot.eventManager)
        screenChanges = Subscription(*bus, bus->OnScreenChangeRequested,
                                     ScreenChangeRequested::Bind<&ScriptPresenter::Show>(this));
}

// ---- lines ----

void ScriptPresenter::Show(const ScreenChange& screenChange) {
    // The screens are on their way out: nothing more is drawn on them.
    if (isClosing) return;
    // The lookup throws for a face with no image: the change is neither shown nor typed.
    const ScreenFile& face = root->screenFileManager->Get(screenChange.FaceType);
    if (ScreenScript* screen = faceScreen.Get()) screen->Display(face);
    // The local pointer keeps the previous line alive after newestLine moves on, so it can still
    // be finished below.
    std::shared_ptr<ShownLine> cut = std::move(newestLine);
    newestLine = std::make_shared<ShownLine>(ShownLine{screenChange});
    level.StartRoutine(TypeLine(newestLine), TYPING_ROUTINE);
    // A line cut short ends now, whether it was typing or still in its pause; its own routine
    // finds it finished when it wakes. After the new line started, so that what the cut line's
    // end action sets off comes after it.
    if (cut) FinishTyping(*cut);
}

// Holds its own share of the line, because newestLine may be replaced while the text is still
// typing. Without a typed text the line finishes at once, so its end action still runs.
engine::Routine ScriptPresenter::TypeLine(std::shared_ptr<ShownLine> line) {
    if (TypeText* text = typeText.Get()) {
        text->StopAnimation();
        co_await text->Animate(line->screenChange);
    }
    FinishTyping(*line);
}

void ScriptPresenter::FinishTyping(ShownLine& line) {
    if (line.finished) return;
    // Set before the bus is called: an end action may ask for another line, which leads back
    // through Show, and this one must not be finished twice.
    line.finished = true;
    EventManager* bus = root ? root->eventManager : nullptr;
    if (!bus) return;
    bus->FinishScreenChangeTyping(line.screenChange);
    if (!line.screenChange.EndTypingAction.empty()) bus->StartAction(line.screenChange.EndTypingAction);
}

const ScreenChange& ScriptPresenter::Say(std::string face, std::string text) {
    lastSaid.emplace();
    lastSaid->FaceType = std::move(face);
    lastSaid->Text = std::move(text);
    lastSaid->IsCustom = true;
    // The request carries the stored line, so the caller's reference and the line on the bus are
    // the same object. Before Listen the line is only stored.
    if (EventManager* bus = root ? root->eventManager : nullptr) bus->RequestScreenChange(*lastSaid);
    return *lastSaid;
}

bool ScriptPresenter::Shows(const ScreenChange& line) const {
    const TypeText* text = typeText.Get();
    // Compares by Id with what the typed text holds, so two lines with equal words still count as
    // different.
    return text && text->screenChange.Id == line.Id;
}

void ScriptPresenter::TypeAtOnce() {
    TypeText* text = typeText.Get();
    if (!text) return;
    // Only the first call saves the speed. A second one would otherwise save the 0 set below, and
    // the old speed would be lost.
    if (!typingSpeedBefore) typingSpeedBefore = text->delayBetweenCharacters;
    text->delayBetweenCharacters = 0;
}

void ScriptPresenter::RestoreTypingSpeed() {
    if (!typingSpeedBefore) return;
    if (TypeText* text = typeText.Get()) text->delayBetweenCharacters = *typingSpeedBefore;
    typingSpeedBefore.reset();
}

// ---- the screens' ways in and out ----

void ScriptPresenter::TransitionIn(const LevelConfig* config, float initialDelay) {
    if (!config || config->TransitionIn != "AppearFromOffScreen") return;
    transitionInRoutines.clear();
    // The moment until which HurryTransitionIn may still restart the fly-in: started at time 10
    // with a delay of 2, that is until 12.
    transitionInDueAt = level.engine().time().time + initialDelay;
    for (ScreenScript* screen : {faceScreen.Get(), textScreen.Get()}) {
        if (!screen) continue;
        for (const auto& pixel : screen->GetAllPixels())
            if (PixelScript* p = pixel.Get())
                if (auto* anim = p->GetComponent<PixelAppearAnimation>())
                    transitionInRoutines.push_back(level.StartRoutine(anim->Animate(initialDelay)));
    }
}

void ScriptPresenter::HurryTransitionIn() {
    if (transitionInRoutines.empty() || level.engine().time().time >= transitionInDueAt) return;
    // Every pixel is still parked off screen, so starting over from there shows no jump.
    for (const auto& routine : transitionInRoutines) level.StopRoutine(routine);
    // Pixels return to their original position first, so the new routines start from there and not
    // from where the stopped ones left them.
    for (ScreenScript* screen : {faceScreen.Get(), textScreen.Get()}) {
        if (!screen) continue;
        for (const auto& pixel : screen->GetAllPixels())
            if (PixelScript* p = pixel.Get())
                if (auto* anim = p->GetComponent<PixelAppearAnimation>())
                    anim->transform().SetPosition(anim->originalPosition);
    }
    const LevelConfig* config = root && root->levelConfigManager ? root->levelConfigManager->currentLevelConfig : nullptr;
    // With no delay the due time becomes the present, so a second hurry does nothing.
    TransitionIn(config, 0);
}

// The text is cleared whatever the config says; only the wipe depends on it. Both screens wipe
// side by side in routines of their own, while this one merely waits.
engine::Routine ScriptPresenter::TransitionOut(const LevelConfig* config) {
    if (TypeText* text = typeText.Get()) text->Clear();
    if (!config || config->TransitionOut != "WipeScreens") co_return;
    if (AudioManager* audio = AudioManager::Instance.Get()) audio->PlaySfx(audio->sfxWipeScreen);
    engine::Log::Info("wiping screens");
    double wait = 0;
    if (ScreenScript* face = faceScreen.Get()) {
        face->isScreenOn = false;
        const auto& pixels = face->GetAllPixels();
        for (const auto& pixel : pixels)
            if (PixelScript* p = pixel.Get())
                if (auto* anim = p->GetComponent<PixelWipeAnimation>())
                    level.StartRoutine(anim->Animate(WIPE_DELAY_BETWEEN_ROWS), WIPING_ROUTINE);
        // The wait is reckoned from the face's last pixel alone: an animDuration of 0.5 gives 0.5
        // * 2 + 1 = 2 seconds. Without a face, or with that pixel gone, it stays 0 and the routine
        // ends without waiting for the wipes.
        if (!pixels.empty())
            if (PixelScript* last = pixels.back().Get()) wait = last->animDuration * 2.0 + 1.0;
    }
    if (TypeText* text = typeText.Get())
        if (auto* label = text->textLabel.Get()) label->SetEnabled(false);
    if (ScreenScript* screen = textScreen.Get())
        for (const auto& pixel : screen->GetAllPixels())
            if (PixelScript* p = pixel.Get())
                if (auto* anim = p->GetComponent<PixelWipeAnimation>())
                    level.StartRoutine(anim->Animate(WIPE_DELAY_BETWEEN_ROWS), WIPING_ROUTINE);
    if (wait > 0) co_await engine::WaitForSeconds{wait};
}

}  // namespace game
