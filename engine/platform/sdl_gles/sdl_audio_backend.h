#pragma once
// Sound through SDL_mixer: one mixer channel per voice, WAV clips from the
// content folder decoded once and kept by name.

#include <map>
#include <memory>
#include <string>

#include "engine/audio/audio_source.h"

struct Mix_Chunk;

namespace engine {

class SdlMixerAudioBackend : public AudioBackend {
public:
    /// Use CreateSdlAudioBackend; this expects an opened mixer.
    explicit SdlMixerAudioBackend(Engine& engine);
    ~SdlMixerAudioBackend() override;

    void Play(int voice, const SoundClip& clip, float volume, bool loop) override;
    void Stop(int voice) override;
    bool IsPlaying(int voice) const override;
    void SetMuted(int voice, bool muted) override;
    int AllocateVoice() override;

    /// Stops or resumes every channel (the window was minimised or came back).
    void SetPaused(bool paused);
    /// Clips decoded so far.
    size_t cachedClips() const { return clips.size(); }

private:
    struct ChunkDeleter {
        void operator()(Mix_Chunk* chunk) const;
    };
    Mix_Chunk* Clip(const std::string& name);
    Engine& engine;
    std::map<std::string, std::unique_ptr<Mix_Chunk, ChunkDeleter>> clips;
    std::map<std::string, bool> missing;
    std::map<int, float> volumes;  // by voice
    std::map<int, bool> muted;
    int channels = 0;
};

/// Opens the sound device through SDL_mixer. Where there is none (no sound card, no driver), logs one
/// line and returns a SilentAudioBackend instead, so the game runs the same without sound.
std::unique_ptr<AudioBackend> CreateSdlAudioBackend(Engine& engine);

}  // namespace engine
