#pragma once
// What a level's script shows, for one level: every line asked for on the
// bus (the face on the face screen at once, the text typed on the text
// screen), the lines the level says itself, and the screens' ways in and out
// of the scene. The level base owns one; its routines run on the level and
// end with it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/core/event_manager.h"
#include "game/core/level_content.h"

namespace game {

class AppManager;
class ScreenScript;
class TypeText;

class ScriptPresenter {
public:
    static constexpr float WIPE_DELAY_BETWEEN_ROWS = 0.0625f;
    /// Names of the presenter's routines in the level's routine listing.
    static constexpr const char* TYPING_ROUTINE = "typing a line";
    static constexpr const char* WIPING_ROUTINE = "leaving the scene: a pixel wipes";

    /// Shows on `face`, `text` and `typed` (the level's own fields, read as they are when used)
    /// and runs its routines on `level`.
    ScriptPresenter(engine::Component& level, const engine::Ref<ScreenScript>& face,
                    const engine::Ref<ScreenScript>& text, const engine::Ref<TypeText>& typed);
    ScriptPresenter(const ScriptPresenter&) = delete;
    ScriptPresenter& operator=(const ScriptPresenter&) = delete;
    /// The typing speed goes back with the level, whatever way it goes.
    ~ScriptPresenter() { RestoreTypingSpeed(); }

    /// Shows every line asked for on `root`'s bus from now until the presenter goes.
    void Listen(AppManager& root);
    /// Shows no more of the bus's lines (the level is going).
    void StopListening() { screenChanges.End(); }

    /// Shows a line of the level's own (not the script's): `face` at once, `text` typed. Valid
    /// until the level says its next line.
    const ScreenChange& Say(std::string face, std::string text);
    /// Whether `line` is the newest line on the text screen.
    bool Shows(const ScreenChange& line) const;
    /// Whether words of the level's own are on the text screen: its last line has text and is the newest.
    bool ShowsOwnLine() const { return lastSaid && !lastSaid->Text.empty() && Shows(*lastSaid); }

    /// Lines type at once, with no delay between characters, until the tear-down begins or the
    /// level goes: the speed the typed text had is put back then.
    void TypeAtOnce();
    /// Puts the typing speed back now, if TypeAtOnce changed it.
    void RestoreTypingSpeed();

    /// The screens' way in named by `config` ("AppearFromOffScreen"), after `initialDelay` seconds.
    void TransitionIn(const LevelConfig* config, float initialDelay);
    /// Starts a fly-in still waiting out its delay at once; one already under way goes on as it is.
    void HurryTransitionIn();
    /// Routine: clears the text and, when `config` asks for it ("WipeScreens"), wipes both screens.
    engine::Routine TransitionOut(const LevelConfig* config);
    /// The screens are on their way out: they show no more lines from now on.
    void Close() { isClosing = true; }

private:
    // One line on its way to the text screen; shared with the routine that types it.
    struct ShownLine {
        ScreenChange screenChange;
        bool finished = false;
    };
    void Show(const ScreenChange& screenChange);
    engine::Routine TypeLine(std::shared_ptr<ShownLine> line);
    void FinishTyping(ShownLine& line);

    engine::Component& level;
    const engine::Ref<ScreenScript>& faceScreen;
    const engine::Ref<ScreenScript>& textScreen;
    const engine::Ref<TypeText>& typeText;
    AppManager* root = nullptr;
    Subscription screenChanges;
    std::shared_ptr<ShownLine> newestLine;
    /// The screens are on their way out: no more lines.
    bool isClosing = false;
    /// The level's last line of its own, kept for the bus's delivery and to know it again.
    std::optional<ScreenChange> lastSaid;
    /// The typed text's speed before TypeAtOnce, while it is changed.
    std::optional<float> typingSpeedBefore;
    // The fly-in's routines and when its initial delay runs out, for HurryTransitionIn.
    std::vector<engine::RoutineHandle> transitionInRoutines;
    double transitionInDueAt = 0;
};

}  // namespace game
