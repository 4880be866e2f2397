#pragma once
// Sound without a sound device: nothing is heard, but every clip counts as
// playing for as long as it really lasts, so game logic that waits for a sound
// to end behaves as it does with sound.

#include <map>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"

namespace engine {

class SilentAudioBackend : public AudioBackend {
public:
    /// Clip lengths are read from content/sounds/<name>.wav; game time measures how long they play.
    explicit SilentAudioBackend(Engine& engine) : engine(engine) {}
    void Play(int voice, const SoundClip& clip, float volume, bool loop) override;
    void Stop(int voice) override;
    bool IsPlaying(int voice) const override;
    void SetMuted(int voice, bool muted) override;
    /// Length of a clip in seconds (0 when it cannot be read; logged once per clip).
    double ClipLength(const std::string& clip);

private:
    struct Voice {
        int id;
        double endTime;
        bool loop;
    };
    Engine& engine;
    std::vector<Voice> voices;
    std::map<std::string, double> lengths;
};

}  // namespace engine
