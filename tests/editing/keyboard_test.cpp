// The key-state vector's feeds: keyboard events, the on-screen keyboard's pointers and its operations.
#include <gtest/gtest.h>

#include "core/keystats.h"
#include "core/onscreenkeyboard.h"
#include "engine/core/world.h"
#include "engine/ui/events.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/panelanimator.h"

namespace {

// Each test starts with four layout panels, keys labelled z, a and ab, and a field without focus.
// The key-state vector is static, so it is zeroed before and after each test to keep a held key
// from leaking into the next.
struct Keys : ::testing::Test {
    eng::World world;
    OnScreenKeyboard* kb = nullptr;
    eng::ui::InputField* field = nullptr;
    void SetUp() override {
        world.makeCurrent();
        keystats::keystat.fill(0);
        auto* panel = world.create("keyboard");
        kb = panel->add<OnScreenKeyboard>();
        for (int i = 0; i < 4; ++i) kb->panels.push_back(world.create("layout", panel)->ref());
        for (const char* l : {"z", "a", "ab"}) kb->keys.push_back(key(l)->ref());
        auto* f = world.create("field");
        field = f->add<eng::ui::InputField>();
    }
    void TearDown() override { keystats::keystat.fill(0); }
    eng::Object* key(const std::string& label) {
        auto* k = world.create("key");
        k->add<eng::ui::Image>();
        auto* t = world.create("Text", k);
        t->add<eng::ui::Text>()->setText(label);
        return k;
    }
    // A null object stands for a pointer that is over no key.
    eng::ui::PointerEventData at(eng::Object* o, int id) {
        eng::ui::PointerEventData d;
        d.pointerId = id;
        d.pointerCurrentRaycast = o;
        return d;
    }
    int k(char c) const { return keystats::keystat[std::size_t(keystats::indexofcode(c))]; }
};

TEST_F(Keys, PointersPressSingleCharacterLabelsAndReleaseWhatTheyPressed) {
    eng::Object* z = kb->keys[0].get();
    auto d = at(z, 7);
    kb->pointerdown(d);
    EXPECT_EQ(keystats::keystat[30], 1);
    // Only the id 7 links this release to its press, so the keyboard has to remember what each
    // pointer pressed.
    auto up = at(nullptr, 7);  // the finger slid off the key
    kb->pointerup(up);
    EXPECT_EQ(keystats::keystat[30], 0);
    // Two fingers at once, released in either order.
    auto d1 = at(kb->keys[0].get(), 1), d2 = at(kb->keys[1].get(), 2);
    kb->pointerdown(d1);
    kb->pointerdown(d2);
    // Pointer 1 lifts while over a, which pointer 2 still holds: z must be released and a must
    // stay down.
    auto u1 = at(kb->keys[1].get(), 1);
    kb->pointerup(u1);
    EXPECT_EQ(k('z'), 0);
    EXPECT_EQ(k('a'), 1);
    // Longer labels and upper case press nothing.
    auto d3 = at(kb->keys[2].get(), 3);
    kb->pointerdown(d3);
    kb->SetCaps(true);
    // Caps has turned this label into "Z", so the key that worked above now sets nothing.
    auto d4 = at(kb->keys[0].get(), 4);
    kb->pointerdown(d4);
    EXPECT_EQ(k('z'), 0);
    EXPECT_EQ(kb->keys[0]->findChild("Text")->get<eng::ui::Text>()->text(), "Z");
    kb->SwitchCaps();
    EXPECT_EQ(kb->keys[0]->findChild("Text")->get<eng::ui::Text>()->text(), "z");
}

TEST_F(Keys, TypingAndSpecialKeys) {
    kb->WriteKey("x");  // no focus: nothing
    kb->SetFocus(field);
    kb->WriteKey("é");
    kb->WriteKey("b");
    EXPECT_EQ(field->text(), "éb");
    // The é takes two bytes in UTF-8, so emptying "éb" in two steps shows that whole characters
    // are removed, not bytes.
    kb->WriteSpecialKey(0);
    kb->WriteSpecialKey(0);
    EXPECT_EQ(field->text(), "");
    kb->WriteSpecialKey(0);  // empty stays empty
    EXPECT_EQ(field->text(), "");
    std::string submitted = "-";
    field->onSubmit.addListener([&](const std::string& s) { submitted = s; });
    kb->WriteKey("ok");
    kb->WriteSpecialKey(1);
    EXPECT_EQ(submitted, "ok");
    kb->WriteSpecialKey(2);
    EXPECT_TRUE(kb->capsEnabled);
    // The rows run in order on one keyboard, each starting from the panels the row before left.
    // The code 99 expects the first panel, as 8 does.
    struct Case {
        int special;
        std::array<bool, 3> shown;
    } layouts[] = {{4, {false, true, false}}, {5, {false, false, true}}, {8, {true, false, false}}, {99, {true, false, false}}};
    for (auto& c : layouts) {
        kb->WriteSpecialKey(c.special);
        // Stops before the fourth panel, the numeric one, which ShowNumeric switches separately
        // below.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(kb->panels[std::size_t(i)]->activeSelf(), c.shown[std::size_t(i)]) << c.special;
    }
    kb->ShowNumeric(false);
    EXPECT_FALSE(kb->panels[3]->activeSelf());
    kb->ShowNumeric(true);
    EXPECT_TRUE(kb->panels[3]->activeSelf() && kb->showNumeric);
}

TEST_F(Keys, ShowAndHideRunTheAnimatorOnlyOnAChange) {
    auto* anim = kb->object().add<eng::ui::PanelAnimator>();
    kb->SetActive(true);
    EXPECT_TRUE(kb->isActive);
    // Hide is cleared and x is set as a marker: a second show that reset the animator would lose
    // x.
    anim->setBool("Hide", false);
    anim->setBool("x", true);
    kb->SetActive(true);  // already shown: no reset
    EXPECT_TRUE(anim->getBool("x"));
    kb->SetActive(false);
    EXPECT_TRUE(anim->getBool("Hide"));
    // Cleared by hand so that a repeated hide would be noticed if it set the flag again.
    anim->setBool("Hide", false);
    kb->SetActive(false);  // already hidden: the hide animation does not start again
    EXPECT_FALSE(anim->getBool("Hide"));
    // The keyboard is hidden at this point, so the call has to both show it and move the focus.
    kb->SetActiveFocus(field);
    EXPECT_TRUE(kb->isActive);
    EXPECT_EQ(kb->focus.get(), field);
}

TEST_F(Keys, ColoursReachEveryKey) {
    // Colours go in as 0 to 255 and are read back as 0 to 1, so 255 becomes 1.
    kb->SetMainColor({255, 0, 0, 255});
    auto* img = kb->keys[1]->get<eng::ui::Image>();
    EXPECT_FLOAT_EQ(img->color.r, 1);
    EXPECT_FLOAT_EQ(img->color.g, 0);
    kb->SetTextColor({0, 255, 0, 255});
    // Looks at the last key, whose two-letter label presses nothing but is still coloured.
    EXPECT_FLOAT_EQ(kb->keys[2]->findChild("Text")->get<eng::ui::Text>()->color.g, 1);
}

}  // namespace
