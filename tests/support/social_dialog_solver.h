#pragma once
// The social dialogs answered by touches: wait for the question's buttons to
// stand on the ground, then tap the chosen answer.

#include <stdexcept>
#include <string>

#include "game/levels/story/social_dialog_manager.h"
#include "tests/support/level_session.h"

namespace social_dialog {

/// The button `id` once it stands on the ground and has grown in, or nullptr after `maxSeconds`.
inline game::Button* WaitForButton(level_play::LevelSession& session, const std::string& id, double maxSeconds = 30) {
    game::Button* found = nullptr;
    game::AbstractLevelManager* level = nullptr;
    session.RunUntil(
        [&] {
            level = session.Find<game::AbstractLevelManager>();
            found = level ? level->ButtonById(id) : nullptr;
            return found != nullptr;
        },
        maxSeconds);
    if (found) level_play::WaitForGrowth(session, *level);
    return found;
}

/// Taps the middle of button `id` as a finger would.
inline void Answer(level_play::LevelSession& session, const std::string& id) {
    game::Button* button = WaitForButton(session, id);
    if (!button) throw std::runtime_error("the button \"" + id + "\" never came; log:\n" + session.LogTail());
    const game::PixelScript* first = button->pixels.front().Get();
    const game::PixelScript* last = button->pixels.back().Get();
    session.TapCell((first->x + last->x) / 2, (first->y + last->y) / 2);
}

/// The first dialog: the only answer there is.
inline void PlayName(level_play::LevelSession& session) { Answer(session, game::SocialDialog1Manager::ENTER_BUTTON_ID); }

/// The second dialog with the two answers given.
inline void PlaySympathyAndForgiveness(level_play::LevelSession& session, bool sympathy, bool forgive) {
    using Level = game::SocialDialog2Manager;
    Answer(session, sympathy ? Level::ITS_OK_ID : Level::I_DONT_CARE_ID);
    Answer(session, forgive ? Level::FORGIVE_YES_ID : Level::FORGIVE_NO_ID);
}

}  // namespace social_dialog
