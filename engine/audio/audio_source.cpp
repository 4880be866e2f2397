/*
 * Lets a component play one clip at a time on a numbered voice of whichever audio backend is
 * installed, and provides a backend that only keeps records. The recorder holds two lists: the
 * current state of each voice, which answers IsPlaying, and a log of every start, which Stop
 * leaves alone.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>

namespace engine {

void RecordingAudioBackend::Play(int voice, const SoundClip& clip, float volume, bool loop) {
    auto it = std::find_if(voices.begin(), voices.end(), [&](const Voice& v) { return v.id == voice; });
    // The mute state belongs to the voice, so it is carried over when a new clip replaces the old
    // entry.
    bool muted = it != voices.end() && it->muted;
    double end = engine.time().time + assumedLength;
    if (it == voices.end())
        voices.push_back({voice, clip.name, end, loop, false});
    else
        *it = {voice, clip.name, end, loop, muted};
    log.push_back({engine.time().time, voice, clip.name, volume, loop, muted});
}

void RecordingAudioBackend::Stop(int voice) {
    std::erase_if(voices, [&](const Voice& v) { return v.id == voice; });
}

bool RecordingAudioBackend::IsPlaying(int voice) const {
    for (const auto& v : voices)
        if (v.id == voice) return v.loop || engine.time().time < v.endTime;
    return false;
}

void RecordingAudioBackend::SetMuted(int voice, bool muted) {
    for (auto& v : voices)
        if (v.id == voice) v.muted = muted;
}

int RecordingAudioBackend::Count(const std::string& clip) const {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const Played& p) { return p.clip == clip; }));
}

void AudioSource::Reflect(FieldList<AudioSource>& f) {
    f("clip", &AudioSource::clip)("volume", &AudioSource::volume)("loop", &AudioSource::loop)("mute", &AudioSource::mute)(
        "playOnAwake", &AudioSource::playOnAwake);
}

void AudioSource::Awake() {
    if (auto* b = Backend()) voice = b->AllocateVoice();
    if (playOnAwake) Play();
}

void AudioSource::OnDestroy() {
    if (auto* b = Backend(); b && voice) b->Stop(voice);
}

void AudioSource::Play() {
    auto* b = Backend();
    if (!b || !clip.IsSet()) return;
    // Voice ids start at 1, so 0 means that none was allocated yet, as when Awake found no
    // backend.
    if (!voice) voice = b->AllocateVoice();
    b->Play(voice, clip, volume, loop);
    // This has to follow Play: the recorder ignores SetMuted for a voice it has no entry for.
    if (mute) b->SetMuted(voice, true);
}

void AudioSource::Stop() {
    if (auto* b = Backend(); b && voice) b->Stop(voice);
}

bool AudioSource::isPlaying() const {
    auto* b = Backend();
    return b && voice && b->IsPlaying(voice);
}

void AudioSource::SetMute(bool value) {
    mute = value;
    if (auto* b = Backend(); b && voice) b->SetMuted(voice, value);
}

void RegisterAudioComponents(ComponentRegistry& registry) { registry.Register<AudioSource>("AudioSource"); }

}  // namespace engine
