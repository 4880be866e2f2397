#pragma once
// Sound sources. A source plays one clip at a time through the audio backend
// (SDL mixer in the window, a recorder in tests, silence when there is no
// sound device).

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/fields.h"

namespace engine {

/// What plays sound. One per engine, installed as a system.
class AudioBackend : public EngineSystem {
public:
    /// Starts `clip` on voice `voice` (replacing what it played).
    virtual void Play(int voice, const SoundClip& clip, float volume, bool loop) = 0;
    virtual void Stop(int voice) = 0;
    virtual bool IsPlaying(int voice) const = 0;
    virtual void SetMuted(int voice, bool muted) = 0;
    /// A new voice id for a source.
    virtual int AllocateVoice() { return nextVoice++; }

protected:
    int nextVoice = 1;
};

/// Records what was played and when (game time), and plays nothing.
class RecordingAudioBackend : public AudioBackend {
public:
    struct Played {
        double time;
        int voice;
        std::string clip;
        float volume;
        bool loop;
        bool muted;
    };
    explicit RecordingAudioBackend(const Engine& engine) : engine(engine) {}
    void Play(int voice, const SoundClip& clip, float volume, bool loop) override;
    void Stop(int voice) override;
    bool IsPlaying(int voice) const override;
    void SetMuted(int voice, bool muted) override;
    const std::vector<Played>& played() const { return log; }
    /// Number of times a clip was started.
    int Count(const std::string& clip) const;
    void Clear() { log.clear(); }

private:
    struct Voice {
        int id;
        std::string clip;
        double endTime;  // clip lengths are unknown here: a one-shot plays for `assumedLength`
        bool loop;
        bool muted;
    };
    const Engine& engine;
    std::vector<Voice> voices;
    std::vector<Played> log;

public:
    /// How long a one-shot counts as playing, in seconds of game time.
    double assumedLength = 0.25;
};

class AudioSource : public Component {
public:
    SoundClip clip;
    float volume = 1;
    bool loop = false;
    bool mute = false;
    bool playOnAwake = false;
    static void Reflect(FieldList<AudioSource>& f);

    /// Plays `clip` from the start.
    void Play();
    void Stop();
    bool isPlaying() const;
    void SetMute(bool value);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    AudioBackend* Backend() const { return engine().GetSystem<AudioBackend>(); }
    int voice = 0;
};

void RegisterAudioComponents(ComponentRegistry& registry);

}  // namespace engine
