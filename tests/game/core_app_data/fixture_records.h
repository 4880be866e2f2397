/*
 * Builds save records in memory, one function for each reference file, so that tests can compare
 * them with what a load gives. Fresh, Progress and Older start from a default AppData and set
 * fields on it, so a changed default also changes what they expect. Level fills one entry of the
 * played levels for the latter two. Each call returns a new record by value, which the caller may
 * alter freely.
 */
#pragma once

// The records tools/nrbf_reference writes into tests/data/nrbf/, built here
// field for field, so a test can say what reading those files must give.

#include "game/core/app_data.h"

namespace app_data_test {

// The three optional strings are the first start, the last start and the finish, in that order.
// They share one type, so swapped arguments still compile. std::nullopt means the time is absent,
// while "" is a present but empty text.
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
    data.updatedAtString = data.createdAtString;
    data.latestVersionOpened = "1.0.0";
    data.sessionType = game::SessionType::First;
    return data;
}

/// progress.bin: several levels, secret levels, dialogs seen, absent and
/// non-ASCII strings.
inline game::AppData Progress() {
    game::AppData data;
    // Seven fractional digits: going through a clock type that keeps only microseconds would lose
    // the final 1.
    const std::string once = "2027-01-02T09:15:00.5000001Z";
    data.currentLevel = "Träumerei_夜_🌙";
    // The rows differ on purpose. TouchTiles1 has a last start later than its first,
    // CountdownToZero has no attempts but a duration of 37, the fourth has an empty finish and
    // TallTower has none.
    data.playedLevels = {
        Level("TwoButtons1", 1, once, once, "2027-01-02T09:15:42.9999999Z", 0),
        Level("TouchTiles1", 3, "2027-01-02T09:16:01.0000000Z", "2027-01-03T20:00:00.0000001Z",
              "2027-01-03T20:01:30.0000007Z", 0),
        Level("CountdownToZero", 0, "2027-01-04T00:00:00.0000000Z", "2027-01-04T00:00:00.0000000Z",
              "2027-01-04T00:00:00.0000000Z", 37),
        Level("Träumerei_夜_🌙", 2, "2027-01-05T23:59:59.9999999Z", "2027-01-06T00:00:00.0000001Z", "", 0),
        Level("TallTower", 1, once, once, std::nullopt, 0),
    };
    // The second name holds quotes, a tab and a backslash, which JSON text must escape.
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
    // An absent list, which is not the same as an empty one. The reset holds whatever a new record
    // starts with.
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

}  // namespace app_data_test
