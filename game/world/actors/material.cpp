/*
 * Finds materials by a word in their name and reads a material from a scene file, reporting
 * mistakes through the field context.
 */
#include "game/world/actors/material.h"

#include <algorithm>
#include <cctype>

namespace game {

bool MaterialNameContains(const Material& material, std::string_view word) {
    std::string lower = material.name;
    // Only the name is lowered, so "BulletBlue" matches "blue" but no name matches "Blue". The
    // unsigned char parameter matters because std::tolower is undefined for negative values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

std::optional<Material> FindMaterial(const std::vector<Material>& materials, std::string_view word) {
    for (const Material& m : materials)
        if (MaterialNameContains(m, word)) return m;
    return std::nullopt;
}

void ReadField(const engine::Value& v, Material& out, engine::FieldContext& ctx) {
    if (!v.IsObject()) {
        ctx.Fail(std::string("expected a material {\"Name\": ..., \"Color\": ...}, got ") +
                 engine::Value::TypeName(v.type()));
        return;
    }
    for (const auto& [key, value] : v.AsObject()) {
        if (key == "Name")
            ctx.At(key, [&] { engine::ReadField(value, out.name, ctx); });
        else if (key == "Color")
            ctx.At(key, [&] { engine::ReadField(value, out.color, ctx); });
        else
            ctx.At(key, [&] { ctx.Fail("unknown material field \"" + key + "\" (a material has Name and Color)"); });
    }
    // Checked after the loop because the name may come at any position; a missing colour is no
    // error and leaves out.color as it was.
    if (out.name.empty()) ctx.Fail("a material needs a name");
}

}  // namespace game
