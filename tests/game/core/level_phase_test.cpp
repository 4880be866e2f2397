#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "engine/core/log.h"
#include "game/core/game_data_manager.h"
#include "game/core/level_config_manager.h"
#include "game/core/level_phase_manager.h"
#include "game/core/trigger_manager.h"

using namespace game;

namespace {

// Stands in for the level base: shows each requested change, "types" it in
// `typingSeconds` (0: at once, inside the request), and notes the actions.
struct FakeLevel : engine::Component {
    // `time` is the moment of the request, not the end of typing. The text is held by value, so an
    // entry can still be compared after its change is gone.
    struct Shown {
        double time;
        std::string text;
    };
    struct Action {
        double time;
        std::string word;
    };
    EventManager* bus = nullptr;
    // Many tests set this to 100, longer than they run, so that no line finishes typing unless the
    // test reports it by hand.
    double typingSeconds = 0;
    std::vector<Shown> shown;
    std::vector<Action> actions;
    // Optional hook that runs inside the action event. A test can use it to look at the state at
    // that moment or to raise another trigger from within the action.
    std::function<void(const std::string&)> onAction;

    // Subscribes to the bus. Tests raise triggers right after the component is added, without a
    // frame in between, so this has to be done by then.
    void Awake() override {
        bus = AppManager::Instance->eventManager;
        bus->OnScreenChangeRequested.Add(ScreenChangeRequested::Bind<&FakeLevel::OnScreenChangeRequested>(this));
        bus->OnActionStarted.Add(ActionStarted::Bind<&FakeLevel::OnActionStarted>(this));
    }
    // Builds the same bindings as Awake did, so that Remove can find them. Without this the bus
    // would keep calling a destroyed component.
    void OnDestroy() override {
        bus->OnScreenChangeRequested.Remove(ScreenChangeRequested::Bind<&FakeLevel::OnScreenChangeRequested>(this));
        bus->OnActionStarted.Remove(ActionStarted::Bind<&FakeLevel::OnActionStarted>(this));
    }
    double Now() const { return engine().time().time; }
    void OnScreenChangeRequested(const ScreenChange& change) {
        // Recorded before typing is reported, so the entry is in place whatever the report sets
        // off.
        shown.push_back({Now(), change.Text});
        // With no typing time the report is made inside the request itself, so the line already
        // counts as typed when the request returns.
        if (typingSeconds <= 0)
            bus->FinishScreenChangeTyping(change);
        else
            StartRoutine(Type(&change));
    }
    // Holds a pointer across the wait, so the change must live until typing ends. The wait is
    // strict: 0.5 s started at 0.125 s ends on the 0.75 s frame, not on the one at 0.625 s.
    engine::Routine Type(const ScreenChange* change) {
        co_await engine::WaitForSeconds{typingSeconds};
        bus->FinishScreenChangeTyping(*change);
    }
    void OnActionStarted(const std::string& word) {
        // Stored before the hook runs, so that actions raised from within the hook land after this
        // one.
        actions.push_back({Now(), word});
        if (onAction) onAction(word);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& s : shown) out.push_back(s.text);
        return out;
    }
    std::vector<double> Times() const {
        std::vector<double> out;
        for (const auto& s : shown) out.push_back(s.time);
        return out;
    }
    std::vector<std::string> Words() const {
        std::vector<std::string> out;
        for (const auto& a : actions) out.push_back(a.word);
        return out;
    }
};

class LevelPhaseTest : public ::testing::Test {
protected:
    // The one frame stepped here brings the clock to 0.125 s, which is the time the first trigger
    // of a test carries unless the test steps further.
    void SetUp() override {
        game.Load("LevelA");
        game.engine->Step(1);
        // No idle triggers in these tests unless asked for.
        game.app().triggerManager->secondsUntilNoUserInputTrigger = 1e6f;
        level = game.engine->CreateObject("Level")->AddComponent<FakeLevel>();
        phases = game.app().levelPhaseManager;
    }
    // Makes `json` the current level script.
    void Script(const std::string& json) {
        auto result = LoadLevelConfig(json, "test.json");
        // A script that fails to parse ends this helper here with a recorded failure, and the
        // previous script stays current.
        ASSERT_TRUE(result.Ok()) << result.errors.at(0).ToString();
        // Earlier scripts stay alive: the sequencer may still point into them, as into loaded content.
        scripts.push_back(std::make_unique<LevelConfig>(std::move(*result.value)));
        game.app().levelConfigManager->currentLevelConfig = scripts.back().get();
    }
    // The answer comes within the call: the phase's action and first line have been recorded when
    // it returns, so tests can check them without stepping a frame.
    void Trigger(TriggerType type, std::vector<std::string> parameters = {}) {
        game.bus().CreateTrigger(type, parameters);
    }
    // Steps whole frames until the clock reaches `time`, and does nothing if it is already there.
    // The small tolerance keeps a rounding difference from costing an extra frame.
    void RunTo(double time) {
        while (game.now() < time - 1e-9) game.engine->Step(1);
    }

    coretest::TestGame game{coretest::FreshDataDir()};
    FakeLevel* level = nullptr;
    LevelPhaseManager* phases = nullptr;
    // Each config has its own allocation, so pointers and references into one stay valid when a
    // later script makes the vector grow.
    std::vector<std::unique_ptr<LevelConfig>> scripts;
    // Needs an earlier successful call of Script, since back() on an empty vector is undefined.
    const LevelConfig& script() const { return *scripts.back(); }
};

// The three delays differ, so a delay taken from the wrong line would shift the expected times.
// The last delay runs too: it separates the third line from the end action.
constexpr const char* THREE_LINES = R"({ "SceneName": "LevelA", "Phases": [
    { "Id": 1, "TriggeredBy": "OpenScene", "ScreenChangeCollections": [
        { "CollectionType": "Sequence", "EndAction": "ShowLevel", "ScreenChanges": [
            { "Text": "one", "SequenceTextDelay": 1.0 },
            { "Text": "two", "SequenceTextDelay": 0.5 },
            { "Text": "three", "SequenceTextDelay": 2.0 } ] } ] } ] })";

// With typing at once, "one" is typed at 0.125 and due after 1.125, so "two" shows at 1.25. Then
// 1.75 gives 1.875 for "three", and 3.875 gives 4.0 for the end action. With 0.5 s of typing,
// "one" is typed on the 0.75 frame and due after 1.75, so "two" shows at 1.875, and so on.
TEST_F(LevelPhaseTest, ASequencePlaysEachLineOnceThePreviousOneHasBeenUpLongEnough) {
    struct Case {
        double typingSeconds;
        std::vector<double> shownAt;
        double endActionAt;
    };
    // Trigger at 0.125 s; frames every 0.125 s; every wait is strict.
    const std::vector<Case> cases = {
        // Typed at once: due on the first frame later than typed + delay.
        {0, {0.125, 1.25, 1.875}, 4.0},
        // Typing ends on the first frame later than 0.5 s after the request.
        {0.5, {0.125, 1.875, 3.125}, 5.875},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typingSeconds);
        level->shown.clear();
        level->actions.clear();
        level->typingSeconds = c.typingSeconds;
        Script(THREE_LINES);
        const double start = game.now();
        // Also clears the phase left by the previous case. Without that the same Id would count as
        // the phase already running.
        Trigger(TriggerType::OpenScene);
        RunTo(start + 10);
        EXPECT_EQ(level->Texts(), (std::vector<std::string>{"one", "two", "three"}));
        std::vector<double> expected;
        // The table assumes a start at 0.125 s. The second case begins where the first one
        // stopped, so its times are moved by the difference.
        for (double t : c.shownAt) expected.push_back(start - 0.125 + t);
        // Exact comparison of doubles works because multiples of 0.125 have exact binary values.
        EXPECT_EQ(level->Times(), expected);
        ASSERT_EQ(level->Words(), std::vector<std::string>{"ShowLevel"});  // once
        EXPECT_EQ(level->actions[0].time, start - 0.125 + c.endActionAt);
        EXPECT_FALSE(phases->isActive);
    }
}

TEST_F(LevelPhaseTest, ThePhasesActionComesBeforeItsFirstLine) {
    Script(R"({ "Phases": [ { "Id": 4, "TriggeredBy": "LevelComplete", "Action": "DestroyLevel",
        "ScreenChangeCollections": [ { "CollectionType": "Sequence", "ScreenChanges": [ { "Text": "done" } ] } ] } ] })");
    std::vector<std::string> order;
    // Notes how many lines had been shown when the action arrived. Had the line come first, the
    // text would say 1 instead of 0.
    level->onAction = [&](const std::string& w) { order.push_back("action " + w + " with " + std::to_string(level->shown.size()) + " shown"); };
    engine::ScopedLogCapture log;
    Trigger(TriggerType::LevelComplete);
    EXPECT_EQ(order, std::vector<std::string>{"action DestroyLevel with 0 shown"});
    EXPECT_EQ(level->Texts(), std::vector<std::string>{"done"});
    EXPECT_TRUE(log.sink().Contains("4"));  // the matched phase's Id is its own log line
}

// A custom trigger is matched as one text, its type and parameters joined by "|". Parameters a and
// b give "LevelCustom|a|b", which does not match the shorter "LevelCustom|a". Order and letter
// case both count.
TEST_F(LevelPhaseTest, CustomTriggersMatchEveryParameterInOrder) {
    Script(R"({ "Phases": [
        { "Id": 1, "TriggeredBy": "LevelCustom|a", "ScreenChangeCollections": [ { "CollectionType": "Sequence",
            "ScreenChanges": [ { "Text": "just a" } ] } ] },
        { "Id": 2, "TriggeredBy": "LevelCustom|a|b", "ScreenChangeCollections": [ { "CollectionType": "Sequence",
            "ScreenChanges": [ { "Text": "a and b" } ] } ] } ] })");
    struct Case {
        std::vector<std::string> parameters;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {{"a", "b"}, {"a and b"}},
        {{"b", "a"}, {}},
        {{"a"}, {"just a"}},
        {{"A"}, {}},
        {{"a|b"}, {"a and b"}},  // no escaping: the text is all that counts
    };
    for (const auto& c : cases) {
        level->shown.clear();
        // No phase here answers OpenScene, so this shows nothing and only clears the phase. Each
        // case then starts as a fresh match, not as a repeat of the one before.
        Trigger(TriggerType::OpenScene);  // back to no phase
        Trigger(TriggerType::LevelCustom, c.parameters);
        EXPECT_EQ(level->Texts(), c.shown) << ::testing::PrintToString(c.parameters);
    }
}

TEST_F(LevelPhaseTest, AnUnmatchedTriggerIsLoggedAndTheLinesInProgressCarryOn) {
    Script(THREE_LINES);
    Trigger(TriggerType::OpenScene);
    // Falls inside the wait after "one", which was typed at 0.125 s and is followed by "two" at
    // 1.25 s. The stray trigger thus arrives with a line still pending.
    RunTo(0.75);
    engine::ScopedLogCapture log;
    Trigger(TriggerType::LevelCustom, {"Nothing", "Here"});
    EXPECT_TRUE(log.sink().Contains("No matching level phase found for trigger LevelCustom"));
    RunTo(10);
    EXPECT_EQ(level->Texts(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(level->Words(), std::vector<std::string>{"ShowLevel"});
}

// Raises the same trigger twice in a row. A step on goes to the next line without repeating the
// phase's action, while a restart gives both the action and the first line again.
TEST_F(LevelPhaseTest, ALevelAskingAgainIsAnsweredAgainWhileIdleRemarksStepOn) {
    struct Case {
        TriggerType type;
        std::vector<std::string> parameters;
        std::string triggeredBy;
        std::vector<std::string> shown;
        std::vector<std::string> actions;
    };
    const std::vector<Case> cases = {
        // The running phase matched again by an idle trigger (or a second win) steps on by one line.
        {TriggerType::NoUserInput, {}, "NoUserInput", {"x", "y"}, {"Begin"}},
        {TriggerType::LevelComplete, {}, "LevelComplete", {"x", "y"}, {"Begin"}},
        // The level's own question asked again starts its answer over, action and all.
        {TriggerType::LevelCustom, {"Again"}, "LevelCustom|Again", {"x", "x"}, {"Begin", "Begin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.triggeredBy);
        Script(R"({ "Phases": [ { "Id": 1, "TriggeredBy": ")" + c.triggeredBy + R"(", "Action": "Begin",
            "ScreenChangeCollections": [ { "CollectionType": "Sequence",
            "ScreenChanges": [ { "Text": "x" }, { "Text": "y" }, { "Text": "z" } ] } ] } ] })");
        // All cases use Id 1, so the running phase must be cleared first or the next script would
        // be taken for the same phase.
        Trigger(TriggerType::OpenScene);
        level->shown.clear();
        level->actions.clear();
        level->typingSeconds = 100;  // still typing: nothing would be due by itself
        Trigger(c.type, c.parameters);
        Trigger(c.type, c.parameters);
        EXPECT_EQ(level->Texts(), c.shown);
        EXPECT_EQ(level->Words(), c.actions);
    }
}

// Covers a repeat both while the only line is current and after its 1 s delay has run out.
// Stepping on would find no second line in either case, so the answer has to start over.
TEST_F(LevelPhaseTest, ASecondWrongAnswerGetsItsOneLineAnswerAgain) {
    Script(R"({ "Phases": [ { "Id": 1, "TriggeredBy": "LevelCustom|Wrong", "ScreenChangeCollections": [
        { "CollectionType": "Sequence", "ScreenChanges": [ { "Text": "Not that one.", "SequenceTextDelay": 1.0 } ] } ] } ] })");
    Trigger(TriggerType::LevelCustom, {"Wrong"});
    RunTo(game.now() + 0.5);  // still the current line
    Trigger(TriggerType::LevelCustom, {"Wrong"});
    RunTo(game.now() + 3);  // and after its collection has ended
    Trigger(TriggerType::LevelCustom, {"Wrong"});
    EXPECT_EQ(level->Texts(), (std::vector<std::string>{"Not that one.", "Not that one.", "Not that one."}));
}

// An idle trigger may not replace another phase that has a line being typed or an end action to
// come. A custom trigger may: in the second case "Won" takes over while "opening" is still being
// typed, and ShowLevel is never raised.
TEST_F(LevelPhaseTest, IdleTriggersWaitWhileAnotherPhaseStillHasWorkToDo) {
    Script(R"({ "Phases": [
        { "Id": 1, "TriggeredBy": "OpenScene", "ScreenChangeCollections": [ { "CollectionType": "Sequence",
            "EndAction": "ShowLevel", "ScreenChanges": [ { "Text": "opening", "SequenceTextDelay": 1.0 } ] } ] },
        { "Id": 2, "TriggeredBy": "LevelCustom|Won", "ScreenChangeCollections": [ { "CollectionType": "Sequence",
            "EndAction": "GoToNextScene", "ScreenChanges": [ { "Text": "bye", "SequenceTextDelay": 1.0 } ] } ] },
        { "Id": 3, "TriggeredBy": "NoUserInput", "ScreenChangeCollections": [ { "CollectionType": "Random",
            "ScreenChanges": [ { "Text": "bored" } ] } ] } ] })");
    TriggerManager* idle = game.app().triggerManager;
    idle->secondsUntilNoUserInputTrigger = 1;
    idle->secondsBetweenNoUserInputTriggers = 2;
    struct Case {
        bool won;
        std::vector<std::string> lines;
        std::string endAction;
    };
    // Protected by what the phase still has to do, not by its trigger's name.
    for (const auto& c : {Case{false, {"opening"}, "ShowLevel"}, Case{true, {"opening", "bye"}, "GoToNextScene"}}) {
        SCOPED_TRACE(c.endAction);
        level->shown.clear();
        level->actions.clear();
        level->typingSeconds = 100;
        // Restarts the idle count for this case, so time spent in the previous one does not count
        // as idleness.
        idle->lastUserInputAt = static_cast<float>(game.now());
        Trigger(TriggerType::OpenScene);
        if (c.won) Trigger(TriggerType::LevelCustom, {"Won"});
        // Ten seconds is far beyond the 1 s idle limit and the 2 s between tries, so idle triggers
        // had ample time to interfere.
        RunTo(game.now() + 10);  // the line is still being typed: no idle remark may drop it
        EXPECT_EQ(level->Texts(), c.lines);
        // Ends the typing of whichever line the manager holds as current. The 1 s delay then runs
        // out before the check 1.25 s later, and the end action fires.
        game.bus().FinishScreenChangeTyping(*phases->CurrentScreenChange());
        RunTo(game.now() + 1.25);
        EXPECT_EQ(level->Words(), std::vector<std::string>{c.endAction});
        RunTo(game.now() + 2.5);  // done: the idle source's next try goes through
        auto expected = c.lines;
        expected.push_back("bored");
        EXPECT_EQ(level->Texts(), expected);
    }
}

// Sameness goes by Id, not by trigger text or script. Although the trigger is a custom one, the
// phase does not start over: the collection of the first script moves from "one" to "two", and
// "other" is never shown.
TEST_F(LevelPhaseTest, APhaseWithTheRunningPhasesIdCountsAsTheSamePhase) {
    Script(THREE_LINES);
    level->typingSeconds = 100;
    Trigger(TriggerType::OpenScene);
    // Another text with the same Id: no change of phase, the running collection steps on.
    Script(R"({ "Phases": [ { "Id": 1, "TriggeredBy": "LevelCustom|Other", "ScreenChangeCollections": [
        { "CollectionType": "Sequence", "ScreenChanges": [ { "Text": "other" } ] } ] } ] })");
    Trigger(TriggerType::LevelCustom, {"Other"});
    EXPECT_EQ(level->Texts(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(LevelPhaseTest, IdleRemarksEndWhenTheDrawRepeatsAndComeBackWithTheNextIdleTrigger) {
    Script(R"({ "Phases": [ { "Id": 2, "TriggeredBy": "NoUserInput", "ScreenChangeCollections": [
        { "CollectionType": "Random", "ScreenChanges": [ { "Text": "bored", "SequenceTextDelay": 1.0 } ] } ] } ] })");
    Trigger(TriggerType::NoUserInput);
    EXPECT_EQ(level->Texts(), std::vector<std::string>{"bored"});
    RunTo(game.now() + 5);
    // The one draw gave the index just shown: the collection ended, still active, nothing due.
    EXPECT_EQ(level->Texts(), std::vector<std::string>{"bored"});
    EXPECT_EQ(phases->currentScreenChangeIndex, -1);
    EXPECT_TRUE(phases->isActive);
    Trigger(TriggerType::NoUserInput);
    EXPECT_EQ(level->Texts(), (std::vector<std::string>{"bored", "bored"}));
}

// Phase 3 has no sequence, so its random collection is used. Phase 4 lists the random one first,
// yet the sequence wins, which shows that the first entry is only the fallback.
TEST_F(LevelPhaseTest, APhaseWithoutItsDefaultCollectionPlaysItsFirst) {
    Script(R"({ "Phases": [ { "Id": 3, "TriggeredBy": "LevelCustom|Tap", "ScreenChangeCollections": [
        { "CollectionType": "Random", "ScreenChanges": [ { "Text": "random one" } ] } ] },
        { "Id": 4, "TriggeredBy": "LevelCustom|Both", "ScreenChangeCollections": [
        { "CollectionType": "Random", "ScreenChanges": [ { "Text": "random" } ] },
        { "CollectionType": "Sequence", "ScreenChanges": [ { "Text": "in order" } ] } ] },
        { "Id": 5, "TriggeredBy": "NoUserInput", "ScreenChangeCollections": [ ] } ] })");
    Trigger(TriggerType::LevelCustom, {"Tap"});
    EXPECT_EQ(level->Texts(), std::vector<std::string>{"random one"});
    Trigger(TriggerType::LevelCustom, {"Both"});  // custom triggers default to the sequence
    EXPECT_EQ(level->Texts(), (std::vector<std::string>{"random one", "in order"}));
    Trigger(TriggerType::NoUserInput);  // no collection at all: the phase stays silent
    EXPECT_EQ(level->shown.size(), 2u);
    // The phase becomes current even though it has nothing to show.
    EXPECT_EQ(phases->currentLevelPhase->Id, 5);
}

// A typing report counts only if it is for the very change that is current. Equal text is not
// enough, and neither is belonging to the same collection.
TEST_F(LevelPhaseTest, OnlyTheCurrentScriptedLinesTypingMovesTheSequence) {
    Script(THREE_LINES);
    level->typingSeconds = 100;  // the fake never finishes typing by itself
    Trigger(TriggerType::OpenScene);
    ScreenChange custom;
    custom.IsCustom = true;
    custom.Text = "one";
    game.bus().FinishScreenChangeTyping(custom);
    ScreenChange stranger;  // same content, another change
    stranger.Text = "one";
    game.bus().FinishScreenChangeTyping(stranger);
    // The current change's own later line is not current either.
    game.bus().FinishScreenChangeTyping(script().Phases[0].ScreenChangeCollections[0].ScreenChanges[1]);
    // Much longer than the 1 s delay of "one", so "two" would have appeared if one of the three
    // reports had counted.
    RunTo(game.now() + 10);
    EXPECT_EQ(level->Texts(), std::vector<std::string>{"one"});
    // Zero means that no end of typing has been noted for the current line.
    EXPECT_EQ(phases->screenChangeFinishedTypingAt, 0.0f);

    game.bus().FinishScreenChangeTyping(script().Phases[0].ScreenChangeCollections[0].ScreenChanges[0]);
    RunTo(game.now() + 1.25);
    EXPECT_EQ(level->Texts(), (std::vector<std::string>{"one", "two"}));
}

// The end action makes the phase inactive, and from then on time alone no longer moves it. Each
// further trigger takes one step: "a", then "b", then past the end, which raises the end action
// again.
TEST_F(LevelPhaseTest, AfterTheEndActionEachMatchingIdleTriggerPlaysOneLine) {
    Script(R"({ "Phases": [ { "Id": 1, "TriggeredBy": "NoUserInput", "ScreenChangeCollections": [
        { "CollectionType": "Sequence", "EndAction": "Done", "ScreenChanges": [
            { "Text": "a", "SequenceTextDelay": 0.25 }, { "Text": "b", "SequenceTextDelay": 0.25 } ] } ] } ] })");
    Trigger(TriggerType::NoUserInput);
    RunTo(game.now() + 3);
    ASSERT_EQ(level->Texts(), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(level->Words(), std::vector<std::string>{"Done"});
    ASSERT_FALSE(phases->isActive);

    // Same phase again: the sequence starts over from its first line, one line per trigger.
    Trigger(TriggerType::NoUserInput);
    // The delay of "a" is only 0.25 s, so in an active phase "b" would have followed by now.
    RunTo(game.now() + 3);
    EXPECT_EQ(level->Texts(), (std::vector<std::string>{"a", "b", "a"}));
    Trigger(TriggerType::NoUserInput);
    RunTo(game.now() + 3);
    EXPECT_EQ(level->Texts(), (std::vector<std::string>{"a", "b", "a", "b"}));
    // There is no line after "b", so this step shows nothing and raises "Done" a second time
    // within the call.
    Trigger(TriggerType::NoUserInput);
    EXPECT_EQ(level->Words(), (std::vector<std::string>{"Done", "Done"}));
}

// The handling of OpenScene is still under way when its action raises the second trigger, so one
// phase change runs inside another. The inner one must win: neither "opening" nor "answer 2" may
// appear.
TEST_F(LevelPhaseTest, AnActionAnsweredWithATriggerReentersBeforeTheCollectionIsChosen) {
    Script(R"({ "Phases": [
        { "Id": 1, "TriggeredBy": "OpenScene", "Action": "Ask", "ScreenChangeCollections": [
            { "CollectionType": "Sequence", "ScreenChanges": [ { "Text": "opening" } ] } ] },
        { "Id": 2, "TriggeredBy": "LevelCustom|Answer", "ScreenChangeCollections": [
            { "CollectionType": "Sequence", "ScreenChanges": [ { "Text": "answer 1" }, { "Text": "answer 2" } ] } ] } ] })");
    level->typingSeconds = 100;
    level->onAction = [&](const std::string& w) {
        // Reacts to "Ask" alone, so that another action would not raise the trigger again.
        if (w == "Ask") game.bus().CreateTrigger(TriggerType::LevelCustom, {"Answer"});
    };
    Trigger(TriggerType::OpenScene);
    // The answer's phase took over inside the action and showed its first line; the outer
    // change stops there instead of stepping the new phase on past that line.
    EXPECT_EQ(level->Texts(), std::vector<std::string>{"answer 1"});
    EXPECT_EQ(phases->currentLevelPhase->Id, 2);
    EXPECT_EQ(phases->currentScreenChangeIndex, 0);
}

// A custom line pauses the script whether the script's line was already typed or was cut short.
// The delay of the script's line then counts again from the end of the custom one.
TEST_F(LevelPhaseTest, ALevelsOwnLineHoldsTheScriptBackUntilItHasBeenTyped) {
    Script(R"({ "Phases": [ { "Id": 1, "TriggeredBy": "OpenScene", "ScreenChangeCollections": [
        { "CollectionType": "Sequence", "ScreenChanges": [
            { "Text": "script one", "SequenceTextDelay": 1.0 }, { "Text": "script two" } ] } ] } ] })");
    level->typingSeconds = 100;  // the test says when each line is typed
    // Stays valid for both cases, because the script is not replaced in this test. The report must
    // name this very object to count.
    const ScreenChange& first = script().Phases[0].ScreenChangeCollections[0].ScreenChanges[0];
    ScreenChange custom;
    custom.IsCustom = true;
    custom.Text = "Go!";
    struct Case {
        const char* name;
        bool scriptLineTypedFirst;  // else the level's line cuts it while it is still typing
    };
    for (const Case c : {Case{"during the wait", true}, Case{"cutting the typing", false}}) {
        SCOPED_TRACE(c.name);
        level->shown.clear();
        // Puts the script back to its first line, since the previous case ended on the second.
        Trigger(TriggerType::OpenScene);
        if (c.scriptLineTypedFirst) game.bus().FinishScreenChangeTyping(first);
        RunTo(game.now() + 0.5);
        game.bus().RequestScreenChange(custom);
        // The level base ends a cut line when the next one arrives.
        if (!c.scriptLineTypedFirst) game.bus().FinishScreenChangeTyping(first);
        // Without the hold, "script two" would be due after 1 s, well within these three.
        RunTo(game.now() + 3);  // the custom line takes its time: the script waits
        EXPECT_EQ(level->Texts(), (std::vector<std::string>{"script one", "Go!"}));
        game.bus().FinishScreenChangeTyping(custom);
        const double typed = game.now();
        // Exactly the delay, and the wait is strict, so nothing may show yet. The next frame, at
        // 1.125 s, is the first on which "script two" can appear.
        RunTo(typed + 1.0);
        EXPECT_EQ(level->shown.size(), 2u);  // the wait starts again from the custom line's end
        RunTo(typed + 1.25);
        EXPECT_EQ(level->Texts(), (std::vector<std::string>{"script one", "Go!", "script two"}));
        EXPECT_EQ(phases->currentScreenChangeIndex, 1);  // and it never stepped the sequence itself
    }
}

// The script loads without errors, so the duplicate comes to light only when the phase picks its
// collection. By then the action has been raised, which is why it is still recorded, and no
// exception reaches whoever raised the trigger.
TEST_F(LevelPhaseTest, ATwiceTypedCollectionIsReportedAndThePhaseStaysSilent) {
    Script(R"({ "Phases": [ { "Id": 9, "TriggeredBy": "LevelComplete", "Action": "DestroyLevel", "ScreenChangeCollections": [
        { "CollectionType": "Sequence", "ScreenChanges": [ { "Text": "x" } ] },
        { "CollectionType": "Sequence", "ScreenChanges": [ { "Text": "y" } ] } ] } ] })");
    engine::ScopedLogCapture log;
    EXPECT_NO_THROW(Trigger(TriggerType::LevelComplete));
    EXPECT_TRUE(log.sink().ContainsPart("more than one \"Sequence\" collection"));
    EXPECT_TRUE(level->shown.empty());
    EXPECT_EQ(level->Words(), std::vector<std::string>{"DestroyLevel"});
}

TEST_F(LevelPhaseTest, OpenSceneStartsANewSceneFromNothing) {
    Script(THREE_LINES);
    level->typingSeconds = 100;
    Trigger(TriggerType::OpenScene);
    // These two values differ from what a reset leaves behind, so the checks below can tell that
    // OpenScene really wrote them.
    phases->isActive = false;
    phases->screenChangeFinishedTypingAt = 3;
    // Without a matching phase the reset still happened.
    Script(R"({ "Phases": [] })");
    Trigger(TriggerType::OpenScene);
    EXPECT_EQ(phases->currentLevelPhase, nullptr);
    EXPECT_EQ(phases->currentScreenChangeCollection, nullptr);
    EXPECT_EQ(phases->currentScreenChangeIndex, -1);
    EXPECT_TRUE(phases->isActive);
    EXPECT_EQ(phases->screenChangeFinishedTypingAt, 0.0f);
}

// Help only a mouse needs is said only where a mouse is the player's finger: a desktop's or a
// browser's mouse that the player points with, never a phone, and not once a finger has touched.
// A sequence goes straight on past such a line; a random pick leaves it out of the draw.
TEST(LevelPhaseMouseLines, SaidOnlyWhereAMouseIsTheFinger) {
    using engine::PlatformKind;
    enum class Pointer { Nothing, Mouse, MouseThenFinger };
    struct Case {
        PlatformKind platform;
        Pointer pointer;
        bool mouseIsTheFinger;
    };
    const Case cases[] = {
        {PlatformKind::Desktop, Pointer::Nothing, false},
        {PlatformKind::Desktop, Pointer::Mouse, true},
        {PlatformKind::Desktop, Pointer::MouseThenFinger, false},
        {PlatformKind::Web, Pointer::Mouse, true},
        {PlatformKind::Web, Pointer::MouseThenFinger, false},
        {PlatformKind::Phone, Pointer::Nothing, false},
        {PlatformKind::Phone, Pointer::Mouse, false},
        {PlatformKind::Phone, Pointer::MouseThenFinger, false},
    };
    const char* script = R"({ "SceneName": "LevelA", "Phases": [
        { "Id": 1, "TriggeredBy": "OpenScene", "ScreenChangeCollections": [
            { "CollectionType": "Sequence", "EndAction": "ShowLevel", "ScreenChanges": [
                { "Text": "Hello.", "SequenceTextDelay": 0.5 },
                { "Text": "Hold the right button.", "SequenceTextDelay": 0.5, "OnlyWithMouse": true },
                { "Text": "Bye.", "SequenceTextDelay": 0.5 },
                { "Text": "Or click.", "SequenceTextDelay": 0.5, "OnlyWithMouse": true } ] } ] },
        { "Id": 2, "TriggeredBy": "NoUserInput", "ScreenChangeCollections": [
            { "CollectionType": "Random", "ScreenChanges": [
                { "Text": "A mouse? Wiggle it.", "OnlyWithMouse": true } ] } ] } ] })";
    auto loaded = LoadLevelConfig(script, "test.json");
    ASSERT_TRUE(loaded.Ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(engine::PlatformKindName(c.platform)) + ", pointer " +
                     std::to_string(static_cast<int>(c.pointer)));
        coretest::TestGame game(coretest::FreshDataDir(), "1.0.0", c.platform);
        game.Load("LevelA");
        game.engine->Step(1);
        game.app().triggerManager->secondsUntilNoUserInputTrigger = 1e6f;
        auto* level = game.engine->CreateObject("Level")->AddComponent<FakeLevel>();
        if (c.pointer != Pointer::Nothing) {
            game.input.MouseMove({100, 100});
            game.engine->Step(1);
        }
        if (c.pointer == Pointer::MouseThenFinger) {
            game.input.TouchDown(0, {100, 100});
            game.engine->Step(1);
            game.input.TouchUp(0, {100, 100});
            game.engine->Step(1);
        }
        EXPECT_EQ(game.engine->input().mouseIsTheFinger(), c.mouseIsTheFinger);

        game.app().levelConfigManager->currentLevelConfig = &*loaded.value;
        game.bus().CreateTrigger(TriggerType::OpenScene, {});
        const double until = game.now() + 5;
        while (game.now() < until) game.engine->Step(1);
        using Lines = std::vector<std::string>;
        const Lines opening = c.mouseIsTheFinger
                                  ? Lines{"Hello.", "Hold the right button.", "Bye.", "Or click."}
                                  : Lines{"Hello.", "Bye."};
        EXPECT_EQ(level->Texts(), opening);
        EXPECT_EQ(level->Words(), std::vector<std::string>{"ShowLevel"}) << "the end action comes either way";

        level->shown.clear();
        game.bus().CreateTrigger(TriggerType::NoUserInput, {});
        EXPECT_EQ(level->Texts(), c.mouseIsTheFinger ? Lines{"A mouse? Wiggle it."} : Lines{});
    }
}

// Uses the config that belongs to the loaded scene instead of one given to Script. `scripts` stays
// empty here, so script() must not be called.
TEST_F(LevelPhaseTest, TheLevelsOwnScriptPlaysFromTheSceneFile) {
    // Makes the scene's own config current, and so has to come before the trigger.
    game.app().levelConfigManager->ActivateLevelConfig();
    Trigger(TriggerType::OpenScene);
    RunTo(game.now() + 5);
    EXPECT_EQ(level->Texts(), (std::vector<std::string>{"Level A, first line.", "Level A, second line."}));
    EXPECT_EQ(level->Words(), std::vector<std::string>{"ShowLevel"});
}

// Lines may wait on what Wompy remembers: a greeting that is dropped once something has been said
// in the scene, a callback to a saved answer. A line that is not said is passed over as if it were
// not there, in a sequence and in a random draw alike.
class RememberingPhaseTest : public LevelPhaseTest {
protected:
    void SetUp() override {
        LevelPhaseTest::SetUp();
        auto& flows = game.app().levelConfigManager->sceneFlows;
        for (const char* scene : {"Blaster2", "_SocialDialog2", "Later"}) {
            SceneFlow flow;
            flow.Scene = scene;
            flows.push_back(flow);
        }
    }
    void Answered(bool forgave) {
        AppData& data = game.app().gameDataManager->appData;
        AppDataLevel later;
        later.name = "Later";
        data.playedLevels.push_back(later);
        data.humanForgaveWompy = forgave;
    }
};

constexpr const char* REMEMBERING = R"({ "SceneName": "LevelA", "Phases": [
    { "Id": 1, "TriggeredBy": "OpenScene", "ScreenChangeCollections": [
        { "CollectionType": "Sequence", "ScreenChanges": [
            { "Text": "hello", "Unless": "SaidSomething", "SequenceTextDelay": 0.5 },
            { "Text": "thanks for forgiving me", "When": "Forgave", "SequenceTextDelay": 0.5 },
            { "Text": "still cross?", "When": "DidntForgive", "SequenceTextDelay": 0.5 },
            { "Text": "puzzle", "SequenceTextDelay": 0.5 } ] } ] },
    { "Id": 2, "TriggeredBy": "LevelCustom|Conversation", "ScreenChangeCollections": [
        { "CollectionType": "Sequence", "ScreenChanges": [
            { "Text": "as I was saying", "When": "SaidSomething", "SequenceTextDelay": 0.5 },
            { "Text": "hi there", "Unless": "SaidSomething", "SequenceTextDelay": 0.5 },
            { "Text": "press play", "SequenceTextDelay": 0.5 } ] } ] } ] })";

TEST_F(RememberingPhaseTest, ASequencePassesOverTheLinesForWhatWompyDoesNotRemember) {
    struct Case {
        const char* name;
        int answered;  // -1 not yet, 0 no, 1 yes
        std::vector<std::string> opening;
    };
    const std::vector<Case> cases = {
        {"not asked yet", -1, {"hello", "puzzle"}},
        {"forgiven", 1, {"hello", "thanks for forgiving me", "puzzle"}},
        {"not forgiven", 0, {"hello", "still cross?", "puzzle"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.app().gameDataManager->appData = AppData{};
        level->shown.clear();
        if (c.answered >= 0) Answered(c.answered == 1);
        Script(REMEMBERING);
        Trigger(TriggerType::OpenScene);
        RunTo(game.now() + 5);
        EXPECT_EQ(level->Texts(), c.opening);
        // A conversation raised after those lines does not greet again.
        Trigger(TriggerType::LevelCustom, {"Conversation"});
        RunTo(game.now() + 5);
        std::vector<std::string> all = c.opening;
        all.insert(all.end(), {"as I was saying", "press play"});
        EXPECT_EQ(level->Texts(), all);
    }
}

TEST_F(RememberingPhaseTest, AConversationThatOpensTheSceneGreetsAndOneThatFollowsOtherLinesDoesNot) {
    // The line for a scene already talking goes first: once the greeting is said, it would hold too.
    Script(R"({ "SceneName": "LevelA", "Phases": [
        { "Id": 2, "TriggeredBy": "LevelCustom|Conversation", "ScreenChangeCollections": [
            { "CollectionType": "Sequence", "ScreenChanges": [
                { "Text": "as I was saying", "When": "SaidSomething", "SequenceTextDelay": 0.5 },
                { "Text": "hi there", "Unless": "SaidSomething", "SequenceTextDelay": 0.5 },
                { "Text": "press play", "SequenceTextDelay": 0.5 } ] } ] },
        { "Id": 3, "TriggeredBy": "LevelCustom|Special", "ScreenChangeCollections": [
            { "CollectionType": "Sequence", "EndAction": "Converse", "ScreenChanges": [
                { "Text": "merry christmas", "SequenceTextDelay": 0.5 } ] } ] } ] })");
    level->onAction = [&](const std::string& word) {
        if (word == "Converse") Trigger(TriggerType::LevelCustom, {"Conversation"});
    };
    Trigger(TriggerType::OpenScene);
    Trigger(TriggerType::LevelCustom, {"Conversation"});
    RunTo(game.now() + 5);
    EXPECT_EQ(level->Texts(), (std::vector<std::string>{"hi there", "press play"}));
    // The next visit of the scene starts counting again.
    level->shown.clear();
    Trigger(TriggerType::OpenScene);
    Trigger(TriggerType::LevelCustom, {"Special"});
    RunTo(game.now() + 5);
    EXPECT_EQ(level->Texts(), (std::vector<std::string>{"merry christmas", "as I was saying", "press play"}));
}

TEST_F(RememberingPhaseTest, ARandomDrawIsAmongTheLinesThatAreSaid) {
    Script(R"({ "SceneName": "LevelA", "Phases": [ { "Id": 1, "TriggeredBy": "NoUserInput", "ScreenChangeCollections": [
        { "CollectionType": "Random", "ScreenChanges": [
            { "Text": "my face!", "When": "LostFace", "SequenceTextDelay": 0.25 },
            { "Text": "bored", "SequenceTextDelay": 0.25 },
            { "Text": "you never forgave me", "When": "DidntForgive", "SequenceTextDelay": 0.25 } ] } ] },
        { "Id": 2, "TriggeredBy": "LevelCustom|Nothing", "ScreenChangeCollections": [
        { "CollectionType": "Random", "ScreenChanges": [ { "Text": "never", "When": "LostFace" } ] } ] } ] })");
    for (int i = 0; i < 20; ++i) {
        Trigger(TriggerType::NoUserInput);
        RunTo(game.now() + 2);
    }
    // One line can be said: each idle spell says it once, and the draw that repeats it ends the spell.
    EXPECT_EQ(level->Texts(), std::vector<std::string>(20, "bored"));
    // Nothing to say at all: the phase stays silent.
    Trigger(TriggerType::LevelCustom, {"Nothing"});
    RunTo(game.now() + 2);
    EXPECT_EQ(level->shown.size(), 20u);
    EXPECT_EQ(phases->currentScreenChangeIndex, -1);

    level->shown.clear();
    Answered(false);
    AppDataLevel face;
    face.name = "Blaster2";
    face.finishedAtString = "2026-12-17T16:41:47.1234567Z";
    game.app().gameDataManager->appData.playedLevels.push_back(face);
    for (int i = 0; i < 30; ++i) {
        Trigger(TriggerType::NoUserInput);
        RunTo(game.now() + 2);
    }
    for (const char* line : {"my face!", "bored", "you never forgave me"})
        EXPECT_NE(std::find(level->Texts().begin(), level->Texts().end(), line), level->Texts().end()) << line;
}

// The idle remarks the scripts give in order, each staying up longer than the idle triggers' spacing:
// every idle trigger says the next one, so the hints come one a spell and get plainer, and after
// the last and one quiet spell they start again from the first.
TEST_F(LevelPhaseTest, IdleRemarksInOrderComeOneAnIdleTriggerAndStartOverAfterAQuietSpell) {
    Script(R"({ "SceneName": "LevelA", "Phases": [ { "Id": 1, "TriggeredBy": "NoUserInput", "ScreenChangeCollections": [
        { "CollectionType": "Sequence", "ScreenChanges": [
            { "Text": "joke", "SequenceTextDelay": 20 }, { "Text": "hint", "SequenceTextDelay": 20 },
            { "Text": "answer", "SequenceTextDelay": 20 } ] } ] } ] })");
    auto* idle = game.app().triggerManager;
    idle->secondsUntilNoUserInputTrigger = 2;  // then every 10 s, as in this root
    const double start = game.now();
    RunTo(start + 3);
    EXPECT_EQ(level->Texts(), std::vector<std::string>{"joke"});
    RunTo(start + 13);
    EXPECT_EQ(level->Texts(), (std::vector<std::string>{"joke", "hint"}));
    RunTo(start + 23.5);
    EXPECT_EQ(level->Texts(), (std::vector<std::string>{"joke", "hint", "answer"}));
    // The trigger after the last line ends the sequence: one quiet spell, then the first line again.
    RunTo(start + 34);
    EXPECT_EQ(level->Texts(), (std::vector<std::string>{"joke", "hint", "answer"}));
    RunTo(start + 44);
    EXPECT_EQ(level->Texts(), (std::vector<std::string>{"joke", "hint", "answer", "joke"}));
}

}  // namespace
