/*
 * Looks the audio manager up afresh at each call, so a sound asked for while none exists is
 * dropped, not queued.
 */
#include "game/screen/screen_sfx.h"

#include "game/core/audio_manager.h"

namespace game {

void PlayScreenSfx(const engine::SoundClip& clip) {
    if (!clip.IsSet()) return;
    if (AudioManager* audio = AudioManager::Instance) audio->PlaySfx(clip);
}

std::vector<engine::SoundClip> TypingClips() {
    if (AudioManager* audio = AudioManager::Instance) return audio->sfxTextType;
    return {};
}

}  // namespace game
