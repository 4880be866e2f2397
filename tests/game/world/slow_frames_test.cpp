// Taps on slow frames: whatever the frame rate, every press the tiles' rules accept reaches
// the tile, once, with its lift after it. The finger is also mirrored as mouse button 0, as
// the window reports it.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "tests/game/world/world_fixture.h"

namespace {

using game::TouchPhase;
using world_test::GroundWorld;
using world_test::TouchLog;

struct Taps {
    double frame;   // real seconds per frame
    double press;   // how long the finger stays down
    double gap;     // from the lift to the next press
    bool mirrored;  // the window also reports the finger as mouse button 0
};

std::ostream& operator<<(std::ostream& os, const Taps& t) {
    return os << "frame " << t.frame << " s, press " << t.press << " s, gap " << t.gap << " s"
              << (t.mirrored ? ", mirrored" : "");
}

class SlowFrames : public ::testing::TestWithParam<Taps> {};

TEST_P(SlowFrames, EveryPressIsCountedOnceWithItsLift) {
    const Taps taps = GetParam();
    GroundWorld w("slow_frames");
    w.MakeGround();
    game::Touchable* tile = w.ground->CreateTouchable("T", 6, 6, 9, 9);
    w.Wait(0.6);
    TouchLog log;
    tile->OnTouched.Add(log.Handler());
    const engine::Vector2 at = w.At(7, 7);
    w.engine().SetFixedFrameStep(false);

    // The player's taps on the real clock, then frames that deliver what happened since the
    // last one, each event with its age.
    constexpr int PRESSES = 8;
    struct Happening {
        double at;
        bool down;
    };
    std::vector<Happening> happenings;
    const double start = w.engine().time().realTime + 0.01;
    for (int i = 0; i < PRESSES; ++i) {
        double down = start + i * (taps.press + taps.gap);
        happenings.push_back({down, true});
        happenings.push_back({down + taps.press, false});
    }
    using K = engine::InputEvent::Kind;
    size_t next = 0;
    double now = w.engine().time().realTime;
    // A press and its lift take a frame each, so taps faster than that wait their turn: time
    // to drain what waits.
    const double end = happenings.back().at + 2 * PRESSES * taps.frame + 1;
    while (now < end) {
        now += taps.frame;
        for (; next < happenings.size() && happenings[next].at <= now; ++next) {
            const Happening& h = happenings[next];
            auto queue = [&](K kind, int id) {
                engine::InputEvent e{kind, id, at};
                e.age = now - h.at;
                w.input.Queue(e);
            };
            queue(h.down ? K::TouchDown : K::TouchUp, 0);
            if (taps.mirrored) {
                queue(K::MouseMove, 0);
                queue(h.down ? K::MouseDown : K::MouseUp, 0);
            }
        }
        w.engine().RunFrame(taps.frame);
    }

    EXPECT_EQ(log.Count("T", TouchPhase::Began), PRESSES);
    // A mirrored finger lifts once: the pixel holds one touch.
    EXPECT_EQ(log.Count("T", TouchPhase::Ended), PRESSES);
    // In order: never two presses without a lift between them.
    int down = 0;
    for (const auto& e : log.entries) {
        if (e.phase == TouchPhase::Began) {
            EXPECT_EQ(down++, 0) << "a press before the last one's lift";
        }
        if (e.phase == TouchPhase::Ended && down > 0) down = 0;
    }
    EXPECT_EQ(w.engine().input().waitingEvents(), 0u);
}

// Taps a player makes 0.3 s apart (short presses), long presses with a quarter second
// between lift and press, and presses held past the guard with less than the guard between
// lift and press (a held finger is no new press, so the guard runs from the press before):
// at 60, about 11, 10, 5 and 2 frames a second.
INSTANTIATE_TEST_SUITE_P(Taps, SlowFrames,
                         ::testing::Values(Taps{1.0 / 60, 0.05, 0.25, false},
                                           Taps{1.0 / 60, 0.05, 0.25, true}, Taps{0.09, 0.03, 0.27, true},
                                           Taps{0.09, 0.1, 0.2, false}, Taps{0.16, 0.02, 0.28, true},
                                           Taps{0.2, 0.1, 0.2, true}, Taps{0.5, 0.02, 0.28, true},
                                           Taps{0.5, 0.02, 0.28, false}, Taps{0.5, 0.15, 0.15, true},
                                           Taps{0.35, 0.6, 0.25, true}, Taps{1.0 / 60, 0.6, 0.25, true},
                                           Taps{1.0 / 60, 0.25, 0.135, false}, Taps{0.1, 0.25, 0.135, true},
                                           Taps{1.0 / 60, 0.5, 0.1, true}));

}  // namespace
