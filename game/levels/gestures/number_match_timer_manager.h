#pragma once
// The number match timer: a counter in the scene runs 1, 2, ... 9, 1, ...
// once a second, and three buttons on the ground are labelled 3, 7 and 2. A
// button lights only when it is pressed while the counter shows its number;
// a press at the wrong moment darkens every button again. All three lit wins.

#include <vector>

#include "engine/core/fields.h"
#include "engine/render/components.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

class NumberMatchTimerManager : public AbstractLevelManager {
public:
    /// Seconds between the counter's ticks (at least).
    static constexpr double TICK_SECONDS = 1;
    static constexpr int HIGHEST_NUMBER = 9;
    /// Seconds the build waits for the opening lines.
    static constexpr float SHOW_DELAY_SECONDS = 1;
    /// Seconds between the buttons going at the end.
    static constexpr float REMOVE_DELAY_SECONDS = 0.05f;

    /// Shows the counter; set in the scene.
    engine::Ref<engine::TextMesh> timerText;
    /// The number of button 0, 1 and 2.
    std::vector<int> numbersToMatch{3, 7, 2};
    /// The counter.
    int currentTimerNumber = 1;

    static void Reflect(engine::FieldList<NumberMatchTimerManager>& f) {
        ReflectLevelBase(f);
        f("timerText", &NumberMatchTimerManager::timerText);
    }

    /// The number a button waits for (its id is its index).
    int NumberOf(const Touchable& button) const;
    /// A press lights its button on its number and darkens all of them on any other.
    void OnTap(Touchable& button) override;

protected:
    void Start() override;
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;

private:
    /// Routine, from the scene's first frame to its last, the win included: the counter moves on
    /// once a second, by one at most in a frame.
    engine::Routine Tick();
};

}  // namespace game
