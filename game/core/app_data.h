#pragma once

// The player's saved progress and its file form. The file holds the record as
// a .NET binary-formatter stream, the same classes and member names the game
// has always written, so saves from earlier builds keep loading.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/inline_string.h"
#include "engine/nrbf/graph.h"
#include "engine/nrbf/result.h"
#include "game/core/save_enums.h"

namespace game {

/// The library name we record for the game's classes. Readers ignore it, so
/// files written under any other name load too.
inline constexpr std::string_view GAME_LIBRARY =
    "wompy, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

/// The most a save file can be. A record of every level played a thousand
/// times over stays far below it; a longer file is no save of ours.
inline constexpr std::size_t MAX_SAVE_BYTES = 16u << 20;

/// The most memory loading a save may take, in the record and on the way to
/// it. A shared value is counted at each use: one string in the file, a copy
/// in every field that holds it. A long-running player's record of 5000
/// levels takes about 3 MB; a load that would take more than this is refused
/// as too large (the file may well be sound), not taken for damage.
inline constexpr std::size_t MAX_LOAD_BYTES = 64u << 20;

/// A time of the save, as its text. Those the game writes are 28 chars and
/// held in place; any other text a file holds there is kept as it is.
using TimeText = engine::InlineString<32>;

/// One playable level the player has started or finished. Times are UTC in
/// the round-trip pattern, 2026-12-17T16:40:47.1234567Z.
struct AppDataLevel {
    std::optional<std::string> name;
    std::int32_t attemptNumber = 0;
    std::optional<TimeText> firstStartedAtString;
    std::optional<TimeText> startedAtString;
    /// Absent or empty until the level is first finished.
    std::optional<TimeText> finishedAtString;
    /// Always empty in what the game writes; kept because the file has it.
    /// Absent when a file holds it as null, so that such a file is written back as it was.
    std::optional<std::vector<std::string>> actions = std::vector<std::string>{};
    /// Set only when the record was made by a finish; 0 otherwise.
    std::int32_t durationSeconds = 0;

    bool operator==(const AppDataLevel&) const = default;
};

/// The whole saved record, fields in file order. Strings that were never set
/// are absent, not empty. The two optional lists are absent only in files
/// from builds that did not have them; loading the game fills them in.
struct AppData {
    std::optional<std::string> currentLevel;
    bool isDemoMode = false;
    std::vector<AppDataLevel> playedLevels;
    std::optional<std::vector<std::string>> unlockedSecretLevels = std::vector<std::string>{};
    /// The single flag of older files; read only when converting them.
    bool unlockedSecretLevel = false;
    bool humanShowedWompySympathy = false;
    bool humanForgaveWompy = false;
    bool hasCompletedGame = false;
    bool hasCompletedDemo = false;
    bool hasShownMakeYourMindUp = false;
    std::optional<std::vector<SpecialDialogType>> specialDialogsSeen = std::vector<SpecialDialogType>{};
    bool isMusicEnabled = true;
    bool isSoundEnabled = true;
    std::optional<TimeText> createdAtString;
    std::optional<TimeText> updatedAtString;
    std::optional<std::string> latestVersionOpened;
    SessionType sessionType = SessionType::First;

    bool operator==(const AppData&) const = default;
};

/// `utc` as the save's times are written: the round-trip pattern with seven
/// fractional digits (100 ns ticks, rounded down) and a Z, as in
/// 2026-12-17T16:40:47.1234567Z. Years 1 to 9999.
std::string RoundTripTimeString(std::chrono::system_clock::time_point utc);

/// The record as an object graph with the classes and members the file uses.
engine::nrbf::Graph ToGraph(const AppData& data);

/// The record held by `graph`, whose root must be an `AppData`. Members the
/// graph lacks (files from older builds) take the value the runtime would
/// give them: false, 0, absent; members we do not know are ignored. A null
/// string in a string list reads as empty and a null entry of
/// `playedLevels` is dropped, so that such a file still loads; a null
/// `playedLevels` list reads as empty, a null `actions` list as absent.
/// Errors name the field path.
/// What it copies out is bounded by a fixed multiple of the graph's size and
/// by MAX_LOAD_BYTES; going past either is an error of kind TooLarge.
engine::nrbf::Result<AppData> FromGraph(const engine::nrbf::Graph& graph);

/// The bytes of a save file holding `data`: exactly what nrbf::Write makes
/// of ToGraph(data), written straight into one buffer.
std::vector<std::uint8_t> SaveBytes(const AppData& data);

/// The record in a save file's bytes, read straight from them without a
/// graph; it answers as FromGraph(Read(bytes)) would, errors included. What
/// it takes is bounded by a fixed multiple of the file's size and by
/// MAX_LOAD_BYTES (a shared string is copied into every field that holds
/// it). The error says what is wrong and where, for the log line that goes
/// with setting the file aside; one of kind TooLarge (over the bound, or out
/// of memory) says nothing is wrong with the file but its size.
engine::nrbf::Result<AppData> LoadBytes(std::span<const std::uint8_t> bytes);

/// As LoadBytes, into `record`, which is overwritten field by field: its
/// strings and lists keep the storage they have, so loading a save into the
/// record that held it before allocates nothing. On failure `record` holds
/// part of the file and part of what it held; it is still fit to load into.
std::optional<engine::nrbf::Error> LoadBytesInto(std::span<const std::uint8_t> bytes, AppData& record);

}  // namespace game
