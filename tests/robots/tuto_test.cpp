// The tutorial engine as a scene's Manager drives it: the speaker step, the block lesson with its wait for
// the editor's drawing, the window cut around blocks and the arrow's loop, the menu step lifting its button
// above the dimming, closing, and what Quit asks for.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "blocks/zeravura.h"
#include "components/components.h"
#include "components/partlibrary.h"
#include "core/msystem.h"
#include "core/tuto.h"
#include "core/vantormain.h"
#include "core/vantormainmenustate.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"
#include "engine/ui/events.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"
#include "localisation/language.h"
#include "python/ipython.h"
#include "robots/manager/manager.h"
#include "robots/manager/movearrow.h"
#include "robots/manager/testscript.h"
#include "engine/core/prefab.h"
#include "robots/robots.h"

namespace {

// Shared stage for the tests below: a world with two screen canvases, one holding a play bar and
// the other the tutorial engine, wired by hand to plain panels and buttons. Much of what the
// engine works with is static (tutostat, the open program, the vantormain requests), so the
// fixture resets part of it and a test that touches the rest puts it back itself.
struct Tuto : ::testing::Test {
    eng::World w;
    tuto* t = nullptr;
    highlightui* hl = nullptr;  // the dimming: overlay and window panels
    // Home of the play button. A menu step moves the button away, so tests compare against this
    // pointer to see that it came back.
    eng::Object* playbar = nullptr;
    eng::Object* play = nullptr;
    // What the engine reported through tuto::trace, in order. Tests compare the whole list, so an
    // extra open or close fails them too.
    std::vector<std::string> lines;

    Tuto() {
        // Types go into the registry first: later tests look components up by name and build a
        // prefab from those names.
        robots::registertypes();
        partlibrary::registertypes();
        // The language is static as well. Captions written as [FR]...[EN]... are expected in their
        // French form below.
        language::newlang = "fr";
        w.makeCurrent();
        // These statics outlive a world, so a value left by an earlier test would otherwise decide
        // how the first step here opens.
        tuto::tutostat = 0;
        display::pleaseinvalidate = 0;
        vantormain::playermode = false;
        vantormainmenustate::mode = 0;
        // The callback captures this fixture, which is why the destructor has to clear it.
        tuto::trace = [this](const std::string& l) { lines.push_back(l); };
        auto& ui = eng::ui::makeScreenCanvas(w, "ui");
        playbar = eng::ui::makePanel(&ui.object(), "bar", {300, 40})->object().ref().get();
        play = eng::ui::makeButton(playbar, "play", ">", {50, 34})->object().ref().get();
        play->setTag("playbutton");
        // The engine sits on a canvas of its own, so lifting the play button above the dimming
        // means taking it out of the other canvas and later returning it.
        auto& tc = eng::ui::makeScreenCanvas(w, "tutocanvas");
        eng::Object* forge = eng::ui::makeElement(&tc.object(), "tutoforge", {10, 10});
        eng::ui::stretch(eng::ui::rectOf(*forge));
        forge->setTag("tutoforge");
        t = forge->add<tuto>();
        // Parts start inactive. A test that finds one active therefore knows that the step
        // switched it on.
        auto panel = [&](const char* name) {
            auto* p = eng::ui::makePanel(forge, name, {10, 10});
            p->object().setActive(false);
            return p->object().ref();
        };
        hl = forge->add<highlightui>();
        hl->hider = panel("dim");
        // The order matters: the layout names these panel0 to panel3, and the window test expects
        // them above, below, left and right of the hole.
        for (int k = 0; k < 4; ++k) hl->hiders.push_back(panel("panel"));
        t->interactblocker = panel("blocker");
        t->transition = panel("transition");
        t->speaker = panel("speaker");
        t->regular = panel("regular");
        t->happy = panel("happy");
        t->sad = panel("sad");
        t->arrow = panel("arrow");
        t->speakertext = eng::ui::makeText(t->speaker.get(), "text", "", {300, 80});
        auto button = [&](const char* name) {
            auto* b = eng::ui::makeButton(t->speaker.get(), name, "", {100, 30});
            b->object().setActive(false);
            return b->object().ref();
        };
        t->speakergreenbutton = button("green");
        t->speakerredbutton = button("red");
        // The bubble: a holder without size, its image (pivot at the tail) holding the text and two buttons.
        eng::Object* holder = eng::ui::makeElement(forge, "bubble", {0, 0});
        auto* bub = holder->add<bubble>();
        auto* img = eng::ui::makePanel(holder, "image", {300, 150});
        // With the pivot in the corner at the tail, a scale of -1 on an axis swings the image to
        // the other side of the tail instead of mirroring it in place.
        eng::ui::rectOf(img->object()).setPivot({0, 0});
        bub->_bubble = img->object().ref();
        bub->_text = eng::ui::makeText(&img->object(), "text", "", {280, 70})->object().ref();
        img->object().setActive(false);
        t->thebubble = holder->ref();
        // Both buttons are children of the image, so they take on its flips, and a step has to
        // give them the same flip again to keep their captions readable.
        for (auto* slot : {&t->button1, &t->button2}) {
            auto* b = eng::ui::makeButton(&img->object(), "b", "", {90, 30});
            b->object().setActive(false);
            *slot = b->object().ref();
        }
        auto* quit = eng::ui::makeButton(forge, "quit", "x", {40, 34});
        quit->object().setActive(false);
        t->quitbutton = quit->object().ref();
        w.frame(0.02);
    }
    // The body runs before the members are destroyed, so the statics let go of this fixture and of
    // the interpretor while the world still exists.
    ~Tuto() override {
        tuto::trace = nullptr;
        zeravura::INTER = eng::Ref<interpretor>();
        tuto::tutostat = 0;
    }
    static std::string caption(const eng::Ref<eng::Object>& b) { return b->getInChildren<eng::ui::Text>(true)->text(); }
    // Finds a rectangle of the current layout by name, or null when the open step has none. The
    // pointer goes into a static list that the next call replaces, so read it before calling
    // again.
    const tuto::box* box(const std::string& name) {
        static std::vector<tuto::box> l;
        l = t->layout();
        for (auto& b : l)
            if (b.name == name) return &b;
        return nullptr;
    }
    // A program of n blocks drawn at the given rectangles, open in the block editor.
    interpretor* program(const std::vector<std::array<float, 4>>& rects) {
        // Blocks are appended in the order of the rectangles, so the numbers a lesson passes to
        // inittuto are indexes into this list.
        eng::Object* o = w.create("Pilote");
        o->add<msystem>()->displayname = "Pilote";
        auto* in = o->add<interpretor>();
        for (auto& r : rects) {
            _iSi b;
            b.type = 2;
            // The order is x, y, width, height, with y counted downwards from the top of the
            // window.
            for (int k = 0; k < 4; ++k) b.screenpos[k] = r[std::size_t(k)];
            in->myiS._iSis.push_back(b);
        }
        // Lessons take no program argument; they reach it through this static, so the last program
        // made here is the one they check and frame.
        zeravura::INTER = eng::Ref<interpretor>(in);
        return in;
    }
};

// The last argument picks the mood: 1 must show the happy face and leave the regular one hidden.
TEST_F(Tuto, SpeakerShowsTheMoodAndOnlyTheButtonsWithACaption) {
    std::vector<int> got;
    theevents* e = t->inittuto("Bonjour", "Continuer", "", 1);
    ASSERT_NE(e, nullptr);
    // Handlers are added to the returned event source after the step is open, and they last only
    // as long as the step.
    e->del.push_back([&](int v) { got.push_back(v); });
    EXPECT_EQ(tuto::tutostat, 1);
    EXPECT_TRUE(hl->hider->activeSelf());
    EXPECT_TRUE(t->speaker->activeSelf());
    EXPECT_TRUE(t->happy->activeSelf());
    EXPECT_FALSE(t->regular->activeSelf());
    EXPECT_TRUE(t->speakergreenbutton->activeSelf());
    EXPECT_FALSE(t->speakerredbutton->activeSelf());
    EXPECT_EQ(caption(t->speakergreenbutton), "Continuer");
    EXPECT_EQ(t->speakerscale, 0);
    EXPECT_TRUE(t->quitbutton->activeSelf());  // every step can be left
    w.frame(0.1);  // the speaker grows 0.025 per physics step, up to 0.7
    // One frame of 0.1 s holds five physics steps of 0.02 s, and 5 x 0.025 = 0.125. Growth follows
    // physics steps, not drawn frames.
    EXPECT_NEAR(t->speakerscale, 0.125f, 1e-5f);
    t->ongreen();
    EXPECT_EQ(got, (std::vector<int>{1}));
    t->uninittuto();
    EXPECT_EQ(tuto::tutostat, 0);
    EXPECT_FALSE(hl->hider->activeSelf());
    EXPECT_FALSE(t->speaker->activeSelf());
    EXPECT_FALSE(t->speakergreenbutton->activeSelf());
    EXPECT_FALSE(t->quitbutton->activeSelf());
    t->ongreen();  // handlers went with the step
    EXPECT_EQ(got.size(), 1u);
    // The trace records the second press too, although no handler was left to receive it:
    // reporting a button and calling its handlers are separate.
    EXPECT_EQ(lines, (std::vector<std::string>{"tuto open speaker Bonjour", "tuto event 1", "tuto close", "tuto event 1"}));
}

// While a redraw is pending a lesson returns null and the caller has to ask again. Block
// rectangles come from the drawing, so opening too early would cut the window around old
// positions.
TEST_F(Tuto, ALessonWaitsForTheEditorsDrawing) {
    program({{100, 200, 80, 30}, {150, 260, 60, 30}});
    display::pleaseinvalidate = 7;
    EXPECT_EQ(t->inittuto({0, 1}, "Accroche", 0), nullptr);
    // The first call lowers the pending redraw from 7 to 5 and starts the count at 1.
    EXPECT_EQ(display::pleaseinvalidate, 5);
    EXPECT_EQ(t->displaytimecount, 1);
    // No frame passes between these calls, so it is calls that are counted: one that starts the
    // wait, eight refused retries, then the one that opens. Ten calls in all.
    for (int retry = 1; retry <= 8; ++retry) EXPECT_EQ(t->inittuto({0, 1}, "Accroche", 0), nullptr) << retry;
    EXPECT_NE(t->inittuto({0, 1}, "Accroche", 0), nullptr);  // the ninth retry at 5
    // Editing zones are off exactly while the lesson is open; a close that forgot them would leave
    // the editor without input fields.
    EXPECT_TRUE(iseditor::disableeditzones);
    t->uninittuto();
    EXPECT_FALSE(iseditor::disableeditzones);
    display::pleaseinvalidate = 0;
    EXPECT_NE(t->inittuto({0, 1}, "Accroche", 0), nullptr);  // drawn: at once
}

// With two blocks the valid numbers are 0 and 1, so 2 is just past the end and -1 just before the
// start. One bad number refuses the whole lesson, even beside a good one.
TEST_F(Tuto, LessonNumbersAreCheckedAgainstTheProgram) {
    program({{100, 200, 80, 30}, {150, 260, 60, 30}});
    EXPECT_EQ(t->inittuto({0, 2}, "x", 0), nullptr);
    EXPECT_EQ(t->inittuto({-1, 0}, "x", 0), nullptr);
    EXPECT_EQ(t->inittuto({1}, "x", 0), nullptr);  // a hook needs two blocks
    EXPECT_EQ(t->inittuto({}, "x", 1), nullptr);
    // A refused lesson leaves no trace in the state: tutostat still says that nothing is open.
    EXPECT_EQ(tuto::tutostat, 0);
    // An ordering lesson of one block: the window around it, no arrow.
    ASSERT_NE(t->inittuto({1}, "x", 1), nullptr);
    EXPECT_FALSE(t->arrow->activeSelf());
    EXPECT_TRUE(hl->hiders[0]->activeSelf());
    // Not drawn yet (at 0, 0): cannot open.
    t->uninittuto();
    zeravura::INTER->myiS._iSis[0].screenpos[0] = zeravura::INTER->myiS._iSis[0].screenpos[1] = 0;
    EXPECT_EQ(t->inittuto({0, 1}, "x", 0), nullptr);
}

TEST_F(Tuto, TheWindowIsCutAroundTheBlocksAndTheArrowLoops) {
    // The block view's rectangles are window pixels; the canvas has its own units (k pixels each).
    program({{100, 200, 90, 30}, {150, 260, 60, 30}});
    ASSERT_NE(t->inittuto({0, 1}, "Accroche", 0), nullptr);
    // Pixels per canvas unit. Dividing a pixel value by k gives canvas units, multiplying a canvas
    // length by k gives pixels.
    const float k = t->scale();
    ASSERT_NE(k, 1.0f) << "the canvas must scale for this test to tell pixels from units";
    const float W = t->screen().x * k, H = t->screen().y * k;
    // Union: x 100..210, y 200..290 pixels; 50 units around it and 150 below.
    const float top = 200 - 50 * k, bottom = 290 + 150 * k, left = 100 - 50 * k, right = 210 + 50 * k;
    struct P {
        const char* name;
        float x, y, w, h;
    };
    // The upper and lower panels span the full width and the side panels fill only the height
    // between them, so the four meet without overlapping. If k were 0.5, the hole would run from x
    // 75 to 235 and from y 175 to 365.
    for (const P& p : std::vector<P>{{"panel0", 0, 0, W, top},
                                     {"panel1", 0, bottom, W, H - bottom},
                                     {"panel2", 0, top, left, bottom - top},
                                     {"panel3", right, top, W - right, bottom - top},
                                     {"block 0", 100, 200, 90, 30},
                                     {"block 1", 150, 260, 60, 30}}) {
        const tuto::box* b = box(p.name);
        ASSERT_NE(b, nullptr) << p.name;
        EXPECT_NEAR(b->x, p.x, 0.5) << p.name;
        EXPECT_NEAR(b->y, p.y, 0.5) << p.name;
        EXPECT_NEAR(b->w, p.w, 0.5) << p.name;
        EXPECT_NEAR(b->h, p.h, 0.5) << p.name;
    }
    EXPECT_FALSE(hl->hider->activeSelf());  // the window, not the whole screen, is dimmed
    // The arrow from block 0's top to block 1's bottom (canvas units), 100 physics steps a way, then again.
    EXPECT_TRUE(t->arrow->activeSelf());
    EXPECT_EQ(t->movearrow, 0);
    // The arrow's x lies two thirds along each block: 100 + 60 = 160 for the 90 wide block, 150 +
    // 40 = 190 for the 60 wide one.
    EXPECT_NEAR(t->startarrow.x, 160 / k, 1e-3);
    // Canvas y points up from the top edge, hence the minus. Block 0's top is at 200 and block 1's
    // bottom at 260 + 30 = 290.
    EXPECT_NEAR(t->startarrow.y, -200 / k, 1e-3);
    EXPECT_NEAR(t->endarrow.x, 190 / k, 1e-3);
    EXPECT_NEAR(t->endarrow.y, -290 / k, 1e-3);
    for (int i = 0; i < 50; ++i) w.frame(0.02);
    // Fifty steps of 1/100 make 0.5; the tolerance leaves room for one step more or less.
    EXPECT_NEAR(t->movearrow, 0.5f, 0.011f);
    const glm::vec2 mid = eng::ui::rectOf(*t->arrow).anchoredPosition();
    // Halfway between the ends: (160 + 190) / 2 = 175 across and (200 + 290) / 2 = 245 down.
    EXPECT_NEAR(mid.x, 175 / k, 0.5);
    EXPECT_NEAR(mid.y, -245 / k, 0.5);
    // This makes 101 steps in all, one more than a full way, so the arrow must have wrapped to the
    // start.
    for (int i = 0; i < 51; ++i) w.frame(0.02);
    EXPECT_LT(t->movearrow, 0.02f);  // back at the start
    // The view moves the blocks (the editor sliding in): the window and the arrow follow at the next frame.
    for (auto& b : zeravura::INTER->myiS._iSis) b.screenpos[0] += 40, b.screenpos[1] -= 20;
    w.frame(0.02);
    // The blocks' left edge moved from 100 to 140 and their top from 200 to 180, while the margin
    // of 50 units stayed.
    EXPECT_NEAR(box("panel2")->w, 140 - 50 * k, 0.5);
    EXPECT_NEAR(box("panel0")->h, 180 - 50 * k, 0.5);
    EXPECT_NEAR(t->startarrow.x, 200 / k, 1e-3);
    t->uninittuto();
    EXPECT_EQ(box("block 0"), nullptr);
}

// The place among the siblings is kept as well as the parent, because it decides where the button
// is drawn in its bar.
TEST_F(Tuto, AMenuStepLiftsItsButtonAndCloseLeavesItWhereItWas) {
    const int index = play->siblingIndex();
    std::vector<int> got;
    theevents* e = t->inittuto2("play", "Appuie sur Play");
    ASSERT_NE(e, nullptr);
    e->del.push_back([&](int v) { got.push_back(v); });
    EXPECT_EQ(play->parent(), hl->hider.get());
    EXPECT_TRUE(hl->hider->activeSelf());
    EXPECT_TRUE(t->arrow->activeSelf());
    auto* trig = play->get<eng::ui::EventTrigger>();
    ASSERT_NE(trig, nullptr);
    // The button had no trigger of its own, so the step adds the component with a single entry,
    // and closing takes the whole component away again.
    ASSERT_EQ(trig->triggers.size(), 1u);
    eng::ui::PointerEventData d;
    trig->onEvent(eng::ui::EventKind::PointerClick, d);
    // A click on the highlighted element reports 100, which keeps it apart from the 1 of the green
    // button.
    EXPECT_EQ(got, (std::vector<int>{100}));
    t->uninittuto();
    w.frame(0.02);
    EXPECT_EQ(play->parent(), playbar);
    EXPECT_EQ(play->siblingIndex(), index);
    EXPECT_EQ(play->get<eng::ui::EventTrigger>(), nullptr);
    EXPECT_FALSE(hl->hider->activeSelf());
    // No such button: nothing opens and interaction comes back.
    vantormain::pleaseenableinteract = false;
    EXPECT_EQ(t->inittuto2("nosuch", "x"), nullptr);
    EXPECT_TRUE(vantormain::pleaseenableinteract);
}

// Three corners of the screen, with both buttons, only the first and only the second. In each case
// the bubble has to open towards the middle of the screen.
TEST_F(Tuto, AnAttachedBubbleGrowsAwayFromTheNearerEdgesAndGoesBackAtClose) {
    eng::Object* canvas = play->parent()->parent();
    bubble* b = t->thebubble->get<bubble>();
    eng::Object* home = t->thebubble->parent();
    struct Case {
        glm::vec2 anchor;  // where the element is, as a fraction of the screen (y up)
        // Direction of growth on each axis. At the left edge x is 1, to the right; at the top y is
        // -1, downwards.
        float fx, fy;
        std::string c1, c2;
        float x1, x2;  // the buttons' x (both at y 100)
    };
    // Two buttons sit at x 50 and -50; a button that is alone moves to the middle at 0.
    for (const Case& c : std::vector<Case>{{{0.1f, 0.9f}, 1, -1, "Oui", "Non", 50, -50},
                                           {{0.9f, 0.1f}, -1, 1, "OK", "", 0, 0},
                                           {{0.9f, 0.9f}, -1, -1, "", "Non", 0, 0}}) {
        SCOPED_TRACE(c.c1 + "/" + c.c2);
        eng::Object* e = eng::ui::makeButton(canvas, "element", "e", {60, 30})->object().ref().get();
        auto& er = eng::ui::rectOf(*e);
        er.setAnchors(c.anchor, c.anchor);
        // The direction depends on where the element is on the screen, so a frame passes after its
        // anchors change and before the step opens.
        w.frame(0.02);
        std::vector<int> got;
        theevents* ev = t->inittuto(*e, "Regarde", c.c1, c.c2);
        ASSERT_NE(ev, nullptr);
        ev->del.push_back([&](int v) { got.push_back(v); });
        EXPECT_EQ(t->form, "bubble");
        EXPECT_EQ(tuto::tutostat, 1);
        EXPECT_EQ(e->parent(), hl->hider.get()) << "lifted above the dimming";
        EXPECT_EQ(t->thebubble->parent(), e) << "the bubble goes with the element";
        EXPECT_EQ(b->applyscale, eng::vec3(c.fx, c.fy, 1));
        // The text hangs under the flipped image and gets the same flip, and -1 x -1 = 1 makes it
        // readable again.
        EXPECT_EQ(b->_text->transform().localScale(), eng::vec3(c.fx, c.fy, 1)) << "the text reads upright";
        EXPECT_EQ(b->_text->getInChildren<eng::ui::Text>(true)->text(), "Regarde");
        EXPECT_EQ(b->_scale, 0);
        for (auto [slot, cap, x] : {std::tuple{&t->button1, c.c1, c.x1}, std::tuple{&t->button2, c.c2, c.x2}}) {
            EXPECT_EQ((*slot)->activeSelf(), !cap.empty());
            if (cap.empty()) continue;
            EXPECT_EQ(caption(*slot), cap);
            EXPECT_EQ(eng::ui::rectOf(**slot).anchoredPosition(), glm::vec2(x, 100));
            EXPECT_EQ((*slot)->transform().localScale(), eng::vec3(c.fx, c.fy, 1));
        }
        // Grows 0.025 a physics step to full size, keeping its flips.
        for (int i = 0; i < 10; ++i) w.frame(0.02);
        // Ten steps of 0.025 give 0.25; at full size 1 the growth ends after 40 steps. In a case
        // that opens to the left the x scale is -0.25.
        EXPECT_NEAR(b->_scale, 0.25f, 1e-4f);
        EXPECT_NEAR(b->_bubble->transform().localScale().x, 0.25f * c.fx, 1e-4f);
        eng::ui::PointerEventData d;
        e->get<eng::ui::EventTrigger>()->onEvent(eng::ui::EventKind::PointerClick, d);
        if (!c.c1.empty()) t->ongreen();
        // The click arrives first as 100, then the green button as 1, where the case has that
        // button.
        EXPECT_EQ(got, (c.c1.empty() ? std::vector<int>{100} : std::vector<int>{100, 1}));
        t->uninittuto();
        EXPECT_EQ(e->parent(), canvas);
        // The bubble has to be back under its own parent before the element is destroyed below, or
        // it would go with it and the next case would have none.
        EXPECT_EQ(t->thebubble->parent(), home);
        EXPECT_FALSE(b->_bubble->activeSelf());
        EXPECT_FALSE(t->button1->activeSelf() || t->button2->activeSelf());
        EXPECT_EQ(e->get<eng::ui::EventTrigger>(), nullptr);
        w.destroy(e);
    }
}

TEST_F(Tuto, APaletteBubbleGreysTheOtherBlocksUntilItCloses) {
    // The palette is static and shared, so the test works on four blocks of its own and puts the
    // old list back at the end.
    const auto saved = zeravura::iSis;
    zeravura::iSis.assign(4, _iSi{});
    for (std::size_t i = 0; i < 4; ++i) zeravura::iSis[i].id = 0x3000001u + std::uint32_t(i);
    zeravura::iSis[3].dontdraw = 1;  // hidden by the palette itself: stays so
    const float k = t->scale();
    for (int c = 0; c < 4; ++c) zeravura::iSis[1].screenpos[c] = std::array<float, 4>{40, 300, 80, 20}[std::size_t(c)];
    // An id that no palette block carries opens nothing.
    EXPECT_EQ(t->inittuto(0x3009999u, "Ce bloc", "", ""), nullptr);
    t->inittuto("Bonjour", "", "", 0);  // a speaker step stays under a palette bubble
    // Set to 0 so that the 1 found after opening can only come from the step, which asks for a
    // redraw to show the greyed blocks.
    display::pleaseinvalidate = 0;
    ASSERT_NE(t->inittuto(0x3000002u, "Ce bloc", "OK", ""), nullptr);
    EXPECT_EQ(t->form, "palette");
    EXPECT_TRUE(t->speaker->activeSelf());
    EXPECT_EQ(display::pleaseinvalidate, 1);
    // The step marks the blocks it hides with 2, not with the palette's own 1. Closing can then
    // clear its own marks and leave block 3 hidden.
    EXPECT_EQ(zeravura::iSis[0].dontdraw, 2);
    EXPECT_EQ(zeravura::iSis[1].dontdraw, 0);
    EXPECT_EQ(zeravura::iSis[2].dontdraw, 2);
    EXPECT_TRUE(t->thebubble->get<bubble>()->_bubble->activeSelf());
    EXPECT_TRUE(t->button1->activeSelf());
    // At the block's rectangle (window pixels there, canvas units here).
    EXPECT_NEAR(eng::ui::rectOf(*t->thebubble).anchoredPosition().x, 40 / k, 1e-3);
    EXPECT_NEAR(eng::ui::rectOf(*t->thebubble).anchoredPosition().y, -300 / k, 1e-3);
    t->uninittuto();
    EXPECT_EQ(zeravura::iSis[0].dontdraw, 0);
    EXPECT_EQ(zeravura::iSis[2].dontdraw, 0);
    EXPECT_EQ(zeravura::iSis[3].dontdraw, 1);
    zeravura::iSis = saved;
}

TEST_F(Tuto, QuitAsksWhatTheModeNeeds) {
    // Each flag starts at the opposite of what a quit would set, pleaseplayerscratchmode included,
    // so an untouched flag can be told from one that was written.
    auto reset = [] {
        vantormain::pleasequit = vantormain::pleaseseteditmode = vantormain::pleasestopsim = false;
        vantormain::pleaseexitscratch = vantormain::pleaseexitpython = false;
        vantormain::pleaseplayerscratchmode = true;
    };
    reset();
    vantormainmenustate::mode = 1;
    t->inittuto3();
    // Invoked through the button's onClick, which also shows that the engine connected its quit
    // control to onquittuto.
    t->quitbutton->getInChildren<eng::ui::Button>(true)->onClick.invoke();  // the quit control's own way
    EXPECT_TRUE(vantormain::pleasequit);
    EXPECT_TRUE(vantormain::pleaseplayerscratchmode);
    reset();
    vantormainmenustate::mode = 0;
    vantormain::playermode = true;
    vantormain::inscratchedit = true;
    vantormain::inpythonedit = false;
    t->onquittuto();
    EXPECT_FALSE(vantormain::pleasequit);
    EXPECT_FALSE(vantormain::pleaseplayerscratchmode);
    // In player mode quitting returns to editing: stop the run, set edit mode and leave the editor
    // that is open. Only the block editor is open here, so no exit is asked of the Python one.
    EXPECT_TRUE(vantormain::pleaseseteditmode && vantormain::pleasestopsim && vantormain::pleaseexitscratch);
    EXPECT_FALSE(vantormain::pleaseexitpython);
    // The fixture does not reset inscratchedit or the requests, so they are put back here for
    // later tests.
    vantormain::playermode = vantormain::inscratchedit = false;
    reset();
}

TEST_F(Tuto, AClosingRequestClosesAtTheNextFrame) {
    t->inittuto3();
    EXPECT_TRUE(t->interactblocker->activeSelf());
    // tutostat is 0 when closed and 1 when open; writing 2 asks for a close, which the engine
    // carries out in its own frame instead of inside the caller.
    tuto::tutostat = 2;
    w.frame(0.02);
    EXPECT_EQ(tuto::tutostat, 0);
    EXPECT_FALSE(t->interactblocker->activeSelf());
}

TEST_F(Tuto, TheManagersMessagesOpenAtTheNextFrameAndReportTheButton) {
    eng::Object* m = w.create("Manager#1");
    m->add<msystem>()->displayname = "Manager#1";
    m->add<interpretor>();
    // The program waits on tuto.result() between messages. The prefix "happy:" picks the face and
    // is not shown, as the trace below has only "Bravo".
    m->add<ipython>()->prog =
        "import tuto\n"
        "tuto.message(text='happy:Bravo', button1='[FR]Continuer[EN]Continue')\n"
        "while tuto.result() != 1:\n"
        "    pass\n"
        "tuto.message(text='Appuie', mode='menu', menu='play')\n"
        "while tuto.result() != 100:\n"
        "    pass\n"
        "tuto.message(text='')\n";
    m->add<manager>();
    w.frame(0.02);
    simroad::runsim(w);
    // Ten frames give the program time to send its message and the engine time to open it, since
    // the message opens a frame later and not inside the call.
    for (int i = 0; i < 10; ++i) simroad::frame(w, 0.02);
    EXPECT_EQ(t->form, "speaker");
    EXPECT_TRUE(t->happy->activeSelf());
    EXPECT_EQ(caption(t->speakergreenbutton), "Continuer");
    t->ongreen();
    for (int i = 0; i < 10; ++i) simroad::frame(w, 0.02);
    EXPECT_EQ(t->form, "menu");
    eng::ui::PointerEventData d;
    play->get<eng::ui::EventTrigger>()->onEvent(eng::ui::EventKind::PointerClick, d);
    for (int i = 0; i < 10; ++i) simroad::frame(w, 0.02);
    EXPECT_EQ(t->form, "blocker");
    EXPECT_EQ(play->parent(), playbar);
    EXPECT_EQ(m->get<ipython>()->lasterror, "");
    // Each new message closes the open step before its own opens, so "tuto close" stands between
    // every two openings.
    EXPECT_EQ(lines, (std::vector<std::string>{"tuto open speaker Bravo", "tuto event 1", "tuto close",
                                               "tuto open menu Appuie", "tuto event 100", "tuto close",
                                               "tuto open blocker"}));
}

// The bobbing arrow rises 200 units a second from where it started, then jumps back; x and z stay. The run
// starts just before the 32-bit tick wrap, which must not throw the arrow off its path.
TEST_F(Tuto, TheBobbingArrowRisesFromItsStartAndJumpsBackEachSecond) {
    const eng::reflect::Type* type = eng::reflect::Registry::global().find("movearrow");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->kind, eng::reflect::Kind::Component);
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap);
        w.clock().setTickOrigin(0);
        // Puts the tick 300 ms before its largest value. At 20 ms a frame it wraps after 15
        // frames, in the middle of the second step below.
        if (wrap) w.clock().setTickOrigin(INT32_MAX - 300 - w.clock().tickMs());
        eng::Object* a = w.create("bobbing");
        a->transform().setLocalPosition({10, 20, 3});
        a->add<movearrow>();
        struct Step {
            int frames;  // more frames of 20 ms
            float y;
        };
        // At 200 units a second a frame adds 4 units. The first frame sets the start at y 20; 25
        // more give 20 + 100 = 120 and 45 give 200. After 51 frames, 1.02 s, the arrow has jumped
        // back and risen 4, so 24, and ten more make 64.
        for (const Step& s : {Step{1, 20}, Step{25, 120}, Step{20, 200}, Step{6, 24}, Step{10, 64}}) {
            for (int i = 0; i < s.frames; ++i) w.frame(0.02);
            const eng::vec3 p = a->transform().localPosition();
            EXPECT_NEAR(p.y, s.y, 0.5);
            EXPECT_EQ(p.x, 10);
            EXPECT_EQ(p.z, 3);
        }
        w.destroy(a);
        w.frame(0.02);
    }
}

// The engine as an authored canvas stores it: the dimming and the event source are components of their own
// under their stored names, and a canvas built from those names runs a menu step.
TEST_F(Tuto, AnAuthoredEngineCarriesItsDimmingAndEventSourceByName) {
    const auto& reg = eng::reflect::Registry::global();
    // Names of a type's stored fields in registry order, statics and methods left out. An unknown
    // type gives an empty list, so the comparison fails instead of crashing.
    auto fields = [&](const char* type) {
        std::vector<std::string> names;
        if (const eng::reflect::Type* k = reg.find(type))
            for (const auto* m : k->allMembers())
                if (m->field && !m->isStatic) names.push_back(m->name);
        return names;
    };
    // The lists are compared in order, so moving or renaming a field fails here before it breaks a
    // canvas stored under these names.
    EXPECT_EQ(fields("highlightui"), (std::vector<std::string>{"hider", "saveparent", "hiders"}));
    EXPECT_EQ(fields("theevents"), (std::vector<std::string>{"eindex"}));
    // The stored name is "tuto", although the member in the code is spelled Tuto.
    EXPECT_EQ(fields("testscript"), (std::vector<std::string>{"step", "tuto", "o", "o2", "o3", "o4"}));
    const auto tf = fields("tuto");
    const auto at = std::find(tf.begin(), tf.end(), "thehighlight");
    ASSERT_NE(at, tf.end());
    EXPECT_EQ(*(at + 1), "thebubble");
    // The dimming panel belongs to highlightui alone; the engine reaches it through thehighlight.
    EXPECT_EQ(std::find(tf.begin(), tf.end(), "hider"), tf.end());

    // References are given as object names and resolved when the prefab is built. The names differ
    // from the fixture's, so a link to the wrong engine would show.
    auto r = eng::prefab::build(w, R"({"name": "forge2", "components": [
        {"type": "tuto", "thehighlight": "dimming", "arrow": "arrow2", "speaker": "speaker2"},
        {"type": "theevents"}],
      "children": [
        {"name": "dimming", "components": [{"type": "highlightui", "hider": "dim2",
                                            "hiders": ["p0", "p1", "p2", "p3"]}],
         "children": [{"name": "dim2"}, {"name": "p0"}, {"name": "p1"}, {"name": "p2"}, {"name": "p3"}]},
        {"name": "arrow2"}, {"name": "speaker2"}]})");
    ASSERT_TRUE(r) << r.error;
    w.destroy(&t->object());  // the fixture's engine goes: the authored one is the only one
    w.frame(0.02);
    tuto* t2 = r.root()->get<tuto>();
    highlightui* h2 = r.root()->findChild("dimming")->get<highlightui>();
    ASSERT_TRUE(t2 && h2);
    ASSERT_EQ(h2->hiders.size(), 4u);
    theevents* e = t2->inittuto2("play", "Appuie sur Play");
    // The step uses the event source that the prefab already placed on the engine's object instead
    // of adding another.
    ASSERT_EQ(e, r.root()->get<theevents>());
    EXPECT_EQ(play->parent(), h2->hider.get());
    // The old parent is stored in the highlight, and closing reads it to put the button back.
    EXPECT_EQ(h2->saveparent.get(), playbar);
    std::vector<int> got;
    e->del.push_back([&](int v) { got.push_back(v); });
    eng::ui::PointerEventData d;
    play->get<eng::ui::EventTrigger>()->onEvent(eng::ui::EventKind::PointerClick, d);
    EXPECT_EQ(got, std::vector<int>{100});
    t2->uninittuto();
    EXPECT_EQ(play->parent(), playbar);
    EXPECT_TRUE(e->del.empty());
}

// The click entry a step adds goes at close, and only it: an element's own click handler stays.
TEST_F(Tuto, ClosingAStepRemovesOnlyItsOwnClickEntry) {
    int own = 0;
    // Added before the step opens, so it takes entry 0 and the step's own entry comes after it.
    play->add<eng::ui::EventTrigger>()->add(eng::ui::EventKind::PointerClick).addListener([&](eng::ui::PointerEventData&) { ++own; });
    std::vector<int> got;
    theevents* e = t->inittuto2("play", "Appuie sur Play");
    ASSERT_NE(e, nullptr);
    e->del.push_back([&](int v) { got.push_back(v); });
    auto* trig = play->get<eng::ui::EventTrigger>();
    ASSERT_EQ(trig->triggers.size(), 2u);
    // eindex remembers which entry the step added. Closing removes that one, and a wrong index
    // would delete the button's own handler.
    EXPECT_EQ(e->eindex, 1);
    eng::ui::PointerEventData d;
    trig->onEvent(eng::ui::EventKind::PointerClick, d);
    EXPECT_EQ(got, std::vector<int>{100});
    t->uninittuto();
    // The component stays this time, because it was there before the step and still holds an
    // entry.
    ASSERT_EQ(play->get<eng::ui::EventTrigger>(), trig);
    EXPECT_EQ(trig->triggers.size(), 1u);
    trig->onEvent(eng::ui::EventKind::PointerClick, d);
    // Both clicks reached the own handler, one during the step and one after it, while the step's
    // handler saw only the first.
    EXPECT_EQ(own, 2);
    EXPECT_EQ(got, std::vector<int>{100});
}

// The demonstration chain: its control starts it, each OK opens the next bubble on its element, then it
// ends; a click on the element itself (100) moves nothing.
TEST_F(Tuto, TheDemonstrationChainWalksItsThreeBubbles) {
    eng::Object* canvas = playbar->parent();
    auto element = [&](const char* name) { return eng::ui::makeButton(canvas, name, name, {60, 30})->object().ref(); };
    eng::Object* o = element("next").get();
    auto* ts = w.create("demo")->add<testscript>();
    ts->Tuto = eng::Ref<tuto>(t);
    ts->o = o->ref();
    ts->o2 = element("two");
    ts->o3 = element("three");
    ts->o4 = element("four");
    // The demonstration needs a frame in the world before its control is pressed, since the click
    // below must already find its handler.
    w.frame(0.02);
    o->get<eng::ui::Button>()->onClick.invoke();
    struct Step {
        eng::Object* on;
        const char* text;
    };
    for (const Step& s : {Step{ts->o2.get(), "Pressez Stop pour continuer"}, Step{ts->o3.get(), "Puis..."},
                          Step{ts->o4.get(), "Et enfin"}}) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(t->form, "bubble");
        EXPECT_EQ(t->lasto.get(), s.on);
        EXPECT_EQ(t->thebubble->get<bubble>()->_text->getInChildren<eng::ui::Text>(true)->text(), s.text);
        EXPECT_EQ(caption(t->button1), "OK");
        eng::ui::PointerEventData d;
        s.on->get<eng::ui::EventTrigger>()->onEvent(eng::ui::EventKind::PointerClick, d);
        EXPECT_EQ(t->lasto.get(), s.on) << "a click on the element is no OK";
        // The loop goes on without a frame, so OK has to close this bubble and open the next
        // within the same call.
        t->ongreen();
    }
    EXPECT_EQ(t->form, "");
    EXPECT_EQ(tuto::tutostat, 0);
    // The step counter has gone up once for each OK, and the third one closes the last bubble
    // without opening another.
    EXPECT_EQ(ts->step, 3);
}

}  // namespace
