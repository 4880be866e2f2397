#pragma once
// The two buttons level: five lamp rows stand as a flight of steps, and two
// buttons move a light over them. B walks the light from row to row (row 0,
// the highest, first), darkening the row it leaves unless that row is
// pinned; A pins the lit row and sends the light back to the start. All five
// rows lit at once wins. The character's lines are the level script's.

#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/level_base/level_registry.h"
#include "game/screen/screen_script.h"  // complete types for the level base's fields
#include "game/screen/type_text.h"
#include "game/world/collidable.h"
#include "game/world/ground_manager.h"
#include "game/world/touchable.h"

namespace game {

class TwoButtons1Manager : public AbstractLevelManager {
public:
    /// World units between the heights of neighbouring lamp rows.
    static constexpr float STEP_HEIGHT = 0.25f;
    static constexpr int NUM_STEPS = 5;
    /// Seconds the build waits for the opening lines.
    static constexpr float SHOW_DELAY_SECONDS = 5;
    /// Seconds between the rows going dark at the end.
    static constexpr float DESTROY_ROW_DELAY_SECONDS = 0.25f;

    /// The buttons; a value's name is both the button's id and its label.
    enum class ButtonType { A = 0, B = 1 };

    engine::Ref<GroundManager> groundManager;
    /// The lamp rows, index = row number 0..4.
    std::vector<engine::Ref<Collidable>> collidables;
    /// A, then B.
    std::vector<engine::Ref<Button>> buttons;
    /// Rows pinned by A, in the order they were pinned, without repeats.
    std::vector<int> litRows;
    bool isComplete = false;
    /// The row B lit last that is not pinned yet; -1 for none.
    int currentRow = -1;

    static void Reflect(engine::FieldList<TwoButtons1Manager>& f) {
        ReflectLevelBase(f);
        f("groundManager", &TwoButtons1Manager::groundManager);
    }
    /// The words this level raises and answers (only LevelComplete and the standard words).
    static LevelWords Words() { return {}; }
    /// "A" or "B".
    static const char* ButtonTypeName(ButtonType buttonType) { return buttonType == ButtonType::A ? "A" : "B"; }

    /// True when no pixel of any lamp row is Off or TurningOff.
    bool CheckLevelComplete() const;
    /// Subscribed to both buttons: a press of A pins, a press of B moves the light.
    void OnButtonTouched(Touchable& touchable, int touchId, TouchPhase touchPhase, PixelScript& pixel);

protected:
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;

private:
    void PressA();
    void PressB();
    Collidable* Row(int row) const;
};

}  // namespace game
