// Hover tooltips: where the tip goes on the screen, the highlight's fade, the tip after half a second,
// and a mouse button held on entering.
#include <gtest/gtest.h>

#include "components/subbasicbody.h"
#include "core/highlightandtooltip.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/texture.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"
#include "engine/ui/drawlist.h"
#include "engine/widgets/dialoglayer.h"
#include "engine/ui/graphic.h"
#include "localisation/language.h"

namespace {

TEST(Tooltip, PositionsOnAFullHdScreen) {
    struct Case {
        float px, py, x, y;
    } cases[] = {{1900, 50, 1820, 200}, {10, 1070, 110, 970}, {960, 540, 1060, 440}};
    for (auto c : cases) {
        auto p = highlightandtooltip::tipposition(c.px, c.py, 200, 40, 1920, 1080);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.px << "," << c.py;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.px << "," << c.py;
    }
    EXPECT_FLOAT_EQ(highlightandtooltip::alphaat(0.25), 32 / 255.0f);
    EXPECT_FLOAT_EQ(highlightandtooltip::alphaat(0.49), 62 / 255.0f);
    EXPECT_FLOAT_EQ(highlightandtooltip::alphaat(0.5), 64 / 255.0f);
}

TEST(Tooltip, FadesInThenShowsTheTranslatedTip) {
    eng::World w;
    w.makeCurrent();
    auto& input = w.service<eng::Input>();
    language::newlang = "en";
    auto& canvas = eng::ui::makeScreenCanvas(w, "Canvas");
    auto* label = eng::ui::makeText(&canvas.object(), "tip", "", {200, 40});
    auto* b = eng::ui::makeButton(&canvas.object(), "b", "b", {40, 40});
    auto* h = b->object().add<highlightandtooltip>();
    h->tooltip = "Annuler";
    h->tooltiptext = eng::Ref<eng::ui::Text>(label);
    h->highlight = eng::Ref<eng::ui::Image>(b->object().get<eng::ui::Image>());
    w.frame(0.02);
    EXPECT_FALSE(label->enabled());
    h->enter(960, 540, 1920, 1080);
    EXPECT_TRUE(h->over);
    for (int i = 0; i < 30; ++i) w.frame(0.02);  // 0.6 s
    EXPECT_TRUE(h->oversinceawhile);
    EXPECT_TRUE(label->enabled());
    EXPECT_EQ(label->text(), "Cancel");
    EXPECT_NEAR(h->highlight->color.a, 64 / 255.0f, 1e-6);
    h->leave();
    EXPECT_FALSE(label->enabled());
    EXPECT_EQ(h->highlight->color.a, 0);
    // A button held on entering: nothing.
    input.injectMouseButton(0, true);
    w.frame(0.02);
    h->enter(960, 540, 1920, 1080);
    EXPECT_FALSE(h->over);
    input.injectMouseButton(0, false);
    language::newlang = "fr";
}

}  // namespace

namespace {

// The toolbar's buttons get their tips through one shared label on top of the canvas; the real pointer
// (injected) brings the tip of the button it rests on, in the current language.
TEST(Tooltip, ToolbarButtonsShareOneTipLabelAndShowTheirOwnTip) {
    eng::World w;
    w.makeCurrent();
    auto& input = w.service<eng::Input>();
    language::newlang = "en";
    auto& canvas = eng::ui::makeScreenCanvas(w, "Canvas");
    auto* bar = eng::ui::makePanel(&canvas.object(), "toolbar", {400, 44});
    auto* run = eng::ui::makeButton(&bar->object(), "Run", "Run", {84, 34});
    eng::ui::rectOf(run->object()).setAnchoredPosition({-100, 0});
    auto* add = eng::ui::makeButton(&bar->object(), "Library", "Objects", {84, 34});
    eng::ui::rectOf(add->object()).setAnchoredPosition({100, 0});
    highlightandtooltip::attach(canvas.object(), {{&run->object(), "Lance la simulation"},
                                                  {nullptr, "Stoppe la simulation"},
                                                  {&add->object(), "Ajoute un objet à la scène"}});
    // The tip is drawn over everything, dialogs and drop-down lists included: a canvas of its own, after
    // every other one.
    eng::Object* tipcanvas = w.find("tooltipcanvas");
    ASSERT_TRUE(tipcanvas);
    eng::Object* tipobj = tipcanvas->findChild("tooltiptext");
    ASSERT_TRUE(tipobj);
    auto* tc = tipcanvas->get<eng::ui::Canvas>();
    ASSERT_TRUE(tc);
    EXPECT_GT(tc->sortingOrder, eng::widgets::dialogSortingOrder);
    EXPECT_GT(tc->sortingOrder, 30000) << "above an open drop-down list";
    auto* tip = tipobj->get<eng::ui::Text>();
    auto* hr = run->object().get<highlightandtooltip>();
    auto* ha = add->object().get<highlightandtooltip>();
    ASSERT_TRUE(hr && ha);
    EXPECT_EQ(hr->tooltiptext.get(), tip);
    EXPECT_EQ(ha->tooltiptext.get(), tip);
    ASSERT_TRUE(hr->highlight.get());
    EXPECT_NE(hr->highlight.get(), ha->highlight.get());
    EXPECT_FALSE(hr->highlight->raycastTarget) << "the highlight does not take the button's clicks";
    w.frame(0.02);
    auto centre = [](eng::Object& o) {
        const glm::vec4 r = eng::ui::rectOf(o).screenRect();
        return glm::vec2(r.x + r.z / 2, r.y + r.w / 2);
    };
    auto rest = [&](eng::Object& o) {
        input.injectMouseMove(centre(o));
        for (int i = 0; i < 30; ++i) w.frame(0.02);
    };
    rest(add->object());
    EXPECT_TRUE(ha->oversinceawhile);
    EXPECT_FALSE(hr->over);
    EXPECT_TRUE(tip->enabled());
    EXPECT_EQ(tip->text(), "Add an object to the scene");
    // The tip is read on a box of its own: the quads under its glyphs cover the text.
    {
        const auto& list = w.service<eng::ui::UiSystem>().buildDrawList();
        glm::vec4 box{1e9f, 1e9f, -1e9f, -1e9f}, glyphs{1e9f, 1e9f, -1e9f, -1e9f};
        bool textseen = false;
        for (const auto& d : list.commands) {
            if (d.owner != tipobj) continue;
            const glm::vec4 b = d.bounds();
            glm::vec4& u = d.kind == eng::ui::DrawCommand::Glyphs ? glyphs : box;
            if (d.kind == eng::ui::DrawCommand::Glyphs) textseen = true;
            else if (textseen) continue;  // only what is drawn before the text is under it
            u = {std::min(u.x, b.x), std::min(u.y, b.y), std::max(u.z, b.z), std::max(u.w, b.w)};
        }
        ASSERT_TRUE(textseen);
        EXPECT_LE(box.x, glyphs.x);
        EXPECT_LE(box.y, glyphs.y);
        EXPECT_GE(box.z, glyphs.z);
        EXPECT_GE(box.w, glyphs.w);
    }
    EXPECT_NEAR(ha->highlight->color.a, 64 / 255.0f, 1e-6);
    rest(run->object());
    EXPECT_FALSE(ha->over);
    EXPECT_EQ(ha->highlight->color.a, 0);
    EXPECT_TRUE(hr->oversinceawhile);
    EXPECT_EQ(tip->text(), "Starts the simulation");
    // A press during the hover takes the tip away.
    input.injectMouseButton(0, true);
    w.frame(0.02);
    w.frame(0.02);
    EXPECT_FALSE(tip->enabled());
    input.injectMouseButton(0, false);
    language::newlang = "fr";
}

}  // namespace

namespace {

// The thumbnail view shows the edited device's thumbnail when there is one, else keeps its picture.
TEST(Thumbnail, ShowsTheDevicesThumbnailWhenThereIsOne) {
    eng::World w;
    w.makeCurrent();
    auto& canvas = eng::ui::makeScreenCanvas(w, "Canvas");
    auto* o = eng::ui::makeElement(&canvas.object(), "vignette", {100, 100});
    auto* ri = o->add<eng::ui::RawImage>();
    auto own = std::make_shared<eng::Texture2D>(4, 4);
    ri->texture = own;
    subbasicbody::vignette.reset();
    o->add<managevignette>()->RI = eng::Ref<eng::ui::RawImage>(ri);
    w.frame(0.02);
    EXPECT_EQ(ri->texture, own);
    subbasicbody::vignette = std::make_shared<eng::Texture2D>(100, 100);
    o->get<managevignette>()->refresh();
    EXPECT_EQ(ri->texture, subbasicbody::vignette);
    subbasicbody::vignette.reset();
}

}  // namespace

#include "robots/manager/help.h"

namespace {

// The scene editor's introduction: its second panel brings the arrow to the main-menu button and that
// button's tip as a resting pointer would (a real hover is ignored meanwhile); once it ends, by its last
// Continue or by Stop, real hovers bring tips again and the arrow is gone.
TEST(Tooltip, TheHelpIntroductionShowsTheMainMenuTipThenGivesTheTipsBack) {
    for (bool byStop : {false, true}) {
        eng::World w;
        w.makeCurrent();
        language::newlang = "fr";
        auto& canvas = eng::ui::makeScreenCanvas(w, "Canvas");
        auto* label = eng::ui::makeText(&canvas.object(), "tip", "", {200, 40});
        auto tipped = [&](const char* name, const char* tip) {
            auto* b = eng::ui::makeButton(&canvas.object(), name, name, {40, 40});
            auto* h = b->object().add<highlightandtooltip>();
            h->tooltip = tip;
            h->tooltiptext = eng::Ref<eng::ui::Text>(label);
            return h;
        };
        highlightandtooltip* quit = tipped("Quit", "Retourne au menu principal");
        highlightandtooltip* run = tipped("Run", "Lance la simulation");
        eng::ui::rectOf(quit->object()).setAnchoredPosition({300, 200});
        eng::Object* o = w.create("help");
        auto* hp = o->add<help>();
        hp->helpbuttonobj = eng::ui::makeButton(&canvas.object(), "Help", "?", {40, 40})->object().ref();
        hp->sceneeditormainmenubutton = quit->object().ref();
        hp->simulatetooltip = [quit](bool on, eng::vec3 at) {
            quit->simulateon = on;
            if (on) highlightandtooltip::simulationpos = at;
        };
        for (int i = 0; i < 3; ++i) hp->tutopanel.push_back(eng::ui::makePanel(&canvas.object(), "p" + std::to_string(i), {100, 50})->object().ref());
        hp->tutoarrow = eng::ui::makeElement(&canvas.object(), "arrow", {20, 40})->ref();
        w.frame(0.02);
        EXPECT_TRUE(hp->helpbuttonobj->activeSelf());
        EXPECT_FALSE(hp->tutopanel[0]->activeSelf());
        hp->starttuto();
        EXPECT_EQ(help::tutomode, 1);
        EXPECT_TRUE(hp->tutopanel[0]->activeSelf());
        EXPECT_FALSE(hp->helpbuttonobj->activeSelf());
        hp->continuetuto();
        EXPECT_EQ(help::tutophase, 1);
        EXPECT_FALSE(hp->tutopanel[0]->activeSelf());
        EXPECT_TRUE(hp->tutopanel[1]->activeSelf());
        EXPECT_TRUE(hp->tutoarrow->activeSelf());
        // The arrow takes five seconds to the button; its tip shows half a second after.
        for (int i = 0; i < 250; ++i) w.frame(0.02);
        EXPECT_TRUE(hp->pleasemovearrow);
        for (int i = 0; i < 60; ++i) w.frame(0.02);
        EXPECT_FALSE(hp->pleasemovearrow);
        const eng::vec3 at = hp->tutoarrow->transform().position(), to = quit->object().transform().position();
        EXPECT_NEAR(at.x, to.x, 3);
        EXPECT_NEAR(at.y, to.y, 3);
        EXPECT_TRUE(highlightandtooltip::simulate);
        EXPECT_TRUE(quit->over);
        EXPECT_TRUE(label->enabled());
        EXPECT_EQ(label->text(), "Retourne au menu principal");
        run->enter(100, 100, 1280, 800);
        EXPECT_FALSE(run->over);  // the simulated pointer holds the tip
        if (byStop) {
            hp->stoptuto();
        } else {
            hp->continuetuto();
            EXPECT_TRUE(hp->tutopanel[2]->activeSelf());
            hp->continuetuto();  // past the last panel
        }
        EXPECT_EQ(help::tutomode, 0);
        for (auto& p : hp->tutopanel) EXPECT_FALSE(p->activeSelf());
        EXPECT_TRUE(hp->helpbuttonobj->activeSelf());
        EXPECT_FALSE(hp->tutoarrow->activeSelf());
        w.frame(0.02);
        EXPECT_FALSE(quit->over);
        run->enter(100, 100, 1280, 800);
        EXPECT_TRUE(run->over) << (byStop ? "after Stop" : "after the last panel");
    }
}

}  // namespace
