/*
 * Checks how events deliver to their handlers: in what order, what a change, an exception or a
 * destroyed object does to a delivery under way, and how a subscription takes its handler out
 * again. Most tests let named listeners write to one shared journal, so a single comparison shows
 * who ran, how often and in which order. The earlier tests need only an event or a bus on the
 * stack; the last two start an engine, because they destroy objects that own a handler or the bus
 * itself.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/event_manager.h"

using game::ActionStarted;
using game::Event;
using game::EventManager;
using game::TriggerType;

namespace {

// Writes what it received, tagged with its name, to a shared journal.
struct Listener {
    std::string name;
    std::vector<std::string>* journal;
    // Runs after the journal entry is written, so a listener that throws or changes the event here
    // has already left its mark.
    std::function<void(const std::string&)> also;
    void OnAction(const std::string& action) {
        journal->push_back(name + ":" + action);
        if (also) also(action);
    }
    // Takes the same argument as OnAction, so a handler bound to it differs from Handler() in the
    // method alone.
    void OnOther(const std::string& action) { journal->push_back(name + "/other:" + action); }
    // Builds a new handler on each call, so removing with it works by equality and not by
    // identity. It is bound to this listener's address: the listener has to stay in place while
    // the handler is listed.
    ActionStarted Handler() { return ActionStarted::Bind<&Listener::OnAction>(this); }
};

TEST(EventBusTest, CreateTriggerLogsTypeAndParametersAndHandsOverTheList) {
    struct Case {
        TriggerType type;
        std::vector<std::string> parameters;
        std::string line;
    };
    // Parameters are joined with commas, so {"a", "b"} gives "a,b"; an empty list leaves the line
    // ending in the dash and its space.
    const std::vector<Case> cases = {
        {TriggerType::LevelCustom, {"a", "b"}, "Trigger created - LevelCustom - a,b"},
        {TriggerType::OpenScene, {}, "Trigger created - OpenScene - "},
        {TriggerType::NoUserInput, {"one word"}, "Trigger created - NoUserInput - one word"},
        {TriggerType::LevelComplete, {}, "Trigger created - LevelComplete - "},
    };
    for (const auto& c : cases) {
        engine::ScopedLogCapture log;
        EventManager bus;
        struct Seen {
            std::vector<std::vector<std::string>> lists;
            std::vector<TriggerType> types;
            // Copies the list, so the comparison after the call does not depend on how long the
            // publisher's argument lives.
            void On(TriggerType t, const std::vector<std::string>& p) {
                types.push_back(t);
                lists.push_back(p);
            }
        } seen;
        bus.OnTriggerCreated.Add(game::TriggerCreated::Bind<&Seen::On>(&seen));
        bus.CreateTrigger(c.type, c.parameters);
        EXPECT_TRUE(log.sink().Contains(c.line)) << c.line;
        ASSERT_EQ(seen.lists.size(), 1u);
        EXPECT_EQ(seen.types[0], c.type);
        EXPECT_EQ(seen.lists[0], c.parameters);
    }
}

TEST(EventBusTest, PublishingWithoutHandlersDoesNothing) {
    engine::ScopedLogCapture log;
    EventManager bus;
    game::ScreenChange change;
    game::SceneFlow flow;
    EXPECT_NO_THROW({
        bus.CreateTrigger(TriggerType::OpenScene);
        bus.RequestSceneChange("_TitleScreen");
        bus.RequestScreenChange(change);
        bus.FinishScreenChangeTyping(change);
        bus.StartAction("ShowLevel");
        bus.StartLevel("A", flow, true);
        bus.FinishLevel("A", 3);
    });
    // The trigger's line is written even with nobody listening.
    EXPECT_TRUE(log.sink().Contains("Trigger created - OpenScene - "));
}

TEST(EventBusTest, HandlersRunInOrderAndRemoveTakesTheLastEqualOne) {
    std::vector<std::string> journal;
    Listener a{"a", &journal, {}}, b{"b", &journal, {}};
    Event<ActionStarted> event;
    event.Add(a.Handler());
    event.Add(b.Handler());
    event.Add(a.Handler());  // the same handler twice
    event.Raise("x");
    EXPECT_EQ(journal, (std::vector<std::string>{"a:x", "b:x", "a:x"}));

    // A freshly built handler equals the added one; the last occurrence goes.
    journal.clear();
    event.Remove(a.Handler());
    event.Raise("y");
    // The list was a, b, a. Taking the first a instead of the last would leave b, a and the
    // journal would read b:y, a:y.
    EXPECT_EQ(journal, (std::vector<std::string>{"a:y", "b:y"}));

    // Same target, other operation: not equal, so nothing is removed.
    journal.clear();
    // The list is a, b here. This call matches neither, the next takes b out and the third finds
    // nothing, which leaves one handler.
    event.Remove(ActionStarted::Bind<&Listener::OnOther>(&a));
    event.Remove(ActionStarted::Bind<&Listener::OnAction>(&b));
    event.Remove(ActionStarted::Bind<&Listener::OnAction>(&b));  // not there any more: no effect
    event.Raise("z");
    EXPECT_EQ(journal, (std::vector<std::string>{"a:z"}));
    EXPECT_EQ(event.Count(), 1u);
}

TEST(EventBusTest, DeliveryWalksTheListAsItWasWhenRaised) {
    std::vector<std::string> journal;
    Event<ActionStarted> event;
    Listener late{"late", &journal, {}};
    Listener second{"second", &journal, {}};
    Listener first{"first", &journal, {}};
    // The first handler removes the second and adds a third during the delivery.
    first.also = [&](const std::string&) {
        // Both changes touch the list only, not the delivery in progress: second still gets "one",
        // and late has to wait for the next raise.
        event.Remove(second.Handler());
        event.Add(late.Handler());
    };
    event.Add(first.Handler());
    event.Add(second.Handler());

    event.Raise("one");
    EXPECT_EQ(journal, (std::vector<std::string>{"first:one", "second:one"}));

    journal.clear();
    // The list is now first, late. With the reaction still set, the next raise would add late once
    // more.
    first.also = nullptr;
    event.Raise("two");
    EXPECT_EQ(journal, (std::vector<std::string>{"first:two", "late:two"}));
}

TEST(EventBusTest, AFailingHandlerStopsTheDeliveryAndReachesThePublisher) {
    std::vector<std::string> journal;
    Listener thrower{"thrower", &journal, [](const std::string&) { throw std::runtime_error("boom"); }};
    Listener after{"after", &journal, {}};
    EventManager bus;
    bus.OnActionStarted.Add(thrower.Handler());
    bus.OnActionStarted.Add(after.Handler());
    // The exception passes through StartAction to its caller, and the handlers further down the
    // list are skipped.
    EXPECT_THROW(bus.StartAction("x"), std::runtime_error);
    EXPECT_EQ(journal, (std::vector<std::string>{"thrower:x"}));
}

// A listener that is an engine component, so its object can be destroyed in the middle of a
// delivery. The journal pointer must be set before the first action, as OnAction uses it
// unchecked.
struct ActionComponent : engine::Component {
    std::vector<std::string>* journal = nullptr;
    std::function<void()> onAction;
    void OnAction(const std::string& action) {
        journal->push_back(name() + ":" + action);
        if (onAction) onAction();
    }
};

TEST(EventBusTest, AnObjectDestroyedDuringADeliveryIsNotCalledFromTheSnapshot) {
    engine::EngineOptions o;
    o.dataDir = ::testing::TempDir() + "/event-bus";
    engine::Engine e(o);
    std::vector<std::string> journal;
    auto* killer = e.CreateObject("killer")->AddComponent<ActionComponent>();
    auto* victim = e.CreateObject("victim")->AddComponent<ActionComponent>();
    killer->journal = victim->journal = &journal;
    // The level is torn down by the first handler; the second must not run on a dead object.
    killer->onAction = [&] { e.Destroy(&victim->gameObject()); };
    Event<ActionStarted> event;
    event.Add(ActionStarted::Bind<&ActionComponent::OnAction>(killer));
    event.Add(ActionStarted::Bind<&ActionComponent::OnAction>(victim));
    // No engine step runs between the two handlers, so the victim must be skipped as soon as
    // Destroy has been called on its object. This differs from a handler that was merely removed,
    // which still gets the delivery under way.
    event.Raise("DestroyLevel");
    EXPECT_EQ(journal, (std::vector<std::string>{"killer:DestroyLevel"}));
}

}  // namespace

namespace {

// A subscription keeps its handler in the list for as long as it lives, whichever way it ends,
// and leaves alone a list whose owner went first.
TEST(EventBusTest, ASubscriptionLeavesTheListWhenItEnds) {
    engine::EngineOptions o;
    o.dataDir = ::testing::TempDir() + "/event-bus-subscription";
    engine::Engine e(o);
    std::vector<std::string> journal;
    Listener a{"a", &journal, {}};
    // The bus is a component here so that it can be destroyed before its subscription at the end
    // of the test.
    auto* bus = e.CreateObject("bus")->AddComponent<EventManager>();
    struct Case {
        std::string how;
        std::function<void(game::Subscription&)> end;
    };
    // Each way of ending must empty OnActionStarted. The first assigns an empty subscription over
    // the live one; the last assigns one for a different event, so its own handler does not show
    // in that count.
    const std::vector<Case> cases = {
        {"goes out of scope", [](game::Subscription& s) { s = game::Subscription(); }},
        {"is ended", [](game::Subscription& s) { s.End(); }},
        {"is moved over by another", [&](game::Subscription& s) {
             s = game::Subscription(*bus, bus->OnSceneChangeRequested, game::SceneChangeRequested::Bind<&Listener::OnOther>(&a));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        journal.clear();
        game::Subscription s(*bus, bus->OnActionStarted, a.Handler());
        game::Subscription moved = std::move(s);  // the handler goes with the move, once
        bus->StartAction("One");
        c.end(moved);
        bus->StartAction("Two");
        // One entry proves two things: the move did not leave a second handler behind, which would
        // give a:One twice, and "Two" came after the handler had gone.
        EXPECT_EQ(journal, std::vector<std::string>{"a:One"});
        EXPECT_EQ(bus->OnActionStarted.Count(), 0u);
    }
    // The bus goes first: ending the subscription afterwards touches nothing.
    game::Subscription late(*bus, bus->OnActionStarted, a.Handler());
    e.Destroy(&bus->gameObject());
    e.Step(1);
    // The handler list was a member of the destroyed bus, so End has to notice that its owner is
    // gone before it reaches for the list.
    late.End();
    EXPECT_FALSE(late.IsActive());
}

}  // namespace
