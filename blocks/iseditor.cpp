/*
 * Binds the block and script editor to one device's program and keeps the panel in step with it
 * frame by frame. Opening stores the device in both the INTER field and the global, resets the
 * view state and raises `changed`; the next frame's update then regenerates the script text from
 * the blocks. A mode number decides whether blocks, script or both are shown, and a user's edit of
 * the generated text leads through a warning to script-only work. Run and stop flip a flag on the
 * program and compare edit counts. Much of the state is static, so the editor that ran init last
 * owns it.
 */
#include "blocks/iseditor.h"

#include "blocks/display.h"
#include "blocks/interpretor.h"
#include "core/vantormain.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/draw2d/paintsurface.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/inputfield.h"
#include "engine/ui/recttransform.h"
#include "engine/ui/selectable.h"
#include "engine/widgets/codeeditor.h"
#if VANTOR_HAS_PYTHON
#include "python/completion.h"
#endif

// --- Component ---

const eng::reflect::Type* iseditor::reflectType() const {
    namespace r = eng::reflect;
    // Built on the first call and kept, so later calls return the same descriptor. The strings are
    // independent of the C++ names: renaming a method here does not rename what is registered.
    static const r::Type* t = &r::define<iseditor>("iseditor", r::Kind::Component)
                                   .base<eng::Component>()
                                   .component()
                                   .field("lastprog", &iseditor::lastprog)
                                   .field("blockbutton", &iseditor::blockbutton)
                                   .field("blockandscriptbutton", &iseditor::blockandscriptbutton)
                                   .field("uservalinput", &iseditor::uservalinput)
                                   .field("keys", &iseditor::keys)
                                   .field("addavariable", &iseditor::addavariable)
                                   .field("editavariable", &iseditor::editavariable)
                                   .method("onblock", &iseditor::onblock)
                                   .method("onblockandscript", &iseditor::onblockandscript)
                                   .method("onscript", &iseditor::onscript)
                                   .method("onmodifyscript", &iseditor::onmodifyscript)
                                   .method("onok", &iseditor::onok)
                                   .method("oncancel", &iseditor::oncancel)
                                   .method("run", &iseditor::run)
                                   .method("stop", &iseditor::stop)
                                   .method("addavariablechanged", &iseditor::addavariablechanged)
                                   .method("editavariablechanged", &iseditor::editavariablechanged)
                                   .method("addaviableok", &iseditor::addaviableok)
                                   .method("addaviablecancel", &iseditor::addaviablecancel)
                                   .method("editaviableok", &iseditor::editaviableok)
                                   .method("editaviabledelete", &iseditor::editaviabledelete)
                                   .method("editaviablecancel", &iseditor::editaviablecancel)
                                   .method("optionvaluechange", &iseditor::optionvaluechange)
                                   .method("editvaluechange", &iseditor::editvaluechange)
                                   .method("editvalueenter", &iseditor::editvalueenter)
                                   .method("OnB", &iseditor::OnB)
                                   .method("OnOver", &iseditor::OnOver)
                                   .method("OnEndOver", &iseditor::OnEndOver)
                                   .method("ondownpeditor", &iseditor::ondownpeditor)
                                   .method("onuppeditor", &iseditor::onuppeditor)
                                   .type();
    return t;
}

namespace {

// An unassigned or dead handle is skipped, so callers can pass parts that a given panel doesn't
// have.
void show(const eng::Ref<eng::Object>& o, bool on) {
    if (eng::Object* p = o.get()) p->setActive(on);
}

// Same rule for a component handle, but it switches the object that carries the component, not the
// component alone.
template <class C>
void showc(const eng::Ref<C>& c, bool on) {
    if (C* p = c.get()) p->object().setActive(on);
}

// The selected colour is set along with the normal one because a button just clicked normally
// stays selected and would otherwise hide the mode colour.
void modecolour(const eng::Ref<eng::ui::Button>& b, bool on) {
    eng::ui::Button* p = b.get();
    if (!p) return;
    eng::ui::ColorBlock c = p->colors();
    const eng::Color col = on ? eng::Color{0, 1, 1, 1} : eng::Color{1, 1, 1, 1};
    c.normalColor = col;
    c.selectedColor = col;
    p->setColors(c);
}

}  // namespace

interpretor* iseditor::inter() const { return INTER.get(); }

// Points into the device itself, so it is valid only as long as the device lives; null when the
// editor is closed or the device is gone.
_iS* iseditor::prog() const {
    interpretor* vm = INTER.get();
    return vm ? &vm->myiS : nullptr;
}

// Works on static state, reaching the buttons through the copies init made. Before the first init
// those are empty and only the two mode values change.
void iseditor::setmode(std::int32_t m) {
    display::dontdrawview = m == 1;
    progmode = m;
    if (sblockandscript) {
        modecolour(sblockandscript, m == 0);
        modecolour(sscript, m == 1);
        modecolour(sblocks, m == 2);
    }
}

// An object in both lists ends with what the second loop sets: hidden here, shown in onscript.
void iseditor::onblock() {
    setmode(2);
    for (auto& o : toshowinblockmode) show(o, true);
    for (auto& o : toshowinscriptmode) show(o, false);
}

void iseditor::onblockandscript() {
    setmode(0);
    for (auto& o : toshowinblockmode) show(o, true);
    for (auto& o : toshowinscriptmode) show(o, true);
}

void iseditor::onscript() {
    setmode(1);
    for (auto& o : toshowinblockmode) show(o, false);
    for (auto& o : toshowinscriptmode) show(o, true);
}

// Being static, it can't reach the per-editor show lists, so it changes the mode and the two
// buttons and leaves the panels as they are.
void iseditor::switchtopurescriptmode() {
    setmode(1);
    scriptwarningdisplayed = purescript = true;
    show(sblockbutton, false);
    show(sblockandscriptbutton, false);
}

// disablescriptwarning separates the editor's own writes from typing: update and oncancel set it
// to 1 before replacing the text, and this handler resets it to 0, so the next edit is judged as
// the user's.
void iseditor::onmodifyscript() {
    // The Python editor has no block mode to leave: an edit only clears the programmatic-change mark.
    if (scriptonly) {
        disablescriptwarning = 0;
        return;
    }
#if VANTOR_HAS_PYTHON
    completion::progchanged += 2;  // the colouring and the word list follow the new text
#endif
    // With the script alone on show there is nothing to warn about. Setting scriptwarningdisplayed
    // also steers the code into the next branch, where emptied text undoes the lock and brings the
    // block buttons back.
    if (progmode == 1) {
        scriptwarningdisplayed = true;
        show(blockbutton, false);
        show(blockandscriptbutton, false);
        purescript = true;
    }
    if (disablescriptwarning != 0 || scriptwarningdisplayed) {
        eng::widgets::CodeEditor* ce = codeeditor.get();
        if (ce && ce->text().empty()) {
            scriptwarningdisplayed = purescript = false;
            show(blockbutton, true);
            show(blockandscriptbutton, true);
        }
        disablescriptwarning = 0;
    } else {
        // Set before the warning appears, so further keystrokes don't raise it again until
        // oncancel or an emptied text clears it.
        scriptwarningdisplayed = true;
        show(scriptwarning, true);
    }
}

void iseditor::onok() {
    show(scriptwarning, false);
    onscript();
    show(blockbutton, false);
    show(blockandscriptbutton, false);
    purescript = true;
    if (auto* ce = codeeditor.get()) ce->focus();
}

// Puts back the last text generated from the blocks, dropping the user's edit, and rearms the
// warning for the next one.
void iseditor::oncancel() {
    show(scriptwarning, false);
    if (auto* ce = codeeditor.get()) {
        disablescriptwarning = 1;
        ce->setText(lastprog);
        ce->focus();
    }
    scriptwarningdisplayed = false;
}

// Order matters: the button handles are copied to the statics before setmode colours them, and
// afterinit comes last so the host can show again what was hidden here.
void iseditor::init() {
    gduplicatescratchblock = duplicatescratchblock;
    gdeletescratchblock = deletescratchblock;
    if (gduplicatescratchblock && gdeletescratchblock) hidetargets();
    show(exportbutton, false);
    show(importbutton, false);
    scrollingprogx = scrollingprogy = scrollingpalette = 0;
    lbuttondown = 0;
    curcat = 1;
    sblockandscript = blockandscript;
    sblocks = blocks;
    sscript = script;
    sblockbutton = blockbutton;
    sblockandscriptbutton = blockandscriptbutton;
    scriptwarningdisplayed = purescript = false;
    sconsole = &console;
    blockeditor = this;
    setmode(0);
    show(helpmoveblock, false);
    show(sendtorealbutton, false);
    show(sendtorealbuttonpython, false);
    if (afterinit) afterinit(*this);
}

void iseditor::open(interpretor* vm) {
    if (!vm) {
        close();
        return;
    }
    // The global is set before init, so the afterinit hook can already read the new device there;
    // the INTER field still holds the previous one at that point.
    zeravura::INTER = vm;
    init();
    INTER = eng::Ref<interpretor>(vm);
    if (display* v = view.get()) v->INTER = INTER;
    hadinter = true;
    pauseedits_ = vm->myiS.editcounter();
    dragingitem = movingitem = -1;
    editing = 0;
    editable = 0;
    // The text view shows the previous device's program until something regenerates it.
    ++changed;
    zeravura::drawruncount = 0;
    // The extra 1 makes an empty program request a redraw too: 0 entries add 1, 12 entries add 13.
    display::pleaseinvalidate += std::int32_t(vm->myiS._iSis.size()) + 1;
    object().setActive(true);
}

void iseditor::close() {
    INTER = {};
    if (display* v = view.get()) v->INTER = {};
    hadinter = false;
    // Another editor may have run init since; its device must stay in the global.
    if (blockeditor == this) zeravura::INTER = nullptr;
    dragingitem = movingitem = -1;
    editing = 0;
    showc(valuefield, false);
    showc(userdropdown, false);
}

// The statics outlive the component, so pointers to this editor or its console must go with it,
// but not those a later init has redirected.
void iseditor::onDestroy() {
    if (sconsole == &console) sconsole = nullptr;
    if (blockeditor == this) {
        blockeditor = nullptr;
        if (INTER) zeravura::INTER = nullptr;
    }
}

void iseditor::run() {
    if (sconsole) sconsole->clear();
#if VANTOR_HAS_PYTHON
    if (completion::complistison) completion::shide = true;  // the word list closes when the program runs
#endif
    // Script mode starts no block program, though the console has been cleared by now.
    if (progmode == 1) return;
    _iS* s = prog();
    if (!s) return;
    // A pause keeps the VM's warmed-up links; an edit made meanwhile renumbers blocks under them.
    if (s->editcounter() != pauseedits_) INTER->first = 1;
    s->runing = 1;
}

// Records the edit count at the pause. Stopped at 20 and run again at 20, `first` is left alone;
// at 21, run sets it to 1.
void iseditor::stop() {
    _iS* s = prog();
    if (!s) return;
    s->runing = 0;
    pauseedits_ = s->editcounter();
}

// The closing check comes first, then layout, so the surface is sized from this frame's rectangle.
// Indicators and console are refreshed even with no device open.
void iseditor::update() {
    // A device destroyed while its editor is open closes the editor.
    if (hadinter && !INTER) {
        close();
        vantormain::pleaseexitscratch = true;
        return;
    }
    layoutpanel();
    // The surface follows the size of the image that shows it.
    if (auto* img = surfaceimage.get())
        if (auto* sf = surface.get()) {
            // Holds x, y, width and height. The y passed to `onscreen` is flipped to count from
            // the top: screen height 1080, y 100 and height 600 give 380.
            const glm::vec4 r = eng::ui::rectOf(img->object()).screenRect();
            const int w = int(r.z + 0.5f), h = int(r.w + 0.5f);
            // A collapsed image keeps the last surface instead of resizing it to nothing.
            if (w > 0 && h > 0 && (w != sf->width() || h != sf->height())) {
                sf->resize(w, h);
                viewsize = {w, h};
                ++display::pleaseinvalidate;
            }
            // The editor on screen says where its blocks are drawn.
            if (img->object().activeInHierarchy() && sf->width() > 0 && sf->height() > 0)
                display::onscreen = {r.x, world().service<eng::ui::UiSystem>().screenSize().y - (r.y + r.w),
                                     r.z / float(sf->width()), r.w / float(sf->height())};
        }
    if (pleasedpshow > 0) {
        pleasedpshow = 0;
        if (auto* d = userdropdown.get()) d->show();
    }
    if (editing == 4) watchdropdownscrollbar();
    eng::widgets::CodeEditor* ce = codeeditor.get();
    const bool one = vantormain::selectedObjects.size() == 1;
    const bool parents = vantormain::globalrun && one;
    // Stays -1 unless exactly one object is selected; from 1 up counts as running below.
    std::int32_t r = -1;
    if (one)
        if (eng::Object* o = vantormain::selectedObjects[0].get()) r = vantormain::hasruningprogram(*o);
    if (vantormain::globalrun) {
        show(running, true);
        show(notrunning, false);
        if (parents) {
            if (ce) ce->setReadOnly(r >= 1);
            show(progrunning, r >= 1);
            show(prognotrunning, r < 1);
        } else if (ce) {
            // Without a single selected object there is no one program to ask about, so the text
            // is locked for the whole simulation.
            ce->setReadOnly(true);
        }
    } else {
        // A program started from the editor runs without the simulation too: its text stays locked until
        // it is stopped, or the keys its console input reads would land in it as well.
        if (ce) ce->setReadOnly(one && r >= 1);
        show(running, false);
        show(notrunning, true);
    }
    for (const auto* r : {&progrunning, &prognotrunning})
        if (eng::Object* o = r->get())
            if (eng::Object* p = o->parent()) p->setActive(parents);
    if (auto* t = consoletext.get())
        if (t->text() != console) t->setText(console);
    if (!INTER) return;
    // Several edits in one frame cost one regeneration, since the counter is cleared whatever its
    // value.
    if (changed > 0) {
        if (ce) {
            // Must precede setText, or the generated text could be taken for typing and raise the
            // warning.
            disablescriptwarning = 1;
            lastprog = topython(0, -1);
            ce->setText(lastprog);
        }
        changed = 0;
    }
    // In script mode the program isn't drawn, so the pointer must not edit blocks the user can't
    // see.
    if (display::dontdrawview) return;
    pointerpass(readpointer());
}

std::int32_t iseditor::viewheight() const {
    if (display::screenrect.h > 0) return display::screenrect.h;
    return viewsize.y;
}

// An edge, not a width: a view at x 200 that is 600 wide gives 800. The fallback takes the left
// edge as 0.
std::int32_t iseditor::viewright() const {
    if (display::screenrect.w > 0) return display::screenrect.x + display::screenrect.w;
    return viewsize.x;
}
