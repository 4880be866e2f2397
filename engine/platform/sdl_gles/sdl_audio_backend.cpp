#include "engine/platform/sdl_gles/sdl_audio_backend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/audio/silent_audio_backend.h"
#include "engine/core/log.h"

namespace engine {

void SdlMixerAudioBackend::ChunkDeleter::operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }

SdlMixerAudioBackend::SdlMixerAudioBackend(Engine& engine) : engine(engine) {
    channels = Mix_AllocateChannels(16);
}

SdlMixerAudioBackend::~SdlMixerAudioBackend() {
    Mix_HaltChannel(-1);
    clips.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlMixerAudioBackend::AllocateVoice() {
    int voice = nextVoice++;
    // Voice n plays on channel n - 1; grow the mixer when sources outnumber its channels.
    if (voice > channels) channels = Mix_AllocateChannels(std::max(voice, channels * 2));
    return voice;
}

Mix_Chunk* SdlMixerAudioBackend::Clip(const std::string& name) {
    if (auto it = clips.find(name); it != clips.end()) return it->second.get();
    if (missing.count(name)) return nullptr;
    auto path = engine.resources().Resolve("sounds/" + name + ".wav");
    Mix_Chunk* chunk = path ? Mix_LoadWAV(path->string().c_str()) : nullptr;
    if (!chunk) {
        Log::Warning("Cannot load sound clip sounds/" + name + ".wav: " + (path ? Mix_GetError() : "outside the content folder"),
                     "audio");
        missing[name] = true;
        return nullptr;
    }
    clips[name].reset(chunk);
    return chunk;
}

void SdlMixerAudioBackend::Play(int voice, const SoundClip& clip, float volume, bool loop) {
    if (voice < 1 || voice > channels) return;
    Mix_Chunk* chunk = Clip(clip.name);
    if (!chunk) return;
    int channel = voice - 1;
    volumes[voice] = volume;
    Mix_Volume(channel, muted[voice] ? 0 : static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    Mix_PlayChannel(channel, chunk, loop ? -1 : 0);
}

void SdlMixerAudioBackend::Stop(int voice) {
    if (voice >= 1 && voice <= channels) Mix_HaltChannel(voice - 1);
}

bool SdlMixerAudioBackend::IsPlaying(int voice) const {
    return voice >= 1 && voice <= channels && Mix_Playing(voice - 1) != 0;
}

void SdlMixerAudioBackend::SetMuted(int voice, bool mute) {
    muted[voice] = mute;
    if (voice < 1 || voice > channels) return;
    float v = volumes.count(voice) ? volumes[voice] : 1.0f;
    Mix_Volume(voice - 1, mute ? 0 : static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

void SdlMixerAudioBackend::SetPaused(bool paused) {
    if (paused)
        Mix_Pause(-1);
    else
        Mix_Resume(-1);
}

namespace {
/// Silences stderr for its lifetime. alsa-lib prints its own lines straight to stderr when there is
/// no sound card; the one line the game writes about it is enough.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        int devNull = open("/dev/null", O_WRONLY);
        if (saved >= 0 && devNull >= 0) dup2(devNull, STDERR_FILENO);
        if (devNull >= 0) close(devNull);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved >= 0) {
            dup2(saved, STDERR_FILENO);
            close(saved);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved = -1;
};
}  // namespace

std::unique_ptr<AudioBackend> CreateSdlAudioBackend(Engine& engine) {
    std::string why;
    std::optional<QuietStderr> quiet(std::in_place);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
    } else if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        why = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        return std::make_unique<SdlMixerAudioBackend>(engine);
    }
    quiet.reset();
    Log::Warning("No sound device (" + why + "): the game runs without sound", "audio");
    return std::make_unique<SilentAudioBackend>(engine);
}

}  // namespace engine
