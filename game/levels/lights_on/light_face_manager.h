#pragma once
// The light face level: the whole ground lights up except a face drawn into
// it, two eyes and a mouth that stay dark. Touching a part lights it (once,
// with the light-on sound); all three lit wins. The touch targets over the
// parts are objects of the scene tagged "LeftEye", "RightEye" and "Mouth",
// with colliders for the ray from the camera.

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/level_base/abstract_level_manager.h"

namespace game {

class LightFaceManager final : public AbstractLevelManager {
public:
    /// The face's parts; their names are the tags of their touch targets.
    enum class FacePart { LeftEye = 0, RightEye = 1, Mouth = 2 };
    static constexpr std::array<FacePart, 3> FACE_PARTS{FacePart::LeftEye, FacePart::RightEye, FacePart::Mouth};
    /// Seconds the build waits after "ShowLevel".
    static constexpr float SHOW_DELAY_SECONDS = 1;
    /// Seconds the ground takes to grow in.
    static constexpr float GROW_SECONDS = 0.5f;
    /// Seconds the finished face stays on the ground before the tear-down.
    static constexpr float FINISHED_FACE_SECONDS = 2;

    /// The ground pixels of each part, as the ground's pixel array orders them.
    std::map<FacePart, std::vector<engine::Ref<PixelScript>>> faceParts;
    /// Names of the parts lit so far.
    std::set<std::string> completedFaceParts;

    LightFaceManager();

    /// "LeftEye", "RightEye" or "Mouth".
    static const char* FacePartName(FacePart part);
    /// The part's ground cells (x, y): the eyes 2 by 2 at x 3..4 and 11..12, y 3..4; the mouth
    /// a narrowing bowl, y 9: x 3..12, y 10: x 4..11, y 11: x 5..10, y 12: x 6..9.
    static std::vector<std::array<int, 2>> FacePartCells(FacePart part);
    /// Lights a part the first time it is touched (with the light-on sound); the third part wins.
    void CompleteFacePart(FacePart part);
    /// All three parts are lit.
    bool CheckLevelComplete() const { return completedFaceParts.size() == FACE_PARTS.size(); }

protected:
    /// Every touch of the frame, in any phase, that the ray takes to a face part lights it.
    void OnTagTouched(const std::string& tag, engine::GameObject& target, const TouchAdapter& touch) override;
    engine::Routine ShowLevel() override;
    engine::Routine DestroyLevel() override;
};

}  // namespace game
