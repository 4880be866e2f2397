#pragma once
// The game's sound effects and music. Effects play through a small pool of
// sources (children named Sfx1Source, Sfx2Source, ...), so a new effect rarely
// cuts one off; every scene object reaches the pool through
// AudioManager::Instance. The clips are set in the scene.

#include <cstdint>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "game/core/live_instance.h"

namespace game {

class AppManager;

class AudioManager : public engine::Component {
public:
    static constexpr float UPDATE_EVERY_X_SECS = 0.5f;
    /// The live instance; null until the first audio manager is created.
    static LiveInstance<AudioManager> Instance;

    engine::SoundClip musicTitle;
    std::vector<engine::SoundClip> musicGame;  // played in order
    engine::SoundClip sfxButtonPress;
    engine::SoundClip sfxSecondaryButtonPress;
    engine::SoundClip sfxLightOn;
    std::vector<engine::SoundClip> sfxTextType;
    engine::SoundClip sfxLevelComplete;
    engine::SoundClip sfxResetLevel;
    engine::SoundClip sfxWipeScreen;
    engine::SoundClip sfxIntro;

    /// The effect pool, children Sfx1Source, Sfx2Source, ... up to the first missing number.
    std::vector<engine::Ref<engine::AudioSource>> sfxSources;
    engine::Ref<engine::AudioSource> musicSource;
    AppManager* appManager = nullptr;
    /// Index in musicGame of the track last started; -1 before the first.
    int32_t currentMusicTrack = -1;

    /// Plays one effect on the first idle source of the pool (or cuts off the first), if sound is on.
    void PlaySfx(const engine::SoundClip& clip);
    /// With true, mutes the music source. False changes nothing.
    void MuteGameMusic(bool doMute);
    /// Starts the title music if music is on and a title clip is set (and it is not already playing).
    void TryPlayTitleMusic();
    /// Stops the music source if it is playing the title music.
    void StopTitleMusic();
    /// After `delaySeconds`, starts the next in-game track (wrapping to the first).
    engine::Routine PlayNextMusicTrack(float delaySeconds);

    static void Reflect(engine::FieldList<AudioManager>& f) {
        f("musicTitle", &AudioManager::musicTitle)("musicGame", &AudioManager::musicGame)(
            "sfxButtonPress", &AudioManager::sfxButtonPress)("sfxSecondaryButtonPress",
                                                             &AudioManager::sfxSecondaryButtonPress)(
            "sfxLightOn", &AudioManager::sfxLightOn)("sfxTextType", &AudioManager::sfxTextType)(
            "sfxLevelComplete", &AudioManager::sfxLevelComplete)("sfxResetLevel", &AudioManager::sfxResetLevel)(
            "sfxWipeScreen", &AudioManager::sfxWipeScreen)("sfxIntro", &AudioManager::sfxIntro);
    }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    bool IsSoundEnabled() const;
    bool IsMusicEnabled() const;
};

}  // namespace game
