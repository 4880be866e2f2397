/*
 * Keeps, for each voice, the game time at which its clip would end, so playback can be timed
 * without output. Play asks ClipLength for the duration, which comes from the WAV header on first
 * use and from a cache afterwards.
 */
#include "engine/audio/silent_audio_backend.h"

#include <algorithm>

#include "engine/audio/wav_info.h"
#include "engine/core/log.h"

namespace engine {

double SilentAudioBackend::ClipLength(const std::string& clip) {
    if (auto it = lengths.find(clip); it != lengths.end()) return it->second;
    double length = 0;
    std::string error;
    auto bytes = engine.resources().LoadBytes("sounds/" + clip + ".wav");
    if (!bytes)
        Log::Warning("Sound clip not found: sounds/" + clip + ".wav", "audio");
    else if (auto info = ReadWavInfo(*bytes, error))
        length = info->DurationSeconds();
    else
        Log::Warning("Sound clip sounds/" + clip + ".wav: " + error, "audio");
    // Failures are cached as 0 too, so a missing clip is neither loaded nor warned about again,
    // and as a one-shot it never counts as playing.
    lengths[clip] = length;
    return length;
}

void SilentAudioBackend::Play(int voice, const SoundClip& clip, float, bool loop) {
    // A 1.5 s clip started at 10 s ends at 11.5 s; a looping voice ignores this time.
    double end = engine.time().time + ClipLength(clip.name);
    auto it = std::find_if(voices.begin(), voices.end(), [&](const Voice& v) { return v.id == voice; });
    if (it == voices.end())
        voices.push_back({voice, end, loop});
    else
        *it = {voice, end, loop};
}

void SilentAudioBackend::Stop(int voice) {
    std::erase_if(voices, [&](const Voice& v) { return v.id == voice; });
}

bool SilentAudioBackend::IsPlaying(int voice) const {
    for (const auto& v : voices)
        if (v.id == voice) return v.loop || engine.time().time < v.endTime;
    return false;
}

void SilentAudioBackend::SetMuted(int, bool) {}

}  // namespace engine
