/*
 * Stages six boards one after another and asks for a picture of each. ShowLevel awaits the Stage
 * routines in a fixed order; a staging waits, builds its board from tiles, buttons, lamps or
 * ground pixels, calls for its picture and clears up through BasicTidyWithScreenshot, so the next
 * one starts on an empty board. The blaster stays at scale zero until the last staging, where
 * enemies and shots are played out before the picture. Capture asks for the frame being made, so a
 * board has to stand until that frame is drawn.
 */
#include "game/capture/screenshots_manager.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/components.h"
#include "game/capture/screenshot_capture.h"
#include "game/core/app_manager.h"
#include "game/levels/gestures/single_path_manager.h"
#include "game/screen/object_animations.h"
#include "game/screen/pixel_script.h"
#include "game/world/actors/walkers.h"

namespace game {

namespace {

constexpr float DURATION = ScreenshotsManager::DELAY_BETWEEN_LEVEL_SWITCH;
constexpr float BLASTER_GROW_SECONDS = 0.5f;
constexpr float PLAY_OUT_STEP_SECONDS = 0.15f;
constexpr float ENEMY_DISTANCE = 7.5f;
constexpr float ENEMY_SPEED = 1.8f;
/// Longest the play-out waits for its first shot to land.
constexpr double HIT_WAIT_SECONDS = 1.5;
constexpr float BOT_SCALE = 0.5f;
// The bots stand on the border of a 4 x 4 lattice around the ball, in the middle of the ground.
constexpr int LATTICE[] = {0, 2, 5, 7};
constexpr int LATTICE_LEFT = 4, LATTICE_TOP = 4;
constexpr int BALL_X = LATTICE_LEFT + 4, BALL_Y = LATTICE_TOP + 4;

void SetPixelsOff(const std::vector<engine::Ref<PixelScript>>& pixels) {
    for (const auto& pixel : pixels)
        if (PixelScript* p = pixel.Get()) p->state = PixelState::Off;
}

}  // namespace

// ShowLevel uses blaster without testing it again, so a missing one has to be reported here. The
// else keeps GetComponent from being called on a blaster that is not set.
void ScreenshotsManager::CheckSetUp(const engine::SetUpCheck& check) {
    AbstractLevelManager::CheckSetUp(check);
    if (!blaster) check.Fail("Blaster", "the staging needs the blaster it shows last");
    else if (!blaster->GetComponent<Blaster>()) check.Fail("Blaster", "\"" + blaster->name() + "\" has no Blaster");
    if (!ballTemplate) check.Fail("BallTemplate", "the staging needs a ball template");
    if (!botCubeTemplate) check.Fail("BotCubeTemplate", "the staging needs a bot cube template");
    if (!blasterEnemyTemplate) check.Fail("BlasterEnemyTemplate", "the staging needs an enemy template");
}

// Both corners of a CellRect lie inside it. The mouth's rows lose a cell at each end, going 10, 8,
// 6 and 4 cells wide, and the face is mirrored about the middle of a 16-cell row: column 3 answers
// to column 12.
std::map<ScreenshotsManager::FacePart, std::vector<CellRect>> ScreenshotsManager::FaceParts() {
    return {{FacePart::LeftEye, {{3, 3, 4, 4}}},
            {FacePart::RightEye, {{11, 3, 12, 4}}},
            {FacePart::Mouth, {{3, 9, 12, 9}, {4, 10, 11, 10}, {5, 11, 10, 11}, {6, 12, 9, 12}}}};
}

// Without a ground, or a pixel at that cell, the cell's own numbers serve as world x and z. The
// result lies 1 above that place.
engine::Vector3 ScreenshotsManager::AboveCell(int x, int y) const {
    const PixelScript* pixel = Ground() ? Ground()->GetPixel(x, y) : nullptr;
    const engine::Vector3 at = pixel ? pixel->transform().position() : engine::Vector3{float(x), 0, float(y)};
    return {at.x, at.y + 1, at.z};
}

engine::Routine ScreenshotsManager::ShowLevel() {
    // The blaster waits, small and deaf, for its own board: a tap on another board must not fire it.
    blasterScript = blaster->GetComponent<Blaster>();
    blaster->transform().SetLocalScale({0, 0, 0});
    blasterScript->isOn = false;
    screenshotTool = appManager ? appManager->GetComponent<ScreenshotCapture>() : nullptr;
    if (!screenshotTool) engine::Log::Error("The app root has no ScreenshotCapture: no pictures are saved", "capture");
    co_await engine::WaitForSeconds{0.1};

    // Every line at once, so each picture shows its line whole.
    if (TypeText* text = typeText.Get()) {
        // Kept for DestroyLevel, which gives the text its pace back, so it must be read before the
        // zero is written.
        defaultDelayBetweenCharacter = text->delayBetweenCharacters;
        text->delayBetweenCharacters = 0;
    }
    co_await StageTouchTiles();
    co_await StageColourButtons();
    co_await StageSinglePath();
    co_await StageImpossible();
    co_await StageLightFace();
    co_await StageBlaster();
    // Marks the end of the stagings, not that pictures were saved: it is written without a
    // screenshotTool too.
    engine::Log::Info(DONE_LOG_LINE, "capture");
    if (quitWhenDone) {
        // One more frame, so the last picture is drawn and saved before the run ends.
        co_await engine::NextFrame{};
        engine().RequestQuit();
    }
}

engine::Routine ScreenshotsManager::DestroyLevel() {
    if (TypeText* text = typeText.Get()) text->delayBetweenCharacters = defaultDelayBetweenCharacter;
    co_await engine::NextFrame{};
}

void ScreenshotsManager::Capture() {
    if (screenshotTool) screenshotTool->Capture(captureId, false);
    ++captureId;
}

// Takes down buttons, tiles and lamps only; the ball, the bots and directly lit pixels are left to
// the staging that made them. With false nothing in here waits, which suits a staging that took
// its picture earlier and has let time pass since.
engine::Routine ScreenshotsManager::BasicTidyWithScreenshot(bool withScreenshot) {
    // The picture is of the frame being made: the board must still stand when it is drawn.
    if (withScreenshot) {
        Capture();
        co_await engine::NextFrame{};
    }
    // The loops run over copies of the lists, so Remove may take entries out of the originals
    // meanwhile. A reference that gives null is skipped.
    for (const auto& button : std::vector(Buttons()))
        if (Button* b = button.Get()) {
            SetPixelsOff(b->pixels);
            Remove(*b, 0);
        }
    for (const auto& tile : std::vector(Tiles()))
        if (Touchable* t = tile.Get()) {
            SetPixelsOff(t->pixels);
            Remove(*t, 0);
        }
    for (const auto& lamp : std::vector(Lamps()))
        if (Collidable* l = lamp.Get()) {
            SetPixelsOff(l->pixels);
            Remove(*l, 0);
        }
}

engine::Routine ScreenshotsManager::StageTouchTiles() {
    co_await engine::WaitForSeconds{INITIAL_DELAY};
    Raise(STAGING_TOUCH_TILES);
    // Nine tiles of 3 by 3 cells, at 1 to 3, 6 to 8 and 11 to 13 each way, with two free cells
    // between neighbours.
    for (int x : {1, 6, 11})
        for (int y : {1, 6, 11}) AddTile({.id = TileId(x, y), .cells = {x, y, x + 2, y + 2}, .colors = GREY_AND_WHITE});
    co_await engine::WaitForSeconds{DURATION};
    co_await BasicTidyWithScreenshot(true);
}

engine::Routine ScreenshotsManager::StageColourButtons() {
    co_await engine::WaitForSeconds{INITIAL_DELAY};
    Raise(STAGING_COLOUR_BUTTONS);
    AddButton({.cells = {1, 1, 5, 5}, .color = engine::Color{1, 0, 0, 1}});
    AddButton({.cells = {10, 1, 14, 5}, .color = engine::Color{0, 1, 0, 1}});
    AddButton({.cells = {1, 10, 5, 14}, .color = engine::Color{0, 0, 1, 1}});
    co_await engine::WaitForSeconds{DURATION};
    co_await BasicTidyWithScreenshot(true);
}

engine::Routine ScreenshotsManager::StageSinglePath() {
    using Path = SinglePath2Manager;
    co_await engine::WaitForSeconds{INITIAL_DELAY};
    Raise(STAGING_SINGLE_PATH);
    const auto& layout = Path::Layout();
    // Lamps are 2 by 2 cells and are added row by row; the lookup further down depends on that
    // order. The lamp at x 3, y 1 covers cells 6 to 7 in x and 2 to 3 in y.
    for (int y = 0; y < static_cast<int>(layout.size()); ++y)
        for (int x = 0; x < Path::COLUMNS; ++x) AddLamp({.id = TileId(x, y), .cells = {2 * x, 2 * y, 2 * x + 1, 2 * y + 1}, .colors = GREY_AND_WHITE});
    // The level's own buttons, with its own labels, where the level puts them.
    for (auto type : {Path::A, Path::B, Path::C, Path::D}) {
        const int fromX = Path::BUTTON_START_X + type * (Path::BUTTON_SIZE + Path::BUTTON_GAP);
        AddButton({.id = Path::ButtonName(type),
                   .label = Path::ButtonName(type),
                   .cells = {fromX, Path::BUTTON_FROM_Y, fromX + Path::BUTTON_SIZE, Path::BUTTON_TO_Y},
                   .color = TILE_OFF_COLOR});
    }
    // The index y * COLUMNS + x is right only while Lamps() holds this staging's lamps alone, in
    // the order they were added, so the board before must have been tidied away. A layout value
    // above NOT_LIT lights its lamp.
    for (int y = 0; y < static_cast<int>(layout.size()); ++y)
        for (int x = 0; x < Path::COLUMNS; ++x)
            if (Collidable* lamp = Lamps()[static_cast<size_t>(y * Path::COLUMNS + x)].Get())
                SetTouchableLightState(*lamp, layout[static_cast<size_t>(y)][static_cast<size_t>(x)] > Path::NOT_LIT);
    co_await engine::WaitForSeconds{DURATION};
    co_await BasicTidyWithScreenshot(true);
}

engine::Routine ScreenshotsManager::StageImpossible() {
    co_await engine::WaitForSeconds{INITIAL_DELAY};
    Raise(STAGING_IMPOSSIBLE);
    for (int y = 0; y <= 14; y += 2)
        for (int x = 0; x <= 14; x += 2)
            if (Collidable* lamp = AddLamp({.id = TileId(x, y), .cells = {x, y, x + 1, y + 1}, .colors = GREY_AND_WHITE})) lamp->TurnOffNow();
    DestroyBallAndBots();
    ball = engine().Instantiate(ballTemplate, AboveCell(BALL_X, BALL_Y));
    if (ball) ball->transform().SetLocalScale({1, 1, 1});
    for (int a : LATTICE)
        for (int b : LATTICE) {
            // Skips the four inner places, leaving 12 of 16: a = 2, b = 5 is inside, while a = 2,
            // b = 0 is on the border and puts a bot above cell (6, 4). The ball's cell is (8, 8).
            if (a != 0 && a != 7 && b != 0 && b != 7) continue;
            engine::GameObject* bot = engine().Instantiate(botCubeTemplate, AboveCell(LATTICE_LEFT + a, LATTICE_TOP + b));
            if (!bot) continue;
            bot->transform().SetLocalScale({BOT_SCALE, BOT_SCALE, BOT_SCALE});
            if (auto* walker = bot->GetComponent<BotCube>()) walker->target = ball.Get();
            bots.emplace_back(bot);
        }
    co_await engine::WaitForSeconds{DURATION / 2};
    Capture();
    // This second half of the wait gives the requested frame time to be drawn, which is why the
    // tidy-up is called with false.
    co_await engine::WaitForSeconds{DURATION / 2};
    co_await BasicTidyWithScreenshot(false);
    DestroyBallAndBots();
}

void ScreenshotsManager::DestroyBallAndBots() {
    for (const auto& bot : bots)
        if (engine::GameObject* b = bot.Get()) engine().Destroy(b);
    bots.clear();
    if (engine::GameObject* b = ball.Get()) engine().Destroy(b);
    ball = nullptr;
}

engine::Routine ScreenshotsManager::StageLightFace() {
    co_await engine::WaitForSeconds{INITIAL_DELAY};
    Raise(STAGING_LIGHT_FACE);
    GroundManager* ground = Ground();
    if (!ground) co_return;
    // The whole ground starts to turn on, then the cells of the face are put back to Off. There is
    // no wait between the two loops, so both happen in one step of the routine.
    for (const auto& pixel : ground->GetPixels())
        if (PixelScript* p = pixel.Get()) {
            p->state = PixelState::TurningOn;
            ground->ScaleToOn(*p, 0.5f);
        }
    for (const auto& [part, rects] : FaceParts())
        for (const CellRect& r : rects)
            for (int y = r.fromY; y <= r.toY; ++y)
                for (int x = r.fromX; x <= r.toX; ++x)
                    if (PixelScript* p = ground->GetPixel(x, y)) p->state = PixelState::Off;
    co_await engine::WaitForSeconds{DURATION / 2};
    Capture();
    co_await engine::WaitForSeconds{DURATION / 2};
    co_await BasicTidyWithScreenshot(false);
    // These pixels were lit directly and not through a lamp or tile, so the tidy-up has not scaled
    // them back.
    for (const auto& pixel : ground->GetPixels())
        if (PixelScript* p = pixel.Get()) ground->ScaleToOff(*p, 0);
}

engine::Routine ScreenshotsManager::StageBlaster() {
    co_await engine::WaitForSeconds{INITIAL_DELAY};
    Raise(STAGING_BLASTER);
    if (auto* grow = blaster->GetComponent<ScaleAnimation>()) {
        co_await grow->Animate(grow->onScale, BLASTER_GROW_SECONDS);
    } else {
        // Stands in for a missing ScaleAnimation. s is t over 0.5 s, so 0.25 s in gives half size;
        // the loop ends before s reaches 1, hence the exact scale set after it.
        for (float t = 0; t < BLASTER_GROW_SECONDS; t += static_cast<float>(engine().time().deltaTime)) {
            const float s = t / BLASTER_GROW_SECONDS;
            blaster->transform().SetLocalScale({s, s, s});
            co_await engine::NextFrame{};
        }
        blaster->transform().SetLocalScale({1, 1, 1});
    }
    co_await engine::WaitForSeconds{0.1};
    for (int y = 0; y <= 14; y += 2)
        for (int x = 0; x <= 14; x += 2) AddLamp({.id = TileId(x, y), .cells = {x, y, x + 1, y + 1}, .colors = GREY_AND_WHITE});
    co_await engine::WaitForSeconds{0.05};
    // Each lamp adds one blue entry, up to 64 from the 8 by 8 board; SpawnEnemy takes colours from
    // the front, one for each of the four enemies.
    for (const auto& lamp : Lamps())
        if (Collidable* l = lamp.Get()) {
            l->TurnOffNow();
            enemiesToSpawn.push_back(BulletColor::Blue);
        }
    // The play-out ends in the frame worth a picture: a hit bursting, the next shot on its way.
    co_await PlayOutBlaster();
    Capture();
    co_await engine::WaitForSeconds{DURATION};
    co_await BasicTidyWithScreenshot(false);
}

engine::Routine ScreenshotsManager::PlayOutBlaster() {
    // The enemies come across the board, a step apart.
    for (float angle : {15.0f, 80.0f, 23.0f, 45.0f}) {
        SpawnEnemy(angle);
        co_await engine::WaitForSeconds{PLAY_OUT_STEP_SECONDS};
    }
    // enemies holds only those that could be made, and both shots below index into it.
    if (enemies.size() < 2) co_return;
    // A shot at the first, and once it is hit, one at the second.
    const engine::Ref<BlasterEnemy> first = enemies[0];
    ShootAt(first.Get());
    // Named, not a temporary: some compilers destroy a temporary inside a co_await twice.
    engine::WaitUntil hit{[first] { return !first || first->IsDestroyed(); }, HIT_WAIT_SECONDS};
    // Goes on once the first enemy is gone or destroyed, or after 1.5 s, so a miss cannot hold up
    // the run.
    co_await hit;
    ShootAt(enemies[1].Get());
    // Gives the second bullet 0.15 s of flight, as the picture is asked for as soon as this
    // routine returns.
    co_await engine::WaitForSeconds{PLAY_OUT_STEP_SECONDS};
}

void ScreenshotsManager::OnEnemyCollided(engine::GameObject& enemyObject, engine::GameObject& collidedWith) {
    // A hit as in the blaster levels: a shot of the enemy's colour ends it in a burst.
    auto* enemy = enemyObject.GetComponent<BlasterEnemy>();
    auto* bullet = collidedWith.GetComponent<BlasterBullet>();
    if (!enemy || enemy->IsDestroyed() || !bullet || bullet->IsDestroying()) return;
    // A bullet is used up by an enemy of either kind, matching or not; only a matching colour ends
    // the enemy as well.
    bullet->StartRoutine(bullet->DestroyWithAnim(false));
    if (bullet->GetColor() == enemy->GetColor()) enemy->DestroyWithAnim(true);
}

void ScreenshotsManager::ShootAt(const BlasterEnemy* enemy) {
    const engine::Camera* camera = engine::Camera::Main(engine());
    if (!enemy || !camera || !blasterScript) return;
    // The turret aims where a finger on the enemy would aim it.
    blasterScript->RotateBlasterPivot(camera->WorldToScreenPoint(enemy->transform().position()));
    blasterScript->FireBullet();
}

void ScreenshotsManager::SpawnEnemy(float angleDegrees) {
    if (enemiesToSpawn.empty()) return;
    // Angle 0 lies straight ahead and larger ones swing towards -x: 15 degrees gives about x -1.94
    // and z +7.24 from the turret, 80 degrees x -7.39 and z +1.30.
    const float radians = angleDegrees * 3.14159265f / 180.0f;
    // Out across the ground from the turret: the camera looks along +z, so "away" is +z here.
    const engine::Vector3 at = blaster->transform().position() +
                               engine::Vector3{-ENEMY_DISTANCE * std::sin(radians), 0.5f, ENEMY_DISTANCE * std::cos(radians)};
    const BulletColor color = enemiesToSpawn.front();
    enemiesToSpawn.erase(enemiesToSpawn.begin());
    engine::GameObject* made = engine().Instantiate(blasterEnemyTemplate, at);
    if (!made) return;
    Own(*made);
    if (auto* enemy = made->GetComponent<BlasterEnemy>()) {
        enemy->Init(blaster.Get(), ENEMY_SPEED, color);
        enemy->OnCollided.Add(EnemyCollided::Bind<&ScreenshotsManager::OnEnemyCollided>(this));
        enemies.emplace_back(enemy);
    }
}

}  // namespace game
