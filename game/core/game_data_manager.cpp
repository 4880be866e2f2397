/*
 * Brings the player's record into memory at start-up, updates it as levels start and finish, and
 * hands it back for writing. Awake builds the storage helper and the writer, then loads; the level
 * handlers, subscribed while the component is enabled, edit the record and end in Save. Loading
 * sorts its outcome into a status, which decides whether the record is used, replaced by a new
 * one, or replaced while the file stays untouched. That last decision lives in `saving`: once
 * cleared it is not set again, so it holds for the rest of the run.
 */
#include "game/core/game_data_manager.h"

#include <cctype>
#include <cstdio>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/app_manager.h"
#include "game/core/event_manager.h"
#include "game/core/level_config_manager.h"

namespace game {

namespace {
constexpr std::string_view LOG_TAG = "save";
}  // namespace

bool StorageService::Save(const AppData& data, std::string_view key, std::string& error) {
    return storage->WriteAtomic(FileNameFor(key), SaveBytes(data), error);
}

StorageService::Loaded StorageService::Load(std::string_view key) const {
    Loaded out;
    // Running out of memory says nothing about the file's bytes. Reporting it as Unreadable would
    // make GameDataManager::Load rename a file that may be good, so it gets the status that leaves
    // the file in place.
    try {
        out = LoadFile(FileNameFor(key));
    } catch (const std::bad_alloc&) {
        out = Loaded{};
        out.status = Loaded::Status::TooLargeToLoad;
        out.error = "out of memory while loading it";
    }
    return out;
}

StorageService::Loaded StorageService::LoadFile(const std::string& file) const {
    Loaded out;
    engine::Storage::ReadResult read = storage->ReadWhole(file, MAX_FILE_BYTES);
    switch (read.status) {
        // A fresh Loaded already has the status Missing, so it goes back unchanged.
        case engine::Storage::ReadResult::Status::Missing: return out;
        case engine::Storage::ReadResult::Status::Failed:
            out.status = Loaded::Status::Failed;
            out.error = read.error;
            return out;
        // A file longer than MAX_FILE_BYTES counts as damaged and may be set aside, unlike a file
        // within that limit whose record would need too much memory, which stays where it is.
        case engine::Storage::ReadResult::Status::TooLarge:
            out.status = Loaded::Status::Unreadable;
            out.error = read.error;
            return out;
        case engine::Storage::ReadResult::Status::Ok: break;
    }
    auto record = LoadBytes(read.bytes);
    if (!record) {
        // Too much to load is no sign of damage: the file stays for a run that can load it.
        out.status = record.Error().kind == engine::nrbf::Error::Kind::TooLarge ? Loaded::Status::TooLargeToLoad
                                                                                 : Loaded::Status::Unreadable;
        out.error = record.Error().message;
        return out;
    }
    out.status = Loaded::Status::Loaded;
    out.data = std::move(record).Value();
    return out;
}

std::optional<std::string> StorageService::SetAside(std::string_view key, const engine::DateTime& utcNow,
                                                    std::string& error) {
    const std::string file = FileNameFor(key);
    // With a four-digit year the stamp takes 16 characters and the closing null; month 3 and hour
    // 7 are padded to 03 and 07.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02dZ", utcNow.year, utcNow.month, utcNow.day,
                  utcNow.hour, utcNow.minute, utcNow.second);
    const std::string base = file + ".unreadable-" + stamp;
    std::string aside = base;
    // Each try starts again from `base`, so a third file with the same stamp ends in "-3", not
    // "-2-3".
    for (int n = 2; storage->Exists(aside); ++n) aside = base + "-" + std::to_string(n);
    if (!storage->Rename(file, aside, error)) return std::nullopt;
    return aside;
}

// The storage helper and the writer must exist before Load, because Load ends in Save, which uses
// both. On a duplicate root all of them stay empty, and that is what makes OnEnable, Save and
// FlushSaves do nothing there.
void GameDataManager::Awake() {
    if (AppManager::IsOnDuplicateRoot(*this)) return;
    storageService.emplace(engine().storage());
    writer = std::make_unique<engine::BackgroundWriter>(engine().storage(), std::string(LOG_TAG));
    eventManager = GetComponent<EventManager>();
    levelConfigManager = GetComponent<LevelConfigManager>();
    Load();
}

void GameDataManager::OnEnable() {
    // An event list accepts the same handler twice, so without `subscribed` a repeated enable
    // would count every level start twice in attemptNumber.
    if (!eventManager || subscribed) return;
    eventManager->OnLevelStarted.Add(LevelStarted::Bind<&GameDataManager::OnLevelStarted>(this));
    eventManager->OnLevelFinished.Add(LevelFinished::Bind<&GameDataManager::OnLevelFinished>(this));
    subscribed = true;
}

void GameDataManager::OnDisable() {
    if (!eventManager || !subscribed) return;
    eventManager->OnLevelStarted.Remove(LevelStarted::Bind<&GameDataManager::OnLevelStarted>(this));
    eventManager->OnLevelFinished.Remove(LevelFinished::Bind<&GameDataManager::OnLevelFinished>(this));
    subscribed = false;
}

std::string GameDataManager::Now() const { return engine().wallClock().UtcNow().ToRoundTrip(); }

// A later call replaces the reason shown to the player, for example when the folder cannot be
// locked and the file then cannot be read either; the log keeps both.
void GameDataManager::StopSaving(std::string reason, const std::string& detail) {
    saving = false;
    notSavingReason = std::move(reason);
    engine::Log::Error(detail + "; this run plays without saving", LOG_TAG);
}

void GameDataManager::Load() {
    const std::string file = StorageService::FileNameFor(FILE_NAME);
    // A second game on the folder would write over the first one's saves.
    std::string lockError;
    // Without the lock the record is still loaded, so the player goes on from it, but nothing is
    // written. Temporaries are removed only with the lock held, since otherwise one may belong to
    // the other game's write in progress.
    if (!engine().storage().TryLock(lockError))
        StopSaving(lockError == engine::Storage::LOCK_HELD_ERROR ? "another game is using the data folder"
                                                                 : "the data folder cannot be locked",
                   "The data folder " + engine().storage().root().string() + " is not ours (" + lockError + ")");
    else
        engine().storage().RemoveStaleTemporaries();
    StorageService::Loaded loaded = storageService->Load(FILE_NAME);
    foundSaveFile = loaded.status != StorageService::Loaded::Status::Missing;
    switch (loaded.status) {
        case StorageService::Loaded::Status::Loaded:
            appData = std::move(loaded.data);
            break;
        case StorageService::Loaded::Status::Missing:
            Reset();
            break;
        case StorageService::Loaded::Status::TooLargeToLoad:
            StopSaving("the save file is too large to load",
                       "Save file " + file + " is too large to load (" + loaded.error + "); it is left as it is");
            Reset();
            break;
        case StorageService::Loaded::Status::Failed:
            // Nothing says the file is bad: it may read fine next time, so it must survive this run.
            StopSaving("the save file cannot be read",
                       "Save file " + file + " cannot be read (" + loaded.error + "); it is left as it is");
            Reset();
            break;
        case StorageService::Loaded::Status::Unreadable: {
            // Keep the player's file for a later look (or a fixed reader) instead of writing over it.
            std::string error;
            // Saving is already off here only when the lock was not obtained; the folder is then
            // not ours to rename files in.
            if (!saving) {
                engine::Log::Error("Save file " + file + " could not be read (" + loaded.error +
                                       "); it is left as it is",
                                   LOG_TAG);
            } else if (auto aside = storageService->SetAside(FILE_NAME, engine().wallClock().UtcNow(), error)) {
                engine::Log::Error("Save file " + file + " could not be read (" + loaded.error + "); kept as " + *aside +
                                       ", starting a new record",
                                   LOG_TAG);
            } else {
                StopSaving("the save file is damaged and cannot be set aside",
                           "Save file " + file + " could not be read (" + loaded.error + ") nor set aside (" + error +
                               "); it is kept as it is");
            }
            Reset();
            break;
        }
    }

    const std::string& version = engine().app().version;
    // This must run before the stored version is overwritten below. With "1.2" stored and "1.3"
    // running the session is Upgrade, and the next start of "1.3" is Standard; any difference
    // counts, a lower version too.
    if (!appData.latestVersionOpened || appData.latestVersionOpened->empty())
        appData.sessionType = SessionType::First;
    else if (*appData.latestVersionOpened != version)
        appData.sessionType = SessionType::Upgrade;
    else
        appData.sessionType = SessionType::Standard;
    // A text set here is a new string, not the one the file held (see StringTag).
    appData.latestVersionOpened = version;
    appData.shape.latestVersionOpened = 0;

    // Files from builds before the list of secret levels had only the one flag.
    if (!appData.unlockedSecretLevels) {
        // A set flag becomes a list holding "SecretLevel", a clear one an empty list. A list that
        // is present, even empty, is left alone.
        appData.unlockedSecretLevels.emplace();
        if (appData.unlockedSecretLevel) appData.unlockedSecretLevels->push_back("SecretLevel");
    }
    if (!appData.specialDialogsSeen) appData.specialDialogsSeen.emplace();

    Save();
}

void GameDataManager::Reset() {
    appData = AppData{};
    if (engine().app().platform == engine::PlatformKind::Web) {
        appData.isDemoMode = true;
        engine::Log::Info("Demo mode activated", LOG_TAG);
    }
    appData.isMusicEnabled = true;
    appData.isSoundEnabled = true;
    const std::string now = Now();
    appData.createdAtString = now;
    appData.updatedAtString = now;
}

void GameDataManager::Save() {
    // `storageService` is empty before Awake and on a duplicate root, where `writer` is null too.
    if (!storageService || !saving) return;
    std::string error;
    // Another game may hold a folder made where ours was; ours is wherever it was moved to.
    if (!engine().storage().StillOurFolder(error)) {
        if (!error.empty()) error[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(error[0])));
        StopSaving("the data folder was moved", error);
        return;
    }
    appData.updatedAtString = Now();
    appData.shape.updatedAt = 0;
    // The bytes are made here, on the calling thread, so later changes to `appData` cannot reach a
    // write still under way.
    writer->Write(StorageService::FileNameFor(FILE_NAME), SaveBytes(appData));
}

std::string GameDataManager::NotSavingReason() const {
    if (!saving) return notSavingReason;
    const std::string error = writer ? writer->lastError() : std::string();
    if (error.empty()) return {};
    // The system's own words close the error ("...: No space left on device"); they are the plain part.
    const size_t colon = error.rfind(": ");
    std::string cause = error.substr(colon == std::string::npos ? 0 : colon + 2);
    if (!cause.empty()) cause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(cause[0])));
    return "the save cannot be written (" + cause + ")";
}

void GameDataManager::FlushSaves() {
    if (writer) writer->Flush();
}

// Callers change the record through the returned pointer. Entries without a name never match, and
// the first match wins.
AppDataLevel* GameDataManager::FindPlayedLevel(const std::string& name) {
    for (AppDataLevel& level : appData.playedLevels)
        if (level.name && *level.name == name) return &level;
    return nullptr;
}

void GameDataManager::OnLevelStarted(const std::string& name, const SceneFlow&, bool isPlayable) {
    // A level that is not playable leaves no trace here, so `currentLevel` keeps naming the last
    // playable one started.
    if (!isPlayable) return;
    const std::string now = Now();
    AppDataLevel* level = FindPlayedLevel(name);
    if (!level) {
        AppDataLevel fresh;
        fresh.name = name;
        fresh.firstStartedAtString = now;
        appData.playedLevels.push_back(std::move(fresh));
        level = &appData.playedLevels.back();
    }
    level->startedAtString = now;
    level->shape.startedAt = 0;
    // A fresh entry is counted here as well, so its first start needs no separate step.
    level->attemptNumber += 1;
    appData.currentLevel = name;
    appData.shape.currentLevel = 0;
    Save();
}

void GameDataManager::OnLevelFinished(const std::string& name, int32_t durationSeconds) {
    const std::string now = Now();
    AppDataLevel* level = FindPlayedLevel(name);
    // A finish can arrive with no entry, since starts of levels that are not playable are not
    // recorded. The finish time then also stands in as the first start.
    if (!level) {
        AppDataLevel fresh;
        fresh.name = name;
        fresh.firstStartedAtString = now;
        fresh.durationSeconds = durationSeconds;
        appData.playedLevels.push_back(std::move(fresh));
        level = &appData.playedLevels.back();
    }
    // Only the first finish is kept: playing the level again does not move the time. An empty text
    // counts as not finished.
    if (!level->finishedAtString || level->finishedAtString->empty()) {
        level->finishedAtString = now;
        level->shape.finishedAt = 0;
    }
    // Finishing this level leaves `currentLevel` present but empty; after any other, it keeps the
    // name set at the last start.
    if (name == "_EndPoem") {
        appData.currentLevel = std::string();
        appData.shape.currentLevel = 0;
    }
    Save();
}

}  // namespace game
