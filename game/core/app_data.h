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

/// The working storage the save's writer and readers keep for the thread's
/// next call: enough for a record of some 20000 levels, four times a very
/// long-running player's. Giving back less made every save of 5000 levels
/// fault in and clear its tables afresh; a larger file's storage goes.
inline constexpr std::size_t KEPT_WORKING_BYTES = 8u << 20;

/// A time of the save, as its text. Those the game writes are 28 chars and
/// held in place; any other text a file holds there is kept as it is.
using TimeText = engine::InlineString<32>;

/// How one of the record's lists lay in the file it was read from. The
/// runtime's lists keep spare item slots and count their changes, and its
/// files hold both, so a list saved unchanged is written as it was read; one
/// that has grown since (the game only ever adds) gets the slots and count
/// the runtime's own list would have by then. A list never read from a file
/// is one the runtime would have filled by adding each item to an empty list.
struct ListShape {
    std::int32_t capacity = 0;  // item slots when read
    std::int32_t version = 0;   // changes counted when read
    std::int32_t size = 0;      // items when read
    /// A list of strings: the tag of each item read (see StringTag).
    std::vector<std::uint32_t> items;

    /// The item slots of the list once it holds `items`.
    std::int32_t CapacityFor(std::size_t items) const;
    /// Its change count once it holds `items`.
    std::int32_t VersionFor(std::size_t items) const;
};

/// Which string object of the file a text was read from, 0 when it was not
/// read from a file. Texts that shared one object share it again when saved,
/// and equal texts that were separate objects stay separate; a text not read
/// from a file shares with any equal one. So a record saved unchanged is
/// written as it was read, as the runtime would write it again.
using StringTag = std::uint32_t;

/// Where the record's texts and lists came from in its file (ListShape,
/// StringTag). Not part of the progress: shapes never make two records
/// unequal.
struct LevelShape {
    StringTag name = 0;
    StringTag firstStartedAt = 0;
    StringTag startedAt = 0;
    StringTag finishedAt = 0;
    ListShape actions;

    bool operator==(const LevelShape&) const { return true; }
};

struct RecordShape {
    StringTag currentLevel = 0;
    StringTag createdAt = 0;
    StringTag updatedAt = 0;
    StringTag latestVersionOpened = 0;
    ListShape playedLevels;
    ListShape unlockedSecretLevels;
    ListShape specialDialogsSeen;

    bool operator==(const RecordShape&) const { return true; }
};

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
    /// How the file laid this level out.
    LevelShape shape;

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
    /// How the file laid the record out.
    RecordShape shape;

    bool operator==(const AppData&) const = default;
};

/// `utc` as the save's times are written: the round-trip pattern with seven
/// fractional digits (100 ns ticks, rounded down) and a Z, as in
/// 2026-12-17T16:40:47.1234567Z. Years 1 to 9999.
std::string RoundTripTimeString(std::chrono::system_clock::time_point utc);

/// The record as an object graph with the classes and members the file uses,
/// its lists and shared strings as its shape says. `library` names the
/// library of the game's classes (the tests name the one the runtime's
/// fixtures were written under).
engine::nrbf::Graph ToGraph(const AppData& data, std::string_view library = GAME_LIBRARY);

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
/// of ToGraph(data), written straight into one buffer. For a record read
/// from a file the runtime wrote (under `library`), and not changed since,
/// the very bytes of that file.
std::vector<std::uint8_t> SaveBytes(const AppData& data, std::string_view library = GAME_LIBRARY);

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
