#include "game/levels/tiles/two_buttons1_manager.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "game/core/app_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/event_manager.h"

namespace game {

namespace {

const engine::Color LAMP_OFF_COLOR{0.3f, 0.3f, 0.3f, 1};
const engine::Color LAMP_ON_COLOR{1, 1, 1, 1};

struct ButtonPlace {
    TwoButtons1Manager::ButtonType type;
    int fromX, fromY, toX, toY;
};
constexpr ButtonPlace BUTTON_PLACES[] = {
    {TwoButtons1Manager::ButtonType::A, 4, 13, 6, 15},
    {TwoButtons1Manager::ButtonType::B, 9, 13, 11, 15},
};

}  // namespace

engine::Routine TwoButtons1Manager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    GroundManager* ground = groundManager.Get();
    if (!ground) throw LevelContentError("TwoButtons1Manager on " + name() + " has no groundManager");

    currentRow = -1;
    litRows.clear();
    collidables.clear();

    CollidableOptions lampOptions;
    lampOptions.offColor = LAMP_OFF_COLOR;
    lampOptions.onColor = LAMP_ON_COLOR;
    // The outline of a band two cells high is the whole band.
    lampOptions.isOutline = true;
    for (int i = 0; i < NUM_STEPS; ++i) {
        Collidable* row = ground->CreateCollidable(std::to_string(i), 0, 2 * i, 15, 2 * i + 1, lampOptions);
        collidables.emplace_back(row);
        // A flight of steps: row 0 stands highest.
        const float rise = static_cast<float>(NUM_STEPS - i) * STEP_HEIGHT;
        for (const auto& ref : row->pixels)
            if (PixelScript* pixel = ref.Get())
                pixel->transform().SetPosition(pixel->transform().position() + engine::Vector3{0, rise, 0});
    }

    buttons.clear();
    for (const ButtonPlace& place : BUTTON_PLACES) {
        const char* label = ButtonTypeName(place.type);
        Button* button = ground->CreateButton(label, label, place.fromX, place.fromY, place.toX, place.toY);
        button->OnTouched.Add(Touched::Bind<&TwoButtons1Manager::OnButtonTouched>(this));
        buttons.emplace_back(button);
    }

    // By now both buttons have started (and taken their click); the level makes the sounds.
    co_await engine::WaitForSeconds{0.1};
    for (const auto& ref : buttons)
        if (Button* button = ref.Get()) button->sfxOn = {};
}

engine::Routine TwoButtons1Manager::DestroyLevel() {
    // A copy: the lists are the level's and stay as they were for anyone reading them.
    const std::vector<engine::Ref<Collidable>> rows = collidables;
    for (const auto& ref : rows) {
        co_await engine::WaitForSeconds{DESTROY_ROW_DELAY_SECONDS};
        GroundManager* ground = groundManager.Get();
        Collidable* row = ref.Get();
        if (!ground) co_return;
        if (!row) continue;
        for (const auto& pixel : row->pixels)
            if (PixelScript* p = pixel.Get()) ground->TurnPixelOff(*p);
        ground->DestroyCollidable(*row);
    }
    GroundManager* ground = groundManager.Get();
    if (!ground) co_return;
    for (const auto& ref : buttons)
        if (Button* button = ref.Get()) ground->DestroyTouchable(*button);
}

void TwoButtons1Manager::OnButtonTouched(Touchable& touchable, int, TouchPhase touchPhase, PixelScript&) {
    if (touchPhase != TouchPhase::Began || isComplete) return;
    if (touchable.id == ButtonTypeName(ButtonType::A)) {
        // Nothing to pin: no sound, no completion check.
        if (currentRow == -1) return;
        PressA();
    } else if (touchable.id == ButtonTypeName(ButtonType::B)) {
        PressB();
    }
    if (!isComplete) {
        isComplete = CheckLevelComplete();
        if (isComplete && appManager && appManager->eventManager)
            appManager->eventManager->CreateTrigger(TriggerType::LevelComplete);
    }
}

void TwoButtons1Manager::PressA() {
    if (std::find(litRows.begin(), litRows.end(), currentRow) == litRows.end()) litRows.push_back(currentRow);
    currentRow = -1;
    if (AudioManager* audio = AudioManager::Instance.Get()) audio->PlaySfx(audio->sfxButtonPress);
}

void TwoButtons1Manager::PressB() {
    if (currentRow >= 0 && std::find(litRows.begin(), litRows.end(), currentRow) == litRows.end())
        if (Collidable* row = Row(currentRow)) row->TurnOffNow();
    currentRow = currentRow + 1;
    if (currentRow >= NUM_STEPS) currentRow = 0;
    // Lit (with its sound) even when pinned already: the light is passing over it.
    if (Collidable* row = Row(currentRow)) row->TurnOnNow();
}

Collidable* TwoButtons1Manager::Row(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= collidables.size()) return nullptr;
    return collidables[static_cast<size_t>(row)].Get();
}

bool TwoButtons1Manager::CheckLevelComplete() const {
    return std::all_of(collidables.begin(), collidables.end(), [](const engine::Ref<Collidable>& ref) {
        const Collidable* row = ref.Get();
        return row && row->ArePixelsOn();
    });
}

}  // namespace game
