#pragma once
// A named look for a shape: what the actors switch between (a gravity source
// pulling or resting, a bullet's or an enemy's colour). The renderer keeps
// its colour per object, so a material here is a name and a colour; the name
// is how a colour's material is found ("BulletBlue" belongs to blue).
//
// In a scene file a material is {"name": "BulletBlue", "color": "#3C7BFF"}.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/render/components.h"

namespace game {

struct Material {
    std::string name;
    engine::Color color = engine::Color::White();

    /// Shows the material on a renderer.
    void ApplyTo(engine::ShapeRenderer& renderer) const { renderer.color = color; }
    bool operator==(const Material&) const = default;
};

/// True when the material's name, in lower case, contains `word` (given in lower case).
bool MaterialNameContains(const Material& material, std::string_view word);

/// The first material whose name contains `word` (lower case), or nothing.
std::optional<Material> FindMaterial(const std::vector<Material>& materials, std::string_view word);

/// Reads {"name": ..., "color": ...} from a scene file.
void ReadField(const engine::Value& v, Material& out, engine::FieldContext& ctx);

}  // namespace game

template <>
struct engine::FieldTypeName<game::Material> {
    static std::string Get() { return "material"; }
};
