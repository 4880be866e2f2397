/*
 * Types lines through a TypeText component in a simulated world, one engine frame at a time, and
 * compares the label's text and the recorded typing noises with what is expected. A driver
 * component runs the typing coroutine and raises a flag when it returns; the fixture starts lines
 * through that driver, and the tests then step the engine and read the label, the flag or the
 * audio record. The typing delay is read from the shared component, so a test that needs another
 * speed must set it before it starts the line. Waits end on whole frames, so times are checked
 * with about a frame of slack.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/screen/type_text.h"
#include "screen_fixture.h"

using namespace game;
using screen_test::ScreenWorld;

namespace {

// Stands in for the level base: owns the typing routine and notes when it ends.
struct Driver : engine::Component {
    bool ended = false;
    // The change is taken by value because the coroutine goes on after the caller's temporary is
    // gone; typeText is held by reference and must outlive the routine. Clearing the flag first
    // lets one driver type several lines in turn.
    engine::Routine Type(TypeText& typeText, ScreenChange line) {
        ended = false;
        co_await typeText.Animate(std::move(line));
        ended = true;
    }
};

ScreenChange Line(const std::string& text, float initialDelay) {
    ScreenChange change;
    change.FaceType = "Smile";
    change.Text = text;
    change.InitialTextDelay = initialDelay;
    return change;
}

struct TypeTextFixture : ::testing::Test {
    ScreenWorld world{"type_text"};
    engine::GameObject* textObject = world.engine().CreateObject("TypedText");
    engine::TextMesh* label = textObject->AddComponent<engine::TextMesh>();
    // Built in a lambda so that the delay is set before any test body runs. Members are
    // initialised in declaration order, so world, textObject and label must stay above this one.
    TypeText* typeText = [&] {
        auto* t = textObject->AddComponent<TypeText>();
        t->delayBetweenCharacters = 0.04f;
        return t;
    }();
    Driver* driver = world.engine().CreateObject("Level")->AddComponent<Driver>();

    void Type(const std::string& text, float initialDelay = 0) {
        driver->StartRoutine(driver->Type(*typeText, Line(text, initialDelay)));
    }
    /// The text after each frame, until typing ends (at most `limit` frames).
    std::vector<std::string> Frames(int limit = 400) {
        std::vector<std::string> seen;
        // The text is sampled after each step, so the same text repeats while a delay runs. The
        // limit stops a line that never finishes from hanging the test.
        for (int i = 0; i < limit && !driver->ended; ++i) {
            world.engine().Step(1);
            seen.push_back(label->text);
        }
        return seen;
    }
};

}  // namespace

TEST_F(TypeTextFixture, NoDelayShowsTheLineInTheSameFrame) {
    // A zero delay also skips the 1.5 s initial pause. No Step follows, so the whole routine must
    // have run by the time StartRoutine returns.
    typeText->delayBetweenCharacters = 0;
    label->text = "old";
    Type("Hello there", 1.5f);
    EXPECT_EQ(label->text, "Hello there");
    EXPECT_TRUE(driver->ended) << "no pause and no frame wait";
}

TEST_F(TypeTextFixture, OneCharacterPerWholeFramesOfDelayAfterTheInitialPause) {
    label->text = "previous line";
    const double requested = world.engine().time().time;
    Type("Hi you", 0.5f);
    // Until the pause is over the old text stays.
    double firstChange = 0;
    std::vector<std::pair<double, std::string>> changes;
    std::string last = label->text;
    while (!driver->ended && world.engine().time().time < 5) {
        world.engine().Step(1);
        // Only changes are kept, each with the time of the frame that first showed it, so the gaps
        // between entries are the typing intervals.
        if (label->text != last) {
            last = label->text;
            changes.emplace_back(world.engine().time().time, last);
        }
    }
    ASSERT_FALSE(changes.empty());
    firstChange = changes.front().first;
    EXPECT_EQ(changes.front().second, "H") << "the first character replaces what was shown";
    EXPECT_GT(firstChange, requested + 0.5);
    EXPECT_LT(firstChange, requested + 0.5 + 6 * screen_test::FRAME);
    ASSERT_EQ(changes.size(), 6u);
    EXPECT_EQ(changes.back().second, "Hi you");
    // 0.04 s at 1/64 s per frame: elapsed must exceed 0.04, so every third frame.
    for (size_t i = 1; i < changes.size(); ++i)
        EXPECT_NEAR(changes[i].first - changes[i - 1].first, 3 * screen_test::FRAME, 1e-9) << i;
}

TEST_F(TypeTextFixture, InitialDelayKeepsTheTextObjectUntouched) {
    label->text = "before";
    Type("After", 1.5f);
    const double start = world.engine().time().time;
    // The clock is read before the step, so the last pass ends one frame beyond the pause and
    // still demands the old text: 1.5 s is 96 frames, and the 97th is checked too.
    while (world.engine().time().time <= start + 1.5) {
        world.engine().Step(1);
        ASSERT_EQ(label->text, "before") << "at " << world.engine().time().time - start;
    }
    world.engine().Step(4);
    EXPECT_EQ(label->text, "A");
}

TEST_F(TypeTextFixture, StopAnimationShowsTheWholeLineAtTheNextStep) {
    Type("A long line of text");
    // At three frames a character, twelve frames reveal only a few of the 19 characters, so the
    // line is surely cut short in the middle.
    world.engine().Step(12);
    ASSERT_FALSE(driver->ended);
    ASSERT_NE(label->text, "A long line of text");
    typeText->StopAnimation();
    EXPECT_TRUE(typeText->isForceStopped);
    world.engine().Step(1);
    EXPECT_EQ(label->text, "A long line of text");
    EXPECT_TRUE(driver->ended);
}

TEST_F(TypeTextFixture, ClearEmptiesAtOnceThenARunningLineFinishesWhole) {
    Type("Going away now");
    world.engine().Step(12);
    typeText->Clear();
    EXPECT_EQ(label->text, "");
    world.engine().Step(1);
    EXPECT_EQ(label->text, "Going away now") << "the cut-short line shows itself whole at its next step";
}

TEST_F(TypeTextFixture, NextLineWaitsItsPauseWhileThePreviousOneCompletes) {
    Type("First line");
    world.engine().Step(6);
    typeText->StopAnimation();
    // A second driver starts the next line, as the level base does per change.
    auto* next = world.engine().CreateObject("Level2")->AddComponent<Driver>();
    // Started before the stopped line has had its next step, so both routines are alive on one
    // label: the first must still complete while the second sits in its pause.
    next->StartRoutine(next->Type(*typeText, Line("Second", 0.5f)));
    world.engine().Step(1);
    EXPECT_TRUE(driver->ended);
    EXPECT_EQ(label->text, "First line");
    world.engine().RunFor(0.5);
    EXPECT_EQ(label->text, "First line") << "shown until the next line's first character";
    world.engine().RunUntil([&] { return next->ended; }, 3);
    EXPECT_EQ(label->text, "Second");
}

TEST_F(TypeTextFixture, MarkupAndWideCharactersAreRevealedOneCharacterAtATime) {
    typeText->delayBetweenCharacters = 0.001f;  // one character per frame
    Type("<b>\xE2\x80\x99s");                  // "<b>’s"
    auto frames = Frames();
    std::vector<std::string> distinct;
    for (const auto& f : frames)
        if (distinct.empty() || distinct.back() != f) distinct.push_back(f);
    // The empty entry is the label before the first character. The apostrophe is three bytes but
    // appears in one piece, so the seven bytes make five characters; tags are typed out like other
    // text.
    const std::vector<std::string> expected{"", "<", "<b", "<b>", "<b>\xE2\x80\x99", "<b>\xE2\x80\x99s"};
    EXPECT_EQ(distinct, expected);
    EXPECT_EQ(TypeText::CharacterCount("<b>\xE2\x80\x99s"), 5u);
}

// ---- typing noise ----

struct TypingNoiseFixture : TypeTextFixture {
    engine::RecordingAudioBackend* audio = world.MakeAudio({{"text_type_1"}, {"text_type_2"}, {"text_type_3"}});
    std::vector<double> NoiseTimes() const {
        std::vector<double> times;
        for (const auto& p : audio->played())
            if (p.clip.rfind("text_type_", 0) == 0) times.push_back(p.time);
        return times;
    }
};

TEST_F(TypingNoiseFixture, NoisesFillTheNominalTypingTimePlusOne) {
    typeText->delayBetweenCharacters = 0.05f;
    Type("Twenty characters!!!");  // 20 characters: 0.05 x 20 / 0.1 + 1 = 11 noises
    world.engine().RunFor(3);
    const auto times = NoiseTimes();
    ASSERT_EQ(times.size(), 11u);
    for (size_t i = 1; i < times.size(); ++i) {
        // A wait ends on the first frame past its time: 0.1 s is 6.4 frames, so a gap comes out at
        // about seven.
        EXPECT_GT(times[i] - times[i - 1], 0.1 - 1e-9);
        EXPECT_LE(times[i] - times[i - 1], 0.1 + screen_test::FRAME + 1e-9);
    }
    std::set<std::string> clips;
    for (const auto& p : audio->played()) clips.insert(p.clip);
    EXPECT_GT(clips.size(), 1u) << "clips are picked at random from the typing clips";
}

TEST_F(TypingNoiseFixture, NoNoiseForAnInstantLineOrAnEmptyOne) {
    typeText->delayBetweenCharacters = 0;
    Type("Shown at once");
    world.engine().RunFor(1);
    // The delay is put back so that the empty line is silent because of its length and not because
    // it is instant; the noise formula alone would give 0 + 1 = 1 noise.
    typeText->delayBetweenCharacters = 0.05f;
    Type("");
    world.engine().RunFor(1);
    EXPECT_TRUE(NoiseTimes().empty());
    EXPECT_TRUE(driver->ended);
}

TEST_F(TypingNoiseFixture, StopAnimationSilencesTheNoiseAtOnce) {
    typeText->delayBetweenCharacters = 0.05f;
    Type("A line long enough to be cut short");
    // The 34 characters would make 0.05 x 34 / 0.1 + 1 = 18 noises over less than two seconds, so
    // a noise that kept going would show up in the 2 s after the stop.
    world.engine().RunFor(0.35);
    const size_t before = NoiseTimes().size();
    ASSERT_GE(before, 3u);
    typeText->StopAnimation();
    world.engine().RunFor(2);
    EXPECT_EQ(NoiseTimes().size(), before);
}
