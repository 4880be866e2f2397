#include "engine/platform/sdl_gles/sdl_audio_backend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/audio/silent_audio_backend.h"
#include "engine/audio/wav_info.h"
#include "engine/core/log.h"
#include "engine/core/shared_library.h"

namespace engine {

namespace {

// The mixer library is opened only when a window runs with sound, so a run without
// sound (headless, offscreen, tests) loads nothing of its decoders' long chain of
// libraries. The web build links it in.
struct MixerApi {
    decltype(&Mix_OpenAudio) OpenAudio = nullptr;
    decltype(&Mix_CloseAudio) CloseAudio = nullptr;
    decltype(&Mix_AllocateChannels) AllocateChannels = nullptr;
    decltype(&Mix_LoadWAV_RW) LoadWAV_RW = nullptr;
    decltype(&Mix_FreeChunk) FreeChunk = nullptr;
    decltype(&Mix_Volume) Volume = nullptr;
    decltype(&Mix_PlayChannelTimed) PlayChannelTimed = nullptr;
    decltype(&Mix_HaltChannel) HaltChannel = nullptr;
    decltype(&Mix_Playing) Playing = nullptr;
    decltype(&Mix_Pause) Pause = nullptr;
    decltype(&Mix_Resume) Resume = nullptr;
};

MixerApi mix;

/// Fills `mix`; false with `why` when the library or one of its functions is missing.
bool LoadMixer(std::string& why) {
    if (mix.OpenAudio) return true;
#ifdef WOMPY_MIXER_LINKED
    mix = {&Mix_OpenAudio, &Mix_CloseAudio, &Mix_AllocateChannels, &Mix_LoadWAV_RW, &Mix_FreeChunk, &Mix_Volume,
           &Mix_PlayChannelTimed, &Mix_HaltChannel, &Mix_Playing, &Mix_Pause, &Mix_Resume};
    return true;
#else
    SharedLibrary library("libSDL2_mixer-2.0.so.0", "the sound mixer library");
    MixerApi api;
    library.Find(api.OpenAudio, "Mix_OpenAudio");
    library.Find(api.CloseAudio, "Mix_CloseAudio");
    library.Find(api.AllocateChannels, "Mix_AllocateChannels");
    library.Find(api.LoadWAV_RW, "Mix_LoadWAV_RW");
    library.Find(api.FreeChunk, "Mix_FreeChunk");
    library.Find(api.Volume, "Mix_Volume");
    library.Find(api.PlayChannelTimed, "Mix_PlayChannelTimed");
    library.Find(api.HaltChannel, "Mix_HaltChannel");
    library.Find(api.Playing, "Mix_Playing");
    library.Find(api.Pause, "Mix_Pause");
    library.Find(api.Resume, "Mix_Resume");
    if (!library.ok()) {
        why = library.why();
        return false;
    }
    mix = api;
    return true;
#endif
}

}  // namespace

void SdlMixerAudioBackend::ChunkDeleter::operator()(Mix_Chunk* chunk) const { mix.FreeChunk(chunk); }

SdlMixerAudioBackend::SdlMixerAudioBackend(Engine& engine) : engine(engine) {
    channels = mix.AllocateChannels(16);
}

// Order matters: channels halt before their chunks are freed, and chunks are freed while the mixer
// is still open. The last two calls undo what CreateSdlAudioBackend opened.
SdlMixerAudioBackend::~SdlMixerAudioBackend() {
    mix.HaltChannel(-1);
    clips.clear();
    mix.CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// With 16 channels, voice 17 asks for max(17, 32) = 32, so doubling keeps regrowth rare.
// `channels` holds what the mixer reports, and the other methods check voices against it.
int SdlMixerAudioBackend::AllocateVoice() {
    int voice = nextVoice++;
    // Voice n plays on channel n - 1; grow the mixer when sources outnumber its channels.
    if (voice > channels) channels = mix.AllocateChannels(std::max(voice, channels * 2));
    return voice;
}

Mix_Chunk* SdlMixerAudioBackend::Clip(const std::string& name) {
    if (auto it = clips.find(name); it != clips.end()) return it->second.get();
    if (missing.count(name)) return nullptr;
    // A WAV's chunks are checked against its file first: the mixer would play what is left of a
    // clip cut short, and take a header's word for how long it is. The web demo's clips are Ogg
    // under the same names; the mixer checks those itself.
    const std::string file = "sounds/" + name + ".wav";
    auto bytes = engine.resources().LoadBytes(file);
    std::string error;
    Mix_Chunk* chunk = nullptr;
    const auto isWav = [](const std::vector<uint8_t>& b) { return b.size() >= 4 && std::equal(b.begin(), b.begin() + 4, "RIFF"); };
    if (!bytes)
        error = engine.resources().Resolve(file) ? "it is missing or cannot be read" : "it is outside the content folder";
    else if (isWav(*bytes) && !ReadWavInfo(*bytes, error))
        error = "not a clip the game can play: " + error;
    else if (!(chunk = mix.LoadWAV_RW(SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())), 1)))
        error = SDL_GetError();
    if (!chunk) {
        Log::Warning("Cannot load sound clip " + file + ": " + error, "audio");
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
    // Volume 0.5 becomes lround(0.5 * 128) = 64. It is set before the clip starts, so no sound
    // comes out at the channel's previous level.
    mix.Volume(channel, muted[voice] ? 0 : static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    mix.PlayChannelTimed(channel, chunk, loop ? -1 : 0, -1);
}

void SdlMixerAudioBackend::Stop(int voice) {
    if (voice >= 1 && voice <= channels) mix.HaltChannel(voice - 1);
}

bool SdlMixerAudioBackend::IsPlaying(int voice) const {
    return voice >= 1 && voice <= channels && mix.Playing(voice - 1) != 0;
}

void SdlMixerAudioBackend::SetMuted(int voice, bool mute) {
    // Recorded before the range check, so muting a voice that has no channel yet still counts when
    // Play reads it.
    muted[voice] = mute;
    if (voice < 1 || voice > channels) return;
    float v = volumes.count(voice) ? volumes[voice] : 1.0f;
    mix.Volume(voice - 1, mute ? 0 : static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

void SdlMixerAudioBackend::SetPaused(bool paused) {
    if (paused)
        mix.Pause(-1);
    else
        mix.Resume(-1);
}

namespace {
/// Silences stderr for its lifetime. alsa-lib prints its own lines straight to stderr when there is
/// no sound card; the one line the game writes about it is enough.
class QuietStderr {
public:
    // Flushing first sends text already buffered to the real stderr. If either descriptor cannot
    // be had, stderr is left as it was.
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
    if (!LoadMixer(why)) {
        why = "no sound mixer library: " + why;
    } else if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
    } else if (mix.OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        why = SDL_GetError();
        // The subsystem did start on this path, so it is stopped again; the earlier failures leave
        // it unstarted.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        return std::make_unique<SdlMixerAudioBackend>(engine);
    }
    // stderr has to be back before the warning is logged, or that line could be swallowed too.
    quiet.reset();
    Log::Warning("No sound device (" + why + "): the game runs without sound", "audio");
    return std::make_unique<SilentAudioBackend>(engine);
}

}  // namespace engine
