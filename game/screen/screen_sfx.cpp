#include "game/screen/screen_sfx.h"

#if __has_include("game/core/audio_manager.h")
#include "game/core/audio_manager.h"
#define WOMPY_SCREEN_HAS_AUDIO_MANAGER 1
#endif

namespace game {

void PlayScreenSfx(const engine::SoundClip& clip) {
    if (!clip.IsSet()) return;
#ifdef WOMPY_SCREEN_HAS_AUDIO_MANAGER
    if (AudioManager* audio = AudioManager::Instance) audio->PlaySfx(clip);
#endif
}

std::vector<engine::SoundClip> TypingClips() {
#ifdef WOMPY_SCREEN_HAS_AUDIO_MANAGER
    if (AudioManager* audio = AudioManager::Instance) return audio->sfxTextType;
#endif
    return {};
}

}  // namespace game
