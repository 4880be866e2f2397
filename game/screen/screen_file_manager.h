#pragma once
// Face pictures: the image assets of the game turned, once at start-up, into
// on/off grids that the face screen shows by name. The image's name is the
// whole contract with the artists: which face, and for a blinking face, which
// animation and frame (see tools/asset_makers/README.md).

#include <cstddef>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/resources.h"
#include "engine/core/value.h"

namespace game {

/// A row-major grid with bounds-tested access; every cell starts at T{}.
template <class T>
class Array2D {
public:
    /// A `size` x `size` grid.
    explicit Array2D(int size = 0) : Array2D(size, size) {}
    /// A `numRows` x `numColumns` grid.
    Array2D(int numRows, int numColumns) : _numRows(numRows), _numColumns(numColumns) {
        if (numRows < 0 || numColumns < 0) throw std::invalid_argument("grid size must not be negative");
        const size_t count = static_cast<size_t>(numRows) * static_cast<size_t>(numColumns);
        _array.reserve(count);
        for (size_t i = 0; i < count; ++i) _array.push_back(T{});
    }

    /// Number of cells (rows x columns).
    int Length() const { return _numRows * _numColumns; }
    int NumRows() const { return _numRows; }
    int NumColumns() const { return _numColumns; }

    /// Cell (row, column); throws std::invalid_argument outside the grid.
    T Get(int row, int column) const { return _array[Index(row, column)]; }
    /// Replaces cell (row, column); throws std::invalid_argument outside the grid.
    void Set(int row, int column, T value) { _array[Index(row, column)] = std::move(value); }
    /// A copy of one row, column 0 first; throws std::invalid_argument outside the grid.
    std::vector<T> Get(int row) const {
        if (row < 0 || row >= _numRows) {
            throw std::invalid_argument("row index " + std::to_string(row) + " is out of bounds");
        }
        const auto first = _array.begin() + static_cast<std::ptrdiff_t>(row) * _numColumns;
        return std::vector<T>(first, first + _numColumns);
    }

    /// Copies one row into `out` (reusing its storage); throws std::invalid_argument outside the grid.
    void CopyRow(int row, std::vector<T>& out) const {
        if (row < 0 || row >= _numRows) {
            throw std::invalid_argument("row index " + std::to_string(row) + " is out of bounds");
        }
        const auto first = _array.begin() + static_cast<std::ptrdiff_t>(row) * _numColumns;
        out.assign(first, first + _numColumns);
    }

    bool operator==(const Array2D&) const = default;

private:
    size_t Index(int row, int column) const {
        if (row < 0 || row >= _numRows || column < 0 || column >= _numColumns) {
            // Column first: the message reads like an (x, y) position.
            throw std::invalid_argument("(" + std::to_string(column) + ", " + std::to_string(row) +
                                        ") is out of bounds");
        }
        return static_cast<size_t>(column) + static_cast<size_t>(row) * static_cast<size_t>(_numColumns);
    }

    std::vector<T> _array;
    int _numRows = 0;
    int _numColumns = 0;
};

enum class ScreenFileType { Static = 0, FrameAnimation = 1 };

/// How long one named frame stays on screen.
struct ScreenFileAnimationFrameLength {
    std::string FrameName;
    float Length = 0;      // seconds; redrawn at each showing for a random-length entry
    float LengthFrom = 0;  // seconds; 0 for a fixed length
    float LengthTo = 0;    // seconds; 0 for a fixed length

    /// True when both bounds are above 0 and Length is drawn between them.
    bool IsRandom() const { return LengthFrom > 0 && LengthTo > 0; }
};

/// Frame lengths of one animation.
struct ScreenFileAnimationConfig {
    std::string AnimationName;
    // shared: every frame with this frame name points at the same entry, so a
    // length drawn for one showing is seen by all of them.
    std::vector<std::shared_ptr<ScreenFileAnimationFrameLength>> FrameLengths;
};

/// One picture: a static face or one frame of an animation.
struct ScreenFileAnimationFrame {
    std::string AnimationName;       // empty for a static picture
    std::string AnimationFrameName;  // empty for a static picture
    int Width = 0;
    int Height = 0;
    Array2D<bool> Pixels;  // Height rows x Width columns, row 0 = bottom row of the picture; true = lit
    std::shared_ptr<ScreenFileAnimationFrameLength> LengthConfig;  // null for a static picture
};

/// One named picture or frame animation.
struct ScreenFile {
    ScreenFileType FileType = ScreenFileType::Static;
    std::string Name;
    std::set<std::string> AnimationNames;  // empty for a static picture
    std::vector<ScreenFileAnimationFrame> Frames;
};

/// One image asset as the loaders read it: its name (file name without extension) and pixels.
struct ScreenTexture {
    std::string name;
    engine::Image image;
};

/// Raised for image names and frames that break the naming contract.
class ScreenContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The built-in frame timings.
class ScreenFileAnimationConfigService {
public:
    /// A fresh list (new objects on every call) holding the "blink" configuration.
    std::vector<ScreenFileAnimationConfig> GetConfigs() const;
};

/// Turns image assets into screen files of one type.
class ScreenFileLoader {
public:
    virtual ~ScreenFileLoader() = default;
    /// The type of file this loader makes.
    virtual ScreenFileType FileType() const = 0;
    /// Screen files for the images it accepts, in image order; throws ScreenContentError.
    virtual std::vector<ScreenFile> Load(const std::vector<ScreenTexture>& textures) = 0;
    /// Lit unless pure white; alpha is ignored. Components are 0..1.
    static bool IsPixelOn(float red, float green, float blue);

protected:
    /// The image's pixels as a grid, bottom row first.
    static Array2D<bool> ReadPixels(const engine::Image& image);
    /// The fourth ','-field of an image name; throws ScreenContentError when there are fewer than four.
    static std::string FilePart(const std::string& imageName);
};

class ScreenFileLoaderStatic : public ScreenFileLoader {
public:
    static constexpr char _namePartSplitter = '-';
    ScreenFileType FileType() const override { return ScreenFileType::Static; }
    std::vector<ScreenFile> Load(const std::vector<ScreenTexture>& textures) override;
};

class ScreenFileLoaderFrameAnimation : public ScreenFileLoader {
public:
    static constexpr char _namePartSplitter = '-';
    ScreenFileType FileType() const override { return ScreenFileType::FrameAnimation; }
    std::vector<ScreenFile> Load(const std::vector<ScreenTexture>& textures) override;

    ScreenFileAnimationConfigService screenFileAnimationConfigService;
};

/// Picks the loader for a file type.
class ScreenFileLoaderService {
public:
    /// A new loader for `type`; throws std::invalid_argument for an unknown type.
    std::unique_ptr<ScreenFileLoader> CreateLoader(ScreenFileType type) const;
    /// Loads the files of `type` from `textures`.
    std::vector<ScreenFile> Load(ScreenFileType type, const std::vector<ScreenTexture>& textures) const;
};

/// Loads every face image once when the app root is created and hands them out by name.
class ScreenFileManager : public engine::Component {
public:
    /// Content folder whose .png files, sorted by name, become `textures` when none are set.
    std::string texturesFolder = "faces";

    std::vector<ScreenTexture> textures;
    std::vector<ScreenFile> screenFiles;  // static ones first
    /// Images left out at start-up (each also logged): one that does not decode or whose name
    /// breaks the naming rule costs only its own face.
    std::vector<engine::ContentError> loadErrors;

    /// Reads the images (unless already set) and builds the screen files.
    void Awake() override;
    /// Rebuilds `screenFiles` from `textures`; throws ScreenContentError on a bad image.
    void LoadScreenFiles();
    /// The first file named exactly `name`; valid while this manager lives. Throws std::out_of_range if none.
    const ScreenFile& Get(const std::string& name) const;

    /// Decoded images of a content folder, sorted by name; throws ScreenContentError if one fails to decode.
    static std::vector<ScreenTexture> LoadTextures(const engine::Resources& resources, const std::string& folder);
    /// The decodable images of a content folder whose names keep the naming rule, sorted by name;
    /// each other image is reported in `errors` with its file and left out.
    static std::vector<ScreenTexture> LoadGoodTextures(const engine::Resources& resources, const std::string& folder,
                                                       std::vector<engine::ContentError>& errors);

    static void Reflect(engine::FieldList<ScreenFileManager>& f) { f("texturesFolder", &ScreenFileManager::texturesFolder); }
};

}  // namespace game
