/*
 * Names numbered picture files and asks the render backend to save the current frame into them.
 * The folder is scanned at the first capture; after that the count is kept in memory.
 */
#include "game/capture/screenshot_capture.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/render_backend.h"

namespace game {

namespace {

constexpr std::string_view PREFIX = "capture-";
constexpr std::string_view SUFFIX = ".png";

}  // namespace

std::string ScreenshotCapture::FileName(int fileNumber) {
    char name[32];
    // Four digits is a minimum width: 7 gives "capture-0007.png" and 12345 keeps all five digits.
    std::snprintf(name, sizeof name, "capture-%04d.png", fileNumber);
    return name;
}

int ScreenshotCapture::FirstFreeNumber(const std::filesystem::path& folder) {
    int next = 0;
    // With an error code, a folder that cannot be opened gives an empty loop and the answer 0.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The length test leaves at least one character between prefix and suffix.
        if (name.size() <= PREFIX.size() + SUFFIX.size() || !name.starts_with(PREFIX) || !name.ends_with(SUFFIX))
            continue;
        const char* first = name.data() + PREFIX.size();
        const char* last = name.data() + name.size() - SUFFIX.size();
        int number = 0;
        auto [end, ec] = std::from_chars(first, last, number);
        // Folder order is unspecified, hence the maximum: files 2 and 7 give 8, and the gap stays
        // unused.
        if (ec == std::errc() && end == last && number >= 0 && number < 1'000'000) next = std::max(next, number + 1);
    }
    return next;
}

std::filesystem::path ScreenshotCapture::Capture(int captureId, bool /*superSize*/) {
    const std::filesystem::path dir = engine().storage().root() / folder;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // A new scan for each capture could miss pictures that are requested but not yet written.
    if (!nextNumber) nextNumber = FirstFreeNumber(dir);
    const std::filesystem::path file = dir / FileName((*nextNumber)++);
    engine::Log::Info("Capture " + std::to_string(captureId) + " to " + file.string(), "capture");
    // The render backend saves the picture once this frame is drawn.
    if (auto* backend = engine().GetSystem<engine::RenderBackend>()) backend->RequestCapture(file);
    else engine::Log::Error("No renderer: capture " + file.string() + " is not saved", "capture");
    return file;
}

}  // namespace game
