#pragma once
// A pixel screen: rows of pixels that show a face picture or a frame
// animation, and that the ground and the level transitions address by
// column and row.

#include <optional>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "game/screen/pixel_script.h"
#include "game/screen/screen_file_manager.h"

namespace game {

/// One row of a screen: its pixels left to right, held directly or through holders.
class PixelRowScript : public engine::Component {
public:
    /// Holders left to right; when set, states go through them.
    std::vector<engine::Ref<PixelAnchorScript>> pixelAnchors;
    /// Pixels left to right, for rows without holders.
    std::vector<engine::Ref<PixelScript>> pixels;

    static void Reflect(engine::FieldList<PixelRowScript>& f) {
        f("pixelAnchors", &PixelRowScript::pixelAnchors)("pixels", &PixelRowScript::pixels);
    }

    /// The row's pixels left to right (a new list when they are held by holders).
    std::vector<engine::Ref<PixelScript>> GetAllPixels();
    /// One state per pixel from on/off values: On/Off with `isInstant`, else TurningOn/TurningOff.
    /// Throws std::invalid_argument when the count differs from the row's.
    void SetPixelStates(const std::vector<bool>& pixelStates, bool isInstant);

private:
    /// A row authored with neither list takes its children, in order.
    void GatherChildren();
    void SetPixelStatesViaAnchors(const std::vector<bool>& pixelStates, bool isInstant);
    void SetPixelStatesDirectly(const std::vector<bool>& pixelStates, bool isInstant);
};

class ScreenScript : public engine::Component {
public:
    /// Rows top first; when none are set, the row children in order.
    std::vector<engine::Ref<PixelRowScript>> rows;
    /// While false, frame animations do not advance (cleared before a wipe).
    bool isScreenOn = false;
    std::vector<engine::Ref<PixelScript>> pixels;
    std::optional<ScreenFile> screenFile;
    std::string currentFileName;
    double currentFrameShownAt = 0;
    std::optional<int> currentFrameIndex;

    static void Reflect(engine::FieldList<ScreenScript>& f) { f("rows", &ScreenScript::rows); }

    /// Shows a picture at once, or starts a frame animation; nothing if that file is already shown.
    void Display(const ScreenFile& file);
    /// Every pixel, row by row from the top; valid while the screen lives.
    const std::vector<engine::Ref<PixelScript>>& GetAllPixels() const { return pixels; }
    /// The pixel at column `x`, row `y` (0 = top), or nullptr.
    PixelScript* GetPixel(int x, int y) const;
    /// Sets every row from a square grid whose row 0 is the picture's bottom row.
    /// Throws std::invalid_argument when the grid's side differs from the row count.
    void SetPixelStates(const Array2D<bool>& pixelStatesArray, bool isInstant);

protected:
    void Awake() override;
    void Update() override;

private:
    void NumberPixels();
    std::vector<bool> rowStates;  // one row of a picture, handed to its row
};

/// Builds a screen's rows and pixels from a pixel template, so a screen
/// template does not have to list hundreds of objects. Runs before the
/// screen numbers its pixels; does nothing when the screen already has rows.
class PixelScreenLayout : public engine::Component {
public:
    engine::Prefab pixelTemplate;
    int columns = 16;
    int rowCount = 16;
    /// Distance between pixel centres, world units.
    float pixelSpacing = 1;
    /// Puts every pixel on a holder of its own (for pixels that fly in or scale).
    bool useAnchors = false;

    static void Reflect(engine::FieldList<PixelScreenLayout>& f) {
        f("pixelTemplate", &PixelScreenLayout::pixelTemplate)("columns", &PixelScreenLayout::columns)(
            "rowCount", &PixelScreenLayout::rowCount)("pixelSpacing", &PixelScreenLayout::pixelSpacing)(
            "useAnchors", &PixelScreenLayout::useAnchors);
    }

    /// Makes the rows and pixels, centred on this object; idempotent.
    void Build();
    /// Half the grid's width and height in the object's own units: its pixels' centres and half a
    /// spacing beyond them.
    engine::Vector2 HalfSize() const {
        return {0.5f * static_cast<float>(columns) * pixelSpacing, 0.5f * static_cast<float>(rowCount) * pixelSpacing};
    }

protected:
    void Awake() override { Build(); }

private:
    bool built = false;
};

}  // namespace game
