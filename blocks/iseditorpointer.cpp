// Pointer editing of the block program: zoom, scrolling, hover, dragging blocks out of the palette, moving
// program blocks with what hangs below them, the landing rules, duplicate and delete, nesting levels.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "blocks/iseditor.h"
#include "blocks/zeravuratext.h"
#include "core/vantormain.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/draw2d/paintsurface.h"
#include "engine/ui/builders.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/events.h"
#include "engine/ui/graphic.h"
#include "engine/ui/recttransform.h"
#include "core/tuto.h"

namespace {

bool valid(std::int32_t n, const std::vector<_iSi>& l) { return n >= 0 && std::size_t(n) < l.size(); }

std::int32_t itrunc(double v) { return display::toint(v); }

bool within(double v, double lo, double hi) { return lo <= v && v <= hi; }

// Every block reachable from root through chains, branches and slots (root included), each once.
std::vector<char> subtree(const std::vector<_iSi>& l, std::int32_t root) {
    std::vector<char> in(l.size(), 0);
    std::vector<std::int32_t> todo{root};
    while (!todo.empty()) {
        std::int32_t p = todo.back();
        todo.pop_back();
        // The mark is the result and the guard in one: a block pushed twice, or links that form a
        // loop, are expanded once. The -1 of an empty link is dropped by valid.
        if (!valid(p, l) || in[std::size_t(p)]) continue;
        in[std::size_t(p)] = 1;
        const _iSi& b = l[std::size_t(p)];
        for (std::int32_t v : b.valuesblock) todo.push_back(v);
        for (std::int32_t a : {b.after, b.after2, b.after3}) todo.push_back(a);
    }
    return in;
}

// The first free literal slot of the kind a value block of type T fits (program boxes in list order, their
// parts in order) that near accepts; blocks marked in skip are no targets.
struct slot {
    // Both stay -1 when no slot was found, so callers test target alone.
    std::int32_t target = -1, part = -1;
};
template <class Near>
slot freeslot(const std::vector<_iSi>& l, std::int32_t T, const std::vector<char>& skip, Near near) {
    const std::int32_t kind = T == zeravura::bt::value ? zeravura::su::Value : zeravura::su::Bvalue;
    for (const _iPi& b : iseditor::iPisP) {
        // skip may be shorter than the program or empty: a palette drag passes an empty one, as
        // the new block is not in the program yet and cannot be its own target.
        if (b.index >= l.size() || (b.index < skip.size() && skip[b.index])) continue;
        const _iSi& t = l[b.index];
        for (std::size_t N = 0; N < b.iSus.size(); ++N) {
            const _iSu& part = b.iSus[N];
            if (part.type != kind || (kind == zeravura::su::Value && !part.options.empty())) continue;
            if (N >= t.valuesblock.size() || t.valuesblock[N] != -1) continue;
            if (near(part)) return {std::int32_t(b.index), std::int32_t(N)};
        }
    }
    return {};
}

void setsize(const eng::Ref<eng::Object>& o, float side) {
    if (eng::Object* p = o.get())
        if (auto* r = p->get<eng::ui::RectTransform>()) r->setSizeDelta({side, side});
}

void hide(const eng::Ref<eng::Object>& o) {
    if (eng::Object* p = o.get()) p->setActive(false);
}

}  // namespace

bool iseditor::programrunning(const _iS& s) {
    if (vantormain::playermode && vantormain::multiuserclientconnected >= 1) return vantormain::playmodeisrun;
    return s.runing != 0;
}

bool iseditor::pressoncontrol() const {
    auto& es = world().service<eng::ui::EventSystem>();
    if (!es.pointerOverUi()) return false;
    eng::Object* hit = es.mousePointer().pointerCurrentRaycast;
    if (!hit) return true;  // a finger over a control
    if (eng::ui::RawImage* img = surfaceimage.get())
        if (hit == &img->object()) return false;
    // The editor's own object and the objects above it are backgrounds, so a press that hits one
    // of them still belongs to the view. Another object under the pointer counts as a control.
    for (const eng::Object* a = &object(); a; a = a->parent())
        if (a == hit) return false;
    return true;
}

iseditor::pointer iseditor::readpointer() const {
    pointer p;
    if (disable) return p;
    auto* in = &world().service<eng::Input>();
    glm::vec2 m = in->mousePosition();
    // Screen pixels to surface pixels through the image that shows the surface.
    if (eng::ui::RawImage* img = surfaceimage.get()) {
        const glm::vec4 r = eng::ui::rectOf(img->object()).screenRect();
        const glm::ivec2 sz = surface ? glm::ivec2(surface->width(), surface->height()) : viewsize;
        // With an image 800 pixels wide starting at 100 and a surface 400 wide, a mouse at 300
        // gives (300 - 100) * 400 / 800 = 100. An image without size is left out, which avoids a
        // division by zero.
        if (r.z > 0 && r.w > 0) m = {(m.x - r.x) * float(sz.x) / r.z, (m.y - r.y) * float(sz.y) / r.w};
    }
    p.x = m.x;
    p.y = m.y;
    p.wheel = in->mouseScrollDelta().y;
    // A press on a control above the view (buttons, text view, dialogs) is that control's; one on the view's
    // own image, the editor's panel or the frame the host put it in is the view's.
    p.downoncontrol = in->getMouseButtonDown(0) && surfaceimage && pressoncontrol();
    p.down = in->getMouseButtonDown(0) && !p.downoncontrol;
    p.up = in->getMouseButtonUp(0);
    p.held = in->getMouseButton(0);
    p.touches = in->touchCount();
    if (p.touches >= 2) {
        eng::Touch a = in->getTouch(0), b = in->getTouch(1);
        p.t0 = a.position;
        p.t0d = a.deltaPosition;
        p.t1 = b.position;
        p.t1d = b.deltaPosition;
    }
    return p;
}

// Tells whether o2 is o1 or hangs below it, so the order of the arguments matters: dropmoved asks
// with the moved block first, to refuse a landing inside what it carries along.
std::int32_t iseditor::issamefamily(const std::vector<_iSi>& l, std::int32_t o1, std::int32_t o2) {
    if (o1 == -1 || o2 == -1) return 0;
    if (o1 == o2) return 1;
    // Chains and branches only (slots are not family), each block visited once.
    std::vector<char> seen(l.size(), 0);
    std::vector<std::int32_t> todo{o1};
    while (!todo.empty()) {
        std::int32_t p = todo.back();
        todo.pop_back();
        if (!valid(p, l) || seen[std::size_t(p)]) continue;
        if (p == o2) return 1;
        seen[std::size_t(p)] = 1;
        const _iSi& b = l[std::size_t(p)];
        for (std::int32_t a : {b.after, b.after2, b.after3}) todo.push_back(a);
    }
    return 0;
}

std::int32_t iseditor::issamefamily(std::int32_t o1, std::int32_t o2) const {
    _iS* s = prog();
    return s ? issamefamily(s->_iSis, o1, o2) : 0;
}

// Collects indexes without removing blocks: item and what hangs from it are appended to
// tobedeleted and the program is left as it is. The list is not emptied here, so callers clear it
// before the call.
void iseditor::recursivedelete(std::int32_t item) {
    _iS* s = prog();
    if (!s) return;
    // Depth first in the order slots, after, after2, after3; a block reached twice is collected once.
    const auto& l = s->_iSis;
    std::vector<char> seen(l.size(), 0);
    std::vector<std::int32_t> todo{item};
    while (!todo.empty()) {
        std::int32_t p = todo.back();
        todo.pop_back();
        if (!valid(p, l) || seen[std::size_t(p)]) continue;
        seen[std::size_t(p)] = 1;
        tobedeleted.push_back(p);
        const _iSi& b = l[std::size_t(p)];
        // The stack returns the last push first, so links are pushed in reverse: after3 first, the
        // first slot last.
        for (std::int32_t a : {b.after3, b.after2, b.after}) todo.push_back(a);
        for (auto it = b.valuesblock.rbegin(); it != b.valuesblock.rend(); ++it) todo.push_back(*it);
    }
}

void iseditor::deldouble(std::vector<std::int32_t>& l) {
    std::vector<std::int32_t> r;
    for (std::int32_t v : l)
        if (std::find(r.begin(), r.end(), v) == r.end()) r.push_back(v);
    l = std::move(r);
}

// Appends a fresh copy of the dragged palette block, linked to nothing. dropdragged then finds it
// as the last entry and links it where it landed; dragingitem must still be set when this runs.
void iseditor::addblocktoprog() {
    _iS* s = prog();
    if (!s || dragingitem < 0 || std::size_t(dragingitem) >= zeravura::iSis.size()) return;
    _iSi b = zeravura::iSis[std::size_t(dragingitem)];
    b.values = display::clonelist(b.values);
    // The template's slots and links would be read as indexes into the program's list and could
    // name unrelated blocks there, so the copy starts with -1 in them, one slot entry for each
    // value.
    b.valuesblock.assign(b.values.size(), -1);
    b.pcvalues = display::clonelist(b.pcvalues);
    b.isnum = display::clonelist(b.isnum);
    b.pccvalues = display::clonelist(b.pccvalues);
    b.varindex = display::clonelist(b.varindex);
    b.before = b.after = b.after2 = b.after3 = b.valueof = -1;
    b.posvalueof = -1;
    b.beforearea = 0;
    b.x = b.y = 0;
    b.dontdraw = b.preview = 0;
    b.stat = 0;
    s->_iSis.push_back(std::move(b));
    s->edited();
    ++display::pleaseinvalidate;
    ++changed;
    hide(helpaddblock);
    if (eng::Object* o = helpmoveblock.get()) o->setActive(true);
}

// Carries levels down from item, whose own levels must already be right. A block in after keeps
// the enclosedlevel, one in after2 or after3 gets one more, and a plugged block gets one more
// valueoflevel. Under a root at -1, the blocks of a branch are at 0 and those of a branch inside
// it at 1.
void iseditor::updatedeeplevel(std::vector<_iSi>& l, std::int32_t item) {
    // Depth first in the order after, after2, after3, slots; bounded by a visited mark.
    std::vector<char> seen(l.size(), 0);
    std::vector<std::int32_t> todo{item};
    while (!todo.empty()) {
        std::int32_t i = todo.back();
        todo.pop_back();
        if (!valid(i, l) || seen[std::size_t(i)]) continue;
        seen[std::size_t(i)] = 1;
        const _iSi b = l[std::size_t(i)];
        std::vector<std::int32_t> next;
        if (valid(b.after, l)) {
            l[std::size_t(b.after)].enclosedlevel = b.enclosedlevel;
            next.push_back(b.after);
        }
        for (std::int32_t a : {b.after2, b.after3})
            if (valid(a, l)) {
                l[std::size_t(a)].enclosedlevel = b.enclosedlevel + 1;
                next.push_back(a);
            }
        for (std::int32_t v : b.valuesblock)
            if (valid(v, l)) {
                l[std::size_t(v)].valueoflevel = b.valueoflevel + 1;
                l[std::size_t(v)].enclosedlevel = b.enclosedlevel;
                next.push_back(v);
            }
        for (auto it = next.rbegin(); it != next.rend(); ++it) todo.push_back(*it);
    }
}

void iseditor::updatealldeeplevels(std::vector<_iSi>& l) {
    // A block that no link or slot names is the head of a stack. Heads start at -1 and pass levels
    // down, so the before and valueof fields play no part here: the forward links decide.
    std::vector<char> named(l.size(), 0);
    for (const _iSi& b : l) {
        for (std::int32_t a : {b.after, b.after2, b.after3})
            if (valid(a, l)) named[std::size_t(a)] = 1;
        for (std::int32_t v : b.valuesblock)
            if (valid(v, l)) named[std::size_t(v)] = 1;
    }
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (named[i]) continue;
        l[i].valueoflevel = l[i].enclosedlevel = -1;
        updatedeeplevel(l, std::int32_t(i));
    }
}

void iseditor::updatealldeeplevels() {
    if (_iS* s = prog()) updatealldeeplevels(s->_iSis);
}

void iseditor::hidetargets() {
    for (const auto* t : {&gduplicatescratchblock, &gdeletescratchblock})
        if (eng::Object* o = t->get())
            if (auto* r = o->get<eng::ui::RectTransform>()) r->setAnchoredPosition({-1000, -1000});
}

void iseditor::abandonmove() {
    _iS* s = prog();
    // A move changes no links or stored position before the drop, so drawing the block again is
    // enough to put it back where it was.
    if (s && valid(movingitem, s->_iSis)) s->_iSis[std::size_t(movingitem)].dontdraw = 0;
    dragingitem = movingitem = -1;
    hidetargets();
    ++display::pleaseinvalidate;
}

// Ends a drag from the palette. dragx and dragy are in unscaled view units, PW is the palette's
// width and ox, oy the scroll in program units; a drop with dragx below PW adds nothing.
void iseditor::dropdragged(std::int32_t PW, std::int32_t ox, std::int32_t oy) {
    _iS* s = prog();
    if (!s) return;
    s->modified = 1;
    if (dragx >= PW && dragy >= 0) {
        addblocktoprog();
        auto& l = s->_iSis;
        const std::int32_t n = std::int32_t(l.size()) - 1;
        if (n >= 0 && l.size() > 0 && dragingitem >= 0) {
            // A slot is tried before a chain. possiblelandingitem alone is no proof of a chain
            // landing, as it is set for slots too.
            const std::int32_t V = possiblelandingvalueitem, k = possiblelandingvaluepositem;
            if (valid(V, l) && V != n && k >= 0 && std::size_t(k) < l[std::size_t(V)].valuesblock.size()) {
                l[std::size_t(n)].valueof = V;
                l[std::size_t(n)].posvalueof = k;
                l[std::size_t(n)].valueoflevel = l[std::size_t(V)].valueoflevel + 1;
                l[std::size_t(V)].valuesblock[std::size_t(k)] = n;
            } else if (possiblelandingitem != -1 && valid(possiblelandingbeforeitem, l) &&
                       possiblelandingitemarea >= 1 && possiblelandingitemarea <= 3) {
                const std::int32_t B = possiblelandingbeforeitem, area = possiblelandingitemarea;
                l[std::size_t(n)].before = B;
                l[std::size_t(n)].beforearea = area;
                // Area 1 continues B's chain at the same level; areas 2 and 3 are B's branches,
                // one level deeper.
                l[std::size_t(n)].enclosedlevel = l[std::size_t(B)].enclosedlevel + (area == 1 ? 0 : 1);
                _iSi& b = l[std::size_t(B)];
                (area == 1 ? b.after : area == 2 ? b.after2 : b.after3) = n;
            }
            // From view to program units: a drop at 500 with a palette 200 wide and a scroll of 30
            // lands at 330.
            l[std::size_t(n)].x = dragx - PW + ox;
            l[std::size_t(n)].y = dragy + oy;
            updatealldeeplevels(l);
            s->edited();
        }
    }
    dragingitem = -1;
}

// Ends the move of a program block in one of three ways: onduplicate copies it with what hangs
// below and leaves the original in place, ondelete removes the whole group, and otherwise the
// block is relinked or set free. A drop at a negative position does none of these and the block
// reappears with its old links.
void iseditor::dropmoved() {
    _iS* s = prog();
    const std::int32_t m = movingitem;
    if (!s || !valid(m, s->_iSis)) {
        movingitem = -1;
        hidetargets();
        return;
    }
    s->modified = 1;
    auto& l = s->_iSis;
    bool deleted = false;
    if (zeravura::onduplicate) {
        tobedeleted.clear();
        recursivedelete(m);
        if (!tobedeleted.empty()) {
            // The copies are made by saving the collected blocks as text and loading that text
            // back with c, the old size of the list, so c is the index where the first copy is
            // looked for. That copy is shifted right by the original's width.
            const std::int32_t c = std::int32_t(l.size());
            deldouble(tobedeleted);
            std::string text;
            if (zeravuratext::iS_save(*s, text, tobedeleted) == 0 && zeravuratext::iS_load(nullptr, *s, text, c) == 0 &&
                valid(c, l))
                l[std::size_t(c)].x += std::int32_t(l[std::size_t(m)].cx);
            updatealldeeplevels(l);
            s->edited();
            ++changed;
        }
        tobedeleted.clear();
        vantormain::openscratchtime = world().clock().tickMs();
    } else if (zeravura::ondelete) {
        tobedeleted.clear();
        recursivedelete(m);
        // Removing block k moves later blocks down by one, so the higher indexes still waiting are
        // lowered with it: for 5, 2, 7, removing 5 turns 7 into 6 and removing 2 turns that into
        // 5.
        for (std::size_t i = 0; i < tobedeleted.size(); ++i) {
            const std::int32_t k = tobedeleted[i];
            for (std::size_t j = i + 1; j < tobedeleted.size(); ++j)
                if (tobedeleted[j] > k) --tobedeleted[j];
            zeravura::is_deleteblock(*s, k);
            ++changed;
        }
        s->edited();
        tobedeleted.clear();
        // After a removal index m may name another block or lie past the end; the flag keeps the
        // last lines from changing that block's dontdraw.
        deleted = true;
    } else if (movex >= 0 && movey >= 0) {
        ++changed;
        _iSi& b = l[std::size_t(m)];
        if (valid(b.valueof, l) && b.posvalueof >= 0 &&
            std::size_t(b.posvalueof) < l[std::size_t(b.valueof)].valuesblock.size())
            l[std::size_t(b.valueof)].valuesblock[std::size_t(b.posvalueof)] = -1;
        l[std::size_t(m)].valueof = -1;
        l[std::size_t(m)].valueoflevel = -1;
        // Cuts the forward link from the block above. beforearea says which of its three links to
        // look at, and the link is cut only if it still names m. It reads before and beforearea,
        // so it must run before they are overwritten.
        auto unlink = [&] {
            _iSi& mb = l[std::size_t(m)];
            if (valid(mb.before, l)) {
                _iSi& q = l[std::size_t(mb.before)];
                std::int32_t& link = mb.beforearea == 1 ? q.after : mb.beforearea == 2 ? q.after2 : q.after3;
                if (link == m) link = -1;
            }
        };
        const std::int32_t V = possiblelandingvalueprogitem, k = possiblelandingvaluepositem;
        if (valid(V, l) && V != m && k >= 0 && std::size_t(k) < l[std::size_t(V)].valuesblock.size()) {
            unlink();
            l[std::size_t(m)].before = -1;
            l[std::size_t(m)].beforearea = 0;
            l[std::size_t(m)].valueof = V;
            l[std::size_t(m)].posvalueof = k;
            l[std::size_t(m)].valueoflevel = l[std::size_t(V)].valueoflevel + 1;
            l[std::size_t(V)].valuesblock[std::size_t(k)] = m;
        } else if (possiblelandingitemprog != -1 && valid(possiblelandingbeforeitemprog, l) &&
                   possiblelandingitemarea >= 1 && possiblelandingitemarea <= 3 &&
                   !issamefamily(l, m, possiblelandingbeforeitemprog)) {
            // A landing on a block that hangs from m was refused above, since it would close the
            // chain into a loop.
            const std::int32_t B = possiblelandingbeforeitemprog, area = possiblelandingitemarea;
            unlink();
            l[std::size_t(m)].before = B;
            l[std::size_t(m)].beforearea = area;
            l[std::size_t(m)].enclosedlevel = l[std::size_t(B)].enclosedlevel;
            _iSi& bb = l[std::size_t(B)];
            (area == 1 ? bb.after : area == 2 ? bb.after2 : bb.after3) = m;
        } else {
            // No landing: the block becomes the head of a stack of its own, at the level -1 such
            // heads have.
            unlink();
            l[std::size_t(m)].before = -1;
            l[std::size_t(m)].beforearea = 0;
            l[std::size_t(m)].enclosedlevel = -1;
        }
        l[std::size_t(m)].x = movex;
        l[std::size_t(m)].y = movey;
        updatealldeeplevels(l);
        s->edited();
    }
    movingitem = -1;
    hidetargets();
    if (!deleted && valid(m, l)) l[std::size_t(m)].dontdraw = 0;
    ++display::pleaseinvalidate;
}

// One pass of the editor. The numbered steps run in this order because the press uses what the
// hover step found, and the release uses the landing marked during the drag. Landing tests run
// before the position is advanced, so they judge the position of the pass before. A drag spans
// several passes, with lbuttondown, dragingitem and movingitem carrying the state between them.
void iseditor::pointerpass(const pointer& pin) {
    _iS* s = prog();
    if (!s) return;
    pointer p = pin;
    if (disable) p = pointer{};
    const bool tutoring = tuto::tutostat != 0;

    // 1. Zoom.
    float value = p.wheel;
    // No zoom while a field or list is open: its position was saved in pixels at the scale it was
    // opened with.
    if (editing == 0 && onpeditor == 0 && !tutoring) {
        if (value != 0) {
            ++display::pleaseinvalidate;
            hide(helpzoom);
        }
        if (p.touches == 2 && !disable) {
            const float prev = glm::length((p.t0 - p.t0d) - (p.t1 - p.t1d)), cur = glm::length(p.t0 - p.t1);
            // E is positive when the fingers close. From 200 apart to 195 it is 0.05, which takes
            // 0.15 off value and 0.015 off the scale. In both directions the pinch stops at 0.3 of
            // value, that is 0.03 of scale per pass.
            float E = (prev - cur) / 100;
            if (E > 0.1f) E = 0.1f;
            if (E < -0.1f)
                value += 0.3f;
            else
                value -= 3 * E;
            ++display::pleaseinvalidate;
            hide(helpzoom);
        }
        palettescale = std::clamp(palettescale + value / 10, 0.1f, 2.0f);
        progscale = palettescale;
    }

    // 2. Deferred re-layout of the inline field.
    updateeditlayout();

    // 3. Pointer, y growing downwards.
    const std::int32_t H = viewheight();
    // The surface's y grows upwards, the program's downwards: in a view 600 high a pointer at 450
    // becomes 150.
    const std::int32_t x = disable ? 0 : itrunc(p.x), y = disable ? 0 : itrunc(H - p.y);
    const std::int32_t R = viewright(), Bt = display::screenrect.h > 0 ? display::screenrect.y + display::screenrect.h : H;
    const std::int32_t PW = display::palw(R);
    const float sp = palettescale, sg = progscale;
    // The same point with the zoom taken out: ux and uy keep their fractions for the hit tests, ix
    // and iy are whole numbers for moving program blocks.
    const double ux = x / sp, uy = y / sp;
    const std::int32_t ix = itrunc(x / sg), iy = itrunc(y / sg);
    const std::int32_t ox = itrunc(offsetscrollprogx / sg), oy = itrunc(offsetscrollprogy / sg);
    const bool run = programrunning(*s);
    auto& l = s->_iSis;

    // 4. Scroll drag in progress.
    if (lbuttondown == 1 && (scrollingpalette || scrollingprogx || scrollingprogy)) {
        if (scrollingpalette) {
            // scrolly is the press position plus the offset of that moment, so the grabbed point
            // stays under the pointer: pressed at 300 with offset 50 it is 350, and at 280 the
            // offset becomes 70. The next line keeps the end of the content from rising above the
            // bottom: 900 of content in a height of 600 allows 300.
            offsetscrollpalettey = std::max(0, scrolly - y);
            if (maxpalettey < offsetscrollpalettey + Bt) offsetscrollpalettey = std::max(0, maxpalettey - Bt);
        } else {
            if (scrollingprogy) {
                offsetscrollprogy = std::max(0, scrollprogy - y);
                if (maxprogy < offsetscrollprogy + Bt) offsetscrollprogy = std::max(0, maxprogy - Bt);
            }
            if (scrollingprogx) {
                offsetscrollprogx = std::max(0, scrollprogx - x);
                if (maxprogx < R + offsetscrollprogx - PW) offsetscrollprogx = std::max(0, maxprogx + PW - R);
            }
        }
        ++display::pleaseinvalidate;
    } else {
        // 5a. Over the palette.
        const std::int32_t left = display::screenrect.x, top = display::screenrect.y;
        const std::int32_t palright = display::palw(itrunc(sp * R)), palbottom = itrunc(Bt / sp);
        // The exact corner 0, 0 counts as no pointer, since a disabled editor reports it. A
        // hovered palette block keeps the flag on beyond the palette's edge, so a long block can
        // be followed over the program.
        overpalette = (x != 0 || y != 0) &&
                              ((x >= left && x <= palright && y >= top && y <= palbottom) || curselectedpaletteitem != -1)
                          ? 1
                          : 0;
        if (overpalette != lastoverpalette) {
            ++display::pleaseinvalidate;
            lastoverpalette = overpalette;
        }
        if (!run) {
            // Landings are found anew in each pass that gets here, so a mark from a position
            // already left cannot be used at the release. The part and area fields are not reset;
            // they mean something only together with a target.
            possiblelandingvalueprogitem = possiblelandingvalueitem = possiblelandingitem = possiblelandingitemprog = -1;
            curselectedui = curselectedpalettecat = -1;
            if (dragingitem == -1 && movingitem == -1) {
                // 5c. Hover.
                if (ux < PW) {
                    for (std::size_t k = 0; k < zeravura::_iScs.size(); ++k) {
                        const _iSc& c = zeravura::_iScs[k];
                        if (within(ux, c.x - double(c.cx / 2), c.x + double(c.cx / 2)) &&
                            within(uy, c.y - double(c.cy), c.y + double(c.cy))) {
                            curselectedpalettecat = std::int32_t(k);
                            break;
                        }
                    }
                    for (std::size_t k = 0; k < iUis.size(); ++k) {
                        const _iUi& u = iUis[k];
                        if (within(ux, u.x, u.x + double(u.cx)) && within(uy, u.y, u.y + double(u.cy))) {
                            curselectedui = std::int32_t(k);
                            break;
                        }
                    }
                }
                const std::int32_t prevpal = curselectedpaletteitem;
                curselectedpaletteitem = -1;
                const _iPi* palbox = nullptr;
                // Palette boxes are also tested outside the palette's width when one was hovered
                // in the pass before, so a block that sticks out over the program stays selected
                // to its end.
                if (prevpal != -1 || ux < PW)
                    for (const _iPi& b : piPis)
                        if (within(ux, b.x, b.x + double(b.cx)) && within(uy, b.y, b.y + double(b.cy)) &&
                            b.index < zeravura::iSis.size()) {
                            curselectedpaletteitem = std::int32_t(b.index);
                            palbox = &b;
                            break;
                        }
                // With the button down, the hovered program block and the marked slot stay as they
                // were at the press, so the release acts on what was pressed.
                if (lbuttondown == 0) {
                    if (curselectedpaletteitem != prevpal) ++display::pleaseinvalidate;
                    if (curselectedpaletteitem == -1 && editing == 0) {
                        const double u = ux - PW;
                        const std::int32_t prevprog = curselectedprogitem;
                        curselectedprogitem = -1;
                        // Starting at -2 lets a block at level -1 be chosen. A deeper
                        // enclosedlevel replaces the choice, so a block inside a branch is taken
                        // before the one around it. At an equal enclosedlevel the valueoflevel is
                        // compared: with a holder at -1 chosen, a plugged block at 0 tested after
                        // it takes over.
                        std::int32_t L = -2, V = -2;
                        const _iPi* chosen = nullptr;
                        for (const _iPi& b : iPisP) {
                            if (!within(u, b.x, b.x + double(b.cx)) || !within(uy, b.y, b.y + double(b.cy))) continue;
                            if (b.index >= l.size()) continue;
                            const _iSi& blk = l[b.index];
                            if (blk.enclosedlevel > L) {
                                chosen = &b;
                                L = blk.enclosedlevel;
                            } else if (blk.enclosedlevel == L && blk.valueoflevel > V) {
                                chosen = &b;
                                V = blk.valueoflevel;
                            }
                        }
                        if (chosen) curselectedprogitem = std::int32_t(chosen->index);
                        if (curselectedprogitem != prevprog) ++display::pleaseinvalidate;
                        // A pointer that left every block leaves no slot marked: the next click elsewhere
                        // must not open a field.
                        editable = 0;
                        if (chosen) markeditable(*chosen, 2, float(ux), float(uy), sg);
                    } else if (palbox && editing == 0) {
                        editable = 0;
                        markeditable(*palbox, 1, float(ux), float(uy), sp);
                    }
                }
            } else if (dragingitem != -1) {
                // 5d. Dragging a palette block.
                const std::int32_t d = dragingitem;
                const std::int32_t T = std::size_t(d) < zeravura::iSis.size() ? zeravura::iSis[std::size_t(d)].type : 0;
                const std::int32_t px = dragx, py = dragy;
                if (T == zeravura::bt::value || T == zeravura::bt::bvalue) {
                    // Part positions are view positions with the palette's width counted in, so
                    // the dragged position is compared as it is, within 100 units to each side.
                    const slot f = freeslot(l, T, {}, [&](const _iSu& part) {
                        return std::abs(std::int64_t(px) - part.x) <= 100 && std::abs(std::int64_t(py) - part.y) <= 100;
                    });
                    if (f.target != -1) {
                        possiblelandingvalueitem = f.target;
                        possiblelandingvaluepositem = f.part;
                        possiblelandingitem = d;
                    }
                } else if (T >= zeravura::bt::regular && T != zeravura::bt::value && T != zeravura::bt::bvalue) {
                    for (const _iPi& b : iPisP) {
                        if (b.index >= l.size()) continue;
                        const _iSi& t = l[b.index];
                        // Box positions start at the palette's edge, unlike those of parts, so PW
                        // is taken off here.
                        if (std::abs(std::int64_t(px) - PW - b.x) > 100) continue;
                        std::int32_t area = 0;
                        const std::int32_t bottom = b.y + b.cy;
                        // The free third area of an ifelse is tested first here, and the first box
                        // with a match ends the search. A block goes under another when its y lies
                        // from 117 above to 83 below that one's bottom: with the bottom at 140,
                        // from 23 to 223.
                        if (t.type == zeravura::bt::ifelse && t.after3 == -1 && std::abs(py - b.area3y) <= 100)
                            area = 3;
                        else if ((t.type == 1 || t.type == 2 || t.type == 5 || t.type == 6 || t.type == 8) &&
                                 t.after == -1 && within(py, bottom - 117, bottom + 83))
                            area = 1;
                        else if (t.type >= 5 && t.type <= 8 && t.after2 == -1 && std::abs(py - b.area2y) <= 100)
                            area = 2;
                        if (area) {
                            possiblelandingitemarea = area;
                            possiblelandingbeforeitem = std::int32_t(b.index);
                            possiblelandingitem = d;
                            break;
                        }
                    }
                }
                // Start position plus the distance the pointer has covered since the press: a
                // block at 40 grabbed at 100 is at 70 when the pointer is at 130.
                const std::int32_t nx = dragxstart + itrunc(x / sp) - dragmousex,
                                   ny = dragystart + itrunc(y / sp) - dragmousey;
                if (nx != dragx || ny != dragy) ++display::pleaseinvalidate;
                dragx = nx;
                dragy = ny;
            } else if (valid(movingitem, l)) {
                // 5e. Moving a program block.
                const std::int32_t m = movingitem;
                const std::int32_t T = l[std::size_t(m)].type;
                const std::int32_t mx = movex, my = movey;
                if (T == zeravura::bt::value || T == zeravura::bt::bvalue) {
                    // Not into m itself nor into anything plugged below it: that would make a cycle.
                    const slot f = freeslot(l, T, subtree(l, m), [&](const _iSu& part) {
                        // movex is a program position, without the palette and with the scroll, so
                        // PW is added on its side and ox on the part's side before they are
                        // compared.
                        return std::abs(std::int64_t(mx) + PW - (std::int64_t(part.x) + ox)) <= 100 &&
                               std::abs(std::int64_t(my) - (std::int64_t(part.y) + oy)) <= 100;
                    });
                    if (f.target != -1) {
                        possiblelandingvalueprogitem = f.target;
                        possiblelandingvaluepositem = f.part;
                        possiblelandingitem = m;
                    }
                } else if (T >= zeravura::bt::regular) {
                    for (const _iPi& b : iPisP) {
                        if (b.index >= l.size()) continue;
                        const std::int32_t t = std::int32_t(b.index);
                        if (issamefamily(l, m, t)) continue;
                        const _iSi& tb = l[b.index];
                        if (std::abs(std::int64_t(mx) - (std::int64_t(b.x) + ox)) > 100) continue;
                        std::int32_t area = 0;
                        const std::int64_t bottom = std::int64_t(b.y) + b.cy + oy;
                        // A link that still names m counts as free: links are cut at the drop, so
                        // during the move the old place is occupied by m itself and the block must
                        // be able to return there.
                        if ((tb.type == 1 || tb.type == 2 || tb.type == 5 || tb.type == 6 || tb.type == 8) &&
                            (tb.after == -1 || tb.after == m) && within(double(my), double(bottom - 117), double(bottom + 83)))
                            area = 1;
                        else if (tb.type >= 5 && tb.type <= 8 && (tb.after2 == -1 || tb.after2 == m) &&
                                 std::abs(std::int64_t(my) - (std::int64_t(b.area2y) + oy)) <= 100)
                            area = 2;
                        else if (tb.type == zeravura::bt::ifelse && (tb.after3 == -1 || tb.after3 == m) &&
                                 std::abs(std::int64_t(my) - (std::int64_t(b.area3y) + oy)) <= 100)
                            area = 3;
                        if (area) {
                            possiblelandingitemarea = area;
                            possiblelandingbeforeitemprog = t;
                            possiblelandingitemprog = m;
                            break;
                        }
                    }
                }
                const std::int32_t nx = movexstart + ix - movemousex, ny = moveystart + iy - movemousey;
                if (nx != movex || ny != movey) ++display::pleaseinvalidate;
                movex = nx;
                movey = ny;
            }
        }
    }

    // 6. Press.
    if (p.down || p.downoncontrol) controlpress_ = p.downoncontrol;
    if (p.down && !disable) {
        lbuttondown = 1;
        bool skip = false;
        if (curselectedui == -1 && curselectedpaletteitem == -1 && curselectedprogitem == -1 &&
            curselectedpalettecat == -1 && movingitem == -1 && dragingitem == -1 && editing == 0 && onpeditor == 0) {
            if (overpalette) {
                // The leftmost seventh of the palette does not start a scroll: with PW at 210, x
                // must be 30 or more.
                if (x >= PW / 7) {
                    scrollingpalette = 1;
                    scrolly = y + offsetscrollpalettey;
                    skip = true;
                }
            } else if (!tutoring) {
                if (canscrollprogx) {
                    scrollingprogx = 1;
                    scrollprogx = x + offsetscrollprogx;
                }
                if (canscrollprogy) {
                    scrollingprogy = 1;
                    scrollprogy = y + offsetscrollprogy;
                }
                skip = canscrollprogx || canscrollprogy;
            }
        }
        if (!skip && !run && (editing == 0 || over)) {
            // A palette block is dragged even when pressed on one of its slots, so its mark is
            // dropped. A program slot keeps editable at 2: no move starts and the release opens
            // the field there.
            if (curselectedpaletteitem != -1) editable = 0;
            if (editable == 0) {
                const _iPi* box = nullptr;
                for (const _iPi& b : piPis)
                    if (std::int32_t(b.index) == curselectedpaletteitem) {
                        box = &b;
                        break;
                    }
                if (curselectedpaletteitem != -1 && box) {
                    dragingitem = curselectedpaletteitem;
                    curselectedpaletteitem = -1;
                    dragxstart = dragx = box->x;
                    dragystart = dragy = box->y;
                    dragmousex = itrunc(x / sp);
                    dragmousey = itrunc(y / sp);
                } else if (valid(curselectedprogitem, l)) {
                    hide(helpmoveblock);
                    movingitem = curselectedprogitem;
                    setsize(gduplicatescratchblock, 400 * sp);
                    setsize(gdeletescratchblock, 400 * sp);
                    _iSi& b = l[std::size_t(movingitem)];
                    // Hidden in its place while it moves; dropmoved and abandonmove set this back.
                    b.dontdraw = 1;
                    // A plugged block's x is stored with the palette's width in it, a free block's
                    // without; taking PW off gives both the same origin.
                    movexstart = b.x - (b.valueof != -1 ? PW : 0);
                    moveystart = movey = b.y;
                    movex = movexstart;
                    movemousex = ix;
                    movemousey = iy;
                    ++display::pleaseinvalidate;
                }
            }
        }
    }

    // 7. Release.
    if (p.up && !disable) {
        // The release belongs to what the press hit: exchange reads the flag set at the press and
        // clears it for the next one.
        const bool oncontrol = std::exchange(controlpress_, false);
        ++display::pleaseinvalidate;
        lbuttondown = 0;
        if (scrollingpalette) {
            scrollingpalette = 0;
        } else if (scrollingprogx || scrollingprogy) {
            scrollingprogx = scrollingprogy = 0;
        } else if (!run) {
            bool done = false;
            if (editable == 0 || editing != 0) {
                // The option list stays open while the pointer works its scroll bar.
                if (editing == 4 && !watchdropdownscrollbar()) {
                    if (auto* d = userdropdown.get()) d->object().setActive(false);
                    editing = 0;
                }
            } else if (onpeditor == 0 && !oncontrol) {
                // The slot marked by the hover is opened at the release, not at the press, and
                // done keeps the click from also choosing a category or button under it.
                createedit(0);
                done = true;
            }
            // A click on a control (a row of the option list, a dialog's button) is that control's: the
            // slot, category or button of the view under it takes nothing.
            if (oncontrol) done = true;
            if (!done) {
                if (curselectedpalettecat != -1) {
                    offsetscrollpalettey = 0;
                    curcat = curselectedpalettecat + 1;
                    ++display::pleaseinvalidate;
                } else if (curselectedui != -1 && std::size_t(curselectedui) < iUis.size()) {
                    // Ids from 4097 up carry a variable's index: 4099 opens the one at index 2,
                    // while 4096 itself adds a new one.
                    const std::int32_t id = iUis[std::size_t(curselectedui)].id;
                    if (id == 4096)
                        openaddvariable();
                    else if (id > 4096)
                        openeditvariable(id - 4097);
                } else if (p.x < 0 || p.y < 0 || x >= R || y >= H) {
                    // Released off the view (a captured pointer past the window's edge): nothing lands.
                    if (dragingitem != -1 || movingitem != -1) abandonmove();
                } else {
                    if (dragingitem != -1) dropdragged(PW, ox, oy);
                    if (movingitem != -1) dropmoved();
                }
            }
        }
    }

    // 8. A drag or move whose button is no longer held is abandoned.
    if ((dragingitem != -1 || movingitem != -1) && !p.held) abandonmove();
}
