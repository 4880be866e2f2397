#pragma once
// Small pieces scenes put on actors: markers that levels look for, and a
// timer that removes an effect once it has played.

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "game/screen/screen_file_manager.h"
#include "game/screen/screen_script.h"

namespace game {

/// Marks a ball as a bot's rather than the player's.
class BotBall : public engine::Component {};

/// Marks a ball that carries a face; the screen and the face source are set in the scene.
class BallFace : public engine::Component {
public:
    engine::Ref<ScreenScript> screen;
    engine::Ref<ScreenFileManager> screenFileManager;

    static void Reflect(engine::FieldList<BallFace>& f) {
        f("screen", &BallFace::screen)("screenFileManager", &BallFace::screenFileManager);
    }
};

/// Destroys its object `seconds` after it was made (explosions, which no level removes).
class DestroyAfterSeconds : public engine::Component {
public:
    float seconds = 2;

    static void Reflect(engine::FieldList<DestroyAfterSeconds>& f) { f("seconds", &DestroyAfterSeconds::seconds); }

protected:
    void Awake() override;
    void Update() override;

private:
    double madeAt = 0;
};

}  // namespace game
