#pragma once
// The end poem: the last story scene. As it opens, the game is marked as
// completed and saved (the idle remarks stop, and the title speaks of it from
// now on). Wompy recites the poem from the script; on the script's cue the
// camera glides away over ten seconds to a label placed in the scene, with the
// face still in view, Wompy makes a last smug face and the game moves on.

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "game/level_base/abstract_level_manager.h"
#include "game/world/cameras/camera_follow.h"

namespace game {

class EndPoemManager : public AbstractLevelManager {
public:
    /// The script's cue for the pan and the way out.
    static constexpr const char* MOVE_TO_RIP = "MoveToRip";
    /// Seconds of the camera's glide, and before the last face.
    static constexpr float PAN_SECONDS = 10;
    static constexpr float PAN_WAIT_SECONDS = 12;
    /// Seconds the last face shows before the game moves on.
    static constexpr float LAST_FACE_SECONDS = 0.5f;
    /// Seconds the build waits once the game is marked completed.
    static constexpr float SHOW_DELAY_SECONDS = 1;
    /// Seconds between the tiles going at the end.
    static constexpr float DESTROY_DELAY_SECONDS = 0.05f;
    static constexpr const char* LAST_FACE = "Smug";

    /// What the camera glides to. Set in the scene.
    engine::Ref<engine::GameObject> panToLabel;
    /// The follow rig of the scene's (perspective) main camera. Set in the scene.
    engine::Ref<CameraFollowObjectPerspective> cameraFollow;

    static void Reflect(engine::FieldList<EndPoemManager>& f) {
        ReflectLevelBase(f);
        f("panToLabel", &EndPoemManager::panToLabel)("cameraFollow", &EndPoemManager::cameraFollow);
    }
    static LevelWords Words() {
        return {.answers = {Answer<&EndPoemManager::GlideAway>(MOVE_TO_RIP)}, .raisesLevelComplete = false};
    }

    /// The frame's parts, the label and the camera rig: a scene without them cannot load.
    void CheckSetUp(const engine::SetUpCheck& check) override;

protected:
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;

private:
    /// The script's cue: the glide, the last face and the way out, once.
    void GlideAway();
    engine::Routine MoveToRip();
    engine::RoutineHandle glide;
};

}  // namespace game
