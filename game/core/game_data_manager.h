#pragma once
// The player's progress: loaded when the app root is created, kept in memory
// for everybody to read and change, written back whole after every change of
// note. A save is made into bytes at once and written to the disk on a worker,
// so that no frame waits for the disk; the newest save always lands last, and
// the game waits for it when it ends. A write never damages the previous save
// (it goes to a temporary file that replaces the old one only once complete,
// so a crash or a kill at any moment leaves one or the other), and a save whose bytes do not
// parse is kept aside under a new name rather than overwritten. A save that
// could not be read for any other reason (an I/O error, no permission, no
// file handles left, a folder in its place), one whose load would take more
// memory than a save may or than there is, one that is damaged but cannot be
// set aside, and a data folder another game is using all leave the file as it
// is: the run says so in the log and plays on without saving. So does a run
// whose data folder is moved away while it plays (a new folder in its place
// may be another game's by then).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/app_info.h"
#include "engine/core/background_writer.h"
#include "engine/core/object.h"
#include "engine/core/storage.h"
#include "game/core/app_data.h"
#include "game/core/level_content.h"

namespace game {

class EventManager;
class LevelConfigManager;

/// Reads and writes records in the data folder: key "appData.json" is the file appData.json.bin.
class StorageService {
public:
    /// Works on `storage`, which must outlive the service.
    explicit StorageService(engine::Storage& storage) : storage(&storage) {}

    /// The file name that holds `key`.
    static std::string FileNameFor(std::string_view key) { return std::string(key) + ".bin"; }

    /// Creates or replaces the key's file atomically; false with `error` on failure.
    bool Save(const AppData& data, std::string_view key, std::string& error);

    /// The most a save file can be; a longer file is no save of ours.
    static constexpr size_t MAX_FILE_BYTES = MAX_SAVE_BYTES;

    struct Loaded {
        enum class Status {
            Missing,
            Loaded,
            Unreadable,      // damaged: its bytes do not hold a record (truncated, garbled, another type)
            Failed,          // it could not be read at all; nothing is known about its bytes
            TooLargeToLoad,  // loading it would take more memory than a save may, or than there is
        };
        Status status = Status::Missing;
        AppData data;        // when Loaded
        std::string error;   // unless Loaded or Missing: the cause
    };
    /// The record under `key`.
    Loaded Load(std::string_view key) const;

    /// Renames the key's file to "<file>.unreadable-<yyyymmddThhmmssZ>" (with "-2", "-3"... if taken).
    /// Returns the new name, or nothing with `error` set.
    std::optional<std::string> SetAside(std::string_view key, const engine::DateTime& utcNow, std::string& error);

private:
    Loaded LoadFile(const std::string& file) const;
    engine::Storage* storage;  // not owned
};

class GameDataManager : public engine::Component {
public:
    /// The storage key of the save record.
    static constexpr std::string_view FILE_NAME = "appData.json";

    /// The record in memory; change it directly and call Save() when the change must last.
    AppData appData;
    std::optional<StorageService> storageService;
    EventManager* eventManager = nullptr;
    LevelConfigManager* levelConfigManager = nullptr;

    /// Stamps updatedAtString with now and writes the whole record, on the worker. A failed write
    /// is logged; the previous file stays as it was. Does not write in a run that plays without
    /// saving.
    void Save();
    /// False when this run leaves the save file alone (see the top of this file).
    bool IsSaving() const { return saving; }
    /// Why the player's progress is not being kept, in a few plain words for the screen ("another
    /// game is using the data folder"): the run plays without saving, or its newest write failed.
    /// Empty while progress is kept.
    std::string NotSavingReason() const;
    /// Waits until every save asked for so far is on disk.
    void FlushSaves();
    /// True when this run found a save file in the data folder (whether or not it could be read):
    /// the player has been here before.
    bool FoundSaveFile() const { return foundSaveFile; }
    /// Replaces the record with a new one: defaults, sound and music on, demo mode on the web player.
    void Reset();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Load();
    void OnLevelStarted(const std::string& name, const SceneFlow& sceneFlow, bool isPlayable);
    void OnLevelFinished(const std::string& name, int32_t durationSeconds);
    AppDataLevel* FindPlayedLevel(const std::string& name);
    std::string Now() const;
    /// Stops this run's saves: `reason` is for the player, `detail` for the log.
    void StopSaving(std::string reason, const std::string& detail);
    std::unique_ptr<engine::BackgroundWriter> writer;  // last but the flags: waits for its last write
    bool subscribed = false;
    bool saving = true;
    std::string notSavingReason;
    bool foundSaveFile = false;
};

}  // namespace game
