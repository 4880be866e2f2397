#pragma once
// The end poem asks for nothing: listen until the stage is cleared at the
// poem's end; the glide to the label and the way out follow by themselves.

#include <stdexcept>

#include "game/levels/story/end_poem_manager.h"
#include "tests/support/level_session.h"

namespace end_poem {

inline void Listen(level_play::LevelSession& session) {
    game::EndPoemManager* level = nullptr;
    if (!session.RunUntil([&] { return (level = session.Find<game::EndPoemManager>()) && level->IsLevelTornDown(); }, 90))
        throw std::runtime_error("the end poem never ended; log:\n" + session.LogTail());
}

}  // namespace end_poem
