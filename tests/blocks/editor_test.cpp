// The block editor: pointer editing (drag from the palette, move, landing rules, duplicate, delete,
// abandon), nesting levels, variables and the program text, inline literals, modes, run and stop.
#include <gtest/gtest.h>

#include "blocks/display.h"
#include "blocktestutil.h"
#include "core/vantormain.h"
#include "engine/draw2d/paintsurface.h"
#include "engine/core/reflect.h"
#include "engine/ui/builders.h"
#include "engine/widgets/codeeditor.h"
#include "core/tuto.h"

using namespace blocktest;
using ie = iseditor;

namespace {

constexpr std::int32_t W = 1200, H = 800;

void resetstatics() {
    ie::palettescale = ie::progscale = 1;
    ie::curcat = 1;
    ie::dragingitem = ie::movingitem = -1;
    ie::curselectedpaletteitem = ie::curselectedprogitem = -1;
    ie::offsetscrollpalettey = ie::offsetscrollprogx = ie::offsetscrollprogy = 0;
    ie::scrollingpalette = ie::scrollingprogx = ie::scrollingprogy = 0;
    ie::canscrollprogx = ie::canscrollprogy = 0;
    ie::editable = 0;
    ie::pleaseupdateedit = ie::pleaseupdateeditcount = 0;
    ie::disable = ie::disableeditzones = ie::drawonlypalette = false;
    ie::piPis.clear();
    ie::iPisP.clear();
    ie::iUis.clear();
    zeravura::onduplicate = zeravura::ondelete = 0;
    zeravura::lastcat = zeravura::lastnvars = -1;
    display::screenrect = {0, 0, W, H};
    tuto::tutostat = 0;
}

// One device, its program and the block editor open on it; frames are driven by hand.
struct rig {
    scene sc;
    interpretor* vm;
    ie* ed;
    prog p;
    eng::Object* canvasroot = nullptr;
    rig() : vm(sc.device("robot")), ed(nullptr), p{vm->myiS} {
        resetstatics();
        eng::Object* o = sc.world.create("blockeditor");
        ed = o->add<ie>();
        ed->viewsize = {W, H};
        sc.step();
        ed->open(vm);
    }
    ~rig() {
        resetstatics();
        zeravura::INTER = nullptr;
        ie::sconsole = nullptr;
    }
    _iS& s() { return vm->myiS; }
    _iSi& b(std::int32_t i) { return vm->myiS._iSis[std::size_t(i)]; }
    // Lays palette and program out as a paint pass would (no drawing).
    void layout() {
        // Twice: a block's size depends on the blocks in its slots, measured by the pass before.
        for (int pass = 0; pass < 2; ++pass) layoutonce();
    }
    void layoutonce() {
        std::uint32_t maxcy = 0, mx = 0, my = 0;
        zeravura::iS_renderpalette(1, ie::curcat, zeravura::iSis, 0, 0, std::uint32_t(display::palw(W)), H, 1, ie::piPis,
                                   -1, ie::iUis, s(), 0, maxcy, 0);
        zeravura::iS_render(1, s(), display::palw(W), 0, W, H, 1, ie::iPisP, -1, 0, s()._iVis, mx, my,
                            std::uint32_t(ie::offsetscrollprogx), std::uint32_t(ie::offsetscrollprogy));
    }
    // One frame of the pointer pass at model point (mx, my) of the view (scale 1: pixels = model units).
    void frame(std::int32_t mx, std::int32_t my, bool down = false, bool up = false, bool held = false) {
        ie::pointer q;
        q.x = float(mx);
        q.y = float(H - my);
        q.down = down;
        q.up = up;
        q.held = held || down;
        ed->pointerpass(q);
    }
    const _iPi& box(std::int32_t i) {
        for (const _iPi& k : ie::iPisP)
            if (std::int32_t(k.index) == i) return k;
        ADD_FAILURE() << "no box for " << i;
        return ie::iPisP.front();
    }
    // Presses on block i, drags it by (dx, dy) model units and releases there.
    void move(std::int32_t i, std::int32_t dx, std::int32_t dy, bool release = true) {
        layout();
        const _iPi& k = box(i);
        // A point of the block itself: not on one of its literals nor on a block plugged into it.
        const std::int32_t PW = display::palw(W), y = k.y + 8;
        std::int32_t x = -1;
        for (std::int32_t c = k.x + 4; c < k.x + k.cx - 4 && x < 0; c += 2) {
            bool free = true;
            for (const _iSu& u : k.iSus)
                if (u.type == zeravura::su::Value && PW + c >= u.editx && PW + c <= u.editx + std::int32_t(u.editcx))
                    free = false;
            for (const _iPi& o : ie::iPisP)
                if (o.index < s()._iSis.size() && s()._iSis[o.index].valueof == i && c >= o.x && c <= o.x + o.cx &&
                    y >= o.y && y <= o.y + o.cy)
                    free = false;
            if (free) x = PW + c;
        }
        ASSERT_GE(x, 0);
        frame(x, y, true);
        ASSERT_EQ(ie::movingitem, i);
        frame(x + dx, y + dy, false, false, true);
        frame(x + dx, y + dy, false, false, true);  // landing found from the moved position
        if (release) frame(x + dx, y + dy, false, true);
    }
};

TEST(BlockEditorPointer, StackLandingBandBelowATarget) {
    // The target's bottom edge: a moved block whose top sits from 117 above to 83 below it attaches.
    struct c {
        std::int32_t below;
        bool attaches;
    } cases[] = {{50, true}, {90, false}, {-110, true}, {-120, false}};
    for (const c& k : cases) {
        SCOPED_TRACE(k.below);
        rig r;
        const std::int32_t a = r.p.add(blockid::wait), m = r.p.add(blockid::wait);
        r.b(a).x = 100;
        r.b(a).y = 100;
        r.b(m).x = 100;
        r.b(m).y = 500;
        r.layout();
        const std::int32_t bottom = r.box(a).y + r.box(a).cy;
        const auto edits = r.s().editcounter();
        r.move(m, 0, bottom + k.below - 500);
        EXPECT_EQ(r.b(a).after == m, k.attaches);
        EXPECT_EQ(r.b(m).before == a, k.attaches);
        EXPECT_GT(r.s().editcounter(), edits);
        EXPECT_EQ(r.b(m).dontdraw, 0);
        EXPECT_EQ(ie::movingitem, -1);
    }
}

TEST(BlockEditorPointer, DragFromThePaletteAddsABlockAndSnapsIt) {
    rig r;
    const std::int32_t a = r.p.add(blockid::start);
    r.b(a).x = 100;
    r.b(a).y = 100;
    ie::curcat = 2;  // control: the wait block
    r.layout();
    const _iPi* pal = nullptr;
    for (const _iPi& k : ie::piPis)
        if (zeravura::iSis[k.index].id == blockid::wait) pal = &k;
    ASSERT_NE(pal, nullptr);
    const _iPi target = r.box(a);
    const std::int32_t PW = display::palw(W);
    const std::int32_t sx = pal->x + 5, sy = pal->y + 5;
    r.frame(sx, sy);  // hover
    r.frame(sx, sy, true);
    ASSERT_NE(ie::dragingitem, -1);
    // Bring the dragged block's corner just under the starter.
    const std::int32_t tx = PW + target.x, ty = target.y + target.cy - 14;
    r.frame(sx + tx - pal->x, sy + ty - pal->y, false, false, true);
    r.frame(sx + tx - pal->x, sy + ty - pal->y, false, false, true);
    EXPECT_EQ(ie::possiblelandingbeforeitem, a);
    EXPECT_EQ(ie::possiblelandingitemarea, 1);
    const auto changed = ie::changed;
    r.frame(sx + tx - pal->x, sy + ty - pal->y, false, true);
    ASSERT_EQ(r.s()._iSis.size(), 2u);
    EXPECT_EQ(r.b(1).id, blockid::wait);
    EXPECT_EQ(r.b(a).after, 1);
    EXPECT_EQ(r.b(1).before, a);
    EXPECT_GT(ie::changed, changed);
    // The copy shares nothing with the palette.
    r.b(1).values[1] = "9";
    EXPECT_NE(zeravura::iSis[pal->index].values.size() > 1 ? zeravura::iSis[pal->index].values[1] : "", "9");

    // A drop over the palette adds nothing.
    r.layout();
    r.frame(sx, sy);
    r.frame(sx, sy, true);
    r.frame(sx + 10, sy, false, true);
    EXPECT_EQ(r.s()._iSis.size(), 2u);
}

TEST(BlockEditorPointer, DeleteRemovesTheSubtreeAndRenumbers) {
    rig r;
    const std::int32_t s0 = r.p.add(blockid::start), w1 = r.p.add(blockid::wait), w2 = r.p.add(blockid::wait),
                       keep = r.p.add(blockid::print), add = r.p.add(blockid::add);
    r.p.stack({s0, w1, w2});
    r.p.plug(w2, 1, add);
    r.b(s0).x = 100;
    r.b(keep).x = 600;
    r.b(keep).y = 600;
    r.layout();
    r.move(w1, 30, 30, false);
    zeravura::ondelete = 1;  // the palette view sets it while the block is over the delete zone
    const _iSi kept = r.b(keep);
    r.frame(0, 0, false, true);
    ASSERT_EQ(r.s()._iSis.size(), 2u);
    EXPECT_EQ(r.b(0).id, blockid::start);
    EXPECT_EQ(r.b(0).after, -1);
    EXPECT_EQ(r.b(1).id, kept.id);
    EXPECT_EQ(r.b(1).x, 600);
}

TEST(BlockEditorPointer, DuplicateAddsACopyOneWidthToTheRight) {
    rig r;
    const std::int32_t w1 = r.p.add(blockid::wait), w2 = r.p.add(blockid::wait);
    r.p.below(w1, w2);
    r.b(w1).x = 200;
    r.b(w1).y = 200;
    r.layout();
    r.move(w1, 40, 40, false);
    zeravura::onduplicate = 1;
    r.frame(0, 0, false, true);
    ASSERT_EQ(r.s()._iSis.size(), 4u);
    EXPECT_EQ(r.b(w1).x, 200);  // the original stays
    EXPECT_EQ(r.b(2).x, 200 + std::int32_t(r.b(w1).cx));
    EXPECT_EQ(r.b(2).before, -1);
    EXPECT_EQ(r.b(2).after, 3);
    EXPECT_EQ(r.b(3).before, 2);
    EXPECT_EQ(r.b(w1).dontdraw, 0);
}

TEST(BlockEditorPointer, ReleaseOutsideAbandonsAndRunningEditsNothing) {
    rig r;
    const std::int32_t w1 = r.p.add(blockid::wait);
    r.b(w1).x = 200;
    r.b(w1).y = 200;
    r.move(w1, 40, 40, false);
    EXPECT_EQ(r.b(w1).dontdraw, 1);
    r.frame(400, 400);  // the button is no longer held, and no release reached the editor
    EXPECT_EQ(ie::movingitem, -1);
    EXPECT_EQ(r.b(w1).dontdraw, 0);
    EXPECT_EQ(r.b(w1).x, 200);

    r.s().runing = 1;
    r.layout();
    const auto edits = r.s().editcounter();
    const std::int32_t x = display::palw(W) + r.box(w1).x + 8, y = r.box(w1).y + 8;
    r.frame(x, y, true);
    r.frame(x + 300, y + 300, false, true);
    EXPECT_EQ(ie::movingitem, -1);
    EXPECT_EQ(r.b(w1).x, 200);
    EXPECT_EQ(r.s().editcounter(), edits);
}

TEST(BlockEditorPointer, AValueBlockNeverLandsInsideItself) {
    rig r;
    // outer = (inner + 1) + 2, the inner sum plugged into outer's first slot.
    const std::int32_t outer = r.p.add(blockid::add), inner = r.p.add(blockid::add),
                       other = r.p.add(blockid::print);
    r.p.plug(outer, 0, inner);
    r.b(outer).x = 200;
    r.b(outer).y = 300;
    r.b(other).x = 200;
    r.b(other).y = 600;
    r.layout();
    // Move outer so its corner comes onto the inner block's free second slot.
    const _iPi& ib = r.box(inner);
    const _iSu& slot = ib.iSus[2];
    ASSERT_EQ(slot.type, zeravura::su::Value);
    const std::int32_t PW = display::palw(W);
    r.move(outer, slot.x - PW - r.b(outer).x, slot.y - r.b(outer).y, false);
    EXPECT_EQ(ie::possiblelandingvalueprogitem, -1);
    r.frame(0, 0, false, true);
    EXPECT_EQ(r.b(inner).valuesblock[2], -1);
    EXPECT_EQ(r.b(outer).valueof, -1);

    // The same move onto another block's slot plugs it in.
    r.layout();
    const _iSu& pslot = r.box(other).iSus[1];
    r.move(outer, pslot.x - PW - r.b(outer).x, pslot.y - r.b(outer).y);
    EXPECT_EQ(r.b(outer).valueof, other);
    EXPECT_EQ(r.b(other).valuesblock[1], outer);
}

TEST(BlockEditorPointer, FamilyAndLevelsAreBoundedOnCycles) {
    rig r;
    const std::int32_t ife = r.p.add(blockid::ifelse), a = r.p.add(blockid::wait), e = r.p.add(blockid::wait),
                       v = r.p.add(blockid::add);
    r.p.inside(ife, a, 2);
    r.p.inside(ife, e, 3);
    r.p.plug(e, 1, v);
    EXPECT_EQ(ie::issamefamily(r.s()._iSis, ife, e), 1);  // the family test covers the else branch
    EXPECT_EQ(ie::issamefamily(r.s()._iSis, e, ife), 0);
    EXPECT_EQ(ie::issamefamily(r.s()._iSis, ife, v), 0);  // slots are not family
    EXPECT_EQ(ie::issamefamily(r.s()._iSis, -1, e), 0);
    ie::updatealldeeplevels(r.s()._iSis);
    EXPECT_EQ(r.b(ife).enclosedlevel, -1);
    EXPECT_EQ(r.b(a).enclosedlevel, 0);
    EXPECT_EQ(r.b(e).enclosedlevel, 0);
    EXPECT_EQ(r.b(v).valueoflevel, 0);
    // A damaged program whose chain loops back: every walk ends.
    r.b(e).after = ife;
    EXPECT_EQ(ie::issamefamily(r.s()._iSis, a, 99), 0);
    ie::updatealldeeplevels(r.s()._iSis);
    r.ed->tobedeleted.clear();
    r.ed->recursivedelete(ife);
    EXPECT_EQ(r.ed->tobedeleted.size(), 4u);
    EXPECT_FALSE(ie::topython(r.s(), 1, ife).empty());
    std::vector<std::int32_t> d{3, 1, 3, 2, 1};
    ie::deldouble(d);
    EXPECT_EQ(d, (std::vector<std::int32_t>{3, 1, 2}));
}

TEST(BlockEditorPointer, LeavingASlotClearsTheMarkSoAClickElsewhereIsNoEdit) {
    rig r;
    const std::int32_t w = r.p.add(blockid::wait);
    r.b(w).x = 200;
    r.b(w).y = 200;
    r.layout();
    const _iSu& lit = r.box(w).iSus[1];
    r.frame(lit.editx + 2, lit.edity + 2);
    EXPECT_EQ(ie::editable, 2);
    EXPECT_EQ(ie::editableitem, w);
    EXPECT_EQ(ie::editableitemvaluepos, 1);
    // One frame later the pointer is over a category: the mark is gone and the click picks the category.
    const _iSc& cat = zeravura::_iScs[2];
    r.frame(cat.x, cat.y);
    EXPECT_EQ(ie::editable, 0);
    r.frame(cat.x, cat.y, true);
    r.frame(cat.x, cat.y, false, true);
    EXPECT_EQ(ie::curcat, 3);
    EXPECT_EQ(r.ed->editing, 0);
}

TEST(BlockEditorPointer, ZoomAndScrollStayInTheirLimits) {
    rig r;
    ie::pointer q;
    q.wheel = 100;
    r.ed->pointerpass(q);
    EXPECT_FLOAT_EQ(ie::palettescale, 2.0f);
    EXPECT_FLOAT_EQ(ie::progscale, ie::palettescale);
    // A pinch step is clamped: at most 0.03 per frame.
    q = {};
    q.touches = 2;
    q.t0 = {0, 0};
    q.t1 = {1000, 0};
    q.t1d = {900, 0};  // the fingers were 100 apart a frame ago: spreading them zooms in
    ie::palettescale = ie::progscale = 1;
    r.ed->pointerpass(q);
    EXPECT_NEAR(ie::palettescale, 1.03f, 1e-5);
    q.t1d = {-900, 0};  // closing them zooms out by at most 0.03
    ie::palettescale = ie::progscale = 1;
    r.ed->pointerpass(q);
    EXPECT_NEAR(ie::palettescale, 0.97f, 1e-5);
    ie::palettescale = ie::progscale = 1;

    // A background press on a scrollable program drags it; the offset stays in the extent.
    ie::canscrollprogy = 1;
    ie::maxprogy = H + 300;
    r.frame(1000, 700, true);
    EXPECT_EQ(ie::scrollingprogy, 1);
    r.frame(1000, 100, false, false, true);
    EXPECT_EQ(ie::offsetscrollprogy, 300);
    r.frame(1000, 100, false, true);
    EXPECT_EQ(ie::scrollingprogy, 0);
}

// --- The view's previews and extents ---

struct viewrig : rig {
    eng::Object* o;
    eng::draw2d::PaintSurface* surface;
    display* view;
    viewrig() {
        o = sc.world.create("scratchdisplay");
        surface = o->add<eng::draw2d::PaintSurface>();
        surface->resize(W, H);
        view = o->add<display>();
        sc.step();
        view->INTER = eng::Ref<interpretor>(vm);
        vantormain::openscratchtime = sc.world.clock().tickMs() - 5000;
        zeravura::drawruncount = 100;
    }
    void paint() {
        surface->invalidate();
        surface->paintIfInvalid();
    }
};

TEST(BlockEditorView, APreviewNeverReachesTheLiveProgram) {
    viewrig r;
    const std::int32_t a = r.p.add(blockid::ifthen);
    r.b(a).x = 100;
    r.b(a).y = 100;
    r.paint();
    ie::curcat = 2;
    r.paint();
    ASSERT_FALSE(ie::piPis.empty());
    ie::dragingitem = std::int32_t(ie::piPis[0].index);
    ie::dragx = display::palw(W) + 150;
    ie::dragy = 150;
    ie::possiblelandingitem = ie::dragingitem;
    ie::possiblelandingbeforeitem = a;
    ie::possiblelandingitemarea = 2;
    const _iS before = r.s();
    r.paint();
    ASSERT_EQ(r.s()._iSis.size(), before._iSis.size());
    EXPECT_EQ(r.b(a).after2, -1);
    EXPECT_EQ(r.b(a).preview, 0);
    // The grey preview was drawn inside the branch.
    bool grey = false;
    const auto& bm = r.surface->bitmap();
    for (int y = 0; y < H && !grey; ++y)
        for (int x = display::palw(W); x < W && !grey; ++x) {
            const auto c = bm.getPixel(x, y);
            grey = c.r == c.g && c.g == c.b && c.r > 150 && c.r < 235;
        }
    EXPECT_TRUE(grey);
}

TEST(BlockEditorView, ExtentsAllowScrollingOnlyPastTheView) {
    viewrig r;
    const std::int32_t a = r.p.add(blockid::wait);
    r.b(a).y = 3000;
    ie::offsetscrollprogy = 99999;
    r.paint();
    EXPECT_EQ(ie::canscrollprogy, 1);
    EXPECT_EQ(ie::maxprogy, display::EY);
    EXPECT_EQ(ie::offsetscrollprogy, ie::maxprogy - H);
    r.paint();
    // The thumb sits at the bottom of the right edge: the view shows its last rows.
    const auto edge = r.surface->bitmap().getPixel(W - 6, H - 20), top = r.surface->bitmap().getPixel(W - 6, 20);
    EXPECT_LT(edge.r, top.r);
    r.b(a).y = 10;
    r.paint();
    EXPECT_EQ(ie::canscrollprogy, 0);
    EXPECT_EQ(ie::offsetscrollprogy, 0);
}

// A stored block with fewer literals than its label has parts (a caption part without a value, an older
// definition) keeps what the user wrote and what is plugged; only the missing entries are added.
TEST(BlockEditorView, AShortValueListKeepsItsLiteralsWhenDrawn) {
    viewrig r;
    const std::int32_t rep = r.p.add(blockid::repeatn, {{1, "3"}});
    const std::int32_t w = r.p.add(blockid::wait, {{1, "0.5"}});
    r.p.stack({rep, w});
    r.b(rep).x = r.b(rep).y = 100;
    const std::size_t parts = r.b(rep).values.size();
    ASSERT_GE(parts, 3u);
    r.b(rep).values.resize(parts - 1);
    r.b(rep).valuesblock.resize(parts - 1);
    r.b(w).values.resize(2);
    r.b(w).valuesblock.resize(2);
    r.paint();
    EXPECT_EQ(r.b(rep).values.size(), parts);
    EXPECT_EQ(r.b(rep).values[1], "3");
    EXPECT_EQ(r.b(rep).valuesblock.back(), -1);
    EXPECT_EQ(r.b(w).values[1], "0.5");
}

TEST(BlockEditorView, ADestroyedDeviceClosesTheEditor) {
    viewrig r;
    r.p.add(blockid::start);
    vantormain::pleaseexitscratch = false;
    ASSERT_TRUE(zeravura::INTER);
    iseditor::blockeditor = nullptr;  // closing then leaves the view's reference alone: it must die by itself
    r.vm->object().destroy();
    r.sc.step(2);
    EXPECT_FALSE(r.ed->INTER);
    EXPECT_FALSE(zeravura::INTER) << "the view's reference to the destroyed device is dead";
    EXPECT_TRUE(vantormain::pleaseexitscratch);
    r.paint();  // the view draws nothing for a dead device, and does not crash
    vantormain::pleaseexitscratch = false;
}

// --- Variables and the program text ---

TEST(BlockEditorVariables, NameCheck) {
    _iS s;
    s._iVis = {{"vitesse", 0, "", 1}, {"X", 0, "", 1}};
    struct c {
        const char* name;
        const char* except;
        bool ok;
    } cases[] = {{"", "", false},          {"1a", "", false},        {"a;b", "", false},   {"a[0]", "", false},
                 {"{v}", "", false},       {"n#", "", false},        {"vitesse", "", false}, {"x", "", false},
                 {"VITESSE", "", false},   {"compteur", "", true},   {"a1", "", true},
                 {"X", "X", false},  // the unchanged name counts as taken
                 {"Vitesse", "vitesse", true}, {"x", "vitesse", false}};
    for (const c& k : cases) EXPECT_EQ(ie::validvariablename(s, k.name, k.except), k.ok) << k.name;
}

TEST(BlockEditorVariables, RenameTouchesSetBlocksAndReportersOnly) {
    rig r;
    r.p.var("n");
    const std::int32_t set = r.p.add(blockid::setvariable), rep = r.p.add(blockid::variable0),
                       iface = r.p.add(blockid::interfacefirst + 1);
    r.b(set).values = {"", "n", "0"};
    r.b(rep).name = "n";
    r.b(iface).name = "n";
    const auto edits = r.s().editcounter();
    ie::iS_renamevariable(r.s(), "n", "m");
    EXPECT_EQ(r.s()._iVis[0].name, "m");
    EXPECT_EQ(r.b(set).values[1], "m");
    EXPECT_EQ(r.b(rep).name, "m");
    EXPECT_EQ(r.b(iface).name, "n");
    EXPECT_GT(r.s().editcounter(), edits);
    ie::iS_renamevariable(r.s(), "absent", "z");  // nothing to rename
    EXPECT_EQ(r.s()._iVis[0].name, "m");
}

TEST(BlockEditorVariables, DeleteRenumbersLaterReportersAndKeepsTheStack) {
    rig r;
    r.p.var("a");
    r.p.var("b");
    const std::int32_t s0 = r.p.add(blockid::start), set = r.p.add(blockid::setvariable), w = r.p.add(blockid::wait),
                       ra = r.p.add(blockid::variable0), rb = r.p.add(blockid::variable0 + 1),
                       iface = r.p.add(blockid::interfacefirst + 1);
    r.b(set).values = {"", "a", "1"};
    r.b(ra).name = "a";
    r.b(rb).name = "b";
    r.b(iface).name = "a";
    r.p.stack({s0, set, w});
    (void)rb;
    ie::iS_deletevariable(r.s(), "a");
    ASSERT_EQ(r.s()._iVis.size(), 1u);
    ASSERT_EQ(r.s()._iSis.size(), 4u);  // the set block and a's reporter are gone
    EXPECT_EQ(r.b(0).after, 1);          // the wait block took the set block's place
    EXPECT_EQ(r.b(1).id, blockid::wait);
    EXPECT_EQ(r.b(1).before, 0);
    EXPECT_EQ(r.b(2).id, blockid::variable0);  // b's reporter follows b to place 0
    EXPECT_EQ(r.b(2).name, "b");
    EXPECT_EQ(r.b(3).name, "a");  // the interface block is no reporter
}

TEST(BlockEditorVariables, DialogsAddAndRename) {
    rig r;
    eng::ui::Canvas& cv = eng::ui::makeScreenCanvas(r.sc.world, "ui");
    r.ed->variablename = eng::ui::makeInputField(&cv.object(), "name", {200, 30});
    r.ed->editvariablename = eng::ui::makeInputField(&cv.object(), "ename", {200, 30});
    r.ed->addavariable = &eng::ui::makePanel(&cv.object(), "add", {300, 200})->object();
    r.ed->addavariableokbutton = &eng::ui::makeButton(&cv.object(), "ok", "OK", {80, 30})->object();
    r.ed->editavariable = &eng::ui::makePanel(&cv.object(), "edit", {300, 200})->object();
    r.ed->editavariableokbutton = &eng::ui::makeButton(&cv.object(), "eok", "OK", {80, 30})->object();
    r.ed->openaddvariable();
    EXPECT_TRUE(r.ed->addavariable->activeSelf());
    EXPECT_FALSE(r.ed->addavariableokbutton->activeSelf());
    r.ed->variablename->setTextWithoutNotify("vit;esse");
    r.ed->addavariablechanged();
    EXPECT_FALSE(r.ed->addavariableokbutton->activeSelf());
    r.ed->addaviableok();  // OK checks again: nothing is added
    EXPECT_TRUE(r.s()._iVis.empty());
    r.ed->variablename->setTextWithoutNotify("vitesse");
    r.ed->addavariablechanged();
    EXPECT_TRUE(r.ed->addavariableokbutton->activeSelf());
    r.ed->addaviableok();
    ASSERT_EQ(r.s()._iVis.size(), 1u);
    EXPECT_FALSE(r.ed->addavariable->activeSelf());
    // The palette's "..." of variable 0 opens the edit dialog with its name.
    r.ed->openeditvariable(0);
    EXPECT_EQ(r.ed->editvariablename->text(), "vitesse");
    r.ed->editavariablechanged();
    EXPECT_FALSE(r.ed->editavariableokbutton->activeSelf());
    r.ed->editvariablename->setTextWithoutNotify("v2");
    r.ed->editavariablechanged();
    EXPECT_TRUE(r.ed->editavariableokbutton->activeSelf());
    r.ed->editaviableok();
    EXPECT_EQ(r.s()._iVis[0].name, "v2");
    r.ed->openeditvariable(7);  // no such variable: nothing opens
    r.ed->openeditvariable(0);
    r.ed->editaviabledelete();
    EXPECT_TRUE(r.s()._iVis.empty());
}

TEST(BlockEditorText, TopythonWritesStartersWithTheirBranches) {
    rig r;
    const std::int32_t s0 = r.p.add(blockid::start), ife = r.p.add(blockid::ifelse), w = r.p.add(blockid::wait, {{1, "2"}}),
                       loose = r.p.add(blockid::wait), add = r.p.add(blockid::add, {{0, "1"}, {2, "4"}}),
                       pr = r.p.add(blockid::print);
    r.p.stack({s0, ife, pr});
    r.p.inside(ife, w, 2);
    r.p.plug(pr, 1, add);
    (void)loose;
    const std::string t = ie::topython(r.s(), 0, -1);
    const std::string sn = ie::blocktotext(r.s(), s0), in = ie::blocktotext(r.s(), ife),
                      wn = ie::blocktotext(r.s(), w);
    EXPECT_EQ(t, sn + "\n" + in + "\n\t" + wn + "\nelse:\n" + ie::blocktotext(r.s(), pr));
    EXPECT_NE(ie::blocktotext(r.s(), pr).find("1 + 4"), std::string::npos);
    EXPECT_NE(wn.find("2"), std::string::npos);
    _iS empty;
    EXPECT_EQ(ie::topython(empty, 0, -1), "");
}

// --- Inline literals ---

struct inlinerig : rig {
    eng::ui::Canvas* cv;
    inlinerig() {
        cv = &eng::ui::makeScreenCanvas(sc.world, "ui");
        ed->valuefield = eng::ui::makeInputField(&cv->object(), "field", {100, 30});
        ed->userdropdown = eng::ui::makeDropdown(&cv->object(), "list", {200, 30}, {});
        ed->valuefield->object().setActive(false);
        ed->userdropdown->object().setActive(false);
    }
    void mark(std::int32_t blk, std::int32_t part) {
        layout();
        const _iSu& lit = box(blk).iSus[std::size_t(part)];
        frame(lit.editx + 2, lit.edity + 2);
        ASSERT_EQ(ie::editable, 2);
    }
};

TEST(BlockEditorInline, TextFieldWritesTheLiteralThroughTheEditCounter) {
    inlinerig r;
    const std::int32_t w = r.p.add(blockid::wait);
    r.b(w).x = 200;
    r.b(w).y = 200;
    r.mark(w, 1);
    r.frame(ie::editablex + 2, ie::editabley + 2, true);
    EXPECT_EQ(ie::movingitem, -1);  // a press on a marked literal starts no move
    r.frame(ie::editablex + 2, ie::editabley + 2, false, true);
    ASSERT_EQ(r.ed->editing, 1);
    EXPECT_TRUE(r.ed->valuefield->object().activeSelf());
    EXPECT_EQ(r.ed->valuefield->text(), r.b(w).values[1]);
    const auto edits = r.s().editcounter();
    r.ed->valuefield->setTextWithoutNotify("2.5");
    r.ed->editvaluechange();
    EXPECT_EQ(r.b(w).values[1], "2.5");
    EXPECT_GT(r.s().editcounter(), edits);
    r.ed->editvalueenter();
    EXPECT_EQ(r.ed->editing, 0);
    EXPECT_EQ(ie::editable, 0);
}

TEST(BlockEditorInline, AShortValueListGrowsBeforeTheFieldWrites) {
    inlinerig r;
    const std::int32_t w = r.p.add(blockid::wait);
    r.b(w).x = 200;
    r.b(w).y = 200;
    r.mark(w, 1);
    r.b(w).values.resize(1);  // a damaged record: fewer literals than label parts
    r.b(w).valuesblock.resize(1);
    r.ed->createedit(0);
    ASSERT_EQ(r.ed->editing, 1);
    EXPECT_EQ(r.ed->valuefield->text(), "");
    EXPECT_EQ(r.b(w).values.size(), r.box(w).iSus.size());
    EXPECT_EQ(r.b(w).valuesblock[1], -1);
    r.ed->valuefield->setTextWithoutNotify("3");
    r.ed->editvaluechange();
    EXPECT_EQ(r.b(w).values[1], "3");
}

TEST(BlockEditorInline, OptionListShowsAStrayValueAndOffersFreeEdit) {
    inlinerig r;
    const std::int32_t s0 = r.p.add(blockid::send, {{1, "(édition...)"}});
    r.b(s0).x = 200;
    r.b(s0).y = 200;
    r.b(s0).values[3] = "robot-7";  // not among the options
    r.mark(s0, 3);
    r.ed->createedit(0);
    ASSERT_EQ(r.ed->editing, 4);
    ASSERT_FALSE(r.ed->dropoptions.empty());
    EXPECT_EQ(r.ed->dropoptions.back(), "robot-7");
    EXPECT_EQ(r.ed->userdropdown->value(), std::int32_t(r.ed->dropoptions.size()) - 1);
    // The free-edit entry turns the list into a text field on the same slot.
    r.ed->userdropdown->setValueWithoutNotify(0);
    r.ed->optionvaluechange();
    EXPECT_EQ(r.ed->editing, 1);
    EXPECT_FALSE(r.ed->userdropdown->object().activeSelf());
    EXPECT_EQ(r.ed->valuefield->text(), "robot-7");
    ie::disableeditzones = true;
    r.ed->editing = 0;
    r.ed->createedit(0);
    EXPECT_EQ(r.ed->editing, 0);
}

TEST(BlockEditorInline, ParseAndSharp) {
    EXPECT_EQ(ie::parse("a;;b;", ';'), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(ie::parse("", ';').empty());
    EXPECT_EQ(ie::replacesharp2("n$SHARP$1"), "n#1");
}

// --- Modes, opening, run ---

TEST(BlockEditorModes, OpeningRaisesChangedAndRunWarmsUpAfterAnEdit) {
    rig r;
    r.p.add(blockid::start);
    ie::changed = 0;
    r.ed->open(r.vm);
    EXPECT_GT(ie::changed, 0);  // the text view is regenerated for this device
    EXPECT_EQ(ie::progmode, 0);
    EXPECT_EQ(ie::curcat, 1);
    r.ed->console = "old";
    r.ed->run();
    EXPECT_EQ(r.s().runing, 1);
    EXPECT_EQ(r.ed->console, "");
    r.vm->first = 0;
    r.ed->stop();
    EXPECT_EQ(r.s().runing, 0);
    r.ed->run();  // no edit while paused: resumes
    EXPECT_EQ(r.vm->first, 0);
    r.ed->stop();
    r.s().setliteral(0, 0, "x");
    r.ed->run();
    EXPECT_EQ(r.vm->first, 1);
    r.ed->stop();
    // In script mode the view draws nothing and run leaves the VM alone.
    ie::setmode(1);
    EXPECT_TRUE(display::dontdrawview);
    r.ed->run();
    EXPECT_EQ(r.s().runing, 0);
    ie::setmode(0);
    EXPECT_FALSE(display::dontdrawview);
}

TEST(BlockEditorModes, ConsoleKeepsItsLastLines) {
    rig r;
    // Authored panels bind the editor's handlers by name.
    const eng::reflect::Type* t = r.ed->reflectType();
    ASSERT_NE(t, nullptr);
    for (const char* m : {"run", "stop", "onblock", "addaviableok", "OnB", "editvaluechange"})
        EXPECT_NE(t->method(m), nullptr) << m;
    ASSERT_EQ(ie::sconsole, &r.ed->console);
    for (int i = 0; i < 5; ++i) ie::cout("l" + std::to_string(i) + "\n");
    EXPECT_EQ(r.ed->console, "l2\nl3\nl4\n");
    ie::changelastline("x");
    EXPECT_EQ(r.ed->console, "l2\nl3\nl4\nx");
}

TEST(BlockEditorModes, EditingTheTextInScriptModeMakesAPureScript) {
    rig r;
    r.p.add(blockid::start);
    eng::ui::Canvas& cv = eng::ui::makeScreenCanvas(r.sc.world, "ui");
    auto& ce = eng::widgets::CodeEditor::make(&cv.object(), "code", {300, 300});
    ce.onChanged.addListener([&r](const std::string&) { r.ed->onmodifyscript(); });
    r.ed->codeeditor = &ce;
    r.ed->blockbutton = eng::ui::makeElement(&cv.object(), "bb", {10, 10});
    r.ed->blockandscriptbutton = eng::ui::makeElement(&cv.object(), "bsb", {10, 10});
    r.ed->open(r.vm);
    r.sc.step();  // the status pass writes the program's text; that change is no user edit
    EXPECT_EQ(ce.text(), ie::topython(r.s(), 0, -1));
    EXPECT_FALSE(ie::scriptwarningdisplayed);
    EXPECT_EQ(ie::changed, 0);
    // In the blocks-and-text mode an edit of the text asks first; cancel puts the generated text back.
    r.ed->scriptwarning = eng::ui::makeElement(&cv.object(), "warn", {10, 10});
    r.ed->scriptwarning->setActive(false);
    ce.setText("edited");
    EXPECT_TRUE(ie::scriptwarningdisplayed);
    EXPECT_TRUE(r.ed->scriptwarning->activeSelf());
    r.ed->oncancel();
    EXPECT_EQ(ce.text(), r.ed->lastprog);
    EXPECT_FALSE(ie::scriptwarningdisplayed);
    EXPECT_FALSE(r.ed->scriptwarning->activeSelf());
    r.ed->onscript();
    ce.setText("print(1)");
    EXPECT_TRUE(ie::purescript);
    EXPECT_FALSE(r.ed->blockbutton->activeSelf());
    EXPECT_FALSE(r.ed->blockandscriptbutton->activeSelf());
    ce.setText("");  // an emptied text brings the block modes back
    EXPECT_FALSE(ie::purescript);
    EXPECT_TRUE(r.ed->blockbutton->activeSelf());
    // Two devices selected during a run: the text view is read-only and no program indicator shows.
    r.ed->progrunning = eng::ui::makeElement(r.ed->blockbutton.get(), "pr", {5, 5});
    vantormain::globalrun = true;
    vantormain::selectedObjects = {&r.vm->object(), &r.vm->object()};
    r.sc.step();
    EXPECT_TRUE(ce.readOnly());
    EXPECT_FALSE(r.ed->blockbutton->activeSelf());  // the indicator's parent
    vantormain::globalrun = false;
    vantormain::selectedObjects.clear();
    r.sc.step();
    EXPECT_FALSE(ce.readOnly());
    ie::setmode(0);
}

TEST(BlockEditorInline, KeypadKeysReachTheFieldAndEnterClosesIt) {
    inlinerig r;
    const std::int32_t w = r.p.add(blockid::wait);
    r.b(w).x = 200;
    r.b(w).y = 200;
    r.mark(w, 1);
    r.ed->createedit(0);
    ASSERT_EQ(r.ed->editing, 1);
    r.ed->valuefield->setTextWithoutNotify("");
    r.ed->valuefield->onValueChanged.addListener([&r](const std::string&) { r.ed->editvaluechange(); });
    r.ed->OnB("7");
    r.ed->fixedUpdate();
    r.ed->fixedUpdate();  // the key goes in on the second step, after the caret is put back
    EXPECT_EQ(r.b(w).values[1], "7");
    r.ed->OnB("Enter");
    r.ed->fixedUpdate();
    r.ed->fixedUpdate();
    EXPECT_EQ(r.ed->editing, 0);
    EXPECT_FALSE(r.ed->valuefield->object().activeSelf());
}

}  // namespace
