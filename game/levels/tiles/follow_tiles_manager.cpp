/*
 * Runs a timed chase: one unfixed button lights at a time, a tap while it shows lit fixes it, and
 * a wrong tap clears the progress. Play is the clock that retires the current button and lights
 * the next, while OnTap judges taps against the same state. They meet in currentButton,
 * fadingButton and fixedButtons, whose count sets the pace and decides the win.
 */
#include "game/levels/tiles/follow_tiles_manager.h"

#include <algorithm>

#include "engine/core/engine.h"

namespace game {

double FollowTilesManager::DelayFor(int fixed, int count) {
    const double t = count > 0 ? static_cast<double>(fixed) / count : 0;
    return DELAY_START + (DELAY_END - DELAY_START) * t;
}

engine::Routine FollowTilesManager::ShowLevel() {
    co_await engine::WaitForSeconds{SHOW_DELAY_SECONDS};
    fixedButtons.clear();
    for (int x : {1, 6, 11})
        for (int y : {1, 6, 11})
            AddButton({.id = TileId(x, y), .cells = CellRect::Square(x, y, 3)});
}

engine::Routine FollowTilesManager::Play() {
    // After the frame's touches, as they meant the button the player saw lit.
    co_await engine::NextFrame{};
    for (;;) {
        // The pace follows the buttons fixed so far, even those fixed while it waits.
        engine::WaitUntil due{[this] {
            const double delay = DelayFor(static_cast<int>(fixedButtons.size()), static_cast<int>(Buttons().size()));
            // Completion also ends the wait, so the routine stops without lighting another button.
            return IsComplete() || engine().time().time > lastSetCurrentTileAt + delay;
        }};
        co_await due;
        if (IsComplete()) co_return;
        // Must come first: SetNextButton overwrites currentButton, and the old button would stay
        // lit with its label.
        DeselectCurrentButton();
        SetNextButton();
    }
}

bool FollowTilesManager::IsFixed(const Touchable& button) const {
    return std::any_of(fixedButtons.begin(), fixedButtons.end(),
                       [&](const engine::Ref<Button>& b) { return b.Get() == &button; });
}

void FollowTilesManager::SetNextButton() {
    std::vector<Button*> candidates;
    for (const auto& ref : Buttons())
        if (Button* b = ref.Get(); b && !IsFixed(*b)) candidates.push_back(b);
    if (candidates.empty()) return;
    Button* next = candidates[static_cast<size_t>(engine().random().Range(0, static_cast<int>(candidates.size())))];
    // No draw is made before five are fixed; after that a draw of 0 to 29 marks the tile bad.
    isCurrentBad = static_cast<int>(fixedButtons.size()) >= ONLY_SHOW_BAD_AFTER_X_FIXED &&
                   engine().random().Range(0, 101) < PERCENT_CHANCE_OF_BAD;
    if (isCurrentBad) {
        if (const PixelScript* first = next->pixels.empty() ? nullptr : next->pixels.front().Get())
            next->SetFontColor(first->offColor);
        next->SetText(BAD_TILE_TEXT);
    }
    currentButton = next;
    SetTouchableLightState(*next, true);
    lastSetCurrentTileAt = engine().time().time;
}

void FollowTilesManager::DeselectCurrentButton() {
    Button* current = currentButton.Get();
    if (!current) return;
    // A button OnTap has just fixed keeps its light and only loses its label.
    if (!IsFixed(*current)) {
        // Lit until its fade is over: a touch meanwhile is a touch on what the player sees.
        if (current->ArePixelsOn()) {
            fadingButton = current;
            isFadingBad = isCurrentBad;
            const PixelScript* first = current->pixels.empty() ? nullptr : current->pixels.front().Get();
            fadeEndsAt = engine().time().time + (first ? first->animDuration : 0);
        }
        SetTouchableLightState(*current, false);
    }
    current->SetText("");
    currentButton = {};
    isCurrentBad = false;
}

void FollowTilesManager::OnTap(Touchable& touched) {
    if (IsFixed(touched)) return;
    Button* current = currentButton.Get();
    if (current == &touched && current->ArePixelsOn()) {
        if (isCurrentBad) return Reset();
        Fix(*current);
        DeselectCurrentButton();
    } else if (fadingButton.Get() == &touched && engine().time().time <= fadeEndsAt) {
        if (isFadingBad) return Reset();
        // Taken before Fix, which empties fadingButton.
        Button& fading = *fadingButton.Get();
        Fix(fading);
        SetTouchableLightState(fading, true);
    } else {
        return Reset();
    }
    // Fixed buttons are turned away above, so none is counted twice and equal sizes mean all are
    // fixed.
    if (fixedButtons.size() == Buttons().size()) Complete();
}

void FollowTilesManager::Fix(Button& button) {
    fixedButtons.emplace_back(&button);
    if (fadingButton.Get() == &button) fadingButton = {};
}

// currentButton is kept, with its light off, until Play replaces it. With nothing fixed the wait
// is 2.0 s again, still counted from the last highlight.
void FollowTilesManager::Reset() {
    for (const auto& ref : Buttons())
        if (Button* b = ref.Get()) SetTouchableLightState(*b, false);
    fixedButtons.clear();
    fadingButton = {};
}

engine::Routine FollowTilesManager::DestroyLevel() { return RemoveButtonsFlat(BUTTON_REMOVE_DELAY_SECONDS); }

}  // namespace game
