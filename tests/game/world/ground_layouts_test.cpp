// The full grid and a free layout are one ground: the same factory calls on
// a 16 x 16 screen ground and on 16 x 16 freely placed floor pixels leave every
// cell in the same state, at the same scale and with the same collider.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "game/screen/object_animations.h"
#include "tests/game/world/world_fixture.h"

namespace {

using engine::Vector3;
using game::GroundManager;

/// What a cell shows and offers, in terms both layouts share.
struct CellState {
    game::PixelState state;
    bool isTouchable;
    bool isOn;
    // Measured against the pixel's own onScale, so the two layouts may differ in their actual
    // scales. It is an exact match: a pixel still growing counts as not full.
    bool atFullSize;
    // True for a touchable or a collidable alike; which of the two, and which tile, is not
    // compared.
    bool hasTile;
    bool colliderEnabled;
    bool colliderIsTrigger;
    /// The collider's size over its authored size, largest axis first (the two layouts lie
    /// their pixels down along different axes).
    std::vector<float> colliderGrowth;
    // Compares each field in turn, the growth floats exactly, so both layouts must reach the same
    // ratios with no rounding difference.
    bool operator==(const CellState&) const = default;
};

// GoogleTest finds this operator and uses it to print both cells when a comparison fails.
std::ostream& operator<<(std::ostream& out, const CellState& c) {
    out << "{state " << static_cast<int>(c.state) << ", touchable " << c.isTouchable << ", on " << c.isOn
        << ", full " << c.atFullSize << ", tile " << c.hasTile << ", collider " << c.colliderEnabled << "/"
        << c.colliderIsTrigger << ", growth";
    for (float g : c.colliderGrowth) out << " " << g;
    return out << "}";
}

// Both grounds live in one world and share its clock, so their growth can be compared at the same
// instant. Each keeps its own authored collider sizes, because the layouts are compared by ratio
// and not by absolute size.
struct Layouts {
    world_test::GroundWorld w{"ground_layouts"};
    GroundManager* grid = nullptr;
    GroundManager* free = nullptr;
    std::vector<Vector3> gridAuthored, freeAuthored;

    Layouts() {
        w.MakeAudio();
        grid = &w.MakeGround();
        // The free floor far to the side, its top-left cell where the object stands.
        engine::GameObject* floor = w.engine().CreateObject("FreeFloor");
        floor->transform().SetPosition({100, 0, 0});
        const engine::Prefab pixel = w.Template("FloorPixel");
        // Rows run towards negative z, so cell (x, y) stands at (x, 0, -y) from the floor's
        // origin: cell (3, 2) is at world (103, 0, -2).
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                w.engine().Instantiate(pixel, floor->transform().TransformPoint(Vector3(x, 0, -y)),
                                       engine::Quaternion::Identity(), &floor->transform());
        free = floor->AddComponent<GroundManager>();
        // The layout flag and the templates are set before the first step, after which the pixels
        // are looked up. Using the grid's own templates makes sure that a difference between the
        // two comes from the layout.
        free->freeLayout = true;
        free->routesTouches = false;
        free->buttonTemplate = grid->buttonTemplate;
        free->touchableTemplate = grid->touchableTemplate;
        free->collidableTemplate = grid->collidableTemplate;
        w.engine().Step(1);
        // The authored sizes must be read before any factory call, since tiles widen the
        // colliders; read later, the growth would be measured from an already widened box.
        gridAuthored = Sizes(*grid);
        freeAuthored = Sizes(*free);
    }

    // Goes row by row, so cell (x, y) lands at index y * 16 + x. ExpectSame relies on this order.
    static std::vector<Vector3> Sizes(const GroundManager& ground) {
        std::vector<Vector3> sizes;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) sizes.push_back(ground.GetPixel(x, y)->GetComponent<engine::BoxCollider>()->size);
        return sizes;
    }

    static CellState StateOf(const game::PixelScript& pixel, Vector3 authored) {
        const auto* scale = pixel.GetComponent<game::ScaleAnimation>();
        const auto* box = pixel.GetComponent<engine::BoxCollider>();
        std::vector<float> growth = {box->size.x / authored.x, box->size.y / authored.y, box->size.z / authored.z};
        // Sorting through reverse iterators puts the largest ratio first. A collider doubled along
        // two axes gives 2, 2, 1 in both layouts, whichever local axes those are.
        std::sort(growth.rbegin(), growth.rend());
        return {pixel.state,
                pixel.isTouchable,
                pixel.IsOn(),
                pixel.transform().localScale() == scale->onScale,
                pixel.touchable || pixel.collidable,
                box->enabled(),
                box->isTrigger,
                growth};
    }

    void ExpectSame(const std::string& when) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const size_t i = static_cast<size_t>(y * 16 + x);
                EXPECT_EQ(StateOf(*free->GetPixel(x, y), freeAuthored[i]), StateOf(*grid->GetPixel(x, y), gridAuthored[i]))
                    << "cell " << x << "," << y << " " << when;
            }
    }
};

struct FactoryCase {
    const char* name;
    // Run once for each ground, so it must reach pixels and tiles only through its argument.
    std::function<void(GroundManager&)> calls;
};

class GroundLayouts : public ::testing::TestWithParam<FactoryCase> {};

TEST_P(GroundLayouts, GiveTheSameCells) {
    Layouts l;
    l.ExpectSame("at the start");
    // Both grounds get their calls in the same frame, so their animations start together. Growth
    // takes about half a second: the cells are compared at 0 s, at 0.3 s in mid-growth, and at 0.9
    // s when it is over.
    GetParam().calls(*l.grid);
    GetParam().calls(*l.free);
    l.ExpectSame("right after the calls");
    l.w.Wait(0.3);
    l.ExpectSame("while growing");
    l.w.Wait(0.6);
    l.ExpectSame("once grown");
}

game::Touchable& Tile(GroundManager& g, const std::string& id, int x0, int y0, int x1, int y1,
                      game::TouchableOptions o = {}) {
    return *g.CreateTouchable(id, x0, y0, x1, y1, o);
}

game::Collidable& Lamp(GroundManager& g, const std::string& id, int x0, int y0, int x1, int y1,
                       game::CollidableOptions o = {}) {
    return *g.CreateCollidable(id, x0, y0, x1, y1, o);
}

// Each name becomes part of a test name, so it must be unique and hold only letters, digits or
// underscores.
const FactoryCase CASES[] = {
    {"NothingMade", [](GroundManager&) {}},
    {"ATouchableTile", [](GroundManager& g) { Tile(g, "t", 2, 1, 3, 2); }},
    {"ANarrowTileLitAtOnce",
     [](GroundManager& g) {
         game::TouchableOptions o;
         // A multiplier of 1 leaves the colliders at their authored size. With manual scaling as
         // well, the tile is lit while its pixels are still shrunk, which separates being lit from
         // being raised.
         o.colliderScaleMultiplier = 1;
         o.isScaledManually = true;
         Tile(g, "t", 5, 5, 8, 6, o).TurnOnNow();
     }},
    {"AButton", [](GroundManager& g) { g.CreateButton("b", "press", 4, 13, 11, 14); }},
    {"AnOutlinedLampAndASensorRow",
     [](GroundManager& g) {
         game::CollidableOptions outline;
         outline.isOutline = true;
         Lamp(g, "ring", 0, 0, 5, 5, outline);
         game::CollidableOptions sensor;
         sensor.isTrigger = true;
         Lamp(g, "row", 0, 9, 15, 10, sensor);
     }},
    {"OnePixelLampsOnTheirCells",
     [](GroundManager& g) {
         for (int x = 3; x < 7; ++x) g.CreateCollidable("p" + std::to_string(x), *g.GetPixel(x, 12));
     }},
    {"ATileRebuiltOnTheSamePixels",
     [](GroundManager& g) {
         // The second tile takes over cell (4, 4) only; the other three cells stay with the first.
         // Both layouts must widen the shared cell from its authored size and not twice.
         Tile(g, "first", 4, 4, 5, 5);
         Tile(g, "second", 4, 4, 4, 4);
     }},
    {"DestroyedTilesKeepTheirBindings",
     [](GroundManager& g) {
         // The tiles are torn down in the frame that made them, before any growth. Their pixels
         // still point to them afterwards, so hasTile stays true here, unlike in the RemoveTile
         // case below.
         g.DestroyTouchable(Tile(g, "t", 1, 1, 2, 2));
         g.DestroyCollidable(Lamp(g, "l", 8, 8, 9, 9));
     }},
    {"RemovedTilesLetGo",
     [](GroundManager& g) {
         g.RemoveTile(Tile(g, "t", 1, 1, 2, 2));
         g.RemoveTile(Lamp(g, "l", 8, 8, 9, 9), 0);
         g.RemoveTile(*g.CreateButton("b", "b", 10, 12, 12, 14));
     }},
    {"TheWholeFloorRaised", [](GroundManager& g) { g.TurnPixelsOn(); }},
    {"TheFloorRaisedThenOnePixelOff",
     [](GroundManager& g) {
         g.TurnPixelsOn();
         g.TurnPixelOff(*g.GetPixel(7, 7));
     }},
};

INSTANTIATE_TEST_SUITE_P(Calls, GroundLayouts, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<FactoryCase>& info) { return info.param.name; });

// The two corners of a rectangle must be real pixels, while cells between them may be missing. The
// 3 x 3 ring has nine cells less the middle one, so a tile over the whole of it gets eight pixels.
TEST(GroundLayoutsTest, AFreeLayoutsCornersMustBePixelsButItsHolesAreSkipped) {
    world_test::GroundWorld w("ground_layout_holes");
    w.MakeAudio();
    const game::GroundManager& grid = w.MakeGround();
    engine::GameObject* floor = w.engine().CreateObject("Ring");
    floor->transform().SetPosition({50, 0, 0});
    const engine::Prefab pixel = w.Template("FloorPixel");
    // A 3 x 3 ring: no pixel in the middle.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            if (x != 1 || y != 1)
                w.engine().Instantiate(pixel, Vector3(50.f + x, 0, -y), engine::Quaternion::Identity(), &floor->transform());
    auto* ring = floor->AddComponent<GroundManager>();
    ring->freeLayout = true;
    // Only collidables are made on this floor, so the other templates can stay empty.
    ring->collidableTemplate = grid.collidableTemplate;
    w.engine().Step(1);

    EXPECT_EQ(ring->GetPixel(1, 1), nullptr);
    game::Collidable* lamp = ring->CreateCollidable("ring", 0, 0, 2, 2);
    EXPECT_EQ(lamp->pixels.size(), 8u) << "the hole is skipped";
    EXPECT_THROW(ring->CreateCollidable("off", 1, 1, 2, 2), game::GroundError) << "a corner on the hole";
    EXPECT_THROW(ring->CreateCollidable("off", 0, 0, 3, 3), game::GroundError) << "a corner off the floor";
}

}  // namespace
