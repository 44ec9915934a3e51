// Key codes, per-frame edges, typed text, mouse axes and touches; injected and through SDL's event queue.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>

#include "engine/core/world.h"
#include "engine/input/input.h"

using namespace eng;

// Runs one table of SDL key and expected code pairs through key::fromSdl. The letters and keypad
// digits are appended by loops, and SDLK_UNKNOWN must give 0, the code for no key.
TEST(KeyCodesTest, SdlKeysMapToTheSystemsCodes) {
    struct Case {
        int sdl, code;
    };
    std::vector<Case> cases = {{SDLK_SPACE, 32},  {SDLK_UP, 273},         {SDLK_DOWN, 274},    {SDLK_RIGHT, 275},
                               {SDLK_LEFT, 276},  {SDLK_LEFTBRACKET, 91}, {SDLK_BACKSPACE, 8}, {SDLK_RETURN, 13},
                               {SDLK_ESCAPE, 27}, {SDLK_TAB, 9},          {SDLK_F2, 283},      {SDLK_F3, 284},
                               {SDLK_LALT, 308},  {SDLK_LCTRL, 306},      {SDLK_LSHIFT, 304},  {SDLK_KP_ENTER, 271},
                               {SDLK_1, 49},      {SDLK_UNKNOWN, 0}};
    // SDL letter keys are consecutive lowercase ASCII values, so i = 25 pairs SDLK_z with 122.
    for (int i = 0; i < 26; ++i) cases.push_back({SDLK_a + i, 97 + i});
    // Listed one by one because SDL places SDLK_KP_0 after SDLK_KP_9, so SDLK_KP_0 + i would not
    // reach the other digits.
    const int keypad[10] = {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4,
                            SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9};
    for (int i = 0; i < 10; ++i) cases.push_back({keypad[i], 256 + i});
    for (auto& c : cases) EXPECT_EQ(key::fromSdl(c.sdl), c.code) << c.sdl;
}

TEST(KeyCodesTest, NamesBothWays) {
    struct Case {
        const char* name;
        int code;
    };
    // Lookup ignores case, and a keypad digit has two spellings: "[0]" gives 256 and "keypad9"
    // gives 265. A lone "[" must still be the bracket key, 91. Unknown or empty names give 0.
    const Case cases[] = {{"LEFT", 276},    {"up", 273}, {"A", 97},     {"z", 122}, {"[0]", 256},
                          {"keypad9", 265}, {"F2", 283}, {"space", 32}, {"[", 91},  {"left shift", 304},
                          {"nope", 0},      {"F16", 0},  {"", 0}};
    for (auto& c : cases) EXPECT_EQ(key::fromName(c.name), c.code) << c.name;
    EXPECT_EQ(key::name(97), "A");
    EXPECT_EQ(key::name(258), "[2]");
    EXPECT_EQ(key::fromName(key::name(key::LeftAlt)), key::LeftAlt);
}

TEST(InputTest, InjectedKeysHaveOneFrameEdgesAndTypedText) {
    World w;
    auto& in = w.service<Input>();
    in.injectKeyDown(key::Space);
    in.injectText("hé");
    // Backspace and Return append \b and \n to the typed text in injection order, while the Space
    // press above adds no character.
    in.injectKeyDown(key::Backspace);
    in.injectKeyDown(key::Return);
    w.frame(0.02);
    EXPECT_TRUE(in.getKey(32));
    EXPECT_TRUE(in.getKeyDown(32));
    EXPECT_FALSE(in.getKeyUp(32));
    EXPECT_EQ(in.inputString(), "hé\b\n");
    in.injectKeyDown(key::Space);  // a repeat is no new press
    w.frame(0.02);
    EXPECT_TRUE(in.getKey(32));
    EXPECT_FALSE(in.getKeyDown(32));
    EXPECT_TRUE(in.inputString().empty());
    in.injectKeyUp(key::Space);
    w.frame(0.02);
    EXPECT_FALSE(in.getKey(32));
    EXPECT_TRUE(in.getKeyUp(32));
    // A press: down in one frame, up at the start of the next.
    in.injectKeyPress('c');
    w.frame(0.02);
    EXPECT_TRUE(in.getKeyDown('c'));
    w.frame(0.02);
    EXPECT_FALSE(in.getKey('c'));
    EXPECT_TRUE(in.getKeyUp('c'));
    // Out-of-range codes are ignored.
    in.injectKeyDown(-5);
    in.injectKeyDown(100000);
    w.frame(0.02);
    EXPECT_FALSE(in.anyKeyDown());
    // A query with a negative code must answer false too, not only the injection.
    EXPECT_FALSE(in.getKey(-5));
}

TEST(InputTest, MouseButtonsAxesAndTouches) {
    World w;
    auto& in = w.service<Input>();
    in.injectMouseMove({100, 50});
    w.frame(0.02);
    EXPECT_EQ(in.mousePosition(), glm::vec2(100, 50));
    EXPECT_EQ(in.getAxis("Mouse X"), 0.0f);  // the first position is no movement
    in.injectMouseMove({130, 40});
    in.injectMouseButton(0, true);
    in.injectScroll(2);
    w.frame(0.02);
    // Pixel movement is scaled by 0.1: x goes from 100 to 130 and reads 3, y from 50 to 40 and
    // reads -1. The scroll of 2 reads 0.2 by the same factor.
    EXPECT_FLOAT_EQ(in.getAxis("Mouse X"), 3.0f);
    EXPECT_FLOAT_EQ(in.getAxis("Mouse Y"), -1.0f);
    EXPECT_FLOAT_EQ(in.getAxis("Mouse ScrollWheel"), 0.2f);
    EXPECT_TRUE(in.getMouseButtonDown(0));
    EXPECT_TRUE(in.getMouseButton(0));
    w.frame(0.02);
    // Axes hold one frame's movement and fall back to 0, while the held button stays down.
    EXPECT_EQ(in.getAxis("Mouse X"), 0.0f);
    EXPECT_FALSE(in.getMouseButtonDown(0));
    EXPECT_TRUE(in.getMouseButton(0));
    in.injectMouseButton(0, false);
    in.injectKeyDown(key::RightArrow);
    w.frame(0.02);
    EXPECT_TRUE(in.getMouseButtonUp(0));
    // The key axis is at its full value in the first frame, with no ramp.
    EXPECT_EQ(in.getAxis("Horizontal"), 1.0f);

    in.injectTouch(7, TouchPhase::Began, {10, 10});
    in.injectTouch(8, TouchPhase::Began, {50, 10});
    w.frame(0.02);
    ASSERT_EQ(in.touchCount(), 2);
    // getTouch takes an index, not a finger id: index 1 is finger 8.
    EXPECT_EQ(in.getTouch(1).position, glm::vec2(50, 10));
    in.injectTouch(7, TouchPhase::Moved, {15, 12});
    w.frame(0.02);
    EXPECT_EQ(in.getTouch(0).deltaPosition, glm::vec2(5, 2));
    EXPECT_EQ(in.getTouch(0).phase, TouchPhase::Moved);
    // Finger 8 sent nothing this frame, so it is reported as Stationary.
    EXPECT_EQ(in.getTouch(1).phase, TouchPhase::Stationary);
    in.injectTouch(7, TouchPhase::Ended, {15, 12});
    w.frame(0.02);
    // An ended touch stays readable for one frame; the next frame drops it and leaves finger 8
    // alone.
    EXPECT_EQ(in.getTouch(0).phase, TouchPhase::Ended);
    w.frame(0.02);
    EXPECT_EQ(in.touchCount(), 1);
}

TEST(InputTest, WindowEventsThroughSdl) {
    // Must be set before the video subsystem starts, since SDL picks its driver then; the dummy
    // driver needs no display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    World w;
    auto& in = w.service<Input>();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_KP_5;
    SDL_PushEvent(&e);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::snprintf(t.text.text, sizeof t.text.text, "%s", "x");
    SDL_PushEvent(&t);
    w.frame(0.02);
    EXPECT_TRUE(in.getKeyDown(261));
    EXPECT_EQ(in.inputString(), "x");
    // Checked before SDL_QUIT is pushed, so the later true can only come from that event.
    EXPECT_FALSE(w.quitRequested());
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    w.frame(0.02);
    EXPECT_TRUE(w.quitRequested());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
