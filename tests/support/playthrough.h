/*
 * Pairs each scene name with a callable that takes the running session and carries that scene
 * through. Most entries work in two steps: a wait that yields the scene's manager, its type given
 * as the template argument, then a play function from that scene's solver header that taps or
 * drags through the same session. Functions that already take just a session are stored as they
 * are, without a lambda. The scene must be loaded or loading when its entry is called, since the
 * wait looks for that scene's manager. The one thing kept between calls is the constant table
 * itself.
 */
#pragma once
// The game played from its title to the end of the scene order by touches
// alone: one solver per level scene, found by the scene's name. A level that
// joins the scene order adds its solver to the table in Solvers().

#include <functional>
#include <map>
#include <string>

#include "game/levels/action/ball_touch_tiles_manager.h"
#include "game/levels/gestures/countdown_to_zero_manager.h"
#include "game/levels/gestures/fill_meters_manager.h"
#include "game/levels/gestures/number_match_timer_manager.h"
#include "game/levels/gestures/pan_to_edge_manager.h"
#include "game/levels/gestures/rotation_manager.h"
#include "game/levels/gestures/single_path_manager.h"
#include "game/levels/gestures/spinning_plates_manager.h"
#include "game/levels/gestures/tall_tower_manager.h"
#include "game/levels/lights_on/light_face_manager.h"
#include "game/levels/lights_on/lights_on_manager.h"
#include "game/levels/tiles/touch_tiles5_manager.h"
#include "game/levels/tiles/touch_tiles_manager.h"
#include "game/levels/tiles/two_buttons1_manager.h"
#include "tests/support/ball_levels_solver.h"
#include "tests/support/blaster_solver.h"
#include "tests/support/hidden_paths_solver.h"
#include "tests/support/countdown_solver.h"
#include "tests/support/counting_buttons_solver.h"
#include "tests/support/fill_meters_solver.h"
#include "tests/support/level_session.h"
#include "tests/support/end_poem_solver.h"
#include "tests/support/gravity_solver.h"
#include "tests/support/hello_mr_quarn_solver.h"
#include "tests/support/light_face_solver.h"
#include "tests/support/character_jumble_solver.h"
#include "tests/support/lights_on_solver.h"
#include "tests/support/social_dialog_solver.h"
#include "tests/support/number_match_solver.h"
#include "tests/support/pan_to_edge_solver.h"
#include "tests/support/rotation_solver.h"
#include "tests/support/possible_levels_solver.h"
#include "tests/support/race_solver.h"
#include "tests/support/single_path_solver.h"
#include "tests/support/spinning_plates_solver.h"
#include "tests/support/tall_tower_solver.h"
#include "tests/support/tile_puzzles_solver.h"
#include "tests/support/touch_tiles_solver.h"
#include "tests/support/the_purple_one_solver.h"
#include "tests/support/two_buttons_solver.h"
#include "tests/support/two_words_solver.h"

namespace playthrough {

/// Plays the running level until it is won; the scene then moves on by itself.
using Solver = std::function<void(level_play::LevelSession&)>;

/// Any ball touch tiles level: waits for its tiles and ball, then rolls the ball over every tile.
inline void BallLevel(level_play::LevelSession& s) {
    // The wait is an argument of Play, so it has finished before the first push on the ball.
    // BallTouchTiles1, 2 and 3 share this function because the wait asks for the manager by type
    // and not by scene name; BallTouchTiles4 has its own entry, hidden_paths::PlayScene.
    ball_levels::Play(s, ball_levels::WaitForBallLevel<game::BallTouchTilesManager>(s));
}

// Look scenes up with find or at: a const map has no operator[]. Keys must match the scene name
// exactly, leading underscore included, as in "_EndPoem". Iteration runs in key order, not play
// order, so the order of scenes has to come from elsewhere.
inline const std::map<std::string, Solver>& Solvers() {
    // Built once, on the first call, and shared by every source file that includes this header.
    // The lambdas capture nothing, so one entry can serve many sessions. If a name is listed
    // twice, the map keeps one entry for it and reports no error.
    static const std::map<std::string, Solver> solvers = {
        {"TwoButtons1",
         [](level_play::LevelSession& s) {
             auto& level = level_play::WaitForBoard<game::TwoButtons1Manager>(s);
             // Read from the inside out: the model is taken from the level, the answer is worked
             // out in full, and then the taps begin. Play gets only the session and the answer,
             // not the level, so the board must be in its starting state when the model is taken.
             two_buttons::Play(s, two_buttons::Solve(two_buttons::Model::Of(level)));
         }},
        {"LightsOn1",
         [](level_play::LevelSession& s) {
             auto& level = level_play::WaitForBoard<game::LightsOnManager>(s);
             lights_on::Play(s, lights_on::Solve(lights_on::Board::Of(level)));
         }},
        {"LightsOn2",
         [](level_play::LevelSession& s) {
             // LightsOn1 and LightsOn2 use the same manager type, so only the board read from the
             // running level tells them apart. A change to the lights_on solver affects both
             // scenes.
             auto& level = level_play::WaitForBoard<game::LightsOnManager>(s);
             lights_on::Play(s, lights_on::Solve(lights_on::Board::Of(level)));
         }},
        {"TouchTiles1",
         [](level_play::LevelSession& s) {
             touch_tiles::TapEachOnce(s, level_play::WaitForBoard<game::TouchTiles1Manager>(s));
         }},
        {"TouchTiles2",
         [](level_play::LevelSession& s) {
             // TapEachOnce also plays TouchTiles1, whose manager is another type, so a change to
             // it has to keep working for both.
             touch_tiles::TapEachOnce(s, level_play::WaitForBoard<game::TouchTiles2Manager>(s));
         }},
        {"TouchTiles3",
         [](level_play::LevelSession& s) { touch_tiles::PlayLamps(s, level_play::WaitForBoard<game::TouchTiles3Manager>(s)); }},
        {"TouchTiles4",
         [](level_play::LevelSession& s) { touch_tiles::PlayPairs(s, level_play::WaitForBoard<game::TouchTiles4Manager>(s)); }},
        {"TouchTiles5",
         [](level_play::LevelSession& s) {
             // This scene goes by the counting buttons solver, not by the touch_tiles functions
             // that play TouchTiles1 to 4.
             counting_buttons::Play(s, level_play::WaitForBoard<game::TouchTiles5Manager>(s));
         }},
        {"LightFace",
         [](level_play::LevelSession& s) { light_face::Play(s, level_play::WaitForBoard<game::LightFaceManager>(s)); }},
        {"_SocialDialog1", social_dialog::PlayName},
        {"_SocialDialog2",
         [](level_play::LevelSession& s) { social_dialog::PlaySympathyAndForgiveness(s, true, true); }},
        {"TouchTiles6",
         [](level_play::LevelSession& s) { tile_puzzles::PlayPatterns(s, level_play::WaitForBoard<game::TouchTiles6Manager>(s)); }},
        {"TouchTiles7",
         [](level_play::LevelSession& s) {
             tile_puzzles::PlayMovingFinger(s, level_play::WaitForBoard<game::TouchTiles7Manager>(s));
         }},
        {"FollowTiles",
         [](level_play::LevelSession& s) { tile_puzzles::PlayFollow(s, level_play::WaitForBoard<game::FollowTilesManager>(s)); }},
        {"ScreenRows",
         [](level_play::LevelSession& s) {
             tile_puzzles::PlayRows(s, level_play::WaitForBoard<game::ScreenRowsManager>(s));
         }},
        {"Pyramid", [](level_play::LevelSession& s) { tile_puzzles::PlayPyramid(s, level_play::WaitForBoard<game::PyramidManager>(s)); }},
        {"SlowTap", [](level_play::LevelSession& s) { tile_puzzles::PlaySlowTaps(s, level_play::WaitForBoard<game::SlowTapManager>(s)); }},
        // The greeting only: the whole game leaves the secret where it is (the two words' own tests find it).
        {"TwoWords", [](level_play::LevelSession& s) { two_words::Play(s, false); }},
        {"SecretLevel", two_words::PlaySecretLevel},
        {"CharacterJumble", character_jumble::PlayToTheEnd},
        {"ThePurpleOne", [](level_play::LevelSession& s) { the_purple_one::Play(s, false); }},
        {"BallTouchTiles1", BallLevel},
        {"CountdownToZero",
         [](level_play::LevelSession& s) { countdown::Play(s, level_play::WaitForBoard<game::CountdownToZeroManager>(s)); }},
        {"SinglePath1",
         [](level_play::LevelSession& s) {
             auto& level = level_play::WaitForBoard<game::SinglePathManager>(s);
             // Solve needs nothing but the tile configuration, which lets SinglePath2 use the same
             // search. The two scenes differ in how the answer is entered: swipes here, button
             // presses there.
             single_path::PlaySwipes(s, single_path::Solve(level.tileConfig));
         }},
        {"SinglePath2",
         [](level_play::LevelSession& s) {
             auto& level = level_play::WaitForBoard<game::SinglePath2Manager>(s);
             single_path::PlayButtons(s, single_path::Solve(level.tileConfig));
         }},
        {"Rotation",
         [](level_play::LevelSession& s) { rotation::Play(s, level_play::WaitForBoard<game::RotationManager>(s)); }},
        {"PanToEdge",
         [](level_play::LevelSession& s) { pan_to_edge::Play(s, level_play::WaitForBoard<game::PanToEdgeManager>(s)); }},
        {"NumberMatchTimer",
         [](level_play::LevelSession& s) { number_match::Play(s, level_play::WaitForBoard<game::NumberMatchTimerManager>(s)); }},
        {"SpinningPlates",
         [](level_play::LevelSession& s) {
             spinning_plates::Play(s, level_play::WaitForBoard<game::SpinningPlatesManager>(s));
         }},
        {"TallTower",
         [](level_play::LevelSession& s) { tall_tower::Play(s, level_play::WaitForBoard<game::TallTowerManager>(s)); }},
        {"FillMeters1",
         [](level_play::LevelSession& s) { fill_meters::Play1(s, level_play::WaitForBoard<game::FillMeters1Manager>(s)); }},
        {"FillMeters2",
         [](level_play::LevelSession& s) { fill_meters::Play2(s, level_play::WaitForBoard<game::FillMeters2Manager>(s)); }},
        {"BallTouchTiles2", BallLevel},
        {"BallTouchTiles4", hidden_paths::PlayScene},
        {"Blaster1", blaster::PlayBlaster1},
        {"Blaster2", blaster::PlayBlaster2},
        {"BallTouchTiles3", BallLevel},
        {"Race1", [](level_play::LevelSession& s) { race::TapToWin(s, race::WaitForRace(s)); }},
        {"PossibleLevel",
         [](level_play::LevelSession& s) {
             // This is possible_levels' own WaitForBoard, not the level_play one: it also waits
             // for the first ball, then runs 1.5 seconds more so the ball has come down onto the
             // tiles. PlayPossible is left at its defaults, so it taps the cheat button once that
             // is out and throws after 300 seconds of game time.
             possible_levels::PlayPossible(s, possible_levels::WaitForBoard<game::PossibleLevelManager>(s));
         }},
        {"GravityTiles", [](level_play::LevelSession& s) { gravity::Play(s, gravity::WaitForBoard(s)); }},
        {"ImpossibleLevel",
         [](level_play::LevelSession& s) {
             // Lit tiles don't count here: the run ends through the quit button, which
             // PlayImpossible waits for while pushing ball after ball off the board. Its default
             // limit is 120 seconds of game time, after which it throws.
             possible_levels::PlayImpossible(s, possible_levels::WaitForBoard<game::ImpossibleLevelManager>(s));
         }},
        {"_EndPoem", end_poem::Listen},
        // The last scene never moves on by itself: the player leaves it by the menu button.
        {"HelloMrQuarn", [](level_play::LevelSession& s) { hello_mr_quarn::Play(s); }},
    };
    // The reference stays good until the program ends, so callers can keep it, or a reference to
    // one of its solvers, without copying the table.
    return solvers;
}

}  // namespace playthrough
