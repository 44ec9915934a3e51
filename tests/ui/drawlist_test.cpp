// What the interface draws, read from the null backend's draw list.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/io/files.h"
#include "engine/render/texture.h"
#include "engine/ui/overlay.h"
#include "engine/ui/panelanimator.h"
#include "tests/ui/uitest.h"

using namespace eng;
using namespace eng::ui;

namespace {
// Returns the first command in draw order whose owner has this name and whose kind matches, or
// null. Commands without an owner are skipped. The pointer leads into l.commands, so look the
// command up again after the list is rebuilt.
const DrawCommand* find(const DrawList& l, const std::string& owner, DrawCommand::Kind k) {
    for (auto& c : l.commands)
        if (c.owner && c.owner->name() == owner && c.kind == k) return &c;
    return nullptr;
}
}  // namespace

TEST(DrawList, HierarchyOrderTextsClipsAndSorting) {
    UiWorld u(1024, 1024);
    auto* back = makePanel(&u.root(), "Back", {400, 400}, Color{1, 0, 0, 1});
    auto* b = makeButton(&u.root(), "Button", "Press", {120, 40});
    // Held by reference on purpose: the later builds in this test drop their return value and read
    // l again, which relies on the system refilling one and the same list.
    const auto& l = u.w.service<UiSystem>().buildDrawList();
    // Later siblings draw on top.
    auto idx = [&](const std::string& n) {
        // Gives the position of the first command owned by that name, so a larger index means
        // drawn later and therefore on top. Because l is captured by reference, the same lambda
        // serves after each rebuild.
        for (std::size_t i = 0; i < l.commands.size(); ++i)
            if (l.commands[i].owner && l.commands[i].owner->name() == n) return int(i);
        return -1;
    };
    EXPECT_LT(idx("Back"), idx("Button"));
    // The label is a child object of its own, named "Text", so its glyphs are not found under
    // "Button".
    const DrawCommand* t = find(l, "Text", DrawCommand::Glyphs);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, "Press");
    EXPECT_EQ(t->glyphs.size(), 5u);
    // Glyphs sit inside the button.
    glm::vec4 br = rectOf(b->object()).screenRect();
    // The two vectors have different layouts: screenRect() is x, y, width, height, while bounds()
    // is min x, min y, max x, max y. That is why the right and top limits below are sums such as
    // br.x + br.z.
    glm::vec4 gb = t->bounds();
    EXPECT_GE(gb.x, br.x);
    EXPECT_LE(gb.z, br.x + br.z);
    EXPECT_GE(gb.y, br.y);
    EXPECT_LE(gb.w, br.y + br.w);
    const DrawCommand* q = find(l, "Back", DrawCommand::Quad);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->color.r, 255);
    // At 1024 x 1024 one canvas unit is one pixel, so the centred 400-unit panel starts at 512 -
    // 200 = 312 and ends at 712. Corner 0 is the lower left and corner 2 the one diagonally
    // opposite.
    EXPECT_NEAR(q->corners[0].x, 312, 1e-3f);
    EXPECT_NEAR(q->corners[2].y, 712, 1e-3f);

    // A nested canvas with override sorting draws after the rest.
    auto* top = makePanel(&back->object(), "Top", {10, 10});
    // As a child of Back, the panel would otherwise be drawn before the later sibling Button and
    // its text. Only the overriding canvas can move it behind them in the list.
    auto* c = top->object().add<Canvas>();
    c->overrideSorting = true;
    c->sortingOrder = 5;
    u.w.service<UiSystem>().buildDrawList();
    EXPECT_GT(idx("Top"), idx("Text"));
    // Masks clip the subtree.
    back->object().add<RectMask2D>();
    u.w.service<UiSystem>().buildDrawList();
    // The clip is stored as min x, min y, max x, max y, here Back's own rectangle. It has to reach
    // Top even though Top now sorts on a canvas of its own.
    EXPECT_EQ(find(l, "Top", DrawCommand::Quad)->clip, glm::vec4(312, 312, 712, 712));
    // Canvas group alpha multiplies.
    auto* g = back->object().add<CanvasGroup>();
    g->alpha = 0.5f;
    u.w.service<UiSystem>().buildDrawList();
    // The panel's alpha 1 times the group's 0.5 is 127.5 in bytes, which ends up as 128.
    EXPECT_EQ(find(l, "Back", DrawCommand::Quad)->color.a, 128);
}

TEST(DrawList, SlicedImageKeepsItsCornersAndFilledImageShrinks) {
    UiWorld u(1024, 1024);
    auto tex = std::make_shared<Texture2D>(32, 32);
    auto sp = Sprite::fromTexture(tex, "frame");
    // Eight pixels on each side of a 32-pixel texture leave a 16-pixel middle, the part that
    // stretches.
    sp->border = {8, 8, 8, 8};
    auto* img = makePanel(&u.root(), "Sliced", {300, 100});
    img->sprite = sp;
    img->type = Image::Type::Sliced;
    const auto& l = u.w.service<UiSystem>().buildDrawList();
    // These pointers stay good only until the next build, so the filled case further down walks
    // the list afresh instead of reusing them.
    std::vector<const DrawCommand*> quads;
    for (auto& c : l.commands)
        if (c.owner == &img->object()) quads.push_back(&c);
    // Two borders per axis cut the rectangle into three columns and three rows, one quad for each
    // cell. Index 0 is the bottom-left corner and index 4 the centre.
    ASSERT_EQ(quads.size(), 9u);
    // Bottom-left corner: 8 x 8 on screen, its UVs the sprite's corner.
    EXPECT_NEAR(quads[0]->corners[2].x - quads[0]->corners[0].x, 8, 1e-3f);
    EXPECT_NEAR(quads[0]->corners[2].y - quads[0]->corners[0].y, 8, 1e-3f);
    // The corner ends 8 pixels into a 32-pixel texture, so its right-hand texture coordinate is 8
    // / 32 = 0.25.
    EXPECT_NEAR(quads[0]->uv.z, 0.25f, 1e-6f);
    // The centre takes what the two fixed 8-pixel columns leave: 300 - 16 = 284.
    EXPECT_NEAR(quads[4]->corners[2].x - quads[4]->corners[0].x, 300 - 16, 1e-3f);
    img->type = Image::Type::Filled;
    img->setFillAmount(0.25f);
    u.w.service<UiSystem>().buildDrawList();
    for (auto& c : l.commands) {
        if (c.owner == &img->object()) {
            // Corners 0 and 3 are the two ends of the bottom edge. A quarter of 300 is 75, and the
            // width shrinks although the sprite still has its borders.
            EXPECT_NEAR(c.corners[3].x - c.corners[0].x, 75, 1e-3f);
        }
    }
    // NaN compares false with every number, so a clamp made of plain comparisons can let it
    // through. The setter has to turn it into 0 before it gets into the geometry.
    img->setFillAmount(std::nanf(""));
    EXPECT_EQ(img->fillAmount, 0);
}

TEST(DrawList, BrokenSpriteFileGivesNoSpriteAndALogLine) {
    std::string dir = ::testing::TempDir() + "/vantor-sprites-data";
    // The file has the right name and extension but no PNG signature, so the lookup gets as far as
    // decoding and fails there. With -p the directory may be left over from an earlier run.
    std::string cmd = "mkdir -p '" + dir + "/sprites' && printf 'not a png' > '" + dir + "/sprites/broken.png'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The data path is global state. It is saved here and put back at the end so that other tests
    // in the same process still find the shipped sprites.
    std::string keep = eng::files::shippedDataPath();
    eng::files::setShippedDataPath(dir);
    // Cleared so that the match on "broken.png" can only come from the lookup that follows.
    Log::clear();
    EXPECT_EQ(Sprites::find("broken"), nullptr);
    EXPECT_TRUE(Log::contains("broken.png"));
    // A name that climbs out of the sprites folder gives null just as an absent file does.
    EXPECT_EQ(Sprites::find("../etc/passwd"), nullptr);
    EXPECT_EQ(Sprites::find("missing"), nullptr);
    eng::files::setShippedDataPath(keep);
}

namespace {
// The frame-time line of a screen: upper left, size H / 100, in a rect (0, 0, W, H / 50).
class FrameTime : public eng::ui::OverlayGui {
public:
    // Raised as the last step of onGui, so a value of 1 means that the whole body ran exactly
    // once, without an exception part way.
    int drawn = 0;
    void onGui(Gui& g) override {
        GuiStyle s;
        int H = g.screenSize().y, W = g.screenSize().x;
        // Integer division: a height of 1080 gives font size 10 and, below, a strip 1080 / 50 = 21
        // pixels high.
        s.fontSize = H / 100;
        s.textColor = Color{1, 1, 0, 1};
        g.label({0, 0, float(W), float(H / 50)}, "16.7 ms (60 fps)", s);
        g.contentColor = Color{1, 1, 1, 1};
        g.box({100, 200, 100, 30}, "box", Gui::defaultBox());
        ++drawn;
    }
};
// Fails on each call, to show that an exception from one overlay is caught and logged without
// costing its neighbours their turn.
class Throws : public eng::ui::OverlayGui {
public:
    void onGui(Gui&) override { throw std::runtime_error("bad label"); }
};
}  // namespace

TEST(Overlay, LabelsInPixelsFromTheTopLeftAndAFailureSkipsOnlyItsOwner) {
    UiWorld u(1920, 1080);
    Object* o = u.w.create("Overlay");
    // Both overlays sit on the same object, the failing one added first. FrameTime must still be
    // drawn, so the failure has to be contained per component, not per object.
    o->add<Throws>();
    auto* ft = o->add<FrameTime>();
    const auto& l = u.w.service<UiSystem>().buildDrawList();
    EXPECT_EQ(ft->drawn, 1);
    const DrawCommand* label = nullptr;
    for (auto& c : l.commands)
        if (c.kind == DrawCommand::Glyphs && c.text == "16.7 ms (60 fps)") label = &c;
    ASSERT_NE(label, nullptr);
    glm::vec4 b = label->bounds();
    // Gui rectangles count y downwards from the top, while draw commands count it upwards from the
    // bottom. The 21-pixel strip is therefore 1059 to 1080 here, with one pixel of slack for the
    // glyph edges.
    EXPECT_GE(b.y, 1080 - 21 - 1);  // inside the top 21 pixels
    EXPECT_LE(b.w, 1080);
    EXPECT_LT(b.x, 10);
    // The style's yellow has no blue, so a zero here shows that the style's text colour reached
    // the glyphs.
    EXPECT_EQ(label->glyphs[0].color.b, 0);
    // The box: its background quad at (100, 200) from the top left.
    bool box = false;
    // The box starts 200 below the top and is 30 high, so its lower edge is 230 down, at y = 1080
    // - 230 = 850. Corner 0 is that lower left point.
    for (auto& c : l.commands)
        if (c.kind == DrawCommand::Quad && c.texture && c.corners[0] == glm::vec2(100, 1080 - 230)) box = true;
    EXPECT_TRUE(box);
    EXPECT_TRUE(Log::contains("bad label"));
}

TEST(PanelAnimatorTest, ShowsOnResetHidesOnTheBoolAndStopsAtTheClipsEnd) {
    UiWorld u;
    auto* p = makePanel(&u.root(), "Keyboard", {300, 100});
    auto* a = p->object().add<eng::ui::PanelAnimator>();
    using A = eng::ui::PanelAnimator;
    // Each key starts with its time in seconds and the panel's anchored position. Show rises from
    // -400 to -200 in half a second, Shown holds -200 with a single key, and Hide runs the way
    // back.
    A::Clip show{"Show", {{0, {0, -400}, 1, 1}, {0.5f, {0, -200}, 1, 1}}, false, true, false, false};
    A::Clip shown{"Shown", {{0, {0, -200}, 1, 1}}, true, true, false, false};
    A::Clip hide{"Hide", {{0, {0, -200}, 1, 1}, {0.5f, {0, -400}, 1, 1}}, false, true, false, false};
    a->states = {show, shown, hide};
    // States are named by their index in the list above, so reordering them breaks the
    // transitions. The first is taken when Show has played out, with no bool set; the second waits
    // for Hide to become true.
    a->transitions = {{0, 1, "", true}, {1, 2, "Hide", true}};
    a->reset();
    u.frame(15);  // a quarter second
    // Halfway through the half-second clip the panel is halfway between -400 and -200. One frame
    // moves it 200 / 30, about 6.7 units, so a tolerance of 8 allows for being one frame off.
    EXPECT_NEAR(p->rectTransform().anchoredPosition().y, -300, 8);
    // Now 45 frames in, or 0.75 s: past the end of Show, so the animator must have moved on to
    // Shown.
    u.frame(30);
    EXPECT_EQ(a->currentState(), 1);
    EXPECT_NEAR(p->rectTransform().anchoredPosition().y, -200, 1e-3f);
    a->setBool("Hide", true);
    // A full second is twice the length of Hide. The panel must rest on the last key and neither
    // loop nor overshoot.
    u.frame(60);
    EXPECT_EQ(a->currentState(), 2);
    EXPECT_NEAR(p->rectTransform().anchoredPosition().y, -400, 1e-3f);
    a->reset();
    // The bool has to be cleared along with the state; left true, it would send the panel from
    // Shown straight into Hide after the next Show.
    EXPECT_FALSE(a->getBool("Hide"));
    EXPECT_EQ(a->currentState(), 0);
}

TEST(Reflection, InstantiateClonesControlsWithTheirReferencesInsideTheCopy) {
    UiWorld u;
    auto* f = makeInputField(&u.root(), "Field", {200, 30}, "hint");
    f->characterLimit = 7;
    f->setText("abc");
    auto* d = makeDropdown(&u.root(), "Dropdown", {200, 24}, {"x", "y"});
    d->setValue(1);
    Object* fc = u.w.instantiate(f->object(), &u.root());
    auto* f2 = fc->get<InputField>();
    ASSERT_NE(f2, nullptr);
    EXPECT_EQ(f2->text(), "abc");
    EXPECT_EQ(f2->characterLimit, 7);
    ASSERT_NE(f2->textComponent, nullptr);
    // Addresses are compared, not names: both fields have a child called "Text", and a reference
    // still aimed at the original would make typing in the copy change the wrong label.
    EXPECT_EQ(&f2->textComponent->object(), fc->findChild("Text"));  // the copy's own label
    EXPECT_TRUE(f2->textComponent->showsUserInput());
    EXPECT_EQ(rectOf(*fc).sizeDelta(), glm::vec2(200, 30));
    Object* dc = u.w.instantiate(d->object(), &u.root());
    auto* d2 = dc->get<Dropdown>();
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(d2->value(), 1);
    EXPECT_EQ(d2->options.size(), 2u);
    EXPECT_EQ(&d2->captionText->object(), dc->findChild("Label"));
    // Opening the list on the copy builds its objects under the copy, so the walk over the whole
    // root at the end covers them too, next to the originals and the clones.
    d2->show();
    ASSERT_NE(dc->findPath("Dropdown List/Viewport/Content"), nullptr);
    EXPECT_EQ(dc->findPath("Dropdown List/Viewport/Content")->childCount(), 3);
    // Every interface component has its registered type.
    for (auto* c : u.root().getAllInChildren<Component>(true))
        EXPECT_NE(c->reflectType(), nullptr) << c->object().name();
}

namespace {
// Target for authored events, which find their methods by name. It counts the calls without an
// argument and keeps the last value passed to the one that takes an int.
class Counter : public Component {
public:
    // chosen starts at -1, which is no option index, so a call with option 0 could be told from no
    // call.
    int presses = 0, chosen = -1;
    void pressed() { ++presses; }
    void chose(int v) { chosen = v; }
    const reflect::Type* reflectType() const override;
};
const reflect::Type* Counter::reflectType() const {
    // The initialiser of a function-local static runs once, on the first call: it registers the
    // type and then fetches the stored entry. Until someone calls reflectType(), the registry does
    // not know this type from here.
    static const reflect::Type* t = [] {
        reflect::define<Counter>("test.Counter", reflect::Kind::Component, "tests")
            .base<Component>()
            .component()
            .method("pressed", &Counter::pressed)
            .method("chose", &Counter::chose);
        return reflect::Registry::global().of<Counter>();
    }();
    return t;
}
}  // namespace

TEST(Reflection, AuthoredEventEntriesRunFirstThroughTheRegistryAndAreCloned) {
    UiWorld u;
    auto* counter = u.w.create("Target")->add<Counter>();
    // Called for its side effect: it makes sure the type is registered before an event looks up
    // "pressed" by name.
    counter->reflectType();
    auto* b = makeButton(&u.root(), "Button", "B", {100, 30});
    std::vector<std::string> order;
    b->onClick.authored.push_back({Ref<Component>(counter), "pressed", {}});
    // Records what the listener sees when it runs. If presses is already 1, the authored entry
    // went first. The lambda holds references to locals, so the button must not be clicked after
    // the test's scope ends.
    b->onClick.addListener([&] { order.push_back(counter->presses == 1 ? "code after authored" : "code first"); });
    u.click(b->object());
    EXPECT_EQ(counter->presses, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"code after authored"}));
    // The clone keeps the authored entry, not the code listener.
    Object* copy = u.w.instantiate(b->object(), &u.root());
    // The clone starts on the same spot as the original. Moving it 200 units, well beyond the
    // button's height of 30, makes the click land on the clone alone.
    rectOf(*copy).setAnchoredPosition({0, 200});
    u.click(*copy);
    EXPECT_EQ(counter->presses, 2);
    // Had the code listener been cloned, this second click would have added another entry.
    EXPECT_EQ(order.size(), 1u);
    // Arguments reach methods that take them; an unknown method is a log line.
    auto* d = makeDropdown(&u.root(), "Dropdown", {100, 24}, {"a", "b", "c"});
    // The entry carries no argument of its own, so the 2 that arrives in chose() is the value the
    // event itself passes on.
    d->onValueChanged.authored.push_back({Ref<Component>(counter), "chose", {}});
    d->onValueChanged.authored.push_back({Ref<Component>(counter), "noSuchMethod", {}});
    Log::clear();
    d->setValue(2);
    EXPECT_EQ(counter->chosen, 2);
    EXPECT_TRUE(Log::contains("noSuchMethod"));
}

TEST(Reflection, AuthoredEntriesAimingInsideACopiedTemplateCallTheCopy) {
    UiWorld u;
    auto* outside = u.w.create("Outside")->add<Counter>();
    auto* row = makePanel(&u.root(), "Row", {200, 40});
    // Creation order matters: the counter becomes child 0 and the button child 1, and the copy is
    // addressed by those indices below.
    auto* inner = u.w.create("Counter", &row->object())->add<Counter>();
    auto* b = makeButton(&row->object(), "Button", "B", {100, 30});
    b->onClick.authored.push_back({Ref<Component>(inner), "pressed", {}});
    // The second target lies outside the row. Cloning must redirect the first reference to the
    // copied counter and leave this one as it is.
    b->onClick.authored.push_back({Ref<Component>(outside), "pressed", {}});
    Object* copy = u.w.instantiate(row->object(), &u.root());
    rectOf(*copy).setAnchoredPosition({0, 200});
    auto* copyCounter = copy->child(0)->get<Counter>();
    ASSERT_NE(copyCounter, nullptr);
    u.click(*copy->child(1));
    EXPECT_EQ(copyCounter->presses, 1);  // the copy's own counter
    EXPECT_EQ(inner->presses, 0);
    EXPECT_EQ(outside->presses, 1);      // a target outside the template stays shared
    // Clicking the original checks the other direction: its entry must still aim at its own
    // counter after the cloning.
    u.click(b->object());
    EXPECT_EQ(inner->presses, 1);
    EXPECT_EQ(copyCounter->presses, 1);
}

TEST(DrawList, RadialFillsCoverTheirShareOfTheRectangle) {
    UiWorld u(400, 400);
    // With constant pixel size one unit is one pixel, so the 100 x 100 panel covers exactly 10000
    // pixels.
    u.canvas->object().get<CanvasScaler>()->mode = CanvasScaler::Mode::ConstantPixelSize;
    auto& ui = u.w.service<UiSystem>();
    ui.compositeHeadless = true;
    auto* img = makePanel(&u.root(), "Dial", {100, 100}, Color{1, 0, 0, 1});
    img->type = Image::Type::Filled;
    auto covered = [&] {
        // The fill settings only show in the composite after a frame has run, so the count starts
        // with one.
        u.frame();
        int n = 0;
        // Only fully red pixels count; one blended along a slanted edge would not, which the 2%
        // tolerance below can absorb.
        for (auto& p : ui.composite()) n += p.r == 255;
        return n;
    };
    struct Case {
        Image::FillMethod method;
        float amount;
        bool origin, clockwise;
        glm::vec2 inked, blank;  // screen points
    };
    // The rectangle spans 150..250 on both axes.
    const Case cases[] = {
        {Image::FillMethod::Radial360, 0.25f, false, false, {230, 170}, {170, 170}},  // from the bottom, to the right
        {Image::FillMethod::Radial360, 0.25f, false, true, {170, 170}, {230, 170}},
        {Image::FillMethod::Radial360, 0.5f, true, false, {170, 200}, {230, 200}},    // from the top, leftwards
        {Image::FillMethod::Radial90, 0.5f, false, false, {240, 160}, {160, 240}},    // about the lower left corner
        {Image::FillMethod::Radial180, 0.5f, false, false, {240, 240}, {160, 240}},   // the right half
    };
    for (const Case& c : cases) {
        // Labels a failure with method and percentage in one number: an amount of 0.25 adds 25 to
        // a hundred times the method's value.
        SCOPED_TRACE(int(c.method) * 100 + int(c.amount * 100));
        img->fillMethod = c.method;
        img->fillOrigin = c.origin;
        img->fillClockwise = c.clockwise;
        img->setFillAmount(c.amount);
        int n = covered();
        // The share of the angle equals the share of the area here because the panel is square:
        // half of a 90 degree sweep about a corner ends on the diagonal and leaves 5000 of 10000
        // pixels.
        float share = c.method == Image::FillMethod::Radial180 ? 0.5f : c.amount;
        EXPECT_NEAR(n, 10000 * share, 10000 * 0.02);
        // Pixels are stored row by row, 400 to a row, with the bottom row first. The point (230,
        // 170) is at 170 * 400 + 230 = 68230.
        auto px = [&](glm::vec2 p) { return ui.composite()[std::size_t(int(p.y) * 400 + int(p.x))].r; };
        EXPECT_EQ(px(c.inked), 255);
        EXPECT_EQ(px(c.blank), 0);
    }
    img->fillMethod = Image::FillMethod::Radial360;
    img->setFillAmount(0);
    // The end points allow no tolerance: 0 leaves no sliver and 1 leaves no seam where the sweep
    // begins and ends.
    EXPECT_EQ(covered(), 0);
    img->setFillAmount(1);
    EXPECT_EQ(covered(), 10000);
}

TEST(DrawList, SkinFramesKeepEverySideBelowCanvasScaleOne) {
    // Screens whose canvas scale is below 1 (800 x 600 gives 0.78125; 512 x 512 gives 0.5), controls at
    // fractional places: the face stays at least one pixel inside its frame on all four sides.
    for (int size : {600, 512, 700}) {
        UiWorld u(size == 600 ? 800 : size, size);
        auto* b = makeButton(&u.root(), "Button", "OK", {91, 31});
        for (float x : {0.0f, 0.3f, 0.55f, 1.1f, 2.7f}) {
            // The factor 1.7 gives x and y different fractions, so that the two axes round
            // differently within one case.
            rectOf(b->object()).setAnchoredPosition({x, x * 1.7f});
            const auto& l = u.w.service<UiSystem>().buildDrawList();
            const DrawCommand* frame = find(l, "Button", DrawCommand::Quad);
            const DrawCommand* face = find(l, "Face", DrawCommand::Quad);
            ASSERT_TRUE(frame && face);
            glm::vec2 f0 = frame->corners[0], f2 = frame->corners[2], c0 = face->corners[0], c2 = face->corners[2];
            SCOPED_TRACE(std::to_string(size) + " at " + std::to_string(x));
            // At scale 0.5 one unit is only half a pixel, so plain scaling could let the face
            // swallow the frame on some side. Each side is checked on its own, since rounding may
            // favour one over the other.
            EXPECT_GE(c0.x - f0.x, 1);
            EXPECT_GE(c0.y - f0.y, 1);
            EXPECT_GE(f2.x - c2.x, 1);
            EXPECT_GE(f2.y - c2.y, 1);
            EXPECT_LE(c0.x - f0.x, 2);  // and no more than the rounding of one unit
        }
    }
}
