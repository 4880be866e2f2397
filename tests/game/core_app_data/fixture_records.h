/*
 * Each builder starts from a default AppData, assigns fields and returns it by value, so callers
 * share no state and may change their copy. Three records are written out as literals, two of them
 * making their levels through a small helper, while the long one computes its levels from their
 * index. No clock or random source is read, so the same call gives the same record every time.
 * Fields left unassigned keep AppData's own defaults, so a changed default changes these records
 * too.
 */
#pragma once

// The records tools/nrbf_reference writes into tests/data/nrbf/, built here
// field for field, so a test can say what reading those files must give.

#include <chrono>
#include <string>

#include "game/core/app_data.h"

namespace app_data_test {

/// The library name the runtime's fixtures record for the game's classes.
inline constexpr std::string_view REFERENCE_LIBRARY =
    "nrbf_reference, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// The three optional strings share one type, so swapped arguments still compile: the order is
// first start, latest start, finish. std::nullopt leaves a field absent, while "" stores a present
// but empty string.
inline game::AppDataLevel Level(std::string name, std::int32_t attempts, std::optional<std::string> first,
                                std::optional<std::string> last, std::optional<std::string> finished,
                                std::int32_t duration) {
    game::AppDataLevel level;
    level.name = std::move(name);
    level.attemptNumber = attempts;
    level.firstStartedAtString = std::move(first);
    level.startedAtString = std::move(last);
    level.finishedAtString = std::move(finished);
    level.durationSeconds = duration;
    return level;
}

/// fresh.bin: a first run, versioned and stamped.
inline game::AppData Fresh() {
    game::AppData data;
    data.isMusicEnabled = true;
    data.isSoundEnabled = true;
    data.createdAtString = "2026-12-17T16:40:47.1234567Z";
    // Copied from the line above, so creation must be assigned first.
    data.updatedAtString = data.createdAtString;
    data.latestVersionOpened = "1.0.0";
    data.sessionType = game::SessionType::First;
    return data;
}

/// progress.bin: several levels, secret levels, dialogs seen, absent and
/// non-ASCII strings.
inline game::AppData Progress() {
    game::AppData data;
    const std::string once = "2027-01-02T09:15:00.5000001Z";
    // The same text names the fourth level below, so change both together.
    data.currentLevel = "Träumerei_夜_🌙";
    // The levels differ on purpose: equal and unequal start times, no attempts with a duration of
    // 37, and a finish that is a time, an empty string or absent.
    data.playedLevels = {
        Level("TwoButtons1", 1, once, once, "2027-01-02T09:15:42.9999999Z", 0),
        Level("TouchTiles1", 3, "2027-01-02T09:16:01.0000000Z", "2027-01-03T20:00:00.0000001Z",
              "2027-01-03T20:01:30.0000007Z", 0),
        Level("CountdownToZero", 0, "2027-01-04T00:00:00.0000000Z", "2027-01-04T00:00:00.0000000Z",
              "2027-01-04T00:00:00.0000000Z", 37),
        Level("Träumerei_夜_🌙", 2, "2027-01-05T23:59:59.9999999Z", "2027-01-06T00:00:00.0000001Z", "", 0),
        Level("TallTower", 1, once, once, std::nullopt, 0),
    };
    data.unlockedSecretLevels = std::vector<std::string>{"SecretLevel", "Geheimnis_ß \"quoted\"\t\\"};
    data.humanShowedWompySympathy = true;
    data.hasShownMakeYourMindUp = true;
    data.specialDialogsSeen = std::vector<game::SpecialDialogType>{game::SpecialDialogType::Christmas,
                                                                   game::SpecialDialogType::LateNight,
                                                                   game::SpecialDialogType::Haloween};
    data.isMusicEnabled = false;
    data.isSoundEnabled = true;
    data.createdAtString = "2026-12-24T18:00:00.0000042Z";
    data.updatedAtString = "2027-01-06T00:00:01.0000000Z";
    data.latestVersionOpened = "1.4.2-β";
    data.sessionType = game::SessionType::Upgrade;
    return data;
}

/// older_version.bin: written before the secret-level list and the dialogs
/// existed; the old single flag is set.
inline game::AppData Older() {
    game::AppData data;
    data.currentLevel = "SecretLevel";
    data.playedLevels = {Level("TwoButtons1", 1, "2025-03-01T12:00:00.0000000Z",
                               "2025-03-01T12:00:00.0000000Z", std::nullopt, 0)};
    // An absent list is not the same value as a present list with no items; reset() gives the
    // former whatever the default holds.
    data.unlockedSecretLevels.reset();
    data.unlockedSecretLevel = true;
    data.hasCompletedGame = true;
    data.hasCompletedDemo = true;
    data.specialDialogsSeen.reset();
    data.isMusicEnabled = true;
    data.isSoundEnabled = false;
    data.createdAtString = "2025-03-01T11:59:00.0000000Z";
    data.updatedAtString = "2025-03-01T12:00:05.0000000Z";
    data.latestVersionOpened = "0.9";
    data.sessionType = game::SessionType::Standard;
    return data;
}

/// levels_N.bin: a long-running player's record of `count` levels, made as
/// the harness makes it (its Levels(count)): one time string in both start
/// fields of a level started once, the last level's name as currentLevel,
/// every list filled one item at a time.
inline game::AppData LongRecord(int count) {
    using namespace std::chrono;
    using Ticks = duration<std::int64_t, std::ratio<1, 10'000'000>>;
    const std::string families[] = {"TwoButtons",     "LightsOn",       "TouchTiles",   "CountdownToZero",
                                    "SinglePath",     "FillMeters",     "BallTouchTiles", "SpinningPlates",
                                    "PatternTiles",   "RingLevel",      "Blaster",      "GravityTiles"};
    const sys_time<Ticks> start = sys_days{year{2027} / 1 / 1} + hours{8};
    auto text = [](sys_time<Ticks> t) { return game::RoundTripTimeString(t); };
    // The cast drops any part of a tick: 417.25 s becomes 4,172,500,000 ticks, already too large
    // for 32 bits.
    auto seconds = [](double s) { return Ticks{static_cast<std::int64_t>(s * 10'000'000)}; };
    game::AppData data;
    for (int i = 0; i < count; ++i) {
        // Levels start 417.25 s apart, plus under one second of ticks to fill the fraction digits.
        // For i = 1 the offset is 417.3734567 s. The LL keeps the product from overflowing int at
        // large counts.
        const sys_time<Ticks> t = start + seconds(i * 417.25) + Ticks{i * 1234567LL % 10000000};
        game::AppDataLevel level;
        // The 12 must match the number of families. Index 13 gives "LightsOn2", and no name
        // repeats.
        level.name = families[i % 12] + std::to_string(i / 12 + 1);
        level.attemptNumber = 1 + i % 4;
        level.firstStartedAtString = text(t);
        // This reads the attempt number before the block below may zero it. Level 6 has 3 here, so
        // its second start is 95.5 s later although it ends up with 0 attempts.
        level.startedAtString = level.attemptNumber == 1 ? text(t) : text(t + seconds(95.5));
        if (i % 5 != 4) level.finishedAtString = text(t + seconds(180.125));
        if (i % 7 == 6) {
            level.attemptNumber = 0;
            // For i = 6 this is 36, and for i = 90 it wraps to 30.
            level.durationSeconds = 30 + i % 90;
        }
        data.playedLevels.push_back(std::move(level));
    }
    // back() on an empty list is undefined, so a count of zero leaves currentLevel at its default.
    if (count > 0) data.currentLevel = data.playedLevels.back().name;
    data.unlockedSecretLevels = std::vector<std::string>{"SecretLevel"};
    data.humanShowedWompySympathy = true;
    data.hasShownMakeYourMindUp = true;
    data.specialDialogsSeen = std::vector<game::SpecialDialogType>{game::SpecialDialogType::Christmas,
                                                                   game::SpecialDialogType::LateNight};
    data.isMusicEnabled = true;
    data.isSoundEnabled = true;
    // One minute before `start`, but written by hand, so it does not follow a change there.
    data.createdAtString = "2027-01-01T07:59:00.0000000Z";
    // Falls after every level's finish: for a count of 10 it is 4372.5 s past `start`, or
    // 09:12:52.5.
    data.updatedAtString = text(start + seconds(count * 417.25 + 200));
    data.latestVersionOpened = "1.0.0";
    data.sessionType = game::SessionType::Standard;
    return data;
}

}  // namespace app_data_test
