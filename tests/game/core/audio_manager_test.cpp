/*
 * Checks which audio source plays which clip, and when, by reading the log of a test audio backend
 * instead of listening. The manager spreads effects over a numbered pool of sources and plays
 * music on one separate source. The backend logs voice numbers, so tests that care about the
 * source first call NameVoices to map numbers to object names. Time passes only when the engine is
 * stepped, at an eighth of a second a frame.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "game/core/audio_manager.h"
#include "game/core/game_data_manager.h"

using namespace game;

namespace {

// Loads LevelA for each test and insists on a pool of three, the size that the expected order of
// sources is built on.
class AudioManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.Load("LevelA");
        audio = AudioManager::Instance;
        ASSERT_NE(audio, nullptr);
        ASSERT_EQ(audio->sfxSources.size(), 3u);
    }
    // The name of the object whose source played each logged clip.
    std::vector<std::string> Played() const {
        std::vector<std::string> out;
        for (const auto& p : game.audio->played()) out.push_back(p.clip + "@" + SourceOf(p.voice));
        return out;
    }
    // Gives "?" for a voice not yet mapped, which is what every voice gives if NameVoices was not
    // called first.
    std::string SourceOf(int voice) const {
        auto it = voiceNames.find(voice);
        return it == voiceNames.end() ? "?" : it->second;
    }
    void NameVoices() {
        // Learns which backend voice belongs to which source by playing a probe on each.
        game.audio->Clear();
        for (const char* name : {"Sfx1Source", "Sfx2Source", "Sfx3Source", "MusicSource"}) {
            auto* s = game.app().gameObject().FindChild(name)->GetComponent<engine::AudioSource>();
            // The source's own clip is put back after the probe, so the mapping leaves it as the
            // scene set it up.
            engine::SoundClip saved = s->clip;
            s->clip = engine::SoundClip{"probe"};
            s->Play();
            // Play logs at once, so the newest entry belongs to the source just started.
            voiceNames[game.audio->played().back().voice] = name;
            // A probe still playing would make the source look busy, and the pool would skip it in
            // the test proper.
            s->Stop();
            s->clip = saved;
        }
        // Removes the probes from the log, so that Played lists just what the test itself starts.
        game.audio->Clear();
    }
    coretest::TestGame game{coretest::FreshDataDir()};
    AudioManager* audio = nullptr;
    std::map<int, std::string> voiceNames;
};

TEST_F(AudioManagerTest, EffectsTakeTheFirstIdleSourceAndCutOffTheFirstWhenAllAreBusy) {
    NameVoices();
    audio->PlaySfx({"click"});
    audio->PlaySfx({"light"});
    audio->PlaySfx({"wipe"});
    // With no idle source the choice falls back to the first, so "type1" replaces "click" on
    // Sfx1Source; the log keeps both, since it records starts.
    audio->PlaySfx({"type1"});  // all three busy
    EXPECT_EQ(Played(), (std::vector<std::string>{"click@Sfx1Source", "light@Sfx2Source", "wipe@Sfx3Source",
                                                  "type1@Sfx1Source"}));
    // Once they are done, the pool starts again from its first source.
    game.engine->Step(4);
    game.audio->Clear();
    audio->PlaySfx({"click"});
    EXPECT_EQ(Played(), std::vector<std::string>{"click@Sfx1Source"});
}

// The setting is read when an effect is asked for. The clips are checked too, because a source
// given a clip but not played would leave no mark in the log.
TEST_F(AudioManagerTest, WithSoundOffNothingPlaysAndNoSourceChanges) {
    game.app().gameDataManager->appData.isSoundEnabled = false;
    audio->PlaySfx({"click"});
    EXPECT_TRUE(game.audio->played().empty());
    for (const auto& s : audio->sfxSources) EXPECT_FALSE(s->clip.IsSet());
}

TEST(AudioPoolTest, ThePoolStopsAtTheFirstMissingNumber) {
    coretest::TestGame g(coretest::FreshDataDir());
    g.Load("GappedPool");
    AudioManager* gapped = AudioManager::Instance;
    ASSERT_NE(gapped, nullptr);
    // Sources are looked up by number, counting upwards until one is missing: 1 and 2 are found, 3
    // is not, and the search ends there.
    EXPECT_EQ(gapped->sfxSources.size(), 2u);  // Sfx4Source is never reached
    EXPECT_FALSE(gapped->musicSource);
    gapped->PlaySfx({"click"});
    gapped->TryPlayTitleMusic();  // no music source: nothing, and no crash
    // The one entry is the click.
    EXPECT_EQ(g.audio->played().size(), 1u);
}

TEST_F(AudioManagerTest, GameTracksPlayInOrderAndWrap) {
    NameVoices();
    for (int i = 0; i < 4; ++i) {
        audio->StartRoutine(audio->PlayNextMusicTrack(0.5f));
        // Five frames are 0.625 s, just past the 0.5 s delay, so each round starts exactly one
        // track.
        game.engine->Step(5);
    }
    EXPECT_EQ(Played(), (std::vector<std::string>{"track1@MusicSource", "track2@MusicSource", "track3@MusicSource",
                                                  "track1@MusicSource"}));
    // The index is that of the track last started: 0, 1, 2 and then 0 again after the wrap.
    EXPECT_EQ(audio->currentMusicTrack, 0);
}

TEST_F(AudioManagerTest, TheNextTrackWaitsForItsDelay) {
    audio->StartRoutine(audio->PlayNextMusicTrack(1.0f));
    // The delay must be exceeded, not just reached: eight frames make exactly 1.0 s and the ninth
    // starts the track.
    game.engine->Step(8);  // 1.0 s: not yet later than the delay
    EXPECT_TRUE(game.audio->played().empty());
    game.engine->Step(1);
    EXPECT_EQ(game.audio->Count("track1"), 1);
}

TEST_F(AudioManagerTest, TitleMusicFollowsTheMusicSetting) {
    game.app().gameDataManager->appData.isMusicEnabled = false;
    audio->TryPlayTitleMusic();
    EXPECT_TRUE(game.audio->played().empty());
    game.app().gameDataManager->appData.isMusicEnabled = true;
    audio->TryPlayTitleMusic();
    ASSERT_EQ(game.audio->played().size(), 1u);
    EXPECT_EQ(game.audio->played()[0].clip, "title");
    EXPECT_TRUE(game.audio->played()[0].loop);
    // Asked again while it plays (a second visit of the title, the sound toggled on): it goes on.
    audio->TryPlayTitleMusic();
    // Still one start, so the second request did not restart the music from its beginning.
    EXPECT_EQ(game.audio->Count("title"), 1);
    audio->StopTitleMusic();
    EXPECT_FALSE(audio->musicSource->isPlaying());
    audio->TryPlayTitleMusic();
    // After a real stop the same request starts it again, which shows that the check is on
    // playing, not on having played.
    EXPECT_EQ(game.audio->Count("title"), 2);
}

// Title and game music share one source, so stopping the title has to leave that source alone when
// a game track is on it.
TEST_F(AudioManagerTest, StoppingTheTitleMusicLeavesAGameTrackPlaying) {
    audio->StartRoutine(audio->PlayNextMusicTrack(0));
    game.engine->Step(1);
    ASSERT_TRUE(audio->musicSource->isPlaying());
    audio->StopTitleMusic();
    EXPECT_TRUE(audio->musicSource->isPlaying());
}

// Passing false does not unmute: the source stays muted, and callers cannot use this method to
// bring the music back.
TEST_F(AudioManagerTest, MutingTheMusicIsOneWay) {
    audio->MuteGameMusic(true);
    EXPECT_TRUE(audio->musicSource->mute);
    audio->MuteGameMusic(false);
    EXPECT_TRUE(audio->musicSource->mute);
}

}  // namespace
