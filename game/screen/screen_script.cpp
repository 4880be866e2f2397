/*
 * Shows on/off pictures on a grid of pixels. A layout can build the rows from a template; the
 * screen then gathers them, numbers their pixels and turns itself on. Display keeps a copy of the
 * requested file and draws a static one at once, while Update steps through the frames of an
 * animation by the engine's clock. Both go through SetPixelStates, which hands each grid row to a
 * row component, and that writes the requested state to its pixels, directly or through their
 * anchors. Colours are not touched here: the pixels react to the state in their own per-frame
 * step.
 */
#include "game/screen/screen_script.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"

namespace game {

namespace {

// A stream prints a whole number without decimals, 16 where std::to_string gives 16.000000, and
// rounds others to six significant digits: the root of 200 reads 14.1421.
std::string FormatNumber(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// An instant change requests the end states On and Off, any other the two Turning states.
PixelState StateFor(bool isLit, bool isInstant) {
    if (isInstant) return isLit ? PixelState::On : PixelState::Off;
    return isLit ? PixelState::TurningOn : PixelState::TurningOff;
}

void CheckRowLength(size_t given, size_t expected) {
    if (given != expected) {
        throw std::invalid_argument("Length of pixelStates (" + std::to_string(given) +
                                    ") does not match number of pixels in row (" + std::to_string(expected) + ")");
    }
}

}  // namespace

// ---- rows ----

void PixelRowScript::GatherChildren() {
    // Lists that are already filled, by the layout or an earlier call, are kept, so children added
    // later are not picked up.
    if (!pixelAnchors.empty() || !pixels.empty()) return;
    for (engine::GameObject* child : gameObject().transform().children()) {
        // The anchor is tested first: an object carrying both components counts as an anchor.
        if (auto* anchor = child->GetComponent<PixelAnchorScript>()) {
            pixelAnchors.emplace_back(anchor);
        } else if (auto* pixel = child->GetComponent<PixelScript>()) {
            pixels.emplace_back(pixel);
        }
    }
}

std::vector<engine::Ref<PixelScript>> PixelRowScript::GetAllPixels() {
    GatherChildren();
    // A single anchor is enough for the row's loose pixels to be left out, the same choice
    // SetPixelStates makes.
    if (pixelAnchors.empty()) return pixels;
    std::vector<engine::Ref<PixelScript>> held;
    held.reserve(pixelAnchors.size());
    for (const auto& anchor : pixelAnchors) {
        if (!anchor) throw std::runtime_error("a pixel holder of row " + name() + " is missing");
        // Every anchor adds an entry, whatever GetPixel() returns, so the positions in the list
        // still match the columns.
        held.emplace_back(anchor->GetPixel());
    }
    return held;
}

void PixelRowScript::SetPixelStates(const std::vector<bool>& pixelStates, bool isInstant) {
    GatherChildren();
    if (!pixelAnchors.empty()) {
        SetPixelStatesViaAnchors(pixelStates, isInstant);
    } else {
        SetPixelStatesDirectly(pixelStates, isInstant);
    }
}

void PixelRowScript::SetPixelStatesViaAnchors(const std::vector<bool>& pixelStates, bool isInstant) {
    // A destroyed anchor still counts towards the length; the loop skips it without shifting its
    // neighbours.
    CheckRowLength(pixelStates.size(), pixelAnchors.size());
    for (size_t i = 0; i < pixelStates.size(); ++i)
        if (auto* anchor = pixelAnchors[i].Get()) anchor->SetPixelState(StateFor(pixelStates[i], isInstant));
}

void PixelRowScript::SetPixelStatesDirectly(const std::vector<bool>& pixelStates, bool isInstant) {
    CheckRowLength(pixelStates.size(), pixels.size());
    for (size_t i = 0; i < pixelStates.size(); ++i)
        if (auto* pixel = pixels[i].Get()) pixel->state = StateFor(pixelStates[i], isInstant);
}

// ---- screen ----

void ScreenScript::Awake() {
    // The layout must have made the rows before they are counted, whatever
    // order the two components were listed in.
    if (auto* layout = GetComponent<PixelScreenLayout>()) layout->Build();
    NumberPixels();
}

void ScreenScript::NumberPixels() {
    pixels.clear();
    try {
        // Rows set beforehand are kept; otherwise the order of the children decides which row is
        // the first.
        if (rows.empty())
            for (engine::GameObject* child : gameObject().transform().children())
                if (auto* row = child->GetComponent<PixelRowScript>()) rows.emplace_back(row);
        // A missing row ends the gathering: pixels of the rows before it stay, later rows are left
        // out.
        for (size_t k = 0; k < rows.size(); ++k) {
            if (!rows[k]) throw std::runtime_error("row " + std::to_string(k) + " is missing");
            for (auto& pixel : rows[k]->GetAllPixels()) pixels.push_back(std::move(pixel));
        }
    } catch (const std::exception&) {
        // The screen still works with the pixels it did find.
        engine::Log::Error("ahhh in " + name(), "screen");
    }

    const int total = static_cast<int>(pixels.size());
    int width = 0;
    try {
        // The first row sets the width for all of them, so x and y are right only when the rows
        // are equally long.
        if (!rows.empty() && rows[0]) width = static_cast<int>(rows[0]->GetAllPixels().size());
    } catch (const std::exception&) {
        width = 0;
    }
    // The width divides below and must not be 0. Without a usable first row all pixels count as
    // one long line.
    if (width <= 0) width = std::max(total, 1);

    // A fresh order per screen, drawn from the look-only stream so that
    // replays of game logic do not shift when a screen is added.
    engine::RandomStream shuffle(engine().visualRandom().NextUInt());
    std::vector<uint32_t> keys(static_cast<size_t>(total));
    // The mask clears the top bit, leaving keys from 0 to 2^31 - 1.
    for (auto& key : keys) key = shuffle.NextUInt() & 0x7fffffffu;
    std::vector<int> order(static_cast<size_t>(total));
    std::iota(order.begin(), order.end(), 0);
    // Sorting the indices by key gives a permutation, so each rank from 0 to total - 1 occurs
    // once. Keys 50, 10, 30 give the order 1, 2, 0, and pixel 0 gets shuffledIndex 1. Equal keys
    // keep their index order, so the result depends on the keys alone.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });

    for (int i = 0; i < total; ++i) {
        PixelScript* pixel = pixels[static_cast<size_t>(i)].Get();
        // A missing pixel still uses up its number, which keeps the others in their places.
        if (!pixel) continue;
        // With a width of 16, pixel 35 gets x = 3 and y = 2.
        pixel->x = i % width;
        pixel->y = i / width;
        pixel->index = i;
        pixel->shuffledIndex = order[static_cast<size_t>(i)];
        pixel->totalPixels = total;
    }
    // Update does nothing until this is set. It is set even after a failed gathering.
    isScreenOn = true;
}

PixelScript* ScreenScript::GetPixel(int x, int y) const {
    for (const auto& ref : pixels)
        if (PixelScript* pixel = ref.Get(); pixel && pixel->x == x && pixel->y == y) return pixel;
    return nullptr;
}

void ScreenScript::Display(const ScreenFile& file) {
    engine::Log::Info("Request to display " + file.Name + " when current is " +
                          (screenFile ? screenFile->Name : std::string("Empty")),
                      "screen");
    // Only the names are compared: a file with the same name but other frames is not taken over.
    if (screenFile && screenFile->Name == file.Name) return;
    // A copy, so the caller's file need not live on. Its frames still point at the same shared
    // timing entries.
    screenFile = file;
    engine::Log::Info("Diplaying " + file.Name, "screen");
    // A static picture snaps into place here; an animation is left to Update.
    if (file.FileType == ScreenFileType::Static && !file.Frames.empty()) SetPixelStates(file.Frames[0].Pixels, true);
}

void ScreenScript::SetPixelStates(const Array2D<bool>& pixelStatesArray, bool isInstant) {
    // The cell count must be the square of the row count: 256 cells give 16 and need 16 rows. The
    // root of a perfect square is exact, so the comparison needs no tolerance. Each row checks its
    // own length.
    const double side = std::sqrt(static_cast<double>(pixelStatesArray.Length()));
    const size_t rowCount = rows.size();
    if (side != static_cast<double>(rowCount)) {
        throw std::invalid_argument("Length of pixelStatesArray (" + FormatNumber(side) +
                                    ") does not match number of rows (" + std::to_string(rowCount) + ")");
    }
    // Grid row 0 is the picture's bottom row; rows[0] is the screen's top row.
    for (size_t r = 0; r < rowCount; ++r) {
        // With 16 rows, grid row 0 goes to rows[15] and grid row 15 to rows[0].
        PixelRowScript* row = rows[rowCount - 1 - r].Get();
        if (!row) continue;
        pixelStatesArray.CopyRow(static_cast<int>(r), rowStates);  // kept: an animation frame allocates nothing
        row->SetPixelStates(rowStates, isInstant);
    }
}

void ScreenScript::Update() {
    if (!isScreenOn || !screenFile || screenFile->FileType != ScreenFileType::FrameAnimation) return;
    if (screenFile->Frames.empty()) return;
    const double now = engine().time().time;
    const bool changed = screenFile->Name != currentFileName;
    if (changed) {
        currentFrameIndex.reset();
        currentFileName = screenFile->Name;
    } else if (currentFrameIndex) {
        // The modulo keeps the remembered index inside the list even if the current file has fewer
        // frames.
        const auto& shown = screenFile->Frames[static_cast<size_t>(*currentFrameIndex) % screenFile->Frames.size()];
        // A frame without timing counts as 0 seconds and gives way at the next update with a later
        // time.
        const double length = shown.LengthConfig ? shown.LengthConfig->Length : 0.0;
        // A frame shown at 10.0 for 0.15 seconds stays until the first update after 10.15. One
        // update moves on by one frame at most, however much time has passed.
        if (!(now > currentFrameShownAt + length)) return;
    }

    int next = currentFrameIndex ? *currentFrameIndex + 1 : 0;
    if (next >= static_cast<int>(screenFile->Frames.size())) next = 0;
    currentFrameIndex = next;
    // Counted from the actual showing, so a late update delays the following frames and does not
    // shorten them.
    currentFrameShownAt = now;

    const auto& frame = screenFile->Frames[static_cast<size_t>(next)];
    // The length is drawn as the frame appears, before a later Update reads it to decide how long
    // to wait.
    if (frame.LengthConfig && frame.LengthConfig->IsRandom()) {
        // Shared by every frame of that name: all showings of "eyes open" see the new draw.
        frame.LengthConfig->Length =
            engine().visualRandom().Range(frame.LengthConfig->LengthFrom, frame.LengthConfig->LengthTo);
    }
    // A newly shown animation blends its first frame in; later frames snap.
    SetPixelStates(frame.Pixels, !changed);
}

// ---- layout ----

void PixelScreenLayout::Build() {
    if (built) return;
    // Set before any work, so further calls do nothing, even when this one stops for lack of a
    // template.
    built = true;
    for (engine::GameObject* child : gameObject().transform().children())
        if (child->GetComponent<PixelRowScript>()) return;  // laid out by hand
    if (!pixelTemplate) {
        engine::Log::Error("PixelScreenLayout on " + name() + " has no pixelTemplate", "screen");
        return;
    }
    engine::Engine& e = engine();
    engine::Transform& screen = transform();
    // Centres the grid on the screen object: 5 columns with a spacing of 2 start at -4 and end at
    // 4.
    const float left = -0.5f * static_cast<float>(columns - 1) * pixelSpacing;
    const float top = 0.5f * static_cast<float>(rowCount - 1) * pixelSpacing;
    for (int r = 0; r < rowCount; ++r) {
        engine::GameObject* rowObject = e.CreateObject("Row" + std::to_string(r), &screen);
        // Row 0 is the highest and later rows go down, which SetPixelStates relies on when it
        // turns the picture upright.
        rowObject->transform().SetLocalPosition({0, top - static_cast<float>(r) * pixelSpacing, 0});
        rowObject->transform().SetLocalRotation(engine::Quaternion::Identity());
        auto* row = rowObject->AddComponent<PixelRowScript>();
        for (int c = 0; c < columns; ++c) {
            const engine::Vector3 local{left + static_cast<float>(c) * pixelSpacing, 0, 0};
            engine::Transform* holder = &rowObject->transform();
            PixelAnchorScript* anchor = nullptr;
            if (useAnchors) {
                engine::GameObject* anchorObject = e.CreateObject("Anchor" + std::to_string(c), holder);
                anchorObject->transform().SetLocalPosition(local);
                anchorObject->transform().SetLocalRotation(engine::Quaternion::Identity());
                // From here on the anchor is the parent, so the pixel is created below it and not
                // directly below the row.
                holder = &anchorObject->transform();
                anchor = anchorObject->AddComponent<PixelAnchorScript>();
            }
            // Both branches give a world position: the anchor already has one, while the bare
            // column offset must go through the row's transform.
            const engine::Vector3 at = useAnchors ? holder->position() : rowObject->transform().TransformPoint(local);
            engine::GameObject* pixelObject = e.Instantiate(pixelTemplate, at, holder->rotation(), holder);
            // A column without a pixel object adds nothing to the row's lists, so its row expects
            // one state fewer.
            if (!pixelObject) continue;
            pixelObject->SetName("Pixel" + std::to_string(c));
            if (anchor) {
                // The anchor was created before its pixel, so the link is set here.
                anchor->pixelScript = pixelObject->GetComponent<PixelScript>();
                row->pixelAnchors.emplace_back(anchor);
            } else if (auto* pixel = pixelObject->GetComponent<PixelScript>()) {
                row->pixels.emplace_back(pixel);
            }
        }
    }
}

}  // namespace game
