#include "tools/content_check/text_fit.h"

#include <string>

#include "engine/render/components.h"
#include "engine/render/text_layout.h"
#include "game/screen/type_text.h"

namespace game {

namespace {

constexpr const char* FRAME_TEMPLATE = "LevelFrame";
/// Room for rounding in the layout's sums of line heights.
constexpr float TOLERANCE = 1e-3f;

}  // namespace

void CheckLinesFit(engine::Engine& engine, const std::vector<LevelConfig>& configs,
                   const std::function<std::string(const LevelConfig&)>& fileOf,
                   std::vector<engine::ContentError>& errors) {
    std::vector<engine::ContentError> ignored;
    const engine::Prefab frame{FRAME_TEMPLATE, engine.scenes().LoadPrefab(FRAME_TEMPLATE, ignored)};
    if (!frame) return;  // a content without the shared frame has nothing to measure against
    engine::GameObject* made = engine.Instantiate(frame, {0, 0, 0});
    TypeText* typed = made ? made->GetComponentInChildren<TypeText>() : nullptr;
    engine::TextMesh* mesh = typed ? typed->GetComponent<engine::TextMesh>() : nullptr;
    const engine::FontSet* fonts = engine::FontLibrary::Of(engine).Fonts();
    // Without a text mesh or a font there is nothing to measure; the font check reports a missing font.
    if (!mesh || !fonts) {
        if (made) engine.Destroy(made);
        return;
    }
    engine::TextMesh& measure = *mesh;  // the frame was made only to be measured
    for (const LevelConfig& config : configs)
        for (size_t p = 0; p < config.Phases.size(); ++p) {
            const auto& collections = config.Phases[p].ScreenChangeCollections;
            for (size_t c = 0; c < collections.size(); ++c)
                for (size_t s = 0; s < collections[c].ScreenChanges.size(); ++s) {
                    measure.text = collections[c].ScreenChanges[s].Text;
                    const engine::TextLayout layout = engine::LayoutTextMesh(measure, *fonts);
                    if (layout.height <= measure.boxSize.y + TOLERANCE) continue;
                    errors.push_back({fileOf(config),
                                      "/Phases/" + std::to_string(p) + "/ScreenChangeCollections/" + std::to_string(c) +
                                          "/ScreenChanges/" + std::to_string(s) + "/Text",
                                      "the line takes " + std::to_string(layout.lines.size()) +
                                          " lines and does not fit the text screen"});
                }
        }
    engine.Destroy(made);
}

}  // namespace game
