#include <gtest/gtest.h>

#include <cmath>

#include "engine/platform/sdl_gles/sdl_input.h"

namespace engine {
namespace {

// A 400 x 800 point window on a 2x display whose drawable is 800 x 1700: the 9:16 view is
// 800 x 1422 pixels with bars of 139 pixels above and below.
ViewMapping TallHighDpiWindow() {
    // There are two drawable pixels to a window point. A 9:16 view 800 pixels wide is 800 * 16 / 9
    // = 1422 high, which leaves 1700 - 1422 = 278 pixels, or 139 for each bar.
    ViewMapping m;
    m.windowWidth = 400;
    m.windowHeight = 850;
    m.drawableWidth = 800;
    m.drawableHeight = 1700;
    m.view = Viewport::Letterbox(800, 1700, 9.0f / 16);
    return m;
}

// SDL gives finger positions as fractions of the window from 0 to 1 with y down, so 0.5, 0.5 is
// the centre whatever the window size.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// Mouse positions are in window points, unlike finger fractions. The last argument names the
// device: SDL_TOUCH_MOUSEID marks a mouse event that SDL made from a touch.
SDL_Event MouseButton(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}

SDL_Event WindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    return e;
}

class SdlInputTest : public ::testing::Test {
protected:
    void Send(const SDL_Event& e) { source.Handle(e, map); }
    // Runs one input frame: Poll collects what Send has queued since the last call and BeginFrame
    // applies it. Calling it with nothing sent still advances the phases, as when Began becomes
    // Stationary. The frame number rises with each call.
    void Frame() {
        std::vector<InputEvent> events;
        source.Poll(frame++, events);
        input.BeginFrame(events);
    }
    ViewMapping map = TallHighDpiWindow();
    SdlInputSource source;
    Input input;
    uint64_t frame = 1;
};

TEST_F(SdlInputTest, WindowPointsBecomeGameViewPixelsFromTheBottomLeft) {
    EXPECT_EQ(map.view, (Viewport{0, 139, 800, 1422}));
    struct Case {
        float x, y;  // window points, y down
        Vector2 view;
    };
    // For the view's bottom-left corner, 780.5 points down is 1561 pixels, which is 1700 - 1561 =
    // 139 from the bottom; taking off the 139-pixel bar gives 0. Points over a bar are not
    // clamped, hence the -139.
    const Case cases[] = {
        {0, 850, {0, -139}},      // bottom-left corner of the window is below the view
        {0, 780.5f, {0, 0}},      // bottom-left corner of the view
        {400, 69.5f, {800, 1422}},  // top-right corner of the view
        {200, 425, {400, 711}},   // centre
    };
    for (const auto& c : cases) {
        Vector2 p = map.FromWindowPoint(c.x, c.y);
        EXPECT_NEAR(p.x, c.view.x, 1e-3f) << c.x << "," << c.y;
        EXPECT_NEAR(p.y, c.view.y, 1e-3f) << c.x << "," << c.y;
    }
    Vector2 centre = map.FromNormalized(0.5f, 0.5f);
    EXPECT_NEAR(centre.x, 400, 1e-3f);
    EXPECT_NEAR(centre.y, 711, 1e-3f);
}

TEST(ViewMappingTest, ALargeViewDrawsAtTheCapAndTouchesLandInItsPixels) {
    struct Case {
        Viewport view;
        long cap;
        int width, height;  // what the game draws at
    };
    const Case cases[] = {
        {{0, 0, 1170, 2080}, 1'600'000, 585, 1040},  // a phone at device scale 3: half, not 0.83
        {{0, 0, 1080, 1920}, 1'600'000, 540, 960},   // a 1080p screen's full height, high-DPI
        {{0, 0, 1600, 1000}, 1'600'000, 1600, 1000}, // at the cap exactly: every pixel
        {{0, 0, 2160, 3840}, 1'600'000, 720, 1280},  // a third
        {{0, 0, 720, 1280}, 1'600'000, 720, 1280},   // under the cap: every pixel
        {{0, 0, 1170, 2080}, 0, 1170, 2080},         // no cap
    };
    for (const Case& c : cases) {
        ViewMapping m;
        m.view = c.view;
        m.drawScale = ViewMapping::DrawScaleFor(c.view, c.cap);
        EXPECT_EQ(m.gameWidth(), c.width) << c.view.width << " " << c.cap;
        EXPECT_EQ(m.gameHeight(), c.height) << c.view.width << " " << c.cap;
        if (c.cap > 0) {
            EXPECT_LE(static_cast<long>(m.gameWidth()) * m.gameHeight(), c.cap + c.width + c.height);
        }
        const float scaleUp = 1 / m.drawScale;
        EXPECT_FLOAT_EQ(scaleUp, std::round(scaleUp)) << "a whole block of view pixels per frame pixel";
    }
    // A finger in the middle of a capped window is in the middle of the smaller frame.
    ViewMapping m = TallHighDpiWindow();
    m.drawScale = ViewMapping::DrawScaleFor(m.view, 800 * 1422 / 4);
    EXPECT_NEAR(m.drawScale, 0.5f, 1e-3f);
    Vector2 centre = m.FromNormalized(0.5f, 0.5f);
    EXPECT_NEAR(centre.x, m.gameWidth() / 2.0f, 1.0f);
    EXPECT_NEAR(centre.y, m.gameHeight() / 2.0f, 1.0f);
    Vector2 corner = m.FromWindowPoint(400, 69.5f);
    EXPECT_NEAR(corner.x, m.gameWidth(), 1.0f);
    EXPECT_NEAR(corner.y, m.gameHeight(), 1.0f);
}

TEST_F(SdlInputTest, AFingerGoesThroughItsPhases) {
    Send(Finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f));
    Frame();
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(input.GetTouch(0).fingerId, 0) << "SDL's finger ids become small indices";
    Frame();
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary) << "a finger that did not move this frame";
    // The move is 0.1 of the window's width, and the view fills all 800 pixels of it, so the delta
    // is 80.
    Send(Finger(SDL_FINGERMOTION, 77, 0.6f, 0.5f));
    Frame();
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_NEAR(input.GetTouch(0).deltaPosition.x, 80, 1e-3f);
    Send(Finger(SDL_FINGERUP, 77, 0.6f, 0.5f));
    Frame();
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    // Ended is reported for a single frame; the next one drops the touch from the list.
    Frame();
    EXPECT_EQ(input.touchCount(), 0);
}

TEST_F(SdlInputTest, LosingFocusCancelsEveryFinger) {
    Send(Finger(SDL_FINGERDOWN, 1, 0.2f, 0.5f));
    Send(Finger(SDL_FINGERDOWN, 2, 0.8f, 0.5f));
    Frame();
    Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    Frame();
    // The cancelled touches stay listed for this frame so the game can react to them, although the
    // source already counts no fingers down.
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Canceled);
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Canceled);
    EXPECT_FALSE(input.GetMouseButton(0)) << "the mirrored mouse button is let go too";
    EXPECT_EQ(source.fingersDown(), 0u);
}

TEST_F(SdlInputTest, FingerIndicesAreReusedOnceLifted) {
    // 1000 takes index 0 and 2000 takes 1; lifting 1000 frees 0, which 3000 then takes. All four
    // events fall in one frame, and index 0 still appears only once in the touch list.
    Send(Finger(SDL_FINGERDOWN, 1000, 0.1f, 0.1f));
    Send(Finger(SDL_FINGERDOWN, 2000, 0.2f, 0.2f));
    Send(Finger(SDL_FINGERUP, 1000, 0.1f, 0.1f));
    Send(Finger(SDL_FINGERDOWN, 3000, 0.3f, 0.3f));
    Frame();
    std::vector<int> ids;
    for (const auto& t : input.touches()) ids.push_back(t.fingerId);
    EXPECT_EQ(ids, (std::vector<int>{0, 1})) << "the third finger takes the lifted one's index";
}

TEST_F(SdlInputTest, OnlyTheFirstFingerOfAGestureIsAlsoMouseButtonZero) {
    Send(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f));
    // SDL's own finger-to-mouse copy must not arrive as a second press.
    Send(MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 425, SDL_TOUCH_MOUSEID));
    Frame();
    EXPECT_TRUE(input.GetMouseButtonDown(0));
    EXPECT_NEAR(input.mousePosition().y, 711, 1e-3f);

    // Finger 1 moves to 0.6 * 800 = 480, while finger 2 at 0.1 would put the mouse at 80, so the x
    // checked below tells which one it follows.
    Send(Finger(SDL_FINGERDOWN, 2, 0.1f, 0.1f));
    Send(Finger(SDL_FINGERMOTION, 1, 0.6f, 0.5f));
    Frame();
    EXPECT_EQ(input.touchCount(), 2);
    EXPECT_NEAR(input.mousePosition().x, 480, 1e-3f) << "the mouse follows the first finger, not the second";

    Send(Finger(SDL_FINGERUP, 1, 0.6f, 0.5f));
    Frame();
    EXPECT_TRUE(input.GetMouseButtonUp(0));
    // Finger 2 is still down and moving here, which is when it could wrongly take over the mouse
    // button.
    Send(Finger(SDL_FINGERMOTION, 2, 0.15f, 0.1f));
    Frame();
    EXPECT_FALSE(input.GetMouseButton(0)) << "a finger left over from the gesture does not become the mouse";
}

TEST_F(SdlInputTest, MouseButtonsAndKeys) {
    // The engine numbers the right button 1 and the left 0, which differs from SDL's own button
    // constants.
    Send(MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 200, 425));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_a;
    Send(key);
    key.key.keysym.sym = SDLK_F11;
    Send(key);
    // The event is reused, so repeat stays set for the B key. B had no earlier real press, and its
    // repeat alone must not make it count as held.
    key.key.repeat = 1;
    key.key.keysym.sym = SDLK_b;
    Send(key);  // key repeat is not a new press
    Frame();
    EXPECT_TRUE(input.GetMouseButtonDown(1));
    EXPECT_FALSE(input.GetMouseButton(0));
    EXPECT_TRUE(input.GetKeyDown(Key::A));
    EXPECT_TRUE(input.GetKeyDown(Key::F11));
    EXPECT_FALSE(input.GetKey(Key::B));
    EXPECT_EQ(KeyFromSdl(SDLK_7), Key::Num7);
    EXPECT_EQ(KeyFromSdl(SDLK_RETURN), Key::Enter);
}

SDL_Event MouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
    return e;
}

// On a phone's screen the mouse is a finger, as a touch screen that reports itself as a mouse
// would be: the left button down is a finger down (mirrored as button 0, as a finger is), its
// travel the finger's; hovering and the other buttons are nothing, so nothing points with a mouse.
TEST_F(SdlInputTest, OnAPhonesScreenTheMouseIsAFinger) {
    source.SetMouseIsAFinger(true);
    Send(MouseMotion(100, 100));
    Send(MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 100, 100));
    Frame();
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_FALSE(input.GetMouseButton(1)) << "a right button is no finger";
    EXPECT_FALSE(input.pointerIsMouse()) << "hovering is no finger";

    Send(MouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 100, 100));
    Send(MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 425));
    Frame();
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
    EXPECT_NEAR(input.GetTouch(0).position.x, 400, 1e-3f);
    EXPECT_NEAR(input.GetTouch(0).position.y, 711, 1e-3f);
    EXPECT_TRUE(input.GetMouseButtonDown(0)) << "the first finger is mirrored as button 0, as on a phone";

    Send(MouseMotion(240, 425));
    Frame();
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_NEAR(input.GetTouch(0).position.x, 480, 1e-3f);

    Send(MouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 240, 425));
    Frame();
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(input.GetMouseButtonUp(0));
    Send(MouseMotion(300, 300));
    Frame();
    EXPECT_EQ(input.touchCount(), 0) << "a lifted mouse moves no finger";
    EXPECT_FALSE(input.pointerIsMouse());

    // A real finger beside it still counts as its own, and losing focus lifts both.
    Send(MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 425));
    Send(Finger(SDL_FINGERDOWN, 3, 0.1f, 0.1f));
    Frame();
    EXPECT_EQ(input.touchCount(), 2);
    Send(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    Send(MouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 200, 425));
    Frame();
    for (const auto& t : input.touches()) EXPECT_EQ(t.phase, TouchPhase::Canceled);
    Frame();
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_FALSE(input.GetMouseButton(0));

    // Elsewhere the mouse is the mouse.
    source.SetMouseIsAFinger(false);
    Send(MouseMotion(100, 100));
    Frame();
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_TRUE(input.pointerIsMouse());
}

TEST_F(SdlInputTest, ResizeReportsTheGameViewSize) {
    // The queued size reaches Input through Poll, so the screen size changes at the next Frame and
    // not at the call.
    source.QueueResize(608, 1080);
    Frame();
    EXPECT_EQ(input.screenWidth(), 608);
    EXPECT_EQ(input.screenHeight(), 1080);
}

}  // namespace
}  // namespace engine
