/*
 * Plays effects through a pool of sources and music through a single one, both gathered from child
 * objects at creation. The app root must have woken first, because its pointer is copied once in
 * Awake. The sound and music settings are read through that pointer at play time, so a change
 * counts from the next request and does not stop what is already playing.
 */
#include "game/core/audio_manager.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/app_manager.h"
#include "game/core/game_data_manager.h"

namespace game {

LiveInstance<AudioManager> AudioManager::Instance;

void AudioManager::Awake() {
    // A second manager returns with no sources, so its play calls do nothing.
    if (Instance) return;  // the first one stays the one in use
    Instance = this;
    appManager = AppManager::Instance;
    for (int n = 1;; ++n) {
        const std::string name = "Sfx" + std::to_string(n) + "Source";
        engine::GameObject* child = gameObject().FindChild(name);
        // A gap in the numbering ends the search: with children 1, 2 and 4, the pool holds two
        // sources. A child lacking an AudioSource is skipped without ending it.
        if (!child) break;
        if (auto* source = child->GetComponent<engine::AudioSource>())
            sfxSources.emplace_back(source);
        else
            engine::Log::Warning(name + " has no AudioSource; left out of the effect pool", "audio");
    }
    if (engine::GameObject* music = gameObject().FindChild("MusicSource"))
        musicSource = music->GetComponent<engine::AudioSource>();
}

void AudioManager::OnDestroy() { Instance.ClearIf(this); }

// Without an app root or game data, sound counts as on.
bool AudioManager::IsSoundEnabled() const {
    const GameDataManager* data = appManager ? appManager->gameDataManager : nullptr;
    return !data || data->appData.isSoundEnabled;
}

bool AudioManager::IsMusicEnabled() const {
    const GameDataManager* data = appManager ? appManager->gameDataManager : nullptr;
    return !data || data->appData.isMusicEnabled;
}

void AudioManager::PlaySfx(const engine::SoundClip& clip) {
    if (!IsSoundEnabled()) return;
    engine::AudioSource* chosen = nullptr;
    engine::AudioSource* first = nullptr;
    for (const auto& ref : sfxSources) {
        engine::AudioSource* source = ref.Get();
        // With sources 1 and 2 busy and 3 idle, 3 is chosen; with all busy, `first` is the
        // earliest source that still exists.
        if (!source) continue;
        if (!first) first = source;
        if (!source->isPlaying()) {
            chosen = source;
            break;
        }
    }
    if (!chosen) chosen = first;  // all busy: the first one's sound is cut off
    if (!chosen) return;
    chosen->clip = clip;
    chosen->Play();
}

void AudioManager::MuteGameMusic(bool doMute) {
    if (doMute && musicSource) musicSource->SetMute(true);
}

void AudioManager::TryPlayTitleMusic() {
    if (!IsMusicEnabled() || !musicTitle.IsSet() || !musicSource) return;
    // A second call must not start the loop over from its first bar.
    if (musicSource->clip == musicTitle && musicSource->isPlaying()) return;
    musicSource->clip = musicTitle;
    musicSource->Play();
}

void AudioManager::StopTitleMusic() {
    // The clip comparison leaves an in-game track playing.
    if (musicSource && musicTitle.IsSet() && musicSource->clip == musicTitle) musicSource->Stop();
}

engine::Routine AudioManager::PlayNextMusicTrack(float delaySeconds) {
    co_await engine::WaitForSeconds{delaySeconds};
    // Checked after the wait, since the source may have gone during the delay.
    if (musicGame.empty() || !musicSource) co_return;
    currentMusicTrack += 1;
    // With three tracks the index runs from -1 to 0, 1, 2, then 3 wraps to 0.
    if (currentMusicTrack >= static_cast<int32_t>(musicGame.size())) currentMusicTrack = 0;
    musicSource->clip = musicGame[static_cast<size_t>(currentMusicTrack)];
    musicSource->Play();
}

}  // namespace game
