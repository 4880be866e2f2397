/*
 * Runs the LightFace scene in a live engine and checks that a dark face on a lit ground lights
 * part by part under touches, and that the third distinct part wins. The fixture loads the scene
 * and keeps a pointer to its manager, and WaitForFace lets the engine run until the face is ready.
 * Touches go in as cell taps or as a held finger. Results are read back from pixel states, the set
 * of completed parts, the sound record and the trigger counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "game/core/app_manager.h"
#include "game/core/level_config_manager.h"
#include "game/levels/lights_on/light_face_manager.h"
#include "tests/support/level_session.h"
#include "tests/support/light_face_solver.h"

using game::LightFaceManager;
using game::PixelState;
using game::TriggerType;
using FacePart = LightFaceManager::FacePart;

namespace {

// Searches the parts' cell lists, not the live pixels, so the answer stays the same before and
// after a part is lit. Coordinates off the board, such as x = -1, match no entry and give false,
// so neighbours can be probed without a range check.
bool IsFaceCell(int x, int y) {
    for (FacePart part : LightFaceManager::FACE_PARTS) {
        const auto cells = LightFaceManager::FacePartCells(part);
        if (std::find(cells.begin(), cells.end(), std::array{x, y}) != cells.end()) return true;
    }
    return false;
}

/// The real LightFace scene.
class LightFaceTest : public ::testing::Test {
protected:
    LightFaceTest() : session("light_face") {}

    void SetUp() override {
        session.Load("LightFace");
        // The pointer belongs to the scene just loaded, so a test that loads again has to look the
        // manager up again. A null is a fatal failure here, and the test body then does not run.
        level = session.Find<LightFaceManager>();
        ASSERT_NE(level, nullptr);
    }
    void WaitForFace() {
        ASSERT_TRUE(session.RunUntil([&] { return level->IsBoardReady(); }, 10));
    }
    /// A cell of the part's middle.
    std::array<int, 2> CellOf(FacePart part) const {
        // The index lies a quarter of the way into the list: 4 cells give index 1 and 28 give
        // index 7. The list must not be empty.
        const auto cells = LightFaceManager::FacePartCells(part);
        return cells[cells.size() / 4];
    }
    bool IsLit(FacePart part) const {
        const auto& pixels = level->faceParts.at(part);
        // all_of is true for an empty range, so a part without pixels is ruled out first.
        // TurningOn counts as lit, which lets a test look right after a tap without waiting for
        // On.
        return !pixels.empty() && std::all_of(pixels.begin(), pixels.end(), [](const auto& p) {
            return p->state == PixelState::TurningOn || p->state == PixelState::On;
        });
    }
    int DarkGroundPixels() const {
        int dark = 0;
        for (const auto& pixel : session.Ground().GetPixels())
            dark += pixel->state == PixelState::Off || pixel->state == PixelState::TurningOff;
        return dark;
    }
    /// The tag of what a finger on cell (x, y) hits, or "" for nothing.
    std::string TagUnder(int x, int y) {
        auto* physics = session.engine().GetSystem<engine::PhysicsWorld>();
        const auto at = session.CellOnScreen(x, y);
        // The ray starts from the screen position, so the answer comes from the physics targets
        // and not from the manager's cell lists. A miss and a hit with a null object both give the
        // empty tag.
        const auto hit = physics->RaycastFromScreen(at);
        const engine::GameObject* object = hit ? hit->object.Get() : nullptr;
        return object ? object->tag() : "";
    }

    level_play::LevelSession session;
    LightFaceManager* level = nullptr;
};

TEST_F(LightFaceTest, TheGroundLightsButAFaceOfThirtySixPixelsStaysDark) {
    WaitForFace();
    EXPECT_EQ(level->faceParts.at(FacePart::LeftEye).size(), 4u);
    EXPECT_EQ(level->faceParts.at(FacePart::RightEye).size(), 4u);
    EXPECT_EQ(level->faceParts.at(FacePart::Mouth).size(), 28u);
    // 4 + 4 + 28 = 36, so a single dark pixel outside the three parts would break this count.
    EXPECT_EQ(DarkGroundPixels(), 36);
    for (const auto& pixel : session.Ground().GetPixels()) {
        // IsOn holds for the dark face pixels as well: it tells that a pixel is shown, while state
        // tells whether it is lit.
        EXPECT_TRUE(pixel->IsOn()) << pixel->x << "," << pixel->y;
        EXPECT_EQ(pixel->state == PixelState::Off, IsFaceCell(pixel->x, pixel->y)) << pixel->x << "," << pixel->y;
    }
    // The mouth's rows as the ground orders them: the widest on top.
    const auto& mouth = level->faceParts.at(FacePart::Mouth);
    EXPECT_EQ(mouth.front()->x, 3);
    EXPECT_EQ(mouth.front()->y, 9);
    EXPECT_EQ(mouth.back()->x, 9);
    EXPECT_EQ(mouth.back()->y, 12);
    EXPECT_TRUE(level->completedFaceParts.empty());
}

TEST_F(LightFaceTest, EachPartsTargetCoversItsCellsAndNothingAroundThem) {
    WaitForFace();
    for (FacePart part : LightFaceManager::FACE_PARTS)
        for (const auto& [x, y] : LightFaceManager::FacePartCells(part))
            EXPECT_EQ(TagUnder(x, y), LightFaceManager::FacePartName(part)) << x << "," << y;
    // Every lit cell next to the face leads nowhere.
    int around = 0;
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y) {
            if (IsFaceCell(x, y)) continue;
            // Only cells that share a side with the face are probed. A cell that touches it just
            // at a corner is skipped.
            bool next = false;
            for (const auto& [dx, dy] : {std::array{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) next |= IsFaceCell(x + dx, y + dy);
            if (!next) continue;
            ++around;
            EXPECT_EQ(TagUnder(x, y), "") << x << "," << y;
        }
    // Without this, a loop that found no neighbouring cells would check nothing and still pass.
    EXPECT_GT(around, 20);
}

TEST_F(LightFaceTest, TouchesBeforeTheFaceIsDrawnLightNothing) {
    // The targets are in the scene from the start; the face is drawn 1 s in. Tap all three first.
    for (FacePart part : LightFaceManager::FACE_PARTS) {
        const auto cell = CellOf(part);
        // Proves that the tap has a target to hit, so a tap without effect means the level ignored
        // it and not that it missed.
        ASSERT_EQ(TagUnder(cell[0], cell[1]), LightFaceManager::FacePartName(part));
        session.TapCell(cell[0], cell[1]);
    }
    ASSERT_FALSE(level->IsLevelBuilt()) << "the taps came too late to test anything";
    EXPECT_TRUE(level->completedFaceParts.empty());
    EXPECT_EQ(session.sound->Count("light_on"), 0);
    // Early taps must not be stored up and applied once the face appears, so the same facts are
    // checked again after the wait.
    WaitForFace();
    EXPECT_FALSE(level->IsComplete());
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
    EXPECT_EQ(DarkGroundPixels(), 36);
    // The face, once drawn, lights as usual.
    light_face::Play(session, *level);
    EXPECT_TRUE(level->IsComplete());
}

TEST_F(LightFaceTest, AHeldFingerLightsAPartOnceWithOneSound) {
    WaitForFace();
    const auto cell = CellOf(FacePart::RightEye);
    const auto at = session.CellOnScreen(cell[0], cell[1]);
    session.input.TouchDown(0, at);
    // Many frames pass with the finger down, so answering the touch on every frame would show up
    // as extra sounds. The two steps after the release let the engine take in the lifted finger.
    session.engine().RunFor(1.5);
    session.input.TouchUp(0, at);
    session.engine().Step(2);
    EXPECT_TRUE(IsLit(FacePart::RightEye));
    EXPECT_FALSE(IsLit(FacePart::LeftEye));
    EXPECT_FALSE(IsLit(FacePart::Mouth));
    EXPECT_EQ(level->completedFaceParts, (std::set<std::string>{"RightEye"}));
    EXPECT_EQ(session.sound->Count("light_on"), 1);
    // 36 - 4 = 32: the right eye's four pixels have left the dark count and nothing else has.
    EXPECT_EQ(DarkGroundPixels(), 32);
    // Tapping it again, and tapping the lit ground, change nothing.
    session.TapCell(cell[0], cell[1]);
    session.TapCell(7, 7);
    session.TapCell(0, 15);
    EXPECT_EQ(level->completedFaceParts.size(), 1u);
    EXPECT_EQ(session.sound->Count("light_on"), 1);
    EXPECT_EQ(DarkGroundPixels(), 32);
}

TEST_F(LightFaceTest, ThePartsLightInAnyOrderAndOnlyTheThirdDistinctOneWins) {
    const std::vector<std::vector<FacePart>> orders = {
        {FacePart::LeftEye, FacePart::RightEye, FacePart::Mouth},
        {FacePart::Mouth, FacePart::LeftEye, FacePart::LeftEye, FacePart::RightEye},
        {FacePart::RightEye, FacePart::Mouth, FacePart::Mouth, FacePart::RightEye, FacePart::LeftEye},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order.size()) + " taps");
        session.Load("LightFace");
        level = session.Find<LightFaceManager>();
        // Each round expects its counts to start from zero, so the log and the sound record are
        // emptied before the first tap.
        session.log.sink().Clear();
        session.sound->Clear();
        WaitForFace();
        std::set<FacePart> lit;
        for (FacePart part : order) {
            EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 0);
            const auto cell = CellOf(part);
            session.TapCell(cell[0], cell[1]);
            lit.insert(part);
            EXPECT_TRUE(IsLit(part));
            // The set ignores repeats, so its size is the number of sounds due. In the third order
            // the counts after each tap are 1, 2, 2, 2 and 3.
            EXPECT_EQ(session.sound->Count("light_on"), static_cast<int>(lit.size()));
        }
        EXPECT_TRUE(level->IsComplete());
        EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    }
}

TEST_F(LightFaceTest, TheFinishedFaceStaysAMomentBeforeTheGroundGoesDark) {
    WaitForFace();
    light_face::Play(session, *level);
    ASSERT_TRUE(level->IsComplete());
    // The clock has moved on since the winning tap, by one tap interval, so that interval is taken
    // off to date the win.
    const double wonAt = session.now() - level_play::SECONDS_BETWEEN_TAPS;
    EXPECT_EQ(DarkGroundPixels(), 0);
    const auto& pixels = session.Ground().GetPixels();
    auto allShown = [&] { return std::all_of(pixels.begin(), pixels.end(), [](const auto& p) { return p->IsOn(); }); };
    auto noneShown = [&] { return std::none_of(pixels.begin(), pixels.end(), [](const auto& p) { return p->IsOn(); }); };
    double goneAt = -1;
    // The predicate looks at the whole ground on each call. A mix of shown and hidden pixels
    // satisfies neither lambda and fails the inner check, so the ground has to vanish between two
    // looks.
    ASSERT_TRUE(session.RunUntil(
        [&] {
            if (noneShown()) {
                goneAt = session.now();
                return true;
            }
            EXPECT_TRUE(allShown()) << "the face goes all at once";
            return false;
        },
        5));
    EXPECT_GE(goneAt - wonAt, LightFaceManager::FINISHED_FACE_SECONDS);
    // Three frames of slack cover waits that can end only on a frame boundary.
    EXPECT_LE(goneAt - wonAt, LightFaceManager::FINISHED_FACE_SECONDS + 3 * level_play::FRAME);
}

TEST_F(LightFaceTest, PlaysThroughByTouchesAloneAfterTouchesOnTheLitGround) {
    WaitForFace();
    // Pokes at the lit ground around the face first: nothing.
    for (const auto& [x, y] : {std::array{0, 0}, {7, 6}, {2, 9}, {13, 9}, {5, 12}})
        session.TapCell(x, y);
    // The poke at (2, 9) lands right beside the mouth's first pixel at (3, 9), so a target
    // reaching one cell too far would show here.
    EXPECT_TRUE(level->completedFaceParts.empty());
    EXPECT_EQ(session.sound->Count("light_on"), 0);
    light_face::Play(session, *level);
    EXPECT_EQ(session.TriggerCount(TriggerType::LevelComplete), 1);
    EXPECT_EQ(session.sound->Count("light_on"), 3);

    ASSERT_TRUE(level_play::ExpectPlayedTo(session, "LightFace"));
}

}  // namespace
