/*
 * Checks a level in which moving the camera over a grid lights border tiles, and lighting the last
 * of them wins. PanToEdgeScene loads the scene and stops before the board exists, and
 * PanToEdgeBoard continues from there until it is ready. Most board tests push the camera rig
 * directly and read the tiles, sounds and triggers it causes, while the playthroughs drag a
 * simulated finger until the next scene. The camera-to-cell arithmetic is tested as a pure
 * function without a scene. Offsets are measured from the home position recorded during setup, so
 * home must be read before anything pans.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/levels/gestures/pan_to_edge_manager.h"
#include "game/screen/backdrop.h"
#include "tests/support/level_session.h"
#include "tests/support/pan_to_edge_solver.h"
#include "tests/support/playthrough.h"
#include "tests/support/screen_layout.h"

using engine::Vector3;
using game::PanToEdgeManager;
using game::PanZoomState;
using game::TriggerType;
using Cell = PanToEdgeManager::Cell;

namespace {

/// The level's scene loaded, before its board.
class PanToEdgeScene : public ::testing::Test {
protected:
    PanToEdgeScene() : session("pan_to_edge") {}
    void SetUp() override {
        session.Load("PanToEdge");
        level = session.Find<PanToEdgeManager>();
        // A fatal failure during SetUp makes GoogleTest skip the test body, so the tests can use
        // level and rig without checking them again.
        ASSERT_NE(level, nullptr);
        session.engine().Step(1);
        rig = level->panZoomPerspective.Get();
        ASSERT_NE(rig, nullptr);
        // Read after one frame and before any pan. PanTo subtracts the current camera position
        // from home plus the offset, so its argument is a place relative to home and not a further
        // step.
        home = Camera();
    }
    void WaitForBuild() {
        // A fatal assertion leaves only the function it stands in. Called from SetUp a timeout
        // still skips the test body, but called from a test body it does not end that test.
        ASSERT_TRUE(session.RunUntil([&] { return level->IsBoardReady(); }, 15));
    }
    Vector3 Camera() const { return rig->cameraRailsGO->transform().position(); }
    /// The camera put at `offset` from home as a pan would put it (bounds and all), with its report.
    void PanTo(Vector3 offset) { rig->Move(home + offset - Camera()); }
    int LitBorderTiles() const {
        int lit = 0;
        // The sixty border tiles carry ids 0 to 59. Id 60 is the middle block, which is lit as
        // soon as the board is ready and would otherwise add one to each count.
        for (const auto& tile : level->Lamps())
            if (tile && tile->id != "60" && tile->ArePixelsOn()) ++lit;
        return lit;
    }

    level_play::LevelSession session;
    // Both pointers are borrowed from the loaded scene and are filled by SetUp.
    PanToEdgeManager* level = nullptr;
    game::CameraPanZoomPerspective* rig = nullptr;
    Vector3 home{};
};

TEST_F(PanToEdgeScene, BuildsSixtyDarkBorderTilesRowByRowAndALitMiddleBlockThatSoundsOnce) {
    EXPECT_EQ(rig->state, PanZoomState::Off);
    EXPECT_EQ(session.sound->Count("light_on"), 0);
    WaitForBuild();
    ASSERT_EQ(level->Lamps().size(), 61u);
    // Counts border cells only, with y outside and x inside, so it doubles as the expected id. Row
    // 0 takes ids 0 to 15, row 1 has only its two ends, (0,1) as 16 and (15,1) as 17, and the last
    // corner (15,15) comes out as 59.
    int i = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Inner cells have no tile of their own here, so they must not advance the index.
            if (!PanToEdgeManager::IsBorder({x, y})) continue;
            const game::Collidable& tile = *level->Lamps()[static_cast<size_t>(i)].Get();
            EXPECT_EQ(tile.id, std::to_string(i));
            ASSERT_EQ(tile.pixels.size(), 1u);
            EXPECT_EQ(tile.pixels.front()->x, x);
            EXPECT_EQ(tile.pixels.front()->y, y);
            EXPECT_FALSE(tile.ArePixelsOn());
            EXPECT_EQ(level->BorderTileAt({x, y}), &tile);
            ++i;
        }
    EXPECT_EQ(i, PanToEdgeManager::BORDER_TILES);
    const game::Collidable& block = *level->MiddleBlock();
    // 144 pixels are a 12 by 12 square's worth, all held by one collidable, whereas each border
    // tile holds a single pixel.
    EXPECT_EQ(block.pixels.size(), 144u);
    EXPECT_TRUE(block.ArePixelsOn());
    EXPECT_EQ(session.sound->Count("light_on"), 1) << "the block switches on with its sound, once";
    EXPECT_EQ(rig->state, PanZoomState::PanOn);
    EXPECT_EQ(rig->panBoundX, 7);
    EXPECT_EQ(rig->panBoundZ, 7);
    EXPECT_FALSE(level->IsComplete());
}

TEST_F(PanToEdgeScene, PansBeforeTheBoardIsThereLightNothingAndWinNothing) {
    // The rig is not panning yet: no bounds to cut into bands. Its reports still arrive.
    session.engine().RunFor(2);
    for (Vector3 offset : {Vector3{-7, 0, 0}, Vector3{0, 0, 30}, Vector3{-1e30f, 0, 1e30f}, Vector3{0, 0, 0}}) PanTo(offset);
    // With both pan bounds still zero there is no range to divide, so the answer is an empty
    // optional and not some default cell that might light a tile.
    EXPECT_FALSE(level->TranslateCameraPositionToGridPosition(Camera()).has_value());
    EXPECT_FALSE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
    EXPECT_EQ(session.sound->Count("light_on"), 0);
    // Set outright, because a relative move back from 1e30 may not land on home: a float that
    // large cannot also hold a coordinate of a few units.
    rig->SetPosition(home);
    WaitForBuild();
    EXPECT_EQ(LitBorderTiles(), 0);
    EXPECT_FALSE(level->IsComplete());
}

TEST_F(PanToEdgeScene, AFingerHeldFromBeforeTheBoardDoesNotThrowTheCameraToABound) {
    session.engine().RunFor(5);
    session.PressAt(session.ScreenCentre());
    session.DragTo(session.ScreenCentre() + engine::Vector2{150, -200}, 10);
    // The finger stays down while the board is built, so panning becomes possible in the middle of
    // a touch. The next drag belongs to that old touch and must leave the camera exactly at home.
    ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelBuilt(); }, 15));
    session.DragTo(session.ScreenCentre() + engine::Vector2{160, -190}, 10);
    EXPECT_EQ(Camera(), home);
    EXPECT_EQ(LitBorderTiles(), 0);
    session.Release();
    // Lifted and pressed again, the finger pans (off the line between two columns that home sits on).
    pan_to_edge::PanBy(session, *rig, {-9, 0, 0.4f});
    // The drag asks for 9 along minus x but the bound stops it at 7, which is row 0. The 0.4 along
    // z gives (0.4 + 7) / 0.875 = 8.46, so column 8.
    EXPECT_NEAR(Camera().x, home.x - 7, 1e-4f);
    EXPECT_EQ(LitBorderTiles(), 1);
    EXPECT_TRUE(level->BorderTileAt({8, 0})->ArePixelsOn());
}

struct CellCase {
    const char* name;
    Vector3 offset;  // from home
    // Half the pan range on each axis: a bound of 7 lets the camera go from -7 to 7 around home.
    float boundX, boundZ;
    // Column first, then row. Empty means that no cell can be given.
    std::optional<Cell> cell;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures in
// place of its raw bytes.
void PrintTo(const CellCase& c, std::ostream* out) { *out << c.name; }

class CameraCells : public ::testing::TestWithParam<CellCase> {};

TEST_P(CameraCells, ZPicksTheColumnAndXTheRowInSixteenBandsOfThePanRange) {
    const CellCase& c = GetParam();
    // Away from the origin on purpose, so a calculation that forgot to subtract home would give
    // wrong cells.
    const Vector3 home{3, 20, -33};
    EXPECT_EQ(PanToEdgeManager::CellOfCamera(home + c.offset, home, c.boundX, c.boundZ), c.cell);
}

// A bound of 7 makes 14 units in 16 bands of 0.875. An offset of -6.2 gives 0.8 / 0.875 = 0.91,
// band 0, while -6.0 gives 1.14, band 1. An offset of 7 gives exactly 16, one past the end, and is
// held at 15.
INSTANTIATE_TEST_SUITE_P(
    PanToEdge, CameraCells,
    ::testing::Values(CellCase{"HomeIsInsideTheBlock", {0, 0, 0}, 7, 7, Cell{8, 8}},
                      CellCase{"SevenAlongMinusXIsRowZero", {-7, 0, 0}, 7, 7, Cell{8, 0}},
                      CellCase{"SevenAlongXIsRowFifteen", {7, 0, 0}, 7, 7, Cell{8, 15}},
                      CellCase{"SevenAlongZIsColumnFifteen", {0, 0, 7}, 7, 7, Cell{15, 8}},
                      CellCase{"JustInsideTheFirstBand", {-6.2f, 0, -6.2f}, 7, 7, Cell{0, 0}},
                      CellCase{"JustPastTheFirstBand", {-6.0f, 0, 0}, 7, 7, Cell{8, 1}},
                      CellCase{"PastTheBoundsStaysOnTheEdge", {-40, 5, 1e30f}, 7, 7, Cell{15, 0}},
                      CellCase{"HeightDoesNotCount", {0, -20, 0}, 7, 7, Cell{8, 8}},
                      CellCase{"NoBoundsNoCell", {-7, 0, 0}, 0, 0, std::nullopt},
                      CellCase{"OneBoundMissingNoCell", {0, 0, 0}, 7, 0, std::nullopt},
                      CellCase{"NotANumberNoCell", {NAN, 0, 0}, 7, 7, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class PanToEdgeBoard : public PanToEdgeScene {
protected:
    void SetUp() override {
        // The base setup must come first, since it finds the level that the wait polls.
        PanToEdgeScene::SetUp();
        WaitForBuild();
    }
};

TEST_F(PanToEdgeBoard, APanOverTheBorderLightsItsTileWithASoundOnceAndOverTheBlockNothing) {
    // The middle block has already played this sound once, so the tile's sound is counted from
    // here.
    const int before = session.sound->Count("light_on");
    PanTo({0, 0, 0});
    // Column 5, row 11: well inside the block, so nothing on the border may light.
    PanTo({3, 0, -2});
    EXPECT_EQ(LitBorderTiles(), 0);
    PanTo({-7, 0, 0});
    EXPECT_TRUE(level->BorderTileAt({8, 0})->ArePixelsOn());
    EXPECT_EQ(session.sound->Count("light_on"), before + 1);
    session.engine().Step(10);
    // Both moves stay in cell (8,0): z gives 8.11 and then 8.23, and x = -6.5 gives row 0.57. The
    // camera moves, yet the tile it is over does not change.
    PanTo({-7, 0, 0.1f});
    PanTo({-6.5f, 0, 0.2f});
    EXPECT_EQ(session.sound->Count("light_on"), before + 1) << "an already lit tile plays no sound";
    EXPECT_EQ(LitBorderTiles(), 1);
}

TEST_F(PanToEdgeBoard, TheLastBorderTileWinsOnceAndLaterPansDoNothing) {
    // Aims at the centre of each border cell, so rounding cannot tip it into a neighbour: row 0 is
    // x = -7 + 14 * 0.5 / 16 = -6.5625. The corner (15,15) is left out to be the winning tile.
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            if (PanToEdgeManager::IsBorder({x, y}) && !(x == 15 && y == 15))
                PanTo({-7 + 14 * (static_cast<float>(y) + 0.5f) / 16, 0, -7 + 14 * (static_cast<float>(x) + 0.5f) / 16});
    EXPECT_EQ(LitBorderTiles(), 59);
    EXPECT_FALSE(level->IsComplete());
    // No frame is stepped in this test, so the tile, the win and its trigger all follow from the
    // camera move itself.
    PanTo({7, 0, 7});
    EXPECT_TRUE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    const int sounds = session.sound->Count("light_on");
    PanTo({0, 0, 0});
    PanTo({7, 0, 7});
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(session.sound->Count("light_on"), sounds);
}

TEST_F(PanToEdgeBoard, TheTearDownSendsTheCameraHomeStopsPanningAndTakesTheTilesOneByOne) {
    pan_to_edge::Play(session, *level);
    ASSERT_TRUE(level->IsComplete());
    session.engine().Step(1);
    EXPECT_EQ(Camera(), home);
    EXPECT_EQ(rig->state, PanZoomState::Off);
    // Zero bounds bring back the state from before the board, in which a camera position maps to
    // no cell.
    EXPECT_EQ(rig->panBoundX, 0);
    EXPECT_EQ(rig->panBoundZ, 0);
    // A drag now moves nothing.
    session.Swipe(session.ScreenCentre(), session.ScreenCentre() + engine::Vector2{200, 0}, 8);
    EXPECT_EQ(Camera(), home);
    ASSERT_TRUE(session.RunUntil([&] { return level->IsLevelTornDown(); }, 5));
    EXPECT_TRUE(level->Lamps().empty());
    EXPECT_FALSE(level->Ground()->GetPixel(0, 0)->IsOn());
}

// The face and text screens, the menu button and the level label ride with the camera: at every
// pan position they show where they show at home, whole, and the menu still answers a touch.
TEST_F(PanToEdgeBoard, TheScreensAndTheMenuStayInViewAtEveryPanPosition) {
    struct Part {
        const char* name;
        const engine::GameObject* object;
        engine::Vector3 onScreen;
    };
    const auto* menu = session.Find<game::BackdropMenu>();
    const auto* label = session.Find<game::BackdropLevelLabel>();
    // Checked together before the parts list is built, because the list dereferences these
    // objects.
    ASSERT_TRUE(menu && menu->menuButton && label && label->levelLabel);
    const engine::Camera* camera = engine::Camera::Main(session.engine());
    std::vector<Part> parts = {{"face screen", &level->faceScreen->gameObject(), {}},
                               {"text screen", &level->textScreen->gameObject(), {}},
                               {"typed text", &level->typeText->gameObject(), {}},
                               {"menu button", menu->menuButton.Get(), {}},
                               {"level label", &label->levelLabel->gameObject(), {}}};
    // The camera is still at home here, so these are the reference positions for each pan below.
    for (Part& part : parts) part.onScreen = camera->WorldToScreenPoint(part.object->transform().position());
    const engine::Vector3 menuHome = menu->menuButton->transform().position();
    constexpr float B = PanToEdgeManager::PAN_BOUND;
    // The four corners are the furthest the camera can go. Two edge middles and one inner point
    // add moves along a single axis and an uneven one.
    for (const Vector3 offset : {Vector3{-B, 0, -B}, Vector3{B, 0, -B}, Vector3{-B, 0, B}, Vector3{B, 0, B},
                                 Vector3{0, 0, -B}, Vector3{B, 0, 0}, Vector3{-3, 0, 5}}) {
        SCOPED_TRACE("panned by " + std::to_string(offset.x) + ", " + std::to_string(offset.z));
        PanTo(offset);
        // One frame runs after the move before the screen positions are measured.
        session.engine().Step(1);
        for (const Part& part : parts) {
            const engine::Vector3 now = camera->WorldToScreenPoint(part.object->transform().position());
            EXPECT_NEAR(now.x, part.onScreen.x, 0.5f) << part.name;
            EXPECT_NEAR(now.y, part.onScreen.y, 0.5f) << part.name;
        }
        for (const screen_layout::Fault& fault : screen_layout::Faults(session.engine(), screen_layout::Gather(session.engine())))
            ADD_FAILURE() << fault.what << ": " << fault.where;
        // Index 3 is the menu button, so this depends on the order of the parts list. The touch
        // goes to the position recorded at home, not to the one just measured.
        EXPECT_TRUE(menu->HitsMenuButton({parts[3].onScreen.x, parts[3].onScreen.y})) << "a touch where the menu shows reaches it";
    }
    // Home again, everything stands where it stood; the backdrop, which outlives the scene, too.
    PanTo({0, 0, 0});
    EXPECT_EQ(menu->menuButton->transform().position(), menuHome);
    // Left panned into a corner on purpose, so the next scene's menu would show any offset carried
    // over from this one.
    PanTo({B, 0, B});
    session.Load("TwoButtons1");
    // Looked up again in the new scene, and only this result is used from here on.
    const auto* kept = session.Find<game::BackdropMenu>();
    ASSERT_TRUE(kept && kept->menuButton);
    EXPECT_EQ(kept->menuButton->transform().position(), menuHome) << "the next scene's menu is back in its place";
}

// ---- played through ----

enum class Way { RoundTheEdge, ThreeSidesFirst, HeldFromTheStart };

class PanToEdgePlaythrough : public ::testing::TestWithParam<Way> {};

TEST_P(PanToEdgePlaythrough, IsPlayedToTheNextSceneByPansAlone) {
    level_play::LevelSession session("pan_to_edge_play");
    session.Load("PanToEdge");
    // Presses before the board is there, drags past the show delay and lifts, all before waiting
    // for the board. The drag must leave no trace in the camera position checked below.
    if (GetParam() == Way::HeldFromTheStart) {
        session.engine().Step(1);
        session.PressAt(session.ScreenCentre());
        session.engine().RunFor(PanToEdgeManager::SHOW_DELAY_SECONDS + 1);
        session.DragTo(session.ScreenCentre() + engine::Vector2{-300, 0}, 20);
        session.Release();
    }
    auto& level = level_play::WaitForBoard<PanToEdgeManager>(session);
    const auto& rig = *level.panZoomPerspective.Get();
    EXPECT_EQ(rig.cameraRailsGO->transform().position(), rig.origin) << "a finger down before the board drags nothing";
    if (GetParam() == Way::ThreeSidesFirst) {
        // Along three sides and back across the middle: the fourth side stays dark.
        pan_to_edge::PanBy(session, rig, {-8, 0, 0});
        // The extra unit pushes against the bound, so the camera slides along the edge. From (-7,
        // 0) in x and z it goes to (-7, -7), then (7, -7), (7, 7) and at last (-3, 1), over the
        // middle. Column 15 is never followed, so the level cannot be complete.
        pan_to_edge::PanBy(session, rig, {-1, 0, -8});
        for (int i = 0; i < 2; ++i) pan_to_edge::PanBy(session, rig, {7, 0, -1});
        for (int i = 0; i < 2; ++i) pan_to_edge::PanBy(session, rig, {1, 0, 7});
        for (int i = 0; i < 2; ++i) pan_to_edge::PanBy(session, rig, {-5, 0, -3});
        EXPECT_FALSE(level.IsComplete());
    }
    // Starts from whatever is already lit, so it has to finish a partly lit ring as well as a dark
    // one.
    pan_to_edge::Play(session, level);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "PanToEdge"));
}

INSTANTIATE_TEST_SUITE_P(Ways, PanToEdgePlaythrough,
                         ::testing::Values(Way::RoundTheEdge, Way::ThreeSidesFirst, Way::HeldFromTheStart),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Way::RoundTheEdge: return std::string("RoundTheEdge");
                                 case Way::ThreeSidesFirst: return std::string("ThreeSidesFirst");
                                 default: return std::string("HeldFromTheStart");
                             }
                         });

TEST(PanToEdgeOrder, ComesAfterTheRotationAndNeedsOneFinger) {
    level_play::LevelSession session("pan_to_edge_order");
    session.Load("PanToEdge");
    session.engine().Step(1);
    const auto& flows = game::AppManager::Instance->levelConfigManager->GetSceneFlows();
    const auto it = std::find_if(flows.begin(), flows.end(), [](const auto& f) { return f.Scene == "PanToEdge"; });
    ASSERT_NE(it, flows.end());
    // Guards the std::prev below, which must not be applied to the first element.
    ASSERT_NE(it, flows.begin());
    EXPECT_EQ(std::prev(it)->Scene, "Rotation");
    EXPECT_FALSE(it->RequiresMultitouch);
}

}  // namespace
