#pragma once
// Saves pictures of the screen for the makers (store listings, the trailer's
// stills). It lives on the app root. Files are numbered on from the highest
// number already in the folder, one a picture, so neither a second run nor a
// second staging in the same run overwrites a picture taken before.

#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/fields.h"
#include "engine/core/object.h"

namespace game {

class ScreenshotCapture : public engine::Component {
public:
    /// The folder of the pictures, inside the data folder.
    std::string folder = "captures";

    static void Reflect(engine::FieldList<ScreenshotCapture>& f) { f("folder", &ScreenshotCapture::folder); }

    /// Asks for the frame being made to be saved as the scene's picture `captureId` (for the log);
    /// answers the file it goes to, the next free number in the folder. `superSize` (a larger picture than the screen) is not offered: the
    /// picture is the screen's size.
    std::filesystem::path Capture(int captureId, bool superSize);

    /// "capture-0007.png" for file number 7.
    static std::string FileName(int fileNumber);
    /// One past the highest file number among the pictures in `folder`; 0 when it has none.
    static int FirstFreeNumber(const std::filesystem::path& folder);

private:
    std::optional<int> nextNumber;
};

}  // namespace game
