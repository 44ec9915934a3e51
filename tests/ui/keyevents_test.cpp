// The ordered per-frame key events, key descriptions, and the float to byte colour rule.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/values.h"
#include "engine/core/world.h"
#include "engine/input/input.h"

using namespace eng;

// Four injections make five events, because a key description produces both the press and the
// release.
TEST(KeyEvents, ArriveInOrderWithModifiersAndTypedText) {
    World w;
    auto& in = w.service<Input>();
    // Shift is pressed and not released, so the typed "a" that follows must report it as held.
    in.injectKeyDown(key::LeftShift);
    in.injectText("a");
    in.injectKeyDescription("ctrl+Left");
    in.injectKeyEvent({key::RightArrow, true, true, 0, {}});
    // Injected events become visible with the start of a frame.
    in.beginFrame();
    const auto& ev = in.keyEvents();
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[0].code, key::LeftShift);
    EXPECT_EQ(ev[1].text, "a");
    EXPECT_EQ(ev[1].mods, keymod::Shift);
    EXPECT_EQ(ev[2].code, key::LeftArrow);
    EXPECT_TRUE(ev[2].down);
    // Only Ctrl, although the left shift is still down: a description brings its own modifiers and
    // ignores the held ones.
    EXPECT_EQ(ev[2].mods, keymod::Ctrl);
    EXPECT_FALSE(ev[3].down);
    EXPECT_TRUE(ev[4].repeat);
    // Events last one frame; with nothing new injected, the next one starts empty.
    in.beginFrame();
    EXPECT_TRUE(in.keyEvents().empty());
}

TEST(KeyEvents, Descriptions) {
    struct Case {
        const char* d;
        bool ok;
        int code, mods;
        const char* text;
    };
    // A capital is its lower-case code plus Shift, characters without a key code travel as text
    // only, and names ignore case. A lone "+" is a key, but "ctrl+" is a modifier without one and
    // is refused.
    const Case cases[] = {
        {"a", true, 'a', 0, "a"},
        {"A", true, 'a', keymod::Shift, "A"},
        {"é", true, key::None, 0, "é"},
        {"😀", true, key::None, 0, "😀"},
        {"BACKSPACE", true, key::Backspace, 0, ""},
        {"KeypadEnter", true, key::KeypadEnter, 0, ""},
        {"shift+Home", true, key::Home, keymod::Shift, ""},
        {"ctrl+shift+z", true, 'z', keymod::Ctrl | keymod::Shift, "z"},
        {"alt+PageDown", true, key::PageDown, keymod::Alt, ""},
        {"+", true, '+', 0, "+"},
        {"Space", true, key::Space, 0, " "},
        {"Frobnicate", false, 0, 0, ""},
        {"ctrl+", false, 0, 0, ""},
        {"", false, 0, 0, ""},
    };
    for (auto& c : cases) {
        key::Description d;
        EXPECT_EQ(key::parseDescription(c.d, d), c.ok) << c.d;
        // After a refusal the contents of d are left unchecked, so callers should go by the result
        // alone.
        if (!c.ok) continue;
        EXPECT_EQ(d.code, c.code) << c.d;
        EXPECT_EQ(d.mods, c.mods) << c.d;
        EXPECT_EQ(d.text, c.text) << c.d;
    }
    World w;
    EXPECT_FALSE(w.service<Input>().injectKeyDescription("NoSuchKey"));
}

TEST(ColorBytes, ClampTimes255HalvesToEvenNanIsZero) {
    struct Case {
        float v;
        int b;
    };
    // 0.5 * 255 = 127.5 -> 128 (even); 1.5/255 * 255 = 1.5 -> 2; 2.5/255 -> 2; 0.25*255 = 63.75 -> 64
    const Case cases[] = {{0.0f, 0},           {1.0f, 255},         {-3.0f, 0},   {7.0f, 255},
                          {0.5f, 128},         {2.5f / 255.0f, 2},  {0.25f, 64},  {std::nanf(""), 0},
                          {128.0f / 255, 128}, {195.0f / 255, 195}, {0.75f, 191}, {INFINITY, 255}};
    // The cast to int makes a failure print a number, since a byte would be shown as a character.
    for (auto& c : cases) EXPECT_EQ(int(toColor32({c.v, c.v, c.v, c.v}).r), c.b) << c.v;
}
